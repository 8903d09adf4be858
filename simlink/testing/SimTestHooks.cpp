#include "simlink/testing/SimTestHooks.h"

#include <atomic>
#include <utility>

#include "simlink/Connection.h"
#include "simlink/Handles.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/embedded/EmbeddedSim.h"

namespace simlink::testing {

namespace {

// Whether the embedded simulators made from now on run their frames only when a test steps them.
std::atomic<bool> stepped_sessions{false};

std::unique_ptr<SimBackend> make_embedded(const SimulatorSettings& settings) {
    auto sim = std::make_unique<EmbeddedSim>(settings.frame_rate);
    sim->set_stepped(stepped_sessions.load());
    return sim;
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
        r.refuse_open = false;
        r.fail.reset();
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
    client::recording().store(on);
}

void refuse_open(bool refuse) {
    std::lock_guard<std::mutex> g(client::registry_mutex());
    client::registry().refuse_open = refuse;
}

void fail_when(std::function<bool(const Call&)> pred) {
    std::lock_guard<std::mutex> g(client::registry_mutex());
    client::registry().fail =
        pred ? std::make_shared<const client::FailRule>(std::move(pred)) : nullptr;
}

std::vector<Call> calls() {
    std::lock_guard<std::mutex> g(client::log_mutex());
    return client::call_log();
}

std::vector<Call> calls_of(const std::string& fn) {
    std::vector<Call> out;
    std::lock_guard<std::mutex> g(client::log_mutex());
    for (const Call& c : client::call_log())
        if (c.fn == fn)
            out.push_back(c);
    return out;
}

void clear_calls() {
    std::lock_guard<std::mutex> g(client::log_mutex());
    client::call_log().clear();
}

void inject_message(const std::vector<unsigned char>& bytes) {
    if (auto s = client::current_connection())
        s->deliver(bytes);
}

void set_stepped(bool stepped) {
    install_backend_maker(Simulator::Embedded, make_embedded);
    stepped_sessions.store(stepped);
    if (auto* e = embedded(client::current_connection()))
        e->set_stepped(stepped);
}

void step_frames(int n) {
    auto s = client::current_connection();
    if (auto* e = embedded(s))
        e->run_frames(n);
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
