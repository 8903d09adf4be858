// The library's device classes in the examples that use them, each on the emulated board with
// the chips a builder wires to it watched at their pins, against the real window with the
// embedded simulator: what the simulator reports shows on the displays, gauges and lights, and
// every encoder step and key press reaches the simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "tests/firmware/ExampleOnBoard.h"
#include "tools/board/Parts.h"

namespace {

using namespace board_test;
namespace sim = simlink::testing;

double com1() {
    return sim::sim_variable("COM ACTIVE FREQUENCY:1", "MHz");
}

bool near(double a, double b, double tolerance) {
    return std::fabs(a - b) <= tolerance;
}

// Radio stack pins (its wiring comment) and event bytes (100 + the event's position).
constexpr int kKhzA = 2, kKhzB = 3, kMhzA = 4, kMhzB = 5, kSwapButton = 6;
constexpr uint8_t kKhzUp = 100, kKhzDown = 101;

class RadioStackOnBoard : public ExampleOnBoard {
protected:
    void begin(const std::string& mcu) {
        displays_ = std::make_shared<board::Max7219Chain>(8, 9, 10, 2);
        start(mcu, "RadioStack", {kKhzA, kKhzB, kMhzA, kMhzB, kSwapButton}, {displays_});
        load(&Form1::button4_Click, "RadioStack/variables.txt");
        load(&Form1::button5_Click, "RadioStack/events.txt");
    }
    // Both displays show the simulator's frequencies, digit by digit: six digits on the right
    // of each eight, the point after the MHz.
    bool displays_show(const char* active, const char* standby, int ms = 20000) {
        return QTest::qWaitFor(
            [&] {
                return displays_->text(0) == std::string("  ") + active &&
                       displays_->text(1) == std::string("  ") + standby;
            },
            ms);
    }
    std::shared_ptr<board::Max7219Chain> displays_;
};

// Turning the encoders tunes COM 1, also fast and through bouncing contacts; the swap button
// swaps; the displays follow what the simulator then reports. The figures: steps lost or
// reversed at 10, 30 and 60 detents a second, each contact bouncing 3 times within 1 ms.
TEST_F(RadioStackOnBoard, EncodersTuneCom1AndTheDisplaysFollowOnUno) {
    begin("atmega328p");
    sim::set_sim_variable("COM ACTIVE FREQUENCY:1", "MHz", 122.0);
    sim::set_sim_variable("COM STANDBY FREQUENCY:1", "MHz", 118.5);
    ASSERT_TRUE(displays_show("122.000", "118.500", 20000))
        << displays_->text(0) << " / " << displays_->text(1);
    ASSERT_TRUE(wait_ready());
    EXPECT_TRUE(displays_->shown(0) && displays_->shown(1));
    EXPECT_EQ(displays_->intensity(0), 8);

    struct Turn {
        double rate;
        int detents;
        double expect_mhz;
        const char* shows;
    };
    const Turn turns[] = {
        {10, 16, 122.4, "122.400"}, {30, 16, 122.8, "122.800"}, {60, -32, 122.0, "122.000"}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(testing::Message() << t.rate << " detents/s");
        board_->clear_traffic();
        board_->schedule(turn(kKhzA, kKhzB, t.detents, t.rate, 3, 1.0));
        ASSERT_TRUE(wait_script());
        const bool tuned = QTest::qWaitFor([&] { return near(com1(), t.expect_mhz, 1e-6); }, 20000);
        const int forwards = sent(t.detents > 0 ? kKhzUp : kKhzDown);
        const int backwards = sent(t.detents > 0 ? kKhzDown : kKhzUp);
        const int lost = std::abs(t.detents) - (forwards - backwards);
        std::printf("encoder at %.0f detents/s with bounce: %d detents, %d lost, %d reversed\n",
                    t.rate, std::abs(t.detents), lost, backwards);
        EXPECT_TRUE(tuned) << com1();
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(backwards, 0);
        EXPECT_TRUE(displays_show(t.shows, "118.500")) << displays_->text(0);
    }

    // The MHz knob, then the swap button.
    board_->schedule(turn(kMhzA, kMhzB, 2, 30, 3, 0.8));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(com1(), 124.0, 1e-6); }, 20000)) << com1();
    EXPECT_TRUE(displays_show("124.000", "118.500")) << displays_->text(0);
    board_->schedule(press_at(kSwapButton, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(com1(), 118.5, 1e-6); }, 20000)) << com1();
    EXPECT_TRUE(displays_show("118.500", "124.000"))
        << displays_->text(0) << " / " << displays_->text(1);

    // A frequency off the display's grid: the poll brings hundredths, the display snaps them.
    sim::set_sim_variable("COM ACTIVE FREQUENCY:1", "MHz", 136.975);
    EXPECT_TRUE(displays_show("136.975", "124.000")) << displays_->text(0);
}

// Every reply held back for 1.5 s: the panel's polls go unanswered one after the other, and
// the detents turned meanwhile still reach the simulator, every one of them.
TEST_F(RadioStackOnBoard, NoStepLostWhileRepliesAreHeldBackOnMega) {
    begin("atmega2560");
    sim::set_sim_variable("COM ACTIVE FREQUENCY:1", "MHz", 122.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return displays_->text(0) == "  122.000"; }, 20000));
    ASSERT_TRUE(wait_ready());
    std::atomic<bool> holding{true};
    std::atomic<int> held{0};
    board_->set_hold([&](bool from_board, uint8_t) {
        if (from_board || !holding)
            return 0;
        ++held;
        return 1500;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() > 0; }, 20000));
    board_->clear_traffic();
    board_->schedule(turn(kKhzA, kKhzB, 8, 30, 3, 0.8));
    ASSERT_TRUE(wait_script());
    holding = false;
    board_->set_hold(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(com1(), 122.2, 1e-6); }, 20000)) << com1();
    EXPECT_EQ(sent(kKhzUp), 8);
    EXPECT_TRUE(QTest::qWaitFor([&] { return displays_->text(0) == "  122.200"; }, 20000))
        << displays_->text(0);
}

// Autopilot pins: encoders (A, B), push buttons, and the 74HC595 and LCD backpack.
constexpr int kHdgA = 2, kHdgB = 3, kAltA = 4, kAltB = 5, kVsA = 6, kVsB = 7;
constexpr int kHdgPush = 8, kAltPush = 9, kVsPush = 10, kApButton = 11, kNavButton = 12;
constexpr int kSer = 14, kSrclk = 15, kRclk = 16;  // A0, A1, A2
enum Light { kApLight, kHdgLight, kNavLight, kAltLight, kVsLight };

// The LCD shows the targets the simulator reports after encoder turns (slow, and fast with the
// heading's acceleration); the mode lights follow the simulator, also when a button pressed
// during a stalled reply switched the mode.
TEST_F(ExampleOnBoard, AutopilotPanelShowsTargetsAndModesOnUno) {
    auto lcd = std::make_shared<board::LcdI2c>(0x27, 16, 2);
    auto lights = std::make_shared<board::Hc595Chain>(kSer, kSrclk, kRclk, 1);
    start("atmega328p", "AutopilotPanel",
          {kHdgA, kHdgB, kAltA, kAltB, kVsA, kVsB, kHdgPush, kAltPush, kVsPush, kApButton,
           kNavButton},
          {lcd, lights});
    load(&Form1::button4_Click, "AutopilotPanel/variables.txt");
    load(&Form1::button5_Click, "AutopilotPanel/events.txt");
    sim::set_sim_variable("AUTOPILOT HEADING LOCK DIR", "degrees", 270);
    sim::set_sim_variable("AUTOPILOT ALTITUDE LOCK VAR", "feet", 8500);
    sim::set_sim_variable("AUTOPILOT VERTICAL HOLD VAR", "feet per minute", -500);
    for (const char* mode : {"AUTOPILOT MASTER", "AUTOPILOT HEADING LOCK", "AUTOPILOT NAV1 LOCK",
                             "AUTOPILOT ALTITUDE LOCK", "AUTOPILOT VERTICAL HOLD"})
        sim::set_sim_variable(mode, "bool", 0);
    auto shows = [&](const std::string& top, const std::string& bottom, int ms = 20000) {
        return QTest::qWaitFor([&] { return lcd->line(0) == top && lcd->line(1) == bottom; }, ms);
    };
    ASSERT_TRUE(shows("HDG 270 VS  -500", "ALT  8500       ", 20000))
        << "[" << lcd->line(0) << "] [" << lcd->line(1) << "]";
    ASSERT_TRUE(wait_ready());

    // 5 detents a second: no acceleration. Then 6 at 50 a second: the first counts 1, the five
    // that follow within 40 ms count 5 degrees each.
    board_->schedule(turn(kHdgA, kHdgB, 5, 5, 3, 0.8));
    board_->schedule(turn(kAltA, kAltB, -3, 10, 3, 0.8));
    board_->schedule(turn(kVsA, kVsB, 2, 10, 3, 0.8));
    ASSERT_TRUE(wait_script());
    EXPECT_TRUE(shows("HDG 275 VS  -300", "ALT  8200       "))
        << "[" << lcd->line(0) << "] [" << lcd->line(1) << "]";
    EXPECT_EQ(sim::sim_variable("AUTOPILOT HEADING LOCK DIR", "degrees"), 275);
    board_->schedule(turn(kHdgA, kHdgB, 6, 50, 3, 0.8));
    ASSERT_TRUE(wait_script());
    EXPECT_TRUE(shows("HDG 301 VS  -300", "ALT  8200       "))
        << "[" << lcd->line(0) << "] [" << lcd->line(1) << "]";

    // The altitude knob spun at 30 and 60 detents a second while the LCD rewrites its field over
    // I2C (the panel's longest time between two looks at its pins): every detent arrives.
    for (double rate : {30.0, 60.0}) {
        board_->clear_traffic();
        const double before = sim::sim_variable("AUTOPILOT ALTITUDE LOCK VAR", "feet");
        board_->schedule(turn(kAltA, kAltB, 20, rate, 3, 1.0));
        ASSERT_TRUE(wait_script());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return sim::sim_variable("AUTOPILOT ALTITUDE LOCK VAR", "feet") == before + 2000;
            },
            20000))
            << sim::sim_variable("AUTOPILOT ALTITUDE LOCK VAR", "feet") - before;
        std::printf(
            "altitude encoder at %.0f detents/s beside the I2C LCD: 20 detents, %d up, "
            "%d down\n",
            rate, sent(102), sent(103));
        EXPECT_EQ(sent(102), 20);
        EXPECT_EQ(sent(103), 0);
    }
    EXPECT_TRUE(shows("HDG 301 VS  -300", "ALT 12200       "))
        << "[" << lcd->line(0) << "] [" << lcd->line(1) << "]";

    // Modes: set in the simulator, and by the panel's buttons.
    EXPECT_FALSE(lights->output(kApLight));
    sim::set_sim_variable("AUTOPILOT MASTER", "bool", 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lights->output(kApLight); }, 20000));
    board_->schedule(press_at(kHdgPush, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lights->output(kHdgLight); }, 20000));
    EXPECT_EQ(sim::sim_variable("AUTOPILOT HEADING LOCK", "bool"), 1);
    sim::set_sim_variable("AUTOPILOT MASTER", "bool", 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lights->output(kApLight); }, 20000));

    // The NAV button pressed while every reply is held back 1.5 s.
    std::atomic<bool> holding{true};
    board_->set_hold([&](bool from_board, uint8_t) { return !from_board && holding ? 1500 : 0; });
    wait_sim(0.3);
    board_->schedule(press_at(kNavButton, 0));
    ASSERT_TRUE(wait_script());
    holding = false;
    board_->set_hold(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lights->output(kNavLight); }, 20000));
    EXPECT_EQ(sim::sim_variable("AUTOPILOT NAV1 LOCK", "bool"), 1);
    EXPECT_FALSE(lights->output(kAltLight));
    EXPECT_FALSE(lights->output(kVsLight));
}

// The airspeed needle zeroes against its stop at start, then follows the airspeed within 4
// steps (0.85 kt); the servo's pulse follows the RPM within 10 us (30 rpm) and the TM1637 shows
// the RPM within 20 (the simulator's RPM wobbles by 8 and moves while a poll is on its way).
TEST_F(ExampleOnBoard, GaugePanelFollowsAirspeedAndRpmOnUno) {
    auto needle = std::make_shared<board::Stepper>(4, 5, 6, 7, 400);  // left at 400 steps
    auto servo = std::make_shared<board::Servo>(9);
    auto figures = std::make_shared<board::Tm1637>(11, 12, 4);
    start("atmega328p", "GaugePanel", {}, {needle, servo, figures});
    ASSERT_TRUE(QTest::qWaitFor([&] { return needle->lowest() == 0; }, 20000))
        << "at " << needle->position();
    // No value yet: the servo at the bottom of its range, 1000 us to the half microsecond.
    EXPECT_NEAR(servo->pulse_us(), 1000, 0.5);
    EXPECT_NEAR(servo->period_ms(), 20, 0.1);
    load(&Form1::button4_Click, "GaugePanel/variables.txt");
    ASSERT_TRUE(wait_ready());

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // The needle and the servo have caught up (the first time: zeroing has ended).
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const double ias = sim::sim_variable("AIRSPEED INDICATED", "knots");
                return std::fabs(needle->position() - ias * 945 / 200) < 4;
            },
            20000))
            << needle->position();
        wait_sim(0.5);
        for (int i = 0; i < 10; ++i) {
            const double ias = sim::sim_variable("AIRSPEED INDICATED", "knots");
            const double rpm = sim::sim_variable("GENERAL ENG RPM:1", "rpm");
            EXPECT_NEAR(needle->position(), ias * 945 / 200, 4) << ias << " kt";
            EXPECT_NEAR(servo->pulse_us(), 1000 + rpm / 3, 10) << rpm << " rpm";
            const std::string shown = figures->text();
            EXPECT_NEAR(std::atof(shown.c_str()), rpm, 20) << "[" << shown << "]";
            wait_sim(0.1);
        }
        EXPECT_NEAR(servo->period_ms(), 20, 0.1);
        EXPECT_TRUE(figures->on());
    };
    check("cruise");
    // Zeroing drove the whole sweep and a sixteenth more (1004 steps) back from 400: 604 of
    // them against the stop, before the needle went anywhere else.
    EXPECT_EQ(needle->against_stop(), 604);
    sim::set_sim_variable("GENERAL ENG THROTTLE LEVER POSITION:1", "percent over 100", 0.2);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sim::sim_variable("GENERAL ENG RPM:1", "rpm") < 1200; }, 20000));
    wait_sim(1.5);
    check("throttle back");
}

// Sixteen switches through two 74HC165s: each position change sends its own event.
TEST_F(ExampleOnBoard, SwitchBankThroughShiftRegistersOnUno) {
    auto chain = std::make_shared<board::Hc165Chain>(8, 9, 10, 2);
    start("atmega328p", "SwitchBank", {}, {chain});
    load(&Form1::button5_Click, "SwitchBank/events.txt");
    sim::set_sim_variable("LIGHT NAV", "bool", 0);
    sim::set_sim_variable("LIGHT BEACON", "bool", 0);
    sim::set_sim_variable("GEAR HANDLE POSITION", "bool", 0);
    // Nav (switch 1), beacon (2) and gear down (15) at once, on both chips.
    for (int bit : {0, 1, 14})
        chain->set_closed(bit, true);
    auto is = [](const char* name, double v) {
        return QTest::qWaitFor([&] { return sim::sim_variable(name, "bool") == v; }, 20000);
    };
    EXPECT_TRUE(is("LIGHT NAV", 1));
    EXPECT_TRUE(is("LIGHT BEACON", 1));
    EXPECT_TRUE(is("GEAR HANDLE POSITION", 1));
    chain->set_closed(1, false);
    chain->set_closed(14, false);
    EXPECT_TRUE(is("LIGHT BEACON", 0));
    EXPECT_TRUE(is("GEAR HANDLE POSITION", 0));
    EXPECT_EQ(sim::sim_variable("LIGHT NAV", "bool"), 1);
}

// The potentiometer sets the trim through the settable variable; the LED reads it back. The
// flap selector sends one event per position, once it has settled there.
TEST_F(ExampleOnBoard, TrimWheelSetsTheTrimOnUno) {
    start("atmega328p", "TrimWheel", {6, 7, 8, 9}, {});
    board_->set_analog(0, 20000);
    load(&Form1::button4_Click, "TrimWheel/variables.txt");
    load(&Form1::button5_Click, "TrimWheel/events.txt");
    ASSERT_TRUE(wait_ready());
    auto trim = [] { return sim::sim_variable("ELEVATOR TRIM POSITION", "degrees"); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(trim(), 20, 0.05); }, 20000)) << trim();
    EXPECT_TRUE(wait_led(5, false, 20000));
    board_->set_analog(0, 2500);  // the middle: 512 of 1023
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(trim(), 0, 0.05); }, 20000)) << trim();
    EXPECT_TRUE(wait_led(5, true, 20000));
    board_->set_analog(0, 1250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return near(trim(), -10, 0.1); }, 20000)) << trim();
    EXPECT_TRUE(wait_led(5, false, 20000));

    // From UP to 2 past 1, its contact bouncing on the way: the simulator ends at 2.
    auto flaps = [] { return sim::sim_variable("FLAPS HANDLE INDEX", "number"); };
    sim::set_sim_variable("FLAPS HANDLE INDEX", "number", 0);
    board_->schedule({{0.000, 7, false},
                      {0.001, 7, true},
                      {0.002, 7, false},
                      {0.008, 7, true},
                      {0.012, 8, false},
                      {0.0125, 8, true},
                      {0.013, 8, false}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return flaps() == 2; }, 20000)) << flaps();
    board_->schedule({{0.0, 8, true}, {0.005, 9, false}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return flaps() == 3; }, 20000)) << flaps();
}

// The parallel interface and a 20x4's third and fourth rows: the fields show the targets.
TEST_F(ExampleOnBoard, ParallelLcdShowsFieldsOnMega) {
    auto lcd = std::make_shared<board::LcdParallel>(22, 23, 24, 25, 26, 27, 20, 4);
    start("atmega2560", "ParallelLcd", {}, {lcd});
    load(&Form1::button4_Click, "AutopilotPanel/variables.txt");
    sim::set_sim_variable("AUTOPILOT HEADING LOCK DIR", "degrees", 45);
    sim::set_sim_variable("AUTOPILOT ALTITUDE LOCK VAR", "feet", 12500);
    sim::set_sim_variable("AUTOPILOT VERTICAL HOLD VAR", "feet per minute", -1500);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return lcd->line(0) == "Tarnwell 20x4       " &&
                   lcd->line(2) == "HDG  45  ALT  12500" + std::string(1, ' ') &&
                   lcd->line(3) == "VS   -1500          ";
        },
        20000))
        << "[" << lcd->line(0) << "]\n[" << lcd->line(1) << "]\n[" << lcd->line(2) << "]\n["
        << lcd->line(3) << "]";
    EXPECT_EQ(lcd->line(1), std::string(20, ' '));
}

}  // namespace
