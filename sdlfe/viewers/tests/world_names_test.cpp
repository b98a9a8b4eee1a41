// The names --mission and --fly are given: worlds and mission numbers, world
// folders taken whole, Instant Action and network starts, and the refusals.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sdlfe/viewers/world_names.h"
#include "testing/testing.h"

namespace {

using sdlfe::MissionName;
using sdlfe::WorldName;

// A game whose folders hold exactly these archives.
sdlfe::ArchiveExists archives(std::set<std::string> paths) {
    return [paths = std::move(paths)](const std::string& path) { return paths.count(path) != 0; };
}

TEST(WorldNames, ParseWorldName) {
    struct Case {
        const char* name;
        const char* variant;
        WorldName want;
    };
    const auto exists = archives({"qbd\\dam2\\draxel.qbd"});
    const Case cases[] = {
        {"c1m2", "", {"c1", "m2", 2}},
        {"c4bm3", "", {"c4b", "m3", 3}},
        {"c1m2", "night", {"c1", "night", 2}},
        {"c1", "", {"c1", "", 1}},
        {"", "", {"", "", 1}},
        {"m5", "", {"m5", "", 1}},          // an m at the very start does not count
        {"c1m", "", {"c1m", "", 1}},        // nothing after the m
        {"c1m2x", "", {"c1m2x", "", 1}},    // not only digits after it
        {"mom7", "", {"mo", "m7", 7}},      // the last m counts
        {"dam2", "", {"dam2", "", 1}},      // a world folder of its own stays whole
        {"dam2", "v", {"dam2", "v", 1}},
        {"c1m99999999999", "", {"c1", "m99999999999", 2147483647}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sdlfe::parse_world_name(c.name, c.variant, exists), c.want);
        kv3test::save_seed("fuzz_world_names", "world_" + std::to_string(n++), c.name);
    }
}

TEST(WorldNames, MissionNames) {
    const auto exists = archives({"qbd\\c1\\readerm1.qbd", "qbd\\c1\\readerm2.qbd", "qbd\\c4b\\readerm3.qbd",
                                  "qbd\\c2\\readermp1.qbd", "qbd\\t1\\readerm3.qbd"});
    struct Case {
        const char* name;
        bool net_up;
        std::int32_t kind;
        const char* world;
        std::int32_t mission;
        std::int32_t waves;
        std::int32_t campaign;
        const char* refusal;
    };
    const Case cases[] = {
        {"c1m2", false, 1, "c1", 2, 1, 1, ""},
        {"c4bm3", false, 1, "c4b", 3, 1, 4, ""},
        {"c1", false, 1, "c1", 1, 1, 1, ""},
        {"ia3w2", false, 2, "c1", 3, 2, 1, ""},
        {"c2ia5", false, 2, "c2", 5, 1, 2, ""},
        {"c2mp1", true, 3, "c2", 1, 1, 2, ""},
        {"ia0", false, 1, "ia0", 1, 1, 1, "kv3: --mission ia0: not a mission (c1 c2 c3 c4 c4b t1)"},
        {"c1mp2", false, 1, "", 1, 1, 1, "kv3: --mission c1mp2: a network game needs --host or --join"},
        {"x9m1", false, 1, "x9", 1, 1, 1, "kv3: --mission x9m1: not a mission (c1 c2 c3 c4 c4b t1)"},
        {"zz1", false, 1, "zz1", 1, 1, 1, "kv3: --mission zz1: not a mission (c1 c2 c3 c4 c4b t1)"},
        {"c1m99", false, 1, "c1", 99, 1, 1,
         "kv3: --mission c1m99: no such mission (qbd/c1/readerm99.qbd not found)"},
        {"c1m9", false, 1, "c1", 9, 1, 1, "kv3: --mission c1m9: no such mission (qbd/c1/readerm9.qbd not found)"},
        // A training world's mission by name is a campaign mission: the
        // lessons are the training game's, reached through TRAINING.
        {"t1m3", false, 1, "t1", 3, 1, 1, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MissionName read = sdlfe::read_mission_name(c.name, "", c.net_up, exists);
        EXPECT_EQ(read.refusal, c.refusal);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.world, c.world);
        EXPECT_EQ(read.mission, c.mission);
        EXPECT_EQ(read.waves, c.waves);
        if (read.refusal.empty()) {
            EXPECT_EQ(read.campaign, c.campaign);
        }
        kv3test::save_seed("fuzz_world_names", "mission_" + std::to_string(n++), c.name);
    }
}

TEST(WorldNames, CampaignsOfTheWorlds) {
    const std::pair<const char*, std::int32_t> cases[] = {{"c1", 1}, {"c2", 2}, {"c3", 3}, {"c4", 4},
                                                          {"c4b", 4}, {"t1", 1},  {"lab", 1}};
    for (const auto& [world, campaign] : cases) EXPECT_EQ(sdlfe::campaign_of_world(world), campaign) << world;
}

}  // namespace
