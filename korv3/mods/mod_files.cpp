#include "korv3/mods/mod_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>

#include "draxel/qpaths/mounts.h"
#include "korv3/mods/ascii_text.h"
#include "korv3/mods/mod_import.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// The native text of a path inside the folder as UTF-8 with forward slashes.
// Where the system's own separator is the forward slash, it is already that.
template <class Native>
std::string generic_text(const Native& rest) {
    if constexpr (std::is_same_v<Native, std::string> && fs::path::preferred_separator == '/')
        return rest;
    else
        return platform::u8text(
            fs::path(fs::path(rest).template generic_string<typename Native::value_type>()));
}

// The entry's path inside the folder, forward slashes. The listing builds
// every path from the folder's own, so the rest of its text is that path; the
// general comparison is left for a path that does not begin so.
std::string relative_to(const fs::path& entry, const fs::path& root) {
    const fs::path::string_type& text = entry.native();
    const fs::path::string_type& start = root.native();
    if (text.size() > start.size() && text.compare(0, start.size(), start) == 0) {
        std::size_t at = start.size();
        if (fs::path::preferred_separator == text[at] || text[at] == '/')
            ++at;
        else if (start.empty() || (start.back() != '/' && start.back() != fs::path::preferred_separator))
            return platform::u8generic(entry.lexically_relative(root));
        return generic_text(text.substr(at));
    }
    return platform::u8generic(entry.lexically_relative(root));
}

void sort_lists(ModFileList& list) {
    std::sort(list.files.begin(), list.files.end());
    std::sort(list.links_out.begin(), list.links_out.end());
    std::sort(list.links.begin(), list.links.end());
}

// A link met at `rel`: listed as one, and its file taken when it is a regular
// file inside the mod's folder.
void take_link(ModFileList& list, const fs::path& root, std::optional<fs::path>& real_root,
               std::error_code& root_ec, const fs::path& path, std::string rel) {
    list.links.push_back(rel);
    std::error_code status_ec;
    if (!fs::is_regular_file(fs::status(path, status_ec))) return;
    // Differs from the old game: a link whose file lies outside the mod's
    // folder is neither hashed nor reported as the mod's file; the mounts
    // refuse to read through it as well.
    if (!real_root) real_root = fs::canonical(root, root_ec);
    std::error_code real_ec;
    const fs::path real = fs::canonical(path, real_ec);
    if (root_ec || real_ec || !lies_beneath(*real_root, real)) {
        list.links_out.push_back(std::move(rel));
        return;
    }
    list.files.push_back(std::move(rel));
}

// The walk of list_mod_files over the lists the game's lookups hold; false
// (the list left part made) when a folder's names are not held, so that the
// disk is walked instead.
bool held_walk(ModFileList& list, const fs::path& root, const fs::path& folder, const std::string& prefix,
               std::optional<fs::path>& real_root, std::error_code& root_ec) {
    using Entry = platform::FolderCursor::Entry;
    std::vector<std::string> names;
    std::vector<Entry> kinds;
    if (!held_folder_entries(platform::u8generic(folder), names, kinds)) return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path path = folder / names[i];
        std::string rel = prefix + names[i];
        Entry kind = kinds[i];
        if (kind == Entry::unknown) {
            std::error_code status_ec;
            const fs::file_status own = fs::symlink_status(path, status_ec);
            if (fs::is_symlink(own)) {
                take_link(list, root, real_root, root_ec, path, std::move(rel));
                continue;
            }
            kind = fs::is_regular_file(own) ? Entry::file : fs::is_directory(own) ? Entry::folder : kind;
        }
        if (kind == Entry::file)
            list.files.push_back(std::move(rel));
        else if (kind == Entry::folder && !held_walk(list, root, path, rel + "/", real_root, root_ec))
            return false;
    }
    return true;
}

}  // namespace

ModFileList list_mod_files(std::string_view mod_folder) {
    ModFileList list;
    if (mod_folder.empty()) return list;
    const fs::path root{platform::u8path(mod_folder)};
    {
        // The names the game's lookups hold, when they hold every folder's:
        // only an entry whose kind the listing did not tell is looked at.
        std::error_code root_ec;
        std::optional<fs::path> real_root;
        if (held_walk(list, root, root, "", real_root, root_ec)) {
            sort_lists(list);
            return list;
        }
        list = ModFileList{};
    }
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return list;
    // Resolved only for a link met: most mods hold none, and resolving costs
    // a call to the system for every part of the folder's path.
    std::error_code root_ec;
    std::optional<fs::path> real_root;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        std::error_code link_ec;
        if (entry.is_symlink(link_ec)) {
            take_link(list, root, real_root, root_ec, entry.path(), relative_to(entry.path(), root));
            continue;
        }
        std::error_code status_ec;
        if (entry.is_regular_file(status_ec)) list.files.push_back(relative_to(entry.path(), root));
    }
    sort_lists(list);
    return list;
}

ModsScan::ModsScan(std::string_view write_folder)
    : write_folder_(write_folder), mods_(scan_mods(write_folder)) {}

const ModFileList& ModsScan::files(const ModInfo& mod) const {
    auto listed = lists_.find(mod.path);
    if (listed == lists_.end()) listed = lists_.emplace(mod.path, list_mod_files(mod.path)).first;
    return listed->second;
}

bool is_mod_meta_file(std::string_view path) {
    const std::string lower = ascii_lower(path);
    for (const char* name : {"mod.txt", "kv3-mod-added.txt", "kv3-mod-staging.txt", "kv3-checksums.txt",
                             "kv3-mod-left-out.txt", "kv3-editor.txt"})
        if (lower == name) return true;
    return lower.compare(0, 9, "original/") == 0;
}

}  // namespace korv3
