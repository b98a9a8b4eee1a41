// The land-mine file from any bytes of the reader's text form: loaded for one
// world key, then every mine tested once from its own position.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "korv3/landmines/landmines.h"
#include "korv3/weapon/weapon_file.h"

namespace {

// The load hook receives only names, so the input travels to it through these two globals. The
// entry point sets them, installs its four hooks, then clears, loads, checks and clears again;
// load_bytes ignores its names and parses the bytes from a temporary file.
const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

qrdr::Node* load_bytes(const char*, const char*) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return nullptr;
    std::fwrite(g_data, 1, g_size, f);
    std::rewind(f);
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    return tree;
}

korv3::WeaponDefinition* any_weapon(const char*) {
    // Static, so the pointer stays valid after the return; every name gets this same object.
    static korv3::WeaponDefinition w;
    return &w;
}

void no_effect(korv3::WeaponDefinition*, korv3::MineShot*, korv3::MineHit*) {}
bool no_damage(korv3::WeaponDefinition*, korv3::MineHit*, std::int32_t) {
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    korv3::LandmineCalls& calls = korv3::landmine_calls();
    calls = korv3::LandmineCalls{};
    calls.load = load_bytes;
    calls.find_weapon = any_weapon;
    calls.fire_effect = no_effect;
    calls.damage_test = no_damage;
    korv3::landmines_clear();
    korv3::landmines_load("landmines.qrd", "m1", "m1");
    // Count and mine are fetched anew on each pass, and 4096 caps the checks one input can cost.
    for (std::size_t i = 0; i < korv3::landmine_count() && i < 4096; ++i) {
        const korv3::LandMine* m = korv3::landmine_at(i);
        const float at[3] = {m->x, m->y, m->z};
        korv3::landmines_check(at);
    }
    korv3::landmines_clear();
    return 0;
}
