#pragma once
// The record that describes one game to the setup kit, made by the game's
// install recipe, and the options the setup server hands the kit's steps.
// Every hook may be empty: the kit's default behaviour applies then.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tolvek/datafolder/old_install.h"
#include "tolvek/setup/progress.h"
#include "tolvek/sources/source_records.h"

namespace tolvek {

// One original source that other games may hold.
// One file of an original source's copy.
struct OriginalFile {
    std::string name;        // relative to the install folder, "/" between parts
    std::string sha256;      // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;  // in bytes
};

struct SourceFiles {
    std::string sha256;               // lower-case hexadecimal SHA-256 of the source file
    std::string name;                 // its file name
    std::vector<OriginalFile> files;  // the files that make up a copy, in copying order
};

}  // namespace tolvek

namespace tolvek::sdl {

struct SetupOptions {
    std::string write_dir;    // the data folder the setup works for
    std::string install_dir;  // the default folder of the game's installed files
    std::string install;      // the install the settings already name; empty on a fresh setup
    std::string other_dir;    // never taken as the source of a shared copy
    std::string program_dir;  // the program's own folder
    // Where the steps' notes go (one line each); empty: standard output, as
    // "tolvek: " and the line.
    std::function<void(const std::string&)> log;
};

// One copy of the game on this computer, as the game lists its copies.
struct CopyRow {
    std::string folder;              // the copy's folder as it was found
    std::string version;             // its version as the folder check tells it; empty when unknown
    bool in_use = false;             // the copy holds the game files in use
    std::vector<std::string> lacks;  // what the copy lacks ("music", "movies", "the 1.2 patch")
};

// A game's own step of a setup request: its argument (a source, a step's
// name), the options and the progress. It fails by throwing a standard
// runtime error whose text is the sentence for the user.
using GameStep = std::function<InstallResult(const std::string& argument, const SetupOptions& options,
                                             const ProgressFunction& progress)>;

struct Game {
    std::string key;       // the game's catalog key
    std::string title;     // the game's title in the kit's answers about it
    std::string mark_key;  // the key written into a game-folder mark when the kit installs into a new folder
    std::string name;      // the game's name for the user
    std::string program;   // the file name of the game's program
    SourceRules rules;
    // The game's own search for its sources.
    std::function<std::string()> find_sources;
    OldInstallHints old_install_places;
    // Whether the path is an installed copy of this game, filling the find.
    std::function<bool(const std::string& path, Found& found)> identify_copy;
    // Texts that replace the kit's words for what to pick and what is needed.
    std::string pick_words;
    std::string find_sub;
    std::string find_words;
    std::function<std::string(const Found&)> describe_found;
    // Why no copy of the game is at the path.
    std::function<std::string(const std::string& path)> why_not;
    // Puts the found files into the install folder; reports through the
    // progress function and ends early when it answers false.
    std::function<InstallResult(const Found& found, const std::string& install_folder,
                                const std::string& game_folder, const ProgressFunction& progress)>
        install_step;
    // The folder in which the found copy is played without copying, or empty.
    std::function<std::string(const Found&)> play_in_place;
    std::function<std::string(const std::string& install_folder, const SetupOptions& options)>
        game_folder_for;
    // A note for a looked-at source that turned out not to be this game
    // (given the source's path); empty for none.
    std::function<std::string(const std::string& source)> other_game_note;
    std::vector<SourceFiles> shared_originals;
    // The game's copies on this computer, for the launcher's list.
    std::function<std::vector<CopyRow>(const SetupOptions& options)> list_copies;
    // Adds a disc's files to the game files in use (the argument: the source, empty for a drive).
    GameStep add_disc_files;
    // Runs the named step of a first start.
    GameStep first_run_step;
};

}  // namespace tolvek::sdl
