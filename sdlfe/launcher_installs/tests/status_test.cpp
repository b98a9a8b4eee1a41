/*
 * Checks how a game's program is asked for its status, from finding the version marker in its file
 * to storing the answer in the launcher's record. The lower tests call the marker search and the
 * single ask directly; the later ones go through start_status_lookup, which either finishes the
 * ask before it returns or leaves it to a thread. In the first case the result is in status,
 * status_ok and status_done on return. In the second it waits in the status_pending fields, which
 * may be read once the thread is joined. The last tests cover the arguments and folders handed to
 * the programs.
 */
#include "sdlfe/launcher_installs/status.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdlfe/launcher_installs/tests/installs_fixture.h"

namespace sdlfe::installs_test {

namespace {

using Lines = std::vector<std::string>;

// Splits at line feeds, and a final line feed adds no empty entry: "--status\n" gives one line, an
// empty file none.
Lines file_lines(const fs::path& path) {
    Lines out;
    const std::string text = kv3test::read_file(path);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further line feed, end is npos and substr stops at the end of the text. The
        // break must then come before end + 1, which would wrap to 0 and start the loop over.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Joined from two pieces, so no single literal in this file holds the whole marker.
const std::string kNeedle = std::string("KV3-PROGRAM") + "-VERSION:";

TEST(KitKey, TheFiveGamesOfTheKitHaveKeys) {
    const Lines want{"korv3", "korv3-vr", "korv1-remake", "korv1", "glasswing", "", ""};
    for (std::int32_t g = 0; g < 7; ++g) EXPECT_EQ(games::kit_key(g), want[static_cast<std::size_t>(g)]) << g;
    EXPECT_EQ(games::kit_key(-1), "");
}

// A value counts when it has 1 to 63 bytes, holds no blank and ends in NUL; after a bad one the
// search goes on to the next marker.
TEST(VersionLine, TheFirstValidMarkerCounts) {
    kv3test::TempDir dir;
    const std::string nul(1, '\0');
    // Filler for the two cases that straddle 1 MiB. The marker text is 20 bytes long: starting 12
    // bytes before the boundary, it is split 12 and 8. Starting 22 before it, the marker fits
    // whole and the value "v7.2" is split after "v7".
    const std::string piece(1u << 20, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"plain", "MZ..." + kNeedle + "v1.11.0" + nul + "rest", "v1.11.0"},
        {"a blank passed over", kNeedle + "v1 .0" + nul + kNeedle + "v2.0" + nul, "v2.0"},
        {"64 bytes passed over", kNeedle + std::string(64, 'a') + nul + kNeedle + "v3" + nul, "v3"},
        {"63 bytes taken", kNeedle + std::string(63, 'b') + nul, std::string(63, 'b')},
        {"an empty value passed over", kNeedle + nul + kNeedle + "v4" + nul, "v4"},
        {"no NUL at the end", kNeedle + "v5", ""},
        {"none", "just bytes", ""},
        {"cut by the 1 MiB piece", piece.substr(0, piece.size() - 12) + kNeedle + "v6.1" + nul, "v6.1"},
        {"value cut by the piece", piece.substr(0, piece.size() - 22) + kNeedle + "v7.2" + nul, "v7.2"},
    };
    for (const Case& c : cases) {
        kv3test::write_file(dir / "program", c.bytes);
        EXPECT_EQ(games::read_version_line((dir / "program").string()), c.want) << c.name;
        // The size limit keeps the two cases of about 1 MiB out of the seeds.
        if (c.bytes.size() < 4096) kv3test::save_seed("fuzz_version_line", c.name, c.bytes);
    }
    EXPECT_EQ(games::read_version_line((dir / "missing").string()), "");
    // Nothing ever writes to this fifo, so an ordinary blocking open for reading would hang the
    // test here.
    kv3test::make_fifo(dir / "fifo");
    EXPECT_EQ(games::read_version_line((dir / "fifo").string()), "");
    // A real program file: the value is the one in kv3fake_version_marker.
    EXPECT_EQ(games::read_version_line(KV3FAKE), "v9.8.7");
}

class AskStatus : public LauncherFixture {};

TEST_F(AskStatus, NoiseWithBracesAroundTheAnswerLineChangesNothing) {
    const tolvek::KitAnswer want = ready_at("/games/kv3", "1.2");
    struct Case {
        const char* name;
        std::string before, after, exit;
        bool ok;
    };
    const Case cases[] = {
        {"quiet", "", "", "0", true},
        {"braces before and after", "log {6F9619FF-8B86-D011} at {path}", "closing {handle 3}", "0", true},
        {"a closing brace alone after", "", "}", "0", true},
        {"exit code 3", "", "", "3", false},
    };
    for (const Case& c : cases) {
        const std::string program = fake(0, "kv3", want, c.before, c.after);
        // Set anew for every case, so the exit code of one case does not carry over into the next.
        // With code 3 the answer line is printed just the same, yet the ask must fail.
        fake_env("KV3FAKE_EXIT", c.exit);
        tolvek::KitAnswer got;
        EXPECT_EQ(games::ask_status(program, got, {}), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(got, want) << c.name;
        }
    }
}

TEST_F(AskStatus, WithoutAnAnswerLineThereIsNoAnswer) {
    const std::string program = fake(0, "kv3", {});
    for (const char* status : {"", "no json here", "{\"game\": ", "{broken}"}) {
        fake_env("KV3FAKE_STATUS_kv3", status);
        tolvek::KitAnswer got;
        // A failed ask must leave the caller's answer as it was; this value would show a partial
        // write.
        got.game = "untouched";
        EXPECT_FALSE(games::ask_status(program, got, {})) << status;
        EXPECT_EQ(got.game, "untouched") << status;
    }
    tolvek::KitAnswer got;
    EXPECT_FALSE(games::ask_status("", got, {}));
    EXPECT_FALSE(games::ask_status((dir / "no-such-program").string(), got, {}));
}

TEST_F(AskStatus, AProgramPastTheLimitIsEndedAndWaitedFor) {
    const std::string program = fake(0, "kv3", ready_at("/games/kv3"));
    fake_env("KV3FAKE_SLEEP", "600000");
    fake_env("KV3FAKE_PID", (dir / "pid").string());
    tolvek::KitAnswer got;
    EXPECT_FALSE(games::ask_status(program, got, {}, 1500));
    const std::string pid_text = kv3test::read_file(dir / "pid");
    ASSERT_FALSE(pid_text.empty());
    const long pid = std::atol(pid_text.c_str());
    // kill() takes 0 and negative numbers as process groups, so the check below means something
    // only for a positive id.
    ASSERT_GT(pid, 0);
    // Ended and reaped: no such process any more.
    errno = 0;
    // Signal 0 sends nothing and only looks the process up. A child that has ended but was not
    // waited for would still be found, so ESRCH proves both steps.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

class StatusLookup : public LauncherFixture {};

TEST_F(StatusLookup, ASynchronousAskPassesTheDataFolderAndLogsTheState) {
    fake(0, "kv3", ready_at("/games/kv3"));
    fake_env("KV3FAKE_ARGS", (dir / "args").string());
    Printed p;
    // Not in the background: the program has been run and its answer stored when this call
    // returns.
    start_status_lookup(*l, 0);
    const std::string out = p.take();
    EXPECT_TRUE(has_line(out, "kv3: launcher: games: kv3: status ready")) << out;
    EXPECT_TRUE(l->status_ok[0]);
    EXPECT_TRUE(l->status_done[0]);
    EXPECT_EQ(l->status[0].where, "/games/kv3");
    EXPECT_EQ(file_lines(dir / "args"), (Lines{"--status", "--write-dir", opts.data_folder}));

    // An empty data folder: no "--write-dir".
    l->opts.data_folder.clear();
    start_status_lookup(*l, 0);
    EXPECT_EQ(file_lines(dir / "args"), Lines{"--status"});
}

TEST_F(StatusLookup, WhatCountsAsNoAnswer) {
    // No program: nothing asked, nothing logged.
    {
        // Set beforehand to show that a lookup without a program clears an older success instead
        // of leaving it.
        l->status_ok[0] = true;
        Printed p;
        start_status_lookup(*l, 0);
        EXPECT_EQ(p.take(), "");
        EXPECT_FALSE(l->status_ok[0]);
        EXPECT_FALSE(l->status_done[0]);
    }
    // A program of the first three games without a version line is not run.
    kv3test::write_file(dir / "plain", "#!/bin/sh\necho '{}'\n");
    // Made executable, so that a missing permission is not the reason for the lack of an answer.
    fs::permissions(dir / "plain", fs::perms::owner_all);
    for (const std::int32_t g : {0, 1, 2}) {
        set_program(g, (dir / "plain").string());
        Printed p;
        start_status_lookup(*l, g);
        const std::string key = upgrades::update::catalog_game(g).key;
        EXPECT_TRUE(has_line(p.take(), "kv3: launcher: games: " + key + ": status no answer")) << g;
        // status_done tells that the ask is over, not that it worked: no answer gives done without
        // ok, whereas having no program gives neither.
        EXPECT_TRUE(l->status_done[static_cast<std::size_t>(g)]);
        EXPECT_FALSE(l->status_ok[static_cast<std::size_t>(g)]);
    }
    // Later games are asked without one.
    fake(3, "kv1r", ready_at("/games/kv1r"));
    start_status_lookup(*l, 3);
    EXPECT_TRUE(l->status_ok[3]);
    // A program that ends with another code than 0.
    fake(0, "kv3", ready_at("/games/kv3"));
    // The variable with the name in it applies just to the program started as kv3 and wins over
    // the general one.
    fake_env("KV3FAKE_EXIT_kv3", "1");
    Printed p;
    start_status_lookup(*l, 0);
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: games: kv3: status no answer"));
}

// In the background, games 0 and 1 get a thread each, while game 2 is not asked at all, though it
// has a program. Its status stays not done and its data folder empty.
TEST_F(StatusLookup, StartUpAsksRunOnThreadsButNeverTheFirstGames) {
    fake(0, "kv3", ready_at("/games/kv3"));
    tolvek::KitAnswer vr = ready_at("/games/vr");
    vr.game = "korv3-vr";
    vr.files_state = tolvek::FilesState::incomplete;
    fake(1, "vr", vr);
    fake(2, "kv1", ready_at("/games/kv1"));
    l->status_in_background = true;
    Printed p;
    for (std::int32_t g = 0; g < 6; ++g) start_status_lookup(*l, g);
    EXPECT_EQ(p.take(), "");  // the loop logs when it collects
    EXPECT_TRUE(l->status_thread[0].joinable());
    EXPECT_TRUE(l->status_thread[1].joinable());
    EXPECT_FALSE(l->status_thread[2].joinable());
    EXPECT_FALSE(l->status_done[2]);
    EXPECT_EQ(l->kv1_data_folder, "");
    for (std::int32_t g : {0, 1}) {
        const std::size_t i = static_cast<std::size_t>(g);
        // The join has to come before the pending fields are read, as the thread may still be
        // writing them. Even then status_done stays false, because collecting the result is a
        // separate step.
        l->status_thread[i].join();
        EXPECT_TRUE(l->status_pending_ok[i]) << g;
        EXPECT_FALSE(l->status_done[i]) << g;
    }
    EXPECT_EQ(l->status_pending[0].where, "/games/kv3");
    EXPECT_EQ(l->status_pending[1].files_state, tolvek::FilesState::incomplete);

    // Asked again while the earlier thread still runs: that one is joined first.
    start_status_lookup(*l, 0);
    // Assigning over or destroying a joinable std::thread terminates the program, so both this
    // second ask and the reset below depend on the earlier thread being joined.
    start_status_lookup(*l, 0);
    // The record's teardown joins what is left.
    l.reset();
}

TEST_F(StatusLookup, TheFirstGamesDataFolderComesFromAReadySetUpAnswer) {
    opts.kv1_data_default = "/default/kv1";
    make();
    struct Case {
        const char* name;
        tolvek::FilesState state;
        std::int32_t setup;
        std::string note;
        std::string want;
    };
    const Case cases[] = {
        {"ready and set up", tolvek::FilesState::ready, 1, "", "/games/kv1"},
        {"no setup", tolvek::FilesState::ready, 0, "", "/default/kv1"},
        {"incomplete", tolvek::FilesState::incomplete, 1, "", "/default/kv1"},
        {"found, not set up", tolvek::FilesState::ready, 1, "found by the search, not set up yet",
         "/default/kv1"},
    };
    // All cases share one launcher record. The first puts "/games/kv1" into it, so the second also
    // shows that an answer that does not qualify brings the default back instead of keeping the
    // earlier folder.
    for (const Case& c : cases) {
        tolvek::KitAnswer a = ready_at("/games/kv1", "", c.note);
        a.files_state = c.state;
        a.setup = c.setup;
        fake(2, "kv1", a);
        start_status_lookup(*l, 2);
        EXPECT_EQ(l->kv1_data_folder, c.want) << c.name;
    }
}

TEST_F(StatusLookup, AGameThatSleepsPastTheLimitCountsNoAnswer) {
    fake(0, "kv3", ready_at("/games/kv3"));
    fake(1, "vr", ready_at("/games/vr"));
    fake_env("KV3FAKE_SLEEP", "600000");
    // One second against a sleep of ten minutes; the same limit must hold on the thread and in the
    // direct ask.
    l->status_limit_ms = 1000;
    // On a thread at the start...
    l->status_in_background = true;
    start_status_lookup(*l, 1);
    // The flag is looked at when a lookup starts, so clearing it now makes the next one direct
    // while the thread for game 1 may still be running.
    l->status_in_background = false;
    // ...and on the window thread later.
    Printed p;
    start_status_lookup(*l, 0);
    EXPECT_TRUE(has_line(p.take(), "kv3: launcher: games: kv3: status no answer"));
    EXPECT_TRUE(l->status_done[0]);
    EXPECT_FALSE(l->status_ok[0]);
    l->status_thread[1].join();
    EXPECT_FALSE(l->status_pending_ok[1]);
}

class StatusArgs : public LauncherFixture {};

// status_args gives all that follows "--status", with_args just the "--with" pairs. Games 0 and 1
// get a data folder to write to; games 2 and 4 get pairs for the games they need, in a fixed
// order.
TEST_F(StatusArgs, EachGamesExtraArguments) {
    const std::string vr_data = (dir / "usual" / "Varrow's Reach").string();
    EXPECT_EQ(status_args(*l, 0), (Lines{"--write-dir", opts.data_folder}));
    EXPECT_EQ(status_args(*l, 1), (Lines{"--write-dir", vr_data}));
    EXPECT_EQ(status_args(*l, -1), Lines{});
    // The remake needs Korvash 3 and the expansion: pairs only for known folders.
    EXPECT_EQ(status_args(*l, 2), Lines{});
    l->korv3_install_known = true;
    l->korv3_install_folder = "/games/kv3/install";
    EXPECT_EQ(with_args(*l, 2), (Lines{"--with", "korv3=/games/kv3/install"}));
    l->vr_folder = "/games/vr";
    EXPECT_EQ(status_args(*l, 2),
              (Lines{"--with", "korv3=/games/kv3/install", "--with", "korv3-vr=/games/vr"}));
    // The folder text is still set here: the flag alone decides whether the pair is passed.
    l->korv3_install_known = false;
    EXPECT_EQ(with_args(*l, 2), (Lines{"--with", "korv3-vr=/games/vr"}));
    // A game needed through its status answer: ready, and not merely found.
    answered(3, ready_at("/games/kv1r", "", "found by the search, not set up yet"));
    EXPECT_EQ(with_args(*l, 4), Lines{});
    answered(3, ready_at("/games/kv1r"));
    l->korv3_install_known = true;
    EXPECT_EQ(with_args(*l, 4), (Lines{"--with", "korv1=/games/kv1r", "--with", "korv3=/games/kv3/install"}));
    // Being answered is not enough. An incomplete game 3 drops out of the pairs, and the korv3
    // pair stays.
    l->status[3].files_state = tolvek::FilesState::incomplete;
    EXPECT_EQ(with_args(*l, 4), (Lines{"--with", "korv3=/games/kv3/install"}));
    EXPECT_EQ(with_args(*l, 0), Lines{});
}

TEST_F(StatusArgs, TheExpansionsDataFolder) {
    // Beside Korvash 3's usual folder, whatever that folder ends with.
    {
        // The slash at the end matters: the parent of "u/kv3/" as std::filesystem sees it is
        // "u/kv3", which would put the expansion's folder inside Korvash 3's instead of beside it.
        kv3test::ScopedEnv usual("KV3_USUAL_FOLDER", (dir / "u" / "kv3/").c_str());
        EXPECT_EQ(expansion_usual_folder(), (dir / "u" / "Varrow's Reach").string());
    }
    // No usual folder: empty, and not kept.
    {
        kv3test::ScopedEnv usual("KV3_USUAL_FOLDER", "");
        EXPECT_EQ(expansion_usual_folder(), "");
        EXPECT_EQ(expansion_data_folder(*l), "");
        // An empty result must not be stored, or it would stand in the way of a usual folder that
        // becomes known later.
        EXPECT_EQ(l->opts.vr_data_folder, "");
    }
    // A pointer to an acceptable folder wins, and is kept for the run.
    const fs::path usual = dir / "usual" / "Varrow's Reach";
    const fs::path moved = dir / "moved";
    // This file is what makes the folder acceptable as the target of a pointer.
    kv3test::write_file(moved / "kv3-data-folder.txt", "The Korvash 3 data folder. Leave this file here.\n");
    kv3test::write_file(usual / "data-folder.txt", moved.string() + "\n");
    EXPECT_EQ(expansion_data_folder(*l), moved.string());
    fs::remove(usual / "data-folder.txt");
    // The pointer is gone, so this answer can come only from the folder kept in the record. The
    // make() below starts a new record, and the pointer is read afresh.
    EXPECT_EQ(expansion_data_folder(*l), moved.string());
    // A pointer to a folder that is no data folder leaves the usual one.
    make();
    kv3test::write_file(usual / "data-folder.txt", (dir / "nothing-here").string() + "\n");
    EXPECT_EQ(expansion_data_folder(*l), usual.string());
}

}  // namespace

}  // namespace sdlfe::installs_test
