#include "draxel/qarchive/archive.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/os/file_stamp.h"
#include "platform/os/processor_features.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace qutl {

// The index array is read from and written to the file as it lies in memory.
static_assert(std::endian::native == std::endian::little, "index records are little-endian in memory");

namespace {

constexpr std::int64_t kRecordSize = sizeof(ArchiveEntry);
constexpr std::int64_t kFooterSize = 8;

std::atomic<GameFileOpener> g_opener{nullptr};
std::atomic<GameFileFinder> g_finder{nullptr};

std::uint32_t load_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void store_u32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xffu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xffu);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xffu);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xffu);
}

// The file's size, with the position kept. False when the stream cannot be
// measured (or, where `long` has 32 bits, lies past 2 GiB).
bool measure(std::FILE* file, std::int64_t* size) {
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
    long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < 0) return false;
    *size = end;
    return true;
}

bool seek_to(std::FILE* file, std::int64_t position) {
    if (position < 0 || position > LONG_MAX) return false;
    return std::fseek(file, static_cast<long>(position), SEEK_SET) == 0;
}

char* copy_text(const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}


// Grows the index array so that it holds more than `needed` records:
// new capacity = the larger of twice the old one and needed + 1.
bool grow_index(Archive& a, std::int64_t needed) {
    if (a.index && a.capacity > needed) return true;
    std::int64_t capacity = std::max<std::int64_t>(2 * std::int64_t{a.capacity}, needed + 1);
    if (capacity > INT32_MAX) return false;
    void* grown = std::realloc(a.index, static_cast<std::size_t>(capacity * kRecordSize));
    if (!grown) return false;
    a.index = static_cast<ArchiveEntry*>(grown);
    a.capacity = static_cast<std::int32_t>(capacity);
    return true;
}

// ---- CRC-32, MSB first. Table k holds the CRC of byte i followed by k zero
// bytes, so that eight bytes are folded in at once. Plain arrays: the
// checked builds call a container's index operator for every lookup, which
// made the sum of a large file many times slower there.
struct CrcTables {
    std::uint32_t t[8][256];
};

constexpr CrcTables make_crc_tables() {
    CrcTables tables{};
    auto& t = tables.t;
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    return tables;
}

// Built once, at compile time, so two threads' first calls never race.
constexpr CrcTables kCrcTables = make_crc_tables();
constexpr const std::uint32_t (&kCrc)[8][256] = kCrcTables.t;
static_assert(kCrc[0][1] == 0x04C11DB7u && kCrc[0][255] == 0xB1F740B4u);

std::uint32_t load_be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

namespace {

// What whole reads and index reads worked out, by the files' stamps.
struct KeptIndex {
    std::vector<ArchiveEntry> records;
    std::int64_t data_limit = 0;
};

platform::KeptByStamp<KeptIndex>& kept_indexes() {
    static platform::KeptByStamp<KeptIndex> kept;
    return kept;
}

// The files whose index an archive's open has read once, by their stamps. A
// copy is kept only at the second read of the same unchanged file: most files
// are opened once in a process (a tool's one load, an archive held open for
// the whole game), and the copy of an index of thousands of records costs
// about as much as its read.
struct IndexReadOnce {};
platform::KeptByStamp<IndexReadOnce>& indexes_read_once() {
    static platform::KeptByStamp<IndexReadOnce> read;
    return read;
}

platform::KeptByStamp<FileFingerprint>& kept_fingerprints() {
    static platform::KeptByStamp<FileFingerprint> kept;
    return kept;
}

}  // namespace

// ---- The game-file opener.

void set_game_file_opener(GameFileOpener opener) {
    g_opener.store(opener, std::memory_order_release);
}

std::FILE* open_game_file(const char* path, const char* mode) {
    if (GameFileOpener opener = g_opener.load(std::memory_order_acquire)) return opener(path, mode);
    if (!path) return nullptr;
    // Reading takes only a regular file: a fifo or a device would block for good.
    if (!mode || std::string_view(mode) == "rb" || std::string_view(mode) == "r")
        return platform::open_regular_file(path);
    return platform::u8fopen(path, mode);
}

void set_game_file_finder(GameFileFinder finder) {
    g_finder.store(finder, std::memory_order_release);
}

std::string find_game_file(const char* path) {
    if (GameFileFinder finder = g_finder.load(std::memory_order_acquire)) return finder(path);
    std::error_code ec;
    if (path != nullptr && *path != '\0' && std::filesystem::is_regular_file(platform::u8path(path), ec)) return path;
    return {};
}

// ---- Archive.

void Archive::init() {
    path = nullptr;
    file = nullptr;
    index_dirty = 0;
    count = 0;
    capacity = 0;
    index = nullptr;
    write_failed = 0;
    data_limit = 0;
    refusal = nullptr;
    borrowed_file = 0;
}

bool Archive::open(const char* open_path) {
    write_failed = 0;
    refusal = nullptr;
    file = open_game_file(open_path, "rb");
    if (!file) {
        refusal = kArchiveNotOpened;
        return false;
    }
    bool ok = read_index();
    std::free(path);
    path = copy_text(open_path);
    return ok;
}

namespace {

// The footer's checks, shared by an archive's file and its bytes in memory:
// the number of index records, or null with `*why` set.
bool check_footer(std::int64_t size, const unsigned char* footer, std::int32_t* records, const char** why) {
    // Differs from the old game: past 2 GiB the 32-bit offsets cannot address the file; refuse it.
    if (size > kArchiveMaxFileSize) {
        *why = "is larger than an archive can be (2 GiB), so it is damaged";
        return false;
    }
    const auto version = static_cast<std::int32_t>(load_u32(footer));
    const auto count = static_cast<std::int32_t>(load_u32(footer + 4));
    if (version != 1) {
        *why = "is damaged or no archive (it does not end in an archive's footer)";
        return false;
    }
    if (count < 0 || std::int64_t{count} * kRecordSize > size - kFooterSize) {
        *why = "is damaged (its footer counts more index records than the file holds; cut short?)";
        return false;
    }
    static_assert(kArchiveMaxRecords == 262144, "the refusal below names the cap");
    // Differs from the old game: the index is read whole into memory, so a count
    // far beyond any archive's is refused before anything is allocated.
    if (count > kArchiveMaxRecords) {
        *why = "is damaged (its footer counts more than 262144 index records, the most an archive may hold)";
        return false;
    }
    *records = count;
    return true;
}

constexpr const char* kTooShort = "is too short for an archive (it lacks the 8-byte footer)";

}  // namespace

bool Archive::read_index() {
    // Differs from the old game: a refused file says why, so that a damaged archive is named in the log
    // instead of showing only as data that is missing.
    auto refuse = [this](const char* why) {
        refusal = why;
        return false;
    };
    refusal = nullptr;
    if (!file) return refuse(kArchiveNotOpened);
    // The index an earlier read of the same unchanged file left.
    platform::FileStamp stamp;
    const bool settled = platform::settled_stamp_of_file(file, stamp);
    if (settled) {
        if (const std::shared_ptr<const KeptIndex> kept = kept_indexes().find(stamp)) {
            const auto records = static_cast<std::int32_t>(kept->records.size());
            if (!grow_index(*this, records)) return refuse("has an index too large for the memory");
            if (records != 0)
                std::memcpy(index, kept->records.data(), kept->records.size() * sizeof(ArchiveEntry));
            std::fseek(file, 0, SEEK_SET);
            count = records;
            data_limit = kept->data_limit;
            return true;
        }
    }
    std::int64_t size = 0;
    if (!measure(file, &size))
        return refuse("cannot be measured (it is no file that can be read to its end)");
    if (size < kFooterSize) return refuse(kTooShort);
    if (size > kArchiveMaxFileSize) return refuse("is larger than an archive can be (2 GiB), so it is damaged");

    unsigned char footer[kFooterSize];
    if (!seek_to(file, size - kFooterSize) || std::fread(footer, 1, sizeof footer, file) != sizeof footer)
        return refuse("cannot be read (its footer does not read)");
    std::int32_t records = 0;
    const char* why = nullptr;
    if (!check_footer(size, footer, &records, &why)) return refuse(why);

    if (!grow_index(*this, records)) return refuse("has an index too large for the memory");
    std::int64_t index_bytes = std::int64_t{records} * kRecordSize;
    if (!seek_to(file, size - kFooterSize - index_bytes))
        return refuse("cannot be read (its index does not read)");
    if (std::fread(index, kRecordSize, static_cast<std::size_t>(records), file) !=
        static_cast<std::size_t>(records)) {
        // Differs from the old game: an index that cannot be read whole is refused, not used half-read.
        count = 0;
        return refuse("cannot be read (its index does not read)");
    }
    std::fseek(file, 0, SEEK_SET);
    count = records;
    data_limit = size - kFooterSize - index_bytes;
    platform::FileStamp after;
    const bool still = settled && platform::settled_stamp_of_file(file, after);
    if (!still || !(after == stamp)) return true;
    if (indexes_read_once().find(stamp) == nullptr) {
        static const auto kOnce = std::make_shared<const IndexReadOnce>();
        indexes_read_once().keep(true, stamp, after, kOnce);
    } else {
        kept_indexes().keep(true, stamp, after,
                            std::make_shared<const KeptIndex>(
                                KeptIndex{std::vector<ArchiveEntry>(index, index + records), data_limit}));
    }
    return true;
}

namespace {

enum class TailIndex { read, refused, not_held };

// The index of a file of `file_size` bytes from its last `held` bytes, as
// `read_index` reads and checks it: `not_held` when the index begins before
// them.
TailIndex index_of_tail(const unsigned char* tail, std::size_t held, std::int64_t file_size,
                        std::vector<ArchiveEntry>& records, std::int64_t* data_limit, const char** refusal) {
    records.clear();
    *refusal = nullptr;
    if (tail == nullptr || file_size < kFooterSize || held < static_cast<std::size_t>(kFooterSize)) {
        *refusal = kTooShort;
        return TailIndex::refused;
    }
    std::int32_t count = 0;
    if (!check_footer(file_size, tail + held - kFooterSize, &count, refusal)) return TailIndex::refused;
    const std::int64_t index_bytes = std::int64_t{count} * kRecordSize;
    const std::int64_t index_at = file_size - kFooterSize - index_bytes;
    const std::int64_t held_from = file_size - static_cast<std::int64_t>(held);
    if (index_at < held_from) return TailIndex::not_held;
    records.resize(static_cast<std::size_t>(count));
    if (count != 0)
        std::memcpy(records.data(), tail + (index_at - held_from), static_cast<std::size_t>(index_bytes));
    if (data_limit != nullptr) *data_limit = index_at;
    return TailIndex::read;
}

}  // namespace

bool read_index_of_bytes(const unsigned char* bytes, std::size_t size, std::vector<ArchiveEntry>& records,
                         std::int64_t* data_limit, const char** refusal) {
    const char* why = nullptr;
    if (refusal == nullptr) refusal = &why;
    return index_of_tail(bytes, bytes == nullptr ? 0 : size, static_cast<std::int64_t>(size), records,
                         data_limit, refusal) == TailIndex::read;
}

bool read_file_through(std::FILE* file, FileFingerprint& out,
                       const std::function<void(const unsigned char*, std::size_t)>& take) {
    out = {};
    if (file == nullptr) return false;
    platform::FileStamp stamp;
    const bool settled = platform::settled_stamp_of_file(file, stamp);
    // The last bytes are held for the index an archive ends in: up to
    // kTailMost bytes, a few thousand records, more than any of the game's
    // archives counts (a larger index is read by the archive's own open).
    constexpr std::size_t kPiece = 65536;
    constexpr std::size_t kTailMost = std::size_t{1} << 20;
    std::vector<unsigned char> piece(kPiece);
    std::string tail;
    std::uint64_t total = 0;
    std::uint32_t sum = 0;
    for (;;) {
        const std::size_t got = std::fread(piece.data(), 1, kPiece, file);
        if (got > 0) {
            sum = crc32(sum, piece.data(), got);
            total += got;
            if (take) take(piece.data(), got);
            tail.append(reinterpret_cast<const char*>(piece.data()), got);
            if (tail.size() > 2 * kTailMost) tail.erase(0, tail.size() - kTailMost);
        }
        if (got < kPiece) break;
    }
    if (std::ferror(file)) return false;
    out.size = total;
    out.crc = sum;
    platform::FileStamp after;
    // Kept only when the bytes read are the file's whole as its stamp tells it.
    const bool still =
        settled && platform::settled_stamp_of_file(file, after) && after == stamp && stamp.size == total;
    if (!still) return true;
    kept_fingerprints().keep(true, stamp, after, std::make_shared<const FileFingerprint>(out));
    auto index = std::make_shared<KeptIndex>();
    const char* why = nullptr;
    if (total <= static_cast<std::uint64_t>(kArchiveMaxFileSize) &&
        index_of_tail(reinterpret_cast<const unsigned char*>(tail.data()), tail.size(),
                      static_cast<std::int64_t>(total), index->records, &index->data_limit,
                      &why) == TailIndex::read)
        kept_indexes().keep(true, stamp, after, std::move(index));
    return true;
}

bool kept_fingerprint(const std::string& path, FileFingerprint& out) {
    platform::FileStamp stamp;
    if (!platform::settled_stamp_at(path, stamp)) return false;
    const std::shared_ptr<const FileFingerprint> kept = kept_fingerprints().find(stamp);
    if (!kept) return false;
    out = *kept;
    return true;
}

std::int32_t Archive::data_end() {
    if (!file) return 0;
    std::int64_t size = 0;
    if (!measure(file, &size)) return 0;
    std::int64_t end = size - std::int64_t{count} * kRecordSize - kFooterSize;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
}

bool entry_name_matches(const char (&stored)[64], const char* key) {
    for (std::size_t k = 0; k < sizeof stored; ++k) {
        auto a = static_cast<unsigned char>(stored[k]);
        auto b = static_cast<unsigned char>(key[k]);
        if (fold(a) != fold(b)) return false;
        if (a == 0) return true;
    }
    // Differs from the old game: a 64-byte name without a NUL is compared within its field only.
    return key[sizeof stored] == '\0';
}

std::int32_t Archive::find_entry(const char* name) const {
    if (!name || !index) return -1;
    for (std::int32_t i = 0; i < count; ++i)
        if (entry_name_matches(index[i].name, name)) return i;
    return -1;
}

namespace {

// Whether entry i exists and its bytes lie within the archive's data: before
// the index of an opened archive, before the file's end while entries are
// being added.
bool entry_readable(const Archive& a, std::int32_t i) {
    if (!a.index || !a.file || i < 0 || i >= a.count) return false;
    const ArchiveEntry& e = a.index[i];
    return e.offset >= 0 && std::int64_t{e.offset} + e.size <= a.data_limit;
}

}  // namespace

std::FILE* Archive::seek_entry(std::int32_t i, std::uint32_t* size) {
    // Differs from the old game: a record pointing outside the data is refused instead of read from
    // wherever the file happened to be positioned.
    if (!entry_readable(*this, i)) return nullptr;
    const ArchiveEntry& e = index[i];
    if (size) *size = e.size;
    std::fseek(file, e.offset, SEEK_SET);
    return file;
}

std::uint32_t Archive::read_entry(std::int32_t i, void* buffer, std::uint32_t* size) {
    // Differs from the old game: a record pointing outside the data is a bad entry (see seek_entry).
    if (!entry_readable(*this, i)) return kArchiveBadEntry;
    const ArchiveEntry& e = index[i];
    std::uint32_t room = size ? *size : 0;
    if (size) *size = e.size;
    if (room < e.size) return kArchiveBufferTooSmall;
    if (!buffer) return 0;
    std::fseek(file, e.offset, SEEK_SET);
    std::size_t got = std::fread(buffer, 1, e.size, file);
    // A short read is not reported, but the caller never sees stale bytes.
    if (got < e.size) std::memset(static_cast<unsigned char*>(buffer) + got, 0, e.size - got);
    return 0;
}

bool Archive::create(const char* create_path) {
    write_failed = 0;
    refusal = nullptr;
    data_limit = 0;
    file = open_game_file(create_path, "w+b");
    if (!file) return false;
    std::free(path);
    path = copy_text(create_path);
    return true;
}

bool Archive::create_in(std::FILE* into, const char* create_path) {
    write_failed = 0;
    refusal = nullptr;
    data_limit = 0;
    if (!into) return false;
    file = into;
    borrowed_file = 1;
    std::free(path);
    path = copy_text(create_path);
    return true;
}

namespace {

// The room an archive of `records` records needs for its index and footer.
std::int64_t tail_bytes(std::int64_t records) {
    return records * kRecordSize + kFooterSize;
}

void append_record(Archive& a, const char* name, std::int64_t offset, std::uint32_t size) {
    ArchiveEntry& e = a.index[a.count];
    std::memset(&e, 0, sizeof e);
    e.offset = static_cast<std::int32_t>(offset);
    e.size = size;
    if (name) {
        // At most 64 bytes: a longer name is cut with no NUL.
        std::size_t n = 0;
        while (n < sizeof e.name && name[n]) ++n;
        std::memcpy(e.name, name, n);
    }
    ++a.count;
    a.index_dirty = 1;
}

// Cuts the file back to `length` bytes and positions it there.
bool cut_file(std::FILE* file, std::int64_t length) {
    if (std::fflush(file) != 0) return false;
#if defined(_WIN32)
    bool cut = _chsize_s(_fileno(file), length) == 0;
#else
    bool cut = ftruncate(fileno(file), static_cast<off_t>(length)) == 0;
#endif
    return seek_to(file, length) && cut;
}

}  // namespace

bool Archive::add_entry(const char* name, const void* data, std::uint32_t length) {
    if (!file || (length && !data) || !grow_index(*this, std::int64_t{count} + 1) ||
        std::fseek(file, 0, SEEK_END) != 0) {
        write_failed = 1;
        return false;
    }
    long at = std::ftell(file);
    // Differs from the old game: growth past 2 GiB is refused instead of writing offsets that wrap.
    if (at < 0 || at + std::int64_t{length} + tail_bytes(std::int64_t{count} + 1) > kArchiveMaxFileSize) {
        write_failed = 1;
        return false;
    }
    std::size_t written = length ? std::fwrite(data, 1, length, file) : 0;
    if (written != length) write_failed = 1;
    data_limit = at + static_cast<std::int64_t>(written);
    append_record(*this, name, at, length);
    return true;
}

bool Archive::add_entry_with(const char* name, std::uint32_t (*writer)(std::FILE*, void*), void* user) {
    if (!file || !writer || !grow_index(*this, std::int64_t{count} + 1) ||
        std::fseek(file, 0, SEEK_END) != 0) {
        write_failed = 1;
        return false;
    }
    long at = std::ftell(file);
    if (at < 0 || at + tail_bytes(std::int64_t{count} + 1) > kArchiveMaxFileSize) {
        write_failed = 1;
        return false;
    }
    std::uint32_t written = writer(file, user);
    long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::int64_t last = std::max<std::int64_t>(end, at + std::int64_t{written});
    if (end < 0 || last + tail_bytes(std::int64_t{count} + 1) > kArchiveMaxFileSize) {
        // Differs from the old game: bytes that take the archive past 2 GiB are cut off again and the
        // entry is refused, so the archive stays readable.
        cut_file(file, at);
        write_failed = 1;
        return false;
    }
    data_limit = end;
    append_record(*this, name, at, written);
    return true;
}

bool Archive::close() {
    if (index_dirty == 1 && file) {
        if (std::fseek(file, 0, SEEK_END) != 0) write_failed = 1;
        auto records = static_cast<std::size_t>(std::max(count, 0));
        if (records && std::fwrite(index, kRecordSize, records, file) != records) write_failed = 1;
        unsigned char footer[kFooterSize];
        store_u32(footer, 1);
        store_u32(footer + 4, static_cast<std::uint32_t>(count));
        if (std::fwrite(footer, 1, sizeof footer, file) != sizeof footer) write_failed = 1;
        index_dirty = 0;
    }
    if (file) {
        if (borrowed_file ? std::fflush(file) != 0 : std::fclose(file) != 0) write_failed = 1;
        file = nullptr;
        borrowed_file = 0;
    }
    if (index) {
        std::free(index);
        std::free(path);
        std::uint8_t failed = write_failed;
        init();
        write_failed = failed;
    }
    return true;
}

void Archive::destroy() {
    close();
    std::free(path);
    path = nullptr;
}

// ---- Counted texts.

std::uint32_t read_counted_text(std::FILE* file, char** out) {
    if (out) *out = nullptr;
    unsigned char word[4];
    std::size_t consumed = file ? std::fread(word, 1, sizeof word, file) : 0;
    std::int32_t length = consumed == sizeof word ? static_cast<std::int32_t>(load_u32(word)) : 0;

    // Differs from the old game: the old reader allocated whatever the length said. Texts up to one
    // step are read straight into their buffer; longer ones in growing steps, so that memory follows
    // the bytes that actually arrive and a lying length never allocates more than the file holds.
    // (Measuring the file instead would cost two seeks per text, which drops stdio's buffer.)
    constexpr std::size_t kStep = 65536;
    char* text = nullptr;
    std::size_t taken = 0;
    const std::size_t want = length > 0 ? static_cast<std::size_t>(length) : 0;
    if (want <= kStep) {
        text = static_cast<char*>(std::calloc(want + 1, 1));
        if (text && want) taken = std::fread(text, 1, want, file);
    } else {
        // Through a piece on the stack: nothing is set aside or cleared
        // ahead of the bytes that come.
        std::string bytes;
        char piece[4096];
        while (bytes.size() < want) {
            const std::size_t step = std::min(want - bytes.size(), sizeof piece);
            const std::size_t got = std::fread(piece, 1, step, file);
            bytes.append(piece, got);
            if (got < step) break;
        }
        text = static_cast<char*>(std::calloc(bytes.size() + 1, 1));
        if (text) {
            std::memcpy(text, bytes.data(), bytes.size());
            taken = bytes.size();
        }
    }
    consumed += taken;
    if (out)
        *out = text;
    else
        std::free(text);
    return static_cast<std::uint32_t>(consumed);
}

std::uint32_t write_counted_text(std::FILE* file, const char* text) {
    std::size_t length = text ? std::strlen(text) : 0;
    // Differs from the old game: a text too long for the signed length word is not written at all.
    if (!file || length > INT32_MAX) return 0;
    unsigned char word[4];
    store_u32(word, static_cast<std::uint32_t>(length));
    std::size_t written = std::fwrite(word, 1, sizeof word, file);
    if (length) written += std::fwrite(text, 1, length, file);
    return static_cast<std::uint32_t>(written);
}

// ---- CRC-32.

namespace {

// The table-driven CRC, eight bytes a step.
std::uint32_t crc32_by_tables(std::uint32_t crc, const unsigned char* p, std::size_t length) {
    for (; length >= 8; length -= 8, p += 8) {
        std::uint32_t one = crc ^ load_be32(p);
        std::uint32_t two = load_be32(p + 4);
        crc = kCrc[7][one >> 24] ^ kCrc[6][(one >> 16) & 0xffu] ^ kCrc[5][(one >> 8) & 0xffu] ^
              kCrc[4][one & 0xffu] ^ kCrc[3][two >> 24] ^ kCrc[2][(two >> 16) & 0xffu] ^
              kCrc[1][(two >> 8) & 0xffu] ^ kCrc[0][two & 0xffu];
    }
    for (; length; --length, ++p) crc = (crc << 8) ^ kCrc[0][(crc >> 24) ^ *p];
    return crc;
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KV3_CRC_CLMUL 1

// x^n modulo the polynomial, the remainder's 32 bits.
constexpr std::uint64_t x_power_mod(int n) {
    std::uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (std::uint64_t{1} << 32)) r ^= (std::uint64_t{1} << 32) | 0x04C11DB7u;
    }
    return r;
}

constexpr std::uint64_t kFold512High = x_power_mod(512 + 64);
constexpr std::uint64_t kFold512Low = x_power_mod(512);
constexpr std::uint64_t kFold128High = x_power_mod(128 + 64);
constexpr std::uint64_t kFold128Low = x_power_mod(128);

// Folds 128 bits of message ahead by a distance whose two constants are
// x^(d+64) and x^d modulo the polynomial, in the high and the low half of `k`.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i a, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x11), _mm_clmulepi64_si128(a, k, 0x00));
}

// 16 bytes of message, turned round so that the first is the top.
__attribute__((target("pclmul,ssse3"))) inline __m128i load_turned(const unsigned char* at, __m128i turn) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), turn);
}

// The same CRC as the tables over `length` bytes (64 or more), by carry-less
// multiplication: four 128-bit lanes are carried 512 bits ahead at a time,
// then joined, and the last 16 bytes of remainder and the tail go through the
// tables. The message is read most significant bit first, so each block's
// bytes are turned round to make its first byte the polynomial's top.
__attribute__((target("pclmul,ssse3"))) std::uint32_t crc32_by_clmul(std::uint32_t crc, const unsigned char* p,
                                                                     std::size_t length) {
    const __m128i turn = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    // The register so far stands at the message's top: it joins the first
    // four bytes.
    __m128i a0 = _mm_xor_si128(load_turned(p, turn), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i a1 = load_turned(p + 16, turn);
    __m128i a2 = load_turned(p + 32, turn);
    __m128i a3 = load_turned(p + 48, turn);
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        a0 = _mm_xor_si128(fold(a0, k512), load_turned(p, turn));
        a1 = _mm_xor_si128(fold(a1, k512), load_turned(p + 16, turn));
        a2 = _mm_xor_si128(fold(a2, k512), load_turned(p + 32, turn));
        a3 = _mm_xor_si128(fold(a3, k512), load_turned(p + 48, turn));
    }
    __m128i a = _mm_xor_si128(fold(a0, k128), a1);
    a = _mm_xor_si128(fold(a, k128), a2);
    a = _mm_xor_si128(fold(a, k128), a3);
    for (; length >= 16; length -= 16, p += 16) a = _mm_xor_si128(fold(a, k128), load_turned(p, turn));
    unsigned char rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(a, turn));
    return crc32_by_tables(crc32_by_tables(0, rest, sizeof rest), p, length);
}
#endif

}  // namespace

std::uint32_t crc32(std::uint32_t start, const void* data, std::size_t length) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (!p) return start;
#if defined(KV3_CRC_CLMUL)
    if (length >= 64 && platform::os::processor_has_clmul()) return crc32_by_clmul(start, p, length);
#endif
    return crc32_by_tables(start, p, length);
}

}  // namespace qutl
