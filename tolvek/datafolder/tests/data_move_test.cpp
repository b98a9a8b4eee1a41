/*
 * Checks the move of a game's data folder from planning to clean-up against real files in a
 * temporary tree. The path runs from listing the files, through a plan that may refuse a target,
 * to a copy guarded by a journal, a rewritten settings file and a switched pointer, and last to
 * the removal of the old copy. Several tests run the copy first and hand its file list to the
 * removal, which relies on the pointer that the copy left behind. Failures are injected through
 * process-wide fault hooks, so a hook stays in force until it is replaced or cleared.
 */
#include "tolvek/datafolder/data_move.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "testing/testing.h"
#include "tolvek/datafolder/tests/fixture.h"
#include "tolvek/staging/faults.h"

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

namespace {

// Fixtures and expectations both build the marker text from this value, so they agree without
// spelling the text out. Only kv3.cfg is named as a settings file, which makes it the one file
// whose paths are rewritten on the way.
tolvek::data_folder::Game game() {
    tolvek::data_folder::Game g;
    g.title = "Korvash 3";
    g.settings_files = {"kv3.cfg"};
    g.log_prefix = "kv3: ";
    return g;
}

class DataMove : public kv3test::UserTree {
protected:
    // usual holds the pointer file and current holds the data the pointer names. Neither target
    // nor its parent "moved" exists at first, so a copy has to make two levels and an undo has to
    // take both away.
    fs::path usual = t / "usual";
    fs::path current = t / "data";
    fs::path target = t / "moved" / "Korvash 3";
    // Staging faults live outside the fixture, so a test that stops early would otherwise pass its
    // fault on to the next one.
    ~DataMove() override { tolvek::set_staging_faults({}); }

    // A data folder of `count` files in a few folders, its marker, a log and kv3.cfg.
    void make_data(int count) {
        write_file(current / "kv3-data-folder.txt", tolvek::data_folder_marker_text(game()));
        write_file(current / "kv3.log", "log");
        for (int i = 0; i < count; ++i) {
            // The remainder spreads files over two folders and the top: f0 goes to saves/, f1 to
            // mods/m1/, f2 to the top, f3 to saves/ again.
            const std::string folder = i % 3 == 0 ? "saves/" : i % 3 == 1 ? "mods/m1/" : "";
            // Size and letter both follow i, so f0 is "a" and f3 is "dddd", and a mixed-up copy
            // would show in the contents.
            write_file(current / (folder + "f" + std::to_string(i) + ".dat"),
                       std::string(i + 1, 'a' + i % 26));
        }
        // Each line tests one rule of the rewriting: a path outside the data folder, one below it,
        // an empty line, a line with no "=", and a path joined with "/" whatever separator the
        // system uses. The "\r\n" ends let the move test see them become "\n".
        write_file(current / "kv3.cfg", "install=C:\\Games\\K3\r\nsaves=" + (current / "saves").string() +
                                            "\r\n\r\nno value line\r\nmusic=" + current.string() +
                                            "/music/x.wav\r\n");
        write_file(usual / "data-folder.txt", current.string() + "\n");
    }
};

TEST_F(DataMove, ListingSkipsBookkeepingAtTheTopOnlyAndSortsByBytes) {
    write_file(current / "kv3.log", "x");
    write_file(current / "desktop.ini", "x");
    write_file(current / "sub" / "old.log", "xy");
    write_file(current / "b.txt", "123");
    write_file(current / "B.txt", "1");
    write_file(current / "a" / "z.txt", "1");
    std::uint64_t bytes = 0;
    std::string refusal;
    const auto files = tolvek::list_data_files(current.string(), bytes, refusal);
    EXPECT_EQ(refusal, "");
    // Upper case sorts first because 'B' is a smaller byte than 'a'. The two bookkeeping files at
    // the top are gone from the list, but sub/old.log is kept, since that rule does not reach into
    // subfolders.
    EXPECT_EQ(files, (std::vector<std::string>{"B.txt", "a/z.txt", "b.txt", "sub/old.log"}));
    // 1 for B.txt, 1 for a/z.txt, 3 for b.txt and 2 for sub/old.log.
    EXPECT_EQ(bytes, 7u);

    write_file(t / "elsewhere" / "x.txt", "x");
    fs::create_symlink(t / "elsewhere" / "x.txt", current / "file-link");
    bytes = 0;
    EXPECT_EQ(tolvek::list_data_files(current.string(), bytes, refusal).size(),
              5u);  // a link to a file is carried
    // Unlike a link to a file, a link to a folder refuses the whole listing instead of being
    // skipped, so no move can quietly leave data behind.
    fs::create_directory_symlink(t / "elsewhere", current / "folder-link");
    tolvek::list_data_files(current.string(), bytes, refusal);
    EXPECT_EQ(refusal,
              "Cannot move folder-link (not a plain file, a link to a folder, or unreadable). Nothing was "
              "changed.");
    // With this link gone, the broken one is the only entry left that can cause a refusal.
    fs::remove(current / "folder-link");
    fs::create_symlink(t / "nothing", current / "broken");
    tolvek::list_data_files(current.string(), bytes, refusal);
    EXPECT_EQ(
        refusal,
        "Cannot move broken (not a plain file, a link to a folder, or unreadable). Nothing was changed.");
}

TEST_F(DataMove, PlanChecksInOrder) {
    make_data(3);
    write_file(t / "a-file", "x");
    write_file(t / "full" / "notes.txt", "x");
    // A journal alone does not make a folder ours: stray has no marker and is refused, while
    // unfinished has both marker and journal and is accepted although f1.dat is already in it.
    write_file(t / "stray" / "notes.txt", "x");
    write_file(t / "stray" / "kv3-data-copying.txt", "x");
    write_file(t / "unfinished" / "f1.dat", "x");
    write_file(t / "unfinished" / "kv3-data-copying.txt", "x");
    write_file(t / "unfinished" / "kv3-data-folder.txt", tolvek::data_folder_marker_text(game()));
    // Both names count as bookkeeping, so this folder passes as empty.
    write_file(t / "quiet" / "desktop.ini", "x");
    write_file(t / "quiet" / "x.log", "x");
    // make_data has already put the pointer file in usual. This extra file is what makes it count
    // as holding an older copy, which has a sentence of its own.
    write_file(usual / "old.sav", "x");
    tolvek::data_folder::Game plain = game();
    plain.plain_names_only = true;
    struct Case {
        std::string target;
        tolvek::data_folder::Game g;
        std::string refusal;
    };
    // The current folder is the same in every case and only the target and the game vary. The
    // trailing "/" in the first case must not hide that both paths are one folder. The name with
    // the two-byte UTF-8 letter is refused only when plain_names_only is set, while spaces,
    // digits, a comma and brackets pass even then.
    const Case cases[] = {
        {current.string() + "/", game(), "Your data is already in that folder."},
        {(t / "Sp\xc3\xa4ter").string(), plain,
         "On this version of Windows the folder's name must use plain English letters: " +
             (t / "Sp\xc3\xa4ter").string()},
        {(t / "Later, 2 (x)").string(), plain, ""},
        {(t / "Sp\xc3\xa4ter").string(), game(), ""},
        {(current / "inner").string(), game(),
         "That folder is inside your data folder. Pick one outside it."},
        {t.path().string(), game(), "Your data folder is inside that folder. Pick another."},
        {(t / "a-file").string(), game(), "That is a file, not a folder: " + (t / "a-file").string()},
        {(t / "full").string(), game(),
         "That folder already holds files: " + (t / "full").string() + ". Pick an empty one."},
        {(t / "stray").string(), game(),
         "That folder already holds files: " + (t / "stray").string() + ". Pick an empty one."},
        {(t / "unfinished").string(), game(), ""},
        {(t / "quiet").string(), game(), ""},
        {usual.string(), game(),
         "The usual folder still holds an older copy of your data. Remove what is in it first: " +
             usual.string()},
        {(t / "a-file" / "sub").string(), game(),
         "That folder cannot be reached: " + (t / "a-file" / "sub").string()},
    };
    for (const Case& c : cases) {
        const tolvek::MovePlan plan = tolvek::plan_data_move(current.string(), c.target, usual.string(), c.g);
        EXPECT_EQ(plan.refusal, c.refusal) << c.target;
        if (c.refusal.empty()) {
            // The marker and kv3.log are left out of the count.
            EXPECT_EQ(plan.files, 4u);  // three files and kv3.cfg
            EXPECT_GT(plan.free, 0u);
        }
    }
    // The probe is a file of its own name: a player's ".write-test" stays.
    write_file(t / "quiet" / ".write-test", "mine");
    EXPECT_EQ(
        tolvek::plan_data_move(current.string(), (t / "quiet").string(), usual.string(), game()).refusal,
        "That folder already holds files: " + (t / "quiet").string() + ". Pick an empty one.");
    EXPECT_EQ(read_file(t / "quiet" / ".write-test"), "mine");
    // Both paths name the root of the tree, which is the parent of new-one. As new-one does not
    // exist yet, the plan has to test the nearest folder that does, and the refusal names that
    // folder rather than the target.
    refuse_files_in(t / "quiet" / "..");
    refuse_files_in(t.path());
    EXPECT_EQ(
        tolvek::plan_data_move(current.string(), (t / "new-one").string(), usual.string(), game()).refusal,
        "That folder cannot be written to: " + t.path().string());
}

// Follows a whole successful move, then removes the old copy with the list the move returned.
TEST_F(DataMove, FiftyFilesMoveWithTheirJournalAndThePointerSwitches) {
    make_data(50);
    std::vector<std::string> seen;
    bool journal_seen = false;
    const tolvek::MoveResult r = tolvek::copy_data_with_journal(
        current.string(), target.string(), usual.string(), game(),
        [&](double fraction, const std::string& file) {
            EXPECT_GE(fraction, 0.0);
            // The fraction stays below 1 even for the last file, as marker, settings and pointer
            // are not covered by it.
            EXPECT_LT(fraction, 1.0);
            // The journal exists only while the copy runs, so it has to be caught from inside the
            // callback; the checks after the move expect it gone.
            journal_seen = journal_seen || fs::exists(target / "kv3-data-copying.txt");
            seen.push_back(file);
            // Returning false here would cancel the move.
            return true;
        });
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(journal_seen);
    // Fifty numbered files and kv3.cfg.
    EXPECT_EQ(r.files.size(), 51u);
    // The callback names each file once, in the order of the result.
    EXPECT_EQ(r.files, seen);
    std::uint64_t bytes = 0;
    std::string refusal;
    // Listing the old folder again gives the same names, which shows that the move itself took
    // nothing away from it.
    EXPECT_EQ(r.files, tolvek::list_data_files(current.string(), bytes, refusal));
    EXPECT_FALSE(fs::exists(target / "kv3-data-copying.txt"));
    EXPECT_FALSE(fs::exists(target / "kv3.log"));
    EXPECT_EQ(read_file(target / "kv3-data-folder.txt"), tolvek::data_folder_marker_text(game()));
    EXPECT_EQ(read_file(usual / "data-folder.txt"), target.string() + "\n");
    EXPECT_FALSE(fs::exists(usual / "data-folder.txt.new"));
    EXPECT_EQ(read_file(target / "saves" / "f0.dat"), "a");
    // The new folder stands in the rebased values with "/" between its parts
    // (Windows' "\" turned), as the settings file writes paths.
    const std::string moved = platform::u8generic(target);
    EXPECT_EQ(read_file(target / "kv3.cfg"),
              "install=C:\\Games\\K3\nsaves=" + moved + "/saves\n\nno value line\nmusic=" + moved + "/music/x.wav\n");
    EXPECT_EQ(tolvek::read_data_folder_pointer(usual.string(), game()).folder, target.string());

    // The old copy then goes file by file; what the move did not carry stays.
    write_file(current / "added-later.txt", "x");
    const tolvek::OldCopyRemoval gone =
        tolvek::keep_or_drop_old_copy(current.string(), target.string(), r.files, usual.string(), game());
    EXPECT_EQ(gone.text, "");
    // The marker is removed as well but not counted. saves and mods go because they end up empty,
    // while the folder itself stays for the log and the later file.
    EXPECT_EQ(gone.removed, 51);
    EXPECT_TRUE(gone.left.empty());
    EXPECT_FALSE(fs::exists(current / "saves"));
    EXPECT_FALSE(fs::exists(current / "mods"));
    EXPECT_FALSE(fs::exists(current / "kv3-data-folder.txt"));
    EXPECT_TRUE(fs::exists(current / "kv3.log"));
    EXPECT_TRUE(fs::exists(current / "added-later.txt"));
}

TEST_F(DataMove, AFailedPointerWriteSwitchesBack) {
    make_data(4);
    // The odd blanks and line end tell a restore of the exact old bytes from a pointer written
    // afresh, which would be the bare path and a line feed.
    const std::string old_pointer = "  " + current.string() + " \r\n";
    write_file(usual / "data-folder.txt", old_pointer);
    int writes = 0;
    platform::set_file_fault([&writes](platform::FileOp op, const fs::path& p) {
        // The order of the conditions matters: the counter goes up only for the pointer's
        // temporary file. The first such write, the switch, fails, and the second, the switch
        // back, succeeds.
        return op == platform::FileOp::make_file && p.filename() == "data-folder.txt.new" && ++writes == 1;
    });
    const tolvek::MoveResult r =
        tolvek::copy_data_with_journal(current.string(), target.string(), usual.string(), game(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "Cannot switch over to " + target.string() + " (the note in " + usual.string() +
                          " cannot be written). Nothing was changed.");
    EXPECT_EQ(read_file(usual / "data-folder.txt"), old_pointer);
    EXPECT_FALSE(fs::exists(t / "moved"));  // the folders made for it went too
    EXPECT_TRUE(r.files.empty());
    EXPECT_EQ(r.bytes, 0u);

    // Both writes fail: both copies are kept and the pointer is named.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.filename() == "data-folder.txt.new";
    });
    const tolvek::MoveResult both =
        tolvek::copy_data_with_journal(current.string(), target.string(), usual.string(), game(), {});
    EXPECT_EQ(both.text, "Cannot switch over to " + target.string() +
                             ", or switch back. Both copies are kept; check " +
                             (usual / "data-folder.txt").string() + ".");
    // The list is empty although the copy is kept, while bytes still reports what was copied. The
    // journal stays in the target and marks it as an unfinished move.
    EXPECT_TRUE(both.files.empty());
    EXPECT_GT(both.bytes, 0u);
    EXPECT_TRUE(fs::exists(target / "kv3-data-copying.txt"));
    // The pointer is written under a ".new" name first, so a failure there leaves the old file
    // whole.
    EXPECT_EQ(read_file(usual / "data-folder.txt"), old_pointer);
}

TEST_F(DataMove, AReadBackThatFailsRestoresTheOldPointer) {
    make_data(2);
    const fs::path t_target = target;
    // Only probe files made directly in the target fail. The journal, marker and data files have
    // other names and get through, so the copy goes ahead and the failure comes from the check of
    // the target. The prefix is compared because the probe's name may carry more after it.
    platform::set_file_fault([t_target](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p.parent_path() == t_target &&
               p.filename().string().starts_with(".write-test");
    });
    const tolvek::MoveResult r =
        tolvek::copy_data_with_journal(current.string(), target.string(), usual.string(), game(), {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(read_file(usual / "data-folder.txt"), current.string() + "\n");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DataMove, CancelAndFailuresUndoTheCopy) {
    make_data(5);
    fs::create_directories(t / "mine");  // a folder that existed stays
    const fs::path kept = t / "mine";
    // inject runs just before the move and sets at most one fault; an empty progress means that no
    // callback is given.
    struct Case {
        const char* what;
        std::function<void()> inject;
        tolvek::DataMoveProgress progress;
        std::string text;
        bool cancelled;
    };
    // Shared with the second case through a reference and set back to 0 before each run. There
    // ++calls < 3 holds for calls 1 and 2 and fails on the third.
    int calls = 0;
    const Case cases[] = {
        {"stop at the first call", [] {}, [](double, const std::string&) { return false; }, "", true},
        {"stop at the third", [] {}, [&calls](double, const std::string&) { return ++calls < 3; }, "", true},
        {"copy fails at the second file",
         [] {
             tolvek::StagingFaults f;
             int n = 0;
             // The lambda keeps its own count, hence mutable. The second file is kv3.cfg because
             // the sorted list begins f2.dat, kv3.cfg, mods/m1/f1.dat.
             f.write = [n](const fs::path&) mutable { return ++n == 2 ? 1 : 0; };
             tolvek::set_staging_faults(f);
         },
         {},
         "Copying kv3.cfg failed: " + std::make_error_code(std::errc::io_error).message() +
             ". Nothing was changed.",
         false},
        {"journal",
         [] {
             platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
                 return op == platform::FileOp::make_file && p.filename() == "kv3-data-copying.txt";
             });
         },
         {},
         "Cannot write in " + kept.string(),
         false},
        {"settings",
         [] {
             // The settings file is replaced through a ".new" file, so failing that name hits the
             // rewriting and not the plain copy of kv3.cfg.
             platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
                 return op == platform::FileOp::make_file && p.filename() == "kv3.cfg.new";
             });
         },
         {},
         "Cannot write kv3.cfg in " + kept.string() + ". Nothing was changed.",
         false},
    };
    for (const Case& c : cases) {
        calls = 0;
        c.inject();
        const tolvek::MoveResult r = tolvek::copy_data_with_journal(current.string(), kept.string(),
                                                                    usual.string(), game(), c.progress);
        // Both hooks are cleared before the checks, so that neither these reads nor the next case
        // runs into this case's fault.
        tolvek::set_staging_faults({});
        platform::set_file_fault({});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.cancelled, c.cancelled) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_TRUE(r.files.empty()) << c.what;
        EXPECT_TRUE(fs::is_directory(kept)) << c.what;
        // The folder was there before the move and must survive it, but the undo has to take out
        // everything the move put in, marker and journal included.
        EXPECT_TRUE(fs::is_empty(kept)) << c.what;
        EXPECT_EQ(read_file(usual / "data-folder.txt"), current.string() + "\n") << c.what;
    }
    // A marker that was there before stays, rewritten.
    write_file(kept / "kv3-data-folder.txt", "old words\n");
    tolvek::copy_data_with_journal(current.string(), kept.string(), usual.string(), game(),
                                   [](double, const std::string&) { return false; });
    EXPECT_EQ(read_file(kept / "kv3-data-folder.txt"), tolvek::data_folder_marker_text(game()));

    // A target that cannot be made: the folders made on the way go again.
    const fs::path deep = t / "made" / "deep" / "x";
    // The fault matches only the last level, so made and made/deep are created before the failure
    // and both have to be removed again.
    platform::set_file_fault([deep](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::make_file && p == deep;
    });
    const tolvek::MoveResult blocked =
        tolvek::copy_data_with_journal(current.string(), deep.string(), usual.string(), game(), {});
    platform::set_file_fault({});
    EXPECT_EQ(blocked.text, "Cannot make " + deep.string() + ": " +
                                std::make_error_code(std::errc::permission_denied).message());
    EXPECT_FALSE(fs::exists(t / "made"));
}

// The pointer is needed only while the data lives somewhere else. make_data leaves one in usual,
// and it must neither block the move there nor remain afterwards; the marker is not kept there
// either.
TEST_F(DataMove, MovingBackToTheUsualFolderRemovesThePointer) {
    make_data(3);
    const tolvek::MoveResult r =
        tolvek::copy_data_with_journal(current.string(), usual.string(), usual.string(), game(), {});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_FALSE(fs::exists(usual / "data-folder.txt"));
    EXPECT_FALSE(fs::exists(usual / "kv3-data-folder.txt"));
    EXPECT_FALSE(fs::exists(usual / "kv3-data-copying.txt"));
}

TEST_F(DataMove, TheOldCopyStaysUnlessItIsSafeToRemove) {
    make_data(6);
    const tolvek::MoveResult r =
        tolvek::copy_data_with_journal(current.string(), target.string(), usual.string(), game(), {});
    ASSERT_TRUE(r.ok) << r.text;
    // Passes the finished move's list every time, so only the two folders and the state on disk
    // decide the answer.
    auto drop = [&](const fs::path& old_folder, const fs::path& new_folder) {
        return tolvek::keep_or_drop_old_copy(old_folder.string(), new_folder.string(), r.files,
                                             usual.string(), game());
    };
    EXPECT_EQ(drop(current, t / "third").text,
              "Your data folder is not the new one, so the old copy was kept.");
    // The pointer does name target here, but old and new are the same folder, and removing the old
    // copy would delete the only one in use.
    EXPECT_EQ(drop(target, target).text, "Your data folder is not the new one, so the old copy was kept.");
    // The marker is moved away and back, so this check fails alone and the next one can be
    // reached.
    fs::rename(current / "kv3-data-folder.txt", t / "marker");
    EXPECT_EQ(drop(current, target).text, "That folder is not marked as ours, so the old copy was kept.");
    fs::rename(t / "marker", current / "kv3-data-folder.txt");
    fs::rename(target / "saves" / "f3.dat", t / "f3");
    const tolvek::OldCopyRemoval lacking = drop(current, target);
    EXPECT_EQ(lacking.text, "The new copy lacks saves/f3.dat, so the old copy was kept.");
    // The whole list is compared with the new copy before the first removal, so one lacking file
    // means that nothing is deleted; saves/f0.dat comes earlier than the rest of saves and is
    // still there.
    EXPECT_EQ(lacking.removed, 0);
    EXPECT_EQ(kv3test::read_file(current / "saves" / "f0.dat"), "a");
    fs::rename(t / "f3", target / "saves" / "f3.dat");

    // A file that cannot be removed does not stop the others: it is reported in left and the text
    // stays empty. Six numbered files and kv3.cfg make 7, so removed is 6.
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::remove && p.filename() == "f1.dat";
    });
    const tolvek::OldCopyRemoval some = drop(current, target);
    EXPECT_EQ(some.text, "");
    EXPECT_EQ(some.left, (std::vector<std::string>{"mods/m1/f1.dat"}));
    EXPECT_EQ(some.removed, static_cast<std::int32_t>(r.files.size()) - 1);
    // The marker stays as long as a listed file is left, because without it a later attempt would
    // be refused as not ours.
    EXPECT_TRUE(fs::exists(current / "kv3-data-folder.txt"));
    EXPECT_FALSE(fs::exists(current / "saves"));
}

// Listed names that climb out of the old folder, absolute ones and ones
// through a link there are passed over: the canaries behind the link and
// beside the folder stay, the move's own files still go.
TEST_F(DataMove, TheOldCopysRemovalNeverReachesBehindALinkOrBesideTheFolder) {
    make_data(3);
    const tolvek::MoveResult r =
        tolvek::copy_data_with_journal(current.string(), target.string(), usual.string(), game(), {});
    ASSERT_TRUE(r.ok) << r.text;
    const fs::path elsewhere = t / "elsewhere";
    write_file(elsewhere / "f.txt", "canary");
    write_file(elsewhere / "deep" / "g.txt", "canary");
    write_file(t / "sib" / "f.txt", "canary");
    // The listed name ../sib/empty/x does not exist, but its parent is already empty. Clearing
    // emptied folders after the removal must not climb to this one.
    fs::create_directories(t / "sib" / "empty");
    fs::create_directory_symlink(elsewhere, current / "lnk");
    fs::create_symlink(t / "sib" / "f.txt", current / "file-link.txt");
    std::vector<std::string> files = r.files;
    const std::vector<std::string> hostile = {
        "../sib/f.txt",          "lnk/f.txt",     "lnk/deep/g.txt", (t / "sib" / "f.txt").string(),
        "saves/../../sib/f.txt", "file-link.txt", "../sib/empty/x"};
    files.insert(files.end(), hostile.begin(), hostile.end());
    // The new copy holds every listed name, so the check before the removal passes.
    for (const std::string& name : hostile) {
        // An absolute name replaces target in the join, so that entry leads to the canary itself.
        // The exists test then keeps the loop from overwriting it with "new".
        const fs::path in_new = target / name;
        if (!fs::exists(in_new)) write_file(in_new, "new");
    }
    const tolvek::OldCopyRemoval removal =
        tolvek::keep_or_drop_old_copy(current.string(), target.string(), files, usual.string(), game());
    EXPECT_EQ(removal.text, "");
    EXPECT_EQ(removal.removed, static_cast<std::int32_t>(r.files.size()));
    // Names that are passed over count neither as removed nor as left.
    EXPECT_EQ(removal.left, std::vector<std::string>{});
    EXPECT_EQ(read_file(elsewhere / "f.txt"), "canary");
    EXPECT_EQ(read_file(elsewhere / "deep" / "g.txt"), "canary");
    EXPECT_EQ(read_file(t / "sib" / "f.txt"), "canary");
    EXPECT_TRUE(fs::is_directory(t / "sib" / "empty"));
    // symlink_status looks at the link and not at what it points to, so this proves that the link
    // itself was kept.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(current / "lnk")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(current / "file-link.txt")));
    for (const std::string& name : r.files) EXPECT_FALSE(fs::exists(current / name)) << name;
}

TEST(DataMoveRoom, TheMarginAndTheSentence) {
    struct Case {
        std::uint64_t bytes, free;
        const char* text;
    };
    // The space needed is the data plus 16777216 bytes: 1000 bytes need 16778216 free, and one
    // byte less is refused. The sentence shows the sum with the margin in units of 10^9 bytes, so
    // 1234567890 becomes 1251345106 and reads 1.3 GB, not 1.2.
    const Case cases[] = {
        {1234567890, 1000000000,
         "Not enough room there: your data needs 1.3 GB, and that drive has 1.0 GB free."},
        {0, 16777215, "Not enough room there: your data needs 0.0 GB, and that drive has 0.0 GB free."},
        {0, 16777216, ""},
        {1000, 16778216, ""},
        {1000, 16778215, "Not enough room there: your data needs 0.0 GB, and that drive has 0.0 GB free."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tolvek::room_refusal(c.bytes, c.free), c.text) << c.bytes << " " << c.free;
}

TEST(RebaseSettings, LinesAndLineEnds) {
    // An absolute path (Windows' needs its drive).
    const std::string r = kv3test::kRootDrive;
    // "/older" begins with the same letters as "/old" but is another folder, so a match must end
    // at a separator or at the end of the value. The relative path stays, and the last line gains
    // the line feed it lacked.
    const std::string text = "a=" + r + "/old/x\r\nb=" + r + "/older/x\n\nplain\nc=" + r + "/old\nd=rel/x\ne=" + r +
                             "/old/y";
    EXPECT_EQ(tolvek::rebase_settings_text(text, r + "/old", r + "/new"),
              "a=" + r + "/new/x\nb=" + r + "/older/x\n\nplain\nc=" + r + "/new\nd=rel/x\ne=" + r + "/new/y\n");
    kv3test::save_seed("fuzz_data_move", "settings", text);
}

}  // namespace
