// Any bytes as a game's download picked to install: whatever the names inside,
// nothing is written outside the games folder, and the games folder ends with
// no staging folder and, unless the one game installed, nothing but its index.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "sdlfe/launcher_games/game_installs.h"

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
    // One work folder for the whole run: the picked file and the games folder in it.
    static const fs::path work = [] {
        const fs::path w = kv3fuzz::input_path("fuzz_install_file") + ".dir";
        std::error_code ec;
        fs::remove_all(w, ec);
        fs::create_directories(w, ec);
        static std::string removed_at_exit;
        removed_at_exit = w.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(removed_at_exit, ignored);
        });
        return w;
    }();
    std::error_code ec;
    const fs::path games = work / "games";
    fs::remove_all(games, ec);
    const std::string path = (work / "pick.zip").string();
    if (!kv3fuzz::write_input(path, data, size)) return 0;

    const sdlfe::games::Done done = sdlfe::games::install_file(games.string(), path, "", {});
    // Only the picked file and the games folder stand in the work folder.
    if (entries_in(work) != 2) __builtin_trap();
    if (fs::exists(games / ".incoming", ec)) __builtin_trap();
    if (!done.ok && entries_in(games) != 1) __builtin_trap();
    if (done.ok && done.program_path.empty()) __builtin_trap();
    return 0;
}
