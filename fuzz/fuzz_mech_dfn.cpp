// Feeds arbitrary bytes to the mech definition reader as a reader text file:
// header, firepoints, loadouts (with their reports), then the loadout search,
// the skin table (its variants and damage list) and the freeing of the
// definition with its skins.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "fuzz/fuzz_input.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"

namespace {

const korv3::StockTables& tables() {
    static const korv3::StockTables t = [] {
        korv3::StockTables s{};
        static std::string names[38];
        for (int i = 0; i < 38; ++i) {
            names[i] = "gun" + std::to_string(i);
            s.weapons[i] = names[i].c_str();
        }
        static std::string equipment[15];
        for (int i = 0; i < 15; ++i) {
            equipment[i] = "eq" + std::to_string(i);
            s.equipment[i] = equipment[i].c_str();
        }
        s.mechs[0] = {"anvil", 1, 0, 20.0f};
        return s;
    }();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    korv3::set_stock_tables(&tables());
    const std::string& path = kv3fuzz::input_path("fuzz_mech_dfn");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    std::remove(path.c_str());
    if (auto def = korv3::read_dfn_tree(0, tree)) {
        if (def->configs) (void)def->configs->find_loadout("MSG", true, "anvil");
        if (korv3::SkinTable* skins = korv3::definition_skins(def.get())) {
            for (const korv3::SkinEntry* e : skins->skins) (void)korv3::skin_find(skins, e->name.c_str());
        }
    }
    // Every texture entry goes with its table.
    if (!korv3::texture_entries().empty()) __builtin_trap();
    return 0;
}
