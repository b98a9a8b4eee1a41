// Feeds arbitrary bytes to the stock table's builder as the install's reader
// archive, with the fixes switch on (the guarded reader) and off; a table it
// calls complete is installed and its keys looked up, then the empty table
// is put back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mech_tables.h"
#include "upgrades/switches/switches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_stock_tables");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    for (const std::uint8_t fixes : {1, 0}) {
        korv3::switches().fixes = fixes;
        korv3::InstallStockTables out;
        const bool complete = korv3::stock_tables_from_archive(path.c_str(), out);
        // Complete exactly when nothing is missing, and a missing part is named.
        if (complete != out.missing.empty()) std::abort();
        if (!complete && korv3::join_missing(out.missing).empty()) std::abort();
        if (!complete) continue;
        korv3::set_stock_tables(&out.tables);
        if (!korv3::stock_tables_installed()) std::abort();
        for (std::int32_t m = 0; m < korv3::kStockMechs; ++m) {
            const char* key = out.tables.mechs[m].key;
            if (key && korv3::mech_index(key) > m) std::abort();
        }
        for (const char* w : out.tables.weapons)
            if (w) (void)korv3::weapon_index(w);
        for (const char* e : out.tables.equipment)
            if (e && korv3::equipment_index(e) < 0) std::abort();
        korv3::set_stock_tables(nullptr);
    }
    korv3::switches().fixes = 1;
    return 0;
}
