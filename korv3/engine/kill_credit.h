#pragma once
// The kill credit: a mech that destroyed a mech, a vehicle or another target
// takes it into its tallies and scores, with salvage in a campaign. The mech
// part table, the turret hooks and the vehicle hooks credit their kills here.
//
// Main thread only.

namespace korv3 {

struct VehicleRecord;

// Credits the victim to the killer mech; nothing for a null killer or victim.
// Until the mechs keep their kill tallies, a credit is reported as
// "credit_kill" through the game link (and so logged once) and changes
// nothing else.
void credit_kill(VehicleRecord* killer, void* victim);

// The mech part table's kill-credit entry: a mech killer (one of the engine's
// set of mechs) is credited through credit_kill; any other killer is
// reported as "killer vt+0x80" through the game link when its report is
// wired. Nothing for a null killer.
void credit_kill_entry(void* killer, void* victim);

}  // namespace korv3
