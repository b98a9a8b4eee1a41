// Staging a game's zip, clearing leftovers, the swap-in at every step and the
// SHA256SUMS check beside a picked file.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/os/regular_file.h"
#include "sdlfe/launcher_games/games_ops.h"
#include "sdlfe/launcher_games/tests/zip_writer.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"
#include "tolvek/files/safe_relative.h"

namespace fs = std::filesystem;
using kv3test::ZipItem;
using sdlfe::games::clear_in_the_way;
using sdlfe::games::swap_in;
using sdlfe::games::unpack_zip;

namespace {

// Every regular file below `root` as "relative=content", links as "relative->target".
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    // A folder that was never made gives the same empty set as an empty one, so a test can expect
    // "nothing written" without knowing whether the folder exists.
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        // The link test comes first because is_regular_file and is_directory follow links: a link
        // to a file would otherwise be listed with the content of its target. Folders get a
        // trailing slash, so an empty one still shows up in the comparison.
        if (it->is_symlink())
            out.insert(rel + "->" + fs::read_symlink(it->path()).string());
        else if (it->is_regular_file())
            out.insert(rel + "=" + kv3test::read_file(it->path()));
        else if (it->is_directory())
            out.insert(rel + "/");
    }
    return out;
}

// Gives each test its own temporary folder with a games folder path in it. Neither games nor
// staging is created here, so the code under test or the test itself has to make them. The staging
// folder lies inside the games folder, as a sibling of the installed games it is renamed into.
struct Staging : ::testing::Test {
    // The paths below are built from this member, and members are initialized in the order they
    // are declared: tmp, games, then staging has to stay that way.
    kv3test::TempDir tmp;
    fs::path games = tmp / "games";
    fs::path staging = games / ".incoming";

    // Writes a picked zip into a folder beside the games folder, so the pick itself never turns up
    // in a listing of staging or games. The name is the caller's choice because unpack_zip judges
    // the file by its ending as well as by its bytes.
    std::string zip(const std::string& name, const std::vector<ZipItem>& items) {
        const fs::path p = tmp / "picks" / name;
        kv3test::write_file(p, kv3test::zip_bytes(items));
        return p.string();
    }
    // The space query is shared by the whole process. It is taken off here and not at the end of a
    // test, because a failed ASSERT leaves the test body early while TearDown still runs.
    void TearDown() override { tolvek::set_space_query(nullptr); }
};

// Spelled the way tree() lists a file, name then "=" then content, so it can be added to a wanted
// set. The comparison then checks the mark's exact text, not just that it is there.
const std::string kMark = std::string(".virirod-staging=") + sdlfe::games::kStagingMarkText;

}  // namespace

// Compares the whole tree and not single files, so a file too many fails a case just as a missing
// one does. With Game-1.2/ as the only top name, Game-1.2/data/a.bin lands at data/a.bin; with
// b.txt beside Game/ there are two top names and Game/a.txt keeps its full path.
TEST_F(Staging, UnpacksWithTheSingleTopFolderRuleAndTheMark) {
    struct Case {
        const char* what;
        std::vector<ZipItem> items;
        std::set<std::string> want;  // besides the mark
    };
    // A link entry is left out without failing the zip, so Top/a still arrives as a. Backslashes
    // are turned into separators before the top folder is looked for: Top\a\b.txt is three parts,
    // Top is dropped and a/b.txt remains.
    const Case cases[] = {
        {"one top folder dropped",
         {{"Game-1.2/", "", ZipItem::folder}, {"Game-1.2/game.exe", "exe"}, {"Game-1.2/data/a.bin", "a"}},
         {"game.exe=exe", "data/", "data/a.bin=a"}},
        {"a file beside the folder keeps every path",
         {{"Game/a.txt", "1"}, {"b.txt", "2"}},
         {"Game/", "Game/a.txt=1", "b.txt=2"}},
        {"a single file keeps its name", {{"a.txt", "x"}}, {"a.txt=x"}},
        {"folders only", {{"Top/", "", ZipItem::folder}, {"Top/sub/", "", ZipItem::folder}}, {"sub/"}},
        {"a link entry is passed over", {{"Top/a", "1"}, {"Top/l", "/etc/passwd", ZipItem::link}}, {"a=1"}},
        {"backslashes are separators", {{"Top\\a\\b.txt", "w"}}, {"a/", "a/b.txt=w"}},
    };
    for (const Case& c : cases) {
        // Files left by the case before would be listed by tree() and fail this one.
        fs::remove_all(staging);
        std::string reason;
        const bool ok = unpack_zip(zip("g.zip", c.items), staging.string(), nullptr, reason);
        EXPECT_TRUE(ok) << c.what << ": " << reason;
        std::set<std::string> want = c.want;
        // The mark is wanted in every case, even for the zip that holds only folders.
        want.insert(kMark);
        EXPECT_EQ(tree(staging), want) << c.what;
    }
}

// One bad name refuses the whole zip, although ok.txt before it is harmless. The reason quotes the
// name exactly as the zip spells it, so the person can find the entry.
TEST_F(Staging, RefusesPathsOutsideTheFolderAndWritesNothingThere) {
    // The table covers steps to a parent, absolute and drive paths, a colon, empty and "." parts,
    // Windows device names in either case with or without an ending, and parts that end in a dot
    // or a space. No entry depends on the platform: the Windows rules hold wherever the test runs.
    const char* names[] = {"../evil.txt", "/evil.txt", "C:/evil.txt", "a:b.txt",     "x/../../evil.txt",
                           "x/./y.txt",   "x//y.txt",  "con",         "sub/NUL.txt", "aux.dat",
                           "COM1",        "trail.",    "space /z",    "lpt9.log"};
    for (const char* name : names) {
        fs::remove_all(tmp / "picks");
        fs::remove_all(staging);
        std::string reason;
        // A second top-level name keeps the single-top-folder rule from eating the first part.
        const bool ok =
            unpack_zip(zip("g.zip", {{"ok.txt", "1"}, {name, "bad"}}), staging.string(), nullptr, reason);
        EXPECT_FALSE(ok) << name;
        EXPECT_EQ(reason,
                  std::string("the zip names a file outside its folder (") + name + "): not installed");
        EXPECT_FALSE(fs::exists(tmp / "evil.txt")) << name;
        EXPECT_FALSE(fs::exists(games / "evil.txt")) << name;
    }
}

// Walks through the refusals that come before any entry is unpacked, each with its own reason. The
// ending .zip is accepted in capitals too.
TEST_F(Staging, NamesCasesAndEmptyZips) {
    std::string reason;
    EXPECT_TRUE(unpack_zip(zip("GAME.ZIP", {{"a", "1"}}), staging.string(), nullptr, reason)) << reason;
    fs::remove_all(staging);
    // The bytes are a good zip here; only the name Setup.exe makes it fail. That shows the name is
    // judged by itself and that the reason repeats it.
    EXPECT_FALSE(unpack_zip(zip("Setup.exe", {{"a", "1"}}), staging.string(), nullptr, reason));
    EXPECT_EQ(reason, "the launcher installs a game's .zip on Windows (not its Setup): Setup.exe");
    // The mark is written before the name is judged: a refused file leaves a clearable folder.
    EXPECT_TRUE(fs::is_regular_file(staging / ".virirod-staging"));
    fs::remove_all(staging);
    // A zip without entries can be opened, so it has a reason of its own and is not reported like
    // bytes that are no zip.
    EXPECT_FALSE(unpack_zip(zip("e.zip", {}), staging.string(), nullptr, reason));
    EXPECT_EQ(reason, "the zip is empty");
    kv3test::write_file(tmp / "picks" / "bad.zip", "not a zip at all");
    EXPECT_FALSE(unpack_zip((tmp / "picks" / "bad.zip").string(), staging.string(), nullptr, reason));
    // Only the start is compared: the detail after the bracket is left free.
    EXPECT_EQ(reason.rfind("the zip could not be opened (", 0), 0u) << reason;
    // Differs from the old game: a tar named .zip is not unpacked as a tar.
    kv3test::write_file(tmp / "picks" / "t.zip", std::string(512, '\0'));
    // Only the refusal is checked here, not its words.
    EXPECT_FALSE(unpack_zip((tmp / "picks" / "t.zip").string(), staging.string(), nullptr, reason));
}

// The progress function is also the way to cancel: unpack_zip calls it after a file is written and
// stops when it returns false. Cancelling therefore never leaves the file in hand cut short, but
// it does leave the files already unpacked in staging.
TEST_F(Staging, CancelIsSeenAfterTheFileInHandAndProgressGrows) {
    // 3145733 bytes, not a whole number of mebibytes, so a copy that lost its last partial block
    // would show in the size check below.
    const std::string big(3 * 1048576 + 5, 'q');
    const std::string z = zip("g.zip", {{"a.bin", big}, {"b.bin", "b"}, {"c.bin", "c"}});
    std::vector<double> fractions;
    std::string reason;
    const bool ok = unpack_zip(
        z, staging.string(),
        [&](double f, const std::string& text) {
            EXPECT_EQ(text, "Unpacking");
            fractions.push_back(f);
            return false;
        },
        reason);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, "cancelled");
    // One call for a file of three mebibytes shows that progress is told once per file, not per
    // block. This has to be an ASSERT because fractions[0] is read next.
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_GT(fractions[0], 0.0);
    EXPECT_LE(fractions[0], 1.0);
    EXPECT_EQ(fs::file_size(staging / "a.bin"), big.size());  // the file in hand was finished
    EXPECT_FALSE(fs::exists(staging / "b.bin"));
    // And it grows to about 1 over a whole run.
    fs::remove_all(staging);
    // The same zip now runs to its end and gives three calls for three files. Neighbouring
    // fractions may be equal, since b.bin and c.bin hold one byte each beside the 3145733 of
    // a.bin.
    fractions.clear();
    ASSERT_TRUE(unpack_zip(
        z, staging.string(),
        [&](double f, const std::string&) {
            fractions.push_back(f);
            return true;
        },
        reason));
    ASSERT_EQ(fractions.size(), 3u);
    EXPECT_LE(fractions[0], fractions[1]);
    EXPECT_LE(fractions[1], fractions[2]);
    EXPECT_LE(fractions[2], 1.0);
}

TEST_F(Staging, BoundsOnEntriesAndRoom) {
    std::string reason;
    sdlfe::games::UnpackLimits limits;
    // Three entries against a limit of two. The count is checked before anything is unpacked, so
    // not even the first entry, which is within the limit, is written. The limit also appears in
    // the reason's text.
    limits.max_entries = 2;
    EXPECT_FALSE(unpack_zip(zip("g.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}}), staging.string(), nullptr,
                            reason, limits));
    EXPECT_EQ(reason, "the zip holds more than 2 entries: not installed");
    EXPECT_FALSE(fs::exists(staging / "a"));

    fs::remove_all(staging);
    // Stands in for the real volume and claims 10 free bytes for whatever folder it is asked
    // about; returning true says the question was answered. The entry needs 100 bytes, so it is
    // refused before its file is created.
    tolvek::set_space_query([](const std::string&, std::uint64_t& available) {
        available = 10;
        return true;
    });
    EXPECT_FALSE(unpack_zip(zip("g.zip", {{"a", std::string(100, 'a')}}), staging.string(), nullptr, reason));
    EXPECT_EQ(reason.rfind("there is no room for the game in ", 0), 0u) << reason;
    EXPECT_FALSE(fs::exists(staging / "a"));
}

TEST_F(Staging, WritingStopsWhenTheRoomRunsOut) {
    const std::string bytes = kv3test::zip_bytes({{"top.txt", "t"}, {"a.bin", std::string(4000, 'z')}});
    kv3test::save_seed("fuzz_unpack_zip", "two_files.zip", bytes);
    const fs::path p = tmp / "picks" / "g.zip";
    kv3test::write_file(p, bytes);
    // The volume is full from the start: a size the zip declares is refused before writing, an
    // entry whose size comes only after its data stops at its first room test.
    tolvek::set_space_query([](const std::string&, std::uint64_t& available) {
        available = 0;
        return true;
    });
    sdlfe::games::UnpackLimits limits;
    // The step is small beside the 4000 bytes of a.bin. Code that tested the room only at the end
    // would leave all 4000 on the disk and break the bound of 1000 at the end of this test.
    limits.room_step = 1000;
    limits.buffer_bytes = 512;
    std::string reason;
    EXPECT_FALSE(unpack_zip(p.string(), staging.string(), nullptr, reason, limits));
    // Both reasons are right, depending on whether the entry's size is known before its data is
    // read.
    EXPECT_TRUE(reason.rfind("there is no room for the game in ", 0) == 0 ||
                reason == "could not unpack a.bin (it holds more than the zip says, or the disk is full)")
        << reason;
    // file_size throws for a missing file, so an absent a.bin is counted as 0 bytes. That covers
    // the path on which nothing was written at all.
    EXPECT_LE(fs::exists(staging / "a.bin") ? fs::file_size(staging / "a.bin") : 0u, 1000u);
}

TEST_F(Staging, ClearInTheWayOutcomes) {
    // ok is what clear_in_the_way returns, meaning the path is free to use; gone is whether
    // nothing is left at the path afterwards. They agree in every row: what is not removed is
    // refused.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool ok;
        bool gone;
    };
    // This folder carries a mark of its own. A check that followed links would take a link to it,
    // or a link to its mark, for the launcher's folder and delete the canary. It lies outside
    // games because games is wiped before each case.
    const fs::path canary_home = tmp / "elsewhere";
    kv3test::write_file(canary_home / ".virirod-staging", "");
    kv3test::write_file(canary_home / "canary", "alive");
    // The marks are written empty, so it is the mark's name and its being a regular file that
    // count, not its text. The marked folder holds deep/file to show that the removal takes nested
    // folders too.
    const Case cases[] = {
        {"nothing there", [](const fs::path&) {}, true, true},
        {"a marked folder",
         [](const fs::path& p) {
             kv3test::write_file(p / ".virirod-staging", "");
             kv3test::write_file(p / "deep/file", "x");
         },
         true, true},
        {"a folder without the mark", [](const fs::path& p) { kv3test::write_file(p / "file", "x"); }, false,
         false},
        {"a file", [](const fs::path& p) { kv3test::write_file(p, "x"); }, false, false},
        {"a link to a marked folder",
         [&](const fs::path& p) { fs::create_directory_symlink(canary_home, p); }, false, false},
        {"a mark that is a link",
         [&](const fs::path& p) {
             fs::create_directories(p);
             fs::create_symlink(canary_home / ".virirod-staging", p / ".virirod-staging");
         },
         false, false},
        {"a mark that is a folder", [](const fs::path& p) { fs::create_directories(p / ".virirod-staging"); },
         false, false},
    };
    for (const Case& c : cases) {
        const fs::path p = games / ".incoming";
        fs::remove_all(games);
        fs::create_directories(games);
        c.make(p);
        // A text no refusal would produce: if it is still there after a success, the function left
        // the reason alone.
        std::string reason = "untouched";
        EXPECT_EQ(clear_in_the_way(p.string(), ".virirod-staging", reason), c.ok) << c.what;
        // symlink_status looks at the entry itself. Plain exists would follow a link and call one
        // with a missing target "gone" while it still occupies the path.
        EXPECT_EQ(!fs::exists(fs::symlink_status(p)), c.gone) << c.what;
        if (c.ok) {
            EXPECT_EQ(reason, "untouched") << c.what;
        } else {
            EXPECT_EQ(reason, p.string() + " is in the way and is not the launcher's: move it and try again")
                << c.what;
        }
        EXPECT_EQ(kv3test::read_file(canary_home / "canary"), "alive") << c.what;
    }
}

// Here the folder really is the launcher's, so it is removed, but the link inside it leads
// elsewhere. The link has to go as an entry, without its target being emptied through it.
TEST_F(Staging, RemovalNeverDescendsALinkInsideAMarkedFolder) {
    const fs::path outside = tmp / "precious";
    kv3test::write_file(outside / "canary", "alive");
    kv3test::write_file(staging / ".virirod-staging", "");
    fs::create_directory_symlink(outside, staging / "link");
    std::string reason;
    EXPECT_TRUE(clear_in_the_way(staging.string(), ".virirod-staging", reason)) << reason;
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_EQ(kv3test::read_file(outside / "canary"), "alive");
}

namespace {

// The games folder as "name:content-of-its-mark-or-file" entries, for the state table.
std::set<std::string> games_state(const fs::path& games) {
    // Only direct children are listed, and a folder without a "who" file appears by its bare name.
    // A forgotten .kv3.old would thus be an extra entry and fail the table.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(games)) {
        std::string v = e.path().filename().string();
        if (fs::exists(e.path() / "who")) v += ":" + kv3test::read_file(e.path() / "who");
        out.insert(v);
    }
    return out;
}

}  // namespace

TEST_F(Staging, TheMarkIsWholeOrNotThere) {
    // Each step of the mark's write refused: the unpacking stops before any
    // entry, and neither a mark nor its temporary file is left.
    for (const platform::FileOp refused :
         {platform::FileOp::make_file, platform::FileOp::write, platform::FileOp::rename}) {
        SCOPED_TRACE(static_cast<int>(refused));
        fs::remove_all(staging);
        // Returning true makes the operation fail. The name is matched by its start so that the
        // temporary file written before the rename is caught as well as the mark itself.
        platform::set_file_fault([&](platform::FileOp op, const fs::path& p) {
            return op == refused && p.filename().string().starts_with(".virirod-staging");
        });
        std::string reason;
        EXPECT_FALSE(unpack_zip(zip("g.zip", {{"a.txt", "x"}}), staging.string(), nullptr, reason));
        // Taken off before the checks and before the loop turns: the hook is shared by the
        // process, and it refers to the loop variable, which ends with this round.
        platform::set_file_fault(nullptr);
        EXPECT_EQ(reason, "could not write in " + staging.string());
        EXPECT_EQ(tree(staging), std::set<std::string>{});
    }
}

TEST_F(Staging, SwapInStateTableStoppedAtEveryRename) {
    struct Case {
        const char* what;
        bool installed;
        // A first install makes one rename, staging to kv3. An update first moves kv3 aside to
        // .kv3.old and then does the same. So 1 means "put in place" without an installed copy and
        // "move aside" with one, and 2 exists only for an update.
        int fail_at;  // 0 none, else the rename that fails (1-based)
        bool ok;
        std::set<std::string> after;
        std::string reason;
    };
    // The last row is the one that needs undoing: the installed copy was already moved aside when
    // the second rename failed, and it has to be back as kv3:old with the new copy still in
    // staging. After each failure the person can simply try again.
    const Case cases[] = {
        {"first install", false, 0, true, {"kv3:new"}, ""},
        {"update", true, 0, true, {"kv3:new"}, ""},
        {"first install, put in place fails",
         false,
         1,
         false,
         {".incoming:new"},
         "the new copy could not be put in place (refused)"},
        {"update, moving aside fails",
         true,
         1,
         false,
         {"kv3:old", ".incoming:new"},
         "the installed copy could not be moved aside (refused): close the game and try again"},
        {"update, put in place fails",
         true,
         2,
         false,
         {"kv3:old", ".incoming:new"},
         "the new copy could not be put in place (refused); the installed one is kept"},
    };
    for (const Case& c : cases) {
        fs::remove_all(games);
        kv3test::write_file(staging / "who", "new");
        kv3test::write_file(staging / ".virirod-staging", "");
        kv3test::write_file(staging / "virirod-game.txt", "kv3");
        if (c.installed) {
            kv3test::write_file(games / "kv3" / "who", "old");
            // The record is what lets swap_in replace the folder; a kv3 folder without it is
            // refused, as the next test shows.
            kv3test::write_file(games / "kv3" / "virirod-game.txt", "kv3");
        }
        int n = 0;
        std::string reason;
        const bool ok = swap_in(games.string(), "kv3", staging.string(), reason,
                                [&](const std::string& from, const std::string& to, std::string& error) {
                                    // Counts the renames of this case alone. The chosen one is
                                    // refused without touching the disk and the others really
                                    // happen, so the folder listing afterwards shows the true
                                    // state.
                                    if (++n == c.fail_at) {
                                        error = "refused";
                                        return false;
                                    }
                                    std::error_code ec;
                                    fs::rename(from, to, ec);
                                    return !ec;
                                });
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(reason, c.reason) << c.what;
        }
        EXPECT_EQ(games_state(games), c.after) << c.what;
        if (c.ok) {
            // The mark must not travel along with the folder: with it inside, clear_in_the_way
            // would take the installed game for a leftover and remove it.
            EXPECT_FALSE(fs::exists(games / "kv3" / ".virirod-staging")) << c.what;
        }
    }
}

// Each refusal has to come before anything is moved, so the new copy stays in staging and whatever
// was in the way stays as it was.
TEST_F(Staging, SwapInRefusesWhatIsNotTheLaunchers) {
    const fs::path elsewhere = tmp / "elsewhere";
    kv3test::write_file(elsewhere / "virirod-game.txt", "kv3");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const std::string target = (games / "kv3").string();
    const std::string old_copy = (games / ".kv3.old").string();
    // The linked folder holds a proper record, yet it is refused: a record reached through a link
    // does not make the entry the launcher's. For .kv3.old the words differ, because there it is
    // the set-aside place that is taken.
    const Case cases[] = {
        {"a folder without the record", [&] { kv3test::write_file(games / "kv3" / "x", "1"); },
         target + " is not a game the launcher installed: move it and try again"},
        {"a file", [&] { kv3test::write_file(games / "kv3", "1"); },
         target + " is not a game the launcher installed: move it and try again"},
        {"a link to an installed game", [&] { fs::create_directory_symlink(elsewhere, games / "kv3"); },
         target + " is not a game the launcher installed: move it and try again"},
        {"an unmarked old copy", [&] { kv3test::write_file(games / ".kv3.old" / "x", "1"); },
         old_copy + " is in the way and is not the launcher's: move it and try again"},
    };
    for (const Case& c : cases) {
        fs::remove_all(games);
        kv3test::write_file(staging / "virirod-game.txt", "kv3");
        c.make();
        std::string reason;
        EXPECT_FALSE(swap_in(games.string(), "kv3", staging.string(), reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        EXPECT_TRUE(fs::exists(staging / "virirod-game.txt")) << c.what;
        EXPECT_TRUE(fs::exists(elsewhere / "virirod-game.txt")) << c.what;
    }
    // A marked old copy from an earlier stop is removed first.
    fs::remove_all(games);
    kv3test::write_file(staging / "virirod-game.txt", "kv3");
    // The set-aside copy is recognised by its game record, not by the staging mark, since it is
    // simply an earlier installed folder under another name.
    kv3test::write_file(games / ".kv3.old" / "virirod-game.txt", "kv3");
    std::string reason;
    EXPECT_TRUE(swap_in(games.string(), upgrades::update::kv3, staging.string(), reason)) << reason;
    EXPECT_FALSE(fs::exists(games / ".kv3.old"));
    EXPECT_TRUE(fs::exists(games / "kv3" / "virirod-game.txt"));
}

TEST_F(Staging, ChecksAFileAgainstTheSumsBesideIt) {
    const fs::path file = tmp / "dl" / "game.zip";
    kv3test::write_file(file, "the game");
    const std::string sum = tolvek::sha256_file(file);
    std::string upper = sum;
    // toupper is undefined for negative values, and char may be signed, hence the cast to unsigned
    // char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        // Only tells whether the file is written at all; its words come from line.
        const char* sums;  // nullptr: no SHA256SUMS
        std::string line;
        // 0 is a match, 1 means it can't be checked, 2 is a mismatch. A missing line is 1 and not
        // 2: having no sum says nothing against the file.
        int state;
        std::string text;
    };
    // Names are compared exactly: Game.zip differs in case and sub/game.zip in folder, so neither
    // speaks for game.zip although both carry its digest. Digests are compared without regard to
    // case, and the "*" before a name, which sha256sum writes for binary mode, is not part of the
    // name.
    const Case cases[] = {
        {"no sums", nullptr, "", 1, "There is no SHA256SUMS beside game.zip, so it can't be checked."},
        {"another name", "", sum + "  Game.zip\n" + sum + "  sub/game.zip\n", 1,
         "The SHA256SUMS beside game.zip has no line for it, so it can't be checked."},
        {"matches", "", sum + "  game.zip\n", 0, "game.zip matches its SHA256SUMS."},
        {"capital hex", "", upper + " *game.zip\n", 0, "game.zip matches its SHA256SUMS."},
        {"damaged", "", std::string(64, '0') + "  game.zip\n", 2,
         "game.zip does not match its SHA256SUMS: it is damaged or not the file it says. Nothing was "
         "installed."},
    };
    for (const Case& c : cases) {
        // Otherwise the first case could find sums left over, and later ones those of the case
        // before.
        fs::remove(tmp / "dl" / "SHA256SUMS");
        if (c.sums) kv3test::write_file(tmp / "dl" / "SHA256SUMS", c.line);
        const sdlfe::games::FileCheck check = sdlfe::games::check_beside_sums(file.string());
        EXPECT_EQ(check.state, c.state) << c.what;
        EXPECT_EQ(check.text, c.text) << c.what;
        // The digest is given in every state, so it can be shown even when there is nothing to
        // compare it with.
        EXPECT_EQ(check.sha256, sum) << c.what;
    }
    // An unreadable file has no digest: with a line it does not match.
    const sdlfe::games::FileCheck gone =
        sdlfe::games::check_beside_sums((tmp / "dl" / "missing.zip").string());
    EXPECT_TRUE(gone.sha256.empty());
    // The line names the missing file, so the answer moves from "can't be checked" to a mismatch:
    // an empty digest equals no sum.
    kv3test::write_file(tmp / "dl" / "SHA256SUMS", sum + "  missing.zip\n");
    EXPECT_EQ(sdlfe::games::check_beside_sums((tmp / "dl" / "missing.zip").string()).state, 2);
}
