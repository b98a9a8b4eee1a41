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

}  // namespace sdlfe
