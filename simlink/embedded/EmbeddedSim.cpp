#include "simlink/embedded/EmbeddedSim.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace simlink {

void EmbeddedSim::make_tables() {
    Aircraft::find_variable("");
    Aircraft::knows_event("");
}

EmbeddedSim::EmbeddedSim(double frames_per_second)
    : frame_seconds_(1.0 / (frames_per_second > 0 ? frames_per_second : 30)) {}

EmbeddedSim::~EmbeddedSim() {
    stop();
}

bool EmbeddedSim::start(MessageSink& sink) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        sink_ = &sink;
    }
    std::lock_guard<std::mutex> c(control_mutex_);
    started_ = true;
    if (!stepped_)
        start_thread();
    return true;
}

void EmbeddedSim::stop() {
    {
        std::lock_guard<std::mutex> c(control_mutex_);
        started_ = false;
        stop_thread();
    }
    // A stepped frame on another thread may still be handing over its messages.
    std::unique_lock<std::mutex> g(mutex_);
    sink_ = nullptr;
    idle_.wait(g, [this] { return delivering_ == 0; });
}

void EmbeddedSim::start_thread() {
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> w(wake_mutex_);
        quit_ = false;
    }
    thread_ = std::thread([this] { frame_loop(); });
}

void EmbeddedSim::stop_thread() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> w(wake_mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void EmbeddedSim::frame_loop() {
    using clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frame_seconds_));
    auto next = clock::now();
    for (;;) {
        run_frame();
        next += period;
        const auto now = clock::now();
        // After a long stall (a debugger, a loaded machine) carry on from now instead of
        // running the missed frames in a burst.
        if (next < now - std::chrono::seconds(1))
            next = now;
        std::unique_lock<std::mutex> w(wake_mutex_);
        if (wake_.wait_until(w, next, [this] { return quit_; }))
            return;
    }
}

void EmbeddedSim::set_stepped(bool stepped) {
    std::lock_guard<std::mutex> c(control_mutex_);
    stepped_ = stepped;
    if (stepped)
        stop_thread();
    else if (started_)
        start_thread();
}

void EmbeddedSim::run_frames(int n) {
    for (int i = 0; i < n; ++i)
        run_frame();
}

uint64_t EmbeddedSim::frames() const {
    std::lock_guard<std::mutex> g(mutex_);
    return frames_;
}

void EmbeddedSim::run_frame() {
    std::vector<std::vector<unsigned char>> out;
    MessageSink* sink;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (!sink_)
            return;
        aircraft_.step(frame_seconds_);
        ++frames_;
        collect(out);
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

HRESULT EmbeddedSim::request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                                  DWORD flags) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.request(request, define, object, period, flags);
    return S_OK;
}

HRESULT EmbeddedSim::set_data(DWORD define, DWORD, const unsigned char* data, size_t size) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.set_values(define, data, size,
                     [&](const auto& e, double v) { aircraft_.write(e.binding, v); });
    return S_OK;
}

HRESULT EmbeddedSim::map_event(DWORD client_event, std::string_view name) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.map_event(client_event, std::string(name));
    return S_OK;
}

HRESULT EmbeddedSim::transmit_event(DWORD, DWORD client_event, DWORD data) {
    std::lock_guard<std::mutex> g(mutex_);
    if (const std::string* name = book_.event(client_event))
        aircraft_.fire(*name, data);
    return S_OK;
}

size_t EmbeddedSim::definition_size(DWORD define) const {
    std::lock_guard<std::mutex> g(mutex_);
    return book_.definition_size(define);
}

std::string EmbeddedSim::event_name(DWORD client_event) const {
    std::lock_guard<std::mutex> g(mutex_);
    const std::string* name = book_.event(client_event);
    return name ? *name : std::string();
}

double EmbeddedSim::read(std::string_view name, std::string_view unit) const {
    std::lock_guard<std::mutex> g(mutex_);
    return aircraft_.read(name, unit);
}

void EmbeddedSim::write(std::string_view name, std::string_view unit, double value) {
    std::lock_guard<std::mutex> g(mutex_);
    aircraft_.write(name, unit, value);
}

}  // namespace simlink
