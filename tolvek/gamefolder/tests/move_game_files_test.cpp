/*
 * Tests moving a whole game tree from dir/old to dir/new: by one rename where that works, else by
 * a copy after which the old tree is removed. A copy to another disk is staged in a .part folder
 * with a marker file inside, while a target folder already there is filled directly under a marker
 * of its own. Tests inject faults at chosen steps, then check the result's flag, its exact text
 * and the files on both sides. Some call move_game_files a second time to show how it goes on from
 * a marker left behind.
 */
#include "tolvek/gamefolder/move_game_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/gamefolder/tests/move_tree.h"

namespace fs = std::filesystem;
using kv3test::write_file;
using movetest::count_files;
using movetest::make_game_tree;

namespace {

// Says yes to any folder, so that the tests using it get past the ownership question to the step
// they are about.
const tolvek::OwnCopyTest kOwn = [](const std::string&) { return true; };

class MoveGameFiles : public ::testing::Test {
protected:
    // Members are set up in the order they are declared: the paths need dir, and the two strings
    // need the paths. Dir is also destroyed last, after everything that refers to it.
    kv3test::TempDir dir;
    movetest::Faults faults;
    fs::path from_path = dir / "old" / "Korvash 3";
    fs::path to_path = dir / "new" / "Korvash 3";
    std::string from = from_path.string();
    std::string to = to_path.string();
};

TEST_F(MoveGameFiles, RefusalsChangeNothing) {
    make_game_tree(from_path, 4);
    write_file(dir / "file", "x");
    struct Case {
        std::string from, to;
        tolvek::OwnCopyTest own;
        std::string in_use;
        std::string text;
    };
    const std::string inside = (from_path / "sub").string();
    // The two cases without a yes from the ownership test, one with an empty function and one
    // answering false, must end alike. The trailing slash in the second target checks that the
    // same folder is known under another spelling, and the last case aims at the source's own
    // parent, which holds files because it holds the source.
    std::vector<Case> cases = {
        {"", to, kOwn, "", "no game files to move"},
        {from, "", kOwn, "", "no game files to move"},
        {from, from + "/", kOwn, "", "the game files are already in " + from + "/"},
        {from, inside, kOwn, "",
         inside + " is inside " + from +
             ", and a folder can't move into itself: the game files are read where they are"},
        {(dir / "none").string(), to, kOwn, "", "no game files in " + (dir / "none").string() + " to move"},
        {from, to, {}, "", from + " is not the game's own copy: read where it is"},
        {from, to, [](const std::string&) { return false; }, "",
         from + " is not the game's own copy: read where it is"},
        {from, to, kOwn, (dir / "other").string(),
         "the game uses " + (dir / "other").string() + ", not " + from + ": nothing moved"},
        {from, (dir / "file").string(), kOwn, "",
         (dir / "file").string() + " already holds files: the game files stay in " + from},
        {(from_path / "install").string(), from, kOwn, "",
         from + " already holds files: the game files stay in " + (from_path / "install").string()},
    };
#ifndef _WIN32
    // Wine makes no link a program asks for.
    fs::create_directory_symlink(from_path, dir / "link");
    // As a target, a link to the source is the source itself, so there is nothing to move. The
    // next case passes the same link as the source, where being a link is the reason to refuse.
    cases.push_back(
        {from, (dir / "link").string(), kOwn, "", "the game files are already in " + (dir / "link").string()});
    cases.push_back({(dir / "link").string(), to, kOwn, "",
                     (dir / "link").string() + " is a link to somewhere else: the game files are read where they are"});
    fs::create_directories(dir / "elsewhere");
    // The folder behind this link is empty and could be filled if it were named directly; it is
    // refused only for being reached through a link.
    fs::create_directory_symlink(dir / "elsewhere", dir / "to-link");
    cases.push_back({from, (dir / "to-link").string(), kOwn, "",
                     (dir / "to-link").string() + " is a link to somewhere else: the game files stay in " + from});
#endif
    for (const Case& c : cases) {
        const tolvek::GameMoveResult r = tolvek::move_game_files(c.from, c.to, c.own, c.in_use);
        EXPECT_FALSE(r.moved) << c.text;
        EXPECT_EQ(r.text, c.text);
    }
    // Counted once after all cases, so a refusal that touched the tree shows here whichever case
    // it was.
    EXPECT_EQ(count_files(from_path), 4);
}

TEST_F(MoveGameFiles, OneDiskMovesByOneRename) {
    make_game_tree(from_path, 5);
    fs::create_directories(from_path / "empty");
    // The folder in use is given with a trailing slash and must still be taken as the source; a
    // plain text comparison would refuse the move. The folder dir/new is not made beforehand
    // either.
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, from + "/");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "the game files moved from " + from + " to " + to);
    EXPECT_FALSE(fs::exists(from_path));
    EXPECT_EQ(count_files(to_path), 5);
    EXPECT_TRUE(fs::is_directory(to_path / "empty"));  // a rename keeps it
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMovePartMarker));
}

TEST_F(MoveGameFiles, RenameFailureOnOneDiskKeepsTheOldCopy) {
    make_game_tree(from_path, 2);
    tolvek::StagingFaults f;
    f.move = [](const fs::path&, const fs::path&) {
        // Only a rename that fails because the target is on another disk leads to a copy. Any
        // other error, like this one, ends the move with the old tree untouched.
        return std::make_error_code(std::errc::permission_denied);
    };
    tolvek::set_staging_faults(f);
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_FALSE(r.moved);
    EXPECT_EQ(r.text, from + " could not be moved (" +
                          std::make_error_code(std::errc::permission_denied).message() +
                          "): the game files are read where they are");
    EXPECT_EQ(count_files(from_path), 2);
}

TEST_F(MoveGameFiles, ExistingEmptyTargetIsFilledByCopy) {
    make_game_tree(from_path, 4);
    fs::create_directories(from_path / "empty");
    write_file(from_path / "ro.dat", "read-only");
    // Windows does not delete a file that is read-only, so this one also checks that the old copy
    // can be removed all the same.
    fs::permissions(from_path / "ro.dat", fs::perms::owner_read);
    fs::create_directories(to_path);
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "the game files copied from " + from + " to " + to +
                          " (its folder already there) and the old copy removed");
    // Four files of the tree and ro.dat. The empty folder is missing below because the copy goes
    // by files, unlike a rename.
    EXPECT_EQ(count_files(to_path), 5);
    EXPECT_FALSE(fs::exists(to_path / "empty"));
    // The copy has to be writable by its owner even though the source was not.
    EXPECT_NE(fs::status(to_path / "ro.dat").permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMoveFillMarker));
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMovePartMarker));
    EXPECT_FALSE(fs::exists(from_path));
}

TEST_F(MoveGameFiles, ACopyStoppedAfterItsThirdFileIsClearedAndDoneAgain) {
    make_game_tree(from_path, 6);
    tolvek::StagingFaults f = movetest::another_disk_faults(from_path);
    int copied = 0;
    // Says stop at the third file. The counter is held by reference and the hook is replaced
    // before the second call, so that call runs to its end.
    f.cut_off = [&copied](const fs::path&) { return ++copied == 3; };
    tolvek::set_staging_faults(f);
    // The result is not looked at: this call stands for a program that ended in the middle, and
    // only what it left on disk matters.
    tolvek::move_game_files(from, to, kOwn, "");
    const fs::path part = to + ".part";
    ASSERT_TRUE(fs::is_regular_file(part / tolvek::kMovePartMarker));
    EXPECT_EQ(count_files(part), 4);  // three copies and the marker
    // The target's name appears only once the copy is whole, so a half copy is never taken for the
    // game's files.
    EXPECT_FALSE(fs::exists(to_path));
    EXPECT_EQ(count_files(from_path), 6);

    // The rename still fails as on another disk, but nothing stops the copy now. The second call
    // finds the marker in the .part folder, clears the three old copies and copies all six files
    // anew.
    tolvek::set_staging_faults(movetest::another_disk_faults(from_path));
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "the game files copied from " + from + " to " + to +
                          " (another disk) and the old copy removed");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(from_path));
    EXPECT_EQ(count_files(to_path), 6);
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMovePartMarker));
}

TEST_F(MoveGameFiles, ACopyStoppedAfterPuttingInPlaceIsFinishedNextTime) {
    make_game_tree(from_path, 3);
    tolvek::StagingFaults f = movetest::another_disk_faults(from_path);
    // Stops at the marker file, when the whole copy already stands under its final name but the
    // marker is still in it and the old tree is still there.
    f.cut_off = [](const fs::path& file) { return file.filename() == tolvek::kMovePartMarker; };
    tolvek::set_staging_faults(f);
    tolvek::move_game_files(from, to, kOwn, "");
    ASSERT_TRUE(fs::is_regular_file(to_path / tolvek::kMovePartMarker));
    ASSERT_EQ(count_files(from_path), 3);
    // The faults go before the second call, which then has only to compare the two trees, remove
    // the old one and take the marker away.
    tolvek::set_staging_faults({});

    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "an earlier move into " + to + " finished, the old copy removed");
    EXPECT_FALSE(fs::exists(from_path));
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMovePartMarker));
}

// The marker says that the copy was put in place, but that alone does not allow the old tree to be
// deleted: the new one must first be seen to hold all of it.
TEST_F(MoveGameFiles, APartMarkerBesideAnIncompleteCopyKeepsTheOldCopy) {
    make_game_tree(from_path, 4);
    make_game_tree(to_path, 4);
    write_file(to_path / tolvek::kMovePartMarker, "x\n");
    fs::remove(to_path / "install" / "f0.dat");
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_FALSE(r.moved);
    EXPECT_EQ(r.text, "an earlier move into " + to + " finished, but " + to + " does not hold all of " +
                          from + ": the old copy stays");
    EXPECT_EQ(count_files(from_path), 4);

    // A copy that differs in content keeps it too.
    fs::copy_file(from_path / "install" / "f0.dat", to_path / "install" / "f0.dat");
    // All four names are there again, so a check by name or count would pass; only the content of
    // f2.dat differs.
    write_file(to_path / "f2.dat", "changed\n");
    // The marker is written again so that this call too starts from an earlier move not yet
    // finished.
    write_file(to_path / tolvek::kMovePartMarker, "x\n");
    EXPECT_FALSE(tolvek::move_game_files(from, to, kOwn, "").moved);
    EXPECT_EQ(count_files(from_path), 4);
}

TEST_F(MoveGameFiles, APartMarkerWithTheOldCopyGone) {
    fs::create_directories(to_path);
    write_file(to_path / tolvek::kMovePartMarker, "x\n");
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    // Nothing was moved by this call, so the flag is false although the files are at the target.
    // What is left to do is to remove the marker.
    EXPECT_FALSE(r.moved);
    EXPECT_EQ(r.text, "an earlier move into " + to + " finished");
    EXPECT_FALSE(fs::exists(to_path / tolvek::kMovePartMarker));
}

TEST_F(MoveGameFiles, AStoppedFillIsClearedUnlessOtherFilesStayed) {
    make_game_tree(from_path, 4);
    fs::create_directories(to_path);
    write_file(to_path / tolvek::kMoveFillMarker, "x\n");
    // The half file stands at a path the source has too. It must be cleared, or the target would
    // count as holding files and the move would be refused.
    write_file(to_path / "install" / "f0.dat", "half");
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(r.text, "a stopped move into " + to + " cleared; the game files copied from " + from + " to " +
                          to + " (its folder already there) and the old copy removed");

    // The first half moved the tree away, so the second needs a new one.
    make_game_tree(from_path, 2);
    const fs::path other = dir / "other";
    fs::create_directories(other);
    write_file(other / tolvek::kMoveFillMarker, "x\n");
    write_file(other / "install" / "f0.dat", "half");
    write_file(other / "mine.txt", "the user's");
    EXPECT_EQ(tolvek::move_game_files(from, other.string(), kOwn, "").text,
              other.string() + " holds files besides a stopped move's: the game files stay in " + from);
    // What the stopped fill left goes, the folder install with it, but the user's file stays. The
    // target is then not empty, so no copy is begun.
    EXPECT_TRUE(fs::exists(other / "mine.txt"));
    EXPECT_FALSE(fs::exists(other / "install"));
    EXPECT_EQ(count_files(from_path), 2);
}

TEST_F(MoveGameFiles, PartFolderInTheWay) {
    make_game_tree(from_path, 2);
    // There is no marker in this .part folder, so it is not known to come from a move and is left
    // as it is. No rename fault is set: the folder stops even a move on one disk.
    write_file(to + ".part/x", "y");
    EXPECT_EQ(tolvek::move_game_files(from, to, kOwn, "").text,
              to + ".part is in the way: the game files stay in " + from);
    EXPECT_TRUE(fs::exists(to + ".part/x"));
}

TEST_F(MoveGameFiles, AStoppedPartFolderThatCannotBeClearedOrAnUnreadableOldCopy) {
    make_game_tree(from_path, 2);
    // With the marker the folder counts as a stopped move's and may be cleared, which brings the
    // test to the removal that fails.
    write_file(to + ".part/" + tolvek::kMovePartMarker, "x\n");
    write_file(to + ".part/held.dat", "x");
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::remove && p.filename() == "held.dat";
    });
    EXPECT_EQ(tolvek::move_game_files(from, to, kOwn, "").text,
              "a stopped move's " + to + ".part could not be cleared: the game files stay in " + from);
    platform::set_file_fault({});
    EXPECT_TRUE(fs::exists(to + ".part/held.dat"));

    // The second half has to start without a .part folder, or it would deal with that one before
    // reaching the listing.
    fs::remove_all(to + ".part");
    tolvek::StagingFaults f = movetest::another_disk_faults(from_path);
    // Fails the reading of the source tree. The rename is made to fail as well, because it is the
    // copy that needs the list of files.
    f.list = [](const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
    tolvek::set_staging_faults(f);
    EXPECT_EQ(tolvek::move_game_files(from, to, kOwn, "").text,
              from + " could not be read through (" +
                  std::make_error_code(std::errc::permission_denied).message() +
                  "): the game files stay there");
    EXPECT_FALSE(fs::exists(to + ".part"));
    EXPECT_EQ(count_files(from_path), 2);
}

TEST_F(MoveGameFiles, FailuresUndoTheCopy) {
    // An empty reason stands for a failed file copy, whose text names a file that the test does
    // not foresee. The last field chooses the way taken: false stages the copy in the .part
    // folder, true fills a folder that is already there.
    struct Case {
        const char* what;
        std::function<void()> inject;
        std::function<std::string()> reason;
        bool target_there;
    };
    const std::string io = std::make_error_code(std::errc::io_error).message();
    const Case cases[] = {
        {"copy fails at the second file",
         [&] {
             tolvek::StagingFaults f = movetest::another_disk_faults(from_path);
             int n = 0;
             // The hook's answer decides the file's fate: 0 lets it through, 1 fails it with an
             // I/O error, and 2, used further down, makes it come out short. The counter belongs
             // to the lambda, hence mutable, and reaches 2 at the second file.
             f.write = [n](const fs::path&) mutable { return ++n == 2 ? 1 : 0; };
             tolvek::set_staging_faults(f);
         },
         [] { return std::string(); }, false},
        {"copy fails at the second file, target there",
         [&] {
             // No rename fault is needed here: a target folder that exists is filled by copying
             // even on one disk.
             tolvek::StagingFaults f;
             int n = 0;
             f.write = [n](const fs::path&) mutable { return ++n == 2 ? 1 : 0; };
             tolvek::set_staging_faults(f);
         },
         [] { return std::string(); }, true},
        {"a short copy",
         [&] {
             tolvek::StagingFaults f = movetest::another_disk_faults(from_path);
             f.write = [](const fs::path& p) { return p.filename() == "f1.dat" ? 2 : 0; };
             tolvek::set_staging_faults(f);
         },
         // The file is named in the system's own separators.
         [] { return kv3test::system_separators("music/deep/f1.dat") + " did not copy whole"; }, false},
        {"journal",
         [&] {
             tolvek::set_staging_faults(movetest::another_disk_faults(from_path));
             platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
                 // The marker has to be on disk before the first file, since a later call could
                 // not otherwise tell the .part folder from someone else's. When it can't be made,
                 // the move ends there.
                 return op == platform::FileOp::make_file && p.filename() == tolvek::kMovePartMarker;
             });
         },
         [&] { return "could not write " + to + ".part"; }, false},
        {"fill journal",
         [&] {
             platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
                 return op == platform::FileOp::make_file && p.filename() == tolvek::kMoveFillMarker;
             });
         },
         [&] { return "could not write in " + to; }, true},
        {"put in place",
         [&] {
             tolvek::StagingFaults f;
             const fs::path src = from_path;
             f.move = [src](const fs::path& a, const fs::path&) {
                 // Two renames pass through this hook, told apart by their source. The tree's own
                 // gets the other-disk error, which starts the copy; the one from .part to the
                 // final name gets the I/O error under test.
                 return a == src ? std::make_error_code(std::errc::cross_device_link)
                                 : std::make_error_code(std::errc::io_error);
             };
             tolvek::set_staging_faults(f);
         },
         [&] {
             return "could not put the copy in place (" +
                    std::make_error_code(std::errc::io_error).message() + ")";
         },
         false},
    };
    for (const Case& c : cases) {
        // Each case starts from new trees, so nothing one case left can change the next.
        fs::remove_all(dir / "old");
        fs::remove_all(dir / "new");
        make_game_tree(from_path, 3);
        if (c.target_there) fs::create_directories(to_path);
        // Comes after the tree and target are made, so that the faults meet only the move itself.
        c.inject();
        const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
        // Both kinds of fault are cleared, since a case may set either or both, and one left over
        // would spoil the next case.
        tolvek::set_staging_faults({});
        platform::set_file_fault({});
        EXPECT_FALSE(r.moved) << c.what;
        const std::string reason = c.reason();
        if (reason.empty()) {
            // The text is checked in two pieces around the file's name, which depends on the order
            // in which the files are copied.
            EXPECT_NE(r.text.find("could not copy "), std::string::npos) << r.text;
            EXPECT_NE(r.text.find(" (" + io + "): nothing moved, the game files stay in " + from),
                      std::string::npos)
                << r.text;
        } else {
            EXPECT_EQ(r.text, reason + ": nothing moved, the game files stay in " + from) << c.what;
        }
        EXPECT_EQ(count_files(from_path), 3) << c.what;
        EXPECT_FALSE(fs::exists(to + ".part")) << c.what;
        if (c.target_there) {
            // A folder that was there before stays, but empty: the copied files and the fill
            // marker are both taken out again.
            EXPECT_TRUE(fs::is_empty(to_path)) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(to_path)) << c.what;
        }
    }
}

TEST_F(MoveGameFiles, LinksAreCountedNotCopiedAndAnOldCopyThatStaysIsSaid) {
    make_game_tree(from_path, 3);
    write_file(dir / "target.txt", "t");
    fs::create_symlink(dir / "target.txt", from_path / "l1");
    // This link leads to the folder above the tree. A copy that followed it would come back to the
    // tree and into the link again.
    fs::create_directory_symlink(dir / "old", from_path / "install" / "l2");
    tolvek::set_staging_faults(movetest::another_disk_faults(from_path));
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        // The removal fails for one file of the old tree only, after the copy is complete. The
        // game can use the new place, so the flag is true and the text asks for the rest to be
        // deleted by hand.
        return op == platform::FileOp::remove && p.filename() == "f1.dat";
    });
    const tolvek::GameMoveResult r = tolvek::move_game_files(from, to, kOwn, "");
    EXPECT_TRUE(r.moved);
    EXPECT_EQ(
        r.text,
        "the game files copied from " + from + " to " + to +
            " (another disk, 2 links inside not copied), but the old copy could not be removed: delete " +
            from + " by hand");
    // Asks about the link itself: a plain exists would follow it and also say no for a link that
    // leads nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(to_path / "l1")));
    // Removing the old tree takes the links away but not the files they lead to.
    EXPECT_TRUE(fs::exists(dir / "target.txt"));
    EXPECT_EQ(count_files(from_path), 1);  // only the held file stayed
    EXPECT_EQ(count_files(to_path), 3);
}

}  // namespace
