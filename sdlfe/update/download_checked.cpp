/*
 * Downloads a named file by trying each home's asset list in order, and accepts it only when its
 * SHA-256 matches a digest from a signed list. The release's own assets are home 0 and its mirrors
 * follow. Homes fetches and remembers each home's digest, so the loop in download_checked can
 * consult other homes without asking the network twice. A failure at one home moves on to the
 * next, while a cancel ends the loop. The release keys sit behind a mutex and are copied once per
 * download.
 */
#include "sdlfe/update/download_checked.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/os/utf8_path.h"
#include "sdlfe/update/test_doors.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/kit/signature.h"
#include "tolvek/updater/release_texts.h"

namespace fs = std::filesystem;
using upgrades::update::Asset;

namespace sdlfe {

namespace {

// Applies to each fetch separately: a home's list and its signature may take up to 60 seconds
// each.
constexpr int kSumsSeconds = 60;

std::mutex g_keys_lock;
// Unset and empty differ: unset falls through to the other key sources, while an empty list means
// that no signature can verify.
std::optional<std::vector<std::string>> g_test_keys;

void say(const std::string& text) {
    const std::string line = "kv3: launcher: " + text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// An entry without an address counts as absent, and the first match wins. The pointer refers into
// the caller's list.
const Asset* find_asset(const std::vector<Asset>& assets, std::string_view name) {
    for (const Asset& a : assets) {
        if (a.name == name && !a.url.empty()) return &a;
    }
    return nullptr;
}

// What is known of one home's digest. An empty hex means none is usable, and kind then holds the
// reason.
struct HomeSums {
    bool fetched = false;
    FetchResult::Kind kind = FetchResult::downloaded;
    std::string hex;
    std::string error;
};

// Keeps pointers into the release and a view of the label, so both must outlive this object. Index
// i means the same home in lists_ and sums_.
class Homes {
public:
    Homes(const upgrades::update::Release& release, const std::string& name, bool allow_file,
          std::string_view label)
        : name_(name), allow_file_(allow_file), label_(label) {
        lists_.push_back(&release.assets);
        for (const auto& m : release.mirrors) lists_.push_back(&m);
        // Sized once and not grown afterwards, so references handed out by sums() stay valid while
        // other homes are asked.
        sums_.resize(lists_.size());
        keys_ = release_keys();
    }

    std::size_t count() const { return lists_.size(); }
    const std::vector<Asset>& list(std::size_t i) const { return *lists_[i]; }

    // The home's sums, fetched the first time they are asked for.
    const HomeSums& sums(std::size_t i) {
        HomeSums& s = sums_[i];
        if (s.fetched) return s;
        // Set before the work starts, so a failure is remembered too and a home that did not
        // answer is not asked again.
        s.fetched = true;
        const Asset* sums_asset = find_asset(list(i), "SHA256SUMS");
        if (!sums_asset) {
            s.kind = FetchResult::no_sums;
            return s;
        }
        std::string text;
        if (!curl_fetch(sums_asset->url, kSumsSeconds, text, s.error, allow_file_)) {
            s.kind = FetchResult::sums_unreadable;
            return s;
        }
        // Differs from the old game: a home's SHA256SUMS counts only when signed with a release key.
        if (!signed_by_release_key(list(i), text, s)) return s;
        // Reached only after the signature check, so a non-empty hex always comes from a verified
        // list.
        s.hex = tolvek::sha256sums_lookup(text, name_);
        if (s.hex.empty()) s.kind = FetchResult::no_sums_line;
        return s;
    }

private:
    bool signed_by_release_key(const std::vector<Asset>& assets, const std::string& sums_text, HomeSums& s) {
        if (keys_.empty()) {
            // The cause is the same for each home, so one line per download is enough.
            if (!said_no_keys_) {
                say(std::string(label_) +
                    ": no release key is built into this program, so no SHA256SUMS is believed");
                said_no_keys_ = true;
            }
            s.kind = FetchResult::sums_unsigned;
            return false;
        }
        const Asset* sig = find_asset(assets, "SHA256SUMS.sig");
        if (!sig) {
            s.kind = FetchResult::sums_unsigned;
            return false;
        }
        std::string sig_text;
        if (!curl_fetch(sig->url, kSumsSeconds, sig_text, s.error, allow_file_, tolvek::kMaxSignatureBytes)) {
            s.kind = FetchResult::sums_unreadable;
            return false;
        }
        // These views point into keys_, which stays unchanged after construction. The signature is
        // checked against the list's text exactly as fetched, so that text must not be trimmed or
        // converted first.
        const std::vector<std::string_view> keys(keys_.begin(), keys_.end());
        if (tolvek::check_signature(sums_text, sig_text, keys).empty()) {
            s.kind = FetchResult::sums_unsigned;
            return false;
        }
        return true;
    }

    std::vector<const std::vector<Asset>*> lists_;
    std::vector<HomeSums> sums_;
    std::vector<std::string> keys_;
    std::string name_;
    bool allow_file_;
    std::string_view label_;
    bool said_no_keys_ = false;
};

void remove_quietly(const std::string& file) {
    std::error_code ec;
    fs::remove(platform::u8path(file), ec);
}

}  // namespace

std::vector<std::string> release_keys() {
    std::lock_guard<std::mutex> hold(g_keys_lock);
    if (g_test_keys) return *g_test_keys;
    // Differs from the old game: only a test build lets the environment name the release key.
    if (const char* key = launcher_test_door("KV3_RELEASE_KEY"); key && *key) return {key};
    return {tolvek::kGameSignatureKeys.begin(), tolvek::kGameSignatureKeys.end()};
}

void set_release_keys(std::vector<std::string> keys) {
    std::lock_guard<std::mutex> hold(g_keys_lock);
    g_test_keys = std::move(keys);
}

void reset_release_keys() {
    std::lock_guard<std::mutex> hold(g_keys_lock);
    g_test_keys.reset();
}

// A port stays part of the name, since the cut is at the first slash after "://". Text without
// "://" comes back whole.
std::string url_home(std::string_view address) {
    if (address.size() > 6 && address.starts_with("file://")) return "file";
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const std::string_view rest = address.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find('/')));
}

FetchResult download_checked(const upgrades::update::Release& release, const std::string& name,
                             const std::string& file, const FractionProgress& progress, bool allow_file,
                             std::string_view label) {
    Homes homes(release, name, allow_file, label);
    // The first failure, which is what the caller gets when no home delivers. Later failures are
    // only logged.
    std::optional<FetchResult> kept;
    for (std::size_t i = 0; i < homes.count(); ++i) {
        const Asset* asset = find_asset(homes.list(i), name);
        if (!asset) continue;
        FetchResult attempt;
        // Captures attempt by reference, so its kind and texts must be filled in before report is
        // called.
        auto report = [&](const std::string& text) {
            say(std::string(label) + ": " + name + " from " + url_home(asset->url) + ": " + text +
                (i + 1 < homes.count() ? "; trying the next home" : ""));
            if (!kept) kept = attempt;
        };
        std::string expected = homes.sums(i).hex;
        if (expected.empty()) {
            attempt.kind = homes.sums(i).kind;
            attempt.error = homes.sums(i).error;
            std::string candidate;
            bool disagree = false;
            // Every other home is asked, later ones included. With digests "aa", "bb", "aa" the
            // second sets disagree, and it stays set although the third differs only from "bb". A
            // single other home with a digest is enough.
            for (std::size_t j = 0; j < homes.count(); ++j) {
                if (j == i) continue;
                const std::string& hex = homes.sums(j).hex;
                if (hex.empty()) continue;
                if (!candidate.empty() && hex != candidate) disagree = true;
                candidate = hex;
            }
            if (candidate.empty()) {
                report("no SHA256SUMS line for it");
                continue;
            }
            if (disagree) {
                report("the other homes' SHA256SUMS disagree");
                continue;
            }
            expected = candidate;
        }
        std::string error;
        bool was_cancelled = false;
        if (!curl_download_file(asset->url, file, asset->size, progress, error, was_cancelled, allow_file)) {
            // A cancel is the user's or the closing launcher's wish, so it returns at once without
            // trying another home or reporting a failure.
            if (was_cancelled) {
                FetchResult result;
                result.kind = FetchResult::cancelled;
                return result;
            }
            // Starts afresh, so that no reason left from the digest lookup mixes with the
            // download's failure.
            attempt = FetchResult{};
            attempt.kind = FetchResult::download_failed;
            attempt.error = error;
            report("the download stopped: " + error);
            continue;
        }
        const std::string actual = tolvek::sha256_file(platform::u8path(file));
        // A plain text comparison, so both digests must be in the same letter case. expected is
        // never empty here.
        if (actual != expected) {
            remove_quietly(file);
            attempt = FetchResult{};
            attempt.kind = FetchResult::mismatch;
            attempt.expected = expected;
            attempt.actual = actual;
            report("it is " + actual + ", SHA256SUMS says " + expected);
            continue;
        }
        if (i != 0) say(std::string(label) + ": " + name + " downloaded from " + url_home(asset->url));
        FetchResult result;
        result.kind = FetchResult::downloaded;
        result.digest = actual;
        return result;
    }
    // Also reached when no home lists the name; the result is then the default, download_failed
    // with an empty error.
    remove_quietly(file);
    if (kept) return *kept;
    return FetchResult{};
}

}  // namespace sdlfe
