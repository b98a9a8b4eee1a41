// kv3_shot_check SHOT.bmp [OUT.png]: judges a shot of the main menu on the
// synthetic game as the program tests judge the one they take: not blank,
// each of its seven buttons in its place and colour with its words on it, the
// version line's words in their font's colour.
// kv3_shot_check --movie MOVIE.AVI SHOT.bmp [OUT.png]: judges a shot of the
// movie viewer playing the synthetic game's test card movie MOVIE.AVI (raw
// 5-6-5 frames), drawn over the whole screen: its eight bars in the colours
// of the movie's own first frame, its grey ramp rising from black to white
// along the bottom, and its white box where one of its frames has it.
// The Windows build's player test (scripts/tests/wine_player_test.sh) gives
// it the shots kv3.exe took under Wine; OUT.png is the same picture, to be
// looked at.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/video_for_windows.h"
#include "sdlfe/kv3/tests/shot_checks.h"
#include "testing/picture.h"
#include "tools/kv3indeo/avi_file.h"

namespace {

using namespace kv3shots;

std::string g_shot;
std::string g_png;
std::string g_movie;

// The words every synthetic button's picture carries, in the writer's own
// letters.
constexpr Rgb kButtonWords{255, 255, 160};

TEST(MainMenuShot, ShowsItsButtonsAndWords) {
    Picture shot;
    ASSERT_EQ(kv3test::read_bmp_file(g_shot, shot), "") << g_shot;
    if (!g_png.empty()) {
        EXPECT_TRUE(kv3test::write_png(shot, g_png)) << g_png;
    }
    EXPECT_FALSE(kv3test::blank(shot)) << "one colour on " << kv3test::top_colour_share(shot) * 100 << " %";
    for (const Button& b : main_menu_buttons()) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(button_fault(shot, b), "");
        EXPECT_TRUE(kv3test::holds_text(shot, b.place, kButtonWords)) << "no words on the button";
    }
    EXPECT_TRUE(kv3test::holds_text(shot, kMainMenuVersionLine, font("debug_font"))) << "no version line";
}

std::int32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// A 5-6-5 pixel as 8-bit channels.
Rgb from565(std::uint32_t p) {
    const int r = static_cast<int>(p >> 11 & 31), g = static_cast<int>(p >> 5 & 63), b = static_cast<int>(p & 31);
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

bool near(const Rgb& a, const Rgb& b, int slack) {
    return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack && std::abs(a.b - b.b) <= slack;
}

TEST(MovieShot, ShowsTheTestCardsBarsRampAndBox) {
    // The movie's first picture, read as the helper reads it: its size from
    // the stream's format, its raw 5-6-5 pixels (rows top first) as stored.
    std::unique_ptr<indeo::AviStream> stream =
        indeo::AviStream::open(indeo::open_file_source(g_movie), platform::kStreamTypeVideo);
    ASSERT_TRUE(stream) << g_movie << " has no video stream";
    ASSERT_GE(stream->format().size(), 12u);
    const int w = le32(stream->format(), 4);
    const int h = le32(stream->format(), 8);
    ASSERT_TRUE(w >= 16 && h >= 16 && w <= 4096 && h <= 4096) << w << " x " << h;
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(w * h * 2));
    std::int64_t bytes = 0;
    ASSERT_EQ(stream->read(0, 1, frame.data(), static_cast<std::int64_t>(frame.size()), &bytes, nullptr), 0);
    ASSERT_EQ(bytes, static_cast<std::int64_t>(frame.size())) << g_movie << ": its first frame is no raw picture";
    const auto source = [&](int x, int y) {
        const std::size_t at = 2 * static_cast<std::size_t>(y * w + x);
        return from565(frame[at] | static_cast<std::uint32_t>(frame[at + 1]) << 8);
    };

    Picture shot;
    ASSERT_EQ(kv3test::read_bmp_file(g_shot, shot), "") << g_shot;
    if (!g_png.empty()) {
        EXPECT_TRUE(kv3test::write_png(shot, g_png)) << g_png;
    }
    // The shot's pixel at the middle of the movie's pixel (x, y).
    const auto shown = [&](int x, int y) {
        return shot.at((2 * x + 1) * shot.width / (2 * w), (2 * y + 1) * shot.height / (2 * h));
    };
    // The bars, in their top rows, above the box and the ramp.
    for (int bar = 0; bar < 8; ++bar) {
        const int x = bar * w / 8 + w / 16;
        const Rgb want = source(x, 1);
        const Rgb got = shown(x, 1);
        EXPECT_TRUE(near(got, want, 8)) << "bar " << bar << ": " << got.r << "," << got.g << "," << got.b
                                        << " where the movie has " << want.r << "," << want.g << "," << want.b;
    }
    // The ramp along the bottom: grey, from black on the left to white on the right.
    int last = -1;
    for (int x = 0; x < w; ++x) {
        const Rgb got = shown(x, h - 1);
        EXPECT_TRUE(near(got, {got.r, got.r, got.r}, 8)) << "ramp at " << x << " is not grey";
        EXPECT_GE(got.r, last - 8) << "ramp at " << x << " darker than before it";
        last = got.r;
    }
    EXPECT_LE(shown(0, h - 1).r, 16);
    EXPECT_GE(shown(w - 1, h - 1).r, 239);
    // The box across the middle row: white over a width of an eighth, its
    // left edge on a step of a sixteenth (the frame's place).
    int first_white = -1, whites = 0;
    for (int x = 0; x < w; ++x) {
        if (!near(shown(x, h / 2), {255, 255, 255}, 8)) continue;
        if (first_white < 0) first_white = x;
        ++whites;
    }
    EXPECT_EQ(whites, std::max(w / 8, 2)) << "the box's width in the middle row";
    EXPECT_EQ(first_white % std::max(w / 16, 1), 0) << "the box's left edge at " << first_white;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--movie") == 0) {
        g_movie = argv[2];
        first = 3;
    }
    if (argc - first < 1 || argc - first > 2) {
        std::fprintf(stderr, "usage: kv3_shot_check [--movie MOVIE.AVI] SHOT.bmp [OUT.png]\n");
        return 2;
    }
    g_shot = argv[first];
    if (argc - first == 2) g_png = argv[first + 1];
    GTEST_FLAG_SET(filter, g_movie.empty() ? "MainMenuShot.*" : "MovieShot.*");
    return RUN_ALL_TESTS();
}
