#pragma once
// Where a game's updates come from: the one record every update operation
// starts from (who asks, which signed catalog and keys, where the update goes
// and where the kit works), and the update part of the signed catalog: the
// release homes with their address templates and the usage-count address,
// with the rules every such address must pass.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvek::sdl {

// This copy and its releases; copied whole into the update decision.
struct UpdateIdentity {
    // The game's key in the catalog; also names the update work folder.
    std::string game;
    // Fills "{repo}" in a home's template; empty: the game has no update source.
    std::string repo;
    // What every release tag of the game begins with.
    std::string tag_prefix;
    // This copy's version as a tag: the prefix, then three dotted numbers.
    std::string version_tag;
    // The name of the release file that fits this copy ("{tag}", "{version}").
    std::string file_pattern;
    // 0 unknown, 1 development, 2 Setup for this user, 3 Setup for all users,
    // 4 a plain folder, 5 AppImage, 6 macOS application bundle.
    std::int32_t install_kind = 0;
};

struct UpdateSource {
    UpdateIdentity identity;
    // Addresses of the signed catalog, tried in order.
    std::vector<std::string> catalogs;
    // The game's public keys (64 hex digits each) for the catalog and the checksums.
    std::vector<std::string> keys;
    // The copy to update; empty: the running program's own place.
    std::string install_dir;
    // The program inside install_dir; empty: worked out from the running program.
    std::string program_rel;
    // The player's own files and folders, backed up when an update is put in place.
    std::vector<std::string> player_paths;
    // When set, asked for that list at apply time instead.
    std::function<std::vector<std::string>()> player_paths_now;
    // Top-level names inside the install that the files-record checks leave alone.
    std::vector<std::string> keep_names;
    // The arguments the game is started again with after an update.
    std::vector<std::string> restart_args;
    // The game's name in sentences.
    std::string title;
    // The product's folder names under the program folders.
    std::vector<std::string> folder_names;
    // Who the update counts as made by; empty: the game itself.
    std::string agent;
    // The game's own address for usage counts.
    std::string counts_address;
    // Whether the player lets usage counts be sent; false turns every count off.
    std::function<bool()> counts_on;
    // Where the kit makes its update work folder; empty: the temp folder.
    std::string work_base;
    // "file:///" addresses are accepted besides "https://" ones (test runs only).
    bool allow_file = false;
    bool test_run = false;
    // Seconds since the epoch for the start-up check; unset: the system clock.
    std::function<std::int64_t()> clock;
};

struct UpdateHome {
    // The home's label ("github", "mirror"); it travels into file names.
    std::string key;
    // The releases list's address template: holds "{repo}", may hold "{count}".
    std::string releases;
    // Lower is asked first.
    std::int32_t order = 0;
};

struct UpdateCatalog {
    // At most four, in the order they are asked.
    std::vector<UpdateHome> homes;
    // The address for usage counts; empty when none passes the rules.
    std::string counts;
};

inline constexpr std::size_t kMaxUpdateHomes = 4;

// Reads the catalog's "homes" and "counts". `catalog` and `error` are cleared
// first; false with one of "not a catalog (not JSON)", "the catalog lists no
// homes" or "the catalog lists no usable home".
bool read_update_catalog(std::string_view text, bool allow_file, UpdateCatalog& catalog, std::string& error);

// The home's template with every "{repo}" and then every "{count}" filled in.
std::string home_address(const UpdateHome& home, std::string_view repo, std::int64_t count);

// Whether the address may be asked at all: "https://" and a plain host name
// (letters, digits, "-" and "."; no port, no user), or "file:///" when
// allowed; never "..", a backslash, a space, a control or a non-ASCII byte.
bool address_ok(std::string_view address, bool allow_file);

// A JSON number token of plain decimal digits read as unsigned (wrapping);
// false for a sign, point, exponent or anything else.
bool plain_digits(std::string_view token, std::uint64_t& value);

}  // namespace tolvek::sdl
