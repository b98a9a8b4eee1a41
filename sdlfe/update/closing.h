#pragma once
// The launcher's closing flag: false from the launcher's entry until its
// teardown, which sets it first of all. The launcher's network work reads it
// before asking and while it waits, and stops a running curl once it is set.

#include <atomic>

namespace sdlfe {

inline std::atomic<bool> launcher_closing{false};

// Stores the flag (sequentially consistent).
inline void set_launcher_closing(bool closing) {
    launcher_closing.exchange(closing);
}

}  // namespace sdlfe
