#pragma once
// Small entity questions that several hook sets share: the weapon list of a
// weapon set as salvage describes it, the weapon numbers an entity carries,
// the mech definition behind a vehicle's chassis and the first configuration
// of a chassis. Null-safe; main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qgame/unported.h"

namespace korv3 {

struct WeaponGroups;
struct SalvageMech;
struct VehicleRecord;
class MechDefinition;

// Copies the set's weapon list into the salvage description: sets
// has_weapons, appends one entry per weapon slot in slot order (at most 16;
// an empty slot gives present 0, weapon -1, no variant, ammunition used and
// no bin) and one ammunition value per distinct ammunition source in order of
// first use (its rounds, -1 for a source marked empty), and replaces the
// sources with those distinct sources; each entry's bin is its source's
// place among them. Nothing for a null set.
void copy_weapon_list(const WeaponGroups* set, SalvageMech* list);

// The weapon numbers of the present weapons of a mech (through its salvage
// description) or of a live registered vehicle (through its weapon set), in
// slot order; empty for anything else.
std::vector<std::int32_t> entity_weapon_indices(void* entity);

// The mech definition of the vehicle's chassis; null for null and for a
// vehicle without a mech data record.
MechDefinition* vehicle_definition(const VehicleRecord* vehicle);

// The function's answer for (engine, the chassis's first configuration) when
// the chassis's definition exists and holds a configuration; else 0.
using ConfigAnswer = std::uint32_t (*)(qgame::Unported* engine, void* config);
std::uint32_t chassis_first_config(std::int32_t chassis, qgame::Unported* engine, ConfigAnswer answer);

}  // namespace korv3
