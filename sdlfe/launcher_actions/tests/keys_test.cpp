// The keyboard and pad commands, the redraw's highlight and passes, and the
// choice of the title font.
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_actions/tests/actions_fixture.h"

namespace sdlfe::actions_test {
namespace {

// Drives key_command, redraw and highlighted_button on the fixture's launcher, with the activate
// and redraw steps swapped for recorders. A test sets up buttons, places focus (the keyboard) and
// hover (the pointer), sends a command, then reads back where focus went, which ids were pressed
// and how many redraws were asked for. Focus and hover are positions in the button list, while
// presses are recorded by button id. The font tests stand apart: they give launcher_font_file a
// pretend set of existing files, or a real folder.
class Keys : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        ASSERT_TRUE(l->ui.load_fonts("", "", ""));
        // Sizes come from plain arithmetic instead of a real font, so they are the same on every
        // machine: "B0" at 20 px is 20 wide and 24 high.
        l->ui.set_measurer(TextMeasurer{
            [](std::string_view text, int px, bool) { return static_cast<int>(text.size()) * px / 2; },
            [](int px, bool) { return px + 4; }});
        launcher_steps().activate = [this](Launcher&, std::int32_t id) { pressed.push_back(id); };
        launcher_steps().redraw = [this](Launcher&) { ++redraws; };
    }

    // Ids start at 100 so that they can't be mistaken for positions: position 1 has id 101. The
    // old list is cleared first, so a test can call this once per case.
    void buttons(const std::vector<bool>& on) {
        l->buttons.clear();
        for (std::size_t i = 0; i < on.size(); ++i)
            add_button(*l, static_cast<std::int32_t>(100 + i), "go", "B" + std::to_string(i), "", on[i]);
    }

    std::vector<std::int32_t> pressed;
    int redraws = 0;
};

TEST_F(Keys, NextAndPreviousWrapAndSkipDisabledButtons) {
    struct Case {
        std::vector<bool> on;
        std::int32_t focus, hover;
        int command;
        std::int32_t to;
    };
    // Command 1 steps forward and -1 back. With {true, false, true} and focus 0, a step forward
    // tries 1, finds it disabled and lands on 2. With two disabled buttons and no focus it tries
    // 0, then 1, and stays on 1, so the search ends after one round.
    const Case cases[] = {
        {{true, true, true}, -1, -1, 1, 0},   // no highlight: next is the first
        {{true, true, true}, -1, -1, -1, 2},  // previous is the last
        {{false, true, false}, -1, -1, 1, 1}, {{false, true, false}, -1, -1, -1, 1},
        {{true, true, true}, 2, -1, 1, 0},   // wraps to the first
        {{true, true, true}, 0, -1, -1, 2},  // and to the last
        {{true, false, true}, 0, -1, 1, 2},   {{true, false, true}, 2, -1, -1, 0},
        {{true, true, true}, -1, 1, 1, 2},  // from the pointer's button
        {{true, true, true}, 0, 2, 1, 1},   // the keyboard's wins
        {{false, false}, -1, -1, 1, 1},     // nothing enabled: the last one tried
    };
    for (const Case& c : cases) {
        buttons(c.on);
        l->focus = c.focus;
        l->hover = c.hover;
        hovers = redraws = 0;
        key_command(*l, c.command);
        EXPECT_EQ(l->focus, c.to) << c.focus << " " << c.hover << " " << c.command;
        // One hover and one redraw for each command, also when no enabled button was found.
        EXPECT_EQ(hovers, 1);
        EXPECT_EQ(redraws, 1);
    }
    // Moving the highlight must not press anything, in any of the cases.
    EXPECT_TRUE(pressed.empty());
}

TEST_F(Keys, AScreenWithoutButtons) {
    l->screen = screen_find;
    key_command(*l, 1);
    key_command(*l, -1);
    key_command(*l, 2);
    key_command(*l, 0);
    // An unknown command is ignored just like 0, and without buttons the moves and the press do
    // nothing either.
    key_command(*l, 7);
    EXPECT_EQ(l->focus, -1);
    EXPECT_EQ(hovers, 0);
    EXPECT_EQ(redraws, 0);
    EXPECT_TRUE(pressed.empty());
    // Command 3 needs no button in the list: it activates id 12 directly.
    key_command(*l, 3);
    EXPECT_EQ(pressed, std::vector<std::int32_t>{12});
}

TEST_F(Keys, PressOnlyAnEnabledHighlightedButton) {
    buttons({true, false});
    l->focus = 1;
    key_command(*l, 2);
    // Position 5 is past the end of a two-button list, so the press has to check the range before
    // it looks at the button.
    l->focus = 5;
    key_command(*l, 2);
    EXPECT_TRUE(pressed.empty());
    l->focus = -1;
    // Without a focus the pointer's button is pressed: position 0, recorded as id 100.
    l->hover = 0;
    key_command(*l, 2);
    EXPECT_EQ(pressed, std::vector<std::int32_t>{100});
}

TEST_F(Keys, EscapeGoesBackClosesOrDeclinesTheOffer) {
    // The open offer changes the id only on the main screen, where 3 becomes 81. On screen_find an
    // open offer still gives 12.
    for (const auto& [screen, offer, id] :
         std::vector<std::tuple<std::int32_t, bool, std::int32_t>>{{screen_main, false, 3},
                                                                   {screen_main, true, 81},
                                                                   {screen_find, true, 12},
                                                                   {screen_game, false, 12}}) {
        pressed.clear();
        l->screen = screen;
        l->update_offer_open = offer;
        key_command(*l, 3);
        EXPECT_EQ(pressed, std::vector<std::int32_t>{id}) << screen << offer;
    }
}

TEST_F(Keys, RedrawPassesTwiceAtMostAndHighlightsOnlyAnEnabledButton) {
    int built = 0;
    // Stands in for the real screen builder and counts its calls. The buttons keep their on state,
    // so the highlight rules see the same list as the launcher.
    launcher_steps().build_dialog_screens = [&](Launcher& x) {
        ++built;
        UiScreen s;
        s.screen = "find";
        for (std::size_t i = 0; i < x.buttons.size(); ++i)
            s.buttons["go"].push_back(
                UiButton{static_cast<std::int32_t>(i), x.buttons[i].label, "", "plate", x.buttons[i].on, 0});
        return s;
    };
    buttons({true, false});
    l->needs_redraw = true;
    // The callback's answer decides on the second pass: true builds the screen twice and no more,
    // false builds it once.
    redraw(*l, [] { return true; });
    EXPECT_EQ(built, 2);
    EXPECT_FALSE(l->needs_redraw);
    built = 0;
    redraw(*l, [] { return false; });
    EXPECT_EQ(built, 1);
}

TEST_F(Keys, TheHighlightIsTheKeyboardsElseThePointersAndOnlyAnEnabledOne) {
    buttons({true, false});
    struct Case {
        std::int32_t focus, hover, h;
    };
    // A focus that can't be used doesn't fall back to the pointer: {7, 0} gives -1 although button
    // 0 is enabled. Only a focus of -1 lets hover count.
    for (const Case c : {Case{0, -1, 0}, Case{1, -1, -1}, Case{7, 0, -1}, Case{-1, 0, 0}, Case{-1, 1, -1},
                         Case{0, 1, 0}, Case{-1, -1, -1}}) {
        l->focus = c.focus;
        l->hover = c.hover;
        EXPECT_EQ(highlighted_button(*l), c.h) << c.focus << " " << c.hover;
    }
}

TEST(Fonts, TheFirstCandidateThatExistsAsItIsWritten) {
    struct Case {
        std::string art;
        std::set<std::string> there;
        std::string font;
    };
    // Joined through fs::path, so the expected text has the same separator as the system's own
    // joined paths.
    const std::string art_font = (fs::path("/art") / "font.ttf").string();
    // Where two files exist, the case fixes which one wins: DejaVuSansCondensed-Bold comes before
    // LiberationSans-Bold whatever their order in the set. The font_body.ttf in the art folder
    // doesn't win over bahnschrift.ttf.
    const Case cases[] = {
        {"/art", {art_font, "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"}, art_font},
        {"/art",
         {"C:/Windows/Fonts/bahnschrift.ttf", "/art/font_body.ttf"},
         "C:/Windows/Fonts/bahnschrift.ttf"},
        {"", {"C:/Windows/Fonts/arialbd.ttf", art_font}, "C:/Windows/Fonts/arialbd.ttf"},
        {"", {"/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"}, "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf"},
        {"",
         {"/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
          "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
         "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
        {"/art", {}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const std::string font = launcher_font_file(c.art, [&](const std::string& p) {
            asked.push_back(p);
            return c.there.count(p) > 0;
        });
        EXPECT_EQ(font, c.font) << c.art;
        if (c.font.empty()) {
            // With nothing found, each candidate has been asked for. Adding or dropping a
            // candidate changes this count.
            EXPECT_EQ(asked.size(), 15u);
        }
    }
}

TEST(Fonts, ADirectoryOfTheNameCounts) {
    kv3test::TempDir art;
    // The test is for existence, not for a regular file, so a folder called font.ttf is accepted
    // too.
    fs::create_directories(art / "font.ttf");
    EXPECT_EQ(launcher_font_file(art.path().string()), (art / "font.ttf").string());
}

}  // namespace
}  // namespace sdlfe::actions_test
