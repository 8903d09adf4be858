#pragma once
// The few socket calls the X-Plane link makes: an IPv4 UDP socket, names to addresses, and the
// beacon listener. Plain POSIX sockets; errors come back as false or nothing, never thrown.

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <string>

#include "simlink/xplane/Packets.h"

namespace simlink::xplane {

// An open file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept;
    ~Fd();
    int get() const { return fd_; }
    int release() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An IPv4 address for host (a name or dotted quad) and port; nothing when it cannot be found.
std::optional<sockaddr_in> resolve(const std::string& host, int port);
std::string to_text(const sockaddr_in& a);  // "127.0.0.1:49000"
bool same_peer(const sockaddr_in& a, const sockaddr_in& b);

// A non-blocking UDP socket bound to an ephemeral port on every address.
Fd open_udp();

struct FoundXPlane {
    sockaddr_in address{};  // the sender's address with the beacon's receive port
    Beacon beacon;
};

// Waits up to `wait` for an X-Plane beacon on group:port (a multicast group is joined; another
// address, as tests use, is listened on as it is) and takes the first master X-Plane that
// sends one.
std::optional<FoundXPlane> listen_for_beacon(const std::string& group, int port,
                                             std::chrono::milliseconds wait);

}  // namespace simlink::xplane
