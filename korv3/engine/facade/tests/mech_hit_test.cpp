// The mechs' hit handler on fakes: the call table's owner, part and vehicle
// entries answer from the test, the body parts write down the damage they
// take, and the weapon's keys are set by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/entries/mech_hit.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace {

struct Taken {
    std::string part;
    float amount;
    std::int32_t zone;
    bool operator==(const Taken&) const = default;
};
std::vector<Taken> g_taken;
std::vector<std::string> g_hits;
// The parts the next hit destroys, whichever part takes it.
std::vector<korv3::MechPart*> g_lost;
// The parts the next hit brings to the least structure a copy keeps.
std::vector<korv3::MechPart*> g_worn;
void lose_parts() {
    for (korv3::MechPart* p : g_lost) p->destroyed = 1;
    for (korv3::MechPart* p : g_worn) p->set_structure(korv3::kCopyLeastStructure, 0);
}

template <class Part>
struct Recording : Part {
    explicit Recording(const char* n) : name(n) {}
    void apply_damage(float amount, std::int32_t zone) override {
        g_taken.push_back({name, amount, zone});
        lose_parts();
    }
    void on_hit(void*, void*, float damage, const float* impulse) override {
        lose_parts();
        g_hits.push_back(name + " " + std::to_string(static_cast<int>(damage)) + (impulse ? " knocked" : ""));
    }
    std::string name;
};

struct TargetsTaken : korv3::MechControls {
    void take_target(std::uint32_t handle) override { taken.push_back(handle); }
    std::vector<std::uint32_t> taken;
};

void* g_attacker = nullptr;
void* g_hit_part = nullptr;
korv3::VehicleRecord* g_node_vehicle = nullptr;

class MechHit : public testing::Test {
public:
    void SetUp() override {
        g_taken.clear();
        g_hits.clear();
        g_lost.clear();
        g_worn.clear();
        controls.taken.clear();
        kept_parts = korv3::mech_part_callbacks();
        kept_refs = korv3::mech_player_refs();
        kept_rules = korv3::mech_hit_rules();
        auto& calls = korv3::mech_part_callbacks();
        calls.projectile_node_owner = [](void*, void*, void*, float) { return g_attacker; };
        calls.owner_if_kind = [](void*) { return g_hit_part; };
        calls.node_vehicle = [](void*) { return g_node_vehicle; };
        calls.game_text = [](std::int32_t id) -> const char* { return id == 773 ? "Gauss" : ""; };
        mech.torso = &torso;
        mech.arms[0] = &arm_l;
        mech.arms[1] = &arm_r;
        mech.legs[0] = &leg_l;
        mech.legs[1] = &leg_r;
        mech.controls = &controls;
        mech.motion_state = 1;
        weapon.display_name = "Laser";
        weapon.keys = std::make_unique<korv3::WeaponKeys>(nullptr, &weapon);
        weapon.keys->heat_second = 4.0f;
        g_attacker = &other;
        g_hit_part = nullptr;
        g_node_vehicle = &mech;
    }
    void TearDown() override {
        mech.torso = nullptr;
        mech.arms[0] = mech.arms[1] = nullptr;
        mech.legs[0] = mech.legs[1] = nullptr;
        mech.controls = nullptr;
        mech.killer = nullptr;
        korv3::mech_part_callbacks() = kept_parts;
        korv3::mech_player_refs() = kept_refs;
        korv3::mech_hit_rules() = kept_rules;
    }
    std::int32_t hit(float damage) {
        return korv3::take_hit_on_mech(&mech, &weapon, {nullptr, &node}, damage);
    }
    // (Public: the case table's arrangements change them.)

    korv3::MechPartCallbacks kept_parts;
    korv3::MechPlayerRefs kept_refs;
    korv3::MechHitRules kept_rules;
    Recording<korv3::Torso> torso{"torso"};
    Recording<korv3::Arm> arm_l{"arm_l"}, arm_r{"arm_r"};
    Recording<korv3::Leg> leg_l{"leg_l"}, leg_r{"leg_r"};
    TargetsTaken controls;
    korv3::VehicleRecord mech, other;
    korv3::WeaponDefinition weapon;
    int node = 0;
};

// A hit on no part spreads damage x 0.143 x the detail constant over the
// body: the torso's zones 0-2 whole and 3-5 a fifth, each limb's zone 0; the
// player's vehicle takes the options' damage factor on top.
TEST_F(MechHit, AHitOnNoPartSpreadsOverTheBodyAndThePlayerTakesTheFactor) {
    korv3::mech_hit_rules().player_damage_factor = 2.0f;
    struct Case {
        const char* name;
        bool player;
        float factor;
    };
    const Case cases[] = {{"another mech", false, 1.0f}, {"the player's vehicle", true, 2.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_taken.clear();
        korv3::mech_player_refs().vehicle = c.player ? &mech : nullptr;
        EXPECT_EQ(hit(100.0f), 0);
        const float a = 100.0f * 0.143f * 0.0062f * c.factor;
        const std::vector<Taken> expected = {
            {"torso", a, 0},     {"torso", a, 1}, {"torso", a, 2}, {"torso", a / 5, 3}, {"torso", a / 5, 4},
            {"torso", a / 5, 5}, {"arm_l", a, 0}, {"arm_r", a, 0}, {"leg_l", a, 0},     {"leg_r", a, 0}};
        ASSERT_EQ(g_taken.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(g_taken[i].part, expected[i].part) << i;
            EXPECT_FLOAT_EQ(g_taken[i].amount, expected[i].amount) << i;
            EXPECT_EQ(g_taken[i].zone, expected[i].zone) << i;
        }
    }
    EXPECT_EQ(mech.killer, &other) << "the attacker is kept for the kill credit";
    EXPECT_FLOAT_EQ(mech.hit_heat, 8.0f) << "the HEAT key's second value, once a hit";
}

// What deals no damage: the mech's own shot, a node of no vehicle, a NARC
// beacon (which sets the timer, or clears it while blocked), and any hit on a
// mech that is down, destroyed or not alive.
TEST_F(MechHit, HitsThatDealNothing) {
    struct Case {
        const char* name;
        void (*arrange)(MechHit&);
        float narc_timer;
        float heat;
        bool attacker_kept;
    };
    const Case cases[] = {
        {"the mech's own shot", [](MechHit& t) { g_attacker = &t.mech; }, 0.0f, 0.0f, true},
        {"a node of no vehicle", [](MechHit&) { g_node_vehicle = nullptr; }, 0.0f, 0.0f, true},
        {"no node-vehicle entry", [](MechHit&) { korv3::mech_part_callbacks().node_vehicle = nullptr; }, 0.0f,
         0.0f, true},
        {"a NARC beacon", [](MechHit& t) { t.weapon.keys->is_narc = 1; }, 30.0f, 0.0f, true},
        {"a NARC beacon while blocked",
         [](MechHit& t) {
             t.weapon.keys->is_narc = 1;
             t.mech.narc_block = 1;
             t.mech.narc_timer = 12.0f;
         },
         0.0f, 0.0f, true},
        {"a mech that is down", [](MechHit& t) { t.mech.down_flag = 1; }, 0.0f, 0.0f, false},
        {"a destroyed mech", [](MechHit& t) { t.mech.motion_state = 10; }, 0.0f, 0.0f, false},
        {"a mech not alive", [](MechHit& t) { t.mech.alive = 0; }, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        EXPECT_EQ(hit(100.0f), 0);
        EXPECT_TRUE(g_taken.empty());
        EXPECT_FLOAT_EQ(mech.narc_timer, c.narc_timer);
        EXPECT_FLOAT_EQ(mech.hit_heat, c.heat);
        EXPECT_EQ(mech.killer != nullptr, c.attacker_kept);
        EXPECT_EQ(controls.taken.size(), c.attacker_kept ? 1u : 0u);
        mech.down_flag = 0;
        mech.alive = 1;
        mech.narc_block = 0;
    }
}

// A hit on a part goes to that part with the knock-back of the weapon's
// impact force along the shot's ground direction; the knock-back adds to the
// mech's shake and the hit-by-named-weapon flag follows the weapon's name.
TEST_F(MechHit, APartsHitCarriesTheKnockBackAndTheNamedWeaponFlag) {
    g_hit_part = static_cast<korv3::MechPart*>(&arm_r);
    weapon.keys->impact_force = 5.0f;
    korv3::ProjectileState& p = korv3::projectile_state();
    const korv3::ProjectileState kept = p;
    p.from_point[0] = 3.0f;
    p.from_point[2] = 4.0f;
    p.hit_point[0] = p.hit_point[2] = 0.0f;
    hit(40.0f);
    weapon.display_name = "Gauss";
    mech.hit_guard = 1;  // no knock-back
    hit(40.0f);
    EXPECT_EQ(g_hits, (std::vector<std::string>{"arm_r 40 knocked", "arm_r 40"}));
    EXPECT_TRUE(g_taken.empty()) << "the part takes its own damage";
    EXPECT_FLOAT_EQ(mech.shake_vector[0], 3.0f);
    EXPECT_FLOAT_EQ(mech.shake_vector[1], 0.0f);
    EXPECT_FLOAT_EQ(mech.shake_vector[2], 4.0f);
    EXPECT_FLOAT_EQ(mech.shake, 5.0f) << "the shake the mech's update decays";
    EXPECT_EQ(mech.hit_by_named_weapon, 1);
    p = kept;
}

// A hit with a location hands the definition's damage link the mech's own
// link, the hit's location pair and the damage, once, before the damage is
// dealt; without the location, the definition's record, the mech's link or
// either entry nothing is handed and the hit goes on as before.
struct LinkSeen {
    int calls = 0;
    void* record = nullptr;
    void* link = nullptr;
    void* location = nullptr;
    float damage = 0.0f;
    std::size_t taken_before = 0;
};
LinkSeen g_link;
int g_definition_record = 0;
bool g_record_given = true;

TEST_F(MechHit, AHitWithALocationReachesTheDefinitionsDamageLink) {
    struct Case {
        const char* name;
        bool location;
        bool record_entry;
        bool record;
        bool mech_link;
        bool link_entry;
        bool handed;
    };
    const Case cases[] = {
        {"everything given", true, true, true, true, true, true},
        {"a hit without a location", false, true, true, true, true, false},
        {"no definition record entry", true, false, true, true, true, false},
        {"the definition keeps no record", true, true, false, true, true, false},
        {"a mech without a damage link", true, true, true, false, true, false},
        {"no damage link entry", true, true, true, true, false, false},
    };
    int link = 0;
    int location = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_taken.clear();
        g_link = LinkSeen{};
        g_record_given = c.record;
        auto& calls = korv3::mech_part_callbacks();
        calls.definition_extra = nullptr;
        calls.damage_link = nullptr;
        if (c.record_entry)
            calls.definition_extra = [](korv3::VehicleRecord*) -> void* {
                return g_record_given ? &g_definition_record : nullptr;
            };
        if (c.link_entry)
            calls.damage_link = [](void* record, void* l, void* h, float damage) -> void* {
                ++g_link.calls;
                g_link.record = record;
                g_link.link = l;
                g_link.location = static_cast<korv3::MechHitLocation*>(h)->location;
                g_link.damage = damage;
                g_link.taken_before = g_taken.size();
                return nullptr;
            };
        mech.damage_link = c.mech_link ? &link : nullptr;
        EXPECT_EQ(korv3::take_hit_on_mech(&mech, &weapon, {c.location ? &location : nullptr, &node}, 60.0f),
                  0);
        EXPECT_EQ(g_link.calls, c.handed ? 1 : 0);
        if (c.handed) {
            EXPECT_EQ(g_link.record, &g_definition_record);
            EXPECT_EQ(g_link.link, &link);
            EXPECT_EQ(g_link.location, &location);
            EXPECT_FLOAT_EQ(g_link.damage, 60.0f);
            EXPECT_EQ(g_link.taken_before, 0u) << "before the body takes the damage";
        }
        EXPECT_EQ(g_taken.size(), 10u) << "the body takes the hit all the same";
    }
    mech.damage_link = nullptr;
}

TEST_F(MechHit, TheWiringPutsTheHandlerBehindTheWeaponTablesHit) {
    korv3::mech_take_hit_handler() = &korv3::take_hit_on_mech;
    EXPECT_EQ(korv3::mech_take_hit(&mech, &weapon, {nullptr, &node}, 100.0f), 0);
    EXPECT_EQ(g_taken.size(), 10u);
    korv3::mech_take_hit_handler() = nullptr;
}

struct Told {
    korv3::VehicleRecord* vehicle;
    std::int32_t type;
    void* part;
    bool operator==(const Told&) const = default;
};
std::vector<Told> g_told;

// Each body part a hit destroys goes out once as the mech's part-destroyed
// event (type 33) with the part, in body order; a part already destroyed
// before the hit is not told again, and a hit that destroys nothing tells nothing.
TEST_F(MechHit, EachPartTheHitDestroysIsToldOnce) {
    korv3::mech_part_callbacks().net_send = [](korv3::VehicleRecord* v, std::int32_t type, void* part) {
        g_told.push_back({v, type, part});
        return 0;
    };
    struct Case {
        const char* name;
        korv3::MechPart* hit_part;  // null: a hit on no part
        std::vector<korv3::MechPart*> lost;
        korv3::MechPart* lost_before;
        std::vector<korv3::MechPart*> told;
    };
    korv3::MechPart* const t = &torso;
    korv3::MechPart* const al = &arm_l;
    korv3::MechPart* const ar = &arm_r;
    korv3::MechPart* const ll = &leg_l;
    const Case cases[] = {
        {"a hit on the right arm that destroys it", ar, {ar}, nullptr, {ar}},
        {"a hit on no part that destroys the left leg and the torso", nullptr, {ll, t}, nullptr, {t, ll}},
        {"a left arm lost before", al, {al}, al, {}},
        {"a hit that destroys nothing", ar, {}, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (korv3::MechPart* p : {t, al, ar, ll, static_cast<korv3::MechPart*>(&leg_r)}) p->destroyed = 0;
        if (c.lost_before != nullptr) c.lost_before->destroyed = 1;
        g_told.clear();
        g_lost = c.lost;
        g_hit_part = c.hit_part;
        EXPECT_EQ(hit(50.0f), 0);
        std::vector<Told> want;
        for (korv3::MechPart* p : c.told) want.push_back({&mech, 33, p});
        EXPECT_EQ(g_told, want);
    }
}

// A copy of another machine's mech keeps its parts here: each part that the
// hit brings to the least structure is the one its owner is told of, once
// (a part already there is not told again); on this machine's own mech a
// part there is not lost and not told.
TEST_F(MechHit, EachPartOfACopyTheHitWearsDownIsToldOnce) {
    korv3::mech_part_callbacks().net_send = [](korv3::VehicleRecord* v, std::int32_t type, void* part) {
        g_told.push_back({v, type, part});
        return 0;
    };
    korv3::MechPart* const t = &torso;
    korv3::MechPart* const al = &arm_l;
    korv3::MechPart* const ll = &leg_l;
    struct Case {
        const char* name;
        bool copy;
        korv3::MechPart* hit_part;
        std::vector<korv3::MechPart*> worn;
        korv3::MechPart* worn_before;
        std::vector<korv3::MechPart*> told;
    };
    const Case cases[] = {
        {"a copy's torso worn down", true, t, {t}, nullptr, {t}},
        {"a copy's leg and arm by a hit on no part", true, nullptr, {ll, al}, nullptr, {al, ll}},
        {"a copy's arm worn down before", true, al, {al}, al, {}},
        {"this machine's mech at the least structure", false, t, {t}, nullptr, {}},
    };
    int peer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (korv3::MechPart* p :
             {t, al, static_cast<korv3::MechPart*>(&arm_r), ll, static_cast<korv3::MechPart*>(&leg_r)}) {
            p->destroyed = 0;
            p->set_structure(1.0f, 0);
        }
        if (c.worn_before != nullptr) c.worn_before->set_structure(korv3::kCopyLeastStructure, 0);
        mech.network_peer = c.copy ? &peer : nullptr;
        g_told.clear();
        g_worn = c.worn;
        g_hit_part = c.hit_part;
        EXPECT_EQ(hit(50.0f), 0);
        std::vector<Told> want;
        for (korv3::MechPart* p : c.told) want.push_back({&mech, 33, p});
        EXPECT_EQ(g_told, want);
    }
    mech.network_peer = nullptr;
}

}  // namespace
