/*
 * Builds the bytes of a world file from five JSON documents: metadata, textures, materials, models
 * and nodes. draxel_from_json reads them in that order, because later documents are checked
 * against counts taken from earlier ones, and it returns to the 36-byte header to fill in offsets
 * once they are known. Models and nodes are gathered as separate streams of records and data,
 * since a slot array of fixed length comes before the data and holds its offsets. A reader stops
 * at the first fault and leaves the sentence in `error`. Node indices may point forward, so
 * NodeRefs keeps them for a check after the last node.
 */
#include "upgrades/json/draxel_json.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "draxel/qclass/cls_mechlib_json.h"
#include "draxel/qutl_json/members.h"

namespace qcls {

namespace {

using qutl_json::Value;

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint32_t kMaxTextures = 4096;
constexpr std::size_t kTextureNameField = 20;
// Differs from the old game: a partition's node count is a 16-bit field; a
// longer list was cut to its low 16 bits of count and misread.
constexpr std::size_t kMaxPartitionNodes = 65535;

// The position in this list is the number written to the file, so the order must not change. The
// same holds for kFogTypes.
const char* const kSoilNames[] = {"Default", "Water", "Seafloor", "Quicksand", "Lava", "Fire", "Dirt",
                                  "Mud",     "Grass", "Concrete", "Snow",      "Mech", "Silt", "NoSlip"};
const char* const kFogTypes[] = {"Off", "Linear", "Exponential"};

// The last two names have the value 0, so neither can set a bit in the flags.
const qutl_json::FlagName kLightFlags[] = {
    {"recalc", 0x1},        {"unk1", 0x2},       {"directional", 0x4}, {"directed_source", 0x8},
    {"point_source", 0x10}, {"saturated", 0x20}, {"subdivide", 0x40},  {"static", 0x80},
    {"color", 0x100},       {"unk9", 0x200},     {"light_map", 0},     {"bicolored", 0},
};

struct NodeClass {
    const char* name;
    std::uint32_t number;
};
// The numbers go into the class field of the node record and choose the reader in
// draxel_node_data_from_json. They do not run on without a gap: Light is 9. A class added here
// also needs its own case there, because the default case reads a Light.
const NodeClass kClasses[] = {{"Empty", 0},   {"Camera", 1},   {"World", 2}, {"Window", 3},
                              {"Display", 4}, {"Object3d", 5}, {"Lod", 6},   {"Light", 9}};

// These two build the paths used in error sentences: at("$", 3) gives "$[3]", and at("$[3]",
// "name") gives "$[3].name".
std::string at(std::string_view path, std::string_view key) {
    std::string out(path);
    out += '.';
    out += key;
    return out;
}
std::string at(std::string_view path, std::size_t index) {
    return std::string(path) + "[" + std::to_string(index) + "]";
}

// A double rounded to float as the hardware does it: past the float range it
// becomes an infinity (a plain conversion would be undefined there).
float to_float(double d) {
    constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
    if (d > kLargest || d < -kLargest) {
        // Values within half a float step of the largest still round to it.
        const double half_step = std::ldexp(1.0, 127 - 24);
        if (d < kLargest + half_step && d > -kLargest - half_step)
            return d > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
}

// A missing value, for the sentences about a member that is not there.
const Value& no_value() {
    // One static value serves all callers, since it is handed out by reference. Its line is 0
    // because it comes from no place in a document.
    static const Value none = [] {
        Value v;
        v.line = 0;
        return v;
    }();
    return none;
}

bool whole(std::string& error, const Value& object, std::string_view path, std::string_view key,
           std::int64_t min, std::int64_t max, std::int64_t& out) {
    return qeff::json_whole_member(error, object, path, key, min, max, out);
}

bool float_of(std::string& error, const Value& object, std::string_view path, std::string_view key,
              float& out) {
    return qutl_json::float_member(error, object, path, key, out);
}

// ---- Textures.

// The 20-byte name field: cut at the last point within its copied bytes.
void put_texture_name(qeff::DefWriter& out, const std::string& name) {
    const std::size_t start = out.size();
    // The whole field is zeroed first, so a short name is padded. For "wall.tif" the point at
    // index 4 becomes 0, which ends the name at "wall" while the letters "tif" stay behind it in
    // the field.
    out.zeros(kTextureNameField);
    const std::size_t copied = std::min(name.size(), kTextureNameField);
    std::memcpy(out.bytes.data() + start, name.data(), copied);
    for (std::size_t k = copied; k-- > 0;) {
        if (name[k] == '.') {
            out.bytes[start + k] = 0;
            return;
        }
    }
    // Reached when no point lies in the copied bytes. A short name gets its zero right after it. A
    // name of 24 characters whose point is at index 20 has 20 bytes copied, and the last of them,
    // index 19, becomes the zero.
    out.bytes[start + std::min(name.size(), kTextureNameField - 1)] = 0;
}

bool textures_from_json(std::string& error, const Value& doc, qeff::DefWriter& out) {
    const auto items = doc.items();
    const std::int64_t count = static_cast<std::int64_t>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string path = at("$", i);
        std::string name;
        if (!qutl_json::text_member(error, items[i], path, "name", name, 64)) return false;
        // An absent or null mip_index is written as -1. A given one must lie between -1 and the
        // last texture, so the textures' number has to be known before the first is read; it may
        // name a texture further down the list.
        std::int64_t mip = -1;
        const Value* m = items[i].find("mip_index");
        if (m && m->kind != qutl_json::kNull &&
            !qeff::json_whole(error, *m, at(path, "mip_index"), -1, count - 1, mip))
            return false;
        // A texture record is 40 bytes: two words, the 20-byte name and three more words. The size
        // has to stay fixed, as no length is stored with a record.
        out.u32(0);
        out.u32(0);
        put_texture_name(out, name);
        out.u32(2);
        out.u32(0);
        out.i32(static_cast<std::int32_t>(mip));
    }
    return true;
}

// ---- Materials.

struct Cycle {
    std::uint32_t looping = 0;
    std::int32_t frame = 0;
    float speed = 0;
    std::uint32_t cycle_ptr = 0;
    std::uint32_t tex_map_ptr = 0;
    std::vector<std::uint32_t> indices;
};

bool soil_of(std::string& error, const Value& kind, std::string_view path, std::uint32_t& soil) {
    // The soil is optional: an absent or null member gives 0, "Default". A text that is not in the
    // list is still an error.
    soil = 0;
    const Value* s = kind.find("soil");
    if (!s || s->kind == qutl_json::kNull) return true;
    return json_choice(error, *s, at(path, "soil"), kSoilNames, 14, soil);
}

bool cycle_from_json(std::string& error, const Value& c, std::string_view path, std::int64_t textures,
                     Cycle& out) {
    if (!qutl_json::expect_object(error, c, path)) return false;
    const Value* looping = c.find("looping");
    // `looping` is read leniently: if it is missing or not a boolean it counts as false. The other
    // members of a cycle are required.
    out.looping = looping && looping->kind == qutl_json::kBool && looping->truth ? 1 : 0;
    const Value* list = qeff::json_member(error, c, path, "texture_indices");
    std::int64_t frame = 0, cycle_ptr = 0, tex_map_ptr = 0;
    if (!list || !qutl_json::expect_list(error, *list, at(path, "texture_indices")) ||
        !whole(error, c, path, "current_frame", kI32Min, kI32Max, frame) ||
        !float_of(error, c, path, "speed", out.speed) ||
        !whole(error, c, path, "cycle_ptr", 0, kU32Max, cycle_ptr) ||
        !whole(error, c, path, "tex_map_ptr", 0, kU32Max, tex_map_ptr))
        return false;
    out.frame = static_cast<std::int32_t>(frame);
    out.cycle_ptr = static_cast<std::uint32_t>(cycle_ptr);
    out.tex_map_ptr = static_cast<std::uint32_t>(tex_map_ptr);
    const auto items = list->items();
    const std::string lp = at(path, "texture_indices");
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::int64_t index = 0;
        // With no textures the range is 0 to -1, which is empty, so any index is refused. The
        // indices are looked at after the plain members, so a fault in one of those is reported
        // first.
        if (!qeff::json_whole(error, items[k], at(lp, k), 0, textures - 1, index)) return false;
        out.indices.push_back(static_cast<std::uint32_t>(index));
    }
    return true;
}

// ---- Nodes.

bool camera_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out,
                      NodeRefs& refs) {
    const char* const kIndices[] = {"world_index", "window_index", "focus_node_xy", "focus_node_xz"};
    const char* const kFloats[] = {"clip_near",   "clip_far",   "lod_multiplier", "fov_h_scale",
                                   "fov_v_scale", "fov_h_base", "fov_v_base"};
    std::int64_t indices[4] = {};
    float f[7] = {};
    // Everything is read and checked before the first byte is written, so a camera that fails adds
    // nothing to `out`. The other node readers here work in the same way.
    for (int k = 0; k < 4; ++k)
        if (!whole(error, c, path, kIndices[k], -1, kI32Max, indices[k])) return false;
    for (int k = 0; k < 7; ++k)
        if (!float_of(error, c, path, kFloats[k], f[k])) return false;
    // -1 is allowed and names no node, so it is not noted; an index from 0 up is checked against
    // the node count later.
    if (indices[0] >= 0)
        refs.note(
            *c.find("world_index"), [&] { return at(path, "world_index"); }, indices[0]);
    const float clip_near = f[0], clip_far = f[1], lod = f[2], h_scale = f[3], v_scale = f[4], h_base = f[5],
                v_base = f[6];
    // The angles in use are the base times the scale: a base of 1.0 with a scale of 0.5 gives h =
    // 0.5 and half_h = 0.25. They are computed in float, and the tangents below start from these
    // rounded halves.
    const float h = h_base * h_scale, v = v_base * v_scale;
    const float half_h = h * 0.5f, half_v = v * 0.5f;
    // The block is 488 bytes, whatever the input. The zero runs and constants are part of that
    // layout, so a member added or dropped here would shift every block that follows.
    for (const std::int64_t i : indices) out.i32(static_cast<std::int32_t>(i));
    out.zeros(160);
    out.f32(clip_near);
    out.f32(clip_far);
    out.zeros(24);
    out.f32(lod);
    out.f32(1.0f / (lod * lod));
    out.f32(h_scale);
    out.f32(v_scale);
    out.f32(h_base);
    out.f32(v_base);
    out.f32(h);
    out.f32(v);
    out.f32(half_h);
    out.f32(half_v);
    out.u32(1);
    out.zeros(60);
    out.u32(1);
    out.zeros(72);
    out.u32(1);
    out.zeros(72);
    out.u32(0);
    // This is the cotangent of the half angle, worked out in double and then rounded. A half angle
    // of 0 divides by zero, which gives an infinity in IEEE arithmetic, and to_float passes it on
    // as one.
    out.f32(to_float(1.0 / std::tan(static_cast<double>(half_h))));
    out.f32(to_float(1.0 / std::tan(static_cast<double>(half_v))));
    out.zeros(8);
    out.i32(-256);
    return true;
}

// Notes every index of a list read by json_index_list.
void note_list(NodeRefs& refs, const Value& object, std::string_view path, std::string_view key,
               const std::vector<std::uint32_t>& indices) {
    // An empty list has nothing to note. Otherwise `indices` must come from json_index_list on the
    // same object and key, because item k of the document is paired with index k.
    if (indices.empty()) return;
    const auto items = object.find(key)->items();
    for (std::size_t k = 0; k < indices.size(); ++k)
        refs.note(
            items[k], [&] { return at(at(path, key), k); }, indices[k]);
}

struct Partition {
    std::int32_t x = 0, z = 0;
    float min[3] = {}, max[3] = {};
    std::vector<std::uint32_t> nodes;
    std::uint32_t nodes_ptr = 0;
};

bool partition_from_json(std::string& error, const Value& p, std::string_view path, Partition& out,
                         NodeRefs& refs) {
    std::int64_t x = 0, z = 0, ptr = 0;
    // The order of this chain is the order in which faults are reported: the first condition that
    // fails writes the sentence, and the rest are not tried.
    if (!whole(error, p, path, "x", kI32Min, kI32Max, x) ||
        !whole(error, p, path, "z", kI32Min, kI32Max, z) || !qeff::json_xyz(error, p, path, "min", out.min) ||
        !qeff::json_xyz(error, p, path, "max", out.max) ||
        !json_index_list(error, p, path, "node_indices", out.nodes))
        return false;
    if (out.nodes.size() > kMaxPartitionNodes) {
        return qutl_json::report(error, *p.find("node_indices"), at(path, "node_indices"),
                                 "more than 65535 node indices, more than a partition holds");
    }
    if (!whole(error, p, path, "nodes_ptr", 0, kU32Max, ptr)) return false;
    note_list(refs, p, path, "node_indices", out.nodes);
    out.x = static_cast<std::int32_t>(x);
    out.z = static_cast<std::int32_t>(z);
    out.nodes_ptr = static_cast<std::uint32_t>(ptr);
    return true;
}

void put_partition(qeff::DefWriter& out, const Partition& p) {
    const float x = static_cast<float>(p.x), z = static_cast<float>(p.z);
    out.u32(256);
    out.i32(-1);
    out.f32(x);
    out.f32(z);
    for (const float f : p.min) out.f32(f);
    for (const float f : p.max) out.f32(f);
    // The cell's centre: a cell is 256 on a side and runs from its corner towards larger x and
    // smaller z, so the corner (512, -256) has its centre at (640, -384). The height is the middle
    // of min and max, added in double before rounding.
    out.f32(x + 128.0f);
    out.f32(to_float((static_cast<double>(p.min[1]) + static_cast<double>(p.max[1])) * 0.5));
    out.f32(z - 128.0f);
    // The old game's bit-level square-root estimate of half the cell's
    // diagonal, kept as it computed it.
    const double half_height = (static_cast<double>(p.min[1]) - static_cast<double>(p.max[1])) * 0.5;
    // 32768 is 128 * 128 + 128 * 128, the squared half diagonal on the ground, to which the
    // squared half height is added.
    const float d = to_float(half_height * half_height + 32768.0);
    std::int32_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    // Halving a float's bits halves its exponent, and the constant restores the bias. For a flat
    // cell d is 32768, with bits 0x47000000; shifted that is 0x23800000, and the sum 0x43400000 is
    // 192.0, where the exact root is about 181.02. Calling sqrt here would change the bytes of the
    // file.
    out.u32(static_cast<std::uint32_t>((bits >> 1) + 0x1FC00000));
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(p.nodes.size()));
    out.u32(p.nodes_ptr);
    out.zeros(8);
    // The node indices follow their cell directly, so a partition has no fixed size, and the
    // 16-bit count above is what tells where the next one starts.
    for (const std::uint32_t n : p.nodes) out.u32(n);
}

bool world_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out,
                     NodeRefs& refs) {
    const Value *fog = nullptr, *area = nullptr, *partitions = nullptr, *ptrs = nullptr;
    // Assigning inside the conditions lets one chain fetch the four required members and stop at
    // the first that is missing. After it none of the pointers is null.
    if (!(fog = qeff::json_member(error, c, path, "fog")) ||
        !(area = qeff::json_member(error, c, path, "area")) ||
        !(partitions = qeff::json_member(error, c, path, "partitions")) ||
        !(ptrs = qeff::json_member(error, c, path, "ptrs")) ||
        !qutl_json::expect_list(error, *partitions, at(path, "partitions")))
        return false;
    const std::string fp = at(path, "fog"), ap = at(path, "area"), pp = at(path, "ptrs");
    const Value* fog_type = qeff::json_member(error, *fog, fp, "fog_type");
    std::uint32_t fog_kind = 0;
    float fog_color[3] = {}, fog_range[2] = {}, fog_altitude[2] = {}, fog_density = 0;
    if (!fog_type || !json_choice(error, *fog_type, at(fp, "fog_type"), kFogTypes, 3, fog_kind) ||
        !json_rgb(error, *fog, fp, "fog_color", fog_color) ||
        !qeff::json_min_max(error, *fog, fp, "fog_range", fog_range) ||
        !qeff::json_min_max(error, *fog, fp, "fog_altitude", fog_altitude) ||
        !float_of(error, *fog, fp, "fog_density", fog_density))
        return false;
    std::int64_t left = 0, top = 0, right = 0, bottom = 0, unk = 0, features = 0;
    if (!whole(error, *area, ap, "left", kI32Min, kI32Max, left) ||
        !whole(error, *area, ap, "top", kI32Min, kI32Max, top) ||
        !whole(error, *area, ap, "right", kI32Min, kI32Max, right) ||
        !whole(error, *area, ap, "bottom", kI32Min, kI32Max, bottom) ||
        !whole(error, c, path, "unk", kI32Min, kI32Max, unk) ||
        !whole(error, c, path, "partition_max_dec_feature_count", 0, 255, features))
        return false;
    std::vector<std::uint32_t> lights, sounds;
    if (!json_index_list(error, c, path, "light_indices", lights) ||
        !json_index_list(error, c, path, "sound_indices", sounds))
        return false;
    note_list(refs, c, path, "light_indices", lights);
    note_list(refs, c, path, "sound_indices", sounds);
    const Value* virtual_partition = c.find("virtual_partition");
    if (!virtual_partition || virtual_partition->kind != qutl_json::kBool) {
        // The sentence needs a value to take its line from, so a missing member is reported
        // through no_value().
        return qutl_json::report(error, virtual_partition ? *virtual_partition : no_value(),
                                 at(path, "virtual_partition"), "not true or false");
    }
    const char* const kPtrs[] = {"area_partition_ptr", "virt_partition_ptr", "light_nodes_ptr",
                                 "light_data_ptr",     "sound_nodes_ptr",    "sound_data_ptr"};
    std::int64_t ptr[6] = {};
    for (int k = 0; k < 6; ++k)
        if (!whole(error, *ptrs, pp, kPtrs[k], 0, kU32Max, ptr[k])) return false;
    // All cells are read before the world is written. The rows of the nested list are only walked
    // in order: their cells go into one flat list, and the file gets them row by row in the
    // document's order.
    std::vector<Partition> cells;
    const auto rows = partitions->items();
    const std::string rp = at(path, "partitions");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string row_path = at(rp, r);
        if (!qutl_json::expect_list(error, rows[r], row_path)) return false;
        const auto row = rows[r].items();
        for (std::size_t j = 0; j < row.size(); ++j) {
            cells.emplace_back();
            if (!partition_from_json(error, row[j], at(row_path, j), cells.back(), refs)) return false;
        }
    }

    // Differs from the old game: the area's widths were taken on 32-bit
    // integers, which overflow for an area wider than 2^31; they are taken
    // on 64-bit ones.
    const std::int64_t width = right - left, height = top - bottom, depth = bottom - top;
    // With left 0, right 2048, top 0 and bottom 1024 there are 2048 / 256 = 8 columns and 1024 /
    // 256 = 4 rows, while `height` is -1024. The file gets the last indices, 7 and 3, and further
    // down the counts, 8 and 4. A remainder below 256 is dropped by the division.
    const std::int64_t columns = width / 256, rows_count = depth / 256;
    out.u32(0);
    out.u32(0);
    out.i32(static_cast<std::int32_t>(unk));
    out.u32(static_cast<std::uint32_t>(ptr[0]));
    out.u32(fog_kind);
    for (const float f : fog_color) out.f32(f);
    for (const float f : fog_range) out.f32(f);
    for (const float f : fog_altitude) out.f32(f);
    out.f32(fog_density);
    out.f32(static_cast<float>(left));
    out.f32(static_cast<float>(bottom));
    out.f32(static_cast<float>(width));
    out.f32(static_cast<float>(height));
    out.f32(static_cast<float>(right));
    out.f32(static_cast<float>(top));
    out.u32(static_cast<std::uint32_t>(features));
    out.u32(virtual_partition->truth ? 1 : 0);
    out.u32(1);
    out.u32(1);
    out.i32(static_cast<std::int32_t>(columns - 1));
    out.i32(static_cast<std::int32_t>(rows_count - 1));
    // 256 and 128 are the cell's side and half side, and 0.00390625 is 1 / 256; each is also
    // written with its sign turned.
    for (const float f : {256.0f, -256.0f, 128.0f, -128.0f, 0.00390625f, -0.00390625f, -192.0f, 3.0f, 3.0f})
        out.f32(f);
    out.i32(static_cast<std::int32_t>(columns));
    out.i32(static_cast<std::int32_t>(rows_count));
    out.u32(static_cast<std::uint32_t>(ptr[1]));
    for (int k = 0; k < 3; ++k) out.f32(1.0f);
    out.u32(static_cast<std::uint32_t>(lights.size()));
    out.u32(static_cast<std::uint32_t>(ptr[2]));
    out.u32(static_cast<std::uint32_t>(ptr[3]));
    out.u32(static_cast<std::uint32_t>(sounds.size()));
    out.u32(static_cast<std::uint32_t>(ptr[4]));
    out.u32(static_cast<std::uint32_t>(ptr[5]));
    out.u32(0);
    // The order after the fixed 188 bytes is lights, sounds, cells. The first two lists have their
    // counts in the fixed part, so they can be stepped over to reach the cells.
    for (const std::uint32_t i : lights) out.u32(i);
    for (const std::uint32_t i : sounds) out.u32(i);
    for (const Partition& p : cells) put_partition(out, p);
    return true;
}

bool window_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out) {
    const char* const kKeys[] = {"origin_x", "origin_y", "resolution_x", "resolution_y"};
    std::int64_t v[4] = {};
    // The four numbers are signed here, while the same four in a Display are read and written as
    // unsigned.
    for (int k = 0; k < 4; ++k)
        if (!whole(error, c, path, kKeys[k], kI32Min, kI32Max, v[k])) return false;
    for (const std::int64_t x : v) out.i32(static_cast<std::int32_t>(x));
    out.zeros(52 * 4);
    out.u32(0);
    out.i32(-1);
    out.zeros(16);
    return true;
}

bool display_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out) {
    const char* const kKeys[] = {"origin_x", "origin_y", "resolution_x", "resolution_y"};
    std::int64_t v[4] = {};
    float rgb[3] = {};
    for (int k = 0; k < 4; ++k)
        if (!whole(error, c, path, kKeys[k], 0, kU32Max, v[k])) return false;
    if (!json_rgb(error, c, path, "clear_color", rgb)) return false;
    for (const std::int64_t x : v) out.u32(static_cast<std::uint32_t>(x));
    for (const float f : rgb) out.f32(f);
    return true;
}

bool lod_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out) {
    std::int64_t field00 = 0, field48 = 0, field68 = 0;
    float range[2] = {};
    const char* const kFloats[] = {"field16", "field20", "field24", "field28", "field32",
                                   "field36", "field40", "field44", "field52", "field56",
                                   "field60", "field64", "field72", "field76"};
    float f[14] = {};
    if (!whole(error, c, path, "field00", kI32Min, kI32Max, field00) ||
        !qeff::json_min_max(error, c, path, "range", range) ||
        !whole(error, c, path, "field48", kI32Min, kI32Max, field48) ||
        !whole(error, c, path, "field68", kI32Min, kI32Max, field68))
        return false;
    for (int k = 0; k < 14; ++k)
        if (!float_of(error, c, path, kFloats[k], f[k])) return false;
    out.i32(static_cast<std::int32_t>(field00));
    out.f32(range[0]);
    // Each limit is stored along with its square: a range of 10 to 200 is written as 10, 100, 200,
    // 40000.
    out.f32(range[0] * range[0]);
    out.f32(range[1]);
    out.f32(range[1] * range[1]);
    // The first eight floats come before field48, the next four before field68, and field72 last.
    // kFloats has to stay in this order, because f is addressed by position.
    for (int k = 0; k < 8; ++k) out.f32(f[k]);
    out.i32(static_cast<std::int32_t>(field48));
    for (int k = 8; k < 12; ++k) out.f32(f[k]);
    out.i32(static_cast<std::int32_t>(field68));
    out.f32(f[12]);
    // Differs from the data tool's layout: it gives a Lod 84 bytes, ending in
    // field76, while the world file reader takes 80, so every node after a Lod
    // was read 4 bytes out of step. field76 is checked but not written.
    return true;
}

bool light_from_json(std::string& error, const Value& c, std::string_view path, qeff::DefWriter& out,
                     NodeRefs& refs) {
    std::uint32_t flags = 0;
    float orientation[3] = {}, translate[3] = {}, diffuse = 0, ambient = 0, color[3] = {}, range[2] = {};
    std::vector<std::uint32_t> parents;
    std::int64_t parent_ptr = 0;
    if (!qutl_json::flags_member(error, c, path, kLightFlags, sizeof kLightFlags / sizeof kLightFlags[0],
                                 flags) ||
        !qeff::json_xyz(error, c, path, "orientation", orientation) ||
        !qeff::json_xyz(error, c, path, "translate", translate) ||
        !float_of(error, c, path, "diffuse", diffuse) || !float_of(error, c, path, "ambient", ambient) ||
        !json_rgb(error, c, path, "color", color) || !qeff::json_min_max(error, c, path, "range", range) ||
        !json_index_list(error, c, path, "parent_indices", parents) ||
        !whole(error, c, path, "parent_ptr", 0, kU32Max, parent_ptr))
        return false;
    const float span = range[1] - range[0];
    // A zero span is refused because its reciprocal is written below. A near limit above the far
    // one is not refused and gives a negative reciprocal.
    if (span == 0.0f)
        return qutl_json::report(error, *c.find("range"), at(path, "range"), "its near and far are the same");
    note_list(refs, c, path, "parent_indices", parents);
    for (const float f : orientation) out.f32(f);
    for (const float f : translate) out.f32(f);
    out.zeros(27 * 4);
    out.u32(0);
    out.f32(1.0f);
    out.zeros(16);
    out.f32(diffuse);
    out.f32(ambient);
    for (const float f : color) out.f32(f);
    out.u32(flags);
    out.f32(range[0]);
    out.f32(range[1]);
    out.f32(range[0] * range[0]);
    out.f32(range[1] * range[1]);
    out.f32(1.0f / span);
    // These parents are the Light's own list, counted here and written after the fixed 208 bytes.
    // node_from_json then adds the node's own parent_indices behind them, so the two lists are not
    // interchangeable.
    out.u32(static_cast<std::uint32_t>(parents.size()));
    out.u32(static_cast<std::uint32_t>(parent_ptr));
    for (const std::uint32_t p : parents) out.u32(p);
    return true;
}

// What one node leaves for the section: its record and how its slot ends.
struct NodeOut {
    // Set for class number 0. Such a node's slot ends with its parent's index, where the others
    // have the offset of their data.
    bool empty = false;
    std::uint32_t parent = 0;  // an Empty node's one parent
};

// A fault whose whole sentence is composed here ("nodes.json: " included).
struct Composed {
    std::string sentence;
};

// Turns one JSON node into a 208-byte record and its variable data. It reads and checks the plain
// members, then the class data, which goes straight into `data`, then writes the parent and child
// lists behind that, and the record last. The two streams must stay in step: draxel_from_json
// takes record k at k * 208 and finds the data by its running end. After a failure `data` may hold
// part of a node, so the build has to be given up.
bool node_from_json(std::string& error, const Value& node, const std::string& path, std::uint32_t model_count,
                    qeff::DefWriter& records, qeff::DefWriter& data, NodeOut& slot, NodeRefs& refs,
                    Composed& composed) {
    std::string name;
    std::uint32_t flags = 0;
    const Value* data_value = nullptr;
    if (!qutl_json::expect_object(error, node, path) ||
        !qutl_json::text_member(error, node, path, "name", name, 35) ||
        !qutl_json::flags_member(error, node, path, kNodeFlagNames, kNodeFlagCount, flags) ||
        !(data_value = qeff::json_member(error, node, path, "data")))
        return false;
    std::int64_t update_flags = 0, zone = 0, model = 0, data_ptr = 0, parent_array_ptr = 0,
                 child_array_ptr = 0;
    std::int64_t fields[4] = {};
    std::vector<std::uint32_t> parents, children;
    if (!whole(error, node, path, "update_flags", 0, kU32Max, update_flags) ||
        !whole(error, node, path, "zone_id", -128, 127, zone) ||
        !whole(error, node, path, "model_index", -1, kI32Max, model))
        return false;
    // Differs from the old game: a model index past the models was written
    // as it came; it names no model.
    if (model >= static_cast<std::int64_t>(model_count)) {
        return qutl_json::report(
            error, *node.find("model_index"), at(path, "model_index"),
            "no model " + std::to_string(model) + " among the " + std::to_string(model_count) + " models");
    }
    if (!json_index_list(error, node, path, "parent_indices", parents) ||
        !json_index_list(error, node, path, "child_indices", children))
        return false;
    note_list(refs, node, path, "parent_indices", parents);
    note_list(refs, node, path, "child_indices", children);
    if (!whole(error, node, path, "data_ptr", 0, kU32Max, data_ptr) ||
        !whole(error, node, path, "parent_array_ptr", 0, kU32Max, parent_array_ptr) ||
        !whole(error, node, path, "child_array_ptr", 0, kU32Max, child_array_ptr))
        return false;
    const char* const kFields[] = {"field192", "field196", "field200", "field204"};
    for (int k = 0; k < 4; ++k)
        if (!whole(error, node, path, kFields[k], kI32Min, kI32Max, fields[k])) return false;

    std::string_view class_name;
    const Value* class_value = nullptr;
    // Two forms are accepted: a bare string such as "Empty", and an object with exactly one
    // member, whose name is the class and whose value is that class's data. For a bare string
    // class_value stays null.
    if (data_value->kind == qutl_json::kString) {
        class_name = data_value->text();
    } else if (data_value->kind == qutl_json::kObject && data_value->members().size() == 1) {
        class_name = data_value->members()[0].name();
        class_value = &data_value->members()[0].value;
    } else {
        if (error.empty()) {
            // This sentence already begins with the document's name, so it travels in `composed`
            // and not in `error`, where fail() would put the name in front a second time.
            composed.sentence = "nodes.json: line " + std::to_string(data_value->line) + " (at " + path +
                                ".data): not one node class";
        }
        return false;
    }
    std::uint32_t class_number = 0;
    std::string object3d_message;
    if (!draxel_node_data_from_json(error, node, path, class_name, class_value, data, class_number,
                                    object3d_message, refs))
        return false;
    const bool empty = class_number == 0;
    // The one parent is required because the slot has room for a single index, taken from
    // parents[0] below.
    if (empty && parents.size() != 1) {
        if (error.empty()) {
            composed.sentence = "nodes.json: line " + std::to_string(node.line) + " (at " + path +
                                "): an empty node has one parent";
        }
        return false;
    }
    // The parents of an Empty node are left out here and its parent count is written as 0, so the
    // count in the record still agrees with what is in the data.
    if (!empty)
        for (const std::uint32_t p : parents) data.u32(p);
    for (const std::uint32_t c : children) data.u32(c);
    slot.empty = empty;
    slot.parent = empty ? parents[0] : 0;

    // A node without an area_partition, or with a null one, is written with -1 for both x and z.
    std::int64_t area[2] = {-1, -1};
    const Value* partition = node.find("area_partition");
    if (partition && partition->kind != qutl_json::kNull) {
        const std::string ap = at(path, "area_partition");
        if (!whole(error, *partition, ap, "x", kI32Min, kI32Max, area[0]) ||
            !whole(error, *partition, ap, "z", kI32Min, kI32Max, area[1]))
            return false;
    }

    const std::size_t start = records.size();
    records.put_over_default_name(name, 36);
    records.u32(flags);
    records.u32(0);
    records.u32(static_cast<std::uint32_t>(update_flags));
    // The zone is reduced to its low byte before it is widened: -1 is written as 255 and not as
    // 0xFFFFFFFF.
    records.u32(static_cast<std::uint8_t>(zone));
    records.u32(class_number);
    records.u32(static_cast<std::uint32_t>(data_ptr));
    records.i32(static_cast<std::int32_t>(model));
    records.u32(0);
    records.u32(1);
    records.u32(0);
    records.i32(static_cast<std::int32_t>(area[0]));
    records.i32(static_cast<std::int32_t>(area[1]));
    records.u32(empty ? 0 : static_cast<std::uint32_t>(parents.size()));
    records.u32(static_cast<std::uint32_t>(parent_array_ptr));
    records.u32(static_cast<std::uint32_t>(children.size()));
    records.u32(static_cast<std::uint32_t>(child_array_ptr));
    records.zeros(16);
    // The boxes are parsed straight into the record. If one fails, the record is cut back to its
    // start, so `records` again holds only whole records of 208 bytes.
    if (!qutl_json::bbox_member(error, node, path, "node_bbox", records.bytes) ||
        !qutl_json::bbox_member(error, node, path, "model_bbox", records.bytes) ||
        !qutl_json::bbox_member(error, node, path, "child_bbox", records.bytes)) {
        records.bytes.resize(start);
        return false;
    }
    // The record now stands at 192 bytes, so the four numbers begin at the offset that field192 is
    // named for and end the record at 208.
    records.u32(0);
    for (const std::int64_t f : fields) records.i32(static_cast<std::int32_t>(f));
    return true;
}

// The metadata's numbers.
struct Metadata {
    std::int64_t material_slots = 0, model_slots = 0, node_slots = 0, node_last_free = -1;
};

bool metadata_from_json(std::string& error, const Value& doc, Metadata& m) {
    // The upper limit keeps a slot index within the 16-bit links of the materials and clear of
    // 0xFFFF, which marks the end of a chain.
    if (!whole(error, doc, "$", "material_array_size", 1, 32767, m.material_slots) ||
        !whole(error, doc, "$", "model_array_size", 0, kI32Max, m.model_slots))
        return false;
    // The product is taken in 64 bits: 2147483647 slots of 96 bytes would overflow 32. The limit
    // is applied here, before anything is reserved or padded by this count, so a tiny document
    // cannot ask for a huge file. The 12 are the three words in front of the model slots.
    if (12 + static_cast<std::uint64_t>(m.model_slots) * kModelSlotBytes > kMaxSlotArrayBytes) {
        return qutl_json::report(error, *doc.find("model_array_size"), "$.model_array_size",
                                 std::to_string(m.model_slots) + " slots of 96 bytes, more than the " +
                                     std::to_string(kMaxSlotArrayBytes >> 20) +
                                     " MiB a world's model array may take");
    }
    if (!whole(error, doc, "$", "node_array_size", 0, kI32Max, m.node_slots)) return false;
    if (static_cast<std::uint64_t>(m.node_slots) * kNodeSlotBytes > kMaxSlotArrayBytes) {
        return qutl_json::report(error, *doc.find("node_array_size"), "$.node_array_size",
                                 std::to_string(m.node_slots) + " slots of 212 bytes, more than the " +
                                     std::to_string(kMaxSlotArrayBytes >> 20) +
                                     " MiB a world's node array may take");
    }
    return whole(error, doc, "$", "node_last_free", -1, kI32Max, m.node_last_free);
}

bool parsed(const JsonFileReader& read, std::string_view name, Value& doc, std::string* error) {
    std::string message;
    // The parser is not given the document's name, so it is put in front of its message here.
    if (qutl_json::parse(read(name), doc, &message)) return true;
    *error = std::string(name) + ": " + message;
    return false;
}

// Always returns false, so a caller can report a fault and leave in one statement.
bool fail(std::string* error, std::string_view document, const std::string& sentence) {
    *error = std::string(document) + ": " + sentence;
    return false;
}

}  // namespace

bool json_choice(std::string& error, const Value& value, std::string_view path, const char* const* names,
                 std::size_t count, std::uint32_t& index) {
    if (value.kind == qutl_json::kString) {
        for (std::size_t i = 0; i < count; ++i) {
            // The comparison is exact, case included. `index` is written only on a match, and a
            // value that is not a string falls through to the same sentence, for example "not one
            // of Off, Linear, Exponential".
            if (value.text() == names[i]) {
                index = static_cast<std::uint32_t>(i);
                return true;
            }
        }
    }
    std::string message = "not one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) message += ", ";
        message += names[i];
    }
    return qutl_json::report(error, value, path, message);
}

bool json_index_list(std::string& error, const Value& object, std::string_view path, std::string_view key,
                     std::vector<std::uint32_t>& out) {
    const Value* list = qeff::json_member(error, object, path, key);
    const std::string lp = at(path, key);
    if (!list || !qutl_json::expect_list(error, *list, lp)) return false;
    const auto items = list->items();
    // The list is emptied first, so a vector that is used again holds only this member's indices.
    // An index is checked here for range alone, 0 to 2147483647; whether the node exists is left
    // to NodeRefs.
    out.clear();
    out.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        std::int64_t index = 0;
        if (!qeff::json_whole(error, items[k], at(lp, k), 0, kI32Max, index)) return false;
        out.push_back(static_cast<std::uint32_t>(index));
    }
    return true;
}

bool json_rgb(std::string& error, const Value& object, std::string_view path, std::string_view key,
              float out[3]) {
    static const char* const kRgb[] = {"r", "g", "b"};
    const Value* v = qeff::json_member(error, object, path, key);
    return v && qutl_json::float_members(error, *v, at(path, key), kRgb, 3, out);
}

void NodeRefs::note(const Value& value, const std::function<std::string()>& path, std::int64_t index) {
    // Only an index above all those noted before is kept. An index that is no higher cannot be the
    // first bad one, because the higher one before it would fail the check too. Of 3, 9, 5, 12 the
    // list keeps 3, 9 and 12. `path` is a function so that its text is built only for an index
    // that is kept, which matters with long lists.
    if (!rising_.empty() && index <= rising_.back().index) return;
    rising_.push_back(Seen{value, path(), index});
}

bool NodeRefs::check(std::string& error, std::int64_t count) const {
    // The entries rise in document order, so the first one at or past `count` is the earliest bad
    // index in the document: with 3, 9, 12 noted and 8 nodes, it reports 9. This has to wait until
    // every node has been read.
    for (const Seen& s : rising_) {
        if (s.index < count) continue;
        return qutl_json::report(
            error, s.value, s.path,
            "no node " + std::to_string(s.index) + " among the " + std::to_string(count) + " nodes");
    }
    return true;
}

bool draxel_node_data_from_json(std::string& error, const Value& node, std::string_view path,
                                std::string_view class_name, const Value* class_value, qeff::DefWriter& data,
                                std::uint32_t& class_number, std::string& object3d_message, NodeRefs& refs) {
    const NodeClass* kind = nullptr;
    for (const NodeClass& k : kClasses)
        if (class_name == k.name) kind = &k;
    if (!kind) {
        return qutl_json::report(error, class_value ? *class_value : no_value(), at(path, "data"),
                                 "not a node class this format has: " + std::string(class_name));
    }
    class_number = kind->number;
    // An Empty node has no data, so it ends here and anything given as its class value is not
    // looked at.
    if (kind->number == 0) return true;
    // A class written as a bare string, such as "Camera", has no value to read. The missing value
    // takes its place, so that the class's reader has something to refer to.
    const Value& c = class_value ? *class_value : no_value();
    const std::string cp = at(at(path, "data"), class_name);
    switch (kind->number) {
        case 1:
            return camera_from_json(error, c, cp, data, refs);
        case 2:
            return world_from_json(error, c, cp, data, refs);
        case 3:
            return window_from_json(error, c, cp, data);
        case 4:
            return display_from_json(error, c, cp, data);
        case 5: {
            std::vector<std::uint8_t> bytes;
            // This reader is given the whole node and not just the class value. Its message is
            // kept apart and becomes the error only if no sentence has been written yet.
            if (!world_object3d_from_json(node, path, bytes, object3d_message)) {
                if (error.empty()) error = object3d_message;
                return false;
            }
            data.block(bytes);
            return true;
        }
        case 6:
            return lod_from_json(error, c, cp, data);
        // Light is the only class left for the default: Empty returned above, and every other
        // number in kClasses has its case.
        default:
            return light_from_json(error, c, cp, data, refs);
    }
}

bool draxel_materials_from_json(std::string& error, const Value& doc, std::uint32_t slots,
                                std::uint32_t textures, qeff::DefWriter& out) {
    if (!qutl_json::expect_list(error, doc, "$")) return false;
    const auto items = doc.items();
    const std::size_t count = items.size();
    // At least one slot has to stay free: 10 slots take at most 9 materials. The header below
    // gives the first free slot as `count`, which would otherwise lie outside the array.
    if (count >= slots) {
        return qutl_json::report(
            error, doc, "$",
            std::to_string(count) + " materials, where the array holds " + std::to_string(slots));
    }
    // The four words are the slots, the materials in use, the first free slot and the last used
    // one. With no materials the last wraps round to 0xFFFFFFFF.
    out.u32(slots);
    out.u32(static_cast<std::uint32_t>(count));
    out.u32(static_cast<std::uint32_t>(count));
    out.u32(static_cast<std::uint32_t>(count) - 1u);
    std::vector<Cycle> cycles;
    const std::int64_t texture_count = textures;
    for (std::size_t i = 0; i < count; ++i) {
        const Value& element = items[i];
        const std::string path = at("$", i);
        // A material is an object with a single member, whose name tells which of the two kinds it
        // is.
        if (element.kind != qutl_json::kObject || element.members().size() != 1)
            return qutl_json::report(error, element, path, "not one Textured or Colored");
        const std::string_view kind = element.members()[0].name();
        const Value& m = element.members()[0].value;
        // With three materials `next` is 1, 2, 0xFFFF and `previous` is 0xFFFF, 0, 1. The chain of
        // used materials starts at the last one and runs by `previous`.
        const std::uint16_t next = i + 1 < count ? static_cast<std::uint16_t>(i + 1) : 0xFFFF;
        const std::uint16_t previous = i == 0 ? 0xFFFF : static_cast<std::uint16_t>(i - 1);
        std::uint32_t soil = 0;
        if (kind == "Textured") {
            const std::string p = at(path, "Textured");
            std::int64_t texture = 0;
            if (!whole(error, m, p, "texture_index", 0, texture_count - 1, texture) ||
                !soil_of(error, m, p, soil))
                return false;
            bool flag = false;
            const Value* f = m.find("flag");
            if (f && f->kind != qutl_json::kNull) {
                if (f->kind != qutl_json::kBool)
                    return qutl_json::report(error, *f, at(p, "flag"), "not true or false");
                flag = f->truth;
            }
            const Value* c = m.find("cycle");
            const bool has_cycle = c && c->kind != qutl_json::kNull;
            Cycle cycle;
            if (has_cycle && !cycle_from_json(error, *c, at(p, "cycle"), texture_count, cycle)) return false;
            out.u8(0xFF);
            // The optional parts are added as bits: 0x11 alone, 0x13 with the flag, 0x15 with a
            // cycle and 0x17 with both. The 0x04 has to agree with the cycles written at the end,
            // since their records do not say which material they belong to.
            out.u8(static_cast<std::uint8_t>(0x11 | (flag ? 0x02 : 0) | (has_cycle ? 0x04 : 0)));
            out.u16(0x7FFF);
            for (int k = 0; k < 3; ++k) out.f32(255.0f);
            out.u32(static_cast<std::uint32_t>(texture));
            out.u32(0);
            out.f32(0.5f);
            out.f32(0.5f);
            out.u32(soil);
            // The number from the document is written only along with a cycle; otherwise the field
            // is 0. The cycle itself is set aside until all the slots are written.
            out.u32(has_cycle ? cycle.cycle_ptr : 0);
            if (has_cycle) cycles.push_back(std::move(cycle));
        } else if (kind == "Colored") {
            const std::string p = at(path, "Colored");
            float rgb[3] = {};
            std::int64_t alpha = 0;
            if (!json_rgb(error, m, p, "color", rgb) || !whole(error, m, p, "alpha", 0, 255, alpha) ||
                !soil_of(error, m, p, soil))
                return false;
            out.u8(static_cast<std::uint8_t>(alpha));
            out.u8(0x10);
            out.u16(0);
            for (const float f : rgb) out.f32(f);
            out.u32(0);
            out.u32(0);
            out.f32(0.5f);
            out.f32(0.5f);
            out.u32(soil);
            out.u32(0);
        } else {
            return qutl_json::report(error, element, path, "not Textured or Colored");
        }
        out.u16(next);
        out.u16(previous);
    }
    // A free slot fills the same 44 bytes: 40 of content and two links. The links are in the
    // opposite order to a used slot's, previous first and then next, so in both kinds the second
    // link is the one that leads along the chain from its head. With 3 materials in 6 slots, the
    // second links of slots 3, 4 and 5 are 4, 5 and 0xFFFF.
    for (std::size_t i = count; i < slots; ++i) {
        out.u8(0);
        out.u8(0x20);
        out.zeros(38);
        out.u16(i > count ? static_cast<std::uint16_t>(i - 1) : 0xFFFF);
        out.u16(i + 1 < slots ? static_cast<std::uint16_t>(i + 1) : 0xFFFF);
    }
    // Differs from the data tool's layout: it puts the cycles in material
    // order, but the material reader takes them while it walks the used chain,
    // which runs from the last material to the first; in material order every
    // world with two cycling materials had their cycles swapped. They are
    // written in the order the reader takes them.
    for (auto it = cycles.rbegin(); it != cycles.rend(); ++it) {
        const Cycle& c = *it;
        out.u32(c.looping);
        out.i32(c.frame);
        out.u32(0);
        out.f32(c.speed);
        out.u32(static_cast<std::uint32_t>(c.indices.size()));
        out.u32(static_cast<std::uint32_t>(c.indices.size()));
        out.u32(c.tex_map_ptr);
        for (const std::uint32_t t : c.indices) out.u32(t);
    }
    return true;
}

// Writes the file section by section: header, textures, materials, models, nodes. Each document is
// parsed in a block of its own, so its tree is released before the next is read. `*out` is
// assigned at the very end, so after a failure it still has its old contents and `*error` has the
// reason.
bool draxel_from_json(const JsonFileReader& read, std::vector<std::uint8_t>* out, std::string* error) {
    std::string e;
    Metadata meta;
    {
        Value doc;
        if (!parsed(read, "metadata.json", doc, error)) return false;
        if (!metadata_from_json(e, doc, meta)) return fail(error, "metadata.json", e);
    }
    qeff::DefWriter file;
    std::uint32_t texture_count = 0;
    {
        Value doc;
        if (!parsed(read, "textures.json", doc, error)) return false;
        if (!qutl_json::expect_list(e, doc, "$")) return fail(error, "textures.json", e);
        if (doc.items().size() >= kMaxTextures) {
            qutl_json::report(e, doc, "$", "4096 textures or more");
            return fail(error, "textures.json", e);
        }
        texture_count = static_cast<std::uint32_t>(doc.items().size());
        // The header is nine words, 36 bytes, and 36 is also written into it as the place where
        // the textures start. The zeros at offsets 16, 20 and 32 are filled in later with the
        // starts of the materials, models and nodes.
        file.u32(0x02971222);
        file.u32(27);
        file.u32(texture_count);
        file.u32(36);
        file.u32(0);
        file.u32(0);
        file.u32(static_cast<std::uint32_t>(meta.node_slots));
        file.i32(static_cast<std::int32_t>(meta.node_last_free));
        file.u32(0);
        if (!textures_from_json(e, doc, file)) return fail(error, "textures.json", e);
    }
    file.u32_at(16, static_cast<std::uint32_t>(file.size()));
    {
        Value doc;
        if (!parsed(read, "materials.json", doc, error)) return false;
        if (!draxel_materials_from_json(e, doc, static_cast<std::uint32_t>(meta.material_slots),
                                        texture_count, file))
            return fail(error, "materials.json", e);
    }

    const std::size_t models_offset = file.size();
    file.u32_at(20, static_cast<std::uint32_t>(models_offset));
    qeff::DefWriter model_records, model_data;
    std::vector<std::size_t> model_ends;
    {
        // The models are read one at a time, so the whole list never stands in memory as a tree.
        // `text` has to outlive `list`, which reads from it.
        const std::string text = read("models.json");
        qutl_json::ListReader list(text);
        Value element;
        std::string message;
        if (list.begin_list()) {
            while (list.next()) {
                if (!list.read(element)) break;
                std::vector<std::uint8_t> record, data;
                if (!world_model_from_json(element, list.path(), record, data, message))
                    return fail(error, "models.json", message);
                model_records.block(record);
                model_data.block(data);
                // The end of each model's data is kept, so the start of model k is the end of
                // model k - 1. Data of 100 and 40 bytes gives the ends 100 and 140, and the second
                // model starts at 100.
                model_ends.push_back(model_data.size());
            }
        }
        // A failed read only breaks out of the loop, so its error is picked up here. finish() is
        // asked as well, and it can still fail when the loop itself ended without an error.
        if (!list.error().empty() || !list.finish()) return fail(error, "models.json", list.error());
    }
    const std::uint64_t model_count = model_ends.size();
    // As with the materials, one slot must stay free, so an array size of 0 is refused even for an
    // empty list.
    if (model_count >= static_cast<std::uint64_t>(meta.model_slots)) {
        return fail(error, "models.json",
                    std::to_string(model_count) + " models, where the array holds " +
                        std::to_string(meta.model_slots));
    }
    const std::uint64_t model_slots = static_cast<std::uint64_t>(meta.model_slots);
    file.bytes.reserve(file.size() + 12 + model_slots * kModelSlotBytes + model_data.size());
    file.u32(static_cast<std::uint32_t>(model_slots));
    file.u32(static_cast<std::uint32_t>(model_count));
    file.u32(static_cast<std::uint32_t>(model_count));
    // The offsets written into the slots count from the start of the file, so the three words and
    // the whole slot array, free slots included, have to be added before the data's own position.
    const std::size_t first_model_data = models_offset + 12 + model_slots * kModelSlotBytes;
    for (std::size_t k = 0; k < model_count; ++k) {
        // A slot is the 92-byte record and a 4-byte offset, 96 in all. Record k is found by
        // multiplication, so world_model_from_json must give exactly 92 bytes each time.
        file.block(model_records.bytes.data() + k * 92, 92);
        file.u32(static_cast<std::uint32_t>(first_model_data + (k == 0 ? 0 : model_ends[k - 1])));
    }
    for (std::uint64_t k = model_count; k < model_slots; ++k) {
        file.zeros(92);
        // A free slot holds the index of the next free one where a used slot has its offset. The
        // last one ends the chain with 0xFFFFFFFF.
        file.u32(k + 1 < model_slots ? static_cast<std::uint32_t>(k + 1) : 0xFFFFFFFFu);
    }
    file.block(model_data.bytes);
    // The contents are already copied into `file`, so both buffers are emptied before the nodes
    // build up theirs.
    model_records = {};
    model_data = {};

    const std::size_t nodes_offset = file.size();
    file.u32_at(32, static_cast<std::uint32_t>(nodes_offset));
    qeff::DefWriter node_records, node_data;
    std::vector<NodeOut> slots;
    std::vector<std::size_t> node_ends;
    NodeRefs refs;
    {
        const std::string text = read("nodes.json");
        qutl_json::ListReader list(text);
        Value element;
        if (list.begin_list()) {
            while (list.next()) {
                if (!list.read(element)) break;
                // `slot` and `composed` are new for each node, so nothing from the node before can
                // show up in this one's record or error.
                NodeOut slot;
                Composed composed;
                if (!node_from_json(e, element, list.path(), static_cast<std::uint32_t>(model_count),
                                    node_records, node_data, slot, refs, composed)) {
                    if (!composed.sentence.empty()) {
                        *error = composed.sentence;
                        return false;
                    }
                    return fail(error, "nodes.json", e);
                }
                slots.push_back(slot);
                node_ends.push_back(node_data.size());
            }
        }
        if (!list.error().empty() || !list.finish()) return fail(error, "nodes.json", list.error());
    }
    const std::uint64_t node_count = slots.size();
    // Unlike the models, the nodes may fill their array completely.
    if (node_count > static_cast<std::uint64_t>(meta.node_slots)) {
        *error = "nodes.json: more nodes than the array holds";
        return false;
    }
    // The count is final only now. Checking earlier would refuse a node that names a child further
    // down the list.
    if (!refs.check(e, static_cast<std::int64_t>(node_count))) return fail(error, "nodes.json", e);
    // In the metadata -1 means that the value is to be worked out: with 10 nodes it becomes 10,
    // the first slot not in use. Any other value stays as the header already has it.
    if (meta.node_last_free == -1) file.u32_at(28, static_cast<std::uint32_t>(node_count));
    const std::uint64_t node_slots = static_cast<std::uint64_t>(meta.node_slots);
    file.bytes.reserve(file.size() + node_slots * kNodeSlotBytes + node_data.size());
    const std::size_t first_node_data = nodes_offset + node_slots * kNodeSlotBytes;
    for (std::size_t k = 0; k < node_count; ++k) {
        file.block(node_records.bytes.data() + k * 208, 208);
        const std::size_t data_at = first_node_data + (k == 0 ? 0 : node_ends[k - 1]);
        // The last word of a 212-byte slot has two uses: the parent's index for an Empty node, and
        // for the others the offset of their data in the file.
        file.u32(slots[k].empty ? slots[k].parent : static_cast<std::uint32_t>(data_at));
    }
    for (std::uint64_t k = node_count; k < node_slots; ++k) {
        file.zeros(60);
        // The -1 lands at offset 60, where a used record has its model index, so a free slot names
        // no model. 60 + 4 + 144 makes the same 208 bytes as a record.
        file.i32(-1);
        file.zeros(144);
        // The chain of free nodes ends with 0x00FFFFFF, not with the 0xFFFFFFFF that ends the
        // models' chain, so the two loops cannot share one end mark.
        file.u32(k + 1 < node_slots ? static_cast<std::uint32_t>(k + 1) : 0x00FFFFFFu);
    }
    file.block(node_data.bytes);
    *out = std::move(file.bytes);
    return true;
}

}  // namespace qcls
