#pragma once
// Test-only writer of small RIFF AVI files: a video stream and, optionally, a
// sound stream, their chunks interleaved in movi, with or without an idx1
// index (offsets from the movi word or from the file's start).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kv3indeo_test {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put_fcc(Bytes& b, const char* f) {
    b.insert(b.end(), f, f + 4);
}
inline std::uint32_t fcc(const char* f) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(f[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(f[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(f[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(f[3])) << 24;
}
inline void chunk(Bytes& b, const char* id, const Bytes& data) {
    put_fcc(b, id);
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
}
inline void list(Bytes& b, const char* kind, const Bytes& data) {
    Bytes inner;
    put_fcc(inner, kind);
    inner.insert(inner.end(), data.begin(), data.end());
    chunk(b, "LIST", inner);
}

inline Bytes bitmap_header(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression) {
    Bytes f;
    put32(f, 40);
    put32(f, static_cast<std::uint32_t>(w));
    put32(f, static_cast<std::uint32_t>(h));
    put16(f, 1);
    put16(f, bits);
    put32(f, compression);
    for (int i = 0; i < 5; ++i) put32(f, 0);
    return f;
}

enum class Index { relative, absolute, none };

struct AviSpec {
    std::string handler = "IV50";
    std::int32_t width = 8;
    std::int32_t height = 6;
    Bytes video_format;  // empty: a 16-bit header of width x height with the handler
    std::vector<Bytes> frames;
    std::vector<bool> keys;  // empty: only frame 0 is a key frame
    std::uint32_t scale = 1, rate = 15;
    std::string video_name;
    std::vector<Bytes> sound;  // chunks of a 16-bit mono PCM stream; none when empty
    Index index = Index::relative;
    bool rec_lists = false;  // movi chunks grouped in LIST "rec "
    std::int16_t frame_rect[4] = {0, 0, 0, 0};
};

inline Bytes strh(const char* type, const char* handler, std::uint32_t scale, std::uint32_t rate,
                  std::uint32_t length, std::uint32_t sample_size, const std::int16_t* rect) {
    Bytes h;
    put_fcc(h, type);
    put_fcc(h, handler);
    put32(h, 0);  // flags
    put16(h, 3);  // priority
    put16(h, 9);  // language
    put32(h, 2);  // initial frames
    put32(h, scale);
    put32(h, rate);
    put32(h, 0);       // start
    put32(h, length);  // length
    put32(h, 4096);    // suggested buffer
    put32(h, 7500);    // quality
    put32(h, sample_size);
    for (int i = 0; i < 4; ++i) put16(h, static_cast<std::uint16_t>(rect[i]));
    return h;
}

inline Bytes write_avi(const AviSpec& s) {
    const bool sound = !s.sound.empty();
    Bytes hdrl;
    Bytes avih(56, 0);
    chunk(hdrl, "avih", avih);
    {
        Bytes strl;
        chunk(strl, "strh",
              strh("vids", s.handler.c_str(), s.scale, s.rate, static_cast<std::uint32_t>(s.frames.size()), 0,
                   s.frame_rect));
        chunk(strl, "strf",
              s.video_format.empty() ? bitmap_header(s.width, s.height, 16, fcc(s.handler.c_str()))
                                     : s.video_format);
        if (!s.video_name.empty()) {
            Bytes name(s.video_name.begin(), s.video_name.end());
            name.push_back(0);
            chunk(strl, "strn", name);
        }
        list(hdrl, "strl", strl);
    }
    if (sound) {
        std::size_t total = 0;
        for (const Bytes& c : s.sound) total += c.size();
        const std::int16_t zero[4] = {0, 0, 0, 0};
        Bytes strl;
        chunk(strl, "strh",
              strh("auds", "\0\0\0\0", 1, 22050, static_cast<std::uint32_t>(total / 2), 2, zero));
        Bytes wf;
        put16(wf, 1);
        put16(wf, 1);
        put32(wf, 22050);
        put32(wf, 44100);
        put16(wf, 2);
        put16(wf, 16);
        put16(wf, 0);
        chunk(strl, "strf", wf);
        list(hdrl, "strl", strl);
    }

    // movi: frame i, then sound chunk i while there are any.
    struct Entry {
        std::string id;
        std::uint32_t flags;
        std::size_t offset;  // from the movi word
        std::size_t size;
    };
    std::vector<Entry> entries;
    Bytes movi;
    const auto add = [&](const std::string& id, const Bytes& data, bool key) {
        Bytes group;
        const std::size_t at = movi.size() + 4 + (s.rec_lists ? 12 : 0);
        chunk(group, id.c_str(), data);
        if (s.rec_lists) {
            list(movi, "rec ", group);
        } else {
            movi.insert(movi.end(), group.begin(), group.end());
        }
        entries.push_back({id, key ? 0x10u : 0u, at, data.size()});
    };
    const std::size_t n = std::max(s.frames.size(), s.sound.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i < s.frames.size()) add("00dc", s.frames[i], s.keys.empty() ? i == 0 : bool(s.keys[i]));
        if (i < s.sound.size()) add("01wb", s.sound[i], true);
    }

    Bytes body;
    put_fcc(body, "AVI ");
    list(body, "hdrl", hdrl);
    const std::size_t movi_word = 12 + body.size() - 4 + 8;  // offset in the file of "movi"
    list(body, "movi", movi);
    if (s.index != Index::none) {
        Bytes idx;
        for (const Entry& e : entries) {
            put_fcc(idx, e.id.c_str());
            put32(idx, e.flags);
            put32(idx,
                  static_cast<std::uint32_t>(s.index == Index::relative ? e.offset : e.offset + movi_word));
            put32(idx, static_cast<std::uint32_t>(e.size));
        }
        chunk(body, "idx1", idx);
    }
    Bytes file;
    put_fcc(file, "RIFF");
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Frame i of a w x h picture as raw RGB 565, rows top first.
inline Bytes raw565_frame(int w, int h, int i) {
    Bytes f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put16(f, static_cast<std::uint16_t>((x * 2654435761u + y * 40503u + i * 977u) >> 7));
    return f;
}

}  // namespace kv3indeo_test
