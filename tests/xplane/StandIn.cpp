#include "StandIn.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "simlink/xplane/Packets.h"

namespace xplane_test {

using namespace simlink::xplane;

std::map<std::string, float> cessna_in_the_air() {
    return {
        {"sim/aircraft/view/acf_ICAO[0]", 'C'},
        {"sim/aircraft/view/acf_ICAO[1]", '1'},
        {"sim/aircraft/view/acf_ICAO[2]", '7'},
        {"sim/aircraft/view/acf_ICAO[3]", '2'},
        {"sim/flightmodel/position/elevation", 914.4f},  // 3000 ft
        {"sim/flightmodel/position/true_psi", 90},
        {"sim/flightmodel/position/theta", 2},
        {"sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 105},
        {"sim/cockpit2/radios/actuators/com1_frequency_hz_833", 118000},
        {"sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833", 121500},
        {"sim/cockpit2/radios/actuators/nav1_frequency_hz", 11030},
        {"sim/cockpit2/radios/actuators/transponder_code", 1200},
        {"sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 29.92f},
        {"sim/cockpit2/switches/navigation_lights_on", 1},
        {"sim/cockpit2/switches/beacon_on", 1},
        {"sim/aircraft/engine/acf_num_engines", 1},
    };
}

StandIn::StandIn(int port, double frames_per_second) : port_(port), fps_(frames_per_second) {
    state_ = cessna_in_the_air();
    start();
    thread_ = std::thread([this] { run(); });
}

StandIn::~StandIn() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        quit_ = true;
    }
    thread_.join();
    stop();
}

void StandIn::start() {
    std::lock_guard<std::mutex> g(mutex_);
    if (running_)
        return;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port_));
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    subs_.clear();  // a restarted X-Plane knows no subscription
    running_ = true;
}

void StandIn::stop() {
    std::lock_guard<std::mutex> g(mutex_);
    if (!running_)
        return;
    ::close(fd_);
    fd_ = -1;
    subs_.clear();
    running_ = false;
}

void StandIn::set(const std::string& dataref, float value) {
    std::lock_guard<std::mutex> g(mutex_);
    state_[dataref] = value;
}

float StandIn::get(const std::string& dataref) const {
    std::lock_guard<std::mutex> g(mutex_);
    return value_locked(dataref);
}

float StandIn::value_locked(const std::string& dataref) const {
    auto it = state_.find(dataref);
    return it == state_.end() ? 0 : it->second;  // X-Plane reads an unknown dataref as 0
}

std::vector<std::string> StandIn::log() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
}

void StandIn::clear_log() {
    std::lock_guard<std::mutex> g(mutex_);
    log_.clear();
}

bool StandIn::wait_for_log(const std::string& text, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> g(mutex_);
    return logged_.wait_for(g, limit, [&] {
        for (const std::string& l : log_)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    });
}

size_t StandIn::subscriptions() const {
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    for (const auto& [client, subs] : subs_)
        n += subs.size();
    return n;
}

std::vector<int> StandIn::client_ports() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::vector<int> out;
    for (const auto& [client, subs] : subs_)
        if (!subs.empty())
            out.push_back(ntohs(client.second));
    return out;
}

void StandIn::on_frame(std::function<void(long)> f) {
    std::lock_guard<std::mutex> g(mutex_);
    on_frame_ = std::move(f);
}

// A few of X-Plane's commands, acting on the state as X-Plane does.
void StandIn::command(const std::string& name) {
    auto flip = [&](const char* a, const char* b) { std::swap(state_[a], state_[b]); };
    auto toggle = [&](const char* d) { state_[d] = value_locked(d) != 0 ? 0 : 1; };
    if (name == "sim/radios/com1_standy_flip")
        flip("sim/cockpit2/radios/actuators/com1_frequency_hz_833",
             "sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833");
    else if (name == "sim/lights/nav_lights_toggle")
        toggle("sim/cockpit2/switches/navigation_lights_on");
    else if (name == "sim/lights/nav_lights_on")
        state_["sim/cockpit2/switches/navigation_lights_on"] = 1;
    else if (name == "sim/lights/nav_lights_off")
        state_["sim/cockpit2/switches/navigation_lights_on"] = 0;
    else if (name == "sim/lights/landing_lights_toggle")
        toggle("sim/cockpit2/switches/landing_lights_on");
    else if (name == "sim/transponder/transponder_thousands_up") {
        float& c = state_["sim/cockpit2/radios/actuators/transponder_code"];
        c = static_cast<float>((static_cast<int>(c) / 1000 + 1) % 8 * 1000 +
                               static_cast<int>(c) % 1000);
    }
}

void StandIn::receive() {
    unsigned char buf[2048];
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        const size_t size = static_cast<size_t>(n);
        std::ostringstream line;
        const auto client = std::make_pair(from.sin_addr.s_addr, from.sin_port);
        if (auto r = read_rref_request(buf, size)) {
            line << "RREF " << r->frequency << " " << r->index << " " << r->dataref;
            if (r->frequency <= 0)
                subs_[client].erase(r->index);
            else
                subs_[client][r->index] = Subscription{r->dataref, r->frequency, 0};
        } else if (auto d = read_dref(buf, size)) {
            line << "DREF " << d->value << " " << d->dataref;
            state_[d->dataref] = d->value;
        } else if (auto c = read_cmnd(buf, size)) {
            line << "CMND " << *c;
            command(*c);
        } else {
            line << "?";
        }
        log_.push_back(line.str());
        logged_.notify_all();
    }
}

void StandIn::run() {
    using Clock = std::chrono::steady_clock;
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / fps_));
    auto next = Clock::now() + period;
    std::vector<RrefPair> pairs;
    for (;;) {
        std::function<void(long)> hook;
        {
            std::unique_lock<std::mutex> g(mutex_);
            if (quit_)
                return;
            if (running_) {
                // Read what arrived during the frame (X-Plane reads its port once a frame).
                receive();
                const long frame = frames_.load();
                for (auto& [client, subs] : subs_) {
                    pairs.clear();
                    for (auto& [index, s] : subs) {
                        // A frequency above the frame rate is sent every frame.
                        if (s.due > static_cast<double>(frame))
                            continue;
                        s.due = static_cast<double>(frame) + std::max(1.0, fps_ / s.frequency);
                        pairs.push_back({index, value_locked(s.dataref)});
                    }
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    to.sin_addr.s_addr = client.first;
                    to.sin_port = client.second;
                    for (size_t at = 0; at < pairs.size(); at += kMaxRrefPairs) {
                        const Packet p = rref_reply(pairs.data() + at,
                                                    std::min(kMaxRrefPairs, pairs.size() - at));
                        ::sendto(fd_, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to),
                                 sizeof to);
                    }
                }
            }
            hook = on_frame_;
        }
        const long frame = frames_.fetch_add(1);
        if (hook)
            hook(frame);
        std::this_thread::sleep_until(next);
        next += period;
    }
}

}  // namespace xplane_test
