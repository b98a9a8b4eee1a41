#pragma once
// An invented stock table for the tests: made-up keys in the orders the
// tables need, nothing of the old game's data.

#include <string>

#include "korv3/mechtables/mech_tables.h"

namespace kv3test {

inline const korv3::StockTables& invented_stock_tables() {
    static const korv3::StockTables tables = [] {
        korv3::StockTables t{};
        static const char* const kMechs[19] = {
            "anvil",   "badger", "cobra",  "dagger", "ember", "falcon", "garnet", "harrow", "ibex", "jackal",
            "kestrel", "lancer", "mantis", "nomad",  "onyx",  "pike",   "quill",  "raven",  "saber"};
        for (int i = 0; i < 19; ++i) {
            t.mechs[i] = {kMechs[i], 1 + i % 2, i % 4, static_cast<float>(20 + 5 * i)};
        }
        static std::string weapons[38];
        for (int i = 0; i < 38; ++i) {
            weapons[i] = "gun" + std::to_string(i);
            t.weapons[i] = weapons[i].c_str();
        }
        t.weapons[37] = "pcannon";
        static std::string equipment[15];
        for (int i = 0; i < 15; ++i) {
            equipment[i] = "eq" + std::to_string(i);
            t.equipment[i] = equipment[i].c_str();
        }
        return t;
    }();
    return tables;
}

}  // namespace kv3test
