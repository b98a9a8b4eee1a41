// Feeds arbitrary bytes to the games folder's zip unpacking as a game's .zip,
// and traps when anything is written outside the staging folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "sdlfe/launcher_games/games_ops.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One base folder for the run; each input writes the zip over the last one
    // and removes the games folder it unpacked into.
    static const fs::path base = [] {
        const fs::path b = fs::path(kv3fuzz::scratch_folder()) / ("fuzz_unpack_zip-" + std::to_string(getpid()));
        std::error_code ec;
        fs::remove_all(b, ec);
        fs::create_directories(b, ec);
        static std::string removed_at_exit;
        removed_at_exit = b.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed_at_exit, ignored);
        });
        return b;
    }();
    std::error_code ec;
    const fs::path zip = base / "game.zip";
    if (!kv3fuzz::write_input(zip.string(), data, size)) return 0;
    const fs::path staging = base / "games" / ".incoming";
    std::string reason;
    sdlfe::games::UnpackLimits limits;
    limits.max_entries = 2000;
    (void)sdlfe::games::unpack_zip(zip.string(), staging.string(), nullptr, reason, limits);
    // Only the zip and the games folder with its staging folder may stand in the base.
    for (const auto& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        if (name != "game.zip" && name != "games") __builtin_trap();
    }
    for (const auto& e : fs::directory_iterator(base / "games", ec)) {
        if (e.path().filename() != ".incoming") __builtin_trap();
    }
    fs::remove_all(base / "games", ec);
    return 0;
}
