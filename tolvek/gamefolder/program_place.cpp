/*
 * Decides from where the program sits and how it was installed whether the game's files go with
 * that place or into the user's own data folder. classify_program_place works out the place, lets
 * a game's mark in it settle the matter, and only then judges by install kind. Its answers are
 * built by user_folder_place and game_folder_place, so a place that can't be written falls back to
 * the user folder with the reason in the text.
 */
#include "tolvek/gamefolder/program_place.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "tolvek/datafolder/family_root.h"
#include "tolvek/datafolder/user_folder.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/gamefolder/game_folder_mark.h"
#include "tolvek/manifest/files_record.h"

namespace tolvek {

namespace fs = std::filesystem;

namespace {

// classify_program_place compares these with a plain int from its caller, so they must keep the
// install-kind rule's numbering.
enum Kind { none = 0, dev = 1, setup_user = 2, setup_machine = 3, folder_kind = 4, appimage = 5, mac = 6 };

// A note from check_install_place replaces the plain sentence. With the family folder /g and the
// name X the answer is /g/X, still subject to the write check in game_folder_place.
ProgramPlace family_place(const std::string& name, bool for_every_user, const char* plain_sentence) {
    std::string note;
    const std::string family = check_install_place(for_every_user, note);
    if (family.empty()) return user_folder_place("no family folder");
    return game_folder_place(
        path_text_or(platform::u8path(family) / platform::u8path(name), family + "/" + name),
        note.empty() ? plain_sentence : note);
}

}  // namespace

ProgramPlace user_folder_place(const std::string& reason) {
    return {std::string(), reason + ": the user folder is used", false};
}

ProgramPlace game_folder_place(const std::string& folder, const std::string& sentence) {
    if (can_write_path(folder)) return {folder, sentence, false};
    return {std::string(), folder + " can't be made or written by this user: the user folder is used", false};
}

bool in_applications_folder(const std::string& folder) {
    std::vector<std::string> candidates{applications_folder()};
    // An empty HOME is skipped like an unset one: it would give the relative path Applications,
    // looked up from the working directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        candidates.push_back(path_text_or(platform::u8path(home) / "Applications", ""));
    const fs::path n = platform::u8path(folder).lexically_normal();
    for (const std::string& c : candidates) {
        if (c.empty()) continue;
        std::error_code ec_c;
        std::error_code ec_n;
        const fs::file_status sc = fs::status(platform::u8path(c), ec_c);
        const fs::file_status sn = fs::status(n, ec_n);
        // Two existing folders are compared by identity, so a link to the applications folder
        // counts as that folder. The normalized text decides only when one of them can't be found.
        if (!ec_c && !ec_n && fs::exists(sc) && fs::exists(sn)) {
            std::error_code ec;
            if (fs::equivalent(platform::u8path(c), n, ec) && !ec) return true;
            continue;
        }
        if (platform::u8path(c).lexically_normal() == n) return true;
    }
    return false;
}

bool app_folder_is_own(const std::string& folder, const std::string& program_folder,
                       const std::vector<std::string>& own_names) {
    const std::string entry = program_entry(folder, program_folder, "");
    if (entry.empty()) return false;
    bool unreadable = false;
    // A folder that can't be read also yields no foreign entry, so an empty answer counts only
    // together with the flag.
    return first_foreign_entry(folder, entry, own_names, &unreadable).empty() && !unreadable;
}

ProgramPlace classify_program_place(const std::string& program_folder, const std::string& key,
                                    const std::string& name, int install_kind, bool for_every_user,
                                    const std::vector<std::string>& own_names) {
    if (install_kind == none || install_kind == dev) return user_folder_place("not an installed copy");
    fs::path app = platform::u8path(program_folder);
    if (install_kind == mac) {
        // Climbs to the nearest bundle: /A/Game.app/Contents/MacOS stops at /A/Game.app, which
        // makes the place /A. The root is its own parent, so without the second test a path with
        // no bundle would loop for ever.
        for (fs::path at = platform::u8path(program_folder);; at = at.parent_path()) {
            if (at.extension() == ".app") {
                app = at;
                break;
            }
            if (!at.has_parent_path() || at.parent_path() == at) break;
        }
    }
    fs::path place_path = platform::u8path(program_folder);
    if (install_kind == appimage) place_path = platform::u8path(program_folder).parent_path();
    if (install_kind == mac) place_path = app.parent_path();
    const std::string place = path_text_or(place_path, "");
    if (place.empty()) return user_folder_place("the program's place is unknown");

    // Differs from the old game: the mark is read by the one reading rule,
    // which also asks that it be a regular file.
    if (read_game_folder_mark(place, key))
        return game_folder_place(place, "the folder carries this game's mark");

    switch (install_kind) {
        case setup_user:
        case setup_machine:
            return game_folder_place(place, "the Setup's folder");
        case folder_kind: {
            bool no_record = false;
            bool unreadable = false;
            const auto names = files_record_check(place, own_names, 1, no_record, unreadable);
            // Only a record that is there, could be read and turned up no other names gives the
            // folder to the game.
            if (no_record || unreadable || !names.empty())
                return user_folder_place("the program's folder (" + place + ") holds other files");
            return game_folder_place(place, "the package's folder (only its own files)");
        }
        case appimage:
            return family_place(name, for_every_user, "an AppImage's files, in the family folder");
        case mac: {
            if (!in_applications_folder(place)) {
                if (app.extension() == ".app" && app_folder_is_own(place, program_folder, own_names))
                    return game_folder_place(place, "the app's own folder");
                return user_folder_place("the app's folder (" + place + ") holds other files");
            }
            ProgramPlace result =
                family_place(name, for_every_user, "a loose app, moved into the family folder");
            // Stays false when family_place fell back to the user folder: there is then no game
            // folder to move into.
            result.not_moved_yet = !result.folder.empty();
            return result;
        }
        default:
            return user_folder_place("not an installed copy");
    }
}

}  // namespace tolvek
