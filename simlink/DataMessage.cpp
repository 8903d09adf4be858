#include "simlink/DataMessage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace simlink {

namespace {

// The integer types a definition may ask for beside the two float types.
constexpr DWORD kInt32 = 1, kInt64 = 2;

void put32(std::vector<unsigned char>& m, size_t at, uint32_t v) {
    std::memcpy(&m[at], &v, 4);
}

void put_value(std::vector<unsigned char>& m, size_t at, DWORD type, double v) {
    switch (type) {
        case kInt32: {
            const int32_t i = std::isfinite(v) ? static_cast<int32_t>(std::llround(v)) : 0;
            std::memcpy(&m[at], &i, 4);
            break;
        }
        case SIMCONNECT_DATATYPE_FLOAT32: {
            const float f = static_cast<float>(v);
            std::memcpy(&m[at], &f, 4);
            break;
        }
        case kInt64: {
            const int64_t i = std::isfinite(v) ? std::llround(v) : 0;
            std::memcpy(&m[at], &i, 8);
            break;
        }
        default:
            std::memcpy(&m[at], &v, 8);
            break;
    }
}

}  // namespace

size_t data_value_size(DWORD type) {
    switch (type) {
        case kInt32:
        case SIMCONNECT_DATATYPE_FLOAT32:
            return 4;
        case kInt64:
        case SIMCONNECT_DATATYPE_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

double read_data_value(const unsigned char* p, DWORD type) {
    switch (type) {
        case kInt32: {
            int32_t i;
            std::memcpy(&i, p, 4);
            return i;
        }
        case SIMCONNECT_DATATYPE_FLOAT32: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case kInt64: {
            int64_t i;
            std::memcpy(&i, p, 8);
            return static_cast<double>(i);
        }
        default: {
            double d;
            std::memcpy(&d, p, 8);
            return d;
        }
    }
}

std::vector<unsigned char> data_message(DWORD request, DWORD object, DWORD define, DWORD flags,
                                        const std::vector<DWORD>& types,
                                        const std::vector<double>& values) {
    size_t bytes = 0;
    for (DWORD t : types)
        bytes += data_value_size(t);
    std::vector<unsigned char> m(40 + bytes, 0);
    put32(m, 0, static_cast<uint32_t>(m.size()));
    put32(m, 4, 4);  // message version
    put32(m, 8, SIMCONNECT_RECV_ID_SIMOBJECT_DATA);
    put32(m, 12, request);
    put32(m, 16, object);
    put32(m, 20, define);
    put32(m, 24, flags);
    put32(m, 28, 1);  // entry 1 of 1
    put32(m, 32, 1);
    put32(m, 36, static_cast<uint32_t>(types.size()));
    size_t at = 40;
    for (size_t i = 0; i < types.size() && i < values.size(); ++i) {
        put_value(m, at, types[i], values[i]);
        at += data_value_size(types[i]);
    }
    return m;
}

}  // namespace simlink
