#pragma once
// Numbers as a display shows them: fixed digits and decimals for 7-segment displays and LCD
// fields, and the segments of each character. Plain C++ without the Arduino core, so that the
// tests run it on the PC as well.

#include <stdint.h>

namespace tarnwell {

constexpr uint8_t kMaxDigits = 16;

// value with `decimals` places in `width` digit positions, right-aligned: chars gets width
// characters ('0'-'9', '-', ' ') and dots bit i set where a decimal point follows char i. A
// negative value takes one position for its sign; a value that does not fit shows dashes in
// every position and returns false. At least one digit stands before the point (0.500).
// width is 1 to kMaxDigits.
bool formatDigits(float value, uint8_t width, uint8_t decimals, char* chars, uint16_t* dots);

// The same as text for a character display: width characters and the point as a character of
// its own ("122.800"), right-aligned; dashes when it does not fit. out gets a closing 0.
bool formatText(float value, uint8_t width, uint8_t decimals, char* out);

// value rounded to the nearest multiple of step (a radio's 25 kHz grid: 122.82 -> 122.825);
// step 0 leaves it as it is.
float snapToStep(float value, float step);

// The segments of a character, bit 0 = a (top) to bit 6 = g (middle), the order of the TM1637;
// digits, '-', ' ' and the letters a 7-segment display can draw (others are blank).
uint8_t segmentsOf(char c);
// The same segments in the MAX7219's order (bit 6 = a ... bit 0 = g, bit 7 = the point).
uint8_t max7219Segments(uint8_t abcdefg);
// The character a pattern in TM1637 order shows (digits, '-', ' '), '?' for others; for tests
// and tools.
char characterOf(uint8_t abcdefg);

}  // namespace tarnwell
