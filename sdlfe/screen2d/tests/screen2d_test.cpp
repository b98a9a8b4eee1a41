/*
 * Checks how 16-bit frames and layers become 32-bit texture pixels, and which renderer calls carry
 * them to the screen. Most tests build a picture with padded rows, hand it to an SdlScreen2D that
 * sits on a RecordingRenderer, and then compare the call log, the recorded texture bytes and the
 * screen's staging buffer. The colour table tests come first, because later tests take the table
 * as the expected result. The upload tests at the end compare a screen that has seen earlier
 * frames with the result a full conversion would give, since unchanged frames and rows may be
 * skipped.
 */
#include "sdlfe/screen2d/screen2d.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "sdlfe/screen2d/tests/recording_renderer.h"

namespace {

using sdlfe::test::RecordingRenderer;
using Rgba = std::array<std::uint8_t, 4>;

// Gives the four bytes in memory order, red first and alpha last, which is how the texture reads
// them. Comparing bytes rather than shifted values keeps the expectations free of the machine's
// byte order.
Rgba bytes_of(std::uint32_t value) {
    Rgba out;
    std::memcpy(out.data(), &value, 4);
    return out;
}

// Picks one pixel out of the staging buffer, whose rows are packed without padding: with width 3,
// pixel (2, 1) starts at byte (1 * 3 + 2) * 4 = 20. The width must be that of the last upload, and
// the pixel must lie inside it.
Rgba staged(const sdlfe::SdlScreen2D& screen, std::int32_t width, std::int32_t x, std::int32_t y) {
    Rgba out;
    std::memcpy(out.data(), screen.staging().data() + (static_cast<std::size_t>(y) * width + x) * 4, 4);
    return out;
}

// A 16-bit surface whose rows carry `pad` extra pixels of rubbish after the
// picture, so that rows are found by the pitch and not by the width.
struct Surface {
    std::int32_t width;
    std::int32_t height;
    std::int32_t pad;
    std::vector<std::uint16_t> pixels;

    // Takes the picture tightly packed, w * h values row by row, and spreads it over the padded
    // rows. Everything is first filled with the rubbish value and the picture is written over it,
    // so only the padding keeps it.
    Surface(std::int32_t w, std::int32_t h, std::vector<std::uint16_t> rows, std::int32_t padding = 2,
            std::uint16_t rubbish = 0x1234)
        : width(w), height(h), pad(padding) {
        pixels.assign(static_cast<std::size_t>((w + padding) * h), rubbish);
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y * (w + padding) + x)] =
                    rows[static_cast<std::size_t>(y * w + x)];
    }
    // In bytes, not pixels: a picture 3 wide with 2 of padding has rows 5 pixels, so 10 bytes,
    // apart.
    std::int32_t pitch() const { return (width + pad) * 2; }
};

// ---- Colour tables ----

TEST(ColourTable, Examples) {
    // A value, its format and the bytes it must become. A 5-bit channel is widened by repeating
    // its top three bits below it, a 6-bit one by repeating its top two: 25 in five bits gives 200
    // + 6 = 206, and 25 in six bits gives 100 + 1 = 101.
    struct Case {
        bool is565;
        std::uint16_t value;
        Rgba want;
    };
    const Case cases[] = {
        {true, 0xF800, {0xFF, 0x00, 0x00, 0xFF}},
        {true, 0x07E0, {0x00, 0xFF, 0x00, 0xFF}},
        {true, 0x001F, {0x00, 0x00, 0xFF, 0xFF}},
        {true, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {true, 0x0000, {0x00, 0x00, 0x00, 0xFF}},
        // r 1, g 1, b 1: the top bits repeated below are 0.
        {true, 0x0821, {0x08, 0x04, 0x08, 0xFF}},
        // r 16, g 32, b 16: the top bit repeats into the low bits.
        {true, 0x8410, {0x84, 0x82, 0x84, 0xFF}},
        // r 25, g 25, b 6.
        {true, static_cast<std::uint16_t>(25 << 11 | 25 << 5 | 6), {206, 101, 49, 0xFF}},
        {false, 0x7C00, {0xFF, 0x00, 0x00, 0xFF}},
        {false, 0x03E0, {0x00, 0xFF, 0x00, 0xFF}},
        {false, 0x001F, {0x00, 0x00, 0xFF, 0xFF}},
        {false, 0x8000, {0x00, 0x00, 0x00, 0xFF}},
        {false, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
        {false, 0x4210, {0x84, 0x84, 0x84, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_of(sdlfe::colour_table(c.is565)[c.value]), c.want)
            << (c.is565 ? "565 " : "555 ") << std::hex << c.value;
    }
}

// The pointer comparisons show that repeated calls give the same table and that the two formats
// have separate ones. The loop then covers all 65536 entries, so a 16-bit pixel can index either
// table without a range check.
TEST(ColourTable, BuiltOnceAlphaAlwaysFullAnd555IgnoresBit15) {
    const std::uint32_t* t565 = sdlfe::colour_table(true);
    const std::uint32_t* t555 = sdlfe::colour_table(false);
    EXPECT_EQ(t565, sdlfe::colour_table(true));
    EXPECT_EQ(t555, sdlfe::colour_table(false));
    EXPECT_NE(t565, t555);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        ASSERT_EQ(bytes_of(t565[i])[3], 0xFF) << i;
        ASSERT_EQ(bytes_of(t555[i])[3], 0xFF) << i;
        // Only the lower half needs visiting, as each entry is compared with its partner that has
        // bit 15 set: 0x0000 with 0x8000, up to 0x7FFF with 0xFFFF.
        if (i < 0x8000) {
            ASSERT_EQ(t555[i], t555[i | 0x8000]) << i;
        }
    }
    // In 5-6-5 the top bit is red's.
    EXPECT_NE(t565[0x0000], t565[0x8000]);
}

// Each channel becomes (channel * alpha + 127) / 255 in whole numbers, and the alpha byte becomes
// the given alpha. For 200 at alpha 128 that is 25727 / 255, which is cut to 100. At 255 the
// colour must come back exactly, and at 1 a channel below 128 falls to 0.
TEST(ColourTable, PremultiplyExample) {
    const Rgba in = {200, 100, 50, 255};
    std::uint32_t colour;
    std::memcpy(&colour, in.data(), 4);
    EXPECT_EQ(bytes_of(sdlfe::premultiply_colour(colour, 128)), (Rgba{100, 50, 25, 128}));
    EXPECT_EQ(bytes_of(sdlfe::premultiply_colour(colour, 255)), (Rgba{200, 100, 50, 255}));
    EXPECT_EQ(bytes_of(sdlfe::premultiply_colour(colour, 1)), (Rgba{1, 0, 0, 1}));  // 200 + 127 < 2 x 255
}

// ---- present ----

TEST(Present, EmptySizeOrNoRendererDoesNothing) {
    const std::uint16_t pixels[4] = {1, 2, 3, 4};
    // Zero and negative sizes on either axis. A negative size has to be turned away before it is
    // used to work out a buffer size.
    const std::int32_t sizes[][2] = {{0, 2}, {2, 0}, {0, 0}, {-1, 2}, {2, -5}};
    for (const auto& size : sizes) {
        RecordingRenderer renderer;
        sdlfe::SdlScreen2D screen(&renderer);
        screen.present(pixels, size[0], size[1], 4, true);
        EXPECT_TRUE(renderer.calls.empty()) << size[0] << "x" << size[1];
        EXPECT_EQ(screen.frames_presented(), 0);
        EXPECT_EQ(screen.frame_texture(), -1);
    }
    // A screen without a renderer must accept the call and must not count the frame as presented.
    sdlfe::SdlScreen2D orphan(nullptr);
    orphan.present(pixels, 2, 2, 4, true);
    EXPECT_EQ(orphan.frames_presented(), 0);
}

// The whole sequence for one frame. The old viewport has to be read before the picture's own is
// set, and it is put back only after end_frame. The caller's odd viewport of 7 9 320 200 shows
// that the restored numbers are the saved ones and not a default.
TEST(Present, CallsInOrderAndViewportRestored) {
    RecordingRenderer renderer;
    renderer.viewport[0] = 7;
    renderer.viewport[1] = 9;
    renderer.viewport[2] = 320;
    renderer.viewport[3] = 200;
    sdlfe::SdlScreen2D screen(&renderer);
    const Surface s(3, 2, {0xF800, 0x07E0, 0x001F, 0, 0xFFFF, 0x0821});
    screen.present(s.pixels.data(), 3, 2, s.pitch(), true);

    const std::vector<std::string> want = {
        "create_texture_no_mips 3 2 -> 0",
        "get_viewport",
        "set_viewport 0 0 3 2",
        "clear 1 0 0 0",
        "begin_scene",
        "draw 6 4",
        "end_scene",
        "end_frame",
        "set_viewport 7 9 320 200",
    };
    EXPECT_EQ(renderer.calls, want);
    EXPECT_EQ(screen.frames_presented(), 1);
    EXPECT_EQ(screen.frame_texture(), 0);
    EXPECT_EQ(screen.texture_width(), 3);
    EXPECT_EQ(screen.texture_height(), 2);

    // The texture holds the converted pixels, rows found by the pitch.
    ASSERT_EQ(renderer.textures.size(), 1u);
    // Two rows of three pixels. The padding value 0x1234 lies between them in the source, so it
    // would turn up as the fourth pixel here if rows were found by the width.
    const std::vector<std::uint8_t> pixels = {0xFF, 0, 0, 0xFF, 0,    0xFF, 0,    0xFF, 0, 0, 0xFF, 0xFF,
                                              0,    0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 8, 4, 8,    0xFF};
    EXPECT_EQ(renderer.textures[0].pixels, pixels);
    EXPECT_EQ(screen.staging(), pixels);
}

// With no known viewport the recorder returns false and fills the outputs with -77. Those numbers
// must be dropped, and 0 0 640 480 set in their place at the end.
TEST(Present, UnknownViewportRestoredToTheOldScreen) {
    RecordingRenderer renderer;
    renderer.viewport_known = false;
    sdlfe::SdlScreen2D screen(&renderer);
    const std::uint16_t pixels[2] = {0, 0};
    screen.present(pixels, 1, 1, 2, true);
    ASSERT_FALSE(renderer.calls.empty());
    EXPECT_EQ(renderer.calls.back(), "set_viewport 0 0 640 480");
}

TEST(Present, QuadVerticesAndState) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    std::vector<std::uint16_t> pixels(640 * 480, 0x1111);
    // An id other than 0 shows that the draw takes the id the renderer returned, since a zeroed
    // state would also hold 0.
    renderer.next_id = 5;
    screen.present(pixels.data(), 640, 480, 1280, false);
    ASSERT_EQ(renderer.draws.size(), 1u);
    const auto& d = renderer.draws[0];
    EXPECT_EQ(d.primitive, 6);
    ASSERT_EQ(d.vertices.size(), 4u);
    // x, y, u and v of each corner, going round from the top left. The quad is measured in the
    // picture's own pixels, which fits because the viewport is set to the picture's size, and u
    // and v run from 0 to 1 over the whole texture.
    const float corners[4][4] = {{0, 0, 0, 0}, {640, 0, 1, 0}, {640, 480, 1, 1}, {0, 480, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const platform::Render3DVertex& v = d.vertices[static_cast<std::size_t>(i)];
        EXPECT_EQ(v.x, corners[i][0]) << i;
        EXPECT_EQ(v.y, corners[i][1]) << i;
        EXPECT_EQ(v.z, 0.0f) << i;
        EXPECT_EQ(v.rhw, 1.0f) << i;
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu) << i;
        EXPECT_EQ(v.specular, 0xFF000000u) << i;
        EXPECT_EQ(v.u, corners[i][2]) << i;
        EXPECT_EQ(v.v, corners[i][3]) << i;
    }
    // A presented frame replaces what is there: no blending, no fog and no depth write, with the
    // depth test set to pass. An overlay differs in its blend field.
    const platform::Render3DState& st = d.state;
    EXPECT_EQ(st.texture, 5);
    EXPECT_EQ(st.address_u, 3);
    EXPECT_EQ(st.address_v, 3);
    EXPECT_EQ(st.depth_always, 1);
    EXPECT_EQ(st.screen_space, 1);
    EXPECT_EQ(st.blend, 0);
    EXPECT_EQ(st.multiply, 0);
    EXPECT_EQ(st.depth_write, 0);
    EXPECT_EQ(st.alpha_modulate, 0);
    EXPECT_EQ(st.fog, 0);
    EXPECT_EQ(st.mode, 0);
    EXPECT_EQ(st.wireframe, 0);
    EXPECT_EQ(st.white_diffuse, 0);
    EXPECT_EQ(st.uv_set, 0);
}

// The second row of values is the first with 0x8000 added, so both must convert to the same bytes.
// 0x2108 holds 8 in each channel, and 8 widens to 64 + 2 = 66.
TEST(Present, Bit15Of555FramesIgnored) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    const Surface plain(4, 1, {0x7C00, 0x03E0, 0x001F, 0x2108});
    const Surface high(4, 1, {0xFC00, 0x83E0, 0x801F, 0xA108});
    screen.present(plain.pixels.data(), 4, 1, plain.pitch(), false);
    screen.present(high.pixels.data(), 4, 1, high.pitch(), false);
    // Two uploads are expected although the converted pixels are equal, because the raw values of
    // the two frames differ.
    ASSERT_EQ(renderer.textures.size(), 2u);
    EXPECT_EQ(renderer.textures[0].pixels, renderer.textures[1].pixels);
    const std::vector<std::uint8_t> want = {0xFF, 0, 0,    0xFF, 0,  0xFF, 0,  0xFF,
                                            0,    0, 0xFF, 0xFF, 66, 66,   66, 0xFF};
    EXPECT_EQ(renderer.textures[1].pixels, want);
}

// The colour changes before each call on purpose. A frame equal to the last one is not sent again,
// so without the change the updates looked for here would be missing.
TEST(Present, SizeChangeRecreatesSameSizeUpdates) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    std::vector<std::uint16_t> pixels(64, 0xF800);
    screen.present(pixels.data(), 4, 2, 8, true);
    pixels.assign(64, 0x07E0);
    screen.present(pixels.data(), 4, 2, 8, true);
    pixels.assign(64, 0xF800);
    screen.present(pixels.data(), 3, 2, 6, true);
    pixels.assign(64, 0x001F);
    screen.present(pixels.data(), 3, 2, 6, true);

    std::vector<std::string> texture_calls;
    // Keeps the create, update and release lines and drops the draws and viewport calls, so the
    // order of the texture's life stands alone.
    for (const std::string& c : renderer.calls)
        if (c.find("texture") != std::string::npos) texture_calls.push_back(c);
    const std::vector<std::string> want = {
        "create_texture_no_mips 4 2 -> 0", "update_texture 0 4 2", "release_texture 0",
        "create_texture_no_mips 3 2 -> 1", "update_texture 1 3 2",
    };
    EXPECT_EQ(texture_calls, want);
    EXPECT_EQ(screen.frames_presented(), 4);
    EXPECT_EQ(screen.frame_texture(), 1);
    // After going from 4 x 2 to 3 x 2 the buffer holds exactly 24 bytes, with none of the former
    // 32 left at its end.
    EXPECT_EQ(screen.staging().size(), 3u * 2u * 4u);
    EXPECT_EQ(renderer.textures.back().pixels,
              std::vector<std::uint8_t>({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
                                         0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}));
}

// A failed creation does not stop the frame: it is still drawn with texture -1 and still counted.
// The second call passes the same pixels and size, so it also shows that a frame which never
// reached a texture is not taken for one the texture already holds.
TEST(Present, FailedTextureTriedAgainNextFrameAndDrawnUntextured) {
    RecordingRenderer renderer;
    renderer.fail_creation = true;
    sdlfe::SdlScreen2D screen(&renderer);
    const std::uint16_t pixels[4] = {1, 2, 3, 4};
    screen.present(pixels, 2, 2, 4, true);
    EXPECT_EQ(screen.frame_texture(), -1);
    ASSERT_EQ(renderer.draws.size(), 1u);
    EXPECT_EQ(renderer.draws[0].state.texture, -1);
    EXPECT_EQ(screen.frames_presented(), 1);

    renderer.fail_creation = false;
    renderer.calls.clear();
    screen.present(pixels, 2, 2, 4, true);
    // No release of the id that never was, no update of it: a fresh creation.
    EXPECT_EQ(renderer.calls.front(), "create_texture_no_mips 2 2 -> 0");
    EXPECT_EQ(screen.frame_texture(), 0);
    EXPECT_EQ(renderer.draws.back().state.texture, 0);
}

// ---- overlay ----

TEST(Overlay, EmptySizeOrNoRendererDoesNothingAtAll) {
    const std::uint16_t pixels[4] = {1, 2, 3, 4};
    const std::int32_t sizes[][2] = {{0, 2}, {2, 0}, {-3, 2}};
    for (const auto& size : sizes) {
        RecordingRenderer renderer;
        sdlfe::SdlScreen2D screen(&renderer);
        screen.overlay(pixels, size[0], size[1], 4, true, 0, nullptr, nullptr);
        EXPECT_TRUE(renderer.calls.empty()) << size[0] << "x" << size[1];
    }
    sdlfe::SdlScreen2D orphan(nullptr);
    orphan.overlay(pixels, 2, 2, 4, true, 0, nullptr, nullptr);
    EXPECT_EQ(orphan.frame_texture(), -1);
}

// With nothing to show, no texture is made and nothing is drawn, but the flush still happens. The
// padding differs from the key, so a scan running past the row's width would find a pixel to show
// and draw the layer.
TEST(Overlay, AllKeyedStillFlushesTheScene) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    // The rubbish after each row is not part of the layer and must not count.
    const Surface s(3, 2, {0xF81F, 0xF81F, 0xF81F, 0xF81F, 0xF81F, 0xF81F}, 2, 0x1234);
    screen.overlay(s.pixels.data(), 3, 2, s.pitch(), true, 0xF81F, nullptr, nullptr);
    EXPECT_EQ(renderer.calls, std::vector<std::string>({"flush_scene"}));
    EXPECT_EQ(screen.frame_texture(), -1);
    EXPECT_EQ(screen.frames_presented(), 0);
}

// The only shown pixel is the last one, (2, 1), so the search for one has to reach the end of the
// last row. Compared with present there is a flush first and neither a clear nor an end_frame: the
// layer goes over what is already drawn, and the frame stays open for the caller.
TEST(Overlay, OneShownPixelDrawsTheLayerWithoutEndingTheFrame) {
    RecordingRenderer renderer;
    renderer.viewport[0] = 10;
    renderer.viewport[1] = 20;
    renderer.viewport[2] = 600;
    renderer.viewport[3] = 400;
    sdlfe::SdlScreen2D screen(&renderer);
    const Surface s(3, 2, {0xF81F, 0xF81F, 0xF81F, 0xF81F, 0xF81F, 0x07E0});
    screen.overlay(s.pixels.data(), 3, 2, s.pitch(), true, 0xF81F, nullptr, nullptr);
    const std::vector<std::string> want = {
        "flush_scene",  "create_texture_no_mips 3 2 -> 0",
        "get_viewport", "set_viewport 0 0 3 2",
        "begin_scene",  "draw 6 4",
        "end_scene",    "set_viewport 10 20 600 400",
    };
    EXPECT_EQ(renderer.calls, want);
    EXPECT_EQ(screen.frames_presented(), 0);
    ASSERT_EQ(renderer.draws.size(), 1u);
    const platform::Render3DState& st = renderer.draws[0].state;
    // Blending is what lets the keyed pixels, stored as four zero bytes, leave the picture below
    // untouched.
    EXPECT_EQ(st.blend, 1);
    EXPECT_EQ(st.texture, 0);
    EXPECT_EQ(st.address_u, 3);
    EXPECT_EQ(st.address_v, 3);
    EXPECT_EQ(st.depth_always, 1);
    EXPECT_EQ(st.screen_space, 1);
    // One sum for five fields that must all be 0.
    EXPECT_EQ(st.depth_write + st.multiply + st.fog + st.alpha_modulate + st.wireframe, 0);
    // Vertex 2 is the corner opposite the origin, so it carries the layer's width and height.
    EXPECT_EQ(renderer.draws[0].vertices[2].x, 3.0f);
    EXPECT_EQ(renderer.draws[0].vertices[2].y, 2.0f);

    // Keyed pixels are transparent black in every byte.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(staged(screen, 3, i % 3, i / 3), (Rgba{0, 0, 0, 0})) << i;
    }
    EXPECT_EQ(staged(screen, 3, 2, 1), (Rgba{0, 0xFF, 0, 0xFF}));
}

// The key is compared before the colour is looked up. Comparing converted colours would hide both
// pixels, because the table gives 0x7C00 and 0xFC00 the same bytes.
TEST(Overlay, KeyIsMatchedOnTheRawValue) {
    // In 5-5-5 the key's bit 15 counts: 0xFC00 is not the key 0x7C00 though
    // both are red.
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    const Surface s(2, 1, {0x7C00, 0xFC00});
    screen.overlay(s.pixels.data(), 2, 1, s.pitch(), false, 0x7C00, nullptr, nullptr);
    EXPECT_EQ(staged(screen, 2, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(staged(screen, 2, 1, 0), (Rgba{0xFF, 0, 0, 0xFF}));
}

// A map byte takes effect when it is not 0 and the layer's pixel equals the reference pixel at the
// same place. Each of the six pixels takes a different path through that rule, including the key
// and both ends of the map's range.
TEST(Overlay, AlphaMapBlendsOnlyPixelsEqualToTheReference) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    const std::uint16_t key = 0xF81F;
    const std::uint16_t c = static_cast<std::uint16_t>(25 << 11 | 25 << 5 | 6);  // (206, 101, 49)
    // Width 3 with 2 pixels of padding: pitch 10 bytes, so the map's rows lie 5 bytes apart.
    const Surface layer(3, 2, {c, c, c, c, key, 0x001F});
    // Equal to the layer except at (1, 0), where 0x0001 stands against the layer's colour. It has
    // the same pitch, since one pitch is passed for both.
    const Surface ref(3, 2, {c, 0x0001, c, c, key, 0x001F});
    std::vector<std::uint8_t> map = {
        128, 128, 0,  99, 99,  // row 0 and its padding (never read as pixels)
        255, 200, 64, 99, 99,  // row 1
    };
    screen.overlay(layer.pixels.data(), 3, 2, layer.pitch(), true, key, map.data(), ref.pixels.data());

    const Rgba table_c = {206, 101, 49, 255};
    // The expected rounding, worked out here independently of premultiply_colour. 206 at 128 gives
    // (26368 + 127) / 255 = 103, and 255 at 200 gives 51127 / 255 = 200.
    const auto pm = [](std::uint8_t v, std::uint8_t a) {
        return static_cast<std::uint8_t>((v * a + 127) / 255);
    };
    // (0,0): map 128, reference equal: premultiplied.
    EXPECT_EQ(staged(screen, 3, 0, 0), (Rgba{pm(206, 128), pm(101, 128), pm(49, 128), 128}));
    EXPECT_EQ(staged(screen, 3, 0, 0), (Rgba{103, 51, 25, 128}));
    // (1,0): reference differs: keeps full alpha.
    EXPECT_EQ(staged(screen, 3, 1, 0), table_c);
    // (2,0): map byte 0: keeps full alpha.
    EXPECT_EQ(staged(screen, 3, 2, 0), table_c);
    // (0,1): map 255: the colour unchanged.
    EXPECT_EQ(staged(screen, 3, 0, 1), table_c);
    // (1,1): the key where the reference also holds it: the map byte makes the
    // key's own colour translucent.
    EXPECT_EQ(staged(screen, 3, 1, 1), (Rgba{pm(255, 200), 0, pm(255, 200), 200}));
    // (2,1): map 64 over blue.
    EXPECT_EQ(staged(screen, 3, 2, 1), (Rgba{0, 0, pm(255, 64), 64}));
}

// The map alone has nothing to be compared with, so both pixels keep full alpha although each map
// byte is 128. The black pixel also stays opaque, as it is not the key.
TEST(Overlay, AlphaMapWithoutReferenceIsNotApplied) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    const Surface layer(2, 1, {0x001F, 0x0000});
    const std::uint8_t map[4] = {128, 128, 128, 128};
    screen.overlay(layer.pixels.data(), 2, 1, layer.pitch(), true, 0xF81F, map, nullptr);
    EXPECT_EQ(staged(screen, 2, 0, 0), (Rgba{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(staged(screen, 2, 1, 0), (Rgba{0, 0, 0, 0xFF}));
}

// Both calls work on one texture: an overlay of the frame's size updates it, and one of another
// size replaces it. The first overlay has the same pixels as the frame but turns the key on, and
// that alone makes it a new upload. Overlays do not add to the presented count.
TEST(Overlay, SharesTheFrameTextureWithPresent) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    std::vector<std::uint16_t> pixels(8, 0x07E0);
    screen.present(pixels.data(), 2, 2, 4, true);
    screen.overlay(pixels.data(), 2, 2, 4, true, 0, nullptr, nullptr);
    screen.overlay(pixels.data(), 4, 2, 8, true, 0, nullptr, nullptr);
    std::vector<std::string> texture_calls;
    for (const std::string& c : renderer.calls)
        if (c.find("texture") != std::string::npos) texture_calls.push_back(c);
    EXPECT_EQ(texture_calls,
              std::vector<std::string>({"create_texture_no_mips 2 2 -> 0", "update_texture 0 2 2",
                                        "release_texture 0", "create_texture_no_mips 4 2 -> 1"}));
    EXPECT_EQ(screen.frames_presented(), 1);
}

// Every 16-bit value of both formats becomes its colour of the table, and the
// key only its own value, in a frame whose rows are not 2-byte aligned: rows
// of a whole number of sixteen pixels, rows with a few pixels past the last
// sixteen, and rows shorter than sixteen.
TEST(Upload, EveryValueConvertsAsTheTableSays) {
    // 256 is sixteen times sixteen, 250 leaves ten pixels after the last full sixteen, and 7 never
    // fills one. Together they reach a conversion done in blocks as well as whatever handles the
    // rest.
    for (const std::int32_t width : {256, 250, 7}) {
        // Rounded up so that the rows hold at least 65536 pixels: a width of 250 needs 263 rows,
        // 65750 pixels. The places past the last value start again from 0 through the mask below.
        const std::int32_t height = (65536 + width - 1) / width;
        const auto count = static_cast<std::uint32_t>(width * height);
        // One extra byte in front moves every pixel to an odd offset. The values are written low
        // byte first, so 0x1234 is stored as 0x34, 0x12.
        std::vector<unsigned char> bytes(1 + 2 * std::size_t{count});
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t v = i & 0xFFFF;
            bytes[1 + 2 * i] = static_cast<unsigned char>(v & 0xFF);
            bytes[2 + 2 * i] = static_cast<unsigned char>(v >> 8);
        }
        const auto* pixels = reinterpret_cast<const std::uint16_t*>(bytes.data() + 1);
        for (const bool is565 : {true, false}) {
            for (const bool key_on : {false, true}) {
                // upload has to fill the staging buffer even without a renderer, which lets this
                // test look at the conversion alone. A new screen for each round also means no
                // earlier frame can cause rows to be skipped.
                sdlfe::SdlScreen2D screen(nullptr);
                const std::uint16_t key = 0x1234;
                screen.upload(pixels, width, height, width * 2, is565, key_on, key, nullptr, nullptr);
                const std::uint32_t* table = sdlfe::colour_table(is565);
                // Mismatches are counted and reported once per round, so a broken conversion gives
                // one line and not tens of thousands.
                std::size_t wrong = 0;
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t v = i & 0xFFFF;
                    const Rgba want = key_on && v == key ? Rgba{0, 0, 0, 0} : bytes_of(table[v]);
                    wrong += staged(screen, width, static_cast<std::int32_t>(i % width),
                                    static_cast<std::int32_t>(i / width)) != want
                                 ? 1
                                 : 0;
                }
                EXPECT_EQ(wrong, 0u) << (is565 ? "5-6-5" : "5-5-5") << (key_on ? ", keyed" : "") << ", "
                                     << width << " wide";
            }
        }
    }
}

// A frame the texture holds already is neither converted nor sent again;
// anything that changes what the texture would hold sends it.
TEST(Upload, TheSameFrameAgainIsNotSentAgain) {
    // All that one upload depends on. An empty map means that neither map nor reference is passed;
    // with a map and an empty reference, the picture's own rows serve as the reference, so every
    // pixel matches it.
    struct Frame {
        std::vector<std::uint16_t> rows;
        std::int32_t padding = 2;
        std::uint16_t rubbish = 0x1234;
        bool is565 = true;
        bool key_on = false;
        std::uint16_t key = 0;
        std::vector<std::uint8_t> map;         // with a reference of the same rows
        std::vector<std::uint16_t> reference;  // or of these, when given
    };
    Frame plain;
    plain.rows = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    Frame keyed = plain;
    keyed.key_on = true;
    keyed.key = 0x07E0;
    Frame mapped = plain;
    mapped.map = {0, 128, 0, 255};
    Frame clear_map = plain;
    clear_map.map = {0, 0, 0, 0};
    // Two frames given to one screen in turn, and whether the second must reach the texture.
    struct Case {
        const char* what;
        Frame first;
        Frame second;
        bool sent;
    };
    std::vector<Case> cases = {
        {"the same frame", plain, plain, false},
        {"the same pixels at another pitch", plain, plain, false},
        {"the same keyed frame", keyed, keyed, false},
        {"the same blended frame", mapped, mapped, false},
        {"a pixel changed", plain, plain, true},
        {"the other format", plain, plain, true},
        {"the key turned on", plain, keyed, true},
        {"another key", keyed, keyed, true},
        {"an alpha map given", plain, mapped, true},
        {"an alpha byte changed", mapped, mapped, true},
        {"the reference changed in a row the map leaves out", mapped, mapped, false},
        {"the reference changed where the map is set", mapped, mapped, true},
        // A frame without a map is one whose map is all 0.
        {"a map all 0 given after none", plain, clear_map, false},
        {"no map after one all 0", clear_map, plain, false},
        {"no map after one that blends", mapped, plain, true},
    };
    // These edits reach into the table by position, so a case added or moved above them means the
    // numbers here must change too. Cases whose two frames look alike in the table get their
    // difference here.
    cases[1].second.padding = 5;
    cases[1].second.rubbish = 0x4321;
    cases[4].second.rows[3] = 0xFFFE;
    cases[5].second.is565 = false;
    cases[7].second.key = 0x001F;
    cases[9].second.map[1] = 127;
    // Both cases need a map that is set only at the last pixel, leaving row 0 all 0, and a
    // reference of their own that can be changed apart from the picture.
    for (const std::size_t i : {std::size_t{10}, std::size_t{11}}) {
        for (Frame* f : {&cases[i].first, &cases[i].second}) {
            f->map = {0, 0, 0, 255};
            f->reference = f->rows;
        }
    }
    cases[10].second.reference[0] = 0x0001;  // row 0: its map is all 0
    cases[11].second.reference[3] = 0x0001;  // the pixel the map blends
    for (const Case& c : cases) {
        RecordingRenderer renderer;
        sdlfe::SdlScreen2D screen(&renderer);
        std::vector<Rgba> staged_first;
        // The buffers of the first frame are gone before the second upload, so the screen can only
        // compare with a copy it has kept itself.
        for (const Frame* f : {&c.first, &c.second}) {
            const Surface surface(2, 2, f->rows, f->padding, f->rubbish);
            // Spreads the 2 x 2 map to the spacing upload expects. With 2 pixels of padding the
            // pitch is 8 bytes and the map rows start 4 bytes apart; with 5 it is 14 and 7. The
            // filler 0xEE is not 0, so reading past a row's two bytes would look like a set map.
            const std::vector<std::uint8_t> map_rows = [&] {
                // One byte a pixel, rows pitch / 2 bytes apart.
                std::vector<std::uint8_t> out(static_cast<std::size_t>(surface.pitch() / 2 * 2), 0xEE);
                for (std::size_t y = 0; y < 2 && !f->map.empty(); ++y)
                    for (std::size_t x = 0; x < 2; ++x)
                        out[y * static_cast<std::size_t>(surface.pitch() / 2) + x] = f->map[y * 2 + x];
                return out;
            }();
            // Built with the same padding as the picture, because upload receives a single pitch
            // for both.
            const Surface reference(2, 2, f->reference.empty() ? f->rows : f->reference, f->padding,
                                    f->rubbish);
            screen.upload(surface.pixels.data(), 2, 2, surface.pitch(), f->is565, f->key_on, f->key,
                          f->map.empty() ? nullptr : map_rows.data(),
                          f->map.empty() ? nullptr : reference.pixels.data());
            if (f == &c.first)
                for (std::int32_t i = 0; i < 4; ++i) staged_first.push_back(staged(screen, 2, i % 2, i / 2));
        }
        // Looks for the name at the very start of the line; the first upload creates the texture,
        // so only a second one that is sent can be an update.
        std::size_t updates = 0;
        for (const std::string& call : renderer.calls)
            updates += call.rfind("update_texture", 0) == 0 ? 1 : 0;
        EXPECT_EQ(updates, c.sent ? 1u : 0u) << c.what;
        ASSERT_EQ(renderer.textures.size(), c.sent ? 2u : 1u) << c.what;
        // Whether or not the second frame was sent, the last pixels the renderer got must be those
        // in staging, or the texture and the screen's own record would have drifted apart.
        EXPECT_EQ(renderer.textures.back().pixels, screen.staging()) << c.what;
        // A skipped frame must leave the staging pixels as the first upload made them.
        if (!c.sent) {
            for (std::int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(staged(screen, 2, i % 2, i / 2), staged_first[static_cast<std::size_t>(i)])
                    << c.what;
        }
    }
}

// A frame after another is converted only in the rows that changed; what the
// texture gets is still every pixel as a fresh conversion of that frame
// gives: a pixel, a map byte or a reference pixel changed in one row, a map
// row cleared or newly set (its reference row unread while it was all 0),
// the map left out and given again, the key or the format changed.
TEST(Upload, ChangedRowsGiveTheWholeFrameAsAFreshConversion) {
    constexpr std::int32_t kW = 9;  // more than the eight map bytes passed over at once
    constexpr std::int32_t kH = 4;
    constexpr std::int32_t kPad = 3;
    constexpr std::int32_t kPitch = (kW + kPad) * 2;
    // Rows are 12 entries apart in all three buffers, counted in pixels for the picture and the
    // reference and in bytes for the map, as its rows lie half a pitch apart.
    constexpr std::int32_t kRow = kW + kPad;
    struct Frame {
        std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kH * kRow, 0x1234);
        std::vector<std::uint8_t> map = std::vector<std::uint8_t>(kH * kRow, 0);
        std::vector<std::uint16_t> reference = std::vector<std::uint16_t>(kH * kRow, 0x1234);
        bool is565 = true;
        std::uint16_t key = 0x0000;
        bool with_map = true;  // else handed over without a map and a reference
        std::uint16_t& at(std::int32_t x, std::int32_t y) { return pixels[y * kRow + x]; }
    };
    // The frame each case starts from. The formula gives every pixel its own value, none of them
    // 0, so with key 0x0000 only the pixel set to it just below is hidden.
    Frame first;
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            first.at(x, y) = static_cast<std::uint16_t>(0x0841 * (x + 1) + 0x1000 * y);
    first.at(2, 1) = 0x0000;  // keyed
    // The ninth byte of row 1, just past a first group of eight. A scan that looked at whole
    // groups only would take this row for one without a map.
    first.map[1 * kRow + 8] = 200;
    first.reference = first.pixels;
    // Differs from the picture at a place where the map is 0, so it has no effect on the pixels
    // even though its row is one the map uses.
    first.reference[1 * kRow + 3] = 0x4444;
    using Change = void (*)(Frame&);
    // The changes are plain function pointers, so the lambdas cannot capture anything. Places not
    // filled in are null and are left out when the list of changes is built.
    struct Case {
        const char* what;
        // Each frame after the first is the one before with one change; the
        // last of them changes a pixel of row 0.
        Change frames[3];
    };
    const Case cases[] = {
        {"a pixel in one row", {[](Frame& f) { f.at(5, 2) = 0xF81F; }}},
        {"a keyed pixel shown", {[](Frame& f) { f.at(2, 1) = 0x001F; }}},
        {"a map byte in a set row", {[](Frame& f) { f.map[1 * kRow + 8] = 17; }}},
        {"a map row cleared", {[](Frame& f) { f.map[1 * kRow + 8] = 0; }}},
        {"a map row newly set over a changed reference", {[](Frame& f) {
             // Changed in the same step as the map, in a row whose reference did not matter until
             // now. The pixel at x 4 then differs from its reference and stays opaque, while the
             // one at x 0 still matches and blends at 90.
             f.reference[3 * kRow + 4] = 0x0101;
             f.map[3 * kRow + 0] = 90;
             f.map[3 * kRow + 4] = 90;
         }}},
        {"the reference where the map is set", {[](Frame& f) { f.reference[1 * kRow + 8] = 0x0202; }}},
        {"the reference where the map is not", {[](Frame& f) { f.reference[0] = 0x0303; }}},
        // While the map's row is all 0 its reference row is not looked at;
        // once the map is set there, that row is the one later frames are
        // compared with.
        {"the reference changed where the map is not, the map set there, the reference put back",
         {[](Frame& f) { f.reference[2 * kRow + 6] = f.at(6, 2) ^ 1; },
          [](Frame& f) { f.map[2 * kRow + 6] = 128; },
          [](Frame& f) { f.reference[2 * kRow + 6] = f.at(6, 2); }}},
        {"the map left out", {[](Frame& f) { f.with_map = false; }}},
        {"the map left out, then given again",
         {[](Frame& f) { f.with_map = false; }, [](Frame& f) { f.with_map = true; }}},
        {"the map left out, then given set in another row",
         {[](Frame& f) { f.with_map = false; },
          [](Frame& f) {
              // The map comes back with row 1 cleared and row 2 set, so neither the map last seen
              // nor the gap without one describes which rows have to be converted now.
              f.with_map = true;
              f.map[1 * kRow + 8] = 0;
              f.map[2 * kRow + 1] = 60;
          }}},
        {"another key", {[](Frame& f) { f.key = 0x0841; }}},
        {"the other format", {[](Frame& f) { f.is565 = false; }}},
    };
    // The key is on in every frame here, and the map and reference are passed or left out
    // together.
    const auto put = [](sdlfe::SdlScreen2D& screen, const Frame& f) {
        screen.upload(f.pixels.data(), kW, kH, kPitch, f.is565, true, f.key,
                      f.with_map ? f.map.data() : nullptr, f.with_map ? f.reference.data() : nullptr);
    };
    // One screen lives through all frames of a case and may reuse rows, while a new screen
    // converts each frame from nothing. Their staging buffers must agree after every step, not
    // just at the end, so the message names the frame where they first part.
    for (const Case& c : cases) {
        RecordingRenderer renderer;
        sdlfe::SdlScreen2D screen(&renderer);
        // The changes are applied to a copy and build on each other, and the next case starts from
        // the unchanged frame again.
        Frame frame = first;
        put(screen, frame);
        std::vector<Change> changes;
        for (const Change change : c.frames)
            if (change != nullptr) changes.push_back(change);
        // A final change in row 0 makes one more upload that touches a single row. The other rows
        // must then still hold what the earlier changes left in them, which shows up rows wrongly
        // marked as current.
        changes.push_back([](Frame& f) { f.at(0, 0) = 0x7BEF; });
        for (std::size_t i = 0; i < changes.size(); ++i) {
            changes[i](frame);
            put(screen, frame);
            RecordingRenderer fresh_renderer;
            sdlfe::SdlScreen2D fresh(&fresh_renderer);
            put(fresh, frame);
            EXPECT_EQ(screen.staging(), fresh.staging()) << c.what << ", frame " << i + 2;
            ASSERT_FALSE(renderer.textures.empty());
            // Checks the bytes that were sent and not only the staging buffer. When a change
            // alters nothing visible, the last upload may be an older one, and it must still match
            // the fresh result.
            EXPECT_EQ(renderer.textures.back().pixels, fresh.staging()) << c.what << ", frame " << i + 2;
        }
    }
}

// The white pixel leaves 0xFF bytes in the buffer, and the next frame is larger with every pixel
// keyed. All 8 bytes must be 0 afterwards: keyed pixels have to be written as zeroes, since
// passing over them would leave the first four bytes white.
TEST(Upload, StagingKeptAndGrownWithZeroes) {
    RecordingRenderer renderer;
    sdlfe::SdlScreen2D screen(&renderer);
    const std::uint16_t one[1] = {0xFFFF};
    screen.upload(one, 1, 1, 2, true, false, 0, nullptr, nullptr);
    EXPECT_EQ(screen.staging(), std::vector<std::uint8_t>({0xFF, 0xFF, 0xFF, 0xFF}));
    const std::uint16_t two[2] = {0x0000, 0x0000};
    screen.upload(two, 2, 1, 4, true, true, 0x0000, nullptr, nullptr);
    EXPECT_EQ(screen.staging(), std::vector<std::uint8_t>(8, 0));
}

}  // namespace
