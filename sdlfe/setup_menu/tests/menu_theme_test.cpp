#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sdlfe/setup_menu/game_menu.h"
#include "sdlfe/setup_menu/menu_assets.h"

namespace tolvek::sdl::test {
namespace {

TEST(MenuTheme, IgnoredSections) {
    struct Case {
        void (*change)(Theme&);
        const char* ignored;
    };
    const Case cases[] = {
        {[](Theme& t) { t.title = "X"; t.badge = "b.png"; }, ""},
        {[](Theme& t) { t.backdrop.a = 10; }, "colours"},
        {[](Theme& t) { t.hover_sound = "h.wav"; t.body_font = "b.ttf"; }, "font, sounds"},
        {[](Theme& t) { t.art[2] = "a.png"; }, "art"},
        {[](Theme& t) { t.heading_font = "f"; t.art[0] = "a"; t.click_sound = "c"; t.box.r = 1; },
         "font, art, sounds, colours"},
    };
    for (const Case& c : cases) {
        Theme game;
        c.change(game);
        std::string ignored = "stale";
        const Theme menu = kit_theme(game, &ignored);
        EXPECT_EQ(ignored, c.ignored);
        Theme expected;
        expected.title = game.title;
        expected.badge = game.badge;
        EXPECT_EQ(menu, expected);
    }
}

TEST(MenuTheme, FontAndSoundBytesFallBackToTheBuiltIns) {
    const auto dir = std::filesystem::temp_directory_path() / ("kv3-menu-theme-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto own = (dir / "own.ttf").string();
    std::ofstream(own, std::ios::binary) << "not a font";
    const auto empty = (dir / "empty.ttf").string();
    std::ofstream(empty, std::ios::binary).flush();
    const auto heading = builtin_heading_font();
    const auto body = builtin_body_font();
    const std::vector<std::uint8_t> heading_bytes(heading.data, heading.data + heading.size);
    const std::vector<std::uint8_t> body_bytes(body.data, body.data + body.size);
    const std::vector<std::uint8_t> own_bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};

    Theme t;
    EXPECT_EQ(font_bytes(t, false), heading_bytes);
    EXPECT_EQ(font_bytes(t, true), body_bytes);
    t.body_font = own;
    EXPECT_EQ(font_bytes(t, false), heading_bytes);
    EXPECT_EQ(font_bytes(t, true), own_bytes);
    t = {};
    t.heading_font = own;
    EXPECT_EQ(font_bytes(t, false), own_bytes);
    EXPECT_EQ(font_bytes(t, true), own_bytes);
    for (const std::string& bad : {(dir / "missing.ttf").string(), empty}) {
        t.heading_font = bad;
        EXPECT_EQ(font_bytes(t, false), heading_bytes) << bad;
        EXPECT_EQ(font_bytes(t, true), body_bytes) << bad;
    }
    EXPECT_EQ(sound_bytes(Theme{}, false).size(), builtin_click_sound().size);
    EXPECT_EQ(sound_bytes(Theme{}, true).size(), builtin_hover_sound().size);
    std::filesystem::remove_all(dir);
}

TEST(MenuTheme, BuiltInClicksAreSixteenBitMonoWaves) {
    struct Case {
        MenuAsset asset;
        std::size_t frames;
    };
    for (const Case& c : {Case{builtin_click_sound(), 5071}, Case{builtin_hover_sound(), 5292}}) {
        ASSERT_EQ(c.asset.size, 44 + c.frames * 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.asset.data), 4), "RIFF");
        EXPECT_EQ(c.asset.data[22], 1);   // one channel
        EXPECT_EQ(c.asset.data[34], 16);  // 16 bits
    }
}

TEST(MenuTheme, StatusColoursByKind) {
    Theme t;
    EXPECT_EQ(&t.status(0), &t.status_note);
    EXPECT_EQ(&t.status(1), &t.status_bad);
    EXPECT_EQ(&t.status(2), &t.status_good);
    EXPECT_EQ(t.backdrop.packed(), 0xB80C0805u);
}

}  // namespace
}  // namespace tolvek::sdl::test
