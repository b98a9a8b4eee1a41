/*
 * Finds the parts of a world archive by walking its sizes, applies a table of repairs and swaps
 * the repaired copy in when the game opens the file. patch_on_open filters by path and version,
 * reads the stream and passes the bytes to patch_world_1_0. That function walks them with
 * index_world_file, edits a working copy, rebuilds the file with the model data's new lengths and
 * walks the result again before handing it over. The table must be installed through
 * set_world_repair beforehand; without it the patch refuses and the original stream is used.
 */
#include "korv3/datafix/world_patch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "korv3/datafix/mission_fixes.h"
#include "draxel/qpaths/mounts.h"

namespace korv3 {
namespace {

constexpr std::uint32_t kWorldMagic = 0x02971222u;
constexpr std::int64_t kMaterialSize = 44;
constexpr std::int64_t kModelRecordSize = 96;
constexpr std::int64_t kPolygonHeaderSize = 36;
constexpr std::int64_t kGroupSize = 76;
constexpr std::int64_t kNodeRecordSize = 212;
constexpr std::int32_t kRepairedMaterial = 188;
// Offsets are 32-bit signed in the format, so no valid file is larger.
constexpr std::int64_t kMaxWorldSize = 0x7fffffff;

// A shallow copy of the caller's table: its strings, rows and values are still the caller's and
// must stay alive as long as a patch may run.
WorldRepair g_repair;

// Little-endian and without a bounds check; callers establish with fits() or a size test that four
// bytes are there.
std::uint32_t get_u32(const std::vector<std::uint8_t>& b, std::int64_t at) {
    const auto i = static_cast<std::size_t>(at);
    return static_cast<std::uint32_t>(b[i]) | static_cast<std::uint32_t>(b[i + 1]) << 8 |
           static_cast<std::uint32_t>(b[i + 2]) << 16 | static_cast<std::uint32_t>(b[i + 3]) << 24;
}

std::int32_t get_i32(const std::vector<std::uint8_t>& b, std::int64_t at) {
    return static_cast<std::int32_t>(get_u32(b, at));
}

void put_u32(std::vector<std::uint8_t>& b, std::int64_t at, std::uint32_t v) {
    const auto i = static_cast<std::size_t>(at);
    for (int k = 0; k < 4; ++k) b[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Used for the two 16-bit links at offsets 40 and 42 of a material record, where a 32-bit store
// would overwrite the neighbouring link.
void put_u16(std::vector<std::uint8_t>& b, std::int64_t at, std::uint16_t v) {
    const auto i = static_cast<std::size_t>(at);
    b[i] = static_cast<std::uint8_t>(v);
    b[i + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Whether [at, at + n) lies inside a buffer of `size` bytes.
bool fits(std::int64_t at, std::int64_t n, std::int64_t size) {
    // Compares n with the space left instead of adding at + n, so large values cannot overflow.
    // For at 8, n 4 and size 10 the space left is 2, which fails; an empty range at the very end
    // passes.
    return at >= 0 && n >= 0 && at <= size && n <= size - at;
}

// Node counts below zero stand for no data, so -4 yields 0. Model counts are treated differently:
// there a negative value refuses the file.
std::int64_t positive(std::int32_t v) {
    return v > 0 ? v : 0;
}

// The size of a node's type-specific extra data starting at `at`; -1 when the
// type is refused or the data it needs to read lies outside the buffer.
std::int64_t node_type_size(const std::vector<std::uint8_t>& b, std::int32_t type, std::int64_t at) {
    const auto size = static_cast<std::int64_t>(b.size());
    // Returns the bytes behind the fixed part, or -1 when the count itself cannot be read. Whether
    // those bytes exist is for the caller to check.
    auto count_at = [&](std::int64_t base, std::int64_t off, std::int64_t fixed) -> std::int64_t {
        // The count field lies inside the fixed part, which must be present.
        if (!fits(base, fixed, size)) return -1;
        return positive(get_i32(b, base + off)) * 4;
    };
    switch (type) {
        case 0:
            return 0;
        // Fixed sizes are returned without looking at the buffer; index_world_file tests the full
        // length afterwards.
        case 1:
            return 488;
        case 3:
            return 248;
        case 4:
            return 28;
        case 5:
            return 144;
        case 6:
            return 80;
        case 9: {
            const std::int64_t extra = count_at(at, 200, 208);
            return extra < 0 ? -1 : 208 + extra;
        }
        case 10: {
            const std::int64_t extra = count_at(at, 140, 148);
            return extra < 0 ? -1 : 148 + extra;
        }
        case 2: {
            if (!fits(at, 188, size)) return -1;
            // Counts of 2 and 0 give 188 + 8 = 196, the offset of the first record.
            std::int64_t n = 188 + positive(get_i32(b, at + 160)) * 4 + positive(get_i32(b, at + 172)) * 4;
            // Widened before multiplying, as two 32-bit factors can exceed 32 bits. A zero or
            // negative product means no records.
            const std::int64_t records = static_cast<std::int64_t>(get_i32(b, at + 136)) *
                                         static_cast<std::int64_t>(get_i32(b, at + 140));
            // Each record holds at least 72 bytes, so the loop ends once the
            // buffer is passed, however large the product is.
            for (std::int64_t r = 0; r < records; ++r) {
                if (!fits(at + n, 72, size)) return -1;
                // The word at 56 is read and its upper half kept, which is the signed 16-bit count
                // at offset 58. A count of 3 makes the record 72 + 12 = 84 bytes long.
                const auto own = static_cast<std::int16_t>(get_u32(b, at + n + 56) >> 16);
                n += 72 + (own > 0 ? static_cast<std::int64_t>(own) * 4 : 0);
            }
            return n;
        }
        // Without a known size the next node's data could not be found, so an unknown type fails
        // the whole walk.
        default:
            return -1;
    }
}

// Accepts both letter cases and no separators; "4f" gives 4 * 16 + 15 = 79. After a failure `out`
// may hold the bytes decoded so far, so callers must drop it.
bool decode_hex(std::string_view text, std::vector<std::uint8_t>* out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    out->reserve(text.size() / 2);
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]);
        const int lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Copies [begin, end). The two vectors must be different ones, since inserting a vector's own
// range into itself is not allowed.
void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from, std::size_t begin,
            std::size_t end) {
    to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
              from.begin() + static_cast<std::ptrdiff_t>(end));
}

// Builds a repaired model's new data; false when the row does not apply.
bool build_model(const std::vector<std::uint8_t>& bytes, const WorldModelIndex& model,
                 const WorldModelRow& row, std::vector<std::uint8_t>* data) {
    // Collected separately because the format stores a model's polygon headers together, followed
    // by the bodies in the same order.
    std::vector<std::uint8_t> headers;
    std::vector<std::uint8_t> bodies;
    data->clear();
    if (row.data_hex) {
        if (!decode_hex(row.data_hex, data)) return false;
    } else {
        // The kept part reaches up to the first polygon header. A model without polygons consists
        // of nothing else, so its whole data is kept.
        const std::size_t end = model.polygons.empty() ? model.data_end : model.polygons.front().header;
        append(*data, bytes, model.data_start, end);
    }
    std::string_view list = row.polygons ? row.polygons : "";
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        const std::string_view token = list.substr(0, space);
        list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
        // Skips the empty tokens that doubled spaces produce, and a lone marker without a value.
        if (token.size() < 2) continue;
        if (token[0] == '@') {
            std::int64_t n = 0;
            for (char c : token.substr(1)) {
                // The limit is tested before multiplying, so n stays far inside 64 bits however
                // many digits follow.
                if (c < '0' || c > '9' || n > 0x7fffffff) return false;
                n = n * 10 + (c - '0');
            }
            // The number refers to the polygons as the file had them, so a list can reorder, drop
            // or repeat them.
            if (n >= static_cast<std::int64_t>(model.polygons.size())) return false;
            const WorldPolygonIndex& p = model.polygons[static_cast<std::size_t>(n)];
            append(headers, bytes, p.header, p.header + kPolygonHeaderSize);
            append(bodies, bytes, p.data_start, p.data_end);
        } else if (token[0] == '*') {
            std::vector<std::uint8_t> poly;
            // At least a full header is needed. Whether the body has the length its header asks
            // for is found out by the walk over the rebuilt file.
            if (!decode_hex(token.substr(1), &poly) || poly.size() < kPolygonHeaderSize) return false;
            headers.insert(headers.end(), poly.begin(), poly.begin() + kPolygonHeaderSize);
            bodies.insert(bodies.end(), poly.begin() + kPolygonHeaderSize, poly.end());
        }
    }
    data->insert(data->end(), headers.begin(), headers.end());
    data->insert(data->end(), bodies.begin(), bodies.end());
    return true;
}

std::string world_path_key(const char* path) {
    std::string key(path);
    for (char& c : key) {
        // The cast matters: tolower is undefined for negative values, which a plain char can hold.
        // "QBD\C3\Draxel.QBD" becomes "qbd/c3/draxel.qbd", while a leading "./" stays and prevents
        // a match.
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

// Set while patch_on_open asks for the file's version. Should that check open a file through the
// hook, the nested call returns its stream at once instead of recursing.
bool g_in_hook = false;

}  // namespace

const WorldRepair& world_repair() {
    return g_repair;
}

void set_world_repair(const WorldRepair& repair) {
    g_repair = repair;
}

// Goes by sizes alone, so a model's stored data offset is never consulted. Counts are checked
// against the file size before a vector is resized, which bounds the memory a bad count can claim.
// After a false return the index may be partly filled and must not be used.
bool index_world_file(const std::vector<std::uint8_t>& bytes, WorldFileIndex* index) {
    if (!index) return false;
    *index = WorldFileIndex();
    const auto size = static_cast<std::int64_t>(bytes.size());
    // At least 36 bytes makes the header reads below valid, and the upper limit keeps positions
    // inside 32-bit signed range.
    if (size < 36 || size > kMaxWorldSize || get_u32(bytes, 0) != kWorldMagic) return false;
    const std::int32_t m = get_i32(bytes, 16);
    const std::int32_t d = get_i32(bytes, 20);
    const std::int32_t k = get_i32(bytes, 24);
    const std::int32_t n = get_i32(bytes, 32);
    index->material_offset = m;
    index->model_offset = d;
    index->node_offset = n;

    if (!fits(m, 16, size)) return false;
    const std::int32_t capacity = get_i32(bytes, m);
    if (capacity < 0 || !fits(m + 16, capacity * kMaterialSize, size)) return false;
    index->textured.resize(static_cast<std::size_t>(capacity));
    for (std::int64_t i = 0; i < capacity; ++i) {
        // Kept for the polygons further down, whose vertices take eight more bytes when their
        // material is textured.
        index->textured[static_cast<std::size_t>(i)] =
            (bytes[static_cast<std::size_t>(m + 16 + i * 44 + 1)] & 1) != 0;
    }

    if (!fits(d, 12, size)) return false;
    const std::int32_t records = get_i32(bytes, d);
    if (records < 0 || !fits(d + 12, records * kModelRecordSize, size)) return false;
    std::int64_t pos = d + 12 + records * kModelRecordSize;
    index->models.resize(static_cast<std::size_t>(records));
    for (std::int64_t i = 0; i < records; ++i) {
        WorldModelIndex& model = index->models[static_cast<std::size_t>(i)];
        const std::int64_t rec = d + 12 + i * kModelRecordSize;
        model.record = static_cast<std::size_t>(rec);
        model.data_start = static_cast<std::size_t>(pos);
        const std::int32_t polygons = get_i32(bytes, rec + 16);
        const std::int32_t e1 = get_i32(bytes, rec + 20);
        const std::int32_t e2 = get_i32(bytes, rec + 24);
        const std::int32_t e3 = get_i32(bytes, rec + 28);
        const std::int32_t groups = get_i32(bytes, rec + 32);
        if (polygons < 0 || e1 < 0 || e2 < 0 || e3 < 0 || groups < 0) return false;
        // Added up in 64 bits. The sum may pass the end of the file here; the fits() call on the
        // group headers catches that.
        pos += (static_cast<std::int64_t>(e1) + e2 + e3) * 12;
        const std::int64_t group_start = pos;
        if (!fits(group_start, groups * kGroupSize, size)) return false;
        pos += groups * kGroupSize;
        for (std::int64_t g = 0; g < groups; ++g) {
            const std::int32_t count = get_i32(bytes, group_start + g * kGroupSize + 12);
            if (count < 0) return false;
            pos += static_cast<std::int64_t>(count) * 12;
            // Tested for each group, so the position cannot keep growing on large counts.
            if (pos > size) return false;
        }
        if (!fits(pos, polygons * kPolygonHeaderSize, size)) return false;
        const std::int64_t first_header = pos;
        pos += polygons * kPolygonHeaderSize;
        model.polygons.resize(static_cast<std::size_t>(polygons));
        for (std::int64_t p = 0; p < polygons; ++p) {
            const std::int64_t h = first_header + p * kPolygonHeaderSize;
            const std::uint32_t word = get_u32(bytes, h);
            // The low byte gives 0 to 255 vertices, and bit 0x200 selects eight bytes instead of
            // four for the first part.
            const std::int64_t verts = word & 0xffu;
            const std::int32_t material = get_i32(bytes, h + 28);
            std::int64_t len = verts * ((word & 0x200u) ? 8 : 4);
            // A material number of -1 or outside the table counts as untextured. The word 0x204
            // with a textured material gives 4 * 8 + 4 * 8 + 4 * 12 = 112 bytes.
            if (material >= 0 && material < capacity && index->textured[static_cast<std::size_t>(material)]) {
                len += verts * 8;
            }
            len += verts * 12;
            if (!fits(pos, len, size)) return false;
            model.polygons[static_cast<std::size_t>(p)] = {static_cast<std::size_t>(h),
                                                           static_cast<std::size_t>(pos),
                                                           static_cast<std::size_t>(pos + len)};
            pos += len;
        }
        model.data_end = static_cast<std::size_t>(pos);
    }
    // The model data must end exactly at the node table, so a length that is off by even one byte
    // refuses the file.
    if (pos != n) return false;

    if (k < 0 || !fits(n, k * kNodeRecordSize, size)) return false;
    pos = n + k * kNodeRecordSize;
    index->nodes.resize(static_cast<std::size_t>(k));
    for (std::int64_t j = 0; j < k; ++j) {
        const std::int64_t rec = n + j * kNodeRecordSize;
        const std::int64_t type_len = node_type_size(bytes, get_i32(bytes, rec + 52), pos);
        if (type_len < 0) return false;
        // Both counts are in four-byte units and come on top of the type's own data.
        const std::int64_t len =
            type_len + positive(get_i32(bytes, rec + 84)) * 4 + positive(get_i32(bytes, rec + 92)) * 4;
        if (!fits(pos, len, size)) return false;
        index->nodes[static_cast<std::size_t>(j)] = {static_cast<std::size_t>(rec),
                                                     static_cast<std::size_t>(pos),
                                                     static_cast<std::size_t>(pos + len)};
        pos += len;
    }
    // Bytes left over at the end also mean that the file was not understood.
    return pos == size;
}

// `bytes` is touched only by the swap at the end, so a false return leaves it as it was. A second
// run on a repaired file is refused, because record 188 no longer holds 9.
bool patch_world_1_0(std::vector<std::uint8_t>& bytes) {
    const WorldRepair& repair = g_repair;
    std::vector<std::uint8_t> material;
    if (!repair.material_hex || !decode_hex(repair.material_hex, &material) || material.size() != 44) {
        std::printf("kv3: 1.2 data: the world archive repair table is missing\n");
        return false;
    }
    WorldFileIndex index;
    if (!index_world_file(bytes, &index)) return false;
    // The edits up to the rebuild overwrite bytes in place and never shift any, so the positions
    // in `index` stay valid for this copy.
    std::vector<std::uint8_t> work = bytes;

    // Material: record 188 loses its texture and one record is added at the
    // next free index, linked after the last used one.
    const std::int64_t m = index.material_offset;
    const auto capacity = static_cast<std::int32_t>(index.textured.size());
    auto material_at = [&](std::int64_t i) { return m + 16 + i * kMaterialSize; };
    if (kRepairedMaterial >= capacity || get_i32(work, material_at(kRepairedMaterial) + 32) != 9)
        return false;
    put_u32(work, material_at(kRepairedMaterial) + 32, 0);
    const std::int32_t next = get_i32(work, m + 4);
    const std::int32_t free_head = get_i32(work, m + 8);
    const std::int32_t last = get_i32(work, m + 12);
    // Differs from the old game: a last-used index outside the table is refused
    // instead of writing a link outside the material records.
    if (next < 0 || next >= capacity || free_head != next || last < 0 || last >= capacity) return false;
    // Leaves out the last four bytes, the forward link at 40 and the backward link at 42, which
    // depend on this file's list.
    std::memcpy(work.data() + material_at(next), material.data(), 40);
    put_u16(work, material_at(next) + 40, 0xffff);
    put_u16(work, material_at(next) + 42, static_cast<std::uint16_t>(last));
    put_u16(work, material_at(last) + 40, static_cast<std::uint16_t>(next));
    // With next at 190 and a capacity of 192, record 191 becomes the free head. If next were 191,
    // no record would be left and the head would become -1.
    const std::int32_t after = next + 1 < capacity ? next + 1 : -1;
    if (after != -1) put_u16(work, material_at(after) + 40, 0xffff);
    put_u32(work, m + 4, static_cast<std::uint32_t>(next + 1));
    put_u32(work, m + 8, static_cast<std::uint32_t>(after));
    put_u32(work, m + 12, static_cast<std::uint32_t>(next));

    // Models.
    std::vector<std::vector<std::uint8_t>> new_data(index.models.size());
    std::vector<bool> repaired(index.models.size(), false);
    for (int r = 0; r < repair.model_count; ++r) {
        const WorldModelRow& row = repair.models[r];
        if (row.model < 0 || static_cast<std::size_t>(row.model) >= index.models.size()) return false;
        const auto mi = static_cast<std::size_t>(row.model);
        std::vector<std::uint8_t> record;
        if (!row.record_hex || !decode_hex(row.record_hex, &record) || record.size() != 92) return false;
        // Reads old polygons through the original index, and clears its output first, so a later
        // row for the same model replaces an earlier one.
        if (!build_model(work, index.models[mi], row, &new_data[mi])) return false;
        // Only 92 of the 96 bytes: the data offset in the last word is set during the rebuild.
        std::memcpy(work.data() + index.models[mi].record, record.data(), 92);
        repaired[mi] = true;
    }

    // Node values.
    for (int r = 0; r < repair.value_count; ++r) {
        const WorldNodeValue& row = repair.values[r];
        if (row.node < 0 || static_cast<std::size_t>(row.node) >= index.nodes.size()) return false;
        const WorldNodeIndex& node = index.nodes[static_cast<std::size_t>(row.node)];
        std::int64_t target = 0;
        if (row.where == 0) {
            // Differs from the old game: the value must lie inside the node
            // record rather than anywhere the offset points.
            if (!fits(row.offset, 4, kNodeRecordSize)) return false;
            target = static_cast<std::int64_t>(node.record) + row.offset;
        } else if (row.where == 1) {
            const auto extra = static_cast<std::int64_t>(node.extra_end - node.extra_start);
            if (!fits(row.offset, 4, extra)) return false;
            target = static_cast<std::int64_t>(node.extra_start) + row.offset;
        } else {
            return false;
        }
        // Written at the old position; the node section is later copied whole, so the value moves
        // along with it.
        put_u32(work, target, row.value);
    }

    // Rebuild: the models' data in record order, then the node section.
    const std::size_t first =
        index.models.empty() ? static_cast<std::size_t>(index.node_offset) : index.models.front().data_start;
    const std::int32_t used = get_i32(work, index.model_offset + 4);
    std::vector<std::uint8_t> out(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(first));
    for (std::size_t i = 0; i < index.models.size(); ++i) {
        const WorldModelIndex& model = index.models[i];
        if (static_cast<std::int64_t>(i) < used) {
            // out's size is the start of this model's data, so it must be stored before the data
            // is appended. Models at or beyond the used count keep their old offset.
            put_u32(out, static_cast<std::int64_t>(model.record) + 92,
                    static_cast<std::uint32_t>(out.size()));
        }
        if (repaired[i]) {
            out.insert(out.end(), new_data[i].begin(), new_data[i].end());
        } else {
            append(out, work, model.data_start, model.data_end);
        }
        if (static_cast<std::int64_t>(out.size()) > kMaxWorldSize) return false;
    }
    // Has to come before the node section is appended, while out's size still equals its start.
    put_u32(out, 32, static_cast<std::uint32_t>(out.size()));
    append(out, work, static_cast<std::size_t>(index.node_offset), work.size());

    WorldFileIndex check;
    // Catches rows that are well formed but disagree with each other, such as a record whose
    // polygon count differs from its list. It also refuses a result beyond the size limit.
    if (!index_world_file(out, &check)) return false;
    bytes.swap(out);
    return true;
}

// Returns a stream the caller must close: either `file`, still open, or a repaired copy, in which
// case `file` has been closed here. It falls back to the original whenever a step fails.
std::FILE* patch_on_open(const char* game_path, std::FILE* file) {
    if (!file || !game_path || g_in_hook) return file;
    if (world_path_key(game_path) != "qbd/c3/draxel.qbd") return file;
    g_in_hook = true;
    const bool old = is_1_0_file(game_path);
    g_in_hook = false;
    if (!old) return file;

    std::vector<std::uint8_t> bytes;
    bool ok = std::fseek(file, 0, SEEK_SET) == 0;
    std::vector<std::uint8_t> chunk(65536);
    while (ok) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        if (static_cast<std::int64_t>(bytes.size()) > kMaxWorldSize) ok = false;
        // A short read means end of file or an error, and ferror tells them apart. A file whose
        // length is a multiple of 65536 ends with a read of zero bytes.
        if (got < chunk.size()) {
            if (std::ferror(file)) ok = false;
            break;
        }
    }
    if (!ok || !patch_world_1_0(bytes)) {
        // The reading above moved the position, so the caller gets the original back at its start.
        std::rewind(file);
        return file;
    }
    std::FILE* temp = std::tmpfile();
    if (!temp) temp = open_game_file("patch12_c3_draxel.tmp", "w+b");
    if (!temp) {
        std::rewind(file);
        return file;
    }
    // Flushing here brings out a late write error, such as a full disk, while the original is
    // still open to fall back on.
    if (std::fwrite(bytes.data(), 1, bytes.size(), temp) != bytes.size() || std::fflush(temp) != 0) {
        std::fclose(temp);
        std::rewind(file);
        return file;
    }
    std::fclose(file);
    // The caller expects a freshly opened file, but writing left the position at the end.
    std::rewind(temp);
    return temp;
}

}  // namespace korv3
