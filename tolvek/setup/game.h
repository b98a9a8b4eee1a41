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
    std::string other_dir;    // never taken as the source of a shared copy
    std::string program_dir;  // the program's own folder
    // Where the steps' notes go (one line each); empty: standard output, as
    // "tolvek: " and the line.
    std::function<void(const std::string&)> log;
};

struct Game {
    std::string key;        // the game's catalog key
    std::string name;       // the game's name for the user
    std::string short_key;  // the game's short key
    std::string program;    // the file name of the game's program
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
    std::vector<SourceFiles> shared_originals;
};

}  // namespace tolvek::sdl
