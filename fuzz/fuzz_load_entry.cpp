// Fuzzes loading every entry of an archive through the reader, with the fixes
// switch taken from the first byte and the archive (the rest) opened from memory
// through the game-file opener.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "draxel/switches/switches.h"
static std::vector<char> g_bytes;
static std::FILE* opener(const char*, const char*) {
    if (g_bytes.empty()) return nullptr;
    return fmemopen(g_bytes.data(), g_bytes.size(), "rb");
}
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::freopen("/dev/null", "w", stdout);
    qutl::set_game_file_opener(&opener);
    return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    korv3::switches().fixes = data[0] & 1;
    g_bytes.assign(data + 1, data + size);
    qrdr::archives_reset();
    if (qrdr::archive_open("x.qbd", false)) {
        const qutl::Archive& a = *qrdr::reader_state().archives[0];
        std::vector<std::string> names;
        for (int i = 0; i < a.count && i < 32; ++i)
            names.emplace_back(a.index[i].name, strnlen(a.index[i].name, 64));
        for (const auto& n : names) qrdr::free_node(qrdr::load_entry(n.c_str()));
    }
    qrdr::archives_end();
    return 0;
}
