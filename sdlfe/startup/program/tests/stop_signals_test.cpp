// A stop asked of kv3 (SIGTERM, SIGINT) ends it at any point, with SDL started
// or not: SDL's own handlers would only queue a quit event, which a start-up
// busy with the disk never reads.

#include <SDL3/SDL_init.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "sdlfe/startup/program/program.h"

namespace {

void start_sdl_and_stop(int signal, bool leave_to_system) {
    if (leave_to_system) sdlfe::leave_stop_signals_to_the_system();
    if (!SDL_InitSubSystem(SDL_INIT_EVENTS)) std::_Exit(3);
    std::raise(signal);
    // Ended without the exit handlers: the leak check would only judge the
    // system libraries SDL started.
    std::_Exit(0);
}

TEST(StopSignals, EndTheProcessWithSdlStarted) {
    for (const int signal : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(start_sdl_and_stop(signal, true), ::testing::KilledBySignal(signal), "") << signal;
        // What the call prevents: SDL takes the signal and the process goes on.
        EXPECT_EXIT(start_sdl_and_stop(signal, false), ::testing::ExitedWithCode(0), "") << signal;
    }
}

}  // namespace
