#pragma once
// The launcher's road into the game: PLAY of Korvash 3 and of its expansion,
// the notes shown once before a start, the started game's program with its
// folders and ready file, the watch of that game up to its first frame, and
// the movies' conversion offered before the first play. Everything here runs
// on the launcher's window thread; only the conversion's job runs on its own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"

namespace sdlfe {

// Puts watch_game, program_version and the update lookups' steps into
// launcher_steps(). Called once, before launcher_main runs.
void use_launcher_play();

// PLAY of Korvash 3: its install checked once more, its notes shown once, a
// pretended Vulkan problem refused, the movies converted first when the game
// still needs it; then its program started as a child, or the launcher left
// so that this process plays.
void play(Launcher& l);

// PLAY of Varrow's Reach: its copy checked, its notes shown once, its program
// started; a failed check becomes the status line.
void play_expansion(Launcher& l);

// Puts the notes screen up unless the notes are empty or their fingerprint is
// `stored` (which then takes the new one, as does kv3.cfg's `key`); true when
// the screen went up and the caller waits for its OK.
bool show_notes(Launcher& l, const std::vector<std::string>& notes, std::string& stored,
                const std::string& key);

// The fingerprint of a list of notes: the launcher's CRC-32 over each note
// followed by a line feed, as eight lower-case hexadecimal digits.
std::string notes_fingerprint(const std::vector<std::string>& notes);

// Starts the expansion's program (`expansion`) or Korvash 3's, with its ready
// file, leaving the process to watch_game; success or failure is left in
// game_process and the status line.
void start_game(Launcher& l, bool expansion);

// The argument list start_game gives the program (the program first).
std::vector<std::string> game_start_args(Launcher& l, bool expansion);

// One look at the started game, once a frame: its end, its first frame (the
// ready file) or what it says (the status file).
void watch_game(Launcher& l);

// What the launcher says of the game `game_name` that crashed after its first
// frame with the (negative) exit code: POSIX systems report the signal, Windows
// the exception code in hexadecimal.
std::string crash_text_posix(int code, const std::string& data_folder,
                             const std::string& game_name = "Korvash 3");
std::string crash_text_windows(int code, const std::string& data_folder,
                               const std::string& game_name = "Korvash 3");
// This system's one of the two.
std::string crash_text(int code, const std::string& data_folder, const std::string& game_name = "Korvash 3");

// --- the movies' conversion ---

// Whether to offer the conversion now: Korvash 3's program answers for the
// install in use, importing is not turned off, and its answer still lists the
// first-run step "movies".
bool movies_needed(Launcher& l);

// Keeps `then` for the end of the conversion (after_convert) and starts it:
// through the game's own setup when its program answers for the install, else
// as the launcher's own job with the importer.
void convert_movies(Launcher& l, std::function<void(Launcher&)> then);

// The conversion job over its own copies of the folders (the install, the
// game folder it converts into, and whether the two are one folder).
own::Result convert_movies_job(const std::string& install, const std::string& game_folder, bool same_folder,
                               const Work::Report& progress);

// The finishing step of the conversion's job: the continuation taken out of
// after_convert, the slot left empty, and the continuation run.
void run_after_convert(Launcher& l);

// --- the update lookups ---

// The catalog games' release lookup and the launcher's own update lookup, each
// on a thread of its own that fills its record and sets its done flag last.
void start_games_lookup(Launcher& l);
void start_update_lookup(Launcher& l);

// The launcher's own verdict taken in: kept, logged, and offered when it names
// a newer release.
void take_update_verdict(Launcher& l, const upgrades::update::Verdict& verdict);

// Once both lookups of the user's check for updates have ended: the one status
// line that sums them up.
void update_summary(Launcher& l);

// The update screen's notes from the offered release, one entry a plain line
// of its notes; each line wrapped for the log.
void update_notes(Launcher& l);

}  // namespace sdlfe

namespace sdlfe::games {

// Sets KV3_LAUNCHER_WATCHES to "1" in the environment SDL gives child
// processes, or removes it.
void set_launcher_watches(bool on);

// Whether the program lies inside the AppImage the launcher runs from: never
// without APPIMAGE and APPDIR; always with an empty APPDIR; else when the
// program's path begins with APPDIR.
bool inside_appimage(const std::string& program);

}  // namespace sdlfe::games
