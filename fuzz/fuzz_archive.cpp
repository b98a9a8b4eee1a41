// Feeds arbitrary bytes to the archive reader: as an archive of any format, as
// an ISO 9660 image, and as a raw CD image through the sector filter.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tolvek/archive/archive_reader.h"

namespace {

// Keeps one run short even for inputs that decompress to a lot.
constexpr std::int64_t kMaxOutput = 4 << 20;
constexpr int kMaxEntries = 4096;

tolvek::ByteSource memory_source(const std::uint8_t* data, std::size_t size) {
    auto pos = std::make_shared<std::size_t>(0);
    return [data, size, pos](void* buffer, std::size_t want) -> std::int64_t {
        std::size_t n = std::min(want, size - *pos);
        if (n) std::memcpy(buffer, data + *pos, n);
        *pos += n;
        return static_cast<std::int64_t>(n);
    };
}

void drain(tolvek::ArchiveReader& reader) {
    std::vector<unsigned char> buffer(65536);
    std::int64_t total = 0;
    tolvek::ArchiveReader::Entry entry;
    for (int i = 0; i < kMaxEntries && total < kMaxOutput && reader.next(entry); ++i) {
        while (total < kMaxOutput) {
            std::int64_t got = reader.read(buffer.data(), buffer.size());
            if (got <= 0) break;
            total += got;
        }
    }
    (void)reader.bytes_read();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        tolvek::ArchiveReader reader;
        if (reader.open_stream(memory_source(data, size))) drain(reader);
    }
    {
        tolvek::ArchiveReader reader;
        if (reader.open_iso(memory_source(data, size))) drain(reader);
    }
    if (size > 0) {
        // The first byte picks the data offset inside each raw sector; the rest
        // is the raw image.
        tolvek::ArchiveReader reader;
        if (reader.open_iso(tolvek::cooked_sectors(memory_source(data + 1, size - 1), data[0])))
            drain(reader);
    }
    return 0;
}
