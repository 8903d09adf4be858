// The embedded aircraft's variable table: every name a client can read or write, the slot
// that holds it, the unit the slot stores and the unit given when a request's unit does not fit.
#include <cmath>
#include <unordered_map>

#include "simlink/NameText.h"
#include "simlink/embedded/Aircraft.h"

namespace simlink {

namespace {

using A = Aircraft;

// One row of kVars. Several rows may name the same slot, as with "LIGHT NAV" and "LIGHT NAV ON",
// so a write through one name is seen by reads through the other.
struct VarSpec {
    const char* name;
    A::Slot slot;
    // Looked up through units::find and dereferenced unchecked in VarTable, so every name used
    // here must be one units::find knows.
    const char* storage;
    // The unit bind falls back to when a request's unit is missing or of another dimension; for
    // example "FUEL TOTAL QUANTITY WEIGHT" stores gallons but answers in pounds by default.
    const char* native;  // nullptr: same as storage
    // When false, write drops every value for this row, whatever unit it comes in.
    bool settable;
};

// clang-format off
const VarSpec kVars[] = {
    // Lights: the switch and the lamp are one state here.
    {"LIGHT NAV", A::kLightNav, "bool", nullptr, true},
    {"LIGHT NAV ON", A::kLightNav, "bool", nullptr, true},
    {"LIGHT LANDING", A::kLightLanding, "bool", nullptr, true},
    {"LIGHT LANDING ON", A::kLightLanding, "bool", nullptr, true},
    {"LIGHT BEACON", A::kLightBeacon, "bool", nullptr, true},
    {"LIGHT BEACON ON", A::kLightBeacon, "bool", nullptr, true},
    {"LIGHT STROBE", A::kLightStrobe, "bool", nullptr, true},
    {"LIGHT STROBE ON", A::kLightStrobe, "bool", nullptr, true},
    {"LIGHT TAXI", A::kLightTaxi, "bool", nullptr, true},
    {"LIGHT TAXI ON", A::kLightTaxi, "bool", nullptr, true},
    {"LIGHT PANEL", A::kLightPanel, "bool", nullptr, true},
    {"LIGHT PANEL ON", A::kLightPanel, "bool", nullptr, true},
    {"LIGHT LOGO", A::kLightLogo, "bool", nullptr, true},
    {"LIGHT LOGO ON", A::kLightLogo, "bool", nullptr, true},
    {"LIGHT WING", A::kLightWing, "bool", nullptr, true},
    {"LIGHT WING ON", A::kLightWing, "bool", nullptr, true},
    {"LIGHT RECOGNITION", A::kLightRecognition, "bool", nullptr, true},
    {"LIGHT RECOGNITION ON", A::kLightRecognition, "bool", nullptr, true},
    {"LIGHT CABIN", A::kLightCabin, "bool", nullptr, true},
    {"LIGHT CABIN ON", A::kLightCabin, "bool", nullptr, true},
    {"LIGHT ON STATES", A::kLightMask, "mask", nullptr, false},
    {"LIGHT STATES", A::kLightMask, "mask", nullptr, false},

    // Aircraft
    {"PLANE ALTITUDE", A::kAltitude, "feet", nullptr, true},
    {"PLANE ALT ABOVE GROUND", A::kAboveGround, "feet", nullptr, false},
    {"PLANE LATITUDE", A::kLatitude, "degrees", nullptr, true},
    {"PLANE LONGITUDE", A::kLongitude, "degrees", nullptr, true},
    {"PLANE HEADING DEGREES TRUE", A::kHeadingTrue, "degrees", nullptr, true},
    {"PLANE HEADING DEGREES MAGNETIC", A::kHeadingMag, "degrees", nullptr, false},
    {"PLANE PITCH DEGREES", A::kPitch, "degrees", nullptr, false},
    {"PLANE BANK DEGREES", A::kBank, "degrees", nullptr, false},
    {"AIRSPEED TRUE", A::kTrueSpeed, "knots", nullptr, false},
    {"GROUND VELOCITY", A::kGroundSpeed, "knots", nullptr, false},
    {"GEAR HANDLE POSITION", A::kGearHandle, "bool", nullptr, true},
    {"GEAR CENTER POSITION", A::kGearPos, "percent over 100", nullptr, false},
    {"GEAR LEFT POSITION", A::kGearPos, "percent over 100", nullptr, false},
    {"GEAR RIGHT POSITION", A::kGearPos, "percent over 100", nullptr, false},
    {"GEAR TOTAL PCT EXTENDED", A::kGearPos, "percent over 100", "percent", false},
    {"FLAPS HANDLE INDEX", A::kFlapsIndex, "number", nullptr, true},
    {"FLAPS HANDLE PERCENT", A::kFlapsHandlePct, "percent over 100", "percent", false},
    {"FLAPS NUM HANDLE POSITIONS", A::kFlapsNum, "number", nullptr, false},
    {"TRAILING EDGE FLAPS LEFT PERCENT", A::kFlapsPct, "percent over 100", "percent", false},
    {"TRAILING EDGE FLAPS RIGHT PERCENT", A::kFlapsPct, "percent over 100", "percent", false},
    {"TRAILING EDGE FLAPS LEFT ANGLE", A::kFlapsAngle, "degrees", nullptr, false},
    {"TRAILING EDGE FLAPS RIGHT ANGLE", A::kFlapsAngle, "degrees", nullptr, false},
    {"BRAKE PARKING POSITION", A::kParkingBrake, "bool", nullptr, true},
    {"BRAKE PARKING INDICATOR", A::kParkingBrake, "bool", nullptr, false},
    {"SPOILERS HANDLE POSITION", A::kSpoilersHandle, "percent over 100", "percent", true},
    {"SPOILERS ARMED", A::kSpoilersArmed, "bool", nullptr, true},
    {"ELEVATOR TRIM POSITION", A::kElevTrim, "degrees", nullptr, true},
    {"ELEVATOR TRIM PCT", A::kElevTrimPct, "percent over 100", nullptr, false},
    {"GENERAL ENG RPM:1", A::kRpm, "rpm", nullptr, false},
    {"PROP RPM:1", A::kRpm, "rpm", nullptr, false},
    {"GENERAL ENG THROTTLE LEVER POSITION:1", A::kThrottle, "percent over 100", "percent", true},
    {"GENERAL ENG MIXTURE LEVER POSITION:1", A::kMixture, "percent over 100", "percent", true},
    {"GENERAL ENG PROPELLER LEVER POSITION:1", A::kProp, "percent over 100", "percent", true},
    {"GENERAL ENG COMBUSTION:1", A::kCombustion, "bool", nullptr, false},
    {"GENERAL ENG OIL TEMPERATURE:1", A::kOilTemp, "celsius", nullptr, false},
    {"GENERAL ENG OIL PRESSURE:1", A::kOilPress, "psi", nullptr, false},
    {"GENERAL ENG EXHAUST GAS TEMPERATURE:1", A::kEgt, "celsius", nullptr, false},
    {"ENG MANIFOLD PRESSURE:1", A::kManifold, "inHg", nullptr, false},
    {"GENERAL ENG MASTER ALTERNATOR:1", A::kAlternator, "bool", nullptr, true},
    {"ELECTRICAL MASTER BATTERY", A::kBattery, "bool", nullptr, true},
    {"PITOT HEAT", A::kPitotHeat, "bool", nullptr, true},
    {"STRUCTURAL DEICE SWITCH", A::kDeice, "bool", nullptr, true},
    {"NUMBER OF ENGINES", A::kEngines, "number", nullptr, false},
    {"TOTAL WEIGHT", A::kTotalWeight, "pounds", nullptr, false},

    // Autopilot
    {"AUTOPILOT AVAILABLE", A::kApAvailable, "bool", nullptr, false},
    {"AUTOPILOT MASTER", A::kApMaster, "bool", nullptr, true},
    {"AUTOPILOT ALTITUDE LOCK", A::kApAltLock, "bool", nullptr, true},
    {"AUTOPILOT ALTITUDE LOCK VAR", A::kApAltVar, "feet", nullptr, true},
    {"AUTOPILOT HEADING LOCK", A::kApHdgLock, "bool", nullptr, true},
    {"AUTOPILOT HEADING LOCK DIR", A::kApHdgBug, "degrees", nullptr, true},
    {"AUTOPILOT NAV1 LOCK", A::kApNav1, "bool", nullptr, true},
    {"AUTOPILOT APPROACH HOLD", A::kApApproach, "bool", nullptr, true},
    {"AUTOPILOT BACKCOURSE HOLD", A::kApBackcourse, "bool", nullptr, true},
    {"AUTOPILOT GLIDESLOPE HOLD", A::kApGlideslope, "bool", nullptr, true},
    {"AUTOPILOT VERTICAL HOLD", A::kApVsHold, "bool", nullptr, true},
    {"AUTOPILOT VERTICAL HOLD VAR", A::kApVsVar, "feet per minute", nullptr, true},
    {"AUTOPILOT AIRSPEED HOLD", A::kApSpdHold, "bool", nullptr, true},
    {"AUTOPILOT AIRSPEED HOLD VAR", A::kApSpdVar, "knots", nullptr, true},
    {"AUTOPILOT YAW DAMPER", A::kApYawDamper, "bool", nullptr, true},
    {"AUTOPILOT FLIGHT LEVEL CHANGE", A::kApFlc, "bool", nullptr, true},
    {"AUTOPILOT THROTTLE ARM", A::kApThrottleArm, "bool", nullptr, true},
    {"AUTOPILOT FLIGHT DIRECTOR ACTIVE", A::kApFd, "bool", nullptr, true},
    {"AUTOPILOT WING LEVELER", A::kApWingLeveler, "bool", nullptr, true},
    {"AUTOPILOT ATTITUDE HOLD", A::kApAttHold, "bool", nullptr, true},

    // Avionics
    {"COM ACTIVE FREQUENCY:1", A::kCom1, "MHz", nullptr, true},
    {"COM STANDBY FREQUENCY:1", A::kCom1Stby, "MHz", nullptr, true},
    {"COM ACTIVE FREQUENCY:2", A::kCom2, "MHz", nullptr, true},
    {"COM STANDBY FREQUENCY:2", A::kCom2Stby, "MHz", nullptr, true},
    {"NAV ACTIVE FREQUENCY:1", A::kNav1, "MHz", nullptr, true},
    {"NAV STANDBY FREQUENCY:1", A::kNav1Stby, "MHz", nullptr, true},
    {"NAV ACTIVE FREQUENCY:2", A::kNav2, "MHz", nullptr, true},
    {"NAV STANDBY FREQUENCY:2", A::kNav2Stby, "MHz", nullptr, true},
    {"NAV OBS:1", A::kObs1, "degrees", nullptr, true},
    {"NAV OBS:2", A::kObs2, "degrees", nullptr, true},
    {"NAV CDI:1", A::kNavCdi, "number", nullptr, false},
    {"NAV HAS NAV:1", A::kNavHasNav, "bool", nullptr, false},
    {"NAV DME:1", A::kNavDme, "nautical miles", nullptr, false},
    {"ADF ACTIVE FREQUENCY:1", A::kAdf, "KHz", nullptr, true},
    {"TRANSPONDER CODE:1", A::kXpndr, "number", "Bco16", true},
    {"TRANSPONDER STATE:1", A::kXpndrState, "enum", nullptr, true},
    {"COM TRANSMIT:1", A::kComTx1, "bool", nullptr, true},
    {"COM TRANSMIT:2", A::kComTx2, "bool", nullptr, true},
    {"AVIONICS MASTER SWITCH", A::kAvionics, "bool", nullptr, true},

    // Instruments
    {"INDICATED ALTITUDE", A::kIndAlt, "feet", nullptr, false},
    {"AIRSPEED INDICATED", A::kIas, "knots", nullptr, false},
    {"AIRSPEED MACH", A::kMach, "mach", nullptr, false},
    {"HEADING INDICATOR", A::kHeadingInd, "degrees", nullptr, false},
    {"VERTICAL SPEED", A::kVs, "feet per minute", nullptr, false},
    {"KOHLSMAN SETTING HG:1", A::kKohlsman, "inHg", nullptr, true},
    {"KOHLSMAN SETTING MB:1", A::kKohlsman, "inHg", "millibars", true},
    {"ATTITUDE INDICATOR PITCH DEGREES", A::kAttPitch, "degrees", nullptr, false},
    {"ATTITUDE INDICATOR BANK DEGREES", A::kAttBank, "degrees", nullptr, false},
    {"TURN COORDINATOR BALL", A::kBall, "position 128", nullptr, false},
    {"TURN INDICATOR RATE", A::kTurnRate, "degrees per second", nullptr, false},
    {"WISKEY COMPASS INDICATION DEGREES", A::kCompass, "degrees", nullptr, false},
    {"RADIO HEIGHT", A::kRadioHeight, "feet", nullptr, false},
    {"SUCTION PRESSURE", A::kSuction, "inHg", nullptr, false},
    {"PRESSURE ALTITUDE", A::kPressAlt, "feet", nullptr, false},
    {"STALL WARNING", A::kStallWarn, "bool", nullptr, false},
    {"OVERSPEED WARNING", A::kOverspeedWarn, "bool", nullptr, false},

    // Fuel
    {"FUEL TOTAL QUANTITY", A::kFuelTotal, "gallons", nullptr, false},
    {"FUEL TOTAL QUANTITY WEIGHT", A::kFuelTotal, "gallons", "pounds", false},
    {"FUEL TOTAL CAPACITY", A::kFuelCapacity, "gallons", nullptr, false},
    {"FUEL LEFT QUANTITY", A::kFuelLeft, "gallons", nullptr, true},
    {"FUEL RIGHT QUANTITY", A::kFuelRight, "gallons", nullptr, true},
    {"FUEL TANK LEFT MAIN QUANTITY", A::kFuelLeft, "gallons", nullptr, true},
    {"FUEL TANK RIGHT MAIN QUANTITY", A::kFuelRight, "gallons", nullptr, true},
    {"FUEL TANK LEFT MAIN CAPACITY", A::kFuelTankCapacity, "gallons", nullptr, false},
    {"FUEL TANK RIGHT MAIN CAPACITY", A::kFuelTankCapacity, "gallons", nullptr, false},
    {"FUEL WEIGHT PER GALLON", A::kFuelDensity, "pounds", nullptr, false},
    {"ENG FUEL FLOW GPH:1", A::kFuelFlow, "gallons per hour", nullptr, false},
    {"ENG FUEL FLOW PPH:1", A::kFuelFlow, "gallons per hour", "pounds per hour", false},
    {"GENERAL ENG FUEL PRESSURE:1", A::kFuelPress, "psi", nullptr, false},
    {"FUEL TANK SELECTOR:1", A::kFuelSelector, "enum", nullptr, true},
    {"GENERAL ENG FUEL PUMP SWITCH:1", A::kFuelPump, "bool", nullptr, true},
    {"FUEL SELECTED QUANTITY", A::kFuelSelected, "gallons", nullptr, false},

    // Misc
    {"SIM ON GROUND", A::kOnGround, "bool", nullptr, false},
    {"AMBIENT TEMPERATURE", A::kAmbTemp, "celsius", nullptr, false},
    {"AMBIENT PRESSURE", A::kAmbPress, "inHg", nullptr, false},
    {"SEA LEVEL PRESSURE", A::kSeaLevelPress, "millibars", nullptr, true},
    {"AMBIENT WIND VELOCITY", A::kWindSpeed, "knots", nullptr, true},
    {"AMBIENT WIND DIRECTION", A::kWindDir, "degrees", nullptr, true},
    {"ZULU TIME", A::kZulu, "seconds", nullptr, true},
    {"LOCAL TIME", A::kLocal, "seconds", nullptr, false},
    {"ABSOLUTE TIME", A::kAbsTime, "seconds", nullptr, false},
    {"SIMULATION RATE", A::kSimRate, "number", nullptr, false},
    {"ELECTRICAL MAIN BUS VOLTAGE", A::kBusVolts, "volts", nullptr, false},
    {"GROUND ALTITUDE", A::kGroundAlt, "feet", nullptr, false},
};
// clang-format on

struct VarTable {
    // Rows in kVars order. find_variable and variables hand out pointers into this vector; nothing
    // is added after the constructor, so those pointers stay valid for the program's life.
    std::vector<A::Variable> list;
    // Exact upper-case name, with any ":index" suffix, to position in list; emplace keeps the
    // first row if a name appears twice.
    std::unordered_map<std::string, size_t> by_name;
    VarTable() {
        list.reserve(std::size(kVars));
        for (const VarSpec& s : kVars) {
            // The storage unit is kept by value; the native unit is kept both by value and by name
            // so callers can report the fallback unit's name.
            const units::Unit storage = *units::find(s.storage);
            const char* native = s.native ? s.native : s.storage;
            list.push_back({s.name, s.slot, storage, *units::find(native), native, s.settable});
        }
        // Built only after list is complete, so each key points at a row that is already in its
        // final place.
        for (size_t i = 0; i < list.size(); ++i)
            by_name.emplace(list[i].name, i);
    }
};

// A function-local static: built on the first call, with thread-safe initialization by the
// language. make_tables calls find_variable with an empty name just to get here early.
const VarTable& var_table() {
    static const VarTable t;
    return t;
}

}  // namespace

// Returns nullptr for unknown names. Traces: "prop rpm : 1" becomes base "PROP RPM" and index "1",
// joined as "PROP RPM:1", which is found. "LIGHT NAV:1" is not in the table, but index "1" lets
// the bare "LIGHT NAV" match. "NAV OBS:3" has no row and any index other than "1" or empty gives
// up. "PROP RPM" without a colon misses, then matches "PROP RPM:1".
const Aircraft::Variable* Aircraft::find_variable(std::string_view name) {
    const VarTable& t = var_table();
    std::string n = upper_trimmed(name);
    // "NAME : 1" and "NAME:1" are the same variable.
    if (auto colon = n.find(':'); colon != std::string::npos) {
        // Base and index are normalized separately so spaces on either side of the colon drop out.
        std::string base = upper_trimmed(std::string_view(n).substr(0, colon));
        std::string index = upper_trimmed(std::string_view(n).substr(colon + 1));
        n = base + ":" + index;
        if (auto it = t.by_name.find(n); it != t.by_name.end())
            return &t.list[it->second];
        // The fallback looks up the bare base only; "PROP RPM:" finds neither "PROP RPM:" nor
        // "PROP RPM" and returns nullptr.
        if (index == "1" || index.empty())
            if (auto it = t.by_name.find(base); it != t.by_name.end())
                return &t.list[it->second];
        return nullptr;
    }
    if (auto it = t.by_name.find(n); it != t.by_name.end())
        return &t.list[it->second];
    // A bare name stands for index 1 of an indexed variable.
    if (auto it = t.by_name.find(n + ":1"); it != t.by_name.end())
        return &t.list[it->second];
    return nullptr;
}

// Resolves name and unit once, so reads and writes through the Binding skip both lookups. The
// requested unit is kept if units::find knows it and it is either a bool or of a dimension
// compatible with the storage unit; otherwise the variable's native unit is used. When the name is
// unknown, b.var stays null and read and write do nothing with it.
Aircraft::Binding Aircraft::bind(std::string_view name, std::string_view unit) {
    Binding b;
    b.var = find_variable(name);
    if (b.var) {
        auto u = units::find(unit);
        if (u && (u->code == units::Code::Bool || units::compatible(b.var->storage.dim, u->dim)))
            b.unit = u;
        else
            b.unit = b.var->native;
    }
    return b;
}

// Aliases appear as separate entries, in table order, each with its own name.
std::vector<const Aircraft::Variable*> Aircraft::variables() {
    std::vector<const Variable*> out;
    for (const Variable& v : var_table().list)
        out.push_back(&v);
    return out;
}

// Unknown variables read as 0. The stored value is converted from the storage unit to the unit
// chosen in bind, which is always set when var is.
double Aircraft::read(const Binding& b) const {
    if (!b.var)
        return 0;
    return units::convert(v[b.var->slot], b.var->storage, *b.unit);
}

void Aircraft::write(const Binding& b, double value) {
    // Unknown, read-only and non-finite values (NaN, infinity) are ignored silently; no error is
    // reported.
    if (!b.var || !b.var->settable || !std::isfinite(value))
        return;
    double stored = units::convert(value, *b.unit, b.var->storage);
    // Bool slots hold only 0 or 1, so a value of 0.5 stores 1 and -2 stores 1.
    if (b.var->storage.code == units::Code::Bool)
        stored = stored != 0 ? 1 : 0;
    v[b.var->slot] = stored;
    // derive runs after every accepted write, so a multi-field set_data derives once per field.
    derive();
}

// Binds on every call; callers that read the same variable often keep a Binding instead.
double Aircraft::read(std::string_view name, std::string_view unit) const {
    return read(bind(name, unit));
}

void Aircraft::write(std::string_view name, std::string_view unit, double value) {
    write(bind(name, unit), value);
}

}  // namespace simlink
