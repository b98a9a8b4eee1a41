// The reticle's aim and lock, the target display's range text, the MFD and
// zoom window, the damage view and the HUD's interference, as case tables.
#include <gtest/gtest.h>

#include <span>

#include <array>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/qvideo/surface16.h"
#include "draxel/switches/switches.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/hud_hooks.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/fix_switches.h"

namespace {

// Only the address of a Thing is used: tests and hooks cast it to the engine's pointer types so
// that each role gets its own distinct pointer. No hook here reads through such a pointer. A test
// whose code reads real fields, such as world_velocity, needs a real VehicleRecord, as the
// velocity lead test uses.
struct Thing {
    int unused = 0;
};

// Answers the HUD's questions from the public fields below, so a test scripts a situation by
// assigning fields, and records what the HUD does in sounds, record_byte and noise. The defaults
// describe a held target at 300 inside a weapon range of 500, with a lock required and no player
// vehicle.
class InstrumentHooks : public hud_test::Hooks {
public:
    std::int32_t screen_width() override { return width; }
    std::int32_t screen_height() override { return height; }
    korv3::HudRect screen_rect() override { return {0, 0, width, height}; }
    // The view is a field of its own and does not follow width and height: a test that sets a 1280
    // x 720 screen still has a 640 x 480 view unless it changes view too.
    korv3::HudRect view_screen_rect() override { return view; }
    bool is_shut_down(korv3::VehicleRecord*) override { return false; }
    // Weapons and the target.
    korv3::WeaponGroups* weapon_groups(korv3::VehicleRecord*) override {
        return reinterpret_cast<korv3::WeaponGroups*>(&groups);
    }
    float group_range(korv3::WeaponGroups*) override { return range; }
    bool group_needs_lock(korv3::WeaponGroups*) override { return needs_lock; }
    bool group_can_fire(korv3::WeaponGroups*) override { return true; }
    korv3::TargetHolder* target_holder(korv3::VehicleRecord*) override { return &holder; }
    // A holder is itself a pointer to a contact, and null in it means no target. The pointer to
    // the holder is dereferenced without a check, so a HUD whose holder pointer is null has to
    // stop before it asks this.
    bool holds_target(korv3::TargetHolder* h) override { return *h != nullptr; }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* h) override { return *h; }
    korv3::VehicleRecord* vehicle_record_of(korv3::ai::Contact*) override {
        return has_record ? reinterpret_cast<korv3::VehicleRecord*>(&record) : nullptr;
    }
    std::int32_t mech_index(korv3::VehicleRecord*) override { return index; }
    float target_range(korv3::ai::Contact*) override { return distance; }
    std::int32_t vehicle_value_b(korv3::VehicleRecord*) override { return value_b; }
    bool mech_sound_playing(std::int32_t) override { return false; }
    // Each sound call becomes one line of text, so a test can search for "start 12" without caring
    // which other sounds were started or switched around it.
    void mech_sound_start(std::int32_t i) override { sounds.push_back("start " + std::to_string(i)); }
    void mech_sound_switch(std::int32_t i, std::int32_t on) override {
        sounds.push_back("switch " + std::to_string(i) + " " + std::to_string(on));
    }
    void set_record_byte(korv3::WeaponGroups*, std::uint8_t v) override { record_byte = v; }
    void* vehicle_target(void*) override { return nullptr; }
    std::int32_t record_state(void*) override { return 0; }
    // The aim ray: depth 1 is the origin, any other depth d lies 1/d ahead.
    void view_clip(float* n, float* f) override {
        *n = 1.0f;
        *f = 800.0f;
    }
    // Only the depth p[2] counts, so the ray runs straight down negative z wherever the reticle is
    // aimed. A depth of 0.00125 gives z -800, the far clip, and 0.001 gives z -1000.
    void project_point(const float* p, float* out) override {
        out[0] = out[1] = 0.0f;
        out[2] = p[2] == 1.0f ? 0.0f : -1.0f / p[2];
    }
    // Models the world as one wall across z. A segment from 0 to -800 stays short of a wall at
    // -900 and misses; one from 0 to -1000 crosses it and hits at -900. The return value is 0
    // either way, so the caller learns of a hit from buffer[0] alone.
    std::int32_t segment_hits(std::int32_t, const float* from, const float* to,
                              std::uint8_t* buffer) override {
        // The count is cleared before the early return, so a miss leaves no hit behind from an
        // earlier use of the same buffer.
        buffer[0] = 0;
        if (std::min(from[2], to[2]) > wall) return 0;
        buffer[0] = 1;
        // The hit record sits at a fixed offset behind the count byte. It is reset first, so x and
        // y of the point are 0 and only the depth and the node carry a value.
        auto* hit = reinterpret_cast<qcls::DiHit*>(buffer + korv3::kHitRecordsAt);
        *hit = qcls::DiHit{};
        hit->point[2] = wall;
        hit->node = reinterpret_cast<qcls::Node*>(&aimed);
        return 0;
    }
    std::int32_t surface_kind(const void*) override { return 0; }
    // Interference.
    korv3::VehicleRecord* player(korv3::VehicleRecord*) override {
        return has_player ? reinterpret_cast<korv3::VehicleRecord*>(&record) : nullptr;
    }
    // Every part reports the same health, so a test cannot damage one part alone through this
    // hook.
    float part_health(korv3::VehicleRecord*, std::int32_t, std::int32_t) override { return health; }
    bool option_flag_a() override { return flag_a; }
    bool option_flag_b() override { return flag_b; }
    bool has_score_board() override { return score_board; }
    bool net_registry_value() override { return registry; }
    void draw_noise(const korv3::HudRect*, float level, std::uint16_t, std::uint16_t,
                    std::uint16_t) override {
        // Only the strength is kept; the rectangle and the three 16-bit arguments are dropped. An
        // empty list therefore means that no static was drawn since the last clear.
        noise.push_back(level);
    }

    // The target's marks: the screen is the world's x and y; the edge bits are scripted.
    std::uint32_t world_to_screen(const float* p, float* out) override {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = 0.5f;
        return edges;
    }
    void entity_position(korv3::ai::EntityRecord*, float* out) override {
        out[0] = mark_at[0];
        out[1] = mark_at[1];
        out[2] = 0.0f;
    }
    // The call is virtual and passes a null entity. In TargetHooks that still gives mark_at as
    // long as own is set; with own left null the two nulls match and the HUD vehicle's fixed
    // position comes back instead.
    void vehicle_position(korv3::VehicleRecord*, float* out) override { entity_position(nullptr, out); }
    float entity_height(korv3::ai::Contact*) override { return target_height; }
    // The bits as the arrow table uses them: 1 is off the left, 2 off the right, 4 off the top and
    // 8 behind. They are set apart from mark_at, so a test must keep the two in agreement itself.
    std::uint32_t edges = 0;
    float mark_at[2] = {50.0f, 50.0f};
    float target_height = 10.0f;

    std::int32_t width = 640;
    std::int32_t height = 480;
    korv3::HudRect view{0, 0, 640, 480};
    Thing groups, record, contact, aimed;
    // Points at a contact from the start, so a target is held by default; assigning null here
    // drops it.
    korv3::TargetHolder holder = reinterpret_cast<korv3::ai::Contact*>(&contact);
    float range = 500.0f;
    bool needs_lock = true;
    bool has_record = true;
    std::int32_t index = 1;
    float distance = 300.0f;
    std::int32_t value_b = 0;
    std::vector<std::string> sounds;
    std::uint8_t record_byte = 0;
    // The z of the wall that segment_hits tests against. It lies beyond the far clip of 800, which
    // the aim ray test depends on.
    float wall = -900.0f;
    bool has_player = false;
    float health = 1.0f;
    bool flag_a = false;
    bool flag_b = false;
    bool score_board = false;
    bool registry = false;
    std::vector<float> noise;
};

class Instruments : public ::testing::Test {
protected:
    void SetUp() override {
        // The fix switches are process-wide, so every test starts with all of them on, whatever
        // ran before.
        korv3::fix_switches().fill(1);
        hud = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
        // The display gets the address of the hooks' holder, not a copy of what it holds. A test
        // can later take the target away by writing hooks.holder, without touching the HUD.
        hud->target.holder = &hooks.holder;
        // Sounds logged while the HUD was being built are dropped, so the log starts with what the
        // test itself causes.
        hooks.sounds.clear();
    }
    // The switches and the options block are globals that outlive the fixture. Tests here turn
    // small_fixes off and on and set half_size, and without this reset the next test would inherit
    // their values.
    void TearDown() override {
        korv3::fix_switches().fill(1);
        korv3::switches() = korv3::Switches{};
        korv3::options_block().half_size = 0;
    }
    // One frame of the lock: the update, then the timers.
    void frame(bool on_target, float dt = 0.125f) {
        // A countdown that runs out in advance() is noticed by the apply() of the following frame.
        // The 0.125 s step is exact in binary, so sums of frames carry no rounding error.
        hud->reticle.apply(on_target);
        hud->reticle.advance(dt);
    }

    // Declaration order matters: the host and the hooks are built before the HUD and destroyed
    // after it, so they exist for as long as the HUD may call them.
    hud_test::Host host;
    InstrumentHooks hooks;
    Thing vehicle;
    std::unique_ptr<korv3::Hud> hud;
};

// ---- Reticle.

TEST_F(Instruments, AimPlacesTheReticleOverTheWholeWindow) {
    hooks.width = 1280;
    hooks.height = 720;
    struct Case {
        float a, b;
        std::int32_t x, y;
    };
    // Aim runs from -1 to 1 on both axes and maps to (a + 1) / 2 of the size, with y not flipped:
    // 0.5 gives 1.5 x 640 = 960, and -0.25 gives 0.75 x 360 = 270. The upper end is the full size,
    // 1280, not the last pixel.
    const Case cases[] = {
        {1.0f, 1.0f, 1280, 720}, {-1.0f, -1.0f, 0, 0}, {0.0f, 0.0f, 640, 360}, {0.5f, -0.25f, 960, 270}};
    for (const Case& c : cases) {
        hud->reticle.aim(c.a, c.b);
        EXPECT_EQ(hud->reticle.x(), c.x) << c.a;
        EXPECT_EQ(hud->reticle.y(), c.y) << c.b;
    }
}

TEST_F(Instruments, SmallFixesLetTheAimRayReachTheGroupRange) {
    // The range must exceed the wall's 900, and the wall must lie beyond the far clip of 800, or
    // both settings would give the same answer. Without small fixes the ray ends at 800 and meets
    // nothing; with them it runs on to 1000 and stops at the wall.
    hooks.range = 1000.0f;
    korv3::switches().small_fixes = 0;
    hud->reticle.aim(0.0f, 0.0f);
    EXPECT_EQ(hud->reticle.crosshair_entity, nullptr);
    EXPECT_FLOAT_EQ(hud->reticle.aim_distance, 800.0f);
    EXPECT_FLOAT_EQ(hud->reticle.aim_point[2], -800.0f);
    korv3::switches().small_fixes = 1;
    hud->reticle.aim(0.0f, 0.0f);
    EXPECT_EQ(hud->reticle.crosshair_entity, &hooks.aimed);
    EXPECT_FLOAT_EQ(hud->reticle.aim_distance, 900.0f);
}

// The lock sequence: the state after each frame for a script of on-target flags.
TEST_F(Instruments, LockStatesFollowTheTable) {
    using korv3::HudReticle;
    struct Case {
        const char* name;
        std::int32_t mech_index;
        std::vector<bool> on_target;
        std::vector<std::int32_t> states;
    };
    // The acquiring frame already starts the 0.6 s. Five frames make 0.625 s, so the sixth update
    // is the first to find the time spent and locks.
    const Case cases[] = {
        // acquiring, waiting while the 0.6 s runs (frames of 0.125 s), then locked
        {"locks",
         1,
         {true, true, true, true, true, true, true},
         {HudReticle::kAcquiring, HudReticle::kWaiting, HudReticle::kWaiting, HudReticle::kWaiting,
          HudReticle::kWaiting, HudReticle::kLocked, HudReticle::kLocked}},
        // one frame without the target sends waiting to lost
        {"waiting to lost",
         1,
         {true, true, false, true},
         {HudReticle::kAcquiring, HudReticle::kWaiting, HudReticle::kLost, HudReticle::kAcquiring}},
        // mech index 7 never locks
        {"index 7",
         7,
         {true, true, true, true, true, true, true, true, true},
         std::vector<std::int32_t>(9, HudReticle::kIdle)},
    };
    for (const Case& c : cases) {
        // All cases share one reticle, so the state and the countdown are both cleared; otherwise
        // a case would begin with the lock or the remaining time of the one before.
        hud->reticle.drop_lock();
        hud->reticle.lock_countdown = 0.0f;
        hooks.index = c.mech_index;
        std::vector<std::int32_t> states;
        for (bool on : c.on_target) {
            // The state is read after each whole frame, so a script of n flags must list n states.
            // The index 7 script runs nine frames, three more than the first case needs to lock.
            frame(on);
            states.push_back(hud->reticle.lock_state);
        }
        EXPECT_EQ(states, c.states) << c.name;
    }
}

TEST_F(Instruments, LockedHoldsThreeAndAHalfSecondsThenTurnsLost) {
    // Waiting with the countdown already spent is the state just before a lock, so one on-target
    // frame is enough to reach locked without playing the whole sequence.
    hud->reticle.lock_state = korv3::HudReticle::kWaiting;
    hud->reticle.lock_countdown = 0.0f;
    frame(true);
    ASSERT_EQ(hud->reticle.lock_state, korv3::HudReticle::kLocked);
    // The byte written to the weapon groups follows the lock: 1 while it holds and 0 once it is
    // lost, as checked again at the end.
    EXPECT_EQ(hooks.record_byte, 1);
    EXPECT_EQ(hud->reticle.picture_state, korv3::HudReticle::kOn);
    float held = 0.0f;
    // Every frame here is off target, so the lock is held by its timer and not by the aim. The
    // limit of 10 s only ends the loop if the lock should not lapse.
    while (hud->reticle.lock_state == korv3::HudReticle::kLocked && held < 10.0f) {
        frame(false);
        held += 0.125f;
    }
    // 28 frames of 0.125 s. The locking frame itself is not counted in held, but its advance()
    // already took the first 0.125 s, so the 28th update after it finds the timer at 0.
    EXPECT_FLOAT_EQ(held, 3.5f);
    EXPECT_EQ(hud->reticle.lock_state, korv3::HudReticle::kLost);
    EXPECT_EQ(hud->reticle.picture_state, korv3::HudReticle::kOff);
    EXPECT_EQ(hooks.record_byte, 0);
}

TEST_F(Instruments, OverrideKeepsTheForcedPictureWhileTheSoundsPlay) {
    // The fixture's HUD was built in SetUp, before these two pictures existed, so the test adds
    // them and then builds a second HUD to use.
    host.add_picture("ret_on", 8, 8);
    host.add_picture("ret_off", 8, 8);
    auto layer = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
    layer->target.holder = &hooks.holder;
    korv3::HudReticle& r = layer->reticle;
    // With the flag set, the state machine goes on changing states and starting sounds but leaves
    // the picture alone. The forced picture therefore has to be selected by hand here.
    r.override_flag = 1;
    r.use_picture(r.forced);
    hooks.sounds.clear();
    r.apply(true);  // acquiring: the lock sound starts
    EXPECT_EQ(r.lock_state, korv3::HudReticle::kAcquiring);
    EXPECT_NE(std::find(hooks.sounds.begin(), hooks.sounds.end(), "start 12"), hooks.sounds.end());
    r.lock_state = korv3::HudReticle::kLost;
    // 900 is beyond the group range of 500. Both the target's distance and the aim distance are
    // moved out, so neither of them still reads as in range.
    hooks.distance = 900.0f;
    r.aim_distance = 900.0f;
    r.apply(false);  // out of range: the cant state, the picture unchanged
    // picture_state and picture part ways under the override: the state moves on to cant while the
    // picture remains the forced one, "ret_on". Code that wants to know what is shown must not
    // infer it from the state.
    EXPECT_EQ(r.picture_state, korv3::HudReticle::kCant);
    EXPECT_EQ(r.picture, r.forced);
    EXPECT_EQ(host.name_of(r.picture), "ret_on");
}

// ---- Target display.

// ---- The target display's lines, close view and lead circle.

class TargetHooks : public InstrumentHooks {
public:
    // The three lookups give the same entity, so the result does not depend on which route the
    // display takes to it.
    korv3::ai::EntityRecord* target_entity(korv3::TargetHolder*) override { return entity; }
    korv3::ai::EntityRecord* target_entity_c(korv3::ai::Contact*) override { return entity; }
    korv3::ai::EntityRecord* target_entity_b(korv3::ai::Contact*) override { return entity; }
    const char* entity_display_name(korv3::ai::EntityRecord*) override { return "Rook"; }
    std::int32_t entity_side_bits(korv3::ai::EntityRecord*) override { return side; }
    // Sides are bits: a target side of 1 is in the friendly mask, 2 in the hostile one, and 4 in
    // neither, which makes the relation "other".
    std::int32_t friendly_sides(korv3::VehicleRecord*) override { return 1; }
    std::int32_t hostile_sides(korv3::VehicleRecord*) override { return 2; }
    // The target's own target is the same entity again. The pilot line is reached by the chain
    // from this link through vehicle_of_entity to pilot_name, where a null name means there is no
    // pilot to show.
    korv3::ai::EntityRecord* vehicle_target_link(korv3::VehicleRecord*) override { return entity; }
    korv3::VehicleRecord* vehicle_of_entity(korv3::ai::EntityRecord*) override {
        return reinterpret_cast<korv3::VehicleRecord*>(&record);
    }
    const char* pilot_name(korv3::VehicleRecord*) override { return pilot; }
    // The result points into formatted and lasts only until the next call, so the display has to
    // copy it. Id 3540 with the argument "Vasha" gives "text 3540 Vasha"; without arguments the
    // text ends in a space.
    const char* format_text(std::int32_t id, std::span<const char* const> args) override {
        formatted = "text " + std::to_string(id) + " " + (args.empty() ? "" : args[0]);
        return formatted.c_str();
    }
    // A unit vector along z, so the close view's distance from the target shows up in the camera's
    // z alone.
    void record_position(korv3::ai::Contact*, float* out) override {
        out[0] = 0.0f;
        out[1] = 0.0f;
        out[2] = 1.0f;
    }
    void entity_position(korv3::ai::EntityRecord* e, float* out) override {
        // The HUD's own vehicle stands at a fixed place, 100 behind the target along z, so that
        // looking from it differs from looking from the camera's position. Any other entity is at
        // mark_at.
        if (e == own) {
            out[0] = 50.0f;
            out[1] = 50.0f;
            out[2] = -100.0f;
            return;
        }
        InstrumentHooks::entity_position(e, out);
    }
    void camera_set_position(std::uint32_t, const float* p) override { camera_at = {p[0], p[1], p[2]}; }
    void camera_set_angles(std::uint32_t, const float* a) override { camera_angles = {a[0], a[1], a[2]}; }
    // The lead point: an instant weapon aims at the target vehicle's position.
    std::int32_t equipment_count(korv3::VehicleRecord*, std::int32_t kind) override {
        return kind == 14 ? equipment : 0;
    }
    std::int32_t selected_group(korv3::WeaponGroups*) override { return 0; }
    korv3::WeaponGroup* group_at(korv3::WeaponGroups*, std::int32_t) override {
        return reinterpret_cast<korv3::WeaponGroup*>(&group);
    }
    korv3::Weapon* group_first_weapon(korv3::WeaponGroup*) override {
        return reinterpret_cast<korv3::Weapon*>(&weapon);
    }
    std::int32_t weapon_flags(korv3::Weapon*) override { return 0x2; }
    // No part is singled out, so the lead point comes from the position of the whole vehicle
    // below.
    bool targeted_part_point(korv3::VehicleRecord*, float*) override { return false; }
    void vehicle_world_position(korv3::VehicleRecord*, float* out) override {
        // world_to_screen passes x and y through unchanged, so lead can be read directly as screen
        // pixels.
        out[0] = lead[0];
        out[1] = lead[1];
        out[2] = 0.0f;
    }

    korv3::ai::EntityRecord* entity = nullptr;
    // Stays null until the TargetDisplay fixture sets it to the vehicle its HUD was built with;
    // entity_position recognises that vehicle by this address.
    korv3::ai::EntityRecord* own = nullptr;
    std::int32_t side = 0;
    const char* pilot = nullptr;
    std::string formatted;
    std::array<float, 3> camera_at{};
    std::array<float, 3> camera_angles{};
    std::int32_t equipment = 0;
    float lead[2] = {100.0f, 200.0f};
    Thing group, weapon, target;
};

class TargetDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::fix_switches().fill(1);
        // The random sequence restarts for each test, so the shake of the lead circle repeats from
        // run to run.
        korv3::random_state() = korv3::RandomState{};
        // The three backgrounds are registered before the HUD is built, so they can be found by
        // name from its construction on.
        for (const char* name : {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"}) host.add_picture(name, 60, 80);
        hud = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
        hud->target.holder = &hooks.holder;
        // Must be the same address as the one given to the Hud above, since entity_position tells
        // the HUD's vehicle from the target by comparing pointers.
        hooks.own = reinterpret_cast<korv3::ai::EntityRecord*>(&vehicle);
    }
    hud_test::Host host;
    TargetHooks hooks;
    Thing vehicle;
    std::unique_ptr<korv3::Hud> hud;
};

// The lines and the view's frame take the colours of the target's relation;
// the damage view its background; the pilot line names the pilot of the
// vehicle's target through text 3540.
TEST_F(TargetDisplay, LinesFrameAndBackgroundByRelation) {
    struct Case {
        const char* name;
        bool entity;
        std::int32_t side;
        std::uint16_t frame;
        // Text colours keep red in the low byte, so 0xFF0000 is blue and 0x0000FF is red. The
        // frame uses a packed 16-bit colour instead, which is why a friendly target has 0xFF0000
        // beside pack_rgb16(0, 0, 255).
        std::uint32_t name_line, info_line, pilot_line;
        int background;  // 0 blue, 1 red, 2 green
    };
    const Case cases[] = {
        {"friendly", true, 1, qvid::pack_rgb16(0, 0, 255), 0xFF0000, 0xFF0000, 0xFF0000, 0},
        {"hostile", true, 2, qvid::pack_rgb16(255, 0, 0), 0x0000FF, 0x0000FF, 0xFF0000, 1},
        {"other", true, 4, qvid::pack_rgb16(1, 162, 31), 0x00FF00, 0x0000FF, 0xFF0000, 2},
        // No entity: amber, the lines as the last target left them.
        {"no entity", false, 0, qvid::pack_rgb16(195, 173, 3), 0x00FF00, 0x0000FF, 0xFF0000, 2},
    };
    int entity = 0;
    // The cases run in order on one HUD, and the last one depends on it: without an entity the
    // lines and the background keep what "other" left there. Moving or inserting a row changes
    // what the last row must expect.
    for (const Case& c : cases) {
        hooks.entity = c.entity ? reinterpret_cast<korv3::ai::EntityRecord*>(&entity) : nullptr;
        hooks.side = c.side;
        hud->target.refresh();
        EXPECT_EQ(hud->target.view.frame.colour, c.frame) << c.name;
        EXPECT_EQ(hud->target.lines[0].top_colour, c.name_line) << c.name;
        EXPECT_EQ(hud->target.lines[1].top_colour, c.info_line) << c.name;
        EXPECT_EQ(hud->target.lines[2].top_colour, c.pilot_line) << c.name;
        static constexpr const char* kBackgrounds[3] = {"dmg_bg_blue", "dmg_bg_red", "dmg_bg_grn"};
        EXPECT_EQ(host.name_of(hud->target.damage.background.picture), kBackgrounds[c.background]) << c.name;
    }
    hooks.entity = reinterpret_cast<korv3::ai::EntityRecord*>(&entity);
    hooks.pilot = "Vasha";
    hud->target.refresh();
    EXPECT_STREQ(hud->target.lines[2].text, "text 3540 Vasha");
    // A null pilot name must empty the line; otherwise the name from the refresh before would stay
    // on show.
    hooks.pilot = nullptr;
    hud->target.refresh();
    EXPECT_STREQ(hud->target.lines[2].text, "");
    // Without a target the display hides, its lines with it.
    hooks.holder = nullptr;
    hud->target.refresh();
    EXPECT_NE(hud->target.flags & qtwod::kHidden, 0u);
    EXPECT_NE(hud->target.lines[1].flags & qtwod::kHidden, 0u);
}

// A target taken after a frame without one binds the display again: its mode
// comes back (the kept target mode, else the 3D view with hardware and the nav
// list without), the damage view takes the target's vehicle and the name line
// its name. The mode once stayed 0 after the first frame without a target and
// the box drew nothing.
TEST_F(TargetDisplay, ATargetTakenAfterNoneBindsTheDisplayAgain) {
    int entity = 0;
    hooks.entity = reinterpret_cast<korv3::ai::EntityRecord*>(&entity);
    korv3::TargetHolder* const holder = hud->target.holder;
    // Here the pointer to the holder is null, while the test before put null into the holder
    // itself. Both must count as having no target.
    hud->target.holder = nullptr;
    hud->target.refresh();
    EXPECT_EQ(hud->target.mode, 0);
    EXPECT_EQ(hud->target.damage.source, nullptr);
    hud->target.holder = holder;
    hud->target.refresh();
    EXPECT_EQ(hud->target.mode, korv3::hud_hardware_3d() ? 1 : 3);
    EXPECT_EQ(hud->target.damage.source, reinterpret_cast<korv3::VehicleRecord*>(&hooks.record));
    EXPECT_STREQ(hud->target.lines[0].text, "Rook");
}

// The close view's camera stands off the target along the record's offset by
// 1.2 of its height and looks from the HUD's vehicle at it.
TEST_F(TargetDisplay, TheCloseViewsCameraStandsOffTheTarget) {
    hooks.mark_at[0] = 50.0f;
    // The target is moved 30 away from the HUD vehicle's y of 50, so the expected view direction
    // has a tilt and is not simply straight ahead.
    hooks.mark_at[1] = 80.0f;
    hud->target.update_marks(0.1f);
    // The height of 10 times 1.2 is 12, taken from the target's position against the unit offset
    // (0, 0, 1): z goes from 0 to -12, and x and y stay at the target's.
    EXPECT_EQ(hooks.camera_at, (std::array<float, 3>{50.0f, 80.0f, -12.0f}));
    const float from[3] = {50.0f, 50.0f, -100.0f};
    const float to[3] = {50.0f, 80.0f, 0.0f};
    float angles[3];
    // The expected angles run from the HUD's vehicle at z -100 and not from the camera at z -12.
    // They come from the same function, so the comparison can be exact.
    qmath::angles_to_point(from, to, angles);
    EXPECT_EQ(hooks.camera_angles, (std::array<float, 3>{angles[0], angles[1], angles[2]}));
}

// The lead circle: only with the equipment of kind 14, at the lead point held
// 7 pixels inside the screen, amber and shaken by up to 4 pixels while the
// target's record jitters.
TEST_F(TargetDisplay, TheLeadCircleTable) {
    struct Case {
        const char* name;
        std::int32_t equipment;
        float lx, ly;
        std::int32_t value_b;
        bool shown;
        std::int32_t x, y;
        std::uint16_t colour;
    };
    // In "held inside" both coordinates are pulled in by the margin of 7: x from 2 up to 7, and y
    // from 479 down to 480 - 7 = 473.
    const Case cases[] = {
        {"no equipment", 0, 100.0f, 200.0f, 0, false, 0, 0, 0},
        {"at the lead point", 1, 100.0f, 200.0f, 0, true, 100, 200, qvid::pack_rgb16(0, 255, 0)},
        {"held inside", 1, 2.0f, 479.0f, 0, true, 7, 473, qvid::pack_rgb16(0, 255, 0)},
        {"jittering", 1, 100.0f, 200.0f, 1, true, 100, 200, qvid::pack_rgb16(255, 226, 4)},
    };
    for (const Case& c : cases) {
        hooks.equipment = c.equipment;
        hooks.lead[0] = c.lx;
        hooks.lead[1] = c.ly;
        hooks.value_b = c.value_b;
        hud->target.update_marks(0.1f);
        const qtwod::Frame& circle = hud->target.lead_circle;
        ASSERT_EQ((circle.flags & qtwod::kHidden) == 0, c.shown) << c.name;
        // A hidden circle keeps whatever place and colour it had, so those are not checked.
        if (!c.shown) continue;
        EXPECT_EQ(circle.colour, c.colour) << c.name;
        EXPECT_EQ(circle.radius, 6) << c.name;
        // A tolerance of 0 makes this an exact check when the target does not jitter; only the
        // jittering row is allowed its 4 pixels.
        EXPECT_NEAR(circle.x(), c.x, c.value_b > 0 ? 4 : 0) << c.name;
        EXPECT_NEAR(circle.y(), c.y, c.value_b > 0 ? 4 : 0) << c.name;
        // The pick test takes a point strictly inside it.
        EXPECT_EQ(hud->target.pick_test(circle.x() + 3, circle.y()), 1) << c.name;
    }
}

// A weapon with a projectile speed leads the moving target by both
// vehicles' velocities; an instant one (flags 0x802) aims at the target.
TEST_F(TargetDisplay, TheLeadPointLeadsByTheVelocitiesUnlessTheWeaponIsInstant) {
    // The vehicle handed out here is a real record, because the lead calculation reads its
    // velocity. The shooter is at the origin, and flags of 0 make the weapon one whose projectile
    // takes time to arrive.
    struct LeadHooks : TargetHooks {
        korv3::VehicleRecord* vehicle_record_of(korv3::ai::Contact*) override { return target_vehicle; }
        std::int32_t weapon_flags(korv3::Weapon*) override { return flags; }
        float projectile_speed(korv3::Weapon*) override { return 100.0f; }
        void motion_position(korv3::VehicleRecord*, float* out) override {
            out[0] = out[1] = out[2] = 0.0f;
        }
        korv3::VehicleRecord* target_vehicle = nullptr;
        std::int32_t flags = 0;
    };
    // hud_lead_point takes no hooks argument, so the test counts on this object, built after the
    // fixture's own hooks, being the one that answers.
    LeadHooks lead_hooks;
    korv3::VehicleRecord shooter, target;
    target.world_velocity[2] = 10.0f;
    lead_hooks.target_vehicle = &target;
    lead_hooks.lead[0] = 100.0f;
    lead_hooks.lead[1] = 0.0f;
    float out[3] = {};
    ASSERT_TRUE(korv3::hud_lead_point(&shooter, out));
    const float at[3] = {100.0f, 0.0f, 0.0f}, from[3] = {0.0f, 0.0f, 0.0f};
    float expected[3] = {};
    ASSERT_TRUE(korv3::lead_point(at, from, shooter.world_velocity, target.world_velocity, 100.0f, expected));
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(expected, expected + 3));
    // The exact comparison above would also pass if both calculations ignored the velocity, so
    // this bound makes sure there is a real lead. The distance of 100 at a speed of 100 takes
    // about 1 s, in which the target covers about 10.
    EXPECT_GT(out[2], 9.0f);  // about a second's flight ahead of a target moving 10 m/s
    // Either bit alone makes the weapon instant. The target still moves at 10, yet the result must
    // be its present position with z 0.
    for (std::int32_t flags : {0x2, 0x800}) {
        lead_hooks.flags = flags;
        ASSERT_TRUE(korv3::hud_lead_point(&shooter, out));
        EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{100.0f, 0.0f, 0.0f})) << flags;
    }
    // No held target: no lead point.
    lead_hooks.holder = nullptr;
    EXPECT_FALSE(korv3::hud_lead_point(&shooter, out));
}

TEST(HudTargetRange, TextTable) {
    struct Case {
        float metres;
        bool general_fix;
        const char* text;
    };
    // Metres are rounded up, so 12.2 reads 13m and 999.9 reads 1000m. Exactly 1000 is still shown
    // in metres and anything above it in kilometres. The fix matters only for kilometres, which
    // lack the space and brackets without it; metres have them either way.
    const Case cases[] = {{1000.0f, true, " (1000m)"}, {1000.4f, true, " (1.00km)"},
                          {1000.4f, false, "1.00km"},  {12.2f, true, " (13m)"},
                          {0.0f, true, " (0m)"},       {2345.0f, true, " (2.35km)"},
                          {999.9f, false, " (1000m)"}};
    for (const Case& c : cases) {
        korv3::fix_switches()[1] = c.general_fix ? 1 : 0;
        EXPECT_EQ(korv3::hud_target_range_text(c.metres), c.text) << c.metres;
    }
    // This test has no fixture to restore the switch, and the last case leaves it at 0, so it is
    // put back by hand for the tests that follow.
    korv3::fix_switches()[1] = 1;
}

TEST_F(Instruments, EdgeArrowsTable) {
    struct Case {
        const char* name;
        // One bit puts an arrow on that side, with the other coordinate held to the screen: (-50,
        // 700) off the left gives (0, 480). "Behind" uses the bottom edge. Two bits at once, as at
        // a corner, give no arrow.
        std::uint32_t edges;
        float x, y;
        std::int32_t arrow;  // 4 x relation + direction; -1 none
        std::int32_t ax, ay;
    };
    // Relation 2 (other): arrows 8..11.
    const Case cases[] = {
        {"off the left", 1, -50.0f, 300.0f, 8, 0, 300},
        {"off the left, held inside", 1, -50.0f, 700.0f, 8, 0, 480},
        {"off the right", 2, 900.0f, -20.0f, 9, 640, 0},
        {"off the top", 4, 200.0f, -40.0f, 10, 200, 0},
        {"behind", 8, 200.0f, 100.0f, 11, 200, 480},
        {"off a corner", 1 | 4, -50.0f, -50.0f, -1, 0, 0},
        {"on the screen", 0, 50.0f, 50.0f, -1, 0, 0},
    };
    for (const Case& c : cases) {
        hooks.edges = c.edges;
        hooks.mark_at[0] = c.x;
        hooks.mark_at[1] = c.y;
        hud->target.update_marks(0.1f);
        EXPECT_EQ(hud->target.arrow_shown, c.arrow) << c.name;
        // With no arrow the widget must really be hidden, and its leftover position means nothing,
        // so the coordinates are skipped.
        if (c.arrow < 0) {
            EXPECT_NE(hud->target.arrow.flags & qtwod::kHidden, 0u) << c.name;
            continue;
        }
        EXPECT_EQ(hud->target.arrow.flags & qtwod::kHidden, 0u) << c.name;
        EXPECT_EQ(hud->target.arrow.x(), c.ax) << c.name;
        EXPECT_EQ(hud->target.arrow.y(), c.ay) << c.name;
    }
}

TEST_F(Instruments, TheTriangleShrinksToTheTargetOverThreeTenths) {
    // Starts the 0.3 s flash. Each update draws with the time still left and then counts down,
    // which is why the first height shows the full extra 480, the next 480 x 0.2 / 0.3 = 320, and
    // then 160.
    hud->target.target_changed(1);
    EXPECT_FLOAT_EQ(hud->target.flash, 0.3f);
    std::vector<float> heights;
    for (int i = 0; i < 5; ++i) {
        hud->target.update_marks(0.1f);
        // size is the side of an equilateral triangle; dividing by 1.154701, which is 2 / sqrt(3),
        // turns it back into the height.
        heights.push_back(hud->target.pick_triangle.size / 1.154701f);
    }
    EXPECT_NEAR(heights[0], 10.0f + 480.0f, 0.01f);  // one screen height larger
    EXPECT_NEAR(heights[1], 10.0f + 320.0f, 0.01f);
    EXPECT_NEAR(heights[2], 10.0f + 160.0f, 0.01f);
    // Three steps of 0.1 taken from 0.3 may leave a tiny remainder in float, so this height has a
    // tolerance. By the fifth update the flash is over and the height is that of the target.
    EXPECT_NEAR(heights[3], 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(heights[4], 10.0f);
}

TEST_F(Instruments, ACircularZoomWindowCutsTheTriangleAtTheCircle) {
    korv3::HudZoomWindow& zoom = hud->reticle.zoom;
    zoom.show(-1.0f);
    zoom.circular = 1;
    // The circle has its centre at (50, 50), exactly where mark_at puts the target, and a radius
    // of 50, so the triangle and the circle share a centre.
    zoom.rect = qtwod::Rect{0, 0, 100, 100};
    hooks.target_height = 120.0f;  // its sides pass 40 px from the centre of a circle of 50
    hud->target.update_marks(0.1f);
    // B -> C at y 89 (the corners truncated): the chord of half length sqrt(50^2 - 39^2).
    const qtwod::Line2D& base = hud->target.brackets[1];
    ASSERT_EQ(base.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(base.y(), 89);
    // 50^2 - 39^2 is 979, whose root is about 31.3, so the chord runs from x 19 to 81. The
    // tolerance of 1 allows for rounding at its ends.
    EXPECT_NEAR(base.x(), 50 - 31, 1);
    EXPECT_NEAR(base.end_x, 50 + 31, 1);
    // The sides lie a third of the height from the centre: 200 / 3 is about 67, more than the
    // radius of 50, so no part of a side is inside and each line must be hidden rather than cut.
    hooks.target_height = 200.0f;  // every side wholly outside
    hud->target.update_marks(0.1f);
    for (const qtwod::Line2D& line : hud->target.brackets) EXPECT_NE(line.flags & qtwod::kHidden, 0u);
}

// ---- MFD and zoom window.

TEST_F(Instruments, ZoomWindowPlacesTable) {
    struct Case {
        const char* name;
        float open;
        std::int32_t x, y, w, h;
        korv3::HudRect view;
        qtwod::Rect rect;
        // light_x is the middle of the placed rectangle, truncated: (2 + 35) / 2 gives 18. text_x
        // is one pixel left of its left edge: 104 gives 103, and 2 gives 1.
        std::int32_t light_x, text_x;
    };
    // The window opens about its centre, here 105. Leaving the view on the right moves it with its
    // width kept: 620 to 660 becomes 560 to 600. The left clip cuts instead: -5 to 35 becomes 2 to
    // 35, so the right edge stays and the width falls from 40 to 33.
    const Case cases[] = {
        {"a tenth of 10 px is 2 x 2",
         0.1f,
         100,
         100,
         10,
         10,
         {0, 0, 640, 480},
         {104, 104, 106, 106},
         105,
         103},
        {"pushed left to the view's edge",
         1.0f,
         620,
         100,
         40,
         40,
         {0, 0, 600, 480},
         {560, 100, 600, 140},
         580,
         559},
        {"the left clip at +2 shrinks by 7",
         1.0f,
         -5,
         100,
         40,
         40,
         {-100, -100, 740, 580},
         {2, 100, 35, 140},
         18,
         1},
    };
    korv3::HudZoomWindow& zoom = hud->reticle.zoom;
    for (const Case& c : cases) {
        hooks.view = c.view;
        // The opening is set directly instead of through tick(), so place() scales by a known
        // fraction.
        zoom.open = c.open;
        zoom.place(c.x, c.y, c.w, c.h);
        EXPECT_EQ(zoom.rect.left, c.rect.left) << c.name;
        EXPECT_EQ(zoom.rect.top, c.rect.top) << c.name;
        EXPECT_EQ(zoom.rect.right, c.rect.right) << c.name;
        EXPECT_EQ(zoom.rect.bottom, c.rect.bottom) << c.name;
        EXPECT_EQ(zoom.light_x, c.light_x) << c.name;
        EXPECT_EQ(zoom.text_x, c.text_x) << c.name;
    }
}

TEST_F(Instruments, ZoomWindowOpensAndCloses) {
    korv3::HudZoomWindow& zoom = hud->reticle.zoom;
    zoom.toggle();
    EXPECT_EQ(zoom.locked, 1);
    int frames = 0;
    while (zoom.open < 1.0f && frames < 100) {
        zoom.tick(1.0f / 30.0f);
        ++frames;
    }
    // Each frame adds 4.8 / 30 = 0.16: six frames reach 0.96 and the seventh passes 1.
    EXPECT_EQ(frames, 7);  // 4.8 a second: about 0.21 s
    zoom.toggle();
    EXPECT_EQ(zoom.locked, 0);
    frames = 0;
    while (zoom.open > 0.0f && frames < 100) {
        zoom.tick(1.0f / 30.0f);
        ++frames;
    }
    // Each frame takes 7 / 30, about 0.233: four frames leave about 0.07 of a full opening and the
    // fifth closes it.
    EXPECT_EQ(frames, 5);  // 7 a second: about 0.14 s
}

TEST_F(Instruments, MfdModesCycleAndHalfSizeKeepsThree) {
    korv3::HudMfd& mfd = hud->mfd;
    mfd.mode = 0;
    std::vector<std::int32_t> modes;
    for (int i = 0; i < 4; ++i) {
        mfd.next_mode();
        modes.push_back(mfd.mode);
    }
    // Mode 0 is only a starting point: the cycle goes from 3 back to 1.
    EXPECT_EQ(modes, (std::vector<std::int32_t>{1, 2, 3, 1}));
    // The mode is 1 at this point, so the first call must jump straight to 3 instead of going to
    // 2, and further calls must stay there.
    korv3::options_block().half_size = 1;
    for (int i = 0; i < 3; ++i) {
        mfd.next_mode();
        EXPECT_EQ(mfd.mode, 3);
    }
}

// The MFD's caption: game text 3518, or 4027 with a score board, one line
// over the view wherever the layout puts it; drawn without a score board
// while the option flag is set, with one while the network registry value is
// 0.
TEST_F(Instruments, TheMfdCaptionsTextPlaceAndWhenItIsDrawn) {
    struct Case {
        bool score_board, registry, flag_b;
        const char* text;
        bool shown;
    };
    // Each rule ignores the other's input. Without a board the registry value makes no difference
    // and the flag decides; with a board the flag makes no difference, so the last row stays
    // hidden although its flag is set.
    const Case cases[] = {{false, false, false, "text 3518", false}, {false, true, true, "text 3518", true},
                          {false, false, true, "text 3518", true},   {true, false, false, "text 4027", true},
                          {true, true, true, "text 4027", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + std::string(c.score_board ? " board" : "") + (c.registry ? " registry" : "") +
                     (c.flag_b ? " flag" : ""));
        hooks.score_board = c.score_board;
        hooks.registry = c.registry;
        hooks.flag_b = c.flag_b;
        // A new MFD is built for each case after the hooks are set, so the caption text reflects
        // that case's score board.
        korv3::HudMfd mfd(530, 370, 75, 100, 0);
        EXPECT_STREQ(mfd.caption.text, c.text);
        EXPECT_EQ(mfd.caption.x_, 530);
        // The caption ends one pixel above the view's top edge. The height is asked of the
        // caption, so the check holds for any font height.
        EXPECT_EQ(mfd.caption.y_, 370 - mfd.caption.height() - 1);
        EXPECT_EQ(mfd.caption_shown(), c.shown);
        // Moving the MFD must carry the caption along; a caption placed only at construction would
        // stay at the old corner.
        mfd.place(400, 300, 75, 100);
        EXPECT_EQ(mfd.caption.x_, 400);
        EXPECT_EQ(mfd.caption.y_, 300 - mfd.caption.height() - 1);
    }
}

TEST(HudDamage, PartPicturesByHealth) {
    struct Case {
        float health;
        std::int32_t picture;
    };
    // Picture 0 needs full health. A value on a threshold belongs to the worse picture: 0.7 gives
    // 2, 0.4 gives 3, and 0 or anything below gives 4.
    const Case cases[] = {{1.0f, 0}, {0.99f, 1}, {0.71f, 1}, {0.7f, 2}, {0.41f, 2},
                          {0.4f, 3}, {0.2f, 3},  {0.0f, 4},  {-0.5f, 4}};
    for (const Case& c : cases) EXPECT_EQ(korv3::hud_damage_picture(c.health), c.picture) << c.health;
}

TEST(HudDamage, MirrorFlagChoosesTheSideOfSlotOne) {
    hud_test::Host host;
    korv3::HudDamageView plain(100, 200, 0);
    // In a mirrored view slot 1 is the left torso at offset 46, in a plain one the right torso at
    // offset 19, both 6 down. The positions are absolute, with the origin (100, 200) already
    // added.
    korv3::HudDamageView mirrored(100, 200, 1);
    EXPECT_STREQ(mirrored.entry(1).pictures[0], "dmg_ltorso_blue");
    EXPECT_EQ(mirrored.part_x[1], 146);
    EXPECT_EQ(mirrored.part_y[1], 206);
    EXPECT_STREQ(plain.entry(1).pictures[0], "dmg_rtorso_blue");
    EXPECT_EQ(plain.part_x[1], 119);
    EXPECT_EQ(plain.part_y[1], 206);
}

// The MFD's damage view: each part's picture by its health, at its offset.
TEST_F(Instruments, MfdDamageViewDrawsThePartsByHealth) {
    for (const char* name : {"dmg_head_yel", "dmg_rtorso_yel", "dmg_ltorso_red"}) host.add_picture(name, 4, 4);
    hud->mfd.mode = 2;
    hud->mfd.damage.source = reinterpret_cast<korv3::VehicleRecord*>(&vehicle);
    // Health 0.5 gives picture 2, which the "_yel" names stand for here.
    hooks.health = 0.5f;
    hud->mfd.refresh();
    // Cleared after refresh() so that the log holds only what the tick draws.
    host.calls.clear();
    hud->mfd.tick(1.0f / 30.0f);
    const std::string drawn = host.take();
    const std::int32_t x = hud->mfd.view_rect.left, y = hud->mfd.view_rect.top;
    const auto at = [](const char* name, std::int32_t px, std::int32_t py) {
        return "draw " + std::string(name) + " " + std::to_string(px) + " " + std::to_string(py);
    };
    EXPECT_NE(drawn.find(at("dmg_head_yel", x + 30, y + 2)), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(at("dmg_rtorso_yel", x + 19, y + 6)), std::string::npos) << drawn;  // slot 1, plain
    hooks.health = 0.2f;
    hud->mfd.refresh();
    // refresh() alone updates the chosen picture; no tick is needed to see health 0.2 turn into
    // picture 3.
    EXPECT_EQ(hud->mfd.damage.shown[1], 3);
}

// ---- Interference.

TEST_F(Instruments, SensorDamageAddsNothingAboveFourTenthsOrWithTheOption) {
    hooks.has_player = true;
    struct Case {
        float health;
        bool flag;
    };
    // Exactly 0.4 still counts as undamaged for this purpose. The third case has badly damaged
    // parts, and only the option flag keeps the static away.
    for (const Case& c : {Case{0.4f, false}, Case{0.9f, false}, Case{0.1f, true}}) {
        hooks.health = c.health;
        hooks.flag_a = c.flag;
        hud->clear_interference();
        for (int i = 0; i < 30; ++i) hud->interference_step(1.0f / 30.0f);
        for (const auto& r : hud->interference) EXPECT_EQ(r.level, 0.0f) << c.health;
    }
}

TEST_F(Instruments, SensorDamageClimbsATenthAFrameToItsCap) {
    hooks.has_player = true;
    struct Case {
        float health;
        float cap;
    };
    // The worse the health, the higher the cap. With a cap of 0.125 the second step on a record
    // may add only 0.025 of its tenth, so that case also checks that the last step is cut.
    for (const Case& c : {Case{0.3f, 0.125f}, Case{0.1f, 0.75f}}) {
        hooks.health = c.health;
        hud->clear_interference();
        korv3::random_state() = korv3::RandomState{};
        // Takes the draw that the first step will make, then resets the generator so that the step
        // makes the same one. An extra draw added ahead of it in interference_step would break
        // this prediction.
        const std::int32_t first = korv3::game_rand() & 3;
        korv3::random_state() = korv3::RandomState{};
        hud->interference_step(1.0f / 30.0f);
        // The drawn channel is not the index of its record: channel 0 is kept in record 3, 1 in 1,
        // 2 in 0 and 3 in 2.
        static constexpr std::int32_t kRecord[4] = {3, 1, 0, 2};
        EXPECT_NEAR(hud->interference[kRecord[first]].level, 0.1f, 1e-6f) << c.health;
        float highest = 0.0f;
        for (int i = 0; i < 120; ++i) {
            hud->interference_step(1.0f / 30.0f);
            for (const auto& r : hud->interference) {
                EXPECT_LE(r.level, c.cap + 1e-6f);
                highest = std::max(highest, r.level);
            }
        }
        // The loop above only proves that no record passes the cap; this shows that the cap is
        // really reached within the 120 steps.
        EXPECT_NEAR(highest, c.cap, 1e-6f) << c.health;
    }
}

// The HUD's damage value, once set, is what the sensor damage reads in place
// of the parts: it brings the flash on undamaged parts, and keeps it off on
// damaged ones.
TEST_F(Instruments, TheHudsDamageValueStandsInForThePartsHealth) {
    hooks.has_player = true;
    struct Case {
        float parts;
        float value;
        bool flashes;
    };
    // A negative value means it is not set, so the fourth case falls back to the damaged parts and
    // flashes. Zero is a set value, the worst one, and flashes even with whole parts.
    for (const Case& c : {Case{1.0f, 0.2f, true}, Case{1.0f, 0.9f, false}, Case{0.1f, 0.9f, false},
                          Case{0.1f, -1.0f, true}, Case{1.0f, 0.0f, true}}) {
        hooks.health = c.parts;
        hud->damage_value = c.value;
        hud->clear_interference();
        for (int i = 0; i < 30; ++i) hud->interference_step(1.0f / 30.0f);
        float highest = 0.0f;
        for (const auto& r : hud->interference) highest = std::max(highest, r.level);
        EXPECT_EQ(highest > 0.0f, c.flashes) << c.parts << " " << c.value;
    }
}

TEST_F(Instruments, AHitHoldsTheRadarJitterThenFallsThreeTenthsASecond) {
    EXPECT_EQ(hud->interference_raise(0.8f, 0, 2.0f), 0);
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.8f);
    // Stops 0.1 s short of the 2 s hold, so that rounding in the summed steps cannot let the fall
    // begin early.
    for (int i = 0; i < 57; ++i) hud->interference_step(1.0f / 30.0f);  // 1.9 s
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.8f);
    EXPECT_FLOAT_EQ(hud->radar.left_line.jitter, 0.8f);
    for (int i = 0; i < 33; ++i) hud->interference_step(1.0f / 30.0f);  // 3.0 s
    // At 3.0 s the hold has been over for 1 s, so 0.3 is gone and 0.5 is left. One step takes
    // 0.01, so the tolerance allows for about two frames.
    EXPECT_NEAR(hud->radar.jitter, 0.8f - 0.3f * 1.0f, 0.02f);
    for (int i = 0; i < 150; ++i) hud->interference_step(1.0f / 30.0f);
    // The remaining 0.5 needs under 2 s of these 5 s. The comparison is exact because the level
    // must stop at 0 and not go below it.
    EXPECT_EQ(hud->radar.jitter, 0.0f);
}

TEST_F(Instruments, ChannelsFourAndFiveAndTheCap) {
    // Channel 4 adds to all the records at once and returns 3, while channel 5 picks one channel
    // at random and returns the one picked.
    EXPECT_EQ(hud->interference_add(0.2f, 4, 0.0f), 3);
    for (const auto& r : hud->interference) EXPECT_FLOAT_EQ(r.level, 0.2f);
    korv3::random_state() = korv3::RandomState{};
    const std::int32_t chosen = korv3::game_rand() & 3;
    korv3::random_state() = korv3::RandomState{};
    EXPECT_EQ(hud->interference_add(0.1f, 5, 0.0f), chosen);
    // The last argument is the cap: record 1 holds at least 0.2 by now, and adding 0.5 would pass
    // 0.3, so it stops there.
    EXPECT_EQ(hud->interference_add_to(0.5f, 1, 0.0f, 0.3f), 1);
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.3f);
    EXPECT_EQ(hud->interference_add_to(0.5f, 1, 0.0f, 0.3f), 1);  // at the cap: no more
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.3f);
    // A channel the HUD does not have changes nothing.
    const auto before = hud->interference[0].level + hud->interference[1].level + hud->interference[2].level +
                        hud->interference[3].level;
    // A channel out of range comes back unchanged as the result, so the return value alone does
    // not tell a caller that anything was added.
    EXPECT_EQ(hud->interference_add(1.0f, 9, 1.0f), 9);
    EXPECT_EQ(hud->interference_raise(1.0f, -1, 1.0f), -1);
    EXPECT_FLOAT_EQ(hud->interference[0].level + hud->interference[1].level + hud->interference[2].level +
                        hud->interference[3].level,
                    before);
}

TEST_F(Instruments, StaticIsDrawnAtMostNineTenths) {
    hud->set_active(1);
    hud->interference[1].level = 1.5f;
    // The hold keeps the level from falling during both steps, so the second drawing is exactly
    // 0.5 and not a frame's decay less.
    hud->interference[1].hold = 5.0f;
    hooks.noise.clear();
    hud->interference_step(1.0f / 30.0f);
    ASSERT_FALSE(hooks.noise.empty());
    // The limit applies to the drawing, which receives 0.9 for a level of 1.5; a level below the
    // limit is passed on unchanged, as the second half shows.
    EXPECT_FLOAT_EQ(hooks.noise[0], 0.9f);
    hud->interference[1].level = 0.5f;
    hooks.noise.clear();
    hud->interference_step(1.0f / 30.0f);
    ASSERT_FALSE(hooks.noise.empty());
    EXPECT_FLOAT_EQ(hooks.noise[0], 0.5f);
}

}  // namespace
