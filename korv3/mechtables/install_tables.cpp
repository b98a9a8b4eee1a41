// The stock table read from the player's reader archive.

#include "korv3/mechtables/install_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"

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

// What one definition says: the tech side of its loadouts' equipment and the
// equipment keys they fit.
void read_definition(const qrdr::Node* tree, StockMechRow& row, std::vector<std::string>& equipment) {
    row.tech = 2;
    const qrdr::Node* configurations = qrdr::find_value_silent(tree, "configurations", 1);
    bool side_found = false;
    const std::int32_t n = count_of(configurations);
    for (std::int32_t c = 2; c <= n; c += 2) {
        const qrdr::Node* block = item(configurations, c);
        const qrdr::Node* list = block ? qrdr::find_in_list(block, "equipment", 1) : nullptr;
        for (std::int32_t k = 1; k <= count_of(list); ++k) {
            const qrdr::Node* entry = item(list, k);
            const char* key = text_of(entry);
            if (!key || !*key) continue;
            if (std::find(equipment.begin(), equipment.end(), key) == equipment.end())
                equipment.emplace_back(key);
            if (!side_found && entry->type == qrdr::kList && count_of(entry) >= 3) {
                if (const char* word = text_of(item(entry, 3))) {
                    row.tech = tech_from_word(word) == 1 ? 1 : 2;
                    side_found = true;
                }
            }
        }
    }
}

void read_mechs(ArchiveHolder& holder, InstallStockTables& out, std::vector<std::string>& equipment) {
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
        out.mech_keys[m] = found[m].first;
        StockMechRow& row = out.tables.mechs[m];
        row = {out.mech_keys[m].c_str(), 2, kInstallMechClass, kInstallMechTonnage};
        TreeHolder tree;
        tree.node = holder.read_entry(found[m].second);
        // A definition that does not read keeps its place: the numbers of the
        // mechs after it must not move.
        if (tree.node)
            read_definition(tree.node, row, equipment);
        else
            ++unread;
    }
    if (unread > 0)
        out.notes.push_back(std::to_string(unread) + " mech definition(s) unreadable, taken as sphere");
}

void read_weapons(ArchiveHolder& holder, InstallStockTables& out) {
    const std::int32_t i = holder.a.find_entry("weapons.qrd");
    if (i < 0) {
        out.missing.emplace_back("no weapons.qrd");
        return;
    }
    TreeHolder tree;
    tree.node = holder.read_entry(i);
    const qrdr::Node* ballistics = tree.node ? qrdr::find_value_silent(tree.node, "BALLISTICS", 1) : nullptr;
    const std::int32_t records = count_of(ballistics) / 2;
    std::int32_t taken = 0, refused = 0;
    for (std::int32_t k = 0; k < records && k < kFirstModWeapon; ++k) {
        const char* key = text_of(item(ballistics, 2 * k + 1));
        const std::string_view word = key ? std::string_view(key) : std::string_view();
        // A record without a usable name leaves its number empty.
        if (word.size() > 31 || !usable_key(word)) {
            ++refused;
            continue;
        }
        out.weapon_keys[k] = std::string(word);
        out.tables.weapons[k] = out.weapon_keys[k].c_str();
        ++taken;
    }
    if (taken == 0) {
        out.missing.emplace_back("no weapon records in weapons.qrd");
        return;
    }
    if (refused > 0)
        out.notes.push_back("weapons.qrd: " + std::to_string(refused) +
                            " record name(s) unusable, their numbers empty");
    if (records < kFirstModWeapon)
        out.notes.push_back("weapons.qrd has " + std::to_string(records) + " of the " +
                            std::to_string(kFirstModWeapon) + " stock weapons");
    else if (records > kFirstModWeapon)
        out.notes.push_back("weapons.qrd: " + std::to_string(records - kFirstModWeapon) +
                            " record(s) after the particle cannon are no stock weapons");
}

}  // namespace

bool stock_tables_from_archive(const char* archive_path, InstallStockTables& out) {
    ArchiveHolder archive;
    // A file that does not read whole is opened as before, for its refusal.
    if (!archive_path || (!archive.read_whole(archive_path) && !archive.a.open(archive_path))) {
        out.missing.emplace_back(std::string("nothing readable (it ") +
                                 (archive.a.refusal ? archive.a.refusal : qutl::kArchiveNotOpened) + ")");
        return false;
    }
    std::vector<std::string> equipment;
    read_mechs(archive, out, equipment);
    read_weapons(archive, out);
    const std::size_t kept = std::min<std::size_t>(equipment.size(), std::size(out.equipment_keys));
    for (std::size_t e = 0; e < kept; ++e) {
        out.equipment_keys[e] = equipment[e];
        out.tables.equipment[e] = out.equipment_keys[e].c_str();
    }
    if (equipment.size() > kept)
        out.notes.push_back(std::to_string(equipment.size()) + " equipment keys; the first " +
                            std::to_string(kept) + " kept");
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
