#pragma once
// The rumble switch: whether force-feedback effects are played. The detail
// defaults leave it on, the start takes it from the player's settings, and the
// game options screen changes it. The force device reads it; the session makes
// the force device its listener while that device exists.

#include <functional>

namespace korv3 {

// The switch, process-wide; on until something turns it off.
extern bool rumble;

// Stores a changed value and then calls the listener, when one is set; setting
// the value the switch already has does nothing.
void set_rumble(bool on);

// Called after each change of the switch; empty when nothing listens. The
// session fills it and empties it before its force device goes.
std::function<void()>& rumble_listener();

}  // namespace korv3
