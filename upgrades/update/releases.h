#pragma once
// Release lists of the release homes, version texts and their order, this
// program's release tags and its package for each kind of computer. Pure text
// and record work: no file, network or thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upgrades::update {

// The kind of computer a package is built for; the games catalog indexes its
// asset patterns by the same values.
enum Platform : std::int32_t {
    windows = 0,
    mac = 1,
    linux = 2,
};

// One downloadable file of a release.
struct Asset {
    std::string name;
    // The list's "browser_download_url".
    std::string url;
    std::uint64_t size = 0;
};

struct Release {
    // The list's "tag_name"; never empty in a release read from a list.
    std::string tag;
    // The list's "body", in markdown.
    std::string notes;
    bool draft = false;
    bool prerelease = false;
    std::vector<Asset> assets;
    // The same release's assets as other homes publish them, best home first;
    // empty in a list read here, filled by pick_release.
    std::vector<std::vector<Asset>> mirrors;

    // This program's package for the platform: the first asset with an address
    // whose name matches the platform's pattern.
    std::optional<Asset> asset_for(std::int32_t platform) const;
};

// Reads a releases-list document into `releases` (emptied first). False with the
// reason in `error` when the text is not JSON or not a list.
bool read_releases(std::string_view text, std::vector<Release>& releases, std::string& error);

// The numbers of a version text: from its first digit to the first '-' after it,
// split at '.', up to the first piece that is not all digits.
std::vector<std::int32_t> version_numbers(std::string_view text);

// -1 when `a` is older than `b`, 1 when newer, 0 when equal. Lenient: any text
// is a version, one without digits being the oldest.
int version_order(std::string_view a, std::string_view b);

// A "v" followed by exactly three whole numbers joined by dots.
bool is_release_tag(std::string_view tag);

// The text without its leading "v" when a "v" and a digit begin it.
std::string strip_v(std::string_view text);

// How messages name the package of a platform.
const char* platform_name(std::int32_t platform);

}  // namespace upgrades::update
