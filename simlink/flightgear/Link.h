#pragma once
// The WebSocket side of the FlightGear backend, living on the backend's link thread: opens
// ws://host:port/PropertyListener, asks which aircraft flies, keeps a listener (and a first get)
// on each watched property and none on others, reads FlightGear's answers a frame at a time and
// opens the socket again after it drops.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace simlink::flightgear {

class FlightGearSim;

class Link final : public QObject {
    Q_OBJECT
public:
    Link(FlightGearSim& owner, QString url);

    void open();
    void close();
    // Listeners on exactly these paths from now on: new ones added (with a get), others removed.
    void watch_only(const std::vector<std::string>& paths);
    void send(const QString& json);

private:
    void on_connected();
    void on_disconnected();
    void on_text(const QString& text);
    void flush();      // the values of the burst read, if any, to the owner
    void hand_over();  // the values read so far go to the owner, which builds the messages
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
    std::set<std::string> watched_;                        // listeners added on this connection
    std::string path_;                                     // the message being read
    std::vector<std::pair<std::string, double>> pending_;  // the frame's values, first ones used
    size_t pending_count_ = 0;
};

}  // namespace simlink::flightgear
