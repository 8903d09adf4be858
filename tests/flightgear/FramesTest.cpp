// The link's TCP socket is found by its ports (Qt does not hand it out) so that each frame can be
// acknowledged at once.
//
// Every FlightGear frame gets a data message of its own, even when the link thread falls behind
// and reads two frames in one go. A stand-in for FlightGear's /PropertyListener (a WebSocket
// server on a thread of its own) writes two frames while the link thread is held in the sink;
// once let go, it must hand over both frames, in order, each whole. FlightGear itself cannot be
// made to deliver two frames into one read on demand, hence the stand-in.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/QuickAck.h"
#include "tests/flightgear/StandInServer.h"
#include "tests/support/DataMessageValues.h"

namespace fs = std::filesystem;
using namespace simlink::flightgear;

namespace {

// Keeps each message's values; holds the link thread in the first delivery until let go.
struct HoldingSink final : simlink::MessageSink {
    std::mutex m;
    std::condition_variable cv;
    bool holding = false, released = false;
    std::vector<std::vector<double>> got;

    void deliver(std::vector<unsigned char> msg) override {
        std::vector<double> v = test_support::float64_values(msg);
        std::unique_lock<std::mutex> g(m);
        got.push_back(std::move(v));
        holding = true;
        cv.notify_all();
        cv.wait(g, [&] { return released; });
    }
    template <typename P>
    bool wait_for(P pred) {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(10), [&] { return pred(); });
    }
};

std::string value_message(const char* path, double v, double ts) {
    return nlohmann::json{{"path", path}, {"value", v}, {"ts", ts}}.dump();
}

}  // namespace

TEST(FlightGearFrames, TwoFramesReadInOneGoGiveTwoMessages) {
    char name[] = "flightgear_frames";
    char* argv[] = {name, nullptr};
    int argc = 1;
    QCoreApplication app(argc, argv);
    const fs::path dir = fs::current_path() / "frames-map";
    fs::create_directories(dir);
    std::ofstream(dir / "generic.map") << "var | A | mapped | /a | number\n"
                                          "var | B | mapped | /b | number\n";
    fg_test::StandInServer fg;
    HoldingSink sink;
    FlightGearSim sim(Settings{"127.0.0.1", fg.port(), dir.string()});
    ASSERT_TRUE(sim.start(sink));
    sim.add_to_definition(0, "A", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
    sim.add_to_definition(0, "B", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
    sim.request_data(0, 0, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SIM_FRAME,
                     SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);

    // The first message (the values known at the request) holds the link thread; meanwhile
    // two frames arrive and wait in its socket.
    ASSERT_TRUE(sink.wait_for([&] { return sink.holding; }));
    fg.send({value_message("/a", 1, 10.0), value_message("/b", 1, 10.0),
             value_message("/a", 2, 10.05), value_message("/b", 2, 10.05)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard<std::mutex> g(sink.m);
        sink.released = true;
    }
    sink.cv.notify_all();

    ASSERT_TRUE(sink.wait_for([&] { return !sink.got.empty() && sink.got.back()[0] == 2; }));
    sim.stop();
    const std::vector<std::vector<double>> want{{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(sink.got, want);
    fs::remove_all(dir);
}

TEST(FlightGearQuickAck, FindsEachEndOfALoopbackConnectionByItsPorts) {
    auto port_of = [](int fd) {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    };
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(server, 1), 0);
    a.sin_port = htons(port_of(server));
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    EXPECT_EQ(find_tcp_socket(port_of(client), port_of(server)), client);
    EXPECT_EQ(find_tcp_socket(port_of(server), port_of(client)), accepted);
    EXPECT_EQ(find_tcp_socket(port_of(client), port_of(client)), -1);
    acknowledge_now(client);  // harmless on a live socket, and on none
    acknowledge_now(-1);
    for (int fd : {accepted, client, server})
        close(fd);
}
