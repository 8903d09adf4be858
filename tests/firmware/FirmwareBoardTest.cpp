// The real firmware images on the emulated board (simavr). The board's serial port is a
// virtual port; the program on the other side is the real window with the embedded simulator,
// its lists loaded through the window's own loaders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "encoding/ValueWord.h"
#include "panel/PanelSession.h"
#include "panel/Protocol.h"
#include "tests/firmware/ExampleOnBoard.h"

namespace {

using namespace board_test;

// The program's end of a virtual port, raw, as the serial layer opens it.
class HostEnd {
public:
    explicit HostEnd(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 20;  // 2 s at most for each read
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~HostEnd() { ::close(fd_); }
    bool ok() const { return fd_ >= 0; }
    void send(const uint8_t* b, size_t n) {
        ASSERT_EQ(::write(fd_, b, n), static_cast<ssize_t>(n));
    }
    bool receive(uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_, out + got, n - got);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
};

// The board's reading of a table of words equals the program's, bit for bit: every form's
// boundaries and a stride through all the rest.
TEST(FirmwareOnBoard, DecodeMatchesTheProgram) {
    std::vector<uint16_t> words = {0x0000, 0x0001, 0x0002, 0x0003, 0x007D, 0x007F, 0x0125,
                                   0x057D, 0x057F, 0x05D5, 0x63F5, 0x63FB, 0x6401, 0x643B,
                                   0x801B, 0xFFC7, 0x0400, 0x0404, 0x0FD4, 0x0FD6, 0xFFFC,
                                   0xFFFE, 0x80C9, 0x8DCB, 0xBBC9, 0xFFCF, 0x0192, 0xFFFF};
    for (uint32_t w = 7; w <= 0xFFFF; w += 97)
        words.push_back(static_cast<uint16_t>(w));
    for (const char* mcu : {"atmega328p", "atmega2560"}) {
        SCOPED_TRACE(mcu);
        board::Options o;
        o.mcu = mcu;
        o.firmware = image(std::string(mcu) == "atmega328p" ? "uno" : "mega", "DecodeEcho");
        o.ports_dir = fresh_dir("ports-decode").string();
        o.paced = false;
        board::Board b(o);
        b.start();
        HostEnd host(b.port_path());
        ASSERT_TRUE(host.ok());
        // Bytes sent before the sketch has opened its serial port are lost, as on a real board.
        while (b.sim_seconds() < 0.05)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int differ = 0;
        for (uint16_t w : words) {
            const uint8_t out[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
            host.send(out, 2);
            uint8_t in[4];
            ASSERT_TRUE(host.receive(in, 4)) << "no answer for word " << w;
            float board_value;
            std::memcpy(&board_value, in, 4);
            const float program = Decode(w);
            if (std::memcmp(&board_value, &program, 4) != 0 && ++differ <= 5)
                ADD_FAILURE() << "word 0x" << std::hex << w << ": program " << program << ", board "
                              << board_value;
        }
        EXPECT_EQ(differ, 0);
    }
}

// Pin numbers of the examples, as their wiring comments give them.
constexpr int kNavSwitch = 2, kGearButton = 3, kNavLed = 5, kGearLed = 6, kBrakeLed = 7;
constexpr int kStepUp = 2, kTunedLed = 13;
constexpr int kSilence = 2, kBaroUp = 3, kBaroDown = 4, kWarningLed = 5, kStandardLed = 6;

// Flipping the switch reaches the simulator as the nav lights' event, and the LED follows the
// light's new value read back by poll. A renewal that swallows polls leaves it working.
TEST_F(ExampleOnBoard, SwitchPanelOnUno) {
    start("atmega328p", "SwitchPanel", {2, 3, 4});
    // A slow renewal, so that the board's next poll arrives while it runs and is thrown away.
    simlink::testing::fail_when([](const simlink::testing::Call& c) {
        if (c.fn == "SimConnect_RequestDataOnSimObject")
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return false;
    });
    load(&Form1::button4_Click, "SwitchPanel/variables.txt");
    load(&Form1::button5_Click, "SwitchPanel/events.txt");
    simlink::testing::set_sim_variable("LIGHT NAV", "bool", 0);
    const bool gear = simlink::testing::sim_variable("GEAR HANDLE POSITION", "bool") != 0;
    const bool brake = simlink::testing::sim_variable("BRAKE PARKING POSITION", "bool") != 0;
    ASSERT_EQ(simlink::testing::sim_variable("LIGHT NAV", "bool"), 0);
    // The board's polls switch the three variables on; the renewal brings their values.
    ASSERT_TRUE(wait_led(kGearLed, gear, 20000) && wait_led(kBrakeLed, brake, 20000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form()->panel().startup == 0 && form()->panel().resubscribe == 0; }, 20000));
    simlink::testing::fail_when(nullptr);
    EXPECT_GE(unanswered_polls(), 1) << "no poll fell into the renewal";
    EXPECT_FALSE(board_->output(kNavLed));

    // Switch on: event, simulator, poll, LED. Timed on the board's own clock, which a busy
    // machine may slow down together with everything else.
    const double flipped = board_->sim_seconds();
    const uint64_t frames = simlink::testing::frames_run();
    board_->set_input(kNavSwitch, false);
    ASSERT_TRUE(wait_led(kNavLed, true, 20000));
    const uint64_t frames_taken = simlink::testing::frames_run() - frames;
    double lit = 0;
    for (const auto& c : board_->changes())
        if (c.pin == kNavLed && c.level)
            lit = c.sim_s;
    EXPECT_TRUE(saw("SimEvent 0"));
    EXPECT_EQ(simlink::testing::sim_variable("LIGHT NAV", "bool"), 1);
    // Measured: 47-64 ms (20 ms debounce, a frame, two polls); the bound leaves room for a
    // loaded machine.
    EXPECT_LT(lit - flipped, 0.5) << "switch to LED took " << lit - flipped << " s, "
                                  << frames_taken << " frames";

    // Switch off again, and the gear button toggles the gear handle.
    board_->set_input(kNavSwitch, true);
    ASSERT_TRUE(wait_led(kNavLed, false, 20000));
    EXPECT_EQ(simlink::testing::sim_variable("LIGHT NAV", "bool"), 0);
    press(kGearButton);
    ASSERT_TRUE(wait_led(kGearLed, !gear, 20000));
    EXPECT_EQ(simlink::testing::sim_variable("GEAR HANDLE POSITION", "bool") != 0, !gear);

    // A reply held up a second, far past the panel's 100 ms: it comes late, is dropped, and the
    // panel goes on.
    std::atomic<int> held{0};
    board_->set_hold(
        [&held](bool from_board, uint8_t) { return !from_board && held++ == 0 ? 1000 : 0; });
    (void)QTest::qWaitFor([&] { return held.load() > 8; }, 20000);  // the late reply and more
    board_->set_hold(nullptr);
    board_->set_input(kNavSwitch, false);
    EXPECT_TRUE(wait_led(kNavLed, true, 20000));
    EXPECT_EQ(simlink::testing::sim_variable("LIGHT NAV", "bool"), 1);

    // A toggle that never reaches the simulator (thrown away during a renewal, say): the lights
    // still disagree with the switch a second later, and the panel fires again.
    std::atomic<int> transmits{0};
    simlink::testing::fail_when([&transmits](const simlink::testing::Call& c) {
        return c.fn == "SimConnect_TransmitClientEvent" && transmits++ == 0;
    });
    board_->set_input(kNavSwitch, true);
    EXPECT_TRUE(wait_led(kNavLed, false, 20000));
    simlink::testing::fail_when(nullptr);
    EXPECT_EQ(simlink::testing::sim_variable("LIGHT NAV", "bool"), 0);
    EXPECT_GE(transmits.load(), 2) << "the refused toggle and its retry";
}

// A step of COM 1 goes out as an event with a float, reaches the simulator as BCD and reads
// back; a handshake that the program refuses (the parameter bytes held up on the way, as a
// slow USB link does) leaves the panel working.
TEST_F(ExampleOnBoard, RadioPanelOnMega) {
    start("atmega2560", "RadioPanel", {2, 3, 4, 5});
    load(&Form1::button4_Click, "RadioPanel/variables.txt");
    load(&Form1::button5_Click, "RadioPanel/events.txt");
    simlink::testing::set_sim_variable("COM ACTIVE FREQUENCY:1", "MHz", 122.8);
    ASSERT_TRUE(wait_led(kTunedLed, true, 20000)) << "no read-back of COM 1";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return board_->log().find("COM1 122.800") != std::string::npos; }, 20000))
        << board_->log();

    simlink::testing::record_calls(true);
    simlink::testing::clear_calls();
    press(kStepUp);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return std::fabs(simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz") -
                             122.82) < 1e-6;
        },
        20000));
    const auto sent = simlink::testing::calls_of("SimConnect_TransmitClientEvent");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().args.at(2),
              std::to_string(0x12282));  // 122.825 as the BCD event wants it
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return board_->log().find("COM1 122.825") != std::string::npos; }, 20000))
        << board_->log();
    EXPECT_TRUE(wait_led(kTunedLed, true, 20000));

    // Hold the parameter bytes 100 ms: the program wants them within 60 ms and refuses.
    std::vector<uint8_t> seen;
    board_->set_hold([&seen](bool from_board, uint8_t v) {
        if (!from_board)
            return 0;
        seen.push_back(v);
        const size_t n = seen.size();
        return n >= 4 && seen[n - 4] == panel::protocol::kEventWithParameter && seen[n - 2] == 4
                   ? 100
                   : 0;
    });
    press(kStepUp);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saw("SimEventset Retrieve value failed for SimEventSet: 0"); }, 20000));
    board_->set_hold(nullptr);
    wait_sim(2.5);  // the panel goes back to the frequency it reads
    press(kStepUp);
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return std::fabs(simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz") -
                             122.85) < 1e-6;
        },
        20000))
        << simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz") << "\n"
        << board_->log();
}

// Set-variable calls read back: the altimeter setting steps up and down through the program.
// The gear warning plays its chime and speaks its phrase through the id handshakes, and the
// silence button stops the sound.
TEST_F(ExampleOnBoard, AnnunciatorSetsTheAltimeterAndWarnsOnUno) {
    start("atmega328p", "Annunciator", {kSilence, kBaroUp, kBaroDown});
    load(&Form1::button4_Click, "Annunciator/variables.txt");
    load(&Form1::button7_Click, "Annunciator/phrases.txt");
    shown_->dialogs->answerFolder((fs::current_path() / "examples" / "sounds").string());
    form()->button9_Click();
    ASSERT_EQ(form()->SimSoundFiles.size(), 3u);
    simlink::testing::set_sim_variable("KOHLSMAN SETTING HG", "inHg", 29.92);
    ASSERT_TRUE(wait_led(kStandardLed, true, 20000));
    press(kBaroUp);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return std::fabs(simlink::testing::sim_variable("KOHLSMAN SETTING HG", "inHg") -
                             29.93) < 1e-4;
        },
        20000));
    EXPECT_TRUE(wait_led(kStandardLed, false, 20000));
    press(kBaroDown);
    EXPECT_TRUE(wait_led(kStandardLed, true, 20000));
    EXPECT_NEAR(simlink::testing::sim_variable("KOHLSMAN SETTING HG", "inHg"), 29.92, 1e-4);

    // Gear up close to the ground: the warning light comes on.
    simlink::testing::set_sim_variable(
        "PLANE ALTITUDE", "feet", simlink::testing::sim_variable("GROUND ALTITUDE", "feet") + 500);
    simlink::testing::set_sim_variable("GEAR HANDLE POSITION", "bool", 0);
    EXPECT_TRUE(wait_led(kWarningLed, true, 20000));
    const std::string chime =
        "Firing SimSound 0 --> " +
        (fs::current_path() / "examples" / "sounds" / "chime_high.mp3").string();
    EXPECT_TRUE(QTest::qWaitFor([&] { return saw(chime); }, 20000)) << chime;
    EXPECT_TRUE(QTest::qWaitFor([&] { return saw("Firing SimVoice 0 --> Check gear"); }, 20000));
    press(kSilence);
    EXPECT_TRUE(QTest::qWaitFor([&] { return saw("SimSound Stop"); }, 20000));
}

}  // namespace
