// The entities' shadow pass over invented mechs: which entities get a shadow,
// its size and caster, how strong and how grey it is, and when it goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/model_shadows.h"
#include "korv3/mech/vehicle_record.h"
#include "platform/clock.h"

namespace {

std::map<std::uint32_t, void*> g_shadow_objects;

// Three mechs in a row along x, the player's at the origin; the sensors list
// them with a handle that names nothing between.
class EntityShadows : public ::testing::Test {
protected:
    void SetUp() override {
        qcls::scene_reset();
        kept_link_ = korv3::game_link();
        kept_env_ = korv3::command_target_env();
        kept_refs_ = korv3::mech_player_refs();
        korv3::game_link().object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
            const auto found = g_shadow_objects.find(h);
            return found != g_shadow_objects.end() ? found->second : nullptr;
        };
        g_shadow_objects = {{kPlayer, &player_}, {kNear, &near_}, {kFar, &far_}};
        for (korv3::VehicleRecord* m : {&player_, &near_, &far_}) {
            m->root = qcls::object3d_create();
            korv3::mech_set_add(m);
        }
        place(player_, 0.0f);
        korv3::command_target_env().sensor_entities = &sensors_;
        korv3::mech_player_refs().mech = &player_;
        sun_.direction[0] = 0.5f;
        sun_.direction[1] = -1.0f;
        sun_.factors[0] = 0.5f;
        sun_.factors[1] = 1.0f;
        sun_.factors[2] = 0.5f;
    }
    void TearDown() override {
        korv3::reset_entity_shadows();
        for (korv3::VehicleRecord* m : {&player_, &near_, &far_}) {
            korv3::mech_set_remove(m);
            m->root = nullptr;
        }
        korv3::mech_player_refs() = kept_refs_;
        korv3::command_target_env() = kept_env_;
        korv3::game_link() = kept_link_;
        qcls::scene_reset();
    }
    static void place(korv3::VehicleRecord& m, float x) {
        qcls::object3d_set_translate(m.root, x, 0.0f, 0.0f);
    }
    static qmod::Shadow* shadow_of(const korv3::VehicleRecord& m) {
        korv3::ModelShadow* s = korv3::model_shadow(korv3::entity_shadow_of(&m));
        return s != nullptr ? s->shadow : nullptr;
    }

    static constexpr std::uint32_t kPlayer = 0x100001, kNear = 0x100002, kFar = 0x100003;
    korv3::VehicleRecord player_, near_, far_;
    std::vector<std::uint32_t> sensors_ = {kPlayer, 0x100009, kNear, kFar};
    korv3::ShadowSun sun_;

private:
    korv3::EngineLink kept_link_;
    korv3::CommandTargetEnv kept_env_;
    korv3::MechPlayerRefs kept_refs_;
};

// Full strength up to a squared distance of 2500, none from 10000 on.
TEST_F(EntityShadows, ThePlayersMechAndThoseNearItCastAShadowOfTheirSize) {
    place(near_, 50.0f);  // d2 2500
    place(far_, 100.0f);  // d2 10000
    korv3::update_entity_shadows(&sun_, nullptr);

    qmod::Shadow* own = shadow_of(player_);
    qmod::Shadow* near = shadow_of(near_);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(shadow_of(far_), nullptr) << "no strength, no shadow";
    EXPECT_EQ(own->pixels.size(), 64u * 64u);
    EXPECT_EQ(near->pixels.size(), 32u * 32u);
    EXPECT_EQ(own->caster, player_.root);
    EXPECT_EQ(near->caster, near_.root);
    EXPECT_EQ(own->active, 1);
    // Both at full strength: the same grey.
    const auto grey = korv3::entity_shadow_shade(1.0f, 1.0f, sun_);
    const std::uint16_t colour = qvid::pack_rgb16(
        static_cast<std::uint32_t>(grey), static_cast<std::uint32_t>(grey), static_cast<std::uint32_t>(grey));
    EXPECT_EQ(own->colour, colour);
    EXPECT_EQ(near->colour, colour);

    // The same shadows the next frame.
    const std::int32_t kept = korv3::entity_shadow_of(&near_);
    korv3::update_entity_shadows(&sun_, nullptr);
    EXPECT_EQ(korv3::entity_shadow_of(&near_), kept);

    // Moved off to 10000: its shadow goes.
    place(near_, 100.0f);
    korv3::update_entity_shadows(&sun_, nullptr);
    EXPECT_EQ(korv3::entity_shadow_of(&near_), 0);
    EXPECT_EQ(korv3::model_shadow(kept), nullptr) << "the released shadow names nothing";
    EXPECT_NE(shadow_of(player_), nullptr);
}

TEST_F(EntityShadows, NoSunOrNoPlayersMechCastsNothingButThePlayersOwn) {
    place(near_, 10.0f);
    korv3::update_entity_shadows(nullptr, nullptr);
    EXPECT_EQ(korv3::entity_shadow_of(&player_), 0) << "no sun record";
    EXPECT_EQ(korv3::entity_shadow_of(&near_), 0);

    korv3::update_entity_shadows(&sun_, nullptr);
    ASSERT_NE(korv3::entity_shadow_of(&near_), 0);
    // Without the player's mech nothing measures the others: they lose theirs.
    korv3::mech_player_refs().mech = nullptr;
    korv3::update_entity_shadows(&sun_, nullptr);
    EXPECT_EQ(korv3::entity_shadow_of(&near_), 0);
}

// Between 2500 and 10000 the shadow fades, and the ground's light factor
// greys it: the colour follows the shade of that strength and factor.
TEST_F(EntityShadows, AFartherEntityAndBrighterGroundGiveALighterShadow) {
    place(near_, 75.0f);  // d2 5625: strength (10000 - 5625) / 7500
    korv3::update_entity_shadows(&sun_, [](const float*) { return 2.0f; });
    const std::int32_t t = korv3::entity_shadow_shade((10000.0f - 5625.0f) / 7500.0f, 2.0f, sun_);
    ASSERT_NE(shadow_of(near_), nullptr);
    EXPECT_EQ(shadow_of(near_)->colour,
              qvid::pack_rgb16(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t),
                               static_cast<std::uint32_t>(t)));
}

class StillClock : public platform::Clock {
public:
    std::uint64_t ticks_ms() override { return 0; }
    void delay(std::uint32_t) override {}
    std::uint64_t ticks_ns() override { return 0; }
};

// The facade's slot runs the pass only while the view's draw switch is on and
// the mission's world gives a sun record; without one it says so once.
TEST_F(EntityShadows, TheFacadesPassNeedsTheDrawSwitchAndASunRecord) {
    StillClock clock;
    korv3::Platform record;
    record.clock = &clock;
    korv3::GameEngine engine(record, "");
    const korv3::EngineLink wired = korv3::game_link();
    korv3::game_link().object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        const auto found = g_shadow_objects.find(h);
        return found != g_shadow_objects.end() ? found->second : nullptr;
    };
    place(near_, 10.0f);
    const std::int32_t kept_switch = engine.view_draw_switch();

    engine.set_view_draw_switch(1);
    testing::internal::CaptureStderr();
    engine.draw_entity_shadows();
    engine.draw_entity_shadows();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(korv3::entity_shadow_of(&player_), 0) << "no sun record";
    const std::string line =
        "kv3: entity shadows: the mission's world has no sun record; no entity casts one\n";
    EXPECT_EQ(told, line) << "once, however many frames";

    engine.shadow_sun = [this] { return static_cast<const korv3::ShadowSun*>(&sun_); };
    engine.set_view_draw_switch(0);
    engine.draw_entity_shadows();
    EXPECT_EQ(korv3::entity_shadow_of(&player_), 0) << "the draw switch is off";
    engine.set_view_draw_switch(1);
    engine.draw_entity_shadows();
    EXPECT_NE(korv3::entity_shadow_of(&player_), 0);
    EXPECT_NE(korv3::entity_shadow_of(&near_), 0);

    engine.set_view_draw_switch(kept_switch);
    korv3::reset_entity_shadows();
    korv3::game_link() = wired;
}

// t = clamp(trunc(s (1 - q) -255 + 255.5), 0, 255) with a = m f0, b = m f1,
// c = f2 and q = a / (a - b c) (1 for a zero denominator; 0 when a is 0).
TEST(EntityShadowShade, TheGreyFollowsTheStrengthTheGroundAndTheSun) {
    struct Case {
        float strength, ground, f0, f1, f2;
        std::int32_t grey;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0},     // a = 0: q = 0, full dark
        {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 255},   // no strength: white
        {0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 128},   // half: trunc(128.0)
        {1.0f, 1.0f, 0.5f, 1.0f, 0.5f, 128},   // a - b c = 0: denominator 1, q = 0.5
        {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 255},   // q = 1 / 0.5 = 2: clamped to 255
        {1.0f, 2.0f, 0.5f, 0.5f, 1.0f, 255},   // a = 1, b = 1, c = 1: denominator 0, q = 1
        {1.0f, 1.0f, -1.0f, 1.0f, 1.0f, 128},  // q = -1 / -2 = 0.5
        {1.0f, 1.0f, 1.0f, 1.0f, -1.0f, 128},  // q = 1 / 2
    };
    for (const Case& c : cases) {
        korv3::ShadowSun sun;
        sun.factors[0] = c.f0;
        sun.factors[1] = c.f1;
        sun.factors[2] = c.f2;
        EXPECT_EQ(korv3::entity_shadow_shade(c.strength, c.ground, sun), c.grey)
            << c.strength << " " << c.ground << " " << c.f0 << " " << c.f1 << " " << c.f2;
    }
}

}  // namespace
