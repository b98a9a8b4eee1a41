// The menu-sound name table.

#include "draxel/qsnd/menu_sounds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(MenuSounds, AnEmptyTableFindsNothingAndSaysSoOnce) {
    qsnd::set_menu_sound_aliases({});
    testing::internal::CaptureStderr();
    // The first lookup writes the line and the second adds nothing, so the captured text names
    // lab_select alone.
    EXPECT_EQ(qsnd::menu_sound_alias("lab_select"), nullptr);
    EXPECT_EQ(qsnd::menu_sound_alias("brief_select"), nullptr);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kv3: no menu-sound name table is set: lab_select has no substitute\n");
}

TEST(MenuSounds, TheTableMapsExactNamesOnly) {
    qsnd::set_menu_sound_aliases({{"lab_select", "box_rollover"}, {"brief_rollover", "menu_rollover"}});
    testing::internal::CaptureStderr();
    ASSERT_NE(qsnd::menu_sound_alias("lab_select"), nullptr);
    EXPECT_STREQ(qsnd::menu_sound_alias("lab_select"), "box_rollover");
    EXPECT_STREQ(qsnd::menu_sound_alias("brief_rollover"), "menu_rollover");
    // Another case, a trailing space, an empty name and null all miss. With a table set these
    // misses are silent, as the empty capture below shows.
    EXPECT_EQ(qsnd::menu_sound_alias("LAB_SELECT"), nullptr);
    EXPECT_EQ(qsnd::menu_sound_alias("lab_select "), nullptr);
    EXPECT_EQ(qsnd::menu_sound_alias(""), nullptr);
    EXPECT_EQ(qsnd::menu_sound_alias(nullptr), nullptr);
    std::fflush(stderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The table outlives the test, so it is emptied again to keep these names out of other tests.
    qsnd::set_menu_sound_aliases({});
}

}  // namespace
