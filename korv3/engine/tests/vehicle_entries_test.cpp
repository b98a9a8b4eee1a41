/*
 * Exercises the engine's callback tables for vehicles, which fill_vehicle_entries(true) wires and
 * fill_vehicle_entries(false) empties. The fixture registers one of two vehicle records as a mech,
 * wires the game link's handle lookup to a fake, and fills the tables before each test. The tests
 * then call entries through the tables, so a handle goes through the link to a record, and the
 * mech set decides whether that record gets a mech's answer. The tables, the link, the mech set
 * and the target lookup are process-wide, so whatever a test or the fixture sets there has to be
 * undone before the next test runs.
 */
#include "korv3/engine/vehicle_entries.h"
#include "korv3/engine/vehicle_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/call_tables.h"
#include "korv3/engine/command_target.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/engine/query_entries.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// The link takes a plain function pointer, which cannot capture the fixture, so the fake lookup
// reaches the fixture's records through these globals. They are valid only between SetUp and
// TearDown, because the records die with the fixture.
korv3::VehicleRecord* g_mech = nullptr;
korv3::VehicleRecord* g_other = nullptr;

// Handle 7 names the mech, 8 a vehicle that is no mech; nothing else names anything.
void* fake_object(qgame::Unported*, std::uint32_t handle) {
    return handle == 7 ? g_mech : handle == 8 ? g_other : nullptr;
}

// Only one record enters the mech set. The other resolves by handle just as well, which separates
// "names nothing" from "names a vehicle that is no mech" in the cases below.
class VehicleEntries : public ::testing::Test {
protected:
    void SetUp() override {
        g_mech = &mech;
        g_other = &other;
        korv3::mech_set_add(&mech);
        // Starting from a default link leaves the engine pointer and the other calls unwired, so
        // only handle lookup works in these tests.
        korv3::game_link() = korv3::EngineLink{};
        korv3::game_link().object_for_handle = &fake_object;
        korv3::fill_vehicle_entries(true);
    }
    void TearDown() override {
        // The tables are emptied while both records still exist, and the set is cleared too, so no
        // address of a dead record is left for a later test to match.
        korv3::fill_vehicle_entries(false);
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_set_clear();
        g_mech = g_other = nullptr;
    }
    korv3::VehicleRecord mech;
    korv3::VehicleRecord other;
};

// The tables are held by reference, so the checks after the second fill call read the live rows
// and not a copy taken while they were filled.
TEST_F(VehicleEntries, FilledAndClearedTogether) {
    const korv3::MechHudCallbacks& hud = korv3::mech_hud_callbacks();
    const korv3::MechSimCallbacks& sim = korv3::mech_sim_callbacks();
    // The comparisons are evaluated here and stored as plain bools, which is why the cleared state
    // needs an array of its own further down.
    const bool filled[] = {hud.engine_mode != nullptr,    hud.controls_float != nullptr,
                           hud.pilot_voice != nullptr,    hud.stop_sound != nullptr,
                           hud.pilot_voice_at != nullptr, sim.picked_handle != nullptr,
                           sim.team_bits != nullptr,      sim.entity_position != nullptr};
    for (bool f : filled) EXPECT_TRUE(f);
    // Rows that the vehicle tables fill stay empty.
    EXPECT_EQ(hud.play_cue, nullptr);
    EXPECT_EQ(sim.radar_query, nullptr);
    EXPECT_EQ(sim.side_clear, nullptr);
    korv3::fill_vehicle_entries(false);
    const bool cleared[] = {hud.engine_mode == nullptr,    hud.controls_float == nullptr,
                            hud.pilot_voice == nullptr,    hud.stop_sound == nullptr,
                            hud.pilot_voice_at == nullptr, sim.picked_handle == nullptr,
                            sim.team_bits == nullptr,      sim.entity_position == nullptr};
    for (bool c : cleared) EXPECT_TRUE(c);
}

// Entries are called with nothing to work on: a null vehicle gives zero or a null pointer, and a
// mech whose controls were never set reads as 0.0 like no mech at all.
TEST_F(VehicleEntries, EngineModeAndNeutralAnswers) {
    const korv3::MechHudCallbacks& hud = korv3::mech_hud_callbacks();
    EXPECT_EQ(hud.engine_mode(), korv3::engine_mode());
    EXPECT_EQ(hud.controls_float(nullptr), 0.0f);
    EXPECT_EQ(hud.controls_float(&mech), 0.0f);  // no controls
    EXPECT_EQ(hud.pilot_voice(nullptr, 10), nullptr);
    EXPECT_EQ(hud.pilot_voice_at(nullptr, 10, nullptr, 0), nullptr);
    hud.stop_sound(nullptr);
    EXPECT_EQ(korv3::mech_sim_callbacks().picked_handle(nullptr), 0u);
}

// The mask comes from the mech's own record first and from the target lookup second. Handle 8
// resolves to a vehicle with side 0x20 but still answers 0, since it is not in the mech set and
// the lookup refuses it.
TEST_F(VehicleEntries, TeamBitsByHandle) {
    mech.block.side = 0x10;
    other.block.side = 0x20;
    struct Case {
        std::uint32_t handle;
        std::uint32_t mask;
    };
    // Handle 42 names a target record whose own mask is 0x40; a mech's own mask comes first.
    korv3::target_facts_lookup() = [](std::uint32_t handle, std::uint32_t* flags, std::uint32_t* own) {
        // Handle 7 is accepted here on purpose: the lookup would give 0x40, so the expected 0x10
        // proves that the mech's record wins. Handle 42 resolves to no object and can get its 0x40
        // only from this lookup.
        if (handle != 42 && handle != 7) return false;
        *flags = 0;
        *own = 0x40;
        return true;
    };
    const Case cases[] = {{7, 0x10}, {8, 0}, {0, 0}, {99, 0}, {42, 0x40}};
    for (const Case& c : cases)
        EXPECT_EQ(korv3::mech_sim_callbacks().team_bits(c.handle), c.mask) << c.handle;
    // TearDown does not reset this lookup, so it is cleared here. That also shows that handle 42
    // falls back to 0 once nobody can answer for it.
    korv3::target_facts_lookup() = nullptr;
    EXPECT_EQ(korv3::mech_sim_callbacks().team_bits(42), 0U);
}

// The mech has no scene node, so the position has to come from its motion record.
TEST_F(VehicleEntries, MechPositionFromTheMotionRecordWithoutANode) {
    mech.mech_motion.position[0] = 1.5f;
    mech.mech_motion.position[1] = -2.0f;
    mech.mech_motion.position[2] = 40.0f;
    // The 9.0 fill matches none of the expected coordinates, so an entry that returned true
    // without writing would be caught.
    float out[3] = {9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(korv3::mech_sim_callbacks().entity_position(7, out));
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], 40.0f);
    // No mech: nothing written.
    for (std::uint32_t handle : {0u, 8u, 99u}) {
        float keep[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_FALSE(korv3::mech_sim_callbacks().entity_position(handle, keep)) << handle;
        EXPECT_EQ(keep[0], 9.0f);
    }
}

TEST_F(VehicleEntries, OtherTablesFilledAndCleared) {
    // The entries have different function types, so each is cast to a plain pointer to let one
    // loop check them all.
    const void* entries[] = {
        reinterpret_cast<const void*>(korv3::mech_motion_callbacks().vehicle_position),
        reinterpret_cast<const void*>(korv3::mech_callback_table().play_sound),
        reinterpret_cast<const void*>(korv3::mech_callback_table().sound_step),
        reinterpret_cast<const void*>(korv3::ai_nav_callbacks().ground_at),
        reinterpret_cast<const void*>(korv3::pocket_order_callbacks().command_key),
        reinterpret_cast<const void*>(korv3::pocket_order_callbacks().key_name),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().anim_stop),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().set_name),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().delete_node),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().forget_mech),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().drop_handle_of),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().has_child),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().first_parent),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().remove_child),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().add_child),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().is_camera_target),
        reinterpret_cast<const void*>(korv3::mech_life_callbacks().camera_release),
        reinterpret_cast<const void*>(korv3::mech_motion_callbacks().camera_position),
    };
    for (const void* e : entries) EXPECT_NE(e, nullptr);
    korv3::fill_vehicle_entries(false);
    EXPECT_EQ(korv3::mech_motion_callbacks().vehicle_position, nullptr);
    EXPECT_EQ(korv3::mech_callback_table().play_sound, nullptr);
    EXPECT_EQ(korv3::mech_callback_table().sound_step, nullptr);
    EXPECT_EQ(korv3::ai_nav_callbacks().ground_at, nullptr);
    EXPECT_EQ(korv3::pocket_order_callbacks().command_key, nullptr);
    EXPECT_EQ(korv3::pocket_order_callbacks().key_name, nullptr);
    EXPECT_EQ(korv3::mech_life_callbacks().anim_stop, nullptr);
    EXPECT_EQ(korv3::mech_life_callbacks().forget_mech, nullptr);
    EXPECT_EQ(korv3::mech_life_callbacks().add_child, nullptr);
    EXPECT_EQ(korv3::mech_life_callbacks().camera_release, nullptr);
    EXPECT_EQ(korv3::mech_motion_callbacks().camera_position, nullptr);
}

// Entries must accept null objects and missing services without a crash, because callers reach
// them through the table with no check of their own here.
TEST_F(VehicleEntries, NullArgumentsAnswerNeutrally) {
    EXPECT_EQ(korv3::mech_motion_callbacks().vehicle_position(nullptr), nullptr);
    // Unlike entity_position, this entry has no fallback to the motion record: without a scene
    // node it gives null.
    EXPECT_EQ(korv3::mech_motion_callbacks().vehicle_position(&mech), nullptr);  // no scene node
    EXPECT_EQ(korv3::mech_callback_table().play_sound(nullptr, 13, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(korv3::mech_callback_table().sound_step(nullptr, 0.0f), nullptr);
    // The world pointer is shared state that an earlier test may have set, so it is nulled before
    // the ground query is tried.
    korv3::loaded_world() = nullptr;
    EXPECT_EQ(korv3::ai_nav_callbacks().ground_at(1.0f, 2.0f, 3.0f, nullptr), 1);  // no world
    EXPECT_EQ(korv3::pocket_order_callbacks().key_name(1, nullptr, 16), nullptr);
    const korv3::MechLifeCallbacks& life = korv3::mech_life_callbacks();
    life.anim_stop(nullptr);
    life.drop_handle_of(&mech, 0, 0, 0);  // unwired link: nothing
    EXPECT_EQ(life.set_name(nullptr, "x"), 0);
    EXPECT_EQ(life.delete_node(nullptr), 0);
    EXPECT_EQ(life.has_child(nullptr, nullptr), 0);
    EXPECT_EQ(life.first_parent(nullptr), nullptr);
    EXPECT_EQ(life.remove_child(nullptr, nullptr), 0);
    EXPECT_EQ(life.add_child(nullptr, nullptr), 0);
    // No camera controller: nothing followed, nothing released, no camera place.
    korv3::set_camera_control(nullptr);
    EXPECT_EQ(life.is_camera_target(&mech), 0);
    EXPECT_EQ(life.camera_release(), 0);
    EXPECT_EQ(korv3::mech_motion_callbacks().camera_position(), nullptr);
    // Forgetting null must leave the set alone, so the registered mech still counts as one
    // afterwards.
    life.forget_mech(nullptr);
    EXPECT_TRUE(korv3::is_mech(&mech));
}

// The mech part table's node entries name a node and set it active or not; no node answers 0.
TEST_F(VehicleEntries, MechPartNodeEntriesNameAndActivateANode) {
    // A reference again, so the two null checks at the end see the table after it is emptied.
    const korv3::MechPartCallbacks& part = korv3::mech_part_callbacks();
    ASSERT_NE(part.set_active, nullptr);
    ASSERT_NE(part.set_name, nullptr);
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    part.set_name(node, "deadmech");
    EXPECT_STREQ(node->name, "deadmech");
    // The sequence 0, 1, 0 makes the last step clear a bit that was just set, which a single pass
    // over 0 and 1 would not prove.
    for (const std::int32_t flag : {0, 1, 0}) {
        part.set_active(node, flag);
        EXPECT_EQ((node->flags & qcls::kActive) != 0, flag == 1) << flag;
    }
    EXPECT_EQ(part.set_active(nullptr, 1), 0);
    EXPECT_EQ(part.set_name(nullptr, "x"), 0);
    // The node belongs to this test and not to the fixture, so it is deleted here, after the last
    // check that reads it.
    qcls::node_delete_tree(node);
    korv3::fill_vehicle_entries(false);
    EXPECT_EQ(part.set_active, nullptr);
    EXPECT_EQ(part.set_name, nullptr);
}

// Every copy of the mech's handle leaves the sensor list, in order; other handles stay.
TEST_F(VehicleEntries, ForgetMechTakesEveryCopyOfItsHandle) {
    // Handle 7 stands first, in the middle and last, so stopping at the first match or skipping
    // after an erase would show. Handle 8 resolves to the other record and 99 to null; neither
    // equals the mech, so both stay.
    std::vector<std::uint32_t> sensors = {7, 8, 7, 99, 7};
    // The environment holds only a pointer to the list. The old one is put back after the call,
    // before the local vector goes out of scope.
    std::vector<std::uint32_t>* kept = korv3::command_target_env().sensor_entities;
    korv3::command_target_env().sensor_entities = &sensors;
    korv3::mech_life_callbacks().forget_mech(&mech);
    korv3::command_target_env().sensor_entities = kept;
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{8, 99}));
    EXPECT_FALSE(korv3::is_mech(&mech));
}

}  // namespace
