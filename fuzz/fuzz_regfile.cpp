// Reads any bytes as the text of settings.reg, then checks that the text the
// store would write back reads to the same values and is written unchanged
// again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/regfile/reg_file.h"

namespace {

bool same(const platform::RegValues& a, const platform::RegValues& b) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || ia->second.name != ib->second.name ||
            ia->second.type != ib->second.type || ia->second.data != ib->second.data)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view key = "Software\\Korv\\K3";
    platform::RegFile first("");
    first.load(key);  // an empty path: no file, no values; keeps the key
    first.parse(text, key);
    const std::string merged = first.merge(text);

    platform::RegFile second("");
    second.load(key);
    second.parse(merged, key);
    if (!same(first.values(true), second.values(true)) || !same(first.values(false), second.values(false)))
        __builtin_trap();
    if (second.merge(merged) != merged) __builtin_trap();
    (void)first.format();
    return 0;
}
