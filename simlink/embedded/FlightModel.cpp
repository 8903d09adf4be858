// The embedded aircraft's flight: where it starts, a gentle demo flight that an engaged autopilot
// takes over, and the values derived from the others after every change.
#include <algorithm>
#include <cmath>

#include "simlink/embedded/Aircraft.h"
#include "simlink/embedded/AircraftRules.h"

namespace simlink {

using namespace aircraft;

Aircraft::Aircraft() {
    // In the air over the field, cruising east with the beacon and nav lights on.
    v[kLightNav] = 1;
    v[kLightBeacon] = 1;
    v[kAltitude] = 3000;
    v[kLatitude] = 47.45;
    v[kLongitude] = 8.55;
    v[kHeadingTrue] = 90;
    v[kTrueSpeed] = 110;
    v[kIas] = 105;
    v[kFlapsNum] = kFlapPositions;
    v[kRpm] = 2300;
    v[kThrottle] = 0.75;
    v[kMixture] = 1;
    v[kProp] = 1;
    v[kCombustion] = 1;
    v[kOilTemp] = 85;
    v[kOilPress] = 72;
    v[kEgt] = 970;
    v[kBattery] = 1;
    v[kAlternator] = 1;
    v[kEngines] = 1;
    v[kApAvailable] = 1;
    v[kApAltVar] = 5000;
    v[kApHdgBug] = 90;
    v[kApVsVar] = 500;
    v[kApSpdVar] = 110;
    v[kCom1] = 124.85;
    v[kCom1Stby] = 121.50;
    v[kCom2] = 119.10;
    v[kCom2Stby] = 126.70;
    v[kNav1] = 110.50;
    v[kNav1Stby] = 113.90;
    v[kNav2] = 112.30;
    v[kNav2Stby] = 108.00;
    v[kObs1] = 90;
    v[kObs2] = 270;
    v[kAdf] = 350;
    v[kXpndr] = 1200;
    v[kXpndrState] = 4;  // ALT
    v[kComTx1] = 1;
    v[kAvionics] = 1;
    v[kKohlsman] = 29.92;
    v[kFuelCapacity] = 53;
    v[kFuelTankCapacity] = 26.5;
    v[kFuelLeft] = 24;
    v[kFuelRight] = 24;
    v[kFuelDensity] = units::kFuelPoundsPerGallon;
    v[kFuelSelector] = 1;
    v[kSeaLevelPress] = 1013.25;
    v[kWindSpeed] = 8;
    v[kWindDir] = 270;
    v[kZulu] = 12 * 3600;
    v[kSimRate] = 1;
    v[kAbsTime] = 63'871'200'000.0 + 12 * 3600;
    v[kGroundAlt] = kGroundElevation;
    derive();
}

void Aircraft::step(double dt) {
    if (on(v[kPaused]) || dt <= 0)
        return;
    dt *= v[kSimRate];
    elapsed += dt;
    const double t = elapsed;
    const bool ap = on(v[kApMaster]);

    // Engine: rpm follows the throttle; fuel runs from the selected tanks.
    double& left = v[kFuelLeft];
    double& right = v[kFuelRight];
    const int sel = static_cast<int>(v[kFuelSelector]);
    const double available = sel == 1 ? left + right : sel == 2 ? left : sel == 3 ? right : 0;
    if (available <= 0 || v[kMixture] < 0.1)
        v[kCombustion] = 0;
    const bool running = on(v[kCombustion]);
    const double th = v[kThrottle];
    const double target_rpm =
        running ? 700 + 1900 * th * (0.85 + 0.15 * v[kProp]) + 8 * std::sin(t * 0.7) : 0;
    v[kRpm] = approach(v[kRpm], target_rpm, 400 * dt);
    v[kFuelFlow] = running ? (1.5 + 11 * th) * (0.6 + 0.4 * v[kMixture]) : 0;
    const double burn = v[kFuelFlow] * dt / 3600;
    if (sel == 1) {
        const double l = std::min(left, burn / 2), r = std::min(right, burn - l);
        left -= l;
        right -= r;
    } else if (sel == 2) {
        left = std::max(0.0, left - burn);
    } else if (sel == 3) {
        right = std::max(0.0, right - burn);
    }
    v[kManifold] = running ? 10 + 18 * th : v[kAmbPress];
    v[kOilTemp] = approach(v[kOilTemp], running ? 75 + 20 * th : v[kAmbTemp], 0.5 * dt);
    v[kOilPress] = approach(v[kOilPress], running ? 55 + 22 * th : 0, 10 * dt);
    v[kEgt] = approach(v[kEgt], running ? 600 + 500 * th : v[kAmbTemp], 20 * dt);
    v[kFuelPress] = running || on(v[kFuelPump]) ? 5.5 : 0;

    // Gear and flaps move toward their handles.
    v[kGearPos] = approach(v[kGearPos], v[kGearHandle], 0.2 * dt);
    v[kFlapsPct] = approach(v[kFlapsPct], v[kFlapsIndex] / kFlapPositions, 0.2 * dt);

    // Airspeed: the demo wanders around cruise; drag from gear, flaps and spoilers.
    double target_ias = ap && on(v[kApSpdHold])
                            ? v[kApSpdVar]
                            : 105 + 8 * std::sin(2 * kPi * t / 240) + 40 * (th - 0.75);
    if (!(ap && on(v[kApSpdHold]))) {
        target_ias -=
            10 * v[kGearPos] + 6 * v[kFlapsPct] * kFlapPositions + 15 * v[kSpoilersHandle];
        if (!running)
            target_ias = std::min(target_ias, 70.0);
    }
    v[kIas] = approach(v[kIas], std::max(target_ias, 0.0), 2 * dt);

    // Vertical speed: the autopilot holds its altitude or rate, the demo climbs and descends
    // gently around 3000 ft.
    double target_vs;
    if (ap && on(v[kApAltLock])) {
        const double limit = std::max(std::fabs(v[kApVsVar]), 500.0);
        target_vs = std::clamp((v[kApAltVar] - v[kAltitude]) * 2, -limit, limit);
    } else if (ap && on(v[kApVsHold])) {
        target_vs = v[kApVsVar];
    } else {
        target_vs = 500 * std::sin(2 * kPi * t / 600);
        if (!running)
            target_vs = -500;
    }
    v[kVs] = approach(v[kVs], target_vs, 300 * dt);
    v[kAltitude] += v[kVs] / 60 * dt;
    if (v[kAltitude] <= kGroundElevation) {
        v[kAltitude] = kGroundElevation;
        v[kVs] = std::max(v[kVs], 0.0);
    }

    // Heading: the autopilot turns to the bug at up to 3 degrees a second; the demo wanders.
    double rate;
    if (ap && on(v[kApHdgLock]))
        rate = std::clamp(wrap180(v[kApHdgBug] - v[kHeadingMag]) * 0.5, -3.0, 3.0);
    else if (ap && on(v[kApWingLeveler]))
        rate = 0;
    else
        rate = 1.2 * std::sin(2 * kPi * t / 300);
    v[kTurnRate] = rate;
    v[kHeadingTrue] = wrap360(v[kHeadingTrue] + rate * dt);

    // Speeds over the ground and position.
    v[kTrueSpeed] = v[kIas] * (1 + 0.02 * v[kAltitude] / 1000);
    const double hdg = v[kHeadingTrue] * kPi / 180;
    const double wind_from = v[kWindDir] * kPi / 180;
    const double north = v[kTrueSpeed] * std::cos(hdg) - v[kWindSpeed] * std::cos(wind_from);
    const double east = v[kTrueSpeed] * std::sin(hdg) - v[kWindSpeed] * std::sin(wind_from);
    v[kGroundSpeed] = std::hypot(north, east);
    v[kLatitude] += north * dt / 3600 / 60;
    v[kLongitude] += east * dt / 3600 / 60 / std::max(std::cos(v[kLatitude] * kPi / 180), 0.01);
    const double vel = std::max(v[kTrueSpeed] * 0.514444, 1.0);
    v[kBank] = std::atan(rate * kPi / 180 * vel / 9.81) * 180 / kPi;
    v[kPitch] = std::atan2(v[kVs] * 0.00508, vel) * 180 / kPi + 2;

    // Clocks.
    v[kZulu] = std::fmod(v[kZulu] + dt, 86400);
    v[kAbsTime] += dt;
    derive();
}

void Aircraft::derive() {
    static constexpr int kMaskBits[] = {0x1, 0x4, 0x2, 0x10, 0x8, 0x20, 0x100, 0x80, 0x40, 0x200};
    int mask = 0;
    for (int s = kLightNav; s <= kLightCabin; ++s)
        if (on(v[s]))
            mask |= kMaskBits[s - kLightNav];
    v[kLightMask] = mask;

    v[kAboveGround] = v[kAltitude] - kGroundElevation;
    v[kRadioHeight] = v[kAboveGround];
    v[kOnGround] = v[kAboveGround] < 0.5 ? 1 : 0;
    v[kHeadingMag] = wrap360(v[kHeadingTrue] - kMagVar);
    v[kHeadingInd] = wrap360(v[kHeadingMag] + v[kGyroDrift]);
    v[kCompass] = v[kHeadingMag];
    v[kAttPitch] = v[kPitch];
    v[kAttBank] = v[kBank];
    v[kMach] = v[kTrueSpeed] / 661.47;
    v[kFlapsHandlePct] = v[kFlapsIndex] / kFlapPositions;
    v[kFlapsAngle] = v[kFlapsPct] * 30;
    v[kElevTrimPct] = v[kElevTrim] / 20;
    v[kPressAlt] = v[kAltitude] + (1013.25 - v[kSeaLevelPress]) * 27;
    v[kIndAlt] = v[kPressAlt] + (v[kKohlsman] - 29.92) * 1000;
    v[kAmbTemp] = 15 - 1.98 * v[kAltitude] / 1000;
    v[kAmbPress] = v[kSeaLevelPress] / 33.8639 * std::pow(1 - 6.8756e-6 * v[kAltitude], 5.2559);
    v[kSuction] = std::min(v[kRpm] / 450, 5.0);
    v[kStallWarn] = !on(v[kOnGround]) && v[kIas] < 50 ? 1 : 0;
    v[kOverspeedWarn] = v[kIas] > 163 ? 1 : 0;
    v[kFuelTotal] = v[kFuelLeft] + v[kFuelRight];
    const int sel = static_cast<int>(v[kFuelSelector]);
    v[kFuelSelected] = sel == 1   ? v[kFuelTotal]
                       : sel == 2 ? v[kFuelLeft]
                       : sel == 3 ? v[kFuelRight]
                                  : 0;
    v[kTotalWeight] = kEmptyWeight + v[kFuelTotal] * v[kFuelDensity];
    v[kLocal] = std::fmod(v[kZulu] + 3600, 86400);
    v[kNavHasNav] = on(v[kAvionics]) ? 1 : 0;
    v[kBusVolts] = !on(v[kBattery]) ? 0 : on(v[kAlternator]) && v[kRpm] > 1000 ? 28.5 : 24.0;
}

}  // namespace simlink
