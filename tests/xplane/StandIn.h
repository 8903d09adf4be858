#pragma once
// A stand-in X-Plane for tests and benchmarks, on loopback UDP: X-Plane itself cannot be
// installed here. It follows the published UDP interface: RREF subscriptions answered with
// "RREF," replies of at most 183 index/value pairs every frame (30 a second unless told), sent
// to the address and port the request came from; DREF sets a dataref; CMND runs one of the
// commands below on its state; an unknown dataref reads 0. A restart forgets every
// subscription, as X-Plane does. Everything it receives is logged, one line a packet.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xplane_test {

class StandIn {
public:
    // port 0: one the kernel picks (port() says which).
    explicit StandIn(int port = 0, double frames_per_second = 30);
    ~StandIn();

    int port() const { return port_; }

    // The dataref state ("name" or "name[i]"), as X-Plane's own code would change it.
    void set(const std::string& dataref, float value);
    float get(const std::string& dataref) const;

    // Stops answering and closes the port (X-Plane quit); start() opens it again with no
    // subscriptions (X-Plane restarted).
    void stop();
    void start();

    // Logged packets, e.g. "RREF 30 4 sim/flightmodel/position/elevation", "DREF 29.92 sim/...",
    // "CMND sim/radios/com1_standy_flip", "?" for a packet it could not read.
    std::vector<std::string> log() const;
    void clear_log();
    // Waits until the log holds a line containing text (true) or the time is up.
    bool wait_for_log(const std::string& text, std::chrono::milliseconds limit) const;
    size_t subscriptions() const;
    // The ports of the clients that hold subscriptions (where X-Plane sends its replies).
    std::vector<int> client_ports() const;
    long frames() const { return frames_.load(); }
    // Called on the frame thread after each frame's replies went out, with the frame number.
    void on_frame(std::function<void(long)> f);

private:
    struct Subscription {
        std::string dataref;
        int frequency = 0;
        double due = 0;  // in frames
    };
    void run();
    void receive();
    void command(const std::string& name);
    float value_locked(const std::string& dataref) const;

    int port_ = 0;
    const double fps_;
    std::atomic<long> frames_{0};

    mutable std::mutex mutex_;  // guards everything below
    mutable std::condition_variable logged_;
    int fd_ = -1;
    bool running_ = false;
    std::map<std::string, float> state_;
    // Per client (address and port), its subscriptions by index.
    std::map<std::pair<uint32_t, uint16_t>, std::map<int32_t, Subscription>> subs_;
    std::vector<std::string> log_;
    std::function<void(long)> on_frame_;
    bool quit_ = false;
    std::thread thread_;
};

// The state a fresh X-Plane 12 shows with the default Cessna 172 in the air.
std::map<std::string, float> cessna_in_the_air();

}  // namespace xplane_test
