/*
 * Sets a game up by claiming the named folder for it, if one is given, and then copying original
 * files out of another game's install. The claim comes first, so a refused folder ends the call
 * before any copying. The copy gets a check that scans the copied files and a wrapper that turns
 * its progress into the setup's own form, and its outcome is then put into words for the player.
 */
#include "tolvek/setup/shared_copy.h"

#include <filesystem>

#include "platform/os/utf8_path.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/setup/game_folders.h"
#include "tolvek/setup/look_install.h"
#include "tolvek/sources/scan_source.h"

namespace tolvek::sdl {

std::vector<std::string> shared_copy_skip_folders(const SetupOptions& options,
                                                  const std::string& install_folder) {
    // Both entries go in as given, so either may be empty text; shared_originals_under passes over
    // empty ones.
    std::vector<std::string> skip{options.other_dir, install_folder};
    if (!options.write_dir.empty()) {
        // With write_dir "wd" this adds the folder "install" below it, written with the system's
        // separators.
        std::filesystem::path install = platform::u8path(options.write_dir) / "install";
        install.make_preferred();
        skip.push_back(path_text_or(install, options.write_dir + "/install"));
    }
    return skip;
}

namespace detail {

InstallResult shared_copy(const Game& game, const std::vector<SourceFiles>& sources,
                          const std::string& folder, const SetupOptions& options,
                          const ProgressFunction& progress) {
    InstallResult result;
    // Empty text needs no claim: the copy then goes to install_dir itself.
    if (!folder.empty()) {
        std::string reason;
        if (!game_folder_record(folder, game.mark_key, reason)) {
            result.message = reason;
            return result;
        }
    }
    const std::string dest = install_folder(folder, options.install_dir);
    const SourceRules rules = game.rules;
    const std::string key = game.key;
    const CopiedCheck check_copied = [&rules, &key](const std::string& path, std::string& reason) {
        const Found found = scan_source(path, rules, {});
        // Differs from the old game: the copy must be this game's, so that
        // another game's files never pass for its own.
        if (found.kind != Found::none && found.key == key) return true;
        reason = "the copied files are not a copy the game reads";
        return false;
    };
    const CopyingProgress copying_progress = [&progress](double fraction, const std::string& text) {
        // No callback counts as consent: false here would stop the copy.
        if (!progress) return true;
        return progress(Progress{"Copying the game files", fraction, text, {}});
    };
    std::vector<std::string> notes;
    const InstallResult copied =
        copy_shared_original(sources, game.mark_key, dest, shared_copy_skip_folders(options, dest),
                             check_copied, copying_progress, notes);
    result.ok = copied.ok;
    result.stopped = copied.stopped;
    if (copied.ok) {
        result.message = "copied from " + copied.message;
        result.path = dest;
    } else if (copied.stopped) {
        result.message = "Stopped. Nothing was changed.";
    } else {
        result.message = copied.detail;
    }
    return result;
}

}  // namespace detail

}  // namespace tolvek::sdl
