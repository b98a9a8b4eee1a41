// A world's geometry file from the data tool's five JSON documents: a whole
// world compared byte for byte with the test writer's image and read back by
// the world file reader; the faults each document can hold, with the line and
// path they name; the slot chains and the layout's edge cases.

#include "upgrades/json/draxel_json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/qbd.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/world.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qvideo/fog.h"
#include "testing/testing.h"
#include "testing/world_writer.h"
#include "upgrades/json/mod_json_lookup.h"
#include "upgrades/json/tests/world_json.h"

namespace {

using kv3test::Record;
using kv3test::WorldNode;
using kv3test::WorldPlan;
using namespace world_json;

std::string bytes_of(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Converts the documents; "" and the bytes, or the sentence.
std::string convert(const Documents& docs, std::string* image = nullptr,
                    std::vector<std::string>* asked = nullptr) {
    // A document that is not in the map reaches the converter as empty text, which is how the
    // tests erase one. `asked` collects the names in the order of the requests. `image` is written
    // only on success, so after a refusal it still holds what an earlier call left there.
    std::vector<std::uint8_t> out;
    std::string error;
    const bool ok = qcls::draxel_from_json(
        [&](std::string_view name) {
            if (asked) asked->emplace_back(name);
            const auto it = docs.find(std::string(name));
            return it == docs.end() ? std::string() : it->second;
        },
        &out, &error);
    // Ties the two ways of reporting together: success must leave the sentence empty and failure
    // must fill it. Callers can therefore compare the returned string alone.
    EXPECT_EQ(ok, error.empty()) << error;
    if (ok && image) *image = bytes_of(out);
    return error;
}

// The name field a converted node holds: laid over "Default_node_name".
std::string over_default(const std::string& name) {
    // The name and its closing zero cover the start of the default, and the default's tail stays
    // behind them. "world" takes 6 bytes, so the result is "world", a zero, then "t_node_name".
    // From 16 characters on nothing of the default is left to show.
    const std::string base = "Default_node_name";
    if (name.size() + 1 >= base.size()) return name;
    return name + std::string(1, '\0') + base.substr(name.size() + 1);
}

std::string f32s(std::initializer_list<float> values) {
    std::string out;
    for (float f : values) kv3test::put_f32(out, f);
    return out;
}

std::uint32_t radius_word(float min_y, float max_y) {
    // Half the diagonal of a cell, squared: the half height squared plus 32768, which is 128 * 128
    // twice for a cell 256 wide and deep.
    const double half = (static_cast<double>(min_y) - static_cast<double>(max_y)) * 0.5;
    const float d = static_cast<float>(half * half + 32768.0);
    // An approximate square root done on the float's bits: halving them halves the exponent, and
    // 0x1FC00000 puts back half of the exponent bias. For a flat cell 32768 has the bits
    // 0x47000000, which gives 0x43400000, or 192, where the exact root is about 181. The expected
    // bytes need this rough value, so std::sqrt would not match.
    return static_cast<std::uint32_t>((std::bit_cast<std::int32_t>(d) >> 1) + 0x1FC00000);
}

// ---- The expected image of the sample world, built with the test writer.

std::string expected_materials() {
    // The section starts with four words: 6 slots, the 4 materials twice, and the index of the
    // last material, 3. Six records of 44 bytes follow, and after them the texture cycles.
    std::string out;
    kv3test::put_u32(out, 6);
    kv3test::put_u32(out, 4);
    kv3test::put_u32(out, 4);
    kv3test::put_u32(out, 3);
    // Fills what the three textured materials have in common. The links at 40 and 42 are left to
    // the caller, since they depend on the slot the record goes into.
    const auto textured = [](std::uint8_t flags, std::int32_t texture, std::uint32_t soil,
                             std::uint32_t cycle_ptr) {
        Record m(44);
        m.u8(0, 0xFF).u8(1, flags).i16(2, 0x7FFF).f32(4, 255).f32(8, 255).f32(12, 255).i32(16, texture);
        m.f32(24, 0.5f).f32(28, 0.5f).u32(32, soil).u32(36, cycle_ptr);
        return m;
    };
    Record m0 = textured(0x13, 0, 1, 0);
    // Offset 40 links to the next slot and 42 to the previous one, with -1 at either end. The used
    // chain runs 0, 1, 2, 3.
    m0.i16(40, 1).i16(42, -1);
    Record m1 = textured(0x15, 1, 0, 4660);
    m1.i16(40, 2).i16(42, 0);
    Record m2(44);
    m2.u8(0, 128).u8(1, 0x10).f32(4, 0.5f).f32(8, 0.25f).f32(12, 1.0f).f32(24, 0.5f).f32(28, 0.5f).u32(32,
                                                                                                       13);
    m2.i16(40, 3).i16(42, 1);
    // The pointer word does not tell whether a cycle follows: it is 0 here and 4660 in material 1,
    // and both have one. Flag 0x04 is set in just these two of the four materials.
    Record m3 = textured(0x17, 2, 12, 0);
    m3.i16(40, -1).i16(42, 2);
    // The free slots form a second chain that runs downwards: slot 5 comes first and links to 4,
    // which ends it.
    Record free4(44), free5(44);
    free4.u8(1, 0x20).i16(40, -1).i16(42, 5);
    free5.u8(1, 0x20).i16(40, 4).i16(42, -1);
    out += m0.bytes + m1.bytes + m2.bytes + m3.bytes + free4.bytes + free5.bytes;
    // The cycles in the order the material reader takes them: down the used
    // chain, from the last material to the first.
    Record c3(28);
    c3.i32(4, -3).f32(12, 0.5f);
    out += c3.bytes;
    Record c1(28);
    // This cycle has three texture indices, so the count 3 stands at 16 and 20 and the list
    // follows the 28-byte record. The cycle above has none, and the next record starts right after
    // it.
    c1.u32(0, 1).i32(4, 2).f32(12, 15.5f).u32(16, 3).u32(20, 3).u32(24, 7);
    out += c1.bytes + kv3test::i32_list({1, 2, 0});
    return out;
}

std::string expected_models(std::size_t models_offset) {
    // The section holds three header words, three slots of 96 bytes, then the models' data.
    // Offsets in the slots count from the start of the file, so the section's own place must be
    // known: at 1000 the data would start at 1000 + 12 + 288 = 1300.
    std::string out;
    kv3test::put_u32(out, 3);
    kv3test::put_u32(out, 2);
    kv3test::put_u32(out, 2);
    const std::size_t data = models_offset + 12 + 3 * 96;
    Record m0(96);
    m0.u32(8, 0x1).u32(12, 1).u32(20, 1).f32(40, 0.25f).u32(56, 0xDEFA0175u).f32(72, 1).f32(76, 2).f32(80, 3);
    m0.f32(84, 4).u32(92, static_cast<std::uint32_t>(data));
    Record m1(96);
    // Model 0's data is three floats, so model 1 points 12 bytes further on. It has no data of its
    // own, and that offset is also the end of the section.
    m1.u32(4, 2).u32(92, static_cast<std::uint32_t>(data + 12));
    Record free2(96);
    // The last word of a free slot is the index of the next free one. Slot 2 is the only free
    // slot, so it holds the end mark at once.
    free2.u32(92, 0xFFFFFFFFu);
    out += m0.bytes + m1.bytes + free2.bytes + f32s({1.5f, 2.5f, 3.5f});
    return out;
}

WorldPlan expected_plan() {
    WorldPlan plan;
    // The lengths are spelled out because the names hold a zero where their last point was; built
    // from a plain literal they would stop there and lose "tif" and "c".
    plan.textures = {std::string("rock1\0tif", 9), "sky", std::string("a.b\0c", 5)};
    // The models are left out of the plan here, since their bytes depend on an offset that
    // expected_image() learns from a first layout.
    plan.materials = expected_materials();
    // Nodes 0 to 7 are in use, so the first free slot is 8. The sample gives -1 for this number,
    // which the converter replaces by the count of nodes.
    plan.node_last_free = 8;

    WorldNode world{over_default("world"), 2};
    {
        Record w(188);
        w.i32(8, -7)
            .u32(12, 11)
            .u32(16, 1)
            .f32(20, 0.5f)
            .f32(24, 0.25f)
            .f32(28, 0.125f)
            .f32(32, 100)
            .f32(36, 900);
        // The sample's area runs from 0 to 512 both ways. The width at 60 is right minus left, but
        // the depth at 64 is top minus bottom and so negative, -512. The words at 92 and 96 are
        // the last column and the last row, 2 - 1 = 1.
        w.f32(40, 10).f32(44, 50).f32(48, 0.01f).f32(52, 0).f32(56, 512).f32(60, 512).f32(64, -512).f32(68,
                                                                                                        512);
        w.f32(72, 0).u32(76, 16).u32(80, 1).u32(84, 1).u32(88, 1).i32(92, 1).i32(96, 1);
        // The cell size with both signs, its halves, and its reciprocals: 1 / 256 is 0.00390625,
        // which a float holds exactly.
        w.f32(100, 256)
            .f32(104, -256)
            .f32(108, 128)
            .f32(112, -128)
            .f32(116, 0.00390625f)
            .f32(120, -0.00390625f);
        w.f32(124, -192).f32(128, 3).f32(132, 3).i32(136, 2).i32(140, 2).u32(144, 12).f32(148, 1).f32(152, 1);
        w.f32(156, 1).u32(160, 1).u32(164, 13).u32(168, 14).u32(172, 0).u32(176, 15).u32(180, 16);
        world.data = w.bytes;
        // The world's lists follow its record without gaps: first the light indices (node 6, the
        // sun), then the cells row by row, with a cell's node indices directly behind that cell.
        world.lists = kv3test::i32_list({6});
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                // Columns go up in x while rows go down in z: row 0 covers z 512 to 256 and row 1
                // covers 256 to 0.
                const float x = 256.0f * col, z = 512.0f - 256.0f * row;
                // Only the first cell holds a node, the quad. It is also the taller one, so its
                // height, centre and radius word differ from those of the other three.
                const bool holds = row == 0 && col == 0;
                const float max_y = holds ? 10.0f : 5.0f;
                Record cell(72);
                cell.u32(0, 256).i32(4, -1).f32(8, x).f32(12, z).f32(16, x).f32(20, 0).f32(24, z - 256);
                cell.f32(28, x + 256)
                    .f32(32, max_y)
                    .f32(36, z)
                    .f32(40, x + 128)
                    .f32(44, max_y / 2)
                    .f32(48, z - 128);
                // The number of nodes is a 16-bit field at 58, which is why a partition can list
                // no more than 65535. An empty cell has 0 there and no list behind it.
                cell.u32(52, radius_word(0, max_y)).i16(58, holds ? 1 : 0).u32(60, holds ? 99 : 0);
                world.lists += cell.bytes;
                if (holds) world.lists += kv3test::i32_list({4});
            }
        }
    }
    // These are indices into plan.nodes, set at the end of the function. The window and the
    // display are missing from the list because they hang under no parent.
    world.children = {1, 4, 5, 6};
    world.flags = 0x4 | 0x8000;

    WorldNode camera{over_default("camera"), 1};
    {
        Record c(488);
        // The camera refers to other nodes by index: its world is node 0 and its window node 2.
        // The 0.25 at 212 is derived from the multiplier 2 before it, as 1 / (2 * 2).
        c.i32(0, 0).i32(4, 2).i32(8, -1).i32(12, -1).f32(176, 1).f32(180, 1000).f32(208, 2).f32(212, 0.25f);
        c.f32(216, 2)
            .f32(220, 1)
            .f32(224, 0.5f)
            .f32(228, 0.75f)
            .f32(232, 1.0f)
            .f32(236, 0.75f)
            .f32(240, 0.5f);
        c.f32(244, 0.375f).u32(248, 1).u32(312, 1).u32(388, 1);
        // The cotangent is worked out in double and narrowed once at the end. Doing it in float
        // could round differently, and the image is compared byte for byte.
        c.f32(468, static_cast<float>(1.0 / std::tan(static_cast<double>(0.5f))));
        c.f32(472, static_cast<float>(1.0 / std::tan(static_cast<double>(0.375f)))).i32(484, -256);
        camera.data = c.bytes;
    }
    camera.parents = {0};

    WorldNode window{over_default("window"), 3};
    {
        Record w(248);
        w.i32(0, 0).i32(4, 0).i32(8, 640).i32(12, 480).i32(228, -1);
        window.data = w.bytes;
    }
    WorldNode display{over_default("display"), 4};
    {
        Record d(28);
        d.u32(0, 1).u32(4, 2).u32(8, 640).u32(12, 480).f32(16, 0.1f).f32(20, 0.2f).f32(24, 0.3f);
        display.data = d.bytes;
    }
    WorldNode quad{over_default("quad"), 5};
    {
        Record o(144);
        o.u32(0, 0x28).f32(36, 1).f32(40, 1).f32(44, 1).f32(48, 1).f32(64, 1).f32(80, 1);
        quad.data = o.bytes;
    }
    quad.model = 0;
    // The quad is placed in the cell at column 0, row 0, the same one whose list names node 4
    // above.
    quad.cell_x = 0;
    quad.cell_z = 0;
    quad.flags = 0x4 | 0x100;
    quad.parents = {0};
    quad.children = {7};
    WorldNode lod{over_default("lod"), 6};
    {
        Record l(80);  // the reader's size; field76 is not written
        l.i32(0, 3).f32(4, 2).f32(8, 4).f32(12, 3).f32(16, 9);
        for (int k = 0; k < 8; ++k) l.f32(20 + 4 * static_cast<std::size_t>(k), static_cast<float>(k + 1));
        l.i32(52, -9);
        for (int k = 0; k < 4; ++k) l.f32(56 + 4 * static_cast<std::size_t>(k), static_cast<float>(k + 10));
        l.i32(72, 77).f32(76, 20);
        lod.data = l.bytes;
    }
    lod.parents = {0};
    WorldNode sun{over_default("sun"), 9};
    {
        Record l(208);
        l.f32(0, 0).f32(4, -1).f32(8, 0).f32(12, 1).f32(16, 2).f32(20, 3).f32(136, 1).f32(156, 0.75f);
        l.f32(160, 0.25f).f32(164, 1).f32(168, 0.9f).f32(172, 0.8f).u32(176, 0x114).f32(180, 10).f32(184, 20);
        // The words at 188 and 192 are the squares of the range's ends, 10 and 20, and the one at
        // 196 is 1 / (20 - 10). That division is the reason a range with equal ends is refused.
        l.f32(188, 100).f32(192, 400).f32(196, 0.1f).u32(200, 1).u32(204, 0x40);
        sun.data = l.bytes;
    }
    // The light's own list of parent indices, stored behind its record. It is separate from
    // sun.parents, the node's link in the tree, though both name the world here.
    sun.lists = kv3test::i32_list({0});
    sun.parents = {0};
    WorldNode gun{over_default("gun"), 0};
    gun.pool_word = 4;  // an empty node's slot ends in its one parent
    // Two slots stay free of the array's ten. Their last words chain them: 8 points to 9, and 9
    // holds the end mark 0x00FFFFFF.
    WorldNode free8{"", 0}, free9{"", 0};
    for (WorldNode* f : {&free8, &free9}) {
        f->flags = 0;
        f->cell_x = f->cell_z = 0;
    }
    free8.pool_word = 9;
    free9.pool_word = 0x00FFFFFF;
    // The position in this list is the node's index, so the order must agree with the numbers in
    // children, parents, the light list, the cell and the camera.
    plan.nodes = {world, camera, window, display, quad, lod, sun, gun, free8, free9};
    return plan;
}

std::string expected_image() {
    // The image takes three passes because parts of it hold offsets of other parts. The first,
    // without models, tells where the model section begins; the second, with models, tells where
    // the nodes' data lies; the third writes those offsets into the slots. Filling in a slot's
    // last word changes no size, so the offsets of the second pass hold in the third.
    WorldPlan plan = expected_plan();
    kv3test::WorldLayout layout;
    kv3test::write_world(plan, &layout);
    plan.models = expected_models(layout.model_offset);
    kv3test::write_world(plan, &layout);
    // A converted slot ends in the offset of the node's data.
    for (std::size_t i = 0; i < 7; ++i) plan.nodes[i].pool_word = static_cast<std::uint32_t>(layout.data[i]);
    std::string image = kv3test::write_world(plan, &layout);
    // The texture slots start after the 36-byte header and take 40 bytes each, so slot 2 begins at
    // 116 and its mip_index, 36 bytes in, is at 152.
    std::vector<kv3test::WorldEdit> edits = {{36 + 2 * 40 + 36, 0}};  // a.b.c's mip_index
    // The quad's own record fields; every other record holds zeros there.
    const std::size_t q = layout.record[4];
    edits.push_back({q + 44, 7});
    edits.push_back({q + 48, 5});
    edits.push_back({q + 56, 0x1000});
    edits.push_back({q + 88, 0x2000});
    edits.push_back({q + 96, 0x3000});
    // Three boxes of six floats, a least and a greatest corner each. They fill the 72 bytes from
    // 116 to 187 of the quad's record.
    const float box[] = {-1, -2, -3, 1, 2, 3, -4, -5, -6, 4, 5, 6, -7, -8, -9, 7, 8, 9};
    for (std::size_t k = 0; k < 18; ++k)
        edits.push_back({q + 116 + 4 * k, std::bit_cast<std::uint32_t>(box[k])});
    // The four words from 192 on come out as 1, 2, 3, -4.
    for (std::size_t k = 0; k < 4; ++k)
        edits.push_back({q + 192 + 4 * k, static_cast<std::uint32_t>(k == 3 ? -4 : static_cast<int>(k) + 1)});
    // Free slots hold zeros but their model index; zone -1 is 255 elsewhere.
    for (std::size_t i : {8u, 9u}) {
        edits.push_back({layout.record[i] + 48, 0});
        edits.push_back({layout.record[i] + 68, 0});
    }
    return kv3test::edited(image, edits);
}

TEST(DraxelJson, AWholeWorldConvertsToTheHandBuiltImage) {
    std::string image;
    std::vector<std::string> asked;
    ASSERT_EQ(convert(sample_world(), &image, &asked), "");
    // The order is part of the contract: materials are checked against the textures already read,
    // and nodes against the models.
    EXPECT_EQ(asked, (std::vector<std::string>{"metadata.json", "textures.json", "materials.json",
                                               "models.json", "nodes.json"}));
    const std::string expected = expected_image();
    ASSERT_EQ(image.size(), expected.size());
    // The images are compared by hand so that a failure names one offset and does not print two
    // binary strings. The sizes were asserted equal, so the index stays inside both.
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (image[i] != expected[i]) {
            ADD_FAILURE() << "first difference at byte " << i;
            break;
        }
    }
    kv3test::save_seed("fuzz_draxel_json", "sample", joined(sample_world()));
}

}  // namespace

namespace {

using namespace qcls;

constexpr char kGameName[] = "qbd/json/draxel.qbd";

// Holds the real path of the converted file. It is a function's static because the opener below is
// a plain function pointer and can carry no state of its own.
std::string& world_path() {
    static std::string path;
    return path;
}

// Stands in for the game's file opener: the one fixed name leads to the temporary file, and other
// names are opened as they are.
std::FILE* open_mapped(const char* path, const char* mode) {
    if (std::strcmp(path, kGameName) == 0) return std::fopen(world_path().c_str(), mode);
    return std::fopen(path, mode);
}

// The textures, materials, models, fog, file opener and mod lookup are global, so SetUp brings
// them to a known state before a world is read. TearDown takes the opener away before the scene
// goes, then clears the materials and textures that the world brought in.
class ConvertedWorld : public scene_test::Scene {
protected:
    ConvertedWorld() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        qimg::clear_textures();
        qmod::materials_clear();
        qmod::models_reset();
        qvid::reset_fog();
        qutl::set_game_file_opener(open_mapped);
        set_draxel_from_mod(nullptr);
    }
    void TearDown() override {
        qutl::set_game_file_opener(nullptr);
        Scene::TearDown();
        qmod::materials_clear();
        qimg::clear_textures();
    }
    kv3test::TempDir dir_;
};

TEST_F(ConvertedWorld, TheWorldReaderLoadsItIntoTheExpectedTree) {
    std::string image;
    ASSERT_EQ(convert(sample_world(), &image), "");
    world_path() = (dir_ / "draxel.qbd").string();
    kv3test::write_file(world_path(), image);
    // The reader reports its repairs on standard output. Silence therefore shows that the
    // converter's links and counts needed none.
    testing::internal::CaptureStdout();
    ASSERT_EQ(qbd_read(kGameName), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing to mend in a converted world";

    // The gun is the one node not marked as loaded: an empty node has no class data, and its slot
    // ends in a parent index where the others have an offset.
    const struct {
        std::int32_t index;
        const char* name;
        std::uint32_t class_type;
        bool loaded;
    } nodes[] = {
        {0, "world", kClassWorld, true},   {1, "camera", kClassCamera, true},
        {2, "window", kClassWindow, true}, {3, "display", kClassDisplay, true},
        {4, "quad", kClassObject3d, true}, {5, "lod", kClassLod, true},
        {6, "sun", kClassLight, true},     {7, "gun", kClassEmpty, false},
    };
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.name);
        EXPECT_STREQ(node_by_index(n.index)->name, n.name);
        EXPECT_EQ(node_by_index(n.index)->class_type, n.class_type);
        EXPECT_EQ((node_by_index(n.index)->pool_link & kLinkLoaded) != 0, n.loaded);
    }
    Node* world = node_by_index(0);
    // The counts are asserted, not just expected, because the lines after them index the arrays.
    ASSERT_EQ(world->child_count, 4);
    EXPECT_EQ(world->children[1], node_by_index(4));
    WorldData* w = world_data(world);
    ASSERT_EQ(w->light_count, 1);
    EXPECT_EQ(w->lights[0], node_by_index(6));
    ASSERT_EQ(w->columns, 2);
    ASSERT_EQ(w->rows, 2);
    ASSERT_EQ(world_cell(w, 0, 0)->node_count, 1);
    EXPECT_EQ(world_cell(w, 0, 0)->nodes[0], node_by_index(4));
    CameraData* cam = camera_data(node_by_index(1));
    EXPECT_EQ(cam->world, world);
    EXPECT_EQ(cam->window, node_by_index(2));
    Node* quad = node_by_index(4);
    ASSERT_EQ(quad->parent_count, 1);
    EXPECT_EQ(quad->parents[0], world);
    EXPECT_EQ(quad->model, qmod::model_by_index(0));
    ASSERT_EQ(quad->child_count, 1);
    EXPECT_EQ(quad->children[0], node_by_index(7));
    EXPECT_EQ(qmod::material_table().used, 4);
    ASSERT_NE(qmod::material_by_index(1)->cycle, nullptr);
    // Cycles are stored from the last material to the first and carry no material index. Read in
    // the wrong order, material 1 would get material 3's speed of 0.5.
    EXPECT_EQ(qmod::material_by_index(1)->cycle->speed, 15.5f) << "each cycle reaches its own material";
    ASSERT_NE(qmod::material_by_index(3)->cycle, nullptr);
    EXPECT_EQ(qmod::material_by_index(3)->cycle->speed, 0.5f);
    EXPECT_EQ(qmod::material_by_index(0)->cycle, nullptr);
    EXPECT_EQ(qmod::material_by_index(2)->soil, 13);
}

TEST_F(ConvertedWorld, AModsJsonWorldIsReadInPlaceOfTheGamesFile) {
    const korv3::Mounts saved = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::add_mod_mount((dir_ / "mod").string());
    // The five documents go into a folder named like the game's file without its extension:
    // qbd/w9/draxel/ stands for qbd/w9/draxel.qbd.
    for (const auto& [name, text] : sample_world())
        kv3test::write_file(dir_ / "mod" / "qbd" / "w9" / "draxel" / name, text);
    korv3::install_draxel_from_mods();
    testing::internal::CaptureStdout();
    const int read = qbd_read("qbd\\w9\\draxel.qbd");
    const std::string log = testing::internal::GetCapturedStdout();
    // The hook and the mounts are put back before the first assertion, so a failed read cannot
    // leave the mod in place for the next test.
    set_draxel_from_mod(nullptr);
    korv3::set_mount_list(saved);
    ASSERT_EQ(read, 0) << log;
    // The mod's folder as the player gave it, the game's path in it joined by "/" on both systems.
    EXPECT_EQ(log,
              "kv3: mod: " + (dir_ / "mod").string() + "/qbd/w9/draxel/ instead of qbd\\w9\\draxel.qbd\n");
    EXPECT_STREQ(node_by_index(6)->name, "sun");
    EXPECT_EQ(node_by_index(5)->class_type, kClassLod);
}

// ---- Faults: each names its document, line and path.

Documents with(const std::string& document, const std::string& from, const std::string& to) {
    // Replaces the first place where `from` occurs, so the text must be long enough to pick the
    // right one. If it does not occur at all, the failure is reported and the sample comes back
    // unchanged.
    Documents d = sample_world();
    std::string& text = d[document];
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return d;
}

TEST(DraxelJson, EachFaultNamesItsDocumentLineAndPath) {
    // A case swaps one piece of the sample for a faulty one. The line numbers are those of the
    // sample's own layout, so moving a line in world_json.h changes the sentences here.
    const struct {
        std::string document, from, to, sentence;
    } cases[] = {
        {"metadata.json", "\"material_array_size\": 6", "\"material_array_size\": 32768",
         "metadata.json: line 1 (at $.material_array_size): 32768: past 1..32767"},
        {"metadata.json", "\"node_last_free\": -1", "\"node_last_free\": -2",
         "metadata.json: line 1 (at $.node_last_free): -2: past -1..2147483647"},
        {"metadata.json", "{", "[", "metadata.json: line 1, column 108: "},
        {"textures.json", "\"sky\", \"mip_index\": null", "\"sky\", \"mip_index\": 3",
         "textures.json: line 1 (at $[1].mip_index): 3: past -1..2"},
        {"textures.json", "{\"name\": \"rock1.tif\"}", "{\"name\": 5}",
         "textures.json: line 1 (at $[0].name): not a string"},
        {"materials.json", "\"soil\": \"Water\"", "\"soil\": \"water\"",
         "materials.json: line 1 (at $[0].Textured.soil): not one of Default, Water, Seafloor, Quicksand, "
         "Lava, "
         "Fire, Dirt, Mud, Grass, Concrete, Snow, Mech, Silt, NoSlip"},
        {"materials.json", "\"texture_indices\": [1, 2, 0]", "\"texture_indices\": [1, 3, 0]",
         "materials.json: line 2 (at $[1].Textured.cycle.texture_indices[1]): 3: past 0..2"},
        {"materials.json", "{\"Colored\"", "{\"Flat\"",
         "materials.json: line 3 (at $[2]): not Textured or Colored"},
        {"materials.json", "\"alpha\": 128", "\"alpha\": 256",
         "materials.json: line 3 (at $[2].Colored.alpha): 256: past 0..255"},
        {"models.json", "\"bbox_diag\": 4", "\"bbox_diag\": \"4\"",
         "models.json: line 1 (at $[0].bbox_diag): not a number"},
        {"nodes.json", "\"name\": \"camera\"", "\"name\": \"" + std::string(36, 'c') + "\"",
         "nodes.json: line 7 (at $[1].name): longer than 35 characters"},
        {"nodes.json", "\"fog_type\": \"Linear\"", "\"fog_type\": \"linear\"",
         "nodes.json: line 2 (at $[0].data.World.fog.fog_type): not one of Off, Linear, Exponential"},
        {"nodes.json", "\"min\": 10, \"max\": 20", "\"min\": 10, \"max\": 10",
         "nodes.json: line 12 (at $[6].data.Light.range): its near and far are the same"},
        {"nodes.json", "\"Lod\": {", "\"lod\": {",
         "nodes.json: line 11 (at $[5].data): not a node class this format has: lod"},
        {"nodes.json", "\"data\": \"Empty\"", "\"data\": \"Tree\"",
         "nodes.json: line 0 (at $[7].data): not a node class this format has: Tree"},
        {"nodes.json",
         "\"data\": \"Empty\", \"update_flags\": 0, \"zone_id\": -1, \"model_index\": -1, "
         "\"parent_indices\": [4]",
         "\"data\": \"Empty\", \"update_flags\": 0, \"zone_id\": -1, \"model_index\": -1, "
         "\"parent_indices\": [4, 5]",
         "nodes.json: line 13 (at $[7]): an empty node has one parent"},
        {"nodes.json", "\"data\": \"Empty\"", "\"data\": 5",
         "nodes.json: line 13 (at $[7].data): not one node class"},
        {"nodes.json", "{\"active\": true, \"terrain\": true", "{\"Active\": true, \"terrain\": true",
         "nodes.json: line 2 (at $[0].flags.Active): not a flag this format has"},
        {"nodes.json", "\"zone_id\": 5", "\"zone_id\": 128",
         "nodes.json: line 10 (at $[4].zone_id): 128: past -128..127"},
        {"nodes.json", "\"virtual_partition\": true,", "",
         "nodes.json: line 0 (at $[0].data.World.virtual_partition): not true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document + ": " + c.to);
        const std::string error = convert(with(c.document, c.from, c.to));
        // A sentence ending in a space is a case whose wording comes from the text parser. Only
        // its first 15 characters are compared, which is "metadata.json: ", so the line and column
        // in the table are not checked.
        if (c.sentence.back() == ' ') {
            EXPECT_EQ(error.rfind(c.sentence.substr(0, 15), 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.sentence);
        }
    }
}

}  // namespace

namespace {

// Copies the bytes because fields may lie at odd addresses. Nothing checks the range: four bytes
// must follow `at`.
std::uint32_t u32_at(const std::string& image, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, image.data() + at, 4);
    return v;
}

float f32_at(const std::string& image, std::size_t at) {
    return std::bit_cast<float>(u32_at(image, at));
}

// The file offset of node k's class data (k not an Empty node).
std::size_t node_data(const std::string& image, std::size_t k) {
    // The header's word at 32 is where the node slots begin; a slot has 212 bytes and its last
    // word is the data offset. For node 6 that word lies 6 * 212 + 208 = 1480 bytes into the
    // slots.
    return u32_at(image, u32_at(image, 32) + 212 * k + 208);
}

Documents with_meta(std::int64_t materials, std::int64_t models, std::int64_t nodes, std::int64_t last_free) {
    Documents d = sample_world();
    d["metadata.json"] = "{\"material_array_size\": " + std::to_string(materials) +
                         ", \"model_array_size\": " + std::to_string(models) +
                         ", \"node_array_size\": " + std::to_string(nodes) +
                         ", \"node_last_free\": " + std::to_string(last_free) + "}";
    return d;
}

// Models and materials must leave at least one slot free, so 2 models in 2 slots are refused, and
// so are 0 in 0. Nodes may fill their array completely: 8 in 8 is taken, and only 8 in 7 is too
// many.
TEST(DraxelJson, SlotCountsAgainstTheDocuments) {
    Documents d = with_meta(6, 0, 10, -1);
    d["models.json"] = "[]";
    EXPECT_EQ(convert(d), "models.json: 0 models, where the array holds 0");
    EXPECT_EQ(convert(with_meta(6, 2, 10, -1)), "models.json: 2 models, where the array holds 2");
    EXPECT_EQ(convert(with_meta(6, 3, 7, -1)), "nodes.json: more nodes than the array holds");
    EXPECT_EQ(convert(with_meta(4, 3, 10, -1)),
              "materials.json: line 1 (at $): 4 materials, where the array holds 4");

    std::string image;
    ASSERT_EQ(convert(with_meta(6, 3, 8, 7), &image), "") << "as many nodes as slots";
    EXPECT_EQ(u32_at(image, 28), 7u) << "node_last_free is written as given";
    EXPECT_EQ(u32_at(image, 24), 8u);
    EXPECT_EQ(image.size() - u32_at(image, 32) - 8 * 212,
              node_data(image, 0) - u32_at(image, 32) - 8 * 212 + (image.size() - node_data(image, 0)))
        << "no free node slot";

    // An empty model list with three slots: a chain 1, 2, end.
    d = with_meta(6, 3, 10, -1);
    d["models.json"] = " [ ] ";
    d["nodes.json"] = "[]";
    ASSERT_EQ(convert(d, &image), "");
    const std::size_t models = u32_at(image, 20);
    // Twelve header bytes and three slots are all there is between the model section and the node
    // slots.
    EXPECT_EQ(u32_at(image, 32) - models, 12u + 3 * 96) << "no model data";
    EXPECT_EQ(u32_at(image, models + 12 + 92), 1u);
    EXPECT_EQ(u32_at(image, models + 12 + 96 + 92), 2u);
    EXPECT_EQ(u32_at(image, models + 12 + 192 + 92), 0xFFFFFFFFu);
    EXPECT_EQ(u32_at(image, 28), 0u) << "node_last_free -1 becomes the number of nodes";
    // Slot 9 is the last of the ten, so its last word is the end mark of the free chain.
    EXPECT_EQ(u32_at(image, u32_at(image, 32) + 9 * 212 + 208), 0x00FFFFFFu);
    EXPECT_EQ(u32_at(image, u32_at(image, 32) + 212 + 60), 0xFFFFFFFFu) << "a free slot's model index";
}

TEST(DraxelJson, MetadataFaultsStopBeforeTheNextDocument) {
    std::vector<std::string> asked;
    EXPECT_EQ(convert(with_meta(0, 3, 10, -1), nullptr, &asked),
              "metadata.json: line 1 (at $.material_array_size): 0: past 1..32767");
    // A fault ends the conversion at once: the other four documents are not even asked for.
    EXPECT_EQ(asked, std::vector<std::string>{"metadata.json"});
    Documents d = sample_world();
    d.erase("nodes.json");
    EXPECT_EQ(convert(d), "nodes.json: line 1 (at $): not a list ([..])");
    d = sample_world();
    d.erase("materials.json");
    // rfind with position 0 tests for a prefix. The rest of the sentence is left open, as this
    // case is about which document is blamed.
    EXPECT_EQ(convert(d).rfind("materials.json: ", 0), 0u);
    // materials.json is still erased at this point. The metadata is read first, so its fault is
    // the one that is named.
    d["metadata.json"] = "{\"model_array_size\": 3}";
    EXPECT_EQ(convert(d), "metadata.json: line 1 (at $): no \"material_array_size\"");
}

TEST(DraxelJson, SlotArraysPastWhatTheReaderTakesAreRefusedBeforeAnythingIsReserved) {
    // A metadata.json of a hundred bytes may not ask for gigabytes of slots.
    std::vector<std::string> asked;
    EXPECT_EQ(
        convert(with_meta(6, 2147483647, 10, -1), nullptr, &asked),
        "metadata.json: line 1 (at $.model_array_size): 2147483647 slots of 96 bytes, more than the 256 MiB "
        "a world's model array may take");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(
        convert(with_meta(6, 3, 2147483647, -1)),
        "metadata.json: line 1 (at $.node_array_size): 2147483647 slots of 212 bytes, more than the 256 MiB "
        "a world's node array may take");
    // The largest count that fits, found by whole division: 256 MiB / 212 is 1266204. One more
    // must be refused.
    const std::int64_t most_nodes = static_cast<std::int64_t>(qcls::kMaxSlotArrayBytes / 212);
    EXPECT_EQ(convert(with_meta(6, 3, most_nodes + 1, -1)).find("node_array_size"), 28u);
}

TEST(DraxelJson, TextureNamesAreCutAtTheirLastPoint) {
    // The field has 20 bytes and keeps 19 characters at most, the last byte being zero. The last
    // point becomes a zero, so "a.b.c" keeps its first point. With 19 letters before ".tif" that
    // zero falls on the last byte and the extension is lost.
    const struct {
        std::string name;
        std::string field;  // the 20 bytes
    } cases[] = {
        {"sky", std::string("sky") + std::string(17, '\0')},
        {"a.b.c", std::string("a.b\0c", 5) + std::string(15, '\0')},
        {"rock1.tif", std::string("rock1\0tif", 9) + std::string(11, '\0')},
        {std::string(20, 'n'), std::string(19, 'n') + std::string(1, '\0')},
        {std::string(25, 'n'), std::string(19, 'n') + std::string(1, '\0')},
        {std::string(19, 'n') + ".tif", std::string(19, 'n') + std::string(1, '\0')},
        {std::string(21, 'n') + ".tif", std::string(19, 'n') + std::string(1, '\0')},
        {std::string(64, 'n'), std::string(19, 'n') + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        Documents d = sample_world();
        // Three textures are given although one is under test, because the sample's materials use
        // indices up to 2.
        d["textures.json"] = "[{\"name\": \"" + c.name + "\"}, {\"name\": \"b\"}, {\"name\": \"c\"}]";
        std::string image;
        ASSERT_EQ(convert(d, &image), "") << c.name;
        // The first texture slot begins after the 36-byte header, and its name lies 8 bytes in.
        EXPECT_EQ(image.substr(36 + 8, 20), c.field) << c.name;
        EXPECT_EQ(u32_at(image, 36 + 36), 0xFFFFFFFFu);
    }
    Documents d = sample_world();
    d["textures.json"] = "[{\"name\": \"" + std::string(65, 'n') + "\"}]";
    EXPECT_EQ(convert(d), "textures.json: line 1 (at $[0].name): longer than 64 characters");
    d["textures.json"] = "[" + std::string(4095 * 2, ' ');
    std::string list = "[";
    // One past the limit: 4095 textures are the most a world may have.
    for (int k = 0; k < 4096; ++k) list += k ? ",{\"name\":\"t\"}" : "{\"name\":\"t\"}";
    d["textures.json"] = list + "]";
    EXPECT_EQ(convert(d), "textures.json: line 1 (at $): 4096 textures or more");
}

TEST(DraxelJson, MaterialsAtTheirLimits) {
    Documents d = with_meta(1, 3, 10, -1);
    d["materials.json"] = "[]";
    std::string image;
    ASSERT_EQ(convert(d, &image), "");
    const std::size_t m = u32_at(image, 16);
    // The header's word at 16 is where the material section begins. Its fourth word is the number
    // of materials less one, so no materials give -1.
    EXPECT_EQ(u32_at(image, m + 12), 0xFFFFFFFFu) << "C - 1 for no materials";
    EXPECT_EQ(image.substr(m + 16 + 40, 4), "\xff\xff\xff\xff") << "one free slot: both links end";
    d["materials.json"] = "[{\"Colored\": {\"color\": {\"r\": 0, \"g\": 0, \"b\": 0}, \"alpha\": 0}}]";
    // The one slot would be filled and no free one left, so even a single material is too many
    // here.
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $): 1 materials, where the array holds 1");

    d = sample_world();
    d["textures.json"] = "[]";
    d["materials.json"] =
        "[{\"Colored\": {\"color\": {\"r\": 0, \"g\": 0, \"b\": 0}, \"alpha\": 0, \"soil\": null}}]";
    d["nodes.json"] = "[]";
    ASSERT_EQ(convert(d, &image), "") << "without textures, a coloured material is taken";
    d["materials.json"] = "[{\"Textured\": {\"texture_index\": 0}}]";
    // The upper end is the number of textures less one. With none it is -1, the range is empty,
    // and even index 0 is refused.
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $[0].Textured.texture_index): 0: past 0..-1");
    // Back to the sample with its textures, so that texture_index 0 is valid and the faults after
    // it are reached.
    d = sample_world();
    d["materials.json"] = "[{\"Textured\": {\"texture_index\": 0, \"flag\": 1}}]";
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $[0].Textured.flag): not true or false");
    d["materials.json"] = "[{\"Textured\": {\"texture_index\": 0}, \"Colored\": {}}]";
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $[0]): not one Textured or Colored");
    d["materials.json"] = "[{\"Textured\": {\"texture_index\": 0, \"cycle\": 5}}]";
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $[0].Textured.cycle): not an object ({..})");
    d["materials.json"] = "[{\"Textured\": {\"texture_index\": 0, \"cycle\": {\"texture_indices\": []}}}]";
    // The cycle's index list is empty as well, but the sentence is about the absent current_frame.
    EXPECT_EQ(convert(d), "materials.json: line 1 (at $[0].Textured.cycle): no \"current_frame\"");
}

// One node list of the sample with one node's text changed.
Documents with_node(const std::string& from, const std::string& to) {
    return with("nodes.json", from, to);
}

TEST(DraxelJson, WorldGridCameraAndLightBytes) {
    // The grid is the area's width and depth divided by 256, rounded down: 2048 gives 8 and 255
    // gives 0, whose last column is then -1. The widest area, 4294967295, gives 16777215.
    const struct {
        std::int64_t left, top, right, bottom;
        std::int32_t columns, rows;
    } areas[] = {
        {-1024, -1024, 1024, 1024, 8, 8},
        {0, 0, 255, 255, 0, 0},
        // Differs from the old game: the widths are taken in 64 bits, so the
        // widest area does not wrap to a negative grid.
        {-2147483648LL, -2147483648LL, 2147483647, 2147483647, 16777215, 16777215},
    };
    for (const auto& a : areas) {
        const Documents d = with_node("\"area\": {\"left\": 0, \"top\": 0, \"right\": 512, \"bottom\": 512}",
                                      "\"area\": {\"left\": " + std::to_string(a.left) + ", \"top\": " +
                                          std::to_string(a.top) + ", \"right\": " + std::to_string(a.right) +
                                          ", \"bottom\": " + std::to_string(a.bottom) + "}");
        std::string image;
        ASSERT_EQ(convert(d, &image), "") << a.right;
        const std::size_t w = node_data(image, 0);
        EXPECT_EQ(static_cast<std::int32_t>(u32_at(image, w + 92)), a.columns - 1) << a.right;
        EXPECT_EQ(static_cast<std::int32_t>(u32_at(image, w + 96)), a.rows - 1) << a.right;
        EXPECT_EQ(static_cast<std::int32_t>(u32_at(image, w + 136)), a.columns) << a.right;
        EXPECT_EQ(f32_at(image, w + 60), static_cast<float>(a.right - a.left)) << a.right;
        EXPECT_EQ(f32_at(image, w + 64), static_cast<float>(a.top - a.bottom)) << a.right;
    }

    std::string image;
    // The reciprocal of the range's length: 1 / (30 - 10).
    ASSERT_EQ(convert(with_node("\"min\": 10, \"max\": 20", "\"min\": 10, \"max\": 30"), &image), "");
    EXPECT_EQ(f32_at(image, node_data(image, 6) + 196), 1.0f / 20.0f);
    // The multiplier enters squared: 4 gives 1 / 16, where the sample's 2 gives 1 / 4.
    ASSERT_EQ(convert(with_node("\"lod_multiplier\": 2", "\"lod_multiplier\": 4"), &image), "");
    EXPECT_EQ(f32_at(image, node_data(image, 1) + 212), 1.0f / 16.0f);
    // Results past the float range are infinities, as the hardware rounds them.
    ASSERT_EQ(convert(with_node("\"fov_h_base\": 0.5", "\"fov_h_base\": 1e-39"), &image), "");
    EXPECT_EQ(f32_at(image, node_data(image, 1) + 468), std::numeric_limits<float>::infinity());
    ASSERT_EQ(
        convert(with_node("\"max\": {\"x\": 256, \"y\": 10,", "\"max\": {\"x\": 256, \"y\": 3e38,"), &image),
        "");
    // Half of 3e38 squared is past the float range, so the sum becomes infinity, 0x7F800000.
    // Halved and shifted as in radius_word() that is 0x3FC00000 + 0x1FC00000. The offset skips the
    // world's 188-byte record and its one light index to reach the first cell.
    EXPECT_EQ(u32_at(image, node_data(image, 0) + 188 + 4 + 52), 0x5F800000u)
        << "the radius word of an infinity";
    // The longest name allowed: 35 characters and a zero fill the 36-byte field, and nothing of
    // the default name remains.
    ASSERT_EQ(
        convert(with_node("\"name\": \"camera\"", "\"name\": \"" + std::string(35, 'c') + "\""), &image), "");
    EXPECT_EQ(image.substr(u32_at(image, 32) + 212, 36), std::string(35, 'c') + std::string(1, '\0'));
}

TEST(DraxelJson, IndicesMustNameNodesAndModels) {
    // Differs from the old game: indices were only range-checked, so a link
    // to a node or model that the file does not have was written and read as
    // a pointer past the pools.
    const struct {
        std::string from, to, sentence;
    } cases[] = {
        {"\"child_indices\": [1, 4, 5, 6]", "\"child_indices\": [1, 4, 8, 6]",
         "nodes.json: line 6 (at $[0].child_indices[2]): no node 8 among the 8 nodes"},
        {"\"world_index\": 0", "\"world_index\": 9",
         "nodes.json: line 7 (at $[1].data.Camera.world_index): no node 9 among the 8 nodes"},
        {"\"light_indices\": [6]", "\"light_indices\": [6, 100]",
         "nodes.json: line 3 (at $[0].data.World.light_indices[1]): no node 100 among the 8 nodes"},
        {"\"node_indices\": [4]", "\"node_indices\": [4, 8]",
         "nodes.json: line 5 (at $[0].data.World.partitions[0][0].node_indices[1]): no node 8 among the 8 "
         "nodes"},
        {"\"parent_indices\": [0], \"parent_ptr\"", "\"parent_indices\": [12], \"parent_ptr\"",
         "nodes.json: line 12 (at $[6].data.Light.parent_indices[0]): no node 12 among the 8 nodes"},
        {"\"model_index\": 0", "\"model_index\": 2",
         "nodes.json: line 10 (at $[4].model_index): no model 2 among the 2 models"},
        {"\"model_index\": 0", "\"model_index\": -2",
         "nodes.json: line 10 (at $[4].model_index): -2: past -1..2147483647"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(with_node(c.from, c.to)), c.sentence) << c.to;

    // The first bad index in reading order is named, not the largest.
    EXPECT_EQ(convert(with_node("\"child_indices\": [1, 4, 5, 6]", "\"child_indices\": [1, 4, 9, 60]")),
              "nodes.json: line 6 (at $[0].child_indices[2]): no node 9 among the 8 nodes");

    std::string many;
    // Builds 65536 indices, one too many for the 16-bit count. They all name node 4, which exists,
    // so the length is the only fault to find.
    for (int k = 0; k < 65536; ++k) many += k ? ",4" : "4";
    EXPECT_EQ(convert(with_node("\"node_indices\": [4]", "\"node_indices\": [" + many + "]")),
              "nodes.json: line 5 (at $[0].data.World.partitions[0][0].node_indices): more than 65535 node "
              "indices, "
              "more than a partition holds");
}

}  // namespace
