#pragma once
// Turning a panel parameter's value into an event's 32-bit data word. The parameter block itself
// is read by panel::protocol::parameter_float, with the panel's byte order.

#include <cmath>
#include <cstdint>

#include "panel/Protocol.h"

namespace simlink {

// v truncated toward zero. A negative whole number goes as its 32-bit two's complement; NaN
// gives 0; values beyond -2^31 .. 2^32-1 (infinities included) stop at the nearer end.
inline uint32_t event_data_word(float v) {
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(static_cast<double>(v));
    if (t >= 4294967295.0)
        return 0xFFFFFFFFu;
    if (t <= -2147483648.0)
        return 0x80000000u;
    if (t >= 0)
        return static_cast<uint32_t>(t);
    return static_cast<uint32_t>(static_cast<int32_t>(t));
}

}  // namespace simlink
