/*
 * Turns a converted movie's header, pictures and sound into an object that answers reads, key
 * frame searches and frame drawing. ImportedMovie::open splits the header text into tokens, then
 * attaches either a picture decoder or the sound bytes, so one object serves one stream. For
 * video, read only stores a frame number, and decode_frame later moves the decoder there, keeps
 * the result in rgb and packs it into 16-bit pixels. The count of decoded pictures links
 * successive calls: it decides between decoding on, reusing rgb and starting over.
 * imported_movie_scan runs the same path over the whole movie.
 */
#include "korv3/fmvimport/imported_movie.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "draxel/qpaths/mounts.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

namespace {

// Carriage return counts as space, so a header with CRLF line ends gives the same tokens as one
// with bare line feeds.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The views point into the caller's text, which must outlive them. Runs of spaces give no empty
// tokens, and text of spaces alone gives an empty list.
std::vector<std::string_view> tokens(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Packs up to four characters with the first in the lowest byte: "cvid" becomes 0x64697663. An
// underscore stands for a space, since a space would split the token. A shorter token leaves its
// high bytes zero, and characters after the fourth are ignored.
std::uint32_t fourcc(std::string_view token) {
    if (token == "-") return 0;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4 && i < token.size(); ++i) {
        const char c = token[i] == '_' ? ' ' : token[i];
        v |= std::uint32_t(static_cast<unsigned char>(c)) << (8 * i);
    }
    return v;
}

// The whole token must be a number that fits T: "12a" and an overflowing value both fail.
// from_chars takes no leading plus, and no minus for an unsigned T, so "-1" is read only into the
// signed fields.
template <typename T>
bool number(std::string_view token, T& out, int base = 10) {
    const char* first = token.data();
    const char* last = token.data() + token.size();
    const auto [end, ec] = std::from_chars(first, last, out, base);
    return ec == std::errc{} && end == last;
}

}  // namespace

// A line holds two codes, eleven unsigned and four signed numbers, in that order; further tokens
// are ignored. The values are gathered in a local record and copied to info at the end, so a line
// that fails leaves what an earlier line gave.
bool fmv_stream_line_read(std::string_view rest, platform::AviStreamInfo& info) {
    const std::vector<std::string_view> t = tokens(rest);
    if (t.size() < 17) return false;
    platform::AviStreamInfo r{};
    r.type = fourcc(t[0]);
    r.handler = fourcc(t[1]);
    std::uint32_t u[11];
    for (int i = 0; i < 11; ++i)
        if (!number(t[2 + i], u[i])) return false;
    std::int32_t s[4];
    for (int i = 0; i < 4; ++i)
        if (!number(t[13 + i], s[i])) return false;
    r.flags = u[0];
    // Priority and language are read as 32-bit numbers and cut to their low 16 bits, so 65537 is
    // accepted and becomes 1.
    r.priority = static_cast<std::uint16_t>(u[1]);
    r.language = static_cast<std::uint16_t>(u[2]);
    r.initial_frames = u[3];
    r.scale = u[4];
    r.rate = u[5];
    r.start = u[6];
    r.length = u[7];
    r.suggested_buffer_size = u[8];
    r.quality = u[9];
    r.sample_size = u[10];
    r.frame_left = s[0];
    r.frame_top = s[1];
    r.frame_right = s[2];
    r.frame_bottom = s[3];
    info = r;
    return true;
}

// The bytes are replaced, not added to, so a later format line overrides an earlier one. On a bad
// token the bytes before it stay in format; the caller has to go by the result.
bool fmv_format_read(std::string_view rest, std::vector<std::uint8_t>& format) {
    format.clear();
    for (const std::string_view t : tokens(rest)) {
        std::uint64_t v = 0;
        if (!number(t, v, 16)) return false;
        // Only the low byte is kept: "1FF" is stored as FF.
        format.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return true;
}

// Lines may come in any order, and those with an unknown first word are skipped. A broken stream
// line is passed over, while one unreadable format token, even in the sound's format, makes the
// whole header invalid.
bool fmv_header_read(std::string_view text, FmvHeader& h) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        // The last line may lack its line feed: find then gives npos, substr above takes all the
        // remaining text, and the empty view here ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        std::size_t i = 0;
        while (i < line.size() && is_space(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !is_space(line[j])) ++j;
        const std::string_view first = line.substr(i, j - i);
        const std::string_view rest = line.substr(j);
        if (first.empty() || first[0] == ';') continue;
        if (first == "video") {
            if (fmv_stream_line_read(rest, h.video_info)) h.has_video = true;
        } else if (first == "audio") {
            if (fmv_stream_line_read(rest, h.audio_info)) h.has_audio = true;
        } else if (first == "videof" || first == "audiof") {
            if (!fmv_format_read(rest, first == "videof" ? h.video_format : h.audio_format)) h.bad_format = true;
        } else if (first == "keys") {
            const std::vector<std::string_view> t = tokens(rest);
            // The first token after the word is passed over unread, so "keys 3 0 15 30" adds 0, 15
            // and 30. An unreadable number ends the line but keeps those before it, and several
            // such lines add up.
            for (std::size_t k = 1; k < t.size(); ++k) {
                std::int32_t v = 0;
                if (!number(t[k], v)) break;
                h.key_frames.push_back(v);
            }
        }
    }
    return h.has_video && !h.video_format.empty() && !h.bad_format;
}

// A null name is treated as an empty one. The name is lowercased with forward slashes and loses
// any leading "./" before the lookup, so "VIDEO\INTRO.AVI" is looked up as "video/intro.fmv".
std::string imported_movie_base(const char* name) {
    std::string s = name ? name : "";
    for (char& c : s) c = c == '\\' ? '/' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    while (s.size() > 1 && s.starts_with("./")) s.erase(0, 2);
    const std::size_t dot = s.rfind('.');
    // A dot is an extension only when no slash follows it: "a.b/intro" keeps its directory whole.
    if (dot != std::string::npos && s.find('/', dot) == std::string::npos) s.erase(dot);
    const std::string found = find_game_file(s + ".fmv");
    if (found.size() < 4) return {};
    return found.substr(0, found.size() - 4);
}

// Differs from the old game: a converted movie's file that is no regular file
// (a fifo, a socket, a device) was passed over without a word; it is said
// once, and the movie is not played.
void tell_no_regular_file(const std::string& path) {
    // The error code form of status does not throw on a failed query. A missing file is passed
    // over in silence here, and so is a regular file that could not be read for another reason.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(platform::u8path(path), ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return;
    std::printf("kv3: movie %s is no regular file (a fifo, a socket or a device): passed over\n", path.c_str());
    std::fflush(stdout);
}

// Walks the chunks that follow the 12-byte RIFF header, each made of a four-letter name, a
// little-endian 32-bit size and its data. Sizes are held in 64 bits, so a huge claimed size cannot
// wrap the position.
std::vector<std::uint8_t> wav_data_chunk(std::string_view b) {
    if (b.size() < 20) return {};
    std::uint64_t p = 12;
    while (p + 8 <= b.size()) {
        const auto* q = reinterpret_cast<const unsigned char*>(b.data() + p + 4);
        const std::uint64_t size =
            std::uint32_t(q[0]) | std::uint32_t(q[1]) << 8 | std::uint32_t(q[2]) << 16 | std::uint32_t(q[3]) << 24;
        if (b.substr(static_cast<std::size_t>(p), 4) == "data") {
            const std::uint64_t begin = p + 8;
            // A data chunk that claims more than the file holds is cut at the file's end.
            const std::uint64_t end = std::min<std::uint64_t>(begin + size, b.size());
            return std::vector<std::uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(begin),
                                             b.begin() + static_cast<std::ptrdiff_t>(end));
        }
        // RIFF chunks are padded to an even length: one of 5 bytes moves the position by 8 + 5 + 1
        // = 14.
        p += 8 + size + (size & 1);
    }
    return {};
}

// Video and sound are opened as separate objects, each reading the header anew. A missing or
// unreadable picture file refuses the movie, but a missing sound file still gives an object, whose
// reads are silence.
std::unique_ptr<ImportedMovie> ImportedMovie::open(const std::string& base, std::uint32_t type) {
    if (base.empty() || (type != kImportedVideo && type != kImportedAudio)) return nullptr;
    std::string text;
    if (platform::read_regular_file(base + ".fmv", text, std::size_t{64} << 20) != platform::ReadWhole::ok) {
        tell_no_regular_file(base + ".fmv");
        return nullptr;
    }
    FmvHeader h;
    if (!fmv_header_read(text, h)) return nullptr;
    auto m = std::make_unique<ImportedMovie>();
    m->is_video = type == kImportedVideo;
    m->video_info = h.video_info;
    m->audio_info = h.audio_info;
    m->video_format = std::move(h.video_format);
    m->audio_format = std::move(h.audio_format);
    m->key_frames = std::move(h.key_frames);
    m->has_audio = h.has_audio;
    m->base = base;
    if (m->is_video) {
        m->decoder = Mpeg1Decoder::open(base + ".m1v");
        if (!m->decoder) {
            tell_no_regular_file(base + ".m1v");
            return nullptr;
        }
        // Differs from the old game: a header that claims more frames than
        // its pictures hold played the last picture until the claim ran out
        // (for 2^31 frames, for good); the length is what the pictures hold,
        // two pictures a frame, as the importer counts an AVI's frames.
        // Bare start codes are no pictures: only those with a picture's
        // header and data count, and no further than the claim needs.
        const std::uint64_t pictures = m->decoder->picture_count(std::max<std::uint64_t>(std::uint64_t{2} * m->video_info.length, 1));
        // Even a claimed length of 0 asks the count for one picture, so a stream without pictures
        // is refused whatever its header says.
        if (pictures == 0) {
            std::printf("kv3: movie %s: its pictures' stream holds no picture: it is not played\n", base.c_str());
            std::fflush(stdout);
            return nullptr;
        }
        // Rounded up, so a last frame with only one of its two pictures still counts: 7 pictures
        // hold 4 frames. The count stops at twice the claim, so held does not show how much longer
        // the stream is.
        const std::uint64_t held = (pictures + 1) / 2;
        if (m->video_info.length > held) {
            std::printf("kv3: movie %s: its header claims %u frames, its pictures hold %llu: it plays %llu\n",
                        base.c_str(), m->video_info.length, static_cast<unsigned long long>(held),
                        static_cast<unsigned long long>(held));
            std::fflush(stdout);
            m->video_info.length = static_cast<std::uint32_t>(held);
        }
    } else {
        if (!m->has_audio) return nullptr;
        std::string wav;
        // A movie's sound is far below this; a larger file plays silent.
        if (platform::read_regular_file(base + ".wav", wav, std::size_t{1} << 30) == platform::ReadWhole::ok)
            m->sound = wav_data_chunk(wav);
        else
            tell_no_regular_file(base + ".wav");
    }
    return m;
}

// For sound, start and count are in blocks of sample_size bytes. With 4-byte blocks, start 10,
// count 100 and a 300-byte buffer, copying begins at byte 40 and takes at most 300 bytes. Negative
// values count as 0.
std::int32_t ImportedMovie::read(std::int32_t start, std::int32_t count, void* buffer, std::int32_t bytes) {
    if (is_video) {
        requested_frame = start;
        return 0;
    }
    if (!buffer || bytes <= 0) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::uint64_t block = std::max<std::uint32_t>(audio_info.sample_size, 1);
    const std::uint64_t begin = block * static_cast<std::uint64_t>(std::max(start, 0));
    std::uint64_t copied = 0;
    // This test also keeps the subtraction below from wrapping when start lies past the sound's
    // end.
    if (begin < sound.size()) {
        copied = std::min<std::uint64_t>({block * static_cast<std::uint64_t>(std::max(count, 0)),
                                          static_cast<std::uint64_t>(bytes), sound.size() - begin});
        std::memcpy(out, sound.data() + begin, static_cast<std::size_t>(copied));
    }
    // Byte 14 of the wave format is the low byte of its bits per sample. 8-bit PCM is unsigned
    // with its middle at 128, while wider samples are signed and rest at 0.
    const std::uint8_t silence = audio_format.size() >= 16 && audio_format[14] == 8 ? 128 : 0;
    std::memset(out + copied, silence, static_cast<std::size_t>(bytes) - static_cast<std::size_t>(copied));
    return 0;
}

// Both searches go through key_frames in list order, so the nearest key is found only if the
// header lists them ascending. With keys 0, 15 and 30, position 20 gives 15 backward and 30
// forward.
std::int32_t ImportedMovie::find_sample(std::int32_t position, std::int32_t flags) const {
    if (!(flags & kFindKey)) return position;
    std::int32_t found = -1;
    if (flags & kFindPrevious) {
        for (const std::int32_t k : key_frames)
            if (k <= position) found = k;
    } else {
        for (const std::int32_t k : key_frames)
            if (k >= position) return k;
    }
    return found;
}

namespace {

// What each 8-bit value of one channel contributes to a pixel under `mask`:
// the value shifted right by 8 minus the mask's bit count, left by its lowest
// bit, and kept inside the mask.
struct ChannelTable {
    std::uint16_t of[256];
    explicit ChannelTable(std::uint32_t mask) {
        const int bits = std::popcount(mask);
        const int low = mask ? std::countr_zero(mask) : 0;
        for (std::uint32_t v = 0; v < 256; ++v) {
            // For the mask 0x07E0, with 6 bits from bit 5, the value 200 becomes 200 >> 2 = 50,
            // then 50 << 5 = 0x0640. A mask wider than 8 bits shifts the value up to the mask's
            // top instead.
            const std::uint32_t shifted = bits <= 8 ? v >> (8 - bits) << low : v << (low + bits - 8);
            of[v] = static_cast<std::uint16_t>(mask ? shifted & mask : 0);
        }
    }
};

}  // namespace

// The picture is clipped to the given size from its top left corner, never scaled. A result of 0
// does not promise that pixels were written: without a picture or a buffer nothing is drawn.
std::int32_t ImportedMovie::decode_frame(void* buffer, std::int32_t width, std::int32_t height, std::int32_t pitch,
                                         std::uint32_t red_mask, std::uint32_t green_mask,
                                         std::uint32_t blue_mask) {
    if (!decoder || requested_frame < 0) return -1;
    // A frame past the movie's length shows its last picture: the decoder is
    // not sent on through what follows the pictures that were counted.
    const std::int64_t last = std::int64_t{2} * video_info.length - 1;
    // Frame n shows picture 2n, counted from 0. In a movie of 10 frames, frame 9 is picture 18,
    // and any later frame is held at picture 19. The doubling is done in 64 bits, as a large frame
    // number would overflow 32.
    const std::int64_t target = std::min(std::int64_t{2} * requested_frame, std::max<std::int64_t>(last, 0));
    // The decoder only goes forward, so going back means starting again from the first picture.
    // Showing frame n leaves 2n + 1 pictures decoded: asking for n again reuses rgb, asking for n
    // - 1 rewinds. The allowance of 2 keeps picture 19 on show when frame 9 follows a request past
    // the end.
    if (pictures_decoded > target + 2) {
        decoder->rewind();
        pictures_decoded = 0;
        has_picture = false;
    }
    // Pictures in between must be decoded too, since later ones may be built from them, but only
    // the last one reached is converted to RGB.
    if (pictures_decoded <= target) {
        Mpeg1Picture picture;
        bool got = false;
        while (pictures_decoded <= target && decoder->next_picture(picture)) {
            ++pictures_decoded;
            got = true;
        }
        // The decoder keeps the last picture it handed out: the chosen one, or
        // the stream's last at its end.
        if (got && decoder->picture_rgb(rgb)) {
            rgb_width = picture.width;
            rgb_height = picture.height;
            has_picture = true;
        }
    }
    if (!has_picture) return 0;
    const std::int32_t rows = std::min(rgb_height, height), columns = std::min(rgb_width, width);
    if (rows <= 0 || columns <= 0 || !buffer) return 0;
    const ChannelTable r(red_mask), g(green_mask), b(blue_mask);
    for (std::int32_t y = 0; y < rows; ++y) {
        auto* out = reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(buffer) +
                                                     static_cast<std::ptrdiff_t>(y) * pitch);
        // Rows of rgb are packed at the decoded picture's own width, so the step uses rgb_width
        // even when fewer columns are drawn.
        const std::uint8_t* in = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb_width) * 3;
        for (std::int32_t x = 0; x < columns; ++x, in += 3) {
            const std::uint16_t pixel = static_cast<std::uint16_t>(r.of[in[0]] | g.of[in[1]] | b.of[in[2]]);
            // Copied as bytes, so the caller's buffer and pitch need not be aligned for 16-bit
            // access.
            std::memcpy(out + x, &pixel, sizeof pixel);
        }
    }
    return 0;
}

// On a stop or a failed frame, scans keeps the entries made so far and width and height are
// already set, so the result must be checked before using them.
bool imported_movie_scan(const std::string& base, std::vector<MovieFrameScan>& scans, std::int32_t& width,
                         std::int32_t& height, const std::function<bool()>& go_on) {
    scans.clear();
    auto m = ImportedMovie::open(base, kImportedVideo);
    if (!m) return false;
    const std::vector<std::uint8_t>& f = m->video_format;
    if (f.size() < 12) return false;
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 |
                                         std::uint32_t(f[at + 2]) << 16 | std::uint32_t(f[at + 3]) << 24);
    };
    const std::int32_t w = le32(4);
    // A bitmap header may give a negative height for rows stored top down. Widening to 64 bits
    // first keeps abs defined for the lowest 32-bit value.
    const std::int64_t h = std::abs(std::int64_t{le32(8)});
    if (w < 1 || w > 4096 || h < 1 || h > 4096) return false;
    width = w;
    height = static_cast<std::int32_t>(h);
    // Rounds the row's bytes up to a multiple of 8; adding 6 is enough because w * 2 is even. A
    // width of 321 gives 642 + 6 = 648, and 320 stays at 640.
    const std::int32_t pitch = (w * 2 + 6) & ~7;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h), 0);
    const std::uint32_t length = m->video_info.length;
    // The reservation is capped at about a million entries, so a very large length does not take
    // all its memory up front; the vector grows past that when needed.
    scans.reserve(std::min<std::uint32_t>(length, 1u << 20));
    for (std::uint32_t i = 0; i < length; ++i) {
        // An empty go_on means the scan is never interrupted; otherwise it is asked before each
        // frame.
        if (go_on && !go_on()) return false;
        m->requested_frame = static_cast<std::int32_t>(std::min<std::uint32_t>(i, 0x7FFFFFFF));
        // The masks describe 5-6-5 pixels and must match those given to movie_frame_scan below,
        // which reads the same buffer.
        if (m->decode_frame(buffer.data(), width, height, pitch, 0xF800, 0x07E0, 0x001F) < 0) return false;
        scans.push_back(movie_frame_scan(buffer.data(), width, height, pitch, 0xF800, 0x07E0, 0x001F));
    }
    return true;
}

}  // namespace korv3
