#pragma once
// The game's reader archives as mods change them: an archive read whole into
// memory, its entry names, the entries file that holds only the entries a mod
// changes or adds (<archive>.qbd.entries, itself a .qbd archive), the test for
// a reader archive path, the files of a mod's reader folder, and an entries
// file laid over an archive image.
//
// The reads open archives by their full paths, outside the game's folders;
// they lift the refusal of such paths for the calling thread only, so they
// may run on worker threads while other threads stay confined.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

struct ArchiveEntry {
    std::string name;                // as stored in the index (at most 64 bytes), letter case kept
    std::vector<std::uint8_t> data;  // the entry's bytes
};

// Empties `entries` and fills it with every entry in index order; false, with
// `entries` empty, when the archive is missing, does not open or an entry runs
// past the file's end. An archive of 0 entries reads as true.
bool read_archive_entries(std::string_view path, std::vector<ArchiveEntry>& entries);

// The same from the archive's file held whole in memory: the same entries and
// the same answer as read_archive_entries gives for a file of these bytes.
bool archive_entries_of_bytes(std::string_view bytes, std::vector<ArchiveEntry>& entries);

// The entry names in index order; empty when the archive does not read.
std::vector<std::string> read_archive_table(std::string_view path);

// For a path ending ".qbd.entries" (any letter case) the path without its last
// eight characters; empty for any other path.
std::string archive_of_entries_file(std::string_view path);

// Whether a relative path names one of the game's reader archives:
// qbd/reader*.qbd or qbd/<world>/reader*.qbd (any case, either slash).
bool is_reader_archive(std::string_view path);

// The regular files of the folder's qbd folder (any letter case) and of its
// subfolders one level down, as relative paths with "/" in byte order. Links
// are neither listed nor entered. A folder whose list the game's lookups hold
// is taken from it (as list_mod_files does).
std::vector<std::string> list_reader_files(std::string_view folder);

// What entries_from_archive did with a mod's whole copy of a reader archive.
struct EntriesFileResult {
    // 0 the copy left as it was, 1 the copy changed nothing and was removed,
    // 2 the copy turned into its entries file and removed.
    std::int32_t status = 0;
    std::int32_t changed = 0;  // entries whose bytes differ from the game's entry of that name
    std::int32_t added = 0;    // entries whose names the game's archive lacks
};

// Replaces a mod's whole copy of a reader archive with the entries file beside
// it (<copy>.entries) holding only the entries it changes or adds, in the
// copy's order; a copy that changes nothing is removed. Names are compared
// ignoring letter case. The copy stays whole, and no entries file is left,
// when either archive does not read, either holds two names equal but for
// case, something is already at the entries file's path, or the entries file
// does not read back as written.
EntriesFileResult entries_from_archive(const std::string& copy_path, const std::string& game_path);

// Lays the entries of the entries file over the archive image: an entry of the
// same name (letter case ignored) takes the new bytes in its place, a new name
// is appended. `counter`, when given, rises by one for each entry laid.
// Empty bytes on failure, with the reason in `reason` when given.
std::vector<std::uint8_t> apply_changed_entries(std::vector<std::uint8_t> image,
                                                std::string_view entries_path, std::int32_t* counter,
                                                std::string* reason);

}  // namespace korv3
