// Any bytes as a hand-over marker (kv3-mod-incoming.txt): the source read is
// one line, never holding a line end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/mods/export/mod_hand_over.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string source = korv3::incoming_source(text);
    if (source.find('\n') != std::string::npos || source.size() > size) __builtin_trap();
    if (!source.empty() && source.back() == '\r') __builtin_trap();
    return 0;
}
