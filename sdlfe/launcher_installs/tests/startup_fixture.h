#pragma once
// The whole launcher entry in its shot mode (one frame into a picture, no
// window), with this module's steps in place: what the start gathers before
// its first frame, through the games' programs played by kv3fake.

#include <gtest/gtest.h>

#include <string>

#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_installs/tests/installs_fixture.h"

namespace sdlfe::installs_test {

class StartUp : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        reset_launcher_steps();
        use_launcher_installs();
        opts.shot_path = (dir / "shot.bmp").string();
    }
    void TearDown() override { reset_launcher_steps(); }

    // Runs the launcher's entry once and gives what it printed.
    std::string run() {
        l.reset();
        Printed p;
        const LauncherOutcome o = launcher_main(opts);
        EXPECT_EQ(o.result, 0);
        return p.take();
    }

    kv3test::ScopedEnv catalog_{"KV3_CATALOG_URL", nullptr};
};

}  // namespace sdlfe::installs_test
