/*
 * Turns a destroyed vehicle into items of a Store. A describer first fills a SalvageMech from the
 * wreck, and the rules then work on that record; give_back alone reaches through its source
 * pointers to empty the wreck's real ammunition. salvage_mech_into judges chassis, weapons,
 * add-ons and heat sinks separately, while salvage_vehicle_to stakes all the weapons on one roll.
 * Rolls, chance and the cheat toggle come in through SalvageCalls.
 */
#include "korv3/engine/entities/salvage.h"

#include "draxel/qutil/game_rand.h"
#include "korv3/cheat/cheat.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/weapon/weapon.h"

namespace korv3 {
namespace {

constexpr std::int32_t kNoSalvageChassis = 7;
// Skipped in salvage_weapons before any other rule, so the always-salvage toggle doesn't bring it
// back.
constexpr std::int32_t kNeverSalvagedWeapon = 32;
constexpr std::int32_t kAddOnKind = 3;

// Calling an empty std::function throws, so each optional call is tested first.
bool always(const SalvageCalls& calls) {
    return calls.always_salvage && calls.always_salvage();
}

// A roll against the chance when there is a usable one, else by the roll's parity.
bool roll_wins(const SalvageCalls& calls) {
    // Drawn before the chance is known, so every call uses up one random number, even at a chance
    // of 0 or 100. A chance of 0 counts as a setting and loses; only a negative one leaves the
    // decision to parity.
    const std::int32_t roll = calls.roll ? calls.roll() : 0;
    const std::int32_t chance = calls.chance ? calls.chance() : -1;
    if (chance >= 0) return salvage_roll(roll, chance);
    return (roll & 1) != 0;
}

bool allows(const SalvageCalls& calls, std::int32_t weapon, std::int32_t variant) {
    return !calls.allows_variant || calls.allows_variant(weapon, variant);
}

// A destroyed mech is described whole; any other vehicle by the weapons of
// its weapon set: a mech's groups or a live registered vehicle's.
bool describe_mech(void* vehicle, SalvageMech& out) {
    // The pointer may belong to another kind of vehicle, so is_mech must agree before the record
    // is described.
    const auto* mech = static_cast<const VehicleRecord*>(vehicle);
    if (!is_mech(mech)) return false;
    mech_state_record(&out, mech);
    return true;
}
bool describe_weapons(void* vehicle, SalvageMech& out) {
    const WeaponGroups* set = nullptr;
    if (is_mech(static_cast<const VehicleRecord*>(vehicle))) {
        set = static_cast<const VehicleRecord*>(vehicle)->weapon_groups;
    } else if (live_entity_test() != nullptr && live_entity_test()(vehicle)) {
        set = static_cast<const WeaponGroups*>(static_cast<BasicVehicle*>(vehicle)->weapons);
    } else {
        return false;
    }
    // The set may be null; copy_weapon_list then leaves has_weapons at 0 and salvage_weapons adds
    // nothing.
    copy_weapon_list(set, &out);
    return true;
}

SalvageDescribers g_describers{&describe_mech, &describe_weapons};

}  // namespace

SalvageDescribers& salvage_describers() {
    return g_describers;
}

void salvage_mech_to(Store& store, void* vehicle, const SalvageCalls& calls) {
    if (vehicle == nullptr || g_describers.describe_mech == nullptr) return;
    SalvageMech mech;
    if (!g_describers.describe_mech(vehicle, mech)) return;
    salvage_mech_into(store, mech, calls);
}

void salvage_vehicle_to(Store& store, void* vehicle, const SalvageCalls& calls) {
    if (vehicle == nullptr || g_describers.describe_weapons == nullptr) return;
    SalvageMech mech;  // not a mech: no chassis, tech 3, ten heat sinks of kind 0
    mech.is_mech = 0;
    mech.chassis_index = -1;
    mech.tech = 3;
    if (!g_describers.describe_weapons(vehicle, mech)) return;
    // The tech of 3 set above doesn't choose the variant here: the chance rule passes 1 as the
    // default.
    salvage_weapons_by_chance(store, mech, calls);
}

void salvage_mech(void* vehicle) {
    salvage_mech_to(salvage_store(), vehicle, salvage_calls());
}

void salvage_vehicle(void* vehicle) {
    salvage_vehicle_to(salvage_store(), vehicle, salvage_calls());
}

// Built once, but the lambdas read their sources at each call, so switching the cheat toggle later
// still takes effect.
const SalvageCalls& salvage_calls() {
    static const SalvageCalls calls = [] {
        SalvageCalls c;
        c.roll = [] { return static_cast<std::int32_t>(game_rand()); };
        // The salvaged rounds leave the wreck's ammunition source.
        c.give_back = [](SalvageMech& mech, std::int32_t index) {
            if (index < 0 || static_cast<std::size_t>(index) >= mech.sources.size()) return;
            if (auto* source = static_cast<Ammunition*>(mech.sources[static_cast<std::size_t>(index)]))
                source->set_rounds(0);
        };
        // The mods' salvage setting joins with the mod data; until then there is none.
        c.chance = [] { return -1; };
        c.always_salvage = [] { return cheat_toggles().full_salvage != 0; };
        return c;
    }();
    return calls;
}

bool salvage_roll(std::int32_t roll, std::int32_t chance) {
    if (chance < 1) return false;
    if (chance > 99) return true;
    // Scales the roll to 0 to 99: 16383 gives 49 and wins at a chance of 50, 16384 gives 50 and
    // loses. The largest product, 3276700, fits in 32 bits.
    return (roll & 32767) * 100 / 32768 < chance;
}

std::int32_t salvage_weapons(Store& store, SalvageMech& mech, std::int32_t default_variant,
                             const SalvageCalls& calls) {
    if (mech.has_weapons != 1) return mech.has_weapons;
    for (SalvageWeapon& w : mech.weapons) {
        if (w.present == 0 || w.weapon < 0 || w.weapon == kNeverSalvagedWeapon) continue;
        std::int32_t variant = w.has_variant == 1 ? w.variant : default_variant;
        if (!allows(calls, w.weapon, variant)) {
            // One other variant is tried: a refused 1 becomes 2, and anything else becomes 1. A
            // refused 3 thus tries 1 and, if that fails too, the weapon is dropped without trying
            // 2.
            variant = variant == 1 ? 2 : 1;
            if (!allows(calls, w.weapon, variant)) continue;
        }
        store.add_weapon(w.weapon, variant);
        // The weapon is already in the store by now, so these tests cost it only its ammunition.
        if (w.no_ammo != 0 || w.ammo_bin < 0) continue;
        const auto bin = static_cast<std::size_t>(w.ammo_bin);
        if (bin >= mech.ammo.size()) continue;
        const std::int32_t kind = mech.ammo[bin];
        if (kind == 0 || kind == -1) continue;
        store.add_ammo(w.weapon, kind);
        // Weapons can share a bin. If two share one holding 7, the first takes the 7 and the
        // second finds 0, so the rounds aren't stored twice.
        mech.ammo[bin] = 0;
        if (calls.give_back) calls.give_back(mech, w.ammo_bin);
    }
    return 1;
}

// The toggle is asked first and then no roll is drawn. A lost roll answers 1 as well, so the
// result doesn't tell whether anything was added.
std::int32_t salvage_weapons_by_chance(Store& store, SalvageMech& mech, const SalvageCalls& calls) {
    if (always(calls)) return salvage_weapons(store, mech, 1, calls);
    if (roll_wins(calls)) return salvage_weapons(store, mech, 1, calls);
    return 1;
}

std::int32_t salvage_mech_into(Store& store, SalvageMech& mech, const SalvageCalls& calls) {
    if (mech.is_mech != 1 || mech.chassis_index == kNoSalvageChassis) return 0;
    // A torso_state of 1 with a head_state of 0 loses the chassis, whatever the toggle says.
    // Otherwise two leg states of 0 give it without a roll, and a leg state of 1 leaves it to the
    // toggle or the roll.
    if (!(mech.torso_state == 1 && mech.head_state == 0)) {
        if ((mech.leg_state_4 == 0 && mech.leg_state_5 == 0) || always(calls) || roll_wins(calls)) {
            store.add_base(mech.chassis_index);
        }
    }
    // Runs without a roll and even when the chassis was lost; the mech's tech is the default
    // variant.
    salvage_weapons(store, mech, mech.tech, calls);
    if (mech.config != nullptr) {
        for (const auto& item : mech.config->items) {
            if (item == nullptr || item->kind() != kAddOnKind) continue;
            const std::int32_t type = item->type();
            // Heat sinks of kind 0 and 1 are added below as equipment 9 and 10, from the mech's
            // own count, so items of these types are left out here.
            if (type == 9 || type == 10) continue;
            const std::int32_t slot = item->location_index;
            // The range test comes first because it guards the read of the 16 states. An item with
            // no valid location is kept, and so is one in a part of state 0.
            if (slot < 0 || slot > 15 || mech.part_states[slot] != 2) store.add_copy(item.get(), item->count);
        }
    }
    // The first ten sinks are not salvaged: 13 give 3, and 10 or fewer give none.
    if (mech.heat_sinks >= 11) {
        store.add_equipment(mech.heat_sink_kind + 9, mech.heat_sink_tech, mech.heat_sinks - 10);
    }
    return 1;
}

// The list isn't const because salvaging empties the entries' ammunition bins. Entries stay
// present afterwards, so a second run would add their chassis and weapons again.
void salvage_list(Store& own_store, Store& other_store, std::vector<SalvageEntry>& list,
                  std::uint32_t side_mask, bool whole, const SalvageCalls& calls) {
    for (SalvageEntry& entry : list) {
        if (entry.present == 0) continue;
        if (whole) {
            // Here any nonzero other_side goes to other_store without a look at the mask; the rest
            // need at least one side bit in common with it.
            if (entry.other_side != 0) {
                salvage_mech_into(other_store, entry.mech, calls);
            } else if ((entry.side_mask & side_mask) != 0) {
                salvage_mech_into(own_store, entry.mech, calls);
            }
        } else if (entry.other_side == 1) {
            salvage_mech_into(other_store, entry.mech, calls);
        }
    }
}

}  // namespace korv3
