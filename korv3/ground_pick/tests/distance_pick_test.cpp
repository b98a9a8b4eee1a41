/*
 * Runs the distance pick over a table of small hit lists and compares the result and the three
 * outputs with the expected values. The cases cover the empty list, the margin's edge, ties,
 * kind-1 hits picked or skipped, heights below -200 and NaN on either side. Each row stands alone,
 * so a new case needs just one more line.
 */
#include "korv3/ground_pick/distance_pick.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The distance pick over a hit list: `k` marks a kind-1 (water) hit.
TEST(DistancePick, TakesTheHighestSurfaceWithinTheMargin) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Hit {
        float value;
        bool k = false;
    };
    struct Case {
        const char* name;
        std::vector<Hit> hits;
        float a, b;
        std::int32_t skip;
        float want;
        std::int32_t index, in_band;
        float kind1;
    };
    // Traced for the last kind-1 hit, not skipped: the limit is 6 + 4 = 10, so 3 wins at index 0;
    // the second hit overwrites the kind-1 value with 1, and 1 + 4 is below 6, so the band flag is
    // 0.
    const Case cases[] = {
        {"nothing located", {}, 0, 4, 1, 0.0f, 0, 0, -200},
        {"only 3 lies at or below 6", {{12}, {3}, {7}}, 2, 4, 1, 3, 1, 0, -200},
        {"5.5 is higher than 3 and still within", {{12}, {3}, {5.5f}}, 2, 4, 1, 5.5f, 2, 0, -200},
        {"exactly a + b counts", {{6}, {3}}, 2, 4, 1, 6, 0, 0, -200},
        {"none within: the lowest value, index 0", {{20}, {9}, {15}}, 2, 4, 1, 9, 0, 0, -200},
        {"below ground level", {{-5}, {-1}, {-3}}, 0, 0, 1, -1, 1, 0, -200},
        {"12 within 10 + 4", {{5}, {12}, {30}}, 10, 4, 1, 12, 1, 0, -200},
        {"with margin 1 only 5", {{5}, {12}, {30}}, 10, 1, 1, 5, 0, 0, -200},
        {"all above: the lowest", {{50}, {40}}, 10, 4, 1, 40, 0, 0, -200},
        {"a tie keeps the earlier", {{7}, {7}}, 10, 4, 1, 7, 0, 0, -200},
        {"kind 1 skipped, a within its band", {{3, true}, {1}}, 5, 4, 1, 1, 1, 1, 3},
        {"kind 1 skipped, a above its band", {{3, true}, {1}}, 8, 4, 1, 1, 1, 0, 3},
        {"kind 1 a candidate when not skipped", {{3, true}, {1}}, 5, 4, 0, 3, 0, 1, 3},
        {"the last kind-1 hit counts", {{3, true}, {1, true}, {0}}, 6, 4, 1, 0, 2, 0, 1},
        {"the last kind-1 hit, not skipped", {{3, true}, {1, true}, {0}}, 6, 4, 0, 3, 0, 0, 1},
        {"every hit at -250", {{-250}, {-250}}, 0, 4, 1, -200, 0, 0, -200},
        {"a NaN value is no candidate", {{nan}, {5}}, 10, 4, 1, 5, 1, 0, -200},
        {"a NaN value after the pick", {{5}, {nan}}, 10, 4, 1, 5, 0, 0, -200},
        {"a NaN height takes every hit", {{5}, {12}, {30}}, nan, 4, 1, 30, 2, 0, -200},
        {"a NaN height is in no band", {{3, true}}, nan, 4, 0, 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        std::vector<korv3::PickHit> hits;
        for (const Hit& h : c.hits) hits.push_back({h.value, h.k});
        // These start values match no expected result, so an output the function fails to write
        // shows up as a mismatch.
        std::int32_t index = -7, in_band = -7;
        float kind1 = 99;
        const float got = korv3::pick_by_distance(hits.data(), static_cast<std::int32_t>(hits.size()), c.a,
                                                  c.b, index, c.skip, in_band, kind1);
        // Exact float comparison works here, because the pick returns a hit's own value or a
        // constant, with no arithmetic on it.
        EXPECT_EQ(got, c.want) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(in_band, c.in_band) << c.name;
        EXPECT_EQ(kind1, c.kind1) << c.name;
    }
}

}  // namespace
