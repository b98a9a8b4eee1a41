#pragma once
// The engine's entries/ folder: the call-table entries that need no entity (entry
// services, game commands, mech hits, the beam world, the squad menu, weapon groups).
// It includes base/ and calls/.
//
// What the weapon table's entries reach in the mech and multiplayer modules:
// the pilot voices of a mech's chassis, and two stand-ins under their final
// names until their modules carry them out, a vehicle's network message and
// a mech's hit handling: each over a function that the owning module sets;
// empty, each answers 0 and does nothing. Main thread only.

#include <cstdint>

namespace qsnd {
struct Playable;
struct InstanceHead;
}  // namespace qsnd

namespace korv3 {

struct VehicleRecord;
struct WeaponDefinition;

// ---- Pilot voices: the rows of the mech's chassis sound table.
// The row's sound played once at the place (none: no place) with the volume;
// null without a chassis record or sound.
qsnd::InstanceHead* play_pilot_sound(VehicleRecord* mech, std::int32_t row, float volume, const float* place);
// The row of the pilot voice that warns of a missile lock.
inline constexpr std::int32_t kPilotRowLockWarning = 9;
// When the mech is the one the camera follows: its pilot sound of row 9 at
// volume 1.0 without a place. Null otherwise.
qsnd::InstanceHead* play_target_pilot_sound(VehicleRecord* mech);

// ---- A vehicle's network message of a type (the multiplayer module builds
// and sends it). Sent only while a session is up and the vehicle is driven
// here, not from the network; 0 otherwise or without a sender.
using NetVehicleSend = std::int32_t (*)(VehicleRecord* vehicle, std::int32_t type, void* other);
NetVehicleSend& net_vehicle_sender();
std::int32_t net_send_vehicle(VehicleRecord* vehicle, std::int32_t type, void* other);
// The mech event call: a queued action (event 23, with its number) goes out
// as the vehicle's network event through the mech parts' sender; the mech
// effects raised through the same call are not network events.
void net_send_mech_event(VehicleRecord* mech, std::int32_t event, std::int32_t value);

// ---- A mech's hits. The hit record's location pair: the hit's location
// record and the node that was hit.
struct MechHitLocation {
    void* location = nullptr;
    void* node = nullptr;
};
using MechTakeHit = std::int32_t (*)(VehicleRecord* mech, WeaponDefinition* weapon,
                                     const MechHitLocation& hit, float damage);
// The mech hit helpers' handler; empty, a hit does nothing and answers 0.
MechTakeHit& mech_take_hit_handler();
std::int32_t mech_take_hit(VehicleRecord* mech, WeaponDefinition* weapon, const MechHitLocation& hit,
                           float damage);

}  // namespace korv3
