// The rumble switch tells its listener of changes only.

#include <gtest/gtest.h>

#include "korv3/engine/base/rumble.h"

namespace {

TEST(Rumble, OnlyAChangeReachesTheListener) {
    korv3::rumble = true;
    int calls = 0;
    bool seen = true;
    korv3::rumble_listener() = [&] {
        ++calls;
        seen = korv3::rumble;
    };
    korv3::set_rumble(true);
    EXPECT_EQ(calls, 0);
    korv3::set_rumble(false);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(seen);
    korv3::set_rumble(false);
    EXPECT_EQ(calls, 1);
    korv3::set_rumble(true);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(seen);
    // Without a listener a change is only stored.
    korv3::rumble_listener() = nullptr;
    korv3::set_rumble(false);
    EXPECT_FALSE(korv3::rumble);
    korv3::rumble = true;
}

}  // namespace
