// Several boards at once against the real window: three emulated boards, each on its own virtual
// port, run the switch panel example; one is the selector's, the others are chosen panels. A
// button on one board reaches the simulator and every board's lights follow it; a board
// unplugged and plugged back is opened again while the others poll on; a chosen board started
// after the window opens by itself; a board nobody chose is left alone.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/PanelsPage.h"
#include "panel/PanelGroup.h"
#include "panel/PanelSession.h"
#include "tests/firmware/ExampleOnBoard.h"

namespace {

using namespace board_test;
namespace sim = simlink::testing;

// The switch panel's wiring (its sketch's comment).
constexpr int kNavSwitch = 2, kGearButton = 3, kBrakeButton = 4, kNavLed = 5, kGearLed = 6,
              kBrakeLed = 7;

class PanelsOnBoards : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path runtime = fresh_dir("runtime");
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        fs::create_directories(virtual_ports_dir());
        console::set_stdout_enabled(false);
        SimEventRequest::clear();
    }
    void TearDown() override {
        for (auto& [name, b] : boards_)
            b->stop();
        shown_.reset();
        boards_.clear();
        fs::remove(settings_);
        sim::reset();
        console::set_stdout_enabled(true);
    }
    board::Board& plug(const std::string& name) {
        board::Options o;
        o.firmware = image("uno", "SwitchPanel");
        o.ports_dir = virtual_ports_dir();
        o.name = name;
        auto b = std::make_unique<board::Board>(o);
        for (int pin : {kNavSwitch, kGearButton, kBrakeButton})
            b->set_input(pin, true);
        b->start();
        return *(boards_[name] = std::move(b));
    }
    std::string path(const std::string& name) { return virtual_ports_dir() + "/" + name; }
    PanelsPage& page() { return *shown_->form->panelsPage; }
    bool group_open(const std::string& name) {
        const SerialPort* p = page().group().port(path(name));
        return p && p->IsOpen();
    }
    // The board's lights show the simulator's gear, parking brake and navigation lights.
    bool lights_follow(const std::string& name, int ms = 20000) {
        board::Board& b = *boards_.at(name);
        return QTest::qWaitFor(
            [&] {
                return b.output(kGearLed) ==
                           (sim::sim_variable("GEAR HANDLE POSITION", "bool") != 0) &&
                       b.output(kBrakeLed) ==
                           (sim::sim_variable("BRAKE PARKING POSITION", "bool") != 0) &&
                       b.output(kNavLed) == (sim::sim_variable("LIGHT NAV", "bool") != 0);
            },
            ms);
    }
    // Polls from the board answered since its traffic was cleared.
    static int answers(const board::Board& b) {
        int n = 0;
        for (const auto& byte : b.traffic())
            n += byte.from_board ? 0 : 1;
        return n;
    }

    window_test::ConsoleLines console_;
    const fs::path settings_ = fs::current_path() / "tarnwell-sim.cfg";
    std::map<std::string, std::unique_ptr<board::Board>> boards_;
    std::optional<window_test::ShownForm> shown_;
};

TEST_F(PanelsOnBoards, ThreeBoardsAtOnceWithUnplugAndLateStart) {
    std::ofstream(settings_) << "# chosen on the Panels page\npanels = " << path("b") << ", "
                             << path("c") << "\n";
    plug("a");
    plug("b");
    shown_.emplace();
    Form1& form = *shown_->form;
    ASSERT_EQ(form.serialPort1->PortName, path("a"));
    ASSERT_TRUE(form.serialPort1->IsOpen());
    ASSERT_TRUE(group_open("b"));
    shown_->dialogs->answerFile(
        (fs::current_path() / "examples/SwitchPanel/variables.txt").string());
    form.button4_Click();
    shown_->dialogs->answerFile((fs::current_path() / "examples/SwitchPanel/events.txt").string());
    form.button5_Click();
    sim::set_sim_variable("LIGHT NAV", "bool", 0);
    EXPECT_TRUE(lights_follow("a"));
    EXPECT_TRUE(lights_follow("b"));

    // A board nobody chose: listed, never opened.
    board::Board& stranger = plug("s");
    QTest::qWait(3 * PanelsPage::kSettleMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page().row_of(path("s")) >= 0; }, 2000));
    EXPECT_FALSE(page().group().holds(path("s")));
    EXPECT_EQ(answers(stranger), 0);
    boards_.erase("s");

    // A chosen board started now opens by itself within 2 s, and works like the others.
    plug("c");
    EXPECT_TRUE(QTest::qWaitFor([&] { return group_open("c"); }, 2000));
    EXPECT_TRUE(lights_follow("c"));

    // The gear button on c: the event reaches the simulator, every board shows it. (The
    // boards' navigation switches all stay off: each keeps the simulator's lights where its own
    // switch says.)
    // Pressed for 60 ms of the board's own time each way, past the sketch's 20 ms debounce. The
    // variables c polls were switched on by a and b already, so c has no renewal of its own that
    // could drop the press.
    EXPECT_EQ(page().group().session(path("c"))->resubscribe.load(), 0);
    const double gear = sim::sim_variable("GEAR HANDLE POSITION", "bool");
    for (const bool level : {false, true}) {
        board::Board& b = *boards_["c"];
        b.set_input(kGearButton, level);
        const double until = b.sim_seconds() + 0.06;
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.sim_seconds() >= until; }, 20000));
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sim::sim_variable("GEAR HANDLE POSITION", "bool") != gear; }, 20000));
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(lights_follow(name)) << name;
    EXPECT_TRUE(console_.saw(path("c") + ": SimEvent 1"));

    // b unplugged: it is lost and waited for; a and c poll on meanwhile.
    boards_.erase("b");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const SerialPort* p = page().group().port(path("b"));
            return p && p->IsLost();
        },
        2000));
    for (const char* name : {"a", "c"}) {
        boards_[name]->clear_traffic();
        EXPECT_TRUE(QTest::qWaitFor([&] { return answers(*boards_[name]) >= 8; }, 5000)) << name;
    }
    // Plugged back: opened again by itself, and its lights follow the simulator again (gear
    // down and brake set: a fresh board lights them only once its polls are answered).
    sim::set_sim_variable("GEAR HANDLE POSITION", "bool", 1);
    sim::set_sim_variable("BRAKE PARKING POSITION", "bool", 1);
    plug("b");
    EXPECT_TRUE(QTest::qWaitFor([&] { return group_open("b"); }, 2000));
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(lights_follow(name)) << name;
}

}  // namespace
