#pragma once
// A zip of stored (uncompressed) or deflated entries, written by the tests
// themselves.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "testing/qbd_writer.h"
#include "tolvek/archive/zip.h"

namespace zip_test {

using kv3test::put_u16;

// The entry's bytes as raw deflate data, as a zip holds them (method 8).
inline std::string deflated(const std::string& data) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate would not start");
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (done != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return out;
}

// A zip of the entries in the given order, each stored or deflated.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files, bool deflate) {
    std::string out, directory;
    const std::uint16_t method = deflate ? 8 : 0;
    for (const auto& [name, data] : files) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        const std::uint32_t crc = tolvek::zip_crc32(bytes, data.size());
        const std::string held = deflate ? deflated(data) : data;
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        kv3test::put_u32(out, 0x04034b50);
        put_u16(out, 20);
        put_u16(out, 0);
        put_u16(out, method);
        kv3test::put_u32(out, 0);
        kv3test::put_u32(out, crc);
        kv3test::put_u32(out, static_cast<std::uint32_t>(held.size()));
        kv3test::put_u32(out, static_cast<std::uint32_t>(data.size()));
        put_u16(out, static_cast<std::uint16_t>(name.size()));
        put_u16(out, 0);
        out += name + held;
        kv3test::put_u32(directory, 0x02014b50);
        put_u16(directory, 20);
        put_u16(directory, 20);
        put_u16(directory, 0);
        put_u16(directory, method);
        kv3test::put_u32(directory, 0);
        kv3test::put_u32(directory, crc);
        kv3test::put_u32(directory, static_cast<std::uint32_t>(held.size()));
        kv3test::put_u32(directory, static_cast<std::uint32_t>(data.size()));
        put_u16(directory, static_cast<std::uint16_t>(name.size()));
        for (int k = 0; k < 4; ++k) put_u16(directory, 0);
        kv3test::put_u32(directory, 0);
        kv3test::put_u32(directory, offset);
        directory += name;
    }
    const std::uint32_t start = static_cast<std::uint32_t>(out.size());
    out += directory;
    kv3test::put_u32(out, 0x06054b50);
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, static_cast<std::uint16_t>(files.size()));
    put_u16(out, static_cast<std::uint16_t>(files.size()));
    kv3test::put_u32(out, static_cast<std::uint32_t>(directory.size()));
    kv3test::put_u32(out, start);
    put_u16(out, 0);
    return out;
}

// A zip of stored entries, in the given order.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files) {
    return zip_of(files, false);
}

}  // namespace zip_test
