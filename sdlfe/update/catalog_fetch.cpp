/*
 * Chooses the games catalog the launcher runs with and keeps a cached copy fresh for a later
 * start. load_games_catalog checks the cached games.json again and, when its revision is higher
 * than the built-in one's, merges the two and offers the result for adoption. catalog_thread runs
 * fetch_games_catalog, which keeps the answer with the highest revision and writes it after its
 * art. The two sides meet only in the cache folder, so a background fetch does not change the
 * games of the current run.
 */
#include "sdlfe/update/catalog_fetch.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/update/curl.h"
#include "sdlfe/update/homes.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/kit/signature.h"
#include "upgrades/update/run_games.h"

namespace fs = std::filesystem;
using upgrades::update::CheckedCatalog;
using upgrades::update::GamesCatalog;

namespace sdlfe {

namespace {

// Limit for one address, not for the whole round: curl_fetch gives curl these 15 seconds and kills
// it after 20, so two silent addresses can take about 40.
constexpr int kFetchSeconds = 15;

// Adds no space after "catalog", so a text brings its own start, such as ": " or " at ". The flush
// shows the line at once even when the output is a pipe.
void say(const std::string& text) {
    std::string line = "kv3: launcher: catalog" + text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// Compares the eight bytes of the PNG signature and wants at least one byte behind them; the
// picture itself is not decoded.
bool is_picture(const std::string& bytes) {
    static constexpr char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    return bytes.size() >= 9 && bytes.compare(0, 8, kSignature, 8) == 0;
}

// The cached games.json, read no further than a catalog may be long; empty
// when it is missing or unreadable, and, with a line, when it is larger.
std::string read_cached_catalog(const fs::path& path) {
    std::string text;
    switch (platform::read_regular_file(platform::u8text(path), text, upgrades::update::kMaxCatalogBytes)) {
        case platform::ReadWhole::ok:
            return text;
        case platform::ReadWhole::too_large:
            say(": the cache: not used: the catalog: larger than 1 MiB");
            return {};
        case platform::ReadWhole::missing:
        case platform::ReadWhole::failed:
            break;
    }
    return {};
}

bool entry_exists(const std::string& folder, const std::string& name) {
    if (folder.empty()) return false;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is missing still counts as
    // present. A failed look counts as absent.
    return fs::exists(fs::symlink_status(platform::u8path(folder) / platform::u8path(name), ec));
}

}  // namespace

std::string catalog_cache_folder(const CatalogJob& job) {
    if (job.write_folder.empty()) return {};
    return tolvek::path_text_or(platform::u8path(job.write_folder) / "catalog", "");
}

std::vector<std::string> split_catalog_override(std::string_view value) {
    const std::size_t bar = value.find('|');
    if (bar == std::string_view::npos) return {std::string(value)};
    // Only the first bar splits: "a|b|c" gives "a" and "b|c", and "a|" gives "a" and an empty
    // second address.
    return {std::string(value.substr(0, bar)), std::string(value.substr(bar + 1))};
}

std::vector<std::string> games_catalog_addresses() {
    if (const char* value = launcher_test_door("KV3_CATALOG_URL")) return split_catalog_override(value);
    const std::string repo = std::string(homes::kOwner) + "/" + std::string(homes::kCatalogRepo);
    return {std::string(homes::kSecondBase) + "/" + repo + "/raw/branch/main/catalog/games.json",
            std::string(homes::kRawBase) + "/" + repo + "/main/catalog/games.json"};
}

const std::vector<std::string>& builtin_catalog_addresses() {
    static const std::vector<std::string> addresses = {
        std::string(homes::kWebSite) + "/launcher/catalog.json",
        // Differs from the old game: the second address names the signed catalog.json, not games.json.
        std::string(homes::kRawBase) + "/" + std::string(homes::kOwner) + "/" +
            std::string(homes::kCatalogRepo) + "/main/catalog/catalog.json",
    };
    return addresses;
}

const std::vector<std::string>& builtin_catalog_keys() {
    static const std::vector<std::string> keys(tolvek::kGameSignatureKeys.begin(),
                                               tolvek::kGameSignatureKeys.end());
    return keys;
}

bool check_fetched_catalog(std::string_view text, std::string_view launcher_version, std::string_view source,
                           CheckedCatalog& catalog) {
    std::vector<std::string> problems;
    std::string error;
    if (!upgrades::update::check_catalog_names(text, launcher_version, catalog, problems, error)) {
        say(": " + std::string(source) + ": not used: " + error);
        return false;
    }
    for (const std::string& p : problems) say(": " + std::string(source) + ": left out: " + p);
    return true;
}

void fetch_catalog_art(const GamesCatalog& catalog, const std::string& address,
                       const std::string& cache_folder, const std::string& assets_folder, bool allow_file) {
    // The last part of the address is swapped: ".../catalog/games.json" gives ".../catalog/art/".
    // An address with no slash has no folder, so no art is asked for.
    const std::size_t slash = address.rfind('/');
    if (slash == std::string::npos) return;
    const std::string base = address.substr(0, slash + 1) + "art/";
    for (const upgrades::update::CatalogGame& game : catalog.games) {
        for (const std::string* name : {&game.badge, &game.heading_badge, &game.card}) {
            if (name->empty()) continue;
            // A name already present in either folder is not fetched again, so a changed picture
            // needs a new name to reach a launcher that has the old one.
            if (entry_exists(assets_folder, *name) || entry_exists(cache_folder, *name)) continue;
            std::string answer, error;
            // Differs from the old game: art answers are bounded, so a server cannot fill the memory.
            const bool fetched =
                curl_fetch(base + *name, kFetchSeconds, answer, error, allow_file, kMaxArtBytes);
            if (!fetched || !is_picture(answer)) {
                say(": art " + *name + " not fetched: " + (fetched ? std::string("not a PNG") : error));
                continue;
            }
            // Only bytes with the PNG signature get this far, because entry_exists would take any
            // file under this name for the finished picture from then on.
            platform::replace_file(platform::u8path(cache_folder) / platform::u8path(*name), answer, ".part");
        }
    }
}

bool fetch_games_catalog(const CatalogJob& job, bool allow_file) {
    if (job.write_folder.empty()) return false;
    struct Best {
        CheckedCatalog catalog;
        std::string text;
        std::string address;
    };
    std::unique_ptr<Best> best;
    for (const std::string& address : games_catalog_addresses()) {
        std::string answer, error;
        // A catalog larger than a catalog may be is refused by its size, not read.
        if (!curl_fetch(address, kFetchSeconds, answer, error, allow_file,
                        upgrades::update::kMaxCatalogBytes)) {
            say(" at " + address + ": " + error);
            continue;
        }
        say(" at " + address + ": answered");
        CheckedCatalog checked;
        if (!check_fetched_catalog(answer, job.launcher_version, address, checked)) continue;
        // The comparison is strict, so the earlier address wins a tie: revisions 7 and 7 keep the
        // first answer, 7 and 9 take the second. The address is kept because the art is fetched
        // beside it.
        if (!best || checked.catalog().revision > best->catalog.catalog().revision)
            best = std::make_unique<Best>(Best{std::move(checked), std::move(answer), address});
    }
    if (!best) return false;

    const fs::path cache(platform::u8path(catalog_cache_folder(job)));
    std::error_code ec;
    fs::create_directories(cache, ec);
    const std::string cached = read_cached_catalog(cache / "games.json");
    if (!cached.empty()) {
        CheckedCatalog old;
        std::vector<std::string> problems;
        std::string error;
        // The cached text is checked again with this launcher's version; one that fails does not
        // count, and the new answer replaces it whatever its revision.
        if (upgrades::update::check_catalog_names(cached, job.launcher_version, old, problems, error) &&
            old.catalog().revision >= best->catalog.catalog().revision) {
            say(": revision " + std::to_string(best->catalog.catalog().revision) + ", the cache's is " +
                std::to_string(old.catalog().revision) + ": kept");
            // The cached catalog stays, but its art may be incomplete from an earlier run, so the
            // gaps are filled from the address that just answered.
            fetch_catalog_art(old.catalog(), best->address, platform::u8text(cache), job.assets_folder,
                              allow_file);
            return false;
        }
    }
    // Art goes first and games.json last, so a run cut short in between leaves the old catalog in
    // place rather than a new one whose art was not tried yet.
    fetch_catalog_art(best->catalog.catalog(), best->address, platform::u8text(cache), job.assets_folder,
                      allow_file);
    if (!platform::replace_file(cache / "games.json", best->text, ".part")) return false;
    say(": revision " + std::to_string(best->catalog.catalog().revision) + " cached");
    return true;
}

void load_games_catalog(const CatalogJob& job, bool check_run) {
    if (check_run) {
        // A check run fetches in the foreground, and only from the test override, so that the
        // cache read below can already hold the answer.
        if (launcher_test_door("KV3_CATALOG_URL")) {
            fetch_games_catalog(job, true);
        } else {
            say(": not asked in a check run");
        }
    }
    const CheckedCatalog& builtin = upgrades::update::builtin_games_catalog();
    const std::string builtin_line =
        ": the built-in one (revision " + std::to_string(builtin.catalog().revision) + ")";
    const std::string text =
        job.write_folder.empty()
            ? std::string()
            : read_cached_catalog(platform::u8path(catalog_cache_folder(job)) / "games.json");
    if (text.empty()) {
        say(builtin_line);
        return;
    }
    CheckedCatalog cached;
    if (!check_fetched_catalog(text, job.launcher_version, "the cache", cached)) {
        say(builtin_line);
        return;
    }
    const std::int32_t revision = cached.catalog().revision;
    // Equal is not enough: with revision 12 built in, a cached 12 is ignored and a cached 13 is
    // merged.
    if (revision <= builtin.catalog().revision) {
        say(": the cache's revision " + std::to_string(revision) + " is not newer than the built-in " +
            std::to_string(builtin.catalog().revision) + ": the built-in one");
        return;
    }
    std::vector<std::string> problems;
    const CheckedCatalog merged = upgrades::update::merge_catalogs(builtin, cached, &problems);
    for (const std::string& p : problems) say(": the cache: left out: " + p);
    if (upgrades::update::adopt_catalog(merged)) {
        say(": revision " + std::to_string(revision) + ", fetched (" +
            std::to_string(upgrades::update::run_game_count()) + " games)");
    } else {
        say(": the built-in one (the games were looked up already)");
    }
}

int catalog_thread(void* data) {
    // Owns the job from here, so it is freed on return; a null job does nothing. File addresses
    // are allowed only while the test override is set.
    std::unique_ptr<CatalogJob> job(static_cast<CatalogJob*>(data));
    if (job) fetch_games_catalog(*job, launcher_test_door("KV3_CATALOG_URL") != nullptr);
    return 0;
}

}  // namespace sdlfe
