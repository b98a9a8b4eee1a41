#pragma once
// Choosing the old game's files at start: the install named on the command
// line, the one kv3.cfg remembers, one a search finds (the launcher's games
// folder, the old installer's registry values), or the player's choice on the
// launcher's find screen, which is opened only when it must be.
//
// The services this decision leans on (the search for the files in use, the
// launcher, the box that asks for the old game's program, the Shift key) are
// slots the front end fills; an empty slot has a plain default described at it.

#include <functional>
#include <string>
#include <vector>

#include "sdlfe/startup/args.h"
#include "sdlfe/startup/launcher_options.h"

namespace sdlfe {

// The choice reads the command-line record and writes back the chosen install,
// whether it is new, the start notes and the launcher's window.
using GameFilesArgs = Args;

// Where the game's files are looked for.
struct FilesInUseQuery {
    std::string settings_folder;
    std::string cfg_install;
    std::vector<std::string> candidates;
    std::string games_kv3;
};

// Where the game's files in use are.
struct FilesInUse {
    bool found = false;
    bool offer = false;      // found in a place the find screen offers to copy in
    bool own_files = false;  // the game folder's own copy of the files
    std::string folder;
    std::string data_version;
    std::string note;
    bool beside_program = false;  // found by the search around the program's own folder
    // Found by the search among the old game's guessed folders and holding this
    // program's install record, though no setting names it yet.
    bool found_by_search = false;
    bool launcher_copy = false;  // one of the launcher's copies (its games folder or a marked game folder)
};

// The answer of an earlier installs' search, for the report at start.
struct OldInstallsReport {
    bool refused = false;  // the known-files table of earlier versions was refused
    std::string reason;
    std::vector<std::string> lines;
    std::string note;
};

struct GameFilesServices {
    // Fills the search record. Default: the settings folder, cfg_install and,
    // with a settings folder, its "install" folder and kv3.cfg's last
    // "games_kv3=" line.
    std::function<FilesInUseQuery(const GameFilesArgs&)> read_games_line;
    // Where the files in use are. Default: the first existing folder of
    // cfg_install, the candidates and the games folder's "install"; else the
    // first of the old game's guessed install folders (its installer's
    // registry values, the usual folders, the folders around the program)
    // that holds the old game's files.
    std::function<FilesInUse(const FilesInUseQuery&)> files_in_use;
    // The note on files that are gone (answer, cfg_install, settings folder).
    // Default: a note when cfg_install names a folder that is not there.
    std::function<std::string(const FilesInUse&, const std::string&, const std::string&)> gone_note;
    // The box that asks for the old game's program: fills the folder (empty
    // when the player cancels) and whether it is a new choice. Default: none
    // (as if cancelled).
    std::function<void(std::string& folder, bool& is_new)> ask_for_old_game;
    // Saves the install into kv3.cfg of the settings folder. Default: the line
    // "install=" with the folder made absolute, in place of earlier ones.
    std::function<bool(const std::string& settings_folder, const std::string& install)> save_install;
    // Marks a first setup in the settings folder; false when the mark could not
    // be written. Default: the kit's mark file.
    std::function<bool(const std::string& settings_folder)> mark_first_setup;
    // The Shift key's state now. Default: up.
    std::function<bool()> shift_key_down;
    // The program's own game folder. Default: empty.
    std::function<std::string()> game_folder_of_program;
    // Runs the launcher. Empty: there is no launcher, and the choice goes on
    // without it (choose_install decides, or the setup ends cancelled).
    std::function<LauncherOutcome(const LauncherOptions&)> launcher;
    // The search for earlier installs of the program. Default: none found.
    std::function<OldInstallsReport(const std::string& settings_folder)> old_installs;
    // Progress lines and failure lines, each a whole line with its "\n".
    // Default: standard output and standard error.
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;
};

// The search record of a run: the settings folder, its install, its "install"
// folder and kv3.cfg's last "games_kv3=" line.
FilesInUseQuery files_in_use_query(const GameFilesArgs& args);

// The game files in use by the checked search: the candidates in order (the
// launcher's games folder's "install", the install of a game folder marked for
// this game at or above the program, the settings' install, the settings
// folder's "install", the old game's guessed folders, the further folders);
// the first holding the old game's files that passes the folder check wins.
// When none passes, `folder` and `note` name the first that failed and
// `found` is false.
FilesInUse files_in_use(const FilesInUseQuery& places);

// Where the game files in use are, through the services' search (or its default).
FilesInUse find_files(const GameFilesArgs& args, const GameFilesServices& services);

// The services' note on files that are gone (or its default's) for the answer.
std::string files_gone_note(const FilesInUse& answer, const GameFilesArgs& args, const GameFilesServices& services);

// The note on the settings' install folder when its files are gone ("Korvash
// 3's game files are gone from ..."), or, for a folder without this program's
// install record, no longer complete; empty when there is nothing to say. The
// folder is shown with "\" separators in the note only.
std::string game_files_gone_note(const std::string& install, const std::string& write_dir);

// Both paths non-empty and equal byte for byte, or naming the same existing
// file-system object.
bool same_folder(const std::string& a, const std::string& b);

// KV3_SHIFT_HELD when set (true only for exactly "1"), else the key's state.
bool shift_held_at_start(const std::function<bool()>& shift_key_down);

// A run that never asks the player.
bool is_fixed_run(const GameFilesArgs& args);

// Fills `install` from the files in use or the player's answer; true when it
// names a folder afterwards. Saves a new choice into kv3.cfg.
bool choose_install(GameFilesArgs& args, const GameFilesServices& services);

// What the start-up does after the decision.
enum class FilesDecision {
    prepare_game,     // go on: prepare the game with `install` (possibly still empty)
    launcher_closed,  // the player closed the launcher without playing: the program ends (0)
    setup_done,       // setup mode chose an install: end with code 0
    setup_cancelled,  // setup mode ended without one: end with code 1
    shot_failed,      // a --launcher-shot that could not be written: end with code 1
};

// The decision at start: whether the launcher must be opened for the files,
// and what came of it.
FilesDecision decide_game_files_at_start(GameFilesArgs& args, const GameFilesServices& services);

// Logs the earlier installs of the program and adds its note to start_notes.
void report_old_installs_at_start(GameFilesArgs& args, const GameFilesServices& services);

}  // namespace sdlfe
