// The reticle's aim and lock, the target display's range text, the MFD and
// zoom window, the damage view and the HUD's interference, as case tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/hud/hud.h"
#include "korv3/hud/program_hud_hooks.h"
#include "korv3/hud/tests/hud_test_hosts.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/fix_switches.h"
#include "upgrades/switches/switches.h"

namespace {

struct Thing {
    int unused = 0;
};

class InstrumentHooks : public hud_test::Hooks {
public:
    std::int32_t screen_width() override { return width; }
    std::int32_t screen_height() override { return height; }
    korv3::HudRect screen_rect() override { return {0, 0, width, height}; }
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
    bool holds_target(korv3::TargetHolder* h) override { return *h != nullptr; }
    korv3::ai::Contact* held_entity(korv3::TargetHolder* h) override { return *h; }
    korv3::VehicleRecord* vehicle_record_of(korv3::ai::Contact*) override {
        return has_record ? reinterpret_cast<korv3::VehicleRecord*>(&record) : nullptr;
    }
    std::int32_t mech_index(korv3::VehicleRecord*) override { return index; }
    float target_range(korv3::ai::Contact*) override { return distance; }
    std::int32_t vehicle_value_b(korv3::VehicleRecord*) override { return value_b; }
    bool mech_sound_playing(std::int32_t) override { return false; }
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
    void project_point(const float* p, float* out) override {
        out[0] = out[1] = 0.0f;
        out[2] = p[2] == 1.0f ? 0.0f : -1.0f / p[2];
    }
    std::int32_t segment_hits(std::int32_t, const float* from, const float* to,
                              std::uint8_t* buffer) override {
        buffer[0] = 0;
        if (std::min(from[2], to[2]) > wall) return 0;
        buffer[0] = 1;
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
    float part_health(korv3::VehicleRecord*, std::int32_t, std::int32_t) override { return health; }
    bool option_flag_a() override { return flag_a; }
    void draw_noise(const korv3::HudRect*, float level, std::uint16_t, std::uint16_t,
                    std::uint16_t) override {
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
    void vehicle_position(korv3::VehicleRecord*, float* out) override { entity_position(nullptr, out); }
    float entity_height(korv3::ai::Contact*) override { return target_height; }
    std::uint32_t edges = 0;
    float mark_at[2] = {50.0f, 50.0f};
    float target_height = 10.0f;

    std::int32_t width = 640;
    std::int32_t height = 480;
    korv3::HudRect view{0, 0, 640, 480};
    Thing groups, record, contact, aimed;
    korv3::TargetHolder holder = reinterpret_cast<korv3::ai::Contact*>(&contact);
    float range = 500.0f;
    bool needs_lock = true;
    bool has_record = true;
    std::int32_t index = 1;
    float distance = 300.0f;
    std::int32_t value_b = 0;
    std::vector<std::string> sounds;
    std::uint8_t record_byte = 0;
    float wall = -900.0f;
    bool has_player = false;
    float health = 1.0f;
    bool flag_a = false;
    std::vector<float> noise;
};

class Instruments : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::fix_switches().fill(1);
        hud = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
        hud->target.holder = &hooks.holder;
        hooks.sounds.clear();
    }
    void TearDown() override {
        korv3::fix_switches().fill(1);
        korv3::switches() = korv3::Switches{};
        korv3::options_block().half_size = 0;
    }
    // One frame of the lock: the update, then the timers.
    void frame(bool on_target, float dt = 0.125f) {
        hud->reticle.apply(on_target);
        hud->reticle.advance(dt);
    }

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
    const Case cases[] = {
        {1.0f, 1.0f, 1280, 720}, {-1.0f, -1.0f, 0, 0}, {0.0f, 0.0f, 640, 360}, {0.5f, -0.25f, 960, 270}};
    for (const Case& c : cases) {
        hud->reticle.aim(c.a, c.b);
        EXPECT_EQ(hud->reticle.x(), c.x) << c.a;
        EXPECT_EQ(hud->reticle.y(), c.y) << c.b;
    }
}

TEST_F(Instruments, SmallFixesLetTheAimRayReachTheGroupRange) {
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
        hud->reticle.drop_lock();
        hud->reticle.lock_countdown = 0.0f;
        hooks.index = c.mech_index;
        std::vector<std::int32_t> states;
        for (bool on : c.on_target) {
            frame(on);
            states.push_back(hud->reticle.lock_state);
        }
        EXPECT_EQ(states, c.states) << c.name;
    }
}

TEST_F(Instruments, LockedHoldsThreeAndAHalfSecondsThenTurnsLost) {
    hud->reticle.lock_state = korv3::HudReticle::kWaiting;
    hud->reticle.lock_countdown = 0.0f;
    frame(true);
    ASSERT_EQ(hud->reticle.lock_state, korv3::HudReticle::kLocked);
    EXPECT_EQ(hooks.record_byte, 1);
    EXPECT_EQ(hud->reticle.picture_state, korv3::HudReticle::kOn);
    float held = 0.0f;
    while (hud->reticle.lock_state == korv3::HudReticle::kLocked && held < 10.0f) {
        frame(false);
        held += 0.125f;
    }
    EXPECT_FLOAT_EQ(held, 3.5f);
    EXPECT_EQ(hud->reticle.lock_state, korv3::HudReticle::kLost);
    EXPECT_EQ(hud->reticle.picture_state, korv3::HudReticle::kOff);
    EXPECT_EQ(hooks.record_byte, 0);
}

TEST_F(Instruments, OverrideKeepsTheForcedPictureWhileTheSoundsPlay) {
    host.add_picture("ret_on", 8, 8);
    host.add_picture("ret_off", 8, 8);
    auto layer = std::make_unique<korv3::Hud>(reinterpret_cast<korv3::VehicleRecord*>(&vehicle));
    layer->target.holder = &hooks.holder;
    korv3::HudReticle& r = layer->reticle;
    r.override_flag = 1;
    r.use_picture(r.forced);
    hooks.sounds.clear();
    r.apply(true);  // acquiring: the lock sound starts
    EXPECT_EQ(r.lock_state, korv3::HudReticle::kAcquiring);
    EXPECT_NE(std::find(hooks.sounds.begin(), hooks.sounds.end(), "start 12"), hooks.sounds.end());
    r.lock_state = korv3::HudReticle::kLost;
    hooks.distance = 900.0f;
    r.aim_distance = 900.0f;
    r.apply(false);  // out of range: the cant state, the picture unchanged
    EXPECT_EQ(r.picture_state, korv3::HudReticle::kCant);
    EXPECT_EQ(r.picture, r.forced);
    EXPECT_EQ(host.name_of(r.picture), "ret_on");
}

// ---- Target display.

TEST(HudTargetRange, TextTable) {
    struct Case {
        float metres;
        bool general_fix;
        const char* text;
    };
    const Case cases[] = {{1000.0f, true, " (1000m)"}, {1000.4f, true, " (1.00km)"},
                          {1000.4f, false, "1.00km"},  {12.2f, true, " (13m)"},
                          {0.0f, true, " (0m)"},       {2345.0f, true, " (2.35km)"},
                          {999.9f, false, " (1000m)"}};
    for (const Case& c : cases) {
        korv3::fix_switches()[1] = c.general_fix ? 1 : 0;
        EXPECT_EQ(korv3::hud_target_range_text(c.metres), c.text) << c.metres;
    }
    korv3::fix_switches()[1] = 1;
}

TEST_F(Instruments, EdgeArrowsTable) {
    struct Case {
        const char* name;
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
    hud->target.target_changed(1);
    EXPECT_FLOAT_EQ(hud->target.flash, 0.3f);
    std::vector<float> heights;
    for (int i = 0; i < 5; ++i) {
        hud->target.update_marks(0.1f);
        heights.push_back(hud->target.pick_triangle.size / 1.154701f);
    }
    EXPECT_NEAR(heights[0], 10.0f + 480.0f, 0.01f);  // one screen height larger
    EXPECT_NEAR(heights[1], 10.0f + 320.0f, 0.01f);
    EXPECT_NEAR(heights[2], 10.0f + 160.0f, 0.01f);
    EXPECT_NEAR(heights[3], 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(heights[4], 10.0f);
}

TEST_F(Instruments, ACircularZoomWindowCutsTheTriangleAtTheCircle) {
    korv3::HudZoomWindow& zoom = hud->reticle.zoom;
    zoom.show(-1.0f);
    zoom.circular = 1;
    zoom.rect = qtwod::Rect{0, 0, 100, 100};
    hooks.target_height = 120.0f;  // its sides pass 40 px from the centre of a circle of 50
    hud->target.update_marks(0.1f);
    // B -> C at y 89 (the corners truncated): the chord of half length sqrt(50^2 - 39^2).
    const qtwod::Line2D& base = hud->target.brackets[1];
    ASSERT_EQ(base.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(base.y(), 89);
    EXPECT_NEAR(base.x(), 50 - 31, 1);
    EXPECT_NEAR(base.end_x, 50 + 31, 1);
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
        std::int32_t light_x, text_x;
    };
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
    EXPECT_EQ(frames, 7);  // 4.8 a second: about 0.21 s
    zoom.toggle();
    EXPECT_EQ(zoom.locked, 0);
    frames = 0;
    while (zoom.open > 0.0f && frames < 100) {
        zoom.tick(1.0f / 30.0f);
        ++frames;
    }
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
    EXPECT_EQ(modes, (std::vector<std::int32_t>{1, 2, 3, 1}));
    korv3::options_block().half_size = 1;
    for (int i = 0; i < 3; ++i) {
        mfd.next_mode();
        EXPECT_EQ(mfd.mode, 3);
    }
}

TEST(HudDamage, PartPicturesByHealth) {
    struct Case {
        float health;
        std::int32_t picture;
    };
    const Case cases[] = {{1.0f, 0}, {0.99f, 1}, {0.71f, 1}, {0.7f, 2}, {0.41f, 2},
                          {0.4f, 3}, {0.2f, 3},  {0.0f, 4},  {-0.5f, 4}};
    for (const Case& c : cases) EXPECT_EQ(korv3::hud_damage_picture(c.health), c.picture) << c.health;
}

TEST(HudDamage, MirrorFlagChoosesTheSideOfSlotOne) {
    hud_test::Host host;
    korv3::HudDamageView plain(100, 200, 0);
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
    hooks.health = 0.5f;
    hud->mfd.refresh();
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
    EXPECT_EQ(hud->mfd.damage.shown[1], 3);
}

// ---- Interference.

TEST_F(Instruments, SensorDamageAddsNothingAboveFourTenthsOrWithTheOption) {
    hooks.has_player = true;
    struct Case {
        float health;
        bool flag;
    };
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
    for (const Case& c : {Case{0.3f, 0.125f}, Case{0.1f, 0.75f}}) {
        hooks.health = c.health;
        hud->clear_interference();
        korv3::random_state() = korv3::RandomState{};
        const std::int32_t first = korv3::game_rand() & 3;
        korv3::random_state() = korv3::RandomState{};
        hud->interference_step(1.0f / 30.0f);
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
        EXPECT_NEAR(highest, c.cap, 1e-6f) << c.health;
    }
}

TEST_F(Instruments, AHitHoldsTheRadarJitterThenFallsThreeTenthsASecond) {
    EXPECT_EQ(hud->interference_raise(0.8f, 0, 2.0f), 0);
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.8f);
    for (int i = 0; i < 57; ++i) hud->interference_step(1.0f / 30.0f);  // 1.9 s
    EXPECT_FLOAT_EQ(hud->radar.jitter, 0.8f);
    EXPECT_FLOAT_EQ(hud->radar.left_line.jitter, 0.8f);
    for (int i = 0; i < 33; ++i) hud->interference_step(1.0f / 30.0f);  // 3.0 s
    EXPECT_NEAR(hud->radar.jitter, 0.8f - 0.3f * 1.0f, 0.02f);
    for (int i = 0; i < 150; ++i) hud->interference_step(1.0f / 30.0f);
    EXPECT_EQ(hud->radar.jitter, 0.0f);
}

TEST_F(Instruments, ChannelsFourAndFiveAndTheCap) {
    EXPECT_EQ(hud->interference_add(0.2f, 4, 0.0f), 3);
    for (const auto& r : hud->interference) EXPECT_FLOAT_EQ(r.level, 0.2f);
    korv3::random_state() = korv3::RandomState{};
    const std::int32_t chosen = korv3::game_rand() & 3;
    korv3::random_state() = korv3::RandomState{};
    EXPECT_EQ(hud->interference_add(0.1f, 5, 0.0f), chosen);
    EXPECT_EQ(hud->interference_add_to(0.5f, 1, 0.0f, 0.3f), 1);
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.3f);
    EXPECT_EQ(hud->interference_add_to(0.5f, 1, 0.0f, 0.3f), 1);  // at the cap: no more
    EXPECT_FLOAT_EQ(hud->interference[1].level, 0.3f);
    // A channel the HUD does not have changes nothing.
    const auto before = hud->interference[0].level + hud->interference[1].level + hud->interference[2].level +
                        hud->interference[3].level;
    EXPECT_EQ(hud->interference_add(1.0f, 9, 1.0f), 9);
    EXPECT_EQ(hud->interference_raise(1.0f, -1, 1.0f), -1);
    EXPECT_FLOAT_EQ(hud->interference[0].level + hud->interference[1].level + hud->interference[2].level +
                        hud->interference[3].level,
                    before);
}

TEST_F(Instruments, StaticIsDrawnAtMostNineTenths) {
    hud->set_active(1);
    hud->interference[1].level = 1.5f;
    hud->interference[1].hold = 5.0f;
    hooks.noise.clear();
    hud->interference_step(1.0f / 30.0f);
    ASSERT_FALSE(hooks.noise.empty());
    EXPECT_FLOAT_EQ(hooks.noise[0], 0.9f);
    hud->interference[1].level = 0.5f;
    hooks.noise.clear();
    hud->interference_step(1.0f / 30.0f);
    ASSERT_FALSE(hooks.noise.empty());
    EXPECT_FLOAT_EQ(hooks.noise[0], 0.5f);
}

}  // namespace
