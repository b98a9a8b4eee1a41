/*
 * Checks what the menu takes from a game's theme and what it uses when the theme gives nothing
 * usable. A theme passes through kit_theme, which keeps the title and badge and reports the other
 * sections as ignored. Font and sound lookups are then tried with set, missing, empty and
 * unreadable files, against the built-in assets. The remaining tests pin the built-in sounds'
 * format and the status colours.
 */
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
    // Sections are listed in a fixed order and once each, whatever was changed first: hover_sound
    // then body_font still gives "font, sounds".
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
        // Starts non-empty so that the first case proves the string is cleared when nothing is
        // ignored.
        std::string ignored = "stale";
        const Theme menu = kit_theme(game, &ignored);
        EXPECT_EQ(ignored, c.ignored);
        // Everything but title and badge must equal a default Theme, so a field that slips through
        // fails here.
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
    // Opening the stream creates the file, so this path exists with zero bytes, unlike
    // missing.ttf.
    std::ofstream(empty, std::ios::binary).flush();
    const std::vector<std::uint8_t> own_bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    const std::vector<std::uint8_t> none;

    Theme t;
    EXPECT_EQ(theme_font_file(t, false), none);
    EXPECT_EQ(theme_font_file(t, true), none);
    // The flag true asks for the body font. A body file does not serve headings, but below a
    // heading file serves both.
    t.body_font = own;
    EXPECT_EQ(theme_font_file(t, false), none);
    EXPECT_EQ(theme_font_file(t, true), own_bytes);
    t = {};
    t.heading_font = own;
    EXPECT_EQ(theme_font_file(t, false), own_bytes);
    EXPECT_EQ(theme_font_file(t, true), own_bytes);
    for (const std::string& bad : {(dir / "missing.ttf").string(), empty}) {
        t.heading_font = bad;
        EXPECT_EQ(theme_font_file(t, false), none) << bad;
        EXPECT_EQ(theme_font_file(t, true), none) << bad;
    }

    // The font opened: the built-in one wherever the theme's file gave no
    // bytes (told apart by a text's width), none for a file that is no font.
    const auto width_of = [](MenuFont& font) { return font.text_width("GAME FILES 1234567890", 40); };
    MenuFont builtin_heading, builtin_body;
    ASSERT_TRUE(builtin_heading.open(builtin_heading_font()));
    ASSERT_TRUE(builtin_body.open(builtin_body_font()));
    // Widths are the only way the fonts are told apart here, so if these two matched, the checks
    // in the loop would prove nothing.
    ASSERT_NE(width_of(builtin_heading), width_of(builtin_body));
    for (const std::string& bad : {std::string(), (dir / "missing.ttf").string(), empty}) {
        Theme missing;
        missing.heading_font = bad;
        MenuFont heading, body;
        EXPECT_TRUE(open_menu_font(heading, missing, false)) << bad;
        EXPECT_TRUE(open_menu_font(body, missing, true)) << bad;
        EXPECT_EQ(width_of(heading), width_of(builtin_heading)) << bad;
        EXPECT_EQ(width_of(body), width_of(builtin_body)) << bad;
    }
    Theme not_a_font;
    // The file has ten bytes, so the built-in font does not step in and opening the body fails.
    // The heading has no file of its own and still opens.
    not_a_font.body_font = own;
    MenuFont heading, body;
    EXPECT_TRUE(open_menu_font(heading, not_a_font, false));
    EXPECT_FALSE(open_menu_font(body, not_a_font, true));
    EXPECT_FALSE(body.ready());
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
        // A 44-byte header plus two bytes a frame: 5071 frames make 10186 bytes. Stopping here on
        // a mismatch also guards the fixed offsets read below.
        ASSERT_EQ(c.asset.size, 44 + c.frames * 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.asset.data), 4), "RIFF");
        EXPECT_EQ(c.asset.data[22], 1);   // one channel
        EXPECT_EQ(c.asset.data[34], 16);  // 16 bits
    }
}

TEST(MenuTheme, StatusColoursByKind) {
    Theme t;
    // Addresses are compared, so two kinds that happen to share a colour can't be mistaken for
    // each other.
    EXPECT_EQ(&t.status(0), &t.status_note);
    EXPECT_EQ(&t.status(1), &t.status_bad);
    EXPECT_EQ(&t.status(2), &t.status_good);
    EXPECT_EQ(t.backdrop.packed(), 0xB80C0805u);
}

}  // namespace
}  // namespace tolvek::sdl::test
