#pragma once
// The signed setup catalog ("catalog.json" beside "catalog.json.sig"): fetched
// from a list of addresses, first verified answer wins, and believed only when
// a signature line verifies against one of the game's public keys. And the
// kit's folder for the original files' download, marked as the kit's own.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/download/curl_download.h"
#include "tolvek/download/original_source.h"

namespace tolvek::sdl {

// The mark file inside the download folder, and its one line.
inline constexpr std::string_view kOriginalDownloadMark = "tolvek-original-download.txt";
inline constexpr std::string_view kOriginalDownloadMarkText =
    "tol-setup-vek: a game's original files while they download; removed after.\n";

// Tries `addresses` in order: the catalog into dir/"catalog.json", its
// signature (address + ".sig") into dir/"catalog.json.sig", then the check.
// True with the catalog's text in `catalog`; false with every address's reason
// as "<address>: <reason>" joined by "; ". No work file stays in `dir`.
// `revision_record` (empty: none) is a file that keeps the highest catalog
// "revision" verified so far; a verified catalog of a lower revision is refused.
bool fetch_setup_catalog(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                         const std::string& dir, bool allow_file, const FractionProgress& progress,
                         std::string& catalog, std::string& error, bool* canceled,
                         const std::string& revision_record = {});

// fetch_setup_catalog, then the game's sources read from the catalog.
bool fetch_original_sources(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                            const std::string& game_key, const std::string& dir, bool allow_file,
                            const FractionProgress& progress, std::vector<OriginalSource>& sources,
                            std::string& error, const std::string& program_version,
                            const std::string& revision_record = {});

// The live values' fetch: the signed catalog fetched into this user's own
// download folder for the game (never a fixed name others could take in the
// shared temporary folder), then its layers kept in the kit's folder through
// write_live_settings. True when the live file was written with a layer; a
// failed fetch is said once to `log` (may be empty). `go_on` (may be empty)
// answers false to stop the fetch; a stopped fetch writes nothing.
bool fetch_live_settings(const std::vector<std::string>& addresses, const std::vector<std::string>& keys,
                         const std::string& game_key, const std::string& kit_folder, bool allow_file,
                         const std::function<void(const std::string&)>& log,
                         const std::function<bool()>& go_on, const std::string& revision_record = {});

// The catalog's top-level "revision" (a whole number of at most 18 digits),
// 0 when it has none; -1 when the catalog is not a JSON object or the
// revision is not such a number.
std::int64_t catalog_revision(std::string_view catalog);

// The kit's work folder `name` inside `base`, made and claimed by the file
// `mark_name` holding `mark_text` (rewritten at every call). An existing folder
// is the kit's only when it holds the mark or is empty (a folder without
// entries, or an empty file); else `error` is the folder's path + " is not the
// kit's folder, so nothing was written to it" and the answer is empty. An
// empty base means the system's temporary folder; there the folder is this
// user's own ("-" + the user's number is added to its name), made private to
// the user, and never a link, another user's or open to others.
std::string claim_kit_folder(const std::string& base, const std::string& name, std::string_view mark_name,
                             std::string_view mark_text, std::string& error);

// The download folder "tolvek-original-" + key inside `base`, made and marked;
// empty with `error` set when it cannot be, or when it holds files of someone
// else. An empty base means the system's temporary folder; there the folder
// is this user's own ("-" + the user's number is added to its name), made
// private to the user, and never a link.
std::string original_download_mark(const std::string& base, const std::string& key, std::string& error);

// Removes the download folder when nothing but its mark is left in it.
void drop_original_download_folder(const std::string& folder);

}  // namespace tolvek::sdl
