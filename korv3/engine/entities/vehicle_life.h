#pragma once
// The set of mechs, their forgetting, the target flag test by side and the
// per-entity frame step's dispatch: shared by the mech life and animation
// entries, the multiplayer table's removal of a mech and the player hooks'
// entity update.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/pointer_set.h"

namespace korv3 {

namespace detail {
// Made on first add, and again if added to after the exit's destructors ran.
extern std::unique_ptr<PointerSet> g_mech_set;
}  // namespace detail
// Whether the record is in the set of mechs (no set yet holds no mech).
// Inline: the brain hooks ask it for every handle they resolve.
inline bool is_mech(const VehicleRecord* vehicle) {
    const PointerSet* set = detail::g_mech_set.get();
    return vehicle != nullptr && set != nullptr && set->contains(vehicle);
}
// The entity as a mech record when it is in the set of mechs; null otherwise
// (an entity of any other kind is never read).
VehicleRecord* mech_entity(void* entity);
// A mech's health as a fraction of a whole one: its damage factor (1 unhurt,
// 0 dead); 0 for anything that is no mech.
float mech_health_of(void* entity);
// The player module's own vehicle while it is a live mech; null otherwise
// (the player refs keep naming the record after its mission has freed it).
VehicleRecord* live_player_vehicle();
// The player's vehicle handle as every hook set answers it, through `link`:
// the live player vehicle's handle; while there is none, the old game
// record's word at +0x14 (the record of old global 0x0060861C, which nothing
// of the rebuild fills); 0 without either.
std::uint32_t player_vehicle_handle(const EngineLink& link);
void mech_set_add(VehicleRecord* vehicle);
void mech_set_remove(const VehicleRecord* vehicle);
void mech_set_clear();

// Removes a mech for good: its name entry leaves the entity registry (with
// its handle), it leaves the set of mechs, its handle is dropped and the record
// is freed. False, and nothing done, for anything that is no mech. The mech
// animation table's vehicle_gone.
bool free_mech(VehicleRecord* vehicle);

// The discarded-part list: parts that left their mech and live on until the
// next mission load. keep_part takes ownership (null is ignored).
void keep_part(MechPart* part);
std::size_t discarded_part_count();
// Run by every mission load: empties the set of mechs and deletes the
// discarded parts.
void reset_mech_registry();

// The first step of the engine's mission load: the sensors' entity list (the
// command target's, when the program gave one) holds only the handle at old
// address 0x609A2C (nothing for 0, read through the game link), and the
// mech registry is reset. The engine's mission load calls it before the
// mission module loads; until that load is in the facade, nothing does.
void mission_load_reset();

// Takes the vehicle out of the set of mechs and erases from the sensor list,
// in place and keeping the order, every handle whose object (through the
// link) is the vehicle. A handle naming nothing is kept.
void forget_mech(VehicleRecord* vehicle, std::vector<std::uint32_t>& sensor_entities, const EngineLink& link);
// forget_mech over the sensed entities' list (none while no program lists
// them) through the game link.
void forget_listed_mech(VehicleRecord* vehicle);

// 1 when the target's flag word shifted right by 2, masked with side + 1, is 0.
std::int32_t side_clear_bits(std::uint32_t flag_word, std::int32_t side);

// What the frame step of one entity reaches; each part answers whether it
// took the handle (and stepped it when it should). Empty parts take nothing.
struct EntityUpdateSteps {
    bool (*mech)(std::uint32_t handle, float time) = nullptr;  // steps an active mech
    bool (*ordered_marker)(std::uint32_t handle) = nullptr;    // the menu's order target
    bool (*stealth_vehicle)(std::uint32_t handle, float time) = nullptr;
    bool (*live_entity)(std::uint32_t handle, float time) = nullptr;     // registered vehicles
    bool (*mission_entity)(std::uint32_t handle, float time) = nullptr;  // turrets and the rest
};
EntityUpdateSteps& entity_update_steps();

// Steps the entity of the handle by the time, by the first part that takes
// it; a handle that none takes is reported as "entity vt+0x34" with the
// handle through the link's report, once a call.
void entity_update(float time, std::uint32_t handle);

// The mech part of the entity step: a handle that names a mech is taken, and
// the mech gets its update with the time when its shown flag is 1.
bool step_mech_entity(std::uint32_t handle, float time);

// Once per game step: every entity of the sensors' entity list (the command
// target's) gets its entity step, starting one place after where the last
// pass started (at the head when that place is no longer in the list), with
// the mech update's gate held in a pass meanwhile. A call made from inside a
// pass does nothing.
void update_entities(float time);

// Whether an object is a live registered vehicle of the vehicle unit, which
// lies above the engine: its wiring sets the test while an engine is wired.
// Empty, no object is one.
using LiveEntityTest = bool (*)(const void* object);
LiveEntityTest& live_entity_test();

}  // namespace korv3
