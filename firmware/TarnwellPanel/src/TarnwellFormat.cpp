#include "TarnwellFormat.h"

#include <math.h>

namespace tarnwell {

namespace {

const uint8_t kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The digits of value scaled by 10^decimals, least significant first; 0 when they do not fit
// in `room` places.
uint8_t digitsOf(float value, uint8_t decimals, uint8_t room, char* reversed) {
    float scaled = fabsf(value);
    for (uint8_t i = 0; i < decimals; ++i)
        scaled *= 10.0f;
    if (!(scaled < 4.0e9f))  // NaN or beyond an unsigned long
        return 0;
    unsigned long n = static_cast<unsigned long>(scaled + 0.5f);
    uint8_t count = 0;
    // At least the decimals and one digit before the point.
    while (n != 0 || count <= decimals) {
        if (count == room)
            return 0;
        reversed[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return count;
}

bool isNegative(float value, uint8_t decimals) {
    float scaled = -value;
    for (uint8_t i = 0; i < decimals; ++i)
        scaled *= 10.0f;
    return scaled >= 0.5f;  // -0.0001 at two decimals shows as 0.00, not -0.00
}

}  // namespace

bool formatDigits(float value, uint8_t width, uint8_t decimals, char* chars, uint16_t* dots) {
    if (width > kMaxDigits)
        width = kMaxDigits;
    *dots = 0;
    char reversed[kMaxDigits];
    const bool negative = isNegative(value, decimals);
    const uint8_t room = negative ? width - 1 : width;
    const uint8_t n = width == 0 ? 0 : digitsOf(value, decimals, room, reversed);
    if (n == 0) {
        for (uint8_t i = 0; i < width; ++i)
            chars[i] = '-';
        return false;
    }
    for (uint8_t i = 0; i < width; ++i)
        chars[i] = ' ';
    for (uint8_t i = 0; i < n; ++i)
        chars[width - 1 - i] = reversed[i];
    if (negative)
        chars[width - 1 - n] = '-';
    if (decimals > 0 && n > decimals)
        *dots = static_cast<uint16_t>(1u << (width - 1 - decimals));
    return true;
}

bool formatText(float value, uint8_t width, uint8_t decimals, char* out) {
    out[width] = 0;
    const uint8_t point = decimals > 0 ? 1 : 0;
    if (width <= point || width - point > kMaxDigits) {
        for (uint8_t i = 0; i < width; ++i)
            out[i] = '-';
        return false;
    }
    char chars[kMaxDigits];
    uint16_t dots;
    const uint8_t digits = width - point;
    const bool fits = formatDigits(value, digits, decimals, chars, &dots);
    if (!fits) {
        for (uint8_t i = 0; i < width; ++i)
            out[i] = '-';
        return false;
    }
    uint8_t o = 0;
    for (uint8_t i = 0; i < digits; ++i) {
        out[o++] = chars[i];
        if (dots & (1u << i))
            out[o++] = '.';
    }
    if (o < width) {  // no point shown (it never is without decimals): keep right-aligned
        for (int8_t i = static_cast<int8_t>(o) - 1; i >= 0; --i)
            out[i + width - o] = out[i];
        for (uint8_t i = 0; i < width - o; ++i)
            out[i] = ' ';
    }
    return true;
}

float snapToStep(float value, float step) {
    if (step <= 0.0f)
        return value;
    return roundf(value / step) * step;
}

uint8_t segmentsOf(char c) {
    if (c >= '0' && c <= '9')
        return kDigitSegments[c - '0'];
    switch (c) {
        case '-':
            return 0x40;
        case '_':
            return 0x08;
        case 'A':
        case 'a':
            return 0x77;
        case 'b':
        case 'B':
            return 0x7C;
        case 'C':
            return 0x39;
        case 'c':
            return 0x58;
        case 'd':
        case 'D':
            return 0x5E;
        case 'E':
        case 'e':
            return 0x79;
        case 'F':
        case 'f':
            return 0x71;
        case 'H':
            return 0x76;
        case 'h':
            return 0x74;
        case 'L':
        case 'l':
            return 0x38;
        case 'n':
        case 'N':
            return 0x54;
        case 'o':
            return 0x5C;
        case 'O':
            return 0x3F;
        case 'P':
        case 'p':
            return 0x73;
        case 'r':
        case 'R':
            return 0x50;
        case 't':
        case 'T':
            return 0x78;
        case 'u':
            return 0x1C;
        case 'U':
            return 0x3E;
        default:
            return 0;
    }
}

uint8_t max7219Segments(uint8_t abcdefg) {
    uint8_t out = 0;
    for (uint8_t i = 0; i < 7; ++i)
        if (abcdefg & (1u << i))
            out |= static_cast<uint8_t>(1u << (6 - i));
    if (abcdefg & 0x80)
        out |= 0x80;
    return out;
}

char characterOf(uint8_t abcdefg) {
    abcdefg &= 0x7F;
    for (uint8_t d = 0; d < 10; ++d)
        if (kDigitSegments[d] == abcdefg)
            return static_cast<char>('0' + d);
    if (abcdefg == 0x40)
        return '-';
    if (abcdefg == 0)
        return ' ';
    return '?';
}

}  // namespace tarnwell
