// The picture checks on small invented bitmaps: each pixel layout a shot can
// come in read to the same picture, bad files refused with a reason, crops in
// 640 x 480 units at any picture size, the blank and smear rules at their
// edges, text found by its font's colour, and kv3picture's answers.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testing/picture.h"
#include "testing/synthetic_game.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using kv3test::Picture;
using kv3test::Rgb;

// Low byte first, as the bitmap format wants: 0x1234 is stored as 34 12.
void put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// The low half goes first, so the four bytes run from lowest to highest. A negative height cast to
// unsigned keeps its two's complement bits: -2 is stored as FE FF FF FF.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A bitmap as the format lays it out: the 14-byte file header, a 40-byte
// information header, then the masks (bit fields) or the palette, then the
// rows, each padded to four bytes. `rows` are the stored rows in file order.
struct BmpLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: top-down
    std::uint16_t bits = 24;
    // The cases here use 0 for plain pixels, 3 for bit fields and 1 as the method the reader
    // refuses.
    std::uint32_t compression = 0;
    std::string extra;  // masks or palette
    // Written to the header apart from `extra`, so a case can claim more colours than the file
    // holds.
    std::uint32_t palette_colours = 0;
};

// Leaves `extra` and the palette count empty; a case with masks or a palette fills them in before
// bmp_bytes, which works out the pixel offset from the size of `extra`.
BmpLayout layout(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = 0) {
    BmpLayout l;
    l.width = width;
    l.height = height;
    l.bits = bits;
    l.compression = compression;
    return l;
}

// Writes the fields in fixed order, which the refusal test relies on when it patches by offset:
// pixel offset at 10, header size at 14, width at 18, height at 22, bits at 28, compression at 30.
// Row order is the caller's part: bottom row first for a positive height, top row first for a
// negative one.
std::string bmp_bytes(const BmpLayout& l, const std::vector<std::string>& rows) {
    std::string pixels;
    // Each row is copied, so the padding does not reach the caller's rows. Three 24-bit pixels
    // take 9 bytes and are padded to 12, three palette indices are padded from 3 to 4.
    for (std::string row : rows) {
        while (row.size() % 4 != 0) row += '\0';
        pixels += row;
    }
    // With no masks or palette the pixels start at 54. The 3 x 2 picture in 24 bits then makes a
    // file of 54 + 24 = 78 bytes.
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(l.extra.size());
    std::string s = "BM";
    put32(s, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(s, 0);
    put32(s, offset);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(l.width));
    put32(s, static_cast<std::uint32_t>(l.height));
    put16(s, 1);
    put16(s, l.bits);
    put32(s, l.compression);
    put32(s, static_cast<std::uint32_t>(pixels.size()));
    put32(s, 2835);
    put32(s, 2835);
    put32(s, l.palette_colours);
    put32(s, 0);
    return s + l.extra + pixels;
}

// The picture every layout below holds: three by two, row 0 at the top.
const Rgb kPixels[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{10, 20, 30}, {200, 100, 50}, {255, 255, 255}}};

// The format stores blue, green, red. The braces append a counted list of characters, so zero
// channels are kept and do not end the string.
std::string row24(int y) {
    std::string r;
    for (const Rgb& c : kPixels[y]) r += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
    return r;
}

// 32-bit pixels packed by masks (red, green, blue).
std::string row32(int y, const std::uint32_t (&masks)[3]) {
    std::string r;
    for (const Rgb& c : kPixels[y]) {
        std::uint32_t v = 0;
        const int value[3] = {c.r, c.g, c.b};
        // Each channel is shifted up to the lowest set bit of its mask. With the masks FF, FF0000
        // and FF00, the pixel (10, 20, 30) gives 0A, 140000 and 1E00, together 00141E0A, stored as
        // 0A 1E 14 00.
        for (int i = 0; i < 3; ++i) v |= (static_cast<std::uint32_t>(value[i]) << std::countr_zero(masks[i])) & masks[i];
        put32(r, v);
    }
    return r;
}

// The bytes come from a function, so each layout is built inside the loop, under the trace that
// names its case.
struct LayoutCase {
    const char* name;
    std::function<std::string()> bytes;
};

TEST(Picture, EveryLayoutOfTheSamePictureReadsAlikeWithTheTopRowFirst) {
    // Red, green, blue. Stored low byte first, these masks give blue, green, red and a zero byte,
    // the order of the 24-bit rows with one byte more.
    const std::uint32_t plain[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    const std::uint32_t swapped[3] = {0x000000FFu, 0x00FF0000u, 0x0000FF00u};
    const LayoutCase cases[] = {
        {"24-bit, bottom-up, padded rows", [] { return bmp_bytes(layout(3, 2, 24), {row24(1), row24(0)}); }},
        {"24-bit, top-down", [] { return bmp_bytes(layout(3, -2, 24), {row24(0), row24(1)}); }},
        {"32-bit, plain", [&] { return bmp_bytes(layout(3, 2, 32), {row32(1, plain), row32(0, plain)}); }},
        {"32-bit, bit fields in another order",
         [&] {
             BmpLayout l = layout(3, 2, 32, 3);
             // The masks go in as red, green, blue, twelve bytes between header and pixels, which
             // moves the pixel offset to 66.
             for (const std::uint32_t m : swapped) put32(l.extra, m);
             return bmp_bytes(l, {row32(1, swapped), row32(0, swapped)});
         }},
        {"8-bit, palette",
         [] {
             BmpLayout l = layout(3, 2, 8);
             l.palette_colours = 6;
             // Palette entries are blue, green, red and a zero. The six colours go in row by row
             // from the top, so indices 0 to 2 are the top row and 3 to 5 the bottom one.
             for (const auto& row : kPixels) {
                 for (const Rgb& c : row) {
                     l.extra += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), '\0'};
                 }
             }
             // Bottom row first, since the height is positive. The braces make strings of the byte
             // values themselves, the zero index included.
             return bmp_bytes(l, {std::string{3, 4, 5}, std::string{0, 1, 2}});
         }},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.bytes();
        // Done before the read, so that a failed assertion below does not keep this case's bytes
        // from being handed over.
        kv3test::save_seed("fuzz_picture_bmp", c.name, bytes);
        Picture p;
        ASSERT_EQ(kv3test::read_bmp(bytes, p), "");
        // The size is asserted, not merely expected, so the pixel loop runs on a 3 x 2 picture
        // alone.
        ASSERT_EQ(p.width, 3);
        ASSERT_EQ(p.height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(p.at(x, y), kPixels[y][x]) << x << ", " << y;
    }
}

TEST(Picture, BrokenOrUnreadFilesAreRefusedWithTheirReason) {
    const std::string good = bmp_bytes(layout(3, 2, 24), {row24(1), row24(0)});
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    // Overwrites a header field in a copy of the good file, low byte first. The bit count at 28 is
    // two bytes wide, so its case passes a width of 2.
    const auto with = [&](std::size_t at, std::uint32_t value, std::size_t width = 4) {
        std::string s = good;
        for (std::size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return s;
    };
    // Most cases differ from the good file in one place, so the reason can be tied to it. Dropping
    // the last byte takes off just a padding byte of the last row, and that alone must be refused.
    const Case cases[] = {
        {"empty", "", "not a BMP"},
        {"another picture", "\x89PNG\r\n\x1a\n" + std::string(60, '\0'), "not a BMP"},
        {"the header cut", good.substr(0, 40), "not a BMP"},
        {"no width", with(18, 0), "no pixels"},
        {"no height", with(22, 0), "no pixels"},
        {"too wide", with(18, 20000), "larger than the largest picture read"},
        {"16 bits a pixel", with(28, 16, 2), "16 bits a pixel"},
        {"run-length compressed", with(30, 1), "compressed (method 1)"},
        {"bit fields on 24-bit pixels", with(30, 3), "bit fields on 24-bit pixels"},
        {"a header too long for the file", with(14, 4000), "a header of 4000 bytes"},
        {"rows cut short", good.substr(0, good.size() - 1), "short pixel rows"},
        {"pixels past the end", with(10, 1u << 30), "short pixel rows"},
        {"a palette cut short", [] {
             BmpLayout l = layout(3, 2, 8);
             l.extra = std::string(8, '\0');
             // The header claims 200 colours, 800 bytes at four each, while 8 bytes of palette and
             // 8 of rows follow it.
             l.palette_colours = 200;
             return bmp_bytes(l, {"abc", "def"});
         }(),
         "a short palette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv3test::save_seed("fuzz_picture_bmp", c.name, c.bytes);
        Picture p;
        // A leftover width shows that a refused read empties the picture it was given and does not
        // just leave it alone.
        p.width = 9;
        EXPECT_EQ(kv3test::read_bmp(c.bytes, p), c.reason);
        EXPECT_EQ(p.width, 0);
        EXPECT_TRUE(p.rgb.empty());
    }
}

// A picture of one colour with a rectangle of another.
Picture filled(std::int32_t width, std::int32_t height, Rgb colour) {
    Picture p;
    p.width = width;
    p.height = height;
    // The count comes from pixels(), so width and height must be set before this loop.
    for (std::size_t i = 0; i < p.pixels(); ++i) {
        p.rgb.push_back(static_cast<std::uint8_t>(colour.r));
        p.rgb.push_back(static_cast<std::uint8_t>(colour.g));
        p.rgb.push_back(static_cast<std::uint8_t>(colour.b));
    }
    return p;
}
// Works in the picture's own pixels, not in 640 x 480 units, and does not clip: the rectangle must
// lie inside the picture.
void paint(Picture& p, std::int32_t x0, std::int32_t y0, std::int32_t w, std::int32_t h, Rgb c) {
    for (std::int32_t y = y0; y < y0 + h; ++y) {
        for (std::int32_t x = x0; x < x0 + w; ++x) {
            // Three bytes a pixel, row after row: in a picture 10 wide, pixel (3, 2) starts at (2
            // * 10 + 3) * 3 = 69.
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                   static_cast<std::size_t>(x)) * 3;
            p.rgb[i] = static_cast<std::uint8_t>(c.r);
            p.rgb[i + 1] = static_cast<std::uint8_t>(c.g);
            p.rgb[i + 2] = static_cast<std::uint8_t>(c.b);
        }
    }
}

TEST(Picture, ACropIsInTheGames640By480UnitsAtEveryPictureSize) {
    const Rgb red{255, 0, 0};
    // The rectangle (100, 50) to (120, 60) of the 640 x 480 screen.
    struct Case {
        std::int32_t width, height;
    };
    for (const Case c : {Case{640, 480}, Case{1280, 960}, Case{320, 240}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Picture p = filled(c.width, c.height, {0, 0, 0});
        // k is 2, 4 and 1 for the three sizes, so the red lands at (100, 50), (200, 100) and (50,
        // 25), while the crop below asks for the same units each time.
        const std::int32_t k = c.width / 320;  // pixels for two units
        paint(p, 50 * k, 25 * k, 10 * k, 5 * k, red);
        const Picture part = kv3test::crop(p, {100, 50, 20, 10});
        EXPECT_EQ(part.width, 10 * k);
        EXPECT_EQ(part.height, 5 * k);
        EXPECT_EQ(kv3test::pixels_near(part, red, 0), part.pixels());
        // One unit wider on each side takes in the black round it.
        EXPECT_LT(kv3test::pixels_near(kv3test::crop(p, {99, 49, 22, 12}), red, 0),
                  kv3test::crop(p, {99, 49, 22, 12}).pixels());
    }
    // A crop that runs off the picture is kept inside it; one outside is empty.
    const Picture p = filled(640, 480, {1, 2, 3});
    // 600 + 100 runs 60 units past the right edge and 460 + 100 runs 80 past the bottom, which
    // leaves 40 x 20.
    const Picture edge = kv3test::crop(p, {600, 460, 100, 100});
    EXPECT_EQ(edge.width, 40);
    EXPECT_EQ(edge.height, 20);
    EXPECT_EQ(kv3test::crop(p, {700, 0, 10, 10}).pixels(), 0u);
}

TEST(Picture, BlankIsOneColourOnNinetyNineHundredthsOfThePixels) {
    struct Case {
        int other;  // pixels of another colour among 100
        bool blank;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{50, false}}) {
        Picture p = filled(10, 10, {0, 0, 0});
        // Fills the marks row by row in a blue one step off black, so colours must be told apart
        // exactly, with no tolerance. One mark leaves 99 of 100 pixels black, still blank; two
        // leave 98, which is not.
        for (int i = 0; i < c.other; ++i) paint(p, i % 10, i / 10, 1, 1, {0, 0, 1});
        EXPECT_EQ(kv3test::blank(p), c.blank) << c.other;
        EXPECT_DOUBLE_EQ(kv3test::top_colour_share(p), (100 - std::min(c.other, 50)) / 100.0);
        EXPECT_EQ(kv3test::colour_count(p), c.other == 0 ? 1u : 2u);
    }
    EXPECT_TRUE(kv3test::blank(Picture{})) << "a picture with no pixels shows nothing";
}

TEST(Picture, TheShareOffCountsPixelsMoreThan32OffInAnyChannel) {
    const Picture a = filled(10, 10, {100, 100, 100});
    struct Case {
        Rgb colour;
        int pixels;
        double share;
    };
    const Case cases[] = {
        {{132, 100, 100}, 3, 0.0},   // 32 off: the same
        {{100, 133, 100}, 3, 0.03},  // 33 off in green
        {{100, 100, 0}, 100, 1.0},
        {{67, 100, 100}, 1, 0.01},   // darker counts too
    };
    for (const Case& c : cases) {
        Picture b = a;
        for (int i = 0; i < c.pixels; ++i) paint(b, i % 10, i / 10, 1, 1, c.colour);
        EXPECT_DOUBLE_EQ(kv3test::share_off(a, b), c.share) << c.pixels;
        // Asked both ways round, since the result must not depend on which picture comes first.
        EXPECT_DOUBLE_EQ(kv3test::share_off(b, a), c.share) << c.pixels;
    }
    // Pictures of different sizes count as wholly different, even when their colours are all the
    // same.
    EXPECT_DOUBLE_EQ(kv3test::share_off(a, filled(10, 11, {100, 100, 100})), 1.0);
}

// A line of "writing": strokes a pixel wide, a pixel apart, as glyphs leave them.
void write_strokes(Picture& p, std::int32_t x0, std::int32_t y0, Rgb c) {
    for (std::int32_t x = x0; x < x0 + 20; x += 2) paint(p, x, y0, 1, 8, c);
}

TEST(Picture, ARegionHoldsTextWhereItsFontsColourIsWritten) {
    const kv3test::SyntheticFont* font = kv3test::synthetic_font("main_red");
    // Asserted because the next line reads through the pointer, which is null for a name the
    // synthetic fonts lack.
    ASSERT_NE(font, nullptr) << "the synthetic fonts.qrd names main_red";
    const Rgb red{font->red, font->green, font->blue};
    ASSERT_EQ(kv3test::synthetic_font("no_such_font"), nullptr);
    Picture p = filled(640, 480, {0, 0, 0});
    write_strokes(p, 100, 100, red);
    // Smoothed edges: near the colour, not on it.
    write_strokes(p, 300, 100, {red.r - 25, red.g + 20, red.b - 20});
    // The area asked about lies wholly inside this box, so all its pixels match the colour.
    // Matching colour alone must therefore not pass as text.
    paint(p, 500, 100, 40, 20, red);  // a box of the colour
    struct Case {
        const char* name;
        kv3test::Area area;
        Rgb colour;
        bool text;
    };
    const Case cases[] = {
        {"the words", {90, 90, 40, 30}, red, true},
        {"smoothed words", {290, 90, 40, 30}, red, true},
        {"nothing written there", {100, 200, 40, 30}, red, false},
        {"another font's colour", {90, 90, 40, 30}, {60, 230, 60}, false},
        {"a filled box", {505, 102, 30, 16}, red, false},
    };
    for (const Case& c : cases) EXPECT_EQ(kv3test::holds_text(p, c.area, c.colour), c.text) << c.name;
    // The same words on a picture twice the size are found at the same units.
    Picture big = filled(1280, 960, {0, 0, 0});
    // Pixel 200 of a picture 1280 wide is unit 100, so the area at (90, 90) holds the strokes. An
    // area at unit 200 starts at pixel 400 and misses them.
    write_strokes(big, 200, 200, red);
    EXPECT_TRUE(kv3test::holds_text(big, {90, 90, 40, 30}, red));
    EXPECT_FALSE(kv3test::holds_text(big, {200, 200, 40, 30}, red));
}

// PNG numbers are stored high byte first, the reverse of put32. The cast to unsigned char keeps
// bytes above 7F from being sign-extended. The string must hold four bytes from `at`.
std::uint32_t be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Gives the exit code of the command, taken out of the wait status, or -1 when the shell did not
// end by exiting.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Picture, Kv3pictureWritesThePngAndJudgesBlank) {
    kv3test::TempDir dir;
    const fs::path blank = dir / "blank.bmp";
    const fs::path shown = dir / "shown.bmp";
    const fs::path broken = dir / "broken.bmp";
    const fs::path keyed = dir / "keyed.bmp";
    // 10 x 10 black; the second with a 2 x 1 red mark (2 %: not blank).
    std::vector<std::string> rows(10, std::string(30, '\0'));
    kv3test::write_file(blank, bmp_bytes(layout(10, 10, 24), rows));
    // Rows are stored bottom first, so row 9 is the top of the picture. Bytes 2 and 5 are the red
    // of its first two pixels.
    rows[9][2] = rows[9][5] = static_cast<char>(255);
    kv3test::write_file(shown, bmp_bytes(layout(10, 10, 24), rows));
    // The right two letters, but at 19 bytes too short for the headers, so the tool must refuse
    // it.
    kv3test::write_file(broken, "BM and nothing else");
    // The same with a 2 x 1 magenta hole (the colour key, 2 %) beside the mark.
    rows[4][3] = rows[4][5] = rows[4][6] = rows[4][8] = static_cast<char>(255);
    kv3test::write_file(keyed, bmp_bytes(layout(10, 10, 24), rows));
    const std::string tool = KV3PICTURE_BINARY;
    const auto out = [&](const std::string& name) { return (dir / name).string(); };
    EXPECT_EQ(run(tool + " " + shown.string() + " " + out("shown.png") + " >" + out("shown.txt")), 0);
    EXPECT_NE(kv3test::read_file(out("shown.txt")).find(": 10x10, 2 colours, top colour 98.0 %, not blank"),
              std::string::npos)
        << kv3test::read_file(out("shown.txt"));
    const std::string png = kv3test::read_file(out("shown.png"));
    // The 8-byte signature, the first chunk's length and type, then width at 16 and height at 20
    // end at byte 24, so the reads below stay inside the string.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), 10u);
    EXPECT_EQ(be32(png, 20), 10u);
    // No partial file may be left beside the finished picture.
    EXPECT_FALSE(fs::exists(out("shown.png.part")));

    // The exit code carries the verdict: 0 for a shot that shows something, 3 for a blank one, 5
    // for one with the colour key on it, 2 for a file not read and 1 for a call without arguments.
    EXPECT_EQ(run(tool + " " + blank.string() + " " + out("blank.png") + " >" + out("blank.txt")), 3);
    EXPECT_NE(kv3test::read_file(out("blank.txt")).find("top colour 100.0 %, blank"), std::string::npos);
    EXPECT_TRUE(fs::exists(out("blank.png"))) << "a blank shot is still shown";

    EXPECT_EQ(run(tool + " " + keyed.string() + " " + out("keyed.png") + " >" + out("keyed.txt")), 5);
    EXPECT_NE(kv3test::read_file(out("keyed.txt")).find(", not blank, the colour key on 2.0 %"), std::string::npos)
        << kv3test::read_file(out("keyed.txt"));

    EXPECT_EQ(run(tool + " " + broken.string() + " " + out("broken.png") + " >" + out("broken.txt")), 2);
    EXPECT_NE(kv3test::read_file(out("broken.txt")).find("not read: not a BMP"), std::string::npos);
    // A refused file must leave no picture behind, unlike a blank shot, which is still written.
    EXPECT_FALSE(fs::exists(out("broken.png")));
    EXPECT_EQ(run(tool + " >/dev/null 2>&1"), 1);
}

}  // namespace
