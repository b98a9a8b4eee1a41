#pragma once
// The merged archives: the entries that the mounted mods change in one of the
// game's reader archives, laid over the game's archive into a folder of their
// own that goes ahead of every other mount.
//
// The folder is named by a key over the paths, sizes and write times of every
// file that went into it, so a start whose mods did not change reuses it. A
// process-wide registry then tells the readers of game data which merged
// archives are in force and which entries the mods changed in them.
//
// Run on the thread that mounts the mods, before the game reads its data; the
// registry and the cleaned flag are not locked.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct MergeLayer {
    std::string path;         // the file's path as found on disk
    bool is_entries = false;  // an entries file; false for a whole archive
};

// One archive of the merge plan: its name as the first mod wrote it (such as
// "qbd/reader.qbd") and its layers, the whole archive first.
struct MergePlanArchive {
    std::string name;
    std::vector<MergeLayer> layers;
};

struct MergedArchive {
    std::string merged_path;        // the merged archive's full path, forward slashes
    std::string source_path;        // the archive the merge started from
    std::set<std::string> changed;  // lower-cased names of every entry the mods' entries files hold
};

// The registry: lower-cased archive name -> the merged archive in force.
std::map<std::string, MergedArchive>& merged_archives();

// Whether this process cleaned the merged folders already. It starts false;
// the first merge sets it.
bool& merged_folders_cleaned();

// Builds (or reuses) the merged archives of the mounted mods' folders (first
// the highest precedence) over the game's folders, adding its report lines to
// `lines` when given. The merged folder's path, or empty text when no merged
// archive is in force.
std::string mod_merge_build(std::string_view write_folder, const std::vector<std::string>& mod_folders,
                            const std::vector<std::string>& game_folders, std::vector<std::string>* lines);

// The key of a plan: 16 lower-case hexadecimal digits of an FNV-1a hash over
// the archives' lower-cased names and their layers' paths, sizes and times.
std::string merge_plan_key(const std::vector<MergePlanArchive>& plan);

// Removes every folder under <write_folder>/mod-merged but `keep` that holds
// the marker file and is no link.
void clean_merged_folder(std::string_view write_folder, std::string_view keep);

// The names of the entries files a build has just read, by their paths.
using ReadEntryNames = std::map<std::string, std::vector<std::string>>;

// Fills the registry from a plan whose archives lie under `merged_folder`. An
// entries file `read_names` holds is not read again.
void register_merged_archives(const std::vector<MergePlanArchive>& plan, std::string_view merged_folder,
                              const ReadEntryNames* read_names = nullptr);

// Lays every entries file over the base image in one pass. Equal, byte for
// byte, to laying the entries one at a time with archive_set_entry; empty
// when the base image's table does not read or the result would not fit the
// format. `counter` rises by one for each entry laid. `layers` holds, for
// each entries file in order, its entries (name, bytes).
struct LaidEntry {
    std::string name;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> lay_entries(const std::vector<std::uint8_t>& base,
                                      const std::vector<std::vector<LaidEntry>>& layers,
                                      std::int32_t* counter);

// The merged archive in force for a game path, or none; a user's own file of
// the same game path, found first through the mounts, takes it out of force.
std::optional<MergedArchive> find_merged_archive(std::string_view game_path);
// The source path of the merged archive in force for the game path, or empty.
std::string merged_archive_source(std::string_view game_path);
// Whether the mods changed the entry in the merged archive in force there.
bool merged_entry_changed(std::string_view game_path, std::string_view entry);

}  // namespace korv3
