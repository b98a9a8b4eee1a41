#include <gtest/gtest.h>

#include <string>

#include "sdlfe/launcher_installs/tests/startup_fixture.h"

namespace sdlfe::installs_test {

namespace {

// The one test that waits out the real ten seconds a game's program is given.
TEST_F(StartUp, AProgramThatDoesNotAnswerInTenSecondsIsNoAnswer) {
    fake(0, "kv3", ready_at((dir / "kv3").string()));
    fake_env("KV3FAKE_SLEEP_kv3", "25000");
    const std::string out = run();
    EXPECT_TRUE(has_line(out, "kv3: launcher: games: kv3: status no answer")) << out;
    EXPECT_TRUE(has_line(out, "kv3: launcher: no Korvash 3 install found")) << out;
}

}  // namespace

}  // namespace sdlfe::installs_test
