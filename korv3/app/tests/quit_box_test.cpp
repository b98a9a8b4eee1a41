// The quit box of a multiplayer mission through the facade's slot: it comes
// up hidden, Escape brings it up, with the fixes on Y and N answer only the
// box and get their bindings back when it goes; with the fixes off the toggle
// only opens it and the joystick's first button is set aside meanwhile.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qin/tests/fakes.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/quit_box.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "platform/clock.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// Calls that reach unported get the answer 0, and their names are kept in reports in the order
// they came.
class RecordingEngine : public korv3::GameEngine {
public:
    explicit RecordingEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        reports.emplace_back(name);
        return 0;
    }
    std::vector<std::string> reports;
};

// The three numbers differ from each other and from 0. The lookups below give 0 for a key or
// button that has no command, so a test can tell a binding set aside from one given back.
constexpr std::int32_t kYCommand = 5;
constexpr std::int32_t kNCommand = 6;
constexpr std::int32_t kButtonCommand = 7;

class QuitBoxTest : public ::testing::Test {
protected:
    // The hosts and the device are installed before qin::init. The menu routines are registered
    // last, once the input and its commands stand.
    QuitBoxTest() : engine(record_with(clock)) {
        qtwod::set_current_host(&host);
        qin::set_input_device(&device);
        qin::set_current_host(&qhost);
        EXPECT_EQ(qin::init(1), 0);
        qin::command_map_create(167, "DefaultCmdMap");
        // Y goes in the command's first key place and N in the second, so one box covers both
        // places: the tests look Y up with command_of_key and N with command_of_key2.
        qin::command_define(kYCommand, "yes", korv3::QuitBox::kKeyY, 0, 0, 0);
        qin::command_define(kNCommand, "no", 0, korv3::QuitBox::kKeyN, 0, 0);
        qin::command_define(kButtonCommand, "fire", 0, 0, 1, 0);
        korv3::register_menu_routines(engine);
    }
    // The menus go first, while the host and the input are still installed. The base map is
    // deleted before the input state is overwritten, since the assignment would lose the pointer.
    // The fixes switch is global, so it goes back to 1 after a test that cleared it.
    ~QuitBoxTest() override {
        engine.release_menus();
        qin::command_map_release();
        delete qin::input_state().base_map;
        qin::shutdown();
        qin::set_input_device(nullptr);
        qin::set_current_host(nullptr);
        qin::input_state() = qin::InputState{};
        korv3::switches().fixes = 1;
        qtwod::set_current_host(nullptr);
    }
    // Writes the key's state straight into the input state, as held or as up. A held key is not a
    // new press; press() makes that one.
    static void key(std::int32_t code, bool down) {
        qin::input_state().keys[static_cast<std::size_t>(code)].state = down ? qin::kHeld : 0;
    }
    // The reading in which the key went down.
    static void press(std::int32_t code) {
        qin::input_state().keys[static_cast<std::size_t>(code)].state = qin::kWentDown;
    }
    // Calls a menu object's method by address and offset, as the mission does, with a single
    // argument of 0. A call that finds no taker fails the test.
    std::uint32_t call(std::uint32_t address, std::uint32_t offset) {
        const qgame::UnportedArg args[] = {qgame::arg(0u)};
        std::uint32_t out = 0;
        EXPECT_TRUE(engine.call_menu_object(address, offset, qgame::UnportedArgs{args, args + 1}, out));
        return out;
    }
    // Asks the engine afresh on each use, so after a replacement it gives the new box. It is null
    // when there is no box, which is why the tests assert on it before using it.
    korv3::QuitBox* box() { return dynamic_cast<korv3::QuitBox*>(engine.quit_box()); }

    // Members are made in the order they are declared: the clock has to stand before the engine,
    // whose record is built from it.
    FakeClock clock;
    qtwod_test::TextHost host;
    qin_test::ScriptedInput device;
    qin_test::FakeHost qhost;
    RecordingEngine engine;
};

TEST_F(QuitBoxTest, WithTheFixesYAndNAnswerTheBoxAndGetTheirBindingsBack) {
    korv3::switches().fixes = 1;
    const std::uint32_t address = engine.open_quit_box("dlgMessage.qrd", "MESSAGEBOX");
    ASSERT_NE(box(), nullptr);
    EXPECT_EQ(engine.quit_box_address(), address);
    EXPECT_FALSE(box()->shown());

    int left_games = 0;
    engine.net_game_remove = [&] { ++left_games; };
    (void)engine.set_multiplayer(true);
    // Counting starts again after network play is turned on, so the 2 expected below holds only
    // the calls made while the box is answered.
    left_games = 0;
    engine.toggle_quit_box(address);
    EXPECT_FALSE(box()->shown()) << "without Escape down the toggle does nothing";
    press(korv3::QuitBox::kKeyEscape);
    // The capture starts before the toggle with the wrong address, so a box opened by that call
    // would also show up in the text.
    testing::internal::CaptureStdout();
    engine.toggle_quit_box(address + 4);
    EXPECT_FALSE(box()->shown()) << "another address is not the box's";
    engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown());
    EXPECT_EQ(qin::command_of_key(korv3::QuitBox::kKeyY), 0);
    EXPECT_EQ(qin::command_of_key2(korv3::QuitBox::kKeyN), 0);
    EXPECT_EQ(qin::command_button(kButtonCommand), 1) << "the fixes leave the joystick alone";

    key(korv3::QuitBox::kKeyEscape, false);
    key(korv3::QuitBox::kKeyY, true);
    // One update through the slot reads Y, sets the answer, hides the box and gives the bindings
    // back.
    call(address, korv3::kCallUpdate);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: quit box up\nkv3: quit box down\n");
    // 1 is yes and 2 is cancel; handle_keys gives 0 when nothing was answered.
    EXPECT_EQ(box()->result, 1);
    EXPECT_FALSE(box()->shown());
    EXPECT_EQ(qin::command_of_key(korv3::QuitBox::kKeyY), kYCommand);
    EXPECT_EQ(qin::command_of_key2(korv3::QuitBox::kKeyN), kNCommand);
    EXPECT_EQ(left_games, 2) << "the box leaves the network game, and so does turning network play off";
    EXPECT_FALSE(engine.multiplayer()) << "and turns network play off";
    EXPECT_TRUE(engine.net_marks.single_player);

    // Hidden, Y answers nothing; N cancels a shown box.
    key(korv3::QuitBox::kKeyY, true);
    EXPECT_EQ(box()->handle_keys(), 0);
    key(korv3::QuitBox::kKeyY, false);
    press(korv3::QuitBox::kKeyEscape);
    engine.toggle_quit_box(address);
    key(korv3::QuitBox::kKeyN, true);
    EXPECT_EQ(box()->handle_keys(), 2);
    EXPECT_FALSE(box()->shown());
}

// The mission asks for the toggle on every frame Escape is down: a press held
// over several frames opens the box once and leaves it up; the next press
// closes it.
TEST_F(QuitBoxTest, WithTheFixesAHeldEscapeTogglesTheBoxOnce) {
    korv3::switches().fixes = 1;
    const std::uint32_t address = engine.open_quit_box("dlgMessage.qrd", "MESSAGEBOX");
    ASSERT_NE(box(), nullptr);
    testing::internal::CaptureStdout();
    press(korv3::QuitBox::kKeyEscape);
    engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown());
    key(korv3::QuitBox::kKeyEscape, true);
    // Five is odd: if every call flipped the box, the shown box would end up hidden and the next
    // check would fail.
    for (int frame = 0; frame < 5; ++frame) engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown()) << "held, not pressed again";
    key(korv3::QuitBox::kKeyEscape, false);
    engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown());
    press(korv3::QuitBox::kKeyEscape);
    engine.toggle_quit_box(address);
    EXPECT_FALSE(box()->shown()) << "pressed again: closed";
    // One line up and one down rule out an extra opening or closing between the checks.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: quit box up\nkv3: quit box down\n");
}

TEST_F(QuitBoxTest, WithoutTheFixesTheToggleOnlyOpensAndTheButtonsClose) {
    korv3::switches().fixes = 0;
    const std::uint32_t address = engine.open_quit_box("dlgMessage.qrd", "MESSAGEBOX");
    ASSERT_NE(box(), nullptr);
    // No key is down here: without the fixes the toggle opens the box whatever Escape's state.
    engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown());
    // Button 1 has no command while the box is up; the last check finds the fire command on it
    // again.
    EXPECT_EQ(qin::command_of_button(1), 0);
    EXPECT_EQ(qin::command_of_key(korv3::QuitBox::kKeyY), kYCommand) << "Y keeps its command";
    engine.toggle_quit_box(address);
    EXPECT_TRUE(box()->shown()) << "a second toggle does not close it";
    key(korv3::QuitBox::kKeyN, true);
    EXPECT_EQ(box()->handle_keys(), 0);
    // With the fixes off N is not read, so the cancel comes through the button's own handler, with
    // the same result of 2.
    box()->on_cancel();
    EXPECT_FALSE(box()->shown());
    EXPECT_EQ(box()->result, 2);
    EXPECT_EQ(qin::command_of_button(1), kButtonCommand);
}

TEST_F(QuitBoxTest, ANewBoxReplacesTheOldOneAndAHiddenBoxClosesSilently) {
    const std::uint32_t first = engine.open_quit_box("dlgMessage.qrd", "MESSAGEBOX");
    const std::uint32_t second = engine.open_quit_box("dlgMessage.qrd", "MESSAGEBOX");
    // The new box gets an address of its own, well clear of the old one, so the two cannot be
    // taken for each other.
    EXPECT_GE(second, first + 75400);
    EXPECT_EQ(engine.quit_box_address(), second);
    EXPECT_FALSE(box()->shown());
    testing::internal::CaptureStdout();
    box()->close();
    // Closing a shown box prints a line; a hidden one has nothing to undo and prints none.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Deleting through the slot also clears the engine's own record of the box.
    call(second, korv3::kCallDelete);
    EXPECT_EQ(engine.quit_box(), nullptr);
}

}  // namespace
