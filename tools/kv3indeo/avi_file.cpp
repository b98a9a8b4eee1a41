/*
 * Finds one stream in a RIFF AVI and answers sample reads and key-frame searches on it.
 * AviStream::open drives the parsing: read_layout walks the chunks for stream headers, the movi
 * list and the index, read_index turns index entries into the chunk table, and scan_movi builds
 * that table instead when it came out empty. read, read_sound and find_sample later work from this
 * table and from sample_size_, which decides whether a sample is a whole chunk or a fixed number
 * of bytes. File bytes come through a ByteSource, which the stream owns once open succeeds.
 */
#include "tools/kv3indeo/avi_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/os/regular_file.h"

namespace indeo {

namespace {

// The array reference takes exactly four characters and the closing NUL, so a tag of another
// length does not compile. The first letter lands in the lowest byte, matching get32: "RIFF" gives
// 0x46464952.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

constexpr std::uint32_t kRiff = fourcc("RIFF");
constexpr std::uint32_t kAvi = fourcc("AVI ");
constexpr std::uint32_t kList = fourcc("LIST");
constexpr std::uint32_t kHdrl = fourcc("hdrl");
constexpr std::uint32_t kStrl = fourcc("strl");
constexpr std::uint32_t kStrh = fourcc("strh");
constexpr std::uint32_t kStrf = fourcc("strf");
constexpr std::uint32_t kStrn = fourcc("strn");
constexpr std::uint32_t kMovi = fourcc("movi");
constexpr std::uint32_t kIdx1 = fourcc("idx1");
constexpr std::uint32_t kKeyFrameFlag = 0x10;
// The info record's capability bit for a stream that can be read.
constexpr std::uint32_t kCapsCanRead = 0x1;
// LIST "rec " groups inside movi nest no deeper than this.
constexpr int kMaxListDepth = 4;
// The most bytes of a format or name kept: a stream format is a header and
// some codec data, never megabytes.
constexpr std::uint32_t kMaxFormatBytes = 1u << 20;

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Owns the descriptor: the destructor closes it, and copying is deleted because two owners would
// close it twice. The size taken at opening bounds later reads, even if the file grows.
class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, void* to, std::size_t n) override {
        // Subtracting after the first test avoids offset + n, which could wrap. With size 100,
        // offset 96 and n 8, 8 > 4 refuses the read.
        if (offset > size_ || n > size_ - offset) return false;
        auto* out = static_cast<std::uint8_t*>(to);
        while (n > 0) {
            // The loop goes on after a read that gave fewer bytes than asked. Zero or less ends it
            // as a failure, with part of `to` perhaps already written.
            const long long got = platform::read_fd_at(fd_, offset, out, n);
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read_at(std::uint64_t offset, void* to, std::size_t n) override {
        if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
        // With n of 0 the vector may be empty and its data() null, which memcpy does not allow
        // even for no bytes.
        if (n > 0) std::memcpy(to, bytes_.data() + offset, n);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

struct ChunkHeader {
    std::uint32_t id = 0;
    std::uint32_t size = 0;
    std::uint64_t data = 0;  // offset of the data
};

// The chunk header at `at` when it and its data lie within [at, end).
bool chunk_at(ByteSource& src, std::uint64_t at, std::uint64_t end, ChunkHeader& out) {
    // This is also the stop condition of the loops that walk chunks: false at the end of the
    // range, on an unreadable header and on a size that reaches past `end`. After a false result
    // `out` may hold values that were not checked.
    if (at > end || end - at < 8) return false;
    std::uint8_t h[8];
    if (!src.read_at(at, h, 8)) return false;
    out.id = get32(h);
    out.size = get32(h + 4);
    out.data = at + 8;
    return out.size <= end - out.data;
}

// RIFF pads odd data with one byte: data at 20 with size 5 puts the next header at 26, as size 6
// does. The result may lie one past the enclosing end when the last pad byte is absent, which
// chunk_at answers with false. It is at least 8 past the old header, so a walk cannot stand still.
std::uint64_t next_chunk(const ChunkHeader& c) {
    return c.data + c.size + (c.size & 1u);
}

// Cuts the size to `limit` before allocating, so a huge size in a header cannot ask for a huge
// buffer.
bool read_bytes(ByteSource& src, const ChunkHeader& c, std::vector<std::uint8_t>& out, std::uint32_t limit) {
    out.assign(std::min(c.size, limit), 0);
    return out.empty() || src.read_at(c.data, out.data(), out.size());
}

// Two decimal digits of the stream number, as the chunk ids of movi carry it.
bool chunk_is_stream(std::uint32_t id, int number) {
    const char a = static_cast<char>(id & 0xFF);
    const char b = static_cast<char>((id >> 8) & 0xFF);
    // "01wb" and "01dc" both begin with the digits of stream 1. `number` must be below 100, as ten
    // tens would give the character after '9'; AviStream::open keeps to that.
    if (a != '0' + number / 10 || b != '0' + number % 10) return false;
    const char c = static_cast<char>((id >> 16) & 0xFF);
    const char d = static_cast<char>((id >> 24) & 0xFF);
    // Palette changes and index chunks are no samples.
    return !(c == 'p' && d == 'c') && !(c == 'i' && d == 'x');
}

struct StreamHeaders {
    std::vector<std::uint8_t> strh;
    std::vector<std::uint8_t> strf;
    std::string name;
};

// Filled by read_layout, used by AviStream::open. The place of an entry in `streams` is the stream
// number that chunk ids in movi and in the index carry.
struct Layout {
    std::vector<StreamHeaders> streams;
    bool have_movi = false;
    std::uint64_t movi_list = 0;  // offset of the "movi" word
    std::uint64_t movi_end = 0;
    bool have_index = false;
    ChunkHeader index;
};

// The first chunk of a kind that has data wins. A field whose chunk is missing stays empty, so
// code using strh and strf must test the size before reading from them.
void read_strl(ByteSource& src, std::uint64_t at, std::uint64_t end, StreamHeaders& s) {
    ChunkHeader c;
    while (chunk_at(src, at, end, c)) {
        if (c.id == kStrh && s.strh.empty()) {
            read_bytes(src, c, s.strh, kMaxFormatBytes);
        } else if (c.id == kStrf && s.strf.empty()) {
            read_bytes(src, c, s.strf, kMaxFormatBytes);
        } else if (c.id == kStrn && s.name.empty()) {
            std::vector<std::uint8_t> text;
            read_bytes(src, c, text, 256);
            s.name.assign(text.begin(), std::find(text.begin(), text.end(), 0));
        }
        at = next_chunk(c);
    }
}

bool read_layout(ByteSource& src, Layout& layout) {
    std::uint8_t riff[12];
    if (!src.read_at(0, riff, 12) || get32(riff) != kRiff || get32(riff + 8) != kAvi) return false;
    // A RIFF size beyond the file is taken as far as the file goes.
    const std::uint64_t end = std::min<std::uint64_t>(src.size(), std::uint64_t{get32(riff + 4)} + 8);
    std::uint64_t at = 12;
    ChunkHeader c;
    while (chunk_at(src, at, end, c)) {
        std::uint8_t kind[4] = {};
        if (c.id == kList && c.size >= 4 && src.read_at(c.data, kind, 4)) {
            const std::uint32_t list = get32(kind);
            // A list's size includes its four-byte kind word, so its children start at c.data + 4
            // and end here.
            const std::uint64_t list_end = c.data + c.size;
            if (list == kHdrl && layout.streams.empty()) {
                std::uint64_t h = c.data + 4;
                ChunkHeader s;
                while (chunk_at(src, h, list_end, s)) {
                    std::uint8_t sk[4] = {};
                    if (s.id == kList && s.size >= 4 && src.read_at(s.data, sk, 4) && get32(sk) == kStrl) {
                        // Added for every strl, even one without usable headers, since skipping
                        // one would shift the numbers of the streams after it.
                        layout.streams.emplace_back();
                        read_strl(src, s.data + 4, s.data + s.size, layout.streams.back());
                    }
                    h = next_chunk(s);
                }
            } else if (list == kMovi && !layout.have_movi) {
                layout.have_movi = true;
                layout.movi_list = c.data;
                layout.movi_end = list_end;
            }
        } else if (c.id == kIdx1 && !layout.have_index) {
            layout.have_index = true;
            layout.index = c;
        }
        at = next_chunk(c);
    }
    return layout.have_movi;
}

// Without an index: the stream's chunks in movi order, every one a key frame.
void scan_movi(ByteSource& src, std::uint64_t at, std::uint64_t end, int number, int depth,
               std::vector<AviChunk>& out) {
    // Lists of any kind are entered, and the call at depth 4 enters no further ones, which bounds
    // the stack on nested input. Chunks inside a list are added before those that follow it, so
    // file order is kept.
    ChunkHeader c;
    while (chunk_at(src, at, end, c)) {
        if (c.id == kList) {
            if (depth < kMaxListDepth && c.size >= 4)
                scan_movi(src, c.data + 4, c.data + c.size, number, depth + 1, out);
        } else if (chunk_is_stream(c.id, number)) {
            out.push_back({c.data, c.size, true, 0});
        }
        at = next_chunk(c);
    }
}

// Entries are 16 bytes: id, flags, offset, size. They are read in batches of up to 4096 (64 KiB),
// so a long index is never in memory whole. Bytes after the last full entry are ignored, and a
// failed read keeps the entries gathered so far.
void read_index(ByteSource& src, const Layout& layout, int number, std::vector<AviChunk>& out) {
    const std::uint64_t count = layout.index.size / 16;
    const std::uint64_t file_end = src.size();
    // Offsets count from the "movi" word in most files, from the file's start
    // in some: the first entry's chunk header tells which.
    bool base_known = false;
    std::uint64_t base = layout.movi_list;
    constexpr std::size_t kBatch = 4096;
    std::vector<std::uint8_t> entries;
    for (std::uint64_t first = 0; first < count; first += kBatch) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, count - first));
        entries.resize(n * 16);
        if (!src.read_at(layout.index.data + first * 16, entries.data(), entries.size())) return;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* e = &entries[i * 16];
            const std::uint32_t id = get32(e);
            if (!chunk_is_stream(id, number)) continue;
            const std::uint64_t offset = get32(e + 8);
            const std::uint32_t size = get32(e + 12);
            if (!base_known) {
                base_known = true;
                std::uint8_t h[4];
                // Say the movi word is at 2048 and the first chunk's header at 2052. An offset of
                // 4 finds the id at 2048 + 4, so the base stays 2048. An offset of 2052 finds it
                // not at 4100 but at 2052 itself, so the base becomes 0. If neither place fits,
                // the movi base stays.
                const bool relative = src.read_at(layout.movi_list + offset, h, 4) && get32(h) == id;
                if (!relative && src.read_at(offset, h, 4) && get32(h) == id) base = 0;
            }
            const std::uint64_t data = base + offset + 8;
            // An entry pointing outside the file is left out.
            if (data > file_end || size > file_end - data) continue;
            // The place in `out` becomes the sample number for video, so an entry left out above
            // moves the later frames down by one.
            out.push_back({data, size, (get32(e + 4) & kKeyFrameFlag) != 0, 0});
        }
    }
}

void fill_info(std::array<std::uint8_t, kStreamInfoSize>& info, const StreamHeaders& s, std::int32_t length,
               std::uint32_t sample_size) {
    std::uint8_t h[56] = {};
    // A short strh leaves the rest of h zero, so the copies below read defined bytes whatever the
    // header's length.
    std::memcpy(h, s.strh.data(), std::min<std::size_t>(s.strh.size(), sizeof h));
    std::uint8_t* r = info.data();
    std::memcpy(r + 0, h + 0, 8);                       // fccType, fccHandler
    std::memcpy(r + 8, h + 8, 4);                       // dwFlags
    put32(r + 12, kCapsCanRead);                        // dwCaps
    std::memcpy(r + 16, h + 12, 4);                     // wPriority, wLanguage
    std::memcpy(r + 20, h + 20, 12);                    // dwScale, dwRate, dwStart
    put32(r + 32, static_cast<std::uint32_t>(length));  // dwLength
    std::memcpy(r + 36, h + 16, 4);                     // dwInitialFrames
    std::memcpy(r + 40, h + 36, 8);                     // dwSuggestedBufferSize, dwQuality
    put32(r + 48, sample_size);                         // dwSampleSize
    for (int i = 0; i < 4; ++i) {                       // rcFrame: 16-bit in the header
        const auto v = static_cast<std::int16_t>(get16(h + 48 + 2 * i));
        // Widened with its sign: a stored FF FF is -1 and becomes FF FF FF FF, not 65535.
        put32(r + 52 + 4 * i, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    }
    // dwEditCount and dwFormatChangeCount stay 0; the name is cut to 63.
    std::memcpy(r + 76, s.name.data(), std::min<std::size_t>(s.name.size(), 63));
}

}  // namespace

std::unique_ptr<ByteSource> open_file_source(const std::string& path) {
    // A path with a NUL in it would name another file than the one asked for.
    if (path.empty() || path.find('\0') != std::string::npos) return nullptr;
    // Until FileSource takes the descriptor over in the last line, a failure has to close it by
    // hand.
    const int fd = platform::open_regular_fd(path.c_str());
    if (fd < 0) return nullptr;
    // The size in 64 bits on every system: a movie may reach past 2 GiB.
    std::uint64_t size = 0;
    if (!platform::open_fd_size(fd, size)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileSource>(fd, size);
}

std::unique_ptr<ByteSource> memory_source(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<AviStream> AviStream::open(std::unique_ptr<ByteSource> source, std::uint32_t type) {
    // The source is taken by value, so a null return also destroys it, which closes a file source.
    if (!source) return nullptr;
    Layout layout;
    if (!read_layout(*source, layout)) return nullptr;
    int number = -1;
    // Chunk ids have two digits for the stream, so numbers from 100 on could not be matched.
    for (std::size_t i = 0; i < layout.streams.size() && i < 100; ++i) {
        const auto& s = layout.streams[i];
        if (s.strh.size() >= 8 && get32(s.strh.data()) == type) {
            number = static_cast<int>(i);
            break;
        }
    }
    if (number < 0) return nullptr;
    const StreamHeaders& headers = layout.streams[static_cast<std::size_t>(number)];

    std::unique_ptr<AviStream> stream(new AviStream());
    stream->type_ = type;
    stream->format_ = headers.strf;
    // The index goes first because it carries key flags, while the scan marks all chunks as key
    // frames. The scan also runs when there is an index but it gave no entry for this stream.
    if (layout.have_index) read_index(*source, layout, number, stream->chunks_);
    if (stream->chunks_.empty())
        scan_movi(*source, layout.movi_list + 4, layout.movi_end, number, 0, stream->chunks_);

    std::uint32_t sample_size = headers.strh.size() >= 48 ? get32(&headers.strh[44]) : 0;
    // A sound stream without a sample size in its header has its format's
    // block size.
    if (type == kStreamAudio && sample_size == 0 && headers.strf.size() >= 14)
        sample_size = get16(&headers.strf[12]);
    // With 0, read and find_sample count in chunks. A nonzero header value on a video stream is
    // dropped here, or its frames would be served as byte ranges.
    if (type != kStreamAudio) sample_size = 0;
    stream->sample_size_ = sample_size;

    std::uint64_t length = stream->chunks_.size();
    if (sample_size > 0) {
        // Running totals let read_sound search by byte position. Chunks of 10 and 6 bytes get
        // first_byte 0 and 10, and with a sample size of 4 the length is 16 / 4 = 4. Bytes short
        // of a whole last sample do not count in the length.
        std::uint64_t total = 0;
        for (AviChunk& c : stream->chunks_) {
            c.first_byte = total;
            total += c.size;
        }
        stream->total_bytes_ = total;
        length = total / sample_size;
    }
    stream->length_ =
        static_cast<std::int32_t>(std::min<std::uint64_t>(length, std::numeric_limits<std::int32_t>::max()));
    fill_info(stream->info_, headers, stream->length_, sample_size);
    stream->source_ = std::move(source);
    return stream;
}

std::int32_t AviStream::read(std::int32_t start, std::int32_t count, void* buffer, std::int64_t buffer_size,
                             std::int64_t* bytes, std::int64_t* samples) {
    if (bytes) *bytes = 0;
    if (samples) *samples = 0;
    if (sample_size_ > 0) return read_sound(start, count, buffer, buffer_size, bytes, samples);
    if (start < 0 || start >= length_) return kAviErrBadParam;
    const AviChunk& c = chunks_[static_cast<std::size_t>(start)];
    // Set before the buffer is looked at, so a call that ends in kAviErrBufferTooSmall still tells
    // the size needed.
    if (bytes) *bytes = c.size;
    if (samples) *samples = 1;
    if (!buffer) return 0;
    if (buffer_size < static_cast<std::int64_t>(c.size)) return kAviErrBufferTooSmall;
    if (c.size > 0 && !source_->read_at(c.offset, buffer, c.size)) return kAviErrFileRead;
    return 0;
}

std::int32_t AviStream::read_sound(std::int32_t start, std::int32_t count, void* buffer,
                                   std::int64_t buffer_size, std::int64_t* bytes, std::int64_t* samples) {
    // Unlike a frame read, start == length_ is allowed and succeeds with 0 samples.
    if (start < 0 || start > length_) return kAviErrBadParam;
    // A count of -1 asks for what is convenient: here everything to the end.
    std::int64_t n = count < 0 ? length_ - start : std::min<std::int64_t>(count, length_ - start);
    if (buffer) {
        // Whole samples are delivered: a 10-byte buffer takes 2 samples of 4 bytes, and one under
        // 4 bytes is refused instead of answered with 0 samples.
        if (buffer_size < static_cast<std::int64_t>(sample_size_)) return kAviErrBufferTooSmall;
        n = std::min<std::int64_t>(n, buffer_size / sample_size_);
    }
    const std::uint64_t want = static_cast<std::uint64_t>(n) * sample_size_;
    if (bytes) *bytes = static_cast<std::int64_t>(want);
    if (samples) *samples = n;
    if (!buffer || want == 0) return 0;

    // The chunk holding the first byte, then on through the following ones.
    std::uint64_t pos = static_cast<std::uint64_t>(start) * sample_size_;
    // Finds the first chunk that begins after pos; the step back then gives the one holding it.
    // With chunks at 0 and 10 and pos 8 that is the first, and a read of 8 bytes takes 2 from it
    // and 6 from the second.
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), pos,
                               [](std::uint64_t p, const AviChunk& c) { return p < c.first_byte; });
    if (it == chunks_.begin()) return kAviErrFileRead;
    --it;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t left = want;
    for (; left > 0 && it != chunks_.end(); ++it) {
        const std::uint64_t within = pos - it->first_byte;
        // Passes over empty chunks, whose first_byte equals that of the chunk after them.
        if (within >= it->size) continue;
        const std::uint64_t take = std::min<std::uint64_t>(left, it->size - within);
        if (!source_->read_at(it->offset + within, out, static_cast<std::size_t>(take)))
            return kAviErrFileRead;
        out += take;
        pos += take;
        left -= take;
    }
    return left == 0 ? 0 : kAviErrFileRead;
}

std::int32_t AviStream::find_sample(std::int32_t position, std::int32_t flags) const {
    if (flags & kFindFormat) {
        // The format never changes: it is at sample 0 only.
        if (flags & kFindPrev) return position >= 0 ? 0 : -1;
        return position <= 0 ? 0 : -1;
    }
    if (length_ <= 0) return -1;
    bool backwards = (flags & kFindPrev) != 0;
    if (flags & kFindFromStart) {
        position = 0;
        backwards = false;
    }
    // A position outside the stream is moved to the nearer end if the search heads into the
    // stream, and finds nothing if it heads away. With length 10, position 12 searches backwards
    // from 9 but gives -1 forwards.
    if (position < 0) {
        if (backwards) return -1;
        position = 0;
    }
    if (position >= length_) {
        if (!backwards) return -1;
        position = length_ - 1;
    }
    // Sound samples are all key samples.
    if (sample_size_ > 0) return position;
    const auto matches = [&](std::int32_t i) {
        const AviChunk& c = chunks_[static_cast<std::size_t>(i)];
        // kFindKey outranks kFindAny, and with neither the starting position is the answer. With
        // keys at 0 and 10, a key search from 7 gives 0 backwards and 10 forwards.
        if (flags & kFindKey) return c.key;
        if (flags & kFindAny) return c.size > 0;
        return true;
    };
    if (backwards) {
        for (std::int32_t i = position; i >= 0; --i)
            if (matches(i)) return i;
    } else {
        for (std::int32_t i = position; i < length_; ++i)
            if (matches(i)) return i;
    }
    return -1;
}

}  // namespace indeo
