// The real window with the embedded simulator, driven by the virtual panel over a real
// pseudo-terminal: polls, renewal, settable variables, events with parameters, media commands,
// the port going away in the middle of a command, and list reloads under fast polling.
#include <gtest/gtest.h>
#include <time.h>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "CpuTime.h"
#include "app/Console.h"
#include "app/Form1.h"
#include "encoding/ValueWord.h"
#include "media/Radio.h"
#include "media/SimRadio.h"
#include "media/SimSound.h"
#include "media/SimSpeak.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "panel/Protocol.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/support/ConsoleLines.h"
#include "tests/ui/WindowSupport.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using namespace panel::protocol;

namespace {

using window_test::as_panel;

class PanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Our own ports folder, so the virtual panel is the first port listed.
        runtime = window_test::fresh_start();
        panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
        form = std::make_unique<Form1>();  // lists the ports, which opens the first
        ASSERT_TRUE(form->serialPort1->IsOpen());
        ASSERT_EQ(form->serialPort1->PortName, panel->path());
        ASSERT_TRUE(form->connected);
    }
    void TearDown() override {
        form.reset();
        panel.reset();
        simlink::testing::reset();  // no session left running into the next test
        console::set_stdout_enabled(true);
    }

    std::vector<std::string> lines() { return captured.lines(); }
    size_t mark() { return captured.size(); }
    std::vector<std::string> lines_since(size_t from) { return captured.since(from); }
    bool saw(const std::string& line, size_t from = 0) { return captured.saw(line, from); }
    bool wait_line(const std::string& line, size_t from = 0, int ms = 5000) {
        return QTest::qWaitFor([&] { return saw(line, from); }, ms);
    }

    void publish_vars(std::initializer_list<std::pair<const char*, const char*>> vars) {
        SimConnectVars::clear();
        SharedList<SimConnectVars>::Records recs;
        for (auto [name, unit] : vars)
            recs.push_back(std::make_shared<SimConnectVars>(name, unit, 3));
        form->SimRecs.publish(std::move(recs));
        form->panel().startup = 1;
    }

    fs::path runtime;
    test_support::ConsoleLines captured;
    std::unique_ptr<panelproto::VirtualPort> panel;
    std::unique_ptr<Form1> form;
};

TEST_F(PanelWindow, PollActivatesThenRenewalBringsTheSimulatorsValue) {
    publish_vars({{"PLANE ALTITUDE", "feet"}, {"COM ACTIVE FREQUENCY:1", "MHz"}});
    const double com1 = simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz");

    auto first = as_panel([&] { return panelproto::poll(*panel, 1); });
    ASSERT_TRUE(first.answered);
    EXPECT_EQ(first.bytes,
              (std::array<uint8_t, 4>{1, 0, 0, poll_check(1)}));  // no slot of its own yet
    EXPECT_TRUE(form->SimRecs.at(1)->active);
    EXPECT_FALSE(form->SimRecs.at(0)->active);
    EXPECT_EQ(form->panel().resubscribe.load(), 1);

    // 28 quiet polls do not renew; the 29th does. A reply may go missing around the renewal.
    for (int k = 1; k <= 28; ++k)
        as_panel([&] { return panelproto::poll(*panel, 1); });
    EXPECT_FALSE(saw("ADDED DATA DEFINITION: COM ACTIVE FREQUENCY:1"));
    as_panel([&] { return panelproto::poll(*panel, 1); });
    ASSERT_TRUE(wait_line("ADDED DATA DEFINITION: COM ACTIVE FREQUENCY:1"));
    EXPECT_EQ(form->panel().resubscribe.load(), 0);
    EXPECT_EQ(form->panel().startup.load(), 0);

    // The simulator sends the value; the reply's word reads back as it.
    float decoded = 0;
    const bool arrived = QTest::qWaitFor(
        [&] {
            auto r = as_panel([&] { return panelproto::poll(*panel, 1); });
            if (!r.answered || !r.valid)
                return false;
            decoded = Decode(r.word);
            return std::fabs(decoded - com1) < 0.011;
        },
        10000);
    EXPECT_TRUE(arrived) << "last value " << decoded << ", simulator " << com1;
    // The renewal ran on the receive thread; its status text reached the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->textBox3->text() == "SUBSCRIBED"; }, 2000));
}

TEST_F(PanelWindow, SetVariableWithAFloat) {
    SimVarSet::clear();
    form->SimRecSet.publish({std::make_shared<SimVarSet>(0, "KOHLSMAN SETTING HG:1", "inHg")});
    form->update_SimVarSetsubscription();
    auto x = as_panel([&] {
        return panelproto::parameter_command(*panel, panelproto::kSetVariable, 0,
                                             panelproto::float_bytes(29.5f));
    });
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_EQ(x.received, (Bytes{kSetVariable, 0, 0, 0, kSetVariable, 0, kSetVariable, 0}));
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return std::fabs(simlink::testing::sim_variable("KOHLSMAN SETTING HG:1", "inHg") -
                             29.5) < 1e-4;
        },
        5000));
    EXPECT_TRUE(saw("SimVarSet"));
    EXPECT_TRUE(saw("PARAMETER 29.5"));
}

// A settable variable past the end of its list keeps the frames as they are, and the console
// names the list and its size, so that the panel's author finds the off-by-one (events: the edge
// cases below).
TEST_F(PanelWindow, ASettableNumberPastItsListIsNamedOnTheConsole) {
    SimVarSet::clear();
    form->SimRecSet.publish({std::make_shared<SimVarSet>(0, "KOHLSMAN SETTING HG:1", "inHg")});
    const size_t from = mark();
    auto set = as_panel([&] {
        return panelproto::parameter_command(*panel, panelproto::kSetVariable, 3,
                                             panelproto::float_bytes(29.5f));
    });
    EXPECT_EQ(set.outcome, panelproto::Outcome::Done) << panelproto::describe(set.outcome);
    EXPECT_TRUE(wait_line(
        "No settable variable 3 in the variable list, which holds 1 settable variables", from));
}

TEST_F(PanelWindow, EventWithParameterTunesCom1ThroughBcd) {
    SimEventRequest::clear();
    form->SimEvents.publish({std::make_shared<SimEventRequest>("COM_RADIO_SET", 1, 0, 3)});
    auto x = as_panel([&] {
        return panelproto::parameter_command(*panel, panelproto::kEventWithParameter, 0,
                                             panelproto::float_bytes(122.8f));
    });
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            return std::fabs(simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz") -
                             122.80) < 1e-6;
        },
        5000))
        << simlink::testing::sim_variable("COM ACTIVE FREQUENCY:1", "MHz");

    // Without a parameter the event fires with 0.
    const size_t from = mark();
    as_panel([&] {
        panelproto::fire_event(*panel, 0);
        return 0;
    });
    EXPECT_TRUE(wait_line("SimEvent 0", from));
    EXPECT_TRUE(wait_line("Firing SimEvent COM_RADIO_SET 0 --> 0", from));
}

// What a pilot dials on the panel is what COM 1 reads back by poll: the panel sends 251 with the
// frequency, the window packs it as BCD, the simulator tunes, and the next polls carry it.
TEST_F(PanelWindow, DialledFrequenciesReadBackByPoll) {
    publish_vars({{"COM ACTIVE FREQUENCY:1", "MHz"}});
    SimEventRequest::clear();
    form->SimEvents.publish({std::make_shared<SimEventRequest>("COM_RADIO_SET", 1, 0, 3)});
    // Each row differs from the one before (and the first from the 124.85 the aircraft starts
    // with), so a reading can only come from its own dialling.
    struct Row {
        float dialled;
        uint32_t packed;  // as "After -> " shows it
        int reads;        // COM 1 in hundredths of a MHz
    };
    const Row rows[] = {
        {122.8f, 0x12280, 12280},   {118.05f, 0x11805, 11805},  {124.85f, 0x12485, 12485},
        {108.10f, 0x10810, 10810},  {119.025f, 0x11902, 11902},  // the third decimal is dropped
        {121.5f, 0x12150, 12150},   {133.05f, 0x13305, 13305},  {136.975f, 0x13697, 13697},
        {11800.0f, 0x11800, 11800},  // sent in hundredths
    };
    int last = -1;
    auto reads = [&](int expected) {
        return QTest::qWaitFor(
            [&] {
                auto r = as_panel([&] { return panelproto::poll(*panel, 0); });
                if (!r.answered || !r.valid)
                    return false;  // a poll may go unanswered around the renewal
                last = static_cast<int>(std::lround(Decode(r.word) * 100.0));
                return last == expected;
            },
            10000);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialled);
        const size_t from = mark();
        auto x = as_panel([&] {
            return panelproto::parameter_command(*panel, panelproto::kEventWithParameter, 0,
                                                 panelproto::float_bytes(row.dialled));
        });
        ASSERT_EQ(x.outcome, panelproto::Outcome::Done) << panelproto::describe(x.outcome);
        EXPECT_TRUE(reads(row.reads)) << "COM 1 reads " << console::text(last / 100.0);
        // The conversion is shown as it happens: the value, then idec twice, then the packed word.
        const std::string shown = console::text(row.dialled);
        ASSERT_TRUE(wait_line("Before -> " + shown, from));
        auto l = lines_since(from);
        auto before = std::find(l.begin(), l.end(), "Before -> " + shown);
        ASSERT_GE(l.end() - before, 4);
        EXPECT_EQ(before[1], "idec " + shown);
        EXPECT_EQ(before[2], "idec " + shown);
        EXPECT_EQ(before[3], "After -> " + std::to_string(row.packed));
    }
}

// Edge cases seen from the panel: what comes back and which lines the console gets.
TEST_F(PanelWindow, EdgeCases) {
    publish_vars({{"PLANE ALTITUDE", "feet"}, {"COM ACTIVE FREQUENCY:1", "MHz"}});
    SimEventRequest::clear();
    form->SimEvents.publish({std::make_shared<SimEventRequest>("COM_RADIO_SET", 1, 0, 3)});
    struct Row {
        const char* name;
        Bytes send;
        Bytes expect;  // everything the program sends back within 600 ms
        std::vector<std::string> lines;
    };
    Bytes size20 = {kEventWithParameter, 0, 20};
    const std::vector<Row> rows = {
        {"byte 255", {255}, {}, {}},
        {"poll beyond the list", {5}, {5, 0, 0, poll_check(5)}, {}},
        {"three bytes pending are dropped", {0, 1, 2}, {}, {"Exception in ReadByte"}},
        {"sound beyond the list", {kSoundFirst}, {}, {"SimSound id out of range"}},
        {"event beyond the list",
         {kEventFirst + 5},
         {},
         {"No event 5 in the event list, which holds 1 events"}},
        {"id sent with the command is discarded",
         {kVoice, 5},
         {kVoice, 0, 0, 0},
         {"SimVoice", "ID 0", "SimVoice id out of range"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QTest::qWait(450);  // let the previous row's timeouts pass
        const size_t from = mark();
        Bytes back = as_panel([&] {
            panel->drain();
            panel->send(r.send.data(), r.send.size());
            Bytes got;
            uint8_t b;
            while (panel->receive(&b, 1, 600))
                got.push_back(b);
            return got;
        });
        EXPECT_EQ(back, r.expect);
        QTest::qWait(50);
        EXPECT_EQ(lines_since(from), r.lines);
    }

    struct Handshake {
        const char* name;
        uint8_t id;
        Bytes parameter;
        panelproto::Outcome outcome;
        std::vector<std::string> lines;
    };
    Bytes twenty(20, 1), twenty_one(21, 1);
    const std::vector<Handshake> handshakes = {
        {"id 99 passes the handshake, then is beyond the list",
         99,
         {0, 0, 0x80, 0x3F},
         panelproto::Outcome::Done,
         {"SimEventSet", "ID 99", "DATASIZE 4", "PARAMETER 1",
          "No event 99 in the event list, which holds 1 events"}},
        {"id 100 refused",
         100,
         {1},
         panelproto::Outcome::Refused,
         {"SimEventSet", "ID 100", "SimEventset Retrieve value failed for SimEventSet: 100"}},
        {"size 0 refused",
         1,
         {},
         panelproto::Outcome::Refused,
         {"SimEventSet", "ID 1", "DATASIZE 0",
          "SimEventset Retrieve value failed for SimEventSet: 1"}},
        {"size 20 passes",
         1,
         twenty,
         panelproto::Outcome::Done,
         {"SimEventSet", "ID 1", "DATASIZE 20",
          "No event 1 in the event list, which holds 1 events"}},
        {"size 21 refused",
         1,
         twenty_one,
         panelproto::Outcome::Refused,
         {"SimEventSet", "ID 1", "DATASIZE 21",
          "SimEventset Retrieve value failed for SimEventSet: 1"}},
    };
    for (const Handshake& h : handshakes) {
        SCOPED_TRACE(h.name);
        QTest::qWait(100);
        const size_t from = mark();
        auto x = as_panel([&] {
            return panelproto::parameter_command(*panel, panelproto::kEventWithParameter, h.id,
                                                 h.parameter);
        });
        EXPECT_EQ(x.outcome, h.outcome) << panelproto::describe(x.outcome);
        QTest::qWait(100);
        EXPECT_EQ(lines_since(from), h.lines);
    }

    // One byte more than the size: the extra byte is the next command (a poll of 0 here).
    QTest::qWait(100);
    Bytes back = as_panel([&] {
        panel->drain();
        Bytes got;
        uint8_t b;
        for (uint8_t step : {kEventWithParameter, uint8_t{1},
                             uint8_t{2}}) {  // command, id, size: each waits for its frame
            panel->send(&step, 1);
            if (!panel->receive(&b, 1, 1500))
                return got;
            got.push_back(b);
            panel->receive(&b, 1, 1500);
            got.push_back(b);
        }
        const uint8_t param[3] = {7, 7, 0};
        panel->send(param, 3);
        while (panel->receive(&b, 1, 600))
            got.push_back(b);
        return got;
    });
    EXPECT_EQ(back, (Bytes{kEventWithParameter, 0, 1, 0, kEventWithParameter, 0,
                           kEventWithParameter, 0, 0, 0, 0, poll_check(0)}));
}

TEST_F(PanelWindow, SoundRadioAndVoiceReachTheirPlayers) {
    const std::string src = std::getenv("TARNWELL_SOURCE_DIR");
    SimSound::clear();
    form->SimSoundFiles.publish(
        {std::make_shared<SimSound>(src + "/examples/sounds/chime_high.mp3")});
    SimRadio::clear();
    form->SimRadioStations.publish(
        {std::make_shared<SimRadio>("One", "http://127.0.0.1:9/one"),
         std::make_shared<SimRadio>("Two", "http://127.0.0.1:9/two"),
         std::make_shared<SimRadio>("Three", "http://127.0.0.1:9/three")});
    SimSpeak::clear();
    form->SimVoice.publish({std::make_shared<SimSpeak>("gear down")});

    size_t from = mark();
    as_panel([&] {
        panelproto::play_sound(*panel, 0);
        return 0;
    });
    EXPECT_TRUE(
        wait_line("Firing SimSound 0 --> " + src + "/examples/sounds/chime_high.mp3", from));
    EXPECT_TRUE(saw("SimSound", from));

    struct Row {
        uint8_t command;
        uint8_t id;
        std::vector<std::string> expect;  // lines in order, after the handshake's
    };
    form->radio->current = 2;
    const std::vector<Row> rows = {
        {kSoundControl, sound::kVolume50, {"SimSound Control", "ID 204"}},
        {kSoundControl, sound::kStop, {"SimSound Control", "ID 200", "SimSound Stop"}},
        {kRadio,
         radio::kNext,
         {"SimRadio", "ID 201", "Firing SimRadio 0 --> http://127.0.0.1:9/one"}},
        {kRadio,
         radio::kPrevious,
         {"SimRadio", "ID 202", "Firing SimRadio 2 --> http://127.0.0.1:9/three"}},
        {kRadio, radio::kScanOn, {"SimRadio", "ID 203", "Scanning Stations started"}},
        {kRadio, radio::kScanOff, {"SimRadio", "ID 204", "Scanning Stations stopped"}},
        {panelproto::kRadio,
         1,
         {"SimRadio", "ID 1", "Firing SimRadio 1 --> http://127.0.0.1:9/two"}},
        {kRadio,
         radio::kPlayCurrent,
         {"SimRadio", "ID 207", "Firing SimRadio 1 --> http://127.0.0.1:9/two",
          "Play Current Song"}},
        {kRadio, radio::kStop, {"SimRadio", "ID 200"}},
        {kVoice, voice::kVolume50, {"SimVoice", "ID 203"}},
        {panelproto::kVoice, 0, {"SimVoice", "ID 0", "Firing SimVoice 0 --> gear down"}},
        {panelproto::kVoice, 1, {"SimVoice", "ID 1", "SimVoice id out of range"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.command) + " " + std::to_string(r.id));
        from = mark();
        auto x = as_panel([&] { return panelproto::id_command(*panel, r.command, r.id); });
        EXPECT_EQ(x.outcome, panelproto::Outcome::Done);
        EXPECT_TRUE(wait_line(r.expect.back(), from, 3000));
        EXPECT_EQ(lines_since(from), r.expect);
    }
    EXPECT_EQ(form->radio->current.load(), 1);
    EXPECT_FALSE(form->radio->scanning.load());
    EXPECT_FALSE(SimRadio::playing.load());
    EXPECT_EQ(SimSpeak::volume_level.load(), 50);
}

TEST_F(PanelWindow, PhraseWithBothWorkersBusyIsDropped) {
    SimSpeak::clear();
    form->SimVoice.publish({std::make_shared<SimSpeak>("gear down")});
    // The workers' hold outlives this test's frame: a worker still waking from it when the test
    // ends must not read a variable that is gone.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    auto hold = [gate] {
        std::unique_lock<std::mutex> g(gate->m);
        gate->cv.wait(g, [&] { return gate->release; });
    };
    ASSERT_TRUE(form->panel().backgroundWorker1->RunWorkerAsync(hold));
    ASSERT_TRUE(form->panel().backgroundWorker4->RunWorkerAsync(hold));
    const size_t from = mark();
    auto x = as_panel([&] { return panelproto::id_command(*panel, panelproto::kVoice, 0); });
    EXPECT_EQ(x.outcome, panelproto::Outcome::Done);
    QTest::qWait(200);
    EXPECT_EQ(lines_since(from), (std::vector<std::string>{"SimVoice", "ID 0"}));
    {
        std::lock_guard<std::mutex> g(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !form->panel().backgroundWorker1->IsBusy() &&
                   !form->panel().backgroundWorker4->IsBusy();
        },
        2000));
    // With worker 1 free again the phrase is spoken.
    as_panel([&] { return panelproto::id_command(*panel, panelproto::kVoice, 0); });
    EXPECT_TRUE(wait_line("Firing SimVoice 0 --> gear down", from));
}

TEST_F(PanelWindow, PortClosedDuringAHandshake) {
    SimVarSet::clear();
    form->SimRecSet.publish({std::make_shared<SimVarSet>(0, "KOHLSMAN SETTING HG:1", "inHg")});
    const size_t from = mark();
    // The panel starts a set-variable command and then waits; the user releases the port.
    Bytes ack = as_panel([&] {
        const uint8_t c = kSetVariable;
        panel->send(&c, 1);
        Bytes f(2);
        panel->receive(f.data(), 2, 1500);
        return f;
    });
    EXPECT_EQ(ack, (Bytes{kSetVariable, 0}));
    form->button10_Click();
    EXPECT_FALSE(form->serialPort1->IsOpen());
    EXPECT_TRUE(wait_line("SimVarset Retrieve value failed for SimVarSet: 0", from));
    EXPECT_TRUE(saw("CLOSING PORT", from));
    const double before = cpu_seconds();
    QTest::qWait(300);
    EXPECT_LT(cpu_seconds() - before, 0.1) << "something spins while the port is closed";

    form->button6_Click();  // "Comm Port": lists and opens the first port again
    ASSERT_TRUE(form->serialPort1->IsOpen());
    auto r = as_panel([&] { return panelproto::poll(*panel, 3); });
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.bytes, (std::array<uint8_t, 4>{3, 0, 0, poll_check(3)}));
}

// The panel goes away in the middle of an id handshake and comes back at the same path: the
// window says so on the console and in the message field, and the panel goes on without the
// user doing anything. Released while lost, the port stays closed when the panel returns.
TEST_F(PanelWindow, UnpluggedMidCommandThenBackByItself) {
    for (const bool release_while_lost : {false, true}) {
        SCOPED_TRACE(release_while_lost ? "released while lost" : "waiting");
        if (!panel) {
            panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
            form->button6_Click();
            ASSERT_TRUE(form->serialPort1->IsOpen());
        }
        as_panel([&] {
            const uint8_t c = kRadio;
            panel->send(&c, 1);
            uint8_t f[2];
            panel->receive(f, 2, 1500);
            return 0;
        });
        const size_t from = mark();
        const std::string path = panel->path();
        panel.reset();
        ASSERT_TRUE(wait_line("PORT LOST " + path + ": hung up", from, 3000));
        EXPECT_FALSE(form->serialPort1->IsOpen());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->textBox4->text().startsWith("Panel port lost (hung up): "); }, 2000))
            << form->textBox4->text().toStdString();
        EXPECT_TRUE(form->textBox4->text().contains(QString::fromStdString(path)));
        const double before = cpu_seconds();
        QTest::qWait(500);
        EXPECT_LT(cpu_seconds() - before, 0.1) << "waiting for the panel spins";
        // The id handshake's echo could not be written; nothing but its id line and ours.
        for (const auto& l : lines_since(from))
            EXPECT_TRUE(l == "ID 0" || l.starts_with("PORT LOST ")) << l;

        if (release_while_lost) {
            const size_t at = mark();
            form->button10_Click();
            EXPECT_EQ(lines_since(at),
                      (std::vector<std::string>{"Exception: Tried to close a closed serial port",
                                                "CLOSING PORT"}));
            EXPECT_TRUE(form->textBox4->text().isEmpty());
        }
        const size_t back_from = mark();
        panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
        if (release_while_lost) {
            QTest::qWait(500);
            EXPECT_FALSE(form->serialPort1->IsOpen());
            EXPECT_FALSE(panel->wait_opened(0));
            EXPECT_TRUE(lines_since(back_from).empty());
            panel.reset();
            continue;
        }
        ASSERT_TRUE(wait_line("PORT REOPENED " + path, back_from, 3000));
        EXPECT_EQ(lines_since(back_from), std::vector<std::string>{"PORT REOPENED " + path});
        EXPECT_TRUE(form->serialPort1->IsOpen());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->textBox4->text().startsWith("Panel port open again: "); }, 2000));
        auto r = as_panel([&] { return panelproto::poll(*panel, 7); });
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.bytes, (std::array<uint8_t, 4>{7, 0, 0, 248}));
    }
}

TEST_F(PanelWindow, FastPollingWhileListsAreReloaded) {
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, invalid{0};
    auto poller = std::async(std::launch::async, [&] {
        for (uint8_t i = 0; !stop; i = static_cast<uint8_t>((i + 1) % 12)) {
            auto r = panelproto::poll(*panel, i, {.reply_ms = 200, .frame_ms = 1500});
            if (!r.answered)
                continue;
            ++answered;
            // A reply that came too late for its own poll may be read by the next one, so only
            // the frame itself is checked: position and complement belong together.
            if (r.bytes[3] != panel::protocol::poll_check(r.bytes[0]) || r.bytes[0] > 11)
                ++invalid;
        }
    });
    const char* names[] = {"PLANE ALTITUDE", "COM ACTIVE FREQUENCY:1", "KOHLSMAN SETTING HG:1",
                           "PLANE HEADING DEGREES TRUE", "AIRSPEED TRUE"};
    for (int round = 0; round < 150; ++round) {
        SimConnectVars::clear();
        form->SimRecs.publish({});
        SharedList<SimConnectVars>::Records recs;
        for (int k = 0; k < round % 11; ++k)
            recs.push_back(std::make_shared<SimConnectVars>(names[k % 5], "number", 3));
        form->SimRecs.publish(std::move(recs));
        form->panel().startup = 1;
        QTest::qWait(5);
    }
    stop = true;
    poller.wait();
    EXPECT_GT(answered.load(), 50);
    EXPECT_EQ(invalid.load(), 0);
}

}  // namespace

namespace {

// Port selection and release, with two virtual ports of which another program holds the first.
TEST(PanelPorts, TakenFirstPortThenPickAnotherThenReleaseTwice) {
    const fs::path runtime = fs::current_path() / "runtime-ports";
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    console::set_stdout_enabled(false);
    test_support::ConsoleLines lines;
    auto seen = [&] { return lines.lines(); };
    panelproto::VirtualPort a(virtual_ports_dir(), "a-panel");
    panelproto::VirtualPort b(virtual_ports_dir(), "b-panel");
    SerialPort other;  // another program
    other.PortName = a.path();
    other.Open();
    simlink::testing::reset();
    {
        Form1 form;
        ASSERT_TRUE(form.ComPortNames);
        ASSERT_GE(form.ComPortNames->size(), 2u);
        EXPECT_EQ((*form.ComPortNames)[0], a.path());
        EXPECT_EQ((*form.ComPortNames)[1], b.path());
        EXPECT_FALSE(form.serialPort1->IsOpen());
        const auto start = seen();
        ASSERT_EQ(start.size(), 4u);
        EXPECT_EQ(start[0], "OPENING PORT");
        EXPECT_EQ(start[1], "Opening port " + a.path());
        EXPECT_EQ(start[2], "Serial Port Access denied for first enumerated port");
        EXPECT_EQ(start[3], a.path() + ": in use by another program");
        // The Message field says it too, for a user without a terminal.
        EXPECT_EQ(form.textBox4->text().toStdString(),
                  "Panel port could not be opened: " + a.path() + ": in use by another program");

        form.comboBox1->setCurrentIndex(1);  // the user picks the free port
        EXPECT_TRUE(form.serialPort1->IsOpen());
        EXPECT_EQ(form.serialPort1->PortName, b.path());
        auto r = panelproto::poll(b, 4);
        EXPECT_TRUE(r.answered);

        lines.clear();
        form.button10_Click();
        form.button10_Click();
        EXPECT_EQ(seen(), (std::vector<std::string>{
                              "CLOSING PORT", "Exception: Tried to close a closed serial port",
                              "CLOSING PORT"}));
        EXPECT_FALSE(form.serialPort1->IsOpen());

        // "Comm Port" selects the first entry anew, even if it was selected before.
        other.Close();
        lines.clear();
        form.button6_Click();
        EXPECT_EQ(seen(), (std::vector<std::string>{"OPENING PORT", "Opening port " + a.path()}));
        EXPECT_TRUE(form.serialPort1->IsOpen());
        EXPECT_EQ(form.serialPort1->PortName, a.path());
        form.button6_Click();
        EXPECT_TRUE(form.serialPort1->IsOpen());
        EXPECT_EQ(form.comboBox1->currentIndex(), 0);
    }
    simlink::testing::reset();
    console::set_stdout_enabled(true);
}

}  // namespace
