// With simulator = flightgear and nothing listening, the open fails at once and the window
// shows OFFLINE, as with no simulator at all; the link thread starts and ends cleanly.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "WindowSupport.h"
#include "simlink/LinkStatus.h"

namespace {

// A loopback port nothing listens on: one the kernel picked for a socket now closed.
int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

TEST(FlightGearOffline, OpenFailsAndTheWindowShowsOffline) {
    std::ofstream("tarnwell-sim.cfg")
        << "simulator = flightgear\nhost = 127.0.0.1\nport = " << unused_port() << "\n";
    const auto t0 = std::chrono::steady_clock::now();
    {
        window_test::ShownForm shown;
        EXPECT_FALSE(shown->connected);
        EXPECT_EQ(shown->textBox2->text(), "OFFLINE");
        EXPECT_FALSE(simlink::simulator_link_up());
    }
    // A refused connection is known at once: start-up does not wait for the open's timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
    std::remove("tarnwell-sim.cfg");
}

}  // namespace
