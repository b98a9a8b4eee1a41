#pragma once
// The old key codes (the keyboard's set-1 scan codes, extended keys with 0x80
// added) of SDL's scancodes.

#include <cstdint>

namespace sdlfe {

// The old key code of an SDL scancode (0 to 511), 0 when the key has none or
// the number is outside SDL's range. Going the other way is a search of the
// scancodes 0 to 511.
std::uint8_t scancode_to_key(int scancode);
// The smallest SDL scancode whose old key code is `key`; 0 when none is.
int key_scancode(std::int32_t key);

// The modifier keys (SDL's modifier bits) that the test drivers' scripted key
// events hold: Shift, Ctrl, Alt and the system keys pressed by a script and
// not yet let go. scripted_key_mod is called once for each scripted key event,
// in order, and answers the bits that event carries (its own press or release
// counted); the game's keyboard state adds scripted_mods_held to the system's,
// so that a tap of F1 while taps of Shift and Alt are held reaches the game as
// Shift+Alt+F1.
std::uint16_t scripted_key_mod(int scancode, bool down);
std::uint16_t scripted_mods_held();

}  // namespace sdlfe
