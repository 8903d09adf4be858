// Every event of the c172p map that does something, fired through the client functions against a
// running FlightGear (started once for the live tests by tools/flightgear.sh): each one must move
// its target property in FlightGear the way the map says, read back over FlightGear's own HTTP
// server. One loop over the map; the table below holds what the map cannot say by itself (the
// property a Nasal action moves, a state to start from, the data word to send).
//
// Events run in rounds: at most one event per group of related properties in a round (a Nasal
// action touches its neighbours), so a round's preconditions, its firing and its checks each
// take one or two requests to FlightGear, whatever the number of events in it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FlightGearSuite.h"
#include "simlink/SimConnect.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/testing/SimTestHooks.h"

namespace {

using namespace std::chrono_literals;
using simlink::flightgear::Action;
using simlink::flightgear::EventRow;
using simlink::flightgear::Status;

enum class Expect { Derived, Value, By, Up, Down, SameAs };

// When to run an event: Alone when its action touches many properties (no other event may share
// its round); Late for pause and simulation rate, which would disturb the other events; Last for
// the reset, which rebuilds the whole flight.
enum class Phase { Grouped, Alone, Late, Last };

struct Case {
    const char* name;
    const char* path = nullptr;  // the property the event moves; default: the action's own
    std::vector<std::pair<const char*, double>> before = {};  // set before firing
    const char* before_nasal = nullptr;                       // run before firing
    std::optional<unsigned> data = {};                        // default: from the data unit
    Expect expect = Expect::Derived;
    double want = 0;                                      // Value, or the change for By
    const char* same_as = nullptr;                        // SameAs: equal to this property
    std::pair<const char*, double> await = {nullptr, 0};  // must read so before firing
    Phase phase = Phase::Grouped;
    double tolerance = 0.002;
    const char* unobservable = nullptr;  // why the change cannot be seen here
};

constexpr const char* kap = "/autopilot/KAP140/";
// The KAP140's modes: engaged in ROL and VS (the state its AP button gives), or off.
constexpr const char* ap_off =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) kap140.apButton();";
constexpr const char* ap_on =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) kap140.apButton(); kap140.apButton();";
constexpr const char* ap_alt =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) "
    "kap140.apButton(); kap140.apButton(); kap140.altButton();";
constexpr const char* ap_hdg =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) "
    "kap140.apButton(); kap140.apButton(); kap140.hdgButton();";
// NAV or APR armed as their buttons leave them, and the HDG light's flashing after an earlier
// NAV or APR press ended: the KAP140 ignores HDG for those 6 s (a pilot waits them out).
constexpr const char* ap_nav =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) kap140.apButton(); kap140.apButton(); "
    "setprop(\"/autopilot/KAP140/locks/roll-mode\", 3); "
    "setprop(\"/autopilot/KAP140/locks/roll-arm\", 1); kap140.hdgFlasher.count = 0;";
constexpr const char* ap_apr =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) kap140.apButton(); kap140.apButton(); "
    "setprop(\"/autopilot/KAP140/locks/roll-mode\", 5); "
    "setprop(\"/autopilot/KAP140/locks/roll-arm\", 2); "
    "setprop(\"/autopilot/KAP140/locks/apr-hold\", 1); kap140.hdgFlasher.count = 0;";
constexpr const char* preselect_5000 =
    "if (getprop(\"/autopilot/KAP140/locks/roll-axis\")) kap140.apButton(); "
    "kap140.altButtonTimerRunning = 0; kap140.altPreselect = 5000; "
    "setprop(\"/autopilot/KAP140/settings/target-alt-ft\", 5000);";

std::string k(const char* tail) {
    return std::string(kap) + tail;
}

// What the map cannot say by itself. Names of the map's rows; a row not named here is checked
// from its action alone.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {.name = "FLAPS_INCR",
         .path = "/controls/flight/flaps",
         .before = {{"/controls/flight/flaps", 0.333}},
         .expect = Expect::Value,
         .want = 0.667,
         .tolerance = 0.01},
        {.name = "FLAPS_DECR",
         .path = "/controls/flight/flaps",
         .before = {{"/controls/flight/flaps", 0.667}},
         .expect = Expect::Value,
         .want = 0.333,
         .tolerance = 0.01},
        // One press trims for one frame (controls.elevatorTrim slews by the frame time). The
        // KAP140 trims by itself while engaged: off.
        {.name = "ELEV_TRIM_UP",
         .path = "/controls/flight/elevator-trim",
         .before = {{"/controls/flight/elevator-trim", 0}},
         .before_nasal = ap_off,
         .expect = Expect::Down},
        {.name = "ELEV_TRIM_DN",
         .path = "/controls/flight/elevator-trim",
         .before = {{"/controls/flight/elevator-trim", 0}},
         .before_nasal = ap_off,
         .expect = Expect::Up},
        {.name = "ELEVATOR_TRIM_SET", .before_nasal = ap_off},
        // c172p.autostart() does nothing while the engine runs: stop it first.
        {.name = "ENGINE_AUTO_START",
         .path = "/controls/switches/magnetos",
         .before = {{"/controls/switches/magnetos", 0},
                    {"/controls/engines/current-engine/mixture", 0}},
         .expect = Expect::Value,
         .want = 3,
         .await = {"/engines/active-engine/running", 0},
         .phase = Phase::Alone},
        {.name = "ENGINE_AUTO_SHUTDOWN",
         .path = "/controls/switches/magnetos",
         .before = {{"/controls/switches/magnetos", 3}},
         .expect = Expect::Value,
         .want = 0,
         .phase = Phase::Alone},
        {.name = "BAROMETRIC_STD_PRESSURE",
         .before = {{"/instrumentation/altimeter/setting-inhg", 30.5}}},
        {.name = "BAROMETRIC",
         .path = "/instrumentation/altimeter/setting-inhg",
         .before = {{"/instrumentation/altimeter/setting-inhg", 30.5}},
         .expect = Expect::SameAs,
         .same_as = "/environment/pressure-sea-level-inhg"},
        // The KAP140: buttons in Nasal, its modes in /autopilot/KAP140/locks.
        {.name = "AP_MASTER",
         .path = kap,
         .before_nasal = ap_off,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AUTOPILOT_ON",
         .path = kap,
         .before_nasal = ap_off,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_WING_LEVELER",
         .path = kap,
         .before_nasal = ap_off,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AUTOPILOT_OFF",
         .path = kap,
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 0},
        {.name = "AP_ALT_HOLD",
         .path = "locks/alt-hold",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_ALT_HOLD_ON",
         .path = "locks/alt-hold",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_VS_HOLD",
         .path = "locks/alt-hold",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_ALT_HOLD_OFF",
         .path = "locks/alt-hold",
         .before_nasal = ap_alt,
         .expect = Expect::Value,
         .want = 0},
        {.name = "AP_HDG_HOLD",
         .path = "locks/hdg-hold",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_HDG_HOLD_ON",
         .path = "locks/hdg-hold",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_HDG_HOLD_OFF",
         .path = "locks/hdg-hold",
         .before_nasal = ap_hdg,
         .expect = Expect::Value,
         .want = 0},
        // Without a received VOR or localizer the KAP140 only arms NAV, APR and REV; its HDG
        // button takes it out of them.
        {.name = "AP_NAV1_HOLD",
         .path = "locks/roll-arm",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_NAV1_HOLD_ON",
         .path = "locks/roll-arm",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 1},
        {.name = "AP_NAV1_HOLD_OFF",
         .path = "locks/roll-arm",
         .before_nasal = ap_nav,
         .expect = Expect::Value,
         .want = 0},
        {.name = "AP_APR_HOLD",
         .path = "locks/roll-arm",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 2},
        {.name = "AP_APR_HOLD_ON",
         .path = "locks/roll-arm",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 2},
        {.name = "AP_APR_HOLD_OFF",
         .path = "locks/roll-arm",
         .before_nasal = ap_apr,
         .expect = Expect::Value,
         .want = 0},
        {.name = "AP_BC_HOLD",
         .path = "locks/roll-arm",
         .before_nasal = ap_on,
         .expect = Expect::Value,
         .want = 3},
        // Its altitude preselect lives in Nasal beside the property it shows; its knob is ignored
        // for 3 s after the AP or ALT button (the start state ends that wait).
        {.name = "AP_ALT_VAR_INC",
         .path = "settings/target-alt-ft",
         .before_nasal = preselect_5000,
         .expect = Expect::Value,
         .want = 5020},
        {.name = "AP_ALT_VAR_DEC",
         .path = "settings/target-alt-ft",
         .before_nasal = preselect_5000,
         .expect = Expect::Value,
         .want = 4980},
        {.name = "AP_ALT_VAR_SET_ENGLISH",
         .path = "settings/target-alt-ft",
         .before_nasal = preselect_5000,
         .data = 4500,
         .expect = Expect::Value,
         .want = 4500},
        {.name = "AP_ALT_VAR_SET_METRIC",
         .path = "settings/target-alt-ft",
         .before_nasal = preselect_5000,
         .data = 1500,
         .expect = Expect::Value,
         .want = 4921.26,
         .tolerance = 0.05},
        // A climb is a falling pressure: up is negative. 1 inHg/s is about -58000 ft/min.
        {.name = "AP_VS_VAR_SET_ENGLISH",
         .path = "settings/target-pressure-rate",
         .before = {{"/autopilot/KAP140/settings/target-pressure-rate", 0}},
         .data = 580,
         .expect = Expect::Value,
         .want = -0.01,
         .tolerance = 1e-5},
        {.name = "AP_VS_VAR_INC",
         .path = "settings/target-pressure-rate",
         .before_nasal = ap_on,
         .expect = Expect::Down},
        {.name = "AP_VS_VAR_DEC",
         .path = "settings/target-pressure-rate",
         .before_nasal = ap_on,
         .expect = Expect::Up},
        // Radios: the active frequency takes the standby one.
        {.name = "COM_STBY_RADIO_SWAP",
         .path = "/instrumentation/comm[0]/frequencies/selected-mhz",
         .before = {{"/instrumentation/comm[0]/frequencies/selected-mhz", 121.0},
                    {"/instrumentation/comm[0]/frequencies/standby-mhz", 125.5}},
         .expect = Expect::Value,
         .want = 125.5},
        {.name = "COM2_RADIO_SWAP",
         .path = "/instrumentation/comm[1]/frequencies/selected-mhz",
         .before = {{"/instrumentation/comm[1]/frequencies/selected-mhz", 121.0},
                    {"/instrumentation/comm[1]/frequencies/standby-mhz", 125.5}},
         .expect = Expect::Value,
         .want = 125.5},
        {.name = "NAV1_RADIO_SWAP",
         .path = "/instrumentation/nav[0]/frequencies/selected-mhz",
         .before = {{"/instrumentation/nav[0]/frequencies/selected-mhz", 108.5},
                    {"/instrumentation/nav[0]/frequencies/standby-mhz", 112.3}},
         .expect = Expect::Value,
         .want = 112.3},
        {.name = "NAV2_RADIO_SWAP",
         .path = "/instrumentation/nav[1]/frequencies/selected-mhz",
         .before = {{"/instrumentation/nav[1]/frequencies/selected-mhz", 108.5},
                    {"/instrumentation/nav[1]/frequencies/standby-mhz", 112.3}},
         .expect = Expect::Value,
         .want = 112.3},
        // Transponder digits from 1234, each one 0 to 7 and round.
        {.name = "XPNDR_1000_INC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 2234},
        {.name = "XPNDR_100_INC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1734}},
         .expect = Expect::Value,
         .want = 1034},
        {.name = "XPNDR_10_INC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 1244},
        {.name = "XPNDR_1_INC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 1235},
        {.name = "XPNDR_1000_DEC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 234},
        {.name = "XPNDR_100_DEC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 1134},
        {.name = "XPNDR_10_DEC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1204}},
         .expect = Expect::Value,
         .want = 1274},
        {.name = "XPNDR_1_DEC",
         .path = "/instrumentation/transponder/id-code",
         .before = {{"/instrumentation/transponder/id-code", 1234}},
         .expect = Expect::Value,
         .want = 1233},
        // Fuel: the c172p selects tanks by flags.
        {.name = "FUEL_SELECTOR_OFF",
         .path = "/consumables/fuel/tank[0]/selected",
         .before = {{"/consumables/fuel/tank[0]/selected", 1}},
         .expect = Expect::Value,
         .want = 0},
        {.name = "FUEL_SELECTOR_ALL",
         .path = "/consumables/fuel/tank[1]/selected",
         .before = {{"/consumables/fuel/tank[1]/selected", 0}},
         .expect = Expect::Value,
         .want = 1},
        {.name = "FUEL_SELECTOR_LEFT",
         .path = "/consumables/fuel/tank[1]/selected",
         .before = {{"/consumables/fuel/tank[1]/selected", 1}},
         .expect = Expect::Value,
         .want = 0},
        {.name = "FUEL_SELECTOR_RIGHT",
         .path = "/consumables/fuel/tank[0]/selected",
         .before = {{"/consumables/fuel/tank[0]/selected", 1}},
         .expect = Expect::Value,
         .want = 0},
        {.name = "FUEL_SELECTOR_SET",
         .path = "/consumables/fuel/tank[0]/selected",
         .before = {{"/consumables/fuel/tank[0]/selected", 0}},
         .data = 2,
         .expect = Expect::Value,
         .want = 1},
        {.name = "ADD_FUEL_QUANTITY",
         .path = "/consumables/fuel/tank[0]/level-gal_us",
         .before = {{"/consumables/fuel/tank[0]/level-gal_us", 5}},
         .data = 4,
         .expect = Expect::Value,
         .want = 7,
         .tolerance = 0.05},
        {.name = "REPAIR_AND_REFUEL",
         .path = "/consumables/fuel/tank[0]/level-gal_us",
         .before = {{"/consumables/fuel/tank[0]/level-gal_us", 5}},
         .expect = Expect::SameAs,
         .same_as = "/consumables/fuel/tank[0]/capacity-gal_us",
         .tolerance = 0.05},
        {.name = "PANEL_LIGHTS_TOGGLE",
         .path = "/controls/lighting/instruments-norm",
         .before = {{"/controls/lighting/instruments-norm", 0}},
         .expect = Expect::Value,
         .want = 1},
        {.name = "ALL_LIGHTS_TOGGLE",
         .path = "/controls/lighting/nav-lights",
         .before = {{"/controls/lighting/nav-lights", 0}},
         .expect = Expect::Value,
         .want = 1,
         .phase = Phase::Alone},
        // Clocks: through the time offset, once (a time warp rate would keep it moving).
        {.name = "ZULU_HOURS_SET",
         .path = "/sim/time/utc/hour",
         .before = {{"/sim/time/warp-delta", 0}},
         .data = 3,
         .expect = Expect::Value,
         .want = 3,
         .tolerance = 0},
        {.name = "ZULU_MINUTES_SET",
         .path = "/sim/time/utc/minute",
         .before = {{"/sim/time/warp-delta", 0}},
         .data = 17,
         .expect = Expect::Value,
         .want = 17,
         .tolerance = 1},
        {.name = "CLOCK_HOURS_INC",
         .path = "/sim/time/warp",
         .before = {{"/sim/time/warp-delta", 0}},
         .expect = Expect::By,
         .want = 3600,
         .tolerance = 0.5},
        {.name = "CLOCK_HOURS_DEC",
         .path = "/sim/time/warp",
         .before = {{"/sim/time/warp-delta", 0}},
         .expect = Expect::By,
         .want = -3600,
         .tolerance = 0.5},
        {.name = "CLOCK_MINUTES_INC",
         .path = "/sim/time/warp",
         .before = {{"/sim/time/warp-delta", 0}},
         .expect = Expect::By,
         .want = 60,
         .tolerance = 0.5},
        {.name = "CLOCK_MINUTES_DEC",
         .path = "/sim/time/warp",
         .before = {{"/sim/time/warp-delta", 0}},
         .expect = Expect::By,
         .want = -60,
         .tolerance = 0.5},
        {.name = "PAUSE_TOGGLE",
         .path = "/sim/freeze/master",
         .before = {{"/sim/freeze/master", 0}},
         .expect = Expect::Value,
         .want = 1,
         .phase = Phase::Late},
        {.name = "PAUSE_ON", .phase = Phase::Late},
        {.name = "PAUSE_OFF", .phase = Phase::Late},
        {.name = "PAUSE_SET", .phase = Phase::Late},
        {.name = "SIM_RATE_INCR", .phase = Phase::Late},
        {.name = "SIM_RATE_DECR", .phase = Phase::Late},
        // The reset starts the flight model again: its clock falls back to 0.
        {.name = "SITUATION_RESET",
         .path = "/fdm/jsbsim/simulation/sim-time-sec",
         .before = {{"/sim/freeze/master", 0}, {"/sim/speed-up", 1}},
         .expect = Expect::Down,
         .phase = Phase::Last},
    };
    return c;
}

// Data words for set actions, by the unit the word is written in: two, so that one differs from
// what the property holds. Radios by the band of the property they tune.
struct Word {
    unsigned data;
    double want;
};
std::pair<Word, Word> words_for(const EventRow& row) {
    const std::string& u = row.data_unit;
    const bool nav = row.path.find("/nav") != std::string::npos;
    if (u == "frequency bcd16")
        return nav ? std::pair<Word, Word>{{0x10950, 109.5}, {0x11130, 111.3}}
                   : std::pair<Word, Word>{{0x12280, 122.8}, {0x11950, 119.5}};
    if (u == "bco16")
        return {{0x4521, 4521}, {0x1200, 1200}};
    if (u == "millibars scaler 16")
        return {{16200, 1012.5}, {16320, 1020}};
    if (u == "position 16k")
        return {{8192, 8192 / 16383.0}, {16383, 1}};
    if (u == "feet")
        return {{4500, 4500}, {6000, 6000}};
    if (u == "degrees")
        return {{90, 90}, {270, 270}};
    return {{1, 1}, {0, 0}};  // bool, number
}

double literal_value(const std::string& v) {
    if (v == "true")
        return 1;
    if (v == "false")
        return 0;
    return std::strtod(v.c_str(), nullptr);
}

// One event under test, with what it was checked against.
struct Planned {
    EventRow row;
    const Case* c = nullptr;  // its table row, if any
    std::string path;
    std::string group;
    Phase phase = Phase::Grouped;
    std::vector<std::pair<std::string, double>> before;
    DWORD id = 0;
    // Filled in just before firing:
    unsigned data = 0;
    Expect expect = Expect::Value;
    double want = 0, from = 0;
};

std::string parent_of(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

// Related properties that an action may touch together share a group.
std::string group_of(const std::string& path) {
    if (path == "/controls/flight/elevator-trim")
        return "/autopilot/KAP140";  // it trims while engaged
    for (const char* shared :
         {"/autopilot/KAP140", "/consumables/fuel", "/sim/time", "/instrumentation/altimeter"})
        if (path.rfind(shared, 0) == 0)
            return shared;
    return parent_of(path);
}

class FlightGearEvents : public fg_http::FlightGearSuite {
protected:
    void SetUpFlightGear() override {
        simlink::testing::reset();
        fg_http::choose_flightgear();
        ASSERT_EQ(SimConnect_Open(&h_, "Events", nullptr, 0x402, nullptr, 0), S_OK)
            << "FlightGear did not answer on port " << fg_http::port();
    }

    void TearDown() override {
        simlink::testing::reset();
        std::remove("tarnwell-sim.cfg");
    }

    // Keeps the client layer's queue drained while waiting on FlightGear.
    void pump() {
        SimConnect_CallDispatch(
            h_, [](SIMCONNECT_RECV*, DWORD, void*) {}, nullptr);
        QCoreApplication::processEvents();
    }

    // Until the flight model has run 10 s since the last start or reset.
    static void settle() {
        for (auto end = std::chrono::steady_clock::now() + 40s;
             !(fg_http::value("/sim/fdm-initialized") == 1 &&
               fg_http::value("/fdm/jsbsim/simulation/sim-time-sec") >= 10) &&
             std::chrono::steady_clock::now() < end;)
            std::this_thread::sleep_for(200ms);
    }

    HANDLE h_ = nullptr;
};

simlink::flightgear::PropertyMap load_c172p() {
    simlink::flightgear::PropertyMap map;
    std::vector<std::string> problems;
    for (const char* f : {"generic.map", "c172p.map"}) {
        std::ifstream in(std::string("Data/FlightGear/") + f);
        std::stringstream text;
        text << in.rdbuf();
        simlink::flightgear::parse_map(text.str(), f, map, problems);
    }
    EXPECT_TRUE(problems.empty()) << problems.front();
    return map;
}

TEST_F(FlightGearEvents, EveryEventOfTheC172pMapMovesItsTarget) {
    const auto map = load_c172p();
    std::map<std::string, const Case*> table;
    for (const auto& c : cases()) {
        table[c.name] = &c;
        const auto row = map.events.find(c.name);
        EXPECT_TRUE(row != map.events.end() && row->second.status != Status::None &&
                    row->second.action != Action::None)
            << c.name << " is in the table but the map has no action for it";
    }

    // The plan: every mapped event, and every approximate one with an action.
    std::vector<Planned> plan;
    std::vector<std::string> unobservable;
    int mapped = 0, approx = 0;
    DWORD next_id = 1000;
    for (const auto& [name, row] : map.events) {
        if (row.status == Status::None || row.action == Action::None) {
            EXPECT_NE(row.status, Status::Mapped) << name << " is mapped without an action";
            continue;
        }
        ++(row.status == Status::Mapped ? mapped : approx);
        Planned p;
        p.row = row;
        auto t = table.find(name);
        p.c = t == table.end() ? nullptr : t->second;
        if (p.c && p.c->unobservable) {
            unobservable.push_back(name + " (" + p.c->unobservable + ")");
            continue;
        }
        p.path = row.path;
        if (p.c && p.c->path) {
            p.path = p.c->path;
            if (p.path == kap)
                p.path = k("locks/roll-axis");
            else if (p.path[0] != '/')
                p.path = k(p.c->path);
        }
        ASSERT_FALSE(p.path.empty())
            << name << ": a " << (row.action == Action::Nasal ? "Nasal" : "command")
            << " action needs the property it moves in the table";
        p.group = group_of(p.path);
        // The master switches cut the autopilot's power, which resets it: they go after it.
        p.phase = p.c                                                 ? p.c->phase
                  : p.path.rfind("/controls/switches/master", 0) == 0 ? Phase::Late
                                                                      : Phase::Grouped;
        if (p.c)
            for (const auto& [path, v] : p.c->before)
                p.before.emplace_back(path, v);
        p.id = next_id++;
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h_, p.id, name.c_str()), S_OK);
        plan.push_back(std::move(p));
    }

    // Rounds: grouped events by their place in their group, then each lone event, then the late
    // ones grouped, then the reset.
    std::vector<std::vector<Planned*>> rounds;
    for (Phase phase : {Phase::Grouped, Phase::Alone, Phase::Late, Phase::Last}) {
        const size_t first = rounds.size();
        std::map<std::string, size_t> used;
        for (auto& p : plan) {
            if (p.phase != phase)
                continue;
            const size_t r =
                first + (phase == Phase::Alone || phase == Phase::Last ? rounds.size() - first
                                                                       : used[p.group]++);
            if (rounds.size() <= r)
                rounds.resize(r + 1);
            rounds[r].push_back(&p);
        }
    }

    std::vector<std::string> failed;
    int changed = 0;
    // The c172p sets up its flight (flaps, altimeter) 5 s after each start or reset.
    settle();
    const auto started = std::chrono::steady_clock::now();
    for (auto& round : rounds) {
        // Preconditions, in one Nasal run: the table's, or a state the action must change.
        std::string setup;
        for (auto* p : round) {
            const auto& r = p->row;
            if (p->c && p->c->before_nasal)
                setup += p->c->before_nasal;
            if (p->before.empty() && !(p->c && p->c->before_nasal)) {
                if (r.action == Action::Assign)
                    p->before.emplace_back(p->path, literal_value(r.value) == 0 ? 1 : 0);
                else if (r.action == Action::Toggle)
                    p->before.emplace_back(p->path, 0);
                else if (r.action == Action::Adjust && r.bounded)
                    p->before.emplace_back(p->path, (r.min + r.max) / 2);
                else if (r.action == Action::Multiply)
                    p->before.emplace_back(p->path, 1);
            }
            for (const auto& [path, v] : p->before)
                setup += "setprop(\"" + path + "\", " + std::to_string(v) + "); ";
        }
        ASSERT_TRUE(fg_http::nasal(setup)) << setup;

        std::vector<std::string> paths;
        for (auto* p : round) {
            paths.push_back(p->path);
            paths.push_back(p->c && p->c->same_as ? p->c->same_as : p->path);
            paths.push_back(p->c && p->c->await.first ? p->c->await.first : p->path);
        }
        // Until the preconditions read back (an engine takes a few seconds to stop).
        std::vector<double> now;
        const auto ready = [&] {
            now = fg_http::snapshot(paths);
            for (size_t i = 0; i < round.size(); ++i) {
                const Planned& p = *round[i];
                for (const auto& [path, v] : p.before)
                    // Fuel burns meanwhile.
                    if (path == p.path && std::fabs(now[3 * i] - v) > 0.01)
                        return false;
                if (p.c && p.c->await.first && now[3 * i + 2] != p.c->await.second)
                    return false;
            }
            return true;
        };
        bool set_up = false;
        for (auto end = std::chrono::steady_clock::now() + 15s;
             !(set_up = ready()) && std::chrono::steady_clock::now() < end;)
            pump();
        if (!set_up) {
            std::string names;
            for (auto* p : round)
                names += " " + p->row.name;
            ADD_FAILURE() << "the start state did not read back for" << names << " after:\n"
                          << setup;
        }

        for (size_t i = 0; i < round.size(); ++i) {
            Planned& p = *round[i];
            const auto& r = p.row;
            p.from = now[3 * i];
            p.expect = p.c && p.c->expect != Expect::Derived ? p.c->expect : Expect::Value;
            p.want = p.c ? p.c->want : 0;
            if (p.c && p.c->data)
                p.data = *p.c->data;
            if (!p.c || p.c->expect == Expect::Derived) {
                switch (r.action) {
                    case Action::Set: {
                        // The word whose value differs from what the property holds.
                        const auto [a, b] = words_for(r);
                        const Word w = std::fabs(a.want - p.from) > 1e-3 ? a : b;
                        p.data = w.data;
                        p.want = w.want;
                        break;
                    }
                    case Action::Assign:
                        p.want = literal_value(r.value);
                        break;
                    case Action::Toggle:
                        p.want = p.from != 0 ? 0 : 1;
                        break;
                    case Action::Adjust:
                        if (r.bounded)
                            p.want = p.from + r.step;
                        else
                            p.expect = r.step > 0 ? Expect::Up : Expect::Down;
                        break;
                    case Action::Multiply:
                        p.want = p.from * r.step;
                        break;
                    default:
                        ADD_FAILURE() << r.name << ": the table must say what it does";
                }
            }
            if (p.expect == Expect::Value &&
                std::fabs(p.from - p.want) <= (p.c ? p.c->tolerance : 0.002))
                failed.push_back(r.name + ": the start state " + std::to_string(p.from) +
                                 " already reads as the result " + std::to_string(p.want));
        }

        for (auto* p : round)
            ASSERT_EQ(SimConnect_TransmitClientEvent(h_, 0, p->id, p->data, 1, 16), S_OK);

        const auto holds = [&](size_t i) {
            const Planned& p = *round[i];
            const double v = now[3 * i];
            const double tol = p.c ? p.c->tolerance : 0.002;
            switch (p.expect) {
                case Expect::Up:
                    return v > p.from;
                case Expect::Down:
                    return v < p.from;
                case Expect::SameAs:
                    return std::fabs(v - now[3 * i + 1]) <= tol && std::fabs(v - p.from) > tol;
                case Expect::By:
                    return std::fabs(v - p.from - p.want) <= tol;
                default:
                    return std::fabs(v - p.want) <= tol + 1e-9;
            }
        };
        const auto limit = round.front()->phase == Phase::Last ? 30s : 3s;
        bool all = false;
        for (auto end = std::chrono::steady_clock::now() + limit;
             !all && std::chrono::steady_clock::now() < end;) {
            pump();
            now = fg_http::snapshot(paths);
            all = true;
            for (size_t i = 0; i < round.size(); ++i)
                all = all && holds(i);
        }
        for (size_t i = 0; i < round.size(); ++i) {
            const Planned& p = *round[i];
            if (holds(i)) {
                ++changed;
                continue;
            }
            std::ostringstream why;
            why << p.row.name << ": " << p.path << " went from " << p.from << " to " << now[3 * i]
                << ", expected ";
            if (p.expect == Expect::Up || p.expect == Expect::Down)
                why << (p.expect == Expect::Up ? "a rise" : "a fall");
            else if (p.expect == Expect::By)
                why << "a change by " << p.want;
            else if (p.expect == Expect::SameAs)
                why << p.c->same_as << " (" << now[3 * i + 1] << ")";
            else
                why << p.want;
            failed.push_back(why.str());
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // The reset rebuilt the flight: leave it flying for the tests after this one (a test that
    // fires events waits for it to settle, as above).
    for (auto end = std::chrono::steady_clock::now() + 30s;
         fg_http::value("/sim/fdm-initialized") != 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(200ms);

    std::printf(
        "%d mapped and %d approximate events with an action; %d changed their target in "
        "%zu rounds, %.1f s; %zu not observable here:\n",
        mapped, approx, changed, rounds.size(), seconds, unobservable.size());
    for (const auto& u : unobservable)
        std::printf("  not observable here: %s\n", u.c_str());
    for (const auto& f : failed)
        ADD_FAILURE() << f;
    EXPECT_EQ(changed + unobservable.size(), static_cast<size_t>(mapped + approx));
}

}  // namespace
