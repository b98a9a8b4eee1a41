#pragma once
// Adding a mod: what the player picked (a folder, an archive, a mech loadout
// file) is copied or unpacked into a staging folder of its own under the
// user's writable folder, refused with one sentence when it holds what a mod
// may not hold, and then shaped into one mod folder: wrapping folders
// stripped, checksums verified, named, loose game archives put under "qbd",
// a whole modded copy of the game pruned, and its game decided.
//
// Every staging folder carries the marker file "kv3-mod-staging.txt"; only
// folders holding it are ever removed, so a folder the user put under
// "mod-staging" stays.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv3/mods/mod_add_done.h"

namespace tolvek {
class ArchiveReader;
struct ArchiveKinds;
struct ZipFile;
}  // namespace tolvek

namespace korv3 {

// Where an add reads a picked archive from: the picked file on the disk in the
// game, or bytes a caller already holds (the fuzz targets), which then make no
// round trip through the disk. Each pass over the archive opens it anew.
class ArchiveOpener {
public:
    virtual ~ArchiveOpener() = default;
    // Opens the archive in `reader` with only the given formats and filters.
    virtual bool open(tolvek::ArchiveReader& reader, const tolvek::ArchiveKinds& kinds) const = 0;
    // Lists it as a zip in `zip`; false when it is none.
    virtual bool list_zip(tolvek::ZipFile& zip) const = 0;
    // The archive's own size in bytes; -1 when it cannot be told.
    virtual std::int64_t packed_size() const = 0;
};

// The picked file on the disk, by its UTF-8 path.
class DiskArchive final : public ArchiveOpener {
public:
    explicit DiskArchive(std::string path) : path_(std::move(path)) {}
    bool open(tolvek::ArchiveReader& reader, const tolvek::ArchiveKinds& kinds) const override;
    bool list_zip(tolvek::ZipFile& zip) const override;
    std::int64_t packed_size() const override;

private:
    std::string path_;
};

// Bytes in memory, which must outlive the add.
class MemoryArchive final : public ArchiveOpener {
public:
    MemoryArchive(const void* data, std::size_t size) : data_(data), size_(size) {}
    bool open(tolvek::ArchiveReader& reader, const tolvek::ArchiveKinds& kinds) const override;
    bool list_zip(tolvek::ZipFile& zip) const override;
    std::int64_t packed_size() const override { return static_cast<std::int64_t>(size_); }

private:
    const void* data_;
    std::size_t size_;
};

// The outcome of importing mech loadout files instead of a mod.
struct LoadoutImport {
    // The names the copied loadouts got in the import folder, in the order given.
    std::vector<std::string> added;
    // One line a file not copied: its name, ": " and the reason.
    std::vector<std::string> not_added;
    // One line a copied loadout whose ".rows" companion was left out: the
    // name it got, ": " and why.
    std::vector<std::string> rows_left_out;
    // The outcome in one line for the screen; empty when nothing was given.
    std::string message;
};

// The outcome of taking a Korv3Msg.dll's texts into the mod's strings.txt.
struct DllTexts {
    bool had_dll = false;
    bool compared = false;
    std::int32_t taken = 0;
    std::int32_t named = 0;
    std::string reason;  // why the texts were not taken
};

struct StagedMod {
    std::string source;   // the picked path as given
    std::string staging;  // this add's staging folder; empty when none or dropped
    std::string folder;   // the mod's own folder inside the staging folder's "files"
    std::string name;
    bool has_mod_txt = false;
    bool game_copy = false;  // a whole modded copy of the game, pruned
    std::int32_t same_removed = 0;
    std::int32_t other_removed = 0;
    std::int32_t moved_to_qbd = 0;
    bool has_checksums = false;
    std::int32_t game = 0;  // 0 not known, 1 the game, 2 the expansion
    LoadoutImport loadouts;
    DllTexts dll;
    // Empty when staged; "a loadout" when loadouts were imported instead;
    // else the reason the mod was not added.
    std::string refusal;

    // Removes the staging folder while it holds its marker, then
    // "mod-staging" when that is left empty; clears `staging`.
    void drop_staging();
};

// Stages the picked item. `install` may be empty when not known.
StagedMod add_mod_from(const std::string& write_dir, const std::string& picked, const std::string& install,
                       const AddLimits& limits);
// Stages an archive that `archive` opens, picked as the file `picked`: the
// name the mod gets and the loadout rule go by `picked`, whose kind is taken
// to be a regular file; its bytes are read only through `archive`.
StagedMod add_mod_from(const std::string& write_dir, const std::string& picked, const std::string& install,
                       const AddLimits& limits, const ArchiveOpener& archive);

// Removes a staging folder only while it holds "kv3-mod-staging.txt".
void remove_staging_folder(std::string_view path);

// True for a mech loadout's file name: at least 5 bytes ending in ".k3c", any case.
bool is_loadout_name(std::string_view name);

// The largest loadout file (1 MiB); one byte more is too big.
inline constexpr std::int64_t kMaxLoadoutBytes = 1048576;

// Whether the file can be taken as a mech loadout: a regular file (no link)
// of at most 1 MiB holding two counted names of at most 255 bytes and then
// at least 40 bytes. Otherwise false with the reason in `reason`.
bool check_loadout(const std::string& path, std::string* reason = nullptr);
// Whether the folder holds an entry of that name, ASCII letters compared
// without case; false when it cannot be listed.
bool folder_has_name(const std::filesystem::path& folder, std::string_view name);
// Whether a companion's bytes may go with its loadout: at most 1 MiB and
// every line a number line; otherwise false with the reason.
bool check_loadout_rows(std::string_view text, std::string* reason);
// Copies each checked loadout into the "import" folder of the settings
// folder under the first name that collides with nothing the mech lab keeps
// there (the name itself, then "stem (2).k3c" up to 999, free of its ".done"
// and ".rows" forms too), with its ".rows" companion when that is a sound
// regular file, and words the outcome in `message`.
LoadoutImport import_loadouts(const std::string& settings_folder, const std::vector<std::string>& files);

// Takes a mod's Korv3Msg.dll texts into its strings.txt.
DllTexts mod_strings_from_dll(const std::string& dll, const std::string& install,
                              const std::string& mod_folder);

// ---- Folder helpers of the shaping (UTF-8 paths; no throw).

// Every regular file under the folder at any depth, relative with "/", in
// byte order; links are not entered (a link to a file counts as a file).
std::vector<std::string> list_files(const std::string& folder);
// The first entry directly in the folder whose lower-cased name is `lower_name`.
std::string find_child_named(const std::string& folder, std::string_view lower_name);
// A folder qbd, video or music, or a regular file korv3.exe, directly inside.
bool looks_like_game_folder(const std::string& folder);
// Removes every empty folder below `folder`, deepest first; `folder` stays.
void remove_empty_folders(const std::string& folder);

}  // namespace korv3
