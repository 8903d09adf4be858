#pragma once
// The serial port the panel hangs on: termios and poll() on Linux, so that real ports
// (/dev/ttyACM0, /dev/ttyUSB0) and pseudo-terminals behave alike. Failures throw SerialError.
//
// Threads: one receive thread per port object raises DataReceived. Close() may be called from
// any thread while another thread is blocked in a read or write: that call fails within a few
// milliseconds, and the descriptor is closed only once no call uses it any more.
//
// Unplugging: when the device goes away (a hangup, or a read or write that finds it gone) the
// port is closed at once, so that the kernel can give a re-plugged board its old name, and the
// port counts as lost. While lost, the receive thread looks for the same path every
// kWatchPeriod and opens it again with the same settings as soon as it is there as the same
// device (a virtual port's link made anew, the same by-id name: PortIdentity.h). Open() and
// Close() end the loss: a port the user closed is never reopened by itself.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel/PortState.h"

struct SerialError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An open that failed because another program holds the port.
struct PortInUse : SerialError {
    using SerialError::SerialError;
};

// A read or write that did not complete within its timeout.
struct SerialTimeout : SerialError {
    using SerialError::SerialError;
};

class SerialPort {
public:
    static constexpr int kInfinite = -1;
    // How often a lost port's path is tried: a few cheap failed opens a second while unplugged.
    static constexpr int kWatchPeriodMs = 100;

    SerialPort();
    ~SerialPort();  // closes the port and ends the receive thread
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Names of the ports present now: the virtual ports first, then the real devices.
    static std::vector<std::string> GetPortNames();

    std::string PortName = "COM7";
    // Where udev keeps the by-id links that tell one board from another (see PortIdentity.h).
    std::string ByIdDir = "/dev/serial/by-id";
    int BaudRate = 115200;
    std::atomic_int ReadTimeout{kInfinite};   // milliseconds
    std::atomic_int WriteTimeout{kInfinite};  // milliseconds

    void Open();
    void Close();  // closing a closed port does nothing
    bool IsOpen() const;
    // True from the moment the device went away (the far end of a pseudo-terminal closed, a USB
    // adapter was pulled) until the port is open again or Close() gives it up. The port is
    // closed as soon as no call uses it any more.
    bool IsHungUp() const;
    // True while a lost port is being watched for (closed, waiting for the device to return).
    bool IsLost() const;
    // Open, lost (hung up, then waited for), closed, or why the last open failed; with the reason
    // that goes with it (what showed the hangup, the failed open's message).
    PortState State() const;
    std::string StateReason() const;
    int BytesToRead() const;
    int ReadByte();                                    // waits up to ReadTimeout
    int Read(uint8_t* buffer, int offset, int count);  // copies up to count pending bytes
    void Write(const uint8_t* buffer, int offset, int count);
    void DiscardInBuffer();
    void DiscardOutBuffer();

    // Called on the receive thread after bytes have arrived, one call at a time. Set it while
    // the port is closed.
    std::function<void()> DataReceived;
    // Called on the receive thread, once each: the port was closed because its device went away
    // (name: the port's name, reason: what showed it); the lost port was opened again by
    // itself. Set them while the port is closed.
    std::function<void(const std::string& name, const std::string& reason)> PortLost;
    std::function<void(const std::string& name)> PortReopened;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
