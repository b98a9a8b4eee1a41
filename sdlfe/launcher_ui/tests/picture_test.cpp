#include "sdlfe/launcher_ui/picture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <optional>
#include <string_view>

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

// ---- PNG files made chunk by chunk, for headers and image data that no
// ordinary writer makes.

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
}

// A chunk whose length word is `claimed` (its real length when none); the
// body follows as given.
std::string chunk(std::string_view type, std::string_view body, std::optional<std::uint32_t> claimed = {}) {
    std::string out;
    put_be32(out, claimed ? *claimed : static_cast<std::uint32_t>(body.size()));
    std::string typed = std::string(type) + std::string(body);
    out += typed;
    put_be32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                   static_cast<uInt>(typed.size()))));
    return out;
}

std::string header(std::uint32_t w, std::uint32_t h, int depth, int colour, bool interlaced) {
    std::string body;
    put_be32(body, w);
    put_be32(body, h);
    body += static_cast<char>(depth);
    body += static_cast<char>(colour);
    body += '\0';
    body += '\0';
    body += static_cast<char>(interlaced ? 1 : 0);
    return chunk("IHDR", body);
}

std::string packed(std::string_view raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

std::string png_of(const std::string& head, std::string_view raw) {
    return kSignature + head + chunk("IDAT", packed(raw)) + chunk("IEND", "");
}

// Grey pictures of 1 and 8 bits, one of them interlaced: the reader's own
// reckoning of the unpacked size lets each one through whole.
TEST(PictureFiles, GreyAndInterlacedPicturesDecode) {
    // 9 x 2 of 1 bit: two bytes a row after the filter byte; a chequer of black and white.
    std::string one_bit;
    for (int y = 0; y < 2; ++y) {
        one_bit += '\0';
        one_bit += static_cast<char>(y == 0 ? 0xAA : 0x55);
        one_bit += static_cast<char>(y == 0 ? 0x80 : 0x00);
    }
    const std::optional<Picture> chequer = decode_png(png_of(header(9, 2, 1, 0, false), one_bit));
    ASSERT_TRUE(chequer);
    EXPECT_EQ(chequer->pixels[0], kWhite);
    EXPECT_EQ(chequer->pixels[1], kBlack);
    EXPECT_EQ(chequer->pixels[8], kWhite);
    EXPECT_EQ(chequer->pixels[9], kBlack);

    // 5 x 5 of 8 bits, interlaced: the seven passes in order, each row a
    // filter byte and the pass's pixels, whose grey is 10 y + x.
    static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::string passes;
    for (const auto& p : kPass) {
        for (int y = p[1]; y < 5; y += p[3]) {
            if (p[0] >= 5) break;
            passes += '\0';
            for (int x = p[0]; x < 5; x += p[2]) passes += static_cast<char>(10 * y + x);
        }
    }
    const std::string interlaced = png_of(header(5, 5, 8, 0, true), passes);
    kv3test::save_seed("fuzz_launcher_picture", "interlaced-grey", interlaced);
    const std::optional<Picture> p = decode_png(interlaced);
    ASSERT_TRUE(p);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t g = static_cast<std::uint32_t>(10 * y + x);
            EXPECT_EQ(p->pixels[static_cast<std::size_t>(y) * 5 + x], 0xFF000000u | g << 16 | g << 8 | g)
                << x << y;
        }
}

// What a file's chunks claim is held against the file and the limits before
// the decoder sets aside room for it: each of these is refused, and no block
// near the size of any claim here (4 MiB and more) is asked for on the way.
TEST(PictureFiles, ClaimsBeyondTheFileAreRefusedBeforeAnyRoomIsSetAside) {
    constexpr std::size_t kBound = 1u << 20;
    const std::string head = header(20, 10, 8, 6, false);
    const std::string picture(10 * (1 + 20 * 4), '\0');
    // The fuzzer's find: a second IDAT chunk that claims 0x60820043 bytes.
    std::string found = kSignature + head + chunk("IDAT", std::string_view("\x78\x9c\x63\x00", 4));
    put_be32(found, 0x60820043);
    found += std::string_view("IDAT\0\0\0\0", 8);
    ASSERT_EQ(found.size(), 61u);
    const std::string zeros(4u << 20, '\0');
    const std::string ends = kSignature + head + chunk("IDAT", packed(picture));
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"a second image data chunk of 1.5 GiB", found},
        {"a chunk longer than the file", kSignature + head + chunk("IDAT", packed(picture), 4000)},
        {"no end chunk", ends},
        {"a header of 12 bytes", kSignature + chunk("IHDR", head.substr(8, 12)) + chunk("IEND", "")},
        {"no header", kSignature + chunk("IDAT", packed(picture)) + chunk("IEND", "")},
        {"4097 wide", png_of(header(4097, 1, 8, 6, false), std::string(1 + 4097 * 4, '\0'))},
        {"4096 by 4096, over the pixel cap", png_of(header(4096, 4096, 1, 0, false), "")},
        {"4096 by 2048 from 30 bytes of image data", png_of(header(4096, 2048, 8, 6, false), "")},
        {"image data that unpacks to 4 MiB for 20 by 10", png_of(head, zeros)},
        {"colour type 5", png_of(header(20, 10, 8, 5, false), picture)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_launcher_picture", c.name, c.bytes);
        kv3test::LargestAllocation watch;
        EXPECT_FALSE(decode_png(c.bytes));
        if (kv3test::LargestAllocation::watching()) {
            EXPECT_LT(watch.largest(), kBound);
        }
    }
    // At the pixel cap a picture is read.
    EXPECT_TRUE(decode_png(png_of(header(4096, 2048, 1, 0, false), std::string(2048 * (1 + 512), '\0'))));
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
