#pragma once
// Where an earlier install of the old game may be on this computer: the
// candidate folders its traces point to (the old installer's registry values,
// the system's App Paths entries for its program, the per-user copies the
// system keeps of registry writes by programs without administrator rights,
// the usual program folders, the system drive, and the folders around the
// running program), most likely first. Nothing here tests a candidate for the
// game's files; the callers do.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvek {

// What the search looks for, filled by the caller for one game.
struct OldInstallHints {
    // (key below "SOFTWARE" with "\" between its parts, value name)
    std::vector<std::pair<std::string, std::string>> registry_values;
    // Program file names, looked up among the system's App Paths entries.
    std::vector<std::string> programs;
    // Relative folders ("/" or "\" between parts), tried under each program
    // folder and under the system drive.
    std::vector<std::string> folders;
    // Relative folders tried under the system drive only.
    std::vector<std::string> drive_folders;
    // The folders around the running program are searched one level down too.
    bool list_subfolders = false;
};

// Which part of the registry a read goes to.
enum class RegistryHive {
    machine_32,  // the local machine's values as a 32-bit program sees them
    machine_64,  // the local machine's values in the native view
    user,        // the current user's values
};

// One text value of the registry (value name empty: the key's default value),
// the key given from below its hive's root ("SOFTWARE\...", "Software\...").
// Nothing when the key or value is missing or the value is not text.
using RegistryReader = std::function<std::optional<std::string>(RegistryHive hive, std::string_view key,
                                                                std::string_view value)>;

// Installs the reader every registry read of the search goes through; an empty
// function puts back the system's (on Windows the registry itself, elsewhere
// the compatibility prefix's export files, with its drive paths made paths of
// this system).
void set_registry_reader(RegistryReader reader);

// The registry reader in use.
const RegistryReader& registry_reader();

// A folder text out of a registry text: enclosing double quotes removed (a
// text of at least 2 characters that begins and ends with one), then trailing
// spaces, "/" and "\"; a result of more than 4 characters ending in ".exe" in
// any letter case becomes its parent folder. Nothing else changes.
std::string normalise_install_path(std::string_view text);

// The candidate folders, without duplicates (byte-exact comparison) and in
// the order found: the machine's registry values and App Paths entries (the
// 32-bit view, then the native one), the user's copies of the machine's
// values, the program folders, the system drive, then the start folder, its
// parent and the folder holding an application bundle around it, each followed
// (with list_subfolders) by its first 200 real subfolders in byte order.
// `start_folder` empty: no folders around the program. Never fails.
std::vector<std::string> find_old_game_install(const OldInstallHints& hints, std::string_view start_folder);

// A registry text longer than this reads as absent, as it would not fit the
// reader's buffer.
inline constexpr std::size_t kRegistryTextLimit = 1023;

// Subfolders taken at most from each folder around the program.
inline constexpr std::size_t kSubfolderLimit = 200;

}  // namespace tolvek
