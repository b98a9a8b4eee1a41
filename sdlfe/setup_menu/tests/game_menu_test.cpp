/*
 * Drives the setup menu from outside through handle_event, frame, open_game_files and close, and
 * reads the result back from the recorder rec and from the menu's own state through impl(). The
 * fixture's make() builds the menu from a set of hooks, so a test changes hooks, environment or
 * files first and calls make() afterwards. Events the menu does not take end up in rec.passed,
 * hook calls and log lines share one ordered list in rec.log, and frame() hands over a picture
 * whose pixels can be sampled. Tests that build several menus in a loop destroy each with
 * menu.reset() before the next pass.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "sdlfe/setup_menu/tests/menu_fixture.h"

namespace tolvek::sdl::test {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Follows one whole session: a key held in the game, opening, one painted frame, a walk with Tab
// and closing. The recorder is cleared once before opening, so the later count of one passed event
// covers the session from there to its end.
TEST_F(MenuTest, HotKeyOpensReleasesHeldKeysPaintsAndCloses) {
    make();
    ASSERT_TRUE(rec.logged("menu: ready (Shift + Alt + F1)"));
    // W held in the game.
    EXPECT_FALSE(menu->handle_event(key(true, SDLK_W, SDL_SCANCODE_W)));
    ASSERT_EQ(rec.passed.size(), 1u);
    // The W press has reached the game by now. Clearing it leaves only what the menu itself sends
    // while opening.
    rec.passed.clear();

    EXPECT_TRUE(menu->handle_event(hot_key()));
    EXPECT_TRUE(menu->is_open());
    EXPECT_TRUE(rec.logged("menu: open (GAME FILES)"));
    EXPECT_LT(rec.index_of("hook: pause_game"), rec.index_of("menu: open (GAME FILES)"));
    // Exactly one made-up W release went to the game, and no F1.
    ASSERT_EQ(rec.passed.size(), 1u);
    EXPECT_EQ(rec.passed[0].type, SDL_EVENT_KEY_UP);
    EXPECT_EQ(rec.passed[0].key.scancode, SDL_SCANCODE_W);
    EXPECT_FALSE(rec.passed[0].key.down);
    EXPECT_FALSE(rec.passed[0].key.repeat);
    // The real W release and F1's repeat and release never reach the game.
    EXPECT_TRUE(menu->handle_event(key(false, SDLK_W, SDL_SCANCODE_W)));
    EXPECT_TRUE(menu->handle_event(key(true, SDLK_F1, SDL_SCANCODE_F1, GameMenu::hot_key_mods(), true)));
    // F1's release belongs to the press that opened the menu, so the game, which never saw that
    // press, must not see the release either.
    EXPECT_TRUE(menu->handle_event(hot_key(false)));
    EXPECT_EQ(rec.passed.size(), 1u);

    // Painting is checked with ASSERT before any pixel is read, since a sample means nothing
    // without a picture of the expected 1280 x 720 size.
    menu->frame();
    ASSERT_EQ(rec.pictures, 1);
    ASSERT_EQ(rec.width, 1280);
    ASSERT_EQ(rec.height, 720);
    // The point (1090, 600) lies just inside the frame's right outline at x 1099 and shows the
    // opaque panel colour. The point (50, 50) lies outside the frame, where the picture stays
    // partly transparent with alpha 184.
    EXPECT_EQ(rec.pixel(1090, 600), (Px{20, 25, 32, 255}));
    EXPECT_EQ(rec.pixel(50, 50), (Px{5, 8, 12, 184}));

    // Tab walks the tabs (the page follows the focused tab), RETURN TO GAME
    // and then the last page's own buttons: OPEN MY DATA FOLDER's two.
    EXPECT_EQ(impl().focus, 100);
    // Focus starts on 100, so nine presses visit the other five tabs, then 1, then 30 and 31, and
    // wrap to 100. 30 and 31 can appear only because focusing 105 has already switched to the last
    // page.
    const std::int32_t expected[] = {101, 102, 103, 104, 105, 1, 30, 31, 100};
    for (std::int32_t id : expected) {
        EXPECT_TRUE(menu->handle_event(key(true, SDLK_TAB, SDL_SCANCODE_TAB)));
        EXPECT_EQ(impl().focus, id);
    }
    // Still the one W release: none of the nine Tab presses leaked to the game.
    EXPECT_EQ(rec.passed.size(), 1u);

    EXPECT_TRUE(menu->handle_event(hot_key()));
    EXPECT_FALSE(menu->is_open());
    const auto resumed = rec.index_of("hook: resume_game");
    // Rules out a negative index, which the +1 on the next check could otherwise turn into a
    // matching 0.
    ASSERT_GE(resumed, 0);
    EXPECT_EQ(rec.index_of("menu: closed"), resumed + 1);
    EXPECT_TRUE(menu->handle_event(hot_key(false)));
    EXPECT_EQ(rec.passed.size(), 1u);
}

// The hot key needs a Shift and an Alt, from either side of the keyboard. An additional Ctrl does
// not spoil it, while one modifier alone or a key repeat does not open the menu.
TEST_F(MenuTest, HotKeyModifierTable) {
    struct Case {
        SDL_Keymod mod;
        bool repeat;
        bool opens;
    };
    const Case cases[] = {
        {SDL_KMOD_LSHIFT | SDL_KMOD_LALT, false, true},
        {SDL_KMOD_RSHIFT | SDL_KMOD_RALT, false, true},
        {SDL_KMOD_LSHIFT | SDL_KMOD_LALT | SDL_KMOD_LCTRL, false, true},
        {SDL_KMOD_LSHIFT, false, false},
        {SDL_KMOD_LALT, false, false},
        {SDL_KMOD_LSHIFT | SDL_KMOD_LALT, true, false},
    };
    make();
    for (const Case& c : cases) {
        rec.passed.clear();
        const bool taken = menu->handle_event(key(true, SDLK_F1, SDL_SCANCODE_F1, c.mod, c.repeat));
        EXPECT_EQ(menu->is_open(), c.opens) << c.mod;
        EXPECT_EQ(taken, c.opens) << c.mod;
        // A press that opens the menu is kept from the game, and a press that does not open it is
        // passed on as an ordinary F1, so exactly one of the two happens in each case.
        EXPECT_EQ(rec.passed.size(), c.opens ? 0u : 1u);
        // Closing and then releasing F1 gives the next case a closed menu and a key that is no
        // longer held. Whatever this release adds to rec.passed is cleared at the top of the loop.
        menu->close();
        menu->handle_event(key(false, SDLK_F1, SDL_SCANCODE_F1));
    }
}

// Only the exact value 1 turns the hot key off. The value 10 begins with the same character but
// leaves it armed, so a comparison of the first character alone would fail here.
TEST_F(MenuTest, TestRunArmsNoHotKey) {
    for (const char* value : {"1", "10"}) {
        // The variable has to be set before make(), because the ready line logged there already
        // says whether the keys are on.
        setenv("TOL_VEK_TEST", value, 1);
        rec = {};
        make();
        const bool armed = std::string(value) != "1";
        EXPECT_EQ(rec.logged(armed ? "menu: ready (Shift + Alt + F1)" : "menu: ready (keys off: TOL_VEK_TEST)"),
                  true)
            << value;
        menu->handle_event(hot_key());
        EXPECT_EQ(menu->is_open(), armed) << value;
        menu.reset();
    }
    // The environment belongs to the whole process, so a value left behind would disarm the hot
    // key in tests that run later.
    unsetenv("TOL_VEK_TEST");
}

// game_paused is the opposite of what the game_runs_on hook reports, and frame() picks up a change
// by itself. Each flip costs one repaint: generation goes from first to first + 1 to first + 2 and
// then stays there.
TEST_F(MenuTest, PausedLineFollowsTheHookBothWays) {
    make();
    menu->open_game_files();
    rec.runs_on = false;
    menu->frame();
    EXPECT_TRUE(impl().game_paused);
    const auto first = rec.generation;
    rec.runs_on = true;
    menu->frame();
    EXPECT_FALSE(impl().game_paused);
    EXPECT_EQ(rec.generation, first + 1);
    rec.runs_on = false;
    menu->frame();
    EXPECT_TRUE(impl().game_paused);
    EXPECT_EQ(rec.generation, first + 2);
    menu->frame();
    EXPECT_EQ(rec.generation, first + 2);  // no change, no repaint
}

TEST_F(MenuTest, PausedLineWithoutTheHookSaysPaused) {
    auto h = hooks();
    // With no hook to ask, the menu takes the game as paused, which is also its answer when the
    // hook returns false.
    h.game_runs_on = nullptr;
    make(std::move(h));
    menu->open_game_files();
    menu->frame();
    EXPECT_TRUE(impl().game_paused);
}

// Presses and releases must stay paired for the game. Input held at opening gets a made-up
// release, so its real release is swallowed later, and a press that began in the menu is swallowed
// to its end even after closing.
TEST_F(MenuTest, HeldInputRules) {
    make();
    // A mouse button and a gamepad button held in the game get made-up releases.
    menu->handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 5, 5, SDL_BUTTON_RIGHT));
    menu->handle_event(pad(true, SDL_GAMEPAD_BUTTON_SOUTH));
    // Drops the two presses that were passed on, so the next count covers the made-up releases
    // alone.
    rec.passed.clear();
    menu->open_game_files();
    ASSERT_EQ(rec.passed.size(), 2u);
    EXPECT_EQ(rec.passed[0].type, SDL_EVENT_MOUSE_BUTTON_UP);
    EXPECT_EQ(rec.passed[0].button.button, SDL_BUTTON_RIGHT);
    EXPECT_EQ(rec.passed[1].type, SDL_EVENT_GAMEPAD_BUTTON_UP);
    EXPECT_EQ(rec.passed[1].gbutton.which, 7u);
    // A key pressed in the menu and still held at closing: its release is swallowed.
    menu->handle_event(key(true, SDLK_A, SDL_SCANCODE_A));
    menu->close();
    // Closing comes first and clearing second, so the list must stay empty through the four events
    // below: two real releases the game has already been given, then A's repeat and release.
    rec.passed.clear();
    EXPECT_TRUE(menu->handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_UP, 5, 5, SDL_BUTTON_RIGHT)));
    EXPECT_TRUE(menu->handle_event(pad(false, SDL_GAMEPAD_BUTTON_SOUTH)));
    EXPECT_TRUE(menu->handle_event(key(true, SDLK_A, SDL_SCANCODE_A, 0, true)));
    EXPECT_TRUE(menu->handle_event(key(false, SDLK_A, SDL_SCANCODE_A)));
    EXPECT_TRUE(rec.passed.empty());
    // Held in the menu again, then pressed anew (no repeat) after closing: no
    // longer swallowed.
    menu->open_game_files();
    menu->handle_event(key(true, SDLK_A, SDL_SCANCODE_A));
    menu->close();
    rec.passed.clear();
    // The missing repeat flag tells a new press from the old one still being held. It ends the
    // swallowing, so both this press and its release go through, which makes two passed events.
    EXPECT_FALSE(menu->handle_event(key(true, SDLK_A, SDL_SCANCODE_A)));
    EXPECT_FALSE(menu->handle_event(key(false, SDLK_A, SDL_SCANCODE_A)));
    EXPECT_EQ(rec.passed.size(), 2u);
}

// A return value of false means the game gets the event as well. The window resize does double
// duty: the menu marks itself for repainting and still passes the event on.
TEST_F(MenuTest, NonInputEventsReachTheGameWhileOpen) {
    make();
    menu->open_game_files();
    rec.passed.clear();
    SDL_Event added{};
    added.type = SDL_EVENT_GAMEPAD_ADDED;
    EXPECT_FALSE(menu->handle_event(added));
    SDL_Event resized{};
    resized.type = SDL_EVENT_WINDOW_RESIZED;
    // Cleared by hand because opening may have left it set, so the true value below can come only
    // from the resize event.
    impl().dirty = false;
    EXPECT_FALSE(menu->handle_event(resized));
    EXPECT_TRUE(impl().dirty);
    EXPECT_EQ(rec.passed.size(), 2u);
}

TEST_F(MenuTest, TabWrapsBothWaysAndArrowsStayInThePane) {
    make();
    menu->open_game_files();
    // Shift turns Tab backwards. On the first page of this menu the list ends with control 1, so
    // one step back from 100 lands there, and the next step forward wraps to 100 again.
    menu->handle_event(key(true, SDLK_TAB, SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT));
    EXPECT_EQ(impl().focus, 1);  // from the first control to the last
    menu->handle_event(key(true, SDLK_TAB, SDL_SCANCODE_TAB, 0, true));
    EXPECT_EQ(impl().focus, 100);  // repeats count
    // An id that is not drawn: Down goes to the first control, Up to the last.
    impl().focus = 77;
    menu->handle_event(key(true, SDLK_DOWN, SDL_SCANCODE_DOWN));
    EXPECT_EQ(impl().focus, 100);
    impl().focus = 77;
    menu->handle_event(key(true, SDLK_UP, SDL_SCANCODE_UP));
    EXPECT_EQ(impl().focus, 1);
    // Down onto a tab switches the page.
    impl().focus = 100;
    impl().page = 0;
    menu->handle_event(key(true, SDLK_DOWN, SDL_SCANCODE_DOWN));
    EXPECT_EQ(impl().focus, 101);
    EXPECT_EQ(impl().page, 1);
}

// Moving over a tab gives it the focus and a hover sound but leaves the page alone, unlike Tab and
// the arrow keys, which switch the page along with the focus. Only the press turns the page.
TEST_F(MenuTest, MouseOverATabOnlyFocusesAndAPressActivates) {
    make();
    menu->open_game_files();
    rec.log.clear();
    // The REPORT A PROBLEM tab is (181, 248, 229, 44).
    EXPECT_TRUE(menu->handle_event(mouse(SDL_EVENT_MOUSE_MOTION, 200, 260)));
    // The third tab begins at 156 + 2 * 46 = 248 and is 44 high, so y 260 falls into id 102. The
    // press below then opens page 102 - 100 = 2.
    EXPECT_EQ(impl().focus, 102);
    EXPECT_EQ(impl().page, 0);
    EXPECT_TRUE(rec.logged("hook: hover"));
    EXPECT_TRUE(menu->handle_event(mouse(SDL_EVENT_MOUSE_BUTTON_DOWN, 200, 260)));
    EXPECT_EQ(impl().page, 2);
    EXPECT_TRUE(rec.logged("hook: click"));
    // Edges count as inside.
    EXPECT_TRUE(menu->handle_event(mouse(SDL_EVENT_MOUSE_MOTION, 181, 156)));
    EXPECT_EQ(impl().focus, 100);
}

TEST_F(MenuTest, GamepadEastGoesBackToTheTabOrCloses) {
    make();
    menu->open_game_files();
    // Adds a page control straight to the current list, because this page draws none of its own
    // here. No frame() may run before the key events, as that would rebuild the list without id
    // 10.
    impl().register_button(10, 438, 300, 100, 44, "CHANGE", 1, false);
    impl().focus = 10;
    // A page control: back to the page's tab (lay_out rebuilds the list, so
    // East's test reads the list as it stands).
    menu->handle_event(pad(true, SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_EQ(impl().focus, 100);
    EXPECT_TRUE(menu->is_open());
    menu->handle_event(pad(true, SDL_GAMEPAD_BUTTON_EAST));
    EXPECT_FALSE(menu->is_open());
}

// Game entries are numbered from 200, so the first one is activated here. Its availability
// function returns false, which leaves only a log line with the name in capitals and the reason:
// no click, no closing and no call of the action.
TEST_F(MenuTest, UnavailableGameActionLogsAndStaysOpen) {
    auto h = hooks();
    bool ran = false;
    h.game_actions.push_back({"Upgrades", [&] { ran = true; }, [] { return false; }, "In the main menu or a mission"});
    make(std::move(h));
    menu->open_game_files();
    rec.log.clear();
    impl().activate(200);
    EXPECT_TRUE(rec.logged("menu: the game's UPGRADES is not available: In the main menu or a mission"));
    EXPECT_FALSE(rec.logged("hook: click"));
    EXPECT_TRUE(menu->is_open());
    EXPECT_FALSE(ran);
}

// Pins the order as four neighbouring log entries: the game is resumed, the menu reports itself
// closed, the action is named, and only then does it run. An action without an availability
// function counts as available.
TEST_F(MenuTest, AvailableGameActionRunsAfterClosing) {
    auto h = hooks();
    h.game_actions.push_back({"quit", [this] { rec.log.push_back("hook: perform"); }, nullptr, ""});
    make(std::move(h));
    menu->open_game_files();
    impl().activate(200);
    EXPECT_FALSE(menu->is_open());
    const auto closed = rec.index_of("menu: closed");
    EXPECT_EQ(rec.index_of("hook: resume_game"), closed - 1);
    EXPECT_EQ(rec.index_of("menu: the game's QUIT"), closed + 1);
    EXPECT_EQ(rec.index_of("hook: perform"), closed + 2);
}

TEST_F(MenuTest, FrameAndTabRectangles) {
    auto h = hooks();
    h.game_actions.push_back({"upgrades", nullptr, nullptr, ""});
    make(std::move(h));
    menu->open_game_files();
    // Fills the list of controls without painting, so the rectangles can be checked before the
    // first frame.
    impl().lay_out();
    const auto& items = impl().items;
    // Six tabs, one game entry and RETURN TO GAME make eight.
    ASSERT_EQ(items.size(), 8u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[static_cast<std::size_t>(i)].id, 100 + i);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].x, 181);
        // The tabs step by 46 with a height of 44, which leaves a gap of 2. The sixth starts at
        // 156 + 5 * 46 = 386 and ends at 430, above the rule at 436 and the game's entry at 444.
        EXPECT_EQ(items[static_cast<std::size_t>(i)].y, 156 + 46 * i);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].width, 229);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].height, 44);
        EXPECT_EQ(items[static_cast<std::size_t>(i)].pane, 0);
    }
    EXPECT_EQ(items[0].label, "GAME FILES");
    EXPECT_EQ(items[6].id, 200);
    EXPECT_EQ(items[6].y, 444);
    EXPECT_EQ(items[6].label, "UPGRADES");
    EXPECT_EQ(items[7].id, 1);
    EXPECT_EQ(items[7].x + items[7].width, 1076);
    EXPECT_EQ(items[7].y, 84);

    menu->frame();
    // The outline, the header band and the rules.
    EXPECT_EQ(rec.pixel(180, 300), (Px{60, 69, 82, 255}));
    // The outline columns 180 and 1099 bound a frame 920 wide, which leaves 180 on both sides of
    // the 1280 design width.
    EXPECT_EQ(rec.pixel(1099, 300), (Px{60, 69, 82, 255}));
    EXPECT_EQ(rec.pixel(190, 72), (Px{17, 21, 28, 255}));
    EXPECT_EQ(rec.pixel(600, 142), (Px{60, 69, 82, 255}));
    EXPECT_EQ(rec.pixel(410, 500), (Px{60, 69, 82, 255}));
    EXPECT_EQ(rec.pixel(181, 160), (Px{242, 165, 31, 255}));  // the selected tab's bar
    EXPECT_EQ(rec.pixel(300, 436), (Px{60, 69, 82, 255}));    // the rule over the game's entries
}

// The rule at y 436 belongs to the game's entries. Without any, the same pixel shows the plain
// panel colour and no id reaches 200.
TEST_F(MenuTest, NoGameEntriesNoRuleNoIds) {
    make();
    menu->open_game_files();
    menu->frame();
    for (const auto& b : impl().items) EXPECT_LT(b.id, 200);
    EXPECT_EQ(rec.pixel(300, 436), (Px{20, 25, 32, 255}));
}

TEST_F(MenuTest, TitleInCapitalsAndMessageEndsAt632) {
    make();
    menu->open_game_files();
    menu->frame();
    // The title's ink lies in the header band beside x 204.
    bool ink = false;
    for (int x = 204; x < 400 && !ink; ++x)
        for (int y = 88; y < 112; ++y)
            if (rec.pixel(x, y)[0] > 120) ink = true;
    EXPECT_TRUE(ink);

    // Short enough for one line, so the ink must lie in the single line height that ends at 632.
    const std::string message = "one two three four five six seven eight nine ten";
    impl().set_status(message, 1);
    menu->frame();
    const int lh = impl().body_menu_font.line_height(16);
    // Red-dominant ink of the problem colour between 632 - lh and 632, none below.
    bool above = false, below = false;
    for (int x = 438; x < 1072; ++x) {
        for (int y = 632 - lh; y < 632; ++y)
            if (rec.pixel(x, y)[0] > 150 && rec.pixel(x, y)[2] < 140) above = true;
        // Columns 438 to 1071 are the page's width of 634. Below the message any pixel that
        // differs from the panel colour counts, not just the problem colour.
        for (int y = 634; y < 649; ++y)
            if (rec.pixel(x, y) != Px{20, 25, 32, 255}) below = true;
    }
    EXPECT_TRUE(above);
    EXPECT_FALSE(below);
}

// One MB is 1,000,000 bytes here, rounded to the nearest with halves going up and never shown as
// less than 1. So 1499999 gives 1, 1500000 gives 2, and 2500000 gives 3 rather than the even 2.
TEST_F(MenuTest, SizeText) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {{0, "1 MB"},          {1, "1 MB"},          {500000, "1 MB"},
                          {1499999, "1 MB"},    {1500000, "2 MB"},    {2500000, "3 MB"}};
    for (const Case& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

// A panel pads its body by 16 at the left and by 14 above and below. With the body 44 high that
// gives 44 + 2 * 14 = 72, and the button lands at 438 + 16 = 454 and 206 + 14 = 220.
TEST_F(MenuTest, PanelRegistersButtonsOnceAndNotKnown) {
    make();
    menu->open_game_files();
    auto& m = impl();
    m.items.clear();
    m.painting = true;
    const float h = m.panel(438, 206, 634, [&](float x, float y, float w) {
        m.register_button(11, x, y, w, 44, "YES", 1, true);
        return 44.0f;
    });
    EXPECT_EQ(h, 72);
    // The body registers its button whenever it is called, yet one painted panel must leave just
    // one entry. A second one would put an extra stop into the walk with Tab.
    ASSERT_EQ(m.items.size(), 1u);
    EXPECT_EQ(m.items[0].x, 454);
    EXPECT_EQ(m.items[0].y, 220);
    // An empty body still takes the padding, 2 * 14 = 28.
    EXPECT_EQ(m.panel(0, 0, 100, [](float, float, float) { return 0.0f; }), 28);
    m.painting = false;
    EXPECT_EQ(m.files_panel_body(0, 0, 600), 24);
    EXPECT_EQ(m.paragraph(m.body_menu_font, "", 16, m.theme.text, 0, 0, 100), 0);
}

// pictures counts what is handed over and generation counts what is repainted. Two frames without
// a change give two pictures of generation 1, so whoever receives them can tell that nothing has
// to be copied again.
TEST_F(MenuTest, GenerationGrowsOnlyOnARepaint) {
    make();
    menu->frame();
    EXPECT_EQ(rec.pictures, 0);  // closed, no note: nothing handed over
    menu->open_game_files();
    menu->frame();
    menu->frame();
    EXPECT_EQ(rec.pictures, 2);
    EXPECT_EQ(rec.generation, 1u);
    impl().dirty = true;
    menu->frame();
    EXPECT_EQ(rec.generation, 2u);
}

// Without a window there is no size to paint at. Opening still works, frame() hands nothing over,
// and the canvas reports failure instead of being made with no area.
TEST_F(MenuTest, NoPictureAtSizeZero) {
    auto h = hooks();
    h.window = nullptr;
    make(std::move(h));
    menu->open_game_files();
    menu->frame();
    EXPECT_EQ(rec.pictures, 0);
    EXPECT_TRUE(menu->is_open());
    EXPECT_FALSE(impl().ensure_canvas());
}

// Whether live_started is set right after make() depends on the launcher variable and the stored
// choice. A launcher value of 1 holds it back, an empty value counts as unset, and a stored
// ask_at_start of false holds it back as well. With no data folder there is nothing stored, and it
// starts.
TEST_F(MenuTest, LauncherAndAskAtStartDecideStartLive) {
    struct Case {
        const char* launcher;
        bool data_folder;
        bool ask;
        bool starts;
    };
    const Case cases[] = {
        {nullptr, false, true, true}, {nullptr, true, true, true}, {nullptr, true, false, false},
        {"1", false, true, false},    {"", false, true, true},
    };
    for (const Case& c : cases) {
        if (c.launcher) setenv("TOL_LAUNCHER", c.launcher, 1);
        else unsetenv("TOL_LAUNCHER");
        auto h = hooks();
        if (!c.data_folder) h.data_folder.clear();
        else {
            std::filesystem::create_directories(h.data_folder);
            UpdateChoices choices;
            choices.ask_at_start = c.ask;
            // The choices must be on disk before make(), since live_started is examined right
            // after it. ASSERT stops the test when the write fails, as the case would then check
            // the wrong setup.
            ASSERT_TRUE(write_update_choices(h.data_folder, choices));
        }
        make(std::move(h));
        EXPECT_EQ(impl().live_started, c.starts) << (c.launcher ? c.launcher : "unset");
        menu->open_game_files();
        EXPECT_TRUE(impl().live_started);  // the first opening tries it
        menu.reset();
    }
    unsetenv("TOL_LAUNCHER");
}

TEST_F(MenuTest, LogWithoutHookGoesToStandardOutput) {
    auto h = hooks();
    h.log = nullptr;
    h.show_picture = nullptr;
    // Capturing begins before make() because the ready line is printed during construction. With
    // show_picture also null, frame() must get through without a receiver.
    testing::internal::CaptureStdout();
    make(std::move(h));
    menu->open_game_files();
    menu->frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tolvek: menu: ready (Shift + Alt + F1)\n"), std::string::npos);
    EXPECT_NE(out.find("tolvek: menu: open (GAME FILES)\n"), std::string::npos);
}

// A second call while open must be without effect. Going through the opening again would reset the
// page to 0 and log the pause hook and the open line, hence the check for an empty log.
TEST_F(MenuTest, OpenGameFilesWhileOpenKeepsThePage) {
    make();
    menu->open_game_files();
    impl().activate(101);
    rec.log.clear();
    menu->open_game_files();
    EXPECT_EQ(impl().page, 1);
    EXPECT_TRUE(rec.log.empty());
}

// A theme's font and sound settings are reported as unused instead of being applied. The line is
// logged during make(), before any opening.
TEST_F(MenuTest, ThemeLineNamesIgnoredSections) {
    Theme game;
    game.title = "KORVASH 3";
    game.click_sound = "x.wav";
    game.heading_font = "x.ttf";
    make(hooks(), game);
    EXPECT_TRUE(rec.logged("menu: theme: the kit's look in every game; this game's font, sounds not used"));
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// The destructor has to set both stop flags and then wait for both threads. The threads read those
// flags through m, so the menu's state must outlive them.
TEST_F(MenuTest, DestructionStopsAndJoinsSlowWorkersAfterPainting) {
    make();
    menu->open_game_files();
    menu->frame();
    std::atomic<int> finished{0};
    auto& m = impl();
    // Slow workers: they end only once asked to stop, and then take a moment.
    m.work_thread = std::thread([&m, &finished] {
        while (!m.work_stop.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // slow to end, not a sync
        ++finished;
    });
    // Assigning to a std::thread that is still joinable ends the program, so neither thread may be
    // running a real worker at this point.
    m.live_thread = std::thread([&m, &finished] {
        while (!m.live_stop.load()) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // slow to end, not a sync
        ++finished;
    });
    menu.reset();
    // Each worker sleeps 20 ms after seeing its flag and counts only then. A count of 2 right
    // after reset() therefore shows that both were joined. m refers to destroyed state from here
    // on, so only the local counter is read.
    EXPECT_EQ(finished.load(), 2);
}

// A test run disables the hot key but not the play_sound hook. Only the fallback without a hook is
// silenced, which shows in streams_opened staying false.
TEST_F(MenuTest, SoundsGoToTheHookAlsoInATestRun) {
    setenv("TOL_VEK_TEST", "1", 1);
    make();
    menu->open_game_files();
    impl().activate(102);
    EXPECT_TRUE(rec.logged("hook: click"));
    menu.reset();
    // Without the hook, a test run stays silent and opens no stream.
    auto h = hooks();
    h.play_sound = nullptr;
    make(std::move(h));
    impl().play(false);
    EXPECT_FALSE(impl().streams_opened);
    unsetenv("TOL_VEK_TEST");
}

TEST_F(MenuTest, PausedLineTextChangesWithTheHook) {
    make();
    menu->open_game_files();
    // Finds the rightmost column with amber ink, meaning strong red and little blue, in the rows
    // of the line under the title. With no such ink it returns 0.
    auto ink_width = [this] {
        int right = 0;
        for (int x = 204; x < 700; ++x)
            for (int y = 118; y < 131; ++y)
                if (rec.pixel(x, y)[0] > 150 && rec.pixel(x, y)[2] < 100) right = x;
        return right;
    };
    rec.runs_on = false;
    menu->frame();
    const int paused = ink_width();
    rec.runs_on = true;
    menu->frame();
    const int not_paused = ink_width();
    const auto& font = impl().heading_menu_font;
    // Both texts start at the same x, so their right edges differ by the width that NOT adds. If
    // no ink were found in either picture the difference would be 0 and miss that width. The
    // tolerance of 2 pixels allows for soft glyph edges.
    EXPECT_NEAR(not_paused - paused,
                font.text_width("SETUP  \xC2\xB7  THE GAME IS NOT PAUSED", 15) -
                    font.text_width("SETUP  \xC2\xB7  THE GAME IS PAUSED", 15),
                2);
}

}  // namespace
}  // namespace tolvek::sdl::test

#include "sdlfe/setup_menu/tests/png_writer.h"

#include <fstream>

namespace tolvek::sdl::test {
namespace {

TEST_F(MenuTest, BadgeIsFittedBesideTheTitle) {
    // Channels 0 and 3 are full and the others empty, so the image is opaque red and easy to tell
    // from the header band.
    const auto png = make_png(100, 50, 8, [](std::uint32_t, std::uint32_t, int c) -> std::uint32_t {
        return c == 0 || c == 3 ? 255u : 0u;
    });
    const auto badge = (folder / "badge.png").string();
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before make() gets to see the theme.
    std::ofstream(badge, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    Theme game;
    game.badge = badge;
    make(hooks(), game);
    menu->open_game_files();
    menu->frame();
    // 100 x 50 in (204, 86, 40, 40) lands on (204, 96, 40, 20).
    EXPECT_EQ(rec.pixel(205, 97), (Px{255, 0, 0, 255}));
    EXPECT_EQ(rec.pixel(242, 114), (Px{255, 0, 0, 255}));
    EXPECT_EQ(rec.pixel(220, 92), (Px{17, 21, 28, 255}));
    EXPECT_EQ(rec.pixel(220, 118), (Px{17, 21, 28, 255}));
}

TEST_F(MenuTest, ANonFontLeavesThatFontNotReadyAndTheMenuRunning) {
    const auto text = (folder / "font.ttf").string();
    std::ofstream(text) << "this is no font at all";
    // The kit's look keeps its own fonts in every game, so a theme that names
    // a file reaches a font only through open_menu_font.
    Theme look;
    look.body_font = text;
    make();
    // The file is no font, so the call returns false and the font that make() had loaded is no
    // longer ready. The heading font names no file in this theme and still opens.
    EXPECT_FALSE(open_menu_font(impl().body_menu_font, look, true));
    EXPECT_TRUE(open_menu_font(impl().heading_menu_font, look, false));
    EXPECT_FALSE(impl().body_menu_font.ready());
    menu->open_game_files();
    // A message makes the next frame draw with the font that is not ready. The picture must still
    // be produced and the panel painted.
    impl().set_status("a message", 1);
    menu->frame();
    EXPECT_EQ(rec.pictures, 1);
    EXPECT_EQ(rec.pixel(1090, 600), (Px{20, 25, 32, 255}));
}

TEST_F(MenuTest, PageBodiesAreCalledByPage) {
    std::vector<GameMenu::Impl::Drawn> drawn;
    // Matches a whole drawn text, not a part of it, and skips entries that are not text.
    const auto drew = [&drawn](const std::string& text) {
        for (const auto& d : drawn)
            if (d.is_text && d.text == text) return true;
        return false;
    };
    make();
    impl().drawn = &drawn;
    menu->open_game_files();
    menu->frame();
    EXPECT_TRUE(drew("The game files in use:"));
    EXPECT_FALSE(drew("1  \xC2\xB7  YOUR LOG"));
    // Without clearing, the first page's texts would still be in the list and the last check would
    // fail even with the right page drawn.
    drawn.clear();
    impl().activate(102);
    menu->frame();
    EXPECT_TRUE(drew("1  \xC2\xB7  YOUR LOG"));
    EXPECT_FALSE(drew("The game files in use:"));
}

// Paints only the panel's body, at the origin of a blackened picture, and measures how far its ink
// reaches. The width tells which text was drawn: the folder itself or the words for an unknown
// one. The height is 24 either way.
TEST_F(MenuTest, NotKnownWhenTheGameFolderIsEmpty) {
    for (const char* game_folder : {"", "/games/korvash"}) {
        auto h = hooks();
        h.game_folder = game_folder;
        make(std::move(h));
        menu->open_game_files();
        menu->frame();
        auto& m = impl();
        m.painting = true;
        SDL_SetRenderDrawColor(m.painter, 0, 0, 0, 255);
        SDL_RenderClear(m.painter);
        EXPECT_EQ(m.files_panel_body(0, 0, 600), 24);
        // SDL queues its drawing commands, so they have to be presented before the surface's
        // pixels are read.
        SDL_RenderPresent(m.painter);
        m.painting = false;
        int right = 0;
        // Rows are pitch bytes apart, which can be more than 4 bytes times the width, so the index
        // below uses the pitch rather than the width.
        const auto* px = static_cast<const std::uint8_t*>(m.picture->pixels);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 600; ++x)
                if (px[y * m.picture->pitch + x * 4] > 100) right = std::max(right, x);
        const std::string shown = *game_folder ? game_folder : "Not known.";
        EXPECT_NEAR(right, m.body_menu_font.text_width(shown, 17), 2) << shown;
        menu.reset();
    }
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// The 1280 x 720 design area is scaled by the smaller of the two ratios and centred in what is
// left. For 1600 x 720 the ratios are 1.25 and 1, so the scale is 1 and the side offset (1600 -
// 1280) / 2 = 160.
TEST_F(MenuTest, ResizedWindowsScaleAndCentreTheDesignArea) {
    struct Case {
        int w, h;
        float scale, ox, oy;
    };
    const Case cases[] = {{640, 360, 0.5f, 0, 0},  {1600, 720, 1.0f, 160, 0}, {1280, 1000, 1.0f, 0, 140},
                          {2560, 1440, 2.0f, 0, 0}, {1920, 1080, 1.5f, 0, 0}, {1920, 720, 1.0f, 320, 0},
                          {1280, 720, 1.0f, 0, 0}};
    make();
    menu->open_game_files();
    for (const Case& c : cases) {
        ASSERT_TRUE(SDL_SetWindowSize(window, c.w, c.h));
        // A size change may take effect later on some platforms, so the test waits for it before
        // painting.
        SDL_SyncWindow(window);
        SDL_Event resized{};
        resized.type = SDL_EVENT_WINDOW_RESIZED;
        menu->handle_event(resized);
        menu->frame();
        ASSERT_EQ(rec.width, c.w);
        ASSERT_EQ(rec.height, c.h);
        EXPECT_FLOAT_EQ(impl().layout_scale, c.scale);
        EXPECT_FLOAT_EQ(impl().layout_offset.x, c.ox);
        EXPECT_FLOAT_EQ(impl().layout_offset.y, c.oy);
        // Turns design units into picture pixels. At 1600 x 720 the point (1090, 600) is read at
        // (1250, 600), and at 640 x 360 it is read at (545, 300).
        const auto at = [&](float x, float y) {
            return rec.pixel(static_cast<int>(c.ox + x * c.scale), static_cast<int>(c.oy + y * c.scale));
        };
        EXPECT_EQ(at(1090, 600), (Px{20, 25, 32, 255})) << c.w;
        EXPECT_EQ(at(50, 50), (Px{5, 8, 12, 184})) << c.w;
        // The mouse goes by design units: the UPDATES tab under the pointer.
        menu->handle_event(mouse(SDL_EVENT_MOUSE_MOTION, c.ox + 250 * c.scale, c.oy + 220 * c.scale));
        EXPECT_EQ(impl().focus, 101) << c.w;
        // Moves the focus off 101, so in the next pass it can get there only through the mouse
        // event.
        impl().focus = 100;
    }
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// The version comes from the release tag if there is one, with everything up to the v cut off:
// kv3-v1.4.2 gives 1.4.2 and the 9.9 is ignored. An empty tag falls back to game_version, and a
// total size of 0 leaves out the size part.
TEST_F(MenuTest, UpdateLineAndBadge) {
    struct Case {
        const char* tag;
        const char* game_version;
        std::uint64_t size;
        const char* line;
    };
    const Case cases[] = {{"kv3-v1.4.2", "9.9", 2500000, "You have 1.4.2  \xC2\xB7  3 MB"},
                          {"", "1.0 beta", 0, "You have 1.0 beta"}};
    for (const Case& c : cases) {
        auto h = hooks();
        h.update_source.identity.version_tag = c.tag;
        h.game_version = c.game_version;
        make(std::move(h));
        UpdateFile file;
        file.file.size = c.size;
        impl().update.files = {file};
        EXPECT_EQ(impl().update_line(), c.line);
        menu.reset();
    }
    // The UPDATES tab carries a badge while an update is available.
    make();
    menu->open_game_files();
    impl().activate(101);
    menu->frame();
    // The sample sits 12 past the end of the label, which starts 21 inside the tab at 181. It is
    // taken before and after, so the amber can be put down to the badge and not to something
    // already there.
    const auto before = rec.pixel(181 + 21 + impl().heading_menu_font.text_width("UPDATES", 18) + 12, 220);
    impl().update.verdict = 2;
    impl().update.newest = "v2.0.0";
    // The update fields are set directly, past the code that would ask for a repaint, so the flag
    // has to be raised by hand.
    impl().dirty = true;
    menu->frame();
    const auto badge = rec.pixel(181 + 21 + impl().heading_menu_font.text_width("UPDATES", 18) + 12, 220);
    EXPECT_NE(before, (Px{242, 165, 31, 255}));
    EXPECT_EQ(badge, (Px{242, 165, 31, 255}));
}

// The button keeps its right edge at 438 + 634 = 1072. When its label grows to CHECKING... it
// widens to the left, and the switch beside it gives up exactly that much.
TEST_F(MenuTest, CheckRowLabelAndSwitchWidth) {
    make();
    auto& m = impl();
    m.items.clear();
    EXPECT_EQ(m.update_check_row(438, 300, 634), 60);
    ASSERT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.items[0].label, "Check for updates when Korvash 3 starts");
    EXPECT_EQ(m.items[1].label, "CHECK NOW");
    const float idle_switch = m.items[0].width;
    EXPECT_FLOAT_EQ(m.items[1].x + m.items[1].width, 438 + 634);
    m.items.clear();
    m.work = GameMenu::Impl::kCheckWork;
    m.update_check_row(438, 300, 634);
    EXPECT_EQ(m.items[1].label, "CHECKING...");
    EXPECT_FLOAT_EQ(idle_switch - m.items[0].width, m.items[1].width - (m.heading_menu_font.text_width("CHECK NOW", 17) + 36));
    // No worker stands behind the value set above, so it is put back before the menu is destroyed.
    m.work = GameMenu::Impl::kNoWork;
}

TEST_F(MenuTest, UnavailableEntryIsDimmedWithItsReasonCut) {
    auto h = hooks();
    h.game_actions.push_back({"upgrades", nullptr, [] { return false; },
                              "In the main menu or a mission, and only when nothing else is running at all"});
    make(std::move(h));
    menu->open_game_files();
    menu->frame();
    // The label is raised to y + 15 and dimmed: text colour at 3/5 alpha over the frame.
    bool raised = false, low = false;
    for (int x = 202; x < 400; ++x) {
        for (int y = 450; y < 466; ++y)
            if (rec.pixel(x, y)[0] > 90) raised = true;
        for (int y = 470; y < 486; ++y)
            if (rec.pixel(x, y)[0] > 60) low = true;
        // The whole entry, rows 444 to 487, must stay under red 140, which holds only for dimmed
        // ink. The limits of 90 for the label and 60 for the reason sit well above the panel's red
        // of 20.
        for (int y = 444; y < 488; ++y) EXPECT_LT(rec.pixel(x, y)[0], 140) << x << "," << y;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(low);
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// The fields stand in for a running update and an open prompt, with no thread behind them. close()
// must ask the work to stop, count the prompt as declined and forget the unfinished update.
TEST_F(MenuTest, ClosingCancelsTheDownloadAndEndsThePrompt) {
    make();
    menu->open_game_files();
    auto& m = impl();
    m.work = GameMenu::Impl::kUpdateWork;
    m.prompt_open = true;
    m.unfinished_update = "1.2.0";
    menu->close();
    EXPECT_TRUE(m.work_stop.load());
    EXPECT_FALSE(m.prompt_open);
    EXPECT_TRUE(m.unfinished_update.empty());
    // The gap of 2 leaves one entry between the two lines, the place where resume_game is logged
    // directly before the closed line.
    EXPECT_EQ(rec.index_of("menu: the update prompt: NOT NOW") + 2, rec.index_of("menu: closed"));
    m.work = GameMenu::Impl::kNoWork;
    // With the update notice up, the hot key opens the update prompt on UPDATES instead.
    m.notice_pending = true;
    menu->handle_event(hot_key());
    EXPECT_TRUE(menu->is_open());
    EXPECT_EQ(m.page, 1);
    EXPECT_TRUE(m.prompt_open);
    EXPECT_FALSE(m.notice_pending);
}

// frame() asks for the availability again each time, and the lambda reads the local variable by
// reference. One flip gives one repaint, and the frame after it gives none.
TEST_F(MenuTest, ActionAvailabilityChangesRepaint) {
    auto h = hooks();
    bool available = true;
    h.game_actions.push_back({"upgrades", nullptr, [&] { return available; }, "Not now"});
    make(std::move(h));
    menu->open_game_files();
    menu->frame();
    menu->frame();
    const auto generation = rec.generation;
    available = false;
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);
    menu->frame();
    EXPECT_EQ(rec.generation, generation + 1);
}

}  // namespace
}  // namespace tolvek::sdl::test
