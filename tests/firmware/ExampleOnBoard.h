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

#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "simlink/SimEventRequest.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/ui/WindowSupport.h"
#include "tools/board/Board.h"
#include "tools/board/Parts.h"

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
        return QTest::qWaitFor(
            [&] { return form()->panel().startup == 0 && form()->panel().resubscribe == 0; }, ms);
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

using board::press_at;
using board::turn;

}  // namespace board_test
