/*
 * Runs Work with small jobs, on real threads except where the thread is made to fail, and checks
 * its log, progress, result, stop request and destruction. A test hands a lambda to start, the
 * lambda talks back through report, and the test waits for done or lets the destructor join. The
 * jobs capture locals of the test by reference, so those locals are declared before the Work,
 * whose destructor waits for the job.
 */
#include "sdlfe/launcher/work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

using sdlfe::Work;
using sdlfe::own::Progress;
using sdlfe::own::Result;

// A log file the test reads back.
class Log {
public:
    Log() : f_(std::tmpfile()) {}
    ~Log() { std::fclose(f_); }
    // A copy would close the same FILE a second time.
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
    std::FILE* file() const { return f_; }
    // The stream is both written and read, so it is flushed and rewound before reading. Reading to
    // the end leaves the position there, and later lines are appended.
    std::string text() const {
        std::fflush(f_);
        std::rewind(f_);
        std::string out;
        char buf[256];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f_)) > 0) out.append(buf, n);
        return out;
    }

private:
    std::FILE* f_;
};

// There is no time limit: a job that never ends hangs the test here. Once done is true the result
// is already stored, because Work sets the flag after it.
void wait_done(const Work& w) {
    while (!w.done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Work, AChangedStageIsLoggedOnceAndTheResultTakenAfterDone) {
    Log log;
    Work w(log.file());
    w.kind = sdlfe::WorkKind::movies;
    ASSERT_TRUE(w.start("CONVERTING", [](const Work::Report& report) {
        // Only the stage decides whether a line is logged. The second report changes fraction and
        // detail, so it replaces the progress but adds no line; three reports give two stage
        // lines.
        report({"Checking a", 0.1, ""});
        report({"Checking a", 0.5, "inner"});
        report({"Checking b", 1.0, "x"});
        Result r;
        r.ok = true;
        r.message = "Done.";
        r.movies = 7;
        return r;
    }));
    wait_done(w);
    const Progress p = w.progress();
    EXPECT_EQ(p.stage, "Checking b");
    EXPECT_DOUBLE_EQ(p.fraction, 1.0);
    const Result r = w.take_result();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "Done.");
    EXPECT_EQ(r.movies, 7);
    EXPECT_EQ(w.title(), "CONVERTING");
    EXPECT_EQ(log.text(),
              "kv3: launcher: work: CONVERTING\n"
              "kv3: launcher: work stage: Checking a\n"
              "kv3: launcher: work stage: Checking b\n");
}

TEST(Work, AStopAskedBeforeTheFirstReportIsSeenThere) {
    Log log;
    Work w(log.file());
    // Holds the job back until the stop has been asked. Without it the first report could run
    // before ask_stop and return true.
    std::atomic<bool> go{false};
    ASSERT_TRUE(w.start("LOOK", [&go](const Work::Report& report) {
        while (!go.load()) std::this_thread::yield();
        Result r;
        r.cancelled = !report({"first", 0.0, ""});
        r.message = "Stopped. Nothing was changed.";
        return r;
    }));
    w.ask_stop();
    w.ask_stop();  // a second CANCEL changes nothing
    go = true;
    wait_done(w);
    EXPECT_TRUE(w.take_result().cancelled);
}

TEST(Work, DestructionStopsAndJoinsARunningJob) {
    Log log;
    // Declared outside the inner block so that it can be read after the Work is gone. The job's
    // loop ends only when report returns false, so a destructor that joined without asking for a
    // stop would hang.
    std::atomic<bool> returned{false};
    {
        Work w(log.file());
        ASSERT_TRUE(w.start("MOVING YOUR DATA", [&returned](const Work::Report& report) {
            while (report({"moving", 0.5, ""})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            returned = true;
            Result r;
            r.cancelled = true;
            return r;
        }));
    }
    EXPECT_TRUE(returned.load());
}

TEST(Work, ANewJobAwaitsTheOldOne) {
    Log log;
    // Each job takes the next number as it ends or starts: 0 for the old one and 1 for the new
    // one. The -1 start values would show a job that never got there.
    std::atomic<int> order{0};
    std::atomic<int> old_ended_at{-1};
    std::atomic<int> new_started_at{-1};
    auto slot = std::make_unique<Work>(log.file());
    slot->start("OLD", [&](const Work::Report& report) {
        while (report({"old", 0.0, ""})) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        old_ended_at = order++;
        return Result{};
    });
    slot = std::make_unique<Work>(log.file());  // the old one is stopped and awaited here
    slot->start("NEW", [&](const Work::Report&) {
        new_started_at = order++;
        return Result{};
    });
    wait_done(*slot);
    slot->take_result();
    EXPECT_EQ(old_ended_at.load(), 0);
    EXPECT_EQ(new_started_at.load(), 1);
}

// Differs from the old game: a thread that cannot be made gives a finished, failed job.
TEST(Work, AThreadThatCannotStartEndsTheWorkWithAFailure) {
    Log log;
    Work w(log.file());
    bool ran = false;
    // Throws the error type that std::thread itself uses when no thread can be made, which is the
    // one start catches.
    const Work::ThreadStarter no_threads = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_FALSE(w.start("INSTALLING", [&ran](const Work::Report&) {
        ran = true;
        return Result{};
    }, no_threads));
    // No wait is needed, since start stores the failed result and sets done before it returns
    // false.
    EXPECT_TRUE(w.done());
    const Result r = w.take_result();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
    EXPECT_FALSE(ran);
    // The title is logged before the thread is tried, so this line appears even though the job
    // never ran.
    EXPECT_EQ(log.text(), "kv3: launcher: work: INSTALLING\n");
}

// The separator depends on the detail alone; with both texts empty the prefix keeps its trailing
// space.
TEST(Work, TheResultLine) {
    const struct {
        const char* message;
        const char* detail;
        const char* line;
    } cases[] = {
        {"Installed.", "", "kv3: launcher: Installed."},
        {"Failed.", "disk full", "kv3: launcher: Failed. | disk full"},
        {"", "", "kv3: launcher: "},
    };
    for (const auto& c : cases) {
        Result r;
        r.message = c.message;
        r.detail = c.detail;
        EXPECT_EQ(sdlfe::work_result_line(r), c.line);
    }
}

}  // namespace
