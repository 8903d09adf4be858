// X-Plane's UDP packets: exact sizes and byte order of what Tarnwell writes, and readers that
// drop a packet of the wrong size or a malformed field rather than read past its end.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "simlink/xplane/Packets.h"

using namespace simlink::xplane;

namespace {

uint32_t le32(const Packet& p, size_t at) {
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

Packet bytes(const std::string& s) {
    return Packet(s.begin(), s.end());
}

}  // namespace

TEST(XPlanePackets, WritesRequestsLittleEndianAtTheirExactSizes) {
    const auto r = rref_request(30, 258, "sim/flightmodel/position/elevation");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 413u);
    EXPECT_EQ(std::memcmp(r->data(), "RREF\0", 5), 0);
    EXPECT_EQ(le32(*r, 5), 30u);
    EXPECT_EQ((*r)[9], 2);  // 258 = 0x0102, low byte first
    EXPECT_EQ((*r)[10], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data() + 13)),
              "sim/flightmodel/position/elevation");
    EXPECT_EQ((*r)[412], 0);
    auto back = read_rref_request(r->data(), r->size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frequency, 30);
    EXPECT_EQ(back->index, 258);

    const auto d = dref(29.92f, "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot");
    ASSERT_TRUE(d);
    ASSERT_EQ(d->size(), 509u);
    EXPECT_EQ(std::memcmp(d->data(), "DREF\0", 5), 0);
    EXPECT_EQ(le32(*d, 5), std::bit_cast<uint32_t>(29.92f));
    EXPECT_EQ(read_dref(d->data(), d->size())->value, 29.92f);

    const auto c = cmnd("sim/radios/com1_standy_flip");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 505u);
    EXPECT_EQ(read_cmnd(c->data(), c->size()), "sim/radios/com1_standy_flip");
}

TEST(XPlanePackets, RefusesNamesThatDoNotFitTheirField) {
    EXPECT_TRUE(rref_request(1, 0, std::string(399, 'a')));
    EXPECT_FALSE(rref_request(1, 0, std::string(400, 'a')));  // no room for the NUL
    EXPECT_TRUE(dref(1, std::string(499, 'a')));
    EXPECT_FALSE(dref(1, std::string(500, 'a')));
    EXPECT_FALSE(cmnd(std::string(500, 'a')));
    EXPECT_FALSE(rref_request(1, 0, ""));
    EXPECT_FALSE(dref(1, std::string("a\0b", 3)));
}

TEST(XPlanePackets, ReadsRepliesOfWholePairsUpTo183) {
    RrefPair pairs[200];
    for (int i = 0; i < 200; ++i)
        pairs[i] = {i * 1000 - 5, static_cast<float>(i) / 4};
    std::vector<RrefPair> out;
    const Packet full = rref_reply(pairs, 200);  // X-Plane's limit: the rest go in another
    ASSERT_EQ(full.size(), 5u + 183 * 8);
    EXPECT_EQ(std::memcmp(full.data(), "RREF,", 5), 0);
    ASSERT_TRUE(read_rref_reply(full.data(), full.size(), out));
    ASSERT_EQ(out.size(), 183u);
    EXPECT_EQ(out[0].index, -5);
    EXPECT_EQ(out[182].index, 181995);
    EXPECT_EQ(out[182].value, 182.0f / 4);

    const Packet one = rref_reply(pairs + 3, 1);
    const struct {
        const char* why;
        Packet packet;
        bool ok;
        size_t pairs;
    } cases[] = {
        {"one pair", one, true, 1},
        {"no pair", bytes("RREF,"), true, 0},
        {"label ended by NUL",
         [&] {
             Packet p = one;
             p[4] = 0;
             return p;
         }(),
         true, 1},
        {"truncated pair", Packet(one.begin(), one.end() - 1), false, 0},
        {"half a pair", Packet(one.begin(), one.begin() + 9), false, 0},
        {"label only, cut", bytes("RREF"), false, 0},
        {"other label",
         [&] {
             Packet p = one;
             p[0] = 'D';
             return p;
         }(),
         false, 0},
        {"other fifth byte",
         [&] {
             Packet p = one;
             p[4] = '.';
             return p;
         }(),
         false, 0},
        {"184 pairs",
         [&] {
             Packet p = full;
             p.insert(p.end(), 8, 0);
             return p;
         }(),
         false, 0},
        {"empty", Packet{}, false, 0},
    };
    for (const auto& c : cases) {
        out.assign(3, RrefPair{});
        EXPECT_EQ(read_rref_reply(c.packet.data(), c.packet.size(), out), c.ok) << c.why;
        EXPECT_EQ(out.size(), c.pairs) << c.why;
    }
}

TEST(XPlanePackets, ReadersDropWrongSizesAndUnendedNames) {
    auto r = *rref_request(5, 1, "sim/a/b");
    EXPECT_FALSE(read_rref_request(r.data(), r.size() - 1));
    std::memset(r.data() + 13, 'x', 400);  // no NUL in the field
    EXPECT_FALSE(read_rref_request(r.data(), r.size()));
    auto d = *dref(1, "sim/a/b");
    EXPECT_FALSE(read_dref(d.data(), d.size() + 1));
    d[9] = 0;  // empty name
    EXPECT_FALSE(read_dref(d.data(), d.size()));
    // A command runs to its NUL or to the packet's end.
    EXPECT_EQ(read_cmnd(bytes(std::string("CMND\0sim/a/b", 12)).data(), 12), "sim/a/b");
    EXPECT_FALSE(read_cmnd(bytes(std::string("CMND\0", 5)).data(), 5));
}

TEST(XPlanePackets, BeaconsOfEveryLengthX_PlaneSends) {
    Beacon b;
    b.version = 120011;
    b.port = 49010;
    b.computer_name = "cockpit-pc";
    const Packet full = beacon(b);
    ASSERT_EQ(full.size(), 21u + 500 + 2);
    auto back = read_beacon(full.data(), full.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->port, 49010);
    EXPECT_EQ(back->version, 120011);
    EXPECT_EQ(back->role, 1u);
    EXPECT_EQ(back->computer_name, "cockpit-pc");
    // X-Plane 10's beacon ends after the name's NUL; a name cut by the packet's end still reads.
    Packet short_one(full.begin(), full.begin() + 21 + 11);
    EXPECT_EQ(read_beacon(short_one.data(), short_one.size())->computer_name, "cockpit-pc");
    Packet cut(full.begin(), full.begin() + 24);
    EXPECT_EQ(read_beacon(cut.data(), cut.size())->computer_name, "coc");
    EXPECT_FALSE(read_beacon(full.data(), 20));
    Packet no_port = full;
    no_port[19] = no_port[20] = 0;
    EXPECT_FALSE(read_beacon(no_port.data(), no_port.size()));
}
