#include "platform/os/atomic_wait.h"

#include <windows.h>

namespace platform::os {

namespace {

// The system compares the bytes at the address with `old` and sleeps only
// while they match, under its own lock, so a wake after the store is never
// lost; a wake for another value brings the loop round again.
template <class T>
void wait_while(const std::atomic<T>& value, T old) {
    static_assert(sizeof(std::atomic<T>) == sizeof(T) && std::atomic<T>::is_always_lock_free);
    while (value.load(std::memory_order_acquire) == old)
        WaitOnAddress(const_cast<std::atomic<T>*>(&value), &old, sizeof(T), INFINITE);
}

}  // namespace

void atomic_wait(const std::atomic<std::uint64_t>& value, std::uint64_t old) { wait_while(value, old); }
void atomic_wait(const std::atomic<int>& value, int old) { wait_while(value, old); }
void atomic_wait(const std::atomic<bool>& value, bool old) { wait_while(value, old); }

void atomic_notify_all(std::atomic<std::uint64_t>& value) { WakeByAddressAll(&value); }
void atomic_notify_all(std::atomic<int>& value) { WakeByAddressAll(&value); }
void atomic_notify_all(std::atomic<bool>& value) { WakeByAddressAll(&value); }

}  // namespace platform::os
