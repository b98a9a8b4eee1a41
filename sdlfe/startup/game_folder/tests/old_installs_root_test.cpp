// KV3_OLD_INSTALLS_ROOT, the root of a made-up computer for the search that
// deletes: read only in test builds, and only in a kit test run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdlfe/startup/game_folder/old_installs.h"
#include "testing/testing.h"

namespace {

using Lines = std::vector<std::string>;

TEST(OldInstallsRoot, CandidatesUnderTheRoot) {
    kv3test::ScopedEnv test("TOL_VEK_TEST", "1");
    kv3test::ScopedEnv root("KV3_OLD_INSTALLS_ROOT", "/r");
    kv3test::ScopedEnv pf("ProgramFiles", "/pf");
    sdlfe::set_old_install_data({"Invented Product", {}, ""});
    tolvek::OldInstallSearch search;
    std::string reason;
    ASSERT_TRUE(sdlfe::old_install_keys(sdlfe::find_old_installs(), "/w", search, reason));
    sdlfe::set_old_install_data({});
    EXPECT_EQ(search.places,
              (Lines{"/r/pf64/Invented Product", "/r/pf32/Invented Product", "/r/userpf/Invented Product",
                     "/r/pf64/Vornhold/Korvash 3", "/r/userpf/Vornhold/Korvash 3"}));
}

}  // namespace
