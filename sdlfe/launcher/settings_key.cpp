#include "sdlfe/launcher/settings_key.h"

#include <array>
#include <string_view>

#include "korv3/config/kv3cfg.h"
#include "platform/os/regular_file.h"
#include "sdlfe/startup/code_page.h"
#include "tolvek/files/join_path.h"

namespace sdlfe {

namespace {

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

}  // namespace

std::string read_settings_key(const std::string& folder, const std::string& key) {
    if (folder.empty()) return {};
    std::string data;
    if (platform::read_regular_file(tolvek::join_path(folder, "kv3.cfg"), data, korv3::kMaxCfgBytes) !=
        platform::ReadWhole::ok) {
        return {};
    }
    const std::string prefix = key + "=";
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        const std::size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos) end = data.size();
        std::string_view line(data.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with(prefix)) return from_legacy_code_page(std::string(line.substr(prefix.size())));
        start = next;
    }
    return {};
}

bool write_settings_key(const std::string& folder, const std::string& key, const std::string& value) {
    // Differs from the old game: the file is written under a temporary name and renamed into place
    // under the process's kv3.cfg lock, and a key or value holding CR or LF is refused, so a failed
    // write or a second writer never loses the player's lines.
    return korv3::cfg_set(folder, key, value);
}

bool save_install_setting(const std::string& folder, const std::string& install_folder) {
    return korv3::cfg_set_install(folder, install_folder);
}

std::uint32_t checksum_crc32(std::uint32_t start, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t crc = start;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ bytes[i]];
    return crc;
}

}  // namespace sdlfe
