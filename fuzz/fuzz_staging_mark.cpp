// Feeds arbitrary bytes to the staging mark's reader as the mark of a private
// target folder holding one old entry aside, then recovers that target: the
// old entry must never be lost.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "tolvek/staging/staging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path target =
        fs::path(kv3fuzz::scratch_folder()) / ("fuzz_staging_mark-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directories(target / ".tolvek-old", ec);
    if (!kv3fuzz::write_input((target / ".tolvek-old" / "old.dat").string(), data, 0)) return 0;
    if (!kv3fuzz::write_input((target / ".tolvek-filling.txt").string(), data, size)) return 0;
    tolvek::read_filling_phase(target);
    tolvek::recover_staging(target.string());
    // Moved back into the target, or still aside with the mark: never gone.
    const bool back = fs::exists(target / "old.dat");
    const bool aside = fs::exists(target / ".tolvek-old" / "old.dat") && tolvek::has_filling_mark(target.string());
    if (!back && !aside) __builtin_trap();
    fs::remove_all(target, ec);
    return 0;
}
