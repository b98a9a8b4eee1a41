// Reads any bytes as a world's five JSON documents (metadata, textures,
// materials, models, nodes, each ended by a zero byte; missing ones are
// empty): either a world file whose header and section offsets hang
// together, or one sentence naming a document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "upgrades/json/draxel_json.h"

namespace {

std::uint32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* const names[] = {"metadata.json", "textures.json", "materials.json", "models.json",
                                 "nodes.json"};
    std::string_view documents[5];
    std::size_t at = 0;
    for (std::string_view& d : documents) {
        if (at >= input.size()) break;
        const std::size_t end = std::min(input.find('\0', at), input.size());
        d = input.substr(at, end - at);
        at = end + 1;
    }
    int asked = 0;
    std::vector<std::uint8_t> out;
    std::string error;
    const bool ok = qcls::draxel_from_json(
        [&](std::string_view name) {
            if (name != names[asked]) __builtin_trap();  // the fixed order, each once
            return std::string(documents[asked++]);
        },
        &out, &error);
    if (ok == !error.empty()) __builtin_trap();
    if (!ok) {
        bool named = false;
        for (const char* n : names) named = named || error.rfind(std::string(n) + ": ", 0) == 0;
        if (!named) __builtin_trap();
        return 0;
    }
    if (asked != 5 || out.size() < 36 || word(out, 0) != 0x02971222u || word(out, 12) != 36) __builtin_trap();
    if (!(word(out, 16) <= word(out, 20) && word(out, 20) <= word(out, 32) && word(out, 32) <= out.size()))
        __builtin_trap();
    return 0;
}
