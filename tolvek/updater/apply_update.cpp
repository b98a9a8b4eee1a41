/*
 * Takes a downloaded update up to the point where a helper script runs, and leaves the replacing
 * itself to that script. apply_update forwards to apply_update_with with empty hooks; that
 * function checks, backs up, then takes one of two routes, setup or folder, which both end in a
 * script text. The common tail writes the script, then the updated mark, then starts the helper,
 * in that order. Each early exit goes through refuse, which carries the backup folder once there
 * is one.
 */
#include "tolvek/updater/apply_update.h"

#include <filesystem>
#include <system_error>

#include "platform/os/process.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/download/start_helper.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/backup.h"
#include "tolvek/kit/versions.h"
#include "tolvek/updater/helper_script.h"
#include "tolvek/updater/leftovers.h"
#include "tolvek/updater/scripts.h"
#include "tolvek/updater/self_update.h"
#include "tolvek/updater/unpack_update.h"
#include "tolvek/updater/update_note.h"
#include "tolvek/updater/updated_mark.h"
#include "tolvek/updater/work_folder.h"

namespace tolvek::sdl {

namespace fs = std::filesystem;

namespace {

// These numbers arrive in `kind` from the caller; any other that passes update_refusals_for is
// refused before a script is made.
constexpr std::int32_t kKindSetupUser = 2;
constexpr std::int32_t kKindSetupMachine = 3;
constexpr std::int32_t kKindFolder = 4;

Outcome refuse(const std::string& folder, std::string text) {
    Outcome outcome;
    outcome.folder = folder;
    outcome.text = std::move(text);
    return outcome;
}

void remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Looks at the entry itself and not at a link's target, so a dangling link counts as present. When
// the status can't be read the answer is false.
bool holds_entry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(folder / platform::u8path(name), ec));
}

}  // namespace

Outcome apply_update(const UpdateSource& source, std::int32_t kind, const std::string& kit_folder,
                     const std::string& download, bool github, const std::string& new_version,
                     const std::string& counts) {
    return apply_update_with(source, kind, kit_folder, download, github, new_version, counts, ApplyHooks{});
}

Outcome apply_update_with(const UpdateSource& source, std::int32_t kind, const std::string& kit_folder,
                          const std::string& download, bool github, const std::string& new_version,
                          const std::string& counts, const ApplyHooks& hooks) {
    const std::string program = hooks.program.empty() ? program_path() : hooks.program;
    const std::uint32_t pid =
        hooks.pid != 0 ? hooks.pid : static_cast<std::uint32_t>(platform::os::own_process_id());

    // Comes before the backup and every change made below.
    if (std::string refusal = update_refusals_for(source, kind, program); !refusal.empty())
        return refuse({}, std::move(refusal));

    std::string program_rel;
    const std::string copy = copy_place(source, kind, program, program_rel);
    if (kind == kKindFolder) {
        for (const std::string& line : move_back_after_stop(copy, source.keep_names, program_rel))
            update_note(line);
        bool in_the_way = false;
        // The lines are only noted; in_the_way alone stops the update, before a backup is made,
        // hence the empty folder in the refusal.
        for (const std::string& line : clear_old_folder(copy, program_rel, &in_the_way)) update_note(line);
        if (in_the_way)
            return refuse({},
                          copy +
                              ".old is in the way and is not this game's: move it elsewhere, then the update "
                              "can go on.");
    }

    // The callable, when set, wins over the fixed list, so the paths are worked out at the moment
    // of the update.
    const std::vector<std::string> player =
        source.player_paths_now ? source.player_paths_now() : source.player_paths;
    std::string backup;
    // With no player paths no backup is made and `backup` stays empty; a failed backup ends the
    // update before anything is unpacked.
    if (!player.empty()) {
        const Outcome made = backup_make(kit_folder, player, "update", 5);
        if (!made.ok)
            return refuse({}, "Your files could not be backed up, so nothing was changed: " + made.text);
        backup = made.folder;
    }

    UpdatedMark mark;
    mark.from = parse_version(source.identity.version_tag);
    mark.to = parse_version(new_version);
    mark.counts = counts;
    mark.src = github;
    mark.agent = source.agent;

    const bool setup_kind = kind == kKindSetupUser || kind == kKindSetupMachine;
    // Differs from the old game: the release's Windows setup runs only where
    // Windows runs; elsewhere a setup copy is refused like any other kind.
    if (!(setup_kind && helper_runs_setup()) && kind != kKindFolder)
        return refuse(backup,
                      "This copy can't update itself on this system: get the new version from its release "
                      "page.");

    std::string script;
    if (setup_kind) {
        const fs::path program_folder = platform::u8path(program).parent_path();
        const std::string moves_to =
            install_places(source, program_folder.string(), kind == kKindSetupMachine);
        // The path to start afterwards follows the move: game.exe in C:\A with moves_to D:\B
        // becomes D:\B\game.exe.
        std::string again = program;
        if (!moves_to.empty()) {
            update_note(program_folder.string() + " moves into " + moves_to);
            again = (platform::u8path(moves_to) / platform::u8path(program).filename()).string();
        }
        if (source.test_run) again.clear();
        script = write_setup_script(download, kind == kKindSetupMachine, pid, again, moves_to,
                                    sha256_file(download));
    } else {
        // A sibling of the copy: games/k3 is unpacked into games/k3.new.
        const fs::path fresh = platform::u8path(copy + ".new");
        std::error_code ec;
        if (fs::exists(fs::symlink_status(fresh, ec))) {
            // Only a leftover that holds this game's own program may be deleted. With program_rel
            // empty nothing shows whose folder it is, so the update is refused.
            if (program_rel.empty() || !holds_entry(fresh, program_rel))
                return refuse(backup, fresh.string() + " is in the way and is not this game's.");
            remove_tree(fresh);
        }
        std::string error;
        if (!unpack_update(download, fresh.string(), error))
            return refuse(backup, "The update could not be unpacked: " + error);
        std::error_code remove_ec;
        fs::remove(download, remove_ec);
        for (const std::string& name : source.keep_names) {
            // An empty name must be skipped: joined to fresh it names the folder itself, which
            // exists, and every update would be refused.
            if (name.empty() || !holds_entry(fresh, name)) continue;
            remove_tree(fresh);
            return refuse(backup,
                          "The update holds " + name +
                              ", which stays with this copy (no release ships it): nothing was changed.");
        }
        if (!carry_portable_mark(copy, fresh.string(), error)) {
            remove_tree(fresh);
            return refuse(backup, "The update could not be put in place: " + error);
        }
        script = helper_move_script(fresh.string(), copy, pid, source.test_run ? std::string() : program,
                                    source.keep_names);
    }
    // Both routes report a value that the script can't carry as an empty text, so one check serves
    // them.
    if (script.empty())
        return refuse(backup, "This copy's path has a character the updater can't carry (% or \").");

    std::string work_error;
    const std::string work = update_download_mark(source.work_base, source, work_error);
    const fs::path script_path = platform::u8path(work) / platform::u8path(helper_script_name());
    std::error_code ec;
    fs::remove(platform::u8path(work) / kUpdateRetriesName, ec);
    // Differs from the old game: a script not written whole is never started;
    // it goes to a temporary name and is renamed into place, every write checked.
    if (work.empty() || !platform::replace_file(script_path, script, ".part"))
        return refuse(backup, "The updater's script could not be written, so nothing was changed.");

    // Written before the start, since the helper may already be at work when the start call
    // returns. Each failure from here on removes the mark, so that the next start finds none for
    // an update that didn't run.
    if (!write_updated_mark(kit_folder, mark)) {
        fs::remove(platform::u8path(kit_folder) / kUpdatedMarkName, ec);
        return refuse(backup, "The updater could not be started.");
    }
    const platform::os::ProgramStart start = helper_script_start(script_path.string());
    // The starter expects the program first: on Windows cmd.exe, /d, /c, then the script's path.
    std::vector<std::string> arguments{start.program};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    const bool started = hooks.start ? hooks.start(arguments, work) : start_helper(arguments, work);
    if (!started) {
        fs::remove(platform::u8path(kit_folder) / kUpdatedMarkName, ec);
        return refuse(backup, "The updater could not be started.");
    }
    Outcome outcome;
    // Means that the helper was started, not that the update is done.
    outcome.ok = true;
    outcome.folder = backup;
    outcome.text = kind == kKindSetupMachine
                       ? "The game closes now; Windows asks to allow the update, then the game starts again."
                       : "The game closes now, updates and starts again.";
    return outcome;
}

}  // namespace tolvek::sdl
