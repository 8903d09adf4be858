#pragma once
// Constants and small rules of the embedded aircraft that both its events and its flight model
// use: where the ground is, how many flap positions there are, what counts as a switch being on.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace simlink::aircraft {

constexpr double kPi = std::numbers::pi;
constexpr double kGroundElevation = 500;  // feet
constexpr double kMagVar = 3;             // degrees east: magnetic = true - 3
constexpr double kEmptyWeight = 1650;     // pounds
constexpr int kFlapPositions = 3;

inline double wrap360(double d) {
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}
inline double wrap180(double d) {
    d = wrap360(d);
    return d > 180 ? d - 360 : d;
}
inline double approach(double v, double target, double max_step) {
    if (v < target)
        return std::min(v + max_step, target);
    return std::max(v - max_step, target);
}
inline double frac16k(uint32_t d) {
    return std::clamp(static_cast<int32_t>(d) / 16383.0, 0.0, 1.0);
}
inline bool on(double x) {
    return x != 0;
}

}  // namespace simlink::aircraft
