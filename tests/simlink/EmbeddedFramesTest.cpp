// When the embedded simulator runs frames on its own thread: only while a request is active,
// the first at once when one arrives; and its aircraft keeps flying in time in between.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "simlink/embedded/EmbeddedSim.h"

using namespace std::chrono_literals;
using simlink::EmbeddedSim;

namespace {

// A fast frame rate, so that a frame thread that runs while idle shows it within the quiet spell.
constexpr double kFramesPerSecond = 200;
constexpr auto kQuietSpell = 100ms;  // 20 frames if they ran

// Notes, for each data message, how many frames the simulator had run when it arrived.
class FrameSink final : public simlink::MessageSink {
public:
    explicit FrameSink(EmbeddedSim& sim) : sim_(sim) {}
    void deliver(std::vector<unsigned char>) override {
        const uint64_t frames = sim_.frames();  // on the frame thread, between frames
        std::lock_guard<std::mutex> g(mutex_);
        at_frame_.push_back(frames);
        arrived_.notify_all();
    }
    bool wait_for(size_t n) {
        std::unique_lock<std::mutex> l(mutex_);
        return arrived_.wait_for(l, 10s, [&] { return at_frame_.size() >= n; });
    }
    std::vector<uint64_t> at_frame() {
        std::lock_guard<std::mutex> g(mutex_);
        return at_frame_;
    }

private:
    EmbeddedSim& sim_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<uint64_t> at_frame_;
};

}  // namespace

TEST(EmbeddedFrames, RunOnlyWhileARequestIsActiveAndStartAtOnce) {
    struct Case {
        const char* what;
        DWORD period;
        bool keeps_running;
    };
    const Case cases[] = {
        {"every frame", SIMCONNECT_PERIOD_SIM_FRAME, true},
        {"once", simlink::kPeriodOnce, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmbeddedSim sim(kFramesPerSecond);
        FrameSink sink(sim);
        ASSERT_TRUE(sim.start(sink));
        sim.add_to_definition(0, "ZULU TIME", "seconds", SIMCONNECT_DATATYPE_FLOAT64, 0);
        std::this_thread::sleep_for(kQuietSpell);
        EXPECT_EQ(sim.frames(), 0u) << "frames ran with no request";

        sim.request_data(1, 0, 0, c.period, 0);
        ASSERT_TRUE(sink.wait_for(1));
        EXPECT_EQ(sink.at_frame().front(), 1u) << "the first message came from the first frame";

        if (c.keeps_running) {
            ASSERT_TRUE(sink.wait_for(2)) << "frames went on";
            sim.request_data(1, 0, 0, SIMCONNECT_PERIOD_NEVER, 0);
        }
        // A frame may be under way as the request ends; none starts after it.
        const uint64_t after_end = sim.frames();
        std::this_thread::sleep_for(kQuietSpell);
        EXPECT_LE(sim.frames(), after_end + 1) << "frames ran after the request ended";
        sim.stop();
    }
}

TEST(EmbeddedFrames, TheAircraftFliesOnWhileNoFramesRun) {
    EmbeddedSim sim(kFramesPerSecond);
    FrameSink sink(sim);
    ASSERT_TRUE(sim.start(sink));
    const double before = sim.read("ZULU TIME", "seconds");
    std::this_thread::sleep_for(kQuietSpell);
    const double after = sim.read("ZULU TIME", "seconds");
    EXPECT_EQ(sim.frames(), 0u);
    // At least the quiet spell went by, less the one period a catch-up may leave over.
    EXPECT_GE(after - before, 0.1 - 1 / kFramesPerSecond);
    sim.stop();
}
