/*
 * Builds AVI files in memory from the inside out: each chunk's bytes are finished first, so the
 * size in front of them can be taken from their length. The little-endian helpers feed the chunk
 * writer, which nests headers, movie data and index into one RIFF. A ready-made movie spec
 * supplies deterministic pictures and sound. The padding step works on the finished bytes, moving
 * or following the index and rewriting only the outer size.
 */
#include "tools/kv3import/tests/avi_writer.h"

#include <fstream>
#include <stdexcept>

#include "testing/testing.h"

namespace kv3test {

std::string le32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

std::string le16(std::uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The size field leaves out the padding byte: 735 bytes of data are announced as 735 but take 8 +
// 735 + 1 = 744 bytes.
std::string riff_chunk(const std::string& code, const std::string& data) {
    std::string s = code + le32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2) s += '\0';
    return s;
}

std::string avi_bytes(const AviSpec& a) {
    std::string avih = le32(a.microseconds_per_frame) + le32(0) + le32(0) + le32(0x10) + le32(a.total_frames) +
                       le32(0) + le32(static_cast<std::uint32_t>(a.streams.size())) + le32(a.buffer_size) +
                       le32(a.width) + le32(a.height) + std::string(16, '\0');
    std::string hdrl = "hdrl" + riff_chunk("avih", avih);
    for (const AviStreamSpec& s : a.streams) {
        // The fields lie back to back, so `type` and `handler` must be exactly four characters or
        // every later field shifts.
        const std::string strh = s.type + s.handler + le32(s.flags) + le16(s.priority) + le16(s.language) +
                                 le32(s.initial_frames) + le32(s.scale) + le32(s.rate) + le32(s.start) +
                                 le32(s.length) + le32(s.buffer_size) + le32(s.quality) + le32(s.sample_size) +
                                 le16(static_cast<std::uint16_t>(s.left)) + le16(static_cast<std::uint16_t>(s.top)) +
                                 le16(static_cast<std::uint16_t>(s.right)) +
                                 le16(static_cast<std::uint16_t>(s.bottom));
        hdrl += riff_chunk("LIST", "strl" + riff_chunk("strh", strh) + riff_chunk("strf", s.format));
    }
    std::string body = riff_chunk("LIST", hdrl);
    // The movie data list starts here: its "movi" code lies 8 bytes on.
    const std::uint32_t movi_at = 12 + static_cast<std::uint32_t>(body.size()) + 8;
    std::string movi = "movi";
    std::string idx1;
    for (const AviChunkSpec& c : a.chunks) {
        // Taken before the chunk is appended, so it points at the chunk's code. Counted from the
        // "movi" code, the first chunk is at 4; from the file's start, movi_at is added.
        const std::uint32_t offset = static_cast<std::uint32_t>(movi.size());
        const std::uint32_t where = a.index == AviIndex::from_file_start ? movi_at + offset : offset;
        idx1 += c.code + le32(c.key ? 0x10 : 0) + le32(where) + le32(static_cast<std::uint32_t>(c.data.size()));
        movi += riff_chunk(c.code, c.data);
    }
    body += riff_chunk("LIST", movi);
    if (a.index != AviIndex::none) body += riff_chunk("idx1", idx1);
    return "RIFF" + le32(static_cast<std::uint32_t>(body.size() + 4)) + a.riff_type + body;
}

std::string bitmap_info(std::int32_t width, std::int32_t height) {
    // Rows are rounded up to four bytes, as raw_picture pads them: a width of 5 gives 15, then 16.
    const std::uint32_t row = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    return le32(40) + le32(static_cast<std::uint32_t>(width)) + le32(static_cast<std::uint32_t>(height)) + le16(1) +
           le16(24) + le32(0) + le32(row * static_cast<std::uint32_t>(height)) + le32(0) + le32(0) + le32(0) +
           le32(0);
}

std::string wave_format_u8(std::uint16_t channels, std::uint32_t rate) {
    return le16(1) + le16(channels) + le32(rate) + le32(rate * channels) + le16(channels) + le16(8) + le16(0);
}

std::string raw_picture(std::int32_t width, std::int32_t height, int frame) {
    std::string s;
    // Must match the row size in bitmap_info, or a decoder would read the rows skewed.
    const std::int32_t row = (width * 3 + 3) & ~3;
    s.reserve(static_cast<std::size_t>(row) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        std::string line;
        for (std::int32_t x = 0; x < width; ++x) {
            line += static_cast<char>((x * 4 + frame * 16) & 0xFF);   // blue
            line += static_cast<char>((y * 5) & 0xFF);                // green
            line += static_cast<char>((frame * 17) & 0xFF);           // red
        }
        line.resize(static_cast<std::size_t>(row), '\0');
        s += line;
    }
    return s;
}

AviSpec tiny_movie(std::uint32_t frames, bool with_sound) {
    AviSpec a;
    a.total_frames = frames;
    a.width = 64;
    a.height = 48;
    a.buffer_size = 64 * 48 * 3;
    AviStreamSpec v;
    v.type = "vids";
    v.handler = std::string(4, '\0');
    v.scale = 1;
    v.rate = 15;
    v.length = frames;
    v.buffer_size = 64 * 48 * 3;
    v.right = 64;
    v.bottom = 48;
    v.format = bitmap_info(64, 48);
    a.streams.push_back(v);
    if (with_sound) {
        AviStreamSpec s;
        s.type = "auds";
        s.handler = std::string(4, '\0');
        s.scale = 1;
        s.rate = 11025;
        // Counted in one-byte samples: 11025 samples a second at 15 pictures a second is 735 for
        // each picture.
        s.length = 735 * frames;
        s.sample_size = 1;
        s.buffer_size = 735;
        s.format = wave_format_u8(1, 11025);
        a.streams.push_back(s);
    }
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The digits in a chunk's code are the stream's place in `streams`, so the video stream
        // has to be pushed first.
        a.chunks.push_back({"00db", raw_picture(64, 48, static_cast<int>(f)), f % 5 == 0});
        if (with_sound) {
            std::string sound;
            for (int i = 0; i < 735; ++i) sound += static_cast<char>((i + static_cast<int>(f) * 7) & 0xFF);
            a.chunks.push_back({"01wb", sound, true});
        }
    }
    return a;
}

const char* padding_name(AviPadding padding) {
    switch (padding) {
        case AviPadding::junk_chunk:
            return "a JUNK chunk";
        case AviPadding::zeros_at_end:
            return "zeros after the index";
        case AviPadding::zeros_in_front:
            return "zeros before the index";
    }
    return "?";
}

void write_padded_avi(const std::filesystem::path& path, const std::string& avi, AviPadding padding,
                      std::uint64_t size) {
    // Searches from the end because avi_bytes puts the index last, after picture and sound bytes.
    const std::size_t idx1 = avi.rfind("idx1");
    if (avi.compare(0, 4, "RIFF") != 0 || idx1 == std::string::npos)
        throw std::runtime_error("no indexed AVI");
    std::string head = avi;
    std::string tail;
    if (padding == AviPadding::junk_chunk) {
        // Only the chunk's header is written; its size covers the rest up to `size`, which must be
        // at least avi.size() + 8 or the subtraction wraps.
        head += "JUNK" + le32(static_cast<std::uint32_t>(size - avi.size() - 8));
    } else if (padding == AviPadding::zeros_in_front) {
        // The zeros come in whole 8-byte steps, so a walk over them meets the index.
        head = avi.substr(0, idx1);
        tail = avi.substr(idx1);
        // From here `size` is where the index starts. With a head of 1000, a tail of 100 and a
        // size of 5105, the 4005 spare bytes become 4000 and the index starts at 5000.
        size = head.size() + (size - head.size() - tail.size()) / 8 * 8;
    }
    // A RIFF size leaves out its own 8-byte header. The tail is counted here because `size`
    // excludes it; in the other two modes it is empty.
    const std::uint64_t riff = size + tail.size() - 8;
    head.replace(4, 4, le32(static_cast<std::uint32_t>(riff)));
    write_sparse_file(path, head, size);
    // Append mode keeps what was just written and puts the index behind the zeros. Its entries
    // stay valid, since the chunks they point to lie before the padding and have not moved.
    std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

}  // namespace kv3test
