/*
 * Keeps the switches in function-local statics that start at 1 and are handed out by reference, so
 * callers edit shared state.
 */
#include "korv3/options/fix_switches.h"

namespace korv3 {

std::array<std::uint8_t, kFixSwitchBytes>& fix_switches() {
    static std::array<std::uint8_t, kFixSwitchBytes> bytes = [] {
        std::array<std::uint8_t, kFixSwitchBytes> all{};
        all.fill(1);
        return all;
    }();
    return bytes;
}

std::uint8_t& stretch_switch() {
    static std::uint8_t on = 1;
    return on;
}

}  // namespace korv3
