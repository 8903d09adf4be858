// The panel session over a scripted port and fakes of the rest of the system: no window, no
// simulator, no players. What the panel sees (the replies) and what the session asks of the
// services are checked, for each kind of command.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/Console.h"
#include "panel/PanelSession.h"
#include "tests/support/FakePanelServices.h"
#include "tests/support/ScriptedPanel.h"

namespace {

namespace proto = panel::protocol;
using test_support::Burst;
using test_support::Bytes;

struct SessionFixture : ::testing::Test {
    test_support::ScriptedClock clock{std::chrono::microseconds(100)};
    test_support::ScriptedPort port{clock};
    test_support::FakePanelServices fakes;
    panel::PanelSession session{port, clock, fakes.services()};

    void SetUp() override { console::set_stdout_enabled(false); }
    void TearDown() override { console::set_stdout_enabled(true); }

    // The panel sends command c; for an id command it answers the first frame with id.
    void command(uint8_t c, int id = -1) {
        port.pending.assign({c});
        if (id >= 0)  // the reply to the next write, the command's first frame
            port.replies = {{static_cast<int>(port.writes.size()),
                             {Burst{1, Bytes{static_cast<uint8_t>(id)}}}}};
        session.panel_command();
    }
};

TEST_F(SessionFixture, PollAnswersTheWordAndSwitchesTheVariableOn) {
    fakes.words[7] = 0x1234;
    session.startup = 0;
    command(7);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(port.writes[0], (Bytes{7, 0x34, 0x12, proto::poll_check(7)}));
    EXPECT_TRUE(fakes.active[7]);
    EXPECT_EQ(session.resubscribe, 1);
    // The next quiet poll renews the subscription.
    command(7);
    EXPECT_EQ(fakes.renewals, 1);
}

TEST_F(SessionFixture, CommandsReachTheirService) {
    struct Row {
        uint8_t c;
        int id;
        std::vector<std::string> asked;
    };
    const std::vector<Row> rows{
        {proto::kEventFirst + 3, -1, {"event 3"}},
        {proto::kEventFirst + 30, -1, {}},  // beyond the event list: nothing
        {proto::kSoundFirst + 1, -1, {"sound 1"}},
        {proto::kSoundControl, proto::sound::kVolume75, {"sound volume 75"}},
        {proto::kVoice, proto::voice::kVolume25, {"voice volume 25"}},
        {proto::kVoice, 2, {"speak 2"}},
        {proto::kVoice, 9, {}},  // beyond the phrases: nothing
        {proto::kRadio, proto::radio::kScanOn, {"radio scan 1"}},
    };
    for (const Row& r : rows) {
        test_support::FakePanelServices fresh;
        test_support::ScriptedPort p(clock);
        panel::PanelSession s(p, clock, fresh.services());
        p.pending.assign({r.c});
        if (r.id >= 0)
            p.replies = {{0, {Burst{1, Bytes{static_cast<uint8_t>(r.id)}}}}};
        s.panel_command();
        s.backgroundWorker1.reset();  // waits for the jobs
        s.backgroundWorker3.reset();
        EXPECT_EQ(fresh.asked(), r.asked) << int(r.c) << " " << r.id;
    }
}

TEST_F(SessionFixture, RadioStepsAndSelects) {
    command(proto::kRadio, proto::radio::kNext);
    EXPECT_EQ(fakes.current, 1);
    command(proto::kRadio, 2);  // an id below the station count plays that station
    EXPECT_EQ(fakes.current, 2);
    command(proto::kRadio, proto::radio::kNext);
    EXPECT_EQ(fakes.current, 0);
}

}  // namespace
