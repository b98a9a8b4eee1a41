#pragma once
// What importing a modded copy of the game or a mod's installer shares: the
// staging folder under <write>/mod-import where the new mod is built, its
// removal, the rules that leave programs, settings and the player's own files
// out, the content comparisons, and the folder listing and game and version
// tests of a copy of the game.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "korv3/mods/mod_add_done.h"

namespace korv3 {

// The marker of an import staging folder (the add's own staging marker).
inline constexpr char kImportStagingMarker[] = "kv3-mod-staging.txt";

// Makes <write>/mod-import/import-<t>-<n> with its marker, first removing
// marked leftovers of earlier runs; empty with `error` on failure.
std::string import_staging_folder(const std::string& write_dir, std::string& error);

// Removes the verdict's staging folder (only while it holds the marker), then
// mod-import when that is left empty; empties staging_folder and mod_folder.
void discard_import_staging(InstallCompare& verdict);

// Programs, libraries, installers' leftovers and settings files, by the last
// part of a lower-cased relative path.
bool import_skips_file(std::string_view lower_path);
// A top-level "*.gs" file (at least four bytes, no "/").
bool is_top_level_gs_file(std::string_view path);
// The player's own files stay out: false for a path the game keeps in the
// player's folder (pilots/, saves/, kv3.cfg, *.log, ...).
bool is_user_side_path(std::string_view path);

// Both files hold the same bytes (compared in 64 KiB blocks).
bool same_file_contents(const std::string& a, const std::string& b);
// The file holds exactly these bytes.
bool same_as_file(const std::uint8_t* data, std::size_t size, const std::string& path);
// The same for a stream of pieces: feed the pieces in order, then ask `same`.
class SameAsFile {
public:
    explicit SameAsFile(const std::string& path);
    ~SameAsFile();
    SameAsFile(const SameAsFile&) = delete;
    SameAsFile& operator=(const SameAsFile&) = delete;
    void feed(const std::uint8_t* data, std::size_t size);
    bool same();

private:
    struct Open;
    Open* open_ = nullptr;
    bool differs_ = false;
    std::uint64_t fed_ = 0;
    std::uint64_t size_ = 0;
};

// Lower-cased relative path ("/" between parts) to full path of every regular
// file under the folder. Links are not entered: each raises `links` when
// given, and a linked folder's relative path is appended to `linked_folders`.
void list_folder_files(std::map<std::string, std::string>& table, const std::string& folder,
                       std::uint32_t* links = nullptr, std::vector<std::string>* linked_folders = nullptr);

// A folder directly holding a regular file korv3.exe and a folder qbd (any case).
bool is_game_copy_folder(const std::string& folder);

// "1.0" or "1.2" when the known game archives the folder holds match that
// release only, else empty (also when the release table carries no
// fingerprints, which is said once in the log).
std::string folder_game_version(const std::string& folder);
// The same over a folder's table as list_folder_files made it.
std::string folder_game_version(const std::map<std::string, std::string>& table);

}  // namespace korv3
