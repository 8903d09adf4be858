#pragma once
// The WebSocket side of the FlightGear backend, living on the backend's link thread: opens
// ws://host:port/PropertyListener, asks which aircraft flies, adds a listener (and a first get)
// per watched property, reads FlightGear's answers and opens the socket again after it drops.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace simlink::flightgear {

class FlightGearSim;

class Link final : public QObject {
    Q_OBJECT
public:
    Link(FlightGearSim& owner, QString url);

    void open();
    void close();
    void watch(const std::vector<std::string>& paths);
    void send(const QString& json);

private:
    void on_connected();
    void on_disconnected();
    void on_text(const QString& text);
    void flush();
    void give_up();
    void check_silence();

    FlightGearSim& owner_;
    const QString url_;
    // Children, so that they move to the link thread with this object.
    QWebSocket* socket_;
    QTimer* retry_;
    QTimer* opening_;      // the opening's time limit
    QTimer* watchdog_;     // looks at heard_ while connected
    QElapsedTimer heard_;  // since the last frame received
    bool up_ = false;
    bool flush_due_ = false;
    double frame_ts_ = 0;  // FlightGear's frame time of the values read since the last flush
    int tcp_fd_ = -1;      // the WebSocket's TCP socket, to acknowledge each frame at once
    bool closing_ = false;
    std::set<std::string> watched_;  // listeners added on this connection
};

// A JSON text as FlightGear writes it, which may hold a bare inf or nan, parsed into path and
// number, and when ts is given the frame time FlightGear stamps each message with (its "ts",
// /sim/time/elapsed-sec; NaN when absent). False for a message that names no property.
bool read_property_message(std::string_view text, std::string& path, double& value,
                           double* ts = nullptr);

}  // namespace simlink::flightgear
