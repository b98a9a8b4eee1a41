/*
 * Turns JSON text for materials, object data, models and node trees into packed little-endian byte
 * records, and checks opened archives. Inner helpers append to a vector and report failure by
 * returning false with a message in the error string. The text and world entry points work on
 * local vectors and a local message, so the caller's output is replaced only on success. A node
 * tree is written from node 0 downwards, with the record, its model and then its children. The
 * archive check and the edge-map walk use the callbacks last given to set_mechlib_services, so
 * these must be installed first to have an effect.
 */
#include "draxel/qclass/cls_mechlib_json.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/node.h"
#include "draxel/qutl_json/members.h"
#include "draxel/qutl_json/qutl_json.h"

namespace qcls {

namespace {

using qutl_json::Value;

// Serves as the length limit for lists that have no tighter one of their own; one shared value
// keeps the checks in the model and node code alike.
constexpr std::size_t kMostItems = 1048576;
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::uint32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kUnsignedMax = std::numeric_limits<std::uint32_t>::max();
// What the old game left in a list reference that the binary reader must take
// as "the list follows" when the JSON form gives 0.
constexpr std::uint32_t kListFollows = 0xDEFA0175u;

const char* const kXyz[] = {"x", "y", "z"};
const char* const kRgb[] = {"r", "g", "b"};
const char* const kUv[] = {"u", "v"};
// The position here is the index into the 12-float matrix, three to a row, so r30 to r32 land in
// m[9] to m[11], the translation. The bits of "signs" count in the same order.
const char* const kMatrix[] = {"r00", "r01", "r02", "r10", "r11", "r12", "r20", "r21", "r22", "r30", "r31", "r32"};

// Shifting out the low byte first fixes the order whatever the host's own is: 0x11223344 becomes
// 44 33 22 11.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Copies the bit pattern instead of converting the value, so a negative zero set earlier reaches
// the output as 00 00 00 80.
void put_f32(std::vector<std::uint8_t>& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put_u32(out, bits);
}
void put_zeros(std::vector<std::uint8_t>& out, std::size_t n) {
    out.insert(out.end(), n, 0);
}

std::string at(std::string_view path, std::string_view name) {
    std::string out(path);
    out += '.';
    out += name;
    return out;
}
// Builds the index form of a path: at("$.nodes", 3) gives "$.nodes[3]", where the overload above
// gives "$.nodes". A literal 0 as second argument selects this one, since an integer conversion
// ranks before a conversion to string_view.
std::string at(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// A list reference: 0 for an empty list, else the written value, with 0 made
// non-zero so that the binary reader still sees that the list follows.
std::uint32_t list_reference(std::size_t count, std::uint32_t written) {
    // An empty list drops even a non-zero written value, as no elements will follow it. So (0,
    // 500) gives 0, (3, 500) gives 500 and (3, 0) gives kListFollows.
    if (count == 0) return 0;
    return written == 0 ? kListFollows : written;
}

// Compares the number's text and converts nothing. Callers test for this marker first because they
// then read the value into an unsigned variable, which has no place for -1.
bool is_minus_one(const Value& v) {
    return v.kind == qutl_json::kNumber && v.text() == "-1";
}

}  // namespace

// ---- Materials.

bool mechlib_materials_from_json(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error) {
    Value doc;
    // Must start empty and be separate from the caller's string: the test after the loop takes any
    // text in it as failure, so an old message left in `error` would otherwise reject good input.
    std::string e;
    if (!qutl_json::parse(text, doc, &e)) {
        error = e;
        return false;
    }
    if (!qutl_json::expect_list(e, doc, "$")) {
        error = e;
        return false;
    }
    std::vector<std::uint8_t> out;
    const auto items = doc.items();
    // The count goes out before the elements have been checked. That does no harm, because a later
    // failure throws away the whole local vector.
    put_u32(out, static_cast<std::uint32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Value& element = items[i];
        const std::string path = at("$", i);
        // Leaving the loop does not itself signal failure; the message the helper put in `e` does.
        // A new break added here must therefore also report something, or a truncated list would
        // be returned as a success.
        if (!qutl_json::expect_object(e, element, path)) break;
        // Textured is looked for first, so an element holding both members is written as Textured
        // and its Colored part is not read.
        if (const Value* t = element.find("Textured")) {
            const std::string tp = at(path, "Textured");
            std::string name;
            std::uint32_t ptr = 0;
            if (!qutl_json::expect_object(e, *t, tp) || !qutl_json::text_member(e, *t, tp, "texture_name", name, 255) ||
                !qutl_json::unsigned_member(e, *t, tp, "ptr", ptr))
                break;
            out.push_back(255);
            out.push_back(0x11);
            put_u16(out, 0x7FFF);
            for (int k = 0; k < 3; ++k) put_f32(out, 255.0f);
            put_u32(out, ptr);
            put_u32(out, 0);
            put_f32(out, 0.5f);
            put_f32(out, 0.5f);
            put_u32(out, 0);
            put_u32(out, 0);
            // The fixed part is 40 bytes, followed by this length and the characters without a
            // terminator. A name of 7 characters makes a record of 40 + 4 + 7 = 51 bytes.
            put_u32(out, static_cast<std::uint32_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
        } else if (const Value* c = element.find("Colored")) {
            const std::string cp = at(path, "Colored");
            float rgb[3] = {};
            std::int32_t alpha = 0;
            if (!qutl_json::expect_object(e, *c, cp)) break;
            const Value* color = qutl_json::member(e, *c, cp, "color");
            if (!color || !qutl_json::float_members(e, *color, at(cp, "color"), kRgb, 3, rgb) ||
                !qutl_json::whole_member(e, *c, cp, "alpha", alpha, 0, 255))
                break;
            // The same 40-byte layout as the textured record, but with no name length behind it,
            // so the two kinds differ in size as well as in their second byte.
            out.push_back(static_cast<std::uint8_t>(alpha));
            out.push_back(0x10);
            put_u16(out, 0);
            for (const float f : rgb) put_f32(out, f);
            put_u32(out, 0);
            put_u32(out, 0);
            put_f32(out, 0.5f);
            put_f32(out, 0.5f);
            put_u32(out, 0);
            put_u32(out, 0);
        } else {
            qutl_json::report(e, element, path, "not Textured or Colored");
            break;
        }
    }
    if (!e.empty()) {
        error = e;
        return false;
    }
    bytes = std::move(out);
    return true;
}

// ---- Object3d data.

void euler_matrix(const float rotate[3], const float scale[3], const float translate[3], float m[12]) {
    // The sine is taken in double and rounded once to float; calling the float overload instead
    // could change the last bit of the result.
    const auto sine = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
    const auto cosine = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
    const float sx = sine(rotate[0]), cx = cosine(rotate[0]);
    const float sy = sine(rotate[1]), cy = cosine(rotate[1]);
    const float sz = sine(rotate[2]), cz = cosine(rotate[2]);
    // Every product and sum is a float step, as the old game computed it.
    const float sxsy = sx * sy, sxcy = sx * cy;
    // The grouping of the products matters: sx * sy is rounded before sz joins it. Regrouping the
    // factors can give a different last bit and so different output bytes.
    const float cycz = cy * cz, sxsysz = sxsy * sz;
    m[0] = cycz + sxsysz;
    m[1] = cx * sz;
    const float sxcysz = sxcy * sz, sycz = sy * cz;
    m[2] = sxcysz - sycz;
    const float sxsycz = sxsy * cz, cysz = cy * sz;
    m[3] = sxsycz - cysz;
    m[4] = cx * cz;
    const float szsy = sz * sy, sxcycz = sxcy * cz;
    m[5] = szsy + sxcycz;
    m[6] = sy * cx;
    m[7] = -sx;
    m[8] = cx * cy;
    // Translation is kept out of the scaling: the loop below reaches only m[0] to m[8]. A scale of
    // (2, 1, 1) doubles m[0] to m[2] and changes nothing else.
    m[9] = translate[0];
    m[10] = translate[1];
    m[11] = translate[2];
    // A scale of exactly 1 leaves its row alone, negative zeros included.
    for (int row = 0; row < 3; ++row)
        if (!(scale[row] == 1.0f))
            for (int k = 0; k < 3; ++k) m[row * 3 + k] = m[row * 3 + k] * scale[row];
}

// Appends 144 bytes: 24 for flags, opacity, colour and unk, 24 for rotation and scale, 48 for the
// matrix and 48 of zeros. Nothing is appended until all members have been read, so a failure
// leaves `bytes` as it was.
bool object3d_from_json(std::string& error, const Value& node, std::string_view path,
                        std::vector<std::uint8_t>& bytes) {
    const Value* data = qutl_json::member_of_object(error, node, path, "data");
    const std::string dp = at(path, "data");
    if (!data || !qutl_json::expect_object(error, *data, dp)) return false;
    const Value* o = data->find("Object3d");
    if (!o) return qutl_json::report(error, *data, dp, "not an Object3d (a mechlib's nodes are)");
    const std::string op = at(dp, "Object3d");
    if (!qutl_json::expect_object(error, *o, op)) return false;

    // Bit 0x20 is set for all nodes; the others record which members were given. Null opacity and
    // colour with "Initial" give 0x28, an opacity with Matrix gives 0x32, and RotateTranslateScale
    // adds no bit of its own.
    std::uint32_t flags = 0x20;
    float opacity = 0, rgb[3] = {0, 0, 0}, unk = 0;
    float rotation[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::uint32_t signs = 0;

    // The member has to be present even when it has no value. Null leaves the number at 0 and the
    // flag bit clear, which keeps it distinct from a written opacity of 0.
    const Value* v = qutl_json::member(error, *o, op, "opacity");
    if (!v) return false;
    if (v->kind != qutl_json::kNull) {
        if (!qutl_json::get_float(error, *v, at(op, "opacity"), opacity)) return false;
        flags |= 0x02;
    }
    v = qutl_json::member(error, *o, op, "color");
    if (!v) return false;
    if (v->kind != qutl_json::kNull) {
        if (!qutl_json::float_members(error, *v, at(op, "color"), kRgb, 3, rgb)) return false;
        flags |= 0x04;
    }
    if (!qutl_json::float_member(error, *o, op, "unk", unk) || !qutl_json::unsigned_member(error, *o, op, "signs", signs))
        return false;
    const Value* t = qutl_json::member(error, *o, op, "transform");
    if (!t) return false;
    const std::string tp = at(op, "transform");
    const Value* rts = t->kind == qutl_json::kObject ? t->find("RotateTranslateScale") : nullptr;
    const Value* matrix = t->kind == qutl_json::kObject && !rts ? t->find("Matrix") : nullptr;
    // Only the flag is set here; the record takes the defaults above, which are zero rotation,
    // unit scale and the identity matrix.
    if (t->kind == qutl_json::kString && t->text() == "Initial") {
        flags |= 0x08;
    } else if (rts) {
        const std::string rp = at(tp, "RotateTranslateScale");
        float translate[3] = {};
        if (!qutl_json::vec3_member(error, *rts, rp, "rotate", rotation) ||
            !qutl_json::vec3_member(error, *rts, rp, "translate", translate) ||
            !qutl_json::vec3_member(error, *rts, rp, "scale", scale))
            return false;
        euler_matrix(rotation, scale, translate, m);
        // An optional matrix that overwrites the computed one, for cases where the angles do not
        // reproduce the stored floats. It must come after euler_matrix, and the rotation and scale
        // in the record stay those given beside it.
        const Value* original = rts->find("original");
        if (original && original->kind != qutl_json::kNull &&
            !qutl_json::float_members(error, *original, at(rp, "original"), kMatrix, 12, m))
            return false;
    } else if (matrix) {
        // Rotation and scale keep their defaults of 0 and 1 in the record, since they are not
        // derived from the matrix.
        if (!qutl_json::float_members(error, *matrix, at(tp, "Matrix"), kMatrix, 12, m)) return false;
        flags |= 0x10;
    } else {
        return qutl_json::report(error, *t, tp, "not \"Initial\", RotateTranslateScale or Matrix");
    }

    // Negative zeros the JSON numbers cannot tell apart from positive ones.
    const auto sign = [](float& f) {
        // Only an exact positive zero is changed. A bit set in "signs" for a non-zero value, or
        // for a zero that is already negative, has no effect.
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        if (b == 0) {
            b = 0x80000000u;
            std::memcpy(&f, &b, sizeof b);
        }
    };
    // Bits 0 to 11 belong to the matrix and bits 12 to 14 to the rotation: signs 0x1080 marks m[7]
    // and rotation[0]. This runs after euler_matrix, so a changed rotation sign does not feed into
    // the computed matrix.
    for (int n = 0; n < 12; ++n)
        if (signs >> n & 1u) sign(m[n]);
    for (int n = 0; n < 3; ++n)
        if (signs >> (12 + n) & 1u) sign(rotation[n]);

    put_u32(bytes, flags);
    put_f32(bytes, opacity);
    for (const float f : rgb) put_f32(bytes, f);
    put_f32(bytes, unk);
    for (const float f : rotation) put_f32(bytes, f);
    for (const float f : scale) put_f32(bytes, f);
    for (const float f : m) put_f32(bytes, f);
    put_zeros(bytes, 48);
    return true;
}

bool world_object3d_from_json(const Value& node, std::string_view path, std::vector<std::uint8_t>& bytes,
                              std::string& error) {
    std::string e;
    std::vector<std::uint8_t> out;
    if (!object3d_from_json(e, node, path, out)) {
        error = e;
        return false;
    }
    bytes = std::move(out);
    return true;
}

// ---- Models.

namespace {

// The number of entries is passed as a literal 7 where the table is used, so adding a flag means
// changing that call too.
const qutl_json::FlagName kModelFlags[] = {
    {"lighting", 0x1}, {"fog", 0x2},     {"texture_registered", 0x4}, {"morph", 0x8},
    {"texture_scroll", 0x10}, {"clouds", 0x20}, {"facade_centroid", 0x40},
};
// The masks start at 0x100 because the low byte of the same word holds the vertex count. Two names
// carry a mask of 0: they are listed as members but have no bit to put in the word. Bit 0x200 is
// missing here, as it is derived from the presence of normal_indices.
const qutl_json::FlagName kPolygonFlags[] = {
    {"show_backface", 0x100}, {"unk3", 0}, {"tri_strip", 0x400}, {"in_out", 0},
};
const char* const kModelTypes[] = {"Default", "Facade", "Points"};
const char* const kFacadeModes[] = {"CylindricalY", "SphericalY", "CylindricalX", "CylindricalZ"};

// The buffer holds three floats, so `n` must not exceed 3; texture coordinates use 2. Items before
// a bad one have already been appended when this returns false, so callers have to discard the
// output.
bool points(std::string& error, const Value& list, std::string_view path, const char* const* names, std::size_t n,
            std::vector<std::uint8_t>& out) {
    const auto items = list.items();
    for (std::size_t k = 0; k < items.size(); ++k) {
        float f[3] = {};
        if (!qutl_json::float_members(error, items[k], at(path, k), names, n, f)) return false;
        for (std::size_t i = 0; i < n; ++i) put_f32(out, f[i]);
    }
    return true;
}

bool whole_items(std::string& error, const Value& list, std::string_view path, std::vector<std::uint8_t>& out) {
    const auto items = list.items();
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::uint32_t v = 0;
        if (!qutl_json::get_whole(error, items[k], at(path, k), v, kUnsignedMax)) return false;
        put_u32(out, v);
    }
    return true;
}

// Writes only the fixed 76-byte record and hands the vertex list back through `vertices`, because
// the points come after the records of all the lights. The numbers in the member names match byte
// offsets in this record: unk48 starts at byte 48 and unk64 at byte 64.
bool light_from_json(std::string& error, const Value& light, std::string_view path, std::vector<std::uint8_t>& out,
                     const Value*& vertices) {
    std::int32_t unk00 = 0, unk04 = 0, unk60 = 0;
    float unk08 = 0, rgb[3] = {}, f48[3] = {}, f64[3] = {};
    std::uint32_t unk24 = 0, flags = 0, vertices_ptr = 0;
    const char* const k48[] = {"unk48", "unk52", "unk56"};
    const char* const k64[] = {"unk64", "unk68", "unk72"};
    const Value* color = nullptr;
    if (!qutl_json::whole_member(error, light, path, "unk00", unk00, kIntMin, kIntMax) ||
        !qutl_json::whole_member(error, light, path, "unk04", unk04, kIntMin, kIntMax) ||
        !qutl_json::float_member(error, light, path, "unk08", unk08) ||
        !(vertices = qutl_json::list_member(error, light, path, "vertices", 10)) ||
        !qutl_json::unsigned_member(error, light, path, "unk24", unk24) ||
        !(color = qutl_json::member(error, light, path, "color")) ||
        !qutl_json::float_members(error, *color, at(path, "color"), kRgb, 3, rgb) ||
        !qutl_json::unsigned_member(error, light, path, "flags", flags) ||
        !qutl_json::unsigned_member(error, light, path, "vertices_ptr", vertices_ptr) ||
        !qutl_json::float_members(error, light, path, k48, 3, f48) ||
        !qutl_json::whole_member(error, light, path, "unk60", unk60, kIntMin, kIntMax) ||
        !qutl_json::float_members(error, light, path, k64, 3, f64))
        return false;
    put_u32(out, static_cast<std::uint32_t>(unk00));
    put_u32(out, static_cast<std::uint32_t>(unk04));
    put_f32(out, unk08);
    put_u32(out, static_cast<std::uint32_t>(vertices->items().size()));
    put_zeros(out, 8);
    put_u32(out, unk24);
    for (const float f : rgb) put_f32(out, f);
    put_u16(out, 0);
    // Keeps the low 11 bits, so 0xFFFF is written as 0x07FF. The cast to 16 bits then loses
    // nothing.
    put_u16(out, static_cast<std::uint16_t>(flags & 0x7FF));
    put_u32(out, vertices_ptr);
    for (const float f : f48) put_f32(out, f);
    put_u32(out, static_cast<std::uint32_t>(unk60));
    for (const float f : f64) put_f32(out, f);
    return true;
}

// Carries a polygon's lists from the header pass to the pass that writes their contents. The
// pointers borrow from the parsed document, which must stay alive and unchanged until the second
// pass is over.
struct PolygonLists {
    const Value* vertex_indices = nullptr;
    const Value* normal_indices = nullptr;  // null when written as null
    const Value* uv_coords = nullptr;       // null when written as null
    const Value* vertex_colors = nullptr;
};

// Writes nine words, 36 bytes, and fills `lists` for the later pass. The material index and
// texture coordinates come from the first entry of "materials", so an empty list is refused.
bool polygon_header(std::string& error, const Value& polygon, std::string_view path, std::vector<std::uint8_t>& out,
                    PolygonLists& lists) {
    std::uint32_t flags = 0, vertex_indices_ptr = 0, normal_indices_ptr = 0, uvs_ptr = 0, vertex_colors_ptr = 0,
                  matl_refs_ptr = 0;
    std::int32_t priority = 0;
    bool has_normals = false;
    const Value* zones = nullptr;
    const Value* normals = nullptr;
    const Value* materials = nullptr;
    // The limit of 255 on vertex_indices keeps the count inside the low byte of the first word;
    // 256 would read as the show_backface bit.
    if (!qutl_json::flags_member(error, polygon, path, kPolygonFlags, 4, flags) ||
        !qutl_json::whole_member(error, polygon, path, "priority", priority, -50, 50) ||
        !(zones = qutl_json::list_member(error, polygon, path, "zone_set", 3)) ||
        !(lists.vertex_indices = qutl_json::list_member(error, polygon, path, "vertex_indices", 255)) ||
        !(normals = qutl_json::list_member_or_null(error, polygon, path, "normal_indices", has_normals)) ||
        !(lists.vertex_colors = qutl_json::list_member(error, polygon, path, "vertex_colors", 255)) ||
        !(materials = qutl_json::list_member(error, polygon, path, "materials", 16)) ||
        !qutl_json::unsigned_member(error, polygon, path, "vertex_indices_ptr", vertex_indices_ptr) ||
        !qutl_json::unsigned_member(error, polygon, path, "normal_indices_ptr", normal_indices_ptr) ||
        !qutl_json::unsigned_member(error, polygon, path, "uvs_ptr", uvs_ptr) ||
        !qutl_json::unsigned_member(error, polygon, path, "vertex_colors_ptr", vertex_colors_ptr) ||
        !qutl_json::unsigned_member(error, polygon, path, "matl_refs_ptr", matl_refs_ptr))
        return false;
    // Null and an empty list are kept apart: both give a reference of 0, but only a list, even an
    // empty one, sets bit 0x200 in the first word.
    lists.normal_indices = has_normals ? normals : nullptr;
    if (materials->items().empty()) return qutl_json::report(error, *materials, at(path, "materials"), "no material");
    const Value& first = materials->items()[0];
    const std::string mp = at(at(path, "materials"), 0);
    std::int32_t material_index = 0;
    bool has_uvs = false;
    if (!qutl_json::whole_member(error, first, mp, "material_index", material_index, 0, 65535)) return false;
    const Value* uvs = qutl_json::list_member_or_null(error, first, mp, "uv_coords", has_uvs);
    if (!uvs) return false;
    lists.uv_coords = has_uvs ? uvs : nullptr;

    // The low byte is the number of zones and the three bytes above hold the zones. Slots that are
    // unused or written as -1 become 0xFF, which cannot clash with a real zone, as those stop at
    // 127. A zone_set of [1, -1] gives 0xFFFF0102.
    std::uint32_t zone_word = static_cast<std::uint32_t>(zones->items().size());
    for (std::size_t k = 0; k < 3; ++k) {
        std::uint32_t zone = 0xFF;
        if (k < zones->items().size()) {
            const Value& z = zones->items()[k];
            if (!is_minus_one(z)) {
                if (!qutl_json::get_whole(error, z, at(at(path, "zone_set"), k), zone, 127)) return false;
            }
        }
        zone_word |= (zone & 0xFF) << (8 * (k + 1));
    }
    const std::size_t normal_count = lists.normal_indices ? lists.normal_indices->items().size() : 0;
    const std::size_t uv_count = lists.uv_coords ? lists.uv_coords->items().size() : 0;
    // Count and flags share one word: four vertices with show_backface and normals give 4 + 0x100
    // + 0x200 = 0x304.
    put_u32(out, static_cast<std::uint32_t>(lists.vertex_indices->items().size()) | flags |
                     (lists.normal_indices ? 0x200u : 0u));
    put_u32(out, static_cast<std::uint32_t>(priority));
    put_u32(out, vertex_indices_ptr);
    put_u32(out, list_reference(normal_count, normal_indices_ptr));
    put_u32(out, list_reference(uv_count, uvs_ptr));
    put_u32(out, vertex_colors_ptr);
    put_u32(out, matl_refs_ptr);
    put_u32(out, static_cast<std::uint32_t>(material_index));
    put_u32(out, zone_word);
    return true;
}

}  // namespace

// Writes a 92-byte header to `header` and the contents of the lists to `body`. The two may be the
// same vector, as they are for mechlib nodes, so all header writes have to stay ahead of the first
// body write. A failure can leave part of the output behind.
bool model_from_json(std::string& error, const Value& model, std::string_view path, std::vector<std::uint8_t>& header,
                     std::vector<std::uint8_t>& body, bool world_mode) {
    std::uint32_t type = 0, facade = 0, flags = 0, parent_count = 0;
    std::uint32_t ptrs[5] = {};
    float scroll[2] = {}, mid[3] = {}, diag = 0;
    const Value *vertices = nullptr, *normals = nullptr, *morphs = nullptr, *lights = nullptr, *polygons = nullptr,
                *texture_scroll = nullptr;
    const char* const kPtrs[] = {"polygons_ptr", "vertices_ptr", "normals_ptr", "lights_ptr", "morphs_ptr"};
    if (!qutl_json::enum_member(error, model, path, "model_type", kModelTypes, 3, type) ||
        !qutl_json::enum_member(error, model, path, "facade_mode", kFacadeModes, 4, facade) ||
        !qutl_json::flags_member(error, model, path, kModelFlags, 7, flags) ||
        !qutl_json::unsigned_member(error, model, path, "parent_count", parent_count) ||
        !(vertices = qutl_json::list_member(error, model, path, "vertices", kMostItems)) ||
        !(normals = qutl_json::list_member(error, model, path, "normals", kMostItems)) ||
        !(morphs = qutl_json::list_member(error, model, path, "morphs", kMostItems)) ||
        !(lights = qutl_json::list_member(error, model, path, "lights", kMostItems)) ||
        !(polygons = qutl_json::list_member(error, model, path, "polygons", kMostItems)) ||
        !(texture_scroll = qutl_json::member(error, model, path, "texture_scroll")) ||
        !qutl_json::float_members(error, *texture_scroll, at(path, "texture_scroll"), kUv, 2, scroll) ||
        !qutl_json::vec3_member(error, model, path, "bbox_mid", mid) ||
        !qutl_json::float_member(error, model, path, "bbox_diag", diag))
        return false;
    for (int i = 0; i < 5; ++i)
        if (!qutl_json::unsigned_member(error, model, path, kPtrs[i], ptrs[i])) return false;
    if (!world_mode && !lights->items().empty())
        return qutl_json::report(error, *lights, at(path, "lights"), "a mechlib model's lights are not read (none ship)");

    const std::size_t counts[5] = {polygons->items().size(), vertices->items().size(), normals->items().size(),
                                   lights->items().size(), morphs->items().size()};
    put_u32(header, type);
    put_u32(header, facade);
    put_u32(header, flags);
    put_u32(header, parent_count);
    put_u32(header, static_cast<std::uint32_t>(counts[0]));
    put_u32(header, static_cast<std::uint32_t>(counts[1]));
    put_u32(header, static_cast<std::uint32_t>(counts[2]));
    // The morph count (index 4) goes before the light count (index 3), although the references
    // further down put lights before morphs. The two orders differ, so this cannot be folded into
    // a loop over `counts`.
    put_u32(header, static_cast<std::uint32_t>(counts[4]));
    put_u32(header, static_cast<std::uint32_t>(counts[3]));
    put_u32(header, 0);
    put_f32(header, scroll[0]);
    put_f32(header, scroll[1]);
    put_u32(header, 0);
    for (int i = 0; i < 5; ++i) put_u32(header, list_reference(counts[i], ptrs[i]));
    for (const float f : mid) put_f32(header, f);
    put_f32(header, diag);
    put_u32(header, 0);

    if (!points(error, *vertices, at(path, "vertices"), kXyz, 3, body) ||
        !points(error, *normals, at(path, "normals"), kXyz, 3, body) ||
        !points(error, *morphs, at(path, "morphs"), kXyz, 3, body))
        return false;
    const auto light_items = lights->items();
    // Keeps the vertex list of light i at index i, so that the second loop can write the points in
    // the same order as the records.
    std::vector<const Value*> light_points(light_items.size());
    for (std::size_t i = 0; i < light_items.size(); ++i)
        if (!light_from_json(error, light_items[i], at(at(path, "lights"), i), body, light_points[i])) return false;
    for (std::size_t i = 0; i < light_items.size(); ++i)
        if (!points(error, *light_points[i], at(at(at(path, "lights"), i), "vertices"), kXyz, 3, body)) return false;

    const auto polygon_items = polygons->items();
    // Sized up front so that header j fills entry j. All headers are written together, and the
    // index and coordinate lists follow polygon by polygon.
    std::vector<PolygonLists> lists(polygon_items.size());
    for (std::size_t j = 0; j < polygon_items.size(); ++j)
        if (!polygon_header(error, polygon_items[j], at(at(path, "polygons"), j), body, lists[j])) return false;
    for (std::size_t j = 0; j < polygon_items.size(); ++j) {
        const std::string pp = at(at(path, "polygons"), j);
        const PolygonLists& l = lists[j];
        if (!whole_items(error, *l.vertex_indices, at(pp, "vertex_indices"), body)) return false;
        // A list written as null is skipped here, in step with its zero reference in the header;
        // uv_coords below works the same way.
        if (l.normal_indices && !whole_items(error, *l.normal_indices, at(pp, "normal_indices"), body)) return false;
        if (l.uv_coords && !points(error, *l.uv_coords, at(at(at(pp, "materials"), 0), "uv_coords"), kUv, 2, body))
            return false;
        if (!points(error, *l.vertex_colors, at(pp, "vertex_colors"), kRgb, 3, body)) return false;
    }
    return true;
}

bool world_model_from_json(const Value& model, std::string_view path, std::vector<std::uint8_t>& header,
                           std::vector<std::uint8_t>& body, std::string& error) {
    std::string e;
    std::vector<std::uint8_t> h, b;
    if (!model_from_json(e, model, path, h, b, true)) {
        error = e;
        return false;
    }
    header = std::move(h);
    body = std::move(b);
    return true;
}

// ---- The node tree.

const qutl_json::FlagName kNodeFlagNames[17] = {
    {"active", 0x4},          {"altitude_surface", 0x8}, {"intersect_surface", 0x10}, {"intersect_bbox", 0x20},
    {"proximity", 0x40},      {"landmark", 0x80},        {"bbox_node", 0x100},        {"bbox_model", 0x200},
    {"bbox_child", 0x400},    {"terrain", 0x8000},       {"can_modify", 0x10000},     {"clip_to", 0x20000},
    {"tree_valid", 0x80000},  {"override", 0x800000},    {"id_zone_check", 0x1000000}, {"unk25", 0x2000000},
    {"unk28", 0x10000000},
};

namespace {

// Lists of a node's subtrees deeper than this cannot be read back.
constexpr int kDeepest = 64;

}  // namespace

// Appends the subtree of node `index`, parents before children. With child_indices [2, 1] on node
// 0 the order is 0, then 2 with all below it, then 1. On failure `bytes` may hold nodes already
// finished, so the caller discards it.
bool mechlib_node_from_json(std::string& error, const Value& nodes, const Value& models, std::uint32_t index,
                            int depth, std::vector<bool>& visited, std::vector<std::uint8_t>& bytes) {
    const auto node_items = nodes.items();
    if (index >= node_items.size())
        return qutl_json::report(error, nodes, "$.nodes", "no node " + std::to_string(index));
    const Value& node = node_items[index];
    const std::string path = at("$.nodes", index);
    // Marks are not cleared on the way back up, so a node listed under two parents is refused as
    // well as a true loop. The root has depth 0, and depth 64 is the last one accepted.
    if (visited[index]) return qutl_json::report(error, node, path, "reached twice (a loop in child_indices)");
    if (depth > kDeepest) return qutl_json::report(error, node, path, "nested past 64 deep");
    visited[index] = true;

    std::string name;
    std::uint32_t flags = 0, update_flags = 0, data_ptr = 0, parent_array_ptr = 0, child_array_ptr = 0;
    // The area pair stays (-1, -1) when area_partition is null.
    std::int32_t zone = 0, model_ref = 0, fields[4] = {}, area[2] = {-1, -1};
    const Value *parents = nullptr, *children = nullptr, *model_index = nullptr, *area_partition = nullptr;
    const char* const kFields[] = {"field192", "field196", "field200", "field204"};
    if (!qutl_json::text_member(error, node, path, "name", name, 35) ||
        !qutl_json::flags_member(error, node, path, kNodeFlagNames, kNodeFlagCount, flags) ||
        !qutl_json::unsigned_member(error, node, path, "update_flags", update_flags) ||
        !qutl_json::whole_member(error, node, path, "zone_id", zone, -128, 127) ||
        !qutl_json::unsigned_member(error, node, path, "data_ptr", data_ptr) ||
        !qutl_json::whole_member(error, node, path, "index", model_ref, kIntMin, kIntMax) ||
        !(parents = qutl_json::list_member(error, node, path, "parent_indices", 1)) ||
        !(children = qutl_json::list_member(error, node, path, "child_indices", kMostItems)) ||
        !qutl_json::unsigned_member(error, node, path, "parent_array_ptr", parent_array_ptr) ||
        !qutl_json::unsigned_member(error, node, path, "child_array_ptr", child_array_ptr))
        return false;
    for (int k = 0; k < 4; ++k)
        if (!qutl_json::whole_member(error, node, path, kFields[k], fields[k], kIntMin, kIntMax)) return false;
    if (!(model_index = qutl_json::member(error, node, path, "model_index")) ||
        !(area_partition = qutl_json::member(error, node, path, "area_partition")))
        return false;
    if (area_partition->kind != qutl_json::kNull) {
        const std::string ap = at(path, "area_partition");
        if (!qutl_json::whole_member(error, *area_partition, ap, "x", area[0], kIntMin, kIntMax) ||
            !qutl_json::whole_member(error, *area_partition, ap, "z", area[1], kIntMin, kIntMax))
            return false;
    }

    // Built apart from `bytes`, so that a node whose index and model disagree is refused before
    // any part of it is appended.
    std::vector<std::uint8_t> record;
    // The old tool left its default name behind the terminator; the bytes are kept.
    record.assign(36, 0);
    std::memcpy(record.data(), kDefaultNodeName, sizeof kDefaultNodeName);
    // Has to follow the default name, which it overwrites along with the terminator. For the name
    // "ab" bytes 0 to 2 change and the rest of the default stays. The limit of 35 characters
    // leaves room for the terminator in the 36 bytes.
    std::memcpy(record.data(), name.c_str(), name.size() + 1);
    put_u32(record, flags);
    put_u32(record, 0);
    put_u32(record, update_flags);
    // Narrowing to a byte first stops sign extension: zone -1 is written as 0x000000FF, not
    // 0xFFFFFFFF.
    put_u32(record, static_cast<std::uint8_t>(zone));
    put_u32(record, 5);
    put_u32(record, data_ptr);
    put_u32(record, static_cast<std::uint32_t>(model_ref));
    put_u32(record, 0);
    put_u32(record, 1);
    put_u32(record, 0);
    put_u32(record, static_cast<std::uint32_t>(area[0]));
    put_u32(record, static_cast<std::uint32_t>(area[1]));
    // Only the number of parents is written, 0 or 1. Child indices are not stored either; they
    // decide the order in which the child records follow.
    put_u32(record, static_cast<std::uint32_t>(parents->items().size()));
    put_u32(record, parent_array_ptr);
    put_u32(record, static_cast<std::uint32_t>(children->items().size()));
    put_u32(record, child_array_ptr);
    // With the 36 bytes of name and the 16 words above, these zeros bring the record to 116 bytes
    // ahead of the boxes.
    put_zeros(record, 16);
    if (!qutl_json::bbox_member(error, node, path, "node_bbox", record) ||
        !qutl_json::bbox_member(error, node, path, "model_bbox", record) ||
        !qutl_json::bbox_member(error, node, path, "child_bbox", record))
        return false;
    put_u32(record, 0);
    for (const std::int32_t f : fields) put_u32(record, static_cast<std::uint32_t>(f));
    if (!object3d_from_json(error, node, path, record)) return false;

    // Null and -1 both mean that the node has no model; other values must be an index into
    // "models".
    const bool has_model = model_index->kind != qutl_json::kNull && !is_minus_one(*model_index);
    std::uint32_t m = 0;
    if (has_model) {
        const std::string mp = at(path, "model_index");
        if (!qutl_json::get_whole(error, *model_index, mp, m, kUnsignedMax)) return false;
        if (m >= models.items().size()) return qutl_json::report(error, *model_index, mp, "no model " + std::to_string(m));
    }
    // Differs from the old game: the reader of the entry takes a non-zero
    // "index" as the sign that a model follows, so a node whose "index" says
    // otherwise than "model_index" would be misread; it is refused instead.
    if (has_model != (model_ref != 0)) {
        const Value* ref = node.find("index");
        return qutl_json::report(error, ref ? *ref : node, at(path, "index"), "index and model_index disagree");
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
    // The same vector serves as header and body, which puts the model directly behind its node and
    // ahead of the children.
    if (has_model && !model_from_json(error, models.items()[m], at("$.models", m), bytes, bytes, false)) return false;

    const auto child_items = children->items();
    for (std::size_t k = 0; k < child_items.size(); ++k) {
        std::uint32_t child = 0;
        if (!qutl_json::get_whole(error, child_items[k], at(at(path, "child_indices"), k), child, kUnsignedMax))
            return false;
        if (!mechlib_node_from_json(error, nodes, models, child, depth + 1, visited, bytes)) return false;
    }
    return true;
}

bool mechlib_model_from_json(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error) {
    Value doc;
    std::string e;
    if (!qutl_json::parse(text, doc, &e)) {
        error = e;
        return false;
    }
    const Value* nodes = nullptr;
    const Value* models = nullptr;
    std::vector<std::uint8_t> out;
    if (qutl_json::expect_object(e, doc, "$") && (nodes = qutl_json::list_member(e, doc, "$", "nodes", kMostItems)) &&
        (models = qutl_json::list_member(e, doc, "$", "models", kMostItems))) {
        if (nodes->items().empty()) {
            qutl_json::report(e, *nodes, "$.nodes", "no nodes");
        } else {
            std::vector<bool> visited(nodes->items().size(), false);
            // The return value can be ignored because a failure also leaves a message in `e`,
            // tested below. Nodes that cannot be reached from node 0 are neither checked nor
            // written.
            mechlib_node_from_json(e, *nodes, *models, 0, 0, visited, out);
        }
    }
    if (!e.empty()) {
        error = e;
        return false;
    }
    bytes = std::move(out);
    return true;
}

// ---- The archive check and the edge maps.

namespace {

// Holds no callbacks until set_mechlib_services is called; the code below tests a callback before
// calling it.
MechlibServices g_services;

// A 32-bit number entry read with a 4-byte buffer; 0 when it is missing.
std::int32_t number_entry(qutl::Archive& archive, const char* name) {
    // Starting from 0 makes a missing entry fail the version and format test without a separate
    // error path.
    std::int32_t value = 0;
    const std::int32_t i = archive.find_entry(name);
    std::uint32_t size = sizeof value;
    if (i >= 0) archive.read_entry(i, &value, &size);
    return value;
}

}  // namespace

// Replaces the whole set, so a callback left empty in `services` removes the one installed
// earlier.
void set_mechlib_services(const MechlibServices& services) {
    g_services = services;
}

const MechlibServices& mechlib_services() {
    return g_services;
}

// Accepts only version 27 with format 1, and hands the materials to the callback only once both
// match and the open succeeded. On a mismatch, which includes a missing entry read as 0, the
// archive is closed here before returning false.
bool mechlib_archive_open(qutl::Archive& archive, const char* path) {
    const bool opened = archive.open(path);
    const std::int32_t version = number_entry(archive, "version");
    const std::int32_t format = number_entry(archive, "format");
    if (version == 27 && format == 1) {
        if (!opened) return false;
        if (g_services.read_materials) g_services.read_materials(archive);
        return true;
    }
    archive.close();
    return false;
}

// Visits children before their parent and accepts a null node or a null child array. Without a
// mesh_edge_map callback the walk changes nothing.
void mechlib_edge_maps(Node* node) {
    if (node == nullptr) return;
    for (std::int32_t i = 0; node->children != nullptr && i < node->child_count; ++i) mechlib_edge_maps(node->children[i]);
    if (node->model != nullptr && g_services.mesh_edge_map) g_services.mesh_edge_map(node->model, 0x7FFFFFFF, 4);
}

}  // namespace qcls
