/*
 * Drives the vehicle callback tables through their accessors: each test fills the tables, calls
 * entries by pointer and checks the answers, then clears them again. The tables, the engine link,
 * the mech set and the hooks are shared state that outlives a test, so each test or its fixture
 * has to undo what it set. VehicleEntries answers handles from a fake link over two bare records,
 * while VehicleSounds plays real sounds and reads back where they were placed. The two
 * VehicleEffects tests have no fixture and do their own filling and clearing.
 */
#include "korv3/engine/vehicles/vehicle_entries.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qsnd/sound_3d.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/vehicle_record.h"

namespace {

// The link entry takes a plain function with no room for context, so the fixture's records reach
// fake_object through these two globals. Outside a VehicleEntries test both are null, and handles
// 7 and 8 then resolve to nothing.
korv3::VehicleRecord* g_mech = nullptr;
korv3::VehicleRecord* g_other = nullptr;

// Handle 7 names the mech, 8 a vehicle that is no mech; nothing else names anything.
void* fake_object(qgame::Unported*, std::uint32_t handle) {
    return handle == 7 ? g_mech : handle == 8 ? g_other : nullptr;
}

class VehicleEntries : public ::testing::Test {
protected:
    // The link is reset before its one entry is set, so nothing an earlier test wired can answer.
    // Every other link entry stays as a default EngineLink leaves it, which some tests rely on.
    void SetUp() override {
        g_mech = &mech;
        g_other = &other;
        // Only this record joins the mech set. The link still resolves handle 8 to a record, but
        // is_mech rejects it, and this is how the tests tell "no such object" from "an object that
        // is no mech".
        korv3::mech_set_add(&mech);
        korv3::game_link() = korv3::EngineLink{};
        korv3::game_link().object_for_handle = &fake_object;
        korv3::fill_vehicle_entries(true);
    }
    // Both records are members and die with the fixture, so the set and the globals must stop
    // naming them here. Some tests have already cleared the tables themselves, so clearing a
    // second time has to be harmless.
    void TearDown() override {
        korv3::fill_vehicle_entries(false);
        korv3::game_link() = korv3::EngineLink{};
        korv3::mech_set_clear();
        g_mech = g_other = nullptr;
    }
    korv3::VehicleRecord mech;
    korv3::VehicleRecord other;
};

TEST_F(VehicleEntries, FilledAndClearedTogether) {
    // The references are taken once and read again after the clear, so the test also requires that
    // the accessors hand out the same table each time and that its rows change in place.
    const korv3::MechHudCallbacks& hud = korv3::mech_hud_callbacks();
    const korv3::MechSimCallbacks& sim = korv3::mech_sim_callbacks();
    // The rows have different function types, so each is reduced to a bool before the loop. A
    // failure therefore tells that some row was empty, not which one.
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

TEST_F(VehicleEntries, EngineModeAndNeutralAnswers) {
    const korv3::MechHudCallbacks& hud = korv3::mech_hud_callbacks();
    // The entry has to agree with the engine's current mode, whatever that is, so no fixed value
    // is expected.
    EXPECT_EQ(hud.engine_mode(), korv3::engine_mode());
    EXPECT_EQ(hud.controls_float(nullptr), 0.0f);
    EXPECT_EQ(hud.controls_float(&mech), 0.0f);  // no controls
    EXPECT_EQ(hud.pilot_voice(nullptr, 10), nullptr);
    EXPECT_EQ(hud.pilot_voice_at(nullptr, 10, nullptr, 0), nullptr);
    // There is no result to check; the call passes by returning.
    hud.stop_sound(nullptr);
    EXPECT_EQ(korv3::mech_sim_callbacks().picked_handle(nullptr), 0u);
}

TEST_F(VehicleEntries, TeamBitsByHandle) {
    // Both records get a side, so the 0 expected for handle 8 comes from its not being a mech and
    // not from an empty mask.
    mech.block.side = 0x10;
    other.block.side = 0x20;
    struct Case {
        std::uint32_t handle;
        std::uint32_t mask;
    };
    // Handle 42 names a target record whose own mask is 0x40; a mech's own mask comes first.
    korv3::target_facts_lookup() = [](std::uint32_t handle, std::uint32_t* flags, std::uint32_t* own) {
        // Handle 7 is accepted here as well, with a mask that differs from the mech's side.
        // Without that, the test could not show which source is asked first.
        if (handle != 42 && handle != 7) return false;
        *flags = 0;
        *own = 0x40;
        return true;
    };
    // Handle 7 gives the mech's side 0x10 although the lookup would say 0x40. Handle 8 resolves to
    // a record with side 0x20, but it is no mech and the lookup refuses it, so the answer is 0.
    // Handles 0 and 99 are known to neither source. Handle 42 is no object of the link and gets
    // 0x40 from the lookup.
    const Case cases[] = {{7, 0x10}, {8, 0}, {0, 0}, {99, 0}, {42, 0x40}};
    for (const Case& c : cases)
        EXPECT_EQ(korv3::mech_sim_callbacks().team_bits(c.handle), c.mask) << c.handle;
    // This is both a step and the cleanup: TearDown doesn't touch the lookup, so it would
    // otherwise stay for later tests. With it gone, 42 falls to 0.
    korv3::target_facts_lookup() = nullptr;
    EXPECT_EQ(korv3::mech_sim_callbacks().team_bits(42), 0U);
}

// The squad menu's mech of a handle: only a mech the link resolves.
TEST_F(VehicleEntries, TheSquadMenusMechOfAHandle) {
    struct Case {
        std::uint32_t handle;
        korv3::VehicleRecord* want;
    };
    // Handle 8 is the telling case: the link does return a record for it, and the entry must still
    // answer null because that record is not in the mech set.
    const Case cases[] = {{7, &mech}, {8, nullptr}, {0, nullptr}, {99, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(korv3::pocket_order_callbacks().mech_of_handle(c.handle), c.want) << c.handle;
    // The mech stays in the set here, so membership alone is not enough; the handle must also
    // resolve through the link.
    korv3::game_link() = korv3::EngineLink{};  // unlinked: nothing resolves
    EXPECT_EQ(korv3::pocket_order_callbacks().mech_of_handle(7), nullptr);
}

TEST_F(VehicleEntries, MechPositionFromTheMotionRecordWithoutANode) {
    mech.mech_motion.position[0] = 1.5f;
    mech.mech_motion.position[1] = -2.0f;
    mech.mech_motion.position[2] = 40.0f;
    // The 9s mark the array as unwritten, so a component the entry left alone would show up below.
    // The three expected values are exact in binary floating point, which is why plain equality
    // works.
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
    // Casting to const void* lets entries of different function types share one array. The array
    // holds the values read now, not the rows themselves.
    const void* entries[] = {
        reinterpret_cast<const void*>(korv3::mech_motion_callbacks().vehicle_position),
        reinterpret_cast<const void*>(korv3::mech_callback_table().play_sound),
        reinterpret_cast<const void*>(korv3::mech_callback_table().sound_step),
        reinterpret_cast<const void*>(korv3::ai_nav_callbacks().ground_at),
        reinterpret_cast<const void*>(korv3::pocket_order_callbacks().command_key),
        reinterpret_cast<const void*>(korv3::pocket_order_callbacks().key_name),
        reinterpret_cast<const void*>(korv3::pocket_order_callbacks().mech_of_handle),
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
    // The rows are read again through the accessors from here on, because the array above still
    // holds the old pointers after the clear.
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

TEST_F(VehicleEntries, NullArgumentsAnswerNeutrally) {
    EXPECT_EQ(korv3::mech_motion_callbacks().vehicle_position(nullptr), nullptr);
    EXPECT_EQ(korv3::mech_motion_callbacks().vehicle_position(&mech), nullptr);  // no scene node
    EXPECT_EQ(korv3::mech_callback_table().play_sound(nullptr, 13, 1.0f, 1.0f), nullptr);
    EXPECT_EQ(korv3::mech_callback_table().sound_step(nullptr, 0.0f), nullptr);
    // The fixture doesn't set the loaded world, so the test empties it itself to be sure of the
    // branch it takes.
    korv3::loaded_world() = nullptr;
    // Unlike the other neutral answers, which are 0 or null, a query without a world answers 1.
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
    // Forgetting null must not disturb the mech set, so the fixture's mech is still a member
    // afterwards.
    life.forget_mech(nullptr);
    EXPECT_TRUE(korv3::is_mech(&mech));
}

// The mech part table's node entries name a node and set it active or not; no node answers 0.
TEST_F(VehicleEntries, MechPartNodeEntriesNameAndActivateANode) {
    // The two rows checked here are filled by fill_vehicle_entries alone; this fixture never calls
    // fill_mech_part_entries. The reference is kept past the clear at the end to see the rows
    // emptied in place.
    const korv3::MechPartCallbacks& part = korv3::mech_part_callbacks();
    ASSERT_NE(part.set_active, nullptr);
    ASSERT_NE(part.set_name, nullptr);
    qcls::Node* node = qcls::object3d_create();
    ASSERT_NE(node, nullptr);
    part.set_name(node, "deadmech");
    EXPECT_STREQ(node->name, "deadmech");
    // Starting with 0 makes the result independent of the state a new node comes in. The sequence
    // then covers switching on and switching off again from on.
    for (const std::int32_t flag : {0, 1, 0}) {
        part.set_active(node, flag);
        EXPECT_EQ((node->flags & qcls::kActive) != 0, flag == 1) << flag;
    }
    EXPECT_EQ(part.set_active(nullptr, 1), 0);
    EXPECT_EQ(part.set_name(nullptr, "x"), 0);
    qcls::node_delete_tree(node);
    korv3::fill_vehicle_entries(false);
    EXPECT_EQ(part.set_active, nullptr);
    EXPECT_EQ(part.set_name, nullptr);
}

// A motion record handed to the life table goes with its own destructor, and
// memory taken with malloc is freed; null is nothing for either. (The
// sanitizer builds see a record or a block left behind, or freed twice.)
class CountedClip final : public korv3::MotionClip {
public:
    // The counter belongs to the test and is only borrowed, so it has to outlive the clip.
    explicit CountedClip(int* gone) : gone_(gone) {}
    // Counting, instead of setting a flag, lets the test tell exactly one destruction from none.
    // The override means the base destructor is virtual, so deleting through a MotionClip pointer
    // ends up here.
    ~CountedClip() override { ++*gone_; }
    // The rest of the interface is inert: the clip doesn't move and doesn't end, because only its
    // destruction matters.
    void step(float) override {}
    bool ended() const override { return false; }
    void root_position(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }
    void velocity(float out[3]) const override { out[0] = out[1] = out[2] = 0.0f; }

private:
    int* gone_;
};

TEST_F(VehicleEntries, TheLifeTableFreesAMotionRecordAndMallocedMemory) {
    const korv3::MechLifeCallbacks& life = korv3::mech_life_callbacks();
    ASSERT_NE(life.free_record, nullptr);
    ASSERT_NE(life.free_memory, nullptr);
    int gone = 0;
    // Ownership passes to the entry with this call; the test keeps no pointer and must not delete
    // the clip itself.
    life.free_record(new CountedClip(&gone));
    EXPECT_EQ(gone, 1);
    life.free_record(nullptr);
    EXPECT_EQ(gone, 1);
    // The block has to come from malloc, since the entry releases it with free; memory from new
    // would not match.
    life.free_memory(std::malloc(64));
    life.free_memory(nullptr);
    korv3::fill_vehicle_entries(false);
    EXPECT_EQ(life.free_record, nullptr);
    EXPECT_EQ(life.free_memory, nullptr);
}

// Every copy of the mech's handle leaves the sensor list, in order; other handles stay.
TEST_F(VehicleEntries, ForgetMechTakesEveryCopyOfItsHandle) {
    // The mech's handle stands first, in the middle and last, so a removal that stops after one
    // hit or skips an element while erasing would fail. What is left is 8, then 99.
    std::vector<std::uint32_t> sensors = {7, 8, 7, 99, 7};
    // The environment is shared and the list is a local, so the old pointer is saved here and put
    // back before the vector goes out of scope.
    std::vector<std::uint32_t>* kept = korv3::command_target_env().sensor_entities;
    korv3::command_target_env().sensor_entities = &sensors;
    // The entry is given the record, not a handle. In this test only fake_object ties 7 to the
    // mech.
    korv3::mech_life_callbacks().forget_mech(&mech);
    korv3::command_target_env().sensor_entities = kept;
    EXPECT_EQ(sensors, (std::vector<std::uint32_t>{8, 99}));
    // Forgetting the mech also takes it out of the mech set, not just out of the sensor list.
    EXPECT_FALSE(korv3::is_mech(&mech));
}

// The pilot voices of a mech, played for real on a recording output: a positional sound is kept in
// every row of the chassis, the listener at the origin.
class VehicleSounds : public qsndtest::SoundTest {
protected:
    // The base fixture goes first, and the archive is written before the configuration that names
    // its wave. A failed ASSERT leaves this function early; the test body is then skipped, but
    // TearDown still runs.
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        write_archive("soundsM.qbd", {{"a.wav", qsndtest::good_wave()}});
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( b (
  (pos "a.wav" FREQUENCY RANGE (50.0 400.0))
))
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("b"), 1);
        // The first nine values are the identity axes and the last three the position, here zero.
        const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        qsnd::set_listener(rows, nullptr);
        // Every row gets the same sound, so the voice index a test picks doesn't matter. The
        // lookup may answer null, which would empty all the rows at once; checking the first row
        // covers them all.
        data.sounds.fill(qsnd::find_sound("pos"));
        ASSERT_NE(data.sounds[0], nullptr);
        mech.data = &data;
        set_place(1.0f, 2.0f, 3.0f);
        korv3::fill_vehicle_entries(true);
        korv3::fill_mech_part_entries(true);
        // This has to be read after the fill, which is what puts the entry there; earlier it would
        // save an empty row.
        kept_position = korv3::mech_motion_callbacks().vehicle_position;
    }
    // Undoes SetUp in reverse: the replaced row is restored while the table is still filled, and
    // the sound base goes last because it was set up first.
    void TearDown() override {
        korv3::mech_motion_callbacks().vehicle_position = kept_position;
        korv3::fill_mech_part_entries(false);
        korv3::fill_vehicle_entries(false);
        SoundTest::TearDown();
    }
    void set_place(float x, float y, float z) {
        mech.mech_motion.position[0] = x;
        mech.mech_motion.position[1] = y;
        mech.mech_motion.position[2] = z;
    }
    // Where a playing sound was put; the sound is stopped after.
    static std::vector<float> place_of(void* playing) {
        // A null sound and one without a position both give an empty vector, which can't equal a
        // three-value place, so either makes the comparison fail without reading anything invalid.
        if (playing == nullptr) return {};
        const auto* instance = static_cast<const qsnd::Instance*>(playing);
        std::vector<float> at;
        if (instance->has_position != 0) at.assign(instance->position, instance->position + 3);
        return at;
    }
    korv3::MechData data;
    korv3::VehicleRecord mech;
    // Null until SetUp has run to its end.
    const float* (*kept_position)(korv3::VehicleRecord*) = nullptr;
};

// Has static storage because the table entry below returns a pointer to it. The values differ from
// the motion record's 1, 2, 3, so a result shows which source it came from.
const float kTablePlace[3] = {7.0f, 8.0f, 9.0f};

// Both placed pilot voices play where the motion table's vehicle position says, else where the
// motion record keeps the mech, exactly as the part table's body position.
TEST_F(VehicleSounds, PilotVoicesArePlacedWhereTheMotionTableSays) {
    using Position = const float* (*)(korv3::VehicleRecord*);
    struct Case {
        const char* name;
        Position entry;
        std::vector<float> want;
    };
    // The last two cases differ in kind, an entry that returns null and no entry at all, but both
    // must fall back to the motion record.
    const Case cases[] = {
        {"the table answers", [](korv3::VehicleRecord*) { return kTablePlace; }, {7.0f, 8.0f, 9.0f}},
        {"the table answers nothing",
         [](korv3::VehicleRecord*) -> const float* { return nullptr; },
         {1.0f, 2.0f, 3.0f}},
        {"no table entry", nullptr, {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        // Writes straight into the shared table after the fill; the fixture's TearDown puts the
        // original entry back.
        korv3::mech_motion_callbacks().vehicle_position = c.entry;
        void* at = korv3::mech_hud_callbacks().pilot_voice_at(&mech, 4, nullptr, 0);
        void* posed = korv3::mech_callback_table().play_sound(&mech, 4, 0.5f, -1.0f);
        ASSERT_NE(at, nullptr) << c.name;
        ASSERT_NE(posed, nullptr) << c.name;
        EXPECT_EQ(place_of(at), c.want) << c.name;
        EXPECT_EQ(place_of(posed), c.want) << c.name;
        // The part table's body position is compared with the same expected place, so the voices
        // and the body can't drift apart unnoticed.
        const float* body = korv3::body_position(&mech);
        EXPECT_EQ(std::vector<float>(body, body + 3), c.want) << c.name;
        // Both sounds are stopped in each round, so the next case starts without instances left
        // over from this one.
        qsnd::stop(static_cast<qsnd::InstanceHead*>(at));
        qsnd::stop(static_cast<qsnd::InstanceHead*>(posed));
    }
    EXPECT_EQ(korv3::mech_callback_table().play_sound(nullptr, 4, 1.0f, -1.0f), nullptr);
}

// The chassis data's effect plays, recorded: which effect played where; each answers `played`.
class RecordedEffects : public korv3::MechDataHooks {
public:
    void* effect_play(void* effect, const float* position, const float*) override {
        // The three floats are copied, because the caller's array need not outlive the call. The
        // position must not be null; the third argument is ignored.
        plays.push_back({effect, std::vector<float>(position, position + 3)});
        return played;
    }
    std::vector<std::pair<void*, std::vector<float>>> plays;
    void* played = nullptr;
};

// The mech model's jump-jet entry plays the chassis's jump-jet effect at the canned offset from the
// vehicle's position, on a copy of the canned node; the mech table's canned entry plays the effect
// of the index at its canned offset on the given node (a copy without one) and leaves the node
// where it is.
TEST(VehicleEffects, TheCannedEffectsPlayForTheVehicle) {
    RecordedEffects effects;
    // This and the two effect integers below serve only as distinct addresses to compare; their
    // values are not used.
    int playing = 0;
    effects.played = &playing;
    korv3::set_mech_data_hooks(&effects);
    korv3::fill_vehicle_entries(true);
    korv3::fill_mech_part_entries(true);
    const auto kept_position = korv3::mech_motion_callbacks().vehicle_position;
    // With the row empty, the vehicle's position comes from the motion record set below, which
    // makes the expected sum predictable.
    korv3::mech_motion_callbacks().vehicle_position = nullptr;
    int eject = 0;
    int jets = 0;
    qcls::Node* canned = qcls::object3d_create();
    qcls::Node* given = qcls::object3d_create();
    korv3::MechData data;
    // Both rows share one canned node but differ in effect and offset, so the recorded plays show
    // which row was used.
    data.canned[korv3::kCannedEject] = {&eject, {0.0f, 1.0f, 0.0f}, canned};
    data.canned[korv3::kCannedJumpJets] = {&jets, {1.0f, 2.0f, 3.0f}, canned};
    korv3::VehicleRecord mech;
    mech.data = &data;
    mech.mech_motion.position[0] = 10.0f;
    mech.mech_motion.position[1] = 20.0f;
    mech.mech_motion.position[2] = 30.0f;
    const korv3::MechCallbackTable& table = korv3::mech_callback_table();
    using Play = std::pair<void*, std::vector<float>>;
    // The jump-jet entry adds the offset to the vehicle's position: 10 + 1, 20 + 2 and 30 + 3 give
    // 11, 22, 33. The table entry in the next two calls passes the bare offset, so the same row is
    // recorded at 1, 2, 3.
    EXPECT_EQ(korv3::mech_model_callbacks().jump_jet_effect(&mech), &playing);
    EXPECT_EQ(table.start_jet_effect(&mech, korv3::kCannedJumpJets, given), &playing);
    EXPECT_EQ(table.start_jet_effect(&mech, korv3::kCannedEject, nullptr), &playing);
    EXPECT_EQ(effects.plays, (std::vector<Play>{{&jets, {11.0f, 22.0f, 33.0f}},
                                                {&jets, {1.0f, 2.0f, 3.0f}},
                                                {&eject, {0.0f, 1.0f, 0.0f}}}));
    // Neither node may have been moved by the plays; both still stand at the origin where they
    // were created.
    for (qcls::Node* node : {canned, given}) {
        float at[3] = {-1.0f, -1.0f, -1.0f};
        qcls::node_world_position(node, at);
        EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    }
    // No vehicle, no chassis record or an index past the canned effects: nothing plays.
    effects.plays.clear();
    EXPECT_EQ(korv3::mech_model_callbacks().jump_jet_effect(nullptr), nullptr);
    EXPECT_EQ(table.start_jet_effect(nullptr, korv3::kCannedJumpJets, nullptr), nullptr);
    EXPECT_EQ(table.start_jet_effect(&mech, 3, given), nullptr);
    // The record itself is still valid here, so these calls test the missing chassis data and not
    // a missing vehicle.
    mech.data = nullptr;
    EXPECT_EQ(korv3::mech_model_callbacks().jump_jet_effect(&mech), nullptr);
    EXPECT_EQ(table.start_jet_effect(&mech, korv3::kCannedJumpJets, given), nullptr);
    EXPECT_TRUE(effects.plays.empty());
    korv3::mech_data_free_effect_nodes();
    qcls::node_delete_tree(canned);
    qcls::node_delete_tree(given);
    // The row is restored before the tables are cleared, and the hooks are unset because they
    // point to a local object that ends with this test.
    korv3::mech_motion_callbacks().vehicle_position = kept_position;
    korv3::fill_mech_part_entries(false);
    korv3::fill_vehicle_entries(false);
    korv3::set_mech_data_hooks(nullptr);
}

// The mech table's effect stop ends a running effect animation at once when it has no time left;
// null is nothing.
TEST(VehicleEffects, TheEffectStopEndsARunningAnimation) {
    korv3::fill_vehicle_entries(true);
    qeff::AnimEntry running;
    running.state = qeff::kStateRunning;
    // A negative time stands for no time left, so the stop ends the animation in the same call and
    // the state can be checked right after it.
    running.reset_time = -1.0f;
    running.own_node = qcls::object3d_create();
    // The node and the entry refer to each other, so both links have to be undone before the end
    // of the test.
    running.own_node->owner = &running;
    korv3::mech_callback_table().stop_effect(&running);
    EXPECT_EQ(running.state, qeff::kStateEnded);
    korv3::mech_callback_table().stop_effect(nullptr);
    // The entry lives on the stack and the node on its own, so the node's link is cut before the
    // tree is deleted. Clearing own_node afterwards keeps the entry from holding a pointer to a
    // deleted node.
    running.own_node->owner = nullptr;
    qcls::node_delete_tree(running.own_node);
    running.own_node = nullptr;
    korv3::fill_vehicle_entries(false);
}

}  // namespace
