// The menu screen base, the shell buttons and the main menu over the
// measuring 2D test host and a facade whose FastMenu option and texts each
// test sets, with the dialog file served by the reader's test source: the
// button offsets and state slots, the version line's place, the MODS entry,
// FastMenu's captured still, reports of enabled and disabled buttons, the
// slide button's ripple, the cycle button's steps, and the quit question
// asked through the platform's alert when no message dialog exists; the
// scrolling background's four pieces as it steps and wraps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/game_states.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/alert.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// Stands in for the platform's message box: it writes each question down and returns a preset
// answer, so no test waits for a person.
class FakeAlert : public platform::Alert {
public:
    void notice(const std::string&) override {}
    std::int32_t ask(const std::string& text, const std::string& caption, std::int32_t style) override {
        // The caption goes first although it is the second argument, so an entry reads caption,
        // text, style.
        asked.push_back(caption + "|" + text + "|" + std::to_string(style));
        return answer;
    }
    std::vector<std::string> asked;
    std::int32_t answer = 1;
};

// The engine under the screens, with the FastMenu option as a plain field and with sound, music
// and unported calls reduced to nothing, so a test can switch the option between two screens.
class FakeEngine : public korv3::GameEngine {
public:
    explicit FakeEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int32_t fast_menu() override { return fast; }
    const char* text_of_id(std::int32_t id) override {
        // Callers get a bare pointer into the container. A deque keeps its elements in place when
        // it grows at the end, so texts handed out earlier stay valid; a vector could move them.
        texts_.push_back("text " + std::to_string(id));
        return texts_.back().c_str();
    }
    std::int32_t load_sound_bank(const char*) override { return 0; }
    void play_track(std::int32_t, std::int32_t) override {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    std::int32_t fast = 0;

private:
    std::deque<std::string> texts_;
};

// A screen that writes down what its buttons report.
class RecordingScreen : public korv3::MenuScreen {
public:
    using MenuScreen::MenuScreen;
    void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b) override {
        // One string per report, the command and its two arguments: button 42 reporting 1 and 0
        // becomes "42 1 0".
        commands.push_back(std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    std::vector<std::string> commands;
};

// Builds an encoded MAINMENU dialog whose BUTTONS list alternates a name with its entry. Button i
// stands at x 10, y 10 + 40 * i, so QUIT (6) is at y 250 and MODS (7), present only on request, at
// y 290.
std::string menu_dialog(bool with_mods) {
    using namespace kv3test::qrd;
    const char* const names[] = {"INSTANTACTION", "NEWCAMPAIGN", "MULTIPLAYER", "TRAINING",
                                 "OPTIONS",       "CREDITS",     "QUIT",        "MODS"};
    std::vector<Item> buttons;
    for (int i = 0; i < (with_mods ? 8 : 7); ++i) {
        buttons.push_back(text(names[i]));
        std::vector<Item> entry = {text("POSITION"), list({whole(10), whole(10 + 40 * i)}), text("BITMAP"),
                                   list({text("button")})};
        // MODS alone carries a second picture, with the offset 3, 4 that the version line test
        // measures from the button's own place.
        if (i == 7) {
            entry.push_back(text("AUXBITMAP"));
            entry.push_back(list({text("aux"), whole(3), whole(4)}));
        }
        buttons.push_back(list(entry));
    }
    return encode(list({text("MAINMENU"), list({text("BUTTONS"), list(buttons)})}));
}

// Members are built in the order they are declared, so the clock and the alert must stand before
// the engine, whose record is made from them. The host is current from the end of the constructor
// until the destructor's body, which covers every screen a test makes on its stack.
class MenuTest : public ::testing::Test {
protected:
    MenuTest() : engine(record_with(clock, &alert)) {
        host.fonts["debug_font"] = 12;
        host.add_picture("button", 100, 30);
        host.add_picture("aux", 8, 8);
        qtwod::set_current_host(&host);
    }
    ~MenuTest() override { qtwod::set_current_host(nullptr); }

    FakeClock clock;
    FakeAlert alert;
    FakeEngine engine;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
};

TEST(MainMenuContract, ButtonOffsetsAndStateSlots) {
    // The buttons begin at 70124 and lie 680 apart, so button 6 is at 70124 + 6 * 680 = 74204. An
    // offset one to either side, half way into a button (+340) or one stride past the last button
    // (74884) gives -1.
    const struct {
        std::uint32_t offset;
        std::int32_t button;
    } offsets[] = {{70123, -1}, {70124, 0}, {70125, -1},           {70804, 1},       {74204, 6},
                   {74884, -1}, {0, -1},    {70124 + 680 * 7, -1}, {70124 + 340, -1}};
    for (const auto& row : offsets)
        EXPECT_EQ(korv3::main_menu_button_at(row.offset), row.button) << row.offset;
    // Slots 2 and 3 do not follow the rising order of the others, so the table can't be replaced
    // by a base and a stride. Indices 6 and 7 have no slot and give 0, as does -1.
    const std::uint32_t slots[] = {0x60985C, 0x609864, 0x609860, 0x609874, 0x609868, 0x609878, 0, 0};
    for (std::int32_t i = 0; i < 8; ++i) EXPECT_EQ(korv3::menu_state_slot(i), slots[i]) << i;
    EXPECT_EQ(korv3::menu_state_slot(-1), 0u);
}

TEST_F(MenuTest, TheMenuBindsItsButtonsAndPlacesTheVersionLineInTheCorner) {
    for (const bool with_mods : {false, true}) {
        SCOPED_TRACE(with_mods);
        entries.put("dialog.qrd", menu_dialog(with_mods));
        {
            // The inner block ends the menu's life before the check below it, which expects the
            // global pointer to be cleared again. The second pass then starts without a menu.
            korv3::MainMenu menu(&engine, 0x01000000);
            EXPECT_EQ(korv3::main_menu, &menu);
            for (auto& b : menu.buttons) EXPECT_EQ(b->owner, &menu);
            EXPECT_EQ(menu.mods_bound, with_mods);
            EXPECT_EQ(menu.mods_button.owner, with_mods ? &menu : nullptr)
                << "without a MODS entry the button stays off the screen";
            EXPECT_STREQ(menu.version_label.text, "text 7 1.2");
            // The label is placed by its measured size: its right edge ends 5 pixels before 640
            // and its bottom edge 3 pixels above 480, whatever the length of the text.
            EXPECT_EQ(menu.version_label.x_ + menu.version_label.laid_width, 640 - 5);
            EXPECT_EQ(menu.version_label.y_ + menu.version_label.laid_height, 480 - 3);
            EXPECT_EQ(menu.version_label.owner, &menu);
            EXPECT_NE(menu.reader_tree, nullptr);
            EXPECT_EQ(menu.control_at(74204), menu.buttons[6].get());
            EXPECT_EQ(menu.control_at(74884), nullptr);
            if (with_mods) {
                EXPECT_EQ(menu.mods_button.aux.x_, menu.mods_button.x_ + 3);
                EXPECT_EQ(menu.mods_button.aux.flags & qtwod::kHidden, 0u);
            }
        }
        EXPECT_EQ(korv3::main_menu, nullptr);
    }
}

TEST_F(MenuTest, WithFastMenuTheMenuIsOneCapturedStill) {
    entries.put("dialog.qrd", menu_dialog(true));
    // The option has to be set before the menu is built, because the still is already captured
    // when the constructor returns.
    engine.fast = 1;
    korv3::MainMenu menu(&engine, 0x01000000);
    EXPECT_NE(host.take().find("capture 1"), std::string::npos);
    EXPECT_EQ(menu.still.owner, &menu);
    EXPECT_NE(menu.still.picture, nullptr);
    EXPECT_EQ(menu.scroll.owner, nullptr) << "the background does not scroll";
    EXPECT_EQ(menu.scroll.scrolling, 0);
    for (auto& b : menu.buttons) {
        // The picture moves to kept_picture instead of being dropped. Nothing is drawn for the
        // button, yet its size remains known for the mouse.
        EXPECT_EQ(b->picture, nullptr) << "the buttons show no pictures of their own";
        EXPECT_NE(b->kept_picture, nullptr);
    }
    EXPECT_NE(menu.mods_button.aux.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(menu.mods_button.picture, nullptr);
    // The hit rectangle stays that of the kept picture.
    ASSERT_NE(menu.buttons[0]->rect(), nullptr);
    // 100 is the width of the "button" picture given to the host by the fixture.
    EXPECT_EQ(menu.buttons[0]->rect()->right - menu.buttons[0]->rect()->left, 100);
    EXPECT_NE(menu.buttons[0]->flags & qtwod::kRetained, 0u);
}

TEST_F(MenuTest, ANewScreensDoneFlagAndItsDefaults) {
    RecordingScreen screen(&engine, 5);
    EXPECT_EQ(screen.done(), 0);
    // set_done returns the value it replaces, not the new one: 0 on the first call, 1 on the
    // second.
    EXPECT_EQ(screen.set_done(1), 0);
    EXPECT_EQ(screen.set_done(0), 1);
    engine.fast = 1;
    korv3::MenuScreen still(&engine, 6);
    EXPECT_EQ(still.scroll.scrolling, 0);
}

TEST_F(MenuTest, ADisabledButtonReportsNothingAndADoneScreensButtonsHearNoMouse) {
    RecordingScreen screen(&engine, 5);
    korv3::ShellButton button(&engine, 42);
    screen.add(&button);
    button.click();
    EXPECT_EQ(screen.commands, std::vector<std::string>{"42 1 0"});
    button.enabled = 0;
    button.click();
    // The count is still 1, so the second click added no report.
    EXPECT_EQ(screen.commands.size(), 1u);
    // accepts_mouse takes the base window type. The answer changes with the done flag of the
    // screen that holds the button, and the flag no longer counts once the button is removed.
    qtwod::Window& window = screen;
    button.enabled = 1;
    EXPECT_TRUE(button.accepts_mouse(window, true));
    screen.set_done(1);
    EXPECT_FALSE(button.accepts_mouse(window, true));
    screen.remove(&button);
    EXPECT_TRUE(button.accepts_mouse(window, true)) << "a button in no menu screen hears the mouse";
}

TEST_F(MenuTest, TheRippleStartsOnlyWithoutFastMenuAndItsRadiusStaysInRange) {
    korv3::SlideButton button(&engine, 1);
    // A small limit makes the clamp matter: 17 frames of 4 pixels would come to 68, well over 30.
    button.max_radius = 30;
    button.reset_glow();
    engine.fast = 1;
    button.start_glow();
    EXPECT_EQ(button.rippling, 0);
    engine.fast = 0;
    button.start_glow();
    EXPECT_EQ(button.rippling, 1);
    // At 30 frames a second: 4 pixels a frame, 17 frames of life.
    int frames = 0;
    // The bound of 100 frames keeps a ripple that never ends from hanging the test. The count is
    // checked with a tolerance of one, so 17 to 19 frames pass.
    while (button.rippling != 0 && frames < 100) {
        button.tick(1.0f / 30.0f);
        EXPECT_GE(button.radius, 0);
        EXPECT_LE(button.radius, button.max_radius);
        ++frames;
    }
    EXPECT_NEAR(frames, 18, 1);
    EXPECT_EQ(button.radius, 30);
    // A shrinking ripple stops at 0.
    button.start_glow();
    button.speed = -1000.0f;
    // Several ticks run so that the radius is also seen to stay at 0 once it is there, not to go
    // negative on a later one.
    for (int i = 0; i < 5; ++i) button.tick(1.0f / 30.0f);
    EXPECT_EQ(button.radius, 0);
}

// A click on an enabled arrow steps the cycle back or forward, a click on the
// body only with step_on_body; every click reports. The arrows keep their
// place beside the button when it moves.
TEST_F(MenuTest, ACycleStepsByItsArrowsAndReportsEveryClick) {
    std::string text = "(POSITION (100 100) TOGGLE_LEFT (POSITION (80 100)) TOGGLE_RIGHT (POSITION (200 100)))";
    // The text form is read from memory through a FILE. The string must outlive the stream, and
    // its size leaves out the terminating null.
    std::FILE* f = fmemopen(text.data(), text.size(), "rb");
    ASSERT_NE(f, nullptr);
    qrdr::Node* entry = qrdr::read_text_file(f);
    std::fclose(f);
    ASSERT_NE(entry, nullptr);
    RecordingScreen screen(&engine, 5);
    korv3::CycleButton cycle(&engine, 9);
    cycle.labels.push_back(new qtwod::Text());
    (void)cycle.read_layout(entry, &screen);
    // The node tree is freed straight after the layout, so the arrows and positions checked below
    // have to work without it.
    qrdr::free_node(entry);
    ASSERT_TRUE(cycle.left_arrow && cycle.right_arrow);
    // The layout put the cycle on the screen already: a second add would link it twice.
    qimg::Image arrow_picture;
    // The pictures give the arrows an area to hit: 10 by 10 at (80, 100) and (200, 100). The
    // points 85, 105 and 205, 105 fall inside them, while x 120 meets neither.
    arrow_picture.width = 10;
    arrow_picture.height = 10;
    cycle.left_arrow->use_picture(&arrow_picture);
    cycle.right_arrow->use_picture(&arrow_picture);
    for (const char* item : {"a", "b", "c"}) cycle.add(item, 0);
    // Three items are in the cycle, so a step back from 0 lands on 2. The from and to columns are
    // indices, and equal ones mean that the click must not step.
    const struct {
        const char* name;
        std::int32_t x, y;
        std::uint8_t on_body;
        bool left_enabled;
        std::int32_t from, to;
    } clicks[] = {
        {"the right arrow", 205, 105, 0, true, 0, 1},
        {"the left arrow", 85, 105, 0, true, 1, 0},
        {"the left arrow past the start wraps", 85, 105, 0, true, 0, 2},
        {"a disabled left arrow", 85, 105, 0, false, 1, 1},
        {"the body", 120, 105, 0, true, 1, 1},
        {"the body with step_on_body", 120, 105, 1, true, 1, 2},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.name);
        cycle.select(c.from);
        cycle.step_on_body = c.on_body;
        cycle.left_arrow->enabled = c.left_enabled ? 1 : 0;
        // click() takes no point, so the mouse place must be on the screen beforehand for the
        // cycle to tell arrow from body.
        screen.mouse.x = c.x;
        screen.mouse.y = c.y;
        screen.commands.clear();
        // The entry has no BITMAP, so at x 120 the hit test finds nothing. The body rows still
        // work because the test calls click() directly.
        EXPECT_EQ(cycle.hit_test(c.x, c.y) != 0, c.x != 120) << "the arrows count as the cycle's";
        cycle.click();
        EXPECT_EQ(cycle.selection, c.to);
        EXPECT_EQ(screen.commands, std::vector<std::string>{"9 1 0"});
    }
    // The move from (100, 100) is +200, -50, and the arrows follow by the same amount: 80 becomes
    // 280, 200 becomes 400, and y 100 becomes 50.
    cycle.move_to(300, 50);
    EXPECT_EQ(cycle.left_arrow->x_, 280);
    EXPECT_EQ(cycle.right_arrow->x_, 400);
    EXPECT_EQ(cycle.right_arrow->y_, 50);
    // arrow_picture is declared after the cycle and so is destroyed before it. The arrows let go
    // of it here, or they would be left pointing at a dead image.
    cycle.left_arrow->use_picture(nullptr);
    cycle.right_arrow->use_picture(nullptr);
    screen.remove(&cycle);
}

TEST_F(MenuTest, CyclesStepWithAndWithoutWrap) {
    korv3::CycleButton cycle(&engine, 9);
    cycle.labels.push_back(new qtwod::Text());
    EXPECT_EQ(cycle.add("one", 10), 0);
    EXPECT_EQ(cycle.selection, 0) << "the first add selects it";
    cycle.add("two", 20);
    // An item without text still takes an index and keeps its value: select_value(30) below finds
    // it at 2.
    cycle.add(nullptr, 30);
    EXPECT_EQ(cycle.selection, 0) << "later adds keep the selection";
    // With three items, wrapping turns 2 + 1 into 0 and 0 - 1 into 2; without it the selection
    // stays at the end it has reached.
    const struct {
        bool wrap;
        std::int32_t from, delta, to;
    } steps[] = {{true, 2, 1, 0}, {true, 0, -1, 2}, {false, 2, 1, 2}, {false, 0, -1, 0}, {true, 1, 1, 2}};
    for (const auto& s : steps) {
        cycle.wrap = s.wrap ? 1 : 0;
        cycle.select(s.from);
        cycle.step(s.delta);
        EXPECT_EQ(cycle.selection, s.to) << s.wrap << " " << s.from << " " << s.delta;
    }
    cycle.select(1);
    EXPECT_STREQ(cycle.shown(), "two");
    // select stores an index just outside either end as given, without clamping, and shown()
    // answers with an empty string, not null.
    for (const std::int32_t outside : {-1, 3}) {
        cycle.select(outside);
        EXPECT_EQ(cycle.selection, outside);
        EXPECT_STREQ(cycle.shown(), "");
    }
    cycle.select(1);
    // An unknown value returns -1 and leaves the selection alone. value_at gives 0 for an index
    // out of range, which can't be told from an item whose value is 0.
    EXPECT_EQ(cycle.select_value(99), -1);
    EXPECT_EQ(cycle.selection, 1);
    EXPECT_EQ(cycle.select_value(30), 2);
    EXPECT_EQ(cycle.value_at(0), 10);
    EXPECT_EQ(cycle.value_at(5), 0);
    RecordingScreen screen(&engine, 5);
    screen.add(&cycle);
    cycle.report(1, 0);
    EXPECT_EQ(screen.commands, std::vector<std::string>{"9 1 0"});
    screen.remove(&cycle);
    cycle.clear();
    EXPECT_EQ(cycle.selection, -1);
}

TEST_F(MenuTest, TheQuitQuestionAsksThroughTheAlertWithoutAMessageDialog) {
    for (const std::int32_t answer : {1, 2}) {
        // Clearing the list makes each pass expect exactly one question.
        alert.asked.clear();
        alert.answer = answer;
        EXPECT_EQ(engine.quit_question(), answer);
        // The caption is text 3528, the question text 3553 and the style 1. The alert's answer
        // comes back from quit_question unchanged.
        EXPECT_EQ(alert.asked, std::vector<std::string>{"text 3528|text 3553|1"});
    }
}

// A dialog named BARS with a single button, NAME, at (100, 50) with the "bar" picture.
std::string bar_dialog() {
    using namespace kv3test::qrd;
    return encode(list(
        {text("BARS"),
         list({text("BUTTONS"), list({text("NAME"), list({text("POSITION"), list({whole(100), whole(50)}),
                                                          text("BITMAP"), text("bar")})})})}));
}

TEST_F(MenuTest, AShellEditBarTakesABackdropOnlyWithFastMenu) {
    host.add_picture("bar", 120, 16);
    qimg::Image* background = host.add_picture("bg", 640, 480);
    for (const std::int32_t fast : {0, 1}) {
        SCOPED_TRACE(fast);
        engine.fast = fast;
        korv3::MenuScreen screen(&engine, 0);
        entries.put("bars.qrd", bar_dialog());
        ASSERT_TRUE(screen.load("bars.qrd", "BARS", false));
        // The background is in place before the bar is bound, since the backdrop is checked right
        // after binding.
        screen.background = background;
        korv3::ShellEditBar bar(&engine);
        ASSERT_TRUE(screen.BindButton(&bar, "NAME"));
        EXPECT_EQ(bar.backdrop != nullptr, fast == 1);
        EXPECT_EQ(bar.busy, 0);
        ASSERT_NE(bar.rect(), nullptr) << "once laid out the bar has its place";
        // The picture came from the host and serves the second pass too, so the screen gives it up
        // before it is destroyed.
        screen.background = nullptr;
        screen.remove(&bar);
    }
}

TEST_F(MenuTest, AFocusBarKeepsItsLabelAtTheLaidOutDistance) {
    korv3::FocusBar bar(&engine);
    bar.move_to(100, 50);
    auto* label = new qtwod::Text("NAME", 130, 55);
    bar.labels.push_back(label);
    // after_bind measures the label against the bar, so both must have their places by now: 130 -
    // 100 = 30 and 55 - 50 = 5. Later moves add these offsets, giving 200 + 30 = 230 and 80 + 5 =
    // 85.
    bar.after_bind();
    EXPECT_EQ(bar.label_offset[0], 30);
    EXPECT_EQ(bar.label_offset[1], 5);
    bar.move_to(200, 80);
    EXPECT_EQ(label->x_, 230);
    EXPECT_EQ(label->y_, 85);
    korv3::FocusBar bare(&engine);
    bare.after_bind();
    bare.move_to(10, 10);
    EXPECT_EQ(bare.x_, 10) << "a bar without a label just moves";
}

// Tests the scrolling image alone, without engine or screen, over a picture exactly as large as
// the 640 by 480 window. The host is declared first, so it outlives the image that uses its
// picture.
class ScrollTest : public ::testing::Test {
protected:
    ScrollTest() {
        qimg::Image* picture = host.add_picture("bg", 640, 480);
        qtwod::set_current_host(&host);
        scroll.use_picture(picture);
        host.calls.clear();
    }
    ~ScrollTest() override { qtwod::set_current_host(nullptr); }
    // Returns the host calls of one draw. The record is emptied first because a tick may have
    // drawn already.
    std::vector<std::string> drawn() {
        host.calls.clear();
        scroll.draw(0.0f);
        return host.calls;
    }

    qtwod_test::TextHost host;
    korv3::ScrollImage scroll;
};

TEST_F(ScrollTest, OneStepCutsTheWindowIntoFourPieces) {
    EXPECT_EQ(drawn(), std::vector<std::string>{"draw bg 0 0 0 0,0,640,480"})
        << "the window fits the picture";
    host.calls.clear();
    scroll.tick(1.0f / 30.0f);
    EXPECT_EQ(scroll.offset_x, 1);
    // right and bottom are the window's far edges in picture coordinates, offset plus window size:
    // 1 + 640 and 1 + 480. Being past the picture, they call for the wrapped pieces.
    EXPECT_EQ(scroll.right, 641);
    EXPECT_EQ(scroll.bottom, 481);
    // The tick draws the image: main, right, bottom and corner, the wrapped
    // ones from the left and top edges of the picture; together they cover
    // the screen once.
    const std::vector<std::string> pieces{"draw bg 0 0 0 1,1,640,480", "draw bg 639 0 0 0,1,1,480",
                                          "draw bg 0 479 0 1,0,640,1", "draw bg 639 479 0 0,0,1,1"};
    EXPECT_EQ(host.calls, pieces);
    // The change marks are clear after the tick's own draw, yet the next draw must still issue all
    // four pieces.
    for (int i = 0; i < korv3::ScrollImage::kPieces; ++i) EXPECT_EQ(scroll.piece_changed[i], 0) << i;
    // Drawn again without a step (the other screen buffer), nothing is lost.
    EXPECT_EQ(drawn(), pieces);
}

TEST_F(ScrollTest, StepsAreWholeThirtiethsWithTheFractionCarried) {
    // A sixtieth is half a step: nothing moves and no piece is marked. The half is kept, so the
    // second sixtieth completes one step on both axes.
    scroll.tick(1.0f / 60.0f);
    EXPECT_EQ(scroll.offset_x, 0);
    for (int i = 0; i < korv3::ScrollImage::kPieces; ++i) EXPECT_EQ(scroll.piece_changed[i], 0) << i;
    scroll.tick(1.0f / 60.0f);
    EXPECT_EQ(scroll.offset_x, 1);
    EXPECT_EQ(scroll.offset_y, 1);
}

TEST_F(ScrollTest, TheOffsetWrapsAtThePicturesWidth) {
    // Without vertical steps the bottom and corner pieces drop out, leaving main and right.
    scroll.step_y = 0;
    scroll.offset_x = 638;
    scroll.tick(1.0f / 30.0f);
    EXPECT_EQ(scroll.offset_x, 639);
    // At offset 639 a single column of the picture is left for the main piece, and the right piece
    // fills the other 639 from x 1.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"draw bg 0 0 0 639,0,640,480", "draw bg 1 0 0 0,0,639,480"}))
        << "past the edge the right piece shows the picture's left side";
    // The step to 640 becomes offset 0, and right returns to 640, so one piece covers the window
    // again.
    scroll.tick(1.0f / 30.0f);
    EXPECT_EQ(scroll.offset_x, 0);
    EXPECT_EQ(scroll.right, 640);
    EXPECT_EQ(drawn(), std::vector<std::string>{"draw bg 0 0 0 0,0,640,480"});
}

TEST_F(ScrollTest, AStillBackgroundIsThePictureItself) {
    scroll.scrolling = 0;
    // A full second would be thirty steps if it scrolled. The offset stays 0, and the draw asks
    // for the whole picture, not for a cut rectangle.
    scroll.tick(1.0f);
    EXPECT_EQ(scroll.offset_x, 0);
    EXPECT_EQ(drawn(), std::vector<std::string>{"draw bg 0 0 0 whole"});
}

}  // namespace
