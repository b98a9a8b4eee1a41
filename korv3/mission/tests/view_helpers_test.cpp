// The screen sprite's clipping and the setting cells.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "korv3/mission/view_helpers.h"
#include "korv3/settings/named_settings.h"

namespace {

using korv3::SpriteVertex;

// The last draw call as the callbacks saw it. Each callback replaces the whole record and carries
// only the count on, one higher.
struct Drawn {
    int calls = 0;
    bool mode = false;
    std::int32_t texture = 0;
    std::int32_t b = 0;
    std::vector<SpriteVertex> vertices;
};
Drawn g_drawn;

void draw_mode(const SpriteVertex* v, std::int32_t texture, std::int32_t b, std::int32_t zero) {
    EXPECT_EQ(zero, 0);
    // The four vertices are copied, because the pointer leads into the shared buffer that the next
    // sprite overwrites.
    g_drawn = {g_drawn.calls + 1, true, texture, b, {v, v + 4}};
}
// This entry takes a zero between texture and b, where draw_mode has b straight after the texture.
// The checks on the zeros catch a mix-up of the two orders.
void draw(const SpriteVertex* v, std::int32_t texture, std::int32_t zero, std::int32_t b,
          std::int32_t zero2) {
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(zero2, 0);
    g_drawn = {g_drawn.calls + 1, false, texture, b, {v, v + 4}};
}

class ScreenSprite : public testing::Test {
protected:
    void SetUp() override {
        korv3::SpriteOutput& out = korv3::sprite_output();
        // The output is one static object shared by all tests, so a callback or switch changed by
        // one test is put back here for the next.
        out = korv3::SpriteOutput{};
        out.output_on = true;
        out.left = 0;
        out.top = 0;
        out.right = 640;
        out.bottom = 480;
        out.draw_mode = &draw_mode;
        out.draw = &draw;
        g_drawn = Drawn{};
    }
};

TEST_F(ScreenSprite, ClippingTable) {
    struct Case {
        const char* name;
        float x, y, a;
        // Left, top, right, bottom of the drawn quad and u left, u right,
        // v top, v bottom; nothing drawn when `drawn` is false.
        bool drawn;
        float l = 0, t = 0, r = 0, b = 0, ul = 0, ur = 0, vt = 0, vb = 0;
    };
    // Each ordered comparison with a NaN is false, so a plain "a < 1" check would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The edges are not treated alike: a sprite starting exactly at the right or bottom side is
    // dropped (650 - 10 = 640), while on the left and top it must end before the side (-11 + 10 =
    // -1). In the corner case the square runs from -8 to 8, so half of its 16 pixels is cut each
    // way, and u left and v top become 0.5.
    const Case cases[] = {
        {"inside", 100, 100, 10, true, 90, 90, 110, 110, 0, 1, 1, 0},
        {"half size below 1", 100, 100, 0.5f, false},
        {"half size not a number", 100, 100, nan, false},
        {"wholly left", -20, 100, 10, false},
        {"touching the right side", 650, 100, 10, false},
        {"wholly above", 100, -11, 10, false},
        {"touching the bottom", 100, 490, 10, false},
        {"half outside to the left", 0, 100, 10, true, 0, 90, 10, 110, 0.5f, 1, 1, 0},
        {"half outside to the right", 640, 100, 10, true, 630, 90, 640, 110, 0, 0.5f, 1, 0},
        {"half outside at the top", 100, 0, 10, true, 90, 0, 110, 10, 0, 1, 0.5f, 0},
        {"half outside at the bottom", 100, 480, 10, true, 90, 470, 110, 480, 0, 1, 1, 0.5f},
        {"a quarter in the corner", 0, 0, 8, true, 0, 0, 8, 8, 0.5f, 1, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_drawn = Drawn{};
        korv3::screen_sprite(c.x, c.y, 0.25f, c.a, 0x100001, 7, false);
        if (!c.drawn) {
            EXPECT_EQ(g_drawn.calls, 0);
            continue;
        }
        // An assertion that stops the test, since with no call the vertices would be empty and the
        // indexing below out of bounds.
        ASSERT_EQ(g_drawn.calls, 1);
        EXPECT_FALSE(g_drawn.mode);
        EXPECT_EQ(g_drawn.texture, 0x100001);
        EXPECT_EQ(g_drawn.b, 7);
        // Left-bottom, left-top, right-top, right-bottom.
        const float want[4][4] = {
            {c.l, c.b, c.ul, c.vb}, {c.l, c.t, c.ul, c.vt}, {c.r, c.t, c.ur, c.vt}, {c.r, c.b, c.ur, c.vb}};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const SpriteVertex& v = g_drawn.vertices[static_cast<std::size_t>(i)];
            EXPECT_FLOAT_EQ(v.x, want[i][0]);
            EXPECT_FLOAT_EQ(v.y, want[i][1]);
            EXPECT_FLOAT_EQ(v.z, 0.25f);
            EXPECT_FLOAT_EQ(v.u, want[i][2]);
            EXPECT_FLOAT_EQ(v.v, want[i][3]);
        }
    }
}

TEST_F(ScreenSprite, EntriesTextureAndOutput) {
    korv3::SpriteOutput& out = korv3::sprite_output();
    // Set before the call to show that the sprite writes position and texture coordinates but not
    // the colour.
    out.vertices[0].diffuse = 0xffeeddccu;
    korv3::screen_sprite(100, 100, 0, 10, 0x100001, 3, true);
    EXPECT_EQ(g_drawn.calls, 1);
    EXPECT_TRUE(g_drawn.mode);
    EXPECT_EQ(g_drawn.b, 3);
    // The colours are left as the buffer holds them.
    EXPECT_EQ(g_drawn.vertices[0].diffuse, 0xffeeddccu);

    korv3::screen_sprite(100, 100, 0, 10, 0, 3, true);  // no texture
    out.draw_mode = nullptr;
    korv3::screen_sprite(100, 100, 0, 10, 0x100001, 3, true);  // no entry
    // The entry is put back so that the switched-off output is the only reason left for the next
    // call to draw nothing.
    out.draw_mode = &draw_mode;
    out.output_on = false;
    korv3::screen_sprite(100, 100, 0, 10, 0x100001, 3, true);
    // Still the one call from the start: none of the three sprites above was drawn.
    EXPECT_EQ(g_drawn.calls, 1);
}

TEST(SettingCells, NamedAndFallback) {
    korv3::settings_init("a", "b", "c", nullptr, 0);
    std::int32_t hw = 0x55;
    ASSERT_NE(korv3::register_setting("GfxFlags_HW", 0, 4, 0, &hw), nullptr);

    korv3::select_graphics_flags(true);
    EXPECT_EQ(korv3::current_setting_cell(), &hw);
    // No "GfxFlags_SW": the fallback cell with -1.
    korv3::select_graphics_flags(false);
    ASSERT_NE(korv3::current_setting_cell(), &hw);
    EXPECT_EQ(*korv3::current_setting_cell(), -1);

    // The setting is registered on hw, so its own cell comes back and the 9 is not used.
    EXPECT_EQ(korv3::setting_cell("GfxFlags_HW", 9), &hw);
    std::int32_t* fallback = korv3::setting_cell(nullptr, 12);
    EXPECT_EQ(*fallback, 12);
    // Both lookups without a value share one cell, so this call also changes what the earlier
    // pointer reads, from 12 to 13.
    EXPECT_EQ(korv3::setting_cell("Unknown", 13), fallback);
    EXPECT_EQ(*fallback, 13);
    korv3::settings_shutdown();
}

}  // namespace
