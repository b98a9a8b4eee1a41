// Feeds arbitrary bytes to the source record's reader: the digest it gives is
// empty or 64 lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/setup/shared_original.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string digest =
        tolvek::source_digest_of(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!digest.empty() && digest.size() != 64) __builtin_trap();
    for (char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
    return 0;
}
