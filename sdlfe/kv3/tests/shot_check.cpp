// kv3_shot_check SHOT.bmp [OUT.png]: judges a shot of the main menu on the
// synthetic game as the program tests judge the one they take: not blank,
// each of its seven buttons in its place and colour with its words on it, the
// version line's words in their font's colour. The Windows build's player
// test (scripts/tests/wine_player_test.sh) gives it the shot kv3.exe took
// under Wine; OUT.png is the same picture, to be looked at.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sdlfe/kv3/tests/shot_checks.h"
#include "testing/picture.h"

namespace {

using namespace kv3shots;

std::string g_shot;
std::string g_png;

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

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kv3_shot_check SHOT.bmp [OUT.png]\n");
        return 2;
    }
    g_shot = argv[1];
    if (argc == 3) g_png = argv[2];
    return RUN_ALL_TESTS();
}
