/*
 * Ends the process with status 1 when the display is lost, after one callback set beforehand has
 * run.
 */
#include "sdlfe/window/display_loss.h"

#include <cstdio>
#include <cstdlib>

#include "sdlfe/window/display_loss_system.h"

namespace sdlfe {

namespace {

void (*g_last_words)() = nullptr;

}  // namespace

void display_lost() {
    std::printf("kv3: the display went away: the game ends\n");
    std::fflush(stdout);
    if (void (*words)() = g_last_words) {
        // Cleared before the call, so a loss during the last words cannot start them again.
        g_last_words = nullptr;
        words();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

void end_on_display_loss(void (*last_words)()) {
    g_last_words = last_words;
    watch_window_system();
}

}  // namespace sdlfe
