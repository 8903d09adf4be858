#pragma once
// X-Plane's UDP packets (X-Plane 10.40 and later), written and read byte by byte. Every packet
// starts with a four-letter label and one more byte: 0 from a client, ',' in X-Plane's own
// replies. Integers and floats are little-endian. A reader never looks past the packet's end
// and refuses a packet whose size does not fit its label. Pure logic: no sockets.
//
//   RREF request  "RREF\0" int32 frequency, int32 index, char[400] dataref      413 bytes
//   RREF reply    "RREF," then {int32 index, float32 value} pairs, at most 183
//   DREF          "DREF\0" float32 value, char[500] dataref                     509 bytes
//   CMND          "CMND\0" char[500] command                                    505 bytes
//   BECN          "BECN\0" uint8 major, uint8 minor, int32 host id, int32 version,
//                 uint32 role, uint16 receive port, computer name (NUL-ended), [uint16 port]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simlink::xplane {

using Packet = std::vector<unsigned char>;

inline constexpr size_t kRrefRequestSize = 413;
inline constexpr size_t kRrefNameSize = 400;
inline constexpr size_t kDrefSize = 509;
inline constexpr size_t kDrefNameSize = 500;
inline constexpr size_t kCmndSize = 505;
inline constexpr size_t kCmndNameSize = 500;
inline constexpr size_t kMaxRrefPairs = 183;  // X-Plane splits larger sets over packets
inline constexpr size_t kRrefPairSize = 8;
inline constexpr size_t kBecnFixedSize = 21;  // label to receive port
inline constexpr size_t kBecnNameSize = 500;

struct RrefPair {
    int32_t index = 0;
    float value = 0;
};

struct RrefRequest {
    int32_t frequency = 0;  // sends per second; 0 cancels
    int32_t index = 0;
    std::string dataref;
};

struct Dref {
    float value = 0;
    std::string dataref;
};

struct Beacon {
    uint8_t major = 1, minor = 2;
    int32_t host_id = 1;  // 1 X-Plane, 2 Plane Maker
    int32_t version = 0;  // 120011 for 12.00r1
    uint32_t role = 1;    // 1 master, 2 external visual, 3 IOS
    uint16_t port = 49000;
    std::string computer_name;
};

// Writers. A name that does not fit its field with its NUL (or holds a NUL) gives no packet.
std::optional<Packet> rref_request(int32_t frequency, int32_t index, std::string_view dataref);
std::optional<Packet> dref(float value, std::string_view dataref);
std::optional<Packet> cmnd(std::string_view command);
// X-Plane's side, for the stand-in and the fuzzer: replies of at most kMaxRrefPairs pairs.
Packet rref_reply(const RrefPair* pairs, size_t count);
Packet beacon(const Beacon& b);

// Readers: nothing for a packet of another label, a wrong size or a malformed field.
// A reply holds whole pairs only (a partial pair drops the packet) and at most kMaxRrefPairs.
bool read_rref_reply(const unsigned char* p, size_t n, std::vector<RrefPair>& out);
std::optional<RrefRequest> read_rref_request(const unsigned char* p, size_t n);
std::optional<Dref> read_dref(const unsigned char* p, size_t n);
std::optional<std::string> read_cmnd(const unsigned char* p, size_t n);
std::optional<Beacon> read_beacon(const unsigned char* p, size_t n);

// The label of a packet ("RREF"), empty when it is shorter than a label and its byte.
std::string_view label_of(const unsigned char* p, size_t n);

}  // namespace simlink::xplane
