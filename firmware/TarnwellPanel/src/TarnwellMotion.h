#pragma once
// How outputs follow a variable: a range mapped onto a gauge's travel, a stepper needle that
// starts and stops smoothly, and the conditions that light an LED. Plain C++ without the
// Arduino core (times are passed in), so that the tests run it on the PC as well.

#include <stdint.h>

namespace tarnwell {

// value's place in lo..hi (clamped) mapped onto outLo..outHi; lo > hi turns the direction.
float mapClamped(float value, float lo, float hi, float outLo, float outHi);

// A stepper needle that follows its target with a ramp: it speeds up by `accel` steps/s^2 up to
// `maxSpeed` and slows down in time to stop on the target (an X27.168 skips steps when started
// or stopped abruptly above a few hundred steps/s). A new target in the other direction first
// slows the needle down.
struct StepperMotion {
    int16_t position = 0;
    int16_t target = 0;
    uint16_t maxSpeed = 600;  // steps/s
    uint16_t minSpeed = 60;   // steps/s, where it starts and stops
    uint16_t accel = 2400;    // steps/s^2
    float speed = 0;          // steps/s, 0 when standing
    int8_t direction = 0;     // of the last step
    uint32_t lastStepUs = 0;

    // The step to take now (-1, 0 or +1); position already counts it.
    int8_t update(uint32_t nowUs);
    bool moving() const { return speed > 0; }
};

// When an LED or output is on, for a polled value.
enum class TarnwellWhen : uint8_t { NonZero, Zero, Above, Below, Between, Outside };

struct Condition {
    TarnwellWhen when = TarnwellWhen::NonZero;
    float a = 0, b = 0;
    bool holds(float v) const;
};

}  // namespace tarnwell
