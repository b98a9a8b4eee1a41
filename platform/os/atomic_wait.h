#pragma once
// Waiting for an atomic value to change, and waking the threads that wait.
// On Windows the C++ library's own std::atomic wait has no system wait under
// it: it checks the value and then sleeps on a shared condition without
// holding its lock, so a wake that falls between the two is lost and the
// waiter sleeps for good. These go to the system's address wait there, and to
// std::atomic's own elsewhere.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform::os {

// Returns once `value` holds something other than `old` (read with acquire
// order); at once when it already does.
void atomic_wait(const std::atomic<std::uint64_t>& value, std::uint64_t old);
void atomic_wait(const std::atomic<int>& value, int old);
void atomic_wait(const std::atomic<bool>& value, bool old);

// Wakes every thread waiting in atomic_wait on `value`; call it after the
// store that changed it.
void atomic_notify_all(std::atomic<std::uint64_t>& value);
void atomic_notify_all(std::atomic<int>& value);
void atomic_notify_all(std::atomic<bool>& value);

// Spins, with no call to the system, until `ready()` holds or about `most` has
// passed; whether it held. For a wait that another running thread ends within
// microseconds (the step it is making), where going to sleep and being woken
// again would cost more than the wait itself; a caller that gets false waits
// the system's way.
template <typename Ready>
bool spin_until(Ready ready, std::chrono::nanoseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() >= until) return ready();
    }
}

// A lock held for a few instructions at a time, by threads that seldom meet
// there. A thread that finds it held spins for the holder's step and sleeps
// only when the holder was stopped in it (a busy system took its processor):
// a plain mutex sends every meeting through the system, the waiter to sleep
// and the holder to wake it, which on a virtual machine costs each side tens
// of microseconds, far more than the step they met over.
class BriefLock {
public:
    void lock() {
        int free = kFree;
        if (state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) return;
        lock_after_spin();
    }
    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaitedFor) atomic_notify_all(state_);
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kWaitedFor = 2;  // held, and a thread may sleep on it
    // Some hundred times the steps it guards.
    static constexpr std::chrono::microseconds kSpin{10};

    void lock_after_spin() {
        if (spin_until(
                [this] {
                    int free = kFree;
                    return state_.load(std::memory_order_relaxed) == kFree &&
                           state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire);
                },
                kSpin))
            return;
        // Taken as waited for, so that its unlock wakes whoever sleeps.
        while (state_.exchange(kWaitedFor, std::memory_order_acquire) != kFree)
            atomic_wait(state_, kWaitedFor);
    }

    std::atomic<int> state_{kFree};
};

}  // namespace platform::os
