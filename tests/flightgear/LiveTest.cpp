// Tarnwell against a running FlightGear (started once for these tests by tools/flightgear.sh):
// what the client functions read matches FlightGear's own properties read over HTTP, events
// and writes land where the c172p map says, and a FlightGear that goes away and comes back is
// followed without reopening anything.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FlightGearSuite.h"
#include "WindowSupport.h"
#include "app/Console.h"
#include "simlink/Handles.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimConnect.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/Link.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/support/ConsoleLines.h"

namespace {

using namespace std::chrono_literals;

using fg_http::env;
using fg_http::port;
using fg_http::run;

double http_value(const std::string& path) {
    return fg_http::value(path);
}

// The latest values of each data request, as the dispatch hands them over.
struct Received {
    std::mutex m;
    std::map<DWORD, std::vector<double>> values;
    std::map<DWORD, int> count;
};

void CALLBACK_dispatch(SIMCONNECT_RECV* p, DWORD, void* ctx) {
    if (p->dwID != SIMCONNECT_RECV_ID_SIMOBJECT_DATA)
        return;
    auto* d = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA*>(p);
    auto* r = static_cast<Received*>(ctx);
    std::vector<double> v(d->dwDefineCount);
    std::memcpy(v.data(), &d->dwData[0], v.size() * sizeof(double));
    std::lock_guard<std::mutex> g(r->m);
    r->values[d->dwRequestID] = std::move(v);
    ++r->count[d->dwRequestID];
}

class FlightGearLive : public fg_http::FlightGearSuite {
protected:
    void SetUpFlightGear() override {
        simlink::testing::reset();
        console_ = std::make_unique<test_support::ConsoleLines>();
        fg_http::choose_flightgear();
        ASSERT_EQ(SimConnect_Open(&h_, "Client Event", nullptr, 0x402, nullptr, 0), S_OK)
            << "FlightGear did not answer on port " << port();
    }

    void TearDown() override {
        simlink::testing::reset();
        console_.reset();
        std::remove("tarnwell-sim.cfg");
    }

    // Dispatches until pred holds or the time is up.
    bool pump(const std::function<bool()>& pred, std::chrono::seconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            SimConnect_CallDispatch(h_, CALLBACK_dispatch, &got_);
            QCoreApplication::processEvents();
            if (pred())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::vector<double> latest(DWORD request) {
        std::lock_guard<std::mutex> g(got_.m);
        return got_.values[request];
    }

    int lines_with(const std::string& text) {
        int n = 0;
        for (const auto& l : console_->lines())
            n += l.find(text) != std::string::npos;
        return n;
    }

    void define(DWORD define, const std::vector<std::pair<const char*, const char*>>& vars) {
        for (const auto& [name, unit] : vars)
            ASSERT_EQ(SimConnect_AddToDataDefinition(h_, define, name, unit,
                                                     SIMCONNECT_DATATYPE_FLOAT64, 0, 0),
                      S_OK);
    }

    HANDLE h_ = nullptr;
    Received got_;
    std::unique_ptr<test_support::ConsoleLines> console_;
};

TEST_F(FlightGearLive, ReadsFlightGearsValuesAndActsOnIt) {
    define(0, {{"PLANE ALTITUDE", "feet"},
               {"PLANE HEADING DEGREES TRUE", "degrees"},
               {"AIRSPEED INDICATED", "knots"},
               {"LIGHT NAV", "bool"},
               {"COM ACTIVE FREQUENCY:1", "MHz"},
               {"TRANSPONDER CODE", "number"},
               {"KOHLSMAN SETTING MB", "millibars"},
               {"AUTOPILOT ALTITUDE LOCK VAR", "feet"},
               {"SPOILERS ARMED", "bool"},
               {"PLANE PITCH DEGREES", "radians"}});
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(h_, 0, 0, SIMCONNECT_OBJECT_ID_USER,
                                                SIMCONNECT_PERIOD_SIM_FRAME,
                                                SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 0, 0, 0),
              S_OK);
    EXPECT_EQ(lines_with("FlightGear has no counterpart for SPOILERS ARMED"), 1);

    // The aircraft moves: FlightGear's own value is read just before and just after Tarnwell's,
    // and Tarnwell's must lie between them, give or take the two decimals a value word keeps.
    const char* paths[] = {"/position/altitude-ft", "/orientation/heading-deg",
                           "/instrumentation/airspeed-indicator/indicated-speed-kt",
                           "/orientation/pitch-deg"};
    const size_t slot_of[] = {0, 1, 2, 9};
    const double scale[] = {1, 1, 1, -M_PI / 180};
    ASSERT_TRUE(pump([&] { return latest(0).size() == 10 && latest(0)[0] > 100; }));
    for (int i = 0; i < 4; ++i) {
        bool between = false;
        double before = 0, mine = 0, after = 0;
        for (int attempt = 0; attempt < 20 && !between; ++attempt) {
            before = http_value(paths[i]) * scale[i];
            SimConnect_CallDispatch(h_, CALLBACK_dispatch, &got_);
            mine = latest(0).at(slot_of[i]);
            after = http_value(paths[i]) * scale[i];
            const double tol = i == 3 ? 1e-4 : 0.005;
            between =
                mine >= std::min(before, after) - tol && mine <= std::max(before, after) + tol;
        }
        EXPECT_TRUE(between) << paths[i] << ": FlightGear " << before << " then " << after
                             << ", Tarnwell " << mine;
    }
    EXPECT_EQ(latest(0).at(8), 0) << "a name without counterpart reads 0";

    // Events from the panel, as the event records send them.
    const struct {
        DWORD id;
        const char* name;
        DWORD data;
        const char* path;
        double want;  // NAN: the nav lights, which flip
        size_t slot;
        double reads;
    } events[] = {
        {100, "TOGGLE_NAV_LIGHTS", 0, "/controls/lighting/nav-lights", NAN, 3, NAN},
        {251, "COM_RADIO_SET", 0x12280, "/instrumentation/comm[0]/frequencies/selected-mhz", 122.8,
         4, 122.8},
        {252, "XPNDR_SET", 0x4521, "/instrumentation/transponder/id-code", 4521, 5, 4521},
        {253, "KOHLSMAN_SET", 16200, "/instrumentation/altimeter/setting-hpa", 1012.5, 6, 1012.5},
        {254, "AP_ALT_VAR_SET_ENGLISH", 4500, "/autopilot/KAP140/settings/target-alt-ft", 4500, 7,
         4500},
    };
    const double nav_before = http_value("/controls/lighting/nav-lights");
    for (const auto& e : events) {
        ASSERT_EQ(SimConnect_MapClientEventToSimEvent(h_, e.id, e.name), S_OK);
        ASSERT_EQ(SimConnect_TransmitClientEvent(h_, 0, e.id, e.data, 1, 16), S_OK);
        const double want = std::isnan(e.want) ? 1 - nav_before : e.want;
        EXPECT_TRUE(pump([&] { return std::fabs(http_value(e.path) - want) < 0.01; }))
            << e.name << ": " << e.path << " is " << http_value(e.path) << ", not " << want;
        const double reads = std::isnan(e.reads) ? want : e.reads;
        EXPECT_TRUE(pump([&] {
            auto v = latest(0);
            return v.size() > e.slot && std::fabs(v[e.slot] - reads) < 0.01;
        })) << e.name
            << ": Tarnwell reads " << latest(0).at(e.slot);
    }

    // A settable variable: written through its own definition, read back through request 0.
    define(50, {{"COM ACTIVE FREQUENCY:1", "MHz"}});
    const double mhz = 121.5;
    ASSERT_EQ(SimConnect_SetDataOnSimObject(h_, 50, 0, 0, 0, sizeof mhz, const_cast<double*>(&mhz)),
              S_OK);
    EXPECT_TRUE(pump([&] { return latest(0).at(4) == 121.5; }));
    EXPECT_NEAR(http_value("/instrumentation/comm[0]/frequencies/selected-mhz"), 121.5, 1e-9);
}

TEST_F(FlightGearLive, EveryPropertyOfTheC172pMapExists) {
    std::ifstream in("Data/FlightGear/c172p.map");
    std::stringstream text;
    text << in.rdbuf();
    simlink::flightgear::PropertyMap map;
    std::vector<std::string> problems;
    simlink::flightgear::parse_map(text.str(), "c172p.map", map, problems);
    ASSERT_TRUE(problems.empty());
    const std::vector<std::string> paths = fg_http::mapped_paths(map);
    const auto got = fg_http::read(paths);
    int missing = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!got[i].first) {
            ++missing;
            ADD_FAILURE() << "FlightGear has no property " << paths[i];
        }
    }
    std::printf("%zu mapped properties read, %d missing\n", paths.size(), missing);
}

TEST_F(FlightGearLive, TheWindowFollowsFlightGearThroughARestart) {
    // The real window opens its own session; its dispatch fills the shared value buffer.
    window_test::ShownForm shown;
    ASSERT_TRUE(shown->connected);
    ASSERT_EQ(SimConnect_AddToDataDefinition(hSimConnect, 0, "PLANE ALTITUDE", "feet",
                                             SIMCONNECT_DATATYPE_FLOAT64, 0, 0),
              S_OK);
    ASSERT_EQ(SimConnect_RequestDataOnSimObject(hSimConnect, 0, 0, SIMCONNECT_OBJECT_ID_USER,
                                                SIMCONNECT_PERIOD_SIM_FRAME,
                                                SIMCONNECT_DATA_REQUEST_FLAG_CHANGED, 0, 0, 0),
              S_OK);
    std::atomic<double>& altitude = SimConnectVars::get_buffer_index()[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return altitude.load() > 100; }, 10000));
    EXPECT_EQ(shown->textBox2->text(), "CONNECTED");

    const std::string script = env("TARNWELL_SOURCE_DIR") + "/tools/flightgear.sh";
    run(script + " stop");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->textBox2->text() == "OFFLINE"; }, 10000))
        << "a lost link shows " << shown->textBox2->text().toStdString();
    EXPECT_EQ(lines_with("FlightGear link lost"), 1);

    ASSERT_NE(run(script + " start " + port()).find("FlightGear runs"), std::string::npos);
    altitude.store(0);
    // The same session, definitions and request: values flow again by themselves.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return shown->textBox2->text() == "Connected" && altitude.load() > 100; }, 60000))
        << shown->textBox2->text().toStdString() << ", altitude " << altitude.load();
    EXPECT_EQ(lines_with("FlightGear link back"), 1);
    EXPECT_NEAR(altitude.load(), http_value("/position/altitude-ft"), 50);
}

}  // namespace
