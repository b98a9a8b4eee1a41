/*
 * Hands each wait and wake to std::atomic, whose wait rechecks the value after waking, so callers
 * need no loop.
 */
#include "platform/os/atomic_wait.h"

namespace platform::os {

// Acquire order lets the waiter see what the other thread wrote before its release store.
void atomic_wait(const std::atomic<std::uint64_t>& value, std::uint64_t old) {
    value.wait(old, std::memory_order_acquire);
}
void atomic_wait(const std::atomic<int>& value, int old) { value.wait(old, std::memory_order_acquire); }
void atomic_wait(const std::atomic<bool>& value, bool old) { value.wait(old, std::memory_order_acquire); }

void atomic_notify_all(std::atomic<std::uint64_t>& value) { value.notify_all(); }
void atomic_notify_all(std::atomic<int>& value) { value.notify_all(); }
void atomic_notify_all(std::atomic<bool>& value) { value.notify_all(); }

}  // namespace platform::os
