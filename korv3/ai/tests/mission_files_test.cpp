// A synthetic mission's AI files in one reader archive, mounted as the game
// mounts its archives, and each loaded by the module that reads it.

#include <gtest/gtest.h>

#include <cmath>

#include "draxel/qreader/entries.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/net105.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/region.h"
#include "korv3/ai/route.h"
#include "korv3/ai/tests/ai_fixture.h"
#include "korv3/ai/valve_file.h"
#include "korv3/ai/waynet.h"
#include "testing/qbd_writer.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::ai;

// Encodes one net file from a header and its nodes. nodes is taken by value so that each entry can
// be moved into add_node. name may be null, as for net_01, and no net number is passed in.
std::string net_file(std::int32_t version, const char* name,
                     std::vector<std::pair<std::int32_t, Item>> nodes) {
    std::vector<Item> entries = net_header(version, name);
    for (auto& [number, entry] : nodes) add_node(entries, number, std::move(entry));
    return encode(ai_file(std::move(entries)));
}

std::string aiv() {
    // Gives a fresh vector on each call, so scout can grow its own copy without touching the other
    // three records.
    const auto head = [] {
        return std::vector<Item>{whole(3), list({decimal(10), decimal(0), decimal(20)}), decimal(90)};
    };
    std::vector<Item> scout = head();
    scout.push_back(whole(2));
    // A braced list would hand out const items. Copying it into a vector first lets the loop move
    // them.
    for (Item& k : std::vector<Item>{text("p5"), list({decimal(1), decimal(1), whole(1), whole(0), whole(1)}),
                                     text("p8"), list({decimal(2), decimal(3), decimal(4), decimal(6)})}) {
        scout.push_back(std::move(k));
    }
    return encode(ai_file({text("tank"), list(head()), text("player"), list(head()), text("stealth"),
                           list(head()), text("scout"), list(std::move(scout))}));
}

class MissionFilesTest : public AiFixture {
protected:
    // A fatal failure in here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        AiFixture::SetUp();
        korv3::switches() = korv3::Switches{};
        const std::vector<kv3test::QbdRow> rows = {
            {"aiv.qrd", aiv()},
            {"valves.qrd", encode(ai_file({text("door_b"), list({text("value"), list({whole(0)})})}))},
            // A (0, 0) to C (100, 0) straight through B, whose way on waits for
            // door_b, or around through D (50, 80).
            {"net_01.qrd",
             net_file(106, nullptr,
                      {{0, placed(0, 0, {1, 3})},
                       {1, placed(50, 0, {2}, {text("valve"), list({whole(1), text("door_b")})})},
                       {2, placed(100, 0, {})},
                       {3, placed(50, 80, {2})}})},
            {"net_02.qrd", net_file(105, "old_path", {{0, placed(0, 0, {1})}, {1, placed(5, 5, {0})}})},
            {"way_home.qrd", net_file(107, "way_home", {{0, placed(1, 2, {1})}, {1, placed(3, 4, {0})}})},
            {"reg_yard.qrd", net_file(108, "reg_yard",
                                      {{0, placed(0, 0, {1})},
                                       {1, placed(0, 10, {2})},
                                       {2, placed(10, 10, {3})},
                                       {3, placed(10, 0, {0})}})},
        };
        const std::string bytes = kv3test::build_qbd(rows);
        // The seed is the same archive, so editing a row above changes it too.
        kv3test::save_seed("fuzz_qbd", "ai_mission", bytes);
        path_ = (dir_.path() / "mission.qbd").string();
        kv3test::write_file(path_, bytes);
        qrdr::archives_reset();
        ASSERT_TRUE(qrdr::archive_open(path_.c_str(), false));
    }
    void TearDown() override {
        aiv_file().clear_edits();
        qrdr::archives_end();
        korv3::switches() = korv3::Switches{};
        AiFixture::TearDown();
    }
    // As a member it outlives TearDown, so the archives are ended before the directory object is
    // destroyed.
    kv3test::TempDir dir_;
    std::string path_;
};

TEST_F(MissionFilesTest, EveryAiFileOfTheMissionLoads) {
    {
        // The block bounds r's lifetime: the file counts as loaded while r exists and no longer
        // does once r is gone.
        AivRecord r;
        ASSERT_TRUE(aiv_file().loaded());
        EXPECT_EQ(aiv_file().entry_count(), 4);
        const struct {
            const char* name;
            std::int32_t team;
        } teams[] = {{"tank", 2}, {"player", 1}, {"stealth", 0}};
        // These three records hold identical contents, so the differing teams must follow from the
        // record's name. The heading is written in degrees and read in radians: 90 becomes pi / 2.
        for (const auto& t : teams) {
            ASSERT_NE(aiv_record_load(&r, t.name), nullptr) << t.name;
            EXPECT_EQ(r.team, t.team);
            EXPECT_EQ(r.start_position[2], 20.0f);
            EXPECT_FLOAT_EQ(r.start_heading, static_cast<float>(M_PI / 2));
        }
        ASSERT_NE(aiv_record_load(&r, "scout"), nullptr);
        EXPECT_EQ(r.scan_time_max, 3.0f);
        // One report in total may have been gathered by now, over all four loads. The scout record
        // still loads.
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].line, 855);
    }
    EXPECT_FALSE(aiv_file().loaded());

    create_valve();
    Valve* door = valve_find("door_b");
    ASSERT_NE(door, nullptr);

    load_mission_nets();
    // The cast gives null for a net of another class as well, so the assertion checks both
    // presence and type.
    auto* net = dynamic_cast<CompiledNet*>(qnet::find_net(1));
    ASSERT_NE(net, nullptr);
    // Finds nodes by place. The nearest node answers even for a point that matches none, so the
    // coordinates used below must stay equal to those in net_01.
    const auto at = [&](float x, float z) {
        const float p[3] = {x, 0, z};
        return net->nearest_node(p);
    };
    const float here[3] = {0, 0, 0};
    const VehicleFacts facts{"tank", 1, here};
    // Walks a new route from A to C. If none starts, the empty list fails the comparison. Steps
    // without a position are followed but not recorded.
    const auto route = [&] {
        std::vector<Behaviour*> passed;
        RouteFinderPlace place;
        if (!route_start(place, &facts, net, at(0, 0), at(100, 0))) return passed;
        for (Behaviour* b = at(0, 0); b != nullptr && passed.size() < 16;) {
            float p[3];
            if (b->position(p)) passed.push_back(b);
            // Tested after the node is recorded, so the last one, C, is still in the list.
            if (!place) break;
            b = route_next(place, b);
        }
        return passed;
    };
    // door_b starts at 0, so the way through B is shut and the detour is taken, about 94.3 + 94.3
    // = 188.7 long against 50 + 50 = 100.
    EXPECT_EQ(route(), (std::vector<Behaviour*>{at(0, 0), at(50, 80), at(100, 0)}));
    // B's valve entry pairs 1 with door_b. With that value set, the next search takes the shorter
    // way.
    door->set(1);
    EXPECT_EQ(route(), (std::vector<Behaviour*>{at(0, 0), at(50, 0), at(100, 0)}));

    Net105* old = net105_first();
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->net_name, "old_path");
    EXPECT_EQ(old->net_number, 2);

    {
        CQAiNetEdit edit(10020, "way_home", true);
        // Takes ownership of the held net. Being declared after edit, way deletes it before edit
        // is destroyed.
        std::unique_ptr<korv3::Waynet> way(dynamic_cast<korv3::Waynet*>(edit.held()));
        ASSERT_NE(way, nullptr);
        EXPECT_EQ(way->table.size(), 2u);
    }

    // The four nodes link into a ring, a square from 0 to 10 in x and z: (5, 5) lies inside, and x
    // = 15 is past its edge.
    Region* yard = region_get("reg_yard");
    ASSERT_NE(yard, nullptr);
    EXPECT_TRUE(yard->contains(5, 0, 5));
    EXPECT_FALSE(yard->contains(15, 0, 5));
}

}  // namespace
