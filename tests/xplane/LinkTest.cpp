// The X-Plane backend against the stand-in X-Plane on loopback: subscriptions, values in the
// units asked for, data messages only on change, events and writes as the Cessna's map says,
// a lost and returning X-Plane, replies from elsewhere ignored, subscriptions cancelled at the
// end, and X-Plane found by its beacon.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "StandIn.h"
#include "simlink/DataMessage.h"
#include "simlink/xplane/Packets.h"
#include "simlink/xplane/Udp.h"
#include "simlink/xplane/XPlaneSim.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/DataMessageValues.h"

namespace {

using namespace std::chrono_literals;
using namespace simlink::xplane;
using xplane_test::StandIn;

class Sink final : public simlink::MessageSink {
public:
    void deliver(std::vector<unsigned char> m) override {
        std::lock_guard<std::mutex> g(m_);
        messages_.push_back(std::move(m));
        cv_.notify_all();
    }
    size_t count() {
        std::lock_guard<std::mutex> g(m_);
        return messages_.size();
    }
    // Waits until the latest data message satisfies pred.
    bool wait(const std::function<bool(const std::vector<double>&)>& pred,
              std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] {
            return !messages_.empty() && pred(test_support::float64_values(messages_.back()));
        });
    }
    std::vector<double> latest() {
        std::lock_guard<std::mutex> g(m_);
        return messages_.empty() ? std::vector<double>{}
                                 : test_support::float64_values(messages_.back());
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::vector<unsigned char>> messages_;
};

Settings at(const StandIn& x) {
    Settings s;
    s.host = "127.0.0.1";
    s.port = x.port();
    return s;
}

bool has_line(const test_support::ConsoleLines& c, const std::string& text) {
    for (const std::string& l : c.lines())
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

template <typename F>
bool eventually(F f, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return f();
}

constexpr DWORD kFloat64 = SIMCONNECT_DATATYPE_FLOAT64;

class XPlaneLink : public ::testing::Test {
protected:
    void define(DWORD define, const std::vector<std::pair<const char*, const char*>>& vars) {
        for (const auto& [name, unit] : vars)
            ASSERT_EQ(sim_.add_to_definition(define, name, unit, kFloat64, 0), S_OK);
    }
    void request(DWORD id, DWORD define) {
        ASSERT_EQ(sim_.request_data(id, define, 0, SIMCONNECT_PERIOD_SIM_FRAME,
                                    SIMCONNECT_DATA_REQUEST_FLAG_CHANGED),
                  S_OK);
    }

    test_support::ConsoleLines console_;
    StandIn xp_;
    XPlaneSim sim_{at(xp_)};
    Sink sink_;
};

TEST_F(XPlaneLink, SubscribesAndReadsTheCessnaInTheUnitsAsked) {
    ASSERT_TRUE(sim_.start(sink_));
    EXPECT_TRUE(sim_.link_up()) << "the stand-in answers within the first second";
    define(0, {{"PLANE ALTITUDE", "feet"},
               {"COM ACTIVE FREQUENCY:1", "MHz"},
               {"NAV ACTIVE FREQUENCY", "MHz"},
               {"KOHLSMAN SETTING MB", "millibars"},
               {"PLANE PITCH DEGREES", "degrees"},
               {"SPOILERS ARMED", "bool"}});
    request(0, 0);
    ASSERT_TRUE(sink_.wait([](const auto& v) { return v.size() == 6 && v[0] > 0; }));
    const auto v = sink_.latest();
    EXPECT_NEAR(v[0], 3000, 0.01);  // 914.4 m
    EXPECT_NEAR(v[1], 118.0, 1e-6);
    EXPECT_NEAR(v[2], 110.30, 1e-6);
    EXPECT_NEAR(v[3], 29.92 * 33.8639, 0.01);
    EXPECT_NEAR(v[4], -2, 1e-6);  // nose up is negative here
    EXPECT_EQ(v[5], 0);
    EXPECT_EQ(sim_.icao(), "C172");
    EXPECT_TRUE(has_line(console_, "X-Plane has no counterpart for SPOILERS ARMED"));
    // The aircraft's ICAO code read character by character, each dataref subscribed once at the
    // frame rate, and nothing subscribed for a name without counterpart.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(xp_.wait_for_log("RREF 30 " + std::to_string(i) +
                                         " sim/aircraft/view/acf_ICAO[" + std::to_string(i) + "]",
                                     1000ms));
    EXPECT_TRUE(xp_.wait_for_log("RREF 30 4 sim/flightmodel/position/elevation", 1000ms));
    EXPECT_TRUE(eventually([&] { return xp_.subscriptions() == 4u + 5u; }));
}

TEST_F(XPlaneLink, AMessageOnlyWhenAValueChangedAndAtMostOneABatch) {
    ASSERT_TRUE(sim_.start(sink_));
    define(0, {{"PLANE ALTITUDE", "feet"}, {"AIRSPEED INDICATED", "knots"}});
    request(0, 0);
    ASSERT_TRUE(sink_.wait([](const auto& v) { return v.size() == 2 && v[1] == 105; }));
    // Ten frames of the same values: no message.
    const size_t before = sink_.count();
    const long f0 = xp_.frames();
    ASSERT_TRUE(eventually([&] { return xp_.frames() > f0 + 10; }));
    EXPECT_EQ(sink_.count(), before);
    // Both values change in one frame: one message carries both.
    xp_.on_frame([&](long) {});
    xp_.set("sim/flightmodel/position/elevation", 1000);
    xp_.set("sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 110);
    ASSERT_TRUE(sink_.wait([](const auto& v) { return v[1] == 110; }));
    EXPECT_NEAR(sink_.latest()[0], 1000 / 0.3048, 0.01);
    EXPECT_LE(sink_.count(), before + 2) << "each frame's batch gives at most one message";
}

TEST_F(XPlaneLink, EventsAndWritesReachXPlaneAsItsDatarefsExpect) {
    ASSERT_TRUE(sim_.start(sink_));
    const struct {
        DWORD id;
        const char* event;
        DWORD data;
        const char* logged;
        const char* dataref;
        float value;
    } cases[] = {
        {1, "COM_RADIO_SET", 0x12280,
         "DREF 122800 sim/cockpit2/radios/actuators/com1_frequency_hz_833",
         "sim/cockpit2/radios/actuators/com1_frequency_hz_833", 122800},
        {2, "NAV1_RADIO_SET", 0x1080, "DREF 11080 sim/cockpit2/radios/actuators/nav1_frequency_hz",
         "sim/cockpit2/radios/actuators/nav1_frequency_hz", 11080},
        {3, "XPNDR_SET", 0x7000, "DREF 7000 sim/cockpit2/radios/actuators/transponder_code",
         "sim/cockpit2/radios/actuators/transponder_code", 7000},
        {4, "KOHLSMAN_SET", 16212, "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot",
         "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot", 29.921f},
        {5, "COM_STBY_RADIO_SWAP", 0, "CMND sim/radios/com1_standy_flip",
         "sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833", 122800},
        {6, "FLAPS_2", 0, "DREF 0.666667 sim/cockpit2/controls/flap_handle_request_ratio",
         "sim/cockpit2/controls/flap_handle_request_ratio", 0.666667f},
        {7, "TOGGLE_MASTER_BATTERY", 0, "DREF 1 sim/cockpit2/electrical/battery_on[0]",
         "sim/cockpit2/electrical/battery_on[0]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_EQ(sim_.map_event(c.id, c.event), S_OK);
        ASSERT_EQ(sim_.transmit_event(0, c.id, c.data), S_OK);
        EXPECT_TRUE(xp_.wait_for_log(c.logged, 1000ms));
        EXPECT_TRUE(eventually([&] { return std::fabs(xp_.get(c.dataref) - c.value) < 0.001; }))
            << xp_.get(c.dataref);
    }
    // A toggle reads the dataref first: the battery switched on above goes off again.
    ASSERT_TRUE(eventually([&] { return xp_.subscriptions() >= 5; }));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(sim_.transmit_event(0, 7, 0), S_OK);
    EXPECT_TRUE(eventually([&] { return xp_.get("sim/cockpit2/electrical/battery_on[0]") == 0; }));

    // A settable variable; a read-only one is refused with one console line.
    define(9, {{"COM STANDBY FREQUENCY", "MHz"}, {"PLANE ALTITUDE", "feet"}});
    const double values[2] = {121.725, 5000};
    ASSERT_EQ(sim_.set_data(9, 0, reinterpret_cast<const unsigned char*>(values), sizeof values),
              S_OK);
    EXPECT_TRUE(eventually([&] {
        return xp_.get("sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833") == 121725;
    }));
    EXPECT_TRUE(has_line(console_, "X-Plane cannot set PLANE ALTITUDE: it is read-only there"));
}

TEST_F(XPlaneLink, FollowsXPlaneAwayAndBackAndIgnoresOtherSenders) {
    ASSERT_TRUE(sim_.start(sink_));
    define(0, {{"AIRSPEED INDICATED", "knots"}});
    request(0, 0);
    ASSERT_TRUE(sink_.wait([](const auto& v) { return v.size() == 1 && v[0] == 105; }));

    // A forged reply from another port of the same machine: dropped and counted.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(sim_.local_port()));
    const RrefPair forged{4, 999};
    const Packet p = rref_reply(&forged, 1);
    ::sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(fd);
    EXPECT_TRUE(eventually([&] { return sim_.foreign_replies() == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(sink_.latest().at(0), 105) << "a forged value never reaches the panel";

    xp_.stop();  // X-Plane quits
    EXPECT_TRUE(eventually([&] { return !sim_.link_up(); }, 3500ms));
    EXPECT_TRUE(has_line(
        console_, "X-Plane link lost: 127.0.0.1:" + std::to_string(xp_.port()) + ", trying again"));
    xp_.set("sim/cockpit2/gauges/indicators/airspeed_kts_pilot", 95);
    xp_.start();  // restarted: it knows no subscription until they come again
    EXPECT_TRUE(eventually([&] { return sim_.link_up(); }, 3000ms));
    EXPECT_TRUE(has_line(console_, "X-Plane link back"));
    EXPECT_TRUE(sink_.wait([](const auto& v) { return v[0] == 95; }));
}

TEST_F(XPlaneLink, CancelsEverySubscriptionWhenItStops) {
    ASSERT_TRUE(sim_.start(sink_));
    define(0, {{"PLANE ALTITUDE", "feet"}, {"AIRSPEED INDICATED", "knots"}});
    request(0, 0);
    ASSERT_TRUE(eventually([&] { return xp_.subscriptions() == 6; }));
    sim_.stop();
    EXPECT_TRUE(eventually([&] { return xp_.subscriptions() == 0; }, 1000ms));
    EXPECT_TRUE(xp_.wait_for_log("RREF 0 4 sim/flightmodel/position/elevation", 100ms));
}

TEST(XPlaneBeacon, FindsXPlaneByItsBeaconOverLoopback) {
    // The beacon is sent unicast on loopback to a port of the test's own: never multicast onto
    // the machine's network.
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &n);
    const int port = ntohs(a.sin_port);
    ::close(rx);

    std::thread sender([port] {
        const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        Beacon plane_maker;
        plane_maker.host_id = 2;  // not X-Plane: ignored
        Beacon xp;
        xp.port = 49010;
        xp.computer_name = "cockpit-pc";
        for (int i = 0; i < 10; ++i) {
            for (const Beacon& b : {plane_maker, xp}) {
                const Packet p = beacon(b);
                ::sendto(tx, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            std::this_thread::sleep_for(50ms);
        }
        ::close(tx);
    });
    auto found = listen_for_beacon("127.0.0.1", port, 3000ms);
    sender.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(to_text(found->address), "127.0.0.1:49010");
    EXPECT_EQ(found->beacon.computer_name, "cockpit-pc");
    // Nobody sends: the wait ends after the time given.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(listen_for_beacon("127.0.0.1", port, 200ms));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
}

}  // namespace
