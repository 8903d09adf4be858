// With simulator = flightgear and nothing listening yet, the window waits for FlightGear and
// connects by itself once it answers; the link thread starts and ends cleanly.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StandInServer.h"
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

// Users start programs in any order: with FlightGear not there yet, the window opens at once,
// shows WAITING and says so once; when FlightGear comes (here a stand-in on that port), the
// window connects by itself and says so, without a click.
TEST(FlightGearOffline, TheWindowWaitsForFlightGearAndConnectsWhenItComes) {
    const int port = unused_port();
    std::ofstream("tarnwell-sim.cfg")
        << "simulator = flightgear\nhost = 127.0.0.1\nport = " << port << "\n";
    const std::string where = "FlightGear at 127.0.0.1:" + std::to_string(port);
    window_test::ConsoleLines console;
    const auto t0 = std::chrono::steady_clock::now();
    {
        window_test::ShownForm shown;
        // A refused connection is known at once: start-up does not wait for the open's timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4));
        EXPECT_EQ(shown->textBox2->text(), "WAITING");
        EXPECT_FALSE(simlink::simulator_link_up());
        const auto lines = console.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Waiting for the simulator: " + where), 1);

        fg_test::StandInServer flightgear("c172p", port);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->textBox2->text() == "Connected"; }, 10000))
            << shown->textBox2->text().toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto now = console.lines();
                return std::count(now.begin(), now.end(),
                                  "Simulator connected: " + where + " c172p") == 1;
            },
            2000));
        EXPECT_EQ(shown->textBox4->text(), "Simulator connected");
    }
    std::remove("tarnwell-sim.cfg");
}

}  // namespace
