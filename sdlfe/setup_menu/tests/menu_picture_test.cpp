/*
 * Builds small PNG files in memory, writes each to a temporary file and passes the path to
 * load_png_surface, which must give back a readable RGBA surface or null. Damaged files are made
 * by editing the bytes of a good one, so one thing is wrong at a time. The last test needs no
 * files and checks how a picture's size is fitted into a box.
 */
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/tests/png_writer.h"
#include "testing/testing.h"

namespace tolvek::sdl::test {
namespace {

// The process id in the name keeps test runs side by side from overwriting each other's files. The
// caller removes the file.
std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = std::filesystem::temp_directory_path() / ("kv3-menu-pic-" + std::to_string(::getpid()) + name);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

TEST(MenuPicture, SixteenBitPngLoadsAsEightBitRgba) {
    const auto png = make_png(3, 2, 16, [](std::uint32_t x, std::uint32_t y, int c) -> std::uint32_t {
        // At (1, 1) this gives 0x1235, 0xABCD, 0x00FF and 0x8001. The expected bytes are the high
        // halves: 0x00FF must become 0, where rounding to the nearest would give 1.
        const std::uint32_t v[4] = {0x1234u + x, 0xABCDu, 0x00FFu * y, 0x8001u};
        return v[c];
    });
    kv3test::save_seed("fuzz_png_surface", "rgba16.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    const auto path = write_file("16.png", png);
    SDL_Surface* s = load_png_surface(path);
    std::filesystem::remove(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format, SDL_PIXELFORMAT_RGBA32);
    EXPECT_EQ(s->w, 3);
    EXPECT_EQ(s->h, 2);
    // One row down is a whole pitch, not width times 4, because rows may be padded.
    const auto* p = static_cast<const std::uint8_t*>(s->pixels) + s->pitch + 4;  // (1, 1)
    EXPECT_EQ(p[0], 0x12);
    EXPECT_EQ(p[1], 0xAB);
    EXPECT_EQ(p[2], 0x00);
    EXPECT_EQ(p[3], 0x80);
    SDL_DestroySurface(s);
}

TEST(MenuPicture, RefusedFiles) {
    std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    // One pixel over the limit is refused while exactly the limit loads, so the limit is
    // inclusive.
    const auto wide = make_png(kMaxPictureSide + 1, 1, 8, [](std::uint32_t, std::uint32_t, int) { return 200u; });
    const auto ok = make_png(kMaxPictureSide, 1, 8, [](std::uint32_t, std::uint32_t, int) { return 200u; });
    auto cut = ok;
    cut.resize(cut.size() / 2);
    // An empty image-data chunk first, right after the header chunk.
    auto empty_data = make_png(3, 2, 8, [](std::uint32_t, std::uint32_t, int) { return 200u; });
    std::vector<std::uint8_t> empty_chunk;
    png_chunk(empty_chunk, "IDAT", {});
    // 8 signature bytes, 12 for the header chunk's length, type and checksum, and 13 of header
    // data: the next chunk starts at byte 33.
    empty_data.insert(empty_data.begin() + 8 + 12 + 13, empty_chunk.begin(), empty_chunk.end());
    // The image-data chunk says it holds 2 GiB.
    auto lying = make_png(3, 2, 8, [](std::uint32_t, std::uint32_t, int) { return 200u; });
    // Byte 33 is the top byte of that chunk's big-endian length.
    lying[8 + 12 + 13] = 0x80;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loads;
    };
    const Case cases[] = {{"jpeg.png", jpeg, false},
                          {"wide.png", wide, false},
                          {"edge.png", ok, true},
                          {"cut.png", cut, false},
                          {"empty-data.png", empty_data, false},
                          {"lying-length.png", lying, false},
                          {"empty.png", {}, false}};
    for (const Case& c : cases) {
        const auto path = write_file(c.name, c.bytes);
        SDL_Surface* s = load_png_surface(path);
        EXPECT_EQ(s != nullptr, c.loads) << c.name;
        if (s) SDL_DestroySurface(s);
        std::filesystem::remove(path);
    }
    EXPECT_EQ(load_png_surface("/nonexistent/badge.png"), nullptr);
    // Unlike the missing path, this one opens but yields no bytes.
    EXPECT_EQ(load_png_surface("/dev/null"), nullptr);
}

TEST(MenuPicture, FitInto) {
    const MenuRect box{204, 86, 40, 40};
    // The scale is 40/100, giving 40 by 20, and the 20 spare rows are split evenly: y = 86 + 10.
    EXPECT_EQ(fit_size_into(100, 50, box), (MenuRect{204, 96, 40, 20}));
    EXPECT_EQ(fit_size_into(10, 10, box), (MenuRect{204, 86, 40, 40}));
    // A zero side or no picture gives the whole box back.
    EXPECT_EQ(fit_size_into(0, 10, box), box);
    EXPECT_EQ(fit_into(nullptr, box), box);
}

}  // namespace
}  // namespace tolvek::sdl::test
