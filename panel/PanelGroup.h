#pragma once
// The panels open beside the selector's: one serial port and one panel session per port, all
// over the same services (one set of lists, one read subscription, one set of players). Each
// port has its own receive thread, so a panel stalled in a handshake holds up no other, and a
// reply goes out on the port whose panel asked.
//
// Threads: open, close and the look-ups are called from one thread (the window's); the lost and
// back reports come from the port's receive thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel/PanelLink.h"
#include "panel/PanelServices.h"
#include "panel/SerialPort.h"

namespace panel {

class PanelSession;

class PanelGroup {
public:
    explicit PanelGroup(PanelServices services, Clock& clock = system_clock());
    ~PanelGroup();  // closes every port, then ends the sessions
    PanelGroup(const PanelGroup&) = delete;
    PanelGroup& operator=(const PanelGroup&) = delete;

    // Opens the port name as a panel. Throws SerialError saying why it could not; the port then
    // stays listed with that state (in use, refused) until closed.
    void open(const std::string& name);
    // Closes the panel on name and forgets it; nothing is waited for any more.
    void close(const std::string& name);
    void close_all();

    // The ports the group holds (open, lost, or refused at their last open), in name order.
    std::vector<std::string> names() const;
    bool holds(const std::string& name) const;
    // The port and session on name; null when the group holds no such port.
    const SerialPort* port(const std::string& name) const;
    PanelSession* session(const std::string& name);

    // The port name was closed because its device went away; it opened again by itself. Called
    // on that port's receive thread. Set them before the first open.
    std::function<void(const std::string& name, const std::string& reason)> on_lost;
    std::function<void(const std::string& name)> on_reopened;

private:
    struct Panel;
    PanelServices services_;
    Clock& clock_;
    std::map<std::string, std::unique_ptr<Panel>> panels_;
};

}  // namespace panel
