#pragma once
// Test-only writer of small installer programs: a minimal PE image whose last
// section ends where the archive begins, the signature, and the blocks (file
// list, texts, files' data) with zlib or bzip2 packed entries, in either
// layout of the file list. Pieces are exposed so tests can build broken ones.

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace installer_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void append32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    put32(b, b.size() - 4, v);
}

inline Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A PE image with `sections` sections; the last one's raw data ends at the
// image's end, `body` bytes after the headers.
inline Bytes pe_image(int sections = 2, std::size_t body = 96) {
    const std::size_t pe = 0x80;
    const std::size_t optional = 0xE0;
    const std::size_t headers = pe + 24 + optional + 40 * static_cast<std::size_t>(sections);
    Bytes b(headers + body, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 60, static_cast<std::uint32_t>(pe));
    b[pe] = 'P';
    b[pe + 1] = 'E';
    put16(b, pe + 6, static_cast<std::uint32_t>(sections));
    put16(b, pe + 20, static_cast<std::uint32_t>(optional));
    // Sections out of order: the largest end is not the last row.
    const std::size_t share = body / static_cast<std::size_t>(sections);
    for (int i = 0; i < sections; ++i) {
        const std::size_t row = pe + 24 + optional + 40 * static_cast<std::size_t>(i);
        const int slot = (i + 1) % sections;  // where this section's data lies
        const std::size_t at = headers + share * static_cast<std::size_t>(slot);
        const std::size_t size = slot == sections - 1 ? headers + body - at : share;
        put32(b, row + 16, static_cast<std::uint32_t>(size));
        put32(b, row + 20, static_cast<std::uint32_t>(at));
    }
    return b;
}

inline const Bytes& signature() {
    static const Bytes s{0x77, 0x77, 0x67, 0x54, 0x29, 0x48};
    return s;
}

inline Bytes zlib_stream(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

inline Bytes bzip2_stream(const Bytes& data) {
    unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    Bytes out(size);
    BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                             const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                             static_cast<unsigned int>(data.size()), 1, 0, 30);
    out.resize(size);
    return out;
}

// A packed entry: the type byte, then the stream (1 zlib, 2 bzip2; any other
// type gets the zlib stream behind it).
inline Bytes packed(int type, const Bytes& data) {
    Bytes out{static_cast<std::uint8_t>(type)};
    const Bytes s = type == 2 ? bzip2_stream(data) : zlib_stream(data);
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

inline Bytes block(std::uint16_t kind, const Bytes& content) {
    Bytes b(8 + content.size(), 0);
    put16(b, 0, kind);
    put32(b, 4, static_cast<std::uint32_t>(content.size()));
    std::copy(content.begin(), content.end(), b.begin() + 8);
    return b;
}

// A header block's content: the unpacked length, then the packed entry.
inline Bytes header_content(const Bytes& unpacked, int type = 1) {
    Bytes c;
    append32(c, static_cast<std::uint32_t>(unpacked.size()));
    const Bytes p = packed(type, unpacked);
    c.insert(c.end(), p.begin(), p.end());
    return c;
}

struct Layout {
    std::size_t s, m;
};
inline constexpr Layout kA{24, 64};
inline constexpr Layout kB{20, 56};

inline Bytes list_entry(Layout l, std::uint32_t kind, std::uint32_t size, std::uint32_t offset, std::uint32_t packed_size,
                        const std::string& name) {
    Bytes e(l.m, 0);
    put32(e, 4, kind);
    put32(e, l.s, size);
    put32(e, l.s + 4, offset);
    put32(e, l.s + 8, packed_size);
    e.insert(e.end(), name.begin(), name.end());
    e.push_back(0);
    put16(e, 0, static_cast<std::uint32_t>(e.size()));
    return e;
}

struct File {
    std::string name;
    Bytes data;
    int type = 1;  // 1 zlib, 2 bzip2
};

struct Options {
    Layout layout = kA;
    Bytes texts;  // empty: no texts block
    int list_type = 1;
    int texts_type = 2;
    bool folder_entry = true;  // a folder entry and an entry of another kind among the files
};

// A whole installer: program part, signature, texts, file list, files' data.
inline Bytes installer(const std::vector<File>& files, const Options& o = {}) {
    Bytes data_region;
    Bytes list;
    std::uint32_t count = 0;
    append32(list, 0);
    if (o.folder_entry) {
        const Bytes folder = list_entry(o.layout, 0, 0, 0, 0, "Game\\");
        const Bytes other = list_entry(o.layout, 7, 0, 0, 0, "whatever");
        list.insert(list.end(), folder.begin(), folder.end());
        list.insert(list.end(), other.begin(), other.end());
        count += 2;
    }
    for (const File& f : files) {
        const Bytes p = packed(f.type, f.data);
        const Bytes e = list_entry(o.layout, 0, static_cast<std::uint32_t>(f.data.size()),
                                   static_cast<std::uint32_t>(data_region.size()), static_cast<std::uint32_t>(p.size()),
                                   f.name);
        data_region.insert(data_region.end(), p.begin(), p.end());
        list.insert(list.end(), e.begin(), e.end());
        ++count;
    }
    put32(list, 0, count);

    Bytes out = pe_image();
    out.insert(out.end(), signature().begin(), signature().end());
    if (!o.texts.empty()) {
        const Bytes t = block(0x143E, header_content(o.texts, o.texts_type));
        out.insert(out.end(), t.begin(), t.end());
    }
    const Bytes l = block(0x143A, header_content(list, o.list_type));
    out.insert(out.end(), l.begin(), l.end());
    Bytes data_content(4, 0);
    data_content.insert(data_content.end(), data_region.begin(), data_region.end());
    const Bytes d = block(0x7F7F, data_content);
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

// Texts as an installer keeps them: printable runs between other bytes.
inline Bytes texts_of(const std::vector<std::string>& runs) {
    Bytes t{0, 1};
    for (const std::string& r : runs) {
        t.insert(t.end(), r.begin(), r.end());
        t.push_back(0);
    }
    return t;
}

}  // namespace installer_test
