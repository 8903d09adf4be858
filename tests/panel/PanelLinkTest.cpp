// The panel rules without a window: throttle, poll reply, radio stepping and both handshakes,
// driven through a scripted port on a virtual clock (no test here sleeps).
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "panel/PanelLink.h"
#include "panel/SerialPort.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/ScriptedPanel.h"

namespace {

using namespace panel::protocol;
using test_support::Burst;
using test_support::Bytes;
using test_support::ConsoleLines;
using test_support::ScriptedClock;
using test_support::ScriptedPort;

// Each reading of the clock costs 0.1 ms, so a spinning wait ends on its own.
constexpr std::chrono::microseconds kLook(100);

// ---------------------------------------------------------------- throttle

TEST(Throttle, FirstRenewalOnThe29thQuietPollThenOnTheFirst) {
    std::atomic<int32_t> resub{0}, old{0};
    std::atomic<uint8_t> startup{1};
    int renewals = 0;
    auto renew = [&] {
        ++renewals;
        resub = 0;  // a successful subscription
    };
    // Poll that activates a variable, then quiet polls.
    resub = 1;
    panel::throttle(resub, old, startup, renew);  // the activating poll itself is not quiet
    EXPECT_EQ(renewals, 0);
    for (int quiet = 1; quiet <= 28; ++quiet) {
        panel::throttle(resub, old, startup, renew);
        ASSERT_EQ(renewals, 0) << "renewed early at quiet poll " << quiet;
    }
    panel::throttle(resub, old, startup, renew);  // the 29th
    EXPECT_EQ(renewals, 1);
    EXPECT_EQ(startup.load(), 0);
    EXPECT_EQ(old.load(), 0);

    // After start-up: the first quiet poll after a new activation renews.
    resub = 1;
    panel::throttle(resub, old, startup, renew);
    EXPECT_EQ(renewals, 1);
    panel::throttle(resub, old, startup, renew);
    EXPECT_EQ(renewals, 2);
}

TEST(Throttle, NothingPendingNeverRenewsAndStartupWaits) {
    std::atomic<int32_t> resub{0}, old{0};
    std::atomic<uint8_t> startup{1};
    int renewals = 0;
    for (int k = 0; k < 100; ++k)
        panel::throttle(resub, old, startup, [&] { ++renewals; });
    EXPECT_EQ(renewals, 0);
    EXPECT_EQ(startup.load(), 1);  // only quiet polls with pending activations count
}

TEST(Throttle, FailingRenewalRetriesOnEveryQuietPoll) {
    std::atomic<int32_t> resub{2}, old{2};
    std::atomic<uint8_t> startup{0};
    int renewals = 0;
    for (int k = 0; k < 5; ++k)
        panel::throttle(resub, old, startup, [&] { ++renewals; });  // resub stays 2
    EXPECT_EQ(renewals, 5);
}

// ---------------------------------------------------------------- small pieces

TEST(PollReply, BytesAndComplement) {
    struct Row {
        uint8_t i;
        uint16_t word;
        std::array<uint8_t, 4> reply;
    };
    for (const Row& r : std::vector<Row>{{3, 0x1234, {3, 0x34, 0x12, 0xFC}},
                                         {5, 0, {5, 0, 0, 0xFA}},
                                         {0, 0xFFFF, {0, 255, 255, 255}},
                                         {99, 0x0100, {99, 0, 1, 156}}})
        EXPECT_EQ(panel::poll_reply(r.i, r.word), r.reply) << int(r.i);
}

// The panel's float, read by the program and written by the virtual panel with the same rule.
TEST(ParameterFloat, LowByteFirstBothWays) {
    struct Row {
        float value;
        Bytes bytes;
    };
    for (const Row& r : std::vector<Row>{{1.0f, {0x00, 0x00, 0x80, 0x3F}},
                                         {-2.5f, {0x00, 0x00, 0x20, 0xC0}},
                                         {122.8f, {0x9A, 0x99, 0xF5, 0x42}},
                                         {0.0f, {0x00, 0x00, 0x00, 0x00}}}) {
        EXPECT_EQ(parameter_float(r.bytes.data(), 4), r.value) << r.value;
        uint8_t out[4];
        float_parameter(r.value, out);
        EXPECT_EQ(Bytes(out, out + 4), r.bytes) << r.value;
    }
}

TEST(ParameterFloat, ShortBlocksReadTheMissingBytesAsZero) {
    // Nothing past size is read: the bytes after it would make 1.0.
    const uint8_t block[4] = {0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(parameter_float(block, 2), 0.0f);
    EXPECT_EQ(parameter_float(block, 3), std::bit_cast<float>(uint32_t{0x00800000}));
    EXPECT_EQ(parameter_float(block, 0), 0.0f);
    EXPECT_EQ(parameter_float(nullptr, 4), 0.0f);
    const uint8_t longer[6] = {0x00, 0x00, 0x80, 0x3F, 0xFF, 0xFF};  // only the first four count
    EXPECT_EQ(parameter_float(longer, 6), 1.0f);
}

// ---------------------------------------------------------------- id handshake

TEST(IdHandshake, Cases) {
    struct Row {
        const char* name;
        Bytes early;  // pending before the handshake starts
        std::map<int, std::vector<Burst>> replies;
        uint8_t id;
        std::vector<Bytes> frames;
    };
    const std::vector<Row> rows = {
        {"id after the acknowledgement", {}, {{0, {{3, {7}}}}}, 7, {{kRadio, 0}, {7, 0}}},
        {"id at 399 ms", {}, {{0, {{399, {9}}}}}, 9, {{kRadio, 0}, {9, 0}}},
        {"no id: 0 silently", {}, {}, 0, {{kRadio, 0}, {0, 0}}},
        {"id 255", {}, {{0, {{1, {255}}}}}, 255, {{kRadio, 0}, {255, 0}}},
        {"id sent before the acknowledgement is discarded", {7}, {}, 0, {{kRadio, 0}, {0, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConsoleLines lines(true);
        ScriptedClock clock(kLook);
        ScriptedPort port(clock);
        port.pending.assign(r.early.begin(), r.early.end());
        port.replies = r.replies;
        ArgumentType a = panel::id_handshake(port, kRadio);
        EXPECT_EQ(a.id, r.id);
        EXPECT_EQ(port.writes, r.frames);
        EXPECT_EQ(lines.lines(), std::vector<std::string>{"ID " + std::to_string(r.id)});
    }
}

TEST(IdHandshake, FailedWriteEndsTheCommand) {
    ConsoleLines lines(true);
    for (int from : {0, 1}) {
        ScriptedClock clock(kLook);
        ScriptedPort port(clock);
        port.fail_writes_from = from;
        port.replies = {{0, {{1, {4}}}}};
        EXPECT_THROW(panel::id_handshake(port, kSoundControl), SerialError) << from;
    }
}

// ---------------------------------------------------------------- parameter handshake

TEST(ParameterHandshake, Cases) {
    const Bytes one = {0x00, 0x00, 0x80, 0x3F};
    Bytes twenty(20);
    for (int k = 0; k < 20; ++k)
        twenty[static_cast<size_t>(k)] = static_cast<uint8_t>(k + 1);
    Bytes twenty_one = twenty;
    twenty_one.push_back(21);
    Bytes size_and_stray = {21};
    size_and_stray.insert(size_and_stray.end(), twenty_one.begin(), twenty_one.end());
    const Bytes refusal = {0, 0};

    struct Row {
        const char* name;
        std::map<int, std::vector<Burst>> replies;  // by frame index
        Bytes early;
        uint8_t id;
        Bytes parameter;  // expected bytes of the request (empty: none)
        std::vector<Bytes> frames;
        std::vector<std::string> lines;
        size_t left_pending = 0;
    };
    const std::vector<Row> rows = {
        {"float 1.0",
         {{0, {{2, {3}}}}, {1, {{2, {4}}}}, {2, {{1, one}}}},
         {},
         3,
         one,
         {{kEventWithParameter, 0}, {3, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 3", "DATASIZE 4", "PARAMETER 1"}},
        {"two bytes: no PARAMETER line",
         {{0, {{2, {5}}}}, {1, {{2, {2}}}}, {2, {{1, {0xAB, 0xCD}}}}},
         {},
         5,
         {0xAB, 0xCD},
         {{kEventWithParameter, 0}, {5, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 5", "DATASIZE 2"}},
        {"id 99 passes",
         {{0, {{2, {99}}}}, {1, {{2, {1}}}}, {2, {{1, {42}}}}},
         {},
         99,
         {42},
         {{kEventWithParameter, 0}, {99, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 99", "DATASIZE 1"}},
        {"id 100 refused",
         {{0, {{2, {100}}}}},
         {},
         100,
         {},
         {{kEventWithParameter, 0}, refusal},
         {"ID 100"}},
        {"size 0 refused",
         {{0, {{2, {1}}}}, {1, {{2, {0}}}}},
         {},
         1,
         {},
         {{kEventWithParameter, 0}, {1, 0}, refusal},
         {"ID 1", "DATASIZE 0"}},
        {"size 20 passes",
         {{0, {{2, {1}}}}, {1, {{2, {20}}}}, {2, {{1, twenty}}}},
         {},
         1,
         twenty,
         {{kEventWithParameter, 0}, {1, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 1", "DATASIZE 20"}},
        {"size 21 refused and stray bytes dropped",
         {{0, {{2, {1}}}}, {1, {{2, size_and_stray}}}},
         {},
         1,
         {},
         {{kEventWithParameter, 0}, {1, 0}, refusal},
         {"ID 1", "DATASIZE 21"}},
        {"no size within 400 ms: size 0",
         {{0, {{2, {1}}}}, {1, {{401, {4}}}}},
         {},
         1,
         {},
         {{kEventWithParameter, 0}, {1, 0}, refusal},
         {"ID 1", "DATASIZE 0"}},
        {"parameter in two bursts within 60 ms",
         {{0, {{2, {6}}}}, {1, {{2, {4}}}}, {2, {{5, {0x00, 0x00}}, {45, {0x80, 0x3F}}}}},
         {},
         6,
         one,
         {{kEventWithParameter, 0}, {6, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 6", "DATASIZE 4", "PARAMETER 1"}},
        {"last byte at 60.0 ms: taken",
         {{0, {{2, {6}}}}, {1, {{2, {4}}}}, {2, {{1, {0x00, 0x00, 0x80}}, {60.0, {0x3F}}}}},
         {},
         6,
         one,
         {{kEventWithParameter, 0}, {6, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 6", "DATASIZE 4", "PARAMETER 1"}},
        // The clock advances 0.1 ms a reading: at 60.1 ms the waiting loop finds the deadline
        // reached and the bytes there in the same round, and the deadline wins.
        {"last byte as the deadline is reached: refused",
         {{0, {{2, {6}}}}, {1, {{2, {4}}}}, {2, {{1, {0x00, 0x00, 0x80}}, {60.1, {0x3F}}}}},
         {},
         6,
         {},
         {{kEventWithParameter, 0}, {6, 0}, {kEventWithParameter, 0}, refusal},
         {"ID 6", "DATASIZE 4", "Serialport ERROR: Not enough bytes received for parameter "}},
        {"one byte more than the size: it stays pending",
         {{0, {{2, {2}}}}, {1, {{2, {2}}}}, {2, {{1, {1, 2, 77}}}}},
         {},
         2,
         {1, 2},
         {{kSetVariable, 0}, {2, 0}, {kSetVariable, 0}, {kSetVariable, 0}},
         {"ID 2", "DATASIZE 2"},
         1},
        {"id sent before the acknowledgement: id 0",
         {{1, {{2, {1}}}}, {2, {{1, {9}}}}},
         {3},
         0,
         {9},
         {{kEventWithParameter, 0}, {0, 0}, {kEventWithParameter, 0}, {kEventWithParameter, 0}},
         {"ID 0", "DATASIZE 1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConsoleLines lines(true);
        ScriptedClock clock(kLook);
        ScriptedPort port(clock);
        port.pending.assign(r.early.begin(), r.early.end());
        port.replies = r.replies;
        const uint8_t c = r.frames.front()[0];
        ArgumentType2 req = panel::parameter_handshake(port, clock, c);
        EXPECT_EQ(req.id, r.id);
        EXPECT_EQ(port.writes, r.frames);
        EXPECT_EQ(lines.lines(), r.lines);
        if (r.parameter.empty()) {
            EXPECT_FALSE(req.handle);
            EXPECT_EQ(req.size, 0);
        } else {
            ASSERT_TRUE(req.handle);
            EXPECT_EQ(Bytes(req.handle.get(), req.handle.get() + req.size), r.parameter);
        }
        EXPECT_EQ(port.BytesToRead(), static_cast<int>(r.left_pending));
    }
}

TEST(ParameterHandshake, PausesThenSpinsUntilTheWaitIsOver) {
    ConsoleLines lines(true);
    ScriptedClock clock(kLook);
    ScriptedPort port(clock);
    port.replies = {{0, {{1, {1}}}}, {1, {{1, {4}}}}};  // the parameter never comes
    ArgumentType2 req = panel::parameter_handshake(port, clock, kSetVariable);
    EXPECT_FALSE(req.handle);
    // One pause of 10 ms, no other sleep: the wait for the bytes spins.
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>{panel::kParameterPause});
    ASSERT_EQ(port.writes.size(), 4u);
    const long waited = (port.write_times[3] - port.write_times[2]).count();
    constexpr long kWindowUs = (kParameterPauseMs + kParameterWaitMs) * 1000;
    EXPECT_GE(waited, kWindowUs);
    EXPECT_LE(waited, kWindowUs + 300);
}

TEST(ParameterHandshake, FailuresYieldNoBytes) {
    struct Row {
        const char* name;
        int fail_writes_from;
        bool fail_bulk_read;
        size_t frames;
        std::vector<std::string> lines;
    };
    const std::vector<Row> rows = {
        {"closed before the acknowledgement", 0, false, 0, {}},
        {"closed before the echo", 1, false, 1, {"ID 3"}},
        {"closed before the size acknowledgement", 2, false, 2, {"ID 3", "DATASIZE 4"}},
        {"closed before the final acknowledgement",
         3,
         false,
         3,
         {"ID 3", "DATASIZE 4", "PARAMETER 1"}},
        {"bytes unreadable",
         -1,
         true,
         4,
         {"ID 3", "DATASIZE 4", "Exception when Reading byte array from serialport"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConsoleLines lines(true);
        ScriptedClock clock(kLook);
        ScriptedPort port(clock);
        port.fail_writes_from = r.fail_writes_from;
        port.fail_bulk_read = r.fail_bulk_read;
        port.replies = {{0, {{1, {3}}}}, {1, {{1, {4}}}}, {2, {{1, {0, 0, 0x80, 0x3F}}}}};
        ArgumentType2 req = panel::parameter_handshake(port, clock, kEventWithParameter);
        EXPECT_FALSE(req.handle);
        EXPECT_EQ(req.size, 0);
        EXPECT_EQ(port.writes.size(), r.frames);
        if (r.fail_bulk_read) {
            EXPECT_EQ(port.writes.back(), (Bytes{0, 0}));
        }
        EXPECT_EQ(lines.lines(), r.lines);
    }
}

}  // namespace
