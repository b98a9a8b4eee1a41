// Any bytes as a mod.txt: the record must say why it cannot be used exactly
// when the parser answers false, and a usable mod always has its name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "korv3/mods/mod_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"kv3", "kv3vr"}) {
        korv3::ModInfo info;
        const bool ok = korv3::mod_parse_for(text, info, key);
        if (ok != info.problem.empty() || (ok && info.name.empty())) __builtin_trap();
        for (const auto& need : info.needs)
            if (need.first.empty() && need.second.empty()) __builtin_trap();
    }
    return 0;
}
