#include "panel/SerialPort.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "panel/PortList.h"
#include "panel/PortState.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string reason(int err) {
    return std::strerror(err);
}

// Milliseconds left until deadline, for poll(); -1 waits without end.
int remaining_ms(int timeout, Clock::time_point start) {
    if (timeout < 0)
        return -1;
    auto left = std::chrono::milliseconds(timeout) -
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Errors of a read or write that mean the device itself has gone (USB adapters give EIO,
// some drivers ENODEV or ENXIO once unplugged).
bool device_gone(int err) {
    return err == EIO || err == ENODEV || err == ENXIO;
}

}  // namespace

struct SerialPort::Impl {
    // mutex guards fd, users, closing, life and quit. The descriptor is closed only when users
    // is 0, so no call ever reads a descriptor number that was closed and reused.
    mutable std::mutex mutex;
    std::condition_variable changed;
    int fd = -1;
    int users = 0;
    bool closing = false;
    PortLife life;  // open, hung up, lost and waited for, released, or why the open failed
    bool quit = false;
    // Counts reads and discards, so the receive thread can tell whether a handler took input.
    std::atomic<uint64_t> consumed{0};
    // Readable while a close is under way: every poll() waits on it too, so blocked calls
    // return at once instead of at the end of their timeout.
    int wake = -1;
    std::thread receiver;

    // Holds the descriptor for one call; throws when the port is closed or going away.
    struct Use {
        Impl& impl;
        int fd;
        explicit Use(const Impl& i) : impl(const_cast<Impl&>(i)) {
            std::lock_guard<std::mutex> g(impl.mutex);
            if (impl.fd < 0 || impl.closing)
                throw SerialError("The port is closed.");
            fd = impl.fd;
            ++impl.users;
        }
        ~Use() {
            std::lock_guard<std::mutex> g(impl.mutex);
            if (--impl.users == 0)
                impl.changed.notify_all();
        }
        void hangup(const std::string& why) {
            std::lock_guard<std::mutex> g(impl.mutex);
            if (impl.fd == fd && impl.life.hung_up(why)) {
                // Wakes the receive thread, which closes the port; a device that fails a write
                // need not have raised a hangup on the poll it waits in.
                uint64_t one = 1;
                (void)!::write(impl.wake, &one, sizeof one);
            }
            impl.changed.notify_all();
        }
        bool hungup() const {
            std::lock_guard<std::mutex> g(impl.mutex);
            return impl.gone();
        }
    };

    // Waits for events on fd (or a close) up to timeout ms. Returns revents of fd, 0 on timeout;
    // throws when the port is being closed.
    static short wait(int fd, int wakefd, short events, int timeout) {
        pollfd p[2] = {{fd, events, 0}, {wakefd, POLLIN, 0}};
        for (;;) {
            int r = ::poll(p, 2, timeout);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw SerialError("poll failed: " + reason(errno));
            if (p[1].revents)
                throw SerialError("The port is closed.");
            return p[0].revents;
        }
    }

    // Closes the descriptor once no call uses it; mutex held through g, fd open, not closing.
    void close_locked(std::unique_lock<std::mutex>& g) {
        closing = true;
        uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
        changed.wait(g, [this] { return users == 0; });
        ::close(fd);
        fd = -1;
        uint64_t drained;
        (void)!::read(wake, &drained, sizeof drained);
        closing = false;
        changed.notify_all();
    }

    // The device went away: the port is closing or closed because of it.
    bool gone() const {
        return life.state() == PortState::HungUp || life.state() == PortState::Lost;
    }

    void receive_loop(SerialPort& port);
};

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {
    impl_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl_->receiver = std::thread([this] { impl_->receive_loop(*this); });
}

SerialPort::~SerialPort() {
    Close();
    {
        std::lock_guard<std::mutex> g(impl_->mutex);
        impl_->quit = true;
    }
    impl_->changed.notify_all();
    uint64_t one = 1;
    (void)!::write(impl_->wake, &one, sizeof one);
    impl_->receiver.join();
    ::close(impl_->wake);
}

std::vector<std::string> SerialPort::GetPortNames() {
    return list_port_names();
}

void SerialPort::Open() {
    std::unique_lock<std::mutex> g(impl_->mutex);
    impl_->changed.wait(g, [this] { return !impl_->closing; });
    if (impl_->fd >= 0)
        throw SerialError("The port is already open.");
    // The user's open replaces whatever was being waited for, whether or not it succeeds.
    try {
        impl_->fd = open_serial_device(PortName, BaudRate);
    } catch (const SerialError& e) {
        impl_->life.open_failed(dynamic_cast<const PortInUse*>(&e) != nullptr, e.what());
        throw;
    }
    impl_->life.opened(PortName, BaudRate, ByIdDir);
    g.unlock();
    impl_->changed.notify_all();
}

void SerialPort::Close() {
    std::unique_lock<std::mutex> g(impl_->mutex);
    // A close under way (another caller's, or the receive thread's after a hangup) finishes
    // first; then nothing lost is waited for any more.
    impl_->changed.wait(g, [this] { return !impl_->closing; });
    // A failed open stays on show (in use, refused) until the next open.
    const PortState was = impl_->life.state();
    if (was != PortState::InUse && was != PortState::Refused)
        impl_->life.released();
    if (impl_->fd >= 0)
        impl_->close_locked(g);
    g.unlock();
    impl_->changed.notify_all();
}

bool SerialPort::IsOpen() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->fd >= 0 && !impl_->closing;
}

bool SerialPort::IsHungUp() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->gone();
}

bool SerialPort::IsLost() const {
    return State() == PortState::Lost;
}

PortState SerialPort::State() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->life.state();
}

std::string SerialPort::StateReason() const {
    std::lock_guard<std::mutex> g(impl_->mutex);
    return impl_->life.reason();
}

int SerialPort::BytesToRead() const {
    Impl::Use u(*impl_);
    int n = 0;
    if (::ioctl(u.fd, FIONREAD, &n) != 0)
        throw SerialError("FIONREAD failed: " + reason(errno));
    return n;
}

int SerialPort::ReadByte() {
    uint8_t b;
    Read(&b, 0, 1);
    return b;
}

int SerialPort::Read(uint8_t* buffer, int offset, int count) {
    if (count <= 0)
        return 0;
    Impl::Use u(*impl_);
    const int timeout = ReadTimeout;
    const auto start = Clock::now();
    for (;;) {
        if (u.hungup())
            throw SerialError("The device has gone away.");
        ssize_t r = ::read(u.fd, buffer + offset, static_cast<size_t>(count));
        if (r > 0) {
            impl_->consumed.fetch_add(1);
            return static_cast<int>(r);
        }
        if (r == 0) {
            u.hangup("hung up");
            throw SerialError("The device has gone away.");
        }
        if (device_gone(errno)) {
            u.hangup("read failed: " + reason(errno));
            throw SerialError("The device has gone away.");
        }
        if (errno != EAGAIN && errno != EINTR)
            throw SerialError("read failed: " + reason(errno));
        int left = remaining_ms(timeout, start);
        if (left == 0)
            throw SerialTimeout("The operation has timed out.");
        short ev = Impl::wait(u.fd, impl_->wake, POLLIN, left);
        if ((ev & (POLLHUP | POLLERR)) && !(ev & POLLIN)) {
            u.hangup("hung up");
            throw SerialError("The device has gone away.");
        }
        if (ev == 0 && remaining_ms(timeout, start) == 0)
            throw SerialTimeout("The operation has timed out.");
    }
}

void SerialPort::Write(const uint8_t* buffer, int offset, int count) {
    Impl::Use u(*impl_);
    const int timeout = WriteTimeout;
    const auto start = Clock::now();
    const uint8_t* p = buffer + offset;
    while (count > 0) {
        if (u.hungup())
            throw SerialError("The device has gone away.");
        ssize_t r = ::write(u.fd, p, static_cast<size_t>(count));
        if (r > 0) {
            p += r;
            count -= static_cast<int>(r);
            continue;
        }
        if (r < 0 && device_gone(errno)) {
            u.hangup("write failed: " + reason(errno));
            throw SerialError("The device has gone away.");
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR)
            throw SerialError("write failed: " + reason(errno));
        int left = remaining_ms(timeout, start);
        if (left == 0)
            throw SerialTimeout("The write timed out.");
        short ev = Impl::wait(u.fd, impl_->wake, POLLOUT, left);
        if (ev & (POLLHUP | POLLERR)) {
            u.hangup("hung up");
            throw SerialError("The device has gone away.");
        }
    }
}

void SerialPort::DiscardInBuffer() {
    Impl::Use u(*impl_);
    impl_->consumed.fetch_add(1);
    if (::tcflush(u.fd, TCIFLUSH) != 0)
        throw SerialError("tcflush failed: " + reason(errno));
}

void SerialPort::DiscardOutBuffer() {
    Impl::Use u(*impl_);
    if (::tcflush(u.fd, TCOFLUSH) != 0)
        throw SerialError("tcflush failed: " + reason(errno));
}

// One thread for the life of the port object: while the port is open and the device present it
// waits for input and raises DataReceived, one call at a time. When the device goes away it
// closes the port and, while the port is lost, tries its path again every watch period; with the
// port closed by the user it sleeps until the next open. Nothing spins on a dead descriptor.
void SerialPort::Impl::receive_loop(SerialPort& port) {
    for (;;) {
        int myfd;
        {
            std::unique_lock<std::mutex> g(mutex);
            auto lost = [this] { return life.state() == PortState::Lost; };
            changed.wait(g, [&] { return quit || lost() || (fd >= 0 && !closing); });
            if (quit)
                return;
            if (fd >= 0 && !closing && life.state() == PortState::HungUp) {
                // Closed at once: a USB device keeps its name only if nobody holds it open.
                close_locked(g);
                life.lost();
                const std::string lost_name = life.name(), lost_why = life.reason();
                g.unlock();
                if (port.PortLost)
                    port.PortLost(lost_name, lost_why);
                continue;
            }
            if (lost()) {
                if (changed.wait_for(g, std::chrono::milliseconds(kWatchPeriodMs),
                                     [&] { return quit || !lost(); }))
                    continue;
                // Tried under the lock, so a user's Open or Close cannot cross it: the user's
                // choice always wins, and nobody else meets our lock on the device meanwhile.
                const int back = life.try_reopen();
                if (back < 0)
                    continue;
                fd = back;
                const std::string back_name = life.name();
                g.unlock();
                changed.notify_all();
                if (port.PortReopened)
                    port.PortReopened(back_name);
                continue;
            }
            if (fd < 0 || closing)
                continue;
            myfd = fd;
            ++users;
        }
        auto release = [this] {
            std::lock_guard<std::mutex> g(mutex);
            if (--users == 0)
                changed.notify_all();
        };
        short ev = 0;
        int pending = 0;
        try {
            ev = wait(myfd, wake, POLLIN, -1);
            if (ev & POLLIN)
                (void)::ioctl(myfd, FIONREAD, &pending);
        } catch (const SerialError&) {
            // closing: wait for the close to finish before looking again
            release();
            std::unique_lock<std::mutex> g(mutex);
            changed.wait(g, [this] { return quit || !closing; });
            continue;
        }
        release();
        if (pending == 0 && (ev & (POLLHUP | POLLERR | POLLNVAL))) {
            // hung up: the device has gone away
            std::lock_guard<std::mutex> g(mutex);
            if (fd == myfd && !closing)
                (void)life.hung_up("hung up");
            continue;
        }
        if (pending == 0) {
            // Readable, but another thread discarded the bytes first; a short pause keeps a
            // terminal that stays readable with nothing in it from turning this into a spin.
            if (ev & POLLIN)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const uint64_t consumed_before = consumed.load();
        if (port.DataReceived) {
            try {
                port.DataReceived();
            } catch (...) {
                // the handler logs its own failures; nothing may end this thread
            }
        }
        // Bytes left over by a handler that took some input get the next notification at once.
        // A handler that took nothing would bring us straight back here: then wait for the
        // count to change (or a close) before raising the next one.
        if (consumed.load() != consumed_before)
            continue;
        {
            std::lock_guard<std::mutex> g(mutex);
            if (fd != myfd || closing || life.state() != PortState::Open)
                continue;
            ++users;
        }
        int after = pending;
        try {
            for (int waited = 0; waited < 1000 && after == pending; waited += 10) {
                (void)wait(-1, wake, 0, 10);
                (void)::ioctl(myfd, FIONREAD, &after);
            }
        } catch (const SerialError&) {
        }
        release();
    }
}
