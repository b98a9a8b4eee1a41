#pragma once
// The weapons file (the reader entry weapons.qrd) as data to copy and edit:
// an owned value tree for reader data in its binary form, the weapon table
// read from it (the BALLISTICS list pairing each weapon's key with its
// values), one weapon's numbers and effect names, and the making of a new
// weapon from a copy of one, spliced into binary data or inserted into a
// mod's reader-text file, with its weapon= line in mod.txt.
//
// Lists are read as key/value pairs: the items at places 0, 2, 4 ... are keys
// and the item after each is its value; a key matches a text item by an ASCII
// case-insensitive compare, the first match wins, and a key in the last place
// has no value. The number of a value is the value itself, or its first item
// when it is a list; an empty list is no value.
//
// Nothing here keeps state: every call parses what it needs again. No file is
// touched but the temporary one of reader_text_to_binary. Main thread only
// (the text reader's state is process-wide).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One reader value: type 1 whole number, 2 decimal, 3 text, 4 list.
struct ReaderValue {
    std::int32_t type = 1;
    // The int32 (type 1) or the float32 (type 2) as its 32 bits; 0 otherwise.
    std::uint32_t number = 0;
    std::string text;
    std::vector<ReaderValue> items;

    static ReaderValue whole(std::int32_t v);
    static ReaderValue decimal(float v);
    static ReaderValue of_text(std::string_view t);
    static ReaderValue list(std::vector<ReaderValue> items = {});

    std::int32_t as_whole() const;
    float as_decimal() const;

    // This list's value of `key` (pairs rule), or null.
    ReaderValue* find(std::string_view key);
    const ReaderValue* find(std::string_view key) const;
    // The key's number as a float (a whole number converted); false, `out`
    // untouched, when the key has none.
    bool number_of(std::string_view key, float& out) const;
    // The first two items of the key's value when it is a list of at least
    // two, as whole numbers (a decimal truncated toward zero); false, both
    // untouched, otherwise.
    bool pair_of(std::string_view key, std::int32_t& first, std::int32_t& second) const;
    // Sets the key's number (the value, or its list's first item) to `x`; a
    // decimal keeps x, a whole number takes x rounded halves away from zero.
    // A missing key is appended with a one-item list of the decimal x.
    void set_number(std::string_view key, float x);
    // Replaces (or appends) the value of `key` inside this weapon's MASS list
    // (made when missing) by a list of `numbers`, each item keeping the type
    // of the old item at its place.
    void set_mass_numbers(std::string_view key, const std::vector<std::int32_t>& numbers);
    // The list that holds effect slot `slot`'s key (FIRE, FLYOUT, or the
    // "default" soil of IMPACT); with `create`, missing lists are appended.
    ReaderValue* effect_section(int slot, bool create);
    // The slot's text; empty when the weapon has none.
    std::string effect_text(int slot) const;
};

// The binary form of one value at `offset`, which is advanced past it; lists
// nested more than 64 deep, short data, bad types, a list count of 0 or a text
// running past the end fail. Lists are grown as their items read, so a count
// in the data allocates nothing by itself.
bool reader_value_from_binary(const std::uint8_t* data, std::size_t size, std::size_t& offset,
                              ReaderValue& out, int depth);
void reader_value_to_binary(const ReaderValue& value, std::vector<std::uint8_t>& out);
// One line of reader text: whole numbers in decimal, decimals by "%.9g"
// ("%.9f" when that holds an exponent) with ".0" when no point is in it,
// texts in double quotes without escapes, lists in parentheses.
std::string reader_value_to_text(const ReaderValue& value);
// The text of the root value at offset 0; empty when it does not read.
std::string reader_binary_to_text(const std::uint8_t* data, std::size_t size);
// Reader text to binary (its top-level items as one root list), through an
// anonymous temporary file; empty with `error` set on failure.
std::vector<std::uint8_t> reader_text_to_binary(std::string_view text, std::string& error);

struct ReaderKeySpan {
    std::string key;
    std::uint64_t value_at = 0;
    std::uint64_t value_end = 0;
};
// The pairs of the table (the root list's first item, a list) as byte spans;
// `stopped` receives the offset where the walk stopped.
bool reader_top_keys(const std::uint8_t* data, std::size_t size, std::vector<ReaderKeySpan>& keys,
                     std::uint64_t& stopped);

struct WeaponTable {
    ReaderValue root;
    std::uint64_t ballistics_at = 0;  // where the BALLISTICS value starts; 0 none
    std::uint64_t ballistics_end = 0;
};

struct WeaponStats {
    bool beam = false;
    float damage = 0, heat = 0, range = 0, fire_rate = 0, velocity = 0;
    std::int32_t clan_tons = 0, clan_slots = 0, sphere_tons = 0, sphere_slots = 0;
    std::int32_t ammo_rounds = 0;  // the rounds one ton of its ammunition holds
};

struct WeaponEffectSlot {
    const char* label;
    const char* section;
    const char* key;
};
inline constexpr int kWeaponEffectSlots = 8;
extern const WeaponEffectSlot weapon_effect_slots[kWeaponEffectSlots];
using WeaponEffects = std::array<std::string, kWeaponEffectSlots>;

// The tech bits of an edit: which MASS pairs are written.
inline constexpr int kWeaponClanPair = 1;
inline constexpr int kWeaponSpherePair = 2;

bool weapon_table_parse(const std::uint8_t* data, std::size_t size, WeaponTable& out);
const ReaderValue* weapon_table_ballistics(const WeaponTable& table);
std::vector<std::string> weapon_table_keys(const std::uint8_t* data, std::size_t size);
// The keys the running game knows (weapon_index of 0 or more).
std::vector<std::string> weapon_table_known_keys(const std::uint8_t* data, std::size_t size);
// False, `out` untouched, when the table does not parse or the key is not
// there with a list value.
bool weapon_stats_read(const std::uint8_t* data, std::size_t size, std::string_view key, WeaponStats& out);
bool weapon_effects_read(const std::uint8_t* data, std::size_t size, std::string_view key,
                         WeaponEffects& out);
// Every weapon's text of the slot, without duplicates, in byte order.
std::vector<std::string> weapon_effect_choices(const std::uint8_t* data, std::size_t size, int slot);
// K_B ... K_Z, K_B2 ... K_Z99: the first of at most 31 characters that no
// weapon of the game or of `keys` has; empty when none is free.
std::string weapon_new_key(std::string_view copied, const std::vector<std::string>& keys);
// The copy of weapon `copied` with its NAME set to `new_key`, the numbers of
// `stats`, the MASS pairs of `techs`, the ammunition rounds when `ammo`, and,
// when `effects` is given, its effect texts ("" keeps a slot, "(none)"
// removes it).
bool weapon_apply_edit(const WeaponTable& table, std::string_view copied, std::string_view new_key,
                       const WeaponStats& stats, int techs, bool ammo, const WeaponEffects* effects,
                       ReaderValue& out);
// The binary form of the edited copy alone; empty on failure.
std::vector<std::uint8_t> weapon_edit_binary(const std::uint8_t* data, std::size_t size,
                                             std::string_view copied, std::string_view new_key,
                                             const WeaponStats& stats, int techs, bool ammo,
                                             const WeaponEffects* effects);
// The whole data with the new key and the edited copy as the last pair of the
// BALLISTICS list, every byte outside that list unchanged; empty on failure.
std::vector<std::uint8_t> weapon_table_add_binary(const std::uint8_t* data, std::size_t size,
                                                  std::string_view copied, std::string_view new_key,
                                                  const WeaponStats& stats, int techs, bool ammo,
                                                  const WeaponEffects* effects);
// A reader-text file with the pair added as the last line of its BALLISTICS
// list, the rest byte for byte; empty with `error` set when it has none.
std::string weapon_text_insert(std::string_view file, std::string_view new_key, std::string_view value_text,
                               std::string& error);
// mod.txt with the first weapon= line of `key` replaced by `line` (its CR LF
// kept), or `line` appended.
std::string mod_txt_set_weapon(std::string_view mod_txt, std::string_view key, std::string_view line);

}  // namespace korv3
