/*
 * Fires real weapons at scripted targets and checks the hits, the rounds, the recharge, the lock
 * and the aim. The fixture hangs a fake vehicle on the weapon callback table and on a WeaponGroups
 * set; a test calls load_weapons, mounts by index, then drives trigger and update for the weapon
 * and shots_update for the shots in flight. Hits come back through the targets' damage lists, and
 * messages, commands and heat through counters on the vehicle. Definitions, callbacks and the shot
 * pool are global, so load_weapons has to run before a mount.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "korv3/cheat/cheat.h"
#include "korv3/weapon/tests/shot_fixture.h"
#include "korv3/weapon/weapon.h"

namespace {

using namespace kv3test::shots;
using korv3::Weapon;
using korv3::WeaponGroups;

// A fake vehicle: it stands at the origin on the ground with its weapons' muzzle
// 10 units up, faces -z and aims at its set's aim point; its target is a
// sphere with a hit-callback block.
struct Vehicle {
    Node* node = nullptr;
    Target* target = nullptr;
    std::int32_t messages = 0;
    std::int32_t commands = 0;
    float heat = 0;
    // The name matches what the node_name hook returns, which is how a weapon built from a node
    // finds its firepoint.
    korv3::WeaponFirepoint firepoint{"gun", 0, 0, 0, 0, {0, 0, 0}};
    // Points at this object's own firepoint, so a copied Vehicle would still refer to the
    // original's.
    korv3::FirepointList firepoints{1, &firepoint};
    // While false, the part and firepoint hooks return null and aim_solution takes its branch
    // without an aim limit.
    bool with_firepoint = false;
    float zoom = 1;
    std::int32_t equipment = 0;
};

// The hooks are lambdas without captures and reach the current test's vehicle through this
// pointer.
Vehicle* g_vehicle = nullptr;
const float kFacing[3] = {0, 0, 1};  // -facing is forward

const char* weapon_names(std::int32_t index) {
    static const char* names[] = {"missile", "rocket", "tiny"};
    return index >= 0 && index < 3 ? names[index] : nullptr;
}

// Owner, source, part and vehicle are all the same object here, so the hooks that turn one into
// another simply pass the pointer on. part_location is left unset, which aim_solution reads as -1,
// so the aim limit applies.
void install_vehicle_calls(Vehicle* v) {
    g_vehicle = v;
    auto& w = korv3::weapon_callbacks();
    w = korv3::WeaponCalls{};
    w.source_of_owner = [](void* owner) { return owner; };
    w.source_node = [](void*) -> void* { return g_vehicle->node; };
    w.source_target = [](void*) -> void* { return g_vehicle->target; };
    w.target_record = [](void* target) { return target; };
    // Returns the address of the node's own position, so a lock follows the target as it moves.
    w.target_point = [](void* target) -> const float* { return static_cast<Target*>(target)->node->position; };
    w.local_to_world = [](void*, float* point) {
        point[1] += 10;
        return true;
    };
    w.node_forward = [](void*) { return kFacing; };
    // Counts only message 14, the one empty_warning sends.
    w.pilot_message = [](std::int32_t m) -> void* {
        g_vehicle->messages += m == 14 ? 1 : 0;
        return nullptr;
    };
    // Counts only command 22, which Weapon::fire sends once for each shot that spawned.
    w.vehicle_command = [](void*, std::int32_t command, korv3::Weapon*) { g_vehicle->commands += command == 22 ? 1 : 0; };
    w.firepoints_of = [](void*) -> korv3::FirepointList* {
        return g_vehicle->with_firepoint ? &g_vehicle->firepoints : nullptr;
    };
    w.part_of_vehicle = [](void*, std::int32_t) -> void* { return g_vehicle->with_firepoint ? g_vehicle : nullptr; };
    w.part_of_node = [](void*) -> void* { return g_vehicle->with_firepoint ? g_vehicle : nullptr; };
    w.node_name = [](void*) { return "gun"; };
    w.node_of_part = [](void*) -> void* { return g_vehicle->node; };
    w.vehicle_of_part = [](void* part) { return part; };
    w.add_heat = [](void*, float amount) { g_vehicle->heat += amount; };
    w.zoom_factor = [] { return g_vehicle->zoom; };
    w.equipment_count = [](void*) { return g_vehicle->equipment; };
    // Weapon::fire asks for equipment 3, so raising the equipment count above 0 is enough to turn
    // guidance on.
    w.has_equipment_at = [](void*, std::int32_t equipment, std::int32_t) { return equipment == 3; };
}

class WeaponFireTest : public ShotTest {
protected:
    void SetUp() override {
        ShotTest::SetUp();
        korv3::weapon_key_calls().weapon_name = weapon_names;
        vehicle_.node = owner_;
        install_vehicle_calls(&vehicle_);
        set_.vehicle = &vehicle_;
        set_.owner = &vehicle_;
        // lock_target refuses every target while this is false.
        set_.locking_on = true;
        korv3::weapon_player_refs().controlled_vehicle = &vehicle_;
        korv3::weapon_player_refs().player_vehicle = &vehicle_;
    }
    void TearDown() override {
        // The weapons are deleted by hand while the callbacks still exist, because the destructor
        // may stop sounds through them. It does not take the weapon out of the set, so the list is
        // cleared straight after.
        for (Weapon* w : set_.weapons) delete w;
        set_.weapons.clear();
        korv3::radar_teardown();
        korv3::weapon_callbacks() = korv3::WeaponCalls{};
        korv3::weapon_seams() = korv3::WeaponSeams{};
        ShotTest::TearDown();
    }
    // The weapon file of the vehicle: a homing missile, a four-shot salvo of
    // rockets with a splash, and a weapon whose pool share is one shot.
    void load_weapons() {
        const std::vector<Item> missile = keys({f("VELOCITY", 60), f("LOCK_ON", 0.5f), f("TURN_RATE", 3),
                                                f("RANGE", 500), f("DAMAGE", 20), f("FIRE_RATE", 2)});
        const std::vector<Item> rocket =
            keys({f("VELOCITY", 100), f("RANGE", 300), f("DAMAGE", 100), f("IMPACT_PROXIMITY", 10), f("FIRE_RATE", 2),
                  {text("SALVO"), list({text("count"), list({whole(4)}), text("truecount"), list({whole(4)})})}});
        const std::vector<Item> tiny = keys({f("VELOCITY", 100), f("RANGE", 10), f("FIRE_RATE", 1)});
        ASSERT_EQ(load(weapon_file({{"missile", missile}, {"rocket", rocket}, {"tiny", tiny}})), 0);
        korv3::weapons_state().world_root = world_;
        korv3::projectile_nodes(1);
    }
    // Writes the count directly instead of through set_rounds, so capacity, the set's totals and
    // the warned flag stay as they were. A second mount of the same index shares the record and
    // overwrites its count.
    Weapon* mount(std::int32_t index, std::int32_t rounds) {
        Weapon* w = korv3::make_weapon_at(index, owner_, &set_);
        EXPECT_NE(w, nullptr);
        if (w != nullptr && w->ammo != nullptr) w->ammo->rounds = rounds;
        return w;
    }
    void aim_at(float x, float y, float z) {
        set_.aim.position[0] = x;
        set_.aim.position[1] = y;
        set_.aim.position[2] = z;
    }
    Vehicle vehicle_;
    WeaponGroups set_;
};

// The whole round: a locked homing missile turns onto the target and hits it;
// a four-shot salvo hits it four times, its splash gives a second target 75 a
// shot; rounds and recharge follow.
TEST_F(WeaponFireTest, LockedMissileAndSalvoHitTheirTarget) {
    load_weapons();
    Target t;
    t.max_health = t.health = 1000;
    t.node = scene_.target("mech", 0, 10, -60, 1);
    ASSERT_EQ(korv3::set_hit_callback(&t, t.node, &Target::on_hit), 1);
    Target beside;
    beside.max_health = beside.health = 1000;
    beside.node = scene_.target("tank", 4, 10, -63, 1);  // 5 units from the target's centre
    ASSERT_EQ(korv3::set_hit_callback(&beside, beside.node, &Target::on_hit), 1);
    vehicle_.target = &t;

    Weapon* missile = mount(0, 5);
    Weapon* rocket = mount(1, 10);
    ASSERT_NE(missile, nullptr);
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->salvo_count, 4);

    aim_at(40, 10, -60);  // off the target: the missile has to turn
    ASSERT_TRUE(missile->trigger());
    EXPECT_EQ(missile->rounds(), 4);
    // FIRE_RATE 2 gives a fire period of 1 / 2 = 0.5, and a shot sets recharge to the full period.
    EXPECT_FLOAT_EQ(missile->recharge, 0.5f);
    EXPECT_EQ(missile->locked_last, 1);
    korv3::Shot* shot = korv3::weapons_state().definitions[0].live_list;
    ASSERT_NE(shot, nullptr);
    // Compares addresses: the shot holds the target's live position, not a copy.
    EXPECT_EQ(shot->target_point, t.node->position);
    // The shot leaves towards the aim point, not the target: from (0, 10, 0) to (40, 10, -60) the
    // x part is 40 / 72.1, about 0.55.
    EXPECT_GT(shot->direction[0], 0.5f);
    // Stops at the first hit; 30 steps is only the upper bound.
    for (int i = 0; i < 30 && t.damage.empty(); ++i) korv3::shots_update();
    ASSERT_EQ(t.damage.size(), 1u);
    EXPECT_FLOAT_EQ(t.damage[0], 20.0f);
    EXPECT_TRUE(beside.damage.empty());
    missile->update(0.25f);
    EXPECT_FLOAT_EQ(missile->recharge, 0.25f);
    EXPECT_FLOAT_EQ(missile->readiness(), 0.5f);
    // The remaining 0.25 is not greater than the step, so update sets recharge to exactly 0.
    missile->update(0.25f);
    EXPECT_EQ(missile->recharge, 0.0f);
    EXPECT_EQ(missile->readiness(), 1.0f);

    t.damage.clear();
    aim_at(0, 10, -60);
    ASSERT_TRUE(rocket->trigger());
    // The first shot pays for the salvo, 10 - 4 = 6, and leaves 4 - 1 = 3 shots pending.
    EXPECT_EQ(rocket->rounds(), 6);  // all four rounds at the first shot
    EXPECT_EQ(rocket->salvo_pending, 3);
    // Each update fires one pending shot although recharge is still running: 0.1 is well short of
    // the 0.5 period.
    for (int i = 0; i < 3; ++i) rocket->update(0.1f);
    EXPECT_EQ(rocket->salvo_pending, 0);
    EXPECT_EQ(rocket->rounds(), 6);
    EXPECT_EQ(korv3::shot_pool_stats().live, 4);
    for (int i = 0; i < 12; ++i) korv3::shots_update();
    ASSERT_EQ(t.damage.size(), 4u);
    for (float d : t.damage) EXPECT_FLOAT_EQ(d, 100.0f);
    ASSERT_EQ(beside.damage.size(), 4u);
    // 75 equals 100 * (1 - (5 / 10)^2), with 5 the distance between the centres and 10 the
    // weapon's IMPACT_PROXIMITY.
    for (float d : beside.damage) EXPECT_FLOAT_EQ(d, 75.0f);
    // One missile and four rockets.
    EXPECT_EQ(vehicle_.commands, 5);  // one mech command a shot
}

TEST_F(WeaponFireTest, RechargeTakesTheFirePeriodOrATenthWithTheCheat) {
    load_weapons();
    for (const bool cheat : {false, true}) {
        korv3::cheat_toggles().fast_weapons = cheat ? 1 : 0;
        Weapon* w = mount(0, 5);
        ASSERT_TRUE(w->trigger());
        // Two steps make up the 0.5 period either way: with the cheat, update multiplies the step
        // by ten, so 0.025 counts as 0.25. This needs the vehicle to be the player's.
        const float step = cheat ? 0.025f : 0.25f;
        w->update(step);
        EXPECT_FALSE(w->can_fire());
        w->update(step);
        EXPECT_TRUE(w->can_fire()) << cheat;
        korv3::shots_stop_all();
    }
}

TEST_F(WeaponFireTest, EmptyWarningIsGivenOnceUntilRoundsReturn) {
    load_weapons();
    Weapon* w = mount(0, 0);
    EXPECT_FALSE(w->trigger());
    // The second try finds the warned flag set on the ammunition record and sends nothing.
    EXPECT_FALSE(w->trigger());
    EXPECT_EQ(vehicle_.messages, 1);
    Weapon* twin = mount(0, 0);  // the same definition shares the record
    // Sharing is by definition within one set, so both weapons point at the same record.
    EXPECT_EQ(twin->ammo, w->ammo);
    w->ammo->rounds = 2;
    ASSERT_TRUE(twin->trigger());
    EXPECT_EQ(w->rounds(), 1);  // one shot of either lowers both
}

// Aiming 40 degrees off the mount's forward fires straight ahead; with the
// fixes switch at zoom 2 the limit is about 0.698 and the aim is kept.
TEST_F(WeaponFireTest, AimLimitFollowsTheZoom) {
    load_weapons();
    // Without a firepoint the aim limit is never reached in aim_solution.
    vehicle_.with_firepoint = true;
    struct Case {
        bool fixes;
        float zoom;
        bool straight;
    } cases[] = {{false, 2, true}, {true, 1, true}, {true, 2, false}};
    // The cosine of 40 degrees is about 0.766: below the fixed limit of 0.89, so the shot goes
    // straight, but above 0.698, so the aim is kept. The wider limit needs both the switch and a
    // zoom above 1.
    for (const Case& c : cases) {
        korv3::switches().fixes = c.fixes ? 1 : 0;
        vehicle_.zoom = c.zoom;
        Weapon* w = mount(1, 10);
        const float a = 40.0f * 3.14159265f / 180.0f;
        const float aim[3] = {100 * std::sin(a), 10, -100 * std::cos(a)};
        float muzzle[3];
        float dir[3];
        ASSERT_TRUE(korv3::aim_solution(w, aim, muzzle, dir));
        if (c.straight) {
            EXPECT_EQ(dir[2], -1.0f) << c.fixes << c.zoom;
        } else {
            EXPECT_NEAR(-dir[2], std::cos(a), 1e-3f);
        }
    }
    korv3::switches().fixes = 1;
}

// Differs from the old game: a shot the pool cannot give costs nothing.
TEST_F(WeaponFireTest, FullPoolSpendsNoRoundsAndSaysSoOnce) {
    load_weapons();
    Weapon* w = mount(2, 5);
    // Take every free shot.
    while (korv3::weapons_state().free_shots != nullptr) {
        // Spawns directly, past the weapon, so its rounds and recharge are untouched when the
        // trigger is pulled.
        ASSERT_NE(korv3::shot_spawn(w->definition, owner_, nullptr, kOrigin, kForward, nullptr), nullptr);
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(w->trigger());
    // Makes sure the second trigger gets past can_fire and reaches the pool, so a single line
    // shows that the message was held back.
    w->recharge = 0;
    EXPECT_FALSE(w->trigger());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "kv3: weapons: the shot pool is full; tiny fired nothing\n");
    EXPECT_EQ(w->rounds(), 5);
    EXPECT_EQ(w->recharge, 0.0f);
}

TEST_F(WeaponFireTest, GuidedLockSetsTheTurnMultiplierAndGroundFollowing) {
    load_weapons();
    Target t;
    t.node = scene_.target("mech", 0, 10, -60, 1);
    Weapon* w = mount(0, 5);
    for (const bool guided : {false, true}) {
        // Clears the spawn parameters, so each pass sees only what its own lock_on set.
        korv3::projectile_state_reset();
        ASSERT_TRUE(w->lock_on(&t, guided));
        // The spawn parameters hold the address of the weapon's own record, not a copy.
        EXPECT_EQ(korv3::shot_spawn_params().lock, &w->lock);
        EXPECT_EQ(korv3::shot_spawn_params().turn_multiplier, guided ? 2.0f : 1.0f);
        EXPECT_EQ(korv3::shot_spawn_params().ground_following, guided ? 1 : 0);
    }
    // Takes up the guided lock left by the loop's last pass.
    korv3::Shot* s = korv3::shot_spawn(w->definition, owner_, nullptr, kOrigin, kForward, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->turn_multiplier, 2.0f);
    EXPECT_EQ(s->ground_following, 1);
    EXPECT_EQ(korv3::shot_spawn_params().turn_multiplier, 1.0f);  // reset by the spawn
    EXPECT_FALSE(mount(1, 1)->lock_on(&t, true));                 // no lock-on weapon
}

TEST_F(WeaponFireTest, RadarListFeedsTheAntiMissileRecord) {
    load_weapons();
    korv3::WeaponDefinition* missile = korv3::weapon_definition_by_name("missile");
    ASSERT_NE(missile->keys, nullptr);
    // Without this, track leaves the shots off the radar list.
    missile->keys->shown_on_radar = 1;
    const float near[3] = {0, 10, -20};
    const float far[3] = {0, 10, -80};
    // The near shot is hostile and the far one friendly, so each choose mode below can pick only
    // one of them.
    korv3::Shot* a = korv3::spawn_shot_tracked(missile, owner_, nullptr, near, kForward, nullptr, false);
    korv3::Shot* b = korv3::spawn_shot_tracked(missile, owner_, nullptr, far, kForward, nullptr, true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    scene_.has_ground = false;
    // The shots enter the radar list from their step callback, so nothing is listed until an
    // update has run.
    korv3::shots_update();
    ASSERT_EQ(korv3::radar_shots().size(), 2u);

    korv3::AntiMissile am;
    am.init(50, 0, 0);
    const float here[3] = {0, 0, 0};
    EXPECT_FALSE(am.choose(2, here));  // no ammunition
    am.init(50, 1, 3);
    // Mode 1 passes over the hostile shot, and the friendly one is about 80 away against a range
    // of 50.
    EXPECT_FALSE(am.choose(1, here));  // the friendly one is out of range
    // Mode 0 passes over the friendly shot and finds the hostile one about 20 away.
    EXPECT_TRUE(am.choose(0, here));
    EXPECT_EQ(am.target, a);
    am.fire(1);
    EXPECT_EQ(a->flyout_health, 0.0f);
    EXPECT_EQ(am.ammunition, 2);
    // fire drops its target, so choose has to run again before the next one.
    EXPECT_EQ(am.target_position(), nullptr);
}

}  // namespace
