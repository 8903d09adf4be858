#include "simlink/testing/SimTestHooks.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "simlink/CallObserver.h"
#include "simlink/Connection.h"
#include "simlink/Handles.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/embedded/EmbeddedSim.h"

namespace simlink::testing {

namespace {

// Whether the embedded simulators made from now on run their frames only when a test steps them.
std::atomic<bool> stepped_sessions{false};

// Frames run only when a test steps them, on the test's thread, and the aircraft stands still in
// between, so a test counts exactly which frame sent what.
class SteppedFrames final : public FrameDriver {
public:
    bool keeps_time() const override { return false; }
    void start(EmbeddedSim&) override {}
    void stop() override {}
    void want_frames(bool) override {}
};

std::unique_ptr<SimBackend> make_embedded(const SimulatorSettings& settings) {
    auto sim = std::make_unique<EmbeddedSim>(settings.frame_rate);
    if (stepped_sessions.load())
        sim->set_frame_driver(std::make_unique<SteppedFrames>());
    return sim;
}

// The log keeps the latest calls: once it holds this many, the older half goes. Enough for
// any test between two clear_calls(), and a few megabytes at most in a long run.
constexpr size_t kMaxLoggedCalls = 20000;

std::string flt(double v) {
    std::string s = std::to_string(v);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string ptr(const void* p) {
    if (!p)
        return "0";
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

std::string hex_bytes(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::string s;
    s.reserve(n * 3);
    char b[4];
    for (size_t i = 0; p && i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

std::string text_of(const CallArg& a) {
    switch (a.kind) {
        case CallArg::Kind::Number:
            return std::to_string(a.number);
        case CallArg::Kind::Real:
            return flt(a.real);
        case CallArg::Kind::Text:
            return a.data ? static_cast<const char*>(a.data) : "";
        case CallArg::Kind::Pointer:
            return ptr(a.data);
        case CallArg::Kind::Bytes:
            return hex_bytes(a.data, a.size);
    }
    return {};
}

using FailRule = std::function<bool(const Call&)>;

// Records the calls while recording is on, and refuses those the fault rule or refuse_open
// name. The rule runs with no lock held, so it may itself look at the log or the simulator.
class Recorder final : public CallObserver {
public:
    HRESULT observe(const char* fn, bool empty_handle, std::span<const CallArg> args,
                    CallBody& body) override {
        std::shared_ptr<const FailRule> rule;
        bool refuse;
        {
            std::lock_guard<std::mutex> g(mutex_);
            rule = fail_;
            refuse = refuse_open_ && std::string_view(fn) == "SimConnect_Open";
        }
        const bool log = recording.load();
        Call c;
        if (rule || log) {
            c.fn = fn;
            c.empty_handle = empty_handle;
            for (const CallArg& a : args)
                c.args.push_back(text_of(a));
        }
        const HRESULT r = (rule && (*rule)(c)) || refuse ? E_FAIL : body.run();
        if (log && recording.load()) {
            c.result = r;
            std::lock_guard<std::mutex> g(mutex_);
            if (log_.size() >= kMaxLoggedCalls)
                log_.erase(log_.begin(), log_.begin() + log_.size() / 2);
            log_.push_back(std::move(c));
        }
        return r;
    }

    std::atomic<bool> recording{false};
    std::mutex mutex_;  // guards the fields below
    std::shared_ptr<const FailRule> fail_;
    bool refuse_open_ = false;
    std::vector<Call> log_;
};

// Installed at the first hook a test calls; the program never installs one.
Recorder& recorder() {
    static Recorder* r = [] {
        static Recorder made;
        set_call_observer(&made);
        return &made;
    }();
    return *r;
}

// The embedded simulator behind the open session; null for another simulator or none.
EmbeddedSim* embedded(const std::shared_ptr<client::Connection>& s) {
    return s ? dynamic_cast<EmbeddedSim*>(&s->backend()) : nullptr;
}

}  // namespace

void reset() {
    std::shared_ptr<client::Connection> old;
    {
        std::lock_guard<std::mutex> g(client::registry_mutex());
        client::Registry& r = client::registry();
        old = std::exchange(r.connection, nullptr);
        r.handle = nullptr;
    }
    {
        std::lock_guard<std::mutex> g(recorder().mutex_);
        recorder().refuse_open_ = false;
        recorder().fail_.reset();
    }
    stepped_sessions.store(false);
    if (old)
        old->close();
    // The program opens its session once and never ends it; only tests come back here, with
    // no other thread using the handle.
    hSimConnect = nullptr;
    record_calls(false);
    clear_calls();
}

void record_calls(bool on) {
    recorder().recording.store(on);
}

void refuse_open(bool refuse) {
    std::lock_guard<std::mutex> g(recorder().mutex_);
    recorder().refuse_open_ = refuse;
}

void fail_when(std::function<bool(const Call&)> pred) {
    std::lock_guard<std::mutex> g(recorder().mutex_);
    recorder().fail_ = pred ? std::make_shared<const FailRule>(std::move(pred)) : nullptr;
}

std::vector<Call> calls() {
    std::lock_guard<std::mutex> g(recorder().mutex_);
    return recorder().log_;
}

std::vector<Call> calls_of(const std::string& fn) {
    std::vector<Call> out;
    std::lock_guard<std::mutex> g(recorder().mutex_);
    for (const Call& c : recorder().log_)
        if (c.fn == fn)
            out.push_back(c);
    return out;
}

void clear_calls() {
    std::lock_guard<std::mutex> g(recorder().mutex_);
    recorder().log_.clear();
}

void inject_message(const std::vector<unsigned char>& bytes) {
    if (auto s = client::current_connection())
        s->deliver(bytes);
}

void set_stepped(bool stepped) {
    install_backend_maker(Simulator::Embedded, make_embedded);
    stepped_sessions.store(stepped);
    if (auto* e = embedded(client::current_connection()))
        e->set_frame_driver(stepped ? std::make_unique<SteppedFrames>() : nullptr);
}

void step_frames(int n) {
    auto s = client::current_connection();
    if (auto* e = embedded(s))
        for (int i = 0; i < n; ++i)
            e->run_frame();
}

uint64_t frames_run() {
    auto s = client::current_connection();
    auto* e = embedded(s);
    return e ? e->frames() : 0;
}

bool session_open() {
    return client::current_connection() != nullptr;
}

size_t sim_definition_size(DWORD define) {
    auto s = client::current_connection();
    auto* e = embedded(s);
    return e ? e->definition_size(define) : 0;
}

std::string sim_event_name(DWORD client_event) {
    auto s = client::current_connection();
    auto* e = embedded(s);
    return e ? e->event_name(client_event) : std::string();
}

double sim_variable(const std::string& name, const std::string& unit) {
    auto s = client::current_connection();
    auto* e = embedded(s);
    return e ? e->read(name, unit) : 0.0;
}

void set_sim_variable(const std::string& name, const std::string& unit, double value) {
    auto s = client::current_connection();
    if (auto* e = embedded(s))
        e->write(name, unit, value);
}

}  // namespace simlink::testing
