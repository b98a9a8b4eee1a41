#include "korv3/ai/fire_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qmath/rotation.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace {

using korv3::ai::AiParams;
using korv3::ai::Brain;
using korv3::ai::Contact;
using korv3::ai::EntityHandle;
using korv3::ai::FireControl;

constexpr EntityHandle kSelf = 0x100001;
constexpr EntityHandle kFriend = 0x100002;
constexpr EntityHandle kNear = 0x100003;  // behind the friend
constexpr EntityHandle kSide = 0x100004;  // off to the right, out of the torso's reach
constexpr EntityHandle kFar = 0x100005;   // off to the left
constexpr EntityHandle kBlocker = 0x100006;
constexpr EntityHandle kWeapons = 0x200001;
constexpr EntityHandle kWeapon = 0x200002;

struct Vec {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The recording hooks with positions, velocities, aim points and muzzles of
// the fakes, a scripted random source, and the aim direction and weapon aim
// point they are given.
class Hooks : public kv3test::RecordingBrainHooks {
public:
    std::map<EntityHandle, Vec> velocities;
    std::map<EntityHandle, Vec> aim_points;
    Vec muzzle;
    Vec heading{0.0f, 0.0f, -1.0f};
    std::deque<std::int32_t> draws;
    std::vector<Vec> weapon_aims;
    Vec aim_direction;
    // Directions with x above this are out of the torso's reach.
    float reach_x = 0.5f;
    bool clear = true;
    bool without_record = false;
    std::vector<Contact*> loose_list;
    EntityHandle refused = 0;

    void velocity(EntityHandle h, float* p) override { copy(velocities[h], p); }
    void centroid_position(EntityHandle h, float* p) override { copy(aim_points[h], p); }
    void mount_position(EntityHandle, float* p) override { copy(muzzle, p); }
    void ground_position(EntityHandle, float* x, float* z) override {
        *x = heading.x;
        *z = heading.z;
    }
    std::int32_t random() override {
        lines.emplace_back("random");
        if (draws.empty()) return 0;
        const std::int32_t r = draws.front();
        draws.pop_front();
        return r;
    }
    bool can_aim_at(EntityHandle, const float* d) override { return d[0] <= reach_x; }
    bool can_see(EntityHandle, EntityHandle) override { return clear; }
    bool clamp_aim(EntityHandle, const float* d, float* out) override {
        for (int i = 0; i < 3; ++i) out[i] = d[i];
        aim_direction = {d[0], d[1], d[2]};
        return true;
    }
    void set_aim_point(EntityHandle h, const float* p) override {
        lines.push_back("set_aim_point(" + kv3test::brain_trace_value(h) + ")");
        weapon_aims.push_back({p[0], p[1], p[2]});
    }
    void orientation(EntityHandle, float* m) override {
        for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    korv3::ai::AiTarget* target_of(EntityHandle h) override {
        if (without_record && h == kSelf) return nullptr;
        return RecordingBrainHooks::target_of(h);
    }
    std::uint8_t set_target(EntityHandle h, Contact* c) override {
        if (c != nullptr && c->entity == refused) return 0;
        return BrainHooks::set_target(h, c);
    }
    std::vector<Contact*>* record_list(EntityHandle h) override {
        if (without_record && h == kSelf) return &loose_list;
        return BrainHooks::record_list(h);
    }

    static void copy(const Vec& v, float* p) {
        p[0] = v.x;
        p[1] = v.y;
        p[2] = v.z;
    }
};

class FireControlTest : public testing::Test {
protected:
    Hooks hooks;
    kv3test::FakeBrainControls controls;
    std::vector<std::unique_ptr<Contact>> owned;
    std::unique_ptr<Brain> brain;

    void SetUp() override {
        korv3::ai::set_brain_hooks(&hooks);
        controls.handle = kSelf;
        hooks.entity(kSelf).record.side = 2;
        hooks.entity(kSelf).record.friends = 2;
        hooks.entity(kFriend).record.side = 2;
        for (EntityHandle foe : {kNear, kSide, kFar, kBlocker}) hooks.entity(foe).record.side = 4;
        hooks.entity(kFriend).position[2] = -40.0f;
        hooks.answers["weapon_set_handle"] = kWeapons;
        hooks.answers["selected_weapon_handle"] = kWeapon;
        hooks.answers["is_alive"] = 1;
        hooks.answer_float("health", 1.0f);
        hooks.answers["fire_solution"] = 1;
        hooks.answers["weapon_ready"] = 1;
        hooks.answers["weapon_call5"] = 1;
        hooks.answer_float("weapon_value", 0.1f);
        hooks.answer_float("definition_float", 190.0f);
        hooks.answers["aimed_within"] = 1;
        AiParams p;
        brain = std::make_unique<Brain>(nullptr, p);
        brain->controls = &controls;
    }
    void TearDown() override {
        brain.reset();
        korv3::ai::set_brain_hooks(nullptr);
    }

    Contact* contact(EntityHandle e, float x, float y, float z) {
        auto c = std::make_unique<Contact>();
        c->observer = kSelf;
        c->entity = e;
        c->dx = x;
        c->dy = y;
        c->dz = z;
        c->dist_sq = x * x + y * y + z * z;
        c->w = -1.0f;
        owned.push_back(std::move(c));
        return owned.back().get();
    }
    std::vector<Contact*>& list() { return hooks.entity(kSelf).record.contacts; }
    FireControl& fc() { return brain->fire_plan; }
};

// The three fakes: one straight ahead behind the friend the vehicle hit,
// standing; one to the right, out of the torso's reach, going away at 16 m/s;
// one to the left further away at 2 m/s.
TEST_F(FireControlTest, PicksTheTargetLeadsItAndFiresOnlyWhileTheConeIsClear) {
    hooks.entity(kSelf).record.range = 150.0f;
    Contact* near = contact(kNear, 0.0f, 0.0f, -60.0f);
    Contact* side = contact(kSide, 38.4f, 0.0f, -51.2f);
    Contact* far = contact(kFar, -90.0f, 0.0f, -120.0f);
    list() = {contact(kFriend, 0.0f, 0.0f, -40.0f), near, side, far};
    hooks.aim_points[kNear] = {0.0f, 0.0f, -60.0f};
    hooks.aim_points[kSide] = {38.4f, 0.0f, -51.2f};
    hooks.aim_points[kFar] = {-90.0f, 0.0f, -120.0f};
    hooks.velocities[kSide] = {9.6f, 0.0f, -12.8f};
    hooks.velocities[kFar] = {0.0f, 0.0f, 2.0f};
    hooks.answer_float("definition_float", 256.0f);
    brain->params.params_7 = 400.0f;
    fc().friend_hit(kFriend);
    EXPECT_EQ(fc().state, FireControl::kWait);
    fc().state = FireControl::kStart;

    // Scores: straight ahead 3600 but dropped in line with the friend; to the
    // right 4096 × 1.2² doubled for the torso (11796); to the left 22500 × 1.2² (32400).
    hooks.now = 10.0f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kAim);
    EXPECT_EQ(hooks.entity(kSelf).record.target, side);
    EXPECT_EQ(fc().friend_hit_handle, 0u);
    // Search range: 150 from the record, then max(min(400, 64 + 128), 75).
    EXPECT_FLOAT_EQ(fc().search_range, 192.0f);
    EXPECT_FLOAT_EQ(hooks.entity(kSelf).record.range_wanted, 192.0f);
    // The torso cannot reach it: six seconds to aim.
    EXPECT_FLOAT_EQ(fc().deadline, 16.0f);
    // Going away at 16 m/s from a 256 m/s gun 64 m off: met after 64 / 272 s.
    float lead[3];
    ASSERT_TRUE(korv3::ai::lead_point(kSelf, side, kWeapon, lead));
    const float t = 64.0f / 272.0f;
    EXPECT_NEAR(lead[0], 38.4f + 9.6f * t, 1e-4f);
    EXPECT_NEAR(lead[2], -51.2f - 12.8f * t, 1e-4f);
    EXPECT_NEAR(hooks.aim_direction.x, 0.6f, 1e-5f);
    EXPECT_NEAR(hooks.aim_direction.z, -0.8f, 1e-5f);

    hooks.now = 10.1f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kAimed);
    EXPECT_EQ(controls.trigger, 0);

    hooks.now = 10.2f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kFire);
    EXPECT_EQ(controls.trigger, 1);
    EXPECT_EQ(hooks.count("weapon_reload(0x200002)"), 1u);

    // A contact 20 m off, 10 degrees off the line: inside the wide cone, no shot.
    const float a = (36.8699f + 10.0f) * 3.14159265f / 180.0f;
    list().insert(list().begin(), contact(kBlocker, 20.0f * std::sin(a), 0.0f, -20.0f * std::cos(a)));
    hooks.now = 10.3f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kFire);
    EXPECT_EQ(controls.trigger, 0);
    EXPECT_EQ(hooks.count("weapon_reload(0x200002)"), 1u);

    list().erase(list().begin());
    hooks.now = 10.4f;
    fc().update(0.1f);
    EXPECT_EQ(controls.trigger, 1);
    EXPECT_EQ(hooks.count("weapon_reload(0x200002)"), 2u);

    // Past the volley's time (2 s less the firing time) the trigger is let go
    // and the control waits the second delay.
    hooks.now = 12.15f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kWait);
    EXPECT_EQ(controls.trigger, 0);
    EXPECT_EQ(fc().plan, nullptr);
    EXPECT_FLOAT_EQ(fc().deadline, 13.15f);
}

TEST_F(FireControlTest, VolleyModeThreeFiresAtOnceAndNeverEntersTheFireState) {
    hooks.answers["fire_solution"] = 3;
    list() = {contact(kNear, 0.0f, 0.0f, -90.0f)};
    hooks.now = 5.0f;
    fc().update(0.1f);
    fc().update(0.1f);
    ASSERT_EQ(fc().state, FireControl::kAimed);
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kWait);
    EXPECT_EQ(hooks.count("fire_for(0x200001, 0.2)"), 1u);
    // Waits out both delays of the parameters (2 + 1).
    EXPECT_FLOAT_EQ(fc().deadline, 8.0f);
    EXPECT_EQ(controls.trigger, 0);
}

TEST_F(FireControlTest, AimDeadlinesPassOnlyWhenStrictlyLater) {
    list() = {contact(kNear, 0.0f, 0.0f, -90.0f)};
    // Never within the fine cone, always within the firing cone.
    hooks.answers["aimed_within"] = 0;
    hooks.answers["aimed_within(0x100001, 0.707107)"] = 1;
    hooks.now = 1.0f;
    fc().update(0.1f);
    ASSERT_EQ(fc().state, FireControl::kAim);
    EXPECT_FLOAT_EQ(fc().deadline, 4.0f);
    hooks.now = 4.0f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kAim);
    hooks.now = 4.001f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kHoldFire);
    EXPECT_FLOAT_EQ(fc().deadline, 4.001f + brain->params.fire_interval);

    // A waiting control chooses again once its deadline is reached.
    hooks.now = 6.0f;
    fc().give_up(1.0f);
    fc().state = FireControl::kWait;
    hooks.now = 6.5f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kWait);
    hooks.now = 7.0f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kAim);
}

TEST_F(FireControlTest, SearchRangeGrowsOnEmptyListsAndShrinksOnTargets) {
    struct Case {
        float start;
        float cap;
        std::vector<float> after;
    };
    const Case empty_cases[] = {{50.0f, 200.0f, {100.0f, 200.0f, 200.0f}},
                                {150.0f, 200.0f, {150.0f, 150.0f}}};
    for (const Case& c : empty_cases) {
        fc().search_range = c.start;
        brain->params.params_7 = c.cap;
        hooks.entity(kSelf).record.range_wanted = -1.0f;
        for (float want : c.after) {
            EXPECT_EQ(korv3::ai::choose_volley(brain.get()), nullptr);
            EXPECT_EQ(fc().search_range, want);
            // A range that stays is not passed on.
            EXPECT_EQ(hooks.entity(kSelf).record.range_wanted, want == c.start ? -1.0f : want);
        }
    }
    // A detection range of 1000 and a target 50 m away: halved, then halved
    // again until min(200, 50 + 128) is reached.
    list() = {contact(kNear, 0.0f, 0.0f, -50.0f)};
    fc().search_range = 1000.0f;
    brain->params.params_7 = 200.0f;
    for (float want : {500.0f, 250.0f, 178.0f, 178.0f}) {
        EXPECT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
        EXPECT_EQ(fc().search_range, want);
        EXPECT_EQ(hooks.entity(kSelf).record.range_wanted, want);
    }
}

TEST_F(FireControlTest, CandidatesAreTheFirst256ContactsUpToTheFirstLiveOneOutOfRange) {
    hooks.answers["is_alive"] = 0;
    for (EntityHandle e = 0x300000; e < 0x300000 + 300; ++e) {
        list().push_back(contact(e, 0.0f, 0.0f, -10.0f - static_cast<float>(e - 0x300000) * 0.1f));
    }
    hooks.answers["is_alive(0x300100)"] = 1;  // the 257th
    EXPECT_EQ(korv3::ai::choose_volley(brain.get()), nullptr);
    hooks.answers["is_alive(0x3000ff)"] = 1;  // the 256th
    EXPECT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target->entity, 0x3000ffu);

    // Past the first live contact beyond the range nothing counts, even nearer ones.
    hooks.answers["is_alive"] = 1;
    list() = {contact(kFar, 0.0f, 0.0f, -250.0f), contact(kNear, 0.0f, 0.0f, -50.0f)};
    brain->params.params_7 = 200.0f;
    EXPECT_EQ(korv3::ai::choose_volley(brain.get()), nullptr);
    // Friends and contacts more than half up or down are never candidates.
    list() = {contact(kFriend, 0.0f, 0.0f, -40.0f), contact(kNear, 0.0f, 60.0f, -50.0f)};
    EXPECT_EQ(korv3::ai::choose_volley(brain.get()), nullptr);
}

TEST_F(FireControlTest, AFriendInLineDropsOnlyCandidatesBeforeTheFirstOffTheLine) {
    Contact* in_line = contact(kNear, 0.0f, 0.0f, -90.0f);
    Contact* off_line = contact(kSide, 60.0f, 0.0f, -80.0f);
    Contact* in_line_later = contact(kFar, 0.0f, 0.0f, -150.0f);
    brain->params.params_7 = 400.0f;
    hooks.reach_x = 1.0f;
    // Without the friend the nearest ahead wins.
    list() = {in_line, off_line, in_line_later};
    ASSERT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, in_line);

    fc().friend_hit_handle = kFriend;
    ASSERT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, off_line);
    EXPECT_EQ(fc().friend_hit_handle, 0u);

    // The later one in line stays a candidate and wins: 22500 against the
    // first one off the line, 14400 doubled for the torso.
    hooks.reach_x = 0.5f;
    list() = {off_line, in_line_later};
    fc().friend_hit_handle = kFriend;
    ASSERT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, in_line_later);
    EXPECT_EQ(fc().friend_hit_handle, 0u);

    // A friend that is no longer alive clears the handle at the first candidate.
    hooks.answers["is_alive(0x100002)"] = 0;
    fc().friend_hit_handle = kFriend;
    list() = {in_line};
    ASSERT_NE(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, in_line);
    EXPECT_EQ(fc().friend_hit_handle, 0u);
}

// Scores 3 : 2 : 1 in list order: one pass brings the last to the front and
// leaves the other two as they were swapped, so a refused front passes to the
// first, not to the second best.
TEST_F(FireControlTest, OnePassBringsTheBestToTheFrontAndARefusalTakesTheNext) {
    Contact* first = contact(kNear, 0.0f, 0.0f, -50.0f);
    Contact* second = contact(kSide, 0.0f, 0.0f, -50.0f);
    Contact* third = contact(kFar, 0.0f, 0.0f, -50.0f);
    hooks.answer_float("health(0x100003)", 2.5f);
    hooks.answer_float("health(0x100004)", 1.5f);
    hooks.answer_float("health(0x100005)", 0.5f);
    list() = {first, second, third};
    std::unique_ptr<korv3::ai::VolleyPlan> plan = korv3::ai::choose_volley(brain.get());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, third);
    EXPECT_FLOAT_EQ(plan->score, 2500.0f * 1.0f * 0.6666667f * 1.5f * 0.6666667f);
    hooks.refused = kFar;
    hooks.entity(kSelf).record.target = nullptr;
    plan = korv3::ai::choose_volley(brain.get());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(hooks.entity(kSelf).record.target, first);
    // All refused: no plan, and the search range widens.
    hooks.entity(kSelf).record.target = nullptr;
    list() = {third};
    fc().search_range = 50.0f;
    EXPECT_EQ(korv3::ai::choose_volley(brain.get()), nullptr);
    EXPECT_EQ(fc().search_range, 100.0f);
    EXPECT_EQ(hooks.entity(kSelf).record.target, nullptr);
}

TEST_F(FireControlTest, TheClearLineConeNarrowsWithDistance) {
    struct Case {
        float distance;
        float degrees;
        bool clear;
    };
    // Wide cone within 30 m (about 18.4°), narrow beyond 200 m (about 2.9°),
    // halfway between at 115 m (about 13.2°).
    const Case cases[] = {{20.0f, 18.0f, false}, {20.0f, 18.8f, true},   {300.0f, 2.7f, false},
                          {300.0f, 3.1f, true},  {115.0f, 13.0f, false}, {115.0f, 13.4f, true}};
    Contact* target = contact(kNear, 0.0f, 0.0f, -400.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.distance) + " m at " + std::to_string(c.degrees));
        const float a = c.degrees * 3.14159265f / 180.0f;
        Contact* other = contact(kBlocker, c.distance * std::sin(a), 0.0f, -c.distance * std::cos(a));
        list() = {other, target};
        EXPECT_EQ(fc().line_clear(target), c.clear);
        // Contacts after the target are not looked at.
        list() = {target, other};
        EXPECT_TRUE(fc().line_clear(target));
    }
}

TEST_F(FireControlTest, LeadPointCases) {
    struct Case {
        const char* name;
        std::int32_t flags;
        float speed;
        Vec target_velocity;
        bool result;
        Vec point;
    };
    // The target's aim point is 64 m ahead of the muzzle. With the velocity
    // along the line the root's argument is 64² × s², an even power of two
    // for these speeds, which the approximate root takes exactly.
    const float crossing_time = qmath::fast_sqrt(4096.0f * 65280.0f) / 65280.0f;
    const Case cases[] = {
        {"instant_weapon", 0x800, 256.0f, {0.0f, 0.0f, -16.0f}, true, {0.0f, 0.0f, -64.0f}},
        {"beam_flag", 0x2, 256.0f, {0.0f, 0.0f, -16.0f}, true, {0.0f, 0.0f, -64.0f}},
        {"no_speed", 0, 0.0f, {0.0f, 0.0f, -16.0f}, true, {0.0f, 0.0f, -64.0f}},
        {"standing", 0, 256.0f, {0.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, -64.0f}},
        // |D| / (s + |V|) = 64 / 272 s: the −B root.
        {"going_away", 0, 256.0f, {0.0f, 0.0f, -16.0f}, true, {0.0f, 0.0f, -64.0f - 16.0f * 64.0f / 272.0f}},
        // The first root is negative; the other is (q − B) / u = 17408 / 65280 s.
        {"coming_closer",
         0,
         256.0f,
         {0.0f, 0.0f, 16.0f},
         true,
         {0.0f, 0.0f, -64.0f + 16.0f * 17408.0f / 65280.0f}},
        {"crossing", 0, 256.0f, {16.0f, 0.0f, 0.0f}, true, {16.0f * crossing_time, 0.0f, -64.0f}},
        {"crossing_faster_than_the_shot", 0, 8.0f, {16.0f, 0.0f, 0.0f}, false, {}},
        // As fast as the shot: t = A / (2 s B).
        {"as_fast_going_away", 0, 16.0f, {0.0f, 0.0f, -16.0f}, true, {0.0f, 0.0f, -66.0f}},
        {"as_fast_coming", 0, 16.0f, {0.0f, 0.0f, 16.0f}, false, {}},
        {"as_fast_crossing", 0, 16.0f, {16.0f, 0.0f, 0.0f}, false, {}},
    };
    Contact* target = contact(kNear, 0.0f, 0.0f, -64.0f);
    hooks.aim_points[kNear] = {0.0f, 0.0f, -64.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.answers["definition_word"] = c.flags;
        hooks.answer_float("definition_float", c.speed);
        hooks.velocities[kNear] = c.target_velocity;
        float p[3] = {9.0f, 9.0f, 9.0f};
        EXPECT_EQ(korv3::ai::lead_point(kSelf, target, kWeapon, p), c.result);
        if (!c.result) continue;
        EXPECT_NEAR(p[0], c.point.x, 1e-4f);
        EXPECT_NEAR(p[1], c.point.y, 1e-4f);
        EXPECT_NEAR(p[2], c.point.z, 1e-4f);
    }
    // The shooter's own motion counts against the target's.
    hooks.answers["definition_word"] = 0;
    hooks.answer_float("definition_float", 256.0f);
    hooks.velocities[kNear] = {0.0f, 0.0f, -8.0f};
    hooks.velocities[kSelf] = {0.0f, 0.0f, 8.0f};
    float p[3];
    EXPECT_TRUE(korv3::ai::lead_point(kSelf, target, kWeapon, p));
    EXPECT_NEAR(p[2], -64.0f - 16.0f * 64.0f / 272.0f, 1e-4f);
}

TEST_F(FireControlTest, AimErrorDrawsRadiusAngleAndDrift) {
    Contact* target = contact(kNear, 0.0f, 0.0f, -100.0f);
    hooks.aim_points[kNear] = {0.0f, 0.0f, -100.0f};
    brain->params.p10_value = 1.0f;
    brain->params.p11_value = 0.5f;
    struct Case {
        const char* name;
        float scale;
        bool unsteady;
        std::vector<std::int32_t> draws;
        float offset_x;
        float limit_sq;
    };
    // 100 m off with spread 1: reach 2 m; the angle π puts the offset on +x.
    const Case cases[] = {
        {"widest", 1.0f, false, {32767, 32767, 16383}, 2.0f, 4.0f},
        {"narrowest", 1.0f, false, {0, 32767, 16383}, 1.2f, 4.0f},
        {"unsteady", 1.0f, true, {32767, 32767, 16383}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.answer_float("option_value_b", c.scale);
        hooks.answers["has_damage_marks"] = c.unsteady ? 1 : 0;
        hooks.draws.assign(c.draws.begin(), c.draws.end());
        korv3::ai::AimError err;
        err.start(brain.get(), target, kWeapon);
        EXPECT_EQ(err.active, 1);
        EXPECT_TRUE(hooks.draws.empty());
        EXPECT_NEAR(err.offset[0], c.offset_x, 1e-3f);
        EXPECT_NEAR(err.offset[1], 0.0f, 1e-3f);
        EXPECT_NEAR(err.offset[2], 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(err.limit_sq, c.limit_sq);
        // The drift points back to the line at the reach per second.
        EXPECT_NEAR(err.drift[0], -std::sqrt(c.limit_sq), 1e-3f);
        hooks.weapon_aims.clear();
        err.step(brain.get(), 0.25f, target, kWeapon, kWeapons);
        ASSERT_EQ(hooks.weapon_aims.size(), 1u);
        EXPECT_NEAR(hooks.weapon_aims[0].x, c.offset_x - 0.25f * std::sqrt(c.limit_sq), 1e-3f);
        EXPECT_NEAR(hooks.weapon_aims[0].z, -100.0f, 1e-3f);
    }
    // No spread: no draws, and the weapon aims at the aim point itself.
    hooks.answer_float("option_value_b", 0.0f);
    hooks.draws = {1, 2, 3};
    korv3::ai::AimError err;
    err.start(brain.get(), target, kWeapon);
    EXPECT_EQ(err.active, 0);
    EXPECT_EQ(hooks.draws.size(), 3u);
    hooks.weapon_aims.clear();
    err.step(brain.get(), 0.25f, target, kWeapon, kWeapons);
    ASSERT_EQ(hooks.weapon_aims.size(), 1u);
    EXPECT_EQ(hooks.weapon_aims[0].x, 0.0f);
    EXPECT_EQ(hooks.weapon_aims[0].z, -100.0f);
}

TEST_F(FireControlTest, AnOffsetPastItsLimitTurnsBackTowardsTheLine) {
    Contact* target = contact(kNear, 0.0f, 0.0f, -100.0f);
    hooks.aim_points[kNear] = {0.0f, 0.0f, -100.0f};
    hooks.answer_float("option_value_b", 1.0f);
    korv3::ai::AimError err;
    err.offset[0] = 1.9f;
    err.drift[0] = 2.0f;
    err.limit_sq = 4.0f;
    hooks.draws = {16383};
    err.step(brain.get(), 0.1f, target, kWeapon, kWeapons);
    // 2.1 m out: carried back along the line of sight and the drift turned back.
    EXPECT_TRUE(hooks.draws.empty());
    EXPECT_NEAR(err.offset[0], 2.1f, 1e-3f);
    EXPECT_LT(err.drift[0], -1.9f);
    EXPECT_FLOAT_EQ(err.limit_sq, 4.0f);
}

// Differs from the old game: without a vehicle record the plan follows the
// contact's entity, not a pointer into a list that the next update frees.
TEST_F(FireControlTest, WithoutARecordThePlanFollowsTheEntityThroughNewContactLists) {
    hooks.without_record = true;
    hooks.loose_list = {contact(kNear, 0.0f, 0.0f, -90.0f)};
    hooks.aim_points[kNear] = {0.0f, 0.0f, -90.0f};
    std::unique_ptr<korv3::ai::VolleyPlan> plan = korv3::ai::choose_volley(brain.get());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(hooks.count("set_target(0x100001)"), 0u);
    // The next update makes new contacts.
    owned.clear();
    hooks.loose_list = {contact(kFar, -5.0f, 0.0f, -50.0f), contact(kNear, 0.0f, 0.0f, -90.0f)};
    ASSERT_NE(plan->target(), nullptr);
    EXPECT_EQ(plan->target()->entity, kNear);
    EXPECT_TRUE(plan->aim(1.0f));
    EXPECT_TRUE(plan->ready());
    // Once the entity is gone the plan has no target and cannot aim.
    hooks.loose_list = {hooks.loose_list[0]};
    EXPECT_EQ(plan->target(), nullptr);
    EXPECT_FALSE(plan->aim(1.0f));
    EXPECT_FALSE(plan->ready());
    bool exhausted = false;
    EXPECT_EQ(plan->next_plan(exhausted), nullptr);
    EXPECT_TRUE(exhausted);

    // The control itself gives up and waits in the aiming states.
    fc().state = FireControl::kAim;
    hooks.now = 3.0f;
    fc().update(0.1f);
    EXPECT_EQ(fc().state, FireControl::kWait);
    EXPECT_FLOAT_EQ(fc().deadline, 4.0f);
}

TEST_F(FireControlTest, TheWaitLooksAheadLeftAndRightAndTheSourcesStayEmpty) {
    fc().state = FireControl::kWait;
    fc().deadline = 100.0f;
    fc().look_step = 1;
    struct Step {
        float now;
        float x, z;
    };
    const Step steps[] = {{0.0f, 0.0f, -1.0f}, {5.0f, 0.0f, -1.0f}, {5.1f, -1.0f, 0.0f},
                          {7.7f, 1.0f, 0.0f},  {12.8f, 1.0f, 0.0f}, {12.9f, 0.0f, -1.0f}};
    for (const Step& s : steps) {
        hooks.now = s.now;
        fc().update(0.1f);
        EXPECT_EQ(fc().look_direction[0], s.x) << s.now;
        EXPECT_EQ(fc().look_direction[2], s.z) << s.now;
    }
    EXPECT_EQ(hooks.count("center_torso(0x100001, 1)"), 6u);
    EXPECT_EQ(fc().kept_source, nullptr);
    EXPECT_EQ(fc().one_shot_source, nullptr);
}

}  // namespace
