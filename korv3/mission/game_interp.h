#pragma once
// What the game adds to the old engine's interpreter: its instance, the
// command "WorldSetGravity", the archive-read command, the variable
// `DamageScale`, the current mech, and the world physics values the commands
// set.

#include "draxel/qinterp/interp.h"

namespace korv3 {

struct VehicleRecord;

// Gravity, its reciprocal and the damage scale (bound to `DamageScale`).
struct WorldPhysics {
    float gravity = 0.0f;
    float gravity_reciprocal = 0.0f;
    float damage_scale = 0.0f;
};
WorldPhysics& world_physics();

// The game's interpreter instance, or null; the engine facade keeps it here
// and clears it when that instance is deleted.
qint::Interp*& current_interp();

// Sets the instance up with "interp.qbd" and the search path ".;qbd",
// installs the game's command table, clears the current mech and registers
// `DamageScale` as a float bound to the damage scale.
void create_game_interp(qint::Interp& interp);

// The game's command table: the command handler, the base interpreter's
// second entry and the archive-read handler.
const qint::InterpHooks& game_interp_hooks();

// The command handler, called with each command before the base
// interpreter; false when it handled the command.
bool game_command(qint::Interp& interp, const char* command);
// The archive-read handler: "DraxelReadQBDFile" sets the text macro `USEQBD`
// to "false"; false when it handled the command.
bool read_archive_command(qint::Interp& interp, const char* command);

// Stores the vehicle as the current mech; with a vehicle also makes the node
// of that name (as "FindNode" finds it, none when there is no such node) the
// current node of the node commands and prints "current mech = %s". True
// when a vehicle was given.
bool interp_set_current_mech(qint::Interp& interp, VehicleRecord* vehicle, const char* name);

// Prints through the current interpreter's message output (nothing without
// one).
void interp_console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace korv3
