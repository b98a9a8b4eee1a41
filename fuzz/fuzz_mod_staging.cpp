// Stages fuzzed bytes picked as a mod archive and checks that nothing was
// written anywhere but the staging folder's "files" (and its marker). The
// bytes are read from memory: the pick makes no round trip through the disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/add/mod_add.h"

namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        std::error_code ec;
        fs::path p = fs::path(kv3fuzz::scratch_folder()) / ("kv3-fuzz-staging-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
        fs::create_directories(p, ec);
        kv3fuzz::remove_at_exit(p);
        return p;
    }();
    return r;
}

bool allowed(const fs::path& p, const fs::path& staging) {
    const fs::path write = root() / "write";
    if (p == write || p == write / "mod-staging") return true;
    if (staging.empty()) return false;
    if (p == staging || p == staging / "kv3-mod-staging.txt" || p == staging / "files") return true;
    const std::string files = (staging / "files").string() + "/";
    return p.string().compare(0, files.size(), files) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path pick = root() / "pick.bin";
    const korv3::MemoryArchive archive(data, size);
    korv3::StagedMod m = korv3::add_mod_from((root() / "write").string(), pick.string(), "",
                                             korv3::AddLimits{1 << 22, 512}, archive);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root(), fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!allowed(it->path(), m.staging)) std::abort();
    }
    m.drop_staging();
    fs::remove_all(root() / "write", ec);
    return 0;
}
