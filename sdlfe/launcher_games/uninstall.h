#pragma once
// Uninstalling a catalog game: the launcher's own install in its games folder
// moved aside and deleted, or a copy installed without the launcher removed
// by its own uninstaller (or, for an AppImage or an application bundle, moved
// to the folder KV3_LAUNCHER_TRASH names). What would be done is worked out
// beforehand for the game's page and its question, and worked out again right
// before it is done. Nothing is ever removed through a link or a junction.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/shell.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"

namespace sdlfe::games {

// The game's program file name: its program name followed by ".exe".
std::string program_file_name(std::int32_t game);

// True when the path itself (not followed) is a symbolic link, or a junction
// or mount point where the system has them.
bool is_link_or_junction(const std::string& path);

// What uninstalling the copy whose program is `program` would do: kind 0
// nothing (with the reason in `second`, or none), 1 run its uninstaller
// (`first`), 2 remove the AppImage or the bundle (`first`).
GameUninstaller uninstall_plan(const std::string& program, std::int32_t game);

// The shell through which an uninstaller runs; replaceable for tests.
using UninstallShell = std::function<platform::os::ShellRun(
    const std::string& file, const std::string& parameters, const std::string& working_folder,
    std::uint32_t wait_ms, const std::function<bool()>& keep_going)>;
// The shell in use (the system's when none was set); an empty one puts the system's back.
void set_uninstall_shell(UninstallShell shell);

// How long run_uninstaller waits: for the uninstaller's process, then how many
// times it looks whether the program has gone, with a pause after each look.
struct UninstallWaits {
    std::uint32_t process_ms = 300000;
    std::int32_t checks = 300;
    std::uint32_t check_ms = 100;
};

// Carries out the plan the user agreed to (`shown`) when the copy still plans
// exactly that; false with a short clause in `error`. `keep_going` answers
// false once the job is asked to stop.
bool run_uninstaller(const std::string& program, std::int32_t game, const GameUninstaller& shown,
                     std::string& error, const std::function<bool()>& keep_going = {},
                     const UninstallWaits& waits = {});

// Moves the launcher's install of the game aside in the games folder and
// deletes it; false with a short clause in `error`.
bool remove_installed(const std::string& games_folder, std::int32_t game, std::string& error);

// The uninstall job: the game removed (its uninstaller for a linked program,
// else the games folder's install), then each game files folder of `files`.
own::Result uninstall_job(const std::string& folder, std::int32_t game, const std::vector<std::string>& files,
                          const std::string& name, const std::string& link, const GameUninstaller& plan,
                          const Work::Report& progress);

}  // namespace sdlfe::games
