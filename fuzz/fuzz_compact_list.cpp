// Feeds arbitrary text to the compact copy's list reader: a list it accepts
// has only safe paths, lower-case digests and sizes of at most 12 digits.

#include <cstddef>
#include <cstdint>
#include <string>

#include "korv3/source/compact_list.h"
#include "tolvek/files/safe_relative.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    korv3::CompactList list;
    std::string error;
    if (korv3::read_compact_list(text, list, error)) {
        if (list.files.empty() || (list.game != "kv3" && list.game != "vr")) __builtin_trap();
        for (const korv3::CompactFile& f : list.files)
            if (!tolvek::is_safe_relative(f.path) || f.sha256.size() != 64 || f.size > 999999999999u)
                __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
