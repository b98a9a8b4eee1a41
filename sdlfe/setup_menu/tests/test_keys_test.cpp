/*
 * Checks how the menu turns the TOLVEK_TEST_KEYS environment variable into a timed key list, and
 * when it refuses to. The variables are set before make(), which acts on them; the tests then look
 * at impl().test_keys and at the messages held in rec. The environment belongs to the whole
 * process, so both tests unset what they set.
 */
#include <gtest/gtest.h>

#include "sdlfe/setup_menu/tests/menu_fixture.h"

namespace tolvek::sdl::test {
namespace {

TEST_F(MenuTest, TestKeysAreReadSortedAndBadItemsSkipped) {
    // Five items, two of them good. A missing time counts as 0, so F3 comes out ahead of the
    // earlier written menu at 500, and the trailing comma leaves an empty item that is reported
    // too.
    setenv("TOLVEK_TEST_KEYS", "500:menu,x:F2,:F3,900:NoSuchKey,", 1);
    setenv("TOLVEK_TEST_KEYS_I_MEAN_IT", "1", 1);
    make();
    unsetenv("TOLVEK_TEST_KEYS");
    unsetenv("TOLVEK_TEST_KEYS_I_MEAN_IT");
    const auto& keys = impl().test_keys;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].label, "F3");
    EXPECT_EQ(keys[0].at_ms, 0u);
    EXPECT_EQ(keys[0].key, static_cast<std::int32_t>(SDLK_F3));
    EXPECT_EQ(keys[1].label, "menu");
    EXPECT_EQ(keys[1].at_ms, 500u);
    EXPECT_EQ(keys[1].mods, SDL_KMOD_LSHIFT | SDL_KMOD_LALT);
    EXPECT_TRUE(rec.logged("menu: TOLVEK_TEST_KEYS: \"x:F2\" is not <ms>:<key>, skipped"));
    EXPECT_TRUE(rec.logged("menu: TOLVEK_TEST_KEYS: \"900:NoSuchKey\" is not <ms>:<key>, skipped"));
    EXPECT_TRUE(rec.logged("menu: TOLVEK_TEST_KEYS: \"\" is not <ms>:<key>, skipped"));
    EXPECT_TRUE(rec.logged("menu: TEST KEYS ON: 2 keys from TOLVEK_TEST_KEYS (a test run, never a player's)"));
}

TEST_F(MenuTest, TestKeysNeedTheSecondSwitchAndNoTestRun) {
    struct Case {
        const char* mean_it;
        const char* test_run;
    };
    // The second switch is absent, then has a value other than 1, then is right while TOL_VEK_TEST
    // is set.
    for (const Case& c : {Case{nullptr, nullptr}, Case{"yes", nullptr}, Case{"1", "1"}}) {
        setenv("TOLVEK_TEST_KEYS", "0:F3", 1);
        if (c.mean_it) setenv("TOLVEK_TEST_KEYS_I_MEAN_IT", c.mean_it, 1);
        else unsetenv("TOLVEK_TEST_KEYS_I_MEAN_IT");
        if (c.test_run) setenv("TOL_VEK_TEST", c.test_run, 1);
        else unsetenv("TOL_VEK_TEST");
        // Cleared so that a message from the case before cannot satisfy the check below.
        rec = {};
        make();
        EXPECT_TRUE(impl().test_keys.empty());
        EXPECT_TRUE(rec.logged(
            "menu: TOLVEK_TEST_KEYS ignored (it needs TOLVEK_TEST_KEYS_I_MEAN_IT=1 and TOL_VEK_TEST unset)"));
        menu.reset();
    }
    unsetenv("TOLVEK_TEST_KEYS");
    unsetenv("TOLVEK_TEST_KEYS_I_MEAN_IT");
    unsetenv("TOL_VEK_TEST");
}

}  // namespace
}  // namespace tolvek::sdl::test
