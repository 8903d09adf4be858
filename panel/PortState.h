#pragma once
// What became of a serial port and its device, and how a device that went away is found again.
// SerialPort keeps one PortLife under its own lock; the Panels page shows its state.

#include <string>

#include "panel/PortIdentity.h"

enum class PortState {
    Closed,   // never opened, or closed by the user (released)
    Open,     // open, the device present
    HungUp,   // the device went away; the port closes as soon as no call uses it
    Lost,     // closed after a hangup; the same device is opened again when it is back
    InUse,    // the last open failed: another program holds the port
    Refused,  // the last open failed for another reason (rights, not a serial port, gone)
};

// The state as the Panels page words it: "open", "lost, waiting for it", "closed", ...
const char* port_state_text(PortState state);

// The one message for an errno met while opening or using name: the system's text, with the
// way out where the user has one (the dialout group for a port the user may not open).
std::string port_error_message(const std::string& name, int err);

// The device behind an open port and the settings it was opened with, so that a lost port opens
// again only as the same device, with the same settings. Not locked itself: its owner's lock
// guards it.
class PortLife {
public:
    PortState state() const { return state_; }
    // What showed the hangup (HungUp, Lost) or why the last open failed (InUse, Refused).
    const std::string& reason() const { return reason_; }
    const std::string& name() const { return name_; }
    int baud() const { return baud_; }

    // The user's open of name succeeded: remembers what name stands for now.
    void opened(const std::string& name, int baud, const std::string& byid_dir);
    // The user's open failed; in_use: another program holds the port.
    void open_failed(bool in_use, const std::string& why);
    // The device went away while open. False when that is already known.
    bool hung_up(const std::string& why);
    // The hung-up port has been closed: from now on the device is waited for.
    void lost() { state_ = PortState::Lost; }
    // The user closed the port: nothing is waited for any more.
    void released();
    // For a lost port: opens the same device again if it is back, else returns -1.
    int try_reopen();

private:
    PortState state_ = PortState::Closed;
    std::string reason_;
    std::string name_;  // the path and speed of the last open, which a reopen uses again
    int baud_ = 0;
    std::string byid_dir_;
    PortIdentity identity_;  // what name stood for at the last open: a reopen must match it
};

// Opens and sets up the device: raw 8N1 at baud, no flow control, DTR and RTS dropped, stale
// input flushed. Returns the descriptor; throws SerialError (PortInUse when another program
// holds it) saying why it could not.
int open_serial_device(const std::string& name, int baud);
