// The vehicle record: making and freeing, the live count and texture counts,
// the destroy order, detail levels and placement on the ground.

#include "korv3/mech/vehicle_record.h"

#include <gtest/gtest.h>

#include <string>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/net_object.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/tests/mech_fixture.h"
#include "korv3/mechdef/mech_definition.h"

namespace {

using VehicleTest = mechtest::World;

// The tests follow a vehicle record from creation through rebuilding, skin changes and detail
// updates to its release. Most of them compare shared state before and after: the live count, the
// reference counts of textures and chassis data, and the children of the world node. Others fill a
// record by hand and put callbacks into the global tables, either to log calls or to feed in
// answers. The snapshot made here lists the counts in entry order, so two snapshots are equal only
// if no entry was added or dropped and no count differs.
std::vector<std::int32_t> texture_counts() {
    std::vector<std::int32_t> out;
    for (const korv3::TextureEntry* t : korv3::texture_entries()) out.push_back(t->refs);
    return out;
}

// Only the addresses are used: creation wants a controls pointer that is not null, and one test
// borrows an element as a brain link.
int g_controls[3];

TEST_F(VehicleTest, MakingAndFreeingThreeRecordsReturnsTheLiveCountAndEveryTextureCount) {
    korv3::set_mech_body_build(mechtest::build_body);
    // The definition and its skin table are read once and stay cached.
    korv3::SkinTable* table = korv3::definition_skins(korv3::mech_definition(0));
    ASSERT_NE(table, nullptr);
    // Both baselines are taken after the skin table is loaded. The table holds a texture reference
    // of its own that outlives the mechs, so an earlier snapshot would not match the one at the
    // end.
    const std::int32_t live = korv3::vehicle_live_count();
    const std::vector<std::int32_t> textures = texture_counts();
    korv3::VehicleRecord* v[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = korv3::VehicleRecord::create(0, &g_controls[i], -1, "m");
        ASSERT_NE(v[i], nullptr);
        ASSERT_NE(v[i]->skin, nullptr);
    }
    EXPECT_EQ(korv3::vehicle_live_count(), live + 3);
    EXPECT_EQ(table->skins[0]->textures[0]->refs, 4) << "the table's and three mechs'";
    ASSERT_EQ(korv3::mech_data_list().size(), 1u);
    // Chassis data is one shared entry counted once per record, while the node trees are copied,
    // so one mech can change its tree without touching another's.
    EXPECT_EQ(korv3::mech_data_list()[0]->references, 3);
    EXPECT_NE(v[0]->trees[0], v[1]->trees[0]) << "each mech its own copy of the tree";
    korv3::VehicleRecord::free(v[0]);
    ASSERT_NE(v[1]->skin, nullptr);
    // Four references less the one of the freed mech leave three, and the image has to stay loaded
    // for them.
    EXPECT_EQ(v[1]->skin->textures[0]->refs, 3) << "freeing one mech keeps the others' shared textures";
    EXPECT_NE(v[1]->skin->textures[0]->image_or_slot, nullptr);
    korv3::VehicleRecord::free(v[1]);
    korv3::VehicleRecord::free(v[2]);
    EXPECT_EQ(korv3::vehicle_live_count(), live);
    EXPECT_EQ(texture_counts(), textures);
    EXPECT_TRUE(korv3::mech_data_list().empty()) << "the last record dropped the chassis data";
}

TEST_F(VehicleTest, CreationNeedsControlsUsableDataAndALoadout) {
    EXPECT_EQ(korv3::VehicleRecord::create(0, nullptr, 0, "m"), nullptr);
    EXPECT_EQ(korv3::vehicle_live_count(), 0);
    struct Case {
        std::int32_t loadout;
        std::size_t index;
    };
    // The loadout number 1 is taken as given, while -1, 2 and 99 fall back to the first loadout
    // instead of failing the creation.
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{2, 0}, Case{99, 0}}) {
        korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], c.loadout, "m");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->config, korv3::mech_definition(0)->configs->configs[c.index].get()) << c.loadout;
        EXPECT_EQ(v->tech, v->config->armor_tech);
        korv3::VehicleRecord::free(v);
    }
    // The cached chassis data and definitions have to go before the text is replaced, or the next
    // create would still find the old definition with its loadouts.
    korv3::mech_data_free_all();
    korv3::free_mech_definitions();
    dfn() = "version 2\nanimations ()\n";
    EXPECT_EQ(korv3::VehicleRecord::create(0, &g_controls[0], 0, "m"), nullptr) << "no loadouts, no vehicle";
    EXPECT_EQ(korv3::vehicle_live_count(), 0);
    EXPECT_EQ(korv3::VehicleRecord::create_with(nullptr, &g_controls[0], nullptr, "m"), nullptr);
}

// Filled by the release callbacks, which capture nothing and so need a list they can reach by
// name.
std::vector<std::string> g_order;

TEST_F(VehicleTest, DestroyHandsEverythingBackInItsOrder) {
    korv3::set_mech_body_build(mechtest::build_body);
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 0, "m");
    ASSERT_NE(v, nullptr);
    // One entry is enough to bring on the detached-node callback, which ignores its argument, so
    // null will do.
    v->detached.push_back(nullptr);
    // The record is made the player's vehicle so that its release also announces that the player's
    // vehicle is gone.
    korv3::mech_player_refs().vehicle = v;
    g_order.clear();
    korv3::PartReleaseCalls& c = korv3::part_release_calls();
    c.player_vehicle_gone = [](korv3::VehicleRecord*) { g_order.emplace_back("player gone"); };
    c.detached_node_back = [](qcls::Node*) { g_order.emplace_back("detached"); };
    // This callback stands in the place of the real release, so it has to give the skin back
    // itself; logging alone would leave the texture references held.
    c.skin_back = [](korv3::SkinInstance* s) {
        g_order.emplace_back("skin");
        korv3::skin_instance_release(s);
    };
    c.vehicle_goes = [](korv3::VehicleRecord*) { g_order.emplace_back("goes"); };
    // The answer true is what leads to the follow-up call expected next in the order.
    c.vehicle_test = [](korv3::VehicleRecord*) {
        g_order.emplace_back("test");
        return true;
    };
    c.vehicle_test_follow_up = [] { g_order.emplace_back("follow-up"); };
    c.release_root = [](korv3::VehicleRecord*) { g_order.emplace_back("root"); };
    c.weapon_back = [](void*) { g_order.emplace_back("weapons"); };
    c.brain_link_back = [](void*) { g_order.emplace_back("brain"); };
    c.controls_back = [](void*) { g_order.emplace_back("controls"); };
    c.root_out_of_lists = [](korv3::VehicleRecord*) { g_order.emplace_back("lists"); };
    c.root_second = [](korv3::VehicleRecord*) { g_order.emplace_back("root 2"); };
    c.rename_node = [](qcls::Node*, const char* name) { g_order.push_back(name); };
    // A link that is not null, so that there is something to hand to the brain callback.
    v->brain_link = &g_controls[1];
    korv3::VehicleRecord::free(v);
    const std::vector<std::string> want = {"player gone", "detached",  "skin", "goes",
                                           "test",        "follow-up", "root", "weapons"};
    // The number of entries for parts is left open, so the eight calls at the head and the four at
    // the tail are compared separately.
    ASSERT_GE(g_order.size(), want.size() + 3);
    EXPECT_EQ(
        std::vector<std::string>(g_order.begin(), g_order.begin() + static_cast<std::ptrdiff_t>(want.size())),
        want);
    // Then the parts (each renamed as it is released), then the links.
    EXPECT_EQ(g_order[want.size()], "deletedpart");
    const std::vector<std::string> tail = {"brain", "controls", "lists", "root 2"};
    EXPECT_EQ(std::vector<std::string>(g_order.end() - 4, g_order.end()), tail);
    EXPECT_EQ(korv3::vehicle_live_count(), 0);
}

// The record reaches this through an untyped pointer, so the layout matters: the squared distance
// has to follow three 32-bit words, at byte 12.
struct Sensed {
    std::uint32_t words[3] = {};
    float d2 = 0.0f;
};
// What the player_target callback returns; each case sets it before the update.
korv3::VehicleRecord* g_target = nullptr;

TEST_F(VehicleTest, DetailBitsByDistanceBudgetAndTarget) {
    // Takes a reference to the chassis data, which the last line of the test gives back.
    korv3::MechData* data = korv3::mech_data_find(0, true);
    ASSERT_NE(data, nullptr);
    korv3::VehicleRecord player;
    korv3::mech_player_refs().vehicle = &player;
    korv3::detail_callbacks().player_target = [](korv3::VehicleRecord*) { return g_target; };
    struct Case {
        float distance;
        std::int32_t budget;
        bool target;
        std::int32_t bits;
        std::int32_t budget_after;
    };
    // The bits are flags: -1 has all of them set, 28 is 4 + 8 + 16, and 29 adds 1 to that. The
    // first two rows show the budget at work: at distance 74 a budget of 0 gives -1 and becomes 1,
    // and with the budget at 1 the same distance gives only 28. At 300 the budget is left alone.
    // The last two rows differ only in the target, which keeps 16 at a distance that otherwise
    // gives 0.
    const Case cases[] = {{74, 0, false, -1, 1},  {74, 1, false, 28, 1}, {200, 0, false, 29, 1},
                          {300, 0, false, 16, 0}, {801, 0, false, 0, 0}, {801, 0, true, 16, 0}};
    for (const Case& c : cases) {
        korv3::VehicleRecord v;
        Sensed s;
        // The entry holds the square of the distance, so 74 is stored as 5476.
        s.d2 = c.distance * c.distance;
        v.sensor_entry = &s;
        g_target = c.target ? &v : nullptr;
        korv3::detail_budget() = c.budget;
        EXPECT_EQ(v.update_detail(), 1);
        EXPECT_EQ(v.detail_bits, c.bits) << c.distance;
        EXPECT_EQ(korv3::detail_budget(), c.budget_after) << c.distance;
    }
    // The player's throttle takes the budget for the frame.
    korv3::detail_budget_reset(&player, 0.5f);
    // A budget of 1 means already spent: a vehicle at 74 then gets 28 instead of -1, as in the
    // second row above.
    EXPECT_EQ(korv3::detail_budget(), 1);
    korv3::detail_budget_reset(&player, 0.0f);
    EXPECT_EQ(korv3::detail_budget(), 0);
    // A vehicle at tree 1 comes back to tree 0 as soon as it is the target.
    korv3::VehicleRecord far;
    far.data = data;
    far.trees[0] = qcls::object3d_create();
    far.trees[1] = qcls::object3d_create();
    far.lod = 1;
    Sensed s;
    // The root of this is about 31623, far past the first switch distance. It stays the same for
    // both updates, so only the change of target moves the level.
    s.d2 = 1.0e9f;
    far.sensor_entry = &s;
    g_target = &far;
    far.update_detail();
    EXPECT_EQ(far.lod, 0);
    g_target = nullptr;
    far.update_detail();
    EXPECT_EQ(far.lod, 1) << "beyond the first switch distance";
    korv3::detail_callbacks().after_detail = [](korv3::VehicleRecord*) { return 7; };
    // The result is the callback's own 7, not the 1 that the vehicles above returned.
    EXPECT_EQ(player.update_detail(), 7) << "the player's own vehicle only runs the after-detail callback";
    // The pointer is cleared before the reference is given back, so the record does not end while
    // pointing at data that may be gone.
    far.data = nullptr;
    korv3::mech_data_release(data);
}

TEST_F(VehicleTest, DropToGroundTakesTheDistancePickAndKeepsTheHeightWithoutSurfaces) {
    korv3::VehicleRecord v;
    v.root = qcls::object3d_create();
    v.transform = &qcls::object3d_matrix(v.root)->m[0][0];
    struct Case {
        // With 0 the hits are used; with 1 they are ignored, even though the list is filled.
        std::int32_t answer;
        std::vector<korv3::SurfaceHit> hits;
        bool small_fixes;
        float y;
    };
    // A picked surface gives its height plus 0.01, and the second number of a hit is not 0 for
    // water. From y 10 the limit with small_fixes is 10 + 10 = 20, so the surface at 30 is passed
    // over for the one at 2. Without it the margin itself is y + 10 = 20, the limit becomes 30,
    // and the surface at exactly 30 still counts.
    const Case cases[] = {
        {0, {{5.0f, 1}, {2.0f, 0}}, true, 2.01f},     // water above the ground does not count
        {0, {{30.0f, 0}, {2.0f, 0}}, true, 2.01f},    // more than 10 above the point: passed over
        {0, {{30.0f, 0}, {2.0f, 0}}, false, 30.01f},  // the old margin y + 10 from y = 10 reaches 30
        {0, {{40.0f, 0}, {30.0f, 0}}, true, 30.01f},  // every surface too high: the lowest
        {0, {{5.0f, 1}}, true, 5.01f},                // only water: the lowest surface all the same
        {0, {{7.0f, 0}, {7.0f, 0}}, true, 7.01f},     // a tie
        {0, {}, true, 10.0f},                         // no surface: the height stays
        {1, {{2.0f, 0}}, true, 10.0f},                // the query did not run
    };
    // Static, so that the callback can read the current case without capturing it.
    static const Case* current = nullptr;
    for (const Case& c : cases) {
        current = &c;
        korv3::switches().small_fixes = c.small_fixes ? 1 : 0;
        korv3::aim_callbacks().ground_query = [](float, float y, float, korv3::SurfaceHits* out) {
            EXPECT_FLOAT_EQ(y, 110.0f) << "asked from 100 above";
            out->count = static_cast<std::int32_t>(current->hits.size());
            for (std::size_t i = 0; i < current->hits.size(); ++i) out->hits[i] = current->hits[i];
            return current->answer;
        };
        const float at[3] = {1.0f, 10.0f, 2.0f};
        // The result is 1 in every case, including those with no surface or no query, so it does
        // not tell whether ground was found.
        EXPECT_EQ(v.drop_to_ground(at, 0.0f), 1);
        float x, y, z;
        qcls::object3d_get_translate(v.root, &x, &y, &z);
        EXPECT_FLOAT_EQ(y, c.y);
        EXPECT_FLOAT_EQ(x, 1.0f);
    }
    // The switches are global, and the last case's small_fixes would otherwise carry over into
    // later tests.
    korv3::reset_switches();
    EXPECT_EQ(korv3::count_take(nullptr, 3), 0);
    // The second element is the count: 2 less 5 would be -3 and is held at 0. The null record
    // before it gives 0.
    std::int32_t record[2] = {0, 2};
    korv3::count_take(record, 5);
    EXPECT_EQ(record[1], 0) << "never below 0";
}

TEST_F(VehicleTest, ReplacingTheChassisKeepsTheNameAndConstructsAfresh) {
    korv3::set_mech_body_build(mechtest::build_body);
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 1, "Striker");
    ASSERT_NE(v, nullptr);
    korv3::MechConfig* config = v->config;
    // A skin other than the base one, so that a rebuild falling back to the default would show.
    ASSERT_TRUE(korv3::skin_apply(v->skin, v->trees[0], v->trees[1],
                                  korv3::definition_skins(korv3::mech_definition(0))->skins[1]));
    v->hit_test.push_back(nullptr);  // a vector the old zeroing would have lost track of
    // The name passed in is the record's own name_text, so its characters have to survive the
    // renewal of the record. The -1 leaves the choice of loadout open, and the current one is
    // kept.
    v->virirod(-1, v->name_text);
    EXPECT_STREQ(v->name_text, "Striker");
    EXPECT_EQ(v->config, config) << "the same chassis keeps its configuration";
    ASSERT_NE(v->skin, nullptr);
    EXPECT_EQ(v->skin->name, "MSG_SKIN_VARIANTD") << "and its skin";
    // 7 + 2 + 2 = 11. The null entry pushed above would have made it more, had the vector not been
    // emptied.
    EXPECT_EQ(v->hit_test.size(), 11u)
        << "constructed afresh, then built: seven parts, the calves and the feet";
    // The rebuild ends with the same single reference it began with, neither adding one nor
    // dropping the shared data.
    EXPECT_EQ(korv3::mech_data_list()[0]->references, 1);
    korv3::VehicleRecord::free(v);
    EXPECT_EQ(korv3::vehicle_live_count(), 0);
}

// A mech hung under the world node leaves it when it is freed: the world lives
// on into the next mission, whose queries must not meet the freed mech's nodes.
TEST_F(VehicleTest, AFreedMechLeavesTheWorldNode) {
    korv3::set_mech_body_build(mechtest::build_body);
    qcls::Node* world = qcls::world_create();
    ASSERT_NE(world, nullptr);
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 1, "Striker");
    ASSERT_NE(v, nullptr);
    // The call answers 0 when the child was added.
    ASSERT_EQ(qcls::node_add_child(world, v->root), 0);
    ASSERT_EQ(world->child_count, 1);
    korv3::VehicleRecord::free(v);
    EXPECT_EQ(world->child_count, 0);
    EXPECT_EQ(korv3::vehicle_live_count(), 0);
    // The world is deleted last. This needs the mech's root to be off its child list, for the
    // delete walks the children and would otherwise reach freed nodes.
    qcls::node_delete_tree(world);
}

// A rebuilt mech keeps the vehicle net that the brains following it run; the
// net goes when the record is freed.
TEST_F(VehicleTest, ARebuiltMechKeepsItsVehicleNetUntilItIsFreed) {
    korv3::set_mech_body_build(mechtest::build_body);
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], 1, "Striker");
    ASSERT_NE(v, nullptr);
    // The net belongs to the record's block, which is why the rebuild must carry it over: others
    // hold on to this pointer.
    korv3::ai::VehicleNet* net = korv3::ai::vehicle_net(&v->block, 7, nullptr);
    ASSERT_NE(net, nullptr);
    // The number is copied because the net can no longer be asked for it after the record is
    // freed.
    const std::int32_t number = net->number;
    v->virirod(-1, v->name_text);
    EXPECT_EQ(v->block.vehicle_net.get(), net);
    // Finding the same pointer by number shows that the net also stayed registered, not merely
    // allocated.
    EXPECT_EQ(qnet::find_net(number), net);
    korv3::VehicleRecord::free(v);
    EXPECT_EQ(qnet::find_net(number), nullptr);
}

TEST(MechPlayerRefs, TheGameClockIsTheSoundModulesMissionTime) {
    korv3::mech_player_refs().clock = 12.5f;
    // Writing the clock is seen at once through the sound module, with no call in between to pass
    // it on.
    EXPECT_FLOAT_EQ(qsnd::mission_time(), 12.5f);
    korv3::mech_player_refs().clock = 0.0f;
}

TEST_F(VehicleTest, ASkinSwitchedAwayAndBackLeavesEveryTextureCountAsBefore) {
    korv3::set_mech_body_build(mechtest::build_body);
    korv3::VehicleRecord* v = korv3::VehicleRecord::create(0, &g_controls[0], -1, "m");
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->skin, nullptr) << "the build took the base skin";
    korv3::SkinTable* table = korv3::definition_skins(korv3::mech_definition(0));
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->skins.size(), 2u);
    // Taken with the base skin applied, the state to which the second switch returns. A reference
    // left behind by either switch would show as a higher count.
    const std::vector<std::int32_t> before = texture_counts();
    ASSERT_TRUE(v->apply_skin(table->skins[1]));
    EXPECT_EQ(v->skin->name, table->skins[1]->name);
    ASSERT_TRUE(v->apply_skin(table->skins[0]));
    EXPECT_EQ(texture_counts(), before);
    korv3::VehicleRecord::free(v);
}

TEST_F(VehicleTest, AMechWithoutChassisDataTakesNoSkin) {
    korv3::VehicleRecord v;
    korv3::SkinEntry entry;
    // The entry is a valid pointer, so the refusal comes from the record, which has no chassis
    // data; its skin stays null.
    EXPECT_FALSE(v.apply_skin(&entry));
    EXPECT_EQ(v.skin, nullptr);
}

}  // namespace
