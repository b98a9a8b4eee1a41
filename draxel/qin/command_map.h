#pragma once
// The command map: how the player's keys and buttons reach the game. Each
// command (an index; 0 is never a real command) has one 32-bit word holding
// two key codes, a joystick button and a mouse button, a press handler and a
// display name. The game asks whether a command is down with command_state;
// a key or button going down calls the handler of the command bound to it.
// Maps are stacked: a console or the editor pushes a copy and pops it.
//
// Command word: bits 0-10 first key, 11-21 second key, 22-25 joystick button
// (low four bits), 26-27 mouse button (0 none, 1 left, 2 right, 3 middle),
// 28-31 joystick button high four bits (only with the fixes switch).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"

namespace qin {

struct CmdMap {
    std::uint8_t owned_copy = 0;  // made by a push without a map; freed by its pop
    std::int32_t count = 0;
    // The words: a named setting's bytes (at least count x 4 of them) or
    // own_words. Read and written through command_word and set_command_word.
    std::uint8_t* words = nullptr;
    std::vector<std::uint32_t> own_words;
    std::vector<Handler> handlers;
    std::vector<std::string> names;
    // Key code, joystick button, mouse button to command (entry 0 collects the
    // commands with nothing bound there).
    std::array<std::int32_t, kKeyCodes> key_table{};
    std::array<std::int32_t, kKeyCodes> key2_table{};
    std::array<std::int32_t, 16> button_table{};
    std::array<std::int32_t, 4> mouse_table{};
    std::uint8_t enabled = 0;                           // while 0 every command state reads 0
    std::array<std::int32_t, 113> button_table_high{};  // buttons 16-128
};

// A command's word (0 outside the map).
std::uint32_t command_word(const CmdMap& map, std::int32_t c);
void set_command_word(CmdMap& map, std::int32_t c, std::uint32_t word);

// ---- Life of maps.

// Makes the base map (replacing the old one), makes it current, fills it and
// builds the key, joystick button and mouse button display names.
void command_map_create(std::int32_t count, const char* setting_name);
// Points the map's words at the named setting ("CmdMap" when none is given)
// when the host has at least count x 4 bytes of it, else at its own storage;
// every word and handler 0; rebuilt.
void command_map_fill(CmdMap& map, std::int32_t count, const char* setting_name);
// A new map with its own copy of the words, the same handlers and the names.
CmdMap* command_map_copy(const CmdMap& map);
// Pushes the current map and makes `map` (null: an owned copy of the
// current one) current.
void command_map_push(CmdMap* map);
void command_map_pop();
CmdMap* command_map_current();
void command_map_refresh();
void command_map_clear(bool handlers);
void command_map_release();
// Remakes the map's tables from its words and registers its handlers on
// their keys.
void command_map_virirod(CmdMap& map);

// ---- Bindings on the current map (c is 0..count-1).

void command_define(std::int32_t c, const char* name, std::int32_t key, std::int32_t key2,
                    std::int32_t button, std::int32_t mouse_button);
// Each returns the command's word without this field when c is not 0.
std::uint32_t set_command_key(std::int32_t key, std::int32_t c);
std::uint32_t set_command_key2(std::int32_t key, std::int32_t c);
std::uint32_t set_command_button(std::int32_t button, std::int32_t c);
std::uint32_t set_command_mouse_button(std::int32_t button, std::int32_t c);

std::int32_t command_key(std::int32_t c);
std::int32_t command_key2(std::int32_t c);
std::int32_t command_first_key(std::int32_t c);
std::int32_t command_button(std::int32_t c);
std::int32_t command_mouse_button(std::int32_t c);
std::int32_t command_of_key(std::int32_t key);
std::int32_t command_of_key2(std::int32_t key);
std::int32_t command_of_any_key(std::int32_t key);
std::int32_t command_of_button(std::int32_t button);
std::int32_t command_of_mouse_button(std::int32_t button);

// ---- Use.

// The OR of the states of the command's keys and buttons; 0 without a
// current map or while it is disabled. Down when state & 3.
std::uint32_t command_state(std::int32_t c);
// 1 when the command has a key (its handler then runs on those keys), else 0.
std::int32_t command_bind(std::int32_t c, Handler handler);
// True when the command has a handler, which is called with (c, c).
bool command_fire(std::int32_t c);
// The press handler registered on a command's keys.
std::int64_t key_command_trampoline(std::int32_t key, std::int64_t record, std::int64_t a, std::int64_t b);
void dispatch_mouse_buttons();
void dispatch_joystick_buttons();

// Display names, cut to `size` bytes with the terminator. False (and the
// buffer left unchanged) when there is no name.
bool command_name(std::int32_t c, char* buffer, std::size_t size);
bool key_name(std::int32_t code, char* buffer, std::size_t size);
bool joystick_button_name(std::int32_t button, char* buffer, std::size_t size);
bool mouse_button_name(std::int32_t button, char* buffer, std::size_t size);

// The text of the text table's message key `key`: the table's text for its
// id (empty when there is none), or `fallback` when the key has no id.
std::string lookup_text(const char* key, const char* fallback);

}  // namespace qin
