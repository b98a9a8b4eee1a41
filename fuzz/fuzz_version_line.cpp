// Reads any bytes as a program file for its version marker. The answer must be
// the value of the first valid marker in the whole file (1 to 63 bytes from 0x21
// to 0x7E between "KV3-PROGRAM-VERSION:" and a NUL), as a plain search over all
// the bytes at once finds it, or empty when there is none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "sdlfe/launcher_installs/status.h"

namespace {

std::string first_valid(std::string_view bytes) {
    const std::string needle = std::string("KV3-PROGRAM") + "-VERSION:";
    for (std::size_t at = bytes.find(needle); at != std::string_view::npos; at = bytes.find(needle, at + 1)) {
        const std::size_t value = at + needle.size();
        const std::size_t nul = bytes.find('\0', value);
        if (nul == std::string_view::npos) return {};
        const std::string_view v = bytes.substr(value, nul - value);
        bool ok = !v.empty() && v.size() <= 63;
        for (const char c : v)
            ok = ok && static_cast<unsigned char>(c) >= 0x21 && static_cast<unsigned char>(c) <= 0x7E;
        if (ok) return std::string(v);
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = kv3fuzz::input_path("fuzz_version_line");
    if (!kv3fuzz::write_input(path, data, size)) return 0;
    const std::string found = sdlfe::games::read_version_line(path);
    if (found != first_valid(std::string_view(reinterpret_cast<const char*>(data), size))) std::abort();
    return 0;
}
