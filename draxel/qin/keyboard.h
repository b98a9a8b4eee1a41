#pragma once
// The keyboard side of the input module: the device's buffered key events
// become key codes (scan code plus the held modifiers) and key state words,
// the press handlers registered for keys are called, typed characters go to
// the character callback, and the scan codes have display names.
//
// Key state word: 0 up; 1 went down in this reading; 2 held; 3 went down
// twice in one reading; bit 4 added when it went up in this reading. The next
// reading turns 1 into 2 and any state with 4 into 0.

#include <cstdint>
#include <string>

#include "draxel/qin/input_state.h"

namespace qin {

// 0 on success, 1 on failure.
std::int32_t keyboard_open();
void keyboard_close();
// Drops the pending events and lets every key up.
void keyboard_flush();
// One reading of the key events; with `dispatch`, pressed keys call their
// handlers (never while a character callback is taken).
void keyboard_poll(bool dispatch);
// The code of a key that went down, or 0; with `wait`, reads until one does.
std::int32_t read_key(bool wait);
// The state word of a key code (0 for codes outside 0-2013).
std::uint32_t key_state(std::int32_t code);
std::uint32_t first_key_pressed();
// 0, or -1 when the key already has a handler (the first one stays).
std::int32_t key_bind_handler(std::int32_t code, Handler handler);
void keyboard_clear_handlers();
// Installs the character callback (null: none) with its context.
void set_char_callback(CharCallback callback, std::uint64_t context);
// The character a key code types, or 0.
std::int32_t key_char(std::int32_t code);
// The scan code whose display name equals `name` exactly, or -1.
std::int32_t key_code_by_name(const char* name);

// One row of the built-in key name table.
struct KeyNameRow {
    std::int32_t scan_code;
    const char* name;  // the default name
    const char* key;   // the text table's message key
};

// The 120 rows in their table order.
const KeyNameRow* key_name_rows(std::size_t& count);

// Fills the state's key display names from the table, each through
// lookup_text, and marks them named.
void build_key_names();

}  // namespace qin
