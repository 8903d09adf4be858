#include "simlink/SimEventRequest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "app/Console.h"
#include "simlink/Handles.h"
#include "simlink/ParamBlock.h"

std::atomic<int32_t> SimEventRequest::idcounter{0};

namespace {

// Whole part of a magnitude as a 32-bit unsigned number; NaN gives 0, larger values saturate.
uint32_t whole_of(float magnitude) {
    if (!(magnitude >= 1.0f))
        return 0;
    if (magnitude >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(magnitude);
}

// The first two decimals of a magnitude as the panel meant it (a third is dropped: 136.975
// gives 97). A panel's float is the nearest one to the number its author wrote, and the shortest
// decimal that maps back to that float is the number itself for anything of up to six
// significant digits: 124.85 arrives as 124.8499985 and is read here as 124.85, so 85, where
// multiplying by 100 and truncating would lose a hundredth on most of the radio band.
uint32_t hundredths_of(float magnitude) {
    char digits[64];  // the longest fixed form of a float is 47 characters
    const auto [end, failed] =
        std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed);
    if (failed != std::errc())
        return 0;
    const char* point = std::find(digits, end, '.');  // none for whole numbers, "inf" and "nan"
    uint32_t h = 0;
    for (const char* d = point + 1; d <= point + 2; ++d)
        h = h * 10u + (d < end ? static_cast<uint32_t>(*d - '0') : 0u);
    return h;
}

}  // namespace

SimEventRequest::SimEventRequest(std::string SEv, int32_t iparam_type, int32_t ev_id, int32_t vtype)
    : ev_ID(ev_id),
      active(true),
      SimEvent(std::move(SEv)),
      param_type(iparam_type),
      accepts_params(false),
      var_type(vtype) {
    id = idcounter.load();
    SimConnect_MapClientEventToSimEvent(hSimConnect, static_cast<DWORD>(ev_ID), SimEvent.c_str());
    idcounter.fetch_add(1);
    accepts_params = true;
}

SimEventRequest::SimEventRequest(std::string SEv, int32_t ev_id, int32_t vtype)
    : ev_ID(ev_id), active(true), SimEvent(std::move(SEv)), param_type(0), var_type(vtype) {
    id = idcounter.load();
    SimConnect_MapClientEventToSimEvent(hSimConnect, static_cast<DWORD>(ev_ID), SimEvent.c_str());
    idcounter.fetch_add(1);
}

void SimEventRequest::clear() {
    idcounter = 0;
}

namespace {

void transmit(const SimEventRequest& ev, DWORD data) {
    if (SimConnect_TransmitClientEvent(
            hSimConnect, SIMCONNECT_OBJECT_ID_USER, static_cast<DWORD>(ev.ev_ID), data,
            SIMCONNECT_GROUP_PRIORITY_HIGHEST, SIMCONNECT_EVENT_FLAG_GROUPID_IS_PRIORITY) == E_FAIL)
        console::write("SimEvent FAILED at id: ", ev.id, " -> ", ev.SimEvent);
}

}  // namespace

void SimEventRequest::fire() const {
    console::write("Firing SimEvent ", SimEvent, " ", id);
    transmit(*this, 0);
}

void SimEventRequest::fire(float data) const {
    console::write("Firing SimEvent ", SimEvent, " ", id, " --> ", data);
    if (param_type == 1)
        data = static_cast<float>(dec2bcd(data));
    transmit(*this, simlink::event_data_word(data));
}

void SimEventRequest::fire(const uint8_t* ihandle, uint8_t isize) const {
    float v = panel::protocol::parameter_float(ihandle, isize);
    console::write("Firing SimEvent ", SimEvent, " ", id, " --> ", v);
    // "Before -> " and "After -> " are part of the console output for a panel parameter, even
    // when nothing is converted: panel authors check the conversion by them.
    console::write("Before -> ", v);
    if (param_type == 1)
        v = static_cast<float>(dec2bcd(v));
    console::write("After -> ", v);
    transmit(*this, simlink::event_data_word(v));
}

int32_t SimEventRequest::dec2bcd(float idec) {
    // The "idec " line is written twice on purpose: the pair is fixed console output that users'
    // logs and our tests match, not a leftover to fold into one.
    console::write("idec ", idec);
    const uint32_t whole = whole_of(std::fabs(idec));
    console::write("idec ", idec);
    // A negative value packs like its magnitude: the packed form has no sign.
    const uint32_t hundredths = hundredths_of(std::fabs(idec));
    // The hundredths take the last two digits: 118.05 is 11805, so a simulator reading the low
    // 16 bits as four digits after an implied 1 tunes 118.05. A whole number stays whole, so a
    // transponder code 7000 packs as 0x7000 and a frequency sent in hundredths (11805) as
    // 0x11805. The multiplication wraps, like every 32-bit step here.
    const uint32_t combined = hundredths == 0 ? whole : whole * 100u + hundredths;
    // Only the low 16 bits are packed: 1234.5 (123450) wraps to 57914, five digits at most.
    uint32_t n = combined & 0xFFFFu;
    uint32_t result = 0;
    for (int shift = 0; n != 0; shift += 4) {
        result += (n % 10u) << shift;
        n /= 10u;
    }
    return static_cast<int32_t>(result);
}
