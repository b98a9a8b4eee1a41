#pragma once
// The engine's side of the network mission: the vehicle operations that the
// game messages use on a VehicleRecord, the engine's record of the running
// network game, the vehicles' network frame step, and the publishing of the
// player's mech when a network mission launches.

namespace korv3 {

struct VehicleRecord;

// Fills (or with false empties) the network module's vehicle operations, the
// engine's game-record and clock entries and the vehicles' network step.
void fill_net_game_ops(bool fill);

// The network branch of the player's launch: installs the game's message
// handling and publishes the player's mech (its configuration's remote record)
// at its numbered spawn. False outside a network session or when the mech was
// not placed at a spawn.
bool net_launch_player(VehicleRecord* vehicle);

}  // namespace korv3
