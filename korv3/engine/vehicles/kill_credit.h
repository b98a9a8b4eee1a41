#pragma once
// The kill credit: a mech that destroyed a mech, a vehicle or another target
// takes it into its tallies and scores, with salvage in a campaign. The mech
// part table, the turret hooks and the vehicle hooks credit their kills here.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// The mech score of one mech kill: 100 for a killer of chassis 7, else ten
// times 30, 40, 50 or 70 for the victim's weight class 0 to 3, and 0 for any
// other class.
std::int32_t mech_kill_score(std::int32_t killer_chassis, std::int32_t victim_weight_class);

// Credits the victim to the killer mech; nothing for a null killer or victim.
// The mech part table's kill-credit filter (kill_counts), when set, first
// turns the victim into what counts (null ends the credit) and then sorts it
// into a mech, a vehicle or another target (or none: left uncounted); without
// the filter the victim is taken for a mech. The killer's controls (or the
// table's kill notice, when set) learn of the victim. In a campaign a kill by
// the player's vehicle or its friends is salvaged. A mech kill clears the
// killer's chosen part.
void credit_kill(VehicleRecord* killer, void* victim);

// The mech part table's kill-credit entry: a mech killer (one of the engine's
// set of mechs) is credited through credit_kill; a live registered vehicle or
// a mission entity takes no credit; any other killer is reported as
// "killer vt+0x80" through the game link when its report is wired. Nothing
// for a null killer.
void credit_kill_entry(void* killer, void* victim);

}  // namespace korv3
