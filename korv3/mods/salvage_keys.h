#pragma once
// How often a kill's salvage is offered, as the mounted mods set it: the
// salvage_chance and mission_salvage values of their mod.txt, read and taken
// in mount order (the first mod that sets a value keeps it), the chance that
// applies to one mission, the chance of the mission being played, the roll
// that decides an offer, and the sentences that tell a mod's values.
//
// Main thread only; nothing locks.

#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/mods/mod_info.h"

namespace korv3 {

// One mission's own chance.
struct MissionSalvage {
    std::string world;         // as written in the value
    std::int32_t mission = 0;  // 1 or more
    std::int32_t chance = 0;   // 0 to 100
    std::string mod;           // the folder name of the mod whose line it is
};

// True, with `chance` set, when the value is 1 to 6 ASCII digits whose value
// is at most 100; otherwise false and `chance` is left alone.
bool salvage_chance_number(std::string_view value, std::int32_t& chance);

// True, with the entry's world, mission and chance set, when the value is
// exactly three words: a world, a mission number (1 to 6 digits, 1 or more)
// and a chance (1 to 6 digits, at most 100); otherwise false and the entry is
// left alone.
bool salvage_chance_key(std::string_view value, MissionSalvage& entry);

// No chance set, by no mod, and no mission chances.
void salvage_reset();

// Takes the mod's salvage_chance and mission_salvage values, each only when no
// earlier mod set it, and logs one line for each value.
void apply_salvage_keys(const ModInfo& mod);

// The chance for the mission (world compared ignoring ASCII case): its own
// chance when a mod set one, else the chance for every mission, -1 when none.
// `mod`, when given, is set to the mod that set the answer (empty for none).
std::int32_t mission_salvage_chance(std::string_view world, std::int32_t mission, std::string* mod = nullptr);

// The chance of the mission being played; -1 means the old game's rule (one
// time in two). -1 at the start.
std::int32_t& current_salvage_chance();

// Whether the roll offers the salvage at the chance: never below 1, always
// above 99, else when the roll's low 15 bits scaled to 0..99 are below it.
bool salvage_roll(std::uint32_t roll, std::int32_t chance);

// The sentences that tell the mod's readable salvage values; empty when it
// has none.
std::string salvage_keys_text(const ModInfo& mod);

}  // namespace korv3
