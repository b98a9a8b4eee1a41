#include "platform/os/run_limit.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace platform::os {
namespace {

using Clock = std::chrono::steady_clock;

// The moment the limit passes, in the clock's ticks; 0 without a limit.
std::atomic<Clock::rep> g_deadline{0};
std::atomic<std::uint64_t> g_limit_ms{0};

}  // namespace

void set_run_limit(std::uint64_t limit_ms) {
    const Clock::rep now = Clock::now().time_since_epoch().count();
    // Beyond some decades the clock's ticks would overflow: such a limit is none in practice.
    const std::uint64_t capped = limit_ms < (std::uint64_t{1} << 40) ? limit_ms : std::uint64_t{1} << 40;
    const auto span = std::chrono::duration_cast<Clock::duration>(
                          std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(capped)))
                          .count();
    g_limit_ms.store(limit_ms);
    // A deadline of 0 reads as no limit: one that falls on it moves a tick on.
    const Clock::rep deadline = now + span;
    g_deadline.store(deadline == 0 ? 1 : deadline);
}

void clear_run_limit() {
    g_deadline.store(0);
    g_limit_ms.store(0);
}

bool run_limit_passed() {
    const Clock::rep deadline = g_deadline.load(std::memory_order_relaxed);
    return deadline != 0 && Clock::now().time_since_epoch().count() >= deadline;
}

std::uint64_t run_limit_ms() {
    return g_limit_ms.load();
}

std::string run_limit_text() {
    const std::uint64_t ms = run_limit_ms();
    char text[48];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(ms / 1000));
    else
        std::snprintf(text, sizeof text, "%llu.%03llu s", static_cast<unsigned long long>(ms / 1000),
                      static_cast<unsigned long long>(ms % 1000));
    return text;
}

}  // namespace platform::os
