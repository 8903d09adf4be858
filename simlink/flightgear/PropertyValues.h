#pragma once
// The latest value of each watched FlightGear property, one slot per path. A definition entry
// keeps the slots of its paths, so reading it costs no lookup. FlightGear writes its listeners
// in the same order every frame: a message's path is first compared with the one that followed
// the previous message last time, and only looked up when that guess fails (a property that did
// not change, a listener added), so storing a frame of values costs a compare per value instead
// of hashing each path.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace simlink::flightgear {

class PropertyValues {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    // Slots for exactly these paths (FlightGear's spelling, as canonical_path gives it) from now
    // on: values of paths kept stay, new ones start at 0. Slot numbers may change.
    void keep_only(const std::vector<std::string>& paths);
    // The slot of a path, made (value 0) when the path has none.
    uint32_t slot(const std::string& path);
    // The slot of a path, or kNone.
    uint32_t find(const std::string& path) const;
    double value(uint32_t slot) const { return values_[slot]; }
    size_t size() const { return values_.size(); }

    // A value as FlightGear sent it (its path may spell an index [0]). A path without a slot is
    // dropped: a server sending others cannot grow memory.
    void store(const std::string& sent_path, double value);

private:
    uint32_t look_up(const std::string& sent_path) const;

    std::unordered_map<std::string, uint32_t> slots_;
    std::vector<double> values_;
    // Per slot: the path as FlightGear last sent it, and the slot whose value came after it.
    std::vector<std::string> sent_;
    std::vector<uint32_t> next_;
    uint32_t last_ = kNone;  // the slot stored last
};

}  // namespace simlink::flightgear
