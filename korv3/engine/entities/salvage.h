#pragma once
// Salvage of destroyed mechs and vehicles: when a kill is credited, or when a
// mission ends, what the wreck leaves goes into an item store, each kind of
// item by its own rule and chance.

#include <cstdint>
#include <functional>
#include <vector>

namespace korv3 {

class Store;
class MechConfig;

// What a salvage needs from the rest of the game. Made once (salvage_calls)
// and passed in, so that the rules can be run against invented rolls.
struct SalvageCalls {
    std::function<std::int32_t()> roll;  // the game's random generator, 0 to 32767
    // Empties the ammunition source of the index in the salvaged mech.
    std::function<void(struct SalvageMech& mech, std::int32_t index)> give_back;
    // The salvage chance in percent from the mods' setting; negative: no setting.
    std::function<std::int32_t()> chance;
    // Whether the weapon allows the variant (weapon flags); empty: every variant.
    std::function<bool(std::int32_t weapon, std::int32_t variant)> allows_variant;
    // The cheat console's always-salvage toggle; empty: off.
    std::function<bool()> always_salvage;
};

struct SalvageWeapon {
    std::uint8_t present = 0;
    std::int32_t weapon = -1;
    std::uint8_t has_variant = 0;
    std::int32_t variant = 0;
    std::uint8_t no_ammo = 0;
    std::int32_t ammo_bin = -1;
};

// One destroyed vehicle as salvage sees it.
struct SalvageMech {
    std::uint8_t is_mech = 0;
    std::int32_t chassis_index = -1;
    std::int32_t tech = 3;
    std::uint8_t torso_state = 0;
    std::uint8_t head_state = 0;
    std::uint8_t leg_state_4 = 0;
    std::uint8_t leg_state_5 = 0;
    std::uint8_t has_weapons = 0;
    std::vector<SalvageWeapon> weapons;
    std::vector<std::int32_t> ammo;  // one kind a bin; 0 or -1: empty
    const MechConfig* config = nullptr;
    std::uint8_t part_states[16] = {};  // 0 missing, 1 whole, 2 destroyed
    std::int32_t heat_sink_tech = 3;
    std::int32_t heat_sinks = 10;
    std::uint8_t heat_sink_kind = 0;
    std::vector<void*> sources;  // the ammunition sources, indexed by ammo_bin
};

// One entry of a mission's list of destroyed mechs.
struct SalvageEntry {
    std::uint8_t present = 0;
    std::uint8_t other_side = 0;
    std::uint32_t side_mask = 0;
    SalvageMech mech;
};

// The process's salvage calls, made on first use.
const SalvageCalls& salvage_calls();

// False for a chance below 1, true above 99, else whether the roll's share of
// 100 lies below the chance.
bool salvage_roll(std::int32_t roll, std::int32_t chance);

// The full rule; 0 when nothing was considered (not a mech, chassis 7), else 1.
std::int32_t salvage_mech_into(Store& store, SalvageMech& mech, const SalvageCalls& calls);
// The weapons (and their ammunition); answers has_weapons when it is not 1.
std::int32_t salvage_weapons(Store& store, SalvageMech& mech, std::int32_t default_variant,
                             const SalvageCalls& calls);
// One roll for all the weapons.
std::int32_t salvage_weapons_by_chance(Store& store, SalvageMech& mech, const SalvageCalls& calls);
// The mission's destroyed mechs at its end.
void salvage_list(Store& own_store, Store& other_store, std::vector<SalvageEntry>& list,
                  std::uint32_t side_mask, bool whole, const SalvageCalls& calls);

// How a destroyed vehicle is described for salvage: the whole mech
// (mech_state_record), or only the weapons of its weapon set
// (copy_weapon_list). A describer answering false, for what is no mech or no
// live vehicle, leaves nothing to salvage; tests put their own in.
struct SalvageDescribers {
    bool (*describe_mech)(void* vehicle, SalvageMech& out) = nullptr;
    bool (*describe_weapons)(void* vehicle, SalvageMech& out) = nullptr;
};
SalvageDescribers& salvage_describers();

// The kill credit's salvage into a store: the whole mech by the full rule, or
// any other vehicle's weapons by one roll.
void salvage_mech_to(Store& store, void* vehicle, const SalvageCalls& calls);
void salvage_vehicle_to(Store& store, void* vehicle, const SalvageCalls& calls);
// The same into the salvage store with the process's calls (the mech part
// table's kill-credit entries).
void salvage_mech(void* vehicle);
void salvage_vehicle(void* vehicle);

}  // namespace korv3
