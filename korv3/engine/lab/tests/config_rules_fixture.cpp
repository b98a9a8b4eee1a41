// The mech tables the facade's configuration test weighs by: the invented
// stock tables and two guns whose shots weigh 0.23 t and 0.25 t.

#include <cstring>
#include <string>

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"

namespace {

const korv3::WeaponLabRecord* shot_weights(const char* key) {
    static const korv3::WeaponLabRecord rows[] = {{1.0f, 1, 1.0f, 1, 0.23f}, {1.0f, 1, 1.0f, 1, 0.25f}};
    for (int i = 0; i < 2; ++i) {
        if (std::strcmp(key, ("gun" + std::to_string(i)).c_str()) == 0) return &rows[i];
    }
    return nullptr;
}

}  // namespace

void install_config_rules() {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    korv3::set_weapon_lab_lookup(&shot_weights);
}

void remove_config_rules() {
    korv3::set_weapon_lab_lookup(nullptr);
    korv3::set_stock_tables(nullptr);
}
