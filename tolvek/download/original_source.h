#pragma once
// One place the old game's original files can be downloaded from, as the
// setup catalog lists it, and the reading of a game's list from the catalog.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek {

struct OriginalSource {
    std::string url;     // https:// (or file:/// when allowed)
    std::string sha256;  // 64 lower-case hex digits
    std::string name;    // a plain file name
    std::string note;    // where it comes from; may be empty
    std::uint64_t size = 0;

    bool operator==(const OriginalSource&) const = default;
};

// The game's sources from the setup catalog's "games" list (the entry whose
// "key" is `game_key`); true when the list is not empty, else false with the
// reason. A source needs "url", "sha256", "name" and "size"; `allow_file`
// lets file:/// addresses count.
bool read_setup_catalog(std::string_view catalog, const std::string& game_key, bool allow_file,
                        std::vector<OriginalSource>& sources, std::string& error,
                        const std::string& program_version);

// "%.0f KB" under a million bytes, "%.1f MB" under ten million, else "%.0f MB".
std::string size_words(std::uint64_t bytes);

}  // namespace tolvek
