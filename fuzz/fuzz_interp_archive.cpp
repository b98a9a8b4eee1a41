// Any bytes as the compiled script archive "interp.qbd": opened from a private
// folder mounted as the game's data, then every script it names is run (with
// an empty engine table, so commands only count their skipped calls and touch
// nothing on disk).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "fuzz/fuzz_input.h"
#include "draxel/qpaths/mounts.h"

namespace {

const std::string& folder() {
    static const std::string path = [] {
        const std::string archive = kv3fuzz::input_path("fuzz_interp_archive");
        const std::string dir = archive + ".d";
        std::filesystem::create_directories(dir);
        korv3::Mounts m;
        m.folders = {dir};
        m.confined = true;
        korv3::set_mount_list(m);
        qint::engine() = qint::EngineApi{};
        qint::interp_globals().compiled_scripts = 1;
        static std::string removed;
        removed = dir;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return dir;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = folder() + "/interp.qbd";
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    qint::Interp interp;
    qint::interp_init(interp, "interp.qbd", ".;qbd");
    if (qint::open_archive(interp)) {
        std::vector<std::string> names;
        for (const qint::ArchiveEntry& e : interp.archive_entries) {
            names.emplace_back(e.name);
            if (names.size() == 64) break;
        }
        for (const std::string& name : names) qint::run_script(interp, name.c_str());
    }
    qint::skipped_calls().clear();
    return 0;
}
