#pragma once
// A window-less launcher with the launcher's actions and these jobs in its
// steps, over a scratch data folder that is the usual folder of Korvash 3; the
// screen rebuilds are counted, the rest of the steps are the real ones or the
// stand-ins. finish() waits for the running job and takes it in as the window
// loop would.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/update/closing.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "testing/testing.h"

namespace sdlfe::jobs_test {

namespace fs = std::filesystem;

struct Printed {
    Printed() { ::testing::internal::CaptureStdout(); }
    std::string take() {
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }
};

inline bool has_line(const std::string& out, const std::string& line) {
    return out.find(line + "\n") != std::string::npos;
}

// SDL hands child programs the environment it took at its start: the KV3FAKE_
// settings as they are now put into it.
inline void sync_child_env() {
    SDL_Environment* env = SDL_GetEnvironment();
    if (char** vars = SDL_GetEnvironmentVariables(env)) {
        for (char** v = vars; *v; ++v) {
            const std::string entry = *v;
            const std::string name = entry.substr(0, entry.find('='));
            if (name.starts_with("KV3FAKE_") && !std::getenv(name.c_str()))
                SDL_UnsetEnvironmentVariable(env, name.c_str());
        }
        SDL_free(vars);
    }
    for (char** v = environ; *v; ++v) {
        const std::string entry = *v;
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos || !entry.starts_with("KV3FAKE_")) continue;
        SDL_SetEnvironmentVariable(env, entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), true);
    }
}

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(usual_folder());
        fs::create_directories(dir / "tmp");
        reset_launcher_steps();
        reset_action_steps();
        use_launcher_actions();
        use_launcher_jobs();
        launcher_steps().build_screen = [this](Launcher&) { ++builds; };
        opts.data_folder = usual_folder().string();
        opts.sounds = false;
        l = std::make_unique<Launcher>(opts);
        // As launcher_main does: an earlier launcher's end closed the downloads.
        set_launcher_closing(false);
    }
    void TearDown() override {
        l.reset();
        reset_launcher_steps();
        reset_action_steps();
    }

    fs::path usual_folder() const { return dir / "usual" / "Korvash 3"; }

    // Waits for the running job and takes its end in.
    void finish() {
        ASSERT_TRUE(l->work);
        ASSERT_TRUE(kv3test::wait_until([this] { return l->work->done(); }, std::chrono::seconds(60)));
        launcher_steps().finish_work(*l);
    }

    kv3test::TempDir dir;
    kv3test::ScopedEnv home{"HOME", dir.path().c_str()};
    kv3test::ScopedEnv xdg{"XDG_DATA_HOME", (dir / "xdg").c_str()};
    const bool tmp_made = fs::create_directories(dir / "tmp");
    kv3test::ScopedEnv tmp{"TMPDIR", (dir / "tmp").c_str()};
    kv3test::ScopedEnv usual{"KV3_USUAL_FOLDER", usual_folder().c_str()};
    kv3test::ScopedEnv move_old{"KV3_LAUNCHER_MOVE_OLD", nullptr};
    kv3test::ScopedEnv no_restart{"KV3_UPDATE_NO_RESTART", nullptr};
    kv3test::ScopedEnv mute{"KV3_LAUNCHER_MUTE", nullptr};
    LauncherOptions opts;
    std::unique_ptr<Launcher> l;
    int builds = 0;
};

}  // namespace sdlfe::jobs_test
