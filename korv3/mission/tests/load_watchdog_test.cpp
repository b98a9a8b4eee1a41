// The load watchdog against an injected clock and wait: time only moves when
// the watchdog waits, up to the limit the test allows, so the reports are
// exact and nothing sleeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "korv3/mission/load_watchdog.h"

namespace {

constexpr std::int64_t kSecond = 1000000000;

// Time moves only inside the watchdog's waits, and only up to the limit the
// test sets; a wait past the limit blocks until the watchdog is woken.
class FakeTime {
public:
    korv3::LoadWatchdogTiming timing() {
        korv3::LoadWatchdogTiming t;
        t.now = [this] {
            const std::lock_guard<std::mutex> g(m_);
            return now_;
        };
        t.wait_until = [this](std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                              std::int64_t deadline) {
            {
                const std::lock_guard<std::mutex> g(m_);
                if (deadline <= limit_) {
                    if (deadline > now_) now_ = deadline;
                    return;
                }
                // Time runs on to the limit while the watchdog waits.
                if (limit_ > now_) now_ = limit_;
                ++blocks_;
                cv_.notify_all();
            }
            wake.wait(lock);
        };
        t.cpu_seconds = [] { return 3.4; };
        return t;
    }

    // Waits until the watchdog has blocked again (it did all it could up to
    // the limit), then sets the time: the caller may now change the label.
    void at(std::int64_t now) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return blocks_ != seen_; });
        seen_ = blocks_;
        now_ = now;
    }

    // Waits as `at` does, lets time run up to `limit` and wakes the watchdog.
    void run_to(korv3::LoadWatchdog& w, std::int64_t limit) {
        {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait(g, [this] { return blocks_ != seen_; });
            seen_ = blocks_;
            limit_ = limit;
        }
        // Taking the watchdog's lock makes sure it is inside its wait.
        { const std::lock_guard<std::mutex> g(w.lock); }
        w.wake.notify_all();
    }

    // Waits until the watchdog has blocked again.
    void settle() {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return blocks_ != seen_; });
        seen_ = blocks_;
    }

    std::int64_t now() {
        const std::lock_guard<std::mutex> g(m_);
        return now_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::int64_t now_ = 0;
    std::int64_t limit_ = 0;
    long blocks_ = 0;
    long seen_ = 0;
};

struct Reports {
    std::mutex m;
    std::vector<std::string> lines;

    std::function<void(const std::string&)> sink() {
        return [this](const std::string& text) {
            const std::lock_guard<std::mutex> g(m);
            lines.push_back(text);
        };
    }
    std::vector<std::string> taken() {
        const std::lock_guard<std::mutex> g(m);
        return lines;
    }
};

std::string report(long long seconds, const char* label) {
    return "kv3: load: nothing new for " + std::to_string(seconds) + " s, on \"" + label +
           "\" (CPU time so far 3 s)";
}

TEST(LoadWatchdog, AStepOfAHundredSecondsIsReportedAtTwentyAndEighty) {
    FakeTime time;
    Reports reports;
    std::unique_ptr<korv3::LoadWatchdog> w;
    ASSERT_TRUE(korv3::load_watchdog_start(w, 20000, reports.sink(), time.timing()));
    ASSERT_TRUE(w);
    // The step begins at 1 s and lasts 100 s.
    time.at(1 * kSecond);
    korv3::load_watchdog_label("Loading Textures (2/17) RGB NOHOLES");
    time.run_to(*w, 101 * kSecond);
    time.at(101 * kSecond);
    korv3::load_watchdog_label("Loading [ c2 ]");
    time.settle();
    korv3::load_watchdog_stop(w);
    EXPECT_FALSE(w);
    const std::vector<std::string> want = {report(20, "Loading Textures (2/17) RGB NOHOLES"),
                                           report(80, "Loading Textures (2/17) RGB NOHOLES")};
    EXPECT_EQ(reports.taken(), want);
}

TEST(LoadWatchdog, StepsShorterThanTheIntervalAreNotReported) {
    FakeTime time;
    Reports reports;
    std::unique_ptr<korv3::LoadWatchdog> w;
    ASSERT_TRUE(korv3::load_watchdog_start(w, 20000, reports.sink(), time.timing()));
    std::int64_t t = 0;
    for (const char* step :
         {"Loading Effects", "Loading Animations", "Loading DEClient", "Loading Weapons"}) {
        time.at(t);
        korv3::load_watchdog_label(step);
        // Each step lasts a nanosecond less than the interval.
        t += 20 * kSecond - 1;
        time.run_to(*w, t);
    }
    time.settle();
    EXPECT_EQ(time.now(), t);
    korv3::load_watchdog_stop(w);
    EXPECT_TRUE(reports.taken().empty());
}

TEST(LoadWatchdog, TheFirstStepAndANullLabel) {
    FakeTime time;
    Reports reports;
    std::unique_ptr<korv3::LoadWatchdog> w;
    ASSERT_TRUE(korv3::load_watchdog_start(w, 1000, reports.sink(), time.timing()));
    // Before any step text the label is "the start".
    time.run_to(*w, 1 * kSecond);
    time.at(1 * kSecond);
    korv3::load_watchdog_label(nullptr);
    time.run_to(*w, 2 * kSecond);
    time.settle();
    korv3::load_watchdog_stop(w);
    const std::vector<std::string> want = {report(1, "the start"), report(1, "")};
    EXPECT_EQ(reports.taken(), want);
}

TEST(LoadWatchdog, TheSinkMayUpdateTheLabel) {
    // The sink runs without the watchdog's lock, so a sink that reaches back
    // into the watchdog (or a log that blocks) does not stall the load.
    FakeTime time;
    std::vector<std::string> seen;
    std::unique_ptr<korv3::LoadWatchdog> w;
    auto sink = [&seen](const std::string& text) {
        seen.push_back(text);
        korv3::load_watchdog_label("after the report");
    };
    ASSERT_TRUE(korv3::load_watchdog_start(w, 1000, sink, time.timing()));
    time.run_to(*w, 1 * kSecond);
    time.settle();
    korv3::load_watchdog_stop(w);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], report(1, "the start"));
}

TEST(LoadWatchdog, StopWakesAtOnceAndLabelsWithoutAWatchdogDoNothing) {
    korv3::load_watchdog_label("no watchdog yet");
    Reports reports;
    std::unique_ptr<korv3::LoadWatchdog> w;
    // The real clock and wait, an hour's interval: stopping must not wait for it.
    ASSERT_TRUE(korv3::load_watchdog_start(w, 3600000, reports.sink()));
    korv3::load_watchdog_label("Loading HUD");
    korv3::load_watchdog_stop(w);
    EXPECT_FALSE(w);
    korv3::load_watchdog_label("after the stop");
    korv3::load_watchdog_stop(w);
    EXPECT_TRUE(reports.taken().empty());
}

TEST(LoadWatchdog, AThreadThatCannotStartLeavesTheLoadUnwatched) {
    korv3::LoadWatchdogTiming timing;
    timing.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    std::unique_ptr<korv3::LoadWatchdog> w;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(korv3::load_watchdog_start(w, 20000, {}, timing));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(w);
    EXPECT_EQ(out.rfind("kv3: load: the load watchdog could not start (", 0), 0u) << out;
    EXPECT_NE(out.find("; the load goes on unwatched\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    korv3::load_watchdog_label("nothing to wake");
}

TEST(LoadWatchdog, TheDefaultSinkWritesALineToTheLog) {
    FakeTime time;
    std::unique_ptr<korv3::LoadWatchdog> w;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(korv3::load_watchdog_start(w, 20000, {}, time.timing()));
    time.run_to(*w, 20 * kSecond);
    time.settle();
    korv3::load_watchdog_stop(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), report(20, "the start") + "\n");
}

TEST(LoadWatchdog, ALongLabelIsCutToTheReportLength) {
    FakeTime time;
    Reports reports;
    std::unique_ptr<korv3::LoadWatchdog> w;
    ASSERT_TRUE(korv3::load_watchdog_start(w, 1000, reports.sink(), time.timing()));
    const std::string label(400, 'x');
    time.at(0);
    korv3::load_watchdog_label(label.c_str());
    time.run_to(*w, 1 * kSecond);
    time.settle();
    korv3::load_watchdog_stop(w);
    const std::vector<std::string> lines = reports.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), korv3::kWatchdogReportMax);
    EXPECT_EQ(lines[0].rfind("kv3: load: nothing new for 1 s, on \"xxx", 0), 0u);
}

}  // namespace
