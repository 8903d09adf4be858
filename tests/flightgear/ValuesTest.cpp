// The watched properties' values as the link stores them: each value lands in its own path's
// slot whatever order FlightGear sends them in, including when its order changes between frames
// (the store guesses the next path from the last frame's order and must never trust a wrong guess).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "simlink/flightgear/PropertyValues.h"

using simlink::flightgear::PropertyValues;

namespace {

using Frame = std::vector<std::pair<std::string, double>>;

double value_of(const PropertyValues& v, const std::string& path) {
    const uint32_t s = v.find(path);
    return s == PropertyValues::kNone ? -1 : v.value(s);
}

}  // namespace

TEST(FlightGearValues, EachValueLandsInItsPathsSlotWhateverTheOrder) {
    const std::vector<std::string> paths = {"/a", "/b", "/c", "/gear/unit/pos"};
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::vector<double> expected;  // of paths, in order
    };
    const Case cases[] = {
        {"the same order every frame",
         {{{"/a", 1}, {"/b", 2}, {"/c", 3}}, {{"/a", 4}, {"/b", 5}, {"/c", 6}}},
         {4, 5, 6, 0}},
        {"the order changes",
         {{{"/a", 1}, {"/b", 2}, {"/c", 3}}, {{"/c", 7}, {"/a", 8}, {"/b", 9}}},
         {8, 9, 7, 0}},
        {"a property that did not change is left out",
         {{{"/a", 1}, {"/b", 2}, {"/c", 3}}, {{"/a", 4}, {"/c", 6}}, {{"/a", 5}, {"/b", 7}}},
         {5, 7, 6, 0}},
        {"an index [0] is FlightGear's own spelling of the plain path",
         {{{"/gear[0]/unit[0]/pos", 0.5}, {"/a", 1}}, {{"/gear[0]/unit[0]/pos", 0.75}, {"/a", 2}}},
         {2, 0, 0, 0.75}},
        {"paths nobody watches are dropped, also between watched ones",
         {{{"/a", 1}, {"/x", 99}, {"/b", 2}}, {{"/a", 3}, {"/b", 4}, {"/x", 98}, {"/y", 97}}},
         {3, 4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyValues v;
        v.keep_only(paths);
        for (const Frame& f : c.frames)
            for (const auto& [path, value] : f)
                v.store(path, value);
        std::vector<double> got;
        for (const std::string& p : paths)
            got.push_back(value_of(v, p));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(v.size(), paths.size());
    }
}

TEST(FlightGearValues, KeepingOnlySomePathsKeepsTheirValuesAndTheStoreFollows) {
    PropertyValues v;
    v.keep_only({"/a", "/b", "/c"});
    for (int frame = 1; frame <= 2; ++frame)
        for (const char* p : {"/a", "/b", "/c"})
            v.store(p, frame * 10 + (p[1] - 'a'));
    // /b is no longer read, /d is new: slots are numbered anew.
    v.keep_only({"/c", "/d", "/a", "/c"});
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.find("/b"), PropertyValues::kNone);
    EXPECT_EQ(value_of(v, "/a"), 20);
    EXPECT_EQ(value_of(v, "/c"), 22);
    EXPECT_EQ(value_of(v, "/d"), 0);
    for (const char* p : {"/a", "/b", "/c", "/d"})
        v.store(p, 30 + (p[1] - 'a'));
    EXPECT_EQ(value_of(v, "/a"), 30);
    EXPECT_EQ(value_of(v, "/c"), 32);
    EXPECT_EQ(value_of(v, "/d"), 33);
    // A slot asked for by a new definition entry: made once, at 0.
    const uint32_t e = v.slot("/e");
    EXPECT_EQ(v.slot("/e"), e);
    EXPECT_EQ(v.value(e), 0);
    EXPECT_EQ(v.size(), 4u);
}
