#pragma once
// Where the launcher asks: the release homes' base addresses, the owner and
// the names of the program's repositories, the games catalog's addresses, and
// the public keys whose signatures the launcher believes. These are settings of
// the program; only their forms are fixed.

#include <string>
#include <string_view>
#include <vector>

namespace sdlfe::homes {

// The main home: a release API that lists releases at
// /repos/<owner>/<repo>/releases and takes the page size as "per_page".
inline constexpr std::string_view kMainBase = "https://api.github.com";
// The second home, on the maker's own code server: /api/v1/repos/<owner>/<repo>/releases, "limit".
inline constexpr std::string_view kSecondBase = "https://code.vornhold.net";
inline constexpr std::string_view kOwner = "vornhold";
// The program's own releases, asked in this order; the in-game updater asks the second.
inline constexpr std::string_view kOwnRepos[2] = {"kv3-launcher", "korvash3-vevazur"};

// The games catalog's repository on both code servers.
inline constexpr std::string_view kCatalogRepo = "kv3-catalog";
// The public code host's raw files.
inline constexpr std::string_view kRawBase = "https://raw.githubusercontent.com";
// The maker's web site.
inline constexpr std::string_view kWebSite = "https://vornhold.net";

}  // namespace sdlfe::homes
