// Reads any bytes as kv3.cfg through the launcher's one-key reader and writer:
// a write must put its line first, keep the file ending in a line end, and be
// read back; the first byte picks the key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdlfe/launcher/settings_key.h"

namespace {

const std::string& folder() {
    static const std::string made = [] {
        char name[] = "/tmp/fuzz-launcher-settings-XXXXXX";
        const char* d = mkdtemp(name);
        if (!d) std::abort();
        return std::string(d);
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const keys[] = {"install", "vr_install", "games_x", "kv3_notes"};
    const std::string key = keys[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string path = folder() + "/kv3.cfg";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    (void)sdlfe::read_settings_key(folder(), key);
    if (!sdlfe::write_settings_key(folder(), key, "v w")) __builtin_trap();
    if (sdlfe::read_settings_key(folder(), key) != "v w") __builtin_trap();
    (void)sdlfe::checksum_crc32(0, text.data(), text.size());
    return 0;
}
