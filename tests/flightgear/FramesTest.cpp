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

// The backend on a stand-in FlightGear, reading /a and /b every frame into a HoldingSink.
class FlightGearFrames : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "generic.map") << "var | A | mapped | /a | number\n"
                                               "var | B | mapped | /b | number\n";
        sim_ = std::make_unique<FlightGearSim>(Settings{"127.0.0.1", fg_.port(), dir_.string()});
        ASSERT_TRUE(sim_->start(sink_));
        sim_->add_to_definition(0, "A", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
        sim_->add_to_definition(0, "B", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
        sim_->request_data(0, 0, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SIM_FRAME,
                           SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);
    }
    void TearDown() override {
        release();
        if (sim_)
            sim_->stop();
        fs::remove_all(dir_);
    }
    void release() {
        {
            std::lock_guard<std::mutex> g(sink_.m);
            sink_.released = true;
        }
        sink_.cv.notify_all();
    }

    char name_[18] = "flightgear_frames";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<QCoreApplication> app_;
    const fs::path dir_ = fs::current_path() / "frames-map";
    fg_test::StandInServer fg_;
    HoldingSink sink_;
    std::unique_ptr<FlightGearSim> sim_;
};

TEST_F(FlightGearFrames, TwoFramesReadInOneGoGiveTwoMessages) {
    // The first message (the values known at the request) holds the link thread; meanwhile
    // two frames arrive and wait in its socket.
    ASSERT_TRUE(sink_.wait_for([&] { return sink_.holding; }));
    fg_.send({value_message("/a", 1, 10.0), value_message("/b", 1, 10.0),
              value_message("/a", 2, 10.05), value_message("/b", 2, 10.05)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release();

    ASSERT_TRUE(sink_.wait_for([&] { return !sink_.got.empty() && sink_.got.back()[0] == 2; }));
    sim_->stop();
    const std::vector<std::vector<double>> want{{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(sink_.got, want);
}

// A frame's message goes out once its values are read, not when the next frame shows that it
// ended: FlightGear may send nothing more for a long time.
TEST_F(FlightGearFrames, AFrameIsHandedOverOnceReadWithoutWaitingForTheNext) {
    release();
    ASSERT_TRUE(sink_.wait_for([&] { return !sink_.got.empty(); }));
    fg_.send({value_message("/a", 3, 10.0), value_message("/b", 4, 10.0)});
    ASSERT_TRUE(sink_.wait_for([&] { return sink_.got.back() == std::vector<double>{3, 4}; }));
    sim_->stop();
    const std::vector<std::vector<double>> want{{0, 0}, {3, 4}};
    EXPECT_EQ(sink_.got, want);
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
