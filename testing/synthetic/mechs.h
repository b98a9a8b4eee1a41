#pragma once
// The synthetic game's mechs, weapons and equipment by key, and the files of
// them that other parts name (the mission's vehicles, the recolour mod).
//
// The game finds a stock mech, weapon or equipment key only through the old
// game's stock table (korv3/mechtables/mech_tables.h), which the program does
// not carry and the game folder does not hold. synthetic_stock_tables() is
// that table for the synthetic game: with it installed, the mechs, weapons
// and equipment below sit at the numbers whose fixed values (sound class,
// ammunition, tech side, text ids) suit them.

#include <cstdint>
#include <string>

#include "korv3/mechtables/mech_tables.h"

namespace kv3test::synthetic {

struct SyntheticKey {
    const char* key;
    std::int32_t index;  // its number in synthetic_stock_tables()
};

// The player's mech (a 50-ton medium of the sphere; stock number 3, the mech
// a new campaign starts with) and the AI's (a 35-ton light of the clans).
inline constexpr SyntheticKey kPlayerMech = {"brul", 3};
inline constexpr SyntheticKey kEnemyMech = {"vexa", 8};

// The weapons: a beam (no ammunition), a chatter gun, a missile rack and a
// cannon (ammunition).
inline constexpr SyntheticKey kSyntheticWeapons[] = {
    {"kelvra", 6}, {"prennic", 21}, {"swivvet", 26}, {"dobrak", 34}};

// The equipment: a jammer, heat sinks and jump jets.
inline constexpr SyntheticKey kSyntheticEquipment[] = {{"mistbox", 8}, {"coolfin", 9}, {"hopjet", 11}};

// Each mech's stock loadouts, the primary first (its key is the one the game's
// own mechs give their primary loadout).
inline constexpr const char* kPrimaryLoadout = "MSG_CONFIG_PRIMARY";
inline constexpr const char* kPlayerSecondLoadout = "Brawler";
inline constexpr const char* kEnemySecondLoadout = "Skirmisher";

// The mech texture library and the texture of the player's mech's hull, the
// one a recolour mod replaces.
inline constexpr const char* kMechTextureLibrary = "qbd/rmechtex.qbd";
inline constexpr const char* kRecolourTexture = "brul_hull";

// The pilot the installed game holds.
inline constexpr const char* kPilotName = "Ranna";

// The stock table naming the synthetic mechs, weapons and equipment (every
// other number empty).
inline const korv3::StockTables& synthetic_stock_tables() {
    static const korv3::StockTables tables = [] {
        korv3::StockTables t{};
        t.mechs[kPlayerMech.index] = {kPlayerMech.key, 2, 1, 50.0f};
        t.mechs[kEnemyMech.index] = {kEnemyMech.key, 1, 0, 35.0f};
        for (const SyntheticKey& w : kSyntheticWeapons) t.weapons[w.index] = w.key;
        for (const SyntheticKey& e : kSyntheticEquipment) t.equipment[e.index] = e.key;
        return t;
    }();
    return tables;
}

// The mech texture library's bytes as write_mechs writes them for this seed
// and size; with `recoloured` the player's hull texture (kRecolourTexture) is
// painted another colour and every other texture is the same.
std::string mech_texture_library(std::uint32_t seed, bool large, bool recoloured = false);

}  // namespace kv3test::synthetic
