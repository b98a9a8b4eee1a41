/*
 * Writes and reads the small text file that ties a folder to one game, and decides whether a
 * folder may get one. make_game_folder runs its tests in a fixed order: the folder exists, it is
 * no root or home folder, it has no mark yet, and it holds nothing foreign. The mark is written
 * only after all of them pass. For the last test it asks files_record_check first and, where there
 * is no record, lists the folder itself with the help of program_entry and first_foreign_entry.
 */
#include "tolvek/gamefolder/game_folder_mark.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/manifest/files_record.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

// A mark is two short lines; a larger file is nobody's mark.
constexpr std::size_t kMarkLimit = 1 << 20;

// Gives an empty path on failure, which callers must test for. A trailing separator is dropped so
// that equal folders compare equal as text: "/home/u/" becomes "/home/u". A bare root has no
// relative part and stays as it is.
fs::path made_canonical(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return {};
    fs::path made = fs::weakly_canonical(abs, ec);
    if (ec) return {};
    made = made.lexically_normal();
    if (!made.has_filename() && made.has_relative_path()) made = made.parent_path();
    return made;
}

// An error counts as "not the same", so a path that does not exist never matches here. Callers
// that must also handle such paths compare the text as well.
bool path_equivalent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

bool path_is_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec)) && !ec;
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec)) && !ec;
}

// P lies directly in the folder F (already lexically normal).
bool lies_in(const fs::path& p, const fs::path& f, const std::string& folder) {
    // When both folders exist the file system decides, so another spelling or a link to the same
    // folder still matches. Otherwise only the text is left to compare, which is why f must come
    // in normal form.
    if (p.empty() || !p.has_parent_path() || folder.empty()) return false;
    const fs::path parent = p.parent_path();
    if (path_exists(parent) && path_exists(f)) return path_equivalent(parent, f);
    return parent.lexically_normal() == f;
}

}  // namespace

// The comment ends in a newline, so "game=" begins a line of its own, as game_folder_mark_game
// needs.
std::string game_folder_mark_text(std::string_view key) {
    std::string text(kGameFolderComment);
    text += "game=";
    text += key;
    text += '\n';
    return text;
}

bool mark_names_game(std::string_view bytes, std::string_view key) {
    std::string wanted = "game=";
    wanted += key;
    wanted += '\n';
    return bytes.find(wanted) != std::string_view::npos;
}

bool read_game_folder_mark(const std::string& folder, std::string_view key) {
    const fs::path mark = platform::u8path(folder) / kGameFolderMark;
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(mark, ec)) || ec) return false;
    std::string bytes;
    // Differs from the old game: a mark larger than any real one is not read
    // whole into memory; it counts as naming no game.
    if (platform::read_regular_file(mark.string(), bytes, kMarkLimit) != platform::ReadWhole::ok)
        bytes.clear();
    return mark_names_game(bytes, key);
}

std::string game_folder_mark_game(const std::string& folder) {
    const fs::path mark = platform::u8path(folder) / kGameFolderMark;
    std::error_code ec;
    // symlink_status does not follow links, so a mark that is itself a link names no game here,
    // while read_game_folder_mark follows it.
    if (!fs::is_regular_file(fs::symlink_status(mark, ec)) || ec) return {};
    std::string bytes;
    if (platform::read_regular_file(mark.string(), bytes, kMarkLimit) != platform::ReadWhole::ok) return {};
    std::string_view rest(bytes);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // This reader is wider than mark_names_game: "game=abc" ended by CR LF gives "abc" here,
        // yet mark_names_game finds no match for "abc" in the same bytes.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 5 && line.substr(0, 5) == "game=") return std::string(line.substr(5));
    }
    return {};
}

std::string program_entry(const std::string& folder, const std::string& program, const std::string& hint) {
    const fs::path f = platform::u8path(folder).lexically_normal();
    // Drops a trailing separator, since the parent_path this is compared with in lies_in has none.
    const fs::path fn = (!f.has_filename() && f.has_relative_path()) ? f.parent_path() : f;
    if (!hint.empty() && lies_in(platform::u8path(hint), fn, folder))
        return path_text_or(platform::u8path(hint).filename(), "");
    if (program.empty()) return {};
    fs::path at = platform::u8path(program);
    // Climbs from the program towards the root and lets the first ".app" it meets decide. For the
    // folder "/g" and the program "/g/X.app/Contents/MacOS/x" it stops at "/g/X.app" and gives
    // "X.app". The root is its own parent, so without the second half of the break test the climb
    // would never end.
    for (;;) {
        if (at.extension() == ".app") return lies_in(at, fn, folder) ? path_text_or(at.filename(), "") : "";
        if (!at.has_parent_path() || at.parent_path() == at) break;
        at = at.parent_path();
    }
    return lies_in(platform::u8path(program), fn, folder)
               ? path_text_or(platform::u8path(program).filename(), "")
               : "";
}

std::string first_foreign_entry(const std::string& folder, const std::string& entry,
                                const std::vector<std::string>& own_names, bool* unreadable) {
    if (unreadable) *unreadable = false;
    std::error_code ec;
    fs::directory_iterator it(platform::u8path(folder), ec);
    if (ec) {
        if (unreadable) *unreadable = true;
        return {};
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // listing were complete; ec has to be looked at after it to tell the two apart.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::string name;
        // A name that can't be turned into text can't be compared with the known names either, so
        // it counts as foreign.
        if (!path_utf8(it->path().filename(), name)) return std::string(kOutsideCodePage);
        if (is_kit_file_name(name)) continue;
        if (std::find(own_names.begin(), own_names.end(), name) != own_names.end()) continue;
        if (entry.empty()) return name;
        if (name == entry) continue;
        // Catches the program entry under another spelling, as on a file system that ignores
        // letter case.
        if (path_equivalent(it->path(), platform::u8path(folder) / platform::u8path(entry))) continue;
        return name;
    }
    if (ec) {
        if (unreadable) *unreadable = true;
        return {};
    }
    return {};
}

bool make_game_folder(const std::string& folder, std::string_view key,
                      const std::vector<std::string>& own_names, std::string* error,
                      const std::string& program) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (folder.empty() || !path_is_directory(platform::u8path(folder)))
        return fail(folder + " is not a folder");

    const fs::path canonical = made_canonical(platform::u8path(folder));
    // A folder whose real place can't be worked out is refused like a root.
    bool refused = canonical.empty() || canonical == canonical.root_path() || !canonical.has_relative_path();
    for (const char* variable : {"HOME", "USERPROFILE"}) {
        // The break further down leaves only the inner loop; this one ends the outer loop.
        if (refused) break;
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const fs::path home = made_canonical(platform::u8path(value));
        if (home.empty()) continue;
        for (const char* sub : {"", "Desktop", "Documents", "Downloads"}) {
            // Only the home and these three folders themselves are refused; a folder inside
            // Documents passes.
            const fs::path h = *sub ? home / sub : home;
            if (path_equivalent(canonical, h) || canonical == h) {
                refused = true;
                break;
            }
        }
    }
    if (refused) return fail(folder + " is never made a game's folder");

    const fs::path mark = platform::u8path(folder) / kGameFolderMark;
    std::error_code ec;
    if (fs::is_regular_file(fs::status(mark, ec)) && !ec) {
        // A mark for the same game ends the call with success, with no look at the other files and
        // no new write. A mark that can't be read, or is over the size limit, counts as another
        // game's.
        if (read_game_folder_mark(folder, key)) return true;
        return fail(folder + " is another game's folder");
    }

    bool no_record = false;
    bool unreadable = false;
    const std::vector<std::string> foreign = files_record_check(folder, own_names, 1, no_record, unreadable);
    if (unreadable) return fail("part of " + folder + " can't be read");
    if (no_record) {
        const std::string entry = program_entry(folder, program.empty() ? program_path() : program, "");
        const std::string name = first_foreign_entry(folder, entry, own_names, &unreadable);
        if (unreadable) return fail("part of " + folder + " can't be read");
        if (!name.empty()) return fail(folder + " holds files that are not the game's (" + name + ")");
    } else if (!foreign.empty()) {
        return fail(folder + " holds files that are not the game's (" + foreign.front() + ")");
    }

    if (!platform::replace_file(mark, game_folder_mark_text(key), ".new"))
        return fail(folder + " could not be written to");
    return true;
}

std::string marked_game_folder(const std::string& path, const std::string& fallback) {
    if (path.empty()) return fallback;
    const fs::path parent = platform::u8path(path).parent_path();
    std::error_code ec;
    if (fs::is_regular_file(fs::status(parent / kGameFolderMark, ec)) && !ec)
        return path_text_or(parent, fallback);
    return fallback;
}

}  // namespace tolvek
