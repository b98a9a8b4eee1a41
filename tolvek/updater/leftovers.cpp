/*
 * Deals with the two folders beside a copy whose names are the copy's own plus ".new" or ".old".
 * One function renames listed names out of such a leftover into the copy where they are missing,
 * the other deletes a whole ".old". The moving back has to run before the deleting, or names still
 * lying in ".old" go with it. Both act on a leftover once the program is found inside it, and tell
 * a failed move or removal in the returned lines.
 */
#include "tolvek/updater/leftovers.h"

#include <filesystem>
#include <system_error>

#include "platform/os/link_kind.h"
#include "platform/os/utf8_path.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

// For the report lines: on Windows a path can mix '/' from the given strings with '\' from
// joining, and make_preferred evens that out.
std::string shown(const fs::path& path) {
    fs::path p = path;
    p.make_preferred();
    return p.string();
}

// Looks at the entry itself and not at what a link points to, so a dangling link still counts as
// present.
bool exists_here(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A leftover beside the copy is this game's when it is a folder (links followed)
// holding the program; the program itself may be a link.
bool holds_program(const fs::path& leftover, const std::string& program_rel) {
    std::error_code ec;
    // An empty program name has to be refused: joined to the leftover it would name the leftover
    // itself, and every folder would pass.
    if (program_rel.empty() || !fs::is_directory(leftover, ec)) return false;
    return exists_here(leftover / platform::u8path(program_rel));
}

// A single path part: a separator or ".." would let the rename reach outside the leftover or the
// copy.
bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

}  // namespace

std::vector<std::string> move_back_after_stop(const std::string& folder,
                                              const std::vector<std::string>& keep_names,
                                              const std::string& program_rel) {
    std::vector<std::string> lines;
    std::error_code ec;
    if (keep_names.empty() || program_rel.empty() || !fs::is_directory(folder, ec)) return lines;
    // ".new" goes first, so when both leftovers hold a name its entry is moved and the one in
    // ".old" stays, the target being there by then.
    for (const char* suffix : {".new", ".old"}) {
        const fs::path leftover = platform::u8path(folder + suffix);
        if (!holds_program(leftover, program_rel)) continue;
        for (const std::string& name : keep_names) {
            if (!plain_name(name)) continue;
            const fs::path source = leftover / platform::u8path(name);
            const fs::path target = platform::u8path(folder) / platform::u8path(name);
            // rename replaces an existing file, so without the target check a leftover could
            // overwrite what the copy holds now.
            if (!exists_here(source) || exists_here(target)) continue;
            std::error_code move_ec;
            fs::rename(source, target, move_ec);
            if (move_ec)
                lines.push_back(shown(source) + " could not be moved back into " + shown(folder) + " (" +
                                move_ec.message() + ")");
            else
                lines.push_back(shown(source) + " moved back into " + shown(folder) +
                                " (an update had stopped part way)");
        }
    }
    return lines;
}

std::vector<std::string> clear_old_folder(const std::string& folder, const std::string& program_rel,
                                          bool* in_the_way) {
    if (in_the_way != nullptr) *in_the_way = false;
    std::vector<std::string> lines;
    const fs::path old = platform::u8path(folder + ".old");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(old, ec);
    if (ec || !fs::exists(status)) return lines;
    // The status was taken without following links, so a symbolic link named ".old" is no
    // directory here and falls to the in-the-way case below.
    if (fs::is_directory(status) && !program_rel.empty() &&
        exists_here(old / platform::u8path(program_rel))) {
        std::error_code remove_ec;
        // A link or junction goes as itself. A folder's general remove tries it
        // as a file first, which Windows refuses as "access denied" rather
        // than as a folder that is not empty: the folder is emptied whole.
        if (platform::is_link_or_junction(old.string())) {
            fs::remove(old, remove_ec);
        } else if (!platform::remove_empty_folder(old)) {
            fs::remove_all(old, remove_ec);
        }
        if (remove_ec) {
            lines.push_back(shown(old) + " (left by an earlier update) could not be removed (" +
                            remove_ec.message() + ")");
            if (in_the_way != nullptr) *in_the_way = true;
        } else {
            lines.push_back(shown(old) + " (left by an earlier update) removed");
        }
        return lines;
    }
    if (in_the_way != nullptr) *in_the_way = true;
    lines.push_back(shown(old) +
                    " is in the way and is not this game's: it stays, and the game can't update while "
                    "it is there");
    return lines;
}

}  // namespace tolvek::sdl
