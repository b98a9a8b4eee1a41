// Reads any bytes as "force_eff.ifr", then checks that what was read writes a
// file that reads back to the same effects and writes the same bytes again;
// and that the 1.0 update either leaves the bytes whole or writes a file that
// reads back with its five added effects.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "korv3/forcefx/effect_file_update.h"
#include "korv3/forcefx/force_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<korv3::IfrEffect> effects;
    const bool ok = korv3::ifr_read_records(std::span<const std::uint8_t>(data, size), effects);
    if (ok == effects.empty()) __builtin_trap();
    const std::vector<std::uint8_t> written = korv3::ifr_write_records(effects);
    std::vector<korv3::IfrEffect> again;
    if (korv3::ifr_read_records(written, again) != ok) __builtin_trap();
    if (again != effects) __builtin_trap();
    if (korv3::ifr_write_records(again) != written) __builtin_trap();

    std::vector<std::uint8_t> bytes(data, data + size);
    if (korv3::ffe_upgrade(bytes)) {
        std::vector<korv3::IfrEffect> upgraded;
        if (!korv3::ifr_read_records(bytes, upgraded)) __builtin_trap();
        // Texts with a zero byte read back shorter, so only the count is certain.
        if (upgraded.size() != effects.size() + 5) __builtin_trap();
        if (upgraded.back().name != "dead dance1") __builtin_trap();
    } else if (bytes != std::vector<std::uint8_t>(data, data + size)) {
        __builtin_trap();
    }
    return 0;
}
