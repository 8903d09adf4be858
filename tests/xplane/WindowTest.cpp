// The real window flying the stand-in X-Plane's Cessna with a panel on a pseudo-terminal: the
// example lists loaded through the dialogs as a user loads them, polls that carry the stand-in's
// state, events and the parameter handshakes (BCD radio and transponder, millibars x 16), a set
// variable, the status field through a lost and returning X-Plane, a forged reply ignored, and
// every subscription cancelled when the window goes. Then the real program, ended by SIGTERM.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "StandIn.h"
#include "app/Form1.h"
#include "encoding/ValueWord.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "panel/Protocol.h"
#include "simlink/LinkStatus.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "simlink/testing/SimTestHooks.h"
#include "simlink/xplane/Packets.h"
#include "tests/support/ConsoleLines.h"
#include "tests/ui/WindowWithPanel.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"

namespace fs = std::filesystem;
using window_test::as_panel;
using window_test::position_in;
using xplane_test::StandIn;

namespace {

bool has_line(const test_support::ConsoleLines& c, const std::string& text) {
    for (const std::string& l : c.lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

class XPlaneWindow : public ::testing::Test, protected window_test::WindowWithPanel {
protected:
    void SetUp() override {
        open_window("simulator = xplane\nhost = 127.0.0.1\nport = " + std::to_string(xp_.port()) +
                    "\n");
        ASSERT_TRUE(form().connected);
        ASSERT_TRUE(form().serialPort1->IsOpen());
    }

    void TearDown() override { close_window(); }

    bool stand_in_holds(const char* dataref, double want, double tol = 1e-3) {
        return QTest::qWaitFor([&] { return std::fabs(xp_.get(dataref) - want) <= tol; }, 5000);
    }

    panelproto::Exchange parameter(uint8_t command, int index, float value) {
        return as_panel([&] {
            return panelproto::parameter_command(*panel_, command, static_cast<uint8_t>(index),
                                                 panelproto::float_bytes(value));
        });
    }

    StandIn xp_;
};

TEST_F(XPlaneWindow, ExampleListsFlyTheCessna) {
    load(&Form1::button4_Click, "examples/variables.txt");
    load(&Form1::button5_Click, "examples/events.txt");
    for (const auto& m : shown_->dialogs->messages())
        ADD_FAILURE() << "message box: " << m.caption << ": " << m.text;
    EXPECT_TRUE(has_line(console_, "X-Plane flies C172"));

    const int altitude = readable("PLANE ALTITUDE");
    const int airspeed = readable("AIRSPEED INDICATED");
    const int nav = readable("LIGHT NAV");
    const int com1 = readable("COM ACTIVE FREQUENCY:1");
    const int squawk = readable("TRANSPONDER CODE:1");
    const int baro = readable("KOHLSMAN SETTING HG");
    const int bug = readable("AUTOPILOT HEADING LOCK DIR");
    ASSERT_TRUE(std::min({altitude, airspeed, nav, com1, squawk, baro, bug}) >= 0);
    const std::vector<int> polled = {altitude, airspeed, nav, com1, squawk, baro, bug};
    ASSERT_TRUE(polled_into_flight(polled, altitude)) << "no altitude by poll";

    // Polls carry the stand-in's state, converted: 914.4 m is 3000 ft.
    EXPECT_TRUE(polls_as(altitude, 3000, 1));
    EXPECT_TRUE(polls_as(airspeed, 105, 0.03));
    xp_.set("sim/flightmodel/position/elevation", 1524);  // a change inside X-Plane
    EXPECT_TRUE(polls_as(altitude, 5000, 1));

    // An event: TOGGLE_NAV_LIGHTS is X-Plane's command; the stand-in flips the switch.
    const int toggle = position_in("examples/events.txt", "TOGGLE_NAV_LIGHTS");
    ASSERT_GE(toggle, 0);
    as_panel([&] {
        panelproto::fire_event(*panel_, static_cast<uint8_t>(toggle));
        return 0;
    });
    EXPECT_TRUE(xp_.wait_for_log("CMND sim/lights/nav_lights_toggle", std::chrono::seconds(5)));
    EXPECT_TRUE(stand_in_holds("sim/cockpit2/switches/navigation_lights_on", 0));
    EXPECT_TRUE(polls_as(nav, 0, 0));

    // The parameter handshakes: 122.8 as BCD tunes 122800 kHz, squawk 4521 as BCD reaches the
    // dataref as 4521, 16 x 1013.25 millibars sets 29.92 inHg.
    const int com_set = position_in("examples/events.txt", "COM_RADIO_SET");
    const int xpndr_set = position_in("examples/events.txt", "XPNDR_SET");
    const int kohlsman_set = position_in("examples/events.txt", "KOHLSMAN_SET");
    ASSERT_TRUE(com_set >= 0 && xpndr_set >= 0 && kohlsman_set >= 0);
    using panel::protocol::kEventWithParameter;
    auto x = parameter(kEventWithParameter, com_set, 122.8f);
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(stand_in_holds("sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800));
    EXPECT_TRUE(polls_as(com1, 122.8, 0.011));
    x = parameter(kEventWithParameter, xpndr_set, 4521);
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(stand_in_holds("sim/cockpit2/radios/actuators/transponder_code", 4521));
    x = parameter(kEventWithParameter, kohlsman_set, 16212);
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(stand_in_holds("sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot",
                               1013.25 / 33.8639, 1e-3));
    EXPECT_TRUE(polls_as(baro, 29.92, 0.011));

    // A settable variable: the heading bug.
    const auto sets = form().SimRecSet.snapshot();
    const auto it = std::find_if(sets->begin(), sets->end(), [](const auto& s) {
        return s->SimVar == "AUTOPILOT HEADING LOCK DIR";
    });
    ASSERT_NE(it, sets->end());
    x = parameter(panel::protocol::kSetVariable, static_cast<int>(it - sets->begin()), 234.0f);
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(stand_in_holds("sim/cockpit2/autopilot/heading_dial_deg_mag_pilot", 234));
    EXPECT_TRUE(polls_as(bug, 234, 0.011));
    EXPECT_TRUE(shown_->dialogs->messages().empty());
}

TEST_F(XPlaneWindow, StatusFollowsXPlaneAwayAndBackAndForgedRepliesAreIgnored) {
    EXPECT_EQ(form().textBox2->text(), "CONNECTED");
    ASSERT_TRUE(simlink::simulator_link_up());

    // A reply forged from another port of this machine to the port X-Plane answers, giving the
    // aircraft's ICAO code (subscriptions 0 to 3) as B738: dropped, so no map change follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !xp_.client_ports().empty(); }, 3000));
    {
        const std::vector<simlink::xplane::RrefPair> pairs{{0, 'B'}, {1, '7'}, {2, '3'}, {3, '8'}};
        const auto p = simlink::xplane::rref_reply(pairs.data(), pairs.size());
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(xp_.client_ports().front()));
        ::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return has_line(console_, "is not from 127.0.0.1:" + std::to_string(xp_.port())); },
        3000));
    QTest::qWait(200);
    EXPECT_FALSE(has_line(console_, "X-Plane flies B738"));
    EXPECT_TRUE(simlink::simulator_link_up());

    xp_.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().textBox2->text() == "OFFLINE"; }, 5000));
    EXPECT_EQ(form().textBox2->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(has_line(
        console_, "X-Plane link lost: 127.0.0.1:" + std::to_string(xp_.port()) + ", trying again"));
    xp_.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form().textBox2->text() == "Connected"; }, 5000));
    EXPECT_TRUE(has_line(console_, "X-Plane link back"));
    // X-Plane restarted and forgot the subscriptions: they came again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xp_.subscriptions() >= 4; }, 3000));
}

TEST_F(XPlaneWindow, ClosingTheWindowCancelsEverySubscription) {
    load(&Form1::button4_Click, "examples/variables.txt");
    const int altitude = readable("PLANE ALTITUDE");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            poll(altitude);
            return xp_.subscriptions() > 4;
        },
        30000));
    shown_.reset();
    simlink::testing::reset();  // the program ends its session as it exits
    EXPECT_TRUE(QTest::qWaitFor([&] { return xp_.subscriptions() == 0; }, 2000))
        << xp_.subscriptions() << " subscriptions left";
    EXPECT_TRUE(xp_.wait_for_log("RREF 0 4 ", std::chrono::milliseconds(100)));
}

// The program itself, offscreen, ended by SIGTERM as a session logout ends it: exit status 0,
// and for X-Plane every subscription cancelled first.
int run_and_terminate(const std::string& config, const std::function<bool()>& ready) {
    std::ofstream("tarnwell-sim.cfg") << config;
    // A virtual panel of our own is the first port the program lists: it never reaches for the
    // machine's serial ports.
    const fs::path runtime = fs::current_path() / "runtime-program";
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    panelproto::VirtualPort panel(virtual_ports_dir(), "panel");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(TARNWELL_PROGRAM, TARNWELL_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_TRUE(QTest::qWaitFor(ready, 20000)) << "the program did not come up";
    ::kill(pid, SIGTERM);
    int status = -1;
    for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        QTest::qWait(10);
    std::remove("tarnwell-sim.cfg");
    return status;
}

TEST(TarnwellProgram, SigtermEndsItCleanlyForEverySimulator) {
    StandIn xp;
    const int status = run_and_terminate(
        "simulator = xplane\nhost = 127.0.0.1\nport = " + std::to_string(xp.port()) + "\n",
        [&] { return xp.subscriptions() >= 4; });
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The stand-in reads its port once a frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xp.subscriptions() == 0; }, 1000))
        << xp.subscriptions() << " subscriptions left after the program ended";
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(xp.wait_for_log("RREF 0 " + std::to_string(i) + " sim/aircraft/view/acf_ICAO",
                                    std::chrono::milliseconds(200)));

    const auto t0 = std::chrono::steady_clock::now();
    const int embedded = run_and_terminate("simulator = embedded\n", [&] {
        return std::chrono::steady_clock::now() - t0 > std::chrono::seconds(3);
    });
    ASSERT_TRUE(WIFEXITED(embedded)) << "status " << embedded;
    EXPECT_EQ(WEXITSTATUS(embedded), 0);
}

}  // namespace
