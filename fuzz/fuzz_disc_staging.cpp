// Stages arbitrary archive bytes as an installed copy and as a disc image with
// tracks inside an archive: whatever the names inside, nothing is written
// outside the staging and target folders, and a failure leaves neither.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/setup/disc_staging.h"

namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One work folder for the whole run; only what a stage leaves in it is removed.
    static const fs::path work = [] {
        const fs::path w = kv3fuzz::input_path("fuzz_disc_staging") + ".dir";
        std::error_code ec;
        fs::remove_all(w, ec);
        fs::create_directories(w / "inner", ec);
        static std::string removed_at_exit;
        removed_at_exit = w.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed_at_exit, ignored);
        });
        return w;
    }();
    std::error_code ec;
    const std::string path = (work / "source.zip").string();
    if (!kv3fuzz::write_input(path, data, size)) return 0;

    for (int kind : {1, 2}) {
        korv3::source::Found found;
        found.kind = kind;
        found.path = path;
        if (kind == 2) {
            found.layers = {{0, "a.zip", 16}, {1, "disc.iso", 16}};
            found.track_names = {"t2.bin", "../t3.bin"};
            found.track_numbers = {2, 3};
            found.track_skips = {0, 7};
        } else {
            found.prefix = size > 0 && (data[0] & 1) ? "Game/" : "";
        }
        // The stage and the target lie one level down, so an escape would show beside them.
        const std::string staging = (work / "inner/staging").string();
        const std::string target = kind == 1 ? (work / "inner/target").string() : std::string();
        const korv3::StagedDisc r = korv3::stage_or_discard(found, staging, target, {});
        // The work folder is listed only when it changed; the inner one once a stage.
        if (kv3fuzz::folder_holds_only(work, {"source.zip", "inner"}) != 2) __builtin_trap();
        const std::size_t inner = entries_in(work / "inner");
        if (inner > 2) __builtin_trap();
        if (!r.ok && (fs::exists(staging, ec) || (!target.empty() && fs::exists(target, ec))))
            __builtin_trap();
        if (r.ok != (r.code == 0)) __builtin_trap();
        if (inner != 0) {
            fs::remove_all(work / "inner", ec);
            fs::create_directories(work / "inner", ec);
        }
    }
    return 0;
}
