// Feeds arbitrary bytes to the files record's reader: every accepted name must
// be in safe relative form and every digest 64 lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tolvek/files/safe_relative.h"
#include "tolvek/manifest/files_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tolvek::FileSum> sums;
    const bool ok = tolvek::read_manifest(std::string(reinterpret_cast<const char*>(data), size), sums);
    if (!ok && !sums.empty()) __builtin_trap();
    for (const tolvek::FileSum& s : sums) {
        if (s.sha256.size() != 64 || !tolvek::is_safe_relative(s.name)) __builtin_trap();
        for (char c : s.sha256)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) __builtin_trap();
    }
    return 0;
}
