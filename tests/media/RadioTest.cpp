// Radio stepping: next and previous wrap around the station list, an empty list included.
#include <gtest/gtest.h>

#include <vector>

#include "media/Radio.h"

TEST(Radio, SteppingWrapsAround) {
    struct Row {
        uint8_t cur;
        int n;
        uint8_t next, prev;
    };
    for (const Row& r : std::vector<Row>{{2, 3, 0, 1},
                                         {0, 3, 1, 2},
                                         {0, 0, 0, 255},
                                         {255, 0, 0, 0xFE},
                                         {7, 3, 0, 6},
                                         {0, 1, 0, 0}}) {
        EXPECT_EQ(radio_next(r.cur, r.n), r.next) << int(r.cur) << "/" << r.n;
        EXPECT_EQ(radio_previous(r.cur, r.n), r.prev) << int(r.cur) << "/" << r.n;
    }
}
