// The model pool: reading models with every count and index checked, the
// file check's overrun rule, validation reasons, bounds, freeing and reset.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qimage/texture_slots.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/model.h"
#include "draxel/qmodel/model_build.h"
#include "testing/qbd_writer.h"
#include "testing/testing.h"
#include "testing/world_writer.h"

namespace {

using namespace qmod;

std::FILE* stream_of(const std::string& bytes) {
    std::FILE* f = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

struct ModelBytes {
    std::int32_t points = 0, normals = 0, polygons = 0, morphs = 0;
    std::vector<std::uint32_t> poly_flags;  // one per polygon
    std::vector<std::vector<std::uint32_t>> vertex, normal;
    bool cut_lists = false;
};

// A section of one model described by m; the lists follow as counted.
std::string section_of(const ModelBytes& m) {
    std::string out;
    kv3test::put_i32(out, 1);
    kv3test::put_i32(out, 1);
    kv3test::put_i32(out, -1);
    kv3test::Record r(96);
    r.i32(16, m.polygons).i32(20, m.points).i32(24, m.normals).i32(28, m.morphs).i32(92, -1);
    out += r.bytes;
    if (m.cut_lists) return out;
    for (int i = 0; i < 3 * (m.points + m.normals + m.morphs); ++i) kv3test::put_f32(out, static_cast<float>(i % 7));
    for (int p = 0; p < m.polygons; ++p) {
        kv3test::Record poly(36);
        poly.u32(0, m.poly_flags[p]).i32(28, -1);
        out += poly.bytes;
    }
    for (int p = 0; p < m.polygons; ++p) {
        for (std::uint32_t v : m.vertex[p]) kv3test::put_u32(out, v);
        if (m.poly_flags[p] & kPolyNormals) {
            for (std::uint32_t v : m.normal[p]) kv3test::put_u32(out, v);
        }
        for (std::size_t k = 0; k < 3 * m.vertex[p].size(); ++k) kv3test::put_f32(out, 1.0f);
    }
    return out;
}

class Models : public ::testing::Test {
protected:
    void SetUp() override {
        materials_clear();
        model_table().slots.clear();
        models_reset();
    }
    std::int32_t read(const std::string& bytes) {
        std::FILE* f = stream_of(bytes);
        testing::internal::CaptureStdout();
        const std::int32_t r = models_read(f);
        out_ = testing::internal::GetCapturedStdout();
        std::fclose(f);
        return r;
    }
    std::string out_;
};

TEST_F(Models, ValidationEmptiesModelsThatNameOutsideTheirLists) {
    const std::string kPoint = "polygon names a point past its point list";
    const std::string kNormal = "polygon names a normal past its normal list";
    const struct {
        const char* name;
        ModelBytes model;
        std::string reason;  // empty: the model is kept
    } cases[] = {
        {"a good triangle", {3, 1, 1, 0, {3 | kPolyNormals}, {{0, 1, 2}}, {{0, 0, 0}}}, ""},
        {"a vertex index equal to the count", {3, 0, 1, 0, {3}, {{0, 1, 3}}, {{}}}, kPoint},
        {"a negative vertex index", {3, 0, 1, 0, {3}, {{0, 0xFFFFFFFF, 1}}, {{}}}, kPoint},
        {"normals flagged without normals, first index in range", {3, 0, 1, 0, {3 | kPolyNormals}, {{0, 1, 2}}, {{0, 0, 0}}},
         kNormal},
        {"normals flagged without normals, first index out", {3, 0, 1, 0, {3 | kPolyNormals}, {{5, 1, 2}}, {{0, 0, 0}}},
         kPoint},
        {"a normal index past the normals", {3, 1, 1, 0, {3 | kPolyNormals}, {{0, 1, 2}}, {{0, 1, 0}}}, kNormal},
        {"more morphs than points", {2, 0, 0, 3, {}, {}, {}}, "morph list is longer than its points"},
        {"over 1024 points", {1025, 0, 0, 0, {}, {}, {}},
         "point or normal list is longer than the 1024 the drawing holds"},
        {"over 1024 normals", {1, 1025, 0, 0, {}, {}, {}},
         "point or normal list is longer than the 1024 the drawing holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(section_of(c.model)), 1);
        Model* m = model_by_index(0);
        if (c.reason.empty()) {
            EXPECT_EQ(out_, "");
            EXPECT_EQ(m->polygon_count, c.model.polygons);
            EXPECT_NE(m->points, nullptr);
        } else {
            EXPECT_NE(out_.find("kv3: a model file at byte "), std::string::npos) << out_;
            EXPECT_NE(out_.find(": a model whose " + c.reason + ". The rebuild: left this model empty."),
                      std::string::npos)
                << out_;
            EXPECT_EQ(m->vertex_count + m->polygon_count + m->normal_count + m->morph_count, 0);
            EXPECT_EQ(m->points, nullptr);
        }
    }
}

// A list that the check lets pass as an overrun but that runs past the file's
// end is read as none with the counts it clears, as a refusal would clear
// them; the room it claims is not set aside, and no count is left without its
// list (a short read kept the counts and a zero-filled list of the claimed
// size, 2 MB here, which only validation emptied and only when the list was
// longer than the drawing holds).
TEST_F(Models, AListPastTheFilesEndInsideTheOverrunIsReadAsNone) {
    const struct {
        const char* name;
        ModelBytes model;
    } cases[] = {
        {"a 2 MB point list",
         [] {
             ModelBytes m;
             m.points = 2 * 1024 * 1024 / 12;
             m.cut_lists = true;
             return m;
         }()},
        {"1000 points",
         [] {
             ModelBytes m;
             m.points = 1000;
             m.cut_lists = true;
             return m;
         }()},
        {"a triangle's normals past the end",
         [] {
             ModelBytes m{3, 1000, 1, 0, {3 | kPolyNormals}, {{0, 1, 2}}, {{0, 0, 0}}};
             return m;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = section_of(c.model);
        if (!c.model.cut_lists) bytes.resize(96 + 12 + 3 * 4 * 3 + 100);  // the points and a little more
        kv3test::LargestAllocation watch;
        EXPECT_EQ(read(bytes), 1);
        EXPECT_EQ(out_, "");
        const Model* m = model_by_index(0);
        EXPECT_EQ(m->vertex_count == 0, m->points == nullptr);
        EXPECT_EQ(m->normal_count, 0);
        EXPECT_EQ(m->normals, nullptr);
        EXPECT_EQ(m->polygon_count, 0);
        if (c.model.cut_lists) {
            EXPECT_EQ(m->vertex_count, 0);
        }
        if (kv3test::LargestAllocation::watching()) {
            EXPECT_LT(watch.largest(), std::size_t{1} << 20);
        }
    }
}

#if defined(__GLIBC__)
// A stream of `bytes` whose reads stop at `readable` (a failing disc, say)
// while its end, as a seek finds it, is the whole length: the file check
// finds the lists inside the file, and their read still stops short.
struct CutStream {
    std::string bytes;
    std::size_t readable = 0;
    std::size_t at = 0;
};

std::FILE* cut_stream_of(CutStream* s) {
    cookie_io_functions_t io{};
    io.read = [](void* c, char* out, std::size_t n) -> ssize_t {
        auto* stream = static_cast<CutStream*>(c);
        const std::size_t left = stream->at < stream->readable ? stream->readable - stream->at : 0;
        const std::size_t k = std::min(n, left);
        std::memcpy(out, stream->bytes.data() + stream->at, k);
        stream->at += k;
        return static_cast<ssize_t>(k);
    };
    io.seek = [](void* c, off64_t* offset, int whence) -> int {
        auto* stream = static_cast<CutStream*>(c);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<off64_t>(stream->at)
                                                  : static_cast<off64_t>(stream->bytes.size());
        if (base + *offset < 0) return -1;
        stream->at = static_cast<std::size_t>(base + *offset);
        *offset = static_cast<off64_t>(stream->at);
        return 0;
    };
    return fopencookie(s, "rb", io);
}

// The polygons' lists of a model are read in one piece; where that read
// stops short, every list before the stop is whole, the list it stops in
// keeps what was read and zeros after it, and no list after it is read, as
// when each list was read on its own.
TEST_F(Models, AShortReadOfThePolygonListsStopsInTheListItReached) {
    // Three points and two triangles; the lists start at byte 216: the first
    // triangle's corners (12 bytes) and colours (36), then the second's.
    ModelBytes model{3, 0, 2, 0, {3, 3}, {{0, 1, 2}, {2, 1, 0}}, {{}, {}}};
    const std::string bytes = section_of(model);
    ASSERT_EQ(bytes.size(), 216u + 96u);
    const struct {
        const char* name;
        std::size_t readable;
        bool kept;                   // false: the model is emptied by validation
        std::size_t second_colours;  // colour floats of the second triangle read
        bool second_work;
    } cases[] = {
        {"the whole section", 312, true, 9, true},
        {"four bytes of the second triangle's colours", 280, true, 1, false},
        {"up to the second triangle's colours", 276, true, 0, false},
        {"inside the first triangle's corners", 220, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CutStream s{bytes, c.readable};
        std::FILE* f = cut_stream_of(&s);
        ASSERT_NE(f, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(models_read(f), 1);
        const std::string out = testing::internal::GetCapturedStdout();
        std::fclose(f);
        const Model* m = model_by_index(0);
        if (!c.kept) {
            EXPECT_NE(out.find("a model whose polygon names a point past its point list"), std::string::npos)
                << out;
            EXPECT_EQ(m->polygon_count, 0);
            continue;
        }
        EXPECT_EQ(out, "");
        ASSERT_EQ(m->polygon_count, 2);
        const Polygon& first = m->polygons[0];
        const Polygon& second = m->polygons[1];
        EXPECT_EQ(std::vector<std::uint32_t>(first.vertex_indices, first.vertex_indices + 3),
                  (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_EQ(std::vector<float>(first.colours, first.colours + 9), std::vector<float>(9, 1.0f));
        EXPECT_NE(first.work, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(second.vertex_indices, second.vertex_indices + 3),
                  (std::vector<std::uint32_t>{2, 1, 0}));
        ASSERT_NE(second.colours, nullptr);
        for (std::size_t k = 0; k < 9; ++k)
            EXPECT_EQ(second.colours[k], k < c.second_colours ? 1.0f : 0.0f) << k;
        EXPECT_EQ(second.work != nullptr, c.second_work);
    }
}
#endif

// A read model's lists lie in one block that goes with the model; polygons
// that the strip code later cuts up or replaces get lists of their own, and
// the block's lists are never freed one by one (the sanitizer build catches
// a free of a list inside the block).
TEST_F(Models, AReadModelsListsGoWithItWhenItsPolygonsAreReplaced) {
    // A strip of five corners, then a triangle.
    ModelBytes model{5, 0, 2, 0, {5 | kPolyStrip, 3}, {{0, 1, 2, 3, 4}, {4, 3, 2}}, {{}, {}}};
    ASSERT_EQ(read(section_of(model)), 1);
    Model* m = model_by_index(0);
    ASSERT_EQ(m->polygon_count, 2);
    ASSERT_NE(m->list_block, nullptr);
    // Corners (4 bytes), colours (12) and work (4) for each of eight corners.
    EXPECT_EQ(m->list_block_bytes, 160u);
    const Polygon& triangle = m->polygons[1];
    EXPECT_EQ(std::vector<std::uint32_t>(triangle.vertex_indices, triangle.vertex_indices + 3),
              (std::vector<std::uint32_t>{4, 3, 2}));
    EXPECT_EQ(std::vector<std::uint32_t>(triangle.work, triangle.work + 3), std::vector<std::uint32_t>(3, 0));

    model_expand_tri_strips(m);
    // The strip's first triangle stays in place; its other two come last.
    ASSERT_EQ(m->polygon_count, 4);
    EXPECT_EQ(std::vector<std::uint32_t>(m->polygons[0].vertex_indices, m->polygons[0].vertex_indices + 3),
              (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<std::uint32_t>(m->polygons[1].vertex_indices, m->polygons[1].vertex_indices + 3),
              (std::vector<std::uint32_t>{4, 3, 2}));
    Model* copy = model_copy(m, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->list_block, nullptr);
    EXPECT_EQ(copy->polygon_count, 4);
    EXPECT_EQ(model_free(copy), 0);
    models_reset();
    EXPECT_EQ(model_by_index(0)->list_block, nullptr);
}

TEST_F(Models, TheFileCheckRefusesPast64MiBOnceAndEveryCheckAfter) {
    std::FILE* f = stream_of(std::string(100, 'x'));
    FileCheck check;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(model_file_check(&check, f, 100, "an array"));
    EXPECT_TRUE(model_file_check(&check, f, 40u << 20, "an array"));  // overrun 40 MiB
    EXPECT_FALSE(model_file_check(&check, f, 30u << 20, "a polygon list"));  // 70 MiB in all
    EXPECT_FALSE(model_file_check(&check, f, 4, "an array"));  // silently, once failed
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "kv3: a model file at byte 0: a polygon list of 31457280 bytes, with 100 left in the file, is more than "
              "the file can hold. The rebuild: read the models before it and left this one's rest and any after it "
              "empty. The original game: allocates it and reads on past the file (can run out of memory or "
              "crash).\n");
    model_file_check_start(&check, f);
    EXPECT_TRUE(model_file_check(&check, f, 4, "an array"));
    std::fclose(f);
}

TEST_F(Models, APoolReadFromAFileKeepsRoomForRunTimeModels) {
    ModelBytes m;
    m.points = 1;
    EXPECT_EQ(read(section_of(m)), 1);
    EXPECT_EQ(model_table().slots.size(), 1u + kRunTimeModelRoom);
    for (std::int32_t i = 0; i < kRunTimeModelRoom; ++i) ASSERT_NE(model_alloc(), nullptr);
    EXPECT_EQ(model_table().free_head, -1);
}

TEST_F(Models, ResetFreeAndBounds) {
    model_table().slots.clear();
    models_reset();
    EXPECT_EQ(model_table().slots.size(), static_cast<std::size_t>(kDefaultModelPool));
    EXPECT_EQ(model_table().free_head, 0);
    EXPECT_EQ(model_table().slots[kDefaultModelPool - 1].free_link, -1);
    Model* m = model_alloc();
    EXPECT_EQ(m->flags, 0x3u);
    EXPECT_EQ(model_table().free_head, 1);
    m->parent_count = 1;
    EXPECT_EQ(model_free(m), 1);
    EXPECT_EQ(model_free(nullptr), 5);
    m->parent_count = 0;
    m->vertex_count = 2;
    m->points = new float[6]{-1, -4, 2, 3, 2, 5};
    float box[6];
    model_bounds(m, box);
    EXPECT_EQ(box[0], -1.0f);
    EXPECT_EQ(box[4], 2.0f);
    EXPECT_EQ(m->bbox_mid[1], -1.0f);
    m->model_type = kModelFacade;
    model_bounds(m, box);
    EXPECT_EQ(box[0], -5.0f);  // cylindrical: the larger of x and z
    EXPECT_EQ(box[1], -4.0f);
    EXPECT_EQ(model_field(m, 20), 2u);
    EXPECT_EQ(model_free(m), 0);
    EXPECT_EQ(model_table().free_head, 0);
    EXPECT_EQ(m->points, nullptr);
}

}  // namespace

namespace {

// A model of one textured triangle over `material`.
Model* triangle(Material* material) {
    Model* m = model_alloc();
    m->vertex_count = 3;
    m->points = new float[9]{0, 0, 0, 1, 0, 0, 0, 0, 1};
    m->polygon_count = 1;
    m->polygons = new Polygon[1]{};
    Polygon& p = m->polygons[0];
    p.flags = 3 | 0x100;
    p.vertex_indices = new std::uint32_t[3]{0, 1, 2};
    p.texcoords = new float[6]{0, 0, 1, 0, 0, 1};
    p.colours = new float[9]{};
    p.material = material;
    return m;
}

TEST_F(Models, ACopyOwnsItsListsAndSharesOrCopiesMaterials) {
    Material d{};
    material_defaults(&d);
    d.flags = kMatTextured;
    Material* still = material_create(&d);
    d.flags = kMatTextured | kMatAnimated;
    Material* moving = material_create(&d);
    Model* source = triangle(still);
    source->flags = 0xFF;
    source->parent_count = 4;

    Model* shared = model_copy(source, false, false);
    EXPECT_EQ(shared->flags, 0x1Fu);
    EXPECT_EQ(shared->parent_count, 0);
    EXPECT_NE(shared->points, source->points);
    EXPECT_EQ(shared->points[3], 1.0f);
    EXPECT_EQ(shared->polygons[0].material, still);
    EXPECT_EQ(shared->polygons[0].flags, 3u | 0x100u);
    EXPECT_NE(shared->polygons[0].texcoords, nullptr);
    EXPECT_NE(shared->polygons[0].work, nullptr);

    Model* only_animated = model_copy(source, true, true);
    EXPECT_EQ(only_animated->polygons[0].material, still);
    source->polygons[0].material = moving;
    Model* copied = model_copy(source, true, true);
    EXPECT_NE(copied->polygons[0].material, moving);
    EXPECT_EQ(material_table().used, 3);
    EXPECT_EQ(model_is_animated(copied), 1);
    EXPECT_EQ(model_is_animated(shared), 1);  // flags 0x1F hold 0x04 to 0x10
    source->parent_count = 0;
}

TEST_F(Models, CycleFramesWrapAndStopAtZero) {
    Material d{};
    material_defaults(&d);
    Model* m = triangle(material_create(&d));
    EXPECT_EQ(model_cycle_create(m, 5), 0);
    qimg::TextureSlot slots[5];
    for (auto& s : slots) EXPECT_EQ(model_cycle_add_texture(m, &s), 1);
    const struct {
        std::int32_t frame, shown;
    } cases[] = {{7, 2}, {-3, 0}, {4, 4}, {5, 0}};
    for (const auto& c : cases) {
        model_cycle_set_frame(m, c.frame);
        EXPECT_EQ(m->polygons[0].material->texture, &slots[c.shown]) << c.frame;
        EXPECT_EQ(m->polygons[0].material->cycle->position, static_cast<float>(c.shown));
    }
    model_cycle_reset(m);
    EXPECT_EQ(m->polygons[0].material->texture, &slots[0]);
    EXPECT_EQ(model_cycle_speed(m, 2.0f), 1);
    EXPECT_EQ(model_cycle_loop(nullptr, 1), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(model_cycle_create(nullptr, 2), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qModel\\gmod_const(3803): ERROR setting model cycle texture. Model 3D pointer is NULL.\n");
}

}  // namespace
