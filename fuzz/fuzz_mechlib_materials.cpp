// Reads any bytes as the mech library's materials entry under its bound:
// either every material whole, or nothing kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "korv3/mech/mechlib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_mechlib_materials");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    korv3::MechlibReader reader;
    reader.bind(f, static_cast<long>(size));
    std::vector<korv3::MechlibMaterial> materials;
    const bool ok = korv3::mechlib_materials_read(reader, materials);
    if (!ok && !materials.empty()) __builtin_trap();
    if (ok && materials.size() * korv3::kMechlibMaterialBytes + 4 > size) __builtin_trap();
    std::fclose(f);
    std::remove(path.c_str());
    return 0;
}
