// The FlightGear link against a server that misbehaves, as an attacker or a broken simulator
// would: messages over the size cap, floods of properties nobody asked for, silence with the
// TCP connection still open, an opening handshake that never finishes, an aircraft name that
// walks out of the map folder. The real FlightGear cannot be made to do any of this, hence the
// stand-in (StandInServer.h).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StandInServer.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/DataMessageValues.h"

namespace fs = std::filesystem;
using namespace simlink::flightgear;
using namespace std::chrono_literals;
using fg_test::StandInServer;

namespace {

struct Sink final : simlink::MessageSink {
    std::mutex m;  // guards got: messages come from the link thread
    std::vector<std::vector<double>> got;
    void deliver(std::vector<unsigned char> msg) override {
        std::lock_guard<std::mutex> g(m);
        got.push_back(test_support::float64_values(msg));
    }
    bool saw(double a) {
        std::lock_guard<std::mutex> g(m);
        return std::any_of(got.begin(), got.end(),
                           [&](const auto& v) { return !v.empty() && v[0] == a; });
    }
};

class FlightGearHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static char name[] = "flightgear_hostile";
        static char* argv[] = {name, nullptr};
        static int argc = 1;
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        dir_ = fs::current_path() / "hostile-map";
        fs::create_directories(dir_);
        std::ofstream(dir_ / "generic.map") << "var | A | mapped | /a | number\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    Settings settings(int port) const {
        Settings s{"127.0.0.1", port, dir_.string()};
        s.open_limit = 300ms;
        s.silence_limit = 600ms;
        return s;
    }
    static void watch_a(FlightGearSim& sim) {
        sim.add_to_definition(0, "A", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
        sim.request_data(0, 0, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SIM_FRAME,
                         SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);
    }
    static std::string value_message(const std::string& path, double v, size_t padding = 0) {
        return nlohmann::json{{"path", path}, {"value", v}, {"note", std::string(padding, 'x')}}
            .dump();
    }

    fs::path dir_;
    test_support::ConsoleLines console_;
};

bool saw_link_lost(const test_support::ConsoleLines& console) {
    for (const std::string& l : console.lines())
        if (l.rfind("FlightGear link lost: ", 0) == 0)
            return true;
    return false;
}

// A loopback listener that never accepts: the kernel completes each TCP handshake and queues the
// connection, and no WebSocket handshake ever comes back.
struct DeafListener {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    explicit DeafListener(int port = 0) {
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 16) == 0;
    }
    ~DeafListener() { close(fd); }
    int port() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }
    // Connections queued so far (taken off the queue and closed).
    int take() {
        int n = 0;
        for (int c; (c = accept(fd, nullptr, nullptr)) >= 0; ++n)
            queued.push_back(c);
        return n;
    }
    bool ok = false;
    std::vector<int> queued;
};

}  // namespace

TEST_F(FlightGearHostile, AMessageOverTheSizeCapDropsTheLink) {
    StandInServer fg;
    Sink sink;
    FlightGearSim sim(settings(fg.port()));
    ASSERT_TRUE(sim.start(sink));
    watch_a(sim);
    fg.send({value_message("/a", 1, 600 * 1024)});
    ASSERT_TRUE(fg.wait_for([&] { return sink.saw(1); })) << "a message under the cap is read";
    EXPECT_EQ(fg.connections(), 1);

    fg.send({value_message("/a", 2, 2 * 1024 * 1024)});
    EXPECT_TRUE(fg.wait_for([&] { return fg.connections() >= 2; }))
        << "the link is dropped and opened again";
    EXPECT_TRUE(saw_link_lost(console_));
    EXPECT_FALSE(sink.saw(2));
    sim.stop();
}

TEST_F(FlightGearHostile, ValuesOfPathsNobodyWatchesAreNotKept) {
    StandInServer fg;
    Sink sink;
    FlightGearSim sim(settings(fg.port()));
    ASSERT_TRUE(sim.start(sink));
    watch_a(sim);
    std::vector<std::string> flood;
    for (int i = 0; i < 20000; ++i)
        flood.push_back(value_message("/junk/p" + std::to_string(i), i));
    flood.push_back(value_message("/a", 7));
    fg.send(std::move(flood));
    ASSERT_TRUE(fg.wait_for([&] { return sink.saw(7); }));
    EXPECT_LE(sim.held_values(), 1u);
    sim.stop();
}

TEST_F(FlightGearHostile, ASilentServerEndsInLinkLost) {
    StandInServer fg;
    Sink sink;
    FlightGearSim sim(settings(fg.port()));
    ASSERT_TRUE(sim.start(sink));
    watch_a(sim);
    // Quiet but alive: it answers what the watchdog asks, and the link stays.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(sim.link_up());
    EXPECT_EQ(fg.connections(), 1);
    EXPECT_FALSE(saw_link_lost(console_));

    fg.freeze(true);
    EXPECT_TRUE(fg.wait_for([&] { return !sim.link_up(); }, 5s));
    EXPECT_TRUE(saw_link_lost(console_));
    fg.freeze(false);
    EXPECT_TRUE(fg.wait_for([&] { return sim.link_up(); })) << "the link comes back";
    sim.stop();
}

TEST_F(FlightGearHostile, AnOpeningThatNeverFinishesIsGivenUp) {
    {
        DeafListener deaf;
        ASSERT_TRUE(deaf.ok);
        Sink sink;
        FlightGearSim sim(settings(deaf.port()));
        const auto t0 = std::chrono::steady_clock::now();
        // The session opens and waits for a FlightGear that answers, trying again meanwhile.
        EXPECT_TRUE(sim.start(sink));
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        EXPECT_FALSE(sim.link_up());
        sim.stop();
    }
    // Once up, a lost link that meets a server never finishing the handshake tries again.
    auto fg = std::make_unique<StandInServer>();
    const int port = fg->port();
    Sink sink;
    FlightGearSim sim(settings(port));
    ASSERT_TRUE(sim.start(sink));
    fg.reset();
    DeafListener deaf(port);
    ASSERT_TRUE(deaf.ok);
    int attempts = 0;
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (attempts < 3 && std::chrono::steady_clock::now() < end) {
        attempts += deaf.take();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GE(attempts, 3) << "each opening is given up and made anew";
    EXPECT_FALSE(sim.link_up());
    sim.stop();
}

TEST_F(FlightGearHostile, TheAircraftNameCannotLeaveTheMapFolder) {
    // map folder: <work>/hostile-map; the hostile name points at <work>/evil.map.
    std::ofstream(fs::current_path() / "evil.map") << "var | A | mapped | /evil | number\n";
    StandInServer fg("../evil");
    Sink sink;
    FlightGearSim sim(settings(fg.port()));
    ASSERT_TRUE(sim.start(sink));
    watch_a(sim);
    auto asked = [&](const std::string& node) {
        for (const std::string& m : fg.received())
            if (nlohmann::json::parse(m).value("node", "") == node)
                return true;
        return false;
    };
    EXPECT_TRUE(fg.wait_for([&] { return asked("/a"); }));
    EXPECT_FALSE(asked("/evil"));
    EXPECT_TRUE(console_.saw(
        "FlightGear map: aircraft name '../evil' is not a plain name, the generic map serves"));
    sim.stop();
    fs::remove(fs::current_path() / "evil.map");
}

// A listener costs a message every frame its property changes: the link keeps one on each
// property a definition reads and drops the others, also when a definition is cleared and
// built again (as the read subscription does).
TEST_F(FlightGearHostile, ListenersFollowTheDefinitions) {
    std::ofstream(dir_ / "generic.map") << "var | A | mapped | /a | number\n"
                                           "var | B | mapped | /b | number\n"
                                           "var | C | mapped | /c | number\n";
    StandInServer fg;
    Sink sink;
    FlightGearSim sim(settings(fg.port()));
    ASSERT_TRUE(sim.start(sink));
    // The listeners the stand-in holds: added less removed, by path.
    const auto listeners = [&] {
        std::map<std::string, int> held;
        for (const std::string& m : fg.received()) {
            const auto j = nlohmann::json::parse(m);
            const std::string command = j.value("command", "");
            if (command == "addListener")
                ++held[j.value("node", "")];
            else if (command == "removeListener")
                --held[j.value("node", "")];
        }
        std::set<std::string> out;
        for (const auto& [path, n] : held) {
            EXPECT_TRUE(n == 0 || n == 1) << path << " held " << n << " times";
            if (n > 0)
                out.insert(path);
        }
        return out;
    };
    using Paths = std::set<std::string>;
    const struct {
        const char* step;
        std::function<void()> change;
        Paths held;
    } steps[] = {
        {"two definitions",
         [&] {
             for (const char* name : {"A", "B"})
                 sim.add_to_definition(0, name, "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
             sim.add_to_definition(1, "C", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
             for (DWORD d : {0u, 1u})
                 sim.request_data(d, d, SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SIM_FRAME, 0);
         },
         {"/a", "/b", "/c"}},
        {"one cleared", [&] { sim.clear_definition(1); }, {"/a", "/b"}},
        {"the other built again smaller",
         [&] {
             sim.clear_definition(0);
             sim.add_to_definition(0, "A", "number", SIMCONNECT_DATATYPE_FLOAT64, 0);
         },
         {"/a"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.change();
        EXPECT_TRUE(fg.wait_for([&] { return listeners() == s.held; }));
    }
    sim.stop();
}
