/*
 * Checks how commands, their keys and buttons, their handlers and their display names fit together
 * in the current command map. Bindings go in through the setters or as raw 32-bit words and come
 * out through the lookups in both directions, command to key and key to command. Presses travel
 * from a scripted device reading through a poll to the key or button states, and from there to the
 * handler, which records its call. The input state, the map stack, the host and the fixes switch
 * are shared globals, so the fixture starts the module before a test makes its map. Names are
 * built along with a map, so texts and switches have to be set before that.
 */
#include "draxel/qin/command_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qin/tests/fakes.h"

namespace {

using qin_test::down;
using qin_test::QinTest;
using qin_test::ScriptedInput;
using qin_test::up;

// A recorded handler call. The two last handler arguments are dropped because no test looks at
// them.
struct Call {
    std::int32_t command;
    std::int64_t a;
};
// Global because a handler is a plain function without a context pointer; SetUp empties it so that
// calls do not carry over between tests.
std::vector<Call> g_calls;
std::int64_t record_command(std::int32_t command, std::int64_t a, std::int64_t, std::int64_t) {
    g_calls.push_back({command, a});
    return command;
}

// Returns the text that a name function leaves in the buffer. The buffer is filled beforehand, so
// "unchanged" means that the function wrote nothing, which differs from an empty name. A size
// passed here must not exceed 64.
std::string name_of(bool (*fn)(std::int32_t, char*, std::size_t), std::int32_t v, std::size_t size = 64) {
    char buffer[64];
    std::strcpy(buffer, "unchanged");
    fn(v, buffer, size);
    return buffer;
}

class CommandMapTest : public QinTest {
protected:
    void SetUp() override {
        QinTest::SetUp();
        g_calls.clear();
        start();
    }

    // The base map of 167 commands over the host's "DefaultCmdMap" bytes.
    qin::CmdMap& make_map() {
        qin::command_map_create(167, "DefaultCmdMap");
        return *qin::command_map_current();
    }

    // Queues one device reading and polls it at once with dispatch on, so pressed keys run their
    // handlers before this returns. An empty list is a reading too: it ages a state of 1 to 2.
    void keys(std::vector<platform::InputEvent> events) {
        device.keys.push_back({0, std::move(events)});
        qin::keyboard_poll(true);
    }
};

TEST_F(CommandMapTest, TheWordsAreTheSettingsBytesClearedOfWhatTheyHeld) {
    host.has_setting = true;
    host.setting.assign(167 * 4 + 8, 0xAB);
    qin::CmdMap& map = make_map();
    EXPECT_EQ(host.setting_name, "DefaultCmdMap");
    // The map works directly in the setting's memory instead of copying it, which is why a later
    // binding needs no separate store step.
    EXPECT_EQ(map.words, host.setting.data());
    for (std::size_t i = 0; i < 167 * 4; ++i) ASSERT_EQ(host.setting[i], 0) << i;
    EXPECT_EQ(host.setting[167 * 4], 0xAB);  // bytes past the map are not its
    for (std::int32_t c = 1; c < 167; ++c) ASSERT_EQ(qin::command_key(c), 0);

    // A binding is a change of the setting.
    qin::set_command_key(0x10, 5);
    std::uint32_t word = 0;
    std::memcpy(&word, host.setting.data() + 5 * 4, 4);
    EXPECT_EQ(word, 0x10u);

    // No name: "CmdMap".
    qin::command_map_fill(map, 167, nullptr);
    EXPECT_EQ(host.setting_name, "CmdMap");
}

TEST_F(CommandMapTest, ASettingShorterThanTheMapIsLeftAlone) {
    host.has_setting = true;
    host.setting = {1, 2, 3, 4};  // a 4-byte "DefaultCmdMap" from an edited settings file
    qin::CmdMap& map = make_map();
    // 167 commands need 668 bytes. Using the 4-byte setting in place would write past its end, so
    // the map has to bring its own words.
    EXPECT_NE(map.words, host.setting.data());
    // Command 166 is the last one, so its word lies furthest beyond the four bytes of the setting.
    qin::command_define(166, "Last", 0x10, 0x11, 3, 2);
    qin::set_command_key(0x12, 1);
    EXPECT_EQ(qin::command_key(166), 0x10);
    EXPECT_EQ(qin::command_of_key(0x12), 1);
    EXPECT_EQ(host.setting, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // Without a host the map keeps its own words too.
    qin::set_current_host(nullptr);
    qin::command_map_create(167, "DefaultCmdMap");
    qin::set_command_key(0x10, 166);
    EXPECT_EQ(qin::command_of_key(0x10), 166);
}

TEST_F(CommandMapTest, SettingAKeyTakesItFromItsOwner) {
    make_map();
    qin::set_command_key(0x10, 3);
    // The answer is the command's word without the field being set. Command 5 had no other
    // binding, hence 0.
    EXPECT_EQ(qin::set_command_key(0x10, 5), 0u);
    EXPECT_EQ(qin::command_key(3), 0);
    EXPECT_EQ(qin::command_key(5), 0x10);
    EXPECT_EQ(qin::command_of_key(0x10), 5);

    // Its own key again: word and table unchanged.
    qin::set_command_key2(0x11, 5);
    const std::uint32_t before = qin::command_word(*qin::command_map_current(), 5);
    // Only the second key remains once the first-key field is masked out: 0x11 moved up to bit 11.
    EXPECT_EQ(qin::set_command_key(0x10, 5), 0x11u << 11);
    EXPECT_EQ(qin::command_word(*qin::command_map_current(), 5), before);
    EXPECT_EQ(qin::command_of_key(0x10), 5);

    // A key given to command 0 is taken from its owner and bound to nothing.
    qin::set_command_key(0x10, 0);
    EXPECT_EQ(qin::command_key(5), 0);
    EXPECT_EQ(qin::command_of_key(0x10), 0);
    // With the first key gone, the second one is reported as the command's first usable key.
    EXPECT_EQ(qin::command_first_key(5), 0x11);

    // A new key frees the old one.
    qin::set_command_key(0x20, 5);
    qin::set_command_key(0x21, 5);
    EXPECT_EQ(qin::command_of_key(0x20), 0);
    EXPECT_EQ(qin::command_of_key(0x21), 5);

    // Shift+F12 is a key of its own.
    qin::set_command_key(1112, 154);
    EXPECT_EQ(qin::command_of_key(1112), 154);
    EXPECT_EQ(qin::command_of_key(88), 0);
}

TEST_F(CommandMapTest, ValuesTheFieldsCannotHoldAreTakenAsZero) {
    // One value passed through a setter and read back through the matching getter, with the fixes
    // switch on or off.
    struct Row {
        const char* what;
        bool fixes;
        std::uint32_t (*set)(std::int32_t, std::int32_t);
        std::int32_t value;
        std::int32_t (*get)(std::int32_t);
        std::int32_t expected;
    };
    // The rows sit on both sides of the limits: keys end at 2013, mouse buttons at 3, joystick
    // buttons at 15 without the fixes switch and at 128 with it. A value past the limit becomes 0;
    // it is not cut to the field's width, or button 20 would read back as 4.
    const Row rows[] = {
        {"key 2013", true, qin::set_command_key, 2013, qin::command_key, 2013},
        {"key 2014", true, qin::set_command_key, 2014, qin::command_key, 0},
        {"second key -1", true, qin::set_command_key2, -1, qin::command_key2, 0},
        {"mouse 3", true, qin::set_command_mouse_button, 3, qin::command_mouse_button, 3},
        {"mouse 4", true, qin::set_command_mouse_button, 4, qin::command_mouse_button, 0},
        {"button 15", false, qin::set_command_button, 15, qin::command_button, 15},
        {"button 16 without fixes", false, qin::set_command_button, 16, qin::command_button, 0},
        {"button 20 without fixes", false, qin::set_command_button, 20, qin::command_button, 0},
        {"button 20", true, qin::set_command_button, 20, qin::command_button, 20},
        {"button 128", true, qin::set_command_button, 128, qin::command_button, 128},
        {"button 129", true, qin::set_command_button, 129, qin::command_button, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The switch is set before the map is made and before the setter runs, because the range
        // of joystick buttons depends on it.
        korv3::switches().fixes = r.fixes ? 1 : 0;
        make_map();
        r.set(r.value, 7);
        EXPECT_EQ(r.get(7), r.expected);
    }
}

TEST_F(CommandMapTest, HighJoystickButtonsUseTheTopBitsAndTheirOwnTable) {
    qin::CmdMap& map = make_map();
    qin::set_command_button(20, 9);
    const std::uint32_t word = qin::command_word(map, 9);
    // 20 is 1 * 16 + 4, so the low four bits (4) go to bits 22-25 and the rest (1) to bits 28-31.
    EXPECT_EQ((word >> 22) & 0xF, 4u);
    EXPECT_EQ(word >> 28, 1u);
    EXPECT_EQ(map.button_table_high[4], 9);
    EXPECT_EQ(qin::command_of_button(20), 9);
    // Both buttons share the low part 4. The separate high table keeps a press of button 4 from
    // finding the command of button 20.
    EXPECT_EQ(qin::command_of_button(4), 0);
    // Without the fixes switch the top bits are not read.
    korv3::switches().fixes = 0;
    EXPECT_EQ(qin::command_button(9), 4);
}

TEST_F(CommandMapTest, SettersAnswerTheOtherBindings) {
    make_map();
    qin::command_define(12, nullptr, 0x24, 0x25, 7, 1);
    const std::uint32_t all = qin::command_word(*qin::command_map_current(), 12);
    // The word's layout: first key in bits 0-10, second key in bits 11-21, joystick button in bits
    // 22-25, mouse button in bits 26-27.
    EXPECT_EQ(all, 0x24u | (0x25u << 11) | (7u << 22) | (1u << 26));
    EXPECT_EQ(qin::set_command_key(0x24, 12), all & ~0x7FFu);
    // The old mouse button 1 is masked out as well, so the answer holds neither the old nor the
    // new value of the field being set.
    EXPECT_EQ(qin::set_command_mouse_button(2, 12), all & ~(3u << 26));
    // Command 0 owns nothing: this only takes mouse button 2 away from command 12 and has no other
    // bindings to answer.
    EXPECT_EQ(qin::set_command_mouse_button(2, 0), 0u);
    EXPECT_EQ(qin::command_mouse_button(12), 0);
    EXPECT_EQ(qin::command_of_mouse_button(2), 0);
    // Defining with zeros clears.
    qin::command_define(12, "", 0, 0, 0, 0);
    EXPECT_EQ(qin::command_word(*qin::command_map_current(), 12), 0u);
}

TEST_F(CommandMapTest, TheHigherCommandOwnsASharedKeyAndTheFirstKeyWinsOverTheSecond) {
    qin::CmdMap& map = make_map();
    // Two words carrying one key (as a settings file may hold them).
    qin::set_command_word(map, 4, 0x10);
    // Writing raw words skips the step that takes a key from its owner, so two commands can hold
    // it at once. The key lookup is rebuilt from the words by the refresh below.
    qin::set_command_word(map, 9, 0x10);
    qin::command_map_refresh();
    EXPECT_EQ(qin::command_of_key(0x10), 9);

    // A key that is A's first key and B's second key calls A's handler.
    qin::command_map_clear(true);
    qin::set_command_key(0x1E, 20);
    // First and second keys are looked up separately, so giving 0x1E to command 30 as second key
    // does not take it from command 20.
    qin::set_command_key2(0x1E, 30);
    EXPECT_EQ(qin::command_bind(20, record_command), 1);
    // The bind answers 1 although the key already has a handler; the first handler stays, and the
    // press below makes a single call.
    EXPECT_EQ(qin::command_bind(30, record_command), 1);
    keys({down(0x1E)});
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].command, 20);
    // For a key press the first argument is the address of that key's state, so a handler can read
    // the key it was called for.
    EXPECT_EQ(g_calls[0].a, reinterpret_cast<std::int64_t>(&qin::input_state().keys[0x1E]));
    EXPECT_EQ(qin::command_of_any_key(0x1E), 20);
    EXPECT_EQ(qin::command_of_key2(0x1E), 30);
}

TEST_F(CommandMapTest, WordsWithKeysBeyondTheTablesReadAsNoKey) {
    qin::CmdMap& map = make_map();
    qin::set_command_word(map, 6, 0xFFFFFFFFu);  // every field full: keys 2047, button 255
    qin::command_map_refresh();
    EXPECT_EQ(qin::command_key(6), 0);
    EXPECT_EQ(qin::command_key2(6), 0);
    EXPECT_EQ(qin::command_button(6), 0);
    // Two bits hold 0 to 3 and all of those are valid, so this field has no out-of-range value to
    // reject.
    EXPECT_EQ(qin::command_mouse_button(6), 3);
    EXPECT_EQ(qin::command_state(6), 0u);
}

TEST_F(CommandMapTest, BindingWithoutKeysKeepsTheHandlerOnlyWithTheFixesSwitch) {
    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes);
        korv3::switches().fixes = fixes ? 1 : 0;
        make_map();
        qin::set_command_mouse_button(1, 40);
        // 0 says that no key took the handler, since command 40 has only a mouse button. Whether
        // the handler was kept is seen by firing the command.
        EXPECT_EQ(qin::command_bind(40, record_command), 0);
        EXPECT_EQ(qin::command_fire(40), fixes);
    }
    EXPECT_FALSE(qin::command_fire(0));
}

TEST_F(CommandMapTest, CommandStatesOrTheirKeysAndButtons) {
    make_map();
    qin::command_define(61, nullptr, 0x39, 0, 1, 1);
    EXPECT_EQ(qin::command_state(61), 0u);
    keys({down(0x39)});
    EXPECT_EQ(qin::command_state(61), 1u);
    // An empty reading turns the key from 1 (just down) into 2 (held).
    keys({});
    device.mice.push_back({0, {0, 0, 0, {0x80, 0, 0, 0}}});
    qin::mouse_poll(false);
    // The states are combined bit by bit: 2 from the key and 1 from the mouse button give 3. Here
    // it does not mean a key pressed twice in one reading.
    EXPECT_EQ(qin::command_state(61), 3u);  // held key, mouse button just down
    ScriptedInput::JoyReading j;
    // Device buttons count from 0 and command buttons from 1, so index 0 is the button 1 bound
    // above.
    j.state.buttons[0] = 0x80;
    device.joys.push_back(j);
    qin::controller_poll(false);
    keys({up(0x39)});
    // The key gives 2 | 4 for held and released, and the mouse and joystick buttons still give 1,
    // as neither was read again.
    EXPECT_EQ(qin::command_state(61), 1u | 2u | 4u);
    EXPECT_EQ(qin::command_state(500), 0u);  // outside the map

    qin::command_map_current()->enabled = 0;
    EXPECT_EQ(qin::command_state(61), 0u);
}

TEST_F(CommandMapTest, ButtonPressesDispatchEvenWhileTheMapIsDisabled) {
    qin::CmdMap& map = make_map();
    qin::command_define(23, nullptr, 0x26, 0, 0, 2);
    qin::command_define(7, nullptr, 0x35, 0, 8, 0);
    qin::command_define(88, nullptr, 0x50, 0, 16, 0);
    qin::command_bind(23, record_command);
    qin::command_bind(7, record_command);
    qin::command_bind(88, record_command);
    // Disabling the map makes command_state answer 0 but does not stop handlers.
    map.enabled = 0;

    device.mice.push_back({0, {0, 0, 0, {0, 0x80, 0, 0}}});
    device.mice.push_back({0, {0, 0, 0, {0, 0x80, 0, 0}}});
    qin::mouse_poll(true);
    qin::mouse_poll(true);  // held: no second call
    ScriptedInput::JoyReading j;
    j.state.buttons[7] = 0x80;
    // Index 15 is button 16, one beyond the four-bit field, so this press has to be found through
    // the high part of the button number.
    j.state.buttons[15] = 0x80;
    device.joys.push_back(j);
    ASSERT_NE(qin::controller_poll(true), nullptr);
    // Button 16 has a command: the device is asked to report it as a button.
    EXPECT_EQ(device.gamepad_flags, 1u << 16);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].command, 23);
    EXPECT_EQ(g_calls[1].command, 7);
    EXPECT_EQ(g_calls[2].command, 88);
    // Button presses have no key state to point to, so the first argument is 0.
    EXPECT_EQ(g_calls[0].a, 0);

    // Without dispatch, or without a current map, nothing is called.
    g_calls.clear();
    // The empty reading lets the button up; without it the next one would count as held and would
    // prove nothing about dispatch being off.
    device.mice.push_back({0, {}});
    device.mice.push_back({0, {0, 0, 0, {0, 0x80, 0, 0}}});
    qin::mouse_poll(true);
    qin::mouse_poll(false);
    qin::command_map_pop();
    ASSERT_EQ(qin::command_map_current(), nullptr);
    // The right button is still freshly down from the last poll, so only the missing map keeps
    // this from calling a handler.
    qin::dispatch_mouse_buttons();
    qin::dispatch_joystick_buttons();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(qin::command_state(23), 0u);
}

TEST_F(CommandMapTest, PushingACopyAndPoppingRestoresThePreviousMapWithItsHandlers) {
    qin::CmdMap& base = make_map();
    qin::command_define(110, "MASC", 0x2F, 0, 0, 0);
    qin::command_bind(110, record_command);

    qin::command_map_push(nullptr);
    qin::CmdMap* copy = qin::command_map_current();
    ASSERT_NE(copy, &base);
    EXPECT_EQ(copy->owned_copy, 1);
    // Separate words are what keep a rebinding in the copy from reaching the base map.
    EXPECT_NE(copy->words, base.words);
    EXPECT_EQ(copy->names[110], "MASC");
    copy->enabled = 0;
    // The copy's keys call the same handlers; its bindings are its own.
    keys({down(0x2F)});
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(qin::command_state(110), 0u);
    qin::set_command_key(0x30, 110);
    qin::command_map_pop();

    EXPECT_EQ(qin::command_map_current(), &base);
    EXPECT_EQ(qin::command_key(110), 0x2F);
    // The key went down in an earlier reading, so it has to go up first to count as a new press.
    // The down comes last, and the state ends at 1.
    keys({up(0x2F), down(0x2F)});
    EXPECT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(qin::command_state(110), 1u);

    // A given map is pushed as it is and not freed by its pop.
    qin::CmdMap own;
    qin::command_map_fill(own, 10, "Own");
    own.enabled = 1;
    qin::command_map_push(&own);
    EXPECT_EQ(qin::command_map_current(), &own);
    // Lookups see only the map on top; command 110's key comes back with the pop.
    EXPECT_EQ(qin::command_of_key(0x2F), 0);
    qin::command_map_pop();
    EXPECT_EQ(qin::command_of_key(0x2F), 110);
}

TEST_F(CommandMapTest, ReleasePopsTheCopiesFreesTheBaseAndForgetsTheNames) {
    make_map();
    qin::command_map_push(nullptr);
    qin::command_map_push(nullptr);
    qin::command_map_release();
    EXPECT_EQ(qin::command_map_current(), nullptr);
    EXPECT_EQ(qin::input_state().base_map, nullptr);
    EXPECT_EQ(name_of(qin::key_name, 0x10), "unchanged");
    EXPECT_EQ(name_of(qin::mouse_button_name, 1), "unchanged");
    // Nothing is left to run on a key.
    EXPECT_EQ(qin::input_state().keys[0x10].handler, nullptr);
}

TEST_F(CommandMapTest, DisplayNamesWithTheBuiltInTexts) {
    make_map();
    // 0x616 is 0x400 (Shift) + 0x200 (Ctrl) + scan code 0x16. The prefixes have a fixed order,
    // Ctrl, Alt, Shift, whatever the order of their bits.
    EXPECT_EQ(name_of(qin::key_name, 0x616), "Ctrl-Shift-U");
    EXPECT_EQ(name_of(qin::key_name, 0x710), "Ctrl-Alt-Shift-Q");
    EXPECT_EQ(name_of(qin::key_name, 0xC9), "PAGE UP");
    // 0x1DE is Alt (0x100) plus 222, one past the last scan code, 221. No prefix is written either
    // when the key itself has no name.
    EXPECT_EQ(name_of(qin::key_name, 0x1DE), "unchanged");  // scan code 222
    EXPECT_EQ(name_of(qin::key_name, 0x00), "unchanged");   // no row
    EXPECT_EQ(name_of(qin::key_name, 0x616, 6), "Ctrl-");   // cut with its terminator
    EXPECT_EQ(name_of(qin::joystick_button_name, 10), "Button 10");
    EXPECT_EQ(name_of(qin::joystick_button_name, 128), "Button 128");
    EXPECT_EQ(name_of(qin::joystick_button_name, 0), "unchanged");
    EXPECT_EQ(name_of(qin::mouse_button_name, 1), "Left");
    EXPECT_EQ(name_of(qin::mouse_button_name, 2), "Right");
    EXPECT_EQ(name_of(qin::mouse_button_name, 3), "Middle");
    EXPECT_EQ(name_of(qin::mouse_button_name, 0), "unchanged");

    // A gamepad's D-pad and triggers have names of their own.
    device.gamepad = true;
    const char* pad[] = {"D-pad Up",   "D-pad Right",  "D-pad Down",
                         "D-pad Left", "Left Trigger", "Right Trigger"};
    for (std::int32_t n = 11; n <= 16; ++n) EXPECT_EQ(name_of(qin::joystick_button_name, n), pad[n - 11]);
    korv3::switches().fixes = 0;
    EXPECT_EQ(name_of(qin::joystick_button_name, 11), "Button 11");

    // Without the fixes switch only buttons 1 to 10 get names.
    make_map();
    EXPECT_EQ(name_of(qin::joystick_button_name, 10), "Button 10");
    // The marks left by the map made with the switch on are cleared, so that the next map has to
    // name the buttons by the rule without fixes.
    qin::input_state().button_named.fill(0);
    make_map();
    EXPECT_EQ(name_of(qin::joystick_button_name, 11), "unchanged");

    // Command names keep 79 characters.
    korv3::switches().fixes = 1;
    const std::string longer(100, 'n');
    qin::command_define(3, longer.c_str(), 0, 0, 0, 0);
    char buffer[128];
    qin::command_name(3, buffer, sizeof buffer);
    // The buffer has room for all 100 characters, so the cut comes from the stored name and not
    // from the copy.
    EXPECT_EQ(std::string(buffer), std::string(79, 'n'));
}

TEST_F(CommandMapTest, DisplayNamesComeFromTheTextTableByKey) {
    qloc::TextTable table;
    table.ids = {{"MSG_KEY_CTRL", 10}, {"MSG_KEY_Q", 11},     {"MSG_KEY_PRIOR", 12},
                 {"MSG_JBTN_3", 13},   {"MSG_MBTN_LEFT", 14}, {"MSG_KEY_W", 15}};
    table.texts = {{10, "Strg+"}, {11, "Kju"}, {12, "Bild auf"}, {13, "Knopf drei"}, {14, "Links"}};
    // The table goes in before the map is made, because the display names are looked up at that
    // point.
    qloc::install_table(&table);
    make_map();
    EXPECT_EQ(name_of(qin::key_name, 0x210), "Strg+Kju");
    EXPECT_EQ(name_of(qin::key_name, 0xC9), "Bild auf");
    // W's message key has an id but the id has no text, which gives an empty name. E below has no
    // id at all and keeps its default.
    EXPECT_EQ(name_of(qin::key_name, 0x11), "");  // an id without a text
    EXPECT_EQ(name_of(qin::key_name, 0x12), "E");
    EXPECT_EQ(name_of(qin::joystick_button_name, 3), "Knopf drei");
    EXPECT_EQ(name_of(qin::mouse_button_name, 1), "Links");
    // The search uses the names now displayed, so the table's word for Q finds scan code 16
    // (0x10).
    EXPECT_EQ(qin::key_code_by_name("Kju"), 16);
    EXPECT_EQ(qin::lookup_text("MSG_NOT_THERE", "fallback"), "fallback");
}

}  // namespace
