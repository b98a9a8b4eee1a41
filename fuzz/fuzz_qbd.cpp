// Feeds arbitrary bytes to the .qbd archive reader: opens them as an archive,
// looks names up, positions and reads every entry, reads counted texts from
// several offsets, and sums the bytes with the archive CRC-32; the index read
// from the bytes in memory must be the one the opened file gives. The archive is
// opened from memory through the game-file opener, so no run touches the disk.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"

namespace {

// Keeps one run short whatever the index claims.
constexpr std::int32_t kMaxEntries = 256;
constexpr std::uint32_t kMaxEntryBytes = 64 * 1024;
constexpr int kMaxCountedTexts = 64;
constexpr std::int32_t kMaxLookups = 64;

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

// The game-file opener of this target: every path reads the current input.
std::FILE* memory_opener(const char*, const char* mode) {
    if (mode != nullptr && mode[0] != 'r') return nullptr;
    if (g_size == 0) return nullptr;  // an empty buffer is no file a stream can stand on
    return fmemopen(const_cast<std::uint8_t*>(g_data), g_size, "rb");
}

// Counted texts take (zero-filled) as many bytes as they say or the file has
// left; larger ones than this teach the fuzzer nothing new and only cost time.
constexpr std::size_t kMaxCountedText = 64 * 1024;

void read_counted_from(std::FILE* file, long offset) {
    if (offset < 0) return;
    const auto at = static_cast<std::size_t>(offset);
    if (at + 4 <= g_size) {
        const std::uint32_t word = std::uint32_t{g_data[at]} | (std::uint32_t{g_data[at + 1]} << 8) |
                                   (std::uint32_t{g_data[at + 2]} << 16) | (std::uint32_t{g_data[at + 3]} << 24);
        const auto length = static_cast<std::int32_t>(word);
        if (length > 0 && std::min<std::size_t>(static_cast<std::size_t>(length), g_size - at - 4) > kMaxCountedText)
            return;
    }
    if (std::fseek(file, offset, SEEK_SET) != 0) return;
    char* text = nullptr;
    qutl::read_counted_text(file, &text);
    if (!text) std::abort();  // always a text, even an empty one
    std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    qutl::set_game_file_opener(&memory_opener);
    const char* path = "fuzz_qbd.input";

    volatile std::uint32_t sink = qutl::crc32(0, data, size);

    // The index read from the bytes in memory is the one the opened file gives.
    std::vector<qutl::ArchiveEntry> records;
    std::int64_t limit = 0;
    const bool in_memory = qutl::read_index_of_bytes(data, size, records, &limit);

    qutl::Archive a;
    a.init();
    const bool opened = a.open(path);
    if (in_memory != opened) std::abort();
    if (opened && (limit != a.data_limit || records.size() != static_cast<std::size_t>(a.count) ||
                   (a.count > 0 && std::memcmp(records.data(), a.index, records.size() * sizeof records[0]) != 0)))
        std::abort();
    if (opened) {
        for (const char* name : {"aiv.qrd", "AIV.QRD", "", "mission.qrd", "x"})
            sink = sink + a.find_entry(name);
        (void)a.data_end();

        std::vector<unsigned char> buffer;
        std::int32_t entries = std::min(a.count, kMaxEntries);
        for (std::int32_t i = 0; i < entries; ++i) {
            if (i < kMaxLookups) {
                // The stored name, as a key, finds a record at or before it.
                char key[65] = {};
                std::copy(a.index[i].name, a.index[i].name + 64, key);
                std::int32_t found = a.find_entry(key);
                if (found < 0 || found > i) std::abort();
            }

            std::uint32_t size_seen = 0;
            if (std::FILE* f = a.seek_entry(i, &size_seen)) {
                unsigned char head[16];
                std::size_t want = std::min<std::uint32_t>(size_seen, sizeof head);
                if (std::fread(head, 1, want, f) != want) std::abort();  // the bytes lie within the data
            }
            std::uint32_t room = 0;
            std::uint32_t result = a.read_entry(i, nullptr, &room);
            if (result == qutl::kArchiveBufferTooSmall && room <= kMaxEntryBytes) {
                buffer.resize(room);
                std::uint32_t capacity = room;
                if (a.read_entry(i, buffer.data(), &capacity) != 0 || capacity != room) std::abort();
            }
        }

        // Counted texts from the start, from every entry's offset, and near the end.
        int texts = 0;
        read_counted_from(a.file, 0);
        for (std::int32_t i = 0; i < entries && texts < kMaxCountedTexts; ++i, ++texts)
            if (a.index[i].offset >= 0) read_counted_from(a.file, a.index[i].offset);
        for (long back = 1; back <= 8 && static_cast<std::size_t>(back) <= size; ++back)
            read_counted_from(a.file, static_cast<long>(size) - back);
    } else if (a.file) {
        read_counted_from(a.file, 0);
        if (size >= 4) read_counted_from(a.file, static_cast<long>(size) - 4);
    }
    a.destroy();
    (void)sink;
    return 0;
}
