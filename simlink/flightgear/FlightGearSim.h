#pragma once
// FlightGear behind the client functions: a WebSocket to FlightGear's HTTP server
// (/PropertyListener), one listener per property the definitions read, and the map of
// Data/FlightGear/ to turn names and units into properties and commands.
//
// FlightGear sends a listener's new value once a frame when it runs with
// /sim/http/property-websocket/update-interval-secs=0 (with its default interval it drops
// changes): its HTTP server compares the watched properties early in each frame, before the
// flight model and Nasal run, so a change goes out at the start of the frame after the one that
// made it. The values of one frame arrive together, each stamped with the frame's time; the data
// messages are built once they are all read, or as soon as a later frame's stamp shows up, so a
// request sends at most one message a frame and never folds two frames into one.
//
// Its client book (simlink/ClientBook.h) binds each definition entry to the map's row for it.
//
// Threads and locks: the socket lives on a thread of its own with a Qt event loop (the link
// thread). mutex_ guards the map, the client book, the property values, link_up_ and sink_. Client
// calls take it briefly from any thread and hand what must be sent to the link thread as a queued
// call; the link thread takes it to store values and build messages and hands the messages to the
// sink after letting it go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "simlink/ClientBook.h"
#include "simlink/SimBackend.h"
#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/flightgear/PropertyValues.h"

class QThread;

namespace simlink::flightgear {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 5400;
    std::string map_dir = "Data/FlightGear";  // generic.map, then <aircraft>.map
    // An opening that has not finished its handshake by then is given up and tried again (a
    // FlightGear still loading accepts TCP but answers only once its main loop runs).
    std::chrono::milliseconds open_limit{5000};
    // A link that has received no frame for this long is lost. After a quarter of it in silence
    // the link asks (a WebSocket ping and a get, which FlightGear answers in its next frame).
    std::chrono::milliseconds silence_limit{10000};
};

class Link;

class FlightGearSim final : public SimBackend {
public:
    explicit FlightGearSim(Settings settings);
    ~FlightGearSim() override;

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
    bool link_up() const override;

    // The aircraft FlightGear flies, as /sim/aircraft names it ("" before the first answer).
    std::string aircraft() const;
    // How many property values it keeps: at most one per watched path.
    size_t held_values() const;

private:
    friend class Link;
    struct Binding {
        std::string name;  // as asked, upper case
        std::optional<units::Unit> asked;
        std::optional<VarRow> row;
        // In values_, one per row path: the first kept here, so that the usual row of one path
        // is read without a trip to another allocation.
        uint32_t first_slot = PropertyValues::kNone;
        std::vector<uint32_t> more_slots;
    };
    using Entry = ClientBook<Binding>::Entry;

    // mutex_ held for all of these.
    void load_map(const std::string& aircraft);
    void resolve(Binding& b);
    void resolve_all();
    std::vector<std::string> watched_paths() const;
    void keep_only_watched();  // values_ holds a slot for each watched path, no more
    void take_slots(Binding& b);
    double value_of(const Binding& b) const;
    void collect(std::vector<std::vector<unsigned char>>& out);
    // Link thread, from Link: a frame's values (path and number) have been read; they are
    // stored and the messages due are built and delivered.
    void on_frame_read(std::span<const std::pair<std::string, double>> values = {});
    void on_link(bool up, const std::string& aircraft);
    // Any thread, mutex_ not held: hand a command to the link thread, or have it bring the
    // listeners in line with the definitions (once, however many changes came before it ran).
    void send(std::string json);
    void sync_listeners();

    const Settings settings_;

    mutable std::mutex mutex_;  // guards everything below up to thread_
    PropertyMap map_;
    std::string aircraft_;
    ClientBook<Binding> book_;
    PropertyValues values_;                // by watched property path
    mutable std::vector<double> scratch_;  // value_of's property values
    std::set<std::string> told_;           // names already reported as missing
    MessageSink* sink_ = nullptr;
    bool link_up_ = false;
    bool was_started_ = false;  // the link was up once: later ups are returns
    bool waited_ = false;       // FlightGear was not there when the session opened

    std::mutex start_mutex_;  // guards start_state_: 0 waiting, 1 up, -1 refused
    std::condition_variable start_cv_;
    int start_state_ = 0;

    std::mutex link_mutex_;              // guards link_
    Link* link_ = nullptr;               // lives on thread_; null once stopping
    std::atomic<bool> sync_due_{false};  // a listener sync is on its way to the link thread
    std::unique_ptr<QThread> thread_;    // start() and stop() only
};

// The backend for `simulator = flightgear`, at the settings' host and port.
std::unique_ptr<SimBackend> make_backend(const SimulatorSettings& settings);

}  // namespace simlink::flightgear
