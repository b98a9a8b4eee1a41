/*
 * Brings 1.2 behaviour to game data that is still in its 1.0 version, through hooks that run as
 * reader entries, sounds and worlds load. Paths are normalised first, then a cached version test
 * decides whether a loaded entry is fixed or a missing one is supplied. A missing entry comes from
 * a checked entry of a neighbouring archive or from built-in reader text. Archives that 1.2 added
 * are written to disk in a separate pass. The mod comparison uses the same tables and fixes
 * through its own two functions, which skip the version test.
 */
#include "korv3/datafix/mission_fixes.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "korv3/datafix/added_elements.h"
#include "korv3/datafix/world_patch.h"
#include "korv3/gamedata/data_version.h"
#include "platform/os/utf8_path.h"

namespace korv3 {
namespace {

// Entries that the 1.0 form of the fifth mission's archive lacks, held by the
// neighbouring missions' archives in their 1.2 form.
constexpr BorrowedEntry kBorrowed[] = {
    {"qbd/c4b/readerm5.qbd", "net_07.qrd", "qbd/c4b/readerm6.qbd", 1862, 0xE000419Eu},
    {"qbd/c4b/readerm5.qbd", "net_08.qrd", "qbd/c4b/readerm6.qbd", 1388, 0x53D86AF0u},
    {"qbd/c4b/readerm5.qbd", "net_09.qrd", "qbd/c4b/readerm6.qbd", 239, 0x99C971FCu},
    {"qbd/c4b/readerm5.qbd", "net_10.qrd", "qbd/c4b/readerm6.qbd", 532, 0x89091969u},
    {"qbd/c4b/readerm5.qbd", "net_11.qrd", "qbd/c4b/readerm6.qbd", 603, 0xAFA446B9u},
    {"qbd/c4b/readerm5.qbd", "net_12.qrd", "qbd/c4b/readerm6.qbd", 342, 0x6842360Au},
    {"qbd/c4b/readerm5.qbd", "net_13.qrd", "qbd/c4b/readerm6.qbd", 1394, 0x2E1AC026u},
    {"qbd/c4b/readerm5.qbd", "net_14.qrd", "qbd/c4b/readerm6.qbd", 2003, 0xD5A27884u},
    {"qbd/c4b/readerm5.qbd", "net_15.qrd", "qbd/c4b/readerm6.qbd", 619, 0x2BD04387u},
    {"qbd/c4b/readerm5.qbd", "net_16.qrd", "qbd/c4b/readerm6.qbd", 1910, 0xD16D46E7u},
    {"qbd/c4b/readerm5.qbd", "net_17.qrd", "qbd/c4b/readerm6.qbd", 1807, 0xDD733D1Bu},
    {"qbd/c4b/readerm5.qbd", "net_18.qrd", "qbd/c4b/readerm6.qbd", 1269, 0xFB659111u},
    {"qbd/c4b/readerm5.qbd", "net_19.qrd", "qbd/c4b/readerm6.qbd", 2790, 0xD0D44AA2u},
    {"qbd/c4b/readerm5.qbd", "reg_inside_c4bm6.qrd", "qbd/c4b/readerm6.qbd", 407, 0x56DFBAD2u},
    {"qbd/c4b/readerm5.qbd", "reg_lava.qrd", "qbd/c4b/readerm6.qbd", 636, 0x7DE73906u},
    {"qbd/c4b/readerm5.qbd", "reg_outside_c4bm6.qrd", "qbd/c4b/readerm6.qbd", 408, 0x0F65EE08u},
    {"qbd/c4b/readerm5.qbd", "reg_p2.qrd", "qbd/c4b/readerm6.qbd", 397, 0xA3AC8A53u},
    {"qbd/c4b/readerm5.qbd", "net_20.qrd", "qbd/c4b/readerm4.qbd", 413, 0x048216E5u},
    {"qbd/c4b/readerm5.qbd", "reg_base_interior.qrd", "qbd/c4b/readerm4.qbd", 487, 0xB257604Fu},
    {"qbd/c4b/readerm5.qbd", "reg_inside_c4bm5.qrd", "qbd/c4b/readerm4.qbd", 1039, 0xF023DFC8u},
    {"qbd/c4b/readerm5.qbd", "reg_outside_c4bm5.qrd", "qbd/c4b/readerm4.qbd", 803, 0x6EE9F4FBu},
    {"qbd/c4b/readerm5.qbd", "reg_warehouse.qrd", "qbd/c4b/readerm4.qbd", 404, 0xB18C93A6u},
};

// These spans only refer to rows owned by whoever installed them, so replacing a table does not
// copy or free anything.
std::span<const AddedArchive> g_added;
std::span<const BorrowedEntry> g_borrowed{kBorrowed};
std::span<const BuiltinEntry> g_builtin;
ModEntryTest g_mod_test = nullptr;
// Version answers by normalised path, negative ones included. A file replaced after its first
// lookup keeps its old answer until install_data_hooks empties the map.
std::map<std::string, bool, std::less<>> g_old_cache;

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters: tolower is undefined for the negative values that a plain
    // char can hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The 1.2 data the build did not supply is reported once per table.
void log_missing_once(bool& said, const char* what) {
    if (said) return;
    said = true;
    std::printf("kv3: 1.2 data: %s not part of this build\n", what);
    std::fflush(stdout);
}

bool g_said_added = false;
bool g_said_builtin = false;

// A new node holding the parsed reader text; null when it does not parse.
qrdr::Node* parse_builtin(const char* text) {
    // Parsing goes into a local value first, so the list node is allocated only for text that
    // parsed.
    qrdr::Node value{};
    if (!parse_fix_value(text, &value)) return nullptr;
    qrdr::Node* node = qrdr::new_nodes(qrdr::kNone, 1);
    *node = value;
    return node;
}

// Finds the first row for an entry in one of two ways. With open_1_0 the archive argument is
// ignored and the row's own archive must be open and in its 1.0 version; otherwise the row's
// archive must equal the argument exactly. The entry name is compared as given, so callers pass it
// in lower case.
const BuiltinEntry* find_builtin(std::string_view archive, std::string_view entry, bool open_1_0) {
    // Said once, for the first entry the game files lack, in terms of what is missing for the player.
    if (g_builtin.empty() && !g_said_builtin) {
        g_said_builtin = true;
        std::printf(
            "kv3: 1.2 data: your game files lack %.*s, and this build has none of the 1.2 entries that "
            "stand in for missing ones\n",
            static_cast<int>(entry.size()), entry.data());
        std::fflush(stdout);
    }
    for (const BuiltinEntry& row : g_builtin) {
        if (entry != row.entry) continue;
        if (open_1_0) {
            if (!archive_is_open(row.archive) || !is_1_0_file(row.archive)) continue;
        } else if (archive != row.archive) {
            continue;
        }
        return &row;
    }
    return nullptr;
}

}  // namespace

void set_added_archives(std::span<const AddedArchive> rows) {
    g_added = rows;
}
std::span<const AddedArchive> added_archives() {
    return g_added;
}
void set_borrowed_entries(std::span<const BorrowedEntry> rows) {
    g_borrowed = rows.empty() ? std::span<const BorrowedEntry>(kBorrowed) : rows;
}
std::span<const BorrowedEntry> borrowed_entries() {
    return g_borrowed;
}
void set_builtin_entries(std::span<const BuiltinEntry> rows) {
    g_builtin = rows;
}
std::span<const BuiltinEntry> builtin_entries() {
    return g_builtin;
}
void set_mod_entry_test(ModEntryTest test) {
    g_mod_test = test;
}

// Slashes are turned before the prefix test, so ".\Qbd\C4B\ReaderM5.qbd" becomes
// "qbd/c4b/readerm5.qbd". Just one prefix goes: "././a" becomes "./a". The message library gets
// its mixed case back last, after lower-casing has made any spelling of it match.
std::string game_data_path(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
    if (out == "korv3msg.dll") out = "Korv3Msg.dll";
    return out;
}

bool is_1_0_file(std::string_view path) {
    std::string key = game_data_path(path);
    if (auto it = g_old_cache.find(key); it != g_old_cache.end()) return it->second;
    // The version is read before the key is moved into the cache; the other way round it would be
    // asked of a moved-from string.
    const bool old = file_version(key) == 10;
    g_old_cache.emplace(std::move(key), old);
    return old;
}

// A row is written when the game path does not exist yet and the world archive in the same folder
// is the 1.0 version. A row that fails is skipped and the others still get their turn; the result
// counts complete files.
int add_patch_data() {
    if (g_added.empty()) log_missing_once(g_said_added, "the added 1.2 archives are");
    int written = 0;
    for (const AddedArchive& row : g_added) {
        if (mount_list().write_folder.empty()) continue;
        if (mount_exists(row.game_path)) continue;
        const std::string game_path = row.game_path;
        // The folder is cut at the last backslash, which is why rows must use backslashes:
        // "qbd\c4b\x.qbd" leads to "qbd\c4b\draxel.qbd", and a path without one to plain
        // "draxel.qbd".
        const std::size_t slash = game_path.rfind('\\');
        const std::string world =
            (slash == std::string::npos ? std::string() : game_path.substr(0, slash + 1)) + "draxel.qbd";
        if (!is_1_0_file(world)) continue;
        const std::string target = write_path(game_path);
        if (target.empty()) continue;
        std::error_code ec;
        std::filesystem::create_directories(platform::u8path(target).parent_path(), ec);
        std::FILE* out = platform::u8fopen(target, "wb");
        if (!out) continue;
        // A row of length 0 skips the write, yet still passes the check below with 0 equal to 0,
        // and leaves an empty file.
        const std::size_t put = row.length ? std::fwrite(row.bytes, 1, row.length, out) : 0;
        // The close result counts too, because buffered bytes may fail to reach the disk only at
        // that point. A short file is removed so that a later run does not take it for the
        // finished archive.
        const bool closed = std::fclose(out) == 0;
        if (put != row.length || !closed) {
            std::filesystem::remove(platform::u8path(target), ec);
            continue;
        }
        std::printf("kv3: 1.2 data: %s added to the write dir\n", row.game_path);
        std::fflush(stdout);
        ++written;
    }
    return written;
}

void install_data_hooks() {
    // Cleared before the hooks go in, so that answers from earlier game files do not steer the new
    // session.
    g_old_cache.clear();
    qrdr::set_entry_loaded_hook(&on_entry_loaded);
    qrdr::set_entry_missing_hook(&on_entry_missing);
    qsnd::set_substitute_hook(&on_sound_missing);
    qcls::set_qbd_open_filter(&patch_on_open);
}

void remove_data_hooks() {
    qrdr::set_entry_loaded_hook(nullptr);
    qrdr::set_entry_missing_hook(nullptr);
    qsnd::set_substitute_hook(nullptr);
    qcls::set_qbd_open_filter(nullptr);
}

// The 1.0 fixes run first, so the added elements go into the already corrected node. The added
// elements do not depend on the version or on the mod test, and they are tried even when no fix
// applied.
void on_entry_loaded(const char* archive_path, const char* entry_name, qrdr::Node* node) {
    fix_1_0_entry(archive_path, entry_name, node);
    if (archive_path && entry_name && node) {
        insert_new_elements(game_data_path(archive_path).c_str(), lower(entry_name).c_str(), node);
    }
}

bool fix_1_0_entry(const char* archive_path, const char* entry_name, qrdr::Node* node) {
    if (!archive_path || !entry_name || !node) return false;
    if (!is_1_0_file(archive_path)) return false;
    const std::string archive = game_data_path(archive_path);
    const std::string entry = lower(entry_name);
    // An entry that a mod changes keeps the mod's content; with no test installed, no entry counts
    // as changed.
    if (g_mod_test && g_mod_test(archive.c_str(), entry.c_str())) return false;
    if (archive == "qbd/reader.qbd" && entry == "hud.qrd") return add_hud_modes(node);
    return apply_entry_fixes(archive, entry, node);
}

bool archive_is_open(std::string_view archive) {
    const std::string want = game_data_path(archive);
    for (const qrdr::ArchivePtr& open : qrdr::reader_state().archives) {
        if (open && open->path && game_data_path(open->path) == want) return true;
    }
    return false;
}

// The hook receives no archive name, so the archive is inferred from those that are open. For
// "net_07.qrd" with a 1.0 "qbd/c4b/readerm5.qbd" open, the entry is read from
// "qbd/c4b/readerm6.qbd". The first matching borrowed row settles the answer: if its read fails,
// null is returned without trying the built-in texts.
qrdr::Node* on_entry_missing(const char* entry_name) {
    if (!entry_name) return nullptr;
    // Every stand-in is for an entry of an open archive of the game's: with
    // none open (the start's first look for the detail settings, before the
    // reader's archive is opened) nothing of the game's files was looked in.
    if (qrdr::reader_state().archives.empty()) return nullptr;
    const std::string entry = lower(entry_name);
    for (const BorrowedEntry& row : g_borrowed) {
        if (entry == row.entry && archive_is_open(row.archive) && is_1_0_file(row.archive)) {
            return read_borrowed_entry(row.archive, row.entry, row.source, row.size, row.crc);
        }
    }
    if (const BuiltinEntry* row = find_builtin({}, entry, true)) return parse_builtin(row->text);
    return nullptr;
}

qrdr::Node* read_borrowed_entry(const char* archive, const char* entry, const char* source,
                                std::uint32_t size, std::uint32_t crc) {
    if (!archive || !entry || !source) return nullptr;
    std::string source_path = source;
    for (char& c : source_path) {
        if (c == '/') c = '\\';
    }
    // Ties the archive's release to scope, so each early return below still destroys it.
    struct Closer {
        qutl::Archive a;
        Closer() { a.init(); }
        ~Closer() { a.destroy(); }
    } src;
    if (!src.a.open(source_path.c_str())) return nullptr;
    const std::int32_t i = src.a.find_entry(entry);
    if (i < 0) return nullptr;
    // This buffer serves only the size and CRC check, which proves that the source holds the
    // expected form of the entry. A source with other content is refused here, before any node is
    // made.
    std::vector<unsigned char> buffer(size);
    std::uint32_t got = size;
    if (src.a.read_entry(i, buffer.data(), &got) != 0 || got != size) return nullptr;
    if (qutl::crc32(0, buffer.data(), buffer.size()) != crc) return nullptr;

    qrdr::Node* node = qrdr::read_entry_quietly(src.a, i);
    // Differs from the old game: a borrowed entry that does not read as a node
    // is left missing rather than handed on half read.
    if (node == nullptr) return nullptr;
    const std::string read_archive = game_data_path(archive);
    const std::string name = lower(entry);
    // An entry without fixes is handed on as read. One that has fixes must accept them, or its
    // node is freed and the entry stays missing.
    if (has_entry_fixes(read_archive, name) && !apply_entry_fixes(read_archive, name, node)) {
        qrdr::free_node(node);
        return nullptr;
    }
    return node;
}

// Two kinds of name get a substitute, and both need "qbd/reader.qbd" to be the 1.0 version. The
// cut is reset before the name is examined, so it may be changed even when the answer is false.
bool on_sound_missing(const char* name, SoundSubstitute* substitute) {
    if (!name || !substitute) return false;
    if (!is_1_0_file("qbd/reader.qbd")) return false;
    const std::string sound = lower(name);
    substitute->cut = 0.0f;
    if (sound == "mech_engine_np.wav") {
        substitute->name = "mech_engine.wav";
        // 352 / 44100 is about 0.008 seconds.
        substitute->cut = 352.0f / 44100.0f;
        return true;
    }
    if (sound.size() < 7) return false;
    // The suffix has 7 characters and must end the name. For "soil_walk_2s.wav", 16 long, it is
    // found at 9, and 9 + 7 = 16, so the stem "soil_walk" gives "soil_walk.wav".
    const std::size_t at = sound.find("_2s.wav");
    if (at == std::string::npos || at + 7 != sound.size()) return false;
    const std::string stem = sound.substr(0, at);
    if (stem != "mech_footfall" && stem.rfind("soil_", 0) != 0) return false;
    substitute->name = stem + ".wav";
    return true;
}

// Names are compared as given, so they must already be normalised and in lower case. The loader
// supplies borrowed entries, with no size or CRC check here. A null loader or a failed load ends
// the search with null, while built-in rows need no loader.
qrdr::Node* entry_override(const char* archive, const char* entry, const EntryLoader& loader) {
    if (!archive || !entry) return nullptr;
    const std::string_view a = archive;
    const std::string_view e = entry;
    for (const BorrowedEntry& row : g_borrowed) {
        if (a != row.archive || e != row.entry) continue;
        if (!loader) return nullptr;
        qrdr::Node* node = loader(row.source, row.entry);
        if (!node) return nullptr;
        if (has_entry_fixes(a, e) && !apply_entry_fixes(a, e, node)) {
            qrdr::free_node(node);
            return nullptr;
        }
        return node;
    }
    if (const BuiltinEntry* row = find_builtin(a, e, false)) return parse_builtin(row->text);
    return nullptr;
}

// Makes the same choice between HUD modes and entry fixes as fix_1_0_entry, but without its
// version and mod tests, and it expects names that are already normalised.
void fix_entry_for_compare(const char* archive, const char* entry, qrdr::Node* node) {
    if (!archive || !entry || !node) return;
    if (std::string_view(archive) == "qbd/reader.qbd" && std::string_view(entry) == "hud.qrd") {
        add_hud_modes(node);
    } else {
        apply_entry_fixes(archive, entry, node);
    }
}

void fix_1_0_messages(qloc::TextTable& table) {
    if (is_1_0_file("Korv3Msg.dll")) add_1_2_messages(table);
}

}  // namespace korv3
