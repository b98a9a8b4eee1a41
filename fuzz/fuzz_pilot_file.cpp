// Feeds arbitrary bytes to the pilot file reader; a file it takes is written
// again and read back.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/mechtables/mech_tables.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/pilot/pilot_file.h"

namespace {

// Every slot but the first is zeroed. Being static, the tables outlive each run, so the pointer
// handed to set_stock_tables stays valid.
const korv3::StockTables& tables() {
    static const korv3::StockTables t = [] {
        korv3::StockTables s{};
        s.mechs[0] = {"anvil", 1, 0, 20.0f};
        return s;
    }();
    return t;
}

// Clears the changed marks first, so no pilot is dropped from the list while still marked as
// changed.
void forget_pilots() {
    for (auto& p : korv3::pilot_list()) p->changed = false;
    korv3::pilot_list().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        const fs::path p = kv3fuzz::input_path("fuzz_pilot_file") + ".root";
        fs::create_directories(p / "pilots" / "games");
        return p;
    }();
    korv3::set_stock_tables(&tables());
    korv3::set_mount_list({});
    korv3::set_write_folder(root.string());
    korv3::install_game_paths();
    // The stem must match the name given to pilot_register below.
    static const std::string file = (root / "pilots" / "Fz.kv3").string();
    if (!kv3fuzz::write_input(file, data, size)) return 0;
    if (korv3::PilotFile* p = korv3::pilot_register("Fz")) {
        p->save();
        // Empties the list between the save and the second register, so that the pilot is read
        // back from the file just written.
        forget_pilots();
        (void)korv3::pilot_register("Fz");
    }
    // The list outlives the run; emptying it keeps one input's pilot from reaching the next.
    forget_pilots();
    return 0;
}
