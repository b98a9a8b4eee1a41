// The puffers' tick node made and released through the game's host table, and
// the wind that a tick moves: its random wander, the turn of a negative speed,
// the speed cap and the frame-time scaling of its acceleration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qclass/node.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/viewport.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace {

// Both the error handler and the recording host append here, so one comparison checks what was
// called, with which values and in what order.
std::vector<std::string> g_log;
// Seconds that the next tick takes as its frame time. The step source is a lambda without
// captures, so it has to read a global; a test changes the frame time by assigning this before it
// ticks.
float g_step = 0.0f;

// Flattens a report into one line of kind, source, line number and message, so that it can be
// compared as text beside the host's own entries.
void keep_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    g_log.push_back("report " + std::to_string(kind) + " " + source + " " + std::to_string(line) + " " +
                    message);
}

// Stands for the node that the host hands out. The tests compare only its address, and static
// storage keeps that address valid for the whole run.
qcls::Node g_node{};

class Puffers : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        qerr::set_handler(&keep_report);
        // The table is emptied before the stop, so that stopping whatever an earlier test left
        // cannot call into a recording host and add entries to the fresh log.
        qmod::puffer_host() = qmod::PufferHost{};
        qmod::puffers_stop();
        qmod::puffer_wind() = qmod::PufferWind{};
        // Each test starts from the same generator state, so the numbers it draws do not depend on
        // which tests ran before.
        korv3::random_state() = korv3::RandomState{};
        korv3::switches() = korv3::Switches{};
        g_step = 1.0f / 30.0f;
        // The value is read at each call, not when the source is installed, so later changes of
        // g_step take effect.
        qcls::set_frame_step_source([] { return g_step; });
    }
    void TearDown() override {
        qmod::puffer_host() = qmod::PufferHost{};
        qmod::puffers_stop();
        qmod::puffer_wind() = qmod::PufferWind{};
        korv3::switches() = korv3::Switches{};
        // The step source and the error handler are global and would outlast the fixture, so both
        // are taken out again.
        qcls::set_frame_step_source(nullptr);
        qerr::set_handler(nullptr);
    }
    // A host that logs each call; its node is g_node.
    static void recording_host() {
        qmod::PufferHost& h = qmod::puffer_host();
        // The module passes this pointer back as the first argument of each call; the lambdas cast
        // it to the log, since they capture nothing.
        h.host = &g_log;
        h.create = [](void* host, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) -> qcls::Node* {
            static_cast<std::vector<std::string>*>(host)->push_back(
                "create " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
            return &g_node;
        };
        // Writes "node" or "other" instead of the address, so the expected text is the same in
        // every run.
        h.set_priority = [](void* host, qcls::Node* node, std::uint32_t p) -> std::int32_t {
            static_cast<std::vector<std::string>*>(host)->push_back(
                std::string("priority ") + (node == &g_node ? "node " : "other ") + std::to_string(p));
            return 0;
        };
        // Tells three cases apart: the tick installed, the action removed with null, and any other
        // function, which would make the comparison fail.
        h.set_action = [](void* host, qcls::Node*, qmod::NodeAction action) -> std::int32_t {
            static_cast<std::vector<std::string>*>(host)->push_back(
                action == &qmod::puffers_tick ? "action tick"
                                              : (action == nullptr ? "action none" : "action other"));
            return 0;
        };
        h.release = [](void* host, qcls::Node* node) -> std::int32_t {
            static_cast<std::vector<std::string>*>(host)->push_back(node == &g_node ? "release node"
                                                                                    : "release other");
            return 0;
        };
    }
    // Gives the wind non-zero values throughout, so that a field which a start clears can be told
    // from one it leaves alone. The vector, heading and speed are written directly into the wind.
    static void windy() {
        const float velocity[3] = {1.0f, 2.0f, 3.0f};
        qmod::puffer_wind_velocity(velocity);
        qmod::puffer_wind_max_speed(9.0f);
        qmod::puffer_wind_random_accel(0.5f);
        qmod::puffer_wind_random_angvel(0.25f);
        qmod::PufferWind& w = qmod::puffer_wind();
        w.vector[0] = 7.0f;
        w.heading = 1.0f;
        w.speed = 2.0f;
    }
};

TEST_F(Puffers, StartMakesTheTickNodeOnceAndCalmsTheWind) {
    recording_host();
    windy();
    // The three numbers reach the create call unchanged, and the second is also the node's
    // priority: 4, 5, 6 gives "create 4 5 6" and then "priority node 5".
    qmod::puffers_start(4, 5, 6);
    EXPECT_EQ(qmod::puffer_tick_node(), &g_node);
    EXPECT_EQ(g_log, (std::vector<std::string>{"create 4 5 6", "priority node 5", "action tick"}));
    const qmod::PufferWind& w = qmod::puffer_wind();
    EXPECT_EQ(w.random_accel, 0.0f);
    EXPECT_EQ(w.max_speed, 0.0f);
    EXPECT_EQ(w.random_angvel, 0.0f);
    EXPECT_EQ(std::vector<float>(w.vector, w.vector + 3), std::vector<float>(3, 0.0f));
    EXPECT_EQ(std::vector<float>(w.global, w.global + 3), std::vector<float>(3, 0.0f));
    // Calming clears the limits, the vector and the global velocity but keeps the heading and
    // speed that windy() set.
    EXPECT_EQ(w.heading, 1.0f);
    EXPECT_EQ(w.speed, 2.0f);

    // A second start keeps the node and calms the wind again.
    g_log.clear();
    windy();
    qmod::puffers_start(0, 0, 0);
    // An empty log proves that no second node was asked for, and that neither the priority nor the
    // action was set again.
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(qmod::puffer_wind().max_speed, 0.0f);

    // Stopping takes the action off and releases the node, once.
    qmod::puffers_stop();
    qmod::puffers_stop();
    // The action comes off before the node is released. Two stops leave a single pair of entries,
    // so the second one found nothing to do.
    EXPECT_EQ(g_log, (std::vector<std::string>{"action none", "release node"}));
    EXPECT_EQ(qmod::puffer_tick_node(), nullptr);
}

TEST_F(Puffers, AStartWithoutATickNodeIsReportedAndTheWindIsStillCalmed) {
    struct Case {
        const char* name;
        bool host_creates_none;
    };
    // A missing create function and one that answers null must end the same way: one report, no
    // node, and a calm wind.
    for (const Case& c : {Case{"no create function", false}, Case{"create answers none", true}}) {
        SCOPED_TRACE(c.name);
        g_log.clear();
        // Emptied for each case, so that the create function of one case cannot serve the next.
        qmod::puffer_host() = qmod::PufferHost{};
        if (c.host_creates_none) {
            qmod::puffer_host().create = [](void*, std::uintptr_t, std::uintptr_t,
                                            std::uintptr_t) -> qcls::Node* { return nullptr; };
        }
        windy();
        qmod::puffers_start(1, 2, 3);
        EXPECT_EQ(qmod::puffer_tick_node(), nullptr);
        EXPECT_EQ(
            g_log,
            (std::vector<std::string>{"report 1024 qModel\\gmod_puff 482 Error allocating puffer tickNode"}));
        // windy() had set this to 0.25, so zero shows that the failure did not end the start
        // before the calming.
        EXPECT_EQ(qmod::puffer_wind().random_angvel, 0.0f);
        qmod::puffers_stop();  // nothing to release
    }
}

// The two random values a tick draws, as r01 gives them; answers the first
// seed after them.
std::uint32_t next_two(float* r) {
    // The state is saved and put back below, so this only looks ahead: the tick that follows draws
    // the same two numbers.
    const korv3::RandomState saved = korv3::random_state();
    // Scales a draw to the range from 0 to 1. The factor is 32769 / 2^30, and 32767 x 32769 is
    // 2^30 - 1, so a draw of 32767 becomes 1 once rounded to float.
    for (int i = 0; i < 2; ++i) r[i] = static_cast<float>(korv3::game_rand()) * (32769.0f / 1073741824.0f);
    const std::uint32_t after = korv3::random_state().seeds[0];
    korv3::random_state() = saved;
    return after;
}

TEST_F(Puffers, ATickWandersTheWindAndAddsTheGlobalVelocity) {
    struct Case {
        const char* name;
        float heading, speed, max_speed, accel, angvel, step;
        bool fixed_clock;
        // The expected heading and speed, from the two random values.
        float (*heading_after)(const float* r, const Case& c);
        // Receives the case as well as the random values, because a lambda without captures cannot
        // reach the row it belongs to.
        float (*speed_after)(const float* r, const Case& c);
    };
    // r[0] moves the heading and r[1] the speed, each mapped from 0..1 to -1..1. A negative speed
    // is the same motion written differently: heading 1 at speed -2 becomes heading 1 + pi at
    // speed 2.
    const Case cases[] = {
        {"calm", 2.0f, 3.0f, 10.0f, 0.0f, 0.0f, 0.05f, false, [](const float*, const Case&) { return 2.0f; },
         [](const float*, const Case&) { return 3.0f; }},
        {"a negative speed turns half a turn", 1.0f, -2.0f, 10.0f, 0.0f, 0.0f, 0.05f, false,
         [](const float*, const Case&) { return 1.0f + 3.1415927f; },
         [](const float*, const Case&) { return 2.0f; }},
        {"capped", 0.5f, 12.0f, 10.0f, 0.0f, 0.0f, 0.05f, false,
         [](const float*, const Case&) { return 0.5f; }, [](const float*, const Case&) { return 10.0f; }},
        {"wander scaled to the frame's time", 3.0f, 4.0f, 100.0f, 0.6f, 0.8f, 0.05f, false,
         [](const float* r, const Case& c) { return c.heading + (2.0f * r[0] - 1.0f) * c.step * c.angvel; },
         [](const float* r, const Case& c) {
             // The acceleration is given per frame of 1/30 s. At a step of 0.05 the factor is 1.5,
             // so 0.6 allows a change of up to 0.9; under the fixed clock it stays 0.6. The
             // heading scales with the step under both clocks.
             return c.speed + (2.0f * r[1] - 1.0f) * (c.accel * c.step * 30.0f);
         }},
        {"the fixed clock steps whole frames", 3.0f, 4.0f, 100.0f, 0.6f, 0.8f, 0.05f, true,
         [](const float* r, const Case& c) { return c.heading + (2.0f * r[0] - 1.0f) * c.step * c.angvel; },
         [](const float* r, const Case& c) { return c.speed + (2.0f * r[1] - 1.0f) * c.accel; }},
        {"past a whole turn wraps once", 6.28f, 1.0f, 100.0f, 0.0f, 1000.0f, 1.0f, false,
         [](const float* r, const Case& c) {
             // With 1000 per second over a one-second step the heading can move by many turns, yet
             // just one is taken off or added. For r[0] = 0.75, 6.28 + 500 = 506.28 becomes about
             // 500.0, not a value below 2 pi.
             const float h = c.heading + (2.0f * r[0] - 1.0f) * c.step * c.angvel;
             return h >= 6.2831855f ? h - 6.2831855f : (h < 0.0f ? h + 6.2831855f : h);
         },
         [](const float*, const Case&) { return 1.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korv3::switches().fixed_clock = c.fixed_clock ? 1 : 0;
        g_step = c.step;
        qmod::PufferWind& w = qmod::puffer_wind();
        w = qmod::PufferWind{};
        const float velocity[3] = {1.0f, 2.0f, 3.0f};
        qmod::puffer_wind_velocity(velocity);
        qmod::puffer_wind_max_speed(c.max_speed);
        qmod::puffer_wind_random_accel(c.accel);
        qmod::puffer_wind_random_angvel(c.angvel);
        w.heading = c.heading;
        w.speed = c.speed;
        float r[2];
        // Must come before the tick, since the expected values are built from the numbers that the
        // tick is about to draw.
        const std::uint32_t seed_after = next_two(r);
        qmod::puffers_tick(nullptr);
        EXPECT_EQ(korv3::random_state().seeds[0], seed_after);  // two numbers drawn whatever the wind
        EXPECT_FLOAT_EQ(w.heading, c.heading_after(r, c));
        EXPECT_FLOAT_EQ(w.speed, c.speed_after(r, c));
        // Computed from the heading and speed after the tick, so this also checks that the vector
        // uses the updated values. The wander acts in x and z alone; y is just the global
        // velocity.
        EXPECT_FLOAT_EQ(w.vector[0], std::cos(w.heading) * w.speed + 1.0f);
        EXPECT_EQ(w.vector[1], 2.0f);
        EXPECT_FLOAT_EQ(w.vector[2], std::sin(w.heading) * w.speed + 3.0f);
    }
}

}  // namespace

namespace {

TEST_F(Puffers, ATickAfterTheFirstEmitsByTimeAndKeepsTheRemainder) {
    qmod::Puffer* p = qmod::puffer_new();
    qmod::puffer_set_active(p, 1);
    qmod::puffer_set_interval(p, 0.1f);
    qmod::puffer_set_number(p, 2);
    g_step = 0.35f;
    qmod::puffers_tick(nullptr);  // the first active tick only records the point
    EXPECT_TRUE(qmod::puff_list().empty());
    EXPECT_TRUE(p->last_known);
    qmod::puffers_tick(nullptr);
    // 0.35 s holds three intervals of 0.1 s at two puffs each, which makes six, with 0.05 s
    // carried over. Had the first tick counted its time too, 0.70 s would have been due.
    EXPECT_EQ(qmod::puff_list().size(), 6u);
    EXPECT_NEAR(p->accumulator, 0.05f, 1e-6f);
    // Switching off forgets the point.
    qmod::puffer_set_active(p, 0);
    // With the flag cleared, a later switch-on has no old point to measure from.
    EXPECT_FALSE(p->last_known);
    // Stopping empties both lists even though this test never made a tick node.
    qmod::puffers_stop();
    EXPECT_TRUE(qmod::puffer_list().empty());
    EXPECT_TRUE(qmod::puff_list().empty());
}

TEST_F(Puffers, ByDistanceAJumpOver200EmitsNothing) {
    struct Case {
        float jump;
        std::size_t puffs;
    };
    // At one puff per 10 units a move of 150 gives 15. A move of 250 is over the limit and gives
    // none, rather than 25.
    for (const Case k : {Case{150, 15}, Case{250, 0}}) {
        // Clears the puffer and puffs of the previous case, which would otherwise be counted
        // again.
        qmod::puffers_stop();
        qmod::Puffer* p = qmod::puffer_new();
        qmod::puffer_set_active(p, 1);
        // Kind 1 measures the interval in distance travelled instead of seconds.
        qmod::puffer_set_interval_kind(p, 1);
        qmod::puffer_set_interval(p, 10);
        // Long enough that no puff dies of age before the count is taken.
        qmod::puffer_set_lifetime_min(p, 100);
        qmod::puffer_set_lifetime_max(p, 100);
        // Records the origin as the last point, so the move below has something to be measured
        // from.
        qmod::puffers_tick(nullptr);
        qmod::puffer_set_translate(p, k.jump, 0, 0);
        qmod::puffers_tick(nullptr);
        EXPECT_EQ(qmod::puff_list().size(), k.puffs) << k.jump;
        if (!qmod::puff_list().empty()) {
            // Spread along the way from the last point.
            EXPECT_FLOAT_EQ(qmod::puff_list()[0]->position[0], 10.0f);
        }
    }
}

TEST_F(Puffers, AStartAgeBeyondTheLifetimeNeverMakesAPuff) {
    qmod::Puffer* p = qmod::puffer_new();
    qmod::puffer_set_active(p, 1);
    // About three intervals fall due in a 1/30 s step, so the list stays empty because of the
    // start age and not for want of emission.
    qmod::puffer_set_interval(p, 0.01f);
    qmod::puffer_set_start_age_min(p, 2);
    qmod::puffer_set_start_age_max(p, 2);
    qmod::puffers_tick(nullptr);
    qmod::puffers_tick(nullptr);
    EXPECT_TRUE(qmod::puff_list().empty());
}

TEST_F(Puffers, PuffsMoveAgeAndDieWithRandomValuesFromTheGamesGenerator) {
    korv3::game_srand(7);
    qmod::Puffer* p = qmod::puffer_new();
    qmod::puffer_set_active(p, 1);
    // Equal to the frame time, so the second tick emits exactly one puff.
    qmod::puffer_set_interval(p, 1.0f / 30.0f);
    qmod::puffer_set_world_velocity(p, 3, 0, 0);
    qmod::puffer_set_random_velocity_max(p, 0, 1, 0);
    qmod::puffer_set_lifetime_min(p, 0.1f);
    qmod::puffer_set_lifetime_max(p, 0.1f);
    qmod::puffers_tick(nullptr);
    qmod::puffers_tick(nullptr);
    ASSERT_EQ(qmod::puff_list().size(), 1u);
    const qmod::Puff* puff = qmod::puff_list()[0];
    // The same seed gives the same random velocity: r01 of the game's generator.
    korv3::game_srand(7);
    // The draws are replayed in the order the module makes them. A number is used up even where
    // the range is a single value, such as the lifetime here, so the puff's y velocity is the
    // twelfth draw. An added, dropped or moved draw in the module shifts this count.
    for (int i = 0; i < 4; ++i) korv3::game_rand();  // the wind's two steps of each tick
    korv3::game_rand();  // lifetime
    korv3::game_rand();  // start age
    korv3::game_rand();  // deviation x
    korv3::game_rand();
    korv3::game_rand();
    korv3::game_rand();  // size
    korv3::game_rand();  // velocity x
    const float ry = static_cast<float>(korv3::game_rand()) * (32769.0f / 1073741824.0f);
    EXPECT_FLOAT_EQ(puff->velocity[1], ry);
    // The random range in x is zero, so only the world velocity remains.
    EXPECT_EQ(puff->velocity[0], 3.0f);
    // An inactive puffer emits nothing new, but its living puffs still age. Three ticks of 1/30 s
    // use up the 0.1 s lifetime.
    qmod::puffer_set_active(p, 0);
    for (int i = 0; i < 3; ++i) qmod::puffers_tick(nullptr);
    EXPECT_TRUE(qmod::puff_list().empty());
}

TEST_F(Puffers, APuffInFrontIsDrawnOpaqueThroughTheSpriteEntryAndOneBehindIsNot) {
    struct Sprite {
        float x, y, rhw, half, alpha;
    };
    // Static so that the lambda without captures can reach it, and therefore cleared by hand at
    // the start.
    static std::vector<Sprite> sprites;
    sprites.clear();
    qmod::sprite_entry() = [](float x, float y, float rhw, float half, qimg::TextureSlot*, float alpha, bool) {
        sprites.push_back(Sprite{x, y, rhw, half, alpha});
    };
    qmath::set_viewport(0, 0, 320, 240, 1, 1, 1, 1000);
    // The camera at the origin looking along +z.
    qmath::set_camera_matrix(qmath::Matrix43{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}}});
    // The argument comes back unchanged when there is nothing to draw.
    EXPECT_EQ(qmod::puffers_draw(42), 42);  // no puffs
    qmod::Puffer* p = qmod::puffer_new();
    qmod::puffer_set_active(p, 1);
    qmod::puffer_set_interval(p, 1.0f / 30.0f);
    qmod::puffer_set_lifetime_min(p, 10);
    qmod::puffer_set_lifetime_max(p, 10);
    qmod::puffer_set_size_min(p, 2);
    qmod::puffer_set_size_max(p, 2);
    qmod::puffer_set_translate(p, 0, 0, 50);
    qmod::puffers_tick(nullptr);
    qmod::puffers_tick(nullptr);
    ASSERT_EQ(qmod::puff_list().size(), 1u);
    qmod::Puff* puff = qmod::puff_list()[0];
    // Undoes any ageing from the ticks, so that the opacity expected below is exactly 1.
    puff->age = 0;
    qmod::puffers_draw(0);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_FLOAT_EQ(sprites[0].alpha, 1.0f);
    EXPECT_FLOAT_EQ(sprites[0].x, 320.0f);
    EXPECT_FLOAT_EQ(sprites[0].rhw, 1.0f / 50);
    // The size is scaled by the viewport factor over the depth: 320 / 50 x 2 = 12.8.
    EXPECT_FLOAT_EQ(sprites[0].half, 320.0f / 50 * 2);
    puff->position[2] = -5;
    qmod::puffers_draw(0);
    // Still the one sprite from the first draw: the puff at z = -5 added none.
    EXPECT_EQ(sprites.size(), 1u);
    // The fixture does not reset this entry, so the test has to remove its own lambda.
    qmod::sprite_entry() = nullptr;
}

}  // namespace
