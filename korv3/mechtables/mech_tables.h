#pragma once
// The mech, weapon and equipment index spaces and what is known of an index
// without loading a definition file: keys, titles, text ids, tech sides,
// classes, tonnages, ammunition, the body part keys and the lab's structure
// and armour numbers. The enabled mods add mechs and weapons through the
// `mech=` and `weapon=` lines of their mod.txt, parsed here into rows and
// registered behind the stock ranges.
//
// Index spaces:
//   mechs    0-18 stock (alphabetical by key), 19 never a mech, 20 on the mods'
//   weapons  0-36 stock, 37 only while the small_fixes switch is on (read at
//            each call), 38 on the mods'
//
// The stock keys (and the stock mechs' side, class and tonnage) are the old
// game's data, which this source tree does not carry: they come in one table
// installed with set_stock_tables. Until one is installed the stock indices
// answer like invalid ones and the first lookup says so in the log.
//
// Main thread only; nothing locks.

#include <cstdint>
#include <string>
#include <string_view>

namespace korv3 {

// ---- The old game's stock data.

struct StockMechRow {
    const char* key;     // lower case, as in "dfn_%s.qrd"; null when not known
    std::int32_t tech;   // 1 clan, 2 sphere
    std::int32_t klass;  // 0 light, 1 medium, 2 heavy, 3 assault
    float tonnage;       // 10 to 100 in steps of 5
};

struct StockTables {
    StockMechRow mechs[19];     // in ascending order of key, letter case ignored
    const char* weapons[38];    // weapons.qrd's record names; 37 the particle cannon
    const char* equipment[15];  // the definition files' equipment keys
};

// Installs the stock table (it must outlive its use: a static table); null
// puts back the empty built-in one. The log's note of a missing table is
// given again after each change.
void set_stock_tables(const StockTables* tables);
// Whether a table with data is installed.
bool stock_tables_installed();
// Whether a key holds only ASCII letters, digits, "_" and "-", the characters
// the mods' keys may hold (keys become parts of file names).
bool key_characters_ok(std::string_view key);

// ---- Mechs.

inline constexpr std::int32_t kStockMechs = 19;
inline constexpr std::int32_t kFirstModMech = 20;

std::int32_t mech_count();
bool mech_valid(std::int32_t index);
const char* mech_key(std::int32_t index);        // "notmech" for an invalid index
const char* mech_model_key(std::int32_t index);  // "notmech" for an invalid index
std::int32_t mech_index(std::string_view key);   // letter case ignored; -1 when none
const char* mod_mech_title(std::int32_t index);  // null for stock and invalid indices
std::int32_t mech_text_id(std::int32_t index);   // 3458 + index for 0-18, else -1
std::int32_t mech_tech(std::int32_t index);      // 3 for an invalid index
std::int32_t mech_class(std::int32_t index);     // 0 for an invalid index
float mech_mass(std::int32_t index);             // 10.0 for an invalid index

// The structure points of a location class (1 centre torso, 2 side torso,
// 3 arm, 4 leg) for the mech's tonnage; 0 for another class.
std::int32_t internal_points(std::int32_t index, std::int32_t location_class);
// floor(tons x the armour's points per ton).
std::int32_t armor_points(std::int32_t tech, bool ferro_fibrous, double tons);
// "clan" 1, "sphere" 2, null 2, any other word 3.
std::int32_t tech_from_word(const char* word);

// ---- Weapons.

inline constexpr std::int32_t kStockWeapons = 37;
inline constexpr std::int32_t kParticleCannon = 37;
inline constexpr std::int32_t kFirstModWeapon = 38;

std::int32_t weapon_count();
bool weapon_valid(std::int32_t index);
const char* weapon_key(std::int32_t index);       // "noweapon" for an invalid index
std::int32_t weapon_index(std::string_view key);  // letter case ignored; -1 when none
// One of the 38 table keys (the particle cannon's whatever the switch) or a
// valid weapon's key, letter case ignored.
bool is_weapon_key(std::string_view key);
const char* mod_weapon_title(std::int32_t index);
bool weapon_uses_ammo(std::int32_t index);
bool weapon_for_tech(std::int32_t index, std::int32_t mask);
std::int32_t weapon_sound_class(std::int32_t index);
std::int32_t weapon_text_id(std::int32_t index);
// The stock weapon (0-37, the particle cannon's whatever the switch) whose
// fixed text id this is; -1 for any other id.
std::int32_t stock_weapon_of_text_id(std::int32_t text_id);

// ---- Equipment (0-14).

inline constexpr std::int32_t kEquipmentCount = 15;
std::int32_t equipment_index(std::string_view key);  // exact compare; -1 when none
bool equipment_for_tech(std::int32_t index, std::int32_t mask);
std::int32_t equipment_sound_index(std::int32_t index);
std::int32_t equipment_text_id(std::int32_t index);

// ---- Body parts.

std::int32_t part_id(const char* key);  // -1 for null or an unknown word
const char* part_key(std::int32_t id);  // "none" past 1-15
using TextLookup = std::string (*)(std::int32_t text_id);
std::string part_display_name(std::int32_t id, TextLookup text);

// ---- The mods' rows.

struct ModMechRow {
    std::string key;
    std::string model;
    std::string title;
    std::int32_t tech = 0;
    std::int32_t mass = 0;
    std::int32_t klass = 0;
};

struct ModWeaponRow {
    std::string key;
    std::string title;
    std::int32_t ammo = 0;
    std::int32_t tech = 0;
};

// Parse the value of a `mech=` or `weapon=` line; false with one sentence in
// `error` when the row is not valid.
bool mech_row_parse(std::string_view value, ModMechRow& row, std::string& error);
bool weapon_row_parse(std::string_view value, ModWeaponRow& row, std::string& error);

// Register a parsed row behind the others; false with the reason in `error`.
bool add_mod_mech(const ModMechRow& row, std::string& error);
bool add_mod_weapon(const ModWeaponRow& row, std::string& error);
void clear_mod_mechs();
void clear_mod_weapons();

}  // namespace korv3
