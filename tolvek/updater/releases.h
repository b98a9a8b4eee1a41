#pragma once
// A release home's answer: the releases list in the form of a public release
// API read into plain records, the name of the release file that fits this
// copy, and the file-name pattern the signed catalog gives a game's kind of
// install.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::sdl {

struct UpdateAsset {
    std::string name;
    std::string url;
    // In bytes; 0 when not given.
    std::uint64_t size = 0;

    bool operator==(const UpdateAsset&) const = default;
};

struct UpdateRelease {
    std::string tag;
    // Markdown, as the list gave it.
    std::string notes;
    std::string page;
    bool draft = false;
    bool prerelease = false;
    std::vector<UpdateAsset> assets;
};

// Reads the list; both outputs cleared first. False with "the releases list
// is not JSON" or "the releases list is not a list"; what does not fit is
// dropped without a word.
bool read_update_releases(std::string_view text, std::vector<UpdateRelease>& releases, std::string& error);

// The pattern with every "{tag}" the tag and every "{version}" the tag's version.
std::string release_file_name(std::string_view pattern, std::string_view tag);

// The signed catalog's pattern for the game and install kind (under the
// game's "files", else "assets"), or empty when it gives none that is
// acceptable.
std::string release_files(std::string_view catalog, std::string_view game, std::int32_t install_kind);

}  // namespace tolvek::sdl
