/*
 * Builds a whole zip in memory, one local record per file followed by the directory and the end
 * record. The directory grows in a string of its own during the same pass, since each of its
 * entries repeats the record's sizes and CRC and adds its offset. One file "a" holding "xyz",
 * stored, gives a 34-byte record, a 47-byte directory and a 22-byte end record, 103 bytes in all.
 */
#pragma once
// A zip of stored (uncompressed) or deflated entries, written by the tests
// themselves.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testing/qbd_writer.h"
#include "testing/raw_deflate.h"
#include "tolvek/archive/zip.h"

namespace zip_test {

using kv3test::put_u16;

// A zip of the entries in the given order, each stored or deflated.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& files, bool deflate) {
    std::string out, directory;
    const std::uint16_t method = deflate ? 8 : 0;
    for (const auto& [name, data] : files) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        // The CRC is taken over the plain data, also when the entry is deflated.
        const std::uint32_t crc = tolvek::zip_crc32(bytes, data.size());
        const std::string held = deflate ? kv3test::raw_deflate(data) : data;
        // This must be read before the record is appended, as it is where the record starts.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        kv3test::put_u32(out, 0x04034b50);
        put_u16(out, 20);
        put_u16(out, 0);
        put_u16(out, method);
        kv3test::put_u32(out, 0);
        kv3test::put_u32(out, crc);
        // The size as held comes first, then the plain size; the two are equal for a stored entry.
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
    // Taken before the directory is appended, since the end record needs the place where it
    // begins.
    const std::uint32_t start = static_cast<std::uint32_t>(out.size());
    out += directory;
    kv3test::put_u32(out, 0x06054b50);
    put_u16(out, 0);
    put_u16(out, 0);
    // The count is written twice, for this disk and for the whole archive, and has 16 bits, so a
    // test can hold at most 65535 files.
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
