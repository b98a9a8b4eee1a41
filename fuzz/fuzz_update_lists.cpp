// The updater's readers of the signed catalog's update part and of a release
// home's list, and the catalog's file-name pattern for each kind of install.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/updater/releases.h"
#include "tolvek/updater/update_source.h"

// Runs the same bytes through three readers in turn and traps when a result breaks its rules. The
// catalog is read once for each value of allow_file, then the release list, then the file-name
// pattern for kinds 0 to 7.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvek::sdl;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool allow_file : {false, true}) {
        UpdateCatalog catalog;
        std::string error;
        const bool ok = read_update_catalog(text, allow_file, catalog, error);
        // The message must be empty exactly when the read succeeds; the limit on homes holds after
        // a failed read too.
        if (ok != error.empty() || catalog.homes.size() > kMaxUpdateHomes) __builtin_trap();
        if (ok && catalog.homes.empty()) __builtin_trap();
        for (std::size_t i = 0; i < catalog.homes.size(); ++i) {
            const UpdateHome& h = catalog.homes[i];
            // The address built from a home must pass under the same allow_file the catalog was
            // read with.
            if (h.key.empty() || !address_ok(home_address(h, "repo", 10), allow_file)) __builtin_trap();
            // Orders may repeat but not fall: 1, 2, 2 passes, 2, 1 traps.
            if (i > 0 && catalog.homes[i - 1].order > h.order) __builtin_trap();
        }
        if (!catalog.counts.empty() && !address_ok(catalog.counts, allow_file)) __builtin_trap();
    }
    std::vector<UpdateRelease> releases;
    std::string error;
    if (read_update_releases(text, releases, error) != error.empty()) __builtin_trap();
    for (const UpdateRelease& r : releases) {
        if (r.tag.empty()) __builtin_trap();
        for (const UpdateAsset& a : r.assets) {
            if (a.name.empty() || a.url.empty()) __builtin_trap();
        }
        (void)release_file_name("Korv3-{tag}-{version}.zip", r.tag);
    }
    for (std::int32_t kind = 0; kind <= 7; ++kind) {
        const std::string pattern = release_files(text, "kv3", kind);
        // An empty pattern is accepted; any other needs 5 to 160 bytes and no slash or "..", so it
        // can't name another folder.
        if (!pattern.empty() &&
            (pattern.size() < 5 || pattern.size() > 160 || pattern.find("..") != std::string::npos ||
             pattern.find('/') != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
