// Dialogs laid out from reader sections and the controls bound to them: the
// layout order and caps, the depth-first key quirk, background sounds and
// music, bind reports, control states and a scripted pointer over a button.

#include "draxel/qtwod/dialog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/text.h"
#include "testing/testing.h"

namespace {

using qtwod_test::parse;
using qtwod_test::TextHost;

// Records error reports for the length of one test. The list is global, so it is emptied first,
// and the destructor takes the handler out again even when an ASSERT leaves the test early.
struct Reports {
    Reports() {
        qtwod_test::reports().clear();
        qerr::set_handler(qtwod_test::record_report);
    }
    ~Reports() { qerr::set_handler(nullptr); }
};

// A list of n entries made by `entry(i)`.
template <class F>
std::string entries(int n, F entry) {
    std::string out;
    for (int i = 0; i < n; ++i) out += entry(i) + " ";
    return out;
}

// Shared by many tests below, which depend on its exact numbers and order. The percent signs check
// that texts are not used as formats, "CENTER" and "center" differ on purpose, and QUIT has its
// ROLLOVER ahead of its own POSITION for the key search test. PLAY has its POSITION first, so it
// is placed where it says.
const char* const kMainMenu = R"(
(SHARED_IMAGE_PATH "shared"
 MAINMENU (
  IMAGE_PATH "menu;art"
  FONTS ((1 "Liberation Sans" 10 (255 0 0) 1 700 "CENTER") (2 "Liberation Sans" 12 ((0 255 0) (0 0 9)))
         (3 "Liberation Sans" 14 (0 0 255) 0 400 "center"))
  BACKGROUND_IMAGES (("back") ("logo" 20 30))
  BACKGROUND_TEXT (("Welcome %s%n%d" 100 50 1))
  BUTTONS (
   PLAY (POSITION (100 100) BITMAP ("play")
         ROLLOVER (BITMAP ("play_over") SOUND ("roll"))
         ACTIVATE (BITMAP ("play_down") SOUND ("click"))
         LABEL (("one" 0 20 1) ("two" 0 30 2) ("three" 0 42 3)))
   QUIT (ROLLOVER (POSITION (7 7)) POSITION (50 60))
  )
  PRIMITIVES (TITLE (POSITION (5 6) TEXT "Title %d" MOUSETRAP (1 2 3 4)))
 ))
)";

TEST(Dialog, TheSyntheticMainMenuLaysOutInOrder) {
    kv3test::save_seed("fuzz_dialog", "mainmenu", kMainMenu);
    TextHost host;
    host.add_picture("back", 100, 80);
    host.add_picture("logo", 10, 10);
    // The origin is global and is taken when a dialog is constructed. It goes back to 0, 0 before
    // load_section, yet the layout below is still shifted by 10 and 20.
    qtwod::set_dialog_origin({10, 20});
    qtwod::Dialog d;
    qtwod::set_dialog_origin({0, 0});
    auto tree = parse(kMainMenu);
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", false));
    const std::string calls = host.take();
    // Position 0 means the calls must begin with exactly this sequence: the screen is captured
    // before anything is drawn, and both picture paths are set before the first load that needs
    // them.
    EXPECT_EQ(calls.find("capture 1; new_surface 100x80; path shared; path menu;art; load back; load logo; "), 0u)
        << calls;
    // A background image with only a name lies at the screen's (0, 0), the other one from the origin.
    EXPECT_EQ(d.images[0].x_, 0);
    // The offsets 20 and 30 from the section plus the origin give 30 and 50.
    EXPECT_EQ(d.images[1].x_, 30);
    EXPECT_EQ(d.images[1].y_, 50);
    // The font records: colour, opaque back colour, shadow, weight and the alignment words.
    EXPECT_EQ(d.font_slots[1].colour, 0x0000FFu);
    EXPECT_EQ(d.font_slots[1].align, 1);
    EXPECT_EQ(d.font_slots[1].weight, 700);
    EXPECT_EQ(d.font_slots[2].back_mode, 2);
    EXPECT_EQ(d.font_slots[2].back_colour, 0x090000u);
    EXPECT_EQ(d.font_slots[3].align, 0);  // "center" is no alignment word
    // The background text is shown as written, placed from the origin with its font.
    EXPECT_STREQ(d.texts[0].text, "Welcome %s%n%d");
    EXPECT_EQ(d.texts[0].x_, 110);
    EXPECT_EQ(d.texts[0].align, 1);
    // The background was composed once and the screen put back.
    EXPECT_NE(d.background, nullptr);
    // Backgrounds are drawn in list order and the text last, so it lies on top. The text is
    // centred on x 110: it is 142 wide, so it starts at 110 - 71 = 39, and its y is 50 + 20 = 70.
    // The composed result is then captured and the earlier screen drawn back.
    EXPECT_NE(calls.find("draw back 0 0 0 whole; draw logo 30 50 0 whole; draw surface 39 70 0 0,0,142,11; capture 1; "
                         "new_surface 100x80; draw surface 0 0 0 whole; "),
              std::string::npos)
        << calls;
    // Laying a section out does not activate the dialog; set_active does that separately.
    EXPECT_EQ(d.active, 0);
}

TEST(Dialog, ListsAreCappedAtTheirFixedCounts) {
    TextHost host;
    // Entries 20 to 24 name slots 0 to 4 again. If they were read, slot 0 would hold "f20", so
    // finding "f0" there shows that reading stopped before them.
    const std::string text = "(D (FONTS (" + entries(25, [](int i) {
        return "(" + std::to_string(i % 20) + " \"f" + std::to_string(i) + "\" 10 (1 2 3))";
    }) + ") BACKGROUND_TEXT (" + entries(60, [](int i) { return "(\"t" + std::to_string(i) + "\" 0 0 0)"; }) +
                             ")))";
    auto tree = parse(text);
    qtwod::Dialog d;
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    EXPECT_STREQ(d.font_slots[18].face, "f18");
    EXPECT_EQ(d.font_slots[19].used, 0);  // the 20th entry is not read
    EXPECT_STREQ(d.font_slots[0].face, "f0");
    // Of the 60 texts the first 49 are laid out, t0 to t48. The slot after them has no text and
    // was not given an owner.
    EXPECT_STREQ(d.texts[48].text, "t48");
    EXPECT_STREQ(d.texts[49].text, "");
    EXPECT_EQ(d.texts[49].owner, nullptr);
}

// One BACKGROUND_SOUNDS value with the exact host calls expected, in order, when the dialog is
// switched on and then off.
struct SoundCase {
    const char* name;
    const char* sounds;  // the BACKGROUND_SOUNDS value, or empty for none
    const char* on;      // host calls on activation
    const char* off;     // host calls on deactivation
};

TEST(Dialog, BackgroundSoundsStartAndTheMusicStopsUnlessMusicStarted) {
    // The list is tried in order until one entry starts. A sound that starts also stops the music,
    // while music that starts leaves the later sounds unplayed. Music that fails lets the next
    // entry have its turn. A list with no known name still stops the music, but a section without
    // the key leaves it alone. In "stop 105" the host's voice number is 100 plus the sound's 5.
    const SoundCase cases[] = {
        {"none", "", "", ""},
        {"a sound first", "(\"hum\" \"theme\")", "play 5; stop_music; ", "stop 105; "},
        {"music first", "(\"theme\" \"hum\")", "music 9 5; ", ""},
        {"failing music, then a sound", "(\"broken\" \"hum\")", "music 4 5; play 5; stop_music; ", "stop 105; "},
        {"nothing known", "(\"what\")", "stop_music; ", ""},
    };
    for (const SoundCase& c : cases) {
        TextHost host;
        host.sounds["hum"] = 5;
        host.tracks["theme"] = 9;
        host.tracks["broken"] = 4;
        host.failing_track = 4;
        // An empty value leaves the key out altogether, which is a different case from a list that
        // names nothing known.
        const std::string text = std::string("(D (") + (c.sounds[0] ? "BACKGROUND_SOUNDS " : "") + c.sounds + "))";
        auto tree = parse(text);
        qtwod::Dialog d;
        ASSERT_TRUE(d.load_section(tree.get(), "D", true)) << c.name;
        // Discards the calls made by the layout, so the next take() holds those of the activation
        // alone.
        host.take();
        d.set_active(1);
        EXPECT_EQ(host.take(), c.on) << c.name;
        // Activating an active dialog must do nothing; a second start would play the sound twice,
        // while one stop is expected on leaving.
        d.set_active(1);
        EXPECT_EQ(host.take(), "") << c.name;
        d.set_active(0);
        EXPECT_EQ(host.take(), c.off) << c.name;
    }
}

TEST(Dialog, BindsReportWhatIsMissing) {
    Reports reports;
    TextHost host;
    qtwod::Dialog d;
    qtwod::Control c;
    qtwod::FontText t;
    // Before a section is loaded the two binds differ: a primitive fails without a report, a
    // button fails with one. Once a section is there, an unknown name is reported by both, which
    // makes the three reports checked below.
    EXPECT_FALSE(d.BindPrimitive(&t, "TITLE"));  // no section: silent
    EXPECT_FALSE(d.BindButton(&c, "PLAY"));
    auto tree = parse(kMainMenu);
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
    EXPECT_FALSE(d.BindButton(&c, "NOPE"));
    EXPECT_FALSE(d.BindPrimitive(&t, "NOPE"));
    EXPECT_EQ(qtwod_test::reports(),
              (std::vector<std::string>{"512 1840 BindButton (PLAY) failed", "512 1852 BindButton (NOPE) failed",
                                        "512 1874 BindPrimitive (NOPE) failed"}));
    // The failed binds must leave the text untouched, so it still has no owner before the
    // successful bind.
    EXPECT_EQ(t.owner, nullptr);
    EXPECT_TRUE(d.BindPrimitive(&t, "TITLE"));
    EXPECT_STREQ(t.text, "Title %d");
    // The dialog was built with the origin at 0, 0, so the POSITION (5 6) is used unshifted.
    EXPECT_EQ(t.x_, 5);
    EXPECT_EQ(t.owner, &d);
}

TEST(Dialog, KeysAreFoundDepthFirst) {
    // QUIT's POSITION comes after ROLLOVER, whose own POSITION is found first.
    TextHost host;
    qtwod::Dialog d;
    auto tree = parse(kMainMenu);
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
    qtwod::Control quit;
    ASSERT_TRUE(d.BindButton(&quit, "QUIT"));
    // A control whose own POSITION follows a state that has one is placed by the state's numbers,
    // here (7 7) and not (50 60). Reordering the keys of a section can thus move a button.
    EXPECT_EQ(quit.place.x, 7);
    EXPECT_EQ(quit.place.y, 7);
}

TEST(Control, ThreeLabelsUnderAPictureSpanItsRect) {
    TextHost host;
    host.add_picture("play", 40, 20);
    qtwod::Dialog d;
    auto tree = parse(kMainMenu);
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
    qtwod::Control play;
    ASSERT_TRUE(d.BindButton(&play, "PLAY"));
    ASSERT_EQ(play.labels.size(), 3u);
    const qtwod::Rect* r = play.rect();
    ASSERT_NE(r, nullptr);
    // The picture covers y 100 to 120 and the labels are placed at 120, 130 and 142. A bottom of
    // 146 therefore shows that the rect reaches past the picture to take in the labels.
    EXPECT_EQ(r->top, 100);
    EXPECT_EQ(r->bottom, 146);
    // A disabled control is still hit, but inert, and has no rect.
    play.enabled = 0;
    EXPECT_EQ(play.hit_test(110, 110), 1);
    EXPECT_EQ(play.rect(), nullptr);
    // Empties the call log, so the empty string below speaks for the three events alone.
    host.take();
    play.enter();
    play.click();
    play.leave();
    EXPECT_EQ(host.take(), "");
}

TEST(Control, AControlWithoutPictureOrLabelsIsNeverHit) {
    TextHost host;
    qtwod::Control c;
    c.show(-1.0f);
    EXPECT_EQ(c.hit_test(0, 0), 0);
    EXPECT_EQ(c.rect(), nullptr);
}

TEST(Control, LabelPartsAreCappedAndTheirNestingLimited) {
    TextHost host;
    qtwod::Dialog d;
    // Twelve wraps around one list give 13 nested levels, while SHALLOW has 4. The exact limit
    // lies somewhere between and is not pinned here. A label nested too deep yields no parts, but
    // the bind still succeeds.
    std::string deep = "(\"x\")";
    for (int i = 0; i < 12; ++i) deep = "(" + deep + ")";
    const std::string text =
        "(D (BUTTONS (MANY (LABEL (" + entries(70, [](int i) { return "(\"p" + std::to_string(i) + "\")"; }) +
        ")) DEEP (LABEL " + deep + ") SHALLOW (LABEL ((((\"y\")))))) ))";
    auto tree = parse(text);
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::Control many;
    qtwod::Control deep_control;
    qtwod::Control shallow;
    ASSERT_TRUE(d.BindButton(&many, "MANY"));
    ASSERT_TRUE(d.BindButton(&deep_control, "DEEP"));
    ASSERT_TRUE(d.BindButton(&shallow, "SHALLOW"));
    // 70 parts are offered and the first 64 are the most a control takes; the surplus does not
    // make the bind fail.
    EXPECT_EQ(many.labels.size(), 64u);
    EXPECT_EQ(deep_control.labels.size(), 0u);
    ASSERT_EQ(shallow.labels.size(), 1u);
    EXPECT_STREQ(shallow.labels[0]->text, "y");
}

// Places and offsets near the int limits (a number past them reads as the
// limit): each sum with the origin or the control's place is kept within the
// layout's reach instead of overflowing, and the hit tests that add sizes to
// the places stay within an int.
TEST(Control, PlacesNearTheIntLimitsStayWithinTheLayoutReach) {
    // Written out here, 16777216, so the expected places do not follow a change of the layout's
    // own constant unnoticed.
    constexpr std::int32_t kReach = 1 << 24;
    // The label's y of 3222222222 is beyond the int range and is read as 2147483647. Adding the
    // control's y of 4 + 20 to that would overflow a plain int sum.
    const std::string found = "MESSAGEBOX(BUTTONS(MB_OK(POSITION(3 4)LABEL(C 0 3222222222))))";
    kv3test::save_seed("fuzz_dialog", "label-offset-past-the-int-limit", found);
    const std::string text = found + R"(
 D (BUTTONS (FAR (POSITION (-3222222222 2147483647) LABEL (("l" 2147483647 -2147483648))))
    BACKGROUND_IMAGES (("logo" 2147483647 -2147483648))
    BACKGROUND_TEXT (("t" -2147483648 2147483647 0))
    PRIMITIVES (P (POSITION (2147483647 -2147483648) MOUSETRAP (2147483647 -2147483648 2147483647 -2147483648)))))";
    TextHost host;
    host.add_picture("logo", 10, 10);
    // Both dialogs are built while this origin is set, so the sums below start from 10 and 20 as
    // well as from the extreme numbers.
    qtwod::set_dialog_origin({10, 20});
    qtwod::Dialog box;
    qtwod::Dialog d;
    qtwod::set_dialog_origin({0, 0});
    auto tree = parse(text);

    ASSERT_NE(tree, nullptr);
    ASSERT_TRUE(box.load_section(tree.get(), "MESSAGEBOX", true));
    qtwod::Control ok;
    ASSERT_TRUE(box.BindButton(&ok, "MB_OK"));
    ASSERT_EQ(ok.labels.size(), 1u);
    // The label's x is ordinary, 10 + 3 + 0 = 13, and stays exact; its y alone is held at the
    // reach. One coordinate being limited does not disturb the other.
    EXPECT_EQ(ok.labels[0]->x_, 13);
    EXPECT_EQ(ok.labels[0]->y_, kReach);
    // This is the control's own place, yet it misses: there is no picture and the single label
    // lies far below.
    EXPECT_EQ(ok.hit_test(13, 24), 0);

    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::Control far;
    ASSERT_TRUE(d.BindButton(&far, "FAR"));
    EXPECT_EQ(far.place.x, -kReach);
    EXPECT_EQ(far.place.y, kReach);
    ASSERT_EQ(far.labels.size(), 1u);
    // The label's offset is added to the control's place after that was limited. For x, -16777216
    // + 2147483647 is still far above the reach, so the label ends at the opposite side from its
    // control.
    EXPECT_EQ(far.labels[0]->x_, kReach);
    EXPECT_EQ(far.labels[0]->y_, -kReach);
    EXPECT_EQ(far.hit_test(0, 0), 0);
    EXPECT_EQ(d.images[0].x_, kReach);
    EXPECT_EQ(d.images[0].y_, -kReach);
    EXPECT_EQ(d.texts[0].x_, -kReach);
    EXPECT_EQ(d.texts[0].y_, kReach);
    qtwod::FontText title;
    ASSERT_TRUE(d.BindPrimitive(&title, "P"));
    EXPECT_EQ(title.x_, kReach);
    EXPECT_EQ(title.y_, -kReach);
}

TEST(Control, AScriptedPointerGivesRolloverThenActivatePicturesAndSounds) {
    TextHost host;
    host.add_picture("play", 40, 20);
    host.add_picture("play_over", 40, 20);
    host.add_picture("play_down", 40, 20);
    host.sounds["roll"] = 3;
    host.sounds["click"] = 4;
    qtwod::Dialog d;
    auto tree = parse(kMainMenu);
    ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
    qtwod::Control play;
    ASSERT_TRUE(d.BindButton(&play, "PLAY"));
    d.set_active(1);
    std::vector<std::string> seen;
    // Plays one frame: sets the pointer, drops older calls, updates once and notes the picture
    // shown with the sounds started or stopped. The time step is 0, so changes come from the
    // pointer and not from time passing.
    const auto frame = [&](std::int32_t x, std::int32_t left) {
        host.pointer.x = x;
        host.pointer.y = 105;
        host.pointer.left = left;
        host.take();
        d.update(0.0f);
        std::string sounds;
        // rfind with position 0 matches at the start only, so drawing calls are left out and the
        // order of the sounds is kept.
        for (const std::string& call : host.calls) {
            if (call.rfind("play ", 0) == 0 || call.rfind("stop ", 0) == 0) sounds += call + ";";
        }
        seen.push_back(host.name_of(play.picture) + " " + sounds);
    };
    // The button's picture covers x 100 to 140 and y 100 to 120, so with y fixed at 105 an x of
    // 110 is inside and 10 is outside.
    frame(10, 0);   // outside
    frame(110, 0);  // enters
    frame(110, 1);  // presses
    frame(110, 4);  // releases: the click
    frame(10, 0);   // leaves
    // The press itself changes nothing: picture and sound follow on the release. The click first
    // stops the rollover sound, voice 100 + 3, and then plays its own. Leaving restores the normal
    // picture without a sound.
    EXPECT_EQ(seen, (std::vector<std::string>{"play ", "play_over play 3;", "play_over ",
                                               "play_down stop 103;play 4;", "play "}));
}

TEST(CheckButton, CheckedButtonsIgnoreTheRolloverAndKeepTheirStateAcrossRefresh) {
    TextHost host;
    host.add_picture("off", 10, 10);
    host.add_picture("on", 10, 10);
    host.add_picture("over", 10, 10);
    host.add_picture("dis_on", 10, 10);
    qtwod::Dialog d;
    auto tree = parse(
        "(D (BUTTONS (BOX (BITMAP (\"off\") ROLLOVER (BITMAP (\"over\")) CHECKED (BITMAP (\"on\")) "
        "DISABLE_SEL (BITMAP (\"dis_on\"))))))");
    ASSERT_TRUE(d.load_section(tree.get(), "D", true));
    qtwod::CheckButton box;
    ASSERT_TRUE(d.BindButton(&box, "BOX"));
    box.click();
    EXPECT_EQ(box.checked, 1);
    EXPECT_EQ(host.name_of(box.picture), "on");
    // Entering would show "over" on an unchecked button; a checked one keeps "on".
    box.enter();
    EXPECT_EQ(host.name_of(box.picture), "on");
    // Writing enabled changes no picture by itself, and neither does setting the checked state it
    // already has. The button shows "on" until refresh() chooses again from both states and finds
    // "dis_on".
    box.enabled = 0;
    box.set_checked(1);
    EXPECT_EQ(host.name_of(box.picture), "on");
    box.refresh();
    EXPECT_EQ(host.name_of(box.picture), "dis_on");
    box.enabled = 1;
    box.click();
    EXPECT_EQ(box.checked, 0);
    EXPECT_EQ(host.name_of(box.picture), "off");
}

TEST(Control, EachPictureIsReleasedOnce) {
    TextHost host;
    for (const char* n : {"play", "play_over", "play_down"}) host.add_picture(n, 40, 20);
    {
        qtwod::Dialog d;
        auto tree = parse(kMainMenu);
        ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
        qtwod::Control play;
        ASSERT_TRUE(d.BindButton(&play, "PLAY"));
        // The control is destroyed while it shows its rollover picture, so the count also covers a
        // picture that is in use at the end.
        play.enter();
    }
    // Checked after both the control and its dialog are gone. Zero is exact: a count left above it
    // is a leak, and one below it would be a picture released twice.
    for (const char* n : {"play", "play_over", "play_down"}) EXPECT_EQ(host.refs[host.pictures[n]], 0) << n;
}

// A control whose states name the same picture more than once loads it once
// per name; every reference goes back when the control does.
TEST(Control, APictureNamedByMoreThanOneStateIsGivenBackWhole) {
    // The button text is a whole button entry named B, put into a section of its own by the loop.
    struct Case {
        const char* name;
        const char* button;
    };
    const Case cases[] = {
        {"normal and rollover", "B (POSITION (1 1) BITMAP (\"p\") ROLLOVER (BITMAP (\"p\")))"},
        {"all four",
         "B (BITMAP (\"p\") ROLLOVER (BITMAP (\"p\")) DISABLE (BITMAP (\"p\")) ACTIVATE (BITMAP (\"p\")))"},
        {"rollover and activate", "B (BITMAP (\"n\") ROLLOVER (BITMAP (\"p\")) ACTIVATE (BITMAP (\"p\")))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case keeps the reference counts of one case out of the next.
        TextHost host;
        host.add_picture("p", 20, 20);
        host.add_picture("n", 20, 20);
        auto tree = parse(std::string("(D (BUTTONS (") + c.button + ")))");
        {
            qtwod::Dialog d;
            ASSERT_TRUE(d.load_section(tree.get(), "D", true));
            qtwod::Control b;
            ASSERT_TRUE(d.BindButton(&b, "B"));
            // Passing through the rollover and back switches pictures, which must neither add a
            // reference nor give one back too many.
            b.enter();
            b.leave();
        }
        EXPECT_EQ(host.refs[host.pictures["p"]], 0);
        // In the cases that do not name "n" nothing is loaded for it, and its count is 0 from the
        // start.
        EXPECT_EQ(host.refs[host.pictures["n"]], 0);
    }
}

// A dialog that lays out a second section keeps the screen it found first and
// gives back every picture of the screen it took.
TEST(Dialog, ASecondLayoutKeepsTheFirstScreenAndLeaksNoCapture) {
    // Notes each captured screen and counts the releases of each image, while TextHost still does
    // the real work.
    class CaptureHost : public TextHost {
    public:
        qimg::Image* capture_screen(std::int32_t kind) override {
            captured.push_back(TextHost::capture_screen(kind));
            return captured.back();
        }
        qimg::Image* release_image(qimg::Image* image) override {
            ++released[image];
            return TextHost::release_image(image);
        }
        std::vector<qimg::Image*> captured;
        std::map<const qimg::Image*, int> released;
    };
    CaptureHost host;
    auto tree = parse("(FIRST (BACKGROUND_TEXT ((\"a\" 0 0 0))) SECOND (FONTS ((1 \"f\" 10 (1 2 3)))))");
    {
        qtwod::Dialog d;
        ASSERT_TRUE(d.load_section(tree.get(), "FIRST", false));
        qimg::Image* const before = d.saved_screen;
        ASSERT_NE(before, nullptr);
        // The first capture must survive this call: a later one could already contain what the
        // dialog drew, and restoring it would not bring back the screen from before the dialog.
        ASSERT_TRUE(d.load_section(tree.get(), "SECOND", false));
        EXPECT_EQ(d.saved_screen, before);
        EXPECT_NE(d.background, nullptr);
        host.take();
        d.restore_screen();
        EXPECT_EQ(host.take(), "draw surface 0 0 0 whole; ");
    }
    // Without a capture the loop below would have nothing to check and would pass.
    ASSERT_FALSE(host.captured.empty());
    for (const qimg::Image* p : host.captured) EXPECT_EQ(host.released[p], 1) << host.name_of(p);
}

}  // namespace

namespace {

TEST(Dialog, ControlsAndTheirDialogMayEndInEitherOrder) {
    TextHost host;
    host.add_picture("play", 40, 20);
    auto tree = parse(kMainMenu);
    // Both controls are on the heap so that one can end before the dialog and the other after it.
    // They are bound to the same button entry, which is allowed.
    auto* early = new qtwod::Control;
    auto* late = new qtwod::Control;
    {
        qtwod::Dialog d;
        ASSERT_TRUE(d.load_section(tree.get(), "MAINMENU", true));
        ASSERT_TRUE(d.BindButton(early, "PLAY"));
        ASSERT_TRUE(d.BindButton(late, "PLAY"));
        // The dialog links its objects through plain pointers, so a control that did not unlink
        // itself here would leave update() below walking into freed memory.
        delete early;  // leaves the dialog's list with its labels
        for (qtwod::Object2D* o = d.first; o != nullptr; o = o->next) EXPECT_NE(o, early);
        d.set_active(1);
        d.update(0.0f);
    }
    // The dialog clears the owner of the controls that outlive it. Otherwise the delete below
    // would reach into a dialog that no longer exists.
    EXPECT_EQ(late->owner, nullptr);
    delete late;  // the dialog went first: nothing to leave
}

}  // namespace
