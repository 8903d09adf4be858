#include "TarnwellMotion.h"

namespace tarnwell {

float mapClamped(float value, float lo, float hi, float outLo, float outHi) {
    if (hi == lo)
        return outLo;
    float f = (value - lo) / (hi - lo);
    if (!(f > 0.0f))  // also NaN
        f = 0.0f;
    if (f > 1.0f)
        f = 1.0f;
    return outLo + (outHi - outLo) * f;
}

int8_t StepperMotion::update(uint32_t nowUs) {
    const int16_t distance = static_cast<int16_t>(target - position);
    // On the target slowly enough (the ramp sees to that unless the target jumped close):
    // stop there. Faster, it runs past, slows down and comes back.
    if (distance == 0 && speed <= 2.0f * minSpeed) {
        speed = 0;
        return 0;
    }
    const float v = speed < minSpeed ? static_cast<float>(minSpeed) : speed;
    if (speed > 0 && static_cast<uint32_t>(nowUs - lastStepUs) < static_cast<uint32_t>(1e6f / v))
        return 0;
    const int8_t want = distance > 0 ? 1 : distance < 0 ? -1 : 0;
    // Steps it takes to slow down from v to minSpeed.
    const float stopping = (v * v - static_cast<float>(minSpeed) * minSpeed) / (2.0f * accel);
    const int16_t left = distance < 0 ? static_cast<int16_t>(-distance) : distance;
    int8_t dir;
    float next;
    if (speed > 0 && direction != 0 && want != direction) {
        // Going the wrong way (or past the target): slow down, still going, then turn.
        dir = direction;
        next = v - accel / v;
        if (next <= minSpeed) {
            speed = 0;  // stands; the next call starts the other way
            lastStepUs = nowUs;
            return 0;
        }
    } else if (static_cast<float>(left) <= stopping) {
        dir = want;
        next = v - accel / v;
    } else {
        dir = want;
        next = v + accel / v;
    }
    if (next > maxSpeed)
        next = maxSpeed;
    if (next < minSpeed)
        next = minSpeed;
    speed = next;
    direction = dir;
    position = static_cast<int16_t>(position + dir);
    lastStepUs = nowUs;
    return dir;
}

bool Condition::holds(float v) const {
    switch (when) {
        case TarnwellWhen::NonZero:
            return v != 0.0f;
        case TarnwellWhen::Zero:
            return v == 0.0f;
        case TarnwellWhen::Above:
            return v > a;
        case TarnwellWhen::Below:
            return v < a;
        case TarnwellWhen::Between:
            return v >= a && v <= b;
        case TarnwellWhen::Outside:
            return v < a || v > b;
    }
    return false;
}

}  // namespace tarnwell
