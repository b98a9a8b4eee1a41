/*
 * Checks the music output that makes no sound: it records the last path, the paused flag, the
 * volume and a count of plays, and refuses nothing. Stopping clears the path but keeps the count,
 * and an empty path still counts as a play.
 */
#include "platform/silent/silent_music_output.h"

#include <gtest/gtest.h>

namespace {

TEST(SilentMusicOutput, NotesWhatItIsToldAndAcceptsEverything) {
    platform::SilentMusicOutput out;
    EXPECT_EQ(out.path(), "");
    EXPECT_FALSE(out.paused());
    EXPECT_EQ(out.volume(), 0xFFFFu);
    EXPECT_EQ(out.plays(), 0u);

    EXPECT_TRUE(out.play("music/track02.ogg"));
    EXPECT_TRUE(out.play("no such file at all"));
    EXPECT_EQ(out.path(), "no such file at all");
    EXPECT_EQ(out.plays(), 2u);
    out.pause();
    EXPECT_TRUE(out.paused());
    out.resume();
    EXPECT_FALSE(out.paused());
    out.stop();
    EXPECT_EQ(out.path(), "");
    EXPECT_EQ(out.plays(), 2u);
    EXPECT_TRUE(out.play(""));
    EXPECT_EQ(out.plays(), 3u);
}

TEST(SilentMusicOutput, KeepsTheMeanVolumeRoundedDown) {
    struct Case {
        std::uint32_t left, right, volume;
    };
    // An input above 16 bits counts as 65535: 0x1FFFF with 1 gives (65535 + 1) / 2 = 0x8000.
    const Case cases[] = {
        {65535, 65535, 65535},           {3, 4, 3}, {0, 1, 0}, {65535, 0, 32767}, {0x1FFFF, 1, 0x8000},
        {0xFFFFFFFF, 0xFFFFFFFF, 65535},
    };
    platform::SilentMusicOutput out;
    for (const Case& c : cases) {
        out.set_volume(c.left, c.right);
        EXPECT_EQ(out.volume(), c.volume) << c.left << " " << c.right;
    }
}

}  // namespace
