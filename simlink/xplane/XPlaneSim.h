#pragma once
// X-Plane behind the client functions, over X-Plane's UDP interface: RREF subscriptions for
// every dataref the definitions read (at the frame rate the settings give), DREF writes, and
// CMND or DREF for events, as the name map of Data/XPlane/ says.
//
// X-Plane sends a frame's subscribed values together (up to 183 to a packet); the link thread
// reads every packet waiting, then builds the data messages once for that batch, and only when
// a value changed. X-Plane answers to the address and port a request came from and forgets
// subscriptions when it restarts: after 2 s without a reply the link counts as lost and the
// subscriptions go out again every second until values flow. Replies from any other address
// or port are dropped and counted.
//
// The definitions, requests and event names are the client book's (simlink/ClientBook.h); this
// backend adds the dataref bindings, the subscriptions and the link.
//
// Threads and locks: one link thread owns the socket's reading, the subscriptions' pacing and
// the link state. mutex_ guards everything the client calls touch (map, book, values,
// subscriptions, link state, sink_). Client calls take it briefly and wake the
// link thread through wake_ (an eventfd) when subscriptions must change; DREF and CMND packets
// go out from the calling thread (sendto on a UDP socket is one system call, safe from any
// thread). The link thread hands messages to the sink after letting mutex_ go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "simlink/ClientBook.h"
#include "simlink/SimBackend.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/xplane/NameMap.h"
#include "simlink/xplane/Udp.h"

namespace simlink::xplane {

struct Settings {
    std::string host;  // empty: the first X-Plane whose beacon is heard, else 127.0.0.1
    int port = 49000;
    double frame_rate = 30;  // RREF sends per second
    std::string map_dir = "Data/XPlane";
    std::string beacon_group = "239.255.1.1";
    int beacon_port = 49707;
    std::chrono::milliseconds beacon_wait{3000};
    std::chrono::milliseconds silence{2000};  // no reply this long: the link is lost
    std::chrono::milliseconds retry{1000};    // subscriptions sent again while lost
};

inline constexpr const char* kIcaoDataref = "sim/aircraft/view/acf_ICAO";
inline constexpr int kIcaoChars = 4;

class XPlaneSim final : public SimBackend {
public:
    explicit XPlaneSim(Settings settings);
    ~XPlaneSim() override;

    bool start(MessageSink& sink) override;
    void stop() override;
    bool link_up() const override;
    HRESULT add_to_definition(DWORD define, std::string_view name, std::string_view unit,
                              DWORD type, float epsilon) override;
    HRESULT clear_definition(DWORD define) override;
    HRESULT request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                         DWORD flags) override;
    HRESULT set_data(DWORD define, DWORD object, const unsigned char* data, size_t size) override;
    HRESULT map_event(DWORD client_event, std::string_view name) override;
    HRESULT transmit_event(DWORD object, DWORD client_event, DWORD data) override;

    std::string peer() const;  // "HOST:PORT" the link talks to ("" before start)
    int local_port() const;    // the port X-Plane answers to
    std::string icao() const;  // the aircraft's ICAO code ("" before X-Plane gave it)
    uint64_t foreign_replies() const { return foreign_.load(); }
    uint64_t malformed_replies() const { return malformed_.load(); }

private:
    // What an entry reads in X-Plane: the map's row and its datarefs' subscription indexes.
    struct Binding {
        std::string name;  // as asked, upper case
        std::optional<units::Unit> asked;
        std::optional<VarRow> row;
        std::vector<int32_t> slot_ids;
    };
    using Entry = ClientBook<Binding>::Entry;
    struct Slot {
        std::string dataref;
        float value = 0;
        bool seen = false;        // X-Plane sent a value for it
        bool subscribed = false;  // a request with a frequency went out (or is queued)
    };

    // mutex_ held for all of these.
    void load_map();
    void resolve(Binding& b);
    int32_t slot_of(const std::string& dataref);
    std::set<int32_t> wanted() const;
    void plan_subscriptions();
    double value_of(const Binding& b) const;
    double current(const std::string& dataref) const;
    // changed: the batch just read changed a value.
    void collect(bool changed, std::vector<std::vector<unsigned char>>& out);
    std::optional<Packet> event_packet(const EventRow& row, DWORD data);
    // Any thread.
    void send(const Packet& p);
    void wake();
    // The link thread.
    void run();
    // Reads every packet waiting; true when the last reply was full (more of its frame follows).
    bool read_batch(bool& got, bool& changed);

    const Settings settings_;
    sockaddr_in peer_{};
    std::string peer_text_;
    Fd socket_;
    Fd wake_;

    mutable std::mutex mutex_;  // guards everything below up to thread_
    PropertyMap map_;
    std::string icao_;
    ClientBook<Binding> book_;
    // Until when a request's first message may wait for the first values of its datarefs.
    std::chrono::steady_clock::time_point first_deadline_;
    std::set<std::string> event_names_;  // every name a client event was mapped to
    std::vector<Slot> slots_;            // by subscription index; indexes are never reused
    std::unordered_map<std::string, int32_t> slot_by_name_;
    std::vector<Packet> outbox_;  // subscription requests waiting for the link thread's pacing
    std::set<std::string> told_;  // names already reported as missing
    MessageSink* sink_ = nullptr;
    enum class Link { Waiting, Up, Lost };  // Waiting: no reply yet since the start
    Link link_ = Link::Waiting;
    std::condition_variable up_cv_;  // link_ became Up
    bool quit_ = false;

    std::atomic<uint64_t> foreign_{0};
    std::atomic<uint64_t> malformed_{0};
    std::thread thread_;  // start() and stop() only
};

// The backend for `simulator = xplane`.
std::unique_ptr<SimBackend> make_backend(const SimulatorSettings& settings);

}  // namespace simlink::xplane
