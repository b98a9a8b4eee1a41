#pragma once
// A compact copy's list of its files ("kv3-compact.json" in its top folder):
// which game the copy is, its title, and every file with its size and SHA-256,
// so that a copy can be recognised, titled and, once copied in, checked file
// by file. The list is read, never written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korv3 {

inline constexpr const char* kCompactListName = "kv3-compact.json";
// The most a list inside an archive may hold.
inline constexpr std::int64_t kCompactListLimit = 8388608;
// The most a list in a folder may hold: a copy's list of a few thousand files
// is under a megabyte.
inline constexpr std::size_t kCompactListFolderLimit = std::size_t{64} << 20;

struct CompactFile {
    std::string path;  // relative to the list's folder, in the safe relative form
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
};

struct CompactList {
    std::string game;  // "kv3" or "vr"
    std::string version;
    std::string name;
    std::string by;
    std::vector<CompactFile> files;
};

// Reads a list's text; false with a short error text (meant to be set into a
// sentence). After false the list's content is not to be used.
bool read_compact_list(const std::string& text, CompactList& list, std::string& error);

// True when a valid list lies at source (+ prefix): in the folder, or as the
// first file entry of the archive at `source`. Says nothing about why not.
bool find_compact_list(const std::string& source, bool in_folder, const std::string& prefix,
                       CompactList& list);

// The name (or the game's title), then " (compact", ", " + by when given, ")".
std::string compact_title(const CompactList& list);

// True when every file the folder's list names is present, of its size and
// digest; false with a sentence for the user in `message`.
bool check_compact_copy(const std::string& folder, const std::string& game, CompactList& list,
                        std::string& message);

}  // namespace korv3
