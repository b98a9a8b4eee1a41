// The controls screen and its two popups on a synthetic "dlgOptions.qrd": the
// built-in commands with invented names, the question boxes answered by the
// test, key files in a scratch write folder, and the application's stack run
// until its queue is empty.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/input_state.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/controls_screen.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/message_pump.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::ControlsList;
using korv3::ControlsScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;

// Commands of the first group (movement) with their default bindings.
constexpr std::int32_t kThrottleUp = 24;  // key A Up (0xC8), control axis Throttle
constexpr std::int32_t kTurnLeft = 2;     // key A Left (0xCB), key B Down (0xD2), control axis LR
constexpr std::int32_t kTurnRight = 3;    // key A Right (0xCD), key B PgUp (0xC9)
constexpr std::int32_t kFire = 61;        // mouse button 1

// Turns readable layout text into the binary node form by parsing it to a tree and writing that
// tree out. A failure at either step gives an empty string. The tree belongs to this function and
// is freed once its bytes are copied.
std::string qrd_of(const std::string& text) {
    std::string copy = text;
    // fmemopen takes a writable buffer, hence the copy, which has to outlive the open file.
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

// Builds one layout entry per name, such as "ACCEPT" (POSITION (10 10)). They may all share one
// position because the tests click the widgets directly and not through screen coordinates.
std::string buttons(std::initializer_list<const char*> names) {
    std::string out;
    for (const char* name : names) out += std::string("\"") + name + "\" (POSITION (10 10)) ";
    return out;
}

// Ends the main loop once the queue is empty and `frames` more have passed.
class DrainPump : public platform::MessagePump {
public:
    DrainPump(qgame::App& a, int frames) : app(a), left(frames) {}
    // The countdown runs only while the queue is empty, since && skips it otherwise. With left at
    // 0 the first empty check ends the loop; with 2 the checks give false, false, true.
    bool peek() override { return app.pending_commands() == 0 && left-- <= 0; }
    bool poll() override { return false; }
    bool wait(std::int32_t) override { return false; }
    void quit() override {}
    bool raise_priority() override { return true; }
    qgame::App& app;
    int left;
};

// Lies at the bottom of the state stack. When it is the current state again, a test knows that the
// popup above it has been popped.
class Probe : public qgame::State {
public:
    void resume(std::int32_t value) override { resumed.push_back(value); }
    bool frame() override { return false; }
    std::vector<std::int32_t> resumed;
};

class ControlsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        // The mount list is shared by the process, so it is kept here, emptied for the test and
        // put back in teardown.
        saved_mounts_ = korv3::mount_list();
        korv3::set_mount_list({});
        // Key files written by the screen land in the temporary folder, where the tests look for
        // them under keys.
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        fs::create_directories(dir.path() / "keys");
        entries.put("dlgOptions.qrd",
                    qrd_of("(CTL_CFG_DIALOG (BUTTONS (" +
                           buttons({"ACCEPT", "CANCEL", "CMD_RESET_TO_MOUSE_BTN", "CMD_RESET_TO_JSTICK_BTN",
                                    "CMD_COMMAND_BTN", "CMD_KEYA_BTN", "CMD_KEYB_BTN", "CMD_JOY_BTN", "CMD_MOUSE_BTN",
                                    "CMD_SET_BTN", "CMD_NEXT_CMD_BTN", "CMD_PREV_CMD_BTN", "CMD_EXPORT_BTN",
                                    "CMD_IMPORT_BTN", "CMD_ASSIGN_AXIS_BTN"}) +
                           ")) ASSIGN_AXIS_POPUP (BUTTONS (" +
                           buttons({"MB_OK", "MB_CANCEL", "CMD_AXIS_CYCLE_BTN", "AXIS_VALUE", "INVERT_CHECKBOX"}) +
                           ")) LOAD_SAVE_POPUP (BUTTONS (" + buttons({"MB_OK", "MB_CANCEL", "EDITBAR", "FILELIST"}) +
                           ")))"));
        // Gives each built-in command a name and a description that reveal its index: command 2
        // becomes N2 and D2. The description's id is the name's id plus 256, so for command 7 the
        // name is text 2215 and the description 2471.
        for (const qin::DefaultCommand& row : qin::default_commands()) {
            table_.texts[static_cast<std::int32_t>(row.text)] = std::string("N") + std::to_string(row.index);
            table_.texts[static_cast<std::int32_t>(row.text) + 256] = std::string("D") + std::to_string(row.index);
            table_.texts[row.group_text] = "G" + std::to_string(row.group_text);
        }
        for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
                 {4014, "Controls"},
                 {4032, "preset"},
                 {3880, "%1 is %2's; give it to %3?"},
                 {3882, "button %1 is %2's; give it to %3?"},
                 {4023, "%1 steers %2; give it to %3?"},
                 {4021, "Save the changes?"},
                 {3932, "Joystick %1"},
                 {3933, "Mouse %1"}}) {
            table_.texts[id] = text;
        }
        // The table is installed by address, so a test can still change table_ before it makes the
        // screen, as the hidden-command test does.
        qloc::install_table(&table_);
        qin::set_axis_bindings(&axes);
        qin::command_map_create(167, nullptr);
        ASSERT_EQ(qin::command_map_defaults(), 1);
        qin::set_binding_settings({[](const char*) { return qin::SettingBytes{}; }, [] { return true; }});
        std::snprintf(korv3::options_block().active_controls, sizeof korv3::options_block().active_controls,
                      "keys\\default.qrd");
        // This pause counter outlives a screen. Left above zero by an earlier test, it would
        // swallow the first mouse-column clicks of the next one.
        korv3::controls_mouse_pause() = 0;
        // Records each question as flags/title: text and replies at once with answer, so no test
        // waits for input. A reply of 1 confirms; the tests use 2 to refuse.
        engine.message_box_override = [this](std::int32_t flags, std::int32_t title, std::int32_t) {
            boxes.push_back(std::to_string(flags) + "/" + std::to_string(title) + ": " + engine.last_override_text);
            return static_cast<std::uint32_t>(answer);
        };
        korv3::register_menu_routines(engine);
        qgame::App::set_instance(&app);
        app.set_active(true);
        // A popup needs a state beneath it to return to, so the base goes on the stack before any
        // screen is made.
        app.apply_state_command({qgame::StateCommand::kPush, &base, 0}, nullptr);
    }
    // The globals reset here point at members of this fixture and would dangle after it. The menus
    // are released first, while the axes, texts and host they were made with are still installed.
    void TearDown() override {
        screen = nullptr;
        engine.release_menus();
        qgame::App::set_instance(nullptr);
        qin::set_binding_settings({});
        qin::set_axis_bindings(nullptr);
        qloc::install_table(nullptr);
        korv3::set_mount_list(saved_mounts_);
        qtwod::set_current_host(nullptr);
    }
    // The screen as its routine makes it, held by the facade.
    ControlsScreen& make() {
        const qgame::UnportedArg args[] = {qgame::arg(0x5000u)};
        const std::uint32_t at = engine.run_menu_routine(0x42a590, qgame::UnportedArgs{args, args + 1});
        screen = dynamic_cast<ControlsScreen*>(engine.menu_screen(at));
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // A key code no command has.
    static std::int32_t free_key(std::int32_t after) {
        for (std::int32_t code = after + 1; code < 0x100; ++code)
            if (qin::command_of_key(code) == 0 && qin::command_of_key2(code) == 0) return code;
        return 0;
    }
    // The row of a command in the shown group; -1 when it is not shown.
    std::int32_t row_of(std::int32_t command) const {
        const ControlsList& names = screen->columns[0];
        for (std::int32_t r = 0; r < names.row_count_(); ++r)
            if (names.command_of(r) == command) return r;
        return -1;
    }
    std::string cell(std::int32_t column, std::int32_t command) const {
        const std::int32_t r = row_of(command);
        return r >= 0 ? screen->columns[column].entries[static_cast<std::size_t>(r)] : "<none>";
    }
    // Clicks only queue their state changes, and the main loop applies them. Check
    // app.current_state() after draining, or it still gives the state from before the click.
    void drain(int frames = 0) {
        DrainPump pump(app, frames);
        app.main_loop(pump);
    }

    kv3test::TempDir dir;
    // Must stay declared before engine, which is built from a record that uses this clock; members
    // are initialised in the order of declaration.
    FakeClock clock;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    QuietEngine engine{record_with(clock)};
    qloc::TextTable table_;
    qin::AxisBindings axes;
    qgame::App app;
    Probe base;
    ControlsScreen* screen = nullptr;
    std::vector<std::string> boxes;
    std::int32_t answer = 1;
    korv3::Mounts saved_mounts_;
};

TEST_F(ControlsScreenTest, TheGroupShowsEachNamedCommandWithItsFourBindings) {
    // The fields are axis code, slope, intercept and dead zone. The index is the control axis: 0
    // is Throttle, 1 Twist and 3 LR.
    axes.axes[0] = {3, 1.0f, 0.0f, 0.0f};   // Throttle on the joystick's Z
    axes.axes[3] = {9, 1.0f, 0.0f, 0.0f};   // LR on the mouse's X
    table_.texts[2215] = "";                // command 7 has no name: hidden
    ControlsScreen& s = make();
    EXPECT_EQ(s.group.count(), qin::command_group_count());
    EXPECT_EQ(s.selected_row(), 0);
    EXPECT_EQ(row_of(7), -1);
    EXPECT_EQ(cell(0, kTurnLeft), "N2");
    EXPECT_EQ(cell(3, kThrottleUp), "Joystick Z") << "a joystick axis stands in the joystick column";
    EXPECT_EQ(cell(4, kTurnLeft), "Mouse X") << "a mouse axis stands in the mouse column";
    EXPECT_EQ(s.description.text, std::string("D") + std::to_string(s.selected_command()));
    // The blank at the end is where the star goes once there are unsaved changes: "default "
    // becomes "default *".
    EXPECT_STREQ(s.file_line.text, "Controls: default ");
}

// The binding table: a key taken from this command's other column moves
// silently; another command's key asks and, confirmed, leaves it.
TEST_F(ControlsScreenTest, BindingAKeyMovesOrAsksAsTheTableSays) {
    // Turn left and turn right get keys no other command has: L1, L2 and R1, R2.
    const std::int32_t l1 = free_key(1), l2 = free_key(l1), r1 = free_key(l2), r2 = free_key(r1),
                       spare = free_key(r2);
    ASSERT_NE(spare, 0);
    struct Case {
        const char* name;
        bool key_b;
        std::int32_t code;
        std::int32_t answer;
        bool asked;
        bool bound;
        // Afterwards: turn left's A and B, turn right's A and B.
        std::int32_t left_a, left_b, right_a, right_b;
    };
    // In the first case turn left holds l1 and l2, and l2 is pressed for column A: A becomes l2, B
    // becomes 0 and l1 is dropped. In the third, r1 moves to turn left's A and turn right's A
    // becomes 0, while turn left's B keeps l2. A refusal leaves all four as they were.
    const Case cases[] = {
        {"own B to A, silently", false, l2, 1, false, true, l2, 0, r1, r2},
        {"own A to B, silently", true, l1, 1, false, true, 0, l1, r1, r2},
        {"another's A, confirmed", false, r1, 1, true, true, r1, l2, 0, r2},
        {"another's A, refused", false, r1, 2, true, false, l1, l2, r1, r2},
        {"another's B to A, confirmed", false, r2, 1, true, true, r2, l2, r1, 0},
        {"another's A to B, confirmed", true, r1, 1, true, true, l1, r1, 0, r2},
        {"another's B to B, confirmed", true, r2, 1, true, true, l1, r2, r1, 0},
        {"a free key", false, spare, 1, false, true, spare, l2, r1, r2},
        {"Escape binds nothing", false, 1, 1, false, true, l1, l2, r1, r2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case moves keys about, so the defaults and the four known keys are set again
        // before each one.
        ASSERT_EQ(qin::command_map_defaults(), 1);
        qin::set_command_key(l1, kTurnLeft);
        qin::set_command_key2(l2, kTurnLeft);
        qin::set_command_key(r1, kTurnRight);
        qin::set_command_key2(r2, kTurnRight);
        ControlsScreen& s = make();
        boxes.clear();
        answer = c.answer;
        const std::int32_t row = row_of(kTurnLeft);
        ASSERT_GE(row, 0);
        s.select_row(row);
        const bool bound = c.key_b ? s.bind_key_b(c.code, row) : s.bind_key_a(c.code, row);
        EXPECT_EQ(bound, c.bound);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test for flags 1 and title 3879.
            EXPECT_EQ(boxes[0].rfind("1/3879: ", 0), 0u) << boxes[0];
            EXPECT_NE(boxes[0].find(" is N3's; give it to N2?"), std::string::npos) << boxes[0];
        }
        EXPECT_EQ(qin::command_key(kTurnLeft), c.left_a);
        EXPECT_EQ(qin::command_key2(kTurnLeft), c.left_b);
        EXPECT_EQ(qin::command_key(kTurnRight), c.right_a);
        EXPECT_EQ(qin::command_key2(kTurnRight), c.right_b);
        // Escape, code 1, returns true like a successful binding but alters nothing, so it must
        // not mark the file as changed.
        const bool changed = c.bound && c.code != 1;
        EXPECT_EQ(s.changed, changed);
        EXPECT_EQ(std::string(s.file_line.text).ends_with("*"), changed);
        // Capture ends in every case, the refused one included; otherwise the next key pressed
        // would still be taken as a binding.
        EXPECT_EQ(s.capture, ControlsScreen::kIdle);
        EXPECT_EQ(s.selected_row(), row) << "the row stays selected";
    }
}

TEST_F(ControlsScreenTest, ARightClickOnTheJoystickCellClearsTheButtonAndTheAxis) {
    axes.axes[0] = {3, 1.0f, 0.0f, 0.0f};
    // Set to 1 beforehand so that the drop to 0 below can only come from the right click.
    axes.auto_axes = 1;
    (void)qin::set_command_button(5, kThrottleUp);
    ControlsScreen& s = make();
    s.select_row(row_of(kThrottleUp));
    s.columns[ControlsList::kJoystick].right_click();
    EXPECT_EQ(qin::command_button(kThrottleUp), 0);
    EXPECT_EQ(axes.axes[0].code, 0);
    EXPECT_EQ(axes.auto_axes, 0) << "the axes no longer follow the presets";
    EXPECT_TRUE(s.changed);
    EXPECT_EQ(cell(3, kThrottleUp), "");
}

TEST_F(ControlsScreenTest, AnAxisHeldByAnotherControlAxisIsGivenOnlyWhenConfirmed) {
    axes.axes[1] = {6, -1.0f, 0.0f, 0.0f};  // Twist on Rz
    // The refusal runs first because it leaves Twist on Rz for the second pass. In the other order
    // the axis would already belong to Throttle and no question about Twist could come up.
    for (const std::int32_t given : {2, 1}) {
        SCOPED_TRACE(given);
        ControlsScreen& s = make();
        s.select_row(row_of(kThrottleUp));
        s.open_axis_popup(0);
        EXPECT_EQ(s.axis_state.control_axis, 0) << "the command's control axis: Throttle";
        boxes.clear();
        answer = given;
        // Hands over axis code, slope and intercept directly, without going through the popup's
        // own widgets. The dead zone is not passed and ends up as 0.
        s.apply_axis(6, 0.5f, 0.25f);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("Joystick Rz steers Twist; give it to Throttle?"), std::string::npos) << boxes[0];
        if (given != 1) {
            EXPECT_EQ(axes.axes[1].code, 6);
            EXPECT_EQ(axes.axes[0].code, 0);
            EXPECT_FALSE(s.changed);
            continue;
        }
        EXPECT_EQ(axes.axes[1].code, 0);
        EXPECT_EQ(axes.axes[0].code, 6);
        EXPECT_FLOAT_EQ(axes.axes[0].slope, 0.5f);
        EXPECT_FLOAT_EQ(axes.axes[0].intercept, 0.25f);
        EXPECT_FLOAT_EQ(axes.axes[0].dead_zone, 0.0f);
        EXPECT_TRUE(s.changed);
        EXPECT_EQ(cell(3, kThrottleUp), "Joystick Rz");
    }
}

TEST_F(ControlsScreenTest, AfterAMouseButtonIsBoundTheMouseColumnRestsTenIdleFrames) {
    ControlsScreen& s = make();
    const std::int32_t row = row_of(kThrottleUp);
    s.select_row(row);
    ControlsList& mouse = s.columns[ControlsList::kMouse];
    mouse.click();
    ASSERT_EQ(s.capture, ControlsScreen::kMouse);
    // The left button is held: the fire command's, so the screen asks.
    qin::InputState& in = qin::input_state();
    // The button is set in both the current and the previous snapshot, which makes it a held
    // button for this one update.
    in.mouse_now.buttons[0] = 1;
    in.mouse_before.buttons[0] = 1;
    s.update_screen(1.0 / 30.0);
    // The input state is shared, so the button is let go by hand; otherwise the updates below and
    // later tests would still see it pressed.
    in.mouse_now.buttons[0] = 0;
    in.mouse_before.buttons[0] = 0;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(qin::command_mouse_button(kThrottleUp), 1);
    EXPECT_EQ(qin::command_mouse_button(kFire), 0);
    EXPECT_EQ(s.capture, ControlsScreen::kIdle);
    EXPECT_EQ(korv3::controls_mouse_pause(), 10);
    // Each update takes one from the pause of 10. The clicks in passes 0 to 9 therefore meet
    // values from 10 down to 1 and are ignored, and the click after the loop meets 0 and starts a
    // capture. The right click is tried as well because it would clear the button just bound.
    for (int frame = 0; frame < 10; ++frame) {
        mouse.click();
        mouse.right_click();
        EXPECT_EQ(s.capture, ControlsScreen::kIdle) << frame;
        EXPECT_EQ(qin::command_mouse_button(kThrottleUp), 1) << frame;
        s.update_screen(1.0 / 30.0);
    }
    mouse.click();
    EXPECT_EQ(s.capture, ControlsScreen::kMouse);
}

TEST_F(ControlsScreenTest, KeyFileNamesRefuseNineCharactersAndHoldNineteen) {
    ControlsScreen& s = make();
    ASSERT_NE(s.load_save_state.popup, nullptr);
    korv3::LoadSavePopupScreen::NameBar& bar = s.load_save_state.popup->name_bar;
    bar.editor.set_line("");
    // Feeds the characters in as if typed. The first nine are refused and take up no room, so of
    // the 26 letters the first 19, a to s, fill the bar.
    for (const char c : std::string(":|\\<>/?\"*abcdefghijklmnopqrstuvwxyz")) bar.editor.key(static_cast<unsigned char>(c));
    EXPECT_EQ(bar.text(), "abcdefghijklmnopqrs");
    // Either kind of slash ends the folder part, and a drive prefix goes even without a slash.
    // Only the final .qrd is cut, so the inner dot of other.set stays.
    const std::pair<const char*, const char*> names[] = {
        {"keys\\mine.qrd", "mine"}, {"C:\\games\\keys/other.set.qrd", "other.set"}, {"D:plain", "plain"}, {"", ""}};
    for (const auto& [path, base_name] : names) EXPECT_EQ(korv3::key_file_base_name(path), base_name) << path;
}

// A key bound on the screen, saved through the popup after ACCEPT's question,
// comes back when the key file is read again.
TEST_F(ControlsScreenTest, ABoundKeySurvivesSavingAndLoadingTheKeyFile) {
    ControlsScreen& s = make();
    const std::int32_t row = row_of(kTurnLeft);
    s.select_row(row);
    s.columns[ControlsList::kKeyA].click();
    ASSERT_EQ(s.capture, ControlsScreen::kKeyA);
    const std::int32_t mine = free_key(1);
    // The key is bound by a direct call in place of a key press, while the column is waiting for
    // one.
    ASSERT_TRUE(s.bind_key_a(mine, row));
    EXPECT_STREQ(s.file_line.text, "Controls: default *");

    // ACCEPT with unsaved changes asks, and the answer opens the save popup.
    boxes.clear();
    answer = 1;
    s.accept.click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "1/4020: Save the changes?");
    drain();
    ASSERT_EQ(app.current_state(), &s.load_save_state);
    korv3::LoadSavePopupScreen& popup = *s.load_save_state.popup;
    // Mode 1 is saving; the load popup further down is opened with 0.
    EXPECT_EQ(popup.mode, 1);
    EXPECT_EQ(popup.name_bar.text(), "default") << "the current file's name is offered";
    popup.name_bar.editor.set_line("mine");
    popup.ok.click();
    drain();
    EXPECT_EQ(app.current_state(), &base) << "the popup has gone";
    ASSERT_TRUE(fs::exists(dir.path() / "keys" / "mine.qrd"));
    // Saving clears the change mark and makes the new file the current one, so the name line and
    // the stored option both have to follow.
    EXPECT_FALSE(s.changed);
    EXPECT_STREQ(s.file_line.text, "Controls: mine ");
    EXPECT_STREQ(korv3::options_block().active_controls, "keys\\mine.qrd");

    // Overwrites the bindings in memory first. Without this the key would still be there from the
    // earlier binding, and the read would prove nothing.
    ASSERT_EQ(qin::command_map_defaults(), 1);
    EXPECT_EQ(qin::command_key(kTurnLeft), 0xCB);
    s.use_key_file("mine", false);
    EXPECT_EQ(qin::command_key(kTurnLeft), mine);
    EXPECT_EQ(cell(1, kTurnLeft), s.columns[1].entries[static_cast<std::size_t>(row)]);

    // The load popup lists the key files by name.
    s.open_load_save(0);
    drain();
    ASSERT_EQ(app.current_state(), &s.load_save_state);
    std::vector<std::string> listed;
    // The entries are bare names without folder or extension, the same form the name bar takes.
    for (const auto& e : popup.files.entries) listed.push_back(e.text);
    EXPECT_EQ(listed, std::vector<std::string>{"mine"});
    popup.cancel.click();
    drain();
    EXPECT_EQ(app.current_state(), &base);
}

TEST_F(ControlsScreenTest, ThePresetsSetTheAxesAndWriteThePresetFile) {
    ControlsScreen& s = make();
    (void)qin::set_command_key(free_key(1), kTurnLeft);
    s.joystick_preset.click();
    EXPECT_EQ(axes.axes[0].code, 3);
    // The preset's throttle has a negative slope and a small dead zone, unlike the mouse preset
    // below, which leaves this axis unbound.
    EXPECT_FLOAT_EQ(axes.axes[0].slope, -0.5f);
    EXPECT_FLOAT_EQ(axes.axes[0].dead_zone, 0.05f);
    EXPECT_EQ(axes.axes[1].code, 6);
    EXPECT_EQ(axes.axes[3].code, 1);
    EXPECT_EQ(axes.auto_axes, 1);
    EXPECT_EQ(qin::command_key(kTurnLeft), 0xCB) << "the defaults come back";
    EXPECT_TRUE(fs::exists(dir.path() / "keys" / "preset.qrd"));
    EXPECT_STREQ(s.file_line.text, "Controls: preset ");
    s.mouse_preset.click();
    // Throttle and LR must lose the codes the joystick preset gave them. The mouse preset binds
    // only axes 1 and 2, to codes 9 and 10, so anything left on 0 or 3 would be a remnant.
    EXPECT_EQ(axes.axes[0].code, 0);
    EXPECT_EQ(axes.axes[1].code, 9);
    EXPECT_EQ(axes.axes[2].code, 10);
    EXPECT_EQ(axes.axes[3].code, 0);
}

}  // namespace

namespace {

// The callback below takes no argument and cannot reach the fixture, so the test moves the stick
// through this variable.
korv3::JoystickState g_stick;
const korv3::JoystickState* stick() {
    return &g_stick;
}

// A joystick axis moved by more than 1 while the joystick column waits opens
// the assign-axis popup on that axis; its OK centres the axis where it stands.
TEST_F(ControlsScreenTest, AMovedJoystickAxisOpensTheAxisPopupOnIt) {
    // Callbacks, the controller flag and the switches belong to the whole process. Their old
    // values are kept and written back at the end of the test.
    korv3::ControlsCallbacks saved = korv3::controls_callbacks();
    korv3::controls_callbacks().joystick_state = stick;
    g_stick = {};
    qin::InputState& in = qin::input_state();
    const std::int32_t opened = in.controller_opened;
    in.controller_opened = 1;
    axes.axes[0] = {0, 1.0f, 0.0f, 0.0f};
    const std::uint8_t fixes = korv3::switches().fixes;
    korv3::switches().fixes = 0;

    ControlsScreen& s = make();
    s.select_row(row_of(kThrottleUp));
    s.columns[ControlsList::kJoystick].click();
    ASSERT_EQ(s.capture, ControlsScreen::kJoystick);
    g_stick.axes[2] = 0.9f;  // Z: not yet past 1
    s.update_screen(1.0 / 30.0);
    EXPECT_EQ(s.capture, ControlsScreen::kJoystick);
    // This is only 0.2 away from where the stick began. What counts is the distance between the
    // values seen, from 0.9 down to -0.2, which is 1.1 and so past the limit of 1.
    g_stick.axes[2] = -0.2f;  // Z has now moved over 1.1
    s.update_screen(1.0 / 30.0);
    EXPECT_EQ(s.capture, ControlsScreen::kIdle);
    drain();
    ASSERT_EQ(app.current_state(), &s.axis_state);
    korv3::AxisPopupScreen& popup = *s.axis_state.popup;
    // Axis codes start at 1, because 0 means unbound, so the stick's index 2 is code 3.
    EXPECT_EQ(popup.selected_axis(), 3) << "Z is preselected";
    EXPECT_EQ(popup.control_axis, 0) << "for the command's control axis, Throttle";
    EXPECT_EQ(popup.invert.checked, 0);
    popup.update_screen(1.0 / 30.0);
    // The bar maps the stick's range of -1 to 1 onto 0 to 1: (-0.2 + 1) / 2 = 0.4.
    EXPECT_FLOAT_EQ(popup.value.value, 0.4f) << "(v + 1) / 2";
    popup.invert.click();
    EXPECT_EQ(popup.invert.checked, 1);
    popup.ok.click();
    drain();
    EXPECT_EQ(app.current_state(), &base);
    EXPECT_EQ(axes.axes[0].code, 3);
    EXPECT_FLOAT_EQ(axes.axes[0].slope, -1.0f);
    // With the slope at -1, -1 x -0.2 gives 0.2, and adding the intercept of -0.2 gives 0. The
    // stick's present position thus becomes the neutral one.
    EXPECT_FLOAT_EQ(axes.axes[0].intercept, -0.2f) << "-slope x the value now";
    EXPECT_TRUE(s.changed);

    // In the extended mode a joystick throttle runs from 0 to 1 around 0.5;
    // the popup opened by its button shows the control axis's own axis.
    korv3::switches().fixes = 1;
    ASSERT_EQ(s.assign_axis.enabled, 1);
    s.assign_axis.click();
    drain();
    ASSERT_EQ(app.current_state(), &s.axis_state);
    EXPECT_EQ(popup.selected_axis(), 3);
    EXPECT_EQ(popup.invert.checked, 1) << "the slope is below 0";
    popup.ok.click();
    drain();
    EXPECT_EQ(axes.axes[0].code, 3);
    EXPECT_FLOAT_EQ(axes.axes[0].slope, -0.5f);
    // Full travel now gives -0.5 x -1 + 0.5 = 1 at one end, 0.5 in the middle and 0 at the other
    // end. The stick still stands at -0.2, but its position no longer affects the intercept.
    EXPECT_FLOAT_EQ(axes.axes[0].intercept, 0.5f);

    korv3::switches().fixes = fixes;
    in.controller_opened = opened;
    korv3::controls_callbacks() = saved;
}

// CANCEL after changes reads the current key file again.
TEST_F(ControlsScreenTest, CancelAfterChangesReadsTheKeyFileAgain) {
    ControlsScreen& s = make();
    s.use_key_file("kept", true);
    // Read after the switch to the new key file, so this is the value that CANCEL has to bring
    // back.
    const std::int32_t before = qin::command_key(kTurnLeft);
    const std::int32_t row = row_of(kTurnLeft);
    s.select_row(row);
    ASSERT_TRUE(s.bind_key_a(free_key(1), row));
    // Makes sure the key really changed; if it had not, the comparison after CANCEL would pass
    // without anything being restored.
    ASSERT_NE(qin::command_key(kTurnLeft), before);
    s.cancel.click();
    EXPECT_EQ(qin::command_key(kTurnLeft), before);
    EXPECT_FALSE(s.changed);
    // CANCEL drops the edits but not the choice of file, so kept remains the active one.
    EXPECT_STREQ(korv3::options_block().active_controls, "keys\\kept.qrd");
}

}  // namespace
