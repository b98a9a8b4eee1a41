// Feeds arbitrary bytes to the games folder's zip unpacking as a game's .zip,
// and traps when anything is written outside the staging folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "sdlfe/launcher_games/games_ops.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path base = fs::path(kv3fuzz::scratch_folder()) / ("fuzz_unpack_zip-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(base, ec);
    fs::create_directories(base, ec);
    const fs::path zip = base / "game.zip";
    {
        std::ofstream out(zip, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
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
    fs::remove_all(base, ec);
    return 0;
}
