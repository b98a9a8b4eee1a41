// The mech, weapon and equipment tables and the mods' rows.

#include "korv3/mechtables/mech_tables.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "draxel/qreader/key_observer.h"
#include "draxel/switches/switches.h"

namespace korv3 {
namespace {

constexpr StockTables kEmpty{};
// Never null: it points at kEmpty until set_stock_tables swaps it, and comparing with kEmpty's
// address is how the code knows that nothing is installed. Only the pointer is kept, so the
// installed table must stay alive and in place.
const StockTables* g_stock = &kEmpty;
bool g_missing_told = false;

// A row's index is its position here plus kFirstModMech, so rows are only appended or cleared all
// at once. Text pointers handed out from a row (key, model, title) hold only until the next add or
// clear, since a growing vector moves its strings. The weapon rows work the same way.
std::vector<ModMechRow> g_mod_mechs;
std::vector<ModWeaponRow> g_mod_weapons;

void log_line(const char* text) {
    std::printf("kv3: %s\n", text);
}

// The stock table, with the one note in the log while it carries no data.
const StockTables& stock() {
    if (g_stock == &kEmpty && !g_missing_told) {
        g_missing_told = true;
        log_line(
            "mech tables: the stock mech, weapon and equipment keys are not installed; the stock indices "
            "are unknown");
    }
    return *g_stock;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The stock weapons' fixed values: sound class, tech mask, text id.
struct StockWeaponValues {
    std::int32_t sound;
    std::int32_t tech;
    std::int32_t text;
};
// The row number is the weapon's index, so the order is fixed. The tech mask has bit 1 for clan
// and bit 2 for sphere: 3 suits both, and 0 (row 32) matches no mask in weapon_for_tech. The text
// ids are listed because they do not follow the index: row 15 has 230 between 741 and 743. They
// are all different, which lets stock_weapon_of_text_id search backwards.
constexpr StockWeaponValues kStockWeaponValues[38] = {
    {1, 2, 727},  {1, 2, 728},  {1, 2, 729},  {1, 2, 730},  {2, 1, 731},  {2, 1, 732},  {2, 3, 733},
    {3, 3, 734},  {5, 3, 735},  {4, 3, 736},  {6, 2, 737},  {6, 2, 738},  {6, 2, 739},  {0, 1, 740},
    {0, 1, 741},  {0, 3, 230},  {0, 1, 743},  {7, 3, 744},  {7, 3, 745},  {7, 3, 746},  {7, 3, 747},
    {8, 3, 748},  {9, 3, 749},  {11, 3, 751}, {11, 3, 752}, {11, 3, 753}, {12, 3, 754}, {12, 3, 755},
    {12, 3, 756}, {13, 3, 757}, {13, 1, 758}, {13, 1, 759}, {14, 0, 760}, {1, 1, 761},  {1, 3, 762},
    {1, 1, 763},  {1, 1, 764},  {10, 2, 765},
};
// Bit n: weapon n takes ammunition.
constexpr std::uint64_t kStockAmmoMask = 0x1EFC7FE20Full;

// Same mask as the weapons' tech: 2 is sphere only (indices 4, 6 and 7), 3 is both sides.
constexpr std::int32_t kEquipmentTech[kEquipmentCount] = {3, 3, 3, 3, 2, 3, 2, 2, 3, 3, 3, 3, 3, 3, 3};
constexpr std::int32_t kEquipmentSound[kEquipmentCount] = {1, 0, 0, 7, 2, 3, 4, 0, 5, 10, 11, 12, 9, 14, 15};

// Structure points by tonnage (rows 10 to 100 tons), location classes 1-4.
constexpr std::int32_t kStructure[19][4] = {
    {4, 3, 1, 2},     {5, 4, 2, 3},     {6, 5, 3, 4},     {8, 6, 4, 6},     {10, 7, 5, 7},
    {11, 8, 6, 8},    {12, 10, 6, 10},  {14, 11, 7, 11},  {16, 12, 8, 12},  {18, 13, 9, 13},
    {20, 14, 10, 14}, {21, 15, 10, 15}, {22, 15, 11, 15}, {23, 16, 12, 16}, {25, 17, 13, 17},
    {27, 18, 14, 18}, {29, 19, 15, 19}, {30, 20, 16, 20}, {31, 21, 17, 21},
};

struct PartName {
    const char* key;
    std::int32_t id;
};
// Several keys may share an id: "lleg" and "lthigh" are both 4. part_key answers with the one name
// in kPartById, so "lleg" goes in and "lthigh" comes back.
constexpr PartName kPartKeys[] = {
    {"hip", 15},   {"torso", 1},  {"larm", 2}, {"rarm", 3},   {"lhand", 9},  {"rhand", 10},
    {"lthigh", 4}, {"rthigh", 5}, {"lleg", 4}, {"rleg", 5},   {"lcalf", 11}, {"rcalf", 12},
    {"lfoot", 13}, {"rfoot", 14}, {"head", 6}, {"ltorso", 7}, {"rtorso", 8},
};
constexpr const char* kPartById[16] = {"none",  "torso",  "larm",   "rarm",  "lthigh", "rthigh",
                                       "head",  "ltorso", "rtorso", "lhand", "rhand",  "lcalf",
                                       "rcalf", "lfoot",  "rfoot",  "hip"};
// Message ids for parts 1 to 8, indexed by part id; entry 0 only fills the place of "none".
constexpr std::int32_t kPartText[9] = {0, 404, 407, 408, 409, 410, 403, 406, 405};
// Names for parts 9 to 15, which have no message id here; the index is the part id less 9.
constexpr const char* kPartFixedNames[7] = {"Left Hand", "Right Hand", "Left Calf", "Right Calf",
                                            "Left Foot", "Right Foot", "Hip"};

// Null both for an index outside the stock range and for a stock row without a key, so callers
// need one test before they try the mod rows and then their default.
const StockMechRow* stock_mech(std::int32_t index) {
    if (index < 0 || index >= kStockMechs) return nullptr;
    const StockMechRow& row = stock().mechs[index];
    return row.key ? &row : nullptr;
}

const ModMechRow* mod_mech(std::int32_t index) {
    // Tested before the subtraction is cast to an unsigned type, where a negative result would
    // turn into a huge position.
    if (index < kFirstModMech) return nullptr;
    const std::size_t at = static_cast<std::size_t>(index - kFirstModMech);
    return at < g_mod_mechs.size() ? &g_mod_mechs[at] : nullptr;
}

const ModWeaponRow* mod_weapon(std::int32_t index) {
    if (index < kFirstModWeapon) return nullptr;
    const std::size_t at = static_cast<std::size_t>(index - kFirstModWeapon);
    return at < g_mod_weapons.size() ? &g_mod_weapons[at] : nullptr;
}

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An empty text passes, so callers that need a name must test for emptiness themselves, as
// check_key does.
bool name_characters_ok(std::string_view text) {
    for (char c : text) {
        if (!name_character(c)) return false;
    }
    return true;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A leading decimal number as the C library's atoi reads it (no digits: 0),
// held within 32 bits.
std::int32_t leading_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at each digit, so a long run of digits cannot overflow the 64-bit value. The limit
        // is one above the largest positive result because -2147483648 must remain reachable; the
        // positive side is brought down to 2147483647 below.
        if (value > 0x80000000LL) value = 0x80000000LL;
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<std::int32_t>(value);
}

// The words of a row's value: the key and the further words, each with where
// its text ends (for a title that swallows the rest of the line).
struct RowWords {
    std::string key;
    struct Word {
        std::string_view name;
        std::string_view value;
        // Offset into the whole row value, just past this word.
        std::size_t end;
    };
    std::vector<Word> words;
};

// The words are views into `value`, so the result must not outlive that text; only the key is
// copied.
RowWords split_row(std::string_view value) {
    RowWords out;
    std::size_t i = 0;
    bool first = true;
    while (true) {
        while (i < value.size() && is_space(value[i])) ++i;
        if (i >= value.size()) break;
        const std::size_t start = i;
        while (i < value.size() && !is_space(value[i])) ++i;
        const std::string_view word = value.substr(start, i - start);
        // The first word is the key whatever it looks like. A row that starts with "tech=clan"
        // gets that as its key, and check_key then refuses it for the '='.
        if (first) {
            out.key = std::string(word);
            first = false;
            continue;
        }
        // Split at the first '=', so a value may itself contain '='. A word without one gets an
        // empty value and is judged by its name alone.
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            out.words.push_back({word, {}, i});
        } else {
            out.words.push_back({word.substr(0, eq), word.substr(eq + 1), i});
        }
    }
    return out;
}

// Compares the word key with the known keys in order, telling the key
// observer of each before its compare; the known key's position, or -1.
int known_key(std::string_view name, std::initializer_list<const char*> keys) {
    int at = 0;
    for (const char* key : keys) {
        qrdr::tell_key_observer(key, nullptr);
        if (name == key) return at;
        ++at;
    }
    return -1;
}

bool check_key(const std::string& key, std::size_t longest, std::string& error) {
    // Emptiness is tested here because the character test would let an empty key through.
    if (key.empty() || key.find('=') != std::string::npos) {
        error = "no name";
        return false;
    }
    if (key.size() > longest) {
        error = "the name is longer than " + std::to_string(longest);
        return false;
    }
    if (!name_characters_ok(key)) {
        error = "the name " + key + " has a character other than a-z, 0-9, _ and -";
        return false;
    }
    return true;
}

}  // namespace

bool key_characters_ok(std::string_view key) {
    return name_characters_ok(key);
}

void set_stock_tables(const StockTables* tables) {
    // Null goes back to the empty table, after which stock lookups find no keys again.
    g_stock = tables ? tables : &kEmpty;
    // Lets the note about missing keys be logged once more if the table is taken away later.
    g_missing_told = false;
}

bool stock_tables_installed() {
    return g_stock != &kEmpty;
}

// ---- Mechs.

std::int32_t mech_count() {
    // An upper bound for indices rather than a number of mechs: mod rows start at kFirstModMech,
    // and mech_valid refuses the index kStockMechs.
    return g_mod_mechs.empty() ? kStockMechs : kFirstModMech + static_cast<std::int32_t>(g_mod_mechs.size());
}

bool mech_valid(std::int32_t index) {
    // Checks the range only. Without an installed table a stock index is still valid, though its
    // key reads "notmech".
    return index >= 0 && index != kStockMechs && index < mech_count();
}

const char* mech_key(std::int32_t index) {
    if (const StockMechRow* row = stock_mech(index)) return row->key;
    if (const ModMechRow* row = mod_mech(index)) return row->key.c_str();
    return "notmech";
}

const char* mech_model_key(std::int32_t index) {
    if (const StockMechRow* row = stock_mech(index)) return row->key;
    if (const ModMechRow* row = mod_mech(index)) return row->model.c_str();
    return "notmech";
}

// Stock rows come first and the first match wins. Stock rows without a key are passed over, so
// "notmech" is not found through them.
std::int32_t mech_index(std::string_view key) {
    for (std::int32_t i = 0; i < kStockMechs; ++i) {
        if (const StockMechRow* row = stock_mech(i); row && equal_ignoring_case(row->key, key)) return i;
    }
    for (std::size_t i = 0; i < g_mod_mechs.size(); ++i) {
        if (equal_ignoring_case(g_mod_mechs[i].key, key)) return kFirstModMech + static_cast<std::int32_t>(i);
    }
    return -1;
}

const char* mod_mech_title(std::int32_t index) {
    const ModMechRow* row = mod_mech(index);
    return row ? row->title.c_str() : nullptr;
}

std::int32_t mech_text_id(std::int32_t index) {
    // Worked out from the index alone, so it answers 3458 to 3476 for the 19 stock mechs even when
    // no table is installed.
    return index >= 0 && index < kStockMechs ? 3458 + index : -1;
}

std::int32_t mech_tech(std::int32_t index) {
    if (const StockMechRow* row = stock_mech(index)) return row->tech;
    if (const ModMechRow* row = mod_mech(index)) return row->tech;
    return 3;
}

std::int32_t mech_class(std::int32_t index) {
    if (const StockMechRow* row = stock_mech(index)) return row->klass;
    if (const ModMechRow* row = mod_mech(index)) return row->klass;
    return 0;
}

float mech_mass(std::int32_t index) {
    if (const StockMechRow* row = stock_mech(index)) return row->tonnage;
    if (const ModMechRow* row = mod_mech(index)) return static_cast<float>(row->mass);
    return 10.0f;
}

std::int32_t internal_points(std::int32_t index, std::int32_t location_class) {
    if (location_class < 1 || location_class > 4) return 0;
    // The whole tons pick the row (10 tons the first); a tonnage outside the
    // table is held to its ends rather than read past them.
    const float mass = mech_mass(index);
    std::int32_t row = 0;
    if (mass >= 100.0f) {
        row = 18;
    } else if (mass >= 10.0f) {
        // Integer division drops what lies between the 5-ton steps: 55 tons gives 11 - 2 = row 9,
        // whose class 1 entry is 18 points, and 57.5 tons lands on the same row.
        row = static_cast<std::int32_t>(mass) / 5 - 2;
    }
    return kStructure[row][location_class - 1];
}

std::int32_t armor_points(std::int32_t tech, bool ferro_fibrous, double tons) {
    double factor = 16.000099182128906;
    // The factors lie a hair above 16, 19.2 and 17.92, which keeps a product that should be whole
    // from being floored to one less. For 2.5 tons that makes 40 points of standard armour, 48 of
    // clan ferro-fibrous and 44 of the other kind (44.8 floored).
    if (ferro_fibrous) factor = tech == 1 ? 19.20011978149887 : 17.920111083984377;
    const double points = std::floor(tons * factor);
    // Written as a negated compare so that NaN comes in here too and gives 0, while values that
    // are too small give INT32_MIN. Converting either one to an integer below would be undefined.
    if (!(points >= -2147483648.0)) return points < 0 ? INT32_MIN : 0;
    if (points > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(points);
}

std::int32_t tech_from_word(const char* word) {
    // No word at all counts as sphere, but a word that is neither "clan" nor "sphere" counts as
    // both sides. The compare is case-sensitive.
    if (!word) return 2;
    const std::string_view w(word);
    if (w == "clan") return 1;
    if (w == "sphere") return 2;
    return 3;
}

// ---- Weapons.

std::int32_t weapon_count() {
    if (g_mod_weapons.empty()) return kStockWeapons + (small_fixes_switch() ? 1 : 0);
    // With mod rows the count spans the whole stock range whatever the switch says, so
    // weapon_valid has to rule out kParticleCannon on its own.
    return kFirstModWeapon + static_cast<std::int32_t>(g_mod_weapons.size());
}

bool weapon_valid(std::int32_t index) {
    if (index < 0 || index >= weapon_count()) return false;
    return index != kParticleCannon || small_fixes_switch();
}

const char* weapon_key(std::int32_t index) {
    if (!weapon_valid(index)) return "noweapon";
    if (index < kFirstModWeapon) {
        const char* key = stock().weapons[index];
        return key ? key : "noweapon";
    }
    // mod_weapon cannot be null here: weapon_valid has bounded the index by the number of mod
    // rows.
    return mod_weapon(index)->key.c_str();
}

std::int32_t weapon_index(std::string_view key) {
    if (key.empty()) return -1;
    const std::int32_t count = weapon_count();
    for (std::int32_t i = 0; i < count; ++i) {
        if (!weapon_valid(i)) continue;
        const char* k = weapon_key(i);
        // Without this skip, the placeholder "noweapon" that weapon_key returns for an absent
        // stock key would match a search for that word.
        if (i < kFirstModWeapon && stock().weapons[i] == nullptr) continue;
        if (equal_ignoring_case(k, key)) return i;
    }
    return -1;
}

// Also looks at the stock keys directly, because weapon_index passes over kParticleCannon while
// the switch is off. Its key therefore stays taken, and a mod row cannot claim it in either state
// of the switch.
bool is_weapon_key(std::string_view key) {
    for (const char* k : stock().weapons) {
        if (k && equal_ignoring_case(k, key)) return true;
    }
    return weapon_index(key) >= 0;
}

const char* mod_weapon_title(std::int32_t index) {
    const ModWeaponRow* row = weapon_valid(index) ? mod_weapon(index) : nullptr;
    return row ? row->title.c_str() : nullptr;
}

bool weapon_uses_ammo(std::int32_t index) {
    if (!weapon_valid(index)) return false;
    if (const ModWeaponRow* row = mod_weapon(index)) return row->ammo != 0;
    // Mod rows have returned by now, so the index is a stock one and the shift stays within the
    // 64-bit mask. The mask's lowest hex digit F means weapons 0 to 3 take ammunition, and the 0
    // above it that 4 to 7 do not.
    return ((kStockAmmoMask >> index) & 1u) != 0;
}

bool weapon_for_tech(std::int32_t index, std::int32_t mask) {
    if (!weapon_valid(index)) return false;
    // One shared bit is enough: a weapon with tech 3 suits mask 1, 2 or 3, and one with tech 0
    // suits none.
    if (const ModWeaponRow* row = mod_weapon(index)) return (row->tech & mask) != 0;
    return (kStockWeaponValues[index].tech & mask) != 0;
}

std::int32_t weapon_sound_class(std::int32_t index) {
    return weapon_valid(index) && index < kFirstModWeapon ? kStockWeaponValues[index].sound : 0;
}

std::int32_t weapon_text_id(std::int32_t index) {
    return weapon_valid(index) && index < kFirstModWeapon ? kStockWeaponValues[index].text : -1;
}

std::int32_t stock_weapon_of_text_id(std::int32_t text_id) {
    // Needs neither an installed table nor the switch, so it may return an index that weapon_valid
    // refuses.
    for (std::int32_t i = 0; i < kFirstModWeapon; ++i)
        if (kStockWeaponValues[i].text == text_id) return i;
    return -1;
}

// ---- Equipment.

std::int32_t equipment_index(std::string_view key) {
    const StockTables& t = stock();
    for (std::int32_t i = 0; i < kEquipmentCount; ++i) {
        // An exact compare, unlike the mech and weapon lookups, which ignore letter case.
        if (t.equipment[i] && key == t.equipment[i]) return i;
    }
    return -1;
}

bool equipment_for_tech(std::int32_t index, std::int32_t mask) {
    return index >= 0 && index < kEquipmentCount && (kEquipmentTech[index] & mask) != 0;
}

std::int32_t equipment_sound_index(std::int32_t index) {
    return index >= 0 && index < kEquipmentCount ? kEquipmentSound[index] : 0;
}

std::int32_t equipment_text_id(std::int32_t index) {
    return index >= 0 && index < kEquipmentCount ? 454 + index : -1;
}

// ---- Body parts.

std::int32_t part_id(const char* key) {
    if (!key) return -1;
    for (const PartName& p : kPartKeys) {
        if (std::string_view(key) == p.key) return p.id;
    }
    return -1;
}

const char* part_key(std::int32_t id) {
    return id >= 1 && id <= 15 ? kPartById[id] : "none";
}

std::string part_display_name(std::int32_t id, TextLookup text) {
    // Without a lookup function these eight parts give an empty string, while the fixed names
    // below need none.
    if (id >= 1 && id <= 8) return text ? text(kPartText[id]) : std::string();
    if (id >= 9 && id <= 15) return kPartFixedNames[id - 9];
    return "none";
}

// ---- The mods' rows.

bool mech_row_parse(std::string_view value, ModMechRow& row, std::string& error) {
    // The texts are cleared first so that a reused row keeps nothing from an earlier parse. On
    // failure the row may be half filled, and only a true result makes it usable.
    row.key.clear();
    row.model.clear();
    row.title.clear();
    const RowWords words = split_row(value);
    row.key = words.key;
    std::string tech, klass;
    std::int32_t mass = 0;
    bool has_mass = false;
    for (const RowWords::Word& w : words.words) {
        // The case numbers below are positions in this list, so the two must change together.
        const int known = known_key(w.name, {"title", "tech", "mass", "class", "model"});
        if (known == 0) {
            // The title takes the rest of the row and so has to come last. In "x1 tech=clan
            // title=Big Cat" the word's value is "Big" and the text from its end is " Cat", giving
            // "Big Cat"; a tech= after the title would become part of it.
            row.title = std::string(w.value) + std::string(value.substr(w.end));
            break;
        }
        switch (known) {
            case 1:
                tech = w.value;
                break;
            case 2:
                // Trailing text is ignored, so "55t" reads as 55, and a repeated key overwrites
                // the earlier one.
                mass = leading_number(w.value);
                has_mass = true;
                break;
            case 3:
                klass = w.value;
                break;
            case 4:
                row.model = w.value;
                break;
            default:
                error = "unknown key " + std::string(w.name);
                return false;
        }
    }
    if (!check_key(row.key, 40, error)) return false;
    if (tech == "clan") {
        row.tech = 1;
    } else if (tech == "sphere") {
        row.tech = 2;
    } else if (tech == "any") {
        row.tech = 3;
    } else {
        error = "tech= must be clan, sphere or any";
        return false;
    }
    // 55 passes and 57 does not. The steps of 5 match the rows of the structure table, so each
    // accepted mass has a row of its own.
    if (!has_mass || mass < 10 || mass > 100 || mass % 5 != 0) {
        error = "mass= must be 10 to 100 tons in steps of 5";
        return false;
    }
    row.mass = mass;
    static constexpr const char* kClasses[] = {"light", "medium", "heavy", "assault"};
    // -1 marks that no class word matched; it is put back to 0 before the error return, so the row
    // never leaves with a negative class.
    row.klass = -1;
    for (int i = 0; i < 4; ++i) {
        if (klass == kClasses[i]) row.klass = i;
    }
    if (row.klass < 0) {
        row.klass = 0;
        error = "class= must be light, medium, heavy or assault";
        return false;
    }
    // Filled in before the checks below, which would accept an empty model.
    if (row.model.empty()) row.model = row.key;
    if (row.model.size() > 40) {
        error = "model= is longer than 40";
        return false;
    }
    if (!name_characters_ok(row.model)) {
        error = "model= " + row.model + " has a character other than a-z, 0-9, _ and -";
        return false;
    }
    if (row.title.empty()) row.title = row.key;
    return true;
}

bool weapon_row_parse(std::string_view value, ModWeaponRow& row, std::string& error) {
    row.key.clear();
    row.title.clear();
    const RowWords words = split_row(value);
    row.key = words.key;
    std::string ammo, tech;
    // Follows the mech rows' pattern: a title ends the loop, an unknown word refuses the row, and
    // the last of a repeated key counts.
    for (const RowWords::Word& w : words.words) {
        const int known = known_key(w.name, {"title", "ammo", "tech"});
        if (known == 0) {
            row.title = std::string(w.value) + std::string(value.substr(w.end));
            break;
        }
        if (known == 1) {
            ammo = w.value;
        } else if (known == 2) {
            tech = w.value;
        } else {
            error = "unknown key " + std::string(w.name);
            return false;
        }
    }
    if (!check_key(row.key, 31, error)) return false;
    // Both ammo= and tech= are required, since a word left out stays empty and matches none of the
    // choices.
    if (ammo == "yes") {
        row.ammo = 1;
    } else if (ammo == "no") {
        row.ammo = 0;
    } else {
        error = "ammo= must be yes or no";
        return false;
    }
    if (tech == "clan") {
        row.tech = 1;
    } else if (tech == "sphere") {
        row.tech = 2;
    } else if (tech == "any") {
        row.tech = 3;
    } else if (tech == "none") {
        // Only weapons may have "none": weapon_for_tech then answers false for every mask.
        row.tech = 0;
    } else {
        error = "tech= must be clan, sphere, any or none";
        return false;
    }
    if (row.title.empty()) row.title = row.key;
    return true;
}

bool add_mod_mech(const ModMechRow& row, std::string& error) {
    // Compares with the stock keys installed at this moment and with earlier mod rows, ignoring
    // case. The stock table therefore has to be set first for a clash with it to be noticed. The
    // row's other fields are taken as they are, so it should come from a successful
    // mech_row_parse.
    if (mech_index(row.key) >= 0) {
        error = "there is a mech " + row.key + " already";
        return false;
    }
    g_mod_mechs.push_back(row);
    return true;
}

bool add_mod_weapon(const ModWeaponRow& row, std::string& error) {
    if (is_weapon_key(row.key)) {
        error = "there is a weapon " + row.key + " already";
        return false;
    }
    g_mod_weapons.push_back(row);
    return true;
}

// Every mod mech index becomes invalid, and rows added later are numbered from kFirstModMech
// again, so an index kept across a clear may name another mech.
void clear_mod_mechs() {
    g_mod_mechs.clear();
}

void clear_mod_weapons() {
    g_mod_weapons.clear();
}

}  // namespace korv3
