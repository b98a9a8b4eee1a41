// The mechlib JSON forms against bytes written here field by field from the
// binary layouts (the material records, the node record, the Object3d data, the
// model header, polygon header and lists), never from the converter itself.
#include "draxel/qclass/cls_mechlib_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/node.h"
#include "draxel/qmodel/model.h"
#include "draxel/qutl_json/qutl_json.h"
#include "testing/mechlib_json.h"
#include "testing/testing.h"

namespace {

// Little-endian bytes, written as the tables give them.
struct Out {
    std::vector<std::uint8_t> b;
    // Shifting takes the low byte first whatever the host's byte order, and returning *this lets
    // one chained line spell out a run of fields in file order.
    Out& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The cast keeps the two's complement bits, so -1 comes out as FF FF FF FF.
    Out& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Out& u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Out& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Copies the bits and not the value, so a negative zero keeps its sign bit in the expected
    // bytes.
    Out& f32(float f) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    // Writes the characters alone, with neither a length nor a closing zero; a caller that needs
    // either one adds it.
    Out& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& zeros(std::size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

// Compares over the shorter length first and falls back to the two sizes when that stretch is
// equal. The byte values are printed in decimal. As a streamed message it is built only when the
// expectation fails.
std::string hex_diff(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i])
            return "first difference at byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " vs " +
                   std::to_string(want[i]);
    return "sizes " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
}

TEST(MechlibJson, MaterialsColoredAndTextured) {
    const std::string json = R"([
  {"Colored": {"color": {"r": 1, "g": 0.5, "b": 0}, "alpha": 128}},
  {"Textured": {"texture_name": "abc", "ptr": 0}}
])";
    Out want;
    // The list starts with its count; the two fixed records follow, and then the name.
    want.u32(2);
    // Colored: alpha 128 goes in as given, and the colour stays as floats on its 0 to 1 scale.
    want.u8(128).u8(0x10).u16(0).f32(1).f32(0.5f).f32(0).u32(0).u32(0).f32(0.5f).f32(0.5f).u32(0).u32(0);
    // Textured: alpha, the 16-bit word and the colour take fixed values here, since the JSON gives
    // only a name and a pointer.
    want.u8(255).u8(0x11).u16(0x7FFF).f32(255).f32(255).f32(255).u32(0).u32(0).f32(0.5f).f32(0.5f).u32(0).u32(0);
    // The name is length-prefixed and has no closing zero, so "abc" takes 4 + 3 bytes on top of
    // its 40-byte record, which makes the 47 below.
    want.u32(3).text("abc");
    // Checks the hand-written table itself, so that a slip in it is not taken for a converter
    // error.
    ASSERT_EQ(want.b.size(), 4u + 40 + 47);
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(qcls::mechlib_materials_from_json(json, got, error)) << error;
    EXPECT_EQ(got, want.b) << hex_diff(got, want.b);
    kv3test::save_seed("fuzz_mechlib_materials_json", "two", json);

    // got still holds the 91 bytes from above, so this also shows that a successful call replaces
    // the output instead of appending to it.
    ASSERT_TRUE(qcls::mechlib_materials_from_json("[]", got, error));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0, 0}));

    // Each sentence is compared whole, so the line number, the JSON path and the wording are all
    // part of what the converter must keep. 256 is the first alpha refused, and 256 characters the
    // first name length refused.
    const struct {
        std::string json, sentence;
    } refused[] = {
        {R"([{"Colored": {"color": {"r": 1, "g": 0, "b": 0}, "alpha": 256}}])",
         "line 1 (at $[0].Colored.alpha): 256: past 0..255"},
        {R"([{"Textured": {"texture_name": ")" + std::string(256, 'x') + R"(", "ptr": 0}}])",
         "line 1 (at $[0].Textured.texture_name): longer than 255 characters"},
        {"[{}]", "line 1 (at $[0]): not Textured or Colored"},
        {"[\n {\"Colored\": {\"color\": [1, 2, 3], \"alpha\": 1}}]", "line 2 (at $[0].Colored.color): not an object ({..})"},
        {"{}", "line 1 (at $): not a list ([..])"},
    };
    for (const auto& r : refused) {
        // The single 9 is a marker: a refused call that cleared or partly filled the output would
        // change it.
        std::vector<std::uint8_t> kept{9};
        EXPECT_FALSE(qcls::mechlib_materials_from_json(r.json, kept, error)) << r.json;
        EXPECT_EQ(error, r.sentence);
        EXPECT_EQ(kept, (std::vector<std::uint8_t>{9}));  // left as it was
        // &r - refused is the row's index, which gives every row its own seed name, refused0 to
        // refused4.
        kv3test::save_seed("fuzz_mechlib_materials_json", "refused" + std::to_string(&r - refused), r.json);
    }
}

using kv3test::kBox;
using kv3test::mesh;
using kv3test::node;

// The two nodes of the golden model: a root with the Initial transform and
// one child carrying the mesh, with a Matrix transform.
std::string two_nodes(const std::string& model = mesh()) {
    return R"({"nodes": [
  {"name": "root", "flags": {"active": true}, "update_flags": 7, "zone_id": -1, "data_ptr": 4660, "index": 0,
   "parent_indices": [], "child_indices": [1], "parent_array_ptr": 0, "child_array_ptr": 43981,
   "field192": 1, "field196": -2, "field200": 3, "field204": 4, "model_index": null, "area_partition": null,
   "node_bbox": )" + std::string(kBox) + R"(, "model_bbox": )" + kBox + R"(, "child_bbox": )" + kBox + R"(,
   "data": {"Object3d": {"opacity": null, "color": null, "unk": 0, "signs": 0, "transform": "Initial"}}},
  {"name": "arm", "flags": {"landmark": true, "terrain": true, "tree_valid": false}, "update_flags": 0,
   "zone_id": 5, "data_ptr": 0, "index": 99, "parent_indices": [0], "child_indices": [],
   "parent_array_ptr": 16, "child_array_ptr": 0, "field192": 0, "field196": 0, "field200": 0, "field204": 0,
   "model_index": 0, "area_partition": {"x": 3, "z": -4},
   "node_bbox": )" + kBox + R"(, "model_bbox": )" + kBox + R"(, "child_bbox": )" + kBox + R"(,
   "data": {"Object3d": {"opacity": 0.5, "color": {"r": 1, "g": 0.25, "b": 0}, "unk": 2, "signs": 2,
     "transform": {"Matrix": {"r00": 1, "r01": 0, "r02": 0, "r10": 0, "r11": 2, "r12": 0,
                              "r20": 0, "r21": 0, "r22": 3, "r30": 10, "r31": 20, "r32": 30}}}}}],
 "models": [)" + model + "]}";
}

// Six floats, 24 bytes; a node record holds three such boxes in a row.
void box(Out& o) {
    o.f32(-1).f32(-2).f32(-3).f32(1).f32(2).f32(3);
}

// The field is 36 bytes that start out as the default name padded with zeros. The name and one
// zero overwrite the front, so "root" gives "root", a zero, "lt_node_name" and 19 zeros. The name
// may have at most 35 characters, or the field would grow past 36.
void name_field(Out& o, const std::string& name) {
    std::string field = "Default_node_name";
    field.resize(36, '\0');
    field.replace(0, name.size() + 1, name + std::string(1, '\0'));
    o.text(field);
}

TEST(MechlibJson, TwoNodeModelGivesTheGoldenBytes) {
    Out w;
    // Node 0: the record.
    name_field(w, "root");
    // zone_id -1 is expected as 255, not as a full word of ones, while the null area_partition at
    // the end becomes the pair -1, -1.
    w.u32(0x4).u32(0).u32(7).u32(255).u32(5).u32(4660).i32(0).u32(0).u32(1).u32(0).i32(-1).i32(-1);
    // Parent count and pointer, then child count and pointer. The counts come from the lengths of
    // the index lists; the pointers are the JSON's numbers unchanged.
    w.u32(0).u32(0).u32(1).u32(43981).zeros(16);
    box(w);
    box(w);
    box(w);
    // The parts before this line take 36 + 48 + 32 + 72 = 188 bytes. After the zero word, field192
    // to field204 therefore land at the offsets in their names, and the record ends at 208.
    w.u32(0).i32(1).i32(-2).i32(3).i32(4);
    // Its Object3d data: Initial.
    w.u32(0x28).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1).f32(1).f32(1);
    // The identity matrix with no translation, then 48 zero bytes, which brings the data to 144
    // bytes.
    w.f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).zeros(48);
    // Node 1.
    name_field(w, "arm");
    // The false tree_valid adds no bit, so only two flag bits are set. index goes out as the
    // JSON's 99, although this is the second node.
    w.u32(0x80 | 0x8000).u32(0).u32(0).u32(5).u32(5).u32(0).i32(99).u32(0).u32(1).u32(0).i32(3).i32(-4);
    w.u32(1).u32(16).u32(0).u32(0).zeros(16);
    box(w);
    box(w);
    box(w);
    w.u32(0).zeros(16);
    // Its Object3d data: opacity, colour and Matrix; sign bit 1 makes r01 a negative zero.
    w.u32(0x20 | 0x02 | 0x04 | 0x10).f32(0.5f).f32(1).f32(0.25f).f32(0).f32(2).f32(0).f32(0).f32(0);
    // With a Matrix the rotation stays zero and the scale one; the 2 and 3 on the diagonal are not
    // split out into the scale.
    w.f32(1).f32(1).f32(1);
    // "signs" 2 is bit 1, the second of the twelve elements in the order r00, r01, r02, r10 and on
    // to r32. The element has to be compared by its bits, because -0.0f == 0.0f holds.
    w.f32(1).u32(0x80000000u).f32(0).f32(0).f32(2).f32(0).f32(0).f32(0).f32(3).f32(10).f32(20).f32(30).zeros(48);
    // Its model: the header.
    w.u32(0).u32(0).u32(0x1).u32(1).u32(1).u32(3).u32(0).u32(0).u32(0).u32(0).f32(0.5f).f32(0).u32(0);
    w.u32(0xDEFA0175u).u32(256).u32(0).u32(0).u32(0).f32(1).f32(2).f32(3).f32(4).u32(0);
    // Vertices.
    w.f32(0).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0).f32(1).f32(0);
    // The polygon header: 3 vertices with the back-face bit; the zone word 02 05 FF FF.
    w.u32(3 | 0x100).i32(-3).u32(17).u32(0).u32(0xDEFA0175u).u32(0).u32(51).u32(7);
    w.u8(2).u8(5).u8(0xFF).u8(0xFF);
    // Its data: vertex indices and UV pairs (no normals, no colours).
    w.u32(0).u32(1).u32(2).f32(0).f32(1).f32(1).f32(0).f32(1).f32(1);

    const std::string json = two_nodes();
    std::vector<std::uint8_t> got;
    std::string error;
    ASSERT_TRUE(qcls::mechlib_model_from_json(json, got, error)) << error;
    // In all 2 * (208 + 144) + 92 + 36 + 36 + 36 = 904 bytes: each node's record is followed by
    // its data, and the child's model comes after the child.
    EXPECT_EQ(got, w.b) << hex_diff(got, w.b);
    kv3test::save_seed("fuzz_mechlib_model_json", "two-nodes", json);
}

TEST(MechlibJson, NodeTreeRefusals) {
    const std::string base = node("a", "[]", "null", 0);
    std::string chain = R"({"nodes": [)";
    // Each node names the next as its only child, so node i sits at depth i and node 65 is the
    // first one past the limit of 64.
    for (int i = 0; i < 66; ++i)
        chain += (i ? ",\n" : "") + node("n", i < 65 ? "[" + std::to_string(i + 1) + "]" : "[]", "null", 0);
    const std::string chain_of_66 = chain + R"(], "models": []})";
    const struct {
        std::string json, sentence;
    } cases[] = {
        {"{\"nodes\":\n[], \"models\": []}", "line 2 (at $.nodes): no nodes"},
        {R"({"nodes": null, "models": []})", "line 0 (at $.nodes): no nodes"},
        {R"({"models": []})", "line 1 (at $): no \"nodes\""},
        {R"({"nodes": [)" + node("a", "[1]", "null", 0) + R"(], "models": []})", "line 1 (at $.nodes): no node 1"},
        {R"({"nodes": [)" + node("a", "[0]", "null", 0) + R"(], "models": []})",
         "line 1 (at $.nodes[0]): reached twice (a loop in child_indices)"},
        {R"({"nodes": [)" + node("a", "[1, 2]", "null", 0) + "," + node("b", "[2]", "null", 0) + "," + base +
             R"(], "models": []})",
         "line 11 (at $.nodes[2]): reached twice (a loop in child_indices)"},
        {chain_of_66, "line " + std::to_string(1 + 65 * 6) + " (at $.nodes[65]): nested past 64 deep"},
        {R"({"nodes": [)" + node("a", "[]", "-2", 0) + R"(], "models": []})",
         "line 2 (at $.nodes[0].model_index): not a whole number"},
        {R"({"nodes": [)" + node("a", "[]", "1.0", 0) + R"(], "models": []})",
         "line 2 (at $.nodes[0].model_index): not a whole number"},
        {R"({"nodes": [)" + node("a", "[]", "0", 5) + R"(], "models": []})",
         "line 2 (at $.nodes[0].model_index): no model 0"},
        {R"({"nodes": [)" + node(std::string(36, 'x'), "[]", "null", 0) + R"(], "models": []})",
         "line 1 (at $.nodes[0].name): longer than 35 characters"},
        {R"({"nodes": [)" + node("a", "[]", "null", 0, R"("parent_indices": [0, 1], )") + R"(], "models": []})",
         "line 1 (at $.nodes[0].parent_indices): more than 1 items"},
        // Differs from the old game: the entry would be misread, so it is refused.
        {R"({"nodes": [)" + node("a", "[]", "0", 0) + R"(], "models": [)" + mesh() + "]}",
         "line 1 (at $.nodes[0].index): index and model_index disagree"},
        {R"({"nodes": [)" + node("a", "[]", "-1", 3) + R"(], "models": []})",
         "line 1 (at $.nodes[0].index): index and model_index disagree"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> kept{9};
        std::string error;
        // Only the first 200 characters are printed, since the chain of 66 nodes runs to hundreds
        // of lines.
        EXPECT_FALSE(qcls::mechlib_model_from_json(c.json, kept, error)) << c.json.substr(0, 200);
        EXPECT_EQ(error, c.sentence);
        EXPECT_EQ(kept, (std::vector<std::uint8_t>{9}));
        kv3test::save_seed("fuzz_mechlib_model_json", "refused" + std::to_string(&c - cases), c.json);
    }
    // 65 nodes deep (depths 0 to 64) still convert; a name of 35 characters
    // fills the field with its zero; unreached nodes are left out.
    std::string chain_of_65 = R"({"nodes": [)";
    for (int i = 0; i < 65; ++i)
        chain_of_65 += (i ? ",\n" : "") + node(std::string(35, 'n'), i < 64 ? "[" + std::to_string(i + 1) + "]" : "[]", "null", 0);
    // Nothing lists this node as a child, so it must add no bytes to the size checked below.
    chain_of_65 += "," + node("unreached", "[]", "null", 0) + R"(], "models": []})";
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(qcls::mechlib_model_from_json(chain_of_65, bytes, error)) << error;
    // One record and one data block for each node, 352 bytes, and no model bytes because each
    // model_index is null.
    EXPECT_EQ(bytes.size(), 65u * (208 + 144));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 36), std::string(35, 'n') + std::string(1, '\0'));
    // A name "abc" keeps the rest of the default name after its zero.
    ASSERT_TRUE(qcls::mechlib_model_from_json(R"({"nodes": [)" + node("abc", "[]", "null", 0) + R"(], "models": null})",
                                              bytes, error));
    // The explicit length 17 is needed because the literal has a zero inside; without it the
    // string would stop after "abc".
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 36), std::string("abc\0ult_node_name", 17) + std::string(19, '\0'));
}

TEST(MechlibJson, MeshRefusalsAndLayouts) {
    const auto convert = [](const std::string& model, std::vector<std::uint8_t>& bytes, std::string& error) {
        return qcls::mechlib_model_from_json(two_nodes(model), bytes, error);
    };
    // The names of model types and facade modes are matched with their case. A zone set holds at
    // most three entries because the zone word has three bytes left after its count.
    const struct {
        std::string model, sentence;
    } cases[] = {
        {mesh(R"("lights": [{}], )"), "line 15 (at $.models[0].lights): a mechlib model's lights are not read (none ship)"},
        {mesh(R"("model_type": "default", )"), "line 15 (at $.models[0].model_type): not one of Default, Facade, Points"},
        {mesh(R"("facade_mode": "Flat", )"), "line 15 (at $.models[0].facade_mode): not one of CylindricalY, SphericalY, CylindricalX, CylindricalZ"},
        {mesh(R"("texture_scroll": null, )"), "line 15 (at $.models[0].texture_scroll): not an object ({..})"},
        {mesh("", R"("priority": 51, )"), "line 18 (at $.models[0].polygons[0].priority): 51: past -50..50"},
        {mesh("", R"("materials": [], )"), "line 18 (at $.models[0].polygons[0].materials): no material"},
        {mesh("", R"("zone_set": [128], )"), "line 18 (at $.models[0].polygons[0].zone_set[0]): 128: past 127"},
        {mesh("", R"("zone_set": [1, 2, 3, 4], )"), "line 18 (at $.models[0].polygons[0].zone_set): more than 3 items"},
        {mesh("", R"("vertex_indices": [0, -1], )"), "line 18 (at $.models[0].polygons[0].vertex_indices[1]): not a whole number"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(convert(c.model, bytes, error));
        EXPECT_EQ(error, c.sentence);
    }
    // The polygon's first word and references, and its zone word, by layout:
    // the mesh starts after two nodes; its polygon header after 92 + 36 bytes.
    const std::size_t polygon = 2 * (208 + 144) + 92 + 3 * 12;
    // Does not check the range: the caller must make sure that at + 4 is within the vector.
    const auto u32_at = [](const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
               std::uint32_t(b[at + 3]) << 24;
    };
    // A normal_indices list sets 0x200 even when it is empty, but only a filled one gets a
    // reference. In the zone word the low byte is the count and unused slots are FF: [] gives 00
    // FF FF FF, and [-1, 2] gives 02 FF 02 FF. An entry of -1 looks just like an unused slot, so
    // only the count tells them apart.
    const struct {
        std::string polygon_overrides;
        std::uint32_t word0, normal_ref, zone_word;
    } layouts[] = {
        {R"("normal_indices": [], )", 3 | 0x100 | 0x200, 0, 0xFFFF0502},
        {R"("normal_indices": [1, 2, 0], "zone_set": [], )", 3 | 0x100 | 0x200, 34, 0xFFFFFF00},
        {R"("zone_set": [-1, 2], "flags": {"tri_strip": true, "in_out": true}, )", 3 | 0x400, 0, 0xFF02FF02},
    };
    for (const auto& l : layouts) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(convert(mesh("", l.polygon_overrides), bytes, error)) << error;
        EXPECT_EQ(u32_at(bytes, polygon), l.word0) << l.polygon_overrides;
        EXPECT_EQ(u32_at(bytes, polygon + 12), l.normal_ref) << l.polygon_overrides;
        EXPECT_EQ(u32_at(bytes, polygon + 32), l.zone_word) << l.polygon_overrides;
    }
    // Lights are read in world mode: 76 bytes each, the flags kept to 11 bits.
    qutl_json::Value model;
    ASSERT_TRUE(qutl_json::parse(mesh(R"("lights": [{"unk00": 1, "unk04": -1, "unk08": 0.5, "vertices": [{"x": 1, "y": 2, "z": 3}],
      "unk24": 9, "color": {"r": 1, "g": 1, "b": 0}, "flags": 65535, "vertices_ptr": 4, "unk48": 0, "unk52": 0,
      "unk56": 0, "unk60": 6, "unk64": 0, "unk68": 0, "unk72": 7}], )"),
                                 model));
    std::vector<std::uint8_t> header, body;
    std::string error;
    // The same "lights" member that the mechlib form refuses is accepted here. Header and body
    // come back in separate vectors, so offsets into the body do not include the 92 header bytes.
    ASSERT_TRUE(qcls::world_model_from_json(model, "$.models[0]", header, body, error)) << error;
    ASSERT_EQ(header.size(), 92u);
    EXPECT_EQ(u32_at(header, 32), 1u);  // one light
    // The lights follow the three vertices, 12 bytes each, in the body.
    const std::size_t light = 3 * 12;
    EXPECT_EQ(u32_at(body, light + 12), 1u);
    // 65535 & 0x7FF is 2047; the five upper bits of the 16-bit field must be dropped.
    EXPECT_EQ(body[light + 42] | body[light + 43] << 8, 0x7FF);
    EXPECT_EQ(u32_at(body, light + 60), 6u);
    Out point;
    point.f32(1).f32(2).f32(3);
    // The light's own vertices come after its 76-byte record, one point of 12 bytes here.
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + light + 76, body.begin() + light + 88), point.b);
}

TEST(MechlibJson, Object3dTransforms) {
    // Wraps the members in a node's "data" and converts that. EXPECT is used for the parse because
    // a fatal ASSERT cannot stand in a lambda that returns bool. "$.n" only supplies the front of
    // the path in the error sentences.
    const auto o3d = [](const std::string& members, std::vector<std::uint8_t>& bytes, std::string& error) {
        qutl_json::Value v;
        EXPECT_TRUE(qutl_json::parse(R"({"data": {"Object3d": {)" + members + "}}}", v));
        return qcls::world_object3d_from_json(v, "$.n", bytes, error);
    };
    const std::string plain = R"("opacity": null, "color": null, "unk": 0, )";
    // A missing "transform" is reported at the Object3d, while a wrong one is reported at the
    // member itself.
    const struct {
        std::string members, sentence;
    } refused[] = {
        {plain + R"("signs": 0, "transform": "initial")", "line 1 (at $.n.data.Object3d.transform): not \"Initial\", RotateTranslateScale or Matrix"},
        {plain + R"("signs": 0, "transform": 5)", "line 1 (at $.n.data.Object3d.transform): not \"Initial\", RotateTranslateScale or Matrix"},
        {plain + R"("signs": 0)", "line 1 (at $.n.data.Object3d): no \"transform\""},
    };
    for (const auto& r : refused) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(o3d(r.members, bytes, error));
        EXPECT_EQ(error, r.sentence);
    }
    {
        qutl_json::Value v;
        ASSERT_TRUE(qutl_json::parse(R"({"data": {"Camera": {}}})", v));
        std::vector<std::uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(qcls::world_object3d_from_json(v, "$.n", bytes, error));
        EXPECT_EQ(error, "line 1 (at $.n.data): not an Object3d (a mechlib's nodes are)");
    }
    // Reads the bytes as host floats, so it needs a little-endian host. An index is the byte
    // offset over four: the rotation starts at 6 and the matrix at 12.
    const auto floats = [](const std::vector<std::uint8_t>& b) {
        std::vector<float> f(b.size() / 4);
        std::memcpy(f.data(), b.data(), f.size() * 4);
        return f;
    };
    // extra goes inside the RotateTranslateScale object after "scale", so it must be empty or
    // begin with a comma.
    const auto rts = [&](const std::string& rotate, const std::string& extra, const std::string& signs) {
        return plain + R"("signs": )" + signs + R"(, "transform": {"RotateTranslateScale": {"rotate": )" + rotate +
               R"(, "translate": {"x": 1, "y": 2, "z": 3}, "scale": {"x": 1, "y": 1, "z": 1})" + extra + "}}";
    };
    std::vector<std::uint8_t> bytes;
    std::string error;
    // Identity rotation, translation in r30..r32, no flag bit.
    ASSERT_TRUE(o3d(rts(R"({"x": 0, "y": 0, "z": 0})", R"(, "original": null)", "0"), bytes, error)) << error;
    ASSERT_EQ(bytes.size(), 144u);
    std::vector<float> f = floats(bytes);
    EXPECT_EQ(bytes[0], 0x20);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[12 + i], identity[i]) << i;
    // "signs" 4096: rotation x 0 becomes a negative zero; 0.5 stays.
    bytes.clear();
    ASSERT_TRUE(o3d(rts(R"({"x": 0, "y": 0, "z": 0})", "", "4096"), bytes, error)) << error;
    // 4096 is bit 12, the first past the twelve matrix elements; it belongs to rotate x at byte
    // 24. The bytes are compared because a float comparison cannot tell the two zeros apart.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 24, bytes.begin() + 28), (std::vector<std::uint8_t>{0, 0, 0, 0x80}));
    // Clearing first makes the offsets below count from this call's own data.
    bytes.clear();
    ASSERT_TRUE(o3d(rts(R"({"x": 0.5, "y": 0, "z": 0})", "", "4096"), bytes, error)) << error;
    // The same sign bit is set, but it acts on a zero only: 0.5 does not turn into -0.5.
    EXPECT_EQ(floats(bytes)[6], 0.5f);
    // A quarter turn about x.
    bytes.clear();
    // Elements 4, 7 and 8 are r11, r21 and r22. The float nearest to a quarter turn is not exact,
    // so its cosine is about -4.4e-8 and not zero, which is why those two checks allow 1e-7.
    ASSERT_TRUE(o3d(rts(R"({"x": 1.5707963267948966, "y": 0, "z": 0})", "", "0"), bytes, error)) << error;
    f = floats(bytes);
    EXPECT_FLOAT_EQ(f[12 + 7], -1.0f);
    EXPECT_NEAR(f[12 + 4], 0.0f, 1e-7);
    EXPECT_NEAR(f[12 + 8], 0.0f, 1e-7);
    // "original" replaces all twelve.
    bytes.clear();
    // The rotation and translation given here would produce other numbers, so twelve nines can
    // only come from "original".
    ASSERT_TRUE(o3d(rts(R"({"x": 0.3, "y": 0.2, "z": 0.1})",
                        R"(, "original": {"r00": 9, "r01": 9, "r02": 9, "r10": 9, "r11": 9, "r12": 9, "r20": 9,
                            "r21": 9, "r22": 9, "r30": 9, "r31": 9, "r32": 9})",
                        "0"),
                    bytes, error))
        << error;
    f = floats(bytes);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[12 + i], 9.0f) << i;
}

TEST(MechlibJson, EulerMatrixInFloatSteps) {
    // The scales differ, and one of them is negative, so a factor applied to the wrong row would
    // show.
    const float rotate[3] = {0.3f, -1.1f, 2.0f}, scale[3] = {2.0f, 1.0f, -0.5f}, translate[3] = {4, 5, 6};
    float m[12];
    qcls::euler_matrix(rotate, scale, translate, m);
    // Sine and cosine are taken in double and rounded to float once, before any product is formed.
    const auto s = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
    const auto c = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
    const float sx = s(0.3f), cx = c(0.3f), sy = s(-1.1f), cy = c(-1.1f), sz = s(2.0f), cz = c(2.0f);
    // volatile forces each product to be stored as a float. Otherwise the compiler could keep
    // extra precision or fuse a multiply with the add, and the exact comparison of m[0] could fail
    // in the last bit.
    volatile float t1 = sx * sy, t2 = cy * cz;
    volatile float t3 = t1 * sz;
    const float r00 = static_cast<float>(t2 + t3) * 2.0f;
    EXPECT_EQ(m[0], r00);
    // The third row takes the z scale: -sin(0.3) * -0.5 is about 0.148.
    EXPECT_EQ(m[7], -sx * -0.5f);
    EXPECT_EQ(m[4], cx * cz);  // scale 1 leaves the row alone
    EXPECT_EQ(m[9], 4.0f);
    EXPECT_EQ(m[11], 6.0f);
}


int g_materials_read = 0;
bool count_materials(qutl::Archive&) {
    ++g_materials_read;
    return true;
}

std::vector<const qmod::Model*> g_edge_maps;
// Checks the two limits that are passed along with each model and records the order of the calls.
void note_edge_map(qmod::Model* model, std::int32_t limit, std::int32_t vertex_limit) {
    EXPECT_EQ(limit, 0x7FFFFFFF);
    EXPECT_EQ(vertex_limit, 4);
    g_edge_maps.push_back(model);
}

TEST(MechlibArchive, OnlyVersion27Format1IsKept) {
    kv3test::TempDir dir;
    qcls::MechlibServices services;
    services.read_materials = &count_materials;
    qcls::set_mechlib_services(services);
    // In the last row the 27 is never written, because with_version is false: an archive without
    // the entry is refused even though its format is right.
    const struct {
        const char* name;
        std::int32_t version, format;
        bool with_version, kept;
    } cases[] = {
        {"27 and 1", 27, 1, true, true},
        {"27 and 2", 27, 2, true, false},
        {"26 and 1", 26, 1, true, false},
        {"no version", 27, 1, false, false},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / (std::string(c.name) + ".qbd")).string();
        qutl::Archive made;
        made.init();
        ASSERT_TRUE(made.create(path.c_str()));
        if (c.with_version) made.add_entry("version", &c.version, 4);
        made.add_entry("format", &c.format, 4);
        // Four zero bytes are an empty material list, the same bytes that "[]" converts to. The
        // size has to be given because the literal begins with a zero.
        made.add_entry("materials", "\0\0\0\0", 4);
        made.close();
        made.destroy();

        g_materials_read = 0;
        qutl::Archive a;
        a.init();
        EXPECT_EQ(qcls::mechlib_archive_open(a, path.c_str()), c.kept) << c.name;
        EXPECT_EQ(a.file != nullptr, c.kept) << c.name;  // a refused one is closed again
        // The materials may be read only once version and format have been accepted, so a refused
        // archive must leave the count at zero.
        EXPECT_EQ(g_materials_read, c.kept ? 1 : 0) << c.name;
        a.close();
        a.destroy();
    }
    qutl::Archive missing;
    missing.init();
    EXPECT_FALSE(qcls::mechlib_archive_open(missing, (dir / "none.qbd").string().c_str()));
    missing.destroy();
    // The services stay set between tests, so they are emptied here to keep count_materials out of
    // later ones.
    qcls::set_mechlib_services({});
}

TEST(MechlibArchive, EdgeMapsChildrenBeforeTheirParent) {
    qcls::MechlibServices services;
    services.mesh_edge_map = &note_edge_map;
    qcls::set_mechlib_services(services);
    qmod::Model m_root{}, m_a{}, m_b1{};
    qcls::Node root{}, a{}, b{}, b1{};
    // The nodes hold only pointers to these arrays, so the arrays must stay in scope for as long
    // as the tree is walked.
    qcls::Node* b_children[] = {&b1};
    qcls::Node* root_children[] = {&a, &b};
    root.children = root_children;
    root.child_count = 2;
    b.children = b_children;
    b.child_count = 1;
    root.model = &m_root;
    a.model = &m_a;
    b1.model = &m_b1;  // b has none
    g_edge_maps.clear();
    qcls::mechlib_edge_maps(&root);
    // Children go in list order, each with its own subtree first: a, then b1 below b, then the
    // root. b has no model and is skipped, but its child is still visited.
    EXPECT_EQ(g_edge_maps, (std::vector<const qmod::Model*>{&m_a, &m_b1, &m_root}));
    g_edge_maps.clear();
    // A null root and a node with neither model nor children must both pass without a call.
    qcls::mechlib_edge_maps(nullptr);
    qcls::Node bare{};
    qcls::mechlib_edge_maps(&bare);
    EXPECT_TRUE(g_edge_maps.empty());
    qcls::set_mechlib_services({});
}

}  // namespace
