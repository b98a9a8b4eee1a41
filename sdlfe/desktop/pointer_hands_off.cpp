/*
 * Keeps one atomic switch for the whole process, filled from the environment on first use; later
 * changes to the variable do not reach it, but set_pointer_hands_off does.
 */
#include "sdlfe/desktop/pointer_hands_off.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace sdlfe {

bool pointer_hands_off() {
    const char* v = std::getenv("KV3_POINTER_HANDS_OFF");
    return v && *v && std::string_view(v) != "0";
}

namespace {
std::atomic<bool>& kept_hands_off() {
    static std::atomic<bool> kept{pointer_hands_off()};
    return kept;
}
}  // namespace

bool pointer_hands_off_once() {
    return kept_hands_off().load();
}

void set_pointer_hands_off(bool on) {
    kept_hands_off().store(on);
}

}  // namespace sdlfe
