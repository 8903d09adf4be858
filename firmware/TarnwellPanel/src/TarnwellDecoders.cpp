#include "TarnwellDecoders.h"

namespace tarnwell {

bool Debouncer::update(bool closed, uint16_t nowMs, uint8_t settleMs) {
    if (closed != raw) {
        raw = closed;
        since = nowMs;
    }
    if (raw != state && static_cast<uint16_t>(nowMs - since) >= settleMs) {
        state = raw;
        return true;
    }
    return false;
}

bool PositionDebouncer::update(int8_t position, uint16_t nowMs, uint8_t settleMs) {
    if (position != raw) {
        raw = position;
        since = nowMs;
    }
    if (raw >= 0 && raw != state && static_cast<uint16_t>(nowMs - since) >= settleMs) {
        state = raw;
        return true;
    }
    return false;
}

namespace {

// Step of a transition from state `from` to `to` (A in bit 1, B in bit 0) in Gray order
// 00 -> 10 -> 11 -> 01 -> 00 (A leading B): +1; the reverse -1; none 0; both contacts changed 2.
int8_t stepOf(uint8_t from, uint8_t to) {
    static const int8_t kTable[16] = {
        // to:  00  01  10  11
        0,  -1, 1,  2,   // from 00
        1,  0,  2,  -1,  // from 01
        -1, 2,  0,  1,   // from 10
        2,  1,  -1, 0,   // from 11
    };
    return kTable[from * 4 + to];
}

}  // namespace

void QuadratureDecoder::begin(bool a, bool b) {
    last = static_cast<uint8_t>((a ? 2 : 0) | (b ? 1 : 0));
    rest = last;
    steps = 0;
}

int8_t QuadratureDecoder::update(bool a, bool b, uint8_t stepsPerDetent) {
    const uint8_t now = static_cast<uint8_t>((a ? 2 : 0) | (b ? 1 : 0));
    int8_t s = stepOf(last, now);
    last = now;
    if (s == 0)
        return 0;
    if (s == 2) {
        ++jumps;
        if (direction == 0)
            return 0;
        s = static_cast<int8_t>(2 * direction);
    } else {
        direction = s;
    }
    steps = static_cast<int8_t>(steps + s);
    const int8_t per = static_cast<int8_t>(stepsPerDetent == 0 ? 1 : stepsPerDetent);
    // A detent's resting state: the one at begin() (4 steps a detent), it and its opposite (2),
    // any (1). Arriving there ends the detent: steps more than half way count it, which also
    // puts a step lost to a jump right again.
    const bool atRest = per >= 4   ? now == rest
                        : per == 2 ? (now == rest || now == (rest ^ 3))
                                   : true;
    if (atRest) {
        const int8_t half = static_cast<int8_t>((per + 1) / 2);
        const int8_t d = steps >= half ? 1 : steps <= -half ? -1 : 0;
        steps = 0;
        return d;
    }
    if (steps >= per) {
        steps = static_cast<int8_t>(steps - per);
        return 1;
    }
    if (steps <= -per) {
        steps = static_cast<int8_t>(steps + per);
        return -1;
    }
    return 0;
}

bool Acceleration::fast(int8_t direction, uint16_t nowMs, uint16_t fastMs) {
    const bool f = direction == lastDirection && static_cast<uint16_t>(nowMs - lastMs) < fastMs;
    lastDirection = direction;
    lastMs = nowMs;
    return f;
}

bool AnalogTracker::update(uint16_t reading, uint16_t threshold, uint16_t* value) {
    const uint16_t scaled = static_cast<uint16_t>(reading * 8u);
    if (smoothed == 0xFFFF)
        smoothed = scaled;
    else  // an exponential average over about four readings
        smoothed = static_cast<uint16_t>((static_cast<uint32_t>(smoothed) * 3u + scaled) / 4u);
    uint16_t now = static_cast<uint16_t>((smoothed + 4u) / 8u);
    // The ends are reached exactly once the average is close to them, whatever the threshold.
    const uint16_t t = threshold == 0 ? 1 : threshold;
    if ((reading == 0 && now <= t) || (reading >= 1023 && now + t >= 1023)) {
        now = reading >= 1023 ? 1023 : 0;
        smoothed = static_cast<uint16_t>(now * 8u);
    }
    const uint16_t distance = reported == 0xFFFF ? 0xFFFF
                              : now > reported   ? static_cast<uint16_t>(now - reported)
                                                 : static_cast<uint16_t>(reported - now);
    const bool toEnd = (now == 0 || now == 1023) && now != reported;
    // A value that stays put for 16 readings goes out even when it is closer than the
    // threshold to the last one sent, so that the control rests where it was left.
    if (now == last)
        steady = steady < 255 ? static_cast<uint8_t>(steady + 1) : steady;
    else
        steady = 0;
    last = now;
    const bool settled = steady >= 16 && distance >= 2;
    if (distance < t && !toEnd && !settled)
        return false;
    reported = now;
    *value = now;
    return true;
}

float mapReading(uint16_t reading, float lo, float hi) {
    if (reading > 1023)
        reading = 1023;
    return lo + (hi - lo) * static_cast<float>(reading) / 1023.0f;
}

}  // namespace tarnwell
