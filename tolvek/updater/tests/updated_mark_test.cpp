// The updated mark byte for byte and its reader's rules, the helper's notes,
// the report of the last update at start, and the usage counts with the
// first-setup mark.
#include "tolvek/updater/updated_mark.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/testing.h"
#include "tolvek/updater/update_choices.h"
#include "tolvek/updater/usage_counts.h"
#include "tolvek/updater/work_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvek::sdl;

// The text has a fixed shape: a true flag is written as src=github and a false one as src=mirror,
// an empty counts keeps its line, and an empty agent drops its line altogether.
TEST(UpdatedMark, TheMarkByteForByte) {
    UpdatedMark mark{"1.11.0", "1.12.0", "https://counts.example.org/c", true, "launcher"};
    EXPECT_EQ(updated_mark_text(mark),
              "# An update this game installed, reported once by its next start (tol-setup-vek)\n"
              "from=1.11.0\nto=1.12.0\nsrc=github\ncounts=https://counts.example.org/c\nagent=launcher\n");
    EXPECT_EQ(updated_mark_text(UpdatedMark{"a", "b", "", false, ""}),
              "# An update this game installed, reported once by its next start (tol-setup-vek)\n"
              "from=a\nto=b\nsrc=mirror\ncounts=\n");
    kv3test::TempDir dir;
    ASSERT_TRUE(write_updated_mark((dir / "kit" / "deep").string(), mark));
    EXPECT_EQ(kv3test::read_file(dir / "kit" / "deep" / "tolvek-updated.txt"), updated_mark_text(mark));
    kv3test::save_seed("fuzz_updated_mark", "mark", updated_mark_text(mark));
    UpdatedMark back;
    // Reading uses the mark up: the file is gone afterwards, which is what lets an update be
    // reported only once.
    EXPECT_TRUE(read_updated_mark((dir / "kit" / "deep").string(), back));
    EXPECT_EQ(back, mark);
    EXPECT_FALSE(fs::exists(dir / "kit" / "deep" / "tolvek-updated.txt"));
    back.from = "kept";
    EXPECT_FALSE(read_updated_mark((dir / "kit" / "deep").string(), back));
    EXPECT_EQ(back.from, "kept");  // no file: the record stays as it was
}

TEST(UpdatedMark, TheReadersRules) {
    struct Case {
        std::string text;
        UpdatedMark expect;
    };
    const std::vector<Case> cases = {
        {"from=1\r\nto=2\r\n\r\nsrc=github\r\n", {"1", "2", "", true, ""}},
        {"from=\nto=\n", {"", "", "", false, ""}},
        {"to=2\nto=3\nfrom=a b \n", {"a b ", "3", "", false, ""}},
        {"src=github \nsrc=GITHUB\nagent=Launcher\nagent=launcher2\n", {"", "", "", false, ""}},
        {"src=github\nsrc=mirror\n", {"", "", "", true, ""}},
        {"counts=http://x\ncounts=file:///c\n", {"", "", "", false, ""}},
        {"counts=https://\ncounts=https:/\n", {"", "", "https://", false, ""}},
        {"counts=https://a\ncounts=https://b?x=1\n", {"", "", "https://b?x=1", false, ""}},
        {"# from=1\nto=2", {"", "2", "", false, ""}},
        {"agent=launcher\n", {"", "", "", false, "launcher"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_updated_mark(c.text), c.expect) << c.text;
        kv3test::save_seed("fuzz_updated_mark", "rules-" + std::to_string(&c - cases.data()), c.text);
    }
}

// retries_lines splits the file and drops blank lines and trailing blanks, so the three-line text
// counts as 2 tries. Two are joined with a semicolon; of seven only the first and last are shown
// around the dots, with the full count in front.
TEST(UpdatedMark, TheHelpersNotes) {
    EXPECT_EQ(retries_summary({}), "");
    EXPECT_EQ(retries_summary(retries_lines("move kv3: try 1 failed\r\n")),
              "the helper waited on held files, 1 try failed: move kv3: try 1 failed");
    EXPECT_EQ(retries_summary(retries_lines("move a: try 1 failed  \r\n   \r\nmove a: try 2 failed\r\n")),
              "the helper waited on held files, 2 tries failed: move a: try 1 failed; move a: try 2 failed");
    std::string seven;
    for (int i = 1; i <= 7; ++i) seven += "move a: try " + std::to_string(i) + " failed\r\n";
    kv3test::save_seed("fuzz_updated_mark", "retries-seven", seven);
    EXPECT_EQ(
        retries_summary(retries_lines(seven)),
        "the helper waited on held files, 7 tries failed: move a: try 1 failed ... move a: try 7 failed");
    EXPECT_EQ(failed_message("could not move the old copy aside \r\n\n"),
              "could not move the old copy aside");
    EXPECT_EQ(failed_message(" \r\n"), "");
}

// A kit folder and a work folder for one running copy, v1.12.0 unless a test changes it. The
// source is filled in before update_download_mark is called, since that call takes it to give the
// work folder. Its error is dropped; NoMarkReportsNothing checks that work is not empty.
struct World {
    kv3test::TempDir dir;
    UpdateSource source;
    std::string kit;
    std::string work;
    World() {
        source.identity.game = "kv3";
        source.identity.version_tag = "v1.12.0";
        source.work_base = (dir / "work").string();
        source.allow_file = true;
        kit = (dir / "kit").string();
        fs::create_directories(kit);
        fs::create_directories(source.work_base);
        std::string error;
        work = update_download_mark(source.work_base, source, error);
    }
    std::string log() const {
        return fs::exists(fs::path(kit) / "update.log") ? kv3test::read_file(fs::path(kit) / "update.log")
                                                        : "";
    }
};

// found starts as true so that the call has to write false. A mark without a to line is deleted
// but still counts as not found, and the helper's retries note is left in place in both cases.
TEST(UpdateReport, NoMarkReportsNothing) {
    World w;
    ASSERT_FALSE(w.work.empty());
    kv3test::write_file(fs::path(w.work) / "tolvek-update-retries.txt", "move a: try 1 failed\r\n");
    bool found = true;
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, nullptr, &found), "");
    EXPECT_FALSE(found);
    EXPECT_TRUE(fs::exists(fs::path(w.work) / "tolvek-update-retries.txt"));
    kv3test::write_file(fs::path(w.kit) / "tolvek-updated.txt", "from=1.11.0\n");
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, nullptr, &found), "");
    EXPECT_FALSE(found);
    EXPECT_FALSE(fs::exists(fs::path(w.kit) / "tolvek-updated.txt"));
    EXPECT_TRUE(fs::exists(fs::path(w.work) / "tolvek-update-retries.txt"));
    EXPECT_EQ(w.log(), "");
}

// The running v1.12.0 equals the mark's target, so the update counts as finished and nothing is
// owed. The retries note is printed, logged and deleted; the finished line goes to the log and the
// out string but not to stdout, and the failed note stays.
TEST(UpdateReport, AFinishedUpdateIsLoggedOnce) {
    World w;
    ASSERT_TRUE(write_updated_mark(w.kit, UpdatedMark{"1.11.0", "1.12.0", "", true, ""}));
    kv3test::write_file(fs::path(w.work) / "tolvek-update-retries.txt", "move kv3: try 1 failed\r\n");
    kv3test::write_file(fs::path(w.work) / "tolvek-update-failed.txt", "stays after a finished update\n");
    std::string finished;
    bool found = false;
    // gtest allows one open stdout capture at a time, so each is closed by GetCapturedStdout
    // before the next begins.
    testing::internal::CaptureStdout();
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, &finished, &found), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(found);
    EXPECT_EQ(finished, "1.11.0 to 1.12.0 (github)");
    EXPECT_EQ(out, "tolvek: update: the helper waited on held files, 1 try failed: move kv3: try 1 failed\n");
    const std::string log = w.log();
    EXPECT_NE(log.find("the helper waited on held files, 1 try failed: move kv3: try 1 failed\n"),
              std::string::npos);
    EXPECT_NE(log.find("finished 1.11.0 to 1.12.0 (github)\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(fs::path(w.work) / "tolvek-update-retries.txt"));
    EXPECT_TRUE(fs::exists(fs::path(w.work) / "tolvek-update-failed.txt"));
    // Reported once.
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, &finished, &found), "");
    EXPECT_FALSE(found);
}

// The copy still runs 1.11.0, below the mark's 1.12.0, so the target version comes back as owed
// and the helper's failed note is printed, logged and deleted. Both out pointers may be null.
TEST(UpdateReport, AnUnfinishedUpdateIsOwed) {
    World w;
    w.source.identity.version_tag = "v1.11.0";
    ASSERT_TRUE(write_updated_mark(w.kit, UpdatedMark{"1.11.0", "1.12.0", "", false, ""}));
    kv3test::write_file(fs::path(w.work) / "tolvek-update-failed.txt",
                        "the old copy could not be moved aside\r\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, nullptr, nullptr), "1.12.0");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvek: update: the old copy could not be moved aside\n");
    const std::string log = w.log();
    EXPECT_NE(log.find("did not finish: 1.11.0 to 1.12.0 (this is 1.11.0)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("the helper said: the old copy could not be moved aside\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(fs::path(w.work) / "tolvek-update-failed.txt"));

    // An older or unreadable target: the mark is consumed, nothing said.
    ASSERT_TRUE(write_updated_mark(w.kit, UpdatedMark{"1.10.0", "1.10.5", "", false, ""}));
    // The target 1.10.5 lies below the running 1.11.0, so nothing is owed and the log must still
    // equal the copy taken above.
    EXPECT_EQ(report_update_retries(w.source, w.kit, {}, nullptr, nullptr), "");
    EXPECT_EQ(w.log(), log);
}

TEST(UpdateReport, CountsOffNamesBothVersions) {
    World w;
    // The update is finished and its mark has a counts address, so only this switch stands in the
    // way of sending.
    w.source.counts_on = [] { return false; };
    ASSERT_TRUE(write_updated_mark(
        w.kit, UpdatedMark{"1.11.0", "1.12.0", "https://counts.example.org/c", false, ""}));
    testing::internal::CaptureStdout();
    report_update_retries(w.source, w.kit, {}, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvek: count: the update 1.11.0 to 1.12.0 not sent (the counts are off)\n");
}

TEST(UsageCounts, TheQuery) {
    EXPECT_EQ(count_value(""), "unknown");
    // Letters, digits, dots and hyphens stay here and each other byte becomes one underscore, so
    // the two bytes \xc3\xa9 give two. The result is cut at 40 characters.
    EXPECT_EQ(count_value("a b&c=d/e\xc3\xa9-1.2"), "a_b_c_d_e__-1.2");
    EXPECT_EQ(count_value(std::string(50, 'g')), std::string(40, 'g'));
    // An install has no earlier version: the 9.9 passed in is left out and from= stays empty. An
    // update with an empty one says unknown.
    EXPECT_EQ(count_query("https://c.example/n", "install", "kv3", "9.9", "1.12.0", "game", "game", "none"),
              "https://c.example/n?kind=install&game=kv3&from=&to=1.12.0&launcher=game&via=game&src=none");
    EXPECT_EQ(
        count_query("https://c.example/n?k=1", "update", "", "", "1.12.0", "game", "hand", "none"),
        "https://c.example/n?k=1&kind=update&game=unknown&from=unknown&to=1.12.0&launcher=game&via=hand&"
        "src=none");
    UpdateSource source;
    source.identity.game = "kv3";
    EXPECT_EQ(update_count_query("https://c", source, "1.11.0", "1.12.0", true, "game"),
              "https://c?kind=update&game=kv3&from=1.11.0&to=1.12.0&launcher=game&via=game&src=github");
    EXPECT_EQ(
        update_count_query("https://c", source, "1.11.0", "1.12.0", false, "launcher"),
        "https://c?kind=update&game=kv3&from=1.11.0&to=1.12.0&launcher=launcher&via=launcher&src=mirror");
}

TEST(UsageCounts, TheKindTable) {
    struct Case {
        const char *last, *version;
        bool first_setup;
        const char* tag;
        std::int32_t kind;
    };
    const Case cases[] = {
        {"", "", true, "", 0},
        {"", "1.12.0", true, "", 1},
        {"", "1.12.0", true, "v1.12.0", 0},
        {"", "1.12.0", false, "", 0},
        {"1.12.0", "1.12.0", true, "", 0},
        {"1.13.0", "1.12.0", false, "", 0},
        {"1.11.0", "1.12.0", false, "", 2},
        {"1.11.0", "1.12.0", false, "v1.12.0", 0},
        {"1.11.0", "1.12.0", false, "v1.11.0", 2},
        {"1.11.0", "1.12.0", true, "junk", 2},
        {"junk", "1.12.0", false, "", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(count_kind(c.last, c.version, c.first_setup, c.tag), c.kind)
            << c.last << " " << c.version << " " << c.first_setup << " " << c.tag;
}

// The steps share one kit folder, so each starts from the last_version the one before left there,
// and their order matters.
TEST(UsageCounts, AnInstallIsCountedOnceAndTheVersionOnlyGrows) {
    World w;
    const fs::path counted = w.dir / "counts";
    w.source.counts_address = "file://" + counted.string();
    kv3test::ScopedEnv test_run("TOL_VEK_TEST", nullptr);
    ASSERT_TRUE(mark_first_setup(w.kit));
    EXPECT_EQ(kv3test::read_file(fs::path(w.kit) / "tolvek-first-setup.txt"), kFirstSetupMarkText);
    // The answer of a file:// address that is missing is a failed download: said once.
    testing::internal::CaptureStdout();
    // The send fails, yet the kind is returned, the setup mark removed and the version recorded,
    // so the next call gives 0 instead of trying again.
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", false, {}, ""), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.starts_with("tolvek: count: not sent (")) << out;
    EXPECT_FALSE(fs::exists(fs::path(w.kit) / "tolvek-first-setup.txt"));
    EXPECT_FALSE(fs::exists(fs::path(w.work) / "count.txt"));
    EXPECT_EQ(read_update_choices(w.kit).last_version, "1.12.0");
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", false, {}, ""), 0);

    // Taken back to an older copy: nothing counted, the higher version kept.
    w.source.identity.version_tag = "v1.11.0";
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", false, {}, ""), 0);
    EXPECT_EQ(read_update_choices(w.kit).last_version, "1.12.0");

    // Raised by hand, with the counts off, then with no address.
    w.source.identity.version_tag = "v1.13.0";
    w.source.counts_on = [] { return false; };
    testing::internal::CaptureStdout();
    // 1.13.0 is above the recorded 1.12.0, so this is kind 2, and the version is recorded although
    // nothing is sent.
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", false, {}, ""), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvek: count: the update by hand not sent (the counts are off)\n");
    EXPECT_EQ(read_update_choices(w.kit).last_version, "1.13.0");
    w.source.identity.version_tag = "v1.14.0";
    w.source.counts_address.clear();
    testing::internal::CaptureStdout();
    // counts_on still says no here, but the printed line names the missing address, which
    // therefore takes precedence.
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", false, {}, ""), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "tolvek: count: the update by hand not sent (no counts address)\n");
    // A start that found an updated mark counts nothing here but records the version.
    w.source.identity.version_tag = "v1.15.0";
    EXPECT_EQ(count_after_start_for(w.source, w.kit, "", true, {}, ""), 0);
    EXPECT_EQ(read_update_choices(w.kit).last_version, "1.15.0");
    // With an empty kit path there is no folder to keep a mark or a version in, so the count is 0
    // and the mark is refused.
    EXPECT_EQ(count_after_start_for(w.source, "", "", false, {}, ""), 0);
    EXPECT_FALSE(mark_first_setup(""));
}

}  // namespace
