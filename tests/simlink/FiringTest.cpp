// Firing events and setting settable variables, as the embedded simulator's call log sees them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "RecordsSupport.h"
#include "simlink/Dispatch.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"

namespace {

using rectest::args_of;
using rectest::hex_bytes;
using simlink::testing::Call;

// Each test opens a session on a counting target, turns stepped mode on, empties both request
// registries and the call log, and records calls; TearDown resets the test hooks.
class FiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        rectest::open_session(&target_);
        simlink::testing::set_stepped(true);
        // Clearing the registries makes ids count from 0 in every test, which the ids in log lines
        // and in RegistrationHappensAtConstruction depend on.
        SimEventRequest::clear();
        SimVarSet::clear();
        simlink::testing::clear_calls();
        simlink::testing::record_calls(true);
    }
    void TearDown() override { simlink::testing::reset(); }

    // The data words of every event sent so far.
    static std::vector<uint32_t> sent_words() {
        std::vector<uint32_t> out;
        // Argument 2 of each logged transmit call is the data word, held as text, so it is parsed
        // back into an unsigned 32-bit value.
        for (const auto& a : args_of("SimConnect_TransmitClientEvent"))
            out.push_back(static_cast<uint32_t>(std::stoul(a.at(2))));
        return out;
    }

    // An event record at position 4 of its list, registered as client event 17.
    static std::unique_ptr<SimEventRequest> event_at_4(int param_type) {
        // Four temporaries register and are destroyed first, so the returned record is the fifth,
        // with id 4, as the "COM_RADIO_SET 4" log lines show.
        for (int i = 0; i < 4; ++i)
            SimEventRequest("FILLER", i, 0);
        return std::make_unique<SimEventRequest>("COM_RADIO_SET", param_type, 17, 3);
    }

    rectest::CountingTarget target_;
    // The log lines written during the test, cleared wherever a check must see only one call's
    // output.
    rectest::Lines lines_;
};

struct BcdCase {
    float in;
    int32_t out;
    const char* shown;  // the value as the "idec " line writes it
};

// A value with a fraction is taken in hundredths and packed digit by digit, so 122.8 becomes 12280
// and then 0x12280; 1234.5 gives 123450, which wraps to 57914 and packs to 0x57914, that is
// 358676.
const BcdCase kBcdTable[] = {
    {122.8f, 0x12280, "122.8"},
    {118.5f, 0x11850, "118.5"},
    {118.05f, 0x11805, "118.05"},    // 5 hundredths sit in the last two digits
    {124.85f, 0x12485, "124.85"},    // held as 124.8499985: still 85 hundredths
    {108.1f, 0x10810, "108.1"},      // held as 108.0999985
    {119.025f, 0x11902, "119.025"},  // the third decimal is dropped
    {136.975f, 0x13697, "136.975"},
    {7000.0f, 0x7000, "7000"},     // a whole number stays whole: transponder codes
    {11805.0f, 0x11805, "11805"},  // a frequency in hundredths, whatever its digits
    {11800.0f, 0x11800, "11800"},
    {118.0f, 0x118, "118"},       // whole MHz cannot be told from a code: send 11800 or 118.00
    {1234.5f, 358676, "1234.5"},  // 123450 wraps to 57914 before packing
    {0.0f, 0, "0"},
    {99.99f, 0x9999, "99.99"},     // held as 99.9899979
    {655.35f, 0x65535, "655.35"},  // the largest combined number that does not wrap
    {655.36f, 0, "655.36"},        // 65536 wraps to 0
    {0.5f, 0x50, "0.5"},
    {0.05f, 0x5, "0.05"},
    {25.0f, 0x25, "25"},
};

TEST_F(FiringTest, Dec2bcdTableAndItsTwoIdecLines) {
    for (const auto& c : kBcdTable) {
        lines_.clear();
        // dec2bcd itself writes two identical "idec" lines with the input as console text;
        // clearing lines_ on each row checks every row alone.
        EXPECT_EQ(SimEventRequest::dec2bcd(c.in), c.out) << c.in;
        const std::string idec = std::string("idec ") + c.shown;
        EXPECT_EQ(lines_.all(), (std::vector<std::string>{idec, idec}));
    }
}

TEST_F(FiringTest, BcdEventsSendThePackedWord) {
    // The event uses param type 1, so every table value goes out as dec2bcd's packed word, in
    // table order.
    auto ev = event_at_4(1);
    for (const auto& c : kBcdTable)
        ev->fire(c.in);
    const auto words = sent_words();
    ASSERT_EQ(words.size(), std::size(kBcdTable));
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i], static_cast<uint32_t>(kBcdTable[i].out)) << kBcdTable[i].in;
}

TEST_F(FiringTest, TransmitCarriesObjectEventGroupAndFlags) {
    auto ev = event_at_4(1);
    ev->fire(122.8f);
    const auto calls = simlink::testing::calls_of("SimConnect_TransmitClientEvent");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].empty_handle);
    // 17 is the client event from event_at_4, and 74368 is 0x12280, the packed 122.8.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"0", "17", "74368", "1", "16"}));
    // The "Firing" line is written before dec2bcd's two "idec" lines.
    EXPECT_EQ(lines_.all(), (std::vector<std::string>{"Firing SimEvent COM_RADIO_SET 4 --> 122.8",
                                                      "idec 122.8", "idec 122.8"}));
}

// Construction registers the request and maps its client event to the name at once; the
// three-argument form accepts no parameters and reports param type 0.
TEST_F(FiringTest, RegistrationHappensAtConstruction) {
    SimEventRequest plain("AP_MASTER", 12, 2);
    SimEventRequest with_param("HEADING_BUG_SET", 2, 40, 2);
    EXPECT_EQ(plain.id, 0);
    EXPECT_EQ(with_param.id, 1);
    EXPECT_FALSE(plain.accepts_params);
    EXPECT_EQ(plain.param_type, 0);
    EXPECT_TRUE(with_param.accepts_params);
    EXPECT_EQ(with_param.param_type, 2);
    EXPECT_EQ(
        args_of("SimConnect_MapClientEventToSimEvent"),
        (std::vector<std::vector<std::string>>{{"12", "AP_MASTER"}, {"40", "HEADING_BUG_SET"}}));
    // clear restarts the id count at 0.
    SimEventRequest::clear();
    EXPECT_EQ(SimEventRequest("AP_MASTER", 12, 2).id, 0);
}

struct WordCase {
    int param_type;
    float value;
    uint32_t word;
};

TEST_F(FiringTest, DataWordIsTheValueTruncatedTowardZero) {
    const float inf = std::numeric_limits<float>::infinity();
    // Negative values wrap as the two's complement of the truncated integer, values above the
    // unsigned range saturate to 0xFFFFFFFF, large negatives give 0x80000000, and NaN gives 0.
    const WordCase cases[] = {
        {0, 3.9f, 3},
        {2, 3.9f, 3},
        {0, 0.0f, 0},
        {0, -0.0f, 0},
        {0, 0.99f, 0},
        {0, -0.99f, 0},
        {0, -5.7f, 0xFFFFFFFBu},  // -5 as its two's complement
        {0, -1.0f, 0xFFFFFFFFu},
        {0, 3.0e9f, 3000000000u},
        {0, 1.0e10f, 0xFFFFFFFFu},  // saturates
        {0, inf, 0xFFFFFFFFu},
        {0, -1.0e10f, 0x80000000u},
        {0, -inf, 0x80000000u},
        {0, std::nanf(""), 0},
        {1, -122.8f, 74368},  // packed from the magnitude: the packed form has no sign
        {1, std::nanf(""), 0},
        {1, 1.0e10f, 0x65535},  // whole part saturated: a word of no use, but no failure
    };
    for (const auto& c : cases) {
        simlink::testing::clear_calls();
        // Each row uses a fresh request and a cleared call log, so exactly one word must be sent.
        SimEventRequest ev("E", c.param_type, 5, 0);
        ev.fire(c.value);
        EXPECT_EQ(sent_words(), std::vector<uint32_t>{c.word})
            << "param " << c.param_type << " value " << c.value;
    }
}

TEST_F(FiringTest, PlainFireSendsZeroAndFireOfZeroShowsTheValue) {
    auto ev = event_at_4(0);
    lines_.clear();
    // Both calls send the word 0, so only the log tells fire() and fire(0.0f) apart.
    ev->fire();
    ev->fire(0.0f);
    EXPECT_EQ(sent_words(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(lines_.all(), (std::vector<std::string>{"Firing SimEvent COM_RADIO_SET 4",
                                                      "Firing SimEvent COM_RADIO_SET 4 --> 0"}));
}

TEST_F(FiringTest, PanelBlockWritesBeforeAndAfter) {
    const uint8_t block[4] = {0x9A, 0x99, 0xF5, 0x42};  // 122.8f, low byte first
    // Asserting the bit pattern checks that the block's four bytes are 122.8f on this platform
    // before any result depends on it.
    ASSERT_EQ(std::bit_cast<float>(0x42F5999Au), 122.8f);

    auto bcd = event_at_4(1);
    lines_.clear();
    bcd->fire(block, 4);
    // With a block, the log gains a "Before" line with the float and an "After" line with the word
    // sent, 74368 for the BCD event.
    EXPECT_EQ(lines_.all(), (std::vector<std::string>{"Firing SimEvent COM_RADIO_SET 4 --> 122.8",
                                                      "Before -> 122.8", "idec 122.8", "idec 122.8",
                                                      "After -> 74368"}));

    // Five requests exist by now, so this one has id 5.
    SimEventRequest plain("AP_ALT_VAR_SET_ENGLISH", 0, 9, 2);
    lines_.clear();
    plain.fire(block, 20);  // the size plays no part beyond the first 4 bytes
    // For the plain event "After" still shows 122.8, but the word sent is truncated to 122.
    EXPECT_EQ(lines_.all(),
              (std::vector<std::string>{"Firing SimEvent AP_ALT_VAR_SET_ENGLISH 5 --> 122.8",
                                        "Before -> 122.8", "After -> 122.8"}));
    EXPECT_EQ(sent_words(), (std::vector<uint32_t>{74368, 122}));
}

TEST_F(FiringTest, ShortBlocksReadMissingBytesAsZeroAndNothingBeyond) {
    // Missing bytes read as zero and bytes go in low first: {0x00, 0x80} is the bit pattern
    // 0x8000, a tiny float that truncates to 0; only the full block for 1.0 sends 1.
    SimEventRequest ev("E", 0, 5, 0);
    // Each block sits in a heap allocation of exactly its size, so a read past it is caught.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t bits;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x42}, 0x42},
        {{0x00, 0x80}, 0x8000},
        {{0x00, 0x00, 0xC0}, 0x00C00000},
        {{0x00, 0x00, 0x80, 0x3F}, 0x3F800000},  // 1.0
    };
    for (const auto& c : cases) {
        lines_.clear();
        simlink::testing::clear_calls();
        auto block = std::make_unique<uint8_t[]>(c.bytes.size());
        std::copy(c.bytes.begin(), c.bytes.end(), block.get());
        const auto size = static_cast<uint8_t>(c.bytes.size());
        // An empty block is passed as a null pointer with size 0.
        ev.fire(c.bytes.empty() ? nullptr : block.get(), size);
        // The expected text comes from console::text on the same float, so tiny values need no
        // hand-written form.
        const std::string v = console::text(std::bit_cast<float>(c.bits));
        EXPECT_EQ(lines_.all()[0], "Firing SimEvent E 0 --> " + v);
        EXPECT_EQ(sent_words(), std::vector<uint32_t>{c.bits == 0x3F800000 ? 1u : 0u});

        // The variable set must pass the block on as given: its size as argument 4 and its exact
        // bytes as argument 5, unpadded.
        SimVarSet set(12, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent");
        lines_.clear();
        simlink::testing::clear_calls();
        set.fire(c.bytes.empty() ? nullptr : block.get(), size);
        EXPECT_EQ(lines_.all()[0],
                  "Firing SimVarSet GENERAL ENG THROTTLE LEVER POSITION:1 12 --> " + v);
        const auto sets = simlink::testing::calls_of("SimConnect_SetDataOnSimObject");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].args.at(4), std::to_string(c.bytes.size()));
        if (!c.bytes.empty()) {
            EXPECT_EQ(hex_bytes(sets[0].args.at(5)), c.bytes);
        }
    }
}

TEST_F(FiringTest, SettableFireSendsFourBytesToItsDefinition) {
    SimVarSet::clear();
    // SimVarSet ids count from 0 on their own; b keeps its definition 12 as def_ID.
    SimVarSet a(3, "A", "u"), b(12, "AUTOPILOT ALTITUDE LOCK VAR", "feet");
    EXPECT_EQ(a.id, 0);
    EXPECT_EQ(b.id, 1);
    EXPECT_EQ(b.def_ID, 12);
    b.fire(1.0f);
    EXPECT_EQ(lines_.all(),
              (std::vector<std::string>{"Firing SimVarSet AUTOPILOT ALTITUDE LOCK VAR 12 --> 1"}));
    const auto sets = simlink::testing::calls_of("SimConnect_SetDataOnSimObject");
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].args.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(sets[0].args.begin(), sets[0].args.begin() + 5),
              (std::vector<std::string>{"62", "0", "0", "0", "4"}));
    // fire(1.0f) sends the four bytes of the float 1.0, low byte first, with size 4.
    EXPECT_EQ(hex_bytes(sets[0].args[5]), (std::vector<uint8_t>{0x00, 0x00, 0x80, 0x3F}));
}

TEST_F(FiringTest, EightBytePanelBlockGoesOutWithSizeEight) {
    SimVarSet v(7, "KOHLSMAN SETTING HG", "inHg");
    const std::vector<uint8_t> block = {0x00, 0x00, 0xF0, 0x41, 1, 2, 3, 4};  // 30.0f, then more
    // A block longer than four bytes goes out whole with size 8, while the log shows only the
    // float from its first four bytes, 30.
    v.fire(block.data(), 8);
    const auto sets = simlink::testing::calls_of("SimConnect_SetDataOnSimObject");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].args.at(0), "57");
    EXPECT_EQ(sets[0].args.at(4), "8");
    EXPECT_EQ(hex_bytes(sets[0].args.at(5)), block);
    EXPECT_EQ(lines_.all().at(0), "Firing SimVarSet KOHLSMAN SETTING HG 7 --> 30");
}

TEST_F(FiringTest, RefusedCallsWriteTheFailureLine) {
    // With every transmit and set call refused, each fire writes its normal lines and then one
    // FAILED line; for a block that line follows "Before" and "After".
    simlink::testing::fail_when([](const Call& c) {
        return c.fn == "SimConnect_TransmitClientEvent" || c.fn == "SimConnect_SetDataOnSimObject";
    });
    auto ev = event_at_4(0);
    SimVarSet set(12, "ELEVATOR TRIM POSITION", "radians");
    const uint8_t block[4] = {0, 0, 0x80, 0x3F};
    lines_.clear();
    ev->fire();
    ev->fire(2.0f);
    ev->fire(block, 4);
    set.fire(0.5f);
    set.fire(block, 4);
    const auto l = lines_.all();
    // The event's failure names its id 4, the variable set's names its definition 12.
    const std::vector<std::string> expect = {
        "Firing SimEvent COM_RADIO_SET 4",
        "SimEvent FAILED at id: 4 -> COM_RADIO_SET",
        "Firing SimEvent COM_RADIO_SET 4 --> 2",
        "SimEvent FAILED at id: 4 -> COM_RADIO_SET",
        "Firing SimEvent COM_RADIO_SET 4 --> 1",
        "Before -> 1",
        "After -> 1",
        "SimEvent FAILED at id: 4 -> COM_RADIO_SET",
        "Firing SimVarSet ELEVATOR TRIM POSITION 12 --> 0.5",
        "SimVarSet FAILED at id: 12 -> ELEVATOR TRIM POSITION",
        "Firing SimVarSet ELEVATOR TRIM POSITION 12 --> 1",
        "SimVarSet FAILED at id: 12 -> ELEVATOR TRIM POSITION",
    };
    EXPECT_EQ(l, expect);
}

TEST_F(FiringTest, WithoutASessionTheCallsCarryTheEmptyHandle) {
    // After reset and with hSimConnect null, the calls are still made and recorded, each flagged
    // as carrying the empty handle.
    simlink::testing::reset();
    simlink::testing::record_calls(true);
    hSimConnect = nullptr;
    SimEventRequest ev("E", 0, 5, 0);
    ev.fire(3.0f);
    const auto calls = simlink::testing::calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& c : calls)
        EXPECT_TRUE(c.empty_handle) << c.fn;
}

// Grid buttons fire on the window thread, the workers fire from their own threads, and the
// dispatch writes the buffer meanwhile.
TEST_F(FiringTest, ConcurrentFiringWhileTheDispatchRuns) {
    // Console echo is off while the threads run and is switched back on before the checks.
    console::set_stdout_enabled(false);
    SimEventRequest bcd("COM_STBY_RADIO_SET", 1, 20, 3);
    SimEventRequest plain("TOGGLE_NAV_LIGHTS", 21, 0);
    SimVarSet set(4, "LIGHT PANEL", "percent");
    SimConnectVars::clear();
    // The buffer counter is set to 2 alongside the two-value message the dispatcher injects, and
    // dvalue[0] must end up 122.8.
    SimConnectVars::buffer_counter = 2;
    constexpr int kEach = 300;
    std::atomic<bool> stop{false};
    std::thread dispatcher([&] {
        auto m = rectest::data_message(0, {122.8, 7.5});
        // The same message is injected and dispatched up to 20000 times; stop, set once the firing
        // threads have joined, ends the loop early.
        for (int i = 0; i < 20000 && !stop; ++i) {
            simlink::testing::inject_message(m);
            SimConnect_CallDispatch(hSimConnect, MyDispatchProcRD, nullptr);
        }
    });
    const uint8_t block[4] = {0x9A, 0x99, 0xF5, 0x42};
    std::vector<std::thread> firing;
    firing.emplace_back([&] {
        for (int i = 0; i < kEach; ++i)
            bcd.fire(block, 4);
    });
    firing.emplace_back([&] {
        for (int i = 0; i < kEach; ++i)
            bcd.fire(118.05f);
    });
    firing.emplace_back([&] {
        for (int i = 0; i < kEach; ++i)
            plain.fire();
    });
    firing.emplace_back([&] {
        for (int i = 0; i < kEach; ++i)
            set.fire(block, 4);
    });
    for (auto& t : firing)
        t.join();
    stop = true;
    dispatcher.join();
    console::set_stdout_enabled(true);

    int bcd_words = 0, other = 0;
    // The two BCD threads send 0x12280 or 0x11805, 600 words in all, and the toggle thread sends 0
    // 300 times; the set thread makes no transmit calls and is counted through its own call log.
    for (uint32_t w : sent_words()) {
        if (w == 0x12280 || w == 0x11805)
            ++bcd_words;
        else if (w == 0)
            ++other;
    }
    EXPECT_EQ(bcd_words, 2 * kEach);
    EXPECT_EQ(other, kEach);
    EXPECT_EQ(simlink::testing::calls_of("SimConnect_SetDataOnSimObject").size(),
              static_cast<size_t>(kEach));
    for (const auto& l : lines_.all())
        ASSERT_FALSE(l.empty());
    EXPECT_EQ(SimConnectVars::dvalue[0], 122.8);
}

}  // namespace
