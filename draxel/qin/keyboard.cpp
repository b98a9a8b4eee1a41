/*
 * Reads buffered keyboard events into one state per key code, runs the handlers bound to those
 * codes and turns presses into characters. keyboard_open has to succeed first: keyboard_flush,
 * keyboard_poll and read_key return at once while buffer_ready is 0. A reading ages the states
 * left by the one before, then applies the new events with the held modifiers folded into the
 * code, so Ctrl+C (46 + 0x200 = 558) has a record of its own. While a character callback is set,
 * typed characters go to it and handlers other than Alt+F4's do not run. The state is shared
 * through input_state().
 */
#include "draxel/qin/keyboard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draxel/qin/command_map.h"
#include "draxel/qin/host.h"
#include "draxel/switches/switches.h"

namespace qin {
namespace {

constexpr const char* kKeyboardSource = "qInput\\qin_kbd";
constexpr std::uint32_t kDown = 0x80;
// The readers write these three bits into an event's data, so event_code can rebuild the full key
// code after s.modifiers has moved on.
constexpr std::uint32_t kEventAlt = 0x40;
constexpr std::uint32_t kEventCtrl = 0x20;
constexpr std::uint32_t kEventShift = 0x10;
// F4's scan code 62 plus kAlt (256).
constexpr std::int32_t kAltF4 = 318;

// The text table's key of LMENU follows the same rule as every other row.
constexpr KeyNameRow kKeyNames[] = {
    {2, "1", "MSG_KEY_1"},
    {3, "2", "MSG_KEY_2"},
    {4, "3", "MSG_KEY_3"},
    {5, "4", "MSG_KEY_4"},
    {6, "5", "MSG_KEY_5"},
    {7, "6", "MSG_KEY_6"},
    {8, "7", "MSG_KEY_7"},
    {9, "8", "MSG_KEY_8"},
    {10, "9", "MSG_KEY_9"},
    {11, "0", "MSG_KEY_0"},
    {16, "Q", "MSG_KEY_Q"},
    {17, "W", "MSG_KEY_W"},
    {18, "E", "MSG_KEY_E"},
    {19, "R", "MSG_KEY_R"},
    {20, "T", "MSG_KEY_T"},
    {21, "Y", "MSG_KEY_Y"},
    {22, "U", "MSG_KEY_U"},
    {23, "I", "MSG_KEY_I"},
    {24, "O", "MSG_KEY_O"},
    {25, "P", "MSG_KEY_P"},
    {30, "A", "MSG_KEY_A"},
    {31, "S", "MSG_KEY_S"},
    {32, "D", "MSG_KEY_D"},
    {33, "F", "MSG_KEY_F"},
    {34, "G", "MSG_KEY_G"},
    {35, "H", "MSG_KEY_H"},
    {36, "J", "MSG_KEY_J"},
    {37, "K", "MSG_KEY_K"},
    {38, "L", "MSG_KEY_L"},
    {44, "Z", "MSG_KEY_Z"},
    {45, "X", "MSG_KEY_X"},
    {46, "C", "MSG_KEY_C"},
    {47, "V", "MSG_KEY_V"},
    {48, "B", "MSG_KEY_B"},
    {49, "N", "MSG_KEY_N"},
    {50, "M", "MSG_KEY_M"},
    {51, "COMMA", "MSG_KEY_COMMA"},
    {52, "PERIOD", "MSG_KEY_PERIOD"},
    {53, "SLASH", "MSG_KEY_SLASH"},
    {43, "BACKSLASH", "MSG_KEY_BACKSLASH"},
    {41, "GRAVE", "MSG_KEY_GRAVE"},
    {26, "LBRACKET", "MSG_KEY_LBRACKET"},
    {27, "RBRACKET", "MSG_KEY_RBRACKET"},
    {12, "MINUS", "MSG_KEY_MINUS"},
    {13, "EQUALS", "MSG_KEY_EQUALS"},
    {14, "BACK", "MSG_KEY_BACK"},
    {15, "TAB", "MSG_KEY_TAB"},
    {39, "SEMICOLON", "MSG_KEY_SEMICOLON"},
    {40, "APOSTROPHE", "MSG_KEY_APOSTROPHE"},
    {57, "SPACE", "MSG_KEY_SPACE"},
    {58, "CAPITAL", "MSG_KEY_CAPITAL"},
    {42, "LSHIFT", "MSG_KEY_LSHIFT"},
    {54, "RSHIFT", "MSG_KEY_RSHIFT"},
    {59, "F1", "MSG_KEY_F1"},
    {60, "F2", "MSG_KEY_F2"},
    {61, "F3", "MSG_KEY_F3"},
    {62, "F4", "MSG_KEY_F4"},
    {63, "F5", "MSG_KEY_F5"},
    {64, "F6", "MSG_KEY_F6"},
    {65, "F7", "MSG_KEY_F7"},
    {66, "F8", "MSG_KEY_F8"},
    {67, "F9", "MSG_KEY_F9"},
    {68, "F10", "MSG_KEY_F10"},
    {87, "F11", "MSG_KEY_F11"},
    {88, "F12", "MSG_KEY_F12"},
    {100, "F13", "MSG_KEY_F13"},
    {101, "F14", "MSG_KEY_F14"},
    {102, "F15", "MSG_KEY_F15"},
    {69, "NUMLOCK", "MSG_KEY_NUMLOCK"},
    {70, "SCROLL", "MSG_KEY_SCROLL"},
    {74, "SUBTRACT", "MSG_KEY_SUBTRACT"},
    {78, "ADD", "MSG_KEY_ADD"},
    {83, "DECIMAL", "MSG_KEY_DECIMAL"},
    {181, "DIVIDE", "MSG_KEY_DIVIDE"},
    {55, "MULTIPLY", "MSG_KEY_MULTIPLY"},
    {79, "NUMPAD1", "MSG_KEY_NUMPAD1"},
    {80, "NUMPAD2", "MSG_KEY_NUMPAD2"},
    {81, "NUMPAD3", "MSG_KEY_NUMPAD3"},
    {75, "NUMPAD4", "MSG_KEY_NUMPAD4"},
    {76, "NUMPAD5", "MSG_KEY_NUMPAD5"},
    {77, "NUMPAD6", "MSG_KEY_NUMPAD6"},
    {71, "NUMPAD7", "MSG_KEY_NUMPAD7"},
    {72, "NUMPAD8", "MSG_KEY_NUMPAD8"},
    {73, "NUMPAD9", "MSG_KEY_NUMPAD9"},
    {82, "NUMPAD0", "MSG_KEY_NUMPAD0"},
    {141, "NUMPADEQUALS", "MSG_KEY_NUMPADEQUALS"},
    {156, "NUMPADENTER", "MSG_KEY_NUMPADENTER"},
    {179, "NUMPADCOMMA", "MSG_KEY_NUMPADCOMMA"},
    {200, "UP", "MSG_KEY_UP"},
    {208, "DOWN", "MSG_KEY_DOWN"},
    {203, "LEFT", "MSG_KEY_LEFT"},
    {205, "RIGHT", "MSG_KEY_RIGHT"},
    {29, "LCONTROL", "MSG_KEY_LCONTROL"},
    {157, "RCONTROL", "MSG_KEY_RCONTROL"},
    {28, "RETURN", "MSG_KEY_RETURN"},
    {1, "ESCAPE", "MSG_KEY_ESCAPE"},
    {112, "KANA", "MSG_KEY_KANA"},
    {121, "CONVERT", "MSG_KEY_CONVERT"},
    {123, "NOCONVERT", "MSG_KEY_NOCONVERT"},
    {125, "YEN", "MSG_KEY_YEN"},
    {144, "CIRCUMFLEX", "MSG_KEY_CIRCUMFLEX"},
    {145, "AT", "MSG_KEY_AT"},
    {146, "COLON", "MSG_KEY_COLON"},
    {147, "UNDERLINE", "MSG_KEY_UNDERLINE"},
    {148, "KANJI", "MSG_KEY_KANJI"},
    {149, "STOP", "MSG_KEY_STOP"},
    {150, "AX", "MSG_KEY_AX"},
    {151, "UNLABELED", "MSG_KEY_UNLABELED"},
    {183, "SYSRQ", "MSG_KEY_SYSRQ"},
    {184, "RMENU", "MSG_KEY_RMENU"},
    {56, "LMENU", "MSG_KEY_LMENU"},
    {199, "HOME", "MSG_KEY_HOME"},
    {207, "END", "MSG_KEY_END"},
    {201, "PAGE UP", "MSG_KEY_PRIOR"},
    {209, "PAGE DOWN", "MSG_KEY_NEXT"},
    {210, "INSERT", "MSG_KEY_INSERT"},
    {211, "DELETE", "MSG_KEY_DELETE"},
    {219, "LWIN", "MSG_KEY_LWIN"},
    {220, "RWIN", "MSG_KEY_RWIN"},
    {221, "APPS", "MSG_KEY_APPS"},
};

// The modifier flag a scan code holds, or 0 for another key.
std::uint32_t modifier_of(std::uint32_t scan) {
    // Left and right keys share one flag, so either Ctrl (29 or 157) leads to the same codes for
    // the keys pressed with it.
    switch (scan) {
        case 29:
        case 157:
            return kCtrl;
        case 42:
        case 54:
            return kShift;
        case 56:
        case 184:
            return kAlt;
        default:
            return 0;
    }
}

// The event data bits of the held modifiers.
std::uint32_t event_bits(std::uint32_t modifiers) {
    std::uint32_t bits = 0;
    if ((modifiers & kAlt) != 0) bits |= kEventAlt;
    if ((modifiers & kCtrl) != 0) bits |= kEventCtrl;
    if ((modifiers & kShift) != 0) bits |= kEventShift;
    return bits;
}

// The key code an event stood for: its scan code plus the modifiers its data
// recorded.
std::uint32_t event_code(const platform::InputEvent& e) {
    // Scan code 30 with kEventCtrl in its data gives 30 + 512 = 542, the same record the reading
    // changed.
    std::uint32_t code = e.key;
    if ((e.data & kEventAlt) != 0) code += kAlt;
    if ((e.data & kEventCtrl) != 0) code += kCtrl;
    if ((e.data & kEventShift) != 0) code += kShift;
    return code;
}

// The largest code is scan 221 with all three modifiers, 221 + 0x700 = 2013, the last index of
// keys and swallowed. The argument is unsigned, so one comparison covers the whole range.
bool valid_code(std::uint32_t code) {
    return code <= static_cast<std::uint32_t>(kMaxKeyCode);
}

// A press that finds the record still at 1 makes it 3, went down and held together. From any other
// state the record starts again at 1, which also drops a pending went-up bit.
void went_down(KeyRecord& k) {
    k.state = k.state == kWentDown ? 3u : kWentDown;
}

// Turns the last reading's presses into holds and its releases into ups.
void age_last_reading() {
    // Has to run before the next read overwrites s.events. Only keys with an event in the last
    // reading are visited, so a key held without new events stays at 2. A tap inside one reading
    // leaves 1 | 4 = 5 and goes to 0 here.
    InputState& s = input_state();
    for (std::uint32_t i = 0; i < s.events_read && i < s.events.size(); ++i) {
        const std::uint32_t code = event_code(s.events[i]);
        if (!valid_code(code)) continue;
        KeyRecord& k = s.keys[code];
        if ((k.state & kWentUp) != 0)
            k.state = 0;
        else if (k.state == kWentDown)
            k.state = kHeld;
    }
}

}  // namespace

const KeyNameRow* key_name_rows(std::size_t& count) {
    count = std::size(kKeyNames);
    return kKeyNames;
}

// Stores by scan code, so each row's code must stay below kScanCodes (222); the table's highest is
// 221. key_code_by_name skips keys without the mark set here.
void build_key_names() {
    InputState& s = input_state();
    for (const KeyNameRow& row : kKeyNames) {
        s.key_names[static_cast<std::size_t>(row.scan_code)] = lookup_text(row.key, row.name);
        s.key_named[static_cast<std::size_t>(row.scan_code)] = 1;
    }
}

// Returns 0 when the keyboard is ready and 1 on failure. buffer_ready becomes 1 only after the
// device is acquired, so after a failure the reading functions stay idle. Opening drops the
// character callback and, on success, the key handlers, so keys are to be bound afterwards.
std::int32_t keyboard_open() {
    InputState& s = input_state();
    s.buffer_ready = 0;
    s.keyboard_created = 0;
    s.events = {};
    s.pressed.clear();
    s.events_read = 0;
    s.pressed_count = 0;
    s.modifiers = 0;
    s.char_callback = nullptr;
    s.context = 0;
    if (s.device == nullptr || !s.device->create_device(platform::kKeyboard)) {
        report_error(kGenericError, kKeyboardSource, 50);
        return 1;
    }
    // Set before the steps that can still fail, so keyboard_close releases the device even when
    // acquiring it did not work.
    s.keyboard_created = 1;
    s.device->set_cooperative_level(platform::kKeyboard, 10);
    if (const std::int32_t r = s.device->acquire(platform::kKeyboard); r != 0) {
        report_error(r, kKeyboardSource, 83);
        return 1;
    }
    s.events = {};
    s.buffer_ready = 1;
    // Needs buffer_ready at 1, or it would return without clearing the key states and the waiting
    // events.
    keyboard_flush();
    keyboard_clear_handlers();
    return 0;
}

// Can run twice or without an open keyboard, as the created mark guards the device calls. Key
// states, handlers and the character callback are left alone; a successful keyboard_open resets
// them.
void keyboard_close() {
    InputState& s = input_state();
    if (s.keyboard_created != 0 && s.device != nullptr) {
        s.device->unacquire(platform::kKeyboard);
        s.device->release_device(platform::kKeyboard);
    }
    s.keyboard_created = 0;
    s.events = {};
    s.events_read = 0;
    s.pressed.clear();
    s.pressed_count = 0;
    s.buffer_ready = 0;
}

// Throws away up to 128 waiting events and forgets what is held. Modifiers change only through
// events, so a Ctrl held across the flush counts as up until it is pressed again. The swallowed
// marks stay, so the later release of a swallowed key still leaves no went-up state.
void keyboard_flush() {
    InputState& s = input_state();
    if (s.buffer_ready == 0 || s.device == nullptr) return;
    std::uint32_t count = static_cast<std::uint32_t>(s.events.size());
    const std::int32_t r = s.device->read_key_events(s.events.data(), count);
    if (r == platform::kInputLost)
        s.device->acquire(platform::kKeyboard);
    else if (r != 0)
        report_error(r, kKeyboardSource, 173);
    // Nothing read is aged again: the buffer's events are dropped.
    s.events_read = 0;
    for (KeyRecord& k : s.keys) k.state = 0;
    s.pressed.clear();
    s.pressed_count = 0;
    s.modifiers = 0;
    s.first_key = 0;
}

// With dispatch false the states are still updated, the character callback is still fed and
// Alt+F4's handler still runs.
void keyboard_poll(bool dispatch) {
    InputState& s = input_state();
    if (s.buffer_ready == 0 || s.device == nullptr) return;
    age_last_reading();

    // Goes in as the room in the buffer and is read back as the number of events.
    std::uint32_t count = static_cast<std::uint32_t>(s.events.size());
    const std::int32_t r = s.device->read_key_events(s.events.data(), count);
    s.events_read = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(s.events.size()));
    // A lost device is acquired again and the reading goes on. Another error returns early, and
    // pressed and first_key keep the values of the reading before.
    if (r == platform::kInputLost) {
        s.device->acquire(platform::kKeyboard);
    } else if (r != 0) {
        report_error(r, kKeyboardSource, 339);
        return;
    }

    const bool fixes = korv3::fixes_switch();
    s.first_key = 0;
    for (std::uint32_t i = 0; i < s.events_read; ++i) {
        platform::InputEvent& e = s.events[i];
        const std::uint32_t scan = e.key;
        // Differs from the old game: a scan code beyond the tables is skipped before it indexes them.
        if (!valid_code(scan)) continue;
        std::uint32_t code = scan;
        const std::uint32_t modifier = modifier_of(scan);
        if (modifier != 0) {
            if ((e.data & kDown) != 0)
                s.modifiers |= modifier;
            else
                s.modifiers &= ~modifier;
        } else if (s.modifiers != 0) {
            // When A (30) is held and Ctrl is pressed after it, A's release arrives as code 542.
            // The record at 30 would go on saying held, so it is marked as up here.
            if (s.keys[scan].state != 0) s.keys[scan].state = kWentUp;
            // Stored in the event because the pressed list below and the next ageing work out the
            // code from the event alone.
            e.data |= event_bits(s.modifiers);
            code = scan + s.modifiers;
            if (!valid_code(code)) continue;
        }
        KeyRecord& k = s.keys[code];
        if ((e.data & kDown) != 0) {
            // Alt+F4's handler runs once per press even while text is typed.
            // Differs from the old game: Alt+F4 is never swallowed by a character callback.
            if (s.char_callback != nullptr && code != kAltF4) {
                // With the fixes on, a key typed into text keeps its old state and is only marked.
                // If the callback removes itself on the Enter that ends the text, that Enter
                // starts no handler below, since its state has no went-down bit, and its release
                // is dropped as well.
                s.swallowed[code] = fixes ? 1 : 0;
                if (!fixes) went_down(k);
            } else {
                s.swallowed[code] = 0;
                went_down(k);
            }
            // The reading's first press other than a modifier, with the held modifiers included; 0
            // means none.
            if (modifier == 0 && s.first_key == 0) s.first_key = code;
            if (s.char_callback != nullptr) {
                const std::int32_t ch = key_char(static_cast<std::int32_t>(code));
                if (ch != 0) s.char_callback(ch, static_cast<std::int32_t>(code), s.context);
            }
        } else if (s.swallowed[code] != 0) {
            s.swallowed[code] = 0;
        } else {
            // Added to the state, not set over it: a tap within one reading gives 1 | 4 = 5, and
            // the went-down bit still starts the handler.
            k.state |= kWentUp;
        }
    }

    // Holds each code that had an event in this reading once, releases included. The went-down
    // test sorts those out before a handler runs: a held key let go is at 2 | 4 = 6.
    s.pressed.clear();
    for (std::uint32_t i = 0; i < s.events_read; ++i) {
        const std::uint32_t code = event_code(s.events[i]);
        if (!valid_code(code)) continue;
        const auto c = static_cast<std::int32_t>(code);
        if (std::find(s.pressed.begin(), s.pressed.end(), c) == s.pressed.end()) s.pressed.push_back(c);
    }

    // Alt+F4 reaches its handler whatever else is going on, once per press.
    if (auto it = std::find(s.pressed.begin(), s.pressed.end(), kAltF4); it != s.pressed.end()) {
        KeyRecord& k = s.keys[kAltF4];
        if (k.handler != nullptr && (k.state & kWentDown) != 0) {
            // Removed so that the dispatch below does not run it a second time, and before the
            // call, because a flush inside the handler would clear the list the iterator points
            // into.
            s.pressed.erase(it);
            s.pressed_count = static_cast<std::uint32_t>(s.pressed.size());
            k.handler(kAltF4, reinterpret_cast<std::int64_t>(&k), 0, 0);
        }
    }
    s.pressed_count = static_cast<std::uint32_t>(s.pressed.size());

    if (!dispatch || s.char_callback != nullptr) return;
    // A handler may change the bindings or flush the keyboard: walk a copy.
    const std::vector<std::int32_t> pressed = s.pressed;
    // The record is looked up afresh at each step. After a handler flushes the keyboard the
    // remaining states are 0, so the rest of the copy is passed over.
    for (const std::int32_t code : pressed) {
        KeyRecord& k = s.keys[static_cast<std::size_t>(code)];
        if (k.handler != nullptr && (k.state & kWentDown) != 0)
            k.handler(code, reinterpret_cast<std::int64_t>(&k), 0, 0);
    }
}

// Takes one event at a time and answers with the code of a non-modifier press. With wait it loops
// until such a press or a read error, which gives 0. Without it one event at most is used up, and
// a release or a modifier gives 0. Handlers and the character callback do not run, and pressed and
// first_key stay as they were.
std::int32_t read_key(bool wait) {
    InputState& s = input_state();
    if (s.buffer_ready == 0 || s.device == nullptr) return 0;
    age_last_reading();
    // Cleared now so that a failed read leaves no event for the next reading to age twice.
    s.events_read = 0;
    for (;;) {
        std::uint32_t count = 1;
        const std::int32_t r = s.device->read_key_events(s.events.data(), count);
        if (r == platform::kInputLost) {
            s.device->acquire(platform::kKeyboard);
        } else if (r != 0) {
            report_error(r, kKeyboardSource, 733);
            return 0;
        }
        s.events_read = count > 0 ? 1 : 0;
        std::int32_t result = 0;
        if (count > 0) {
            platform::InputEvent& e = s.events[0];
            const std::uint32_t scan = e.key;
            const bool down = (e.data & kDown) != 0;
            const std::uint32_t modifier = modifier_of(scan);
            if (modifier != 0) {
                if (down)
                    s.modifiers |= modifier;
                else
                    s.modifiers &= ~modifier;
                KeyRecord& k = s.keys[scan];
                if (down)
                    went_down(k);
                else
                    k.state |= kWentUp;
            } else if (valid_code(scan)) {
                e.data |= event_bits(s.modifiers);
                const std::uint32_t code = scan + s.modifiers;
                if (valid_code(code)) {
                    KeyRecord& k = s.keys[code];
                    if (down) {
                        went_down(k);
                        result = static_cast<std::int32_t>(code);
                    } else {
                        k.state |= kWentUp;
                    }
                }
            }
        }
        if (!wait || result != 0) return result;
    }
}

// The code must include the modifiers: A pressed with Ctrl is at 542, not at 30. Codes out of
// range answer 0, like a key that is up.
std::uint32_t key_state(std::int32_t code) {
    if (code < 0 || code > kMaxKeyCode) return 0;
    return input_state().keys[static_cast<std::size_t>(code)].state;
}

std::uint32_t first_key_pressed() {
    return input_state().first_key;
}

// A key takes one handler: a second bind gets -1 and the first stays until keyboard_clear_handlers
// frees it. A null handler on a free key returns 0 and binds nothing.
std::int32_t key_bind_handler(std::int32_t code, Handler handler) {
    if (code < 0 || code > kMaxKeyCode) return -1;
    KeyRecord& k = input_state().keys[static_cast<std::size_t>(code)];
    if (k.handler != nullptr) return -1;
    k.handler = handler;
    // keyboard_clear_handlers returns early when this count is 0, so a handler stored without
    // raising it could survive the clearing.
    if (handler != nullptr) ++input_state().handlers_bound;
    return 0;
}

void keyboard_clear_handlers() {
    InputState& s = input_state();
    if (s.handlers_bound == 0) return;
    for (KeyRecord& k : s.keys) k.handler = nullptr;
    s.handlers_bound = 0;
}

// A callback stops the handler dispatch in keyboard_poll, and null brings it back. The context is
// only passed through.
void set_char_callback(CharCallback callback, std::uint64_t context) {
    InputState& s = input_state();
    s.char_callback = callback;
    s.context = context;
}

// Tries the fixed editing keys, then the host's mapping, then the keypad; 0 means no character.
// The modifiers lie above the low byte, so the mask drops them, and Shift counts only through the
// host's keyboard state.
std::int32_t key_char(std::int32_t code) {
    const std::int32_t scan = code & 0xFF;
    switch (scan) {
        case 199:
            return 1;
        case 203:
            return 2;
        case 205:
            return 6;
        case 207:
            return 4;
        case 211:
            return 127;
        default:
            break;
    }
    Host& host = current_host();
    std::uint8_t state[256] = {};
    const std::int32_t mapped = host.map_key(scan);
    if (mapped != 0) {
        host.keyboard_state(state);
        std::uint16_t ch = 0;
        // Only a result of exactly 1 with a non-zero character is taken; anything else goes on to
        // the keypad cases.
        if (host.to_ascii(mapped, scan, state, ch) == 1 && ch != 0) return ch;
    } else {
        // Fetched even without a mapping, because the Num Lock test below reads it.
        host.keyboard_state(state);
    }
    // 144 is the Windows virtual key of Num Lock, and the low bit of its state is the toggle.
    const bool num_lock = (state[144] & 1) != 0;
    switch (scan) {
        case 55:
            return '*';
        case 74:
            return '-';
        case 78:
            return '+';
        case 181:
            return '/';
        case 156:
            return 13;
        default:
            break;
    }
    if (num_lock) {
        // The digits lie in three runs of scan codes: 80 gives '1' + (80 - 79) = '2'.
        if (scan >= 71 && scan <= 73) return '7' + (scan - 71);
        if (scan >= 75 && scan <= 77) return '4' + (scan - 75);
        if (scan >= 79 && scan <= 81) return '1' + (scan - 79);
        if (scan == 82) return '0';
        if (scan == 83) return '.';
        return 0;
    }
    // With Num Lock off, these keys give the same values as Home, Left, Right, End and Delete at
    // the top.
    switch (scan) {
        case 71:
            return 1;
        case 75:
            return 2;
        case 77:
            return 6;
        case 79:
            return 4;
        case 83:
            return 127;
        default:
            return 0;
    }
}

// Compares exactly, case included, with the stored display names. Gives a bare scan code without
// modifiers, the lowest one when two keys share a name, and -1 for null or an unknown name.
std::int32_t key_code_by_name(const char* name) {
    if (name == nullptr) return -1;
    const InputState& s = input_state();
    for (std::size_t sc = 0; sc < kScanCodes; ++sc)
        if (s.key_named[sc] != 0 && s.key_names[sc] == name) return static_cast<std::int32_t>(sc);
    return -1;
}

}  // namespace qin
