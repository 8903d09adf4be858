// The library's display formatting, input decoding and gauge motion on the PC: the same source
// the boards run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TarnwellDecoders.h"
#include "TarnwellFormat.h"
#include "TarnwellMotion.h"

namespace {

using namespace tarnwell;

// Digits as a display shows them: a point after a digit is written ".".
std::string shown(float value, uint8_t width, uint8_t decimals) {
    char chars[kMaxDigits];
    uint16_t dots = 0;
    formatDigits(value, width, decimals, chars, &dots);
    std::string s;
    for (uint8_t i = 0; i < width; ++i) {
        s += chars[i];
        if (dots & (1u << i))
            s += '.';
    }
    return s;
}

TEST(FirmwareFormat, DigitsAndDecimals) {
    struct Row {
        float value;
        uint8_t width, decimals;
        const char* digits;  // formatDigits, points written in
        const char* text;    // formatText in the same digit count plus a point
    };
    const Row rows[] = {
        {122.8f, 6, 3, "122.800", "122.800"},
        {118.0f, 6, 3, "118.000", "118.000"},
        {snapToStep(122.82f, 0.025f), 6, 3, "122.825", "122.825"},
        {snapToStep(136.97f, 0.025f), 6, 3, "136.975", "136.975"},
        {12500, 5, 0, "12500", "12500"},
        {12500, 8, 0, "   12500", "   12500"},
        {0, 5, 0, "    0", "    0"},
        {0.5f, 4, 3, "0.500", "0.500"},
        {-500, 5, 0, " -500", " -500"},
        {-1500, 5, 0, "-1500", "-1500"},
        {-1.25f, 4, 2, "-1.25", "-1.25"},
        {-0.001f, 3, 2, "0.00", "0.00"},   // no negative zero
        {99.995f, 4, 2, "----", "-----"},  // rounds to 100.00: five digits
        {123456, 5, 0, "-----", "-----"},
        {-10000, 5, 0, "-----", "-----"},
        {29.92f, 4, 2, "29.92", "29.92"},
        {359.6f, 3, 0, "360", "360"},
        {NAN, 4, 0, "----", "----"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.digits);
        EXPECT_EQ(shown(r.value, r.width, r.decimals), r.digits);
        const uint8_t textWidth = static_cast<uint8_t>(r.width + (r.decimals ? 1 : 0));
        std::vector<char> text(textWidth + 1u, 'x');
        formatText(r.value, textWidth, r.decimals, text.data());
        EXPECT_EQ(std::string(text.data()), r.text);
    }
}

TEST(FirmwareFormat, SegmentsRoundTripAndMax7219Order) {
    for (char c : std::string("0123456789- "))
        EXPECT_EQ(characterOf(segmentsOf(c)), c) << c;
    EXPECT_EQ(segmentsOf('8'), 0x7F);
    // MAX7219: point in bit 7, segment a in bit 6 down to g in bit 0.
    EXPECT_EQ(max7219Segments(segmentsOf('1')), 0x30);  // b and c
    EXPECT_EQ(max7219Segments(segmentsOf('-')), 0x01);  // g
    EXPECT_EQ(max7219Segments(segmentsOf('0') | 0x80), 0xFE);
}

// Contact readings (A, B) for `detents` detents of a 4-steps-per-detent encoder resting at
// both-open, each transition followed by `bounce` flips of the contact that just changed.
std::vector<std::pair<bool, bool>> turn(int detents, int bounce) {
    static const bool kA[4] = {false, false, true, true};  // 11 -> 01 -> 00 -> 10 -> 11: A leads
    static const bool kB[4] = {true, false, false, true};
    std::vector<std::pair<bool, bool>> out;
    const int dir = detents > 0 ? 1 : -1;
    int phase = 3;  // at rest: A and B open (high)
    for (int d = 0; d < std::abs(detents) * 4; ++d) {
        const int prev = phase;
        phase = (phase + dir + 4) % 4;
        for (int k = 0; k < bounce; ++k) {
            out.push_back({kA[phase], kB[phase]});
            out.push_back({kA[prev], kB[prev]});
        }
        out.push_back({kA[phase], kB[phase]});
    }
    return out;
}

TEST(FirmwareDecoders, QuadratureCountsDetentsThroughBounce) {
    struct Row {
        int detents, bounce;
        uint8_t perDetent;
        int expected;
    };
    const Row rows[] = {
        {10, 0, 4, 10}, {-10, 0, 4, -10}, {10, 3, 4, 10}, {-7, 5, 4, -7},
        {10, 0, 2, 20}, {-5, 2, 2, -10},  {10, 0, 1, 40}, {3, 2, 1, 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.detents << " detents, bounce " << r.bounce << ", "
                                        << int(r.perDetent) << " per detent");
        QuadratureDecoder q;
        q.begin(true, true);
        int total = 0;
        for (auto [a, b] : turn(r.detents, r.bounce))
            total += q.update(a, b, r.perDetent);
        EXPECT_EQ(total, r.expected);
        EXPECT_EQ(q.jumps, 0);
    }
}

TEST(FirmwareDecoders, SkippedStatesAndHalfDetentsAreResolved) {
    QuadratureDecoder q;
    q.begin(true, true);
    // Readings too slow: every other state seen; the jumps count in the direction last seen.
    const auto readings = turn(6, 0);
    int total = q.update(readings[0].first, readings[0].second, 4);
    for (size_t i = 2; i < readings.size(); i += 2)
        total += q.update(readings[i].first, readings[i].second, 4);
    total += q.update(readings.back().first, readings.back().second, 4);
    EXPECT_EQ(total, 6);
    EXPECT_GT(q.jumps, 0);
    // Half a detent and back: nothing.
    const auto r = turn(1, 0);
    total = q.update(r[0].first, r[0].second, 4) + q.update(r[1].first, r[1].second, 4) +
            q.update(r[0].first, r[0].second, 4) + q.update(true, true, 4);
    EXPECT_EQ(total, 0);
}

TEST(FirmwareDecoders, DebounceAccelerationAndAnalog) {
    Debouncer d;
    // Closes with bounce: changes once, 20 ms after the last bounce.
    const std::vector<std::pair<uint16_t, bool>> bouncing = {
        {0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {23, true}, {24, true}};
    std::vector<uint16_t> changes;
    for (auto [t, c] : bouncing)
        if (d.update(c, t, 20))
            changes.push_back(t);
    EXPECT_EQ(changes, std::vector<uint16_t>{24});
    EXPECT_TRUE(d.state);
    // Across the 16-bit millisecond wrap.
    Debouncer w;
    EXPECT_FALSE(w.update(true, 65530, 20));
    EXPECT_TRUE(w.update(true, 14, 20));

    // A selector turned from 0 to 2: through "between" and a bounce on 1, it settles on 2 once.
    PositionDebouncer p;
    EXPECT_TRUE(p.update(0, 0, 20) == false && p.update(0, 20, 20));
    std::vector<int> positions;
    const std::vector<std::pair<uint16_t, int8_t>> turning = {
        {100, -1}, {103, 1}, {104, -1}, {105, 1},  {110, -1}, {115, 2},
        {116, -1}, {117, 2}, {140, 2},  {141, -1}, {170, -1}};
    for (auto [t, pos] : turning)
        if (p.update(pos, t, 20))
            positions.push_back(p.state);
    EXPECT_EQ(positions, std::vector<int>{2});
    EXPECT_EQ(p.state, 2);  // lifted off between positions: stays where it was

    Acceleration acc;
    EXPECT_FALSE(acc.fast(1, 1000, 50));
    EXPECT_TRUE(acc.fast(1, 1030, 50));
    EXPECT_FALSE(acc.fast(-1, 1040, 50));  // turned back
    EXPECT_FALSE(acc.fast(-1, 1100, 50));

    AnalogTracker a;
    uint16_t v = 0;
    ASSERT_TRUE(a.update(512, 8, &v));
    EXPECT_EQ(v, 512);
    int sent = 0;
    for (int i = 0; i < 100; ++i)  // noise of +-3 counts stays quiet
        sent += a.update(static_cast<uint16_t>(512 + (i % 7) - 3), 8, &v);
    EXPECT_EQ(sent, 0);
    for (int i = 0; i < 20; ++i)
        sent += a.update(1023, 8, &v);
    EXPECT_GE(sent, 2);
    EXPECT_EQ(v, 1023);  // the end is reached exactly
    // Turned back by less than the threshold and left there: sent once it has come to rest.
    sent = 0;
    for (int i = 0; i < 40; ++i)
        sent += a.update(1018, 8, &v);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(v, 1018);
    EXPECT_FLOAT_EQ(mapReading(1023, -1, 1), 1);
    EXPECT_FLOAT_EQ(mapReading(0, -1, 1), -1);
}

TEST(FirmwareMotion, StepperRampsReachesAndReverses) {
    StepperMotion m;
    m.maxSpeed = 600;
    m.minSpeed = 60;
    m.accel = 2400;
    m.target = 500;
    uint32_t now = 0, last = 0;
    uint32_t shortest = ~0u;
    std::vector<uint32_t> intervals;
    int reversals = 0;
    int8_t lastDir = 0;
    for (int i = 0; i < 40000 && (m.position != m.target || m.moving()); ++i) {
        now += 50;
        if (const int8_t s = m.update(now)) {
            if (!intervals.empty() || last != 0)
                intervals.push_back(now - last);
            reversals += lastDir != 0 && s != lastDir;
            lastDir = s;
            last = now;
        }
        if (i == 16000)
            m.target = 200;  // turned back at full speed
    }
    EXPECT_EQ(m.position, 200);
    EXPECT_EQ(reversals, 1);
    for (uint32_t t : intervals)
        shortest = std::min(shortest, t);
    EXPECT_GE(shortest, 1000000u / 600 - 50) << "faster than maxSpeed";
    // Starts slowly: the first step intervals are much longer than at full speed.
    ASSERT_GT(intervals.size(), 10u);
    EXPECT_GT(intervals[0], 3 * shortest);
    // Stops slowly too.
    EXPECT_GT(intervals.back(), 3 * shortest);
}

// From standing, any distance at any top speed: it stops on the target, never past it (a
// needle zeroing against its stop would lose the step it ran past).
TEST(FirmwareMotion, StepperNeverRunsPastATargetItCanStopAt) {
    for (uint16_t top : {120, 300, 600, 900})
        for (int16_t distance : {1, 2, 3, 7, 20, 100, 1004, -1004, -5}) {
            StepperMotion m;
            m.maxSpeed = top;
            m.position = distance;
            m.target = 0;
            int16_t lowest = distance, highest = distance;
            uint32_t now = 0;
            for (int i = 0; i < 200000 && (m.position != 0 || m.moving()); ++i) {
                now += 50;
                m.update(now);
                lowest = std::min(lowest, m.position);
                highest = std::max(highest, m.position);
            }
            EXPECT_EQ(m.position, 0) << top << " " << distance;
            EXPECT_EQ(distance > 0 ? lowest : -highest, 0) << top << " steps/s from " << distance;
        }
}

TEST(FirmwareMotion, RangesAndConditions) {
    EXPECT_FLOAT_EQ(mapClamped(100, 40, 200, 0, 945), 945 * 60 / 160.0f);
    EXPECT_FLOAT_EQ(mapClamped(20, 40, 200, 0, 945), 0);
    EXPECT_FLOAT_EQ(mapClamped(500, 40, 200, 0, 945), 945);
    EXPECT_FLOAT_EQ(mapClamped(0, 0, 3000, 2000, 1000), 2000);  // reversed
    EXPECT_FLOAT_EQ(mapClamped(NAN, 0, 10, 1, 2), 1);
    struct Row {
        Condition c;
        float v;
        bool on;
    };
    const Row rows[] = {
        {{TarnwellWhen::NonZero}, 1, true},
        {{TarnwellWhen::NonZero}, 0, false},
        {{TarnwellWhen::Zero}, 0, true},
        {{TarnwellWhen::Above, 1000}, 1000.5f, true},
        {{TarnwellWhen::Above, 1000}, 1000, false},
        {{TarnwellWhen::Below, 1000}, 999, true},
        {{TarnwellWhen::Between, 10, 20}, 20, true},
        {{TarnwellWhen::Between, 10, 20}, 21, false},
        {{TarnwellWhen::Outside, 10, 20}, 9, true},
        {{TarnwellWhen::Outside, 10, 20}, 15, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.c.holds(r.v), r.on) << static_cast<int>(r.c.when) << " " << r.v;
}

}  // namespace
