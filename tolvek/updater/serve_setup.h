#pragma once
// The game's side of the launcher's setup requests: the program runs with
// --setup and the request's words, does the work through the kit's steps and
// the game's recipe, prints progress, copy lines and one last message as
// setup message lines on standard output, and stops when the line "cancel"
// arrives on standard input.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvek/setup/game.h"
#include "tolvek/updater/setup_message.h"

namespace tolvek::sdl {

// What a request came to.
struct SetupResult {
    std::int32_t code = 2;  // 0 done, 1 stopped on request, 2 failed or not a request this game answers
    std::string folder;     // the game folder the request put in place or found usable where it lies
    std::string error;      // the failure's sentence when code is 2
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// What serve_setup reaches outside itself; an empty member takes the real one.
struct ServeSetupHooks {
    // Prints one message. Default: print_setup_message.
    std::function<void(const SetupMessage&)> print;
    // Starts the watch for "cancel". Default: serve_setup_reader.
    std::function<CancelFlag()> cancel_reader;
    // A steady clock in nanoseconds. Default: std::chrono::steady_clock.
    std::function<std::int64_t()> now_ns;
    // Marks the first setup in the data folder. Default: mark_first_setup.
    std::function<bool(const std::string& write_dir)> mark_first_setup;
};

// Answers the request `words` (the action first) for the game.
SetupResult serve_setup(const Game& game, const SetupOptions& options, const std::vector<std::string>& words,
                        const ServeSetupHooks& hooks = {});

// Whether the first word is an action: any word that begins with "--" but the
// options of a plain start ("--with", "--window", "--hidden", "--nosound",
// "--windowed", "--write-dir", "--then-play", "--ready-file").
bool first_arg_is_action(const std::vector<std::string>& words);

// Makes the cancel flag and starts a detached thread that watches standard
// input for "cancel". Throws std::system_error when the thread cannot start.
CancelFlag serve_setup_reader();

// Reads `fd` a byte at a time until it ends or the line "cancel" arrives
// (ended by a line feed or a carriage return), then sets the flag.
void watch_for_cancel(const CancelFlag& flag, int fd = 0);

}  // namespace tolvek::sdl
