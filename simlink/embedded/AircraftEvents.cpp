// The embedded aircraft's key events. Most are switches (toggle, on, off, or set from the
// event's data); the rest are small functions of the aircraft and the event's data.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "simlink/NameText.h"
#include "simlink/embedded/Aircraft.h"
#include "simlink/embedded/AircraftRules.h"

namespace simlink {

namespace {

using A = Aircraft;
using namespace aircraft;

// Radio tuning: hundredths of MHz wrapped within the band, keeping the whole or fractional part.
double tune_whole(double mhz, int step, int lo, int hi) {
    const double fract = mhz - std::floor(mhz + 1e-9);
    int whole = static_cast<int>(std::floor(mhz + 1e-9)) + step;
    if (whole > hi)
        whole = lo;
    if (whole < lo)
        whole = hi;
    return whole + fract;
}
double tune_fract(double mhz, double step) {
    const double whole = std::floor(mhz + 1e-9);
    double fract = mhz - whole + step;
    if (fract >= 1 - 1e-9)
        fract -= 1;
    if (fract < -1e-9)
        fract += 1;
    return whole + std::round(fract * 1000) / 1000;
}
double bcd16_mhz(uint32_t d) {
    return 100.0 + units::unpack_bcd(d & 0xFFFFu) / 100.0;
}

double xpndr_digit_step(double code, int place, int step) {
    int c = static_cast<int>(std::lround(code));
    int digit = (c / place) % 10;
    const int next = (digit + step + 8) % 8;  // transponder digits run 0 to 7
    return c + (next - digit) * place;
}

// How a switch event sets its slot: FromData is on for any data but 0.
enum class Switch { Toggle, On, Off, FromData };

struct SwitchEvent {
    const char* name;
    A::Slot slot;
    Switch action;
};

// clang-format off
const SwitchEvent kSwitchEvents[] = {
    // Lights
    {"TOGGLE_NAV_LIGHTS", A::kLightNav, Switch::Toggle},
    {"NAV_LIGHTS_ON", A::kLightNav, Switch::On},
    {"NAV_LIGHTS_OFF", A::kLightNav, Switch::Off},
    {"NAV_LIGHTS_SET", A::kLightNav, Switch::FromData},
    {"LANDING_LIGHTS_TOGGLE", A::kLightLanding, Switch::Toggle},
    {"LANDING_LIGHTS_ON", A::kLightLanding, Switch::On},
    {"LANDING_LIGHTS_OFF", A::kLightLanding, Switch::Off},
    {"LANDING_LIGHTS_SET", A::kLightLanding, Switch::FromData},
    {"TOGGLE_BEACON_LIGHTS", A::kLightBeacon, Switch::Toggle},
    {"BEACON_LIGHTS_ON", A::kLightBeacon, Switch::On},
    {"BEACON_LIGHTS_OFF", A::kLightBeacon, Switch::Off},
    {"BEACON_LIGHTS_SET", A::kLightBeacon, Switch::FromData},
    {"STROBES_TOGGLE", A::kLightStrobe, Switch::Toggle},
    {"STROBES_ON", A::kLightStrobe, Switch::On},
    {"STROBES_OFF", A::kLightStrobe, Switch::Off},
    {"STROBES_SET", A::kLightStrobe, Switch::FromData},
    {"TOGGLE_TAXI_LIGHTS", A::kLightTaxi, Switch::Toggle},
    {"TAXI_LIGHTS_ON", A::kLightTaxi, Switch::On},
    {"TAXI_LIGHTS_OFF", A::kLightTaxi, Switch::Off},
    {"TAXI_LIGHTS_SET", A::kLightTaxi, Switch::FromData},
    {"PANEL_LIGHTS_TOGGLE", A::kLightPanel, Switch::Toggle},
    {"PANEL_LIGHTS_ON", A::kLightPanel, Switch::On},
    {"PANEL_LIGHTS_OFF", A::kLightPanel, Switch::Off},
    {"PANEL_LIGHTS_SET", A::kLightPanel, Switch::FromData},
    {"TOGGLE_LOGO_LIGHTS", A::kLightLogo, Switch::Toggle},
    {"LOGO_LIGHTS_SET", A::kLightLogo, Switch::FromData},
    {"TOGGLE_WING_LIGHTS", A::kLightWing, Switch::Toggle},
    {"WING_LIGHTS_SET", A::kLightWing, Switch::FromData},
    {"TOGGLE_RECOGNITION_LIGHTS", A::kLightRecognition, Switch::Toggle},
    {"RECOGNITION_LIGHTS_SET", A::kLightRecognition, Switch::FromData},
    {"TOGGLE_CABIN_LIGHTS", A::kLightCabin, Switch::Toggle},
    {"CABIN_LIGHTS_SET", A::kLightCabin, Switch::FromData},

    // Aircraft
    {"GEAR_TOGGLE", A::kGearHandle, Switch::Toggle},
    {"GEAR_SET", A::kGearHandle, Switch::FromData},
    {"PARKING_BRAKES", A::kParkingBrake, Switch::Toggle},
    {"PARKING_BRAKE_SET", A::kParkingBrake, Switch::FromData},
    {"SPOILERS_ARM_TOGGLE", A::kSpoilersArmed, Switch::Toggle},
    {"TOGGLE_MASTER_BATTERY", A::kBattery, Switch::Toggle},
    {"MASTER_BATTERY_ON", A::kBattery, Switch::On},
    {"MASTER_BATTERY_OFF", A::kBattery, Switch::Off},
    {"TOGGLE_MASTER_ALTERNATOR", A::kAlternator, Switch::Toggle},
    {"ALTERNATOR_ON", A::kAlternator, Switch::On},
    {"ALTERNATOR_OFF", A::kAlternator, Switch::Off},
    {"PITOT_HEAT_TOGGLE", A::kPitotHeat, Switch::Toggle},
    {"PITOT_HEAT_ON", A::kPitotHeat, Switch::On},
    {"PITOT_HEAT_OFF", A::kPitotHeat, Switch::Off},
    {"ANTI_ICE_TOGGLE", A::kDeice, Switch::Toggle},
    {"ANTI_ICE_ON", A::kDeice, Switch::On},
    {"ANTI_ICE_OFF", A::kDeice, Switch::Off},

    // Autopilot
    {"AP_MASTER", A::kApMaster, Switch::Toggle},
    {"AUTOPILOT_ON", A::kApMaster, Switch::On},
    {"AUTOPILOT_OFF", A::kApMaster, Switch::Off},
    {"AP_ALT_HOLD", A::kApAltLock, Switch::Toggle},
    {"AP_ALT_HOLD_ON", A::kApAltLock, Switch::On},
    {"AP_ALT_HOLD_OFF", A::kApAltLock, Switch::Off},
    {"AP_HDG_HOLD", A::kApHdgLock, Switch::Toggle},
    {"AP_HDG_HOLD_ON", A::kApHdgLock, Switch::On},
    {"AP_HDG_HOLD_OFF", A::kApHdgLock, Switch::Off},
    {"AP_NAV1_HOLD", A::kApNav1, Switch::Toggle},
    {"AP_NAV1_HOLD_ON", A::kApNav1, Switch::On},
    {"AP_NAV1_HOLD_OFF", A::kApNav1, Switch::Off},
    {"AP_APR_HOLD", A::kApApproach, Switch::Toggle},
    {"AP_APR_HOLD_ON", A::kApApproach, Switch::On},
    {"AP_APR_HOLD_OFF", A::kApApproach, Switch::Off},
    {"AP_AIRSPEED_HOLD", A::kApSpdHold, Switch::Toggle},
    {"AP_AIRSPEED_ON", A::kApSpdHold, Switch::On},
    {"AP_AIRSPEED_OFF", A::kApSpdHold, Switch::Off},
    {"AP_BC_HOLD", A::kApBackcourse, Switch::Toggle},
    {"AP_VS_HOLD", A::kApVsHold, Switch::Toggle},
    {"YAW_DAMPER_TOGGLE", A::kApYawDamper, Switch::Toggle},
    {"AUTO_THROTTLE_ARM", A::kApThrottleArm, Switch::Toggle},
    {"FLIGHT_LEVEL_CHANGE", A::kApFlc, Switch::Toggle},
    {"TOGGLE_FLIGHT_DIRECTOR", A::kApFd, Switch::Toggle},
    {"AP_WING_LEVELER", A::kApWingLeveler, Switch::Toggle},
    {"AP_ATT_HOLD", A::kApAttHold, Switch::Toggle},

    // Avionics: radios take four BCD digits, the leading 1 implied; only the low 16 bits count.
    {"TOGGLE_AVIONICS_MASTER", A::kAvionics, Switch::Toggle},
    {"AVIONICS_MASTER_SET", A::kAvionics, Switch::FromData},

    // Fuel: selector 0 off, 1 both, 2 left, 3 right.
    {"FUEL_PUMP", A::kFuelPump, Switch::Toggle},
    {"TOGGLE_ELECT_FUEL_PUMP", A::kFuelPump, Switch::Toggle},

    // Misc
    {"PAUSE_TOGGLE", A::kPaused, Switch::Toggle},
    {"PAUSE_ON", A::kPaused, Switch::On},
    {"PAUSE_OFF", A::kPaused, Switch::Off},
    {"PAUSE_SET", A::kPaused, Switch::FromData},
};
// clang-format on

// Events that do more than flip a switch: a function of the aircraft and the event's data.
using Handler = void (*)(A&, uint32_t);

struct ActionEvent {
    const char* name;
    Handler fn;
};

// clang-format off
const ActionEvent kActionEvents[] = {
    // Lights
    {"ALL_LIGHTS_TOGGLE", [](A& a, uint32_t) {
         bool any = false;
         for (int s = A::kLightNav; s <= A::kLightCabin; ++s) any = any || on(a.v[s]);
         for (int s = A::kLightNav; s <= A::kLightCabin; ++s) a.v[s] = any ? 0 : 1;
     }},

    // Aircraft
    {"GEAR_UP", [](A& a, uint32_t) { a.v[A::kGearHandle] = 0; }},
    {"GEAR_DOWN", [](A& a, uint32_t) { a.v[A::kGearHandle] = 1; }},
    {"FLAPS_INCR", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = std::min<double>(a.v[A::kFlapsIndex] + 1, kFlapPositions); }},
    {"FLAPS_DECR", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = std::max<double>(a.v[A::kFlapsIndex] - 1, 0); }},
    {"FLAPS_UP", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = 0; }},
    {"FLAPS_1", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = 1; }},
    {"FLAPS_2", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = 2; }},
    {"FLAPS_3", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = 3; }},
    {"FLAPS_DOWN", [](A& a, uint32_t) { a.v[A::kFlapsIndex] = kFlapPositions; }},
    {"FLAPS_SET", [](A& a, uint32_t d) { a.v[A::kFlapsIndex] = std::round(frac16k(d) * kFlapPositions); }},
    {"SPOILERS_TOGGLE", [](A& a, uint32_t) { a.v[A::kSpoilersHandle] = a.v[A::kSpoilersHandle] > 0 ? 0 : 1; }},
    {"SPOILERS_ON", [](A& a, uint32_t) { a.v[A::kSpoilersHandle] = 1; }},
    {"SPOILERS_OFF", [](A& a, uint32_t) { a.v[A::kSpoilersHandle] = 0; }},
    {"SPOILERS_SET", [](A& a, uint32_t d) { a.v[A::kSpoilersHandle] = frac16k(d); }},
    {"ELEV_TRIM_UP", [](A& a, uint32_t) { a.v[A::kElevTrim] = std::min(a.v[A::kElevTrim] + 0.25, 20.0); }},
    {"ELEV_TRIM_DN", [](A& a, uint32_t) { a.v[A::kElevTrim] = std::max(a.v[A::kElevTrim] - 0.25, -20.0); }},
    {"ELEVATOR_TRIM_SET", [](A& a, uint32_t d) { a.v[A::kElevTrim] = std::clamp(static_cast<int32_t>(d) / 16383.0, -1.0, 1.0) * 20; }},
    {"THROTTLE_FULL", [](A& a, uint32_t) { a.v[A::kThrottle] = 1; }},
    {"THROTTLE_CUT", [](A& a, uint32_t) { a.v[A::kThrottle] = 0; }},
    {"THROTTLE_INCR", [](A& a, uint32_t) { a.v[A::kThrottle] = std::min(a.v[A::kThrottle] + 0.05, 1.0); }},
    {"THROTTLE_DECR", [](A& a, uint32_t) { a.v[A::kThrottle] = std::max(a.v[A::kThrottle] - 0.05, 0.0); }},
    {"THROTTLE_SET", [](A& a, uint32_t d) { a.v[A::kThrottle] = frac16k(d); }},
    {"MIXTURE_RICH", [](A& a, uint32_t) { a.v[A::kMixture] = 1; }},
    {"MIXTURE_LEAN", [](A& a, uint32_t) { a.v[A::kMixture] = 0; }},
    {"MIXTURE_INCR", [](A& a, uint32_t) { a.v[A::kMixture] = std::min(a.v[A::kMixture] + 0.05, 1.0); }},
    {"MIXTURE_DECR", [](A& a, uint32_t) { a.v[A::kMixture] = std::max(a.v[A::kMixture] - 0.05, 0.0); }},
    {"MIXTURE_SET", [](A& a, uint32_t d) { a.v[A::kMixture] = frac16k(d); }},
    {"PROP_PITCH_HI", [](A& a, uint32_t) { a.v[A::kProp] = 1; }},
    {"PROP_PITCH_LO", [](A& a, uint32_t) { a.v[A::kProp] = 0; }},
    {"PROP_PITCH_SET", [](A& a, uint32_t d) { a.v[A::kProp] = frac16k(d); }},
    {"ENGINE_AUTO_START", [](A& a, uint32_t) {
         a.v[A::kMixture] = 1;
         a.v[A::kBattery] = 1;
         a.v[A::kAlternator] = 1;
         if (a.v[A::kFuelSelector] == 0) a.v[A::kFuelSelector] = 1;
         a.v[A::kCombustion] = 1;
     }},
    {"ENGINE_AUTO_SHUTDOWN", [](A& a, uint32_t) {
         a.v[A::kMixture] = 0;
         a.v[A::kThrottle] = 0;
         a.v[A::kCombustion] = 0;
     }},

    // Autopilot
    {"AP_ALT_VAR_SET_ENGLISH", [](A& a, uint32_t d) { a.v[A::kApAltVar] = static_cast<int32_t>(d); }},
    {"AP_ALT_VAR_SET_METRIC", [](A& a, uint32_t d) { a.v[A::kApAltVar] = static_cast<int32_t>(d) / 0.3048; }},
    {"AP_ALT_VAR_INC", [](A& a, uint32_t) { a.v[A::kApAltVar] = std::min(a.v[A::kApAltVar] + 100, 50000.0); }},
    {"AP_ALT_VAR_DEC", [](A& a, uint32_t) { a.v[A::kApAltVar] = std::max(a.v[A::kApAltVar] - 100, 0.0); }},
    {"HEADING_BUG_SET", [](A& a, uint32_t d) { a.v[A::kApHdgBug] = wrap360(static_cast<int32_t>(d)); }},
    {"HEADING_BUG_INC", [](A& a, uint32_t) { a.v[A::kApHdgBug] = wrap360(a.v[A::kApHdgBug] + 1); }},
    {"HEADING_BUG_DEC", [](A& a, uint32_t) { a.v[A::kApHdgBug] = wrap360(a.v[A::kApHdgBug] - 1); }},
    {"AP_VS_VAR_SET_ENGLISH", [](A& a, uint32_t d) { a.v[A::kApVsVar] = static_cast<int32_t>(d); }},
    {"AP_VS_VAR_INC", [](A& a, uint32_t) { a.v[A::kApVsVar] = std::min(a.v[A::kApVsVar] + 100, 3000.0); }},
    {"AP_VS_VAR_DEC", [](A& a, uint32_t) { a.v[A::kApVsVar] = std::max(a.v[A::kApVsVar] - 100, -3000.0); }},
    {"AP_SPD_VAR_SET", [](A& a, uint32_t d) { a.v[A::kApSpdVar] = static_cast<int32_t>(d); }},
    {"AP_SPD_VAR_INC", [](A& a, uint32_t) { a.v[A::kApSpdVar] = std::min(a.v[A::kApSpdVar] + 1, 250.0); }},
    {"AP_SPD_VAR_DEC", [](A& a, uint32_t) { a.v[A::kApSpdVar] = std::max(a.v[A::kApSpdVar] - 1, 0.0); }},

    // Avionics: radios take four BCD digits, the leading 1 implied; only the low 16 bits count.
    {"COM_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kCom1] = bcd16_mhz(d); }},
    {"COM_STBY_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kCom1Stby] = bcd16_mhz(d); }},
    {"COM_STBY_RADIO_SWAP", [](A& a, uint32_t) { std::swap(a.v[A::kCom1], a.v[A::kCom1Stby]); }},
    {"COM2_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kCom2] = bcd16_mhz(d); }},
    {"COM2_STBY_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kCom2Stby] = bcd16_mhz(d); }},
    {"COM2_RADIO_SWAP", [](A& a, uint32_t) { std::swap(a.v[A::kCom2], a.v[A::kCom2Stby]); }},
    {"COM_RADIO_WHOLE_INC", [](A& a, uint32_t) { a.v[A::kCom1] = tune_whole(a.v[A::kCom1], 1, 118, 136); }},
    {"COM_RADIO_WHOLE_DEC", [](A& a, uint32_t) { a.v[A::kCom1] = tune_whole(a.v[A::kCom1], -1, 118, 136); }},
    {"COM_RADIO_FRACT_INC", [](A& a, uint32_t) { a.v[A::kCom1] = tune_fract(a.v[A::kCom1], 0.025); }},
    {"COM_RADIO_FRACT_DEC", [](A& a, uint32_t) { a.v[A::kCom1] = tune_fract(a.v[A::kCom1], -0.025); }},
    {"NAV1_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kNav1] = bcd16_mhz(d); }},
    {"NAV1_STBY_SET", [](A& a, uint32_t d) { a.v[A::kNav1Stby] = bcd16_mhz(d); }},
    {"NAV1_RADIO_SWAP", [](A& a, uint32_t) { std::swap(a.v[A::kNav1], a.v[A::kNav1Stby]); }},
    {"NAV2_RADIO_SET", [](A& a, uint32_t d) { a.v[A::kNav2] = bcd16_mhz(d); }},
    {"NAV2_STBY_SET", [](A& a, uint32_t d) { a.v[A::kNav2Stby] = bcd16_mhz(d); }},
    {"NAV2_RADIO_SWAP", [](A& a, uint32_t) { std::swap(a.v[A::kNav2], a.v[A::kNav2Stby]); }},
    {"NAV1_RADIO_WHOLE_INC", [](A& a, uint32_t) { a.v[A::kNav1] = tune_whole(a.v[A::kNav1], 1, 108, 117); }},
    {"NAV1_RADIO_WHOLE_DEC", [](A& a, uint32_t) { a.v[A::kNav1] = tune_whole(a.v[A::kNav1], -1, 108, 117); }},
    {"NAV1_RADIO_FRACT_INC", [](A& a, uint32_t) { a.v[A::kNav1] = tune_fract(a.v[A::kNav1], 0.05); }},
    {"NAV1_RADIO_FRACT_DEC", [](A& a, uint32_t) { a.v[A::kNav1] = tune_fract(a.v[A::kNav1], -0.05); }},
    {"VOR1_SET", [](A& a, uint32_t d) { a.v[A::kObs1] = wrap360(static_cast<int32_t>(d)); }},
    {"VOR2_SET", [](A& a, uint32_t d) { a.v[A::kObs2] = wrap360(static_cast<int32_t>(d)); }},
    {"VOR1_OBI_INC", [](A& a, uint32_t) { a.v[A::kObs1] = wrap360(a.v[A::kObs1] + 1); }},
    {"VOR1_OBI_DEC", [](A& a, uint32_t) { a.v[A::kObs1] = wrap360(a.v[A::kObs1] - 1); }},
    {"VOR2_OBI_INC", [](A& a, uint32_t) { a.v[A::kObs2] = wrap360(a.v[A::kObs2] + 1); }},
    {"VOR2_OBI_DEC", [](A& a, uint32_t) { a.v[A::kObs2] = wrap360(a.v[A::kObs2] - 1); }},
    {"XPNDR_SET", [](A& a, uint32_t d) { a.v[A::kXpndr] = units::unpack_bcd(d & 0xFFFFu); }},
    {"XPNDR_1000_INC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 1000, 1); }},
    {"XPNDR_100_INC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 100, 1); }},
    {"XPNDR_10_INC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 10, 1); }},
    {"XPNDR_1_INC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 1, 1); }},
    {"XPNDR_1000_DEC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 1000, -1); }},
    {"XPNDR_100_DEC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 100, -1); }},
    {"XPNDR_10_DEC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 10, -1); }},
    {"XPNDR_1_DEC", [](A& a, uint32_t) { a.v[A::kXpndr] = xpndr_digit_step(a.v[A::kXpndr], 1, -1); }},
    {"COM1_TRANSMIT_SELECT", [](A& a, uint32_t) {
         a.v[A::kComTx1] = 1; a.v[A::kComTx2] = 0;
     }},
    {"COM2_TRANSMIT_SELECT", [](A& a, uint32_t) {
         a.v[A::kComTx1] = 0; a.v[A::kComTx2] = 1;
     }},

    // Instruments: the barometer event carries millibars times 16.
    {"KOHLSMAN_SET", [](A& a, uint32_t d) { a.v[A::kKohlsman] = std::clamp(d / 16.0 / 33.8639, 27.0, 32.0); }},
    {"KOHLSMAN_INC", [](A& a, uint32_t) { a.v[A::kKohlsman] = std::min(a.v[A::kKohlsman] + 0.01, 32.0); }},
    {"KOHLSMAN_DEC", [](A& a, uint32_t) { a.v[A::kKohlsman] = std::max(a.v[A::kKohlsman] - 0.01, 27.0); }},
    {"BAROMETRIC", [](A& a, uint32_t) { a.v[A::kKohlsman] = a.v[A::kSeaLevelPress] / 33.8639; }},
    {"BAROMETRIC_STD_PRESSURE", [](A& a, uint32_t) { a.v[A::kKohlsman] = 29.92; }},
    {"HEADING_GYRO_SET", [](A& a, uint32_t) { a.v[A::kGyroDrift] = 0; }},
    {"GYRO_DRIFT_INC", [](A& a, uint32_t) { a.v[A::kGyroDrift] = a.v[A::kGyroDrift] + 1; }},
    {"GYRO_DRIFT_DEC", [](A& a, uint32_t) { a.v[A::kGyroDrift] = a.v[A::kGyroDrift] - 1; }},

    // Fuel: selector 0 off, 1 both, 2 left, 3 right.
    {"FUEL_SELECTOR_OFF", [](A& a, uint32_t) { a.v[A::kFuelSelector] = 0; }},
    {"FUEL_SELECTOR_ALL", [](A& a, uint32_t) { a.v[A::kFuelSelector] = 1; }},
    {"FUEL_SELECTOR_LEFT", [](A& a, uint32_t) { a.v[A::kFuelSelector] = 2; }},
    {"FUEL_SELECTOR_RIGHT", [](A& a, uint32_t) { a.v[A::kFuelSelector] = 3; }},
    {"FUEL_SELECTOR_SET", [](A& a, uint32_t d) { a.v[A::kFuelSelector] = std::min<uint32_t>(d, 3); }},
    {"ADD_FUEL_QUANTITY", [](A& a, uint32_t d) {
         const double add = (d == 0 ? 0.25 : std::min(d, 65535u) / 65535.0) * 2 * a.v[A::kFuelTankCapacity];
         a.v[A::kFuelLeft] = std::min(a.v[A::kFuelLeft] + add / 2, a.v[A::kFuelTankCapacity]);
         a.v[A::kFuelRight] = std::min(a.v[A::kFuelRight] + add / 2, a.v[A::kFuelTankCapacity]);
     }},

    // Misc
    {"SIM_RATE_INCR", [](A& a, uint32_t) { a.v[A::kSimRate] = std::min(a.v[A::kSimRate] * 2, 16.0); }},
    {"SIM_RATE_DECR", [](A& a, uint32_t) { a.v[A::kSimRate] = std::max(a.v[A::kSimRate] / 2, 0.25); }},
    {"SITUATION_RESET", [](A& a, uint32_t) { a = Aircraft(); }},
    {"REPAIR_AND_REFUEL", [](A& a, uint32_t) {
         a.v[A::kFuelLeft] = a.v[A::kFuelTankCapacity];
         a.v[A::kFuelRight] = a.v[A::kFuelTankCapacity];
     }},
    {"ZULU_HOURS_SET", [](A& a, uint32_t d) { a.v[A::kZulu] = std::fmod(a.v[A::kZulu], 3600) + (d % 24) * 3600.0; }},
    {"ZULU_MINUTES_SET", [](A& a, uint32_t d) {
         const double hours = std::floor(a.v[A::kZulu] / 3600) * 3600;
         a.v[A::kZulu] = hours + (d % 60) * 60.0 + std::fmod(a.v[A::kZulu], 60);
     }},
    {"CLOCK_HOURS_INC", [](A& a, uint32_t) { a.v[A::kZulu] = std::fmod(a.v[A::kZulu] + 3600, 86400); }},
    {"CLOCK_HOURS_DEC", [](A& a, uint32_t) { a.v[A::kZulu] = std::fmod(a.v[A::kZulu] + 86400 - 3600, 86400); }},
    {"CLOCK_MINUTES_INC", [](A& a, uint32_t) { a.v[A::kZulu] = std::fmod(a.v[A::kZulu] + 60, 86400); }},
    {"CLOCK_MINUTES_DEC", [](A& a, uint32_t) { a.v[A::kZulu] = std::fmod(a.v[A::kZulu] + 86400 - 60, 86400); }},
};
// clang-format on

void flip(A& a, A::Slot slot, Switch action, uint32_t d) {
    double& s = a.v[slot];
    switch (action) {
        case Switch::Toggle:
            s = on(s) ? 0 : 1;
            break;
        case Switch::On:
            s = 1;
            break;
        case Switch::Off:
            s = 0;
            break;
        case Switch::FromData:
            s = d != 0 ? 1 : 0;
            break;
    }
}

// A name finds its switch or its function.
struct EventRef {
    const SwitchEvent* sw = nullptr;
    const ActionEvent* action = nullptr;
};

const std::unordered_map<std::string, EventRef>& event_table() {
    static const auto t = [] {
        std::unordered_map<std::string, EventRef> m;
        for (const SwitchEvent& e : kSwitchEvents)
            m.emplace(e.name, EventRef{&e, nullptr});
        for (const ActionEvent& e : kActionEvents)
            m.emplace(e.name, EventRef{nullptr, &e});
        return m;
    }();
    return t;
}

}  // namespace

bool Aircraft::knows_event(std::string_view name) {
    return event_table().count(upper_trimmed(name)) != 0;
}

std::vector<std::string> Aircraft::event_names() {
    std::vector<std::string> out;
    for (const SwitchEvent& e : kSwitchEvents)
        out.emplace_back(e.name);
    for (const ActionEvent& e : kActionEvents)
        out.emplace_back(e.name);
    return out;
}

bool Aircraft::fire(std::string_view event, uint32_t data) {
    const auto& t = event_table();
    auto it = t.find(upper_trimmed(event));
    if (it == t.end())
        return false;
    if (const SwitchEvent* s = it->second.sw)
        flip(*this, s->slot, s->action, data);
    else
        it->second.action->fn(*this, data);
    derive();
    return true;
}

}  // namespace simlink
