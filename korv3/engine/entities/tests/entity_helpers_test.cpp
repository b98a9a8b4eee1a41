// The entity helpers on hand-made weapon sets: weapons of invented numbers
// sharing invented ammunition sources, a mech record with parts, and a live
// vehicle behind a fake live-entity test; salvage through the process's
// describers into a store.

#include "korv3/engine/entities/entity_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/salvage.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/hud/lance_display.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"

namespace {

using korv3::Ammunition;
using korv3::SalvageMech;
using korv3::SalvageWeapon;
using korv3::Weapon;
using korv3::WeaponGroups;

struct Beam : Weapon {
    using Weapon::Weapon;
    bool is_beam() const override { return true; }
};

// A weapon set the test fills slot by slot; it owns its weapons, and each
// weapon counts a reference on its source.
struct Set {
    korv3::WeaponDefinition definition;
    WeaponGroups groups;
    void weapon(std::int32_t number, Ammunition* source, bool beam = false, bool defined = true) {
        Weapon* w = beam ? new Beam(defined ? &definition : nullptr, nullptr, &groups, true)
                         : new Weapon(defined ? &definition : nullptr, nullptr, &groups, true);
        w->weapon_index = number;
        w->ammo = source;
        if (source != nullptr) ++source->references;
        groups.weapons.push_back(w);
    }
    void empty_slot() { groups.weapons.push_back(nullptr); }
};

Ammunition* source(std::int32_t rounds, bool marked_empty = false) {
    auto* a = new Ammunition();
    a->rounds = rounds;
    a->capacity = rounds;
    a->warned = marked_empty ? 1 : 0;
    return a;
}

bool same(const SalvageWeapon& a, const SalvageWeapon& b) {
    return a.present == b.present && a.weapon == b.weapon && a.has_variant == b.has_variant &&
           a.variant == b.variant && a.no_ammo == b.no_ammo && a.ammo_bin == b.ammo_bin;
}

// copy_weapon_list: an empty slot is (0, -1, 0, 0, 0, -1); the distinct
// sources are listed in order of first use and each entry's bin is its
// source's place; a source marked empty gives -1; a beam uses no
// ammunition; a weapon without a definition has the number -1; at most 16
// slots are copied.
TEST(EntityHelpers, TheWeaponListCopiesSlotsAndDistinctSourcesInFirstUseOrder) {
    struct Case {
        const char* name;
        std::function<void(Set&, std::vector<Ammunition*>&)> fill;
        std::vector<SalvageWeapon> weapons;
        std::vector<std::int32_t> ammo;
        std::vector<std::size_t> sources;  // indexes into the test's sources
    };
    const std::vector<Case> cases = {
        {"an empty set", [](Set&, std::vector<Ammunition*>&) {}, {}, {}, {}},
        {"an empty slot",
         [](Set& s, std::vector<Ammunition*>&) { s.empty_slot(); },
         {{0, -1, 0, 0, 0, -1}},
         {},
         {}},
        {"sources in first-use order",
         [](Set& s, std::vector<Ammunition*>& a) {
             a = {source(20), source(7)};
             s.weapon(4, a[1]);
             s.weapon(9, a[0]);
             s.weapon(5, a[1]);
             s.weapon(11, nullptr, true);
         },
         {{1, 4, 0, 0, 0, 0}, {1, 9, 0, 0, 0, 1}, {1, 5, 0, 0, 0, 0}, {1, 11, 0, 0, 1, -1}},
         {7, 20},
         {1, 0}},
        {"a source marked empty",
         [](Set& s, std::vector<Ammunition*>& a) {
             a = {source(0, true), source(3)};
             s.weapon(2, a[0]);
             s.empty_slot();
             s.weapon(3, a[1]);
         },
         {{1, 2, 0, 0, 0, 0}, {0, -1, 0, 0, 0, -1}, {1, 3, 0, 0, 0, 1}},
         {-1, 3},
         {0, 1}},
        {"a weapon without a definition",
         [](Set& s, std::vector<Ammunition*>&) { s.weapon(6, nullptr, false, false); },
         {{1, -1, 0, 0, 0, -1}},
         {},
         {}},
        {"at most 16 slots",
         [](Set& s, std::vector<Ammunition*>&) {
             for (std::int32_t i = 0; i < 18; ++i) s.weapon(i, nullptr);
         },
         [] {
             std::vector<SalvageWeapon> w;
             for (std::int32_t i = 0; i < 16; ++i) w.push_back({1, i, 0, 0, 0, -1});
             return w;
         }(),
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set set;
        std::vector<Ammunition*> sources;
        c.fill(set, sources);
        SalvageMech list;
        korv3::copy_weapon_list(&set.groups, &list);
        EXPECT_EQ(list.has_weapons, 1);
        ASSERT_EQ(list.weapons.size(), c.weapons.size());
        for (std::size_t i = 0; i < c.weapons.size(); ++i)
            EXPECT_TRUE(same(list.weapons[i], c.weapons[i])) << i;
        EXPECT_EQ(list.ammo, c.ammo);
        ASSERT_EQ(list.sources.size(), c.sources.size());
        for (std::size_t i = 0; i < c.sources.size(); ++i)
            EXPECT_EQ(list.sources[i], sources[c.sources[i]]) << i;
    }
}

// A second copy appends weapons and ammunition but replaces the sources;
// without a set nothing changes.
TEST(EntityHelpers, TheWeaponListAppendsWeaponsAndAmmunitionAndReplacesSources) {
    Set set;
    Ammunition* a = source(12);
    set.weapon(8, a);
    SalvageMech list;
    int old_source = 0;
    list.weapons.push_back({1, 30, 1, 2, 0, 0});
    list.ammo.push_back(99);
    list.sources.push_back(&old_source);
    korv3::copy_weapon_list(nullptr, &list);
    EXPECT_EQ(list.has_weapons, 0);
    EXPECT_EQ(list.weapons.size(), 1u);
    korv3::copy_weapon_list(&set.groups, &list);
    ASSERT_EQ(list.weapons.size(), 2u);
    EXPECT_TRUE(same(list.weapons[1], {1, 8, 0, 0, 0, 0}));
    EXPECT_EQ(list.ammo, (std::vector<std::int32_t>{99, 12}));
    EXPECT_EQ(list.sources, (std::vector<void*>{a}));
}

// A mech with a chassis, parts in several states, a weapon set, a
// configuration and heat sinks, registered as a mech.
struct Mech {
    Mech() {
        data.chassis = 2;
        mech.data = &data;
        mech.torso = &torso;
        mech.head = &head;
        mech.arms[0] = &arm;
        mech.legs[0] = &legs[0];
        mech.legs[1] = &legs[1];
        torso.destroyed = 1;
        legs[1].destroyed = 1;
        mech.weapon_groups = &set.groups;
        mech.config = &config;
        mech.tech = 2;
        mech.heat_sinks = 13;
        mech.double_sinks = 1;
        korv3::mech_set_add(&mech);
    }
    ~Mech() {
        korv3::mech_set_remove(&mech);
        mech.torso = nullptr;
        mech.head = nullptr;
        mech.arms[0] = nullptr;
        mech.legs[0] = mech.legs[1] = nullptr;
        mech.weapon_groups = nullptr;
        mech.config = nullptr;
        mech.data = nullptr;
    }
    korv3::MechData data;
    korv3::Torso torso;
    korv3::Head head;
    korv3::Arm arm;
    korv3::Leg legs[2];
    korv3::MechConfig config{2, "stock"};
    Set set;
    korv3::VehicleRecord mech;
};

// mech_state_record resets the mech fields it fills, then describes the
// chassis, the four state bytes, the weapons, the configuration, the part
// states by type and the heat sinks.
TEST(EntityHelpers, TheMechStateRecordDescribesTheMechAfterResettingTheRecord) {
    Mech m;
    Ammunition* a = source(40);
    m.set.weapon(7, a);
    m.set.empty_slot();
    SalvageMech r;
    r.tech = 9;
    r.head_state = 5;
    r.weapons.push_back({1, 1, 1, 1, 1, 1});
    r.ammo.push_back(3);
    for (std::uint8_t& s : r.part_states) s = 7;
    korv3::mech_state_record(&r, &m.mech);
    EXPECT_EQ(r.is_mech, 1);
    EXPECT_EQ(r.chassis_index, 2);
    EXPECT_EQ(r.tech, korv3::mech_tech(2));
    EXPECT_EQ(r.torso_state, 1);
    EXPECT_EQ(r.head_state, 0);
    EXPECT_EQ(r.leg_state_4, 0);
    EXPECT_EQ(r.leg_state_5, 1);
    EXPECT_EQ(r.has_weapons, 1);
    ASSERT_EQ(r.weapons.size(), 2u) << "the old entries are gone";
    EXPECT_TRUE(same(r.weapons[0], {1, 7, 0, 0, 0, 0}));
    EXPECT_TRUE(same(r.weapons[1], {0, -1, 0, 0, 0, -1}));
    EXPECT_EQ(r.ammo, (std::vector<std::int32_t>{40}));
    EXPECT_EQ(r.config, &m.config);
    const std::uint8_t states[16] = {0, 2, 1, 0, 1, 2, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < 16; ++t) EXPECT_EQ(r.part_states[t], states[t]) << t;
    EXPECT_EQ(r.heat_sink_tech, 2);
    EXPECT_EQ(r.heat_sinks, 13);
    EXPECT_EQ(r.heat_sink_kind, 1);
    m.data.chassis = 0;
    m.mech.data = nullptr;
    korv3::mech_state_record(&r, &m.mech);
    EXPECT_EQ(r.is_mech, 0);
    EXPECT_EQ(r.chassis_index, -1);
    EXPECT_EQ(r.tech, 3);
}

// The damage diagram's record: the chassis, the configuration's armour as
// the full values, the torso's six faces then the head, the arms and the
// legs as what remains; a missing part remains 0.
TEST(EntityHelpers, TheMechStatusReadsTheConfigurationsArmourAndEachPartsRemainder) {
    Mech m;
    for (int k = 0; k < 11; ++k) m.config.armor[k] = 10 + k;
    m.torso.armour_value = 0.5f;
    for (int f = 1; f < 6; ++f) m.torso.faces[f] = 0.1f * static_cast<float>(f);
    m.head.armour_value = 0.75f;
    m.arm.armour_value = 0.25f;
    m.legs[0].armour_value = 1.0f;
    m.legs[1].armour_value = 0.0f;
    korv3::MechStatusRecord r;
    ASSERT_TRUE(korv3::mech_status(&m.mech, &r));
    EXPECT_EQ(r.chassis, 2);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(r.full[static_cast<std::size_t>(k)], 10 + k) << k;
    const float expected[11] = {0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.75f, 0.25f, 0.0f, 1.0f, 0.0f};
    for (int k = 0; k < 11; ++k) EXPECT_FLOAT_EQ(r.fraction[static_cast<std::size_t>(k)], expected[k]) << k;

    m.mech.config = nullptr;
    ASSERT_TRUE(korv3::mech_status(&m.mech, &r));
    EXPECT_EQ(r.full[0], 0) << "no configuration, no full values";
    m.mech.data = nullptr;
    r.chassis = 77;
    EXPECT_FALSE(korv3::mech_status(&m.mech, &r));
    EXPECT_EQ(r.chassis, 77) << "left untouched";
    EXPECT_FALSE(korv3::mech_status(nullptr, &r));
    m.mech.data = &m.data;
    m.mech.config = &m.config;
}

korv3::BasicVehicle* g_live = nullptr;

// The weapon numbers of a mech's or a live vehicle's present weapons, in slot
// order; nothing for anything else.
TEST(EntityHelpers, TheWeaponNumbersComeFromAMechOrALiveVehicle) {
    Mech m;
    m.set.weapon(7, nullptr);
    m.set.empty_slot();
    m.set.weapon(3, nullptr);
    Set vehicle_set;
    vehicle_set.weapon(21, nullptr);
    korv3::BasicVehicle vehicle;
    vehicle.weapons = &vehicle_set.groups;
    const korv3::LiveEntityTest kept = korv3::live_entity_test();
    korv3::live_entity_test() = [](const void* o) { return o == g_live; };
    g_live = &vehicle;
    EXPECT_EQ(korv3::entity_weapon_indices(&m.mech), (std::vector<std::int32_t>{7, 3}));
    EXPECT_EQ(korv3::entity_weapon_indices(&vehicle), (std::vector<std::int32_t>{21}));
    g_live = nullptr;
    EXPECT_TRUE(korv3::entity_weapon_indices(&vehicle).empty()) << "no longer live";
    EXPECT_TRUE(korv3::entity_weapon_indices(nullptr).empty());
    korv3::VehicleRecord unregistered;
    unregistered.weapon_groups = &m.set.groups;
    EXPECT_TRUE(korv3::entity_weapon_indices(&unregistered).empty());
    unregistered.weapon_groups = nullptr;
    vehicle.weapons = nullptr;
    korv3::live_entity_test() = kept;
}

std::vector<std::string> items_of(const korv3::Store& store) {
    std::vector<std::string> out;
    for (const auto& item : store.items)
        out.push_back(std::to_string(item->kind()) + ":" + std::to_string(item->type()) + ":" +
                      std::to_string(item->count));
    return out;
}

// The kill credit's salvage describes a real mech and a live vehicle through
// the process's describers: the weapons and their rounds reach the store and
// the salvaged rounds leave the wreck's source.
TEST(EntityHelpers, AKillsSalvageDescribesTheMechAndTheVehicleByTheirWeaponSets) {
    korv3::SalvageCalls calls = korv3::salvage_calls();
    calls.roll = [] { return 1; };  // odd: salvaged without a chance setting
    calls.chance = [] { return -1; };
    Mech m;
    m.torso.destroyed = 0;
    m.legs[1].destroyed = 0;
    Ammunition* a = source(40);
    m.set.weapon(7, a);
    korv3::Store from_mech;
    korv3::salvage_mech_to(from_mech, &m.mech, calls);
    EXPECT_NE(from_mech.find_base(2), nullptr) << "an intact mech gives its chassis";
    const std::vector<std::string> items = items_of(from_mech);
    EXPECT_NE(std::find(items.begin(), items.end(), "2:7:40"), items.end()) << testing::PrintToString(items);
    EXPECT_EQ(a->rounds, 0) << "the rounds left the wreck";

    Set vehicle_set;
    vehicle_set.weapon(21, nullptr, true);
    korv3::BasicVehicle vehicle;
    vehicle.weapons = &vehicle_set.groups;
    const korv3::LiveEntityTest kept = korv3::live_entity_test();
    korv3::live_entity_test() = [](const void* o) { return o == g_live; };
    g_live = &vehicle;
    korv3::Store from_vehicle;
    korv3::salvage_vehicle_to(from_vehicle, &vehicle, calls);
    EXPECT_EQ(items_of(from_vehicle).size(), 1u);
    EXPECT_EQ(from_vehicle.items.empty() ? -1 : from_vehicle.items[0]->type(), 21);
    g_live = nullptr;
    korv3::Store from_nothing;
    korv3::salvage_vehicle_to(from_nothing, &vehicle, calls);
    korv3::salvage_mech_to(from_nothing, &vehicle, calls);
    EXPECT_TRUE(from_nothing.items.empty()) << "no live vehicle, no mech: nothing described";
    vehicle.weapons = nullptr;
    korv3::live_entity_test() = kept;
}

// The mission's salvage: the player's own mech goes to the game's store; with
// the whole salvage, every other mech of the player mech's friends goes to
// the salvage store; an enemy mech and what is no mech give nothing.
std::map<std::uint32_t, void*> g_objects;

TEST(EntityHelpers, TheMissionsSalvageSortsTheListedMechsIntoTheTwoStores) {
    Mech player, lancemate, enemy;
    player.data.chassis = 2;
    lancemate.data.chassis = 3;
    enemy.data.chassis = 4;
    for (Mech* m : {&player, &lancemate, &enemy}) m->torso.destroyed = m->legs[1].destroyed = 0;
    player.mech.block.side = 1;
    player.mech.block.friends = 1 | 2;
    lancemate.mech.block.side = 2;
    enemy.mech.block.side = 4;
    int not_a_mech = 0;
    g_objects = {{0x100001, &player.mech},
                 {0x100002, &lancemate.mech},
                 {0x100003, &enemy.mech},
                 {0x100004, &not_a_mech}};
    std::vector<std::uint32_t> sensors = {0x100004, 0x100003, 0x100002, 0x100001, 0x100009};
    const korv3::EngineLink kept_link = korv3::game_link();
    const korv3::CommandTargetEnv kept_env = korv3::command_target_env();
    const korv3::MechPlayerRefs kept_refs = korv3::mech_player_refs();
    korv3::game_link().object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        const auto found = g_objects.find(h);
        return found != g_objects.end() ? found->second : nullptr;
    };
    korv3::command_target_env().sensor_entities = &sensors;
    korv3::mech_player_refs().mech = &player.mech;
    struct Case {
        bool whole;
        bool lancemate_salvaged;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.whole);
        korv3::salvage_store().empty();
        korv3::Store game;
        korv3::collect_salvage(game, c.whole);
        EXPECT_NE(game.find_base(2), nullptr) << "the player's own mech";
        EXPECT_EQ(game.find_base(3), nullptr);
        EXPECT_EQ(korv3::salvage_store().find_base(3) != nullptr, c.lancemate_salvaged);
        EXPECT_EQ(korv3::salvage_store().find_base(4), nullptr) << "an enemy";
        EXPECT_EQ(game.find_base(4), nullptr);
    }
    korv3::salvage_store().empty();
    korv3::mech_player_refs() = kept_refs;
    korv3::command_target_env() = kept_env;
    korv3::game_link() = kept_link;
}

// Without a mech data record a vehicle has no definition.
TEST(EntityHelpers, AVehicleWithoutItsDataHasNoDefinition) {
    EXPECT_EQ(korv3::vehicle_definition(nullptr), nullptr);
    korv3::VehicleRecord v;
    EXPECT_EQ(korv3::vehicle_definition(&v), nullptr);
    korv3::MechData data;
    data.chassis = 19;  // the chassis that has no definition
    v.data = &data;
    EXPECT_EQ(korv3::vehicle_definition(&v), nullptr);
    v.data = nullptr;
    EXPECT_EQ(korv3::chassis_first_config(19, nullptr, [](qgame::Unported*, void*) { return 5u; }), 0u);
}

// A mech's speed is its controls' throttle times its top speed, backwards too.
TEST(EntityHelpers, AMechsCurrentSpeedIsItsControlsThrottleTimesItsTopSpeed) {
    korv3::VehicleRecord mech;
    mech.max_speed = 20.0f;
    EXPECT_FLOAT_EQ(korv3::current_speed(&mech), 0.0f);
    korv3::MechControls controls;
    mech.controls = &controls;
    for (const float throttle : {0.25f, -0.5f}) {
        controls.throttle = throttle;
        EXPECT_FLOAT_EQ(korv3::current_speed(&mech), throttle * 20.0f);
    }
    mech.controls = nullptr;
    EXPECT_FLOAT_EQ(korv3::current_speed(nullptr), 0.0f);
}

}  // namespace
