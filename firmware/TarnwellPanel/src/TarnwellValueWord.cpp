#include "TarnwellValueWord.h"

#include <math.h>

namespace tarnwell {

// Only single-precision steps, each rounded once: the board's double is a float, and these
// give the PC's reading bit for bit (Tarnwell's tests check all 65536 words).
float decode(uint16_t word) {
    const bool negative = (word & 2) != 0;
    if ((word & 1) == 0) {
        const float n = static_cast<float>(word >> 2);
        return negative ? -n : n;
    }
    const uint8_t high = static_cast<uint8_t>(word >> 8);
    if (high <= 99) {
        const uint8_t f = static_cast<uint8_t>((word >> 2) & 0x3F);
        const float h = static_cast<float>(high);
        return negative ? -(h + static_cast<float>(f) * 1.58f / 100.0f)
                        : h + static_cast<float>(f) * 1.6f / 100.0f;
    }
    const uint8_t b = static_cast<uint8_t>((word >> 1) & 0x7F);
    if (b <= 99)
        return static_cast<float>(static_cast<uint16_t>(high) * 100u + b) / 100.0f;
    // The root in hundredths is a whole number, so one division rounds it once.
    const float root =
        static_cast<float>(static_cast<uint16_t>(high) * 100u + (b - 100u) * 27u) / 100.0f;
    return roundf(root * root / 1000.0f) * 1000.0f;
}

}  // namespace tarnwell
