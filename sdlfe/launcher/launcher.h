#pragma once
// The one door into the launcher: launcher_main builds the launcher's record,
// loads this run's games catalog, starts the catalog's refresh for the next
// start, runs the window loop and hands back leave or play (with the install
// folder and its window). program calls it once, on the main thread, after
// SDL has started.

#include <cstdint>
#include <functional>
#include <string>

#include "sdlfe/startup/launcher_options.h"

namespace sdlfe {

struct Launcher;

// The launcher's own version, as its release tags write it.
inline constexpr const char* kLauncherVersion = "v1.11.0";

LauncherOutcome launcher_main(const LauncherOptions& options);

// The window loop: from the first look at the installs to the last frame;
// fills the outcome.
void launcher_loop(Launcher& l, LauncherOutcome& outcome);

// "assets/launcher" under the program's folder when that is a directory, else
// empty.
std::string launcher_art_folder();

// The title font: the art folder's "font.ttf" (joined by the platform's
// separator), else the first of the system fonts on the fixed list that
// exists, as the list writes it; empty when none does. Anything of the name
// counts, a directory too; a status that cannot be read counts as missing.
// `exists` replaces the file system's test (tests).
std::string launcher_font_file(const std::string& art,
                               const std::function<bool(const std::string&)>& exists = {});

// The door program uses: starts SDL's video when it is not running yet, then
// runs launcher_main.
LauncherOutcome run_launcher_for_program(const LauncherOptions& options);

// Navigation codes: +1 next, -1 previous, 2 press, 3 back, 0 nothing.
int navigation_of_key(std::uint32_t key);      // an SDL key code
int navigation_of_gamepad_button(int button);  // an SDL gamepad button number

// The purpose a file dropped on a screen is picked for; -1 when nothing is
// asked for there.
std::int32_t drop_purpose(std::int32_t screen, std::int32_t question_kind, bool notes_drop_target,
                          bool uninstall_question_up);

// The pacing of a frame in nanoseconds: 0.9 of a refresh period with vsync
// (60 Hz when the rate is unknown or below 24, at most 500 Hz), else 1/60 s.
std::uint64_t frame_target_ns(bool vsync, float refresh_rate);

}  // namespace sdlfe
