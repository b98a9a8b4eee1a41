#pragma once
// The synthetic game's mechs, weapons and equipment by key, and the files of
// them that other parts name (the mission's vehicles, the recolour mod).
//
// The game numbers the stock mechs, weapons and equipment from the install
// (korv3/mechtables/install_tables.h): the mechs by their definitions' keys,
// their tech from the loadouts' tech words and their tonnage from the
// loadouts' mass; the weapons by the text ids their MILITARY_NAME messages
// point to; the equipment by the game's own keys. The numbers below are the
// ones the synthetic game's files give them that way.

#include <cstdint>
#include <string>

namespace anim_test {
struct File;
}

namespace kv3test::synthetic {

struct SyntheticKey {
    const char* key;
    std::int32_t index;  // its number in the stock table the game reads from the install
};

struct SyntheticMech : SyntheticKey {
    std::int32_t tech;   // 1 clan, 2 sphere: the tech words of its loadouts
    std::int32_t klass;  // 0 light ... 3 assault: the game's class of its number
    float tonnage;       // the least multiple of 5 its loadouts' mass fits
};

// The player's mech (a 50-ton medium of the sphere; stock number 3, the mech
// a new campaign starts with) and the AI's (a 35-ton light of the clans).
inline constexpr SyntheticMech kPlayerMech = {{"brul", 3}, 2, 1, 50.0f};
inline constexpr SyntheticMech kEnemyMech = {{"vexa", 8}, 1, 0, 35.0f};

// All 19 stock mechs in number (key) order: brul and vexa, and 17 small
// chassis no mission uses, made from one body plan scaled to their tonnage.
inline constexpr SyntheticMech kSyntheticMechs[19] = {
    {{"aldra", 0}, 1, 2, 60.0f},
    {{"banek", 1}, 2, 2, 70.0f},
    {{"bodrin", 2}, 1, 1, 45.0f},
    kPlayerMech,
    {{"cadmor", 4}, 2, 2, 65.0f},
    {{"drevo", 5}, 1, 2, 75.0f},
    {{"hulgar", 6}, 2, 3, 85.0f},
    {{"marrow", 7}, 2, 0, 25.0f},
    kEnemyMech,
    {{"vorth", 9}, 1, 1, 55.0f},
    {{"wendra", 10}, 2, 2, 60.0f},
    {{"wyle", 11}, 1, 1, 40.0f},
    {{"xandu", 12}, 2, 1, 50.0f},
    {{"yarrow", 13}, 1, 1, 45.0f},
    {{"zeld", 14}, 2, 1, 55.0f},
    {{"zimbo", 15}, 1, 3, 90.0f},
    {{"zorrak", 16}, 2, 3, 100.0f},
    {{"zunt", 17}, 1, 2, 70.0f},
    {{"zyvek", 18}, 2, 2, 65.0f},
};

// The weapons: a beam (no ammunition), a chatter gun, a missile rack and a
// cannon (ammunition). weapons.qrd holds them in another order; each
// record's MILITARY_NAME names the message of its number's text.
inline constexpr SyntheticKey kSyntheticWeapons[] = {
    {"kelvra", 6}, {"prennic", 21}, {"swivvet", 26}, {"dobrak", 34}};

// The world's model of the missile rack's shot: the rack's "FLYOUT" names
// it, so that its shots show while they fly.
inline constexpr const char* kFlyoutModelName = "swivvet_shot";

// The equipment the loadouts fit, by the game's keys: a jammer, heat sinks
// and jump jets.
inline constexpr SyntheticKey kSyntheticEquipment[] = {{"ecm", 8}, {"sink", 9}, {"jjets", 11}};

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

// A destroyed mech's effects. Each mech's model holds, under its hip and out
// of sight until they are lit, the fire and smoke nodes below, which its
// wreck effects (<key>_disable, _destroy, _fwd_disable, _back_disable and
// their "m" forms) light and flicker while the wreck lies; its part effects
// (<key>_<limb>_destroy and _detach, and their "m" forms) throw a limb that
// is blown off (a node named after the limb) to the ground. Each world holds
// a carrier node, named as a dead mech's model root is, with empty nodes of
// these names, which the effects are bound to when the world loads; a play
// binds them to the dead mech. brul and vexa, the mechs the missions field,
// have these effects; the small chassis fall but do not burn.
inline constexpr const char* kWreckCarrier = "deadmech";
inline constexpr const char* kBurnNodes[] = {"burn01", "burn02", "burn03", "smoke01", "smoke02"};
inline constexpr const char* kLimbNodes[] = {"larm", "rarm", "lthigh", "rthigh"};

// The mech texture library's bytes as write_mechs writes them for this seed
// and size; with `recoloured` the player's hull texture (kRecolourTexture) is
// painted another colour and every other texture is the same.
std::string mech_texture_library(std::uint32_t seed, bool large, bool recoloured = false);

// The animations file's definitions of those effects, appended to `file`.
void add_mech_effects(anim_test::File& file);

}  // namespace kv3test::synthetic
