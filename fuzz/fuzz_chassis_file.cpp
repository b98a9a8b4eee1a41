// Feeds arbitrary bytes to the chassis configuration reader (as a chassis
// archive) and to the loadout reader (as a loadout file in "import"). Both
// read the input where it lies: the chassis file is opened through a
// game-file opener that answers its path from memory (every other path goes
// to the game paths' own), and the loadout through the loadout reader's
// stream entry, so no input is written to the disk and read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechtables/mech_tables.h"

namespace {

const korv3::StockTables& tables() {
    static const korv3::StockTables t = [] {
        korv3::StockTables s{};
        s.mechs[0] = {"anvil", 1, 0, 20.0f};
        return s;
    }();
    return t;
}

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

// The input as a read-only stream; null for an empty input (no stream stands
// on an empty buffer), which reads as a missing file.
std::FILE* input_stream() {
    if (g_size == 0) return nullptr;
    return fmemopen(const_cast<std::uint8_t*>(g_data), g_size, "rb");
}

std::FILE* memory_opener(const char* path, const char* mode) {
    static const std::string chassis = korv3::chassis_file_path(0);
    if (path != nullptr && chassis == path && mode != nullptr && std::strcmp(mode, "rb") == 0)
        return input_stream();
    return korv3::open_game_file(path, mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        const fs::path p = kv3fuzz::input_path("fuzz_chassis_file") + ".root";
        fs::create_directories(p);
        return p;
    }();
    g_data = data;
    g_size = size;
    korv3::set_stock_tables(&tables());
    korv3::set_mount_list({});
    korv3::set_write_folder(root.string());
    korv3::install_game_paths();
    qutl::set_game_file_opener(&memory_opener);
    korv3::ChassisConfigs list;
    list.mech = 0;
    (void)korv3::chassis_configs_load(list);
    if (std::FILE* loadout = input_stream()) {
        (void)korv3::loadout_read(loadout, "import\\x.k3c");
        std::fclose(loadout);
    }
    return 0;
}
