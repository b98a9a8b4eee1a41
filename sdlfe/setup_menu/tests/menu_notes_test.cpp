// The corner notes with a fake clock, the launcher's update news and the
// update prompt, and the replay of test keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "sdlfe/setup_menu/tests/menu_fixture.h"
#include "testing/testing.h"

namespace tolvek::sdl::test {
namespace {

namespace fs = std::filesystem;

// The checks run in order of precedence: a hidden corner is "none" whatever the other flags say,
// and the update flag is asked before the note flag. "setup" is what is left when neither flag is
// set, so a new kind of corner text would be reported as "setup" until it gets a branch here.
std::string corner(const GameMenu::Impl& m) {
    if (!m.hint_showing) return "none";
    if (m.hint_is_update) return "notice";
    if (m.hint_is_note) return "note";
    return "setup";
}

// Holds what the corner, news and prompt tests share on top of MenuTest: a clean environment after
// each test, hooks with a release identity, and a way to step the fake clock.
class NotesTest : public MenuTest {
protected:
    // The environment belongs to the whole process, so a value left set here would reach the tests
    // that run after this one in the same binary.
    void TearDown() override {
        unsetenv("TOL_LAUNCHER");
        unsetenv("TOL_UPDATE_AVAILABLE");
        unsetenv("TOL_VEK_TEST");
        MenuTest::TearDown();
    }
    // Gives the menu a release tag to compare offers with. With the prefix "v" this copy counts as
    // 1.11.0, so the tests' v1.12.0 is newer and v1.11.0 is not.
    MenuHooks news_hooks() {
        auto h = hooks();
        h.update_source.identity.tag_prefix = "v";
        h.update_source.identity.version_tag = "v1.11.0";
        return h;
    }
    // The corner after a frame at each time, as "time:corner".
    std::vector<std::string> run(const std::vector<std::uint64_t>& times) {
        // Time and menu state carry over from one call to the next, so a test can call this,
        // change something and call it again with later times. The corner is read after frame(),
        // which is where a text's time runs out and the next one takes over.
        std::vector<std::string> seen;
        for (std::uint64_t t : times) {
            rec.now = t;
            menu->frame();
            seen.push_back(std::to_string(t) + ":" + corner(impl()));
        }
        return seen;
    }
};

TEST_F(NotesTest, NoticeThenStartNoteThenSetupHint) {
    struct Case {
        const char* name;
        bool launcher;
        const char* note;
        std::int32_t hint_starts;
        std::vector<std::uint64_t> times;
        std::vector<std::string> seen;
    };
    // A note or hint stays 10 s and a notice 15 s, counted from the first frame that shows it:
    // 1000 + 10000 ends the note at 11000. What follows counts from the frame after it took the
    // corner, so the hint seen at 11000 runs from 11001 and is gone at 21001. After a notice the
    // setup hint comes only behind a start note; with no note the corner stays empty although
    // hint_starts is 3.
    const Case cases[] = {
        {"note then hint",
         false,
         "Welcome back.",
         3,
         {1000, 10999, 11000, 11001, 21000, 21001, 40000},
         {"1000:note", "10999:note", "11000:setup", "11001:setup", "21000:setup", "21001:none",
          "40000:none"}},
        {"hint alone",
         false,
         "",
         3,
         {1000, 10999, 11000, 20000},
         {"1000:setup", "10999:setup", "11000:none", "20000:none"}},
        {"nothing", false, "", 0, {1000, 20000}, {"1000:none", "20000:none"}},
        {"notice, note, hint",
         true,
         "Welcome back.",
         3,
         {1000, 15999, 16000, 16001, 26000, 26001, 26002, 36001, 36002},
         {"1000:notice", "15999:notice", "16000:note", "16001:note", "26000:note", "26001:setup",
          "26002:setup", "36001:setup", "36002:none"}},
        {"notice alone",
         true,
         "",
         3,
         {1000, 15999, 16000, 40000},
         {"1000:notice", "15999:notice", "16000:none", "40000:none"}},
    };
    for (const Case& c : cases) {
        // A fresh recorder puts back the clock and empties the log, so the lines checked below
        // come from this case alone.
        rec = {};
        settings.hint_starts = c.hint_starts;
        // The variables must be set before make(), because the launcher's news is taken while the
        // menu is built and not in a frame.
        if (c.launcher) {
            setenv("TOL_LAUNCHER", "1", 1);
            setenv("TOL_UPDATE_AVAILABLE", "v1.12.0", 1);
        } else {
            // Unset rather than left alone, so that neither an earlier case nor the shell that
            // runs the tests can bring a notice into this one.
            unsetenv("TOL_LAUNCHER");
            unsetenv("TOL_UPDATE_AVAILABLE");
        }
        auto h = news_hooks();
        h.start_note = c.note;
        make(std::move(h));
        // The log line speaks of the hint as soon as the corner has anything to show, be it
        // notice, note or hint, so only the case "nothing" expects the short form. The name is
        // wrapped in std::string because comparing two const char* would compare addresses.
        EXPECT_EQ(rec.logged("menu: ready (Shift + Alt + F1)"), std::string(c.name) == "nothing") << c.name;
        EXPECT_EQ(rec.logged("menu: ready (Shift + Alt + F1, the hint shows)"),
                  std::string(c.name) != "nothing")
            << c.name;
        EXPECT_EQ(run(c.times), c.seen) << c.name;
        menu.reset();
    }
}

TEST_F(NotesTest, ATestRunLogsTheStartNoteShowsNoneAndLeavesTheOldCount) {
    // An empty TOL_VEK_TEST counts as no test run, so the second round expects the opposite of the
    // first for all but the logged note.
    for (const char* test_run : {"1", ""}) {
        rec = {};
        settings.hint_starts = 3;
        setenv("TOL_VEK_TEST", test_run, 1);
        auto h = hooks();
        h.start_note = "Welcome back.";
        // The file must be there before make(), which removes it in a normal run. The path is
        // taken from h before h is moved away; the check after make() builds it from folder
        // instead.
        kv3test::write_file(fs::path(h.data_folder) / "setup-hint.txt", "3\n");
        make(std::move(h));
        const bool test = *test_run != '\0';
        EXPECT_TRUE(rec.logged("menu: the start note: Welcome back."));
        // hint_showing is already set by make(), before any frame has been run.
        EXPECT_EQ(impl().hint_showing, !test);
        EXPECT_EQ(fs::exists(folder / "data/setup-hint.txt"), test);
        EXPECT_EQ(rec.logged("menu: the old start count (setup-hint.txt) removed"), !test);
        EXPECT_EQ(rec.logged("menu: the corner: the start note"), !test);
        menu.reset();
    }
}

TEST_F(NotesTest, FadeInAndOut) {
    struct Case {
        double fade_in;
        std::uint64_t at;  // after the first frame
        int alpha;
    };
    // Fade-in is linear and rounded: 200 of 400 ms gives 127.5, so 128. The fade-out takes the
    // last 800 ms of the 10 s: at 9600 there are 400 ms left, again 128; at 9998 2/800 of 255 is
    // 0.64, so 1; at 9999 it is 0.32, so 0. With a fade-in of 0 the first frame is still at 0 and
    // the next millisecond is at 255.
    const Case cases[] = {
        {0.4, 0, 0},    {0.4, 200, 128}, {0.4, 400, 255}, {0.4, 5000, 255}, {0.4, 9600, 128},
        {0.4, 9999, 0}, {0.4, 9998, 1},  {0.0, 0, 0},     {0.0, 1, 255},
    };
    for (const Case& c : cases) {
        rec = {};
        settings.hint_starts = 3;
        settings.hint_fade_in_seconds = c.fade_in;
        make();
        // The fade counts from the first frame, not from make(), so the clock is set just before
        // it. For the cases with at = 0 the second frame runs at the same time and must still give
        // 0.
        rec.now = 5000;
        menu->frame();
        EXPECT_EQ(impl().hint_alpha, 0);
        rec.now = 5000 + c.at;
        menu->frame();
        EXPECT_EQ(impl().hint_alpha, c.alpha) << c.fade_in << " at " << c.at;
        menu.reset();
    }
}

TEST_F(NotesTest, CornerBoxesMeasureTheirTexts) {
    struct Case {
        bool update;
        const char* unfinished;
        const char* title;
        const char* keys;
    };
    const Case cases[] = {
        {false, "", "SETUP", "Shift + Alt + F1"},
        {true, "", "UPDATE AVAILABLE", "1.12.0 \xC2\xB7 press Shift + Alt + F1"},
        {true, "1.12.0", "UPDATE DIDN'T FINISH", "press Shift + Alt + F1"},
    };
    for (const Case& c : cases) {
        rec = {};
        settings.hint_starts = 3;
        make();
        auto& m = impl();
        m.update.newest = "v1.12.0";
        // The plain setup case skips update_notice(), so the newest version set above must not
        // show up in its box. For the others the unfinished version is set first, as it decides
        // which title the notice gets.
        if (c.update) {
            m.unfinished_update = c.unfinished;
            m.update_notice();
        }
        menu->frame();
        // The first frame: nothing of the box is seen yet.
        EXPECT_EQ(rec.pixel(30, 680)[3], 0) << c.title;
        // One second later the fade-in is over, so the alphas read below are those of the box
        // itself.
        rec.now += 1000;
        menu->frame();
        // The box starts at column 20 and is as wide as both texts at size 21 plus 39 for
        // everything around them. Measuring with the menu's own fonts keeps the test right if a
        // font changes, while a change of the spacing has to be made here too.
        const int width =
            m.heading_menu_font.text_width(c.title, 21) + m.body_menu_font.text_width(c.keys, 21) + 39;
        EXPECT_GT(rec.pixel(20 + width - 1, 684)[3], 158) << c.title;  // the outline over the fill
        EXPECT_EQ(rec.pixel(20 + width + 1, 684)[3], 0) << c.title;
        // Row 665 is the top of the box: three rows below it is fill, two rows above it is still
        // clear.
        EXPECT_EQ(rec.pixel(24, 665 + 3)[3], 158) << c.title;  // the fill, its alpha written as it is
        EXPECT_EQ(rec.pixel(24, 665 - 2)[3], 0) << c.title;
        menu.reset();
    }
}

TEST_F(NotesTest, StartNoteBoxIsOneLineHighAndTheLineWide) {
    // No setup hint is wanted, so the note is the only text that can take the corner.
    settings.hint_starts = 0;
    auto h = hooks();
    h.start_note = "Welcome back.";
    make(std::move(h));
    auto& m = impl();
    menu->frame();
    rec.now += 1000;
    menu->frame();
    // The note is set at size 17 with its own margins: 28 added to the width and 20 to the height
    // of one line. Its bottom edge lies 16 above row 720, so the top moves up as the line height
    // grows.
    const int lh = m.body_menu_font.line_height(17);
    const int width = m.body_menu_font.text_width("Welcome back.", 17) + 28;
    const int top = 720 - 16 - (lh + 20);
    EXPECT_EQ(rec.pixel(24, top + 3)[3], 158);
    EXPECT_EQ(rec.pixel(24, top - 2)[3], 0);
    EXPECT_EQ(rec.pixel(20 + width + 1, top + 5)[3], 0);
    EXPECT_GT(rec.pixel(20 + width - 1, top + 5)[3], 158);
}

TEST_F(NotesTest, FadeTouchesTheBoxRectangleAtTheDensity) {
    make();
    auto& m = impl();
    // The picture exists only once something has been painted, so the menu is opened and a frame
    // run before the surface is used directly.
    menu->open_game_files();
    menu->frame();
    ASSERT_TRUE(m.picture);
    // All white and opaque, so each pixel that fade_box() touches drops from 255 to 128 and each
    // one it leaves stays at 255.
    SDL_FillSurfaceRect(m.picture, nullptr, 0xffffffffu);
    m.hint_alpha = 128;
    m.fade_box(10, 10, 20, 39, 2.0f);
    const auto alpha = [&](int x, int y) {
        // Alpha is the fourth byte of a pixel, and rows are stepped by pitch because a surface row
        // may be longer than its width times 4.
        return static_cast<const std::uint8_t*>(m.picture->pixels)[y * m.picture->pitch + x * 4 + 3];
    };
    // The near edge reaches one pixel beyond the scaled box: 10 * 2 - 1 = 19 is faded and 18 is
    // not, in both directions.
    EXPECT_EQ(alpha(19, 19), 128);
    EXPECT_EQ(alpha(18, 19), 255);
    EXPECT_EQ(alpha(19, 18), 255);
    EXPECT_EQ(alpha(61, 99), 128);  // up to (10 + 20) * 2 + 2 and (10 + 39) * 2 + 2, not included
    EXPECT_EQ(alpha(62, 99), 255);
    EXPECT_EQ(alpha(61, 100), 255);
}

// A corner painted after another picture holds only its own pixels, as on a
// fresh canvas: the rows the picture before left pixels in are cleared, the
// rest of the canvas is left as it is.
TEST_F(NotesTest, ACornerPaintedAfterAnotherPictureHoldsOnlyItsOwnPixels) {
    // Returns a copy, because the surface is painted over by later frames and does not outlive its
    // menu.
    const auto picture = [](const GameMenu::Impl& m) {
        const auto* p = static_cast<const std::uint8_t*>(m.picture->pixels);
        return std::vector<std::uint8_t>(p, p + static_cast<std::size_t>(m.picture->pitch) * m.picture->h);
    };
    // Counts the rows with any byte set. It looks at w * 4 bytes of a row, so padding at the row's
    // end cannot count as painted.
    const auto nonzero_rows = [](const GameMenu::Impl& m) {
        int rows = 0;
        for (int y = 0; y < m.picture->h; ++y) {
            const auto* row = static_cast<const std::uint8_t*>(m.picture->pixels) + y * m.picture->pitch;
            rows += std::any_of(row, row + m.picture->w * 4, [](std::uint8_t b) { return b != 0; }) ? 1 : 0;
        }
        return rows;
    };
    settings.hint_starts = 0;
    // The notice alone, 1 s after it came up.
    make(news_hooks());
    impl().update.newest = "v1.12.0";
    impl().update_notice();
    // Each comparison below uses the same step of 1 s between the notice's first frame and the
    // picture. Another step could catch the notice at a different point of its fade and make the
    // pictures differ for that reason alone.
    EXPECT_EQ(run({1000, 2000}), (std::vector<std::string>{"1000:notice", "2000:notice"}));
    const std::vector<std::uint8_t> alone = picture(impl());
    const int notice_rows = nonzero_rows(impl());
    // The limits keep the comparison meaningful: an empty picture would fail the lower one, and a
    // canvas painted far beyond the notice's box the upper one.
    EXPECT_GT(notice_rows, 30);
    EXPECT_LT(notice_rows, 60);
    menu.reset();

    // After a start note of two lines, wider and taller than the notice.
    rec = {};
    auto h = news_hooks();
    h.start_note =
        "Welcome back. This note is wider than the notice that takes the corner from it, "
        "and it runs on to a second line of its own before it ends here.";
    make(std::move(h));
    EXPECT_EQ(run({1000, 3000}), (std::vector<std::string>{"1000:note", "3000:note"}));
    // The note has to cover more rows than the notice, or there would be no leftover pixels
    // outside the notice's own rows to clear.
    EXPECT_GT(nonzero_rows(impl()), notice_rows);
    impl().update.newest = "v1.12.0";
    impl().update_notice();
    EXPECT_EQ(run({3001, 4001}), (std::vector<std::string>{"3001:notice", "4001:notice"}));
    EXPECT_TRUE(picture(impl()) == alone);

    // After the menu painted whole, opened and closed again.
    menu.reset();
    rec = {};
    make(news_hooks());
    menu->open_game_files();
    menu->frame();
    // The open menu leaves pixels in every row, the hardest case for the clearing that the closed
    // menu's corner depends on.
    EXPECT_EQ(nonzero_rows(impl()), impl().picture->h);
    menu->close();
    impl().update.newest = "v1.12.0";
    impl().update_notice();
    EXPECT_EQ(run({5000, 6000}), (std::vector<std::string>{"5000:notice", "6000:notice"}));
    EXPECT_TRUE(picture(impl()) == alone);
}

// A frame nobody sees gets no hint composed or handed over; a frame seen
// after unseen ones shows what it would have shown had every frame been seen.
TEST_F(NotesTest, TheHintIsComposedOnlyForFramesSeen) {
    settings.hint_starts = 3;
    settings.hint_fade_in_seconds = 0.4;
    // Into the fade-in, through the hint's time and into its fade-out.
    const std::vector<std::uint64_t> times = {1000, 1100, 1200, 1300, 1400, 2000, 5000, 10700, 10900, 10990};
    std::vector<std::vector<std::uint8_t>> every;
    make();
    for (std::uint64_t t : times) {
        rec.now = t;
        menu->frame();
        every.push_back(rec.pixels);
    }
    // Each seen frame hands over one picture, even at 2000 and 5000 where the hint does not
    // change. The second half relies on this when it matches pictures by index.
    ASSERT_EQ(rec.pictures, static_cast<int>(times.size()));
    menu.reset();

    rec = {};
    bool unseen = false;
    auto h = hooks();
    // The flag is captured by reference, so the loop can switch between seen and unseen frames
    // without building the menu again.
    h.picture_unwanted = [&unseen] { return unseen; };
    make(std::move(h));
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Frames 2, 5 and 8 are seen, at 1200, 2000 and 10900: in the fade-in, at full strength
        // and in the fade-out. The very first frame is unseen and must still start the hint's
        // clock, or the picture at 1200 would be that of a first frame, with alpha 0.
        unseen = i % 3 != 2;
        rec.now = times[i];
        const int before = rec.pictures;
        menu->frame();
        SCOPED_TRACE(times[i]);
        EXPECT_EQ(corner(impl()), "setup");
        if (unseen) {
            EXPECT_EQ(rec.pictures, before);
        } else {
            EXPECT_EQ(rec.pictures, before + 1);
            EXPECT_TRUE(rec.pixels == every[i]);
        }
    }
}

// ---------------------------------------------------------------- update news

TEST_F(NotesTest, LauncherOfferRefusals) {
    struct Case {
        const char* value;
        const char* prefix;
        const char* own;
        const char* reason;
    };
    // An empty reason means the offer is accepted. Versions compare number by number, so 1.10.9 is
    // older than 1.11.0. Exactly three numbers are needed after the prefix, and a copy without
    // prefix or tag refuses any offer. An own tag that holds no version, "vnone", leaves the
    // brackets of the reason empty.
    const Case cases[] = {
        {"v1.12.0", "v", "v1.11.0", ""},
        {"v1.11.0", "v", "v1.11.0", "not newer than this copy (1.11.0)"},
        {"v1.10.9", "v", "v1.11.0", "not newer than this copy (1.11.0)"},
        {"1.12.0", "v", "v1.11.0", "not this game's tag (vX.Y.Z)"},
        {"v1.12", "v", "v1.11.0", "not vX.Y.Z"},
        {"v1.12.0.1", "v", "v1.11.0", "not vX.Y.Z"},
        {"va.b.c", "v", "v1.11.0", "not vX.Y.Z"},
        {"v", "v", "v1.11.0", "not vX.Y.Z"},
        {"v1.12.0", "", "v1.11.0", "this copy has no release tag"},
        {"v1.12.0", "v", "", "this copy has no release tag"},
        {"v1.12.0", "v", "vnone", "not newer than this copy ()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_offer_refusal(c.value, c.prefix, c.own), c.reason) << c.value << " " << c.own;
        // The seed's first byte is 0 here and 1 for the key lists in TestKeyListText, which save
        // under the same target name. It is built with std::string(1, '\0') because a literal "\0"
        // would be read as an empty string. The index &c - cases gives each seed a name of its
        // own.
        kv3test::save_seed("fuzz_menu_texts", std::string("offer") + std::to_string(&c - cases),
                           std::string(1, '\0') + c.value);
    }
}

TEST_F(NotesTest, LauncherNewsRaisesTheNoticeOrIsLoggedAsIgnored) {
    struct Case {
        const char* launcher;
        std::string value;
        std::string line;
    };
    // 58 characters, of which the log may show only the first 40: "v1.12.0-" and 32 of the x's.
    const std::string long_value = "v1.12.0-" + std::string(50, 'x');
    const Case cases[] = {
        {"1", "v1.12.0", "menu: the launcher says v1.12.0 is out"},
        {"1", "v1.11.0", "menu: TOL_UPDATE_AVAILABLE=v1.11.0 ignored: not newer than this copy (1.11.0)"},
        {"1", long_value, "menu: TOL_UPDATE_AVAILABLE=" + long_value.substr(0, 40) + " ignored: not vX.Y.Z"},
        {"", "v1.12.0", ""},
    };
    for (const Case& c : cases) {
        rec = {};
        setenv("TOL_LAUNCHER", c.launcher, 1);
        setenv("TOL_UPDATE_AVAILABLE", c.value.c_str(), 1);
        make(news_hooks());
        const bool taken = c.line.find("is out") != std::string::npos;
        if (!c.line.empty()) {
            EXPECT_TRUE(rec.logged(c.line)) << c.value;
        } else {
            // With an empty TOL_LAUNCHER the offer is not even mentioned, so every line is
            // searched for the variable's name instead of looking for one message.
            for (const auto& line : rec.log)
                EXPECT_EQ(line.find("TOL_UPDATE_AVAILABLE"), std::string::npos) << line;
        }
        auto& m = impl();
        EXPECT_EQ(m.notice_pending, taken) << c.value;
        EXPECT_EQ(m.offer_from_launcher, taken);
        if (taken) {
            // A taken offer fills the same fields as an update check would, with verdict 2, but
            // the message and the refusal send the player to the launcher.
            EXPECT_EQ(m.update.verdict, 2);
            EXPECT_EQ(m.update.newest, "v1.12.0");
            EXPECT_EQ(
                m.update.message,
                "Korvash 3 1.12.0 is available. Update it from the launcher: it keeps this copy up to date.");
            EXPECT_EQ(m.update_refusal, "Update it from the launcher: it keeps this copy up to date.");
            EXPECT_TRUE(rec.logged("menu: the update notice: Korvash 3 1.12.0 (Shift + Alt + F1)"));
        }
        menu.reset();
    }
}

TEST_F(NotesTest, TheHotKeyOpensThePromptWithItsFocus) {
    struct Case {
        bool launcher;
        const char* unfinished;
        std::int32_t verdict;
        std::int32_t focus;
        const char* line;
    };
    // The focus is 46 only where the verdict is 2 and the offer did not come from the launcher;
    // otherwise it is 47. An unfinished update changes the logged line but not this choice, as the
    // last two cases show.
    const Case cases[] = {
        {true, "", 2, 47, "menu: the update prompt: Korvash 3 1.12.0"},
        {false, "", 2, 46, "menu: the update prompt: Korvash 3 1.12.0"},
        {false, "1.12.0", 2, 46, "menu: the update did not finish: 1.12.0 (this is 1.11.0)"},
        {false, "1.12.0", 1, 47, "menu: the update did not finish: 1.12.0 (this is 1.11.0)"},
    };
    for (const Case& c : cases) {
        rec = {};
        make(news_hooks());
        auto& m = impl();
        // The fields are set by hand in place of a launcher or a check, and before
        // update_notice(), so that notice and prompt both work from them.
        m.update.verdict = c.verdict;
        m.update.newest = "v1.12.0";
        m.offer_from_launcher = c.launcher;
        m.unfinished_update = c.unfinished;
        m.update_notice();
        // With a notice pending the hot key goes straight to the prompt on the updates page, and
        // opening it uses up both the notice and the corner.
        menu->handle_event(hot_key());
        EXPECT_TRUE(menu->is_open());
        EXPECT_EQ(m.page, 1);
        EXPECT_TRUE(m.prompt_open);
        EXPECT_FALSE(m.notice_pending);
        EXPECT_FALSE(m.hint_showing);
        EXPECT_EQ(m.focus, c.focus) << c.unfinished << c.verdict;
        EXPECT_TRUE(rec.logged(c.line)) << c.line;
        EXPECT_LT(rec.index_of("menu: open (UPDATES)"), rec.index_of(c.line));
        menu.reset();
    }
}

TEST_F(NotesTest, TheNoticeTakesTheCornerFromTheStartNoteWhichComesBack) {
    settings.hint_starts = 0;
    auto h = news_hooks();
    h.start_note = "Welcome back.";
    make(std::move(h));
    auto& m = impl();
    EXPECT_EQ(run({1000, 3000}), (std::vector<std::string>{"1000:note", "3000:note"}));
    m.update.newest = "v1.12.0";
    m.update_notice();
    // The notice holds the corner 15 s from 3001, so until 18001. The note then starts over with
    // its full 10 s from 18002 instead of the 8 s it had left when it was pushed out.
    EXPECT_EQ(
        run({3001, 18000, 18001, 18002, 28002}),
        (std::vector<std::string>{"3001:notice", "18000:notice", "18001:note", "18002:note", "28002:none"}));
}

TEST_F(NotesTest, TheStartUpCheckNoticeShowsFifteenSecondsThenTheStartNote) {
    settings.hint_starts = 0;
    auto h = news_hooks();
    h.start_note = "Welcome back.";
    make(std::move(h));
    auto& m = impl();
    // The test keeps its own share of the state, so it can finish the check later while the menu
    // already holds it. The result is filled in before finished is set, the order in which the
    // menu may rely on it.
    auto state = std::make_shared<StartUpdateCheck::State>();
    state->check.verdict = 2;
    state->check.newest = "v1.12.0";
    state->check.message = "Korvash 3 1.12.0 is out.";
    m.startup_check = std::make_unique<StartUpdateCheck>(state);
    EXPECT_EQ(run({1000, 2000}), (std::vector<std::string>{"1000:note", "2000:note"}));
    state->finished = true;
    // The notice comes up in the frame that takes the result and stays 15 s.
    EXPECT_EQ(run({2500, 2501, 17499, 17500, 17501, 27500, 27501}),
              (std::vector<std::string>{"2500:notice", "2501:notice", "17499:notice", "17500:note",
                                        "17501:note", "27500:note", "27501:none"}));
    EXPECT_TRUE(rec.logged("menu: start-up check: Korvash 3 1.12.0 is out."));
    // Running out of time takes the notice off the corner but leaves it pending. It is cleared
    // when the hot key opens the prompt, as in TheHotKeyOpensThePromptWithItsFocus.
    EXPECT_TRUE(m.notice_pending);
}

TEST_F(NotesTest, OpeningDismissesTheSetupHintForGood) {
    settings.hint_starts = 3;
    make();
    EXPECT_EQ(run({1000}), std::vector<std::string>{"1000:setup"});
    menu->open_game_files();
    menu->close();
    // Left alone the hint would stay until 11000, so "none" at 2000 comes from the opening, and
    // 30000 shows that it does not return later.
    EXPECT_EQ(run({2000, 30000}), (std::vector<std::string>{"2000:none", "30000:none"}));
}

// ---------------------------------------------------------------- test keys

TEST_F(NotesTest, TestKeysDueTogetherPlayInOrderAndTheMenuKeyOpensTheMenu) {
    make();
    auto& m = impl();
    // SDL's event queue is shared by the whole process, so events left by another test would upset
    // the count of six below.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    m.test_keys = parse_test_keys("0:F3,500:menu,500:F4", {});
    rec.now = 0;
    menu->frame();  // the first frame: the base is 1, F3 plays
    EXPECT_EQ(m.test_keys_base_ms, 1u);
    EXPECT_TRUE(rec.logged("menu: TEST KEY F3 at 0 ms"));
    rec.now = 500;
    menu->frame();
    EXPECT_EQ(m.next_test_key, 1u);  // 499 ms since the base
    rec.now = 501;
    menu->frame();
    // Both keys due at 500 ms play in this one frame. The index counts the keys played, so 3 means
    // that the list is done.
    EXPECT_EQ(m.next_test_key, 3u);
    EXPECT_EQ(rec.index_of("menu: TEST KEY menu at 500 ms") + 1, rec.index_of("menu: TEST KEY F4 at 500 ms"));
    std::vector<SDL_Event> events;
    SDL_Event e;
    // Polling empties the queue; other kinds of events are dropped so that only key events are
    // counted.
    while (SDL_PollEvent(&e))
        if (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_KEY_UP) events.push_back(e);
    // ASSERT and not EXPECT, because the loop and events[2] below index by this count.
    ASSERT_EQ(events.size(), 6u);
    const SDL_Keycode keys[] = {SDLK_F3, SDLK_F3, SDLK_F1, SDLK_F1, SDLK_F4, SDLK_F4};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].key.key, keys[i]) << i;
        EXPECT_EQ(events[i].type, i % 2 == 0 ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP) << i;
        EXPECT_EQ(events[i].key.down, i % 2 == 0) << i;
        EXPECT_EQ(events[i].key.scancode, SDL_GetScancodeFromKey(keys[i], nullptr)) << i;
    }
    // Event 2 is the press of F1. It needs Shift and Alt in its modifiers, or the menu would not
    // take it for its hot key.
    EXPECT_EQ(events[2].key.mod, SDL_KMOD_LSHIFT | SDL_KMOD_LALT);
    // Playing a test key only queues it. The menu opens once the events are handed back to it, as
    // the game's own event loop would do.
    for (const SDL_Event& event : events) menu->handle_event(event);
    EXPECT_TRUE(menu->is_open());
}

TEST_F(NotesTest, TestKeyLineGoesToStandardOutputWithoutALogHook) {
    auto h = hooks();
    h.log = nullptr;
    make(std::move(h));
    impl().test_keys = parse_test_keys("0:F3", {});
    // Capturing starts after make(), so only what the frame prints is caught. Without a hook the
    // line gets the prefix "tolvek: " and a line end.
    testing::internal::CaptureStdout();
    menu->frame();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tolvek: menu: TEST KEY F3 at 0 ms\n"), std::string::npos) << out;
    // The frame queued the press and release of F3, which no one polls here; they must not wait
    // for the next test.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

TEST_F(NotesTest, TestKeyListText) {
    struct Case {
        const char* text;
        std::vector<std::string> keys;  // "at:label"
        std::vector<std::string> skipped;
    };
    // The list is split at commas. An empty time counts as 0, so ":F3" plays at once, while a
    // trailing comma or an empty text gives one empty item that is skipped. Keys are sorted by
    // time and keep their written order when times are equal: 10:F6 stays before 10:F7. Skipped
    // items are reported whole and in the order of the text.
    const Case cases[] = {
        {"500:menu,x:F2,:F3,900:NoSuchKey,", {"0:F3", "500:menu"}, {"x:F2", "900:NoSuchKey", ""}},
        {"20:F5,10:F6,10:F7", {"10:F6", "10:F7", "20:F5"}, {}},
        {"", {}, {""}},
        {"5:F1:F2", {}, {"5:F1:F2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> skipped;
        const auto keys = parse_test_keys(c.text, [&](const std::string& item) { skipped.push_back(item); });
        std::vector<std::string> got;
        for (const auto& k : keys) got.push_back(std::to_string(k.at_ms) + ":" + k.label);
        EXPECT_EQ(got, c.keys) << c.text;
        EXPECT_EQ(skipped, c.skipped) << c.text;
        kv3test::save_seed("fuzz_menu_texts", std::string("keys") + std::to_string(&c - cases),
                           std::string(1, '\1') + c.text);
    }
}

}  // namespace
}  // namespace tolvek::sdl::test
