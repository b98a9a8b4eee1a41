// The camera draw callbacks' cull question and the shadow list's selections:
// which records the gather keeps, how slopes turn into camera space and which
// footprints meet an area cell's box.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/pipeline.h"
#include "draxel/qvideo/surface16.h"

namespace {

class ShadowList : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        while (qmod::shadow_head() != nullptr) qmod::shadow_free(qmod::shadow_head());
        qmod::shadow_list_reset();
        qmod::draw_context() = qmod::DrawContext{};
        qmod::camera_draw_callbacks() = qmod::CameraDrawCallbacks{};
    }
    // The list from the head, each record named by its anchor x.
    static std::vector<float> walk() {
        std::vector<float> out;
        for (qmod::Shadow* s = qmod::shadow_head(); s != nullptr; s = s->next) out.push_back(s->anchor[0]);
        return out;
    }
    static std::vector<float> names(qmod::Shadow* const* list, std::int32_t count) {
        std::vector<float> out;
        for (std::int32_t i = 0; i < count; ++i) out.push_back(list[i]->anchor[0]);
        return out;
    }
    static qmod::Shadow* make(float name, std::int32_t active) {
        qmod::Shadow* s = qmod::shadow_new();
        s->anchor[0] = name;
        s->active = active;
        return s;
    }
};

std::vector<std::string> g_asked;

TEST_F(ShadowList, BeforeNodeAnswersOneWithoutATestAndTheTestsAnswerOtherwise) {
    const float centre[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(qmod::camera_before_node(centre, 4.0f), 1);
    int hook = 0;
    qmod::CameraDrawCallbacks& c = qmod::camera_draw_callbacks();
    c.hook_data = &hook;
    for (int answer : {0, 7}) {
        SCOPED_TRACE(answer);
        hook = answer;
        g_asked.clear();
        c.cull_test = [](void* data, float x, float y, float z, float r) {
            g_asked.push_back(std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " " +
                              std::to_string(r));
            return *static_cast<int*>(data);
        };
        EXPECT_EQ(qmod::camera_before_node(centre, 4.0f), answer);
        EXPECT_EQ(g_asked, (std::vector<std::string>{"1.000000 2.000000 3.000000 4.000000"}));
    }
}

TEST_F(ShadowList, NewRecordsFollowTheHeadAndFreeingRelinks) {
    qmod::Shadow* a = make(1, 0);
    EXPECT_EQ(qmod::shadow_head(), a);
    qmod::Shadow* b = make(2, 0);
    make(3, 0);
    EXPECT_EQ(walk(), (std::vector<float>{1, 3, 2}));
    EXPECT_EQ(b->previous->anchor[0], 3.0f);
    qmod::shadow_free(a);  // the head moves on
    EXPECT_EQ(walk(), (std::vector<float>{3, 2}));
    EXPECT_EQ(qmod::shadow_head()->previous, nullptr);
    qmod::shadow_free(b);  // the last one
    EXPECT_EQ(walk(), (std::vector<float>{3}));
    EXPECT_EQ(qmod::shadow_head()->next, nullptr);
}

// A freed record leaves the gathered lists and the selection, the others kept
// in order: a screen drawn after the mission's records went (the mech lab)
// must not meet it through the last frame's selection.
TEST_F(ShadowList, AFreedRecordLeavesTheGatheredListsAndTheSelection) {
    qmod::Shadow* a = make(1, 1);
    qmod::Shadow* b = make(2, 1);
    make(3, 1);
    qmod::ShadowList& l = qmod::shadow_list();
    qmod::shadow_gather(nullptr);
    ASSERT_EQ(names(l.active, l.active_count), (std::vector<float>{1, 3, 2}));
    l.window[0] = b;
    l.window[1] = a;
    l.window_count = 2;
    qmod::shadow_select_all();
    qmod::shadow_free(b);
    EXPECT_EQ(names(l.active, l.active_count), (std::vector<float>{1, 3}));
    EXPECT_EQ(l.active[2], nullptr);
    EXPECT_EQ(l.selection_count, 2);
    EXPECT_EQ(names(l.window, l.window_count), (std::vector<float>{1}));
    qmod::shadow_select_window();
    qmod::shadow_free(a);
    EXPECT_EQ(l.window_count, 0);
    EXPECT_EQ(l.selection_count, 0);
    EXPECT_EQ(names(l.active, l.active_count), (std::vector<float>{3}));
}

TEST_F(ShadowList, GatherKeepsTheActiveRecordsInListOrderAtMostTwoHundred) {
    // Head 0, then the rest in reverse order of making.
    for (int i = 0; i < 240; ++i) make(static_cast<float>(i), i % 7 == 3 ? 0 : 1);  // 205 active
    qmod::ShadowList& l = qmod::shadow_list();
    l.active_count = 5;  // what an earlier frame left is emptied first
    qmod::shadow_gather(nullptr);
    ASSERT_EQ(l.active_count, qmod::kMaxSelectedShadows);
    std::vector<float> want;
    for (float name : walk()) {
        if (static_cast<int>(name) % 7 != 3 && want.size() < 200) want.push_back(name);
    }
    EXPECT_EQ(names(l.active, l.active_count), want);

    // A few: only the active ones, none inactive.
    clear();
    make(1, 1);
    make(2, 0);
    make(3, 5);
    qmod::shadow_gather(nullptr);
    EXPECT_EQ(names(l.active, l.active_count), (std::vector<float>{1, 3}));
}

TEST_F(ShadowList, SlopesTurnThroughTheCamerasRotationOnly) {
    qmod::Shadow* gathered = make(1, 1);
    gathered->slope[0] = 2.0f;
    gathered->slope[1] = 3.0f;
    qmod::Shadow* idle = make(2, 0);
    idle->slope[0] = 2.0f;
    struct Case {
        const char* name;
        qmath::Matrix43 camera;
        float want[3];
    };
    const Case cases[] = {
        {"unturned at (5, 6, 7)", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 6, 7}}}, {2, -1, -3}},
        {"a quarter turn", {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {-4, 0, 9}}}, {-3, -1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qmath::set_camera_matrix(c.camera);
        qmod::shadow_gather(nullptr);
        qmod::shadow_transform_slopes(nullptr);
        EXPECT_EQ(std::vector<float>(gathered->camera_slope, gathered->camera_slope + 3),
                  std::vector<float>(c.want, c.want + 3));
        EXPECT_EQ(std::vector<float>(idle->camera_slope, idle->camera_slope + 3),
                  std::vector<float>(3, 0.0f));
    }
}

TEST_F(ShadowList, TheWindowKeepsFootprintsThatMeetTheBoxStrictly) {
    struct Print {
        float name, min_x, min_z, max_x, max_z;
    };
    const Print prints[] = {
        {1, 2, 2, 8, 8},      // inside
        {2, -3, 2, 0, 8},     // touches the box's left side
        {3, 10, 2, 12, 8},    // touches its right side
        {4, 2, -3, 8, 0},     // touches its near side
        {5, 2, 10, 8, 12},    // touches its far side
        {6, -5, -5, 1, 1},    // overlaps a corner
        {7, -9, -9, 20, 20},  // covers it
        {8, 3, 3, 4, 4},      // inside, but not active
    };
    for (const Print& p : prints) {
        qmod::Shadow* s = make(p.name, p.name == 8 ? 0 : 1);
        s->footprint = qmod::ShadowFootprint{p.min_x, p.min_z, p.max_x, 50.0f, p.max_z};
    }
    qmod::shadow_gather(nullptr);
    const float box[6] = {0, -100, 0, 10, 100, 10};
    struct Case {
        float eye[3];
        std::vector<float> want;  // in the order of the gathered list
    };
    // The gathered order is the list's: 1, then the others from the last made.
    const Case cases[] = {
        {{0, 0, 0}, {1, 7, 6}},
        // Taken back by (4, 9, 2): the box is x -4..6, z -2..8.
        {{4, 9, 2}, {1, 7, 6, 4, 2}},
    };
    qmod::ShadowList& l = qmod::shadow_list();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eye[0]);
        for (int k = 0; k < 3; ++k) qmod::draw_context().eye_offset[k] = c.eye[k];
        qmod::shadow_filter_window(nullptr, box);
        EXPECT_EQ(names(l.window, l.window_count), c.want);
    }

    // The two selections.
    qmod::shadow_select_window();
    EXPECT_EQ(l.selection, l.window);
    EXPECT_EQ(l.selection_count, l.window_count);
    qmod::shadow_select_all();
    EXPECT_EQ(l.selection, l.active);
    EXPECT_EQ(l.selection_count, 7);
}

TEST_F(ShadowList, TheWindowHoldsAtMostTwoHundred) {
    for (int i = 0; i < 230; ++i) {
        qmod::Shadow* s = make(static_cast<float>(i), 1);
        s->footprint = qmod::ShadowFootprint{-1, -1, 1, 0, 1};
    }
    qmod::shadow_gather(nullptr);
    const float box[6] = {-5, 0, -5, 5, 0, 5};
    qmod::shadow_filter_window(nullptr, box);
    qmod::ShadowList& l = qmod::shadow_list();
    EXPECT_EQ(l.window_count, qmod::kMaxSelectedShadows);
    EXPECT_EQ(names(l.window, l.window_count), names(l.active, l.active_count));
}

}  // namespace

namespace {

TEST(ShadowImage, ThePaletteOfTheDarkestAndTheLightestShadow) {
    struct Case {
        std::int32_t z;
        std::vector<int> grey;
    };
    for (const Case& k : {Case{31, {255, 231, 207, 175, 151, 119, 95, 63, 39, 7}},
                          Case{0, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}}}) {
        std::uint8_t out[10];
        qmod::shadow_palette_bytes(k.z, out);
        EXPECT_EQ(std::vector<int>(out, out + 10), k.grey) << k.z;
    }
}

// Coverage bits in, grey levels (through the 5-6-5 white and black) out.
std::vector<std::uint16_t> finish(std::int32_t w, std::int32_t h, const std::vector<std::uint16_t>& bits) {
    qmod::Shadow s;
    qmod::shadow_set_size(&s, w, h);
    s.pixels = bits;
    s.image->pixels = reinterpret_cast<std::uint8_t*>(s.pixels.data());
    qmod::shadow_finish_image(&s);
    std::vector<std::uint16_t> out = s.pixels;
    delete s.image;
    return out;
}

TEST(ShadowImage, SofteningNeedsThreeByThreeAndAFullBlockGivesTheDarkestLevel) {
    std::uint8_t grey[10];
    qmod::shadow_palette_bytes(31, grey);
    auto level = [&](int k) { return qvid::pack_rgb16(grey[k], grey[k], grey[k]); };
    // 2 x 2 fully covered: not softened, every pixel level 0.
    for (std::uint16_t p : finish(2, 2, {1, 1, 1, 1})) EXPECT_EQ(p, level(0));
    // 3 x 3 fully covered: the centre counts nine, the border stays raw.
    const auto out = finish(3, 3, std::vector<std::uint16_t>(9, 1));
    EXPECT_EQ(out[4], level(9));
    EXPECT_EQ(out[0], level(0));
    // One covered pixel in a 4 x 4: its neighbours count one, it counts one.
    std::vector<std::uint16_t> bits(16, 0);
    bits[5] = 1;
    const auto one = finish(4, 4, bits);
    EXPECT_EQ(one[5], level(1));
    EXPECT_EQ(one[6], level(1));
    EXPECT_EQ(one[10], level(1));
}

// The softening as the old routine words it: in place, row by row and left to
// right, each interior pixel's 3 x 3 coverage read from the lowest bits of the
// pixels as they stand (the ones above and to the left already rewritten),
// then every pixel mapped to its level.
std::vector<std::uint16_t> finish_in_place(std::int32_t w, std::int32_t h, std::vector<std::uint16_t> px) {
    std::uint8_t grey[10];
    qmod::shadow_palette_bytes(31, grey);
    if (w >= 3 && h >= 3) {
        for (std::int32_t y = 1; y < h - 1; ++y) {
            for (std::int32_t x = 1; x < w - 1; ++x) {
                std::int32_t bits = 0;
                for (std::int32_t dy = -1; dy <= 1; ++dy)
                    for (std::int32_t dx = -1; dx <= 1; ++dx) bits += px[(y + dy) * w + x + dx] & 1;
                px[y * w + x] = static_cast<std::uint16_t>(2 * bits + px[y * w + x]);
            }
        }
    }
    for (std::uint16_t& p : px) {
        const int k = std::min(p >> 1, 9);
        p = qvid::pack_rgb16(grey[k], grey[k], grey[k]);
    }
    return px;
}

TEST(ShadowImage, EveryPixelAsTheInPlaceSofteningGivesIt) {
    // Sizes at and around the 3 x 3 bound, thin strips, and pixels holding
    // more than a coverage bit (2, 3, and values that wrap past 16 bits).
    struct Size {
        std::int32_t w, h;
    };
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{2, 5}, Size{3, 3}, Size{4, 4}, Size{3, 17},
                            Size{17, 3}, Size{31, 9}, Size{64, 64}, Size{128, 40}}) {
        for (const std::uint32_t kinds : {2u, 4u, 0u}) {
            std::vector<std::uint16_t> bits(static_cast<std::size_t>(size.w * size.h));
            for (std::uint16_t& b : bits) {
                const std::uint32_t r = next();
                b = kinds == 0 ? static_cast<std::uint16_t>((r & 7) == 0 ? 0xFFFFu - (r >> 3 & 3) : r & 1)
                               : static_cast<std::uint16_t>(r % kinds);
            }
            EXPECT_EQ(finish(size.w, size.h, bits), finish_in_place(size.w, size.h, bits))
                << size.w << " x " << size.h << ", kinds " << kinds;
        }
    }
}

class ShadowCast : public ::testing::Test {
protected:
    void SetUp() override {
        qmod::shadow_list_reset();
        qmath::set_camera_matrix(qmath::Matrix43{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}}});
        qmod::draw_context() = qmod::DrawContext{};
        qmod::draw_context().positions = points_;
        layers_.count = 0;
        qvid::layer_record_cell() = &layers_;
    }
    void TearDown() override {
        qmod::shadow_list_reset();
        qmod::draw_context() = qmod::DrawContext{};
        qvid::reset_pipeline();
    }
    // A shadow straight down over the footprint x 0..10, z 0..10 at ground 0.
    static qmod::Shadow shadow(float min_x) {
        qmod::Shadow s;
        s.footprint = qmod::ShadowFootprint{min_x, 0, min_x + 10, 5, 10};
        s.texture_scale[0] = 0.1f;
        s.texture_scale[1] = 0.1f;
        s.camera_slope[1] = -1;  // (0, 1, 0) in camera space: y down
        s.anchor[0] = 1000;      // far from the points: only low points project
        return s;
    }
    float points_[12] = {};
    qvid::LayerRecord layers_;
};

TEST_F(ShadowCast, TheOverlapIsStrictAndTheEighthShadowIsIgnored) {
    // A ground quad x 10..20, z 0..10 (this camera's view space is the world's).
    const float quad[12] = {10, 0, 0, 20, 0, 0, 20, 0, 10, 10, 0, 10};
    std::memcpy(points_, quad, sizeof quad);
    const float normal[3] = {0, -1, 0};  // up in camera space
    std::vector<qmod::Shadow> shadows;
    shadows.push_back(shadow(0));  // touches along x = 10 only
    shadows.push_back(shadow(5));  // overlaps
    qmod::ShadowList& l = qmod::shadow_list();
    for (std::size_t i = 0; i < shadows.size(); ++i) l.active[i] = &shadows[i];
    l.active_count = static_cast<std::int32_t>(shadows.size());
    qmod::shadow_select_all();
    qmod::shadow_cast_polygon(4, normal);
    ASSERT_EQ(layers_.count, 1);
    EXPECT_FLOAT_EQ(layers_.uv[0][0][0], 0.5f);  // (10 - 5) x 0.1
    // Nine overlapping shadows: seven layers.
    shadows.assign(9, shadow(5));
    for (std::size_t i = 0; i < shadows.size(); ++i) l.active[i] = &shadows[i];
    l.active_count = 9;
    qmod::shadow_select_all();
    layers_.count = 0;
    qmod::shadow_cast_polygon(4, normal);
    EXPECT_EQ(layers_.count, 7);
}

TEST(ShadowStart, OnlyAnAcceleratedOutputCastsShadows) {
    for (std::int32_t accelerated : {0, 1}) {
        qvid::fog_state().accelerated = accelerated;
        qmod::view_params().shadow_switch = 1 - accelerated;
        qmod::shadow_start();
        EXPECT_EQ(qmod::view_params().shadow_switch, accelerated);
    }
    qvid::fog_state().accelerated = 0;
    qmod::view_params().shadow_switch = 0;
}

}  // namespace
