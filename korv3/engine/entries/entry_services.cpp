/*
 * Plays pilot sounds from a mech's data and passes network messages and weapon hits on to handlers
 * held in two file-level pointers. Both pointers start null and are set through the references
 * that their accessors return. Until then the matching calls answer 0.
 */
#include "korv3/engine/entries/entry_services.h"

#include <cstdint>

#include "draxel/qsnd/sound_play.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"

namespace korv3 {
namespace {

NetVehicleSend g_net_vehicle_sender = nullptr;
MechTakeHit g_mech_take_hit = nullptr;

}  // namespace

qsnd::InstanceHead* play_pilot_sound(VehicleRecord* mech, std::int32_t row, float volume,
                                     const float* place) {
    const MechData* data = mech != nullptr ? mech->data : nullptr;
    // With 10 sounds, rows 0 to 9 pass, while -1 and 10 answer null; a slot within range may still
    // be null.
    if (data == nullptr || row < 0 || static_cast<std::size_t>(row) >= data->sounds.size()) return nullptr;
    auto* sound = static_cast<qsnd::Playable*>(data->sounds[static_cast<std::size_t>(row)]);
    return sound != nullptr ? qsnd::play_limited(sound, place, volume, nullptr, -1.0F) : nullptr;
}

qsnd::InstanceHead* play_target_pilot_sound(VehicleRecord* mech) {
    // The null test must stay, since a null mech would otherwise equal a null camera target.
    if (mech == nullptr || mech != camera_target()) return nullptr;
    return play_pilot_sound(mech, kPilotRowLockWarning, 1.0F, nullptr);
}

NetVehicleSend& net_vehicle_sender() {
    return g_net_vehicle_sender;
}

std::int32_t net_send_vehicle(VehicleRecord* vehicle, std::int32_t type, void* other) {
    if (vehicle == nullptr || g_net_vehicle_sender == nullptr || !net_session_up()) return 0;
    // A vehicle driven from the network is the other player's to tell about,
    // but for the part this machine's weapon destroyed on it.
    if (vehicle->network_peer != nullptr && type != kNetPartDestroyed) return 0;
    return g_net_vehicle_sender(vehicle, type, other);
}

// Events other than kNetAction are dropped. The value travels as the pointer's own bits, so a
// receiver must cast it back and not dereference it; a negative value is sign-extended to pointer
// width.
void net_send_mech_event(VehicleRecord* mech, std::int32_t event, std::int32_t value) {
    if (event != kNetAction) return;
    // The sender keeps a copy's actions at home: they are its owner's to tell.
    if (const auto send = mech_part_callbacks().net_send)
        (void)send(mech, kNetAction, reinterpret_cast<void*>(static_cast<std::uintptr_t>(value)));
}

MechTakeHit& mech_take_hit_handler() {
    return g_mech_take_hit;
}

std::int32_t mech_take_hit(VehicleRecord* mech, WeaponDefinition* weapon, const MechHitLocation& hit,
                           float damage) {
    // An answer of 0 can also mean that no handler is set.
    if (mech == nullptr || g_mech_take_hit == nullptr) return 0;
    return g_mech_take_hit(mech, weapon, hit, damage);
}

}  // namespace korv3
