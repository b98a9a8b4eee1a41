/*
 * Feeds scripted device readings to the qin keyboard code and checks what comes out: state words,
 * the pressed list, handler calls, characters, key names and failure reports. The usual path is to
 * queue an entry on the fake device, poll, then look at the state. States carry over from one
 * reading to the next, so the order of readings inside a test matters, and keyboard_flush is
 * called where a scenario must begin from nothing. Two plain callbacks log into globals that the
 * fixture empties before a test.
 */
#include "draxel/qin/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/tests/fakes.h"

namespace {

using qin_test::down;
using qin_test::g_reports;
using qin_test::QinTest;
using qin_test::up;

// Scan codes. A key code is the scan code plus 0x100 for Alt, 0x200 for Ctrl and 0x400 for Shift,
// so Ctrl+Q is 0x200 + 16 = 0x210.
constexpr std::uint32_t kQ = 16;
constexpr std::uint32_t kCtrlKey = 29;
constexpr std::uint32_t kShiftKey = 42;
constexpr std::uint32_t kAltKey = 56;
constexpr std::uint32_t kF4 = 62;

// Global because the handler is a plain function without a context argument to carry a log in.
std::vector<std::int32_t> g_handled;
std::int64_t record_key(std::int32_t code, std::int64_t, std::int64_t, std::int64_t) {
    g_handled.push_back(code);
    return 0;
}

struct Typed {
    std::int32_t character;
    std::int32_t code;
    std::uint64_t context;
};
std::vector<Typed> g_typed;
void record_char(std::int32_t character, std::int32_t code, std::uint64_t context) {
    g_typed.push_back({character, code, context});
}

class KeyboardTest : public QinTest {
protected:
    // The logs outlive a fixture object, so they are emptied here; otherwise the size checks would
    // count calls from an earlier test.
    void SetUp() override {
        QinTest::SetUp();
        g_handled.clear();
        g_typed.clear();
        start();
    }

    // One reading of the given events.
    void reading(std::vector<platform::InputEvent> events, bool dispatch = true, std::int32_t result = 0) {
        // One queued entry is what one poll reads, so a call here moves the key states on by
        // exactly one step. An empty event list still ages them, as 1 to 2 for a held key.
        device.keys.push_back({result, std::move(events)});
        qin::keyboard_poll(dispatch);
    }
};

// The state word is a set of bits: 1 went down in this reading, 2 held from before, 4 went up. The
// bits add up, so a key held earlier and now released reads 2 + 4 = 6, and one tapped within a
// single reading reads 1 + 4 = 5.
TEST_F(KeyboardTest, StateWordsAcrossReadings) {
    struct Row {
        const char* what;
        // Runs parallel to states: reading i must leave the key at states[i], so both lists need
        // the same length.
        std::vector<std::vector<platform::InputEvent>> readings;
        std::vector<std::uint32_t> states;
    };
    // In the third row the second down sets the held bit beside the pressed one, and an empty
    // reading then leaves 3 as it is instead of ageing it to 2.
    const Row rows[] = {
        {"held over three readings, then released", {{down(kQ)}, {}, {}, {up(kQ)}, {}}, {1, 2, 2, 6, 0}},
        {"down and up in one reading", {{down(kQ), up(kQ)}, {}}, {5, 0}},
        {"down twice in one reading", {{down(kQ), down(kQ)}, {}}, {3, 3}},
        {"up without a down", {{up(kQ)}, {}}, {4, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without the flush a row would inherit the key from the one before: the third row leaves
        // it at 3, while the fourth expects a plain 4.
        qin::keyboard_flush();
        for (std::size_t i = 0; i < r.readings.size(); ++i) {
            reading(r.readings[i]);
            EXPECT_EQ(qin::key_state(static_cast<std::int32_t>(kQ)), r.states[i]) << "reading " << i;
        }
    }
}

TEST_F(KeyboardTest, ModifiersMakeKeysOfTheirOwn) {
    reading({down(kCtrlKey), down(kQ)});
    EXPECT_EQ(qin::key_state(29), 1u);
    EXPECT_EQ(qin::key_state(0x210), 1u);
    EXPECT_EQ(qin::key_state(16), 0u);
    // Ctrl went down first and also reads 1, yet the combined key is the one returned.
    EXPECT_EQ(qin::first_key_pressed(), 0x210u);
    // The event keeps the modifier it was typed with, so it ages as Ctrl+Q.
    reading({});
    EXPECT_EQ(qin::key_state(0x210), 2u);
    EXPECT_EQ(qin::first_key_pressed(), 0u);

    // Q already down when Ctrl comes: bare Q reads as released.
    qin::keyboard_flush();
    reading({down(kQ)});
    reading({down(kCtrlKey), down(kQ)});
    // Reads 4 and not 6: the held bit is gone, unlike after a real release of a held key.
    EXPECT_EQ(qin::key_state(16), 4u);
    EXPECT_EQ(qin::key_state(0x210), 1u);

    // Ctrl, Alt and Shift on the highest scan code still fit; beyond the table is skipped.
    qin::keyboard_flush();
    // All three modifiers add 0x700 = 1792, so scan code 221 becomes 2013. The modifiers
    // themselves are listed under their bare codes, even when another one is already down.
    reading({down(kCtrlKey), down(kAltKey), down(kShiftKey), down(221), down(222), down(5000)});
    EXPECT_EQ(qin::key_state(2013), 1u);
    EXPECT_EQ(qin::input_state().pressed, (std::vector<std::int32_t>{29, 56, 42, 2013}));
}

TEST_F(KeyboardTest, PressedKeysCallTheirHandlersOnlyWhenDispatching) {
    ASSERT_EQ(qin::key_bind_handler(0x10, record_key), 0);
    EXPECT_EQ(qin::key_bind_handler(0x10, record_key), -1);  // the first one stays
    reading({down(kQ)}, false);
    EXPECT_TRUE(g_handled.empty());
    // Q is still down from the reading that did not dispatch, so it is released first to make a
    // new press. The release in the same reading adds no second call.
    reading({up(kQ), down(kQ)});
    EXPECT_EQ(g_handled, std::vector<std::int32_t>{0x10});
    reading({up(kQ)});
    EXPECT_EQ(g_handled.size(), 1u);
    qin::keyboard_clear_handlers();
    reading({down(kQ)});
    EXPECT_EQ(g_handled.size(), 1u);
}

TEST_F(KeyboardTest, ACharacterCallbackSwallowsTypedKeysWithTheFixesSwitch) {
    host.chars[kQ] = 'q';
    qin::key_bind_handler(0x10, record_key);
    qin::set_char_callback(record_char, 77);
    reading({down(kQ)});
    ASSERT_EQ(g_typed.size(), 1u);
    EXPECT_EQ(g_typed[0].character, 'q');
    EXPECT_EQ(g_typed[0].code, 0x10);
    EXPECT_EQ(g_typed[0].context, 77u);
    // The key was handed to the callback and leaves no state. The same holds for its release
    // below, which would otherwise read 4, as an up without a down does.
    EXPECT_EQ(qin::key_state(0x10), 0u);
    reading({up(kQ)});
    EXPECT_EQ(qin::key_state(0x10), 0u);
    EXPECT_TRUE(g_handled.empty());

    // Without the fixes switch the states change, yet no handler runs.
    korv3::switches().fixes = 0;
    reading({down(kQ)});
    EXPECT_EQ(qin::key_state(0x10), 1u);
    EXPECT_EQ(g_typed.size(), 2u);
    EXPECT_TRUE(g_handled.empty());
    reading({up(kQ)});
    EXPECT_EQ(qin::key_state(0x10), 6u);

    // The callback taken away, the keys dispatch again.
    qin::set_char_callback(nullptr, 0);
    // The release above came first, so this is a fresh press and calls the handler that has been
    // bound since the start of the test.
    reading({down(kQ)});
    EXPECT_EQ(g_handled, std::vector<std::int32_t>{0x10});
}

// Alt+F4 is 0x100 + 62 = 318. Its handler runs although dispatching is off and a character
// callback is set, with the fixes switch on or off.
TEST_F(KeyboardTest, AltF4ReachesItsHandlerOncePerPressEvenWhileTyping) {
    for (const bool fixes : {true, false}) {
        SCOPED_TRACE(fixes);
        korv3::switches().fixes = fixes ? 1 : 0;
        g_handled.clear();
        // The previous pass ends with Alt and F4 down; the flush lets the second pass start
        // without them.
        qin::keyboard_flush();
        qin::keyboard_clear_handlers();
        qin::key_bind_handler(318, record_key);
        qin::set_char_callback(record_char, 0);
        reading({down(kAltKey), down(kF4)}, false);
        EXPECT_EQ(g_handled, std::vector<std::int32_t>{318});
        reading({});  // held
        reading({});
        EXPECT_EQ(g_handled.size(), 1u);
        // Alt is not sent again: it still counts as down from the earlier reading, so the new F4
        // press is 318 once more.
        reading({up(kF4), down(kF4)}, false);
        EXPECT_EQ(g_handled.size(), 2u);
        EXPECT_EQ(qin::input_state().pressed, std::vector<std::int32_t>{});
        qin::set_char_callback(nullptr, 0);
    }
}

TEST_F(KeyboardTest, KeyCharacters) {
    host.chars[11] = '0';
    struct Row {
        std::int32_t code;
        bool num_lock;
        std::int32_t expected;
    };
    // With num lock off, the keypad keys give the same values as the separate navigation keys: 71
    // and 199 both give 1, 83 and 211 both give 127. For 0x10B the Alt part is dropped, leaving
    // scan code 11 and its '0'.
    const Row rows[] = {
        {199, false, 1},     {203, false, 2},  {205, false, 6},  {207, false, 4},   {211, false, 127},
        {0x10B, false, '0'},  // only the scan code counts
        {75, true, '4'},     {75, false, 2},   {71, true, '7'},  {71, false, 1},    {77, false, 6},
        {79, true, '1'},     {79, false, 4},   {82, true, '0'},  {82, false, 0},    {83, true, '.'},
        {83, false, 127},    {72, false, 0},   {55, false, '*'}, {74, true, '-'},   {78, false, '+'},
        {181, false, '/'},   {156, false, 13}, {16, false, 0},   {0x4B, true, '4'},
    };
    for (const Row& r : rows) {
        host.num_lock = r.num_lock;
        EXPECT_EQ(qin::key_char(r.code), r.expected) << r.code << (r.num_lock ? " num lock" : "");
    }
}

// The lookup is case-sensitive and returns -1 for an unknown, null or empty name, so a caller has
// to test for -1 before using the result as a code.
TEST_F(KeyboardTest, KeyCodesByTheirExactDisplayName) {
    EXPECT_EQ(qin::key_code_by_name("F1"), -1);  // no names before they are built
    qin::build_key_names();
    EXPECT_EQ(qin::key_code_by_name("F1"), 59);
    EXPECT_EQ(qin::key_code_by_name("f1"), -1);
    EXPECT_EQ(qin::key_code_by_name("PAGE UP"), 201);
    EXPECT_EQ(qin::key_code_by_name(nullptr), -1);
    EXPECT_EQ(qin::key_code_by_name(""), -1);
}

TEST_F(KeyboardTest, ReadKeyGivesTheNextKeyThatWentDown) {
    // All five events sit in one entry, and read_key(false) consumes them one per call, returning
    // 0 for an event that is no key press. With true it goes on until a key goes down.
    device.keys.push_back({0, {down(kShiftKey), down(30), up(30), up(kShiftKey), down(kQ)}});
    EXPECT_EQ(qin::read_key(false), 0);  // Shift alone
    EXPECT_EQ(qin::key_state(42), 1u);
    EXPECT_EQ(qin::read_key(false), 0x41E);
    EXPECT_EQ(qin::key_state(0x41E), 1u);
    EXPECT_EQ(qin::key_state(30), 0u);   // the bare key is not touched
    EXPECT_EQ(qin::read_key(false), 0);  // its release
    EXPECT_EQ(qin::key_state(0x41E), 6u);
    EXPECT_EQ(qin::read_key(true), 0x10);  // waits past Shift's release
    EXPECT_EQ(qin::key_state(0x41E), 0u);
    EXPECT_EQ(qin::read_key(false), 0);
}

TEST_F(KeyboardTest, DeviceFailuresAreReportedWithTheirLines) {
    // A lost keyboard is acquired again and what was read still counts.
    device.calls.clear();
    reading({down(kQ)}, true, platform::kInputLost);
    EXPECT_EQ(device.calls, std::vector<std::string>{"acquire 0"});
    EXPECT_EQ(qin::key_state(0x10), 1u);
    EXPECT_TRUE(g_reports.empty());

    // The line does double duty: it is the expected line in the report and also selects which call
    // the loop makes.
    struct Row {
        const char* what;
        std::int32_t result;
        std::int32_t line;
        const char* message;
    };
    const Row rows[] = {
        {"poll overflow", platform::kInputBufferOverflow, 339, "Unknown Error"},
        {"poll not acquired", platform::kInputNotAcquired, 339, "DIERR_NOTACQUIRED"},
        {"flush", platform::kInputNotAcquired, 173, "DIERR_NOTACQUIRED"},
        {"read one key", static_cast<std::int32_t>(0x80070057u), 733, "DIERR_INVALIDPARAM"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_reports.clear();
        // The failing result comes with a key press, which lets the check after the loop show that
        // the press was not applied.
        device.keys.push_back({r.result, {down(30)}});
        if (r.line == 339) qin::keyboard_poll(true);
        if (r.line == 173) qin::keyboard_flush();
        if (r.line == 733) {
            EXPECT_EQ(qin::read_key(false), 0);
        }
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].kind, 2048u);
        EXPECT_EQ(g_reports[0].source, "qInput\\qin_kbd");
        EXPECT_EQ(g_reports[0].line, r.line);
        EXPECT_EQ(g_reports[0].message, r.message);
        // Drops whatever the failing call left queued, so the next row meets its own result first.
        device.keys.clear();
    }
    // A failed poll stops before the events change any state.
    EXPECT_EQ(qin::key_state(30), 0u);
}

TEST_F(KeyboardTest, OpeningFailuresAreReportedWithTheirLines) {
    // The fixture has already started qin; it is shut down so that init opens the keyboard again
    // and meets the failure.
    qin::shutdown();
    g_reports.clear();
    device.can_create[platform::kKeyboard] = false;
    EXPECT_EQ(qin::init(1), 0);
    EXPECT_EQ(qin::input_state().keyboard_flags, 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].line, 50);
    EXPECT_EQ(g_reports[0].message, "DIERR_GENERIC");

    qin::shutdown();
    g_reports.clear();
    // Creation has to succeed again for init to get as far as acquiring, which reports a different
    // line.
    device.can_create[platform::kKeyboard] = true;
    device.acquire_result[platform::kKeyboard] = platform::kInputNotAcquired;
    EXPECT_EQ(qin::init(1), 0);
    EXPECT_EQ(qin::input_state().keyboard_flags, 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].line, 83);
    EXPECT_EQ(g_reports[0].message, "DIERR_NOTACQUIRED");
}

TEST_F(KeyboardTest, ResetKeysEmptiesTheBufferAndTheStates) {
    device.keys.push_back({0, {down(kQ)}});
    qin::keyboard_poll(false);
    device.keys.push_back({0, {down(30)}});  // pending, not yet read
    qin::reset_keys();
    EXPECT_TRUE(device.keys.empty());
    EXPECT_EQ(qin::key_state(0x10), 0u);
    EXPECT_TRUE(qin::input_state().pressed.empty());
    // An empty reading shows that nothing comes back: a Q still remembered as down would now read
    // 2, and a pending press of 30 would read 1.
    reading({});
    EXPECT_EQ(qin::key_state(30), 0u);
    EXPECT_EQ(qin::key_state(0x10), 0u);
}

}  // namespace
