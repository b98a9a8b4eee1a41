/*
 * Runs a thread that sleeps until a deadline counted from the last step text and reports through a
 * sink when that deadline passes. load_watchdog_start creates the record and its thread,
 * load_watchdog_label feeds it new steps through a global pointer, and load_watchdog_stop ends it.
 * The record's own mutex guards label, stamp and stop, while a second mutex guards the global
 * pointer.
 */
#include "korv3/mission/load_watchdog.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/os/cpu_time.h"

namespace korv3 {
namespace {

// Guards g_current and, while held, keeps the watchdog it names alive, since load_watchdog_stop
// needs it before freeing. Where both locks are held, this one is taken first.
std::mutex g_current_lock;
LoadWatchdog* g_current = nullptr;

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The default sink: the standard output, which the log capture copies.
std::function<void(const std::string&)> say_to_log() {
    // Flushed at once, so the line is out even if the load never moves again.
    return [](const std::string& text) {
        std::fprintf(stdout, "%s\n", text.c_str());
        std::fflush(stdout);
    };
}

// Fills the timing's empty members with the defaults.
LoadWatchdogTiming complete(LoadWatchdogTiming timing) {
    // A caller may replace single members, such as the clock alone, and keep the defaults for the
    // others.
    LoadWatchdogTiming d = default_load_watchdog_timing();
    if (!timing.now) timing.now = std::move(d.now);
    if (!timing.wait_until) timing.wait_until = std::move(d.wait_until);
    if (!timing.cpu_seconds) timing.cpu_seconds = std::move(d.cpu_seconds);
    if (!timing.start_thread) timing.start_thread = std::move(d.start_thread);
    return timing;
}

}  // namespace

LoadWatchdogTiming default_load_watchdog_timing() {
    LoadWatchdogTiming t;
    t.now = steady_ns;
    t.wait_until = [](std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                      std::int64_t deadline_ns) {
        // An absolute time built from the same clock and epoch as steady_ns, so waiting again
        // after an early wake does not lengthen the wait.
        const std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadline_ns)};
        wake.wait_until(lock, deadline);
    };
    t.cpu_seconds = platform::os::process_cpu_seconds;
    t.start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
    return t;
}

void load_watchdog_run(LoadWatchdog& w) {
    std::unique_lock<std::mutex> lock(w.lock);
    std::int64_t last = w.stamp;
    std::int64_t wait_ms = w.interval;
    for (;;) {
        // Counted from the step's start, not from the last report: an interval of 10000 ms reports
        // at 10 s, 40 s and 160 s.
        const std::int64_t deadline = last + wait_ms * 1000000;
        while (!w.stop && w.stamp == last && w.timing.now() < deadline)
            w.timing.wait_until(w.wake, lock, deadline);
        // Tested before the stamp and the report, so a stop never produces a last line.
        if (w.stop) return;
        if (w.stamp != last) {
            last = w.stamp;
            wait_ms = w.interval;
            continue;
        }
        const long long seconds = (w.timing.now() - last) / 1000000000;
        char text[kWatchdogReportMax + 1];
        // A long label is cut to fit kWatchdogReportMax characters. The label is read while the
        // lock is held.
        std::snprintf(text, sizeof text,
                      "kv3: load: nothing new for %lld s, on \"%s\" (CPU time so far %.0f s)", seconds,
                      w.label.c_str(), w.timing.cpu_seconds());
        const std::string report = text;
        // Differs from the old game: the sink runs unlocked, so a slow log cannot stall the load.
        lock.unlock();
        // A label or stop that arrives during this call is not lost, as the loop tests both again
        // before it waits.
        w.sink(report);
        lock.lock();
        // Growing past this would overflow the deadline; a report every few
        // years is as good as none.
        if (wait_ms < std::numeric_limits<std::int64_t>::max() / 4000000) wait_ms *= 4;
    }
}

bool load_watchdog_start(std::unique_ptr<LoadWatchdog>& out, std::int32_t interval_ms,
                         std::function<void(const std::string&)> sink, LoadWatchdogTiming timing) {
    // Pass an empty pointer: destroying a record whose thread is still joinable would terminate
    // the process.
    out.reset();
    auto w = std::make_unique<LoadWatchdog>();
    w->timing = complete(std::move(timing));
    // Stamp, interval and sink are set before the thread starts, because it reads them without
    // further handshake.
    w->stamp = w->timing.now();
    w->interval = interval_ms;
    w->sink = sink ? std::move(sink) : say_to_log();
    LoadWatchdog* raw = w.get();
    try {
        w->thread = w->timing.start_thread([raw] { load_watchdog_run(*raw); });
    } catch (const std::system_error& e) {
        // Differs from the old game: a thread that cannot start leaves the load unwatched, not ended.
        std::fprintf(stdout,
                     "kv3: load: the load watchdog could not start (%s); the load goes on unwatched\n",
                     e.what());
        std::fflush(stdout);
        return false;
    }
    {
        // Published after the thread has started, so a failed start never becomes the current
        // watchdog. `raw` stays valid because moving the unique_ptr does not move the record.
        const std::lock_guard<std::mutex> guard(g_current_lock);
        g_current = raw;
    }
    out = std::move(w);
    return true;
}

void load_watchdog_label(const char* text) {
    const std::lock_guard<std::mutex> guard(g_current_lock);
    if (g_current == nullptr) return;
    {
        const std::lock_guard<std::mutex> record(g_current->lock);
        g_current->label = text != nullptr ? text : "";
        g_current->stamp = g_current->timing.now();
    }
    // Still under g_current_lock, so the record cannot be freed before the wake.
    g_current->wake.notify_all();
}

// The order matters: unpublish so that no label can reach the record, set the flag, wake, join,
// then free. The join also waits for a report being written.
void load_watchdog_stop(std::unique_ptr<LoadWatchdog>& watchdog) {
    if (!watchdog) return;
    {
        const std::lock_guard<std::mutex> guard(g_current_lock);
        if (g_current == watchdog.get()) g_current = nullptr;
    }
    {
        // Set under the lock, so the thread cannot miss it between testing the flag and starting
        // its wait.
        const std::lock_guard<std::mutex> record(watchdog->lock);
        watchdog->stop = true;
    }
    watchdog->wake.notify_all();
    if (watchdog->thread.joinable()) watchdog->thread.join();
    watchdog.reset();
}

}  // namespace korv3
