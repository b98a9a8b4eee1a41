// Reads any bytes as a world's animation documents: metadata.json, two
// definitions ("a", "b") and one script ("s"), each ended by a zero byte
// (missing ones are empty). The result is either a file that begins with the
// animation signature and counts its definitions in the head, or one sentence
// that names a document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qeffect/qeff_anim_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* const names[] = {"metadata.json", "a.json", "b.json", "s.json"};
    std::map<std::string, std::string, std::less<>> documents;
    std::size_t at = 0;
    for (const char* name : names) {
        if (at >= input.size()) break;
        const std::size_t end = std::min(input.find('\0', at), input.size());
        documents[name] = std::string(input.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::uint8_t> out;
    std::string error;
    const bool ok = qeff::anim_from_json(
        [&](std::string_view name) {
            const auto it = documents.find(name);
            return it == documents.end() ? std::string() : it->second;
        },
        out, error);
    if (ok == !error.empty()) __builtin_trap();
    if (!ok) {
        if (error.find(".json: ") == std::string::npos) __builtin_trap();
        return 0;
    }
    std::uint32_t signature = 0, records = 0;
    if (out.size() < 12 + 448) __builtin_trap();
    std::memcpy(&signature, out.data(), 4);
    std::memcpy(&records, out.data() + 8, 4);
    if (signature != 0x08170616u || out.size() < 12 + 84ull * records + 448) __builtin_trap();
    // The definition reader on its own, with the same documents for scripts.
    std::vector<std::uint8_t> def;
    std::string name, def_error;
    qeff::anim_def_from_json(
        documents["a.json"],
        [&](std::string_view n) {
            const auto it = documents.find(n);
            return it == documents.end() ? std::string() : it->second;
        },
        def, name, def_error);
    return 0;
}
