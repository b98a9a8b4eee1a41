/*
 * Stores the switch before calling the listener, so a callback that reads `rumble` already sees
 * the new value.
 */
#include "korv3/engine/base/rumble.h"

namespace korv3 {

bool rumble = true;

void set_rumble(bool on) {
    if (rumble == on) return;
    rumble = on;
    if (const std::function<void()>& listener = rumble_listener(); listener) listener();
}

std::function<void()>& rumble_listener() {
    static std::function<void()> listener;
    return listener;
}

}  // namespace korv3
