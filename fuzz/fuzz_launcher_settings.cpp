// Reads any bytes as kv3.cfg through the launcher's one-key reader and writer.
// The first byte picks the key and how many of the last bytes are the value to
// write. A value holding CR or LF must be refused with the file untouched; any
// other must land as the file's first line, keep every line of other keys byte
// for byte and in order, leave the file ending in a line end, and read back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdlfe/launcher/settings_key.h"

namespace {

// In the temporary folder ($TMPDIR, else /tmp): scripts/fuzz.sh points it at
// a folder in memory, since each input's write and rename would otherwise
// wait on the disk (a few hundred inputs a second on a busy machine).
const std::string& folder() {
    static const std::string made = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-launcher-settings-XXXXXX";
        const char* d = mkdtemp(name.data());
        if (!d) std::abort();
        return std::string(d);
    }();
    return made;
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string read_whole(const std::string& path) {
    std::string bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// The file's lines, each with its own line end; the last may have none.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

bool plain_ascii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const keys[] = {"install", "vr_install", "games_x", "kv3_notes"};
    const std::string key = keys[data[0] % 4];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t value_size = std::min<std::size_t>(data[0] >> 2, text.size());
    const std::string value = text.substr(text.size() - value_size);
    text.resize(text.size() - value_size);
    const std::string path = folder() + "/kv3.cfg";
    write_whole(path, text);

    (void)sdlfe::read_settings_key(folder(), key);

    const bool breaks = value.find_first_of("\r\n") != std::string::npos;
    const bool written = sdlfe::write_settings_key(folder(), key, value);
    if (breaks) {
        if (written || read_whole(path) != text) __builtin_trap();
        return 0;
    }
    if (!written) __builtin_trap();

    // What the file must now hold: the key's line first, with the line end of
    // the file's first line (CR LF without one), then every other line.
    const std::vector<std::string> before = pieces(text);
    std::string line_end = "\r\n";
    if (!before.empty() && before[0].back() == '\n')
        line_end = before[0].size() >= 2 && before[0][before[0].size() - 2] == '\r' ? "\r\n" : "\n";
    std::string want = key + "=" + value + line_end;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::string& piece = before[i];
        if (piece.compare(0, key.size() + 1, key + "=") == 0) continue;
        want += piece;
        if (i + 1 == before.size() && piece.back() != '\n') want += line_end;
    }
    if (read_whole(path) != want) __builtin_trap();
    if (plain_ascii(value) && sdlfe::read_settings_key(folder(), key) != value) __builtin_trap();

    (void)sdlfe::checksum_crc32(0, text.data(), text.size());
    return 0;
}
