#include "tolvek/archive/zip.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include <zlib.h>

#include "platform/os/regular_file.h"

namespace tolvek {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50u;
constexpr std::uint32_t kDirectorySignature = 0x02014B50u;
constexpr std::uint32_t kLocalSignature = 0x04034B50u;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// The end record and the longest comment it can announce, with a byte to spare.
constexpr long kTailRead = 65558;
constexpr std::int64_t kMaxSigned32 = std::numeric_limits<std::int32_t>::max();

std::uint32_t rd16(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8);
}
std::uint32_t rd32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The file's size, or -1.
long file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    return std::ftell(f);
}

bool read_at(std::FILE* f, long pos, void* buffer, std::size_t size) {
    if (pos < 0 || std::fseek(f, pos, SEEK_SET) != 0) return false;
    return size == 0 || std::fread(buffer, 1, size, f) == size;
}

constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

// Made once, before the first use, by the compiler.
constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

}  // namespace

std::uint32_t zip_crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// The inflation of the entry points. Keeps at most `most` bytes in `out`,
// after the `base` bytes it holds already (the others clear it first).
// Without `past`, a stream longer than that fails; with it, the rest is
// inflated through a small scratch piece and only counted there.
bool inflate_into(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                  std::size_t most, std::uint64_t* past, bool append = false) {
    const std::size_t base = append ? out.size() : 0;
    if (!append) out.clear();
    // Without counting, one byte of room past the most that is allowed tells a
    // longer stream apart from one that ends exactly there.
    const std::size_t room_cap = past || most == SIZE_MAX ? most : most + 1;
    // Differs from the old game: the room follows the output instead of taking the
    // stated size at once, so a small entry claiming gigabytes cannot allocate them.
    const std::size_t first_room =
        std::min(size > (SIZE_MAX - 1024) / 4 ? SIZE_MAX : size * 4 + 1024, room_cap);
    std::uint64_t kept = base;
    const bool ok = inflate_counting_through(
        data, size, room_cap, past, kept, [&](std::uint64_t at, std::size_t& length) {
            const std::size_t produced = static_cast<std::size_t>(at) - base;
            if (out.size() == at)
                out.resize(base + (produced == 0             ? first_room
                                   : produced > room_cap / 2 ? room_cap
                                                             : produced * 2));
            length = out.size() - static_cast<std::size_t>(at);
            return out.data() + at;
        });
    out.resize(static_cast<std::size_t>(kept));
    return ok && kept - base <= most;
}

}  // namespace

bool inflate_to_vector(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                       std::size_t expected_size, std::size_t limit) {
    // Differs from the old game: an open size grew its room without end, so a zip
    // bomb could take all memory; now the output stops at the caller's limit.
    const std::size_t most = expected_size > 0 ? expected_size : limit;
    if (!inflate_into(data, size, out, most, nullptr)) return false;
    return expected_size == 0 || out.size() == expected_size;
}

bool inflate_counting_after(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                            std::size_t limit, std::uint64_t* past) {
    std::uint64_t counted = 0;
    const bool ok = inflate_into(data, size, out, limit, &counted, true);
    if (past) *past = counted;
    return ok;
}

bool inflate_counting_through(const std::uint8_t* data, std::size_t size, std::uint64_t limit,
                              std::uint64_t* past, std::uint64_t& kept,
                              const std::function<std::uint8_t*(std::uint64_t, std::size_t&)>& room) {
    if (past) *past = 0;
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return false;
    std::array<std::uint8_t, 16384> scratch;
    const std::uint64_t end = kept + limit;
    const std::uint8_t* in = data;
    std::size_t in_left = size;
    bool ok = false;
    for (;;) {
        // Past the limit the output is only counted, through the scratch
        // piece; with nothing to count it in, the stream is too long.
        const bool counting = kept >= end;
        if (counting && !past) break;
        std::size_t length = scratch.size();
        std::uint8_t* out = counting ? scratch.data() : room(kept, length);
        if (!counting)
            length = static_cast<std::size_t>(std::min<std::uint64_t>({length, end - kept, UINT_MAX}));
        const uInt in_chunk = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
        zs.next_in = const_cast<Bytef*>(in);
        zs.avail_in = in_chunk;
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(length);
        // All the input is given at once: told so, the inflater writes
        // straight into the room while it lasts.
        const int rc = inflate(&zs, in_left == in_chunk ? Z_FINISH : Z_NO_FLUSH);
        in += in_chunk - zs.avail_in;
        in_left -= in_chunk - zs.avail_in;
        const std::size_t made = length - zs.avail_out;
        if (counting)
            *past += made;
        else
            kept += made;
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && zs.avail_out > 0) {
            // No progress with room left: every byte of input has been taken.
            ok = in_left == 0;
            break;
        }
        if (rc != Z_BUF_ERROR) break;  // damaged data
    }
    inflateEnd(&zs);
    return ok;
}

namespace {

// Lists the zip's entries into `zip` from a file (or bytes) of `end` bytes
// whose bytes `read_at(pos, buffer, size)` gives.
template <typename ReadAt>
bool list_entries(ZipFile& zip, long end, const ReadAt& read_at) {
    if (end < 0) return false;
    // Differs from the old game: its size and offsets were signed 32-bit values
    // that a zip of 2 GiB or more overflowed; such a zip is refused here.
    if (end > kMaxSigned32) return false;
    const long tail_size = std::min(end, kTailRead);
    if (tail_size < static_cast<long>(kEndRecordSize)) return false;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
    if (!read_at(end - tail_size, tail.data(), tail.size())) return false;

    long at = tail_size - static_cast<long>(kEndRecordSize);
    while (at >= 0 && rd32(&tail[static_cast<std::size_t>(at)]) != kEndSignature) --at;
    if (at < 0) return false;
    const std::uint8_t* record = &tail[static_cast<std::size_t>(at)];
    const std::int64_t record_pos = end - tail_size + at;
    const std::uint32_t count = rd16(record + 10);
    const std::uint32_t dir_size = rd32(record + 12);
    const std::uint32_t dir_recorded = rd32(record + 16);
    if (dir_recorded == 0xFFFFFFFFu || dir_size > record_pos) return false;
    if (dir_recorded > kMaxSigned32) return false;

    // The directory lies right before the end record whatever the record says;
    // the difference is the length of anything in front of the zip (a
    // self-extracting program), by which every local header moved too.
    const std::int64_t dir_pos = record_pos - dir_size;
    const std::int64_t shift = dir_pos - dir_recorded;
    std::vector<std::uint8_t> dir(dir_size);
    if (!read_at(static_cast<long>(dir_pos), dir.data(), dir.size())) return false;

    zip.entries.reserve(std::min<std::size_t>(count, dir.size() / kDirectoryHeaderSize));
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (dir.size() - pos < kDirectoryHeaderSize) break;
        const std::uint8_t* h = dir.data() + pos;
        if (rd32(h) != kDirectorySignature) return false;
        const std::size_t name_len = rd16(h + 28);
        if (name_len > dir.size() - pos - kDirectoryHeaderSize) return false;
        ZipEntry e;
        e.name.assign(reinterpret_cast<const char*>(h + kDirectoryHeaderSize), name_len);
        std::replace(e.name.begin(), e.name.end(), '\\', '/');
        if (!e.name.empty() && e.name.back() != '/') {
            e.method = rd16(h + 10);
            e.crc = rd32(h + 16);
            e.packed_size = rd32(h + 20);
            e.size = rd32(h + 24);
            const std::uint32_t recorded = rd32(h + 42);
            const std::int64_t offset = std::int64_t{recorded} + shift;
            // Differs from the old game: an offset beyond signed 32-bit (a zip64
            // entry, or one from a zip of 2 GiB or more) wrapped around; refused.
            if (recorded > kMaxSigned32 || offset > kMaxSigned32) return false;
            e.header_offset = static_cast<std::int32_t>(std::max<std::int64_t>(offset, -1));
            zip.entries.push_back(std::move(e));
        }
        const std::size_t next = pos + kDirectoryHeaderSize + name_len + rd16(h + 30) + rd16(h + 32);
        if (next > dir.size()) break;
        pos = next;
    }
    return true;
}

}  // namespace

bool zip_open(ZipFile& zip, const std::filesystem::path& path) {
    zip_close(zip);
    zip.file = platform::open_regular_file(path.string());
    if (!zip.file) return false;
    std::FILE* f = zip.file;
    return list_entries(zip, file_size(f), [f](long pos, void* buffer, std::size_t size) {
        return read_at(f, pos, buffer, size);
    });
}

bool zip_list_memory(ZipFile& zip, const void* data, std::size_t size) {
    zip_close(zip);
    if (size > static_cast<std::size_t>(kMaxSigned32)) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return list_entries(zip, static_cast<long>(size), [bytes, size](long pos, void* buffer, std::size_t n) {
        if (pos < 0 || static_cast<std::size_t>(pos) > size || n > size - static_cast<std::size_t>(pos))
            return false;
        if (n != 0) std::memcpy(buffer, bytes + pos, n);
        return true;
    });
}

bool zip_read_entry(ZipFile& zip, const ZipEntry& entry, std::vector<std::uint8_t>& out, std::string& error) {
    return zip_read_entry(zip, entry, out, error, SIZE_MAX);
}

bool zip_read_entry(ZipFile& zip, const ZipEntry& entry, std::vector<std::uint8_t>& out, std::string& error,
                    std::size_t max_bytes) {
    auto fail = [&](const char* ending) {
        error = entry.name + ending;
        return false;
    };
    if (entry.size > max_bytes) {
        error = entry.name + ": inflates to " + std::to_string(entry.size) + " bytes, more than the " +
                std::to_string(max_bytes) + " it may hold";
        return false;
    }
    // Differs from the old game: a stated size that no deflate stream of the
    // entry's packed size can reach is a damaged or hostile entry, refused
    // before gigabytes are allocated for it.
    if (entry.method == 8 && entry.size > std::uint64_t{entry.packed_size} * kMaxDeflateRatio + 1024)
        return fail(": claims more bytes than its packed data can inflate to");
    std::FILE* f = zip.file;
    std::uint8_t local[kLocalHeaderSize];
    if (!f || !read_at(f, entry.header_offset, local, sizeof local) || rd32(local) != kLocalSignature) {
        return fail(": no local header");
    }
    const std::int64_t data_pos =
        std::int64_t{entry.header_offset} + kLocalHeaderSize + rd16(local + 26) + rd16(local + 28);
    // Differs from the old game: the packed size is checked against what the file
    // holds before any room is allocated for it.
    const long end = file_size(f);
    if (end < 0 || data_pos + entry.packed_size > end) return fail(": cut short");
    std::vector<std::uint8_t> packed(entry.packed_size);
    if (!read_at(f, static_cast<long>(data_pos), packed.data(), packed.size())) return fail(": cut short");

    if (entry.method == 8) {
        // Differs from the old game: a stated size of 0 let the output grow without
        // end; the directory's size is the limit, so 0 means empty output.
        if (!inflate_to_vector(packed.data(), packed.size(), out, entry.size, 0)) {
            return fail(": does not inflate");
        }
    } else if (entry.method == 0) {
        out = std::move(packed);
    } else {
        return fail(": compressed by a method other than deflate");
    }
    if (out.size() != entry.size || zip_crc32(out.data(), out.size()) != entry.crc) {
        return fail(": CRC does not match (a damaged download?)");
    }
    return true;
}

void zip_close(ZipFile& zip) {
    if (zip.file) std::fclose(zip.file);
    zip.file = nullptr;
    zip.entries.clear();
    zip.entries.shrink_to_fit();
}

}  // namespace tolvek
