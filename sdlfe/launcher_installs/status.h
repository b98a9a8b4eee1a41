#pragma once
// What each catalog game's own program says of itself: the program asked with
// "--status" (on threads while the launcher starts, on the window thread
// afterwards), the arguments it is asked with, and the expansion's data folder
// that its ask names.

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "tolvek/updater/kit_answer.h"

namespace sdlfe {

namespace games {

// The kit key of catalog game g, used in "--with" pairs: 0 "korv3", 1
// "korv3-vr", 2 "korv1-remake", 3 "korv1", 4 "glasswing"; empty for the rest.
std::string kit_key(std::int32_t g);

// The version text of the first valid version marker in the program file (the
// marker followed by 1 to 63 printable bytes without a blank, then a NUL);
// empty when the file cannot be read or holds none.
std::string read_version_line(const std::string& program);

// Runs the program with "--status" and the extra arguments (no standard input,
// its errors joined to its output) and reads its answer. True only when the
// program ended with 0 within `limit_ms` and its answer line reads; a program
// still running at the limit is ended and waited for.
bool ask_status(const std::string& program, tolvek::KitAnswer& answer, const std::vector<std::string>& args,
                std::int32_t limit_ms = 10000);

}  // namespace games

// The note of a copy that a game's program found but has not set up.
inline constexpr const char* kFoundNotSetUpNote = "found by the search, not set up yet";

// Asks catalog game `game`'s program again (see the record's status fields).
void start_status_lookup(Launcher& l, std::int32_t game);

// The extra arguments of a game's ask: "--write-dir" and the data folder for
// Korvash 3 and the expansion (when known), the "--with" pairs for the rest.
std::vector<std::string> status_args(Launcher& l, std::int32_t game);

// "--with" and key=folder for each game this game needs whose folder is known.
std::vector<std::string> with_args(const Launcher& l, std::int32_t game);

// The expansion's data folder, worked out once and kept; empty (and not kept)
// when none can be found.
std::string expansion_data_folder(Launcher& l);

// The folder the expansion's data would use by default.
std::string expansion_usual_folder();

}  // namespace sdlfe
