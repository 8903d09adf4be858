#include "tools/panel/VirtualPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>

#include "panel/PortIdentity.h"
#include "panel/PortList.h"

namespace fs = std::filesystem;

namespace panelproto {

namespace {
std::runtime_error sys_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}
// Makes each missing folder of dir with mode 0700; a folder that is there already keeps its mode
// (it may be the user's own, such as the parent of a --dir).
void make_private_dirs(const fs::path& dir) {
    fs::path p;
    for (const fs::path& part : dir) {
        p /= part;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
            throw sys_error("mkdir " + p.string());
    }
}
using Clock = std::chrono::steady_clock;
int left_ms(Clock::time_point end) {
    auto l = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return l > 0 ? static_cast<int>(l) : 0;
}
}  // namespace

VirtualPort::VirtualPort(const std::string& dir, const std::string& name) {
    if (const std::string why = virtual_ports_refusal(dir); !why.empty())
        throw std::runtime_error("will not publish in " + dir + ": " + why);
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0)
        throw sys_error("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ::close(master_);
        throw sys_error("unlockpt");
    }
    char buf[128];
    if (::ptsname_r(master_, buf, sizeof buf) != 0) {
        ::close(master_);
        throw sys_error("ptsname");
    }
    device_ = buf;
    // Raw mode on the terminal before anybody uses it: no echo, no line editing, no CR/LF
    // translation. The settings stay with the terminal while this side is open.
    int slave = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master_);
        throw sys_error("open " + device_);
    }
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B115200);
    ::cfsetospeed(&t, B115200);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);

    std::error_code ec;
    try {
        make_private_dirs(dir);
    } catch (...) {
        ::close(master_);
        throw;
    }
    link_ = (fs::path(dir) / name).string();
    // The lock first, so that the link never exists without it. A program checking a link takes
    // it for a moment: try a few times before calling the name taken.
    lock_ =
        ::open(publisher_lock_file(link_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool locked = false;
    for (int i = 0; lock_ >= 0 && i < 20 && !locked; ++i) {
        locked = ::flock(lock_, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            ::usleep(5000);
    }
    if (!locked) {
        ::close(master_);
        if (lock_ >= 0)
            ::close(lock_);
        throw std::runtime_error(link_ + " is already published by another panel");
    }
    if (fs::is_symlink(link_, ec)) {
        // Left behind by a panel that did not exit cleanly (its terminal may belong to another
        // program by now).
        fs::remove(link_, ec);
    }
    if (::symlink(device_.c_str(), link_.c_str()) != 0) {
        ::close(master_);
        throw sys_error("symlink " + link_);
    }
}

VirtualPort::~VirtualPort() {
    ::unlink(link_.c_str());
    ::unlink(publisher_lock_file(link_).c_str());
    hang_up();
}

void VirtualPort::hang_up() {
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    // The terminal number is free for anybody now: the link no longer stands for this panel.
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

// While no program has the terminal open, this side polls as hung up.
bool VirtualPort::wait_opened(int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 0);
        if (!(p.revents & POLLHUP))
            return true;
        if (left_ms(end) == 0)
            return false;
        ::usleep(2000);
    }
}

void VirtualPort::send(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        ssize_t r = ::write(master_, bytes, n);
        if (r > 0) {
            bytes += r;
            n -= static_cast<size_t>(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            throw sys_error("write to " + device_);
        }
    }
}

bool VirtualPort::receive(uint8_t* out, size_t n, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(master_, out + got, n - got);
        if (r > 0) {
            got += static_cast<size_t>(r);
            continue;
        }
        // EIO: the program has closed its side for now; treat it as silence.
        if (r < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            throw sys_error("read from " + device_);
        const int left = left_ms(end);
        if (left == 0)
            return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, left) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN))
            ::usleep(1000);  // hung up: poll returns at once, so do not spin
    }
    return true;
}

void VirtualPort::drain() {
    uint8_t buf[256];
    while (::read(master_, buf, sizeof buf) > 0) {
    }
}

}  // namespace panelproto
