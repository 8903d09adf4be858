#include "simlink/flightgear/PropertyValues.h"

#include "simlink/flightgear/PropertyMap.h"

namespace simlink::flightgear {

void PropertyValues::keep_only(const std::vector<std::string>& paths) {
    std::unordered_map<std::string, uint32_t> slots;
    std::vector<double> values;
    for (const std::string& p : paths) {
        if (slots.count(p))
            continue;
        const uint32_t old = find(p);
        slots.emplace(p, static_cast<uint32_t>(values.size()));
        values.push_back(old == kNone ? 0 : values_[old]);
    }
    slots_ = std::move(slots);
    values_ = std::move(values);
    // The guesses name old slots: they are learnt again from the next frame.
    sent_.assign(values_.size(), std::string());
    next_.assign(values_.size(), kNone);
    last_ = kNone;
}

uint32_t PropertyValues::slot(const std::string& path) {
    const auto [it, made] = slots_.try_emplace(path, static_cast<uint32_t>(values_.size()));
    if (made) {
        values_.push_back(0);
        sent_.emplace_back();
        next_.push_back(kNone);
    }
    return it->second;
}

uint32_t PropertyValues::find(const std::string& path) const {
    const auto it = slots_.find(path);
    return it == slots_.end() ? kNone : it->second;
}

uint32_t PropertyValues::look_up(const std::string& sent_path) const {
    return sent_path.find("[0]") == std::string::npos ? find(sent_path)
                                                      : find(canonical_path(sent_path));
}

void PropertyValues::store(const std::string& sent_path, double value) {
    uint32_t s = last_ == kNone ? kNone : next_[last_];
    if (s == kNone || sent_[s] != sent_path) {
        s = look_up(sent_path);
        if (s == kNone)
            return;
        sent_[s] = sent_path;
        if (last_ != kNone)
            next_[last_] = s;
    }
    values_[s] = value;
    last_ = s;
}

}  // namespace simlink::flightgear
