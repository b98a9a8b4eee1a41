// The atomic waits: threads that take turns through one value, each waiting
// for its own turn and waking the others when it has taken it, all reach the
// end. A wake lost between a waiter's look at the value and its sleep leaves
// every thread waiting for good; the turns then stop, which the guard says
// (and ends the program) instead of hanging the run.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/atomic_wait.h"

namespace {

// Ends the program when the turns have not all been taken long after they
// should have been: a lost wake leaves the threads asleep with no end.
class StoppedTurnsGuard {
public:
    explicit StoppedTurnsGuard(const std::atomic<std::uint64_t>& taken, std::uint64_t all)
        : thread_([this, &taken, all] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::minutes(2), [this] { return done_; })) {
                  std::fprintf(stderr, "the turns stopped at %llu of %llu: a wake was lost\n",
                               static_cast<unsigned long long>(taken.load()),
                               static_cast<unsigned long long>(all));
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~StoppedTurnsGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// Work of a varying length between turns, so that the waiters go to sleep
// and are woken at every point of their way there.
volatile unsigned g_sink = 0;
void work(std::uint64_t turn) {
    const unsigned steps = static_cast<unsigned>((turn * 2654435761u) % 2000u);
    for (unsigned i = 0; i < steps; ++i) g_sink = g_sink + i;
}

// `threads` threads take `turns` turns each; turn n is thread n % threads's,
// and the value shows it as encode(n).
template <class T, class Encode>
std::uint64_t take_turns(int threads, std::uint64_t turns, Encode encode) {
    std::atomic<T> value{encode(0)};
    std::atomic<std::uint64_t> taken{0};
    const std::uint64_t all = turns * static_cast<std::uint64_t>(threads);
    {
        const StoppedTurnsGuard guard(taken, all);
        std::vector<std::thread> team;
        for (int me = 0; me < threads; ++me)
            team.emplace_back([&, me] {
                for (std::uint64_t k = 0; k < turns; ++k) {
                    const std::uint64_t mine = k * static_cast<std::uint64_t>(threads) + static_cast<std::uint64_t>(me);
                    for (T seen; (seen = value.load(std::memory_order_acquire)) != encode(mine);)
                        platform::os::atomic_wait(value, seen);
                    work(mine);
                    taken.fetch_add(1, std::memory_order_relaxed);
                    value.store(encode(mine + 1), std::memory_order_release);
                    platform::os::atomic_notify_all(value);
                }
            });
        for (std::thread& t : team) t.join();
    }
    return taken.load();
}

TEST(AtomicWait, ThreadsTakingTurnsThroughOneValueAllReachTheEnd) {
    struct Case {
        const char* kind;
        std::uint64_t (*run)();
        std::uint64_t all;
    };
    const Case cases[] = {
        {"64-bit counter, four threads",
         [] { return take_turns<std::uint64_t>(4, 25000, [](std::uint64_t n) { return n; }); }, 100000},
        {"int counter, three threads",
         [] { return take_turns<int>(3, 10000, [](std::uint64_t n) { return static_cast<int>(n); }); }, 30000},
        // Two threads can share a flag: it tells whose turn it is.
        {"flag, two threads",
         [] { return take_turns<bool>(2, 20000, [](std::uint64_t n) { return n % 2 == 1; }); }, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.run(), c.all);
    }
}

}  // namespace

// A spin gives up after about its time and says whether the value came: a
// caller that is told it came skips its wait, one that is told it did not
// waits the system's way, so a wrong answer either way loses a wake or a value.
TEST(AtomicWait, SpinSaysWhetherTheValueCameWithinItsTime) {
    std::atomic<bool> ready{true};
    EXPECT_TRUE(platform::os::spin_until([&] { return ready.load(); }, std::chrono::microseconds(0)));

    ready = false;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::os::spin_until([&] { return ready.load(); }, std::chrono::microseconds(300)));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(300));

    std::thread setter([&] { ready.store(true, std::memory_order_release); });
    EXPECT_TRUE(platform::os::spin_until([&] { return ready.load(std::memory_order_acquire); },
                                         std::chrono::minutes(1)));
    setter.join();
}

// The brief lock lets one thread at a time through: threads that add to a
// plain count under it lose no addition. Some holders stay in it for a
// millisecond, as a holder a busy system stopped does, so that the others
// give up spinning and sleep; a wake lost then leaves them asleep for good
// (the guard says so), and a thread let in beside the holder loses a count.
TEST(BriefLock, LetsOneThreadThroughAtATimeAndWakesThoseThatSlept) {
    constexpr int kThreads = 4;
    constexpr std::uint64_t kRounds = 4000;
    platform::os::BriefLock lock;
    std::uint64_t count = 0;  // plain: only the lock orders its additions
    std::atomic<std::uint64_t> taken{0};
    {
        const StoppedTurnsGuard guard(taken, kRounds * kThreads);
        std::vector<std::thread> team;
        for (int me = 0; me < kThreads; ++me)
            team.emplace_back([&, me] {
                for (std::uint64_t k = 0; k < kRounds; ++k) {
                    const std::lock_guard<platform::os::BriefLock> hold(lock);
                    const std::uint64_t before = count;
                    if ((k + static_cast<std::uint64_t>(me)) % 500 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    else
                        work(k);
                    count = before + 1;
                    taken.fetch_add(1, std::memory_order_relaxed);
                }
            });
        for (std::thread& t : team) t.join();
    }
    EXPECT_EQ(count, kRounds * kThreads);
}
