#pragma once
// KV3_POINTER_HANDS_OFF: unattended runs on someone's desktop keep the system
// pointer, the folder browser and the music device to themselves.

namespace sdlfe {

// Read each call: off when unset, empty or exactly "0".
bool pointer_hands_off();
// The kept switch: read once from the environment on first use.
bool pointer_hands_off_once();
// Forces the kept switch.
void set_pointer_hands_off(bool on);

}  // namespace sdlfe
