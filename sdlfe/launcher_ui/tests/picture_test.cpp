#include "sdlfe/launcher_ui/picture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sdlfe/launcher_ui/tests/png_writer.h"
#include "testing/testing.h"

namespace sdlfe {
namespace {

using kv3test::png_bytes;
using kv3test::solid;

constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

TEST(PictureSource, SplitAtFirstQuestionMark) {
    struct Case {
        const char* source;
        const char* name;
        double width;
    } cases[] = {{"cog.png?21", "cog.png", 21}, {"badge_a.png", "badge_a.png", 0}, {"a.png?x", "a.png", 0},
                 {"a.png?17?3", "a.png", 17},   {"a.png?-4", "a.png", 0},          {"?8", "", 8}};
    for (const Case& c : cases) {
        const PictureSource s = split_picture_source(c.source);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.width_dp, c.width) << c.source;
    }
}

TEST(PictureSource, OnlyPlainFileNames) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {{"cog.png", true},  {"badge_x.png", true}, {"", false},        {".", false},
                 {"..", false},      {"../x.png", false},   {"a/b.png", false}, {"a\\b.png", false},
                 {"C:x.png", false}, {"x..png", false}};
    for (const Case& c : cases) EXPECT_EQ(plain_picture_name(c.name), c.plain) << c.name;
}

TEST(PictureScaling, TargetsHalvingAndNeverEnlarging) {
    EXPECT_EQ(picture_target_width(21, 2.0f), 42);
    EXPECT_EQ(picture_target_width(17, 1.0f), 17);
    EXPECT_EQ(picture_target_width(0.2, 1.0f), 1);

    Picture cog = solid(128, 128, 0xFFFF0000u);
    shrink_picture(cog, picture_target_width(21, 2.0f));  // 128 -> 64 -> 42
    EXPECT_EQ(cog.width, 42);
    EXPECT_EQ(cog.height, 42);
    EXPECT_EQ(cog.pixels[21 * 42 + 21], 0xFFFF0000u);

    Picture icon = solid(16, 16, kWhite);
    shrink_picture(icon, picture_target_width(17, 1.0f));
    EXPECT_EQ(icon.width, 16);
    EXPECT_EQ(icon.height, 16);

    Picture wide = solid(100, 30, kWhite);  // height follows the picture as loaded
    shrink_picture(wide, 40);
    EXPECT_EQ(wide.width, 40);
    EXPECT_EQ(wide.height, 12);
}

// A 20 by 10 opaque badge: a white logo from (5,2) to (8,4) with a dark grey
// pixel (brightest channel 30) at (4,3) and black elsewhere.
Picture opaque_badge() {
    Picture p = solid(20, 10, kBlack);
    for (int y = 2; y <= 4; ++y)
        for (int x = 5; x <= 8; ++x) p.pixels[y * 20 + x] = kWhite;
    p.pixels[2 * 20 + 6] = kBlack;       // a hole inside the lit box
    p.pixels[3 * 20 + 4] = 0xFF1E1410u;  // 30, 20, 16
    return p;
}

TEST(PictureKeying, OpaqueBadgeCroppedAndKeyed) {
    Picture p = opaque_badge();
    ASSERT_TRUE(picture_wants_keying("badge_x.png", p));
    key_picture(p);
    ASSERT_EQ(p.width, 5);                        // x 4..8
    ASSERT_EQ(p.height, 3);                       // y 2..4
    EXPECT_EQ(p.pixels[1 * 5 + 0], 0x481E1410u);  // alpha (255*30-4590)/42 = 72
    EXPECT_EQ(p.pixels[0 * 5 + 2] >> 24, 0u);     // black hole: transparent
    EXPECT_EQ(p.pixels[0 * 5 + 1], kWhite);
    EXPECT_EQ(p.pixels[0 * 5 + 0] >> 24, 0u);
}

TEST(PictureKeying, WhichPicturesAreKeyed) {
    Picture with_alpha = opaque_badge();
    with_alpha.pixels[0] = 0x80000000u;
    EXPECT_FALSE(picture_wants_keying("badge_x.png", with_alpha));
    EXPECT_TRUE(picture_wants_keying("emblem.png", with_alpha));
    EXPECT_FALSE(picture_wants_keying("logo.png", opaque_badge()));
    Picture dark = solid(4, 4, kBlack);  // nothing lit: unchanged
    key_picture(dark);
    EXPECT_EQ(dark.width, 4);
    EXPECT_EQ(dark.pixels[0], kBlack);
}

TEST(PictureKeying, RampFromDarkToLit) {
    struct Case {
        std::uint32_t grey;
        std::uint32_t alpha;
    } cases[] = {{17, 0}, {18, 0}, {25, 42}, {30, 72}, {59, 248}, {60, 255}, {255, 255}};
    for (const Case& c : cases) {
        Picture p = solid(2, 1, kBlack);
        p.pixels[0] = 0xFF000000u | (c.grey << 16);  // red channel only
        p.pixels[1] = kWhite;
        key_picture(p);
        ASSERT_EQ(p.width, c.grey >= 25 ? 2 : 1);
        EXPECT_EQ(p.pixels[0] >> 24, c.grey >= 25 ? c.alpha : 255u) << c.grey;
    }
}

TEST(PictureFiles, LoadFromFolderWithLimits) {
    kv3test::TempDir dir;
    const std::filesystem::path d = dir.path();
    const std::string badge = png_bytes(opaque_badge());
    kv3test::write_file(d / "badge_x.png", badge);
    kv3test::write_file(d / "not.png", "GIF89a not a png at all");
    kv3test::write_file(d / "wide.png", png_bytes(solid(kMaxPictureSide + 1, 1, kWhite)));
    kv3test::write_file(d / "edge.png", png_bytes(solid(kMaxPictureSide, 1, kWhite)));
    kv3test::save_seed("fuzz_launcher_picture", "badge", badge);
    kv3test::save_seed("fuzz_launcher_picture", "alpha", png_bytes(solid(3, 3, 0x80FF8000u)));

    const std::optional<Picture> p = load_picture(d.string(), "badge_x.png");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 5);  // keyed on load
    EXPECT_FALSE(load_picture(d.string(), "missing.png"));
    EXPECT_FALSE(load_picture(d.string(), "not.png"));
    EXPECT_FALSE(load_picture(d.string(), "wide.png"));
    EXPECT_TRUE(load_picture(d.string(), "edge.png"));
    EXPECT_FALSE(load_picture(d.string(), "../" + d.filename().string() + "/badge_x.png"));
    EXPECT_FALSE(load_picture("", "badge_x.png"));

    std::string huge = "\x89PNG\r\n\x1a\n";
    huge.resize(kMaxPictureBytes + 1, '\0');
    EXPECT_FALSE(decode_png(huge));
    EXPECT_FALSE(decode_png(badge.substr(0, badge.size() / 2)));
}

TEST(PictureFiles, DecodedPixelsAndPremultiply) {
    Picture src = solid(2, 1, 0x80FF6400u);
    src.pixels[1] = 0x00FFFFFFu;
    const std::optional<Picture> p = decode_png(png_bytes(src));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pixels, src.pixels);
    Picture q = *p;
    premultiply(q);
    EXPECT_EQ(q.pixels[0], 0x80803200u);
    EXPECT_EQ(q.pixels[1], 0x00000000u);
}

}  // namespace
}  // namespace sdlfe
