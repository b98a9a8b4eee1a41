// The stock table read from the player's reader archive.

#include "korv3/mechtables/install_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
#include "korv3/mechtables/weights.h"

namespace korv3 {
namespace {

// The reader archive, read whole once: the bytes also give the data
// version's fingerprint and the game's own index of it (kept by the read), so
// the start reads the file's bytes once. Its record holds the index; its file
// is opened only for an entry that does not read cleanly within its bytes.
struct ArchiveHolder {
    qutl::Archive a;
    std::string bytes;
    ArchiveHolder() { a.init(); }
    ~ArchiveHolder() { a.destroy(); }
    ArchiveHolder(const ArchiveHolder&) = delete;
    ArchiveHolder& operator=(const ArchiveHolder&) = delete;

    // False, with nothing held, when the file does not open, is larger than
    // kWholeMost (a mod's archive may be: its entries are then read from the
    // file), does not read to its end or holds no archive's index.
    bool read_whole(const char* path) {
        constexpr long kWholeMost = 64L << 20;
        std::FILE* file = qutl::open_game_file(path, "rb");
        if (file == nullptr) return false;
        const bool measured = std::fseek(file, 0, SEEK_END) == 0;
        const long size = measured ? std::ftell(file) : -1;
        if (size < 0 || size > kWholeMost || std::fseek(file, 0, SEEK_SET) != 0) {
            std::fclose(file);
            return false;
        }
        bytes.reserve(static_cast<std::size_t>(size));
        qutl::FileFingerprint print;
        const bool read =
            qutl::read_file_through(file, print, [this](const unsigned char* piece, std::size_t n) {
                bytes.append(reinterpret_cast<const char*>(piece), n);
            });
        std::fclose(file);
        std::vector<qutl::ArchiveEntry> index;
        if (!read || !qutl::read_index_of_bytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                bytes.size(), index, &a.data_limit)) {
            bytes.clear();
            a.data_limit = 0;
            return false;
        }
        const std::size_t records = std::max<std::size_t>(index.size(), 1);
        const std::size_t name_size = std::strlen(path) + 1;
        a.index = static_cast<qutl::ArchiveEntry*>(std::malloc(records * sizeof(qutl::ArchiveEntry)));
        a.path = static_cast<char*>(std::malloc(name_size));
        if (a.index == nullptr || a.path == nullptr) {
            bytes.clear();
            a.destroy();
            a.init();
            return false;
        }
        if (!index.empty()) std::memcpy(a.index, index.data(), index.size() * sizeof(qutl::ArchiveEntry));
        std::memcpy(a.path, path, name_size);
        a.count = static_cast<std::int32_t>(index.size());
        a.capacity = static_cast<std::int32_t>(records);
        return true;
    }

    // Entry i as the reader reads it: from the bytes held when it reads
    // cleanly within them (the same node), else from the archive's file.
    qrdr::Node* read_entry(std::int32_t i) {
        if (i < 0 || i >= a.count) return nullptr;
        const qutl::ArchiveEntry& e = a.index[i];
        if (!bytes.empty() && e.offset >= 0 && std::int64_t{e.offset} + e.size <= a.data_limit) {
            const auto* at = reinterpret_cast<const unsigned char*>(bytes.data()) + e.offset;
            if (qrdr::Node* node = qrdr::read_clean_bytes_quietly(at, e.size)) return node;
        }
        if (a.file == nullptr && a.path != nullptr) a.file = qutl::open_game_file(a.path, "rb");
        return qrdr::read_entry_quietly(a, i);
    }
};

struct TreeHolder {
    qrdr::Node* node = nullptr;
    ~TreeHolder() {
        if (node) qrdr::free_node(node);
    }
};

std::string entry_name(const qutl::ArchiveEntry& e) {
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool starts_ignoring_case(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (lower(text[i]) != head[i]) return false;
    return true;
}

bool ends_ignoring_case(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && starts_ignoring_case(text.substr(text.size() - tail.size()), tail);
}

// A key becomes part of file names (the definition, the chassis's saved
// loadouts): only the characters the mods' keys may hold.
bool usable_key(std::string_view key) {
    return !key.empty() && key_characters_ok(key);
}

std::int32_t count_of(const qrdr::Node* list) {
    if (!list || list->type != qrdr::kList || !list->value.list) return 0;
    return std::max<std::int32_t>(0, list->value.list[0].value.i - 1);
}

// Item i (1-based) of a list.
const qrdr::Node* item(const qrdr::Node* list, std::int32_t i) {
    return (i >= 1 && i <= count_of(list)) ? &list->value.list[i] : nullptr;
}

// A text, or the first item of a list when it is a text.
const char* text_of(const qrdr::Node* node) {
    if (!node) return nullptr;
    if (node->type == qrdr::kText) return node->value.text;
    if (node->type == qrdr::kList) {
        const qrdr::Node* first = item(node, 1);
        if (first && first->type == qrdr::kText) return first->value.text;
    }
    return nullptr;
}

// The weight class of each stock mech by its number, as the game's player
// hooks give it.
constexpr std::int32_t kStockClasses[kStockMechs] = {2, 2, 1, 1, 2, 2, 3, 0, 0, 1, 2, 1, 1, 1, 1, 3, 3, 2, 2};

std::int32_t fixed_equipment_index(const char* key) {
    if (!key) return -1;
    for (std::int32_t i = 0; i < kEquipmentCount; ++i)
        if (std::strcmp(key, kEquipmentKeys[i]) == 0) return i;
    return -1;
}

bool int_of(const qrdr::Node* node, std::int32_t* out) {
    if (!node) return false;
    if (node->type == qrdr::kList && count_of(node) > 0) node = item(node, 1);
    if (!node || node->type != qrdr::kWhole) return false;
    *out = node->value.i;
    return true;
}

// What the weapons table gives the lab of one weapon.
struct WeaponTons {
    float clan = 0, sphere = 0;
    float shot = 0;  // tons of one shot; 0 without ammunition
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A numbered weapon's record by its key, letter case ignored (the first of
// the name in the file), as the weapons table reads its MASS block.
bool weapon_tons(const qrdr::Node* ballistics, const StockTables& numbered, const char* key,
                 WeaponTons& out) {
    if (std::none_of(std::begin(numbered.weapons), std::end(numbered.weapons),
                     [&](const char* w) { return w && equal_ignoring_case(w, key); }))
        return false;
    const std::int32_t records = count_of(ballistics) / 2;
    for (std::int32_t k = 0; k < records; ++k) {
        const qrdr::Node* name = item(ballistics, 2 * k + 1);
        if (!name || name->type != qrdr::kText || !equal_ignoring_case(name->value.text, key)) continue;
        const qrdr::Node* block = item(ballistics, 2 * k + 2);
        out = WeaponTons{};
        const qrdr::Node* mass = block ? qrdr::find_value(block, "MASS") : nullptr;
        if (!mass) return true;
        float pair[2] = {0, 0};
        if (count_of(qrdr::find_value(mass, "clan")) >= 2 && qrdr::get_vec2(mass, "clan", pair))
            out.clan = pair[0];
        pair[0] = pair[1] = 0;
        if (count_of(qrdr::find_value(mass, "sphere")) >= 2 && qrdr::get_vec2(mass, "sphere", pair))
            out.sphere = pair[0];
        std::int32_t per_ton = 0;
        if (qrdr::get_int(mass, "ammo", &per_ton)) {
            // A salvo's shots each count against the ton, as the weapons table has it.
            if (const qrdr::Node* salvo = qrdr::find_value(block, "SALVO")) {
                std::int32_t count = 1, true_count = 1;
                qrdr::get_int(salvo, "count", &count);
                if (!qrdr::get_int(salvo, "truecount", &true_count)) true_count = count;
                if (count != 0)
                    per_ton = static_cast<std::int32_t>(static_cast<std::int64_t>(per_ton) * true_count);
            }
        }
        out.shot = per_ton != 0 ? 1.0f / static_cast<float>(per_ton) : 0.0f;
        return true;
    }
    return false;
}

}  // namespace

LoadoutMass stock_loadout_mass(const qrdr::Node* block, const qrdr::Node* ballistics,
                               const StockTables& numbered, std::int32_t tech) {
    LoadoutMass l;
    // Equipment: each item with its own tech word, else the mech's side.
    std::int32_t sinks = 0, sink_tech = tech;
    bool double_sinks = false;
    // The armour items fitted as equipment, as the lab keeps them: the tons
    // are those of the item the last entry joined.
    struct ArmourItem {
        std::int32_t type, variant, count;
    };
    std::vector<ArmourItem> armour;
    float armor_tons = 0.0f;
    const qrdr::Node* equipment = qrdr::find_in_list(block, "equipment", 1);
    for (std::int32_t i = 1; i <= count_of(equipment); ++i) {
        const qrdr::Node* entry = item(equipment, i);
        const std::int32_t index = fixed_equipment_index(text_of(entry));
        if (index < 0) continue;
        std::int32_t side = tech;
        if (entry->type == qrdr::kList && count_of(entry) >= 3)
            side = tech_from_word(text_of(item(entry, 3)));
        if (index == 9 || index == 10) {
            ++sinks;
            sink_tech = side;
            double_sinks = double_sinks || index == 10;
        } else if (index == 11) {
            l.part[2] += equipment_weight(index, side);
        } else if (index == 1 || index == 2) {
            const std::int32_t variant = armour_item_variant(index, side);
            auto joined = std::find_if(armour.begin(), armour.end(), [&](const ArmourItem& a) {
                return armour_joins(a.type, a.variant, index, variant);
            });
            if (joined == armour.end()) {
                joined = armour.insert(armour.end(), ArmourItem{index, variant, 0});
            }
            ++joined->count;
            armor_tons = static_cast<float>(joined->count * 0.5);
        } else {
            l.part[7] += equipment_weight(index, side);
        }
    }
    l.part[1] = static_cast<double>(sinks) * equipment_weight(double_sinks ? 10 : 9, sink_tech);
    const char* internal = text_of(qrdr::find_in_list(block, "internal", 1));
    l.endo_steel = internal && equal_ignoring_case(internal, "endosteel");
    std::uint8_t xl = 0;
    std::int32_t rating = 200;
    if (const qrdr::Node* engine = qrdr::find_in_list(block, "engine", 1)) {
        qrdr::get_int(engine, "rating", &rating);
        qrdr::get_bool(engine, "xl", &xl);
    }
    const std::uint32_t engine = engine_index(rating);
    l.engine_rating = engine_rating(engine);
    l.part[0] = engine_weight(engine, xl != 0);
    if (const qrdr::Node* armor = qrdr::find_in_list(block, "armor", 1)) {
        float mass = 0.0f;
        qrdr::get_float(armor, "mass", &mass);
        const double half = std::floor(mass * 2.0 + 0.5);
        // Beyond any mech's tonnage either way: it passes at none.
        armor_tons = half >= 0.0 && half < 1e6 ? static_cast<float>(half) * 0.5f : 1e6f;
    }
    l.part[4] = armor_tons;
    const qrdr::Node* weapons = qrdr::find_in_list(block, "weapons", 1);
    const std::int32_t n = std::min<std::int32_t>(count_of(weapons), 16);
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* entry = item(weapons, i);
        const char* key = text_of(entry);
        WeaponTons tons;
        if (!key || !weapon_tons(ballistics, numbered, key, tons)) continue;
        l.part[5] += tech == 1 ? tons.clan : tons.sphere;
        std::int32_t shots = 0;
        const qrdr::Node* extra = nullptr;
        if (const qrdr::Node* ammo = qrdr::find_in_list(entry, "ammo", 1)) {
            int_of(ammo, &shots);
            extra = qrdr::find_in_list(ammo, "extra", 1);
        }
        if (shots == 0) continue;
        if (!extra && small_fixes_switch()) extra = qrdr::find_in_list(entry, "extra", 1);
        std::int64_t all = shots;
        for (std::int32_t b = 1; b <= 3 && b <= count_of(extra); ++b)
            if (item(extra, b)->type == qrdr::kWhole) all += item(extra, b)->value.i;
        l.part[6] += static_cast<double>(all) * tons.shot;
    }
    return l;
}

namespace {

// The tech side the first tech word of the loadouts' equipment gives; 0 when
// there is none.
std::int32_t tech_of_words(const qrdr::Node* tree) {
    const qrdr::Node* configurations = qrdr::find_value_silent(tree, "configurations", 1);
    const std::int32_t n = count_of(configurations);
    for (std::int32_t c = 2; c <= n; c += 2) {
        const qrdr::Node* block = item(configurations, c);
        const qrdr::Node* list = block ? qrdr::find_in_list(block, "equipment", 1) : nullptr;
        for (std::int32_t k = 1; k <= count_of(list); ++k) {
            const qrdr::Node* entry = item(list, k);
            if (!text_of(entry) || entry->type != qrdr::kList || count_of(entry) < 3) continue;
            if (const char* word = text_of(item(entry, 3))) return tech_from_word(word) == 1 ? 1 : 2;
        }
    }
    return 0;
}

struct MechCounts {
    std::int32_t mechs = 0, tech_from_words = 0, tonnage_from_loadouts = 0;
};

void read_mechs(ArchiveHolder& holder, InstallStockTables& out, const qrdr::Node* ballistics,
                MechCounts& counts) {
    const qutl::Archive& archive = holder.a;
    std::vector<std::pair<std::string, std::int32_t>> found;  // key, entry
    std::int32_t refused = 0;
    for (std::int32_t i = 0; i < archive.count; ++i) {
        const std::string name = entry_name(archive.index[i]);
        if (!starts_ignoring_case(name, "dfn_") || !ends_ignoring_case(name, ".qrd")) continue;
        std::string key = name.substr(4, name.size() - 8);
        if (!usable_key(key)) {
            ++refused;
            continue;
        }
        std::transform(key.begin(), key.end(), key.begin(), lower);
        // The first entry of a name is the one the reader reads.
        if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == key; }))
            found.emplace_back(std::move(key), i);
    }
    if (refused > 0)
        out.notes.push_back(
            std::to_string(refused) +
            " mech definition name(s) with a character other than a-z, 0-9, _ and - left out");
    if (found.empty()) {
        out.missing.emplace_back("no mech definitions (dfn_*.qrd)");
        return;
    }
    std::sort(found.begin(), found.end());
    if (found.size() > static_cast<std::size_t>(kStockMechs)) {
        out.notes.push_back(std::to_string(found.size()) + " mech definitions; the first " +
                            std::to_string(kStockMechs) + " by name are the stock mechs, from dfn_" +
                            found[kStockMechs].first + ".qrd on left out");
        found.resize(kStockMechs);
    }
    std::int32_t unread = 0;
    for (std::size_t m = 0; m < found.size(); ++m) {
        const auto index = static_cast<std::int32_t>(m);
        out.mech_keys[m] = found[m].first;
        StockMechRow& row = out.tables.mechs[m];
        row = {out.mech_keys[m].c_str(), 2, kStockClasses[m], kInstallMechTonnage};
        ++counts.mechs;
        TreeHolder tree;
        tree.node = holder.read_entry(found[m].second);
        // A definition that does not read keeps its place: the numbers of the
        // mechs after it must not move.
        if (!tree.node) {
            ++unread;
            continue;
        }
        if (const std::int32_t tech = tech_of_words(tree.node); tech != 0) {
            row.tech = tech;
            ++counts.tech_from_words;
        }
        if (const float tons = loadouts_tonnage(tree.node, ballistics, out.tables, index, row.tech);
            tons > 0.0f) {
            row.tonnage = tons;
            ++counts.tonnage_from_loadouts;
        }
    }
    if (unread > 0)
        out.notes.push_back(std::to_string(unread) + " mech definition(s) unreadable, taken as sphere");
}

// The weapon number a record's MILITARY_NAME (else NAME) message gives; -1
// when it names no stock weapon's text.
std::int32_t number_of_name(const qrdr::Node* block, const qloc::TextTable* texts) {
    if (!block || !texts || texts->ids.empty()) return -1;
    const char* name = qrdr::get_text(block, "MILITARY_NAME");
    if (!name) name = qrdr::get_text(block, "NAME");
    if (!name) return -1;
    const auto id = texts->ids.find(std::string_view(name));
    return id == texts->ids.end() ? -1 : stock_weapon_of_text_id(id->second);
}

void read_weapons(const qrdr::Node* ballistics, bool found, InstallStockTables& out,
                  const qloc::TextTable* texts) {
    if (!found) {
        out.missing.emplace_back("no weapons.qrd");
        return;
    }
    const std::int32_t records = count_of(ballistics) / 2;
    std::int32_t refused = 0, by_text = 0, left_out = 0;
    std::vector<std::int32_t> in_order;  // the records without a number of their own
    for (std::int32_t k = 0; k < records; ++k) {
        const char* key = text_of(item(ballistics, 2 * k + 1));
        const std::string_view word = key ? std::string_view(key) : std::string_view();
        // A record without a usable name takes no number.
        if (word.size() > 31 || !usable_key(word)) {
            ++refused;
            continue;
        }
        const std::int32_t number = number_of_name(item(ballistics, 2 * k + 2), texts);
        if (number >= 0 && out.tables.weapons[number] == nullptr) {
            out.weapon_keys[number] = std::string(word);
            out.tables.weapons[number] = out.weapon_keys[number].c_str();
            ++by_text;
        } else {
            in_order.push_back(k);
        }
    }
    std::int32_t free_number = 0, in_file_order = 0;
    for (const std::int32_t k : in_order) {
        while (free_number < kFirstModWeapon && out.tables.weapons[free_number] != nullptr) ++free_number;
        if (free_number >= kFirstModWeapon) {
            ++left_out;
            continue;
        }
        out.weapon_keys[free_number] = text_of(item(ballistics, 2 * k + 1));
        out.tables.weapons[free_number] = out.weapon_keys[free_number].c_str();
        ++in_file_order;
    }
    if (by_text + in_file_order == 0) {
        out.missing.emplace_back("no weapon records in weapons.qrd");
        return;
    }
    out.counts = std::to_string(by_text + in_file_order) + " weapons: " + std::to_string(by_text) +
                 " by their names' text ids, " + std::to_string(in_file_order) + " in file order";
    if (refused > 0)
        out.notes.push_back("weapons.qrd: " + std::to_string(refused) + " record name(s) unusable, left out");
    if (records - refused < kFirstModWeapon)
        out.notes.push_back("weapons.qrd has " + std::to_string(records) + " of the " +
                            std::to_string(kFirstModWeapon) + " stock weapons");
    else if (left_out > 0)
        out.notes.push_back("weapons.qrd: " + std::to_string(left_out) +
                            " record(s) beyond the particle cannon's number are no stock weapons");
}

}  // namespace

const char* const kEquipmentKeys[15] = {"ams", "armor", "armorff", "fcs",   "bap",  "case", "c3", "c3slave",
                                        "ecm", "sink",  "dsink",   "jjets", "masc", "tag",  "tc"};

float loadouts_tonnage(const qrdr::Node* tree, const qrdr::Node* weapons, const StockTables& numbered,
                       std::int32_t index, std::int32_t tech) {
    std::int32_t version = 0;
    if (!tree || !qrdr::get_int(tree, "version", &version) || version != 2) return 0.0f;
    const qrdr::Node* list = qrdr::find_value(tree, "configurations");
    std::vector<LoadoutMass> loadouts;
    for (std::int32_t i = 1; i + 1 <= count_of(list); i += 2)
        if (item(list, i)->type == qrdr::kText)
            loadouts.push_back(stock_loadout_mass(item(list, i + 1), weapons, numbered, tech));
    if (loadouts.empty()) return 0.0f;
    // The tonnage that carries the loadouts' mass. The lab's leave to fit any
    // loadout on one chassis says nothing of its tonnage: asked here it would
    // make that chassis the lightest tried.
    for (std::int32_t tons = 10; tons <= 100; tons += 5) {
        const auto t = static_cast<float>(tons);
        if (std::all_of(loadouts.begin(), loadouts.end(),
                        [&](const LoadoutMass& l) { return mass_within(loadout_mass(l, t, index), t); }))
            return t;
    }
    return 0.0f;
}

bool stock_tables_from_archive(const char* archive_path, InstallStockTables& out,
                               const qloc::TextTable* texts) {
    ArchiveHolder archive;
    // A file that does not read whole is opened as before, for its refusal.
    if (!archive_path || (!archive.read_whole(archive_path) && !archive.a.open(archive_path))) {
        out.missing.emplace_back(std::string("nothing readable (it ") +
                                 (archive.a.refusal ? archive.a.refusal : qutl::kArchiveNotOpened) + ")");
        return false;
    }
    // The weapons first: the loadouts are weighed with their tons.
    TreeHolder weapons;
    const std::int32_t weapons_entry = archive.a.find_entry("weapons.qrd");
    if (weapons_entry >= 0) weapons.node = archive.read_entry(weapons_entry);
    const qrdr::Node* ballistics =
        weapons.node ? qrdr::find_value_silent(weapons.node, "BALLISTICS", 1) : nullptr;
    read_weapons(ballistics, weapons_entry >= 0, out, texts);
    const std::string weapon_counts = std::move(out.counts);
    // What is said of the weapons follows what is said of the mechs.
    std::vector<std::string> weapons_missing = std::move(out.missing), weapons_notes = std::move(out.notes);
    out.missing.clear();
    out.notes.clear();
    MechCounts counts;
    read_mechs(archive, out, ballistics, counts);
    out.missing.insert(out.missing.end(), weapons_missing.begin(), weapons_missing.end());
    out.notes.insert(out.notes.end(), weapons_notes.begin(), weapons_notes.end());
    out.counts = std::to_string(counts.mechs) + " mechs by key order (tech from their loadouts' words " +
                 std::to_string(counts.tech_from_words) + ", sphere for want of one " +
                 std::to_string(counts.mechs - counts.tech_from_words) +
                 "; tonnage from their loadouts' mass " + std::to_string(counts.tonnage_from_loadouts) +
                 ", 100 t for want of loadouts that fit " +
                 std::to_string(counts.mechs - counts.tonnage_from_loadouts) + ")";
    if (!weapon_counts.empty()) out.counts += "; " + weapon_counts;
    for (std::int32_t e = 0; e < kEquipmentCount; ++e) out.tables.equipment[e] = kEquipmentKeys[e];
    return out.missing.empty();
}

std::string join_missing(const std::vector<std::string>& missing) {
    std::string text;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += i + 1 == missing.size() ? " and " : ", ";
        text += missing[i];
    }
    return text;
}

}  // namespace korv3
