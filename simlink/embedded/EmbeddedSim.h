#pragma once
// The simulator built into Tarnwell: one aircraft (simlink/embedded/Aircraft.h) whose frames a
// frame driver runs (simlink/embedded/FrameDriver.h; its own is a thread, FrameThread). Frames run
// only while a request is active; in between the aircraft keeps flying in time, brought up to
// the clock whenever someone asks (a request, set data, an event, a read). Its client book
// (simlink/ClientBook.h) binds each definition entry to an aircraft variable.
//
// Threads and locks: mutex_ guards the aircraft, the client book, sink_ and the driver pointer;
// client calls take it briefly from any thread. A frame takes it to advance the aircraft and
// build the data messages, and hands the messages to the sink after letting it go.
// control_mutex_ serialises starting, stopping and changing the driver; it is taken before
// mutex_, and a driver is started and stopped with mutex_ free.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simlink/ClientBook.h"
#include "simlink/SimBackend.h"
#include "simlink/embedded/Aircraft.h"
#include "simlink/embedded/FrameDriver.h"

namespace simlink {

class EmbeddedSim final : public SimBackend {
public:
    explicit EmbeddedSim(double frames_per_second = 30);
    ~EmbeddedSim() override;

    bool start(MessageSink& sink) override;
    void stop() override;
    HRESULT add_to_definition(DWORD define, std::string_view name, std::string_view unit,
                              DWORD type, float epsilon) override;
    HRESULT clear_definition(DWORD define) override;
    HRESULT request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                         DWORD flags) override;
    HRESULT set_data(DWORD define, DWORD object, const unsigned char* data, size_t size) override;
    HRESULT map_event(DWORD client_event, std::string_view name) override;
    HRESULT transmit_event(DWORD object, DWORD client_event, DWORD data) override;

    // The aircraft's tables, made now so that they outlive a static that stops a simulator
    // when the process ends (statics go in reverse order of their making).
    static void make_tables();

    // Hands the frames to another driver (null: the simulator's own thread). The old driver is
    // stopped first; a started simulator starts the new one.
    void set_frame_driver(std::unique_ptr<FrameDriver> driver);
    // One frame: the aircraft advances (one period, or up to the clock when the driver keeps
    // time) and the due data messages go to the sink. Drivers call it.
    void run_frame();
    uint64_t frames() const;  // frames run since construction

    // What the simulator holds, for tests: entries of a definition, name mapped to an event.
    size_t definition_size(DWORD define) const;
    std::string event_name(DWORD client_event) const;

    double read(std::string_view name, std::string_view unit);
    void write(std::string_view name, std::string_view unit, double value);

private:
    using Clock = std::chrono::steady_clock;
    // mutex_ held for these three.
    void catch_up(Clock::time_point now, bool at_least_one_frame);
    void update_wanted();
    void collect(std::vector<std::vector<unsigned char>>& out);

    const double frame_seconds_;
    const Clock::duration period_;

    mutable std::mutex mutex_;  // guards everything below up to control_mutex_
    std::condition_variable idle_;
    Aircraft aircraft_;
    ClientBook<Aircraft::Binding> book_;
    MessageSink* sink_ = nullptr;
    int delivering_ = 0;  // frames handing messages to sink_ right now
    uint64_t frames_ = 0;
    std::unique_ptr<FrameDriver> driver_;  // replaced under both locks
    bool wanted_ = false;                  // what the driver was last told
    Clock::time_point advanced_to_;        // the clock time the aircraft has flown up to

    std::mutex control_mutex_;  // guards started_; held while the driver starts or stops
    bool started_ = false;
};

}  // namespace simlink
