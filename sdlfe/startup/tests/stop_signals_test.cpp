// A stop asked of kv3 (SIGTERM, SIGINT) ends it at any point, with SDL started
// or not: SDL's own handlers would only queue a quit event, which a start-up
// busy with the disk never reads.

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>

#include "sdlfe/startup/program.h"

namespace {

void start_sdl_and_stop(int signal, bool leave_to_system) {
    if (leave_to_system) sdlfe::leave_stop_signals_to_the_system();
    if (!SDL_InitSubSystem(SDL_INIT_EVENTS)) std::exit(3);
    std::raise(signal);
    std::exit(0);
}

TEST(StopSignals, EndTheProcessWithSdlStarted) {
    for (const int signal : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(start_sdl_and_stop(signal, true), ::testing::KilledBySignal(signal), "") << signal;
        // What the call prevents: SDL takes the signal and the process goes on
        // to its own end (whatever the leak check at that end says).
        EXPECT_EXIT(
            start_sdl_and_stop(signal, false), [](int status) { return WIFEXITED(status); }, "")
            << signal;
    }
}

}  // namespace
