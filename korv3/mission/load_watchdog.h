#pragma once
// The mission-load watchdog: a second thread that watches the load's step
// texts and, when none arrives for a while, writes a log line naming the last
// step, how long ago it began and the process's CPU time so far. It only
// reports; it never stops or changes the load.
//
// With the interval I and a step that never ends, reports come I, 4I, 16I ...
// after the step began (each measured from the step's start); a new step text
// restarts the series.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace korv3 {

// What the watchdog reads of time and how it waits; the defaults are the
// steady clock, a timed wait on the condition variable, the process's CPU time
// and a plain thread. Tests put their own in.
struct LoadWatchdogTiming {
    // Nanoseconds of a steady clock.
    std::function<std::int64_t()> now;
    // Waits on `wake` (with `lock` held on entry and exit) until woken or
    // until now() reaches `deadline_ns`; may return early.
    std::function<void(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                       std::int64_t deadline_ns)>
        wait_until;
    // The process's CPU time in seconds.
    std::function<double()> cpu_seconds;
    // Starts the watchdog's thread; throws std::system_error when it cannot.
    std::function<std::thread(std::function<void()>)> start_thread;
};

// The default timing described above.
LoadWatchdogTiming default_load_watchdog_timing();

struct LoadWatchdog {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // The last step text.
    std::string label = "the start";
    // now() when the label last changed.
    std::int64_t stamp = 0;
    // Milliseconds before the first report after a label change.
    std::int32_t interval = 0;
    std::function<void(const std::string&)> sink;
    LoadWatchdogTiming timing;
    std::thread thread;
};

// The longest report text.
inline constexpr std::size_t kWatchdogReportMax = 255;

// Makes the watchdog (label "the start", stamp now), starts its thread and
// makes it the current one. An empty sink writes to the standard output, which
// the log capture copies. When the thread cannot start, one line says so, no
// watchdog is made (`out` stays empty) and the answer is false: the load goes
// on unwatched.
bool load_watchdog_start(std::unique_ptr<LoadWatchdog>& out, std::int32_t interval_ms,
                         std::function<void(const std::string&)> sink, LoadWatchdogTiming timing = {});

// Sets the current watchdog's label (empty for null) and stamp, and wakes its
// thread; nothing without a current watchdog.
void load_watchdog_label(const char* text);

// Stops the watchdog at once (its thread is woken and joined) and frees it;
// nothing for an empty pointer.
void load_watchdog_stop(std::unique_ptr<LoadWatchdog>& watchdog);

// The thread's body.
void load_watchdog_run(LoadWatchdog& watchdog);

}  // namespace korv3
