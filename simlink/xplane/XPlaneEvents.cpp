// Firing an event in X-Plane: the map's row for the event's name says what to send, a command
// or a dataref written from its current value (toggle, adjust, multiply) or the panel's data.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "simlink/NameText.h"
#include "simlink/xplane/XPlaneSim.h"

namespace simlink::xplane {

HRESULT XPlaneSim::map_event(DWORD client_event, std::string_view name) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        const std::string n = upper_trimmed(name);
        book_.map_event(client_event, n);
        event_names_.insert(n);
        if (auto row = find_event(map_, n); row && !row->path.empty())
            slot_of(row->path);
        plan_subscriptions();
    }
    wake();
    return S_OK;
}

std::optional<Packet> XPlaneSim::event_packet(const EventRow& row, DWORD data) {
    double v = 0;
    switch (row.action) {
        case kCommand:
            return cmnd(row.command);
        case Action::Set: {
            v = flightgear::event_value(row, data);
            const auto to = units::find(row.target_unit);
            if (to && to->code == units::Code::Bool)
                v = v != 0 ? 1 : 0;
            break;
        }
        case Action::Assign:
            std::from_chars(row.value.data(), row.value.data() + row.value.size(), v);
            break;
        case Action::Toggle:
            v = current(row.path) != 0 ? 0 : 1;
            break;
        case Action::Adjust:
        case Action::Multiply: {
            const double now = current(row.path);
            v = row.action == Action::Adjust ? now + row.step : now * row.step;
            if (row.wrap) {
                const double span = row.max - row.min;
                v = row.min + std::fmod(std::fmod(v - row.min, span) + span, span);
            } else if (row.bounded) {
                v = std::clamp(v, row.min, row.max);
            }
            break;
        }
        default:
            return std::nullopt;
    }
    // The cached value is left alone: X-Plane's reply brings the new one, and only a change the
    // reply shows makes a data message.
    return dref(static_cast<float>(v), row.path);
}

HRESULT XPlaneSim::transmit_event(DWORD, DWORD client_event, DWORD data) {
    std::optional<Packet> packet;
    {
        std::lock_guard<std::mutex> g(mutex_);
        const std::string* name = book_.event(client_event);
        const auto row =
            name ? flightgear::event_to_fire("X-Plane", map_, *name, told_) : std::nullopt;
        if (!row)
            return S_OK;
        packet = event_packet(*row, data);
    }
    if (packet)
        send(*packet);
    return S_OK;
}

}  // namespace simlink::xplane
