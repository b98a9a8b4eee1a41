#include "tools/kv3import/movie_header.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/os/regular_file.h"

namespace kv3import {

namespace {

// Where the walk reads the movie's bytes from: a file held in memory, or a
// file on disk read in places, so that a movie claiming gigabytes costs only
// the bytes its headers, its index and its sound take.
class Source {
public:
    explicit Source(std::uint64_t size) : size_(size) {}
    virtual ~Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // The bytes the movie may be read from, [0, size).
    std::uint64_t size() const { return size_; }
    // Copies the `count` bytes at `at` into `out`; false when they do not lie
    // wholly inside or cannot be read. For a header's fields.
    virtual bool read(std::uint64_t at, void* out, std::size_t count) = 0;
    // The same for a piece of data the header keeps (a format, a sound chunk).
    virtual bool read_data(std::uint64_t at, void* out, std::size_t count) { return read(at, out, count); }
    // The first of at, at + unit, at + 2 unit ... whose `unit` bytes are not all
    // zero, or the first that does not end by `end`. A run of zero bytes is no
    // chunk the walk takes, and a padded file may hold gigabytes of them.
    virtual std::uint64_t skip_zero_units(std::uint64_t at, std::uint64_t end, std::uint64_t unit) = 0;
    // Whether a read of the file failed (the walk then ends with nothing).
    bool failed() const { return failed_; }

protected:
    std::uint64_t size_;
    bool failed_ = false;
};

bool all_zero(const char* p, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (p[i] != 0) return false;
    return true;
}

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view data) : Source(data.size()), data_(data) {}

    bool read(std::uint64_t at, void* out, std::size_t count) override {
        if (at > size_ || count > size_ - at) return false;
        if (count > 0) std::memcpy(out, data_.data() + at, count);
        return true;
    }
    std::uint64_t skip_zero_units(std::uint64_t at, std::uint64_t end, std::uint64_t unit) override {
        end = std::min(end, size_);
        while (at + unit <= end && all_zero(data_.data() + at, static_cast<std::size_t>(unit))) at += unit;
        return at;
    }

private:
    std::string_view data_;
};

// An open file read through a window of its bytes; the holes of a sparse file
// are passed over without reading them.
class FileSource final : public Source {
public:
    FileSource(int fd, std::uint64_t size) : Source(size), fd_(fd), window_(kWindow) {}

    bool read(std::uint64_t at, void* out, std::size_t count) override {
        if (failed_ || at > size_ || count > size_ - at) return false;
        if (count > kWindow) return read_data(at, out, count);
        if (count == 0) return true;
        if (!in_window(at, count) && !fill(at, count)) return false;
        std::memcpy(out, window_.data() + (at - window_at_), count);
        return true;
    }
    // Straight into place, leaving the window on the chunk headers and the index.
    bool read_data(std::uint64_t at, void* out, std::size_t count) override {
        if (failed_ || at > size_ || count > size_ - at) return false;
        const long long got = count > 0 ? platform::read_fd_at(fd_, at, out, count) : 0;
        if (got != static_cast<long long>(count)) failed_ = true;
        return !failed_;
    }

    std::uint64_t skip_zero_units(std::uint64_t at, std::uint64_t end, std::uint64_t unit) override {
        end = std::min(end, size_);
        while (!failed_ && at + unit <= end) {
            if (!in_window(at, static_cast<std::size_t>(unit)) && !fill(at, static_cast<std::size_t>(unit)))
                break;
            // The units lying in the window, looked at in memory.
            while (at + unit <= end && in_window(at, static_cast<std::size_t>(unit))) {
                if (!all_zero(window_.data() + (at - window_at_), static_cast<std::size_t>(unit))) return at;
                at += unit;
            }
            // Past the window: a hole ahead holds nothing but zeros.
            const std::uint64_t data = platform::next_data_offset(fd_, at, size_);
            if (data > at) at += (data - at) / unit * unit;
        }
        // After a failed read the walk ends here, without stepping on through the rest.
        return failed_ ? std::max(at, end) : at;
    }

private:
    // Small, since the walk jumps between the index and the data it names.
    static constexpr std::size_t kWindow = 4096;

    bool in_window(std::uint64_t at, std::size_t count) const {
        return at >= window_at_ && at - window_at_ <= window_size_ &&
               count <= window_size_ - (at - window_at_);
    }
    bool fill(std::uint64_t at, std::size_t count) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - at));
        const long long got = platform::read_fd_at(fd_, at, window_.data(), want);
        window_at_ = at;
        window_size_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        // The file's bytes were all there when its size was taken.
        if (window_size_ < count) {
            failed_ = true;
            window_size_ = 0;
        }
        return !failed_;
    }

    int fd_;
    std::vector<char> window_;
    std::uint64_t window_at_ = 0;
    std::size_t window_size_ = 0;
};

// Reads of the movie's fields: a field that does not lie wholly inside reads
// as 0.
struct Bytes {
    Source& src;

    std::uint64_t size() const { return src.size(); }
    bool holds(std::uint64_t at, std::uint64_t count) const {
        return at <= src.size() && count <= src.size() - at;
    }
    std::uint32_t u32(std::uint64_t at) const {
        unsigned char p[4];
        if (!src.read(at, p, 4)) return 0;
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    }
    std::uint16_t u16(std::uint64_t at) const {
        unsigned char p[2];
        if (!src.read(at, p, 2)) return 0;
        return static_cast<std::uint16_t>(p[0] | p[1] << 8);
    }
    // Four bytes as a text; four zero bytes when they do not lie inside.
    std::string code(std::uint64_t at) const {
        std::string out(4, '\0');
        if (!src.read(at, out.data(), 4)) out.assign(4, '\0');
        return out;
    }
    bool code_is(std::uint64_t at, const char* four) const {
        char p[4];
        return src.read(at, p, 4) && std::memcmp(p, four, 4) == 0;
    }
    // Appends the `count` bytes at `at`; nothing when they do not lie wholly inside.
    template <typename Out>
    bool append(Out& out, std::uint64_t at, std::uint64_t count) const {
        if (!holds(at, count)) return false;
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(count));
        if (src.read_data(at, out.data() + old, static_cast<std::size_t>(count))) return true;
        out.resize(old);
        return false;
    }
};

struct Range {
    std::uint64_t begin, end;
};

void read_strh(const Bytes& b, std::uint64_t d, StreamHeader& s) {
    s.type = b.code(d);
    s.handler = b.code(d + 4);
    s.flags = b.u32(d + 8);
    s.priority = b.u16(d + 12);
    s.language = b.u16(d + 14);
    s.initial_frames = b.u32(d + 16);
    s.scale = b.u32(d + 20);
    s.rate = b.u32(d + 24);
    s.start = b.u32(d + 28);
    s.length = b.u32(d + 32);
    s.suggested_buffer_size = b.u32(d + 36);
    s.quality = b.u32(d + 40);
    s.sample_size = b.u32(d + 44);
    s.left = static_cast<std::int16_t>(b.u16(d + 48));
    s.top = static_cast<std::int16_t>(b.u16(d + 50));
    s.right = static_cast<std::int16_t>(b.u16(d + 52));
    s.bottom = static_cast<std::int16_t>(b.u16(d + 54));
}

void read_idx1(const Bytes& b, std::uint64_t d, std::uint64_t e, std::uint64_t movi, MovieHeader& h) {
    const std::uint64_t first_offset = e - d >= 16 ? b.u32(d + 8) : 0;
    const bool from_file_start =
        b.holds(d, 4) && b.holds(first_offset, 4) && b.code(first_offset) == b.code(d);
    const std::uint64_t base = from_file_start ? 0 : movi;
    // Entries whose code lies past the file's end read as zero codes, which
    // count for nothing, so the walk stops at the file's end; entries of zero
    // bytes count for nothing either and are passed over together.
    for (std::uint64_t q = d; q + 16 <= e && b.holds(q, 4); q += 16) {
        q = b.src.skip_zero_units(q, e, 16);
        if (q + 16 > e || !b.holds(q, 4)) break;
        const std::string code = b.code(q);
        const std::uint32_t flags = b.u32(q + 4);
        const std::uint64_t offset = b.u32(q + 8);
        const std::uint64_t length = b.u32(q + 12);
        const std::string_view tail = std::string_view(code).substr(2, 2);
        if (tail == "db" || tail == "dc") {
            if (flags & 0x10u) h.keys.push_back(static_cast<std::uint32_t>(h.video_chunk_count));
            ++h.video_chunk_count;
        } else if (tail == "wb") {
            b.append(h.sound, base + offset + 8, length);
        }
    }
}

// A chunk code "##db" or "##dc".
bool is_video_code(const Bytes& b, std::uint64_t at) {
    if (!b.holds(at, 4)) return false;
    const std::string code = b.code(at);
    return code[2] == 'd' && (code[3] == 'b' || code[3] == 'c');
}

// Counts the video chunks of a movi list whose data lies whole in the file,
// "rec " lists included; a chunk whose size runs past the end ends the walk.
std::uint32_t count_movi_video(const Bytes& b, std::uint64_t begin, std::uint64_t end) {
    std::uint32_t count = 0;
    std::vector<Range> lists{{begin, std::min<std::uint64_t>(end, b.size())}};
    while (!lists.empty()) {
        const Range r = lists.back();
        lists.pop_back();
        for (std::uint64_t p = r.begin; p + 8 <= r.end;) {
            p = b.src.skip_zero_units(p, r.end, 8);
            if (p + 8 > r.end) break;
            const std::uint32_t size = b.u32(p + 4);
            const std::uint64_t d = p + 8, e = d + size;
            if (e > r.end) break;
            if (b.code_is(p, "LIST") && b.code_is(d, "rec "))
                lists.push_back({d + 4, e});
            else if (is_video_code(b, p) && count < UINT32_MAX)
                ++count;
            p = e + (size & 1u);
        }
    }
    return count;
}

// The one walk of a movie's chunks, over either source.
bool read_avi(Source& src, MovieHeader& h, std::string& error) {
    const Bytes b{src};
    if (b.size() < 12 || !b.code_is(0, "RIFF") || !b.code_is(8, "AVI ")) {
        error = "not an AVI";
        return false;
    }
    std::vector<Range> stack{{12, b.size()}};
    bool movi_known = false;
    std::uint64_t movi = 0;
    StreamHeader* current = nullptr;
    while (!stack.empty() && !src.failed()) {
        const Range r = stack.back();
        stack.pop_back();
        std::vector<Range> found;
        std::uint64_t p = r.begin;
        while (p + 8 <= r.end) {
            // Zero bytes (a chunk of no code and no size) are passed over at once.
            p = src.skip_zero_units(p, r.end, 8);
            if (p + 8 > r.end) break;
            const std::uint32_t size = b.u32(p + 4);
            const std::uint64_t d = p + 8, e = d + size;
            const std::uint64_t e_in_file = e < b.size() ? e : b.size();
            if (b.code_is(p, "avih")) {
                h.microseconds_per_frame = b.u32(d);
                h.total_frames = b.u32(d + 16);
                h.suggested_buffer_size = b.u32(d + 28);
                h.width = b.u32(d + 32);
                h.height = b.u32(d + 36);
            } else if (b.code_is(p, "strh")) {
                const std::string type = b.code(d);
                if (type == "auds") h.has_audio = true;
                current = type == "vids" ? &h.video : type == "auds" ? &h.audio : nullptr;
                if (current) read_strh(b, d, *current);
            } else if (b.code_is(p, "strf")) {
                if (current) {
                    current->format.clear();
                    if (d < e_in_file) b.append(current->format, d, e_in_file - d);
                }
            } else if (b.code_is(p, "LIST")) {
                if (b.holds(d, 4)) {
                    if (b.code_is(d, "hdrl") || b.code_is(d, "strl"))
                        found.push_back({d + 4, e_in_file});
                    else if (b.code_is(d, "movi")) {
                        movi_known = true;
                        movi = d;
                        h.movi_video_chunks = count_movi_video(b, d + 4, e_in_file);
                    }
                }
            } else if (b.code_is(p, "idx1")) {
                if (movi_known) read_idx1(b, d, e, movi, h);
            }
            p = e + (size & 1u);
        }
        for (auto it = found.rbegin(); it != found.rend(); ++it) stack.push_back(*it);
    }
    if (src.failed()) {
        // A file that cannot be read is no movie, as an empty one is not.
        h = MovieHeader{};
        error = "not an AVI";
        return false;
    }
    if (h.video.type.empty()) {
        error = "no video stream";
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t video_frames_held(const MovieHeader& h) {
    const auto indexed = static_cast<std::uint32_t>(std::max(h.video_chunk_count, 0));
    return std::max(indexed, h.movi_video_chunks);
}

bool read_avi_bytes(std::string_view bytes, MovieHeader& h, std::string& error) {
    MemorySource src(bytes);
    return read_avi(src, h, error);
}

bool read_avi_header(const std::string& path, MovieHeader& header, std::string& error) {
    const int fd = platform::open_regular_fd(path.c_str());
    if (fd < 0 && errno == EINVAL) {
        // Differs from the old game: a fifo or a device is refused at once, and said to be no file.
        error = "cannot open: not a regular file";
        return false;
    }
    if (fd < 0) {
        // A file that cannot be opened reads as an empty one.
        MemorySource empty({});
        return read_avi(empty, header, error);
    }
    // The movie is its RIFF: what follows it in the file (padding, or
    // gigabytes of anything) is never read. A RIFF cut short ends at the
    // file's end. Inside it only the chunks' headers, the stream headers, the
    // index and the sound chunks it names are read, wherever they lie.
    std::uint64_t size = 0;
    bool ok = platform::open_fd_size(fd, size);
    unsigned char head[8] = {};
    if (ok && platform::read_fd_at(fd, 0, head, sizeof head) == static_cast<long long>(sizeof head) &&
        std::memcmp(head, "RIFF", 4) == 0) {
        const std::uint64_t riff = 8 + (std::uint64_t(head[4]) | std::uint64_t(head[5]) << 8 |
                                        std::uint64_t(head[6]) << 16 | std::uint64_t(head[7]) << 24);
        size = std::min(size, riff);
    }
    FileSource src(fd, ok ? size : 0);
    ok = read_avi(src, header, error);
    ::close(fd);
    return ok;
}

std::string printable_handler(std::string_view handler) {
    if (handler.empty() || handler[0] == '\0') return "-";
    std::string out(handler);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Differs from the old game: control bytes become "_" as well, since a
        // line feed or tab in the code would break the header's line.
        if (u <= 0x20 || u == 0x7F) c = '_';
    }
    return out;
}

namespace {

void append_format(std::string& out, const char* format, auto... values) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, format, values...);
    if (n > 0) out.append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1);
}

}  // namespace

void write_fmvh(std::string& out, std::string_view kind, const StreamHeader& s) {
    out.append(kind);
    out += ' ';
    out += s.type;
    out += ' ';
    out += printable_handler(s.handler);
    append_format(out, " %u %u %u %u %u %u %u %u %u %u %u %d %d %d %d\n", s.flags, s.priority, s.language,
                  s.initial_frames, s.scale, s.rate, s.start, s.length, s.suggested_buffer_size, s.quality,
                  s.sample_size, int{s.left}, int{s.top}, int{s.right}, int{s.bottom});
    out.append(kind);
    out += 'f';
    static const char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + 3 * s.format.size() + 1);
    for (const std::uint8_t v : s.format) {
        out += ' ';
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    out += '\n';
}

std::string fmv_text(const MovieHeader& h) {
    std::string out = "; kv3import: the AVI's stream headers (docs/fmv.md, The imported movies)\nfmv 1\n";
    append_format(out, "avih %u %u %u %u %u\n", h.microseconds_per_frame, h.total_frames,
                  h.suggested_buffer_size, h.width, h.height);
    write_fmvh(out, "video", h.video);
    if (h.has_audio) write_fmvh(out, "audio", h.audio);
    append_format(out, "keys %zu", h.keys.size());
    for (const std::uint32_t k : h.keys) append_format(out, " %u", k);
    out += '\n';
    return out;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The blank-separated words of a line.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Reads unsigned numbers from words[first...] into the fields in order; the
// first word that does not parse ends the reading, leaving the rest as it was.
void read_numbers(const std::vector<std::string_view>& w, std::size_t first,
                  std::initializer_list<std::uint32_t*> fields) {
    std::size_t i = first;
    for (std::uint32_t* field : fields) {
        if (i >= w.size()) return;
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), v);
        if (ec != std::errc{} || end == w[i].data()) return;
        *field = v;
        ++i;
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A format line: the bytes its hex pairs after the six-letter tag give.
void read_format(std::string_view line, StreamHeader& s) {
    s.format.clear();
    const std::string_view rest = line.size() > 6 ? line.substr(6) : std::string_view{};
    s.format.reserve(rest.size() / 3 + 1);
    for (std::size_t i = 0; i < rest.size();) {
        const int hi = hex_digit(rest[i]);
        const int lo = i + 1 < rest.size() ? hex_digit(rest[i + 1]) : -1;
        if (hi >= 0 && lo >= 0) {
            s.format.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
            i += 2;
        } else {
            ++i;
        }
    }
}

}  // namespace

void read_fmvh_text(std::string_view text, MovieHeader& h) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // The line's tag alone first: the format lines hold a word a byte
        // and the key line one a key frame, none of which is split apart.
        std::size_t at = 0;
        while (at < line.size() && is_blank(line[at])) ++at;
        std::size_t tag_end = at;
        while (tag_end < line.size() && !is_blank(line[tag_end])) ++tag_end;
        const std::string_view tag = line.substr(at, tag_end - at);
        if (tag == "fmv") {
            h.has_fmv_mark = true;
            continue;
        }
        if (tag != "avih" && tag != "video" && tag != "audio") {
            if (tag == "videof" || tag == "audiof") read_format(line, tag == "videof" ? h.video : h.audio);
            continue;
        }
        const std::vector<std::string_view> w = words(line);
        if (w[0] == "avih") {
            read_numbers(w, 1, {&h.microseconds_per_frame, &h.total_frames, &h.suggested_buffer_size, &h.width,
                                &h.height});
        } else if (w[0] == "video" || w[0] == "audio") {
            StreamHeader& s = w[0] == "video" ? h.video : h.audio;
            if (w[0] == "audio") h.has_audio = true;
            if (w.size() > 1) s.type = std::string(w[1]);
            if (w.size() > 2) s.handler = std::string(w[2]);
            read_numbers(w, 3, {&s.flags, &s.priority, &s.language, &s.initial_frames, &s.scale, &s.rate,
                                &s.start, &s.length});
        }
    }
}

bool read_fmvh(const std::string& path, MovieHeader& header) {
    std::string text;
    // A header is a few lines; a large one is no header.
    if (platform::read_regular_file(path, text, std::size_t{64} << 20) != platform::ReadWhole::ok) return false;
    read_fmvh_text(text, header);
    return true;
}

}  // namespace kv3import
