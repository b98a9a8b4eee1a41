// Linked with the downloads built without the test doors, as release builds are.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testing.h"
#include "tolvek/download/curl_download.h"
#include "tolvek/download/original_files.h"
#include "tolvek/download/tests/curl_test_support.h"

namespace {

// Sets the three test variables and shows that each changes nothing here: plain http stays
// refused, no argument record is written and the times are not divided.
TEST(ReleaseDownloads, IgnoreTheTestSwitches) {
    ASSERT_FALSE(tolvek::sdl::test_doors_built());
    kv3test::TempDir dir;
    kv3test::FakeCurl curl({{0, 3, ""}, {0, 3, ""}});
    kv3test::ScopedEnv root("SystemRoot", curl.root().c_str());
    kv3test::ScopedEnv local("TOLVEK_LOCAL_HTTP", "1");
    kv3test::ScopedEnv divide("TOLVEK_SWITCH_DIVIDE", "10");
    const std::string record = (dir / "args.txt").string();
    kv3test::ScopedEnv args("TOLVEK_CURL_ARGS_TO", record.c_str());
    EXPECT_EQ(tolvek::sdl::test_door("TOLVEK_LOCAL_HTTP"), nullptr);

    std::string error;
    bool canceled = false;
    // With the local door open this loopback address would be accepted, as the other tests rely
    // on; here it is refused for its scheme.
    EXPECT_FALSE(tolvek::sdl::curl_download("http://127.0.0.1:8080/x", (dir / "x").string(), 0, 0, false, {}, error,
                                            canceled, false));
    EXPECT_EQ(error, "not an https:// address");
    // A real download through the fake, so that the absent record below means the variable was
    // ignored and not that curl never ran.
    EXPECT_TRUE(tolvek::sdl::curl_download("https://host.example/x", (dir / "x").string(), 0, 0, false, {}, error,
                                           canceled, false))
        << error;
    EXPECT_FALSE(std::filesystem::exists(record));
    const tolvek::sdl::SwitchRules rules = tolvek::sdl::switch_rules();
    // With the divisor of 10 in force this would be 6000.
    EXPECT_EQ(rules.switch_after_ms, 60000);
    EXPECT_EQ(rules.window_ms, 30000);
    EXPECT_EQ(rules.max_total_ms, 1200000);
}

}  // namespace
