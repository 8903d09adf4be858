#pragma once
// What the panel's inputs mean: debounced contacts, quadrature encoders, fast turns, and
// analog values that moved far enough to be worth sending. Plain C++ without the Arduino core
// (times are passed in), so that the tests run it on the PC as well.

#include <stdint.h>

namespace tarnwell {

// A contact that changes state only after it has read the same for `settleMs` (contacts bounce
// for a few ms when they close or open).
struct Debouncer {
    bool state = false;  // the debounced state: true = closed
    bool raw = false;
    uint16_t since = 0;  // when raw last changed (ms, low 16 bits)

    // Feeds one reading; true when the debounced state changed with it.
    bool update(bool closed, uint16_t nowMs, uint8_t settleMs);
};

// A selector's position (a rotary switch: 0 to n - 1, or -1 between two positions) that
// changes only after reading the same for `settleMs`; a reading between positions never becomes
// the position (the switch passes there on its way).
struct PositionDebouncer {
    int8_t state = -1;  // the debounced position, -1 before the first
    int8_t raw = -1;
    uint16_t since = 0;
    bool update(int8_t position, uint16_t nowMs, uint8_t settleMs);
};

// Quadrature decoding of a rotary encoder's two contacts. Every valid transition counts one
// step forwards or back, so a contact that bounces adds and takes away the same step; a
// detent is counted when the encoder comes to rest at a detent more than half a detent away
// from the last (`stepsPerDetent` 1, 2 or 4; begin() reads the resting state). A jump over one
// state (both contacts changed between two readings, when the readings come too slowly) counts two
// steps in the direction last seen.
struct QuadratureDecoder {
    uint8_t last = 0;      // the previous reading, A in bit 1, B in bit 0
    uint8_t rest = 3;      // the reading at a detent (both contacts open, with pull-ups)
    int8_t steps = 0;      // steps since the last detent
    int8_t direction = 0;  // of the last valid step
    uint16_t jumps = 0;    // readings that skipped a state

    void begin(bool a, bool b);
    // One reading of the contacts; returns the detents turned with it (-1, 0 or +1; +1 is A
    // leading B).
    int8_t update(bool a, bool b, uint8_t stepsPerDetent);
};

// A detent that comes less than fastMs after the one before it, in the same direction, is fast.
struct Acceleration {
    uint16_t lastMs = 0;
    int8_t lastDirection = 0;
    bool fast(int8_t direction, uint16_t nowMs, uint16_t fastMs);
};

// An analog reading (0 to 1023), smoothed, that reports a new value when it has moved at least
// `threshold` counts from the last one reported (a potentiometer's noise stays quiet), and
// where it comes to rest.
struct AnalogTracker {
    uint16_t smoothed = 0xFFFF;  // in 1/8 counts; 0xFFFF before the first reading
    uint16_t reported = 0xFFFF;
    uint16_t last = 0xFFFF;  // the value of the reading before
    uint8_t steady = 0;      // readings in a row with the same value
    // True when a new value is to be sent; value gets it (0 to 1023).
    bool update(uint16_t reading, uint16_t threshold, uint16_t* value);
};

// A reading (0 to 1023) mapped to lo..hi.
float mapReading(uint16_t reading, float lo, float hi);

}  // namespace tarnwell
