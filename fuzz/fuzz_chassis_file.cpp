// Feeds arbitrary bytes to the chassis configuration reader (as a chassis
// archive) and to the loadout importer (as a loadout file in "import").

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/mechdef/chassis_files.h"
#include "korv3/mechtables/mech_tables.h"
#include "draxel/qpaths/mounts.h"

namespace {

const korv3::StockTables& tables() {
    static const korv3::StockTables t = [] {
        korv3::StockTables s{};
        s.mechs[0] = {"anvil", 1, 0, 20.0f};
        return s;
    }();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        const fs::path p = kv3fuzz::input_path("fuzz_chassis_file") + ".root";
        fs::create_directories(p / "configs");
        fs::create_directories(p / "import");
        return p;
    }();
    korv3::set_stock_tables(&tables());
    korv3::set_mount_list({});
    korv3::set_write_folder(root.string());
    korv3::install_game_paths();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(root / "configs" / "anvil.kv3", std::ios::binary | std::ios::trunc) << bytes;
    korv3::ChassisConfigs list;
    list.mech = 0;
    (void)korv3::chassis_configs_load(list);
    std::ofstream(root / "import" / "x.k3c", std::ios::binary | std::ios::trunc) << bytes;
    (void)korv3::loadout_import();
    std::error_code ec;
    fs::remove(root / "import" / "x.k3c.done", ec);
    return 0;
}
