// The lab tests' weights: the invented stock tables and every weapon 1 ton
// and 1 space, with a quarter-ton shot. Kept apart from the lab screen's test
// because the weight tables' names meet the facade's.

#include "korv3/mechtables/mech_tables.h"
#include "korv3/mechtables/tests/invented_tables.h"
#include "korv3/mechtables/weights.h"

namespace {

const korv3::WeaponLabRecord* one_ton(const char*) {
    static const korv3::WeaponLabRecord row{1.0f, 1, 1.0f, 1, 0.25f};
    return &row;
}

}  // namespace

void install_lab_weights() {
    korv3::set_stock_tables(&kv3test::invented_stock_tables());
    korv3::set_weapon_lab_lookup(&one_ton);
}

void remove_lab_weights() {
    korv3::set_weapon_lab_lookup(nullptr);
    korv3::set_stock_tables(nullptr);
}
