// Any bytes as a world folder's entry name: a mission number, when one is
// read, is 1 to 999999999, and the name begins "readerm".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "korv3/mods/campaigns/mods_missions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> n = korv3::mission_archive_number(name);
    if (!n) return 0;
    if (*n < 1 || *n > 999999999 || name.substr(0, 7) != "readerm") __builtin_trap();
    return 0;
}
