#include "simlink/xplane/Packets.h"

#include <bit>
#include <cstring>

namespace simlink::xplane {

namespace {

constexpr size_t kHeader = 5;  // label and its byte

void put_u32(Packet& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_u16(Packet& p, size_t at, uint16_t v) {
    p[at] = static_cast<unsigned char>(v);
    p[at + 1] = static_cast<unsigned char>(v >> 8);
}

uint32_t get_u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t get_u16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

Packet header(const char* label, size_t size, unsigned char fifth = 0) {
    Packet p(size, 0);
    std::memcpy(p.data(), label, 4);
    p[4] = fifth;
    return p;
}

bool labelled(const unsigned char* p, size_t n, const char* label) {
    return n >= kHeader && std::memcmp(p, label, 4) == 0;
}

// A name fits a field when it is not empty, leaves room for its NUL and holds no NUL itself.
bool fits(std::string_view name, size_t field) {
    return !name.empty() && name.size() < field && name.find('\0') == std::string_view::npos;
}

// The NUL-ended text of a field; nothing when the field holds no NUL or the text is empty.
std::optional<std::string> field_text(const unsigned char* p, size_t field) {
    const void* nul = std::memchr(p, 0, field);
    if (!nul || nul == p)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p),
                       static_cast<const unsigned char*>(nul) - p);
}

}  // namespace

std::string_view label_of(const unsigned char* p, size_t n) {
    if (n < kHeader)
        return {};
    return {reinterpret_cast<const char*>(p), 4};
}

std::optional<Packet> rref_request(int32_t frequency, int32_t index, std::string_view dataref) {
    if (!fits(dataref, kRrefNameSize))
        return std::nullopt;
    Packet p = header("RREF", kRrefRequestSize);
    put_u32(p, 5, static_cast<uint32_t>(frequency));
    put_u32(p, 9, static_cast<uint32_t>(index));
    std::memcpy(p.data() + 13, dataref.data(), dataref.size());
    return p;
}

std::optional<Packet> dref(float value, std::string_view dataref) {
    if (!fits(dataref, kDrefNameSize))
        return std::nullopt;
    Packet p = header("DREF", kDrefSize);
    put_u32(p, 5, std::bit_cast<uint32_t>(value));
    std::memcpy(p.data() + 9, dataref.data(), dataref.size());
    return p;
}

std::optional<Packet> cmnd(std::string_view command) {
    if (!fits(command, kCmndNameSize))
        return std::nullopt;
    Packet p = header("CMND", kCmndSize);
    std::memcpy(p.data() + 5, command.data(), command.size());
    return p;
}

Packet rref_reply(const RrefPair* pairs, size_t count) {
    if (count > kMaxRrefPairs)
        count = kMaxRrefPairs;
    Packet p = header("RREF", kHeader + count * kRrefPairSize, ',');
    for (size_t i = 0; i < count; ++i) {
        put_u32(p, kHeader + i * 8, static_cast<uint32_t>(pairs[i].index));
        put_u32(p, kHeader + i * 8 + 4, std::bit_cast<uint32_t>(pairs[i].value));
    }
    return p;
}

Packet beacon(const Beacon& b) {
    Packet p = header("BECN", kBecnFixedSize + kBecnNameSize + 2);
    p[5] = b.major;
    p[6] = b.minor;
    put_u32(p, 7, static_cast<uint32_t>(b.host_id));
    put_u32(p, 11, static_cast<uint32_t>(b.version));
    put_u32(p, 15, b.role);
    put_u16(p, 19, b.port);
    const size_t n = std::min(b.computer_name.size(), kBecnNameSize - 1);
    std::memcpy(p.data() + kBecnFixedSize, b.computer_name.data(), n);
    put_u16(p, kBecnFixedSize + kBecnNameSize, 0);  // RakNet port: none
    return p;
}

bool read_rref_reply(const unsigned char* p, size_t n, std::vector<RrefPair>& out) {
    out.clear();
    // X-Plane sends ','; a zero there is taken too (documents show the label NUL-ended).
    if (!labelled(p, n, "RREF") || (p[4] != ',' && p[4] != 0))
        return false;
    const size_t body = n - kHeader;
    if (body % kRrefPairSize != 0 || body / kRrefPairSize > kMaxRrefPairs)
        return false;
    out.resize(body / kRrefPairSize);
    for (size_t i = 0; i < out.size(); ++i) {
        const unsigned char* at = p + kHeader + i * kRrefPairSize;
        out[i].index = static_cast<int32_t>(get_u32(at));
        out[i].value = std::bit_cast<float>(get_u32(at + 4));
    }
    return true;
}

std::optional<RrefRequest> read_rref_request(const unsigned char* p, size_t n) {
    if (!labelled(p, n, "RREF") || n != kRrefRequestSize)
        return std::nullopt;
    auto name = field_text(p + 13, kRrefNameSize);
    if (!name)
        return std::nullopt;
    return RrefRequest{static_cast<int32_t>(get_u32(p + 5)), static_cast<int32_t>(get_u32(p + 9)),
                       std::move(*name)};
}

std::optional<Dref> read_dref(const unsigned char* p, size_t n) {
    if (!labelled(p, n, "DREF") || n != kDrefSize)
        return std::nullopt;
    auto name = field_text(p + 9, kDrefNameSize);
    if (!name)
        return std::nullopt;
    return Dref{std::bit_cast<float>(get_u32(p + 5)), std::move(*name)};
}

std::optional<std::string> read_cmnd(const unsigned char* p, size_t n) {
    // The command runs to its NUL or to the end of the packet.
    if (!labelled(p, n, "CMND") || n == kHeader || n > kCmndSize)
        return std::nullopt;
    const size_t len = n - kHeader;
    const void* nul = std::memchr(p + kHeader, 0, len);
    const size_t text = nul ? static_cast<const unsigned char*>(nul) - (p + kHeader) : len;
    if (text == 0)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p + kHeader), text);
}

std::optional<Beacon> read_beacon(const unsigned char* p, size_t n) {
    // Beacons of X-Plane 10 end after the name; later ones add a port. The name runs to its NUL
    // or the end of the packet, at most kBecnNameSize bytes.
    if (!labelled(p, n, "BECN") || n < kBecnFixedSize || n > kBecnFixedSize + kBecnNameSize + 2)
        return std::nullopt;
    Beacon b;
    b.major = p[5];
    b.minor = p[6];
    b.host_id = static_cast<int32_t>(get_u32(p + 7));
    b.version = static_cast<int32_t>(get_u32(p + 11));
    b.role = get_u32(p + 15);
    b.port = get_u16(p + 19);
    const size_t rest = std::min(n - kBecnFixedSize, kBecnNameSize);
    const void* nul = std::memchr(p + kBecnFixedSize, 0, rest);
    const size_t len = nul ? static_cast<const unsigned char*>(nul) - (p + kBecnFixedSize) : rest;
    b.computer_name.assign(reinterpret_cast<const char*>(p + kBecnFixedSize), len);
    if (b.port == 0)
        return std::nullopt;
    return b;
}

}  // namespace simlink::xplane
