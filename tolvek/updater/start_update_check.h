#pragma once
// The updater's work at each start: what a stopped update left beside the
// copy repaired on the caller's thread, then one worker that reports the last
// update, asks for a newer release when the check is due, records when it
// asked and sends this start's usage count. The menu polls it once a frame and
// takes the outcome once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tolvek/updater/update_choices.h"
#include "tolvek/updater/update_decision.h"
#include "tolvek/updater/update_source.h"

namespace tolvek::sdl {

// Whether the scheduled check is due at `now` (seconds since 1970): never with
// the switch off, always when the clock went back, else once `hours` have
// passed since the last check.
bool check_due(const UpdateChoices& choices, std::int64_t now, std::int32_t hours);

class StartUpdateCheck {
public:
    struct State {
        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::atomic<bool> finished{false};
        bool taken = false;
        UpdateCheck check;
        std::string catalog_counts;
        std::string unfinished;
        std::string finished_update;
        std::thread thread;
    };

    StartUpdateCheck(UpdateSource source, std::string kit_folder);
    // The same with the program's path given (empty: unknown).
    StartUpdateCheck(UpdateSource source, std::string kit_folder, const std::string& program);
    // A check whose outcome someone else fills in: it is running until that
    // one sets `finished` (tests stand in for the start-up work with it).
    explicit StartUpdateCheck(std::shared_ptr<State> state);
    ~StartUpdateCheck();
    StartUpdateCheck(const StartUpdateCheck&) = delete;
    StartUpdateCheck& operator=(const StartUpdateCheck&) = delete;

    // True while the worker has not finished.
    bool running() const;
    // Once the worker has finished, the first call fills the outputs and
    // answers true; every other call answers false.
    bool take_result(UpdateCheck& check, std::string& counts, std::string* unfinished,
                     std::string* finished_update);

private:
    std::shared_ptr<State> state_;
};

}  // namespace tolvek::sdl
