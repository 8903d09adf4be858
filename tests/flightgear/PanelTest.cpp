// A panel on a pseudo-terminal flying FlightGear's c172p through the real window, with the
// example lists loaded as a user loads them: what the panel reads is what FlightGear holds, and
// what it sends (an event, a dialled frequency, a set variable) lands in FlightGear and reads
// back, by poll and in the grids.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "FlightGearSuite.h"
#include "app/Console.h"
#include "app/Form1.h"
#include "app/GridTable.h"
#include "encoding/ValueWord.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "panel/Protocol.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/support/ConsoleLines.h"
#include "tests/ui/WindowWithPanel.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"
#include "ui/DataGridView.h"

namespace fs = std::filesystem;
using window_test::as_panel;
using window_test::position_in;

namespace {

// The largest amount a value word may read below its value: whole numbers from 256 on, the
// small and hundredths forms below that.
double word_step(double v) {
    return std::fabs(v) >= 256 ? 1.0 : 0.026;
}

class FlightGearPanel : public fg_http::FlightGearSuite, protected window_test::WindowWithPanel {
protected:
    void SetUpFlightGear() override {
        open_window("simulator = flightgear\nport = " + fg_http::port() + "\n");
        ASSERT_TRUE(form().connected) << "FlightGear did not answer on port " << fg_http::port();
        ASSERT_TRUE(form().serialPort1->IsOpen());
        ASSERT_EQ(form().serialPort1->PortName, panel_->path());
    }

    void TearDown() override { close_window(); }

    // The Value cell of the variable grid row that shows name.
    QVariant grid_value(const std::string& name) {
        for (const GridEntry& g : kGrids) {
            if (g.list != GridList::Variables)
                continue;
            const DataGridView& grid = *(form().*g.grid);
            for (int r = 0; r < grid.rowCount(); ++r)
                if (grid.cell(r, g.name) == QVariant(QString::fromStdString(name)))
                    return grid.cell(r, g.value);
        }
        return {};
    }
};

TEST_F(FlightGearPanel, ExampleListsFlyTheC172p) {
    load(&Form1::button4_Click, "examples/variables.txt");
    load(&Form1::button5_Click, "examples/events.txt");
    for (const auto& m : shown_->dialogs->messages())
        ADD_FAILURE() << "message box: " << m.caption << ": " << m.text;
    // A name the c172p lacks is told on the console, not in a message box.
    const auto lines = console_.lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) {
                          return l.starts_with(
                              "FlightGear has no counterpart for AUTOPILOT AIRSPEED HOLD VAR");
                      }),
        1);

    const int altitude = readable("PLANE ALTITUDE");
    const int heading = readable("HEADING INDICATOR");
    const int airspeed = readable("AIRSPEED INDICATED");
    const int nav = readable("LIGHT NAV");
    const int com1 = readable("COM ACTIVE FREQUENCY:1");
    const int bug = readable("AUTOPILOT HEADING LOCK DIR");
    ASSERT_TRUE(std::min({altitude, heading, airspeed, nav, com1, bug}) >= 0);

    // The panel's polls switch its variables on; once the renewal has subscribed them,
    // FlightGear's values flow (the aircraft is in the air).
    const std::vector<int> polled = {altitude, heading, airspeed, nav, com1, bug};
    ASSERT_TRUE(polled_into_flight(polled, altitude)) << "no altitude by poll";

    // The aircraft moves: FlightGear's value is read just before and just after the poll, and
    // the poll's value lies between them, less at most one step of its word.
    const struct {
        int position;
        const char* path;
    } reads[] = {
        {altitude, "/position/altitude-ft"},
        {heading, "/instrumentation/heading-indicator/indicated-heading-deg"},
        {airspeed, "/instrumentation/airspeed-indicator/indicated-speed-kt"},
    };
    for (const auto& r : reads) {
        bool between = false;
        double before = 0, mine = 0, after = 0;
        for (int attempt = 0; attempt < 20 && !between; ++attempt) {
            before = fg_http::value(r.path);
            const auto v = poll(r.position);
            after = fg_http::value(r.path);
            if (!v)
                continue;
            mine = *v;
            const double low = std::min(before, after), high = std::max(before, after);
            between = mine >= low - word_step(low) - 1e-9 && mine <= high + 1e-9;
        }
        EXPECT_TRUE(between) << r.path << ": FlightGear " << before << " then " << after
                             << ", the panel " << mine;
    }

    // Event 100 + k with k the line of TOGGLE_NAV_LIGHTS in the list flips the nav lights.
    const int toggle = position_in("examples/events.txt", "TOGGLE_NAV_LIGHTS");
    ASSERT_GE(toggle, 0);
    ASSERT_EQ(form().SimEvents.at(static_cast<size_t>(toggle))->SimEvent, "TOGGLE_NAV_LIGHTS");
    const char* lights = "/controls/lighting/nav-lights";
    const double lit = 1 - fg_http::value(lights);
    as_panel([&] {
        panelproto::fire_event(*panel_, static_cast<uint8_t>(toggle));
        return 0;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fg_http::value(lights) == lit; }, 10000))
        << "nav lights stay " << fg_http::value(lights);
    EXPECT_TRUE(polls_as(nav, lit, 0));

    // 122.8 dialled on the panel tunes COM 1; it starts elsewhere so the tuning is seen.
    const char* selected = "/instrumentation/comm[0]/frequencies/selected-mhz";
    ASSERT_TRUE(fg_http::write(selected, 118.0));
    ASSERT_TRUE(polls_as(com1, 118.0, 0.011));
    const int com_set = position_in("examples/events.txt", "COM_RADIO_SET");
    ASSERT_GE(com_set, 0);
    auto x = as_panel([&] {
        return panelproto::parameter_command(*panel_, panel::protocol::kEventWithParameter,
                                             static_cast<uint8_t>(com_set),
                                             panelproto::float_bytes(122.8f));
    });
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(fg_http::value(selected) - 122.8) < 1e-6; }, 10000))
        << "COM 1 is " << fg_http::value(selected);
    EXPECT_TRUE(polls_as(com1, 122.8, 0.011));

    // A settable variable of the list: the heading bug, set to a value away from where it is.
    const auto sets = form().SimRecSet.snapshot();
    const auto it = std::find_if(sets->begin(), sets->end(), [](const auto& s) {
        return s->SimVar == "AUTOPILOT HEADING LOCK DIR";
    });
    ASSERT_NE(it, sets->end());
    const char* bug_path = "/autopilot/settings/heading-bug-deg";
    const float target = std::fabs(fg_http::value(bug_path) - 123.0) < 10 ? 234.0f : 123.0f;
    x = as_panel([&] {
        return panelproto::parameter_command(*panel_, panel::protocol::kSetVariable,
                                             static_cast<uint8_t>(it - sets->begin()),
                                             panelproto::float_bytes(target));
    });
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::fabs(fg_http::value(bug_path) - target) < 1e-3; }, 10000))
        << "the heading bug is " << fg_http::value(bug_path);
    EXPECT_TRUE(polls_as(bug, target, 0.011));

    // AutoRefresh: the variable grids show FlightGear's values.
    QTest::mouseClick(form().button2, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return grid_value("AUTOPILOT HEADING LOCK DIR").toDouble() == target; }, 5000))
        << grid_value("AUTOPILOT HEADING LOCK DIR").toDouble();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return std::fabs(grid_value("COM ACTIVE FREQUENCY:1").toDouble() - 122.8) < 1e-6; },
        5000));
    EXPECT_EQ(grid_value("LIGHT NAV").toDouble(), lit);
    // The grid holds the altitude of the last refresh, half a second ago at most: 30 feet
    // cover that at the c172p's steepest climb or descent.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::fabs(grid_value("PLANE ALTITUDE").toDouble() -
                             fg_http::value("/position/altitude-ft")) < 30;
        },
        5000))
        << grid_value("PLANE ALTITUDE").toDouble() << " against "
        << fg_http::value("/position/altitude-ft");
    QTest::mouseClick(form().button1, Qt::LeftButton);
    EXPECT_TRUE(shown_->dialogs->messages().empty());
}

}  // namespace
