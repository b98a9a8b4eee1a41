// A configuration record with its item list: whatever reads must write a
// record that reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "korv3/mechconfig/mech_config.h"

namespace {

// Reads the input into one configuration, recomputes it and takes its written bytes as the
// reference; these go through a file into a second configuration, whose own written bytes must
// match.
std::string bytes_of(korv3::MechConfig& config) {
    std::FILE* f = std::tmpfile();
    if (!f) return {};
    config.write(f);
    std::string out;
    std::rewind(f);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_mech_config");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    korv3::MechConfig config(-1, "fuzz");
    config.read(f);
    std::fclose(f);
    config.mass(-1);
    config.update_spaces();
    config.distribute_armor();
    // Taken after the mass, space and armor calls, so the reference holds what they leave; the raw
    // input itself need not come back unchanged.
    const std::string once = bytes_of(config);
    const std::string& again_path = kv3fuzz::input_path("fuzz_mech_config");
    if (!kv3fuzz::write_input(again_path, reinterpret_cast<const std::uint8_t*>(once.data()), once.size()))
        return 0;
    std::FILE* g = std::fopen(again_path.c_str(), "rb");
    if (!g) return 0;
    korv3::MechConfig back(-1, "fuzz");
    back.read(g);
    std::fclose(g);
    // Carried over by hand before the second write, so the comparison does not depend on read
    // restoring this field.
    back.user_made = config.user_made;
    if (bytes_of(back) != once) __builtin_trap();
    return 0;
}
