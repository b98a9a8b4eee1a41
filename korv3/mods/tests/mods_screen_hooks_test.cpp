// The MODS screens' picked-path mailbox: a pick is taken once, and a lock that
// cannot be taken on the picker's thread loses the pick without throwing.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "korv3/mods/mods_screen_hooks.h"
#include "testing/testing.h"

namespace {

TEST(PickedPathMailbox, APickIsTakenOnceAndTheLatestWins) {
    std::string path;
    EXPECT_FALSE(korv3::take_picked_path(path));
    EXPECT_TRUE(korv3::store_picked_path("first.zip"));
    EXPECT_TRUE(korv3::store_picked_path("second.zip"));
    ASSERT_TRUE(korv3::take_picked_path(path));
    EXPECT_EQ(path, "second.zip");
    EXPECT_FALSE(korv3::take_picked_path(path));
}

TEST(PickedPathMailbox, ALockFailureOnThePickersThreadAnswersFalse) {
    korv3::PickedPathLocker saved = korv3::picked_path_locker();
    korv3::picked_path_locker() = [](std::mutex&) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    };
    bool stored = true;
    bool threw = false;
    // The system dialog answers on its own thread, where an exception would
    // end the program.
    std::thread picker([&] {
        try {
            stored = korv3::store_picked_path("lost.zip");
        } catch (...) {
            threw = true;
        }
    });
    picker.join();
    korv3::picked_path_locker() = saved;
    EXPECT_FALSE(threw);
    EXPECT_FALSE(stored);
    std::string path;
    EXPECT_FALSE(korv3::take_picked_path(path));
    EXPECT_TRUE(korv3::store_picked_path("kept.zip"));
    ASSERT_TRUE(korv3::take_picked_path(path));
    EXPECT_EQ(path, "kept.zip");
}

}  // namespace
