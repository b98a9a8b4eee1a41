#pragma once
// A test-made installer cabinet pair: the header file with its file table and
// the cabinet file with each file's data, raw or as deflated chunks.

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/raw_deflate.h"
#include "tolvek/digest/md5.h"

namespace cabtest {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    Entry(std::string d, std::string n, std::string bytes, std::uint8_t f = 4)
        : dir(std::move(d)), name(std::move(n)), data(std::move(bytes)), flags(f) {}

    std::string dir;   // directory name as stored ("Data\\Movies"); "" for none
    std::string name;
    std::string data;
    std::uint8_t flags = 4;           // compressed
    std::size_t chunk = 32768;        // bytes of input per chunk
    std::optional<Bytes> stored;      // the stored bytes, when not made from the data
    std::function<void(std::uint8_t*)> patch;  // changes the 58-byte descriptor
};

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The chunks of a compressed file: a 16-bit length before each.
inline Bytes chunks(const std::string& data, std::size_t chunk) {
    Bytes out;
    for (std::size_t at = 0; at < data.size() || (at == 0 && data.empty()); at += chunk) {
        const std::size_t n = std::min(chunk, data.size() - at);
        const std::string packed = kv3test::raw_deflate(std::string_view(data).substr(at, n));
        out.push_back(static_cast<std::uint8_t>(packed.size()));
        out.push_back(static_cast<std::uint8_t>(packed.size() >> 8));
        out.insert(out.end(), packed.begin(), packed.end());
        if (data.empty()) break;
    }
    return out;
}

// The same with chunk `damaged` (counted from 0) made a deflate block of a
// type that does not exist: the file does not inflate from there on.
inline Bytes chunks_damaged_at(const std::string& data, std::size_t chunk, std::size_t damaged) {
    Bytes out = chunks(data, chunk);
    std::size_t pos = 0;
    for (std::size_t k = 0; k < damaged; ++k) pos += 2 + (out[pos] | out[pos + 1] << 8);
    out[pos + 2] = 0x07;
    return out;
}

struct Pair {
    Bytes hdr;
    Bytes cab;
    std::vector<std::uint32_t> offsets;  // each entry's stored bytes in cab
};

inline Pair make_pair(const std::vector<Entry>& entries, std::uint32_t version = 0x01005000) {
    std::vector<std::string> dirs;
    for (const Entry& e : entries)
        if (std::find(dirs.begin(), dirs.end(), e.dir) == dirs.end()) dirs.push_back(e.dir);
    const std::uint32_t c = 512;
    const std::uint32_t ft = c + 48;
    const std::size_t d = dirs.size();
    const std::size_t f = entries.size();
    Bytes hdr(ft + (d + f) * 4, 0);
    std::memcpy(hdr.data(), "ISc(", 4);
    put32(hdr, 4, version);
    put32(hdr, 12, c);
    put32(hdr, c + 12, 48);
    put32(hdr, c + 28, static_cast<std::uint32_t>(d));
    put32(hdr, c + 40, static_cast<std::uint32_t>(f));
    auto add_name = [&](const std::string& text) {
        const std::uint32_t at = static_cast<std::uint32_t>(hdr.size() - ft);
        hdr.insert(hdr.end(), text.begin(), text.end());
        hdr.push_back(0);
        return at;
    };
    for (std::size_t i = 0; i < d; ++i) put32(hdr, ft + i * 4, add_name(dirs[i]));
    Pair pair;
    pair.cab.assign(16, 0xCA);
    for (std::size_t i = 0; i < f; ++i) {
        const Entry& e = entries[i];
        const std::uint32_t name_at = add_name(e.name);
        const Bytes stored = e.stored ? *e.stored
                             : (e.flags & 4) ? chunks(e.data, e.chunk)
                                             : Bytes(e.data.begin(), e.data.end());
        const std::uint32_t offset = static_cast<std::uint32_t>(pair.cab.size());
        pair.cab.insert(pair.cab.end(), stored.begin(), stored.end());
        pair.offsets.push_back(offset);
        const std::size_t p = hdr.size();
        hdr.resize(p + 58, 0);
        put32(hdr, ft + (d + i) * 4, static_cast<std::uint32_t>(p - ft));
        put32(hdr, p, name_at);
        put32(hdr, p + 4,
              static_cast<std::uint32_t>(std::find(dirs.begin(), dirs.end(), e.dir) - dirs.begin()));
        hdr[p + 8] = e.flags;
        put32(hdr, p + 10, static_cast<std::uint32_t>(e.data.size()));
        put32(hdr, p + 14, static_cast<std::uint32_t>(stored.size()));
        put32(hdr, p + 38, offset);
        tolvek::md5(e.data.data(), e.data.size(), hdr.data() + p + 42);
        if (e.patch) e.patch(hdr.data() + p);
    }
    put32(hdr, 16, static_cast<std::uint32_t>(hdr.size() - c));
    pair.hdr = std::move(hdr);
    return pair;
}

}  // namespace cabtest
