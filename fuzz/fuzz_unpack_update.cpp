// Unpacking an update over any archive bytes: whatever the archive says,
// nothing is written outside the target folder and no link is made in it.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/fuzz_input.h"
#include "tolvek/updater/unpack_update.h"

namespace fs = std::filesystem;

// Each input starts from an emptied sandbox folder, named by process id so that parallel runs keep
// apart. The bytes become in.tar, unpack_update gets box/K.new as its target, and a walk over the
// whole sandbox then traps on stray paths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path sandbox =
        fs::path(kv3fuzz::scratch_folder()) / ("kv3-fuzz-unpack-" + std::to_string(::getpid()));
    static const bool removed_at_exit = (kv3fuzz::remove_at_exit(sandbox), true);
    (void)removed_at_exit;
    std::error_code ec;
    fs::remove_all(sandbox, ec);
    fs::create_directories(sandbox / "box", ec);
    const fs::path archive = sandbox / "in.tar";
    if (std::FILE* f = std::fopen(archive.string().c_str(), "wb")) {
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    // Two levels down, so an entry climbing out by "../" or "../../" still lands in the sandbox,
    // where the walk sees it.
    const fs::path target = sandbox / "box" / "K.new";
    std::string error;
    const bool ok = tolvek::sdl::unpack_update(archive.string(), target.string(), error);
    if (!ok && error.empty()) __builtin_trap();
    // symlink_status doesn't follow links, so even a dangling link left here after a failure
    // traps.
    if (!ok && fs::exists(fs::symlink_status(target, ec))) __builtin_trap();
    for (fs::recursive_directory_iterator it(sandbox, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(sandbox);
        if (rel == "in.tar" || rel == "box") continue;
        const std::string text = rel.generic_string();
        if (!text.starts_with("box/K.new")) __builtin_trap();
        // The slash matters: box/K.new2/a passes the prefix test above but traps here.
        if (text != "box/K.new" && !text.starts_with("box/K.new/")) __builtin_trap();
        if (fs::is_symlink(it->symlink_status(ec))) __builtin_trap();
    }
    fs::remove_all(sandbox, ec);
    return 0;
}
