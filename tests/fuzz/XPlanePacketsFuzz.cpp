// X-Plane's packet readers over arbitrary datagrams: nothing is read past the end (ASan sees
// it), a reply is taken only whole, and what a reader accepts writes back to the same bytes.
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "simlink/xplane/Packets.h"

using namespace simlink::xplane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, so a read past the end is a heap overflow ASan reports.
    std::vector<unsigned char> p(data, data + size);
    const unsigned char* d = p.empty() ? nullptr : p.data();

    std::vector<RrefPair> pairs{{1, 2}};
    if (read_rref_reply(d, size, pairs)) {
        FUZZ_REQUIRE(size == 5 + 8 * pairs.size());
        FUZZ_REQUIRE(pairs.size() <= kMaxRrefPairs);
        const Packet back = rref_reply(pairs.data(), pairs.size());
        FUZZ_REQUIRE(back.size() == size);
        FUZZ_REQUIRE(std::memcmp(back.data(), d, 4) == 0);
        FUZZ_REQUIRE(size == 5 || std::memcmp(back.data() + 5, d + 5, size - 5) == 0);
    } else {
        FUZZ_REQUIRE(pairs.empty());
    }
    if (auto r = read_rref_request(d, size)) {
        auto back = rref_request(r->frequency, r->index, r->dataref);
        FUZZ_REQUIRE(back && back->size() == size);
    }
    if (auto r = read_dref(d, size))
        FUZZ_REQUIRE(!r->dataref.empty() && r->dataref.size() < kDrefNameSize);
    if (auto c = read_cmnd(d, size))
        FUZZ_REQUIRE(!c->empty() && c->size() <= size - 5);
    if (auto b = read_beacon(d, size))
        FUZZ_REQUIRE(b->port != 0 && b->computer_name.size() <= kBecnNameSize);
    (void)label_of(d, size);
    return 0;
}
