#pragma once
// The 16-bit value word the panel receives for a variable, and its reading rule.
// The two lowest bits and the high byte tell a reader which of the forms a word holds.
//
// For a value x with whole part w (truncated toward zero) and m = |w|:
//
// | Form           | Taken when               | Word                  | Fraction kept            |
// |----------------|--------------------------|-----------------------|--------------------------|
// | small positive | 0 < x, w <= 99           | w*256 + f*4 + 1       | f = hundredths / 1.6     |
// | hundredths     | 100 <= w <= 255          | w*256 + h*2 + 1       | h = hundredths, 0-99     |
// | integer        | 256 <= w <= 16383        | w*4                   | none                     |
// | square root    | 16384 <= x < 65536       | r*256 + (100+q)*2 + 1 | q = root fraction / 0.27 |
// | neg. integer   | x < 0, 100 <= m <= 16383 | m*4 + 2               | none                     |
// | small negative | x < 0, m <= 99           | m*256 + f*4 + 3       | f = hundredths / 1.58    |
// | zero           | 0, -0, NaN, x <= -16384  | 0                     |                          |
//
// Why the divisors: a small form has six bits (0-63) for its fraction, so the 0-99 hundredths
// are scaled down, by 1.6 for a positive value (0-62) and by 1.58 for a negative one (0-63). The
// two differ, and a reader must use the one that matches the sign bit; either way a small value
// reads back less than 0.026 short of its magnitude. The square-root form keeps the root r
// (128-255) and in q (0-3) its fraction in steps of 0.27, so four steps cover 0-0.99; q is stored
// as 100 + q so that bits 1-7 tell it from the hundredths form. It reads as whole thousands only.
// Values of 65536 and above saturate at the largest root word 0xFFCF. Every fraction is truncated,
// never rounded.
//
// Reading a word (what Decode does, and what a panel does):
// - bit 0 clear: integer form; bit 1 is the sign, bits 2-15 the magnitude;
// - bit 0 set, high byte 0-99: small form; high byte the whole part, bit 1 the sign, bits 2-7 f,
//   value = high + f * 1.6 / 100 (negative: -(high + f * 1.58 / 100));
// - bit 0 set, high byte 100-255, bits 1-7 at most 99: hundredths form, high + bits 1-7 / 100;
// - bit 0 set, bits 1-7 100 or more: square-root form, root = high + (bits 1-7 - 100) * 0.27,
//   value = root squared, rounded to whole thousands.

#include <cstdint>

// The value word of fnumber. Pure, allocates nothing, never fails.
uint16_t Encode(double fnumber);

// The number a value word stands for.
float Decode(uint16_t inumber);
