#pragma once
// The settings folder: the one writable folder that holds the player's
// settings, saves, pilots, mods, kv3.cfg and kv3.log. It is the per-user folder
// of the game's family ("Vornhold", then the title), unless a portable.txt
// beside the program makes the user-data folder beside it the data folder,
// unless a data-folder pointer sends the data elsewhere, and unless
// KV3_USUAL_FOLDER overrides it.
//
// Also the process-wide pointer-hands-off switch that unattended runs turn on so
// that the program leaves the user's keyboard, mouse and desktop alone.
//
// Everything that touches the system beyond plain files (the environment, the
// program's folder, the per-user preference folder, error boxes) goes through
// FolderServices, so that the SDL front end can fill it and tests can drive it.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/datafolder/portable.h"

namespace sdlfe {

inline constexpr std::string_view kFamilyFolder = "Vornhold";
inline constexpr std::string_view kGameTitle = "Korvash 3";

// Reads one environment variable: nullopt when it is not set.
using EnvFn = std::function<std::optional<std::string>(const char* name)>;

// ---- Per-user preference folders, one rule per system, as pure functions ----
// Each answers the folder with a trailing separator, or empty when the inputs
// name none. Nothing is made on disk.

// Linux and other XDG systems: XDG_DATA_HOME when it is an absolute path, else
// HOME + "/.local/share"; then organisation and application.
std::string pref_folder_xdg(const std::optional<std::string>& xdg_data_home,
                            const std::optional<std::string>& home, std::string_view org,
                            std::string_view app);
// Windows: the APPDATA folder (the variable when set and not empty, else the
// system's known folder for roaming application data), then organisation and
// application, joined with "\".
std::string pref_folder_windows(const std::optional<std::string>& appdata_env, std::string_view known_folder,
                                std::string_view org, std::string_view app);
// macOS: HOME + "/Library/Application Support", then organisation and
// application.
std::string pref_folder_macos(const std::optional<std::string>& home, std::string_view org,
                              std::string_view app);
// The rule of the system this program was built for, read from `env`.
std::string pref_folder_for_system(const EnvFn& env, std::string_view org, std::string_view app);

// ---- The system seams ----

struct FolderServices {
    // Empty members take the plain defaults noted beside them.
    EnvFn env;                                    // std::getenv
    std::function<std::string()> program_folder;  // the folder of own_program_path(); "" when unknown
    // Makes and answers the per-user preference folder (trailing separator
    // kept); "" when there is none. Default: pref_folder_for_system, made.
    std::function<std::string(std::string_view org, std::string_view app)> pref_path;
    // Moves an earlier version's data into the family folder; answers the
    // folder to use. Default: korv3::data_folder::settle_family.
    std::function<std::string(const std::string& folder)> settle_family;
    std::function<void(const std::string& family_folder)>
        join_family_folder;  // korv3::data_folder::join_family_folder
    // Default: the process's code page is UTF-8 (utf8_code_page_in_use) and
    // KV3_OLD_WINDOWS is not set.
    std::function<bool()> utf8_code_page_in_use;
    // An error box titled `title`; none when empty.
    std::function<void(std::string_view title, std::string_view message)> error_box;
    // A box with "Try again" and "Quit": true for "Try again". Quit when empty.
    std::function<bool(std::string_view title, std::string_view message)> try_again_box;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
};

// Decides portable mode for the program's folder and stores it in the kit's
// process-wide record, once a process: whichever start-up step needs it first
// decides. Answers the record.
const tolvek::PortableState& decide_portable_once(const FolderServices& sys = {});

// The folder the game's data would normally live in; `message` is set when the
// system named no folder and another was used, or none could be.
std::string usual_folder(std::string_view title, std::string& message, const FolderServices& sys = {});

// Makes the one-time copy of the player's data from the usual per-user folder
// (or the folder its pointer names) into the portable user-data folder, logs
// it and answers the portable note.
std::string portable_copy_in(const std::string& user_data, std::string_view title,
                             const FolderServices& sys = {});

// False, after a report, when the folder's name cannot be used on this system.
bool plain_letters_check(const std::string& folder, bool show_boxes, const FolderServices& sys = {});

// Fills `write_dir` with the settings folder and answers true, or reports why
// there is none and answers false. `followed`, when given, receives whether a
// data-folder pointer was followed.
bool settings_folder(std::string& write_dir, bool show_boxes, bool* followed, std::string_view title,
                     const FolderServices& sys = {});

// The start-up's use: keeps a `write_dir` given on the command line
// (--write-dir), else finds one with settings_folder (false when that fails);
// then removes trailing "/" while longer than one character and makes the folder
// with its parents (a failure is reported and the start goes on).
bool settle_write_dir(std::string& write_dir, bool show_boxes, std::string_view title,
                      const FolderServices& sys = {});

// The process-wide portable note, shown once by the start-up.
std::string& portable_note();

}  // namespace sdlfe
