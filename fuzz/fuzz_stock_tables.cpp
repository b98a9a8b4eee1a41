// Feeds arbitrary bytes to the stock table's builder as the install's reader
// archive, with the fixes switch on (the guarded reader) and off, and with
// and without a message library whose ids are stock weapons' texts (the
// weapons' MILITARY_NAME and NAME reads); the loadouts are weighed for the
// tonnages. A table it calls complete is checked (whole tonnages in steps of
// 5, every weapon key once), installed and its keys looked up, then the
// empty table is put back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "draxel/qloc/text_table.h"
#include "draxel/switches/switches.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mechtables/install_tables.h"
#include "korv3/mechtables/mech_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_stock_tables");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    static const qloc::TextTable texts = [] {
        qloc::TextTable t;
        // The message names of the seeds the tests write (stock weapons' texts and one
        // equipment's), and MSG_W0 ... for every stock weapon text.
        t.ids = {{"MSG_ZAP", 733}, {"MSG_PEW", 230}, {"MSG_PC", 765}, {"MSG_ARMOUR", 455}, {"MSG_LRM", 744}};
        for (std::int32_t id = 727; id <= 765; ++id) t.ids["MSG_W" + std::to_string(id - 727)] = id;
        return t;
    }();
    for (const std::uint8_t fixes : {1, 0}) {
        korv3::switches().fixes = fixes;
        korv3::InstallStockTables out;
        const bool complete = korv3::stock_tables_from_archive(path.c_str(), out, fixes ? &texts : nullptr);
        // Complete exactly when nothing is missing, and a missing part is named.
        if (complete != out.missing.empty()) std::abort();
        if (!complete && korv3::join_missing(out.missing).empty()) std::abort();
        if (!complete) continue;
        for (const korv3::StockMechRow& m : out.tables.mechs) {
            if (!m.key) continue;
            if (m.tonnage < 10.0f || m.tonnage > 100.0f || std::fmod(m.tonnage, 5.0f) != 0.0f) std::abort();
            if (m.tech != 1 && m.tech != 2) std::abort();
        }
        for (std::int32_t a = 0; a < korv3::kFirstModWeapon; ++a)
            for (std::int32_t b = a + 1; b < korv3::kFirstModWeapon; ++b)
                if (out.tables.weapons[a] && out.tables.weapons[a] == out.tables.weapons[b]) std::abort();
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
