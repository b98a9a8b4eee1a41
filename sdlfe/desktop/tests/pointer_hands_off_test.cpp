/*
 * Checks how the switch is read from the environment, and that its kept form ignores later changes
 * unless it is forced.
 */
#include "sdlfe/desktop/pointer_hands_off.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

TEST(PointerHandsOff, EnvironmentValues) {
    // The value is compared as text, not as a number: "00" and "0x" turn it on.
    const std::pair<const char*, bool> cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"no", true}, {"00", true}, {"0x", true},
    };
    for (const auto& [value, want] : cases) {
        if (value)
            setenv("KV3_POINTER_HANDS_OFF", value, 1);
        else
            unsetenv("KV3_POINTER_HANDS_OFF");
        EXPECT_EQ(sdlfe::pointer_hands_off(), want) << (value ? value : "<unset>");
    }
    unsetenv("KV3_POINTER_HANDS_OFF");
}

TEST(PointerHandsOff, KeptSwitchReadOnceThenForced) {
    setenv("KV3_POINTER_HANDS_OFF", "yes", 1);
    // The value itself is not checked, since an earlier test in this process may have read or
    // forced the switch.
    bool first = sdlfe::pointer_hands_off_once();
    setenv("KV3_POINTER_HANDS_OFF", first ? "0" : "1", 1);
    EXPECT_EQ(sdlfe::pointer_hands_off_once(), first);  // not read again
    sdlfe::set_pointer_hands_off(true);
    EXPECT_TRUE(sdlfe::pointer_hands_off_once());
    sdlfe::set_pointer_hands_off(false);
    EXPECT_FALSE(sdlfe::pointer_hands_off_once());
    unsetenv("KV3_POINTER_HANDS_OFF");
}
