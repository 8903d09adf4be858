/*
 * Runs the embedded aircraft as a simulator behind a client's definitions, data requests and
 * events, all kept in book_, and moves the aircraft forward in fixed frames. A frame driver calls
 * run_frame; each frame catches the aircraft up to the clock, gathers the messages that are due
 * under mutex_, then hands them to the sink outside that lock. Every client call that reads or
 * changes the aircraft first catches up, so it sees the state of now. control_mutex_ orders start,
 * stop and driver swaps and is always taken before mutex_; delivering_ and idle_ let stop wait out
 * deliveries still in flight.
 */
#include "simlink/embedded/EmbeddedSim.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "simlink/embedded/FrameThread.h"

namespace simlink {

// find_variable("") returns nullptr but builds the variable table on its first call; knows_event
// is called the same way, with an empty name.
void EmbeddedSim::make_tables() {
    Aircraft::find_variable("");
    Aircraft::knows_event("");
}

namespace {

// Catching up after a long quiet spell takes at most this many steps (ten minutes of frames at
// 30 a second); beyond it each step covers more time, so an hour's wait costs no more.
constexpr int64_t kMaxCatchUpSteps = 18000;

}  // namespace

// A non-positive rate falls back to 30 frames a second. period_ is built from frame_seconds_ and
// driver_ from period_, so these members must be declared in that order. advanced_to_ starts now,
// so the first catch_up counts only time since construction.
EmbeddedSim::EmbeddedSim(double frames_per_second)
    : frame_seconds_(1.0 / (frames_per_second > 0 ? frames_per_second : 30)),
      period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(frame_seconds_))),
      driver_(std::make_unique<FrameThread>(period_)),
      advanced_to_(Clock::now()) {}

EmbeddedSim::~EmbeddedSim() {
    stop();
}

// Time up to now is settled before the driver starts. driver->start is called holding only
// control_mutex_; run_frame takes mutex_, never control_mutex_. Always returns true.
bool EmbeddedSim::start(MessageSink& sink) {
    std::lock_guard<std::mutex> c(control_mutex_);
    FrameDriver* driver;
    {
        std::lock_guard<std::mutex> g(mutex_);
        sink_ = &sink;
        catch_up(Clock::now(), false);
        driver = driver_.get();
    }
    started_ = true;
    driver->start(*this);
    return true;
}

// Clearing sink_ makes any later run_frame return at once; the wait then blocks until every
// delivery already taken out of the lock has finished.
void EmbeddedSim::stop() {
    {
        std::lock_guard<std::mutex> c(control_mutex_);
        started_ = false;
        driver_->stop();
    }
    // A frame run by hand on another thread may still be handing over its messages.
    std::unique_lock<std::mutex> g(mutex_);
    sink_ = nullptr;
    idle_.wait(g, [this] { return delivering_ == 0; });
}

// A null driver means the default FrameThread. The old driver is stopped before its time is
// settled, and it is kept in old so it is destroyed only on return, outside mutex_.
void EmbeddedSim::set_frame_driver(std::unique_ptr<FrameDriver> driver) {
    if (!driver)
        driver = std::make_unique<FrameThread>(period_);
    std::lock_guard<std::mutex> c(control_mutex_);
    driver_->stop();
    std::unique_ptr<FrameDriver> old;
    {
        std::lock_guard<std::mutex> g(mutex_);
        catch_up(Clock::now(), false);  // the old driver's time ends here
        old = std::exchange(driver_, std::move(driver));
        // The new driver counts from now; whatever part of a period catch_up left over is dropped.
        advanced_to_ = Clock::now();
        driver_->want_frames(wanted_);
    }
    if (started_)
        driver_->start(*this);
}

uint64_t EmbeddedSim::frames() const {
    std::lock_guard<std::mutex> g(mutex_);
    return frames_;
}

// A driver that does not keep time moves the aircraft only when a frame runs, one frame_seconds_
// each, and client calls do not advance it. Otherwise only whole periods count and advanced_to_
// moves by whole periods, so a remainder carries to the next call. Example at 30 a second after 90
// quiet minutes: n = 162000, steps = 18000, dt = (1/30) × 162000 / 18000 = 0.3 seconds.
void EmbeddedSim::catch_up(Clock::time_point now, bool at_least_one_frame) {
    if (!driver_->keeps_time()) {
        if (at_least_one_frame)
            aircraft_.step(frame_seconds_);
        return;
    }
    int64_t n = now > advanced_to_ ? (now - advanced_to_) / period_ : 0;
    if (at_least_one_frame && n < 1)
        n = 1;  // a frame woken a little early still moves the aircraft one period
    if (n < 1)
        return;
    advanced_to_ += n * period_;
    const int64_t steps = std::min(n, kMaxCatchUpSteps);
    const double dt = frame_seconds_ * static_cast<double>(n) / static_cast<double>(steps);
    for (int64_t i = 0; i < steps; ++i)
        aircraft_.step(dt);
}

// The driver is told only when the state changes, not on every call.
void EmbeddedSim::update_wanted() {
    const bool wanted = book_.has_requests();
    if (wanted != wanted_) {
        wanted_ = wanted;
        driver_->want_frames(wanted);
    }
}

// With no sink nothing runs and frames_ does not count. Delivery happens outside mutex_ because
// that mutex is not recursive: a sink that calls back into these methods would deadlock otherwise.
void EmbeddedSim::run_frame() {
    std::vector<std::vector<unsigned char>> out;
    MessageSink* sink;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!sink_)
            return;
        catch_up(Clock::now(), true);
        ++frames_;
        collect(out);
        update_wanted();  // a request for one message ends with its frame
        // Returning here leaves delivering_ untouched, so stop never waits on a frame with nothing
        // to send.
        if (out.empty())
            return;
        sink = sink_;
        ++delivering_;
    }
    for (auto& m : out)
        sink->deliver(std::move(m));
    std::lock_guard<std::mutex> g(mutex_);
    if (--delivering_ == 0)
        idle_.notify_all();
}

// Per-second requests fall due when frames_ is a multiple of the rounded frame rate; at 30 a
// second that is frames 30, 60, 90 and so on, counted after the increment in run_frame.
void EmbeddedSim::collect(std::vector<std::vector<unsigned char>>& out) {
    const auto frames_a_second = static_cast<uint64_t>(std::lround(1 / frame_seconds_));
    book_.collect(
        [&](const auto& r) {
            return r.period == SIMCONNECT_PERIOD_SIM_FRAME || r.period == kPeriodVisualFrame ||
                   r.period == kPeriodOnce ||
                   (r.period == kPeriodSecond && frames_ % frames_a_second == 0);
        },
        [&](const auto& e) { return aircraft_.read(e.binding); }, out);
}

// Types book_ cannot take fail before anything is recorded. bind touches only the static tables,
// so it runs before the lock; an unknown name is still added and reads as 0.
HRESULT EmbeddedSim::add_to_definition(DWORD define, std::string_view name, std::string_view unit,
                                       DWORD type, float epsilon) {
    if (!book_.takes(type))
        return E_FAIL;
    auto binding = Aircraft::bind(name, unit);
    std::lock_guard<std::mutex> g(mutex_);
    book_.add(define, std::move(binding), type, epsilon);
    return S_OK;
}

HRESULT EmbeddedSim::clear_definition(DWORD define) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.clear(define);
    return S_OK;
}

// Catching up first makes the first reply reflect the state at the moment of the request.
HRESULT EmbeddedSim::request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                                  DWORD flags) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up(Clock::now(), false);
    book_.request(request, define, object, period, flags);
    update_wanted();
    return S_OK;
}

// Each field goes through Aircraft::write, so read-only or unknown fields and non-finite values
// change nothing, yet S_OK is still returned.
HRESULT EmbeddedSim::set_data(DWORD define, DWORD, const unsigned char* data, size_t size) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up(Clock::now(), false);
    book_.set_values(define, data, size,
                     [&](const auto& e, double v) { aircraft_.write(e.binding, v); });
    return S_OK;
}

HRESULT EmbeddedSim::map_event(DWORD client_event, std::string_view name) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.map_event(client_event, std::string(name));
    return S_OK;
}

// Client events that were never mapped are ignored, and the object id is not used.
HRESULT EmbeddedSim::transmit_event(DWORD, DWORD client_event, DWORD data) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up(Clock::now(), false);
    if (const std::string* name = book_.event(client_event))
        aircraft_.fire(*name, data);
    return S_OK;
}

size_t EmbeddedSim::definition_size(DWORD define) const {
    std::lock_guard<std::mutex> g(mutex_);
    return book_.definition_size(define);
}

// An unmapped client event gives an empty name.
std::string EmbeddedSim::event_name(DWORD client_event) const {
    std::lock_guard<std::mutex> g(mutex_);
    const std::string* name = book_.event(client_event);
    return name ? *name : std::string();
}

// Binds by name on each call, after catching the aircraft up to now.
double EmbeddedSim::read(std::string_view name, std::string_view unit) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up(Clock::now(), false);
    return aircraft_.read(name, unit);
}

void EmbeddedSim::write(std::string_view name, std::string_view unit, double value) {
    std::lock_guard<std::mutex> g(mutex_);
    catch_up(Clock::now(), false);
    aircraft_.write(name, unit, value);
}

}  // namespace simlink
