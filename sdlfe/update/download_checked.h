#pragma once
// A release file downloaded from whichever of the release's homes delivers it,
// kept only when its SHA-256 equals the digest a signed SHA256SUMS gives its
// name: the same home's, or, when that has no usable line, the one all the
// other homes agree on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdlfe/update/curl.h"
#include "upgrades/update/releases.h"

namespace sdlfe {

struct FetchResult {
    enum Kind : std::int32_t {
        downloaded = 0,
        cancelled = 1,
        no_sums = 2,
        sums_unreadable = 3,
        no_sums_line = 4,
        download_failed = 5,
        mismatch = 6,
        // The home's SHA256SUMS has no signature that verifies with a release key.
        sums_unsigned = 7,
    };
    Kind kind = download_failed;
    std::string digest;    // with downloaded
    std::string error;     // with sums_unreadable and download_failed
    std::string expected;  // with mismatch
    std::string actual;    // with mismatch
};

// The public keys (64 hex digits each) a SHA256SUMS.sig must verify with: the
// game's built-in keys unless a test set others.
std::vector<std::string> release_keys();
// Test seam: replaces the keys (an empty list included) until reset.
void set_release_keys(std::vector<std::string> keys);
void reset_release_keys();

// Downloads the asset `name` of the release into `file`, home by home.
FetchResult download_checked(const upgrades::update::Release& release, const std::string& name,
                             const std::string& file, const FractionProgress& progress, bool allow_file,
                             std::string_view label);

// How log lines name a home: "file" for a file address, else the host.
std::string url_home(std::string_view address);

}  // namespace sdlfe
