// Turrets over a synthetic scene: building from a definition tree, the tick
// gate, aiming within yaw limits, bursts with two firepoints, and death.

#include "korv3/turret/turret.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "draxel/qreader/text_form.h"
#include "draxel/switches/switches.h"
#include "korv3/turret/tests/turret_fixture.h"
#include "testing/testing.h"

namespace {

using korv3::tur::Turret;
using korv3::tur::YawKind;
using namespace turret_test;

// A type block for the "post" turrets: four parts, a cannon firing bursts.
qrdr::Node post_block(std::initializer_list<qrdr::Node> extra = {}) {
    std::vector<qrdr::Node> items{
        T("PARTS"),
        L({T("base"), T("barrel"), T("fpnt_a"), T("fpnt_b")}),
        T("WEAPON"),
        L({T("NAME"), L({T("cannon")}), T("FIRE_LIMITS"), L({F(2.0f), F(3.0f)}), T("FIRE_RATE"), F(0.5f),
           T("DETECTION_RANGE"), F(500.0f)}),
    };
    items.insert(items.end(), extra.begin(), extra.end());
    return qrdr::make_list_node(items);
}

qrdr::Node* definition(qrdr::Node block, const char* type = "post") {
    return root(L({T("GENERIC_DESTROY_ANIM"), L({T("boom")}), T("TURRET"), L({T(type), block})}));
}

class Turrets : public ::testing::Test {
protected:
    Scene scene;
    korv3::Switches saved = korv3::switches();

    void SetUp() override {
        korv3::tur::set_turret_hooks(&scene);
        korv3::switches().fixes = 1;
        korv3::switches().small_fixes = 1;
        korv3::switches().fixed_clock = 1;
        korv3::switches().rate_fixes = 1;
    }
    void TearDown() override {
        for (Turret* t : korv3::tur::turret_list()) scene.free_turret(t);
        korv3::tur::turret_list().clear();
        korv3::tur::release_turret_build();
        qrdr::free_node(scene.definition);
        korv3::tur::set_turret_hooks(nullptr);
        korv3::switches() = saved;
    }
    std::vector<Turret*>& build(qrdr::Node block) {
        scene.definition = definition(block);
        EXPECT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
        return korv3::tur::turret_list();
    }
    // Runs every turret's update for frames [from, to).
    void run(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t f = from; f < to; ++f) {
            scene.frame = f;
            scene.time = static_cast<float>(f) / 30.0f;
            for (Turret* t : korv3::tur::turret_list()) Turret::update(t);
        }
    }
};

TEST_F(Turrets, OneTurretPerPrefixedNodeWithAnActiveHealthyPart) {
    scene.anim("boom");
    scene.add_turret("post_1");
    scene.add_turret("post_2", 10);
    const std::uint32_t off = scene.add_turret("post_3", 20);
    scene.at(scene.child(off, "healthy"))->flags = 0;
    scene.add_turret("tower_1", 30);
    auto& list = build(post_block());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->serial, 0);
    EXPECT_EQ(list[1]->serial, 1);
    EXPECT_EQ(list[0]->parts_kind, 2);
    EXPECT_NE(list[0]->firepoint[1], 0u);
    EXPECT_EQ(list[0]->alive, 1);
    EXPECT_EQ(list[0]->destroy_anim, scene.anim_by_name("boom"));
    EXPECT_EQ(scene.hit_callbacks.size(), 2u);
    // No bounds: 1.15 × max(8, 4).
    EXPECT_FLOAT_EQ(list[0]->height, 9.2f);
    EXPECT_FLOAT_EQ(list[0]->burst_length, 2.0f);
    EXPECT_FLOAT_EQ(list[0]->burst_pause, 3.0f);
    EXPECT_FLOAT_EQ(list[0]->fire_rate, 0.5f);
    EXPECT_TRUE(scene.reports.empty());
}

// Definition files in their text form, each read the way the game reads a loose
// file and built over one "post" turret; they are also the seed corpus of the
// definition readers' fuzz target.
TEST_F(Turrets, TextDefinitionsBuildAndSeedTheFuzzTarget) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t turrets;
        std::int32_t parts_kind;
        float fire_rate;
    };
    const std::string weapon =
        "WEAPON (NAME (cannon) FIRE_LIMITS (2.0 3.0) FIRE_RATE 0.5 DETECTION_RANGE 500.0)";
    const Case cases[] = {
        {"two-firepoints",
         "GENERIC_DESTROY_ANIM (boom)\nTURRET (post (PARTS (base barrel fpnt_a fpnt_b) " + weapon + "))\n", 1,
         2, 0.5f},
        {"one-firepoint-keys",
         "; a comment line\nTURRET (post (PARTS (base barrel fpnt_a) " + weapon +
             " HEALTH 4 YAW (-45.0 45.0) TURRET_HEIGHT 3.5 IS_IDLE 1))\n",
         1, 1, 0.5f},
        // Another type's block: the post node is no turret of this file.
        {"other-type", "TURRET (tower (PARTS (barrel fpnt_a) " + weapon + "))\n", 0, 0, 0.0f},
        {"empty", "", 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        korv3::tur::set_turret_hooks(&s);
        s.anim("boom");
        s.add_turret("post_1");
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::rewind(f);
        qrdr::text_directive_nesting() = 0;
        s.definition = qrdr::read_text_file(f);
        std::fclose(f);
        ASSERT_NE(s.definition, nullptr);
        ASSERT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
        auto& list = korv3::tur::turret_list();
        ASSERT_EQ(list.size(), c.turrets);
        if (c.turrets != 0) {
            EXPECT_EQ(list[0]->parts_kind, c.parts_kind);
            EXPECT_FLOAT_EQ(list[0]->fire_rate, c.fire_rate);
            EXPECT_FLOAT_EQ(list[0]->burst_length, 2.0f);
        }
        for (Turret* t : list) s.free_turret(t);
        list.clear();
        korv3::tur::release_turret_build();
        qrdr::free_node(s.definition);
        kv3test::save_seed("fuzz_turret_vehicle_defs", std::string("turrets-") + c.name, c.text);
    }
    korv3::tur::set_turret_hooks(&scene);
}

TEST_F(Turrets, PartsByCount) {
    struct Case {
        std::vector<const char*> names;
        std::int32_t kind;
        bool yaw_part, gun;
    };
    const Case cases[] = {
        {{"barrel", "fpnt_a"}, 1, false, true},
        {{"base", "barrel", "fpnt_a"}, 1, true, true},
        {{"base", "barrel", "fpnt_a", "fpnt_b"}, 2, true, true},
        {{"barrel"}, 0, false, false},
        {{"base", "barrel", "fpnt_a", "fpnt_b", "fpnt_a"}, 0, false, false},
    };
    for (const Case& c : cases) {
        Scene s;
        korv3::tur::set_turret_hooks(&s);
        s.anim("boom");
        s.add_turret("post_1");
        std::vector<qrdr::Node> names;
        for (const char* n : c.names) names.push_back(T(n));
        s.definition = definition(L({T("PARTS"), qrdr::make_list_node(names)}));
        ASSERT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
        Turret* t = korv3::tur::turret_list().back();
        EXPECT_EQ(t->parts_kind, c.kind) << c.names.size();
        EXPECT_EQ(t->yaw_part != 0, c.yaw_part) << c.names.size();
        EXPECT_EQ(t->gun != 0, c.gun) << c.names.size();
        // Without parts it still gets a hit callback and its destroy animation.
        EXPECT_EQ(s.hit_callbacks.size(), 1u);
        EXPECT_NE(t->destroy_anim, 0u);
        s.free_turret(t);
        korv3::tur::turret_list().clear();
        korv3::tur::release_turret_build();
    }
    korv3::tur::set_turret_hooks(&scene);
}

TEST_F(Turrets, KeysTakenRawOrConverted) {
    scene.anim("boom");
    scene.add_turret("post_1");
    const std::uint32_t glow = scene.add("glow", 2);
    (void)glow;
    auto& list = build(post_block({T("EFFECT"), L({T("glow"), I(3)}), T("HEALTH"), I(4), T("TURRET_HEIGHT"),
                                   F(3.5f), T("IS_IDLE"), I(1)}));
    ASSERT_EQ(list.size(), 1u);
    Turret* t = list[0];
    // The time's bit pattern read as a float.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t->effect_time), 3u);
    EXPECT_FLOAT_EQ(t->damage_factor, 0.25f);
    EXPECT_FLOAT_EQ(t->height, 3.5f);
    EXPECT_EQ(t->idle, 1);
    EXPECT_NE(t->effect_node, 0u);
    EXPECT_EQ(scene.at(t->effect_node)->flags & kActive, 0u);
}

TEST_F(Turrets, ReportsAndTheirLines) {
    EXPECT_FALSE(korv3::tur::build_turrets("missing.qrd", 0));
    ASSERT_EQ(scene.reports.size(), 1u);
    EXPECT_EQ(scene.reports[0], "kv3: report 0x200 turret:1159 Failed to read missing.qrd\n");
    scene.reports.clear();
    scene.add_turret("post_1");
    scene.definition = root(L({T("TURRET"), L({T("post"), post_block()})}));
    ASSERT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
    ASSERT_EQ(scene.reports.size(), 1u);
    EXPECT_EQ(scene.reports[0], "kv3: report 0x200 turret:550 No destroy animation for (post_1)\n");
    EXPECT_TRUE(scene.hit_callbacks.empty());
    EXPECT_EQ(korv3::tur::turret_report_line(545, "Failed to install weapons callback for (%s)", nullptr),
              "kv3: report 0x200 turret:545 Failed to install weapons callback for (?)\n");
    const std::string long_text(400, 'x');
    EXPECT_EQ(korv3::tur::turret_report_line(1, "%s", long_text.c_str()),
              "kv3: report 0x200 turret:1 " + std::string(255, 'x') + "\n");
}

TEST_F(Turrets, SerialsRestartWithEachMissionOnlyUnderTheFixes) {
    for (const std::uint8_t fixes : {1, 0}) {
        Scene s;
        korv3::tur::set_turret_hooks(&s);
        korv3::switches().fixes = fixes;
        korv3::tur::turret_counter() = 5;
        s.add_turret("post_1");
        s.anim("boom");
        s.definition = definition(post_block());
        ASSERT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
        Turret* t = korv3::tur::turret_list().back();
        EXPECT_EQ(t->serial, fixes != 0 ? 0 : 5) << int(fixes);
        s.free_turret(t);
        korv3::tur::turret_list().clear();
        korv3::tur::release_turret_build();
    }
    korv3::tur::set_turret_hooks(&scene);
}

TEST(TurretAimLimits, KindBySpan) {
    struct Case {
        float lo, hi;  // degrees
        YawKind kind;
    };
    const Case cases[] = {
        {-360, 360, YawKind::kFull}, {0, 0, YawKind::kFixed},  {-45, 45, YawKind::kNarrow},
        {0, 270, YawKind::kWide},    {0, 180, YawKind::kWide}, {10, 10.05f, YawKind::kFixed},
    };
    for (const Case& c : cases) {
        Turret::AimLimits l;
        Turret::set_aim_limits(&l, -1.570796f, 1.570796f, static_cast<float>(c.lo * 0.01745329251994),
                               static_cast<float>(c.hi * 0.01745329251994));
        EXPECT_EQ(l.kind, c.kind) << c.lo << " " << c.hi;
    }
}

TEST(TurretLift, DirectionCases) {
    float flat[3] = {3, 0, 4};
    Turret::lift_direction(flat, 0.6f);
    EXPECT_FLOAT_EQ(flat[1], 0.6f);
    EXPECT_NEAR(std::hypot(flat[0], flat[2]), 0.8f, 0.05f);
    float up[3] = {0, 1, 0};
    Turret::lift_direction(up, 0.0f);
    EXPECT_EQ(up[0], 0.0f);
    EXPECT_EQ(up[1], 0.0f);
    EXPECT_EQ(up[2], 1.0f);
    // The approximate root is never zero.
    EXPECT_NE(korv3::tur::approx_sqrt(0.0f), 0.0f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(korv3::tur::approx_sqrt(4.0f)), (0x40800000u >> 1) + 0x1FC00000u);
}

// YAW 0 0 holds the heading: a target straight ahead (−z) is accepted, one a
// little aside only within the 1e-5 tolerance.
TEST_F(Turrets, FixedYawAcceptsOnlyWithinTheTolerance) {
    struct Case {
        float x;
        bool accepted;
    };
    // Target 50 ahead: (x / 50)² against 1e-5 (x = 0.158 is the edge).
    const Case cases[] = {{0.0f, true}, {0.1f, true}, {0.2f, false}, {25.0f, false}};
    scene.anim("boom");
    scene.add_turret("post_1");
    auto& list = build(post_block({T("LIMITS"), L({T("YAW"), L({I(0), I(0)})})}));
    Turret* t = list[0];
    ASSERT_EQ(t->limits.kind, YawKind::kFixed);
    for (const Case& c : cases) {
        t->aim[0] = t->aim[1] = t->aim[2] = 0;
        // The gun sits 2 above the node; aim level with it.
        scene.target_position[0] = c.x;
        scene.target_position[1] = 2;
        scene.target_position[2] = -50;
        EXPECT_EQ(Turret::aim_at(t, kPlayer), c.accepted) << c.x;
        if (!c.accepted) {
            EXPECT_EQ(t->on_target, 0);
        }
    }
}

TEST_F(Turrets, FullCircleNeverRejectsAHeading) {
    scene.anim("boom");
    scene.add_turret("post_1");
    Turret* t = build(post_block())[0];
    for (const float angle : {0.0f, 1.0f, 2.5f, 3.14f, -2.0f}) {
        t->aim[0] = t->aim[1] = t->aim[2] = 0;
        scene.target_position[0] = 50 * std::sin(angle);
        scene.target_position[1] = 2;
        scene.target_position[2] = -50 * std::cos(angle);
        EXPECT_TRUE(Turret::aim_at(t, kPlayer)) << angle;
    }
}

// The scan that one search in n skips: with three turrets the third search
// of a round finds no target it has not already got; a mission's only turret
// scans on every search (it once skipped them all and never found one).
TEST_F(Turrets, OneSearchInNSkipsTheScanButALoneTurretAlwaysScans) {
    korv3::ai::Candidate player;
    player.entity = kPlayer;
    struct Case {
        std::vector<const char*> names;
        std::vector<bool> found;  // on frames 0, 1, 2, ... for the first turret's searches
    };
    const Case cases[] = {{{"post_1"}, {true}}, {{"post_1", "post_2", "post_3"}, {true, true, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.size());
        Scene s;
        korv3::tur::set_turret_hooks(&s);
        s.anim("boom");
        for (const char* n : c.names) s.add_turret(n);
        s.definition = definition(post_block());
        ASSERT_TRUE(korv3::tur::build_turrets("aiTurrets.qrd", 0));
        auto& list = korv3::tur::turret_list();
        ASSERT_EQ(list.size(), c.names.size());
        // The searches of one round, serial by serial; each turret's first.
        for (std::size_t k = 0; k < c.found.size(); ++k) {
            Turret* t = list[k];
            t->contacts.push_back(&player);
            s.frame = static_cast<std::uint32_t>(k);
            EXPECT_EQ(Turret::find_target(t, kPlayer), c.found[k]) << k;
        }
        for (Turret* t : list) s.free_turret(t);
        list.clear();
        korv3::tur::release_turret_build();
        qrdr::free_node(s.definition);
    }
    korv3::tur::set_turret_hooks(&scene);
}

// With n turrets and the fixed clock each searches on the frames where the
// frame counter mod n is its serial; with a variable step a tick passed
// between two steps still gives one search.
TEST_F(Turrets, TickGate) {
    scene.anim("boom");
    for (const char* n : {"post_1", "post_2", "post_3"}) scene.add_turret(n);
    auto& list = build(post_block());
    ASSERT_EQ(list.size(), 3u);
    korv3::ai::Candidate player;
    player.entity = kPlayer;
    // A current target already chosen, so the skipped scan of one search in
    // n does not hide the gate.
    for (Turret* t : list) {
        t->contacts.push_back(&player);
        t->target = &player;
    }
    for (std::uint32_t f = 0; f < 6; ++f) {
        scene.frame = f;
        for (Turret* t : list) {
            EXPECT_EQ(Turret::find_target(t, kPlayer), static_cast<std::int32_t>(f % 3) == t->serial)
                << f << " " << t->serial;
        }
    }
    korv3::switches().fixed_clock = 0;
    Turret* t = list[1];  // ticks 1, 4, 7, ...
    struct Step {
        float time;
        bool searched;
    };
    // Ticks: 0.0 → 0; 0.1 → 3 (tick 1 passed between: search); 0.12 → 3
    // (nothing new); 0.15 → 4 (its own tick).
    const Step steps[] = {{0.0f, false}, {0.1f, true}, {0.12f, false}, {0.15f, true}};
    for (const Step& s : steps) {
        scene.time = s.time;
        EXPECT_EQ(Turret::find_target(t, kPlayer), s.searched) << s.time;
    }
}

// The whole cycle at a fake target: shots 0.5 s apart for 2 s, a 3 s pause,
// firepoints alternating (the second first), then one destroy animation.
TEST_F(Turrets, BurstsAlternateFirepointsAndDieOnce) {
    const std::uint32_t boom = scene.anim("boom");
    const std::uint32_t node = scene.add_turret("post_1");
    scene.add_turret("post_2", 1000);
    scene.add_turret("post_3", 2000);
    scene.target_position[1] = 2;
    auto& list = build(post_block());
    ASSERT_EQ(list.size(), 3u);
    korv3::ai::Candidate player;
    player.entity = kPlayer;
    list[0]->contacts.push_back(&player);
    run(0, 200);
    std::vector<std::uint32_t> frames;
    std::vector<float> sides;
    for (const Shot& s : scene.shots) {
        if (s.node != node) continue;
        frames.push_back(s.frame);
        sides.push_back(s.muzzle[0]);
    }
    const std::vector<std::uint32_t> want{30, 45, 60, 75, 90, 180, 195};
    EXPECT_EQ(frames, want);
    ASSERT_GE(sides.size(), 3u);
    EXPECT_FLOAT_EQ(sides[0], -1.0f);  // fpnt_b, the second firepoint
    EXPECT_FLOAT_EQ(sides[1], 1.0f);
    EXPECT_FLOAT_EQ(sides[2], -1.0f);

    Turret* t = list[0];
    EXPECT_EQ(Turret::take_damage(t, 1.0f), 0);
    EXPECT_EQ(t->alive, 0);
    run(200, 210);
    EXPECT_EQ(scene.plays_of(boom), 1u);
    const std::size_t shots = scene.shots.size();
    run(210, 300);
    for (std::size_t i = shots; i < scene.shots.size(); ++i) EXPECT_NE(scene.shots[i].node, node);
}

TEST_F(Turrets, HealthZeroMeansTheFirstHitDestroys) {
    scene.anim("boom");
    scene.add_turret("post_1");
    Turret* t = build(post_block({T("HEALTH"), F(0.0f)}))[0];
    EXPECT_EQ(t->damage_factor, std::numeric_limits<float>::infinity());
    Turret::take_damage(t, 0.01f);
    EXPECT_EQ(t->alive, 0);
}

TEST_F(Turrets, CommandsWakeSleepAndDestroy) {
    const std::uint32_t boom = scene.anim("boom");
    scene.add_turret("post_1");
    Turret* t = build(post_block({T("IS_IDLE"), I(1)}))[0];
    struct Case {
        std::int32_t code;
        std::uint8_t idle;
    };
    for (const Case c : {Case{50, 0}, Case{51, 1}, Case{50, 0}}) {
        Turret::on_command(t, 0, c.code);
        EXPECT_EQ(t->idle, c.idle) << c.code;
    }
    Turret::on_command(t, 7, 99);
    EXPECT_EQ(scene.unported_names.back(), "0x004d7270");
    Turret::on_command(t, 0, 52);
    EXPECT_EQ(t->alive, 0);
    EXPECT_EQ(scene.plays_of(boom), 1u);
}

}  // namespace
