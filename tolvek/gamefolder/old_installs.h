#pragma once
// Earlier installs of a rebuild made by the maker's setups: what a search for
// them looks for, what it found, the clearing of one folder file by recorded
// file, and the words the start-up logs and tells the player about them.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "tolvek/manifest/files_record.h"

namespace tolvek {

// What is looked for, filled by the start-up.
struct OldInstallSearch {
    std::string game;                    // the game key, "kv3"
    std::vector<std::string> places;     // candidate folder texts, in order
    std::string link_folder;             // the user's data folder with its program link
    std::vector<std::string> setup_ids;  // the setups' application ids
    std::vector<FileSum> known_files;    // what the older setups installed, for installs without a record
    // When set, the uninstall entries' folders in place of the registry's.
    std::function<std::vector<std::wstring>()> uninstall_locations;
    // Top-level folders whose contents are the player's; "install" always is one.
    std::vector<std::string> player_folders;
    // Removes one file or empty folder; empty: the file system's. Tests inject failures here.
    std::function<bool(const std::filesystem::path&, std::error_code&)> remover;
};

// One earlier install met.
struct OldInstall {
    std::string folder;
    bool removed = false;
    bool by_name_and_sum = false;            // no record of its own: recognised by the known files
    bool needs_admin = false;                // a removal failed for lack of rights
    std::vector<std::string> stayed;         // what is left in the folder, sorted by bytes
    std::vector<std::string> skipped_lines;  // record lines and names passed over, with the reason
    std::string note;                        // why clearing stopped or failed; empty: no problem
};

// True when the path names an existing non-folder whose own entry is no link
// or other reparse point (links are not followed).
bool is_plain_file(const std::filesystem::path& path);

// The comparison form of a folder: weakly canonical (or lexically normal when
// that fails), lower case.
std::wstring folder_key(const std::string& folder);

// True when the relative path is not empty and does not begin with "..".
bool stays_inside(const std::filesystem::path& relative);

// The non-empty install folders the setups' uninstall entries name (empty
// where the system has no registry of them).
std::vector<std::wstring> uninstall_location(const std::vector<std::string>& setup_ids);

// The lines of an earlier install's "virirod-files.sha256" as the clearing
// reads them: (lower-case sum, name) pairs in order, and each unusable line's
// first 80 bytes with ": not a record line" in `skipped`.
void read_install_record(std::string_view text, std::vector<std::pair<std::string, std::string>>& entries,
                         std::vector<std::string>& skipped);

// The folder texts of "tolvek-old-installs.txt": one a line, CR dropped, empty lines passed over.
std::vector<std::string> read_old_installs_list(std::string_view text);

// Clears one earlier install by its "virirod-files.sha256" (or, without one,
// by the known files): only files whose SHA-256 matches go; links and the
// player's folders are never entered.
OldInstall remove_recorded_install(const std::filesystem::path& folder, const std::string& text,
                                   const OldInstallSearch& search);

// Finds and clears the earlier installs of the search's game, never the
// program's own folder nor one inside or around it, nor one an uninstaller owns.
std::vector<OldInstall> look_at_old_install(const OldInstallSearch& search,
                                            const std::string& program_folder);

inline constexpr const char* kOldInstallsListName = "tolvek-old-installs.txt";

// The sentence for the player about one folder.
std::string old_install_sentence(const OldInstall& install, const std::string& product);

// The log text: the sentence with the details only the log gets.
std::string describe_old_install(const OldInstall& install, const std::string& product);

// The note for the player: each problem told once, remembered in
// "tolvek-old-installs.txt" in the data folder (none read or written when empty).
std::string old_installs_list(const std::string& data_folder, const std::vector<OldInstall>& installs,
                              const std::string& product);

}  // namespace tolvek
