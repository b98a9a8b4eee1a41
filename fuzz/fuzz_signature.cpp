// Signature texts: the lines of a ".sig" file tried against one fixed public
// key (the first RFC 8032 test key) over a fixed message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tolvek/kit/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::string_view kKeys[] = {
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
        "not a key",
    };
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string key = tolvek::check_signature("", text, kKeys);
    if (!key.empty() && key != kKeys[0]) __builtin_trap();
    (void)tolvek::check_signature(text, text, kKeys);
    return 0;
}
