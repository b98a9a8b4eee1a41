#pragma once
// Test-only writer of `.qbd` archives and little-endian byte helpers.
// `build_qbd` lays a table of (name, bytes) rows out as the game does: the
// entries back to back from offset 0, one 148-byte record per row, then the
// footer {1, count}. The options break an archive on purpose (a lying footer,
// a record pointing outside the data, reserved bytes that are not zero).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv3test {

// ---- Little-endian appenders.
inline void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xffu));
    out.push_back(static_cast<char>(v >> 8));
}
inline void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xffu));
}
inline void put_i32(std::string& out, std::int32_t v) {
    put_u32(out, static_cast<std::uint32_t>(v));
}
inline void put_f32(std::string& out, float v) {
    put_u32(out, std::bit_cast<std::uint32_t>(v));
}

// One 148-byte index record: offset, size, the name cut to 64 bytes and
// NUL-padded (64 characters or more leave no NUL), 76 reserved bytes.
inline void put_qbd_record(std::string& out, std::int32_t offset, std::uint32_t size, std::string_view name,
                           char reserved_fill = 0) {
    put_i32(out, offset);
    put_u32(out, size);
    std::string field(name.substr(0, 64));
    field.resize(64, '\0');
    out += field;
    out.append(76, reserved_fill);
}

// The 8-byte footer.
inline void put_qbd_footer(std::string& out, std::int32_t version, std::int32_t count) {
    put_i32(out, version);
    put_i32(out, count);
}

struct QbdRow {
    std::string name;
    std::string bytes;
};

// Replaces fields of one record (by row number) in the written index.
struct QbdRecordOverride {
    std::size_t row = 0;
    std::optional<std::int32_t> offset;
    std::optional<std::uint32_t> size;
};

struct QbdOptions {
    std::optional<std::int32_t> version;  // footer version, 1 when not given
    std::optional<std::int32_t> count;    // footer count, the number of rows when not given
    std::vector<QbdRecordOverride> records;
    char reserved_fill = 0;  // byte of the reserved fields
    std::string prefix;      // bytes before the first entry (entry offsets move past them)

    // Chainable setters, e.g. build_qbd(rows, QbdOptions{}.with_count(2)) (g++ 12 warns about
    // designated initialisers that leave members out).
    QbdOptions& with_version(std::int32_t v) {
        version = v;
        return *this;
    }
    QbdOptions& with_count(std::int32_t v) {
        count = v;
        return *this;
    }
    QbdOptions& with_record(std::size_t row, std::optional<std::int32_t> offset,
                            std::optional<std::uint32_t> size) {
        records.push_back({row, offset, size});
        return *this;
    }
    QbdOptions& with_reserved_fill(char c) {
        reserved_fill = c;
        return *this;
    }
    QbdOptions& with_prefix(std::string bytes) {
        prefix = std::move(bytes);
        return *this;
    }
};

// The whole archive file as bytes.
inline std::string build_qbd(const std::vector<QbdRow>& rows, const QbdOptions& options = {}) {
    std::string out = options.prefix;
    std::vector<std::int32_t> offsets;
    for (const QbdRow& row : rows) {
        offsets.push_back(static_cast<std::int32_t>(out.size()));
        out += row.bytes;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::int32_t offset = offsets[i];
        auto size = static_cast<std::uint32_t>(rows[i].bytes.size());
        for (const QbdRecordOverride& o : options.records) {
            if (o.row != i) continue;
            offset = o.offset.value_or(offset);
            size = o.size.value_or(size);
        }
        put_qbd_record(out, offset, size, rows[i].name, options.reserved_fill);
    }
    put_qbd_footer(out, options.version.value_or(1),
                   options.count.value_or(static_cast<std::int32_t>(rows.size())));
    return out;
}

}  // namespace kv3test
