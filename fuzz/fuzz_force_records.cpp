// Reads any bytes as "force_eff.ifr", then checks that what was read writes a
// file that reads back to the same effects and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
    return 0;
}
