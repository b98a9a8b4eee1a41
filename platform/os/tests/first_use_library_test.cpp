// A library linked on first use, against a fixture library of the test's own:
// not loaded until called, every argument of the loading call delivered, the
// steps asked for run before that call goes on, and threads racing to the
// first call all answered.

#include "platform/os/first_use_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

extern "C" {
void fixture_set_mode(int value);
int fixture_mode();
double fixture_weigh(long a, long b, long c, long d, long e, long f, long g, double x0, double x1, double x2,
                     double x3, double x4, double x5, double x6, double x7, double x8);
double fixture_sum(int count, ...);
}

namespace {

bool fixture_loaded() {
    void* handle = dlopen(KV3_FIRST_USE_FIXTURE, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

double weigh_plainly(long base, double fraction) {
    double sum = 0;
    for (int i = 0; i < 7; ++i) sum += (i + 1) * static_cast<double>(base + i);
    for (int i = 0; i < 9; ++i) sum += (i + 1) * (fraction + 0.5 * i);
    return sum;
}

double weigh(long base, double fraction) {
    return fixture_weigh(base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, fraction,
                         fraction + 0.5, fraction + 1.0, fraction + 1.5, fraction + 2.0, fraction + 2.5,
                         fraction + 3.0, fraction + 3.5, fraction + 4.0);
}

int steps_run = 0;

}  // namespace

TEST(FirstUseLibrary, IsLoadedByItsFirstCallAfterTheStepsAskedFor) {
    ASSERT_FALSE(fixture_loaded()) << "the program's start loaded " KV3_FIRST_USE_FIXTURE;
    platform::os::when_library_loaded("fixture_mode", [] {
        ++steps_run;
        fixture_set_mode(7);
    });
    EXPECT_EQ(steps_run, 0);
    EXPECT_FALSE(fixture_loaded());
    // The call that loads the library already meets what the step set.
    EXPECT_EQ(fixture_mode(), 7);
    EXPECT_EQ(steps_run, 1);
    EXPECT_TRUE(fixture_loaded());
    EXPECT_EQ(fixture_mode(), 7);
    EXPECT_EQ(steps_run, 1);
    // Once loaded, or for a function no such library has, the step runs at once.
    platform::os::when_library_loaded("fixture_mode", [] { ++steps_run; });
    EXPECT_EQ(steps_run, 2);
    platform::os::when_library_loaded("no_library_has_this", [] { ++steps_run; });
    EXPECT_EQ(steps_run, 3);
}

TEST(FirstUseLibrary, TheLoadingCallGetsEveryArgument) {
    ASSERT_FALSE(fixture_loaded());
    EXPECT_EQ(weigh(-3, 0.25), weigh_plainly(-3, 0.25));
    EXPECT_EQ(weigh(1L << 40, -7.75), weigh_plainly(1L << 40, -7.75));
}

TEST(FirstUseLibrary, TheLoadingCallWithVariableArgumentsGetsThem) {
    ASSERT_FALSE(fixture_loaded());
    EXPECT_EQ(fixture_sum(3, 1.5, -2.0, 0.25), 1.5 - 4.0 + 0.75);
    EXPECT_EQ(fixture_sum(10, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0), 55.0);
}

TEST(FirstUseLibrary, ThreadsRacingToTheFirstCallAreAllAnswered) {
    ASSERT_FALSE(fixture_loaded());
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<double> got(kThreads), wanted(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        wanted[t] = weigh_plainly(100 * t, 0.125 * t);
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            got[t] = weigh(100 * t, 0.125 * t);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(got, wanted);
    EXPECT_TRUE(fixture_loaded());
}
