#pragma once
// The real window with the embedded simulator on one side and a real firmware image on the
// emulated board on the other, joined by the board's virtual port: the fixture of the tests
// that run the panel examples.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "panel/PortList.h"
#include "simlink/SimEventRequest.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/ui/WindowSupport.h"
#include "tools/board/Board.h"

namespace board_test {

namespace fs = std::filesystem;

inline std::string image(const std::string& board, const std::string& sketch) {
    return std::string(FIRMWARE_DIR) + "/" + board + "/" + sketch + ".elf";
}

inline fs::path fresh_dir(const std::string& name) {
    const fs::path d = fs::current_path() / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The window with the embedded simulator and an example on the emulated board, whose port is
// the first one listed (so the window opens it at construction).
class ExampleOnBoard : public ::testing::Test {
protected:
    void start(const std::string& mcu, const std::string& sketch, std::vector<int> inputs,
               std::vector<std::shared_ptr<board::Part>> parts = {}) {
        const fs::path runtime = fresh_dir("runtime");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        console::set_stdout_enabled(false);
        SimEventRequest::clear();
        board::Options o;
        o.mcu = mcu;
        o.firmware = image(mcu == "atmega328p" ? "uno" : "mega", sketch);
        o.ports_dir = virtual_ports_dir();
        board_ = std::make_unique<board::Board>(o);
        for (int pin : inputs)
            board_->set_input(pin, true);  // switches open, buttons up
        for (auto& part : parts)
            board_->add_part(part);
        board_->start();
        began_ = board::WallClock::now();
        shown_.emplace();
        ASSERT_TRUE(form()->serialPort1->IsOpen());
        ASSERT_EQ(form()->serialPort1->PortName, board_->port_path());
    }
    void TearDown() override {
        if (board_) {
            board_->stop();
            const double wall =
                std::chrono::duration<double>(board::WallClock::now() - began_).count();
            std::printf("board ran %.2f s in %.2f s of wall clock, %llu slips\n",
                        board_->sim_seconds(), wall,
                        static_cast<unsigned long long>(board_->slips()));
        }
        shown_.reset();
        board_.reset();
        simlink::testing::reset();
        console::set_stdout_enabled(true);
    }
    Form1* form() { return shown_->form.get(); }
    // Loads a list through the window's own button and dialog.
    void load(void (Form1::*button)(), const std::string& file) {
        shown_->dialogs->answerFile((fs::current_path() / "examples" / file).string());
        (form()->*button)();
        EXPECT_TRUE(shown_->dialogs->messages().empty()) << file << " has lines the loader refuses";
    }
    bool saw(const std::string& line) {
        const auto l = console_.lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // Holds the wall clock until the output pin is at level, keeping the window's events going.
    bool wait_led(int pin, bool level, int ms) {
        return QTest::qWaitFor([&] { return board_->output(pin) == level; }, ms);
    }
    // A press of a push button: down for 60 ms and up for 60 ms of the board's time, past the
    // sketches' 20 ms debounce.
    void press(int pin) {
        board_->set_input(pin, false);
        wait_sim(0.06);
        board_->set_input(pin, true);
        wait_sim(0.06);
    }
    // Lets the board run for s seconds of its own time (it may run slower than the wall clock
    // on a busy machine).
    void wait_sim(double s) {
        const double until = board_->sim_seconds() + s;
        (void)QTest::qWaitFor([&] { return board_->sim_seconds() >= until; }, 60000);
    }
    // Polls that no reply followed: a poll byte from the board with no byte back before the
    // board's next command.
    int unanswered_polls() {
        int n = 0;
        bool open = false;
        for (const auto& b : board_->traffic()) {
            if (b.from_board) {
                n += open ? 1 : 0;
                open = b.value <= 99;
            } else {
                open = false;
            }
        }
        return n;
    }

    // The renewal after the lists were loaded is over: polls are answered from here on.
    bool wait_ready(int ms = 20000) {
        return QTest::qWaitFor([&] { return form()->startup == 0 && form()->resubscribe == 0; },
                               ms);
    }
    // Waits until a scheduled script has run, keeping the window's events going.
    bool wait_script(int ms = 20000) {
        return QTest::qWaitFor([&] { return board_->script_done(); }, ms);
    }
    // Bytes from the board equal to value, since the traffic was last cleared.
    int sent(uint8_t value) const {
        int n = 0;
        for (const auto& b : board_->traffic())
            n += b.from_board && b.value == value ? 1 : 0;
        return n;
    }

    board::WallClock::time_point began_;
    window_test::ConsoleLines console_;
    std::unique_ptr<board::Board> board_;
    std::optional<window_test::ShownForm> shown_;
};

// A rotary encoder turned by `detents` (negative: the other way) at `per_second` detents a
// second, on pins a and b (resting high, both contacts open): four quadrature steps a detent,
// A leading B when turned forwards, each step's contact bouncing `bounces` times within
// bounce_ms after it changes. The times start at `from` seconds.
inline std::vector<board::Board::Timed> turn(int a, int b, int detents, double per_second,
                                             int bounces = 0, double bounce_ms = 0,
                                             double from = 0) {
    // (A, B) levels round the cycle forwards from rest: 11 -> 01 -> 00 -> 10 -> 11.
    static const bool kA[4] = {true, false, false, true};
    static const bool kB[4] = {true, true, false, false};
    std::vector<board::Board::Timed> out;
    const int dir = detents > 0 ? 1 : -1;
    const double step_s = 1.0 / per_second / 4;
    int phase = 0;
    for (int k = 0; k < std::abs(detents) * 4; ++k) {
        const int next = (phase + dir + 4) % 4;
        const bool a_changes = kA[next] != kA[phase];
        const int pin = a_changes ? a : b;
        const bool level = a_changes ? kA[next] : kB[next];
        const double t = from + k * step_s;
        out.push_back({t, pin, level});
        for (int i = 1; i <= bounces; ++i) {
            // Back and forth again, ever shorter, all within bounce_ms.
            const double at = t + bounce_ms / 1000.0 * (i - 0.5) / bounces;
            out.push_back({at, pin, !level});
            out.push_back({at + bounce_ms / 1000.0 * 0.4 / bounces, pin, level});
        }
        phase = next;
    }
    return out;
}

// A push button pressed for hold_s (with its contact bouncing on the way down), from `from`.
inline std::vector<board::Board::Timed> press_at(int pin, double from, double hold_s = 0.08) {
    return {{from, pin, false},
            {from + 0.0003, pin, true},
            {from + 0.0006, pin, false},
            {from + hold_s, pin, true}};
}

}  // namespace board_test
