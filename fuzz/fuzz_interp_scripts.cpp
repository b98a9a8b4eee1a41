// Any bytes as a mod's script archive (interp.qbd): its names, and the lines of
// every script it names, read as a mod's world scan reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/mod_worlds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_interp_scripts");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    const std::vector<std::string> names = korv3::interp_script_names(path);
    if (names.size() > size / 128) __builtin_trap();
    for (const std::string& name : names) {
        if (name.size() > 120) __builtin_trap();
        if (korv3::interp_script_lines(path, name).size() > 100000) __builtin_trap();
    }
    return 0;
}
