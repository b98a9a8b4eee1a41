// Compares fuzzed bytes, picked as a mod's installer, with a small install and
// checks that nothing was written outside the write folder's staging folder:
// the install and the pick's folder stay as they were, and whatever the
// verdict, once it is discarded no staging folder is left.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/add/import_staging.h"
#include "korv3/mods/add/install_compare.h"

namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        std::error_code ec;
        fs::path p = fs::path(kv3fuzz::scratch_folder()) /
                     ("kv3-fuzz-installer-compare-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
        fs::create_directories(p / "game" / "qbd" / "c1", ec);
        std::ofstream(p / "game" / "korv3.exe") << "MZ";
        std::ofstream(p / "game" / "qbd" / "reader.qbd") << "reader";
        std::ofstream(p / "game" / "qbd" / "c1" / "readerm3.qbd") << "mission";
        kv3fuzz::remove_at_exit(p);
        return p;
    }();
    return r;
}

std::size_t count_entries(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path pick = root() / "pick" / "setup.exe";
    const fs::path write = root() / "write";
    std::error_code ec;
    fs::create_directories(pick.parent_path(), ec);
    kv3fuzz::write_input(pick.string(), data, size);
    korv3::InstallCompare v = korv3::compare_installer_with_install(write.string(), pick.string(),
                                                                    (root() / "game").string(), {}, {});
    if (!v.mod_folder.empty() && v.mod_folder.rfind(v.staging_folder + "/", 0) != 0) __builtin_trap();
    korv3::discard_import_staging(v);
    for (fs::directory_iterator it(root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name != "pick" && name != "write" && name != "game") __builtin_trap();
    }
    if (count_entries(root() / "pick") != 1 || count_entries(root() / "game") != 5) __builtin_trap();
    if (fs::exists(write / "mod-import", ec)) __builtin_trap();
    fs::remove_all(write, ec);
    return 0;
}
