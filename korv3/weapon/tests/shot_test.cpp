/*
 * Follows shots from the pool through spawning, flight and their end, with the flight rules for
 * gravity, homing, wobble, tethering and mines, and then checks flyout models and thermal glows.
 * Most tests load one weapon with gun(), fire along -z from a height of 10 and step the global
 * update, then read the shot record or the weapon's live list. Tests that load several weapons
 * call projectile_nodes(0) between them, so that shots of one definition do not live on into the
 * next. Turning the ground off leaves the range or the target as what ends a flight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korv3/weapon/tests/shot_fixture.h"

namespace {

using namespace kv3test::shots;


// A shot flies 600 / 200 = 3 seconds, in which 2 shots a second make 6; one spare gives 7 records.
// Records are handed out from the end of the array, so the first shot is index 6.
TEST_F(ShotTest, PoolIsSizedFromTheFileAndTheLastRecordIsTakenFirst) {
    WeaponDefinition& d = gun(keys({f("RANGE", 600), f("VELOCITY", 200), f("FIRE_RATE", 2)}));
    auto& st = korv3::weapons_state();
    ASSERT_EQ(st.shots.size(), 7u);
    EXPECT_EQ(kv3test::shots::N(st.shots[6].node)->name, "Projectile_6");
    int glows = 0;
    for (const Node& n : scene_.nodes) glows += n.name == "Thermal glow" ? 1 : 0;
    EXPECT_EQ(glows, 8);

    Shot* first = fire(d, kOrigin, kForward);
    ASSERT_EQ(first, &st.shots[6]);
    for (int i = 1; i < 7; ++i) ASSERT_NE(fire(d, kOrigin, kForward), nullptr) << i;
    // An empty pool refuses the shot; it neither grows nor takes a record from a live one.
    EXPECT_EQ(fire(d, kOrigin, kForward), nullptr);  // the eighth
    const korv3::ShotPoolStats stats = korv3::shot_pool_stats();
    EXPECT_EQ(stats.size, 7);
    EXPECT_EQ(stats.free, 0);
    EXPECT_EQ(stats.live, 7);
    EXPECT_EQ(kv3test::shots::N(first->node)->parents.front(), world_);

    korv3::shots_stop_all();
    EXPECT_EQ(korv3::shot_pool_stats().free, 7);
    // A stopped shot's node is detached from the world, and its record goes back for reuse.
    EXPECT_TRUE(kv3test::shots::N(first->node)->parents.empty());
}

TEST_F(ShotTest, SpawnInheritsTheOwnerVelocityOrAcceleratesFromIt) {
    const float moving[3] = {0, 0, -10};
    WeaponDefinition& bullet = gun(keys({f("VELOCITY", 200), f("RANGE", 1000)}));
    Shot* b = fire(bullet, kOrigin, kForward, moving);
    ASSERT_NE(b, nullptr);
    // The owner's -10 is added to -200. speed stays at the weapon's own 200 and does not include
    // the inherited part.
    EXPECT_FLOAT_EQ(b->velocity[2], -210.0f);
    EXPECT_FLOAT_EQ(b->speed, 200.0f);
    korv3::shots_stop_all();
    korv3::projectile_nodes(0);

    WeaponDefinition& missile = gun(keys({f("VELOCITY", 100), f("ACCELERATION", 50), f("RANGE", 1000)}));
    Shot* m = fire(missile, kOrigin, kForward, moving);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->speed, 10.0001f, 1e-5f);
    // An accelerating shot starts near the owner's speed along the aim, about 10, and its limit is
    // raised by the same amount: 100 + 10.
    EXPECT_FLOAT_EQ(m->top_speed, 110.0f);
    EXPECT_NEAR(m->velocity[2], 0.0f, 1e-5f);  // owner velocity minus speed along the direction
}

// Accelerating shots rebuild their velocity and feel no gravity until top
// speed; then gravity alone changes the velocity.
TEST_F(ShotTest, AcceleratingShotFeelsNoGravityUntilTopSpeed) {
    scene_.has_ground = false;
    WeaponDefinition& d = gun(keys({f("VELOCITY", 20), f("ACCELERATION", 100), f("GRAVITY", 10), f("RANGE", 1000)}));
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    const float top = s->top_speed;
    ASSERT_GT(top, 20.0f);
    bool reached = false;
    for (int i = 0; i < 40; ++i) {
        const float vy = s->velocity[1];
        // Sampled before the update, because the step that reaches top speed still rebuilds the
        // velocity; gravity begins with the step after it.
        const bool was_at_top = s->speed >= top;
        korv3::shots_update();
        if (!was_at_top) {
            EXPECT_EQ(s->velocity[1], 0.0f) << i;  // rebuilt from direction and speed
        } else {
            reached = true;
            EXPECT_NEAR(s->velocity[1], vy - 1.0f, 1e-4f) << i;  // gravity alone
            // speed stays at the top value while gravity bends the velocity, so the two no longer
            // match.
            EXPECT_EQ(s->speed, top);
        }
    }
    EXPECT_TRUE(reached);
}

// The end of the range: detonate or vanish.
TEST_F(ShotTest, RangeEndsShotsByTheirFlags) {
    // Without flags a shot vanishes at its range. "LOCK_ON" or "DETONATE_AT_RANGE" makes it
    // detonate there, and "EXPIRES" takes that away from a lock-on weapon.
    struct Case {
        std::vector<Item> flags;
        bool detonates;
    };
    const std::vector<Case> cases = {
        {keys({f("LOCK_ON", 1)}), true},
        {keys({f("LOCK_ON", 1), on("EXPIRES")}), false},
        {keys({on("DETONATE_AT_RANGE")}), true},
        {{}, false},
    };
    // Static, because a lambda used as a plain function pointer cannot capture a local.
    static int notices = 0;
    for (const Case& c : cases) {
        std::vector<Item> k = keys({f("VELOCITY", 50), f("RANGE", 10)});
        k.insert(k.end(), c.flags.begin(), c.flags.end());
        WeaponDefinition& d = gun(k);
        korv3::shot_callbacks().damage_notify = [](korv3::HitRecord*, void*, const float*, korv3::HitRecord*) {
            ++notices;
        };
        scene_.has_ground = false;
        notices = 0;
        Shot* s = fire(d, kOrigin, kForward);
        ASSERT_NE(s, nullptr);
        korv3::shots_update();  // 5 units
        EXPECT_EQ(d.live_list, s);
        // Exactly 10 units already counts as the end; the shot need not go past its range.
        korv3::shots_update();  // 10: at range
        EXPECT_EQ(d.live_list, nullptr);
        EXPECT_EQ(notices, c.detonates ? 1 : 0) << c.flags.size();
        korv3::projectile_nodes(0);
    }
}

TEST_F(ShotTest, HomingShotWobblesOnlyAwayFromItsTarget) {
    scene_.has_ground = false;
    // The two distances lie on either side of 20, where the wobble stops. The shot moves 0.1 units
    // in the step, so it stays on its side, and at 15 it is still outside the detonation distance
    // of 5.
    for (const float distance : {15.0f, 25.0f}) {
        WeaponDefinition& d = gun(keys({f("VELOCITY", 1), f("LOCK_ON", 1), on("RANDOM_DEVIATION"),
                                        f("DETONATION_DISTANCE", 5), f("RANGE", 1000)}));
        const float target[3] = {0, 10, -distance};
        const std::int32_t count = 1;
        const korv3::LockRecord lock{owner_, target, nullptr};
        // The lock is set before firing because the shot takes it over when it spawns. It keeps
        // the pointer to the target point, so the array has to outlive the shot.
        korv3::set_spawn_lock(&count, &lock);
        Shot* s = fire(d, kOrigin, kForward);
        ASSERT_NE(s, nullptr);
        korv3::shots_update();
        const bool wobbled = s->wobble_velocity[0] != 0 || s->wobble_velocity[1] != 0 || s->wobble_velocity[2] != 0;
        EXPECT_EQ(wobbled, distance > 20) << distance;
        // Ends the shot before its target array goes out of scope.
        korv3::projectile_nodes(0);
    }
}

// The offset may reach 1 on x and 0.75 on y. Past a bound the random kick gets an extra push of 1
// towards the middle; z, at 0.9, shows that its bound is wider than the one on y.
TEST_F(ShotTest, WobbleIsPushedBackPastItsBounds) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 1), on("RANDOM_DEVIATION"), f("RANGE", 1000)}));
    scene_.has_ground = false;
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    s->wobble_offset[0] = 1.2f;  // beyond 1 on x
    s->wobble_offset[1] = 0.8f;  // beyond 0.75 on y
    s->wobble_offset[2] = 0.9f;  // within
    // The generator is seeded twice with the same value: once to draw the three expected kicks,
    // once so that shot_move draws the same numbers in the same x, y, z order. Another draw in
    // between would shift them.
    korv3::random_state() = korv3::RandomState{};
    korv3::game_srand(99);
    float kicks[3];
    // Maps a draw of 0 to 32767 onto -0.5 to 0.5.
    for (float& k : kicks) k = (static_cast<float>(korv3::game_rand()) / 32767.0f * 2 - 1) * 0.5f;
    korv3::random_state() = korv3::RandomState{};
    korv3::game_srand(99);
    float out[3];
    korv3::shot_move(&d, s, out);
    EXPECT_NEAR(s->wobble_velocity[0], kicks[0] - 1.0f, 1e-5f);
    EXPECT_NEAR(s->wobble_velocity[1], kicks[1] - 1.0f, 1e-5f);
    EXPECT_NEAR(s->wobble_velocity[2], kicks[2], 1e-5f);
}

TEST_F(ShotTest, TetherGuidedMissileStaysUnderTheCeiling) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 100), f("LOCK_ON", 1), on("TETHER_GUIDED"), f("RANGE", 1000),
                                    f("TURN_RATE", 0.1f)}));
    // At 100 units a second and a climb of 0.6, the first step alone would rise 6 units, from 26
    // to 32, so the ceiling of 30 acts at once.
    const float start[3] = {0, 26, 0};
    const float target[3] = {0, 200, -50};  // far above: it wants to climb
    const std::int32_t count = 1;
    const korv3::LockRecord lock{owner_, target, nullptr};
    korv3::set_spawn_lock(&count, &lock);
    const float up[3] = {0, 0.6f, -0.8f};
    Shot* s = fire(d, start, up);
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 5; ++i) {
        korv3::shots_update();
        EXPECT_LE(s->position[1], 30.0f + 1e-4f) << i;
    }
    EXPECT_NEAR(s->position[1], 30.0f, 1e-4f);
    // Holding the height must not leave a shortened direction behind, since later steps turn and
    // move along it.
    EXPECT_NEAR(korv3::shotmath::length(s->direction), 1.0f, 1e-5f);
}

// Differs from the old game: the finished tether-guided shot comes back.
TEST_F(ShotTest, FinishedTetherGuidedShotReturnsToThePool) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 100), on("TETHER_GUIDED"), f("RANGE", 5)}));
    scene_.has_ground = false;
    const int free_before = korv3::shot_pool_stats().free;
    ASSERT_NE(fire(d, kOrigin, kForward), nullptr);
    // One step covers 10 units, twice the range, so the shot ends in this update.
    korv3::shots_update();
    EXPECT_EQ(d.live_list, nullptr);
    EXPECT_EQ(korv3::shot_pool_stats().free, free_before);
}

TEST_F(ShotTest, HomingMissileTurnsTowardItsTargetAndHitsIt) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 60), f("LOCK_ON", 0.5f), f("TURN_RATE", 3), f("RANGE", 500),
                                    f("DAMAGE", 20)}));
    Target t;
    // The target lies atan(30/40), about 0.64 rad, off the firing direction. That is more than the
    // 0.3 rad allowed in one step, so the first turn is the full limit.
    t.node = scene_.target("mech", 30, 10, -40, 3);
    ASSERT_EQ(korv3::set_hit_callback(&t, t.node, &Target::on_hit), 1);
    const std::int32_t count = 1;
    const korv3::LockRecord lock{t.node, t.node->position, nullptr};
    korv3::set_spawn_lock(&count, &lock);
    const float moving[3] = {0, 0, -10};
    Shot* s = fire(d, kOrigin, kForward, moving);
    ASSERT_NE(s, nullptr);
    // The shot holds the address of the node's position, not a copy, so it follows a target that
    // moves.
    EXPECT_EQ(s->target_point, t.node->position);
    korv3::shots_update();
    // The first step: the largest turn is 3 × 0.1 rad, the inherited
    // velocity counts fully, speed scaled by 0.8 + 0.2 cos(0.3).
    EXPECT_NEAR(std::acos(-s->direction[2]), 0.3f, 1e-4f);
    // Turning costs speed: with cos(0.3) at about 0.955 the factor is 0.991, which leaves about
    // 59.5 of 60.
    EXPECT_NEAR(s->speed, 60 * (0.8f + 0.2f * std::cos(0.3f)), 1e-3f);
    // The step limit ends the loop if the shot misses, so a failure shows as missing damage and
    // not as a hang.
    for (int i = 0; i < 40 && t.damage.empty(); ++i) korv3::shots_update();
    ASSERT_EQ(t.damage.size(), 1u);
    EXPECT_FLOAT_EQ(t.damage[0], 20.0f);
    EXPECT_EQ(d.live_list, nullptr);
}

// A vehicle that goes (its record destroyed) is let go of by the shot
// locked on it, which then reads nothing of it; another's going leaves the
// shot's lock as it was.
TEST_F(ShotTest, AShotLockedOnAVehicleThatGoesLetsGoOfIt) {
    WeaponDefinition& d =
        gun(keys({f("VELOCITY", 60), f("LOCK_ON", 0.5f), f("TURN_RATE", 3), f("RANGE", 500)}));
    Target locked;
    Target other;
    locked.node = scene_.target("locked", 30, 10, -40, 3);
    other.node = scene_.target("other", -30, 10, -40, 3);
    const std::int32_t count = 1;
    const korv3::LockRecord lock{locked.node, locked.node->position, nullptr};
    korv3::set_spawn_lock(&count, &lock);
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->target_object, locked.node);

    // The return value tells how the search went: 0 when no shot was locked on the node, 1 for the
    // one that was.
    EXPECT_EQ(korv3::shots_forget_target(other.node), 0);
    EXPECT_EQ(s->target_object, locked.node);
    EXPECT_EQ(s->target_point, locked.node->position);
    EXPECT_EQ(korv3::shots_forget_target(locked.node), 1);
    EXPECT_EQ(s->target_object, nullptr);
    // The point has to go together with the object, because it points into the same node.
    EXPECT_EQ(s->target_point, nullptr);
    // It flies on unguided.
    korv3::shots_update();
    EXPECT_EQ(d.live_list, s);
}

// Differs from the old game: a lock-on time of 0 drops the inherited
// velocity at once and turns at the full rate.
TEST_F(ShotTest, LockOnTimeZeroDividesNothing) {
    scene_.has_ground = false;
    WeaponDefinition& d = gun(keys({f("VELOCITY", 10), f("LOCK_ON", 0), f("TURN_SUSPEND_TIME", 0.05f),
                                    f("TURN_RATE", 1), f("RANGE", 500)}));
    const float target[3] = {50, 10, 0};
    const std::int32_t count = 1;
    const korv3::LockRecord lock{owner_, target, nullptr};
    korv3::set_spawn_lock(&count, &lock);
    const float moving[3] = {5, 0, 0};
    Shot* s = fire(d, kOrigin, kForward, moving);
    ASSERT_NE(s, nullptr);
    // The first update takes the shot past its turn delay of 0.05 seconds, so the second is sure
    // to turn.
    korv3::shots_update();
    korv3::shots_update();
    // A division by the zero lock-on time would show here as an infinity or NaN.
    for (float v : s->velocity) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(korv3::shotmath::length(s->velocity), s->speed, 1e-4f);  // nothing inherited
    EXPECT_GT(s->direction[0], 0.0f);                                    // it turned
}

// Each bounce keeps a quarter of the speed: 2, 0.5, 0.125 and so on, until the mine is too slow
// and is set to 0 in state 2, lying still.
TEST_F(ShotTest, MineBouncesLosingThreeQuartersAndLiesDown) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 2), on("MINE"), on("BOUNCES"), f("GRAVITY", 10),
                                    f("RANGE", 1000)}));
    const float start[3] = {0, 0.05f, 0};
    const float down[3] = {0, -0.6f, -0.8f};
    Shot* s = fire(d, start, down);
    ASSERT_NE(s, nullptr);
    // The reader shapes a gravity weapon's velocity; this mine leaves at 2.
    s->speed = 2;
    for (int i = 0; i < 3; ++i) s->velocity[i] = down[i] * 2;
    std::vector<float> speeds;
    for (int i = 0; i < 60 && s->state != 2; ++i) {
        const float before = s->speed;
        korv3::shots_update();
        // speed changes at a bounce and not in free fall, so the list holds one entry per bounce.
        if (s->speed != before) speeds.push_back(s->speed);
    }
    ASSERT_GE(speeds.size(), 3u);
    EXPECT_FLOAT_EQ(speeds[0], 0.5f);
    EXPECT_FLOAT_EQ(speeds[1], 0.125f);
    EXPECT_EQ(speeds.back(), 0.0f);
    EXPECT_EQ(s->state, 2);
    EXPECT_EQ(kv3test::shots::N(s->node)->scale[0], 5.0f);
    // Coming to rest sets the flown distance to the full range, whatever path the mine really
    // took.
    EXPECT_EQ(s->distance_flown, d.range);
}

// Differs from the old game: a mine's distance grows by half its path.
TEST_F(ShotTest, MineDistanceGrowsAtHalfItsPathLength) {
    scene_.has_ground = false;
    WeaponDefinition& d = gun(keys({f("VELOCITY", 10), on("MINE"), f("RANGE", 4)}));
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    korv3::shots_update();
    // The path is 10 × 0.1 = 1 unit and half of it counts. Seven steps make 3.5, and the eighth
    // reaches the range of 4.
    EXPECT_FLOAT_EQ(s->distance_flown, 0.5f);
    for (int i = 0; i < 6; ++i) korv3::shots_update();
    EXPECT_FLOAT_EQ(s->distance_flown, 3.5f);
    korv3::shots_update();
    EXPECT_EQ(d.live_list, nullptr);  // reached "RANGE"
}

// The elevation is the share of the range times 0.24 plus height over distance, here about 0.12 +
// 0.10. A target beyond the range gives -1, which callers must test before using the value as an
// angle.
TEST_F(ShotTest, LobElevation) {
    WeaponDefinition& d = gun(keys({f("GRAVITY", 10), f("RANGE", 100)}));
    const float from[3] = {0, 0, 0};
    const float near[3] = {0, 5, -50};
    float dist = 0;
    const float e = korv3::weapon_lob_elevation(&d, from, near, &dist);
    EXPECT_NEAR(dist, std::sqrt(2525.0f), 2.0f);
    // Uses the distance the function wrote back, not the exact root, because that distance is an
    // approximation with a tolerance of 2.
    EXPECT_NEAR(e, dist / 100 * 0.24f + 5 / dist, 1e-6f);
    const float far[3] = {0, 0, -200};
    EXPECT_EQ(korv3::weapon_lob_elevation(&d, from, far, &dist), -1.0f);
}

TEST_F(ShotTest, EmptyTablesDoNothingAndFindNoHits) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 50), f("RANGE", 20), f("IMPACT_PROXIMITY", 5)}));
    // The scene goes after gun() has built the nodes, so the shot has a record to fly with while
    // the engine calls are empty.
    kv3test::shots::uninstall_scene();
    Shot* s = fire(d, kOrigin, kForward);
    ASSERT_NE(s, nullptr);
    // Four steps of 5 units reach the range of 20; with nothing to hit, the range is what ends the
    // shot.
    for (int i = 0; i < 5; ++i) korv3::shots_update();
    EXPECT_EQ(d.live_list, nullptr);
    EXPECT_EQ(korv3::weapon_detonate(&d, kOrigin, nullptr), 0);
    // Put back so that TearDown finds the scene in place when it releases the nodes.
    kv3test::shots::install_scene(&scene_);
}

}  // namespace

namespace {

using namespace kv3test::shots;

TEST_F(ShotTest, AnimatedFlyoutModelsAreCopiedOnceAndReused) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 50), f("RANGE", 5), f("FIRE_RATE", 20)}));  // three records
    scene_.has_ground = false;
    Node* model = scene_.make("rocket model");
    // The model is set on the loaded definition directly. Together with an animation it makes
    // shots need copies, since two shots in flight cannot share one animated model.
    d.flyout.model = model;
    d.flyout.model_animation = find_known("anim_5");
    const auto copies = [&] {
        int n = 0;
        for (const Node& node : scene_.nodes) n += node.name == "rocket model copy" ? 1 : 0;
        return n;
    };
    Shot* a = fire(d, kOrigin, kForward);
    Shot* b = fire(d, kOrigin, kForward);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both shots are in the air at once, so each has a copy of its own.
    EXPECT_NE(a->model_copy, b->model_copy);
    EXPECT_EQ(copies(), 2);
    korv3::shots_update();  // both end at their range
    EXPECT_EQ(d.live_list, nullptr);
    // The copies of finished shots wait on the weapon's spare list; the third shot takes one from
    // there.
    EXPECT_NE(d.spare_flyouts, nullptr);
    Shot* c = fire(d, kOrigin, kForward);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->model_copy, nullptr);
    EXPECT_EQ(copies(), 2);  // reused, not copied
}

// A "FIXED_ROTATE" weapon's flyout model is turned to the direction it is
// fired in (and keeps it); any other model, and a mine's, is not turned.
TEST_F(ShotTest, FixedRotateFlyoutModelsFaceTheWayTheyAreFired) {
    // The finder below is a plain function pointer and cannot capture the fixture, so it reaches
    // the scene through this static.
    static Scene* scene = nullptr;
    scene = &scene_;
    scene_.make("shell model");
    korv3::weapon_file_calls().find_model = [](std::int32_t, const char* name) -> void* {
        for (Node& n : scene->nodes) {
            if (n.name == name) return &n;
        }
        return nullptr;
    };
    const std::vector<Item> model = {text("FLYOUT"), list({text("MODEL"), list({text("shell model")})})};
    struct Case {
        const char* what;
        std::vector<Item> keys;
        bool turns;
    };
    const Case cases[] = {
        {"fixed rotate with a model", keys({on("FIXED_ROTATE"), model}), true},
        {"a model alone", keys({model}), false},
        {"fixed rotate without a model", keys({on("FIXED_ROTATE")}), false},
        {"a fixed rotate mine", keys({on("FIXED_ROTATE"), on("MINE"), model}), true},
    };
    const float aim[3] = {0.6f, 0.0f, -0.8f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WeaponDefinition& d = gun(keys({f("VELOCITY", 50), f("RANGE", 500), c.keys}));
        EXPECT_EQ(d.flyout_turns, c.turns);
        Shot* s = fire(d, kOrigin, aim);
        ASSERT_NE(s, nullptr);
        // The mine's definition still has flyout_turns set; it is the mine flag, looked at when
        // firing, that keeps its node unturned.
        const bool turned = c.turns && (d.flags & korv3::kWeaponMine) == 0;
        // The aim (0.6, 0, -0.8) gives a turn about y of atan2(-0.6, 0.8), about -0.64 rad. A
        // level aim leaves the x rotation at 0.
        EXPECT_FLOAT_EQ(kv3test::shots::N(s->node)->rotation[1], turned ? std::atan2(-0.6f, 0.8f) : 0.0f);
        EXPECT_FLOAT_EQ(kv3test::shots::N(s->node)->rotation[0], 0.0f);
        korv3::projectile_nodes(0);
    }
}

TEST_F(ShotTest, ThermalGlowClampsHeatAndBorrowsALight) {
    WeaponDefinition& d = gun(keys({}));
    Node* body = scene_.make("body");
    korv3::ThermalGlow glow;
    korv3::thermal_glow_apply(&glow, body, &d, 0.7f);
    korv3::thermal_glow_apply(&glow, body, &d, 0.7f);
    // 0.7 + 0.7 would be 1.4; the heat stops at 1.
    EXPECT_FLOAT_EQ(glow.heat, 1.0f);
    ASSERT_NE(glow.light, nullptr);
    EXPECT_EQ(kv3test::shots::N(glow.light)->name, "Thermal glow");
    // The second call keeps the light it already has, so the body gains one child and not two.
    EXPECT_EQ(body->children.size(), 1u);
    d.flags |= korv3::kWeaponImpactFreeze;
    korv3::thermal_glow_apply(&glow, body, &d, 0.3f);
    // A freezing weapon takes heat away: 1 - 0.3 = 0.7.
    EXPECT_FLOAT_EQ(glow.heat, 0.7f);
    void* light = glow.light;
    // The body must be the one the light was attached to, since the release also takes the light
    // off its children.
    korv3::thermal_glow_release(&glow, body);
    EXPECT_EQ(glow.light, nullptr);
    EXPECT_TRUE(body->children.empty());
    EXPECT_EQ(korv3::shot_clock().free_lights, light);  // back on the free list
}

// The roll is random, so several shots are checked against the bound of π/2 on either side. No
// update runs in between, and the pool of 500 / 50 × 1 + 1 = 11 records is enough for seven live
// shots.
TEST_F(ShotTest, RandomRotateRollStaysWithinAQuarterTurn) {
    WeaponDefinition& d = gun(keys({f("VELOCITY", 50), f("RANGE", 500), f("FIRE_RATE", 1)}));
    d.fire.animation = find_known("anim_6");
    d.fire.flags |= 0x1;
    for (int i = 0; i < 7; ++i) {
        // Emptied for each shot so that the count and the last entry belong to this shot alone.
        scene_.played.clear();
        ASSERT_NE(fire(d, kOrigin, kForward), nullptr);
        ASSERT_EQ(scene_.count("at"), 1);
        EXPECT_LE(std::fabs(scene_.played.back().value), 1.5707964f);
    }
}

}  // namespace
