// The generic map against a second aircraft of Debian's FlightGear, the UFO: FlightGear is
// restarted with it (on the live tests' port and network), every property the generic map reads
// or an event moves must hold a value there, except those of systems the UFO does not have, and
// Tarnwell flies it with the generic map alone. The c172p is started again afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FlightGearSuite.h"
#include "simlink/SimConnect.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/support/ConsoleLines.h"

namespace {

using simlink::flightgear::Action;
using simlink::flightgear::Status;

// What the UFO lacks, and why: the generic map is right to name these for other aircraft.
const struct {
    const char* prefix;
    const char* why;
} ufo_lacks[] = {
    {"/gear/", "no landing gear"},
    {"/surface-positions/flap-pos-norm", "no flap surfaces"},
    {"/engines/", "no engine"},
    {"/controls/switches/", "no electrical system"},
    {"/systems/electrical/", "no electrical system"},
    {"/instrumentation/heading-indicator/", "no heading indicator"},
    {"/sim/alarms/stall-warning", "no stall warning"},
    {"/autopilot/settings/heading-bug-deg", "no autopilot"},
};

class FlightGearUfo : public fg_http::FlightGearSuite {
protected:
    void TearDown() override {
        simlink::testing::reset();
        std::remove("tarnwell-sim.cfg");
        if (IsSkipped())
            return;
        // The tests after this one fly the c172p.
        const std::string out = fg_http::run(script_ + " start " + fg_http::port() + " 2>&1");
        EXPECT_NE(out.find("FlightGear runs"), std::string::npos) << out;
    }

    const std::string script_ = fg_http::env("TARNWELL_SOURCE_DIR") + "/tools/flightgear.sh";
};

TEST_F(FlightGearUfo, TheGenericMapsPropertiesExistOnTheUfo) {
    const std::string out =
        fg_http::run("TARNWELL_FG_AIRCRAFT=ufo " + script_ + " start " + fg_http::port() + " 2>&1");
    ASSERT_NE(out.find("FlightGear runs"), std::string::npos) << out;

    std::ifstream in("Data/FlightGear/generic.map");
    std::stringstream text;
    text << in.rdbuf();
    simlink::flightgear::PropertyMap map;
    std::vector<std::string> problems;
    simlink::flightgear::parse_map(text.str(), "generic.map", map, problems);
    ASSERT_TRUE(problems.empty());
    const std::vector<std::string> paths = fg_http::mapped_paths(map);

    const auto got = fg_http::snapshot(paths);
    int held = 0, lacked = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const char* why = nullptr;
        for (const auto& l : ufo_lacks)
            if (paths[i].rfind(l.prefix, 0) == 0)
                why = l.why;
        if (!std::isnan(got[i]))
            ++held;
        else if (why)
            ++lacked;
        else
            ADD_FAILURE() << "the UFO has no value at " << paths[i];
    }
    std::printf(
        "generic map on the UFO: %zu properties, %d hold a value, %d of systems the UFO "
        "lacks\n",
        paths.size(), held, lacked);

    // Tarnwell picks the generic map alone for it, and reads through it.
    test_support::ConsoleLines console;
    fg_http::choose_flightgear();
    HANDLE h = nullptr;
    ASSERT_EQ(SimConnect_Open(&h, "Ufo", nullptr, 0x402, nullptr, 0), S_OK);
    ASSERT_EQ(SimConnect_AddToDataDefinition(h, 0, "GENERAL ENG THROTTLE LEVER POSITION", "percent",
                                             SIMCONNECT_DATATYPE_FLOAT64, 0, 0),
              S_OK);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h, 0, 0, SIMCONNECT_OBJECT_ID_USER,
                                                SIMCONNECT_PERIOD_SIM_FRAME,
                                                SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 0, 0, 0),
              S_OK);
    ASSERT_TRUE(fg_http::write("/controls/engines/engine[0]/throttle", 0.25));
    double throttle = -1;
    auto take = [](SIMCONNECT_RECV* p, DWORD, void* ctx) {
        if (p->dwID != SIMCONNECT_RECV_ID_SIMOBJECT_DATA)
            return;
        auto* d = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(p);
        std::memcpy(ctx, &d->dwData[0], sizeof(double));
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            SimConnect_CallDispatch(h, take, &throttle);
            return std::fabs(throttle - 25) < 0.01;
        },
        10000))
        << "the throttle reads " << throttle;
    bool told = false;
    for (const auto& l : console.lines())
        told = told || l.find("FlightGear map: none for aircraft ufo") != std::string::npos;
    EXPECT_TRUE(told);
}

}  // namespace
