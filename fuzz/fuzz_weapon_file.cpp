// The weapon file from any bytes of the reader's binary form: loaded with the
// weapon keys, looked up, reloaded over itself and unloaded.

#include <cstddef>
#include <cstdint>
#include <string>

#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "testing/qrd_entry_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = [] {
        korv3::set_weapon_material_kinds({"dirt", "metal"});
        korv3::weapon_file_calls().damage_by_health = 1;
        return new kv3test::QrdEntrySource();
    }();
    source->put("weapons.qrd", std::string(reinterpret_cast<const char*>(data), size));
    if (korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys) == 0) {
        korv3::weapon_definition_by_name("gun");
        korv3::ammo_step(0, 30);
        korv3::weapon_file_load(nullptr, "weapons.qrd", 0, korv3::read_weapon_keys);
    }
    korv3::weapon_file_unload(korv3::release_weapon_keys);
    return 0;
}
