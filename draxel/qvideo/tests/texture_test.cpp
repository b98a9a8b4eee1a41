// Images becoming output textures: the size checks, the texel conversion,
// the blend kinds, and the image library's slots.

#include <bit>
#include <cstring>
#include <utility>
#include <memory>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qimage/texture_slots.h"
#include "draxel/qvideo/tests/pipeline_fixture.h"
#include "draxel/qvideo/texture.h"

namespace qvid_test {
namespace {

// A 16-bit image of w x h pixels, every pixel `pixel`; the pixel buffer lives
// as long as the holder.
struct TestImage {
    // Holds bare pointers into the two vectors below. A copied TestImage would still point at the
    // buffers of the one it was copied from.
    qimg::Image image;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> alpha;
    // A width or height of 0 or less gives an empty buffer instead of a huge one, so the size
    // checks can be tried with -2 x 8. The sides are widened before the product, and each pixel is
    // stored low byte first, the order the conversion reads.
    TestImage(std::int16_t w, std::int16_t h, std::uint16_t pixel = 0) {
        image.width = w;
        image.height = h;
        image.flags = qimg::kImage16Bit;
        const std::size_t n = w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
        image.pixel_count = static_cast<std::int32_t>(n);
        pixels.resize(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            pixels[2 * i] = static_cast<std::uint8_t>(pixel);
            pixels[2 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
        }
        image.pixels = pixels.data();
    }
    // The index counts pixels in row order and must be below the pixel count; nothing checks it.
    // The buffer is written in place, so image.pixels stays valid.
    void set_pixel(std::size_t i, std::uint16_t p) {
        pixels[2 * i] = static_cast<std::uint8_t>(p);
        pixels[2 * i + 1] = static_cast<std::uint8_t>(p >> 8);
    }
    // Gives every pixel the same alpha, one byte each. The pointer is set after the assign, which
    // may move the buffer.
    void with_alpha(std::uint8_t a) {
        alpha.assign(pixels.size() / 2, a);
        image.alpha = alpha.data();
        image.flags |= qimg::kImageAlpha;
    }
};

// The field is repeated until 8 bits are filled, then the top 8 are kept: 0x10 in 5 bits is 10000
// 10000, cut to 10000100 = 0x84. A single set bit fills the whole byte, and a width of 0 gives 0.
TEST(WidenField, RepeatsTheBitsFromTheTop) {
    struct Row {
        std::uint32_t value;
        std::int32_t bits;
        std::uint8_t want;
    };
    const Row rows[] = {{0x10, 5, 0x84}, {0x1F, 5, 0xFF}, {0, 5, 0}, {0x20, 6, 0x82}, {0x3F, 6, 0xFF},
                        {0x5, 4, 0x55}, {0xA, 4, 0xAA}, {1, 1, 0xFF}, {0xAB, 8, 0xAB}, {3, 0, 0}};
    for (const Row& r : rows) EXPECT_EQ(qvid::widen_field(r.value, r.bits), r.want) << r.value << "/" << r.bits;
}

TEST_F(PipelineTest, TextureSizeChecksReportAndGiveTheDefault) {
    struct Row {
        std::int16_t w, h;
        std::int32_t line;  // 0: accepted
        const char* message;
    };
    // The rows sit on both sides of each limit. A side of -2 counts as too large because it is
    // compared unsigned. 256 x 31 fails since 8 x 31 = 248 is below 256, while 8 x 32 = 256 just
    // passes.
    const Row rows[] = {
        {4097, 16, 599, "Texture [t] dimensions [4097 x 16] are too large.  Using default texture."},
        {16, 4097, 599, "Texture [t] dimensions [16 x 4097] are too large.  Using default texture."},
        {-2, 8, 599, "Texture [t] dimensions [-2 x 8] are too large.  Using default texture."},
        {256, 31, 632, "Texture [t] dimensions [256 x 31] have bad aspect ratio.Using default texture."},
        {31, 256, 632, "Texture [t] dimensions [31 x 256] have bad aspect ratio.Using default texture."},
        {256, 32, 0, nullptr},
        {32, 256, 0, nullptr},
        {64, 64, 0, nullptr},
    };
    for (const Row& r : rows) {
        // Cleared for each row, so that the count of 1 below belongs to this row alone.
        reports().clear();
        TestImage img(r.w, r.h);
        qvid::TextureRecord* t = qvid::texture_get("t", &img.image, false, false, false);
        if (r.line == 0) {
            EXPECT_NE(t, qvid::default_texture()) << r.w << "x" << r.h;
            EXPECT_TRUE(reports().empty());
            qvid::texture_release(t);
            continue;
        }
        EXPECT_EQ(t, qvid::default_texture()) << r.w << "x" << r.h;
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].kind, 512u);
        EXPECT_EQ(reports()[0].source, "qVideo\\qvid_ddd3d");
        EXPECT_EQ(reports()[0].line, r.line);
        EXPECT_EQ(reports()[0].message, r.message);
    }
    // Only the three accepted rows may have reached the output; a refused image is turned away
    // before its texels are made.
    EXPECT_TRUE(out.of(Call::create_texture).size() == 3u);
}

TEST_F(PipelineTest, TheLargestTextureIsAccepted) {
    qvid::set_render3d(nullptr);  // no copy of 64 MB of texels in the recording
    TestImage img(4096, 4096);
    qvid::TextureRecord* t = qvid::texture_get("big", &img.image, false, false, false);
    EXPECT_NE(t, qvid::default_texture());
    EXPECT_EQ(t->texture, -1);  // no output: no id, but a record the caller owns
    EXPECT_TRUE(reports().empty());
    // The record is on the heap even with no output texture behind it, so it still has to be
    // released.
    qvid::texture_release(t);
}

TEST_F(PipelineTest, PalettesAreRefused) {
    TestImage img(8, 8);
    std::uint8_t palette[512] = {};
    // A palette pointer that isn't null is enough for the refusal. The 8 x 8 image passes the size
    // and aspect checks, which come first.
    img.image.palette = palette;
    EXPECT_EQ(qvid::texture_get("pal", &img.image, false, false, false), qvid::default_texture());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].line, 654);
    EXPECT_EQ(reports()[0].message, "Texture [pal] Palettes not supported  Using default texture.");
}

TEST_F(PipelineTest, TexelsAndBlendKinds) {
    // Pixel 0x8410: red 0x10, green 0x20, blue 0x10 in 5-6-5.
    TestImage img(2, 1, 0x8410);
    img.set_pixel(1, 0x0000);

    qvid::TextureRecord* t = qvid::texture_get("a", &img.image, false, true, false);
    const auto made = out.of(Call::create_texture);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->kind, 1);
    // Red and blue 0x10 in 5 bits widen to 0x84, and green 0x20 in 6 bits to 0x82. Without alpha
    // the black pixel is opaque too.
    EXPECT_EQ(made[0]->texels, (std::vector<std::uint8_t>{0x84, 0x82, 0x84, 255, 0, 0, 0, 255}));
    // Id 0 is a real texture; only negative ids mean that there is none.
    EXPECT_EQ(t->texture, 0);
    EXPECT_EQ(t->blend_kind, 1);
    // Clamping is stored as 3 and its absence as 1, separately for u and v.
    EXPECT_EQ(t->address_u, 3);
    EXPECT_EQ(t->address_v, 1);
    qvid::texture_release(t);

    // One-bit alpha: black is transparent, green keeps its top five bits.
    t = qvid::texture_get("k", &img.image, true, false, true);
    // The recording keeps growing through the test, so the index is the number of creations before
    // this one.
    EXPECT_EQ(out.of(Call::create_texture)[1]->kind, 5);
    EXPECT_EQ(out.of(Call::create_texture)[1]->texels,
              (std::vector<std::uint8_t>{0x84, 0x84, 0x84, 255, 0, 0, 0, 0}));
    EXPECT_EQ(t->blend_kind, 5);
    EXPECT_EQ(t->address_v, 3);
    qvid::texture_release(t);

    // Four-bit alpha from the alpha plane; the same image without the flag is opaque.
    img.with_alpha(0x9C);
    t = qvid::texture_get("p", &img.image, true, false, false);
    // Each channel keeps its top 4 bits: red 0x10 >> 1 = 8 and green 0x20 >> 2 = 8, widened to
    // 0x88. Alpha 0x9C >> 4 = 9 gives 0x99. The black pixel gets the same alpha, since no colour
    // key applies when there is an alpha plane.
    EXPECT_EQ(out.of(Call::create_texture)[2]->kind, 4);
    EXPECT_EQ(out.of(Call::create_texture)[2]->texels,
              (std::vector<std::uint8_t>{0x88, 0x88, 0x88, 0x99, 0, 0, 0, 0x99}));
    EXPECT_EQ(t->blend_kind, 4);
    qvid::texture_release(t);
    t = qvid::texture_get("p", &img.image, false, false, false);
    EXPECT_EQ(t->blend_kind, 1);
    EXPECT_EQ(out.of(Call::create_texture)[3]->texels[3], 255);
    qvid::texture_release(t);
}

// Every 16-bit value of several channel layouts converts as widening each
// field by repeating its bits from the top says: 8 bits shown, or the top 4
// of each with the alpha plane's top 4, or the colour key's 5-5-5.
TEST_F(PipelineTest, EveryPixelValueOfEachLayoutConverts) {
    struct Layout {
        std::int32_t red, green, blue;
    };
    // The last two layouts are edge cases. A 3-bit red is too narrow for the top-4 cut, and a
    // 10-bit blue is wider than the byte it becomes. An empty red mask gives 0, and a blue mask
    // above bit 15 matches nothing in a 16-bit pixel.
    const Layout layouts[] = {{0xF800, 0x07E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}, {0x0F00, 0x00F0, 0x000F},
                              {0x0007, 0x0038, 0xFFC0}, {0x0000, 0x0001, 0x10000}};
    // Works out the field afresh for each pixel, as a check on the tables in image_to_rgba. The
    // zero mask returns early because countr_zero would give 32, and shifting a 32-bit value by 32
    // is undefined.
    const auto field = [](std::uint32_t p, std::uint32_t mask) -> std::pair<std::uint32_t, std::int32_t> {
        if (mask == 0) return {0, 0};
        return {(p & mask) >> std::countr_zero(mask), std::popcount(mask)};
    };
    const auto top4 = [](std::pair<std::uint32_t, std::int32_t> f) {
        return f.second >= 4 ? qvid::widen_field(f.first >> (f.second - 4), 4)
                             : qvid::widen_field(f.first, f.second);
    };
    // A copy, because pixel_format() gives a reference and the loop writes through it.
    const qvid::ChannelMasks saved = qvid::pixel_format();
    TestImage img(256, 256);
    // 256 x 256 is 65536, so each pixel can hold its own index; below, p is both the position and
    // the value.
    for (std::size_t i = 0; i < 65536; ++i) img.set_pixel(i, static_cast<std::uint16_t>(i));
    std::vector<std::uint8_t> alpha(65536);
    // An odd factor runs through all 256 alpha values in every 256 pixels.
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> texels(65536 * 4);
    for (const Layout& l : layouts) {
        qvid::pixel_format() = qvid::ChannelMasks{l.red, l.green, l.blue};
        for (int mode = 0; mode < 3; ++mode) {
            // Mode 0 asks for no alpha, mode 1 has an alpha plane, and mode 2 asks for alpha
            // without a plane, which picks the colour key.
            img.image.alpha = mode == 1 ? alpha.data() : nullptr;
            qvid::image_to_rgba(&img.image, mode != 0, texels.data());
            for (std::uint32_t p = 0; p < 65536; ++p) {
                const auto r = field(p, static_cast<std::uint32_t>(l.red));
                const auto g = field(p, static_cast<std::uint32_t>(l.green));
                const auto b = field(p, static_cast<std::uint32_t>(l.blue));
                std::uint8_t want[4];
                if (mode == 0) {
                    want[0] = qvid::widen_field(r.first, r.second);
                    want[1] = qvid::widen_field(g.first, g.second);
                    want[2] = qvid::widen_field(b.first, b.second);
                    want[3] = 255;
                } else if (mode == 1) {
                    want[0] = top4(r);
                    want[1] = top4(g);
                    want[2] = top4(b);
                    want[3] = qvid::widen_field(alpha[p] >> 4, 4);
                } else {
                    // The colour key reads fixed bit positions, so the expected value ignores the
                    // layout.
                    want[0] = qvid::widen_field((p >> 11) & 0x1F, 5);
                    want[1] = qvid::widen_field((p >> 6) & 0x1F, 5);
                    want[2] = qvid::widen_field(p & 0x1F, 5);
                    want[3] = p != 0 ? 255 : 0;
                }
                // Stops at the first mismatch; up to 5 x 3 x 65536 failures would otherwise be
                // printed.
                ASSERT_EQ(std::memcmp(texels.data() + 4 * p, want, 4), 0)
                    << "layout " << l.red << "/" << l.green << "/" << l.blue << " mode " << mode
                    << " pixel " << p;
            }
        }
    }
    qvid::pixel_format() = saved;
}

TEST_F(PipelineTest, AFailedOutputTextureStillGivesARecord) {
    out.fail_textures = true;
    TestImage img(4, 4);
    qvid::TextureRecord* t = qvid::texture_get("x", &img.image, false, false, false);
    ASSERT_NE(t, qvid::default_texture());
    EXPECT_EQ(t->texture, -1);
    // Forgets the failed creation, so that the check at the end sees only what the update and the
    // releases did.
    out.calls.clear();
    qvid::texture_update(t, &img.image);  // a negative id: nothing
    qvid::texture_release(t);             // frees only the record
    // The default texture and null are both ignored, so a caller may release whatever texture_get
    // returned without looking at it.
    qvid::texture_release(qvid::default_texture());
    qvid::texture_release(nullptr);
    EXPECT_TRUE(out.calls.empty());
}

TEST_F(PipelineTest, UpdateAndReleaseReachTheOutput) {
    TestImage img(2, 2, 0xFFFF);
    qvid::TextureRecord* t = qvid::texture_get("u", &img.image, false, false, false);
    img.set_pixel(0, 0);
    // The record was made opaque, with blend kind 1. An update goes by the image's flag as it is
    // now, not by how the texture was created.
    img.image.flags |= qimg::kImageColourKey;
    qvid::texture_update(t, &img.image);
    const auto updates = out.of(Call::update_texture);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0]->args[0], t->texture);
    // Byte 3 is the alpha of pixel 0, which was set to 0; byte 7 is that of pixel 1, still 0xFFFF.
    EXPECT_EQ(updates[0]->texels[3], 0);  // the image's transparency flag picks one-bit alpha
    EXPECT_EQ(updates[0]->texels[7], 255);
    // Copied out first, because the release deletes the record.
    const std::int32_t id = t->texture;
    qvid::texture_release(t);
    ASSERT_EQ(out.of(Call::release_texture).size(), 1u);
    EXPECT_EQ(out.of(Call::release_texture)[0]->args[0], id);
}

TEST_F(PipelineTest, TheImageLibraryReachesTheTextureOperations) {
    qvid::install_texture_hooks();
    ASSERT_NE(qimg::texture_video().texture_get, nullptr);
    TestImage img(4, 4, 0x001F);
    // The library sees the texture only as an untyped handle, which is really a TextureRecord; the
    // cast below relies on that.
    void* handle = qimg::texture_video().texture_get("lib", &img.image, false, true, true);
    auto* t = static_cast<qvid::TextureRecord*>(handle);
    EXPECT_EQ(t->address_u, 3);
    qimg::texture_hooks().resend(handle, &img.image);
    EXPECT_EQ(out.of(Call::update_texture).size(), 1u);
    qimg::texture_hooks().release(handle);
    EXPECT_EQ(out.of(Call::release_texture).size(), 1u);
    // The hook tables are process-wide, so they are emptied again; otherwise later tests would
    // still reach the texture code through them.
    qimg::texture_video() = qimg::TextureVideo{};
    qimg::texture_hooks() = qimg::TextureHooks{};
}

}  // namespace
}  // namespace qvid_test
