#pragma once
// The values of a data message whose entries are all FLOAT64, as a sink receives it: the count
// at byte 36, the values from byte 40.

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

inline std::vector<double> float64_values(const std::vector<unsigned char>& msg) {
    uint32_t count = 0;
    std::memcpy(&count, msg.data() + 36, 4);
    std::vector<double> v(count);
    std::memcpy(v.data(), msg.data() + 40, count * sizeof(double));
    return v;
}

}  // namespace test_support
