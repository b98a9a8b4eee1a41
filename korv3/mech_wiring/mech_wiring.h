#pragma once
// The mech module's share of the game's wiring. It lives in a library of its
// own above both the mech module and the AI, because the steps it installs
// reach the AI's target code and entity handles, which the mech module sits
// below: the command handler's target steps, the mech build's wired hooks,
// the player's command presses, the wreck list's engine entries and the calls
// that turn a blown-off limb into debris. Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
}

namespace korv3 {

struct EngineLink;
struct VehicleRecord;

// With a link: installs everything below and the mech build's wired hooks;
// with null: clears what it installed but the wreck list's entries, which
// stay filled once wired.
void wire_mech(const EngineLink* link);
// Adds wire_mech to the game's module wirings (and takes it out again).
void register_mech_wiring();
void unregister_mech_wiring();

// The mech build's registration of a mech it builds: the mech's handle joins
// the sensors' entity list (when the link gives one) and the mech the set of
// mechs.
void register_built_mech(VehicleRecord* vehicle);
// Attaches the mechs' hit callback, with the mech as its owner, to the root
// of a mech the build made (its owner kind 0x1000) and tells the projectile
// code; nothing for any other node.
void attach_mech_hit_callback(qcls::Node* root);

// The press handler the command map runs for a bound player command.
std::int64_t player_command_handler(std::int32_t index, std::int64_t a, std::int64_t b, std::int64_t c);

// The wreck list's engine entries (entries 3 and 7 to 10 of the wreck table).
bool wreck_multiplayer_fade();
void wreck_set_opacity(void* node, float value);
void wreck_kill_notice(std::int32_t notice, std::uint32_t id);
void wreck_ai_forget(VehicleRecord* vehicle);
void wreck_vehicle_deleted(VehicleRecord* vehicle);

// The mech part table's blend: a new blend of the two motions (mech animations) at weight 0,
// owned by the caller; null when either is null.
void* blend_new(void* motion_a, void* motion_b);

}  // namespace korv3
