#pragma once
// The reading rule of the value word that answers a poll. Plain C++ without the Arduino core,
// so that Tarnwell's tests run it on the PC as well as on the board.

#include <stdint.h>

namespace tarnwell {

// The number a value word stands for. The two lowest bits and the high byte say which form the
// word holds: integer (bit 0 clear, bit 1 the sign), small (high byte 0 to 99: whole part and a
// fraction in 64ths scaled by 1.6, or 1.58 when negative), hundredths (high byte 100 to 255) and
// square root (whole thousands, from 16000 up).
float decode(uint16_t word);

}  // namespace tarnwell
