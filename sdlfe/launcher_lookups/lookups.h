#pragma once
// The launcher's lookups that reach past its own folders and its test
// screens: the copies of the old game's files on this computer, another
// game's files through its setup, the original files' catalog, the test
// screens of a shot and the list of catalog games whose updates are installed
// in one go.

#include <cstdint>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"

namespace sdlfe {

// How long a game's program may take over its copies and over the files it
// needs, and how long it may go on after a "cancel" before it is ended.
inline constexpr std::int32_t kCopiesAskSeconds = 60;
inline constexpr std::int32_t kKitFilesAskSeconds = 10;
inline constexpr std::int32_t kSearchAskSeconds = 120;
inline constexpr std::uint32_t kLookupCancelGraceMs = 1000;

// Fills the launcher's steps shot_screen, ask_catalog, find_copies_served,
// served_search and finish_lookup and the action steps open_kit_files and
// games_with_updates.
// Called once, before launcher_main runs.
void use_launcher_lookups();

// Sets up the test screen a launcher shot names (--launcher-screen); an id
// that names no test screen leaves the main screen. A screen whose lookup runs
// as a job waits for it here, since a shot draws no later frame.
void shot_screen(Launcher& l);

// The scripted starts made once the window is up: KV3_LAUNCHER_NAV's moves,
// then KV3_LAUNCHER_FILES, KV3_LAUNCHER_MOVE_TO, KV3_LAUNCHER_ADD, the
// command line's look and KV3_LAUNCHER_PICK (all but that look test builds only).
void scripted_starts(Launcher& l);

// The catalog games, in order, whose newer release UPDATE ALL installs.
std::vector<std::int32_t> games_with_updates(Launcher& l);

// --- copies of the old game's files ---

// The copy a program's progress line reports (a line with a "copy"); false for
// any other line.
bool reported_copy(const tolvek::SetupMessage& m, ReportedCopy& copy);
// The log line of a found copy, without its line feed.
std::string copy_line(const ReportedCopy& copy);

// What the copies' job needs, taken from the launcher on the main thread.
struct CopySearch {
    bool expansion = false;
    // The serving program and its arguments; empty when the launcher looks itself.
    std::string program;
    std::vector<std::string> args;
    // The launcher's own look: the copy in use, the candidates in order, the
    // game's data folder and its game folder.
    std::string in_use;
    std::vector<std::string> candidates;
    std::string data;
    std::string game;
};
CopySearch copy_search(Launcher& l);
// The launcher's own look through the candidates, each copy logged.
std::vector<ReportedCopy> look_for_copies(const CopySearch& search, const Work::Report& progress);

// Empties found_copies and starts the job that fills it again; its end shows
// the copies screen.
void find_copies_served(Launcher& l);

// --- another game's files ---

// Starts the job that asks catalog game `game`'s program which files it needs;
// its end puts the find screen at that game's service, or says why not on the
// main screen.
void open_kit_files(Launcher& l, std::int32_t game, bool play_after);

// --- FIND THE GAME through the game's own program ---

// Starts the job that asks the current game's program to search ("--search");
// its end looks at the path it found, else the search goes on without it.
void served_search(Launcher& l);
void take_search(Launcher& l, const LookupAsk& ask);

// The end of a copies, kit-files or search job (finish_work's share).
void finish_lookup(Launcher& l, WorkKind kind, const own::Result& result);

// --- the original files' catalog ---

// Where the lookup asks: the built-in addresses and keys, or in test builds
// KV3_ORIGINAL_CATALOG's one address with KV3_ORIGINAL_KEY's one key.
struct OriginalsAsk {
    std::vector<std::string> addresses;
    std::vector<std::string> keys;
    bool from_setting = false;
    bool off = false;  // KV3_ORIGINAL_CATALOG set to nothing
    std::string key;   // the original game's key in the setup catalog
    std::string game;  // "kv3" or "vr"
};
OriginalsAsk originals_ask(const Launcher& l);

// Starts the original-files lookup's thread unless one runs.
void ask_catalog(Launcher& l);

}  // namespace sdlfe
