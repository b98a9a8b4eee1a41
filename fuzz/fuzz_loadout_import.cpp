// A picked loadout file's bytes: the check answers with one of its reasons or
// takes it, never reads past the file, and a taken loadout is at least its
// two counted names and 40 bytes; the same bytes as the loadout's ".rows"
// companion go through the companion's check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "korv3/mods/add/mod_add.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = kv3fuzz::input_path("fuzz_loadout_import");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    std::string reason;
    const bool taken = korv3::check_loadout(path, &reason);
    if (taken != reason.empty()) __builtin_trap();
    if (taken && size < 48) __builtin_trap();
    if (!taken && reason != "it is not a file" && reason != "it is too big to be a loadout" &&
        reason != "it does not read as a mech loadout (its name)" &&
        reason != "it does not read as a mech loadout (it ends too soon)")
        __builtin_trap();
    std::string why;
    const bool rows =
        korv3::check_loadout_rows(std::string_view(reinterpret_cast<const char*>(data), size), &why);
    if (rows != why.empty()) __builtin_trap();
    return 0;
}
