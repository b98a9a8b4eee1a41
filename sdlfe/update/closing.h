#pragma once
// The launcher's closing flag: false from the launcher's entry until its
// teardown, which sets it first of all. The launcher's network work reads it
// before asking and while it waits, and stops a running curl once it is set.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sdlfe {

inline std::atomic<bool> launcher_closing{false};

namespace closing_detail {
inline std::mutex lock;
inline std::condition_variable raised;
}  // namespace closing_detail

// Stores the flag (sequentially consistent); setting it wakes every pause_unless_closing.
inline void set_launcher_closing(bool closing) {
    {
        const std::lock_guard<std::mutex> hold(closing_detail::lock);
        launcher_closing.exchange(closing);
    }
    if (closing) closing_detail::raised.notify_all();
}

// Waits `ms` milliseconds, or less once the flag is set: a wait between two
// looks at a child process ends at once when the launcher closes, so its
// teardown does not sit out the rest of the wait.
inline void pause_unless_closing(int ms) {
    std::unique_lock<std::mutex> hold(closing_detail::lock);
    closing_detail::raised.wait_for(hold, std::chrono::milliseconds(ms),
                                    [] { return launcher_closing.load(); });
}

}  // namespace sdlfe
