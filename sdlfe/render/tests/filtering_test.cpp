// The textures' anisotropic filtering: the level each texture level asks
// for, the level taken from measured frame costs, and the probe that measures
// them on this machine's software Vulkan.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdlfe/render/filtering.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/tests/gpu_session.h"

namespace sdlfe {
namespace {

TEST(Filtering, EachTextureLevelAsksForItsAnisotropy) {
    const struct {
        std::int32_t texture_level;
        float asked;
    } cases[] = {{6, 2.0f}, {5, 4.0f}, {3, 8.0f}, {0, 8.0f}, {4, 8.0f}, {-1, 8.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(filtering_for_texture_level(c.texture_level), c.asked) << c.texture_level;
}

// The level taken keeps a frame within four times the level-1 frame.
TEST(Filtering, TheLevelTakenIsTheHighestWithinFourTimesTheLevelOneFrame) {
    using Costs = std::vector<FilteringCost>;
    const struct {
        const char* what;
        float wanted;
        Costs costs;
        float taken;
    } cases[] = {
        {"a GPU: every level about as cheap", 8.0f, {{1, 0.4}, {2, 0.4}, {4, 0.5}, {8, 0.6}}, 8.0f},
        {"a software rasteriser: 8 past the limit", 8.0f, {{1, 10.0}, {2, 18.0}, {4, 35.0}, {8, 95.0}}, 4.0f},
        {"exactly four times is within", 8.0f, {{1, 10.0}, {2, 20.0}, {4, 40.0}, {8, 40.1}}, 4.0f},
        {"the probe stopped after 2", 8.0f, {{1, 10.0}, {2, 50.0}}, 1.0f},
        {"never above the level asked", 4.0f, {{1, 1.0}, {2, 1.0}, {4, 1.0}, {8, 1.0}}, 4.0f},
        {"the level asked between two measured", 3.0f, {{1, 1.0}, {2, 1.0}, {4, 1.0}}, 2.0f},
        {"a cheap level above a dear one is still taken", 8.0f, {{1, 10.0}, {2, 60.0}, {4, 30.0}}, 4.0f},
        {"nothing measured: as asked", 8.0f, {}, 8.0f},
        {"no level-1 frame: as asked", 8.0f, {{2, 1.0}, {4, 1.0}}, 8.0f},
        {"none asked: none", 0.0f, {{1, 10.0}, {2, 90.0}}, 0.0f},
        {"1 asked: 1", 1.0f, {{1, 10.0}}, 1.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(filtering_level_taken(c.wanted, c.costs), c.taken) << c.what;
}

// Off, the renderer filters at the level asked and measures nothing; on, it
// measures each level once, from 1 up, stopping after the first past the
// limit, and takes the rule's level.
TEST(Filtering, TheRendererMeasuresOnceOnlyWhenFittingTheDevice) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    SdlRender3D r(s.device, nullptr);
    ASSERT_TRUE(r.ready());
    EXPECT_EQ(r.filtering_for(8.0f), 8.0f);
    EXPECT_TRUE(r.filtering_costs().empty());

    r.fit_filtering_to_device = true;
    EXPECT_EQ(r.filtering_for(1.0f), 1.0f);
    EXPECT_TRUE(r.filtering_costs().empty()) << "level 1 needs no measuring";
    const float taken = r.filtering_for(8.0f);
    const std::vector<FilteringCost> costs = r.filtering_costs();
    ASSERT_FALSE(costs.empty());
    EXPECT_EQ(costs.front().level, 1.0f);
    for (std::size_t i = 0; i < costs.size(); ++i) {
        EXPECT_GT(costs[i].ms, 0.0) << costs[i].level;
        if (i > 0) {
            EXPECT_GT(costs[i].level, costs[i - 1].level);
        }
        // Only the last level measured may be past the limit.
        if (i + 1 < costs.size()) {
            EXPECT_LE(costs[i].ms, costs.front().ms * kFilteringCostLimit) << costs[i].level;
        }
    }
    EXPECT_EQ(taken, filtering_level_taken(8.0f, costs));
    EXPECT_EQ(r.filtering_for(2.0f), filtering_level_taken(2.0f, costs));
    EXPECT_EQ(r.filtering_costs().size(), costs.size()) << "measured again";
}

TEST(Filtering, TheVariableWinsOverTheLevelAskedAndTheDevice) {
    KV3_GPU_OFFSCREEN_SESSION(s);
    ASSERT_EQ(setenv("KV3_GPU_ANISOTROPY", "0", 1), 0);
    SdlRender3D r(s.device, nullptr);
    unsetenv("KV3_GPU_ANISOTROPY");
    r.fit_filtering_to_device = true;
    EXPECT_EQ(r.filtering_for(8.0f), 0.0f);
    EXPECT_TRUE(r.filtering_costs().empty());
}

}  // namespace
}  // namespace sdlfe
