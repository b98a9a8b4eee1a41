// A number file's text: parsed lines must be within the number ranges, and
// reading the file beside a stored file maps and answers without fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "korv3/mechtables/mod_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    korv3::ModNumbers state;
    korv3::read_number_text(text, state);
    for (const auto& [n, entry] : state.mech_map) {
        if (n < 20 || n > 65535) __builtin_trap();
    }
    for (const auto& [n, entry] : state.weapon_map) {
        if (n < 38 || n > 65535) __builtin_trap();
    }
    // The same through the file beside a stored file.
    static const std::string name = [] {
        std::string rows = kv3fuzz::input_path("fuzz_number_file");
        return rows.substr(0, rows.size() - 5);  // the number file is <name>.rows
    }();
    static const std::string rows = name + ".rows";
    if (!kv3fuzz::write_input(rows, data, size)) return 0;
    korv3::mod_numbers_begin(name);
    if (korv3::map_mech_index(20) > 65535 || korv3::map_weapon_index(7) != 7) __builtin_trap();
    korv3::mod_numbers_end();
    return 0;
}
