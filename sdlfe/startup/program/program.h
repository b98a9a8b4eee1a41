#pragma once
// The start-up sequence of kv3: everything the program does between its entry
// and its exit, except starting itself again (which `main` does once this has
// returned). Reads the command line, answers the one-shot modes, settles the
// settings folder and the log, reads kv3.cfg and decides the switches, chooses
// the old game's files, prepares the mounts and checks the install, then runs
// the game session and tears down.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sdlfe/startup/launcher_options.h"

namespace platform {
class VideoForWindows;
}

namespace sdlfe {

struct Args;

// The game session the start-up hands over to once the old game's files are
// ready: the program's entry installs it (the session sits above the start-up,
// so the start-up reaches it only through this slot). Empty: the start-up says
// the session is not part of the build and ends with 0.
using SessionRunner = std::function<int(const Args&, platform::VideoForWindows*)>;
SessionRunner& session_runner();
// What the session begins while the start-up's last steps run (its GPU
// driver's load), called once the start-up knows that a session follows.
// Installed beside the runner; empty: nothing begins early.
std::function<void()>& session_ahead();

// Reads the pilots of the pilots folder, only when the start-up installed the
// stock table from the install (else says what the install's table lacks).
// The session calls it once the application's start has opened the reader's
// archives: a pilot's fresh campaign game takes its first mission's stock mech
// from the mech definitions they hold.
void read_pilots();
// Lets every pilot go (a changed one is saved) and the mech definitions (a
// changed list of the player's configurations is written); a second call finds
// nothing left. The end of the run calls it, and so do an exit() from inside a
// library and the display's loss.
void release_player_data();

// The launcher, which also sits above the start-up: the program's entry
// installs its door and the running program's game folder here. Empty: the
// choice of the game's files goes on without the launcher's window.
struct LauncherDoor {
    std::function<LauncherOutcome(const LauncherOptions&)> launcher;
    std::function<std::string()> game_folder_of_program;
    // Writes the record by which a launcher finds this copy: the data folder, a catalog index, a tag.
    std::function<void(const std::string&, std::int32_t, const std::string&)> link_running_copy;
};
LauncherDoor& launcher_door();

// Called once per pass of the session loop while filled; empty at process
// start, emptied again when the session has ended.
std::function<void()>& frame_hook();

// A platform step for a start without arguments that may hand the start over
// to something else; true when it took the start. This platform does nothing
// here and answers false.
bool hand_over_plain_start(const std::function<void(const std::string&)>& log, std::string_view title,
                           std::string_view short_name);

// Leaves SIGINT and SIGTERM to the system, which ends the process, instead of
// SDL, which would turn them into a quit event that a start-up busy reading
// files never looks at. Called before anything starts SDL.
void leave_stop_signals_to_the_system();

// Before any window: a click that arrives with the window's focus counts.
void take_the_click_that_comes_with_the_focus();

// The whole run; the result is the process's exit code.
int program(int argc, const char* const* argv);

}  // namespace sdlfe
