// The mech body's entries the engine wiring carries out: the kill-credit
// filter, the named effects and the owner-release rule of a watched effect,
// the part's node matrix, the body position, the part list, the aim point,
// and the part tree builder's node calls, placement and part binding.

#include "korv3/engine/vehicles/mech_part_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/rotation.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_mode.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mech/wake.h"
#include "korv3/weapon/weapon_groups.h"

namespace {

// The values of the two markers are not read. Their addresses serve as identities: a test passes
// &g_live_marker or &g_mission_marker as the victim, and the fakes below compare pointers. Another
// address, such as that of a local int, is then neither live nor of the mission.
int g_live_marker = 0;
int g_mission_marker = 0;

bool fake_live(const void* object) {
    return object == &g_live_marker;
}
bool fake_mission(const void* object) {
    return object == &g_mission_marker;
}

// Fixture for the tests below: the entry tables are filled before a test body runs and emptied
// after it. GoogleTest makes a new fixture object for a test, so the kept pointers belong to one
// run. A test that replaces another table's entry has to put it back itself, since TearDown knows
// just the four globals named there.
class MechPartEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // Both pointers are read before the fill, so that they hold what stood before this fixture
        // changed anything. The vehicle position entry is then emptied, which makes body_position
        // fall back to the motion record until a test installs a table function.
        kept_live = korv3::live_entity_test();
        kept_motion = korv3::mech_motion_callbacks().vehicle_position;
        korv3::mech_motion_callbacks().vehicle_position = nullptr;
        korv3::fill_mech_part_entries(true);
    }
    void TearDown() override {
        // The entries go first, then the globals they consult. The live test and the motion entry
        // return to their kept values, while the mission test and the loaded world are set to
        // null, so a test may leave either of them pointing at its own objects.
        korv3::fill_mech_part_entries(false);
        korv3::live_entity_test() = kept_live;
        korv3::mission_entity_test() = nullptr;
        korv3::mech_motion_callbacks().vehicle_position = kept_motion;
        korv3::loaded_world() = nullptr;
    }
    korv3::LiveEntityTest kept_live = nullptr;
    const float* (*kept_motion)(korv3::VehicleRecord*) = nullptr;
};

TEST_F(MechPartEntries, FilledAndClearedTogether) {
    const korv3::MechPartCallbacks& part = korv3::mech_part_callbacks();
    const korv3::PartNodeCalls& node = korv3::part_node_calls();
    const korv3::PartTreeCallbacks& tree = korv3::part_tree_callbacks();
    const korv3::MechModelCallbacks& model = korv3::mech_model_callbacks();
    const korv3::MechAnimCallbacks& anim = korv3::mech_anim_callbacks();
    // The lambda captures references to the tables, not copies of their pointers, and builds a new
    // vector on each call. That is why one list serves both checks: called after the fill it
    // yields the set pointers, called after the clear it yields nulls. The cast to const void*
    // brings entries of different signatures into one vector. An entry added to the fill needs a
    // row here to be covered.
    const auto entries = [&] {
        return std::vector<const void*>{
            reinterpret_cast<const void*>(part.kill_counts),
            reinterpret_cast<const void*>(part.effect_print),
            reinterpret_cast<const void*>(part.effect_dir),
            reinterpret_cast<const void*>(part.effect_end_notify),
            reinterpret_cast<const void*>(part.class_data_field),
            reinterpret_cast<const void*>(part.refresh_world_position),
            reinterpret_cast<const void*>(part.body_position),
            reinterpret_cast<const void*>(node.on_attach),
            reinterpret_cast<const void*>(node.aim_point),
            reinterpret_cast<const void*>(node.footstep),
            reinterpret_cast<const void*>(node.pilot_voice),
            reinterpret_cast<const void*>(node.ground_test),
            reinterpret_cast<const void*>(node.wake_new),
            reinterpret_cast<const void*>(node.wake_running),
            reinterpret_cast<const void*>(node.wake_free),
            reinterpret_cast<const void*>(node.wake_update),
            reinterpret_cast<const void*>(node.wake_move),
            reinterpret_cast<const void*>(part.wake_stop),
            reinterpret_cast<const void*>(part.groups_refresh),
            reinterpret_cast<const void*>(part.torso_destroyed),
            reinterpret_cast<const void*>(part.can_move),
            reinterpret_cast<const void*>(tree.copy_stub),
            reinterpret_cast<const void*>(tree.new_object3d),
            reinterpret_cast<const void*>(tree.copy_failed),
            reinterpret_cast<const void*>(tree.set_name),
            reinterpret_cast<const void*>(tree.first_parent),
            reinterpret_cast<const void*>(tree.set_altitude_surface),
            reinterpret_cast<const void*>(tree.remove_child),
            reinterpret_cast<const void*>(tree.add_to_world),
            reinterpret_cast<const void*>(tree.set_flag_bit),
            reinterpret_cast<const void*>(tree.add_child),
            reinterpret_cast<const void*>(tree.clear_owner_tree),
            reinterpret_cast<const void*>(tree.object3d_flag2),
            reinterpret_cast<const void*>(tree.object3d_set_flag2),
            reinterpret_cast<const void*>(tree.object3d_value),
            reinterpret_cast<const void*>(tree.object3d_set_value),
            reinterpret_cast<const void*>(tree.place_node),
            reinterpret_cast<const void*>(tree.bind_node),
            reinterpret_cast<const void*>(tree.set_part_state),
            reinterpret_cast<const void*>(model.bind_node),
            reinterpret_cast<const void*>(node.flush_updates),
            reinterpret_cast<const void*>(korv3::node_matrix_callbacks().set_matrix),
            reinterpret_cast<const void*>(korv3::node_matrix_callbacks().matrix),
            reinterpret_cast<const void*>(model.target_mech),
            reinterpret_cast<const void*>(model.remove_child),
            reinterpret_cast<const void*>(model.add_child),
            reinterpret_cast<const void*>(model.find_in_tree),
            reinterpret_cast<const void*>(model.set_active),
            reinterpret_cast<const void*>(model.set_matrix),
            reinterpret_cast<const void*>(model.stop_effect),
            reinterpret_cast<const void*>(model.jump_jet_effect),
            reinterpret_cast<const void*>(anim.in_mode_3),
            reinterpret_cast<const void*>(anim.in_mode_2),
            reinterpret_cast<const void*>(anim.remote_name_set),
            reinterpret_cast<const void*>(anim.set_active),
            reinterpret_cast<const void*>(anim.object3d_set_flag2),
            reinterpret_cast<const void*>(anim.object3d_set_value),
            reinterpret_cast<const void*>(anim.remote_step),
            reinterpret_cast<const void*>(node.torso_limits),
            reinterpret_cast<const void*>(korv3::part_transform_calls().set_matrix),
            reinterpret_cast<const void*>(korv3::part_transform_calls().object_matrix),
            reinterpret_cast<const void*>(korv3::part_release_calls().stop_effect),
            reinterpret_cast<const void*>(korv3::part_release_calls().rename_node),
            reinterpret_cast<const void*>(korv3::part_release_calls().set_node_flag),
            reinterpret_cast<const void*>(korv3::part_release_calls().clear_owner_tags),
            reinterpret_cast<const void*>(korv3::part_release_calls().skin_back),
            reinterpret_cast<const void*>(korv3::detail_callbacks().player_target),
            reinterpret_cast<const void*>(korv3::detail_callbacks().find_node),
            reinterpret_cast<const void*>(korv3::detail_callbacks().set_active)};
    };
    for (const void* e : entries()) EXPECT_NE(e, nullptr);
    // The entries whose targets are not in the game stay empty.
    EXPECT_EQ(part.groups_select_kind, nullptr);
    EXPECT_EQ(part.groups_fire, nullptr);
    // TearDown clears again after this test, so fill_mech_part_entries(false) has to stand being
    // run on tables that are already empty.
    korv3::fill_mech_part_entries(false);
    for (const void* e : entries()) EXPECT_EQ(e, nullptr);
}

// The kill-credit filter by the victim's kind and the kill kind.
TEST_F(MechPartEntries, KillCountsFiltersByVictimAndKind) {
    korv3::live_entity_test() = &fake_live;
    korv3::mission_entity_test() = &fake_mission;
    // A local int stands for a mech victim: its address matches neither marker, so both fakes
    // answer false for it.
    int mech = 0;
    struct Case {
        void* victim;
        std::int32_t kind;
        bool counts;
    };
    // The kinds are chosen where the three victims differ. Kind 80 is refused for a live and a
    // mission victim but counts for a mech; 64 is refused for the mission victim alone; 72 is
    // refused for the live victim and the mech but counts for the mission one. Kinds 1 and 0 stand
    // for kinds with no special treatment.
    const Case cases[] = {
        {&g_live_marker, 72, false},
        {&g_live_marker, 80, false},
        {&g_live_marker, 64, true},
        {&g_live_marker, 1, true},
        {&g_mission_marker, 64, false},
        {&g_mission_marker, 80, false},
        {&g_mission_marker, 72, true},
        {&g_mission_marker, 1, true},
        {&mech, 72, false},
        {&mech, 64, true},
        {&mech, 80, true},
        {&mech, 0, true},
    };
    const auto filter = korv3::mech_part_callbacks().kill_counts;
    for (const Case& c : cases) {
        // The filter hands back the victim's own pointer when the kill counts and null when it
        // does not, so its answer can be used as the victim to credit.
        EXPECT_EQ(filter(c.victim, c.kind), c.counts ? c.victim : nullptr)
            << (c.victim == &g_live_marker      ? "live "
                : c.victim == &g_mission_marker ? "mission "
                                                : "mech ")
            << c.kind;
    }
    EXPECT_EQ(filter(nullptr, 1), nullptr);
    // Without the module tests every victim is taken as neither.
    korv3::live_entity_test() = nullptr;
    korv3::mission_entity_test() = nullptr;
    // The same two markers now change their answers. The live marker with kind 80 was refused
    // above and is returned here, and the mission marker with kind 72 was returned above and is
    // refused here, which is just what the mech rows give for those kinds.
    EXPECT_EQ(filter(&g_live_marker, 80), &g_live_marker);
    EXPECT_EQ(filter(&g_mission_marker, 72), nullptr);
}

// The owner-release rule: where the ended animation is tracked, and whether the owner is active
// in state 1, decide what is cleared and the answer.
TEST_F(MechPartEntries, OwnerReleaseDropsTheEndedAnimation) {
    // The slots are compared by address, so plain ints are enough; the rule does not look into the
    // ended animation. The variable other supplies an address that sits in no slot.
    int anims[4] = {};
    int other = 0;
    struct Case {
        const char* name;
        std::uint8_t active;
        std::int32_t state;
        const void* ended;
        int cleared;  // the tracked slot cleared, -1 none
        bool answer;
    };
    // Slots 0 and 1 are cleared with the answer true whether the owner is active or not. Slots 2
    // and 3 are cleared when the owner is active and in state 1, and the answer is then false;
    // with active 0, or with state 2, the slot keeps its pointer and the answer is true. An
    // animation found in no slot changes nothing and answers true.
    const Case cases[] = {
        {"first", 1, 1, &anims[0], 0, true},
        {"second while inactive", 0, 0, &anims[1], 1, true},
        {"third while active in state 1", 1, 1, &anims[2], 2, false},
        {"fourth while active in state 1", 1, 1, &anims[3], 3, false},
        {"third while inactive", 0, 1, &anims[2], -1, true},
        {"fourth in another state", 1, 2, &anims[3], -1, true},
        {"untracked while active in state 1", 1, 1, &other, -1, true},
    };
    for (const Case& c : cases) {
        // A new owner is made for each row because owner_release writes into the slots; a pointer
        // cleared by one row would otherwise be missing in the next.
        korv3::EffectOwner owner;
        for (int i = 0; i < 4; ++i) owner.tracked[i] = &anims[i];
        owner.active = c.active;
        owner.state = c.state;
        EXPECT_EQ(korv3::owner_release(&owner, c.ended), c.answer) << c.name;
        // The four slots are checked, not just the one expected to change. With cleared at -1 no
        // index matches, so the loop then demands that each pointer is still in place.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(owner.tracked[i], i == c.cleared ? nullptr : &anims[i]) << c.name << " slot " << i;
    }
    // With no owner there is nothing to clear, and the answer is true.
    EXPECT_TRUE(korv3::owner_release(nullptr, &anims[0]));
}

// The watch puts the rule on the animation: an end with the flag 0 clears the owner's pointer,
// an event with another id does not.
TEST_F(MechPartEntries, EffectEndNotifyWatchesTheAnimationForItsOwner) {
    qeff::AnimEntry animation;
    korv3::EffectOwner owner;
    // The animation is tracked in slot 1, one of the two slots that are cleared whatever the
    // owner's active flag and state are, so the owner can keep its default values here.
    owner.tracked[1] = &animation;
    korv3::mech_part_callbacks().effect_end_notify(&animation, &owner);
    // A fatal assertion, since the test goes on to call through this pointer. The entry has to
    // store the owner as the callback's data too, because the callback learns from that argument
    // whose slots to search.
    ASSERT_NE(animation.owner_callback, nullptr);
    EXPECT_EQ(animation.owner_data, &owner);
    // The callback is called by hand in place of the effect engine. Id 7 is not the end, so slot 1
    // still points at the animation; id 0 is the end and empties the slot.
    animation.owner_callback(&animation, animation.owner_data, 7);
    EXPECT_EQ(owner.tracked[1], &animation);
    animation.owner_callback(&animation, animation.owner_data, 0);
    EXPECT_EQ(owner.tracked[1], nullptr);
    korv3::mech_part_callbacks().effect_end_notify(nullptr, &owner);  // nothing for no animation
}

// A missing name and a name with no definition get the same null answer, so a caller cannot tell
// them apart and has to test the result before using it as an effect.
TEST_F(MechPartEntries, NamedEffectsAnswerNullWithoutANameOrADefinition) {
    const korv3::MechPartCallbacks& part = korv3::mech_part_callbacks();
    EXPECT_EQ(part.effect_print(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(part.effect_print("no_such_effect", nullptr, nullptr), nullptr);
    EXPECT_EQ(part.effect_dir(nullptr, nullptr, 0.0f, 1.0f, 0.0f), nullptr);
    EXPECT_EQ(part.effect_dir("no_such_effect", nullptr, 0.0f, 1.0f, 0.0f), nullptr);
}

// Static storage, because the table function returns a pointer the caller reads after the call.
// The numbers differ from the motion record's 1, 2, 3 and from zero, so the result shows which
// source was used.
const float kMotionTablePoint[3] = {7.0f, 8.0f, 9.0f};
const float* motion_table_point(korv3::VehicleRecord*) {
    return kMotionTablePoint;
}
const float* motion_table_nothing(korv3::VehicleRecord*) {
    return nullptr;
}

// The body position: the motion table's answer, else the motion record's, else zero.
TEST_F(MechPartEntries, BodyPositionFromTheMotionTableElseTheMotionRecord) {
    korv3::VehicleRecord vehicle;
    vehicle.mech_motion.position[0] = 1.0f;
    vehicle.mech_motion.position[1] = 2.0f;
    vehicle.mech_motion.position[2] = 3.0f;
    struct Case {
        const char* name;
        const float* (*table)(korv3::VehicleRecord*);
        korv3::VehicleRecord* vehicle;
        float want[3];
    };
    // The table goes before the record: with both present the answer is 7, 8, 9. A table entry
    // that returns null counts like no entry, giving 1, 2, 3. In the last row motion_table_point
    // would return 7, 8, 9 for a null vehicle too, so the zeros show that the vehicle is tested
    // before the table's answer is used.
    const Case cases[] = {
        {"no table entry", nullptr, &vehicle, {1.0f, 2.0f, 3.0f}},
        {"table answers", &motion_table_point, &vehicle, {7.0f, 8.0f, 9.0f}},
        {"table answers nothing", &motion_table_nothing, &vehicle, {1.0f, 2.0f, 3.0f}},
        {"no vehicle", &motion_table_point, nullptr, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        korv3::mech_motion_callbacks().vehicle_position = c.table;
        const float* at = korv3::mech_part_callbacks().body_position(c.vehicle);
        // Even with no vehicle the entry returns a readable point of three zeros, not null, so its
        // callers can read three floats without a test.
        ASSERT_NE(at, nullptr) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(at[i], c.want[i]) << c.name << " " << i;
    }
}

// The part's node: the world matrix its class data keeps; no node or no part answers null.
TEST_F(MechPartEntries, ClassDataFieldIsThePartNodesWorldMatrix) {
    const korv3::MechPartCallbacks& calls = korv3::mech_part_callbacks();
    korv3::MechPart part;
    EXPECT_EQ(calls.class_data_field(nullptr), nullptr);
    EXPECT_EQ(calls.class_data_field(&part), nullptr);
    // The refresh has to be harmless both with no part and with a part that has no node, the two
    // cases where class_data_field answers null.
    calls.refresh_world_position(nullptr);
    calls.refresh_world_position(&part);
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    part.node = node;
    calls.refresh_world_position(&part);
    // Pointers are compared, not matrix values: the entry gives out the address of the matrix kept
    // for the node. The result is therefore good just as long as the node lives and must not be
    // freed by the caller.
    EXPECT_EQ(calls.class_data_field(&part), korv3::node_world_matrix(node));
    // The part lets go of the node first, so that it does not hold the address of a deleted node
    // when it goes out of scope.
    part.node = nullptr;
    qcls::node_delete_tree(node);
}

// Attached parts join the end of their vehicle's list in order; a null vehicle or part changes nothing.
TEST_F(MechPartEntries, AttachedPartsJoinTheVehiclesList) {
    korv3::VehicleRecord vehicle;
    korv3::MechPart a;
    korv3::MechPart b;
    const auto attach = korv3::part_node_calls().on_attach;
    attach(&vehicle, &a);
    attach(&vehicle, &b);
    attach(nullptr, &a);
    attach(&vehicle, nullptr);
    // The two null calls come after both parts have joined, so an entry that appended a null, or
    // added the first part a second time, would show up as a list longer than two.
    EXPECT_EQ(vehicle.hit_test, (std::vector<korv3::MechPart*>{&a, &b}));
    // The list holds plain pointers to parts on this stack. The parts are declared after the
    // vehicle and so are destroyed before it; emptying the list keeps the vehicle from outliving
    // its entries.
    vehicle.hit_test.clear();
}

// The aim point is given only while the weapon groups' aim flag is 1.
TEST_F(MechPartEntries, AimPointOnlyWithAValidGroupAim) {
    korv3::VehicleRecord vehicle;
    korv3::WeaponGroups groups;
    groups.aim.position[0] = 4.0f;
    groups.aim.position[1] = 5.0f;
    groups.aim.position[2] = 6.0f;
    const auto aim = korv3::part_node_calls().aim_point;
    struct Case {
        const char* name;
        korv3::WeaponGroups* groups;
        std::uint8_t valid;
        bool given;
    };
    // The flag is compared with exactly 1, so a value of 2 gives no aim point although it is not
    // zero. In the first row the flag is 1 but the vehicle has no groups, and the answer is still
    // false.
    const Case cases[] = {{"no groups", nullptr, 1, false},
                          {"aim not set", &groups, 0, false},
                          {"aim set", &groups, 1, true},
                          {"other flag value", &groups, 2, false}};
    for (const Case& c : cases) {
        vehicle.weapon_groups = c.groups;
        groups.aim.valid = c.valid;
        // The point starts at -1 so that an untouched output can be told from a written one. When
        // the entry answers false it has to leave the caller's floats as they were; when it
        // answers true they become 4, 5, 6.
        float point[3] = {-1.0f, -1.0f, -1.0f};
        EXPECT_EQ(aim(&vehicle, point), c.given) << c.name;
        EXPECT_EQ(point[0], c.given ? 4.0f : -1.0f) << c.name;
        EXPECT_EQ(point[2], c.given ? 6.0f : -1.0f) << c.name;
    }
    // The groups were declared after the vehicle and are destroyed first, so the link is dropped
    // before that happens.
    vehicle.weapon_groups = nullptr;
    float point[3];
    EXPECT_FALSE(aim(nullptr, point));
}

TEST_F(MechPartEntries, SoundAndGroundEntriesDoNothingWithoutTheirObjects) {
    const korv3::PartNodeCalls& calls = korv3::part_node_calls();
    const float at[3] = {1.0f, 2.0f, 3.0f};
    calls.footstep(nullptr, at, 1.0f);
    EXPECT_EQ(calls.pilot_voice(nullptr, 3, 0.5f), nullptr);
    korv3::loaded_world() = nullptr;
    // The value 42 detects a write. With no loaded world there is no ground to test, and the entry
    // must return without storing anything through the pointer.
    int untouched = 42;
    calls.ground_test(1.0f, 2.0f, 3.0f, &untouched);
    EXPECT_EQ(untouched, 42);
}

// A sound owner set to full volume holds the level 256 whatever it held; null is nothing.
TEST_F(MechPartEntries, FullVolumeSetsTheOwnersLevelTo256) {
    const auto full = korv3::mech_part_callbacks().set_full_volume;
    ASSERT_NE(full, nullptr);
    // The level is set, not added to or limited: 1000 comes down to 256, -5 and 0 go up to it, and
    // 256 stays.
    for (const std::int32_t before : {0, 17, 256, 1000, -5}) {
        korv3::MechSoundOwner owner{before};
        full(&owner);
        EXPECT_EQ(owner.level, 256) << before;
    }
    full(nullptr);
}

// Bit n of the node's flag word, n taken mod 32, follows the value's bit 0.
TEST_F(MechPartEntries, SetFlagBitTakesTheBitModulo32) {
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    const auto set_bit = korv3::part_tree_callbacks().set_flag_bit;
    struct Case {
        std::uint32_t before;
        std::int32_t bit;
        std::int32_t value;
        std::uint32_t after;
    };
    // Bit 33 is 33 - 32 = 1, so the mask is 0x2, and bit 36 works on bit 4, mask 0x10. The value
    // is read through its lowest bit: 2 has a 0 there and leaves the bit clear, 3 has a 1 and
    // leaves 0x10 set. Bit 31 gives 0x80000000, the top of the word.
    const Case cases[] = {
        {0x0u, 33, 1, 0x2u}, {0x2u, 1, 0, 0x0u},    {0x0u, 31, 1, 0x80000000u},
        {0x0u, 4, 2, 0x0u},  {0x10u, 36, 3, 0x10u}, {0x10u, 4, 0, 0x0u},
    };
    for (const Case& c : cases) {
        node->flags = c.before;
        // The entry returns the node it was given, and null for null, so a caller can go on with
        // the result.
        EXPECT_EQ(set_bit(node, c.bit, c.value), node);
        EXPECT_EQ(node->flags, c.after) << c.bit << " " << c.value;
    }
    EXPECT_EQ(set_bit(nullptr, 1, 1), nullptr);
    // The rows write raw values over the whole flag word, including what creation put there. It is
    // zeroed so that the deletion meets no leftover of a test value.
    node->flags = 0;
    qcls::node_delete_tree(node);
}

// The error handler is a plain function pointer and can carry no state, so the reports are
// collected in a global. It outlasts a test and has to be emptied before use. The four values of a
// report are joined with bars so that one string comparison covers them together.
std::vector<std::string> g_reports;
void keep_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_reports.push_back(std::to_string(kind) + "|" + source + "|" + std::to_string(line) + "|" + message);
}

TEST_F(MechPartEntries, CopyFailedReportsTheStubByName) {
    g_reports.clear();
    qerr::set_handler(&keep_report);
    const auto failed = korv3::part_tree_callbacks().copy_failed;
    failed("lthigh", 4);
    failed(nullptr, 11);
    // The handler is taken off before the comparison, so that later error reports do not land in
    // this test's list.
    qerr::set_handler(nullptr);
    // The first argument becomes the stub's name and the second its part id. A null name is
    // written as empty text, which leaves two spaces between "for" and "partId" in the second
    // message.
    EXPECT_EQ(g_reports,
              (std::vector<std::string>{
                  "1024|C:\\morvane\\Korv3\\mech_parts.cpp|1188|Failed to copy stub for lthigh partId 4",
                  "1024|C:\\morvane\\Korv3\\mech_parts.cpp|1188|Failed to copy stub for  partId 11"}));
}

// The tree's node calls over a small tree: parents, the world, owner marks and object3d values.
TEST_F(MechPartEntries, TreeNodeCallsOverASmallTree) {
    const korv3::PartTreeCallbacks& tree = korv3::part_tree_callbacks();
    // The three nodes start unconnected. The test links and unlinks them step by step and has to
    // end with them apart again, because they are deleted one by one at the bottom.
    qcls::Node* world = tree.new_object3d();
    qcls::Node* root = tree.new_object3d();
    qcls::Node* child = tree.new_object3d();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    tree.set_name(child, "stub");
    EXPECT_STREQ(child->name, "stub");
    EXPECT_EQ(tree.first_parent(child), nullptr);
    tree.add_child(root, child);
    EXPECT_EQ(tree.first_parent(child), root);

    // Owner marks, owner and block word go from the whole subtree.
    int owner = 0;
    int block = 0;
    for (qcls::Node* n : {root, child}) {
        n->owner_bits = 0x1004;
        n->owner = &owner;
        n->reserved_ptr = &block;
    }
    // The call gets the root alone, yet the child must come out clean as well. That shows the walk
    // goes down the tree, and that the whole owner_bits word is zeroed, not just one of the two
    // bits set in 0x1004.
    tree.clear_owner_tree(root);
    for (qcls::Node* n : {root, child}) {
        EXPECT_EQ(n->owner_bits, 0u);
        EXPECT_EQ(n->owner, nullptr);
        EXPECT_EQ(n->reserved_ptr, nullptr);
    }

    // Flag 0x2 and the second class value round trip; a node that is no object3d answers 0.
    tree.object3d_set_flag2(child, 1);
    EXPECT_EQ(tree.object3d_flag2(child), 1);
    tree.object3d_set_flag2(child, 0);
    EXPECT_EQ(tree.object3d_flag2(child), 0);
    tree.object3d_set_value(child, 0.25f);
    EXPECT_EQ(tree.object3d_value(child), 0.25f);
    EXPECT_EQ(tree.object3d_flag2(nullptr), 0);
    EXPECT_EQ(tree.object3d_value(nullptr), 0.0f);

    tree.remove_child(root, child);
    EXPECT_EQ(tree.first_parent(child), nullptr);

    // Without a world nothing is added; with one the node hangs under it.
    korv3::loaded_world() = nullptr;
    // With no world the call must leave the node without a parent. The same call succeeds a few
    // lines down once the world is set, so the entry reads the loaded world at the time of the
    // call and not when the tables are filled.
    tree.add_to_world(child);
    EXPECT_EQ(tree.first_parent(child), nullptr);
    korv3::loaded_world() = world;
    tree.add_to_world(child);
    EXPECT_EQ(tree.first_parent(child), world);
    // The child is taken from the world, and the global is emptied, before the nodes are deleted.
    // Deleting a tree takes the nodes below it along, so a child still hanging there could be
    // deleted twice by the loop at the end.
    tree.remove_child(world, child);
    korv3::loaded_world() = nullptr;

    EXPECT_EQ(tree.copy_stub(nullptr), nullptr);
    EXPECT_EQ(tree.first_parent(nullptr), nullptr);
    // The calls that change a link or a name return 0 when a node is missing, while those that
    // return a node give null.
    EXPECT_EQ(tree.add_child(nullptr, child), 0);
    EXPECT_EQ(tree.remove_child(root, nullptr), 0);
    EXPECT_EQ(tree.set_name(nullptr, "x"), 0);
    tree.clear_owner_tree(nullptr);
    tree.add_to_world(nullptr);
    for (qcls::Node* n : {child, root, world}) qcls::node_delete_tree(n);
}

// The placement's fourth row becomes the node's translation and the Euler angles of its rows the
// node's rotation.
TEST_F(MechPartEntries, PlaceNodeTakesThePointAndTheAnglesOfThePlacement) {
    struct Case {
        float x, y, z;  // the angles about x, y and z
        float point[3];
    };
    // The rows go from no turn at all to a large turn about the three axes together. The angles
    // stay between -pi and pi, since one beyond that names the same rotation as an angle a full
    // turn away and need not come back as given.
    const Case cases[] = {
        {0.0F, 0.0F, 0.0F, {1.0F, 2.0F, 3.0F}},
        {0.3F, -0.7F, 0.2F, {-4.0F, 0.5F, 8.0F}},
        {1.2F, 2.5F, -2.8F, {0.0F, 0.0F, 0.0F}},
    };
    const auto place = korv3::part_tree_callbacks().place_node;
    qcls::Node* node = qcls::object3d_create();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
        float q[4];
        // The angles are passed in the order y, x, z, not x, y, z. The node's rotation is read
        // back below in the order x, y, z, so r[0] belongs to the second argument here.
        qmath::quaternion_from_euler(c.y, c.x, c.z, q);
        qmath::Matrix43 placement{};
        qmath::matrix_from_quaternion(q, &placement);
        // The translation goes into row 3 after the rotation has been written, so whatever the
        // conversion leaves in that row does not matter.
        for (int i = 0; i < 3; ++i) placement.m[3][i] = c.point[i];
        place(node, &placement);
        float t[3];
        float r[3];
        qcls::object3d_get_translate(node, &t[0], &t[1], &t[2]);
        qcls::object3d_get_rotate(node, &r[0], &r[1], &r[2]);
        // The point is copied through unchanged, so exact equality holds. The angles go from Euler
        // form to a quaternion, to a matrix and back, which costs some precision, so they get a
        // tolerance of 1e-3.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(t[i], c.point[i]);
        EXPECT_NEAR(r[0], c.x, 1e-3F);
        EXPECT_NEAR(r[1], c.y, 1e-3F);
        EXPECT_NEAR(r[2], c.z, 1e-3F);
    }
    // Nothing without a node or a placement.
    qmath::Matrix43 far{};
    // The last row left the node at the origin. A placement 50 units along x would be plain to
    // see, so a translation still at 0 shows that neither incomplete call moved the node.
    far.m[3][0] = 50.0F;
    place(nullptr, &far);
    place(node, nullptr);
    float t[3];
    qcls::object3d_get_translate(node, &t[0], &t[1], &t[2]);
    EXPECT_EQ(t[0], 0.0F);
    qcls::node_delete_tree(node);
}

// Binding points the part at another 3D object, its matrix pointers with it; a null node or part
// changes nothing. The model's entry is the same. The state tags the part's own subtree.
TEST_F(MechPartEntries, BindNodeAndStateOverThePartsNodes) {
    const korv3::PartTreeCallbacks& tree = korv3::part_tree_callbacks();
    // The two tables hold the same function, so what is checked here through the tree table holds
    // for the model's entry as well.
    EXPECT_EQ(korv3::mech_model_callbacks().bind_node, tree.bind_node);
    korv3::MechPart part;
    qcls::Node* first = qcls::object3d_create();
    qcls::Node* second = qcls::object3d_create();
    qcls::Node* below = qcls::object3d_create();
    qcls::node_add_child(second, below);
    EXPECT_EQ(tree.bind_node(&part, first), 1);
    EXPECT_EQ(part.node, first);
    EXPECT_EQ(tree.bind_node(&part, second), 1);
    EXPECT_EQ(part.node, second);
    // The part's position is a pointer into row 3 of the bound node's matrix, not a copy. It
    // follows the node's movement by itself, but it belongs to that one node, so a rebind has to
    // redirect it along with the node pointer.
    EXPECT_EQ(part.position, &qcls::object3d_matrix(second)->m[3][0]);
    EXPECT_EQ(tree.bind_node(&part, nullptr), 0);
    // A refused bind answers 0 and leaves the earlier binding standing: the part still has the
    // second node, not none.
    EXPECT_EQ(part.node, second);
    EXPECT_EQ(tree.bind_node(nullptr, first), 0);

    // State 3 goes to three places: the owner_bits of the bound node and of the node below it, the
    // owner pointer of both, and the part's own type. The first node was bound earlier but is not
    // any more, so it gets no owner.
    tree.set_part_state(&part, 3);
    for (qcls::Node* n : {second, below}) {
        EXPECT_EQ(n->owner_bits, 3U);
        EXPECT_EQ(n->owner, &part);
    }
    EXPECT_EQ(part.type, 3);
    EXPECT_EQ(first->owner, nullptr);
    tree.set_part_state(nullptr, 4);
    EXPECT_EQ(second->owner_bits, 3U);
    // The node named below is not listed because it hangs under the second node and goes with that
    // tree.
    for (qcls::Node* n : {first, second}) qcls::node_delete_tree(n);
}

// The handle lookup is a plain function pointer, so the records it answers with are passed through
// these globals. Handles other than 5 and 6, such as 0 and 99, resolve to null.
korv3::VehicleRecord* g_target_mech = nullptr;
korv3::VehicleRecord* g_target_other = nullptr;

// Handle 5 names a mech, 6 a record that is no mech.
void* target_object(qgame::Unported*, std::uint32_t handle) {
    return handle == 5 ? g_target_mech : handle == 6 ? g_target_other : nullptr;
}

// The mech model's target: the object of the vehicle's target handle, only when it is a mech.
TEST_F(MechPartEntries, TargetMechOnlyForAMechTarget) {
    korv3::VehicleRecord vehicle;
    korv3::VehicleRecord mech;
    korv3::VehicleRecord other;
    g_target_mech = &mech;
    g_target_other = &other;
    // What makes a record a mech is its membership in the mech set, not its C++ type. Both records
    // are VehicleRecords, but this one is added and the other is not, so handle 6 resolves to an
    // object and is still refused.
    korv3::mech_set_add(&mech);
    const korv3::EngineLink kept = korv3::game_link();
    // The link is emptied before the fake is put in, so the lookup is the one engine call that
    // this test can reach.
    korv3::game_link() = korv3::EngineLink{};
    korv3::game_link().object_for_handle = &target_object;
    korv3::ai::Contact contact;
    const auto target = korv3::mech_model_callbacks().target_mech;
    EXPECT_EQ(target(nullptr), nullptr);
    EXPECT_EQ(target(&vehicle), nullptr);  // no target
    vehicle.block.target = &contact;
    struct Case {
        std::uint32_t handle;
        korv3::VehicleRecord* want;
    };
    const Case cases[] = {{5, &mech}, {6, nullptr}, {0, nullptr}, {99, nullptr}};
    for (const Case& c : cases) {
        // The handle is changed in the contact while the vehicle keeps pointing at it. The entry
        // therefore has to read the handle and resolve it anew on each call, with no result kept
        // from the last one.
        contact.entity = c.handle;
        EXPECT_EQ(target(&vehicle), c.want) << c.handle;
        // The detail step's player target is the same mech.
        EXPECT_EQ(korv3::detail_callbacks().player_target(&vehicle), c.want) << c.handle;
    }
    korv3::game_link() = korv3::EngineLink{};  // unlinked: nothing resolves
    contact.entity = 5;
    EXPECT_EQ(target(&vehicle), nullptr);
    vehicle.block.target = nullptr;
    korv3::game_link() = kept;
    // The set holds the record's address, so the local mech is taken out before it goes out of
    // scope. The globals are emptied for the same reason.
    korv3::mech_set_remove(&mech);
    g_target_mech = g_target_other = nullptr;
}

// The node matrix, mech model and mech animation tables' node calls over one object node.
TEST_F(MechPartEntries, ModelAndAnimationNodeCalls) {
    const korv3::NodeMatrixCallbacks& matrices = korv3::node_matrix_callbacks();
    const korv3::MechModelCallbacks& model = korv3::mech_model_callbacks();
    const korv3::MechAnimCallbacks& anim = korv3::mech_anim_callbacks();
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* arm = qcls::object3d_create();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(arm, nullptr);
    qcls::node_set_name(arm, "larm");
    model.add_child(root, arm);
    EXPECT_EQ(model.find_in_tree(root, "larm"), arm);
    EXPECT_EQ(model.find_in_tree(root, "rarm"), nullptr);
    EXPECT_EQ(model.find_in_tree(nullptr, "larm"), nullptr);

    // The zeroed matrix gets ones on its diagonal and a position in row 3: no turn, placed at 2,
    // -3, 4.5. These numbers are exact in a float, so the read can be compared without a
    // tolerance.
    qmath::Matrix43 m{};
    for (int r = 0; r < 3; ++r) m.m[r][r] = 1.0f;
    m.m[3][0] = 2.0f;
    m.m[3][1] = -3.0f;
    m.m[3][2] = 4.5f;
    EXPECT_EQ(matrices.set_matrix(arm, &m), 0);
    const qmath::Matrix43* got = matrices.matrix(arm);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->m[3][0], 2.0f);
    EXPECT_EQ(got->m[3][2], 4.5f);
    EXPECT_EQ(matrices.matrix(nullptr), nullptr);
    // Here 0 is the success answer and a missing node gives something else, unlike the set_active
    // call below, where 0 is the answer for a missing node.
    EXPECT_NE(model.set_matrix(nullptr, &m), 0);

    // The two tables are played against each other on one flag bit. With flag 0 the model's call
    // clears the active bit and the animation's call, given 1 - 0 = 1, sets it; with flag 1 the
    // model's sets it and the animation's clears it. An entry that did nothing would fail in one
    // of the passes.
    for (const std::int32_t flag : {0, 1}) {
        model.set_active(arm, flag);
        EXPECT_EQ((arm->flags & qcls::kActive) != 0, flag == 1) << flag;
        anim.set_active(arm, 1 - flag);
        EXPECT_EQ((arm->flags & qcls::kActive) != 0, flag == 0) << flag;
    }
    EXPECT_EQ(model.set_active(nullptr, 1), 0);
    // Written through the animation table and read through the part tree table, which shows that
    // both reach the same flag and the same value of the node.
    anim.object3d_set_flag2(arm, 1);
    EXPECT_EQ(korv3::part_tree_callbacks().object3d_flag2(arm), 1);
    anim.object3d_set_value(arm, 0.75f);
    EXPECT_EQ(korv3::part_tree_callbacks().object3d_value(arm), 0.75f);
    korv3::part_node_calls().flush_updates(root);
    korv3::part_node_calls().flush_updates(nullptr);
    model.stop_effect(nullptr);

    model.remove_child(root, arm);
    EXPECT_EQ(korv3::part_tree_callbacks().first_parent(arm), nullptr);
    for (qcls::Node* n : {arm, root}) qcls::node_delete_tree(n);

    // Without a wired engine the game kind is none of the two.
    EXPECT_EQ(anim.in_mode_3(), korv3::engine_mode() == korv3::kModeMultiplayer ? 1 : 0);
    EXPECT_EQ(anim.in_mode_2(), korv3::engine_mode() == korv3::kModeInstantAction ? 1 : 0);
}

// A remote name is set when the multiplayer table's name record for the four
// values has a text; an empty text, no answer or no entry is no name.
const char* g_name_text = nullptr;
// The arguments of the last call are kept as pointers. The two integers are widened to pointer
// size to fit the same array, and the checks below widen their expected values in the same way.
const void* g_name_args[4] = {};

TEST_F(MechPartEntries, RemoteNameSetAsksTheMultiplayerTablesNameRecord) {
    const korv3::MechAnimCallbacks& anim = korv3::mech_anim_callbacks();
    const auto kept = korv3::net_callbacks().name_record;
    int entity = 0;
    const char message[] = "m";
    korv3::net_callbacks().name_record = nullptr;
    EXPECT_EQ(anim.remote_name_set(&entity, 7, message, 1), 0) << "no entry";
    // A lambda without captures converts to the plain function pointer the table wants, which is
    // why it answers from g_name_text and records into g_name_args instead of using locals.
    korv3::net_callbacks().name_record = [](void* a, std::uint32_t b, const void* c, std::uint32_t d) {
        g_name_args[0] = a;
        g_name_args[1] = reinterpret_cast<const void*>(std::uintptr_t{b});
        g_name_args[2] = c;
        g_name_args[3] = reinterpret_cast<const void*>(std::uintptr_t{d});
        return g_name_text;
    };
    // A name is set when the text has at least one character. A single space therefore counts, and
    // null is told from the empty text just by its printed label, since both give 0.
    const struct {
        const char* text;
        std::int32_t set;
    } cases[] = {{nullptr, 0}, {"", 0}, {"Vex", 1}, {" ", 1}};
    for (const auto& c : cases) {
        g_name_text = c.text;
        EXPECT_EQ(anim.remote_name_set(&entity, 7, message, 1), c.set) << (c.text ? c.text : "null");
    }
    // These values come from the last row's call and show that the four arguments pass through in
    // their order and unchanged.
    EXPECT_EQ(g_name_args[0], &entity);
    EXPECT_EQ(g_name_args[1], reinterpret_cast<const void*>(std::uintptr_t{7}));
    EXPECT_EQ(g_name_args[2], message);
    EXPECT_EQ(g_name_args[3], reinterpret_cast<const void*>(std::uintptr_t{1}));
    korv3::net_callbacks().name_record = kept;
}

}  // namespace

namespace {

// The effect and its name share an index in the two arrays. The two lookups below go through them
// in opposite directions, one from address to name for the log and one from name to address for
// the wake.
qeff::AnimEntry g_wake_effects[3];
const char* const kWakeNames[3] = {"mech_leg_wake01", "mech_leg_wake02", "mech_leg_wake03"};
std::vector<std::string> g_wake_log;

std::string wake_effect_name(const qeff::AnimEntry* e) {
    for (int i = 0; i < 3; ++i)
        if (e == &g_wake_effects[i]) return kWakeNames[i];
    return "?";
}
qeff::AnimEntry* wake_by_name(const char* name) {
    for (int i = 0; i < 3; ++i)
        if (std::string(name) == kWakeNames[i]) return &g_wake_effects[i];
    return nullptr;
}
// The definition itself is returned as the running animation. The stop call then receives the same
// address, so the log can name the stopped effect just as it names the played one.
qeff::AnimEntry* wake_play(qeff::AnimEntry* definition, qcls::Node*) {
    g_wake_log.push_back("play " + wake_effect_name(definition));
    return definition;
}
void wake_stop_effect(qeff::AnimEntry* animation) {
    g_wake_log.push_back("stop " + wake_effect_name(animation));
}

}  // namespace

// The leg wake's entries: made under the loaded world with the three leg wake effects, stepped by
// the speed, moved, stopped and freed; without a world or a wake they do nothing.
TEST_F(MechPartEntries, LegWakeUnderTheLoadedWorld) {
    const korv3::PartNodeCalls& node = korv3::part_node_calls();
    // The fakes go in before the first wake call, so that lookup, play and stop reach the log and
    // not the effect engine. The fixture does not put this table back; the test empties it at its
    // end.
    korv3::wake_anim_calls() = {&wake_by_name, &wake_play, &wake_stop_effect};
    g_wake_log.clear();
    korv3::loaded_world() = nullptr;
    EXPECT_EQ(node.wake_new(), nullptr);
    EXPECT_EQ(node.wake_running(nullptr), 0);
    EXPECT_EQ(node.wake_move(nullptr, 1.0f, 2.0f, 3.0f), 0);
    node.wake_update(nullptr, 1.0f, 0, 0);
    node.wake_free(nullptr);
    korv3::mech_part_callbacks().wake_stop(nullptr);
    EXPECT_TRUE(g_wake_log.empty());

    qcls::Node* world = qcls::object3d_create();
    ASSERT_NE(world, nullptr);
    korv3::loaded_world() = world;
    void* wake = node.wake_new();
    ASSERT_NE(wake, nullptr);
    // Making a wake hangs one node under the loaded world, while no effect runs yet. The node's
    // owner is the wake, and wake_free has to take it off again.
    EXPECT_EQ(world->child_count, 1);
    EXPECT_EQ(node.wake_running(wake), 0);
    // Four updates leave five log lines. Speed 0.1 starts the first effect, 0.3 changes to the
    // second, the repeated 0.3 adds nothing, and 0.7 changes to the third. At a change the old
    // effect is stopped before the new one is played, so two do not run at once.
    for (float speed : {0.1f, 0.3f, 0.3f, 0.7f}) node.wake_update(wake, speed, 0, 0);
    EXPECT_EQ(g_wake_log, (std::vector<std::string>{"play mech_leg_wake01", "stop mech_leg_wake01",
                                                    "play mech_leg_wake02", "stop mech_leg_wake02",
                                                    "play mech_leg_wake03"}));
    EXPECT_EQ(node.wake_running(wake), 1);

    float at[3] = {0.0f, 0.0f, 0.0f};
    (void)node.wake_move(wake, 1.0f, 2.0f, 3.0f);
    // The entries pass the wake around as void*. The cast back to Wake gives access to its node,
    // whose translation shows that the move reached the scene.
    qcls::object3d_get_translate(static_cast<korv3::Wake*>(wake)->node, &at[0], &at[1], &at[2]);
    EXPECT_EQ(at[0], 1.0f);
    EXPECT_EQ(at[1], 2.0f);
    EXPECT_EQ(at[2], 3.0f);

    // Stopping ends the running effect but keeps the wake, which still answers that it is not
    // running. Giving it back takes the separate wake_free call, after which the world has no
    // child left.
    korv3::mech_part_callbacks().wake_stop(wake);
    EXPECT_EQ(node.wake_running(wake), 0);
    node.wake_free(wake);
    EXPECT_EQ(world->child_count, 0);
    // The global is emptied before the world node is deleted, so that it does not point at a
    // deleted node in between.
    korv3::loaded_world() = nullptr;
    korv3::wake_anim_calls() = {};
    qcls::node_delete_tree(world);
}

// The weapons' stop forwards to the vehicle's weapon groups (an empty set still lets go of its
// trigger); the torso's entry runs the mech's own step, which aborts the player's mission. Neither
// does anything without a vehicle or groups.
TEST_F(MechPartEntries, WeaponStopAndTorsoDestroyedForwardToTheVehicle) {
    const korv3::MechPartCallbacks& part = korv3::mech_part_callbacks();
    korv3::VehicleRecord vehicle;
    // Both null cases are tried before groups exist: no vehicle, and a vehicle whose weapon_groups
    // pointer is still null.
    part.groups_refresh(nullptr);
    part.groups_refresh(&vehicle);
    korv3::WeaponGroups groups;
    groups.trigger_pressed = 1;
    groups.trigger_held = 1;
    vehicle.weapon_groups = &groups;
    part.groups_refresh(&vehicle);
    EXPECT_EQ(groups.trigger_pressed, 0);
    EXPECT_EQ(groups.trigger_held, 0);
    vehicle.weapon_groups = nullptr;

    // A static local can be used in the lambda below without a capture, and without captures the
    // lambda fits the plain function pointer. The count is reset here because a static keeps its
    // value if the test is run again in one process.
    static int aborts = 0;
    aborts = 0;
    const auto kept_abort = korv3::mech_part_callbacks().mission_abort;
    korv3::VehicleRecord* const kept_player = korv3::mech_player_refs().vehicle;
    korv3::mech_part_callbacks().mission_abort = [] { ++aborts; };
    part.torso_destroyed(nullptr);
    // This vehicle is not the player's yet, so its lost torso aborts nothing. Once it is entered
    // as the player's vehicle, the same call raises the count from 0 to 1.
    part.torso_destroyed(&vehicle);
    EXPECT_EQ(aborts, 0);
    korv3::mech_player_refs().vehicle = &vehicle;
    part.torso_destroyed(&vehicle);
    EXPECT_EQ(aborts, 1);
    // The player reference points at a local vehicle and goes back to its earlier value before
    // that vehicle is gone.
    korv3::mech_player_refs().vehicle = kept_player;
    korv3::mech_part_callbacks().mission_abort = kept_abort;

    // The death action queues the fall the death chose, for the wreck to play;
    // an action that is no death's is not taken.
    struct Still : korv3::MotionClip {
        // The clip does not end and does not move, so the queue can change through the tested call
        // alone. It is declared before the dying vehicle and therefore outlives the action
        // pointers to it.
        void step(float) override {}
        bool ended() const override { return false; }
        void root_position(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
        void velocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
    } still;
    korv3::VehicleRecord dying;
    // Actions 3 and 7 share the clip, so action 3 cannot be refused for having none. The different
    // answers, 0 and 1, come from the action number, and the queue ends up holding 7 alone.
    dying.mech_motion.actions[3] = dying.mech_motion.actions[7] = &still;
    EXPECT_EQ(part.can_move(&dying, 3), 0);
    EXPECT_EQ(part.can_move(&dying, 7), 1);
    EXPECT_EQ(std::vector<std::int32_t>(dying.mech_motion.queue.begin(), dying.mech_motion.queue.end()),
              std::vector<std::int32_t>{7});
}

namespace {

// ---- The torso's free-look limits, the part release and matrix calls, the
// detail switch's node calls and the remote step.

// The limits entry gives the cockpit mode's (camera mode 1's) look limits:
// left as the yaw limit, up and down as the pitch's; without the chassis's
// camera list or that mode the limits stay.
TEST_F(MechPartEntries, TorsoLimitsAreTheCockpitModesLookLimits) {
    korv3::CameraModes with_cockpit;
    with_cockpit.modes.resize(2);
    with_cockpit.modes[0].id = korv3::kCameraTether;
    with_cockpit.modes[0].look_limits[0] = 0.1f;  // another mode's, never taken
    with_cockpit.modes[1].id = korv3::kCameraAttach;
    // The mode stores its limits as left, right, down, up, while the entry's outputs are yaw, up,
    // down. The outputs thus come from index 0, 3 and 2, giving 1.2, 0.6 and -0.3. The right limit
    // has no output of its own.
    const float cockpit[4] = {1.2f, -1.2f, -0.3f, 0.6f};  // left, right, down, up
    std::copy(cockpit, cockpit + 4, with_cockpit.modes[1].look_limits);
    korv3::CameraModes without_cockpit;
    without_cockpit.modes.resize(1);
    without_cockpit.modes[0].id = korv3::kCameraTether;
    korv3::MechData data;
    korv3::VehicleRecord vehicle;
    struct Case {
        const char* what;
        bool vehicle;
        bool data;
        korv3::CameraModes* cameras;
        float want[3];  // yaw limit, pitch up, pitch down
    };
    // The 9, 8, 7 are the start values the loop gives the outputs. The first four rows drop one
    // link after another of the chain from vehicle to data to camera list to cockpit mode, and in
    // each of them the caller's values must survive.
    const Case cases[] = {
        {"no vehicle", false, false, nullptr, {9, 8, 7}},
        {"no chassis data", true, false, nullptr, {9, 8, 7}},
        {"no camera list", true, true, nullptr, {9, 8, 7}},
        {"no cockpit mode", true, true, &without_cockpit, {9, 8, 7}},
        {"the cockpit mode", true, true, &with_cockpit, {1.2f, 0.6f, -0.3f}},
    };
    const auto limits = korv3::part_node_calls().torso_limits;
    for (const Case& c : cases) {
        data.cameras = c.cameras;
        vehicle.data = c.data ? &data : nullptr;
        float yaw = 9, up = 8, down = 7;
        limits(c.vehicle ? &vehicle : nullptr, &yaw, &up, &down);
        EXPECT_FLOAT_EQ(yaw, c.want[0]) << c.what;
        EXPECT_FLOAT_EQ(up, c.want[1]) << c.what;
        EXPECT_FLOAT_EQ(down, c.want[2]) << c.what;
    }
    data.cameras = nullptr;
    vehicle.data = nullptr;
}

// Under rate inputs the free look stops at the cockpit mode's look limits,
// not at the torso's own.
TEST_F(MechPartEntries, TheCockpitModesLimitsBoundTheFreeLook) {
    korv3::CameraModes modes;
    modes.modes.resize(1);
    modes.modes[0].id = korv3::kCameraAttach;
    const float cockpit[4] = {0.5f, -0.5f, -0.2f, 0.4f};
    std::copy(cockpit, cockpit + 4, modes.modes[0].look_limits);
    korv3::MechData data;
    data.cameras = &modes;
    korv3::VehicleRecord vehicle;
    vehicle.data = &data;
    struct Case {
        float look_pitch_input;
        float want_look_pitch;
    };
    for (const Case c : {Case{1.0f, 0.4f}, Case{-1.0f, -0.2f}}) {
        // A new torso is made for each row so that the look angles start afresh and the upward run
        // does not feed the downward one.
        korv3::Torso torso;
        torso.vehicle = &vehicle;
        torso.twist_mode = 1;
        // The second argument of both calls drives the free look, the first stays at 0. The look
        // yaw is pushed to one side in both rows, while the look pitch goes up in one and down in
        // the other.
        torso.set_twist_inputs(0.0f, 1.0f);
        torso.set_pitch_inputs(0.0f, c.look_pitch_input);
        // 200 steps of a thirtieth of a second are about 6.7 seconds, long enough for the look to
        // reach its limits and be held there. The result is the limit itself: yaw 0.5 from the
        // left limit, pitch 0.4 upward and -0.2 downward.
        for (int i = 0; i < 200; ++i) torso.twist_step(1.0f / 30.0f);
        EXPECT_FLOAT_EQ(torso.look_yaw, 0.5f) << c.look_pitch_input;
        EXPECT_FLOAT_EQ(torso.look_pitch, c.want_look_pitch) << c.look_pitch_input;
        torso.vehicle = nullptr;
    }
    data.cameras = nullptr;
}

// A released part's node is renamed "deletedpart", loses its intersect-by-box
// and proximity flags (bits 5 and 6, the others kept) and its subtree's owner
// tags.
TEST_F(MechPartEntries, AReleasedPartsNodesLoseTheirNameFlagsAndOwnerTags) {
    qcls::Node* node = qcls::object3d_create();
    qcls::Node* child = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(child, nullptr);
    qcls::node_add_child(node, child);
    qcls::node_set_name(node, "torso");
    // The landmark flag is set next to the two that have to go. It shows that the release clears
    // single bits and does not overwrite the word.
    node->flags |= qcls::kIntersectBbox | qcls::kProximity | qcls::kLandmark;
    int owner = 0;
    for (qcls::Node* n : {node, child}) {
        n->owner_bits = 1;
        n->owner = &owner;
    }
    // A head stands in for the parts here. Its release reaches the node through the release table,
    // which the fixture has filled.
    korv3::Head head;
    head.node = node;
    head.release();
    EXPECT_STREQ(node->name, "deletedpart");
    EXPECT_EQ(node->flags & (qcls::kIntersectBbox | qcls::kProximity), 0u);
    EXPECT_NE(node->flags & qcls::kLandmark, 0u) << "the other flags stay";
    for (qcls::Node* n : {node, child}) {
        EXPECT_EQ(n->owner_bits, 0u);
        EXPECT_EQ(n->owner, nullptr);
    }
    // The release leaves the node alive, since its name and flags are read afterwards. The test
    // therefore takes it from the head and deletes it, the child going with it.
    head.node = nullptr;
    qcls::node_delete_tree(node);
}

// The release table's flag bit: the bit's number mod 32, set to the value's
// bit 0; a null node is left alone.
TEST_F(MechPartEntries, TheReleaseFlagBitTakesTheBitModulo32AndTheValuesLowBit) {
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    struct Case {
        std::uint32_t before;
        std::uint32_t bit;
        std::int32_t value;
        std::uint32_t after;
    };
    // Starting from 0x60, with bits 5 and 6 set, clearing bit 5 leaves 0x40, and giving bit 6 the
    // value 2, whose lowest bit is 0, leaves 0x20. Bit 37 is 37 - 32 = 5, so it sets 0x20, and bit
    // 32 wraps to bit 0 and clears 0x01.
    const Case cases[] = {
        {0x00u, 5, 1, 0x20u},  {0x60u, 5, 0, 0x40u},  {0x60u, 6, 2, 0x20u},
        {0x00u, 37, 1, 0x20u}, {0x01u, 32, 0, 0x00u}, {0x00u, 31, 3, 0x80000000u},
    };
    const auto set_flag = korv3::part_release_calls().set_node_flag;
    for (const Case& c : cases) {
        node->flags = c.before;
        set_flag(node, c.bit, c.value);
        EXPECT_EQ(node->flags, c.after) << c.before << " bit " << c.bit << " = " << c.value;
    }
    set_flag(nullptr, 5, 1);
    korv3::part_release_calls().rename_node(nullptr, "deletedpart");
    korv3::part_release_calls().clear_owner_tags(nullptr);
    qcls::node_delete_tree(node);
}

// The part's matrix is pushed into its object node.
TEST_F(MechPartEntries, TheTransformCallPushesTheObjectsMatrix) {
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    const korv3::PartTransformCalls& calls = korv3::part_transform_calls();
    // A quarter turn about y: rows (0, 0, -1), (0, 1, 0), (1, 0, 0), at (4, 5, 6).
    const float turned[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 4, 5, 6};
    calls.set_matrix(node, turned);
    const float* read = &qcls::object3d_matrix(node)->m[0][0];
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(read[i], turned[i]) << i;
    calls.set_matrix(nullptr, turned);
    qcls::node_delete_tree(node);
}

// The torso's hit wobble reads a part node's world matrix: the chain above
// it composed (here the parent's quarter turn about y), not the node's own
// matrix (a plain move); no node gives none.
TEST_F(MechPartEntries, TheMatrixReadGivesThePartNodesWorldMatrix) {
    qcls::Node* parent = qcls::object3d_create();
    qcls::Node* child = qcls::object3d_create();
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    qcls::node_add_child(parent, child);
    const korv3::PartTransformCalls& calls = korv3::part_transform_calls();
    // The parent turns and stays at the origin; the child does not turn and is moved 3 along z.
    // The child's own rotation is the identity, so finding the parent's nine rotation values in
    // the child's world matrix shows that the parent was composed in.
    const float turned[12] = {0, 0, -1, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    const float moved[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3};
    calls.set_matrix(parent, turned);
    calls.set_matrix(child, moved);
    qcls::node_set_tree_valid(parent, 1);
    const float* world = calls.object_matrix(child);
    ASSERT_NE(world, nullptr);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(world[i], turned[i], 1e-6f) << i;
    EXPECT_EQ(calls.object_matrix(nullptr), nullptr);
    qcls::node_delete_tree(parent);
}

// The detail switch finds the butt node by name and switches a node off.
TEST_F(MechPartEntries, TheDetailSwitchsNodeCalls) {
    qcls::Node* root = qcls::object3d_create();
    qcls::Node* butt = qcls::object3d_create();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(butt, nullptr);
    qcls::node_set_name(root, "mech");
    qcls::node_set_name(butt, "butt");
    qcls::node_add_child(root, butt);
    const korv3::DetailCallbacks& calls = korv3::detail_callbacks();
    struct Case {
        qcls::Node* root;
        const char* name;
        qcls::Node* want;
    };
    // The search includes the node it starts from, so looking for "mech" returns the root. A name
    // found nowhere, a missing root and a missing name each give null.
    const Case cases[] = {
        {root, "butt", butt},       {root, "mech", root},     {root, "hip", nullptr},
        {nullptr, "butt", nullptr}, {root, nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(calls.find_node(c.root, c.name), c.want) << (c.name != nullptr ? c.name : "null");
    // Established first, so that the cleared bit two lines below can be put down to the call and
    // not to how the node was created.
    ASSERT_NE(butt->flags & qcls::kActive, 0u);
    calls.set_active(butt, 0);
    EXPECT_EQ(butt->flags & qcls::kActive, 0u);
    calls.set_active(butt, 1);
    EXPECT_NE(butt->flags & qcls::kActive, 0u);
    calls.set_active(nullptr, 0);
    qcls::node_delete_tree(root);
}

// The replaced network step is a plain function pointer, so it reports the vehicle and the time it
// was given through these two globals.
korv3::VehicleRecord* g_stepped = nullptr;
float g_stepped_by = 0.0f;

// A remote mech's step of the mech animations is the vehicles' network step.
TEST_F(MechPartEntries, TheRemoteStepIsTheNetworkStep) {
    korv3::VehicleFrameCallbacks& frame = korv3::vehicle_frame_callbacks();
    const auto kept = frame.network_step;
    frame.network_step = [](korv3::VehicleRecord* v, float t) {
        g_stepped = v;
        g_stepped_by = t;
    };
    korv3::VehicleRecord vehicle;
    const auto step = korv3::mech_anim_callbacks().remote_step;
    // The last two arguments have no counterpart in the network step, which takes just the vehicle
    // and the time. The values 7 and 8 are dropped on the way.
    step(&vehicle, 0.25f, 7, 8);
    EXPECT_EQ(g_stepped, &vehicle);
    EXPECT_FLOAT_EQ(g_stepped_by, 0.25f);
    g_stepped = nullptr;
    step(nullptr, 0.5f, 0, 0);
    EXPECT_EQ(g_stepped, nullptr);
    // The entry looks up the network step at the time of the call. With the slot empty, a valid
    // vehicle is left unstepped and the global keeps its null.
    frame.network_step = nullptr;
    step(&vehicle, 0.5f, 0, 0);  // without the network step: nothing
    EXPECT_EQ(g_stepped, nullptr);
    frame.network_step = kept;
}

}  // namespace
