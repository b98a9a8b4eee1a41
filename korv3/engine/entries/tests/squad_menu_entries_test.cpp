// The squad menu's HUD frame calls and target choice, the multiplayer table's
// camera, objectives, target, lock display and torso position entries, the
// Instant Action score entry and the lobby entries at a network game's start,
// all over recording fakes of what they reach.

#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/ia_score.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/mech_command.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/net/remote_entities.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/clock.h"

namespace {

// Time stands still at 0 and a delay returns at once, so the engine gets a clock without any test
// waiting on it.
class FakeClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// What the fakes saw.
struct Seen {
    // Each mode number the camera lookup was asked for, in order.
    std::vector<std::int32_t> modes;
    std::vector<std::int32_t> hud_commands;
    // Runs parallel to hud_commands: entry i is the HUD that received code i.
    std::vector<void*> hud_commanded;
    // A null entry means the target was cleared, which differs from no entry, where nothing was
    // set.
    std::vector<const korv3::ai::Contact*> targets_set;
    std::vector<int> lock_display;
};
Seen g_seen;

// A HUD stand-in: the entries only pass its address back to the fakes.
struct FakeHud {
    std::int32_t mode = 0;
    bool has_picture = true;
    std::int32_t x = 0, y = 0;
    // Handed out by the pick_record fake. The pick_owner fake compares against it before it
    // answers with picked.
    korv3::HudReticle* pick = nullptr;
    korv3::EntityRecord* picked = nullptr;
    bool has_list = false;
};
FakeHud g_hud;
korv3::CameraControl g_control;
// Only its address is used, as the vehicle the camera control follows.
int g_followed = 0;
// The one vehicle the player_hud fake has a HUD for. Null means that no vehicle has one.
korv3::VehicleRecord* g_hud_vehicle = nullptr;
// What the set_target fake answers, so a test can play a refused target.
bool g_set_answer = true;

class SquadMenuEntries : public ::testing::Test {
protected:
    void SetUp() override {
        // A null engine empties the wiring, so nothing from an earlier test is left when the new
        // engine is built.
        korv3::wire_engine(nullptr);
        g_seen = Seen{};
        g_hud = FakeHud{};
        g_set_answer = true;
        // The engine is built from this record, so the clock has to be in it first.
        record_.clock = &clock_;
        engine_ = std::make_unique<korv3::GameEngine>(record_, "");
        // A camera control following a stand-in vehicle that offers no mode:
        // each mode asked for is recorded.
        g_control = korv3::CameraControl{};
        g_control.followed = &g_followed;
        g_control.own_vehicle = &g_followed;
        korv3::set_camera_control(&g_control);
        // Answering null means no mode is ever found, so an entry's whole effect is the number
        // recorded here.
        korv3::camera_mode_lookup() = [](void*, std::int32_t mode) -> korv3::CameraMode* {
            g_seen.modes.push_back(mode);
            return nullptr;
        };
        // The HUD wiring's entry: the HUD of the one vehicle that has one.
        korv3::mech_hud_callbacks().player_hud = [](korv3::VehicleRecord* v, std::int32_t) -> void* {
            // The null test matters because g_hud_vehicle is itself null by default. Without it a
            // null vehicle would match and get the HUD.
            return v != nullptr && v == g_hud_vehicle ? &g_hud : nullptr;
        };
        korv3::mech_sim_callbacks().hud_command = [](void* hud, std::int32_t code) {
            g_seen.hud_commanded.push_back(hud);
            g_seen.hud_commands.push_back(code);
        };
        // Records the choice but does not change the vehicle's target, so tests set block.target
        // by hand. The check on plain covers both the frame call and the multiplayer entry, since
        // both end here.
        korv3::mech_target_steps().set_target = [](korv3::EntityHeader*, korv3::ai::Contact* c, bool plain) {
            EXPECT_FALSE(plain);
            g_seen.targets_set.push_back(c);
            return g_set_answer;
        };
        korv3::SquadMenuHudCalls& h = korv3::squad_menu_hud_calls();
        h.mode_word = [](void* hud) { return static_cast<FakeHud*>(hud)->mode; };
        h.picture_position = [](void* hud, std::int32_t* x, std::int32_t* y) {
            // Writes both values even when it then answers false, so a caller that ignores the
            // answer would pass on a stale position.
            const auto* f = static_cast<FakeHud*>(hud);
            *x = f->x;
            *y = f->y;
            return f->has_picture;
        };
        h.pick_record = [](void* hud) { return static_cast<FakeHud*>(hud)->pick; };
        h.pick_owner = [](korv3::HudReticle* record) -> korv3::EntityRecord* {
            return record == g_hud.pick ? g_hud.picked : nullptr;
        };
        h.set_lock_display = [](void* hud, bool on) {
            EXPECT_EQ(hud, &g_hud);
            g_seen.lock_display.push_back(on ? 1 : 0);
        };
    }
    // The tables, the camera control and the scene are process-wide and outlive the fixture. Each
    // one SetUp changed by hand is emptied here, so no later test reaches this test's fakes or its
    // local vehicles.
    void TearDown() override {
        engine_.reset();
        korv3::set_camera_control(nullptr);
        korv3::camera_mode_lookup() = nullptr;
        korv3::squad_menu_hud_calls() = korv3::SquadMenuHudCalls{};
        korv3::mech_hud_callbacks().player_hud = nullptr;
        korv3::mech_sim_callbacks().hud_command = nullptr;
        korv3::mech_target_steps() = korv3::MechTargetSteps{};
        korv3::net_callbacks() = korv3::NetCallbacks{};
        korv3::pocket_hud_callbacks() = korv3::PocketHudCallbacks{};
        g_hud_vehicle = nullptr;
        qcls::scene_reset();
    }

    // The clock and the record are declared before the engine that is built from them, so they are
    // also destroyed after it.
    FakeClock clock_;
    korv3::Platform record_;
    std::unique_ptr<korv3::GameEngine> engine_;
};

TEST_F(SquadMenuEntries, CameraSlotsSetModeOneOrTheGivenModeAndNothingWithoutACameraControl) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.camera_mode_1, nullptr);
    ASSERT_NE(t.camera_mode, nullptr);
    // The first entry takes no argument and asks for mode 1. The second passes its number on
    // unchanged, 0 included, which gives 1, 3, 0.
    t.camera_mode_1();
    t.camera_mode(3);
    t.camera_mode(0);
    EXPECT_EQ(g_seen.modes, (std::vector<std::int32_t>{1, 3, 0}));
    // The entry has to stop before the lookup: the count stays at 3 although mode 2 was asked for.
    korv3::set_camera_control(nullptr);
    t.camera_mode(2);  // no camera control: nothing
    EXPECT_EQ(korv3::camera_target(), nullptr);
    EXPECT_EQ(g_seen.modes.size(), 3U);
}

// The HUD's handle only for the followed vehicle with a HUD; the mode, picture,
// part and owner through that handle; 0 and zero outs for anything else.
TEST_F(SquadMenuEntries, HudFrameCallsAnswerOnlyForTheFollowedVehiclesHud) {
    const korv3::FrameCalls& f = korv3::frame_calls();
    korv3::VehicleRecord followed;
    korv3::VehicleRecord other;
    // Having a HUD is not enough. The control's target is still null here, so the handle is 0
    // until the camera looks at this very vehicle.
    g_hud_vehicle = &followed;
    EXPECT_EQ(f.hud_handle(&followed), 0U) << "not the camera's target";
    g_control.target = &other;
    EXPECT_EQ(f.hud_handle(&other), 0U) << "followed but without a HUD";
    g_control.target = &followed;
    EXPECT_EQ(f.hud_handle(nullptr), 0U);
    const std::uint32_t hud = f.hud_handle(&followed);
    ASSERT_NE(hud, 0U);
    EXPECT_EQ(f.hud_handle(&followed), hud) << "one handle for one HUD";

    // Only exactly 1 counts as mode 1. Other nonzero values such as 2 and -1 answer 0 as well.
    struct ModeCase {
        std::int32_t mode;
        std::int32_t answer;
    } modes[] = {{1, 1}, {0, 0}, {2, 0}, {-1, 0}};
    for (const ModeCase& c : modes) {
        g_hud.mode = c.mode;
        EXPECT_EQ(f.hud_in_mode_1(hud), c.answer) << c.mode;
    }
    // The HUD is put back into mode 1 so that the zeros that follow can only come from the handle.
    g_hud.mode = 1;
    EXPECT_EQ(f.hud_in_mode_1(0), 0);
    // A handle of another type never names the HUD.
    EXPECT_EQ(f.hud_in_mode_1(engine_->handle_for(&followed)), 0);

    // Starting at 9 shows whether the call wrote its outs. A call that merely returned early would
    // leave the 9s behind.
    std::int32_t x = 9, y = 9;
    g_hud.x = 120;
    g_hud.y = 340;
    f.image_position(hud, &x, &y);
    EXPECT_EQ((std::vector<std::int32_t>{x, y}), (std::vector<std::int32_t>{120, 340}));
    // The fake still writes 120 and 340 but answers false, so the entry must set both outs to 0
    // after the refusal.
    g_hud.has_picture = false;
    f.image_position(hud, &x, &y);
    EXPECT_EQ((std::vector<std::int32_t>{x, y}), (std::vector<std::int32_t>{0, 0}));
    x = y = 9;
    // A number the engine has not given out for a HUD is treated like a missing picture: both outs
    // become 0.
    f.image_position(hud + 1000, &x, &y);
    EXPECT_EQ((std::vector<std::int32_t>{x, y}), (std::vector<std::int32_t>{0, 0}));
    // Null outs are allowed; the test asks only that the call returns.
    f.image_position(hud, nullptr, nullptr);

    // The pick record the HUD keeps (only its address matters here), and what it points at.
    EXPECT_EQ(f.hud_part_handle(hud), 0U) << "no pick record";
    // Plain storage stands in for the pick record. Its address is compared and turned into a
    // handle, but nothing here reads it as a HudReticle.
    int reticle_storage = 0;
    g_hud.pick = reinterpret_cast<korv3::HudReticle*>(&reticle_storage);
    const std::uint32_t pick = f.hud_part_handle(hud);
    ASSERT_NE(pick, 0U);
    // The handle leads back to the same address when asked for with the type it was made for.
    EXPECT_EQ(engine_->object_for_handle<korv3::HudReticle>(pick), g_hud.pick);
    EXPECT_EQ(f.owner_handle(pick), 0U) << "pointing at nothing";
    korv3::VehicleRecord picked;
    g_hud.picked = &picked;
    // The owner is named by its own handle from the engine, the same one the engine gives for that
    // entity directly.
    EXPECT_EQ(f.owner_handle(pick), engine_->handle_for(static_cast<korv3::EntityRecord*>(&picked)));
    EXPECT_EQ(f.owner_handle(hud), 0U) << "a HUD is no pick record";
    EXPECT_EQ(f.owner_handle(0), 0U);

    // Without the HUD module's calls every answer is neutral.
    korv3::squad_menu_hud_calls() = korv3::SquadMenuHudCalls{};
    EXPECT_EQ(f.hud_in_mode_1(hud), 0);
    EXPECT_EQ(f.hud_part_handle(hud), 0U);
    EXPECT_EQ(f.owner_handle(pick), 0U);
    x = y = 9;
    f.image_position(hud, &x, &y);
    EXPECT_EQ((std::vector<std::int32_t>{x, y}), (std::vector<std::int32_t>{0, 0}));
}

// Only the address is compared. The entry passes the list on without copying its elements.
int g_waypoint_store[4] = {};
TEST_F(SquadMenuEntries, WaypointsCopyTheHudsListOrLeaveThePairAsItIs) {
    const korv3::FrameCalls& f = korv3::frame_calls();
    korv3::VehicleRecord vehicle;
    g_hud_vehicle = &vehicle;
    g_control.target = &vehicle;
    const std::uint32_t hud = f.hud_handle(&vehicle);
    ASSERT_NE(hud, 0U);
    korv3::squad_menu_hud_calls().waypoints = [](void* h, korv3::WaypointList* out) {
        // A HUD without a list leaves the pair untouched and answers false.
        if (!static_cast<FakeHud*>(h)->has_list) return false;
        out->list = g_waypoint_store;
        out->count = 4;
        return true;
    };
    // The vehicle's address and 77 are values the fake never writes, so a pair that still holds
    // them was left alone. This differs from image_position, which zeroes its outs on failure.
    const korv3::WaypointList untouched{&vehicle, 77};
    struct Case {
        const char* what;
        bool has_list;
        std::uint32_t handle;
        void* list;
        std::int32_t count;
    } cases[] = {
        {"the HUD's list", true, hud, g_waypoint_store, 4},
        {"a HUD without a list", false, hud, untouched.list, untouched.count},
        {"no handle", true, 0, untouched.list, untouched.count},
        {"a handle of another type", true, engine_->handle_for(&vehicle), untouched.list, untouched.count},
    };
    for (const Case& c : cases) {
        g_hud.has_list = c.has_list;
        // Each case starts from a fresh copy, so the result of the case before cannot hide a
        // missing write.
        korv3::WaypointList pair = untouched;
        f.waypoints(c.handle, &pair);
        EXPECT_EQ(pair.list, c.list) << c.what;
        EXPECT_EQ(pair.count, c.count) << c.what;
    }
    // The last case left has_list true, so the fake would write through a null pair if the entry
    // passed it on.
    f.waypoints(hud, nullptr);
}

// The first slot of the handle becomes the target; none clears it; the current
// target's handle changes nothing; the followed vehicle's HUD hears code 73.
TEST_F(SquadMenuEntries, SelectTargetTakesTheFirstMatchingSlotAndTellsTheFollowedHud) {
    const korv3::FrameCalls& f = korv3::frame_calls();
    ASSERT_NE(f.select_target, nullptr);
    korv3::VehicleRecord vehicle;
    korv3::ai::Contact a, b, c;
    // The handles are 5, 6 and 6. Two slots share 6 so that picking b shows the search stops at
    // the first match and does not go on to c.
    a.entity = 5;
    b.entity = 6;
    c.entity = 6;
    vehicle.block.contacts = {&a, &b, &c};
    struct Case {
        const char* what;
        // The target the vehicle has before the call. When its handle equals the one asked for,
        // the entry does nothing at all.
        korv3::ai::Contact* current;
        std::uint32_t handle;
        bool followed;
        // The expected set calls: an empty list means none was made, a list holding null means the
        // target was cleared once.
        std::vector<const korv3::ai::Contact*> set;
        std::vector<std::int32_t> commands;
    } cases[] = {
        {"the first slot of 6", nullptr, 6, false, {&b}, {}},
        {"no slot: cleared", &a, 9, false, {nullptr}, {}},
        {"already the target", &b, 6, true, {}, {}},
        {"followed with a HUD", &a, 6, true, {&b}, {73}},
    };
    g_hud_vehicle = &vehicle;
    for (const Case& k : cases) {
        g_seen.targets_set.clear();
        g_seen.hud_commands.clear();
        g_seen.hud_commanded.clear();
        // Following is switched per case. The case "already the target" is followed too, so its
        // empty command list shows that the HUD step is skipped along with the set.
        g_control.target = k.followed ? &vehicle : nullptr;
        // Set by hand each time, because the set_target fake does not store its choice in the
        // vehicle.
        vehicle.block.target = k.current;
        f.select_target(&vehicle, k.handle);
        EXPECT_EQ(g_seen.targets_set, k.set) << k.what;
        EXPECT_EQ(g_seen.hud_commands, k.commands) << k.what;
        // Guards the index below: without a command there is no first HUD to look at.
        if (!k.commands.empty()) {
            EXPECT_EQ(g_seen.hud_commanded[0], &g_hud) << k.what;
        }
    }
    vehicle.block.target = nullptr;
    g_seen.targets_set.clear();
    f.select_target(nullptr, 6);
    EXPECT_TRUE(g_seen.targets_set.empty());
    // The slots are locals declared after the vehicle and are destroyed before it, so their
    // pointers are taken out first.
    vehicle.block.contacts.clear();
}

// The multiplayer table's choice: the object's handle, the set's answer, no HUD step.
TEST_F(SquadMenuEntries, NetSelectTargetUsesTheObjectsHandleAndAnswersTheSetResult) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.select_target, nullptr);
    korv3::VehicleRecord vehicle;
    korv3::VehicleRecord foe;
    korv3::EntityRecord* foe_entity = &foe;
    korv3::ai::Contact slot;
    // The slot holds the foe's handle, and the entry is given the object. It has to turn the
    // object into that same handle to find the slot.
    slot.entity = engine_->handle_for(foe_entity);
    vehicle.block.contacts = {&slot};
    // The vehicle is followed and has a HUD, the situation in which the frame call would send code
    // 73. The empty command list below shows that this entry does not.
    g_hud_vehicle = &vehicle;
    g_control.target = &vehicle;

    EXPECT_EQ(t.select_target(&vehicle, foe_entity, 0, 0), 1);
    EXPECT_EQ(g_seen.targets_set, (std::vector<const korv3::ai::Contact*>{&slot}));
    EXPECT_TRUE(g_seen.hud_commands.empty());
    // The set is still attempted and recorded, but its refusal comes back as 0.
    g_set_answer = false;
    EXPECT_EQ(t.select_target(&vehicle, foe_entity, 0, 0), 0);
    // Now the slot is already the target: the answer is 1 although the fake would refuse, and the
    // record stays at two sets.
    vehicle.block.target = &slot;
    EXPECT_EQ(t.select_target(&vehicle, foe_entity, 0, 0), 1) << "already the target: nothing set";
    EXPECT_EQ(g_seen.targets_set.size(), 2U);
    EXPECT_EQ(t.select_target(nullptr, foe_entity, 0, 0), 0);
    EXPECT_EQ(g_seen.targets_set.size(), 2U);
    vehicle.block.target = nullptr;
    vehicle.block.contacts.clear();
}

TEST_F(SquadMenuEntries, LockDisplayFollowsBitTwoForTheFollowedVehiclesHudOnly) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.hud_refresh, nullptr);
    korv3::VehicleRecord vehicle;
    g_hud_vehicle = &vehicle;
    // Bit 2 is on, so the silence of the next call comes from the vehicle not being followed.
    vehicle.status_bits = 0x04;
    t.hud_refresh(&vehicle);  // not followed: nothing
    t.hud_refresh(nullptr);
    EXPECT_TRUE(g_seen.lock_display.empty());
    g_control.target = &vehicle;
    // 0x04 has only bit 2 and 0xFB has every bit but that one, so the answers 1 and 0 show that
    // the other bits do not matter. Each call tells the HUD, also when the bit is off.
    for (std::uint8_t bits : {0x04, 0xFB, 0xFF, 0x00}) {
        vehicle.status_bits = bits;
        t.hud_refresh(&vehicle);
    }
    EXPECT_EQ(g_seen.lock_display, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(SquadMenuEntries, NodeWorldPositionFromTheHoldersTorsoNode) {
    const korv3::NetCallbacks& t = korv3::net_callbacks();
    ASSERT_NE(t.node_world_position, nullptr);
    korv3::VehicleRecord holder;
    // The 9s show that a failing call leaves the caller's position as it was.
    float out[3] = {9, 9, 9};
    EXPECT_EQ(t.node_world_position(&holder, out), 0) << "no torso";
    korv3::Torso torso;
    holder.torso = &torso;
    EXPECT_EQ(t.node_world_position(&holder, out), 0) << "a torso without a node";
    EXPECT_EQ(out[0], 9.0F);
    torso.node = qcls::object3d_create();
    // The node is attached to no parent here, so its world position is just this translation.
    qcls::object3d_set_translate(torso.node, 1.5F, -2.0F, 8.0F);
    EXPECT_EQ(t.node_world_position(&holder, nullptr), 0);
    EXPECT_EQ(t.node_world_position(nullptr, out), 0);
    EXPECT_EQ(t.node_world_position(&holder, out), 1);
    EXPECT_EQ((std::vector<float>{out[0], out[1], out[2]}), (std::vector<float>{1.5F, -2.0F, 8.0F}));
    // The torso is destroyed before the holder, so the holder lets go of it first. The node itself
    // goes with the scene reset in TearDown.
    holder.torso = nullptr;
    torso.node = nullptr;
}

// Slot 46 reads the multiplayer objectives again from the file the mission's number chooses.
class ObjectiveLoads : public korv3::MissionHooks {
public:
    std::int32_t mission_number() override { return number; }
    void clear_objectives(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        loads.push_back("clear");
    }
    void load_objectives(const char* file, const char* block, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, std::int32_t) override {
        // Keeps the file and the block name only; the five numbers are dropped.
        loads.push_back(std::string(file) + ":" + block);
    }
    std::int32_t number = 0;
    std::vector<std::string> loads;
};

TEST_F(SquadMenuEntries, MissionHookReadsTheMultiplayerObjectivesOfTheMissionsNumber) {
    const auto hook = korv3::net_callbacks().mission_hook;
    ASSERT_NE(hook, nullptr);
    ObjectiveLoads hooks;
    // The hooks object is local, so the wired hooks are kept to be put back.
    korv3::MissionHooks* const wired = korv3::mission_hooks();
    korv3::set_mission_hooks(&hooks);
    hooks.number = 3;
    // Each call clears first and then loads, which makes two entries per call and four in all.
    // Number 3 reads mpinfo.qrd and number 2 reads objectives.qrd.
    hook(0, nullptr, 1, 2);
    hooks.number = 2;
    hook(0, nullptr, 0, 0);
    // Put back before the first ASSERT below. A failing ASSERT leaves the test at once and would
    // otherwise leave the global pointing at a dead object.
    korv3::set_mission_hooks(wired);
    ASSERT_EQ(hooks.loads.size(), 4U);
    EXPECT_EQ(hooks.loads[0], "clear");
    EXPECT_EQ(hooks.loads[1], "mpinfo.qrd:objectives");
    EXPECT_EQ(hooks.loads[2], "clear");
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The block name is left open.
    EXPECT_EQ(hooks.loads[3].rfind("objectives.qrd:", 0), 0U) << hooks.loads[3];
    korv3::mission_state() = korv3::MissionState{};
}

TEST_F(SquadMenuEntries, InstantActionScoreCountsByKeyInModeTwoOnly) {
    const auto add = korv3::mech_anim_callbacks().ia_add_score;
    ASSERT_EQ(add, &korv3::ia_add_score);
    korv3::PilotFile pilot("Vance");
    pilot.changed = false;  // never written
    // Kept to be put back at the end, because the pilot used here is a local.
    korv3::PilotFile* const saved = korv3::current_pilot();
    korv3::current_pilot() = &pilot;
    // The game has to be selected before action_game has a record to give.
    pilot.select_game(2);
    korv3::ActionGame* game = pilot.action_game();
    ASSERT_NE(game, nullptr);
    struct Case {
        std::int32_t mode, key, amount, answer;
    } cases[] = {
        {2, 'L', 5, 1}, {2, 'P', 7, 1},   {2, 'E', 11, 1},  {2, 'L', 2, 1},
        {2, 0, -1, 1},  {1, 'L', 100, 0}, {3, 'P', 100, 0}, {0, 'E', 100, 0},
    };
    // In mode 2 'L' adds 5 and 2 to the first counter, making 7, and 'P' adds 7 to the second. 'E'
    // adds 11 to the third, and key 0 lands there too with its -1, making 10. The amounts of 100
    // in modes 1, 3 and 0 are refused with 0 and leave no trace.
    for (const Case& c : cases) {
        korv3::set_engine_mode(c.mode);
        EXPECT_EQ(add(c.key, c.amount), c.answer) << c.mode << " " << c.key;
    }
    // The counters are the record's first three words, kept with the pilot.
    EXPECT_EQ((std::vector<std::int32_t>(game->settings.begin(), game->settings.begin() + 3)),
              (std::vector<std::int32_t>{7, 7, 10}));
    // Scoring marks the pilot as changed, since the counters are part of what it keeps.
    EXPECT_TRUE(pilot.changed);
    pilot.changed = false;  // still never written
    // The mode is the right one again, so the 0 below can only come from the missing pilot.
    korv3::set_engine_mode(korv3::kModeInstantAction);
    korv3::current_pilot() = nullptr;
    EXPECT_EQ(add('L', 1), 0) << "no pilot, no game";
    korv3::set_engine_mode(0);
    korv3::current_pilot() = saved;
    korv3::wire_engine(nullptr);
    EXPECT_EQ(korv3::mech_anim_callbacks().ia_add_score, nullptr);
}

// The network game's start empties the counters and puts the lobby entries in place of the defaults.
TEST_F(SquadMenuEntries, NetworkGameStartInstallsTheLobbyEntries) {
    korv3::NetCallbacks& t = korv3::net_callbacks();
    korv3::fill_default_calls();
    // Kept to compare with later: the slot must hold a different function once the network game
    // has started.
    const auto default_add_kill = t.add_kill;
    ASSERT_NE(default_add_kill, nullptr);
    // A leftover from an earlier game. If the start did not empty the counters, player 7 would
    // show 5 kills below instead of 1.
    korv3::lobby_counts(7).kills = 4;
    ASSERT_TRUE(engine_->set_multiplayer(true));
    EXPECT_NE(t.add_kill, default_add_kill);
    EXPECT_EQ(korv3::net_counters_text(), "");
    t.add_kill(7);
    t.add_self_kill(9);
    EXPECT_EQ(t.kills_of(7), 1);
    EXPECT_EQ(t.kills_of_2(7), 1);
    EXPECT_EQ(t.self_kills_of(9), 1);
    EXPECT_EQ(t.zero(5), 0);
    EXPECT_EQ(t.team_of_player(42), 42U);
    // Each player reads as number:kills/self kills. Asking about players 5 and 42 above added no
    // entries for them.
    EXPECT_EQ(korv3::net_counters_text(), "7:1/0 9:0/1");
    EXPECT_FALSE(engine_->set_multiplayer(false));
    // The counters are process-wide, so they are emptied for the tests that follow.
    korv3::lobby_counters_clear();
}

// Slot 82: only a target that is in the remote list has a player id.
TEST_F(SquadMenuEntries, RemotePlayerIdOnlyForATargetInTheRemoteList) {
    const auto entry = korv3::net_callbacks().remote_player_id;
    ASSERT_NE(entry, nullptr);
    korv3::VehicleRecord holder;
    korv3::VehicleRecord remote;
    korv3::VehicleRecord local;
    korv3::ai::Contact slot;
    holder.block.target = &slot;
    auto& list = korv3::remote_entity_registry().remote_entities;
    // The registry's list is shared, and list is a reference to it, so the old content is copied
    // here and put back at the end.
    const std::list<void*> saved = list;
    list = {&remote};
    korv3::remote_vehicle_calls().player_id_of = [](void* v) -> std::uint32_t {
        // Reads the pointer as a VehicleRecord, so the entry has to hand over the vehicle's own
        // address from the list, not its handle.
        return static_cast<korv3::VehicleRecord*>(v)->alive == 1 ? 0x4242U : 0U;
    };
    struct Case {
        const char* what;
        std::uint32_t handle;
        std::uint32_t id;
    } cases[] = {
        {"a remote vehicle", engine_->handle_for(static_cast<korv3::EntityRecord*>(&remote)), 0x4242U},
        {"a vehicle not in the list", engine_->handle_for(static_cast<korv3::EntityRecord*>(&local)), 0},
        // A mech is one object to the AI and the engine: one handle, whichever names it.
        {"the vehicle record's own handle", engine_->handle_for(&remote), 0x4242U},
        {"a handle given as another type", engine_->handle_for(reinterpret_cast<korv3::ai::Contact*>(&local)), 0},
        {"no handle", 0, 0},
    };
    for (const Case& c : cases) {
        // Only the handle in the target slot changes between cases. The entry takes the holder's
        // target, finds its handle's object in the remote list and asks for the id only on a
        // match.
        slot.entity = c.handle;
        EXPECT_EQ(entry(&holder, 0, 0, 0), c.id) << c.what;
    }
    // The slot names the remote vehicle again, so the 0 below comes from the missing target.
    slot.entity = engine_->handle_for(static_cast<korv3::EntityRecord*>(&remote));
    holder.block.target = nullptr;
    EXPECT_EQ(entry(&holder, 0, 0, 0), 0U) << "no target";
    EXPECT_EQ(entry(nullptr, 0, 0, 0), 0U);
    // Target and handle are both good here, so the 0 comes from the empty call table.
    holder.block.target = &slot;
    korv3::remote_vehicle_calls() = korv3::RemoteVehicleCalls{};
    EXPECT_EQ(entry(&holder, 0, 0, 0), 0U) << "no call";
    list = saved;
}

}  // namespace
