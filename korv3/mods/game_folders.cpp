#include "korv3/mods/game_folders.h"

#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/link_kind.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path) {
    const std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

bool own_status_is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace

bool is_link(const fs::path& path) {
    if (path.empty()) return false;
    std::error_code ec;
    // This system has no reparse points: a symbolic link is the only link.
    return fs::is_symlink(fs::symlink_status(path, ec));
}

bool is_link(std::string_view path) {
    return !path.empty() && is_link(platform::u8path(path));
}

bool is_plain_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    // The entry's own status: a link is never a regular file by it.
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

bool remove_tree(const fs::path& folder, std::string* reason) {
    if (is_link(folder)) {
        // A link given as the folder goes as itself; listing it would reach
        // the files of the folder it leads to.
        std::error_code ec;
        if (fs::remove(folder, ec) && !ec) return true;
        if (reason && reason->empty()) *reason = "could not remove " + text_of(folder);
        return false;
    }
    // Each entry's own kind comes with the listing (where the file system
    // tells it), so a tree is removed without asking for every entry's kind
    // twice more. An entry that became a link since it was listed is removed
    // as itself by the call that takes it as a folder.
    std::vector<std::pair<fs::path, bool>> entries;  // path, is a folder (a link never is)
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec), end;
        while (!ec && it != end) {
            std::error_code sec;
            // Asked of the entry itself, which keeps the kind the listing told: its
            // symlink_status would ask the disk again.
            entries.emplace_back(it->path(), !it->is_symlink(sec) && it->is_directory(sec));
            it.increment(ec);
        }
    }
    for (const auto& [entry, is_folder] : entries) {
        bool ok = true;
        std::error_code ec;
        if (!is_folder) {
            // A link goes as itself; its target is never touched.
            ok = fs::remove(entry, ec) && !ec;
        } else {
            // An empty folder goes at once (removing a folder never takes one
            // that holds anything); one that holds entries is emptied first.
            ok = platform::remove_empty_folder(entry) || remove_tree(entry, reason);
        }
        if (!ok) {
            if (reason && reason->empty()) *reason = "could not remove " + text_of(entry);
            return false;
        }
    }
    // Known a folder and no link (see above), and emptied now.
    if (!platform::remove_empty_folder(folder)) {
        if (reason) *reason = "could not remove " + text_of(folder);
        return false;
    }
    return true;
}

bool remove_marked_folder(std::string_view folder, const char* marker, std::string* reason) {
    if (reason) reason->clear();
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (!marker || !*marker || folder.empty() || !is_plain_name(marker))
        return refuse("no folder or marker named");
    const fs::path path = platform::u8path(folder);
    const std::string shown(folder);
    std::error_code ec;
    const fs::file_status own = fs::symlink_status(path, ec);
    if (fs::is_symlink(own)) return refuse(shown + " is a link: not removed");
    if (!fs::is_directory(own)) return refuse(shown + " is not there");
    if (!is_plain_file(path / platform::u8path(marker)))
        return refuse(shown + " has no " + marker + ": not made by the game, so not removed");
    return remove_tree(path, reason);
}

bool remove_game_folder(std::string_view root, const char* kind, std::string_view name, const char* marker,
                        std::string* reason) {
    if (reason) reason->clear();
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    const std::string_view k = kind ? kind : "";
    if (root.empty() || (k != "campaigns" && k != "mods")) return refuse("not a folder of the game's");
    if (!is_plain_name(name)) return refuse("\"" + std::string(name) + "\" is not a folder's name");
    if (!marker || !*marker || !is_plain_name(marker)) return refuse("no marker named");
    const fs::path kind_path = platform::u8path(root) / platform::u8path(k);
    const fs::path path = kind_path / platform::u8path(name);
    const std::string shown = text_of(path);
    if (is_link(kind_path) || is_link(path)) return refuse(shown + " is a link: not removed");
    if (!own_status_is_folder(path)) return refuse(shown + " is not there");
    if (!is_plain_file(path / platform::u8path(marker)))
        return refuse(shown + " has no " + marker + ": not made by the game, so not removed");
    if (k == "campaigns") {
        std::error_code ec;
        fs::directory_iterator it(path, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            if (is_link(it->path()) || !own_status_is_folder(it->path())) continue;
            const std::string entry = text_of(it->path().filename());
            std::string lower = entry;
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (lower != "pilots" && lower != "configs")
                return refuse(shown + " holds a folder the game did not put there (" + entry +
                              "): not removed");
        }
    }
    return remove_tree(path, reason);
}

}  // namespace korv3
