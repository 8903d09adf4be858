#include "panel/PortState.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "panel/SerialPort.h"

const char* port_state_text(PortState state) {
    switch (state) {
        case PortState::Open:
            return "open";
        case PortState::HungUp:
        case PortState::Lost:
            return "lost, waiting for it";
        case PortState::InUse:
            return "in use by another program";
        case PortState::Refused:
            return "refused";
        case PortState::Closed:
            break;
    }
    return "closed";
}

std::string port_error_message(const std::string& name, int err) {
    std::string why = name + ": ";
    if (err == EWOULDBLOCK)
        return why + "in use by another program";
    why += std::strerror(err);
    if (err == EACCES || err == EPERM)
        why +=
            " (add your user to the dialout group: sudo usermod -aG dialout $USER, then log out "
            "and in again)";
    return why;
}

namespace {

speed_t speed_of(int baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        default:
            throw SerialError("unsupported baud rate " + std::to_string(baud));
    }
}

[[noreturn]] void fail(int fd, const std::string& name, int err) {
    if (fd >= 0)
        ::close(fd);
    if (err == EWOULDBLOCK)
        throw PortInUse(port_error_message(name, err));
    throw SerialError(port_error_message(name, err));
}

}  // namespace

int open_serial_device(const std::string& name, int baud) {
    const speed_t speed = speed_of(baud);
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(-1, name, errno);
    // Another program holding the port counts as "in use". flock rather than TIOCEXCL: the
    // exclusive flag outlives our close while the far end of a pseudo-terminal stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        fail(fd, name, errno);
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        const int e = errno;
        ::close(fd);
        throw SerialError(name + ": not a serial port (" + std::strerror(e) + ")");
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 1 a non-blocking read of an empty port fails with EAGAIN, so a read of 0 bytes
    // means the device has gone.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        fail(fd, name, errno);
    // The panel must not see DTR or RTS; a pseudo-terminal has no modem lines, so failure is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
    // Whatever the panel sent while nobody had the port open is stale; dropped here, before the
    // receive thread can see the descriptor, it cannot be taken for a command.
    (void)::tcflush(fd, TCIFLUSH);
    return fd;
}

void PortLife::opened(const std::string& name, int baud, const std::string& byid_dir) {
    state_ = PortState::Open;
    reason_.clear();
    name_ = name;
    baud_ = baud;
    byid_dir_ = byid_dir;
    identity_ = port_identity(name, byid_dir);
}

void PortLife::open_failed(bool in_use, const std::string& why) {
    state_ = in_use ? PortState::InUse : PortState::Refused;
    reason_ = why;
}

bool PortLife::hung_up(const std::string& why) {
    if (state_ != PortState::Open)
        return false;
    state_ = PortState::HungUp;
    reason_ = why;
    return true;
}

void PortLife::released() {
    state_ = PortState::Closed;
    reason_.clear();
}

int PortLife::try_reopen() {
    if (state_ != PortState::Lost)
        return -1;
    // Only the same device: not a terminal that took a dead link's name, not another board that
    // took the device number.
    PortIdentity now = port_identity(name_, byid_dir_);
    if (!same_device_again(identity_, now, name_))
        return -1;
    int fd = -1;
    try {
        fd = open_serial_device(name_, baud_);
    } catch (const SerialError&) {
        return -1;  // not there yet, or not ready for us
    }
    identity_ = std::move(now);
    state_ = PortState::Open;
    reason_.clear();
    return fd;
}
