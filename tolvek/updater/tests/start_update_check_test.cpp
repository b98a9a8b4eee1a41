// The start-up check: the schedule to the second, the repairs on the caller's
// thread, a result taken once, TOL_LAUNCHER and an unfinished update; and the
// whole road of an update from the check to the next start's report.
#include "tolvek/updater/start_update_check.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/updater/apply_update.h"
#include "tolvek/updater/tests/tar_writer.h"
#include "tolvek/updater/tests/update_world.h"
#include "tolvek/updater/update_choices.h"
#include "tolvek/updater/update_fetch.h"
#include "tolvek/updater/updated_mark.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;
using kv3test::UpdateWorld;
using kv3test::WorldRelease;

// Sixty-four characters, the length of a SHA-256 in hex. It fills the list line of both the old
// copy and the new archive and is computed from the bytes of neither.
const std::string kSum(64, 'a');

// Polls as the menu does, once a "frame", without a clock.
void wait_done(const StartUpdateCheck& check) {
    while (check.running()) std::this_thread::yield();
}

// With a last check at 1000000 and 24 hours, the first due second is 1000000 + 86400 = 1086400;
// 1086399 is still too early. The hours are a parameter, so one hour makes 1003600 due.
TEST(StartUpdateCheck, DueAtExactlyTheHours) {
    UpdateChoices choices;
    choices.last_check = 1000000;
    EXPECT_TRUE(check_due(choices, 1000000 + 24 * 3600, 24));
    EXPECT_FALSE(check_due(choices, 1000000 + 24 * 3600 - 1, 24));
    EXPECT_TRUE(check_due(choices, 999999, 24));  // the clock went back
    EXPECT_TRUE(check_due(choices, 1000000 + 3600, 1));
    choices.ask_at_start = false;
    // With the question turned off, even twice the interval is not due.
    EXPECT_FALSE(check_due(choices, 1000000 + 48 * 3600, 24));
    // A clock that went back would make the check due, as above, but the player's choice is looked
    // at as well and wins.
    EXPECT_FALSE(check_due(choices, 0, 24));
}

// With no keys in the source the constructor starts no worker, so running() is false at once. A
// result is still there to be taken, an empty one, and the menu needs no special case for it.
TEST(StartUpdateCheck, WithoutASourceNothingRunsAndTheResultIsTakenOnce) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "kit" / "tolvek-updated.txt", "from=1.0.0\nto=1.1.0\n");
    UpdateSource source;
    source.identity.repo = "r";
    source.catalogs = {"file:///nowhere"};
    source.allow_file = true;  // a kit's catalogs setting does not replace the test's
    StartUpdateCheck check(source, (dir / "kit").string(), "");  // no keys
    EXPECT_FALSE(check.running());
    tolvek::UpdateCheck result;
    // The verdict and the three strings start with values no empty result holds, so the
    // expectations below show that take_result overwrites them instead of leaving them alone.
    result.verdict = 7;
    std::string counts = "x", unfinished = "x", finished = "x";
    EXPECT_TRUE(check.take_result(result, counts, &unfinished, &finished));
    EXPECT_EQ(result.verdict, 0);
    EXPECT_EQ(counts + unfinished + finished, "");
    // The second call reports that nothing is left to take. It also passes null for the two
    // optional strings, which a caller does when it has no use for them.
    EXPECT_FALSE(check.take_result(result, counts, nullptr, nullptr));
    EXPECT_TRUE(fs::exists(dir / "kit" / "tolvek-updated.txt"));  // not reported
}

// Three sibling folders stand for a swap that was cut short: K is the copy in use, K.old the one
// before it, and K.new a leftover that holds the player's mods.
TEST(StartUpdateCheck, TheRepairsRunBeforeTheWorker) {
    kv3test::TempDir dir;
    kv3test::write_file(dir / "K" / "kv3", "p");
    kv3test::write_file(dir / "K.old" / "kv3", "p");
    kv3test::write_file(dir / "K.new" / "kv3", "p");
    kv3test::write_file(dir / "K.new" / "mods" / "m", "the player's");
    UpdateSource source;
    // Only names in this list are moved back from K.new, so without it the player's file would
    // have no claim to be kept.
    source.keep_names = {"mods"};
    testing::internal::CaptureStdout();
    // The kit folder is empty, so no check follows. The folder of the program path, K, is what the
    // names K.old and K.new are derived from.
    StartUpdateCheck check(source, "", (dir / "K" / "kv3").string());
    // The capture ends right after the constructor returns, so both lines must have been printed
    // by then. A repair left to a worker could print too late to be seen here.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("tolvek: update: " + (dir / "K.new" / "mods").string() + " moved back into "),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find("tolvek: update: " + (dir / "K.old").string() + " (left by an earlier update) removed\n"),
        std::string::npos)
        << out;
    // The mods now lie in the copy in use with their bytes unchanged.
    EXPECT_EQ(kv3test::read_file(dir / "K" / "mods" / "m"), "the player's");
    EXPECT_FALSE(check.running());
}

// One player's machine across several starts: the world of releases and the kit folder outlive
// each run(), so the choices and marks one start writes are what the next one reads.
struct Start {
    UpdateWorld world;
    kv3test::TempDir kit_dir;
    std::string kit() const { return (kit_dir / "kit").string(); }
    UpdateSource source(const std::string& version, std::int64_t now) {
        UpdateSource s = world.source(version);
        // The clock is fixed at the given second, which lets a test place a start exactly on
        // either side of the schedule's limit.
        s.clock = [now] { return now; };
        s.counts_on = [] { return false; };
        return s;
    }
    // One whole start: build the check, wait for the worker, take the result, and destroy the
    // check on return. The expectation is EXPECT and not ASSERT, because a gtest ASSERT returns
    // without a value and does not compile in a function that returns one.
    tolvek::UpdateCheck run(const UpdateSource& s, std::string* unfinished = nullptr) {
        StartUpdateCheck check(s, kit(), "");
        wait_done(check);
        tolvek::UpdateCheck result;
        std::string counts;
        EXPECT_TRUE(check.take_result(result, counts, unfinished, nullptr));
        return result;
    }
};

TEST(StartUpdateCheck, TheLauncherLeavesTheScheduleButNotAnUnfinishedUpdate) {
    Start s;
    s.world.home("github", {{"v1.12.0", "new", "", true, true, "", "", -1}});
    s.world.write_catalog();
    // Both variables are set explicitly, so the outcome does not depend on the environment the
    // tests are run from.
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    kv3test::ScopedEnv launcher("TOL_LAUNCHER", "1");
    // The copy is at 1.11.0 and 1.12.0 is out, so verdict 0 means that nothing was asked. The last
    // check stays 0 too: a start under the launcher does not use up the schedule.
    EXPECT_EQ(s.run(s.source("1.11.0", 100000)).verdict, 0);
    EXPECT_EQ(read_update_choices(s.kit()).last_check, 0);

    // The mark says that an update to 1.12.0 was begun, while the program that starts next still
    // calls itself 1.11.0. That mismatch is what makes the update unfinished.
    ASSERT_TRUE(write_updated_mark(s.kit(), UpdatedMark{"1.11.0", "1.12.0", "", true, ""}));
    std::string unfinished;
    // TOL_LAUNCHER is still set here; the mark alone makes the difference to the run above.
    const tolvek::UpdateCheck result = s.run(s.source("1.11.0", 100000), &unfinished);
    EXPECT_EQ(unfinished, "1.12.0");
    EXPECT_NE(result.verdict, 0);
    // This time the check did run, so the time of the fixed clock is written down.
    EXPECT_EQ(read_update_choices(s.kit()).last_check, 100000);
}

TEST(StartUpdateCheck, TheScheduleAndTheKitTestRun) {
    Start s;
    s.world.home("github", {{"v1.12.0", "new", "", true, true, "", "", -1}});
    s.world.write_catalog();
    kv3test::ScopedEnv launcher("TOL_LAUNCHER", nullptr);
    {
        // A test run must neither ask nor record a time. Had it stored 100000, the next start at
        // the same second would not be due and the expectation after this block would fail.
        kv3test::ScopedEnv test_run("TOL_VEK_TEST", "1");
        EXPECT_EQ(s.run(s.source("1.11.0", 100000)).verdict, 0);
    }
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    // The last check is still 0, and 100000 is more than 86400 seconds later, so the check is due.
    // It stores 100000 for the two starts below.
    EXPECT_NE(s.run(s.source("1.11.0", 100000)).verdict, 0);
    const std::int64_t hours = 24;  // the kit's default
    // 100000 + 86400 is 186400: one second earlier stays quiet, and that quiet start must not move
    // the stored time, or the next line would not be due.
    EXPECT_EQ(s.run(s.source("1.11.0", 100000 + hours * 3600 - 1)).verdict, 0);
    EXPECT_NE(s.run(s.source("1.11.0", 100000 + hours * 3600)).verdict, 0);
}

#ifndef _WIN32
// The catalog is a fifo nobody writes into: the check hangs on it until the
// object is destroyed, which stops the download; this start's count is then
// not sent.
TEST(StartUpdateCheck, TheDestructorStopsADownloadUnderWay) {
    Start s;
    const fs::path fifo = s.kit_dir / "catalog.json";
    kv3test::make_fifo(fifo);
    UpdateSource source = s.source("1.11.0", 100000);
    source.catalogs = {"file://" + fifo.string()};
    // The counts are on here, unlike in Start::source, so a missing count line can only come from
    // the stop and not from the setting.
    source.counts_on = [] { return true; };
    source.counts_address = "file://" + (s.kit_dir / "counts").string();
    // This file stands for an install that is not counted yet. It has to survive a start that was
    // stopped, so that a later start can still count it.
    kv3test::write_file(fs::path(s.kit()) / "tolvek-first-setup.txt", "#\n");
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    kv3test::ScopedEnv launcher("TOL_LAUNCHER", nullptr);
    testing::internal::CaptureStdout();
    // Declared outside the block so that the writing end stays open past the destructor. Closing
    // it earlier would give the reader an end of file, and the download would finish by itself
    // instead of being stopped.
    int writer = -1;
    {
        StartUpdateCheck check(source, s.kit(), "");
        // The fifo takes a writer once the download has it open for reading.
        while ((writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) std::this_thread::yield();
        // The open above succeeded, so the download has the fifo open and waits for bytes that
        // never come; the worker must still be busy.
        EXPECT_TRUE(check.running());
    }
    ::close(writer);
    // The destructor has returned by now, so whatever the worker had to say is already in the
    // capture.
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("tolvek: count:"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(fs::path(s.kit()) / "tolvek-first-setup.txt"));  // the install is counted later
}
#else
// Windows' file systems hold no fifos: there the catalog's curl (the stand-in)
// never answers and waits until it is ended; the destructor stops it so.
TEST(StartUpdateCheck, TheDestructorStopsADownloadUnderWay) {
    Start s;
    kv3test::write_file(s.world.curl_root() / "stall.txt", "");
    UpdateSource source = s.source("1.11.0", 100000);
    source.counts_on = [] { return true; };
    source.counts_address = UpdateWorld::address(s.kit_dir / "counts");
    kv3test::write_file(fs::path(s.kit()) / "tolvek-first-setup.txt", "#\n");
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    kv3test::ScopedEnv launcher("TOL_LAUNCHER", nullptr);
    testing::internal::CaptureStdout();
    {
        StartUpdateCheck check(source, s.kit(), "");
        EXPECT_TRUE(kv3test::wait_until([&] { return fs::exists(s.world.curl_root() / "stalled.txt"); }));
        EXPECT_TRUE(check.running());
    }
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("tolvek: count:"), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(fs::path(s.kit()) / "tolvek-first-setup.txt"));  // the install is counted later
}
#endif

// The whole road: a folder copy at 1.11.0 finds 1.12.0, downloads and proves
// it, puts it in place through the shell helper, and the next start reports it.
TEST(UpdateRoad, FromTheCheckToTheNextStartsReport) {
    Start s;
    const fs::path copy = s.kit_dir / "Korvash";
    const fs::path marker = s.kit_dir / "marker";
    kv3test::write_file(copy / "kv3", "old program");
    // The copy's own file list names kv3 but not the mods folder, so the player's file is not part
    // of the release.
    kv3test::write_file(copy / "virirod-files.sha256", kSum + "  kv3\n");
    kv3test::write_file(copy / "mods" / "m.txt", "the player's mod");
    // The new program is a shell script that leaves a marker, which proves that the swapped-in
    // file was really started. Mode 0755 matters: without the execute bit kept through unpacking,
    // it could not run.
    const std::string archive =
        kv3test::tar_of({{"Korv3-1.12.0/kv3", '0', 0755,
                          "#!/bin/sh\necho started >" + marker.string() + ".part && mv " + marker.string() +
                              ".part " + marker.string() + "\n"},
                         {"Korv3-1.12.0/virirod-files.sha256", '0', 0644, kSum + "  kv3\n"}});
    s.world.home("github", {{"v1.12.0", "new", archive, true, true, "", "", -1}});
    s.world.write_catalog();
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    kv3test::ScopedEnv launcher("TOL_LAUNCHER", nullptr);

    UpdateSource source = s.source("1.11.0", 100000);
    source.install_dir = copy.string();
    source.program_rel = "kv3";
    source.keep_names = {"mods"};
    source.test_run = false;
    std::string counts;
    // The check is called directly here, without StartUpdateCheck, because the download and the
    // apply step need its result and the catalog's counts.
    const tolvek::UpdateCheck found = check_update(source, counts, {});
    ASSERT_NE(found.verdict, 0) << found.message;
    std::string file, error;
    bool github = false, canceled = false;
    ASSERT_TRUE(download_update(source, found, s.world.work().string(), {}, file, github, error, canceled))
        << error;

    const fs::path pid_file = s.kit_dir / "pid";
    // The shell writes its own process id and has ended when run() returns. The helper is thus
    // given the id of a program that is already gone and can go ahead.
    ASSERT_EQ(kv3test::run("sh -c 'echo $$ >" + pid_file.string() + "'"), 0);
    std::vector<std::string> started;
    ApplyHooks hooks;
    hooks.program = (copy / "kv3").string();
    hooks.pid = static_cast<std::uint32_t>(std::stoul(kv3test::read_file(pid_file)));
    // The hook only records the command and claims success. That leaves the old copy in place
    // until the test runs the helper itself, so the state in between can be looked at.
    hooks.start = [&started](const std::vector<std::string>& args, const std::string&) {
        started = args;
        return true;
    };
    const tolvek::Outcome out = apply_update_with(source, 4, s.kit(), file, github, "v1.12.0", counts, hooks);
    ASSERT_TRUE(out.ok) << out.text;
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], "/bin/sh");
    // The mark is already on disk before the helper has run. If the swap never happened, the next
    // start could tell from it that an update was left unfinished.
    EXPECT_TRUE(fs::exists(fs::path(s.kit()) / "tolvek-updated.txt"));
    // The helper runs in the foreground, so the swap is over when this returns and the folders can
    // be checked at once.
    ASSERT_EQ(kv3test::run("/bin/sh " + started[1]), 0);
    EXPECT_EQ(kv3test::read_file(copy / "mods" / "m.txt"), "the player's mod");
    EXPECT_FALSE(fs::exists(s.kit_dir / "Korvash.old"));
    // The restarted program runs in the background; its marker is renamed into place whole.
    ASSERT_TRUE(kv3test::wait_until([&marker] {
        // The overload with an error code does not throw, so a failed look while polling only
        // means another try.
        std::error_code ec;
        return fs::exists(marker, ec);
    }));
    EXPECT_EQ(kv3test::read_file(marker), "started\n");

    // The next start, now at 1.12.0.
    UpdateSource next = s.source("1.12.0", 100000 + 60);
    next.install_dir = copy.string();
    next.program_rel = "kv3";
    testing::internal::CaptureStdout();
    std::string finished;
    {
        StartUpdateCheck check(next, s.kit(), "");
        // The worker also prints and writes the log, so it must have ended before the capture is
        // closed and the log is read.
        wait_done(check);
        tolvek::UpdateCheck result;
        std::string catalog_counts;
        ASSERT_TRUE(check.take_result(result, catalog_counts, nullptr, &finished));
    }
    const std::string said = testing::internal::GetCapturedStdout();
    // The report joins both versions from the mark with the home the file came from; "github"
    // follows from the flag that download_update set and apply_update_with was given.
    EXPECT_EQ(finished, "1.11.0 to 1.12.0 (github)");
    const std::string log = kv3test::read_file(fs::path(s.kit()) / "update.log");
    EXPECT_NE(log.find("finished 1.11.0 to 1.12.0 (github)\n"), std::string::npos) << log;
    // The update is counted once (the counts are off here, so it says so once).
    const std::string count_line =
        "tolvek: count: the update 1.11.0 to 1.12.0 not sent (the counts are off)\n";
    ASSERT_NE(said.find(count_line), std::string::npos) << said;
    // The second search starts one character after the first match, so it finds the line only if
    // it was printed twice.
    EXPECT_EQ(said.find(count_line, said.find(count_line) + 1), std::string::npos) << said;
    // The mark is gone once it has been reported, so a further start has nothing to report or
    // count again.
    EXPECT_FALSE(fs::exists(fs::path(s.kit()) / "tolvek-updated.txt"));
}

}  // namespace
