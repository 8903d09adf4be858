#include "simlink/embedded/FrameThread.h"

#include <pthread.h>

#include "simlink/embedded/EmbeddedSim.h"

namespace simlink {

void FrameThread::start(EmbeddedSim& sim) {
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(mutex_);
        quit_ = false;
    }
    thread_ = std::thread([this, &sim] {
        pthread_setname_np(pthread_self(), "sim frames");  // as tools and profilers list it
        loop(sim);
    });
}

void FrameThread::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FrameThread::want_frames(bool wanted) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (wanted_ == wanted)
            return;
        wanted_ = wanted;
    }
    wake_.notify_all();
}

void FrameThread::loop(EmbeddedSim& sim) {
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> l(mutex_);
    for (;;) {
        // Idle: no timeout, so nothing wakes the process until a request arrives.
        wake_.wait(l, [this] { return quit_ || wanted_; });
        if (quit_)
            return;
        auto next = clock::now();
        while (wanted_) {
            l.unlock();
            sim.run_frame();
            l.lock();
            next += period_;
            const auto now = clock::now();
            // After a long stall (a debugger, a loaded machine) carry on from now instead of
            // running the missed frames in a burst; the aircraft catches up on its own.
            if (next < now - std::chrono::seconds(1))
                next = now;
            if (wake_.wait_until(l, next, [this] { return quit_; }))
                return;
        }
    }
}

}  // namespace simlink
