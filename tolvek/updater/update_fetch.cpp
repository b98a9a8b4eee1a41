/*
 * Asks the release homes for a newer version and downloads the chosen one with its checksums
 * verified. check_update claims the work folder, fetches the catalog, collects one answer per home
 * and leaves the decision to judge_update. The files in that result are what download_update then
 * tries in order until one copy passes every test. Both keep their temporary files in a work
 * folder and remove the lists and checksums after use, so only a verified archive is meant to
 * remain.
 */
#include "tolvek/updater/update_fetch.h"

#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/utf8_path.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/download/curl_download.h"
#include "tolvek/download/setup_catalog.h"
#include "tolvek/files/kit_paths.h"
#include "tolvek/files/safe_relative.h"
#include "tolvek/kit/settings.h"
#include "tolvek/kit/signature.h"
#include "tolvek/updater/release_texts.h"
#include "tolvek/updater/work_folder.h"

namespace tolvek::sdl {

namespace {

namespace fs = std::filesystem;

// For cleanup only: a missing file or a failed removal must not change the result already reached.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// A name that stays one file inside the work folder and is not one of the
// checksum files beside it.
bool plain_file_name(const std::string& name) {
    // The checksum names are barred because the archive would share their paths, and
    // download_update removes those paths even after a copy has passed.
    return is_safe_relative(name) && name.find('/') == std::string::npos && name != "SHA256SUMS" &&
           name != "SHA256SUMS.sig";
}

}  // namespace

// A check that stops early keeps verdict 0. `counts` is emptied first and filled once the catalog
// has been read, so it can hold a value even when no home answers.
UpdateCheck check_update(const UpdateSource& source, std::string& counts, const KeepGoing& keep_going) {
    counts.clear();
    if (source.identity.repo.empty() || source.catalogs.empty() || source.keys.empty()) {
        UpdateCheck check;
        check.message = std::string(kNoUpdateSource);
        return check;
    }
    std::string error;
    const std::string folder = update_download_mark(source.work_base, source, error);
    if (folder.empty()) return no_check(error);

    // The fraction is ignored; this only passes the caller's wish to stop into the downloads.
    // Without a keep_going function nothing stops them.
    const FractionProgress progress = [&keep_going](double) { return keep_going ? keep_going() : true; };
    std::string catalog_text;
    if (!fetch_setup_catalog(source.catalogs, source.keys, folder, source.allow_file, progress, catalog_text,
                             error, nullptr))
        return no_check(error);
    UpdateCatalog catalog;
    if (!read_update_catalog(catalog_text, source.allow_file, catalog, error)) return no_check(error);
    counts = catalog.counts;

    const SetupSettings settings = setup_settings();
    std::vector<HomeAnswer> answers;
    for (const UpdateHome& home : catalog.homes) {
        // Stopping does not discard the homes already asked: their answers are still judged.
        if (keep_going && !keep_going()) break;
        HomeAnswer answer{home.key, {}, {}};
        const fs::path list = platform::u8path(folder) / platform::u8path("releases-" + home.key + ".json");
        const std::string address = home_address(home, source.identity.repo, settings.releases_count);
        bool canceled = false;
        // On failure the text stays empty, which judge_update takes as no answer, using `error` as
        // the reason. One readable list is enough for a decision; the first failure is shown only
        // when no list could be read.
        if (curl_download(address, list.string(), 0, settings.releases_seconds, source.allow_file, progress,
                          answer.error, canceled, true))
            answer.text = read_file_text(list);
        remove_quietly(list);
        answers.push_back(std::move(answer));
        if (canceled) break;
    }
    UpdateIdentity identity = source.identity;
    std::string pattern = release_files(catalog_text, identity.game, identity.install_kind);
    // The catalog's pattern wins over the one in the source, which stays in force when the catalog
    // gives none. judge_update builds the expected archive name from it.
    if (!pattern.empty()) identity.file_pattern = std::move(pattern);
    return judge_update(identity, answers);
}

bool download_update(const UpdateSource& source, const UpdateCheck& check, const std::string& folder,
                     const ProgressFunction& progress, std::string& archive, bool& github, std::string& error,
                     bool& canceled) {
    archive.clear();
    github = false;
    canceled = false;
    error.clear();
    const SetupSettings settings = setup_settings();
    const std::vector<std::string_view> keys(source.keys.begin(), source.keys.end());
    const fs::path sums_path = platform::u8path(folder) / "SHA256SUMS";
    const fs::path sig_path = platform::u8path(folder) / "SHA256SUMS.sig";
    std::string reasons;
    for (const UpdateFile& copy : check.files) {
        // Also used for the two checksum files, so the player sees the archive's name throughout
        // the copy.
        const FractionProgress adapter = [&](double fraction) {
            return progress ? progress(Progress{"Downloading the update", fraction, copy.file.name, {}})
                            : true;
        };
        std::string reason;
        bool stopped = false;
        // Differs from the old game: the archive's name comes from an unsigned list, so it must stay one
        // plain file inside the work folder before anything is written under it.
        const bool name_ok = plain_file_name(copy.file.name);
        // The "-" only fills the path for a refused name: `passed` returns before using it, and
        // the cleanup below skips it.
        const fs::path file_path =
            platform::u8path(folder) / platform::u8path(name_ok ? copy.file.name : std::string("-"));
        // Runs the tests for one copy and leaves the cause in `reason`. The order matters: the
        // signature vouches for the checksums, and the checksums vouch for the archive, which is
        // fetched last so that a copy with a bad signature costs only two downloads.
        const auto passed = [&]() -> bool {
            if (!name_ok) {
                reason = "its file name is not a plain file name";
                return false;
            }
            std::string why;
            if (!curl_download(copy.sums.url, sums_path.string(), 0, settings.sums_seconds, source.allow_file,
                               adapter, why, stopped, true)) {
                reason = "no checksums (" + why + ")";
                return false;
            }
            if (!curl_download(copy.sums_sig.url, sig_path.string(), 0, settings.sums_seconds,
                               source.allow_file, adapter, why, stopped, true)) {
                reason = "no checksums' signature (" + why + ")";
                return false;
            }
            // The signature is checked over the same bytes in memory that the lookup reads later,
            // not over a second reading of the file.
            const std::string sums = read_file_text(sums_path);
            const std::string signature = read_file_text(sig_path);
            if (check_signature(sums, signature, std::span<const std::string_view>(keys)).empty()) {
                reason = "its checksums' signature does not check against the game's keys";
                return false;
            }
            const std::string digest = tolvek::sha256sums_lookup(sums, copy.file.name);
            if (digest.empty()) {
                reason = "its checksums do not list " + copy.file.name;
                return false;
            }
            if (!curl_download(copy.file.url, file_path.string(), copy.file.size, 0, source.allow_file,
                               adapter, reason, stopped, false))
                return false;
            // A listed size of 0 skips this test and leaves the decision to the digest. Otherwise
            // any difference fails, before the whole file is hashed: 900 bytes of a listed 1000
            // are refused here.
            if (copy.file.size != 0) {
                std::error_code ec;
                const std::uintmax_t size = fs::file_size(file_path, ec);
                if (ec || size != copy.file.size) {
                    reason = "it came short";
                    return false;
                }
            }
            // `digest` is known not to be empty here, so an empty answer could not match it.
            if (sha256_file(file_path) != digest) {
                reason = "it does not match its checksum";
                return false;
            }
            return true;
        };
        const bool ok = passed();
        // Removed whether or not the copy passed, so the next copy does not meet this one's
        // checksums.
        remove_quietly(sums_path);
        remove_quietly(sig_path);
        if (ok) {
            // The archive stays in the work folder, and from here on it is the caller's to use and
            // remove.
            archive = file_path.string();
            github = copy.from_github();
            return true;
        }
        if (name_ok) remove_quietly(file_path);
        // A cancel ends the whole download instead of moving on to the next copy, and replaces the
        // reasons gathered so far.
        if (stopped) {
            canceled = true;
            error = "The download was canceled.";
            return false;
        }
        // Gathers one reason per failed copy, such as "github: it came short; gh: it does not
        // match its checksum".
        if (!reasons.empty()) reasons += "; ";
        reasons += copy.home + ": " + reason;
    }
    // No reasons means the loop had no copy to try, as when judge_update found a newer release
    // without signed checksums.
    error = reasons.empty() ? "no signed copy of the update to download" : reasons;
    return false;
}

}  // namespace tolvek::sdl
