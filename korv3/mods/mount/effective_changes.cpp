#include "korv3/mods/mount/effective_changes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "korv3/datafix/mission_fixes.h"
#include "korv3/gamedata/data_version.h"
#include "korv3/mods/ascii_text.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// A reader archive opened by its full path. Differs from the old game: the
// refusal of paths outside the game's folders is lifted for this thread while
// the archive lives (nesting, restored in reverse order), instead of the
// process-wide guard being switched off and on.
class QuietArchive {
public:
    explicit QuietArchive(const std::string& path) {
        a_.init();
        open_ = !path.empty() && a_.open(path.c_str());
    }
    ~QuietArchive() { a_.destroy(); }
    QuietArchive(const QuietArchive&) = delete;
    QuietArchive& operator=(const QuietArchive&) = delete;

    bool is_open() const { return open_; }
    // The entry of that name (letter case ignored) as a reader node; null when
    // it is not there or does not read.
    qrdr::Node* read_node(const std::string& entry) {
        if (!open_) return nullptr;
        const std::int32_t i = a_.find_entry(entry.c_str());
        if (i < 0) return nullptr;
        return qrdr::read_entry_quietly(a_, i);
    }

private:
    UnconfinedScope unconfined_;
    qutl::Archive a_{};
    bool open_ = false;
};

// A node freed when it goes out of scope.
struct NodeHolder {
    qrdr::Node* node = nullptr;
    ~NodeHolder() {
        if (node != nullptr) qrdr::free_node(node);
    }
};

bool is_regular(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(platform::u8path(path), ec);
}

const KnownFile* known_row(const std::string& target) {
    int count = 0;
    const KnownFile* rows = known_game_files(&count);
    for (int i = 0; i < count; ++i)
        if (rows[i].name != nullptr && ascii_equal_ignoring_case(rows[i].name, target)) return &rows[i];
    return nullptr;
}

bool has_fingerprint(const std::string& bytes, std::uint32_t size, std::uint32_t crc) {
    return bytes.size() == size && qutl::crc32(0, bytes.data(), bytes.size()) == crc;
}

// The archive's entries by their lower-cased names, from `bytes` when they
// hold its file (read already), else from the file.
std::map<std::string, ArchiveEntry> entries_by_name(const std::string& path, const std::string& bytes) {
    std::map<std::string, ArchiveEntry> map;
    std::vector<ArchiveEntry> entries;
    if (path.empty()) return map;
    if (!(bytes.empty() ? read_archive_entries(path, entries) : archive_entries_of_bytes(bytes, entries)))
        return map;
    for (ArchiveEntry& e : entries) map.emplace(ascii_lower(e.name), std::move(e));
    return map;
}

// The entry `name` of the folder `on_disk` as find_ignoring_case takes it
// (the name as it is when the disk has it, else the first of the folder's
// names in byte order that equals it ignoring case); "" when there is none,
// or what it names does not exist. The folder's names are the ones the mounts
// hold for their lookups, so a folder is not listed once more here.
std::string find_in_game_folder(const std::string& on_disk, const std::string& name) {
    if (on_disk.empty() || name.empty()) return {};
    return find_ignoring_case(on_disk, name);
}

// The folder on disk of a lower-cased folder path inside the game's folder
// ("" for the game's folder itself), found one component at a time as
// find_ignoring_case finds it, each folder once; "" when there is none.
const std::string& game_folder_of(GameEntriesCache& cache, std::string_view game_folder,
                                  const std::string& folder) {
    auto found = cache.folders.find(folder);
    if (found != cache.folders.end()) return found->second;
    std::string path;
    if (folder.empty()) {
        path = find_ignoring_case(game_folder, "");
    } else {
        const std::size_t slash = folder.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        path = find_in_game_folder(game_folder_of(cache, game_folder, parent),
                                   slash == std::string::npos ? folder : folder.substr(slash + 1));
    }
    std::error_code ec;
    if (!path.empty() && !fs::is_directory(platform::u8path(path), ec)) path.clear();
    return cache.folders.emplace(folder, std::move(path)).first->second;
}

// The path of a game file (a lower-cased path inside the game's folder) as
// find_ignoring_case gives it, from the folders found for the hash.
std::string find_game_copy(GameEntriesCache& cache, std::string_view game_folder, const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string& on_disk = game_folder_of(cache, game_folder, folder);
    return find_in_game_folder(on_disk, slash == std::string::npos ? name : name.substr(slash + 1));
}

}  // namespace

std::string read_whole_file(const std::string& path) {
    std::string bytes;
    if (path.empty() || platform::read_capped_file(path, bytes, platform::kMaxGameFileBytes, "a game file") !=
                            platform::ReadWhole::ok)
        bytes.clear();
    return bytes;
}

bool entry_has_load_fix(std::string_view archive, std::string_view entry) {
    return has_entry_fixes(archive, entry);
}

bool mp_mounted_part(std::string_view mod_file, std::string_view relative, std::string_view game_folder,
                     std::string& name, std::string& content, GameEntriesCache* cache,
                     std::string* mod_bytes) {
    const std::string mod_path(mod_file);
    const std::string archive = archive_of_entries_file(relative);
    const bool entries_file = !archive.empty();
    name = ascii_lower(entries_file ? archive : std::string(relative));
    content.clear();

    std::string game_copy;
    if (!game_folder.empty()) {
        game_copy = cache != nullptr ? find_game_copy(*cache, game_folder, name)
                                     : find_ignoring_case(game_folder, name);
        if (!is_regular(game_copy)) game_copy.clear();
    }
    const std::string game_bytes = read_whole_file(game_copy);
    bool v10 = false;
    const KnownFile* row = known_row(name);
    if (row != nullptr)
        v10 = row->size_10 == 0
                  ? game_copy.empty()
                  : !game_copy.empty() && has_fingerprint(game_bytes, row->size_10, row->crc_10);

    // The mod's file is read once: the caller's bytes when given, which stay
    // the caller's unless they are the part's content whole.
    std::string read_here;
    if (mod_bytes == nullptr && !entries_file) read_here = read_whole_file(mod_path);
    const std::string& mine = mod_bytes != nullptr ? *mod_bytes : read_here;
    if (!entries_file) {
        if (!game_copy.empty() && game_bytes == mine) return false;
        if (v10 && row->size_12 != 0 && has_fingerprint(mine, row->size_12, row->crc_12)) return false;
    }
    // An archive's entries come from the bytes already read.
    std::vector<ArchiveEntry> mod_entries;
    bool listed = false;
    if (is_reader_archive(name)) {
        if (mod_bytes != nullptr) {
            listed = archive_entries_of_bytes(*mod_bytes, mod_entries);
        } else {
            listed = read_archive_entries(mod_path, mod_entries);
        }
    }
    if (!listed) {
        if (mod_bytes != nullptr) {
            content = std::move(*mod_bytes);
        } else {
            content = entries_file ? read_whole_file(mod_path) : std::move(read_here);
        }
        return true;
    }

    // Differs from the old game: the game's archive is read once for all the
    // mod files of one hash, not once for each.
    std::map<std::string, ArchiveEntry> local;
    const std::map<std::string, ArchiveEntry>* game_entries = &local;
    if (cache != nullptr) {
        auto found = cache->archives.find(game_copy);
        if (found == cache->archives.end())
            found = cache->archives.emplace(game_copy, entries_by_name(game_copy, game_bytes)).first;
        game_entries = &found->second;
    } else {
        local = entries_by_name(game_copy, game_bytes);
    }
    // Paths outside the game's folders stay allowed for the whole comparison,
    // as while both archives were held open for it.
    UnconfinedScope unconfined;
    // An entry's node is read from the bytes in hand; only one that does not
    // read cleanly within them is read from its archive, opened then.
    std::optional<QuietArchive> game;
    std::optional<QuietArchive> mod;
    const auto read_node = [](std::optional<QuietArchive>& opened, const std::string& path,
                              const ArchiveEntry& entry) -> qrdr::Node* {
        if (qrdr::Node* node = qrdr::read_clean_bytes_quietly(entry.data.data(), entry.data.size())) return node;
        if (!opened) opened.emplace(path);
        return opened->read_node(entry.name);
    };
    // An archive's lookup by name finds the first record of that name
    // (letter case ignored), so a name the mod's index holds twice reads the
    // first one's node.
    std::map<std::string, const ArchiveEntry*> mod_first;
    for (const ArchiveEntry& entry : mod_entries) mod_first.emplace(ascii_lower(entry.name), &entry);
    const std::string install(game_folder);
    const EntryLoader loader = [install](const char* a, const char* e) -> qrdr::Node* {
        const std::string found = find_ignoring_case(install, a);
        if (!is_regular(found)) return nullptr;
        QuietArchive opened(found);
        return opened.read_node(e);
    };

    std::map<std::string, std::string> records;  // sort key -> text
    std::map<std::string, bool> seen;
    for (const ArchiveEntry& entry : mod_entries) {
        const std::string lower = ascii_lower(entry.name);
        seen[lower] = true;
        const auto theirs = game_entries->find(lower);
        const bool game_has = theirs != game_entries->end();
        const bool corrected =
            v10 && game_has &&
            (entry_has_load_fix(name, lower) || (name == "qbd/reader.qbd" && lower == "hud.qrd"));
        bool unchanged = false;
        NodeHolder game_node;
        if (!game_has) {
            // The form in which the game itself provides an entry its 1.0 archive lacks.
            if (v10) game_node.node = entry_override(name.c_str(), lower.c_str(), loader);
        } else if (theirs->second.data == entry.data && !(corrected && !entries_file)) {
            unchanged = true;
        } else {
            game_node.node = read_node(game, game_copy, theirs->second);
            // The game's own load-time corrections; one that does not apply
            // leaves the node as read.
            if (game_node.node != nullptr && v10)
                fix_entry_for_compare(name.c_str(), lower.c_str(), game_node.node);
        }
        if (!unchanged && game_node.node != nullptr) {
            NodeHolder mod_node;
            mod_node.node = read_node(mod, mod_path, *mod_first.at(lower));
            unchanged = mod_node.node != nullptr && qrdr::node_equals(*game_node.node, *mod_node.node);
        }
        if (!unchanged) {
            std::string text = "entry " + lower;
            text.push_back('\0');
            text += std::to_string(entry.data.size());
            text.push_back('\0');
            text.append(entry.data.begin(), entry.data.end());
            records[lower] = std::move(text);
        }
    }
    if (!entries_file)
        for (const auto& [lower, entry] : *game_entries)
            if (!seen.count(lower)) {
                std::string text = "lacks " + lower;
                text.push_back('\0');
                records[std::string(1, '\x01') + lower] = std::move(text);
            }
    content.clear();
    for (const auto& [key, text] : records) content += text;
    return !records.empty();
}

}  // namespace korv3
