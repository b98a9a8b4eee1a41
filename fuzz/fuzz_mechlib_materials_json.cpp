// Reads any bytes as a mechlib material list in JSON: either the entry's bytes
// (a count and records that account for every byte) or one sentence.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qclass/cls_mechlib_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    const bool ok =
        qcls::mechlib_materials_from_json(std::string_view(reinterpret_cast<const char*>(data), size), bytes, error);
    if (ok == !error.empty()) __builtin_trap();
    if (!ok) {
        if (!bytes.empty()) __builtin_trap();  // left as it was
        return 0;
    }
    // Walk the records as the mechlib reader does: 40 bytes, plus 4 and a name
    // for a textured one.
    std::uint32_t count = 0;
    if (bytes.size() < 4) __builtin_trap();
    std::memcpy(&count, bytes.data(), 4);
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (at + 40 > bytes.size()) __builtin_trap();
        const bool textured = bytes[at + 1] == 0x11;
        at += 40;
        if (textured) {
            std::uint32_t n = 0;
            std::memcpy(&n, bytes.data() + at, 4);
            at += 4 + n;
        }
    }
    if (at != bytes.size()) __builtin_trap();
    return 0;
}
