#pragma once
// The embedded simulator's own frame driver: a thread that runs a frame every period while a
// request is active, starting at once when one arrives, and sleeps without a timeout otherwise,
// so an idle program is not woken by its simulator.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "simlink/embedded/FrameDriver.h"

namespace simlink {

class FrameThread final : public FrameDriver {
public:
    explicit FrameThread(std::chrono::steady_clock::duration period) : period_(period) {}
    ~FrameThread() override { stop(); }

    bool keeps_time() const override { return true; }
    void start(EmbeddedSim& sim) override;
    void stop() override;
    void want_frames(bool wanted) override;

private:
    void loop(EmbeddedSim& sim);

    const std::chrono::steady_clock::duration period_;
    std::thread thread_;  // started and joined by start() and stop(), never concurrently

    std::mutex mutex_;  // guards the fields below; never held while a frame runs
    std::condition_variable wake_;
    bool wanted_ = false;
    bool quit_ = false;
};

}  // namespace simlink
