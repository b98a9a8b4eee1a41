#include <gtest/gtest.h>

#include "sdlfe/update/test_doors.h"
#include "testing/testing.h"

namespace {

// A release build asks its built-in homes whatever the environment says.
TEST(LauncherReleaseDoors, TheOverridesAreNotRead) {
    EXPECT_FALSE(sdlfe::launcher_test_doors_built());
    for (const char* name :
         {"KV3_CATALOG_URL", "KV3_ORIGINAL_CATALOG", "KV3_ORIGINAL_KEY", "KV3_UPDATE_API"}) {
        kv3test::ScopedEnv env(name, "file:///tmp/elsewhere");
        EXPECT_EQ(sdlfe::launcher_test_door(name), nullptr) << name;
    }
}

}  // namespace
