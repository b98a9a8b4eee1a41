#pragma once
// The launcher's games catalog: at its start the cached catalog when it is
// newer than the built-in one, and during the run a background fetch of every
// catalog address, whose best answer is cached for the next start together
// with the art its games name. Lines go to standard output and begin
// "kv3: launcher: catalog"; no failure here stops the launcher.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/update/catalog.h"

namespace sdlfe {

// What the catalog work needs; the launcher makes one at its start.
struct CatalogJob {
    // The player's settings folder; empty means no cache and no fetch.
    std::string write_folder;
    // This program's version text, for the games' lowest launcher.
    std::string launcher_version;
    // assets/launcher beside the program when it is a folder, else empty.
    std::string assets_folder;
};

// Art answers larger than this are refused.
inline constexpr std::uint64_t kMaxArtBytes = std::uint64_t{4} << 20;

// The folder "catalog" in the write folder, or empty.
std::string catalog_cache_folder(const CatalogJob& job);

// The addresses of a KV3_CATALOG_URL value: before and after the first "|",
// or the whole value.
std::vector<std::string> split_catalog_override(std::string_view value);

// The addresses asked, in order: the override's in a test build when it is
// set, else the two built-in ones.
std::vector<std::string> games_catalog_addresses();

// The original-files catalog's built-in addresses and the public keys its
// signature must verify with; made once, kept for the run.
const std::vector<std::string>& builtin_catalog_addresses();
const std::vector<std::string>& builtin_catalog_keys();

// At launcher start, before this run's games are read: adopts the cached
// catalog merged over the built-in one when the cache is newer.
void load_games_catalog(const CatalogJob& job, bool check_run);

// The catalog thread's body; takes and frees a heap copy of the job
// (CatalogJob*). Returns 0.
int catalog_thread(void* job);

// Asks every address and caches the best answer when it is newer than the
// cache; true when a new games.json was written.
bool fetch_games_catalog(const CatalogJob& job, bool allow_file);

// check_catalog_names with its log lines under the source's name.
bool check_fetched_catalog(std::string_view text, std::string_view launcher_version, std::string_view source,
                           upgrades::update::CheckedCatalog& catalog);

// Fetches the games' missing art from the folder "art/" beside the catalog's
// address into the cache folder.
void fetch_catalog_art(const upgrades::update::GamesCatalog& catalog, const std::string& address,
                       const std::string& cache_folder, const std::string& assets_folder, bool allow_file);

}  // namespace sdlfe
