/*
 * Runs copy_shared_files and read_source_digest on real files in a temporary directory. The copy
 * tests put folders of other games under a "roots" folder, list the wanted files by size and
 * digest, and then check the result's sentence as well as what is on disk. What must be absent
 * matters as much as what was copied: the in-progress mark, the ".part" folder and the stage
 * folder. The sources are matched by kSource, which the candidate folders record in capital
 * letters, so these tests also lean on the case folding that the digest test checks.
 */
#include "tolvek/setup/shared_original.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/regular_file.h"
#include "testing/testing.h"
#include "tolvek/digest/sha256.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource(64, 'c');

// Size and digest come from the same bytes, so an entry agrees with itself; a test gets a mismatch
// by writing other bytes to disk.
tolvek::OriginalFile listed(const std::string& name, const std::string& bytes) {
    return {name, tolvek::sha256_text(bytes.data(), bytes.size()), bytes.size()};
}

// Another game's folder under `root` with its install folder, mark and record.
fs::path other_game(const fs::path& root, const std::string& name, const std::string& b_bytes) {
    const fs::path folder = root / name;
    // The mark names a key other than "kv3", which is what lets the folder serve as a candidate
    // for that game.
    kv3test::write_file(folder / "virirod-game-folder.txt", "game=other\n");
    kv3test::write_file(folder / "install/a.dat", "alpha");
    kv3test::write_file(folder / "install/sub/b.dat", b_bytes);
    // The comment line and the capital digits are deliberate work for the reader: it must skip the
    // first and fold the second to match kSource.
    kv3test::write_file(folder / "install/virirod-source.txt", "# r\nsha256=" + std::string(64, 'C') + "\n");
    return folder / "install";
}

// The four records show the rules in turn: a carriage return is dropped and capital digits are
// folded; the key itself must be in small letters; a first sha256 line with 63 digits gives
// nothing even though a good line follows; comments, blank lines and other keys are skipped, and
// the last line needs no newline.
TEST(SourceDigest, Reading) {
    kv3test::TempDir dir;
    struct Case {
        std::string text;
        std::string digest;
    } cases[] = {
        {"sha256=" + std::string(64, 'A') + "\r\n", std::string(64, 'a')},
        {"SHA256=" + std::string(64, 'a') + "\n", ""},
        {"sha256=" + std::string(63, 'a') + "\nsha256=" + std::string(64, 'b') + "\n", ""},
        {"# c\n\nname=x\nsha256=" + std::string(64, '0'), std::string(64, '0')},
    };
    int n = 0;
    for (const Case& c : cases) {
        kv3test::write_file(dir / "virirod-source.txt", c.text);
        kv3test::save_seed("fuzz_source_record", "record" + std::to_string(n++), c.text);
        EXPECT_EQ(tolvek::read_source_digest(dir.path().string()), c.digest) << c.text;
    }
    // The regular file has to go first, because create_symlink throws when the name is taken.
    fs::remove(dir / "virirod-source.txt");
    kv3test::write_file(dir / "real.txt", "sha256=" + std::string(64, 'a') + "\n");
    fs::create_symlink(dir / "real.txt", dir / "virirod-source.txt");
    // The link leads to a record that would read well, so an empty answer shows that the link
    // itself is refused.
    EXPECT_EQ(tolvek::read_source_digest(dir.path().string()), "");
}

TEST(SharedCopy, SecondCandidateServesWhenTheFirstHasAWrongFile) {
    kv3test::TempDir dir;
    // "corrupted" has 9 bytes where the list says 5 for "bravo", so this folder fails on sub/b.dat
    // although its a.dat and its record match.
    const fs::path first = other_game(dir / "roots", "a-first", "corrupted");
    const fs::path second = other_game(dir / "roots", "b-second", "bravo");
    // Marked for this game: never a candidate.
    other_game(dir / "roots", "c-mine", "bravo");
    // Written over the mark from other_game. Its files are good, so only the key keeps this folder
    // out.
    kv3test::write_file(dir / "roots/c-mine/virirod-game-folder.txt", "game=kv3\n");
    // No folder records the first digest, so the copy has to get past this source and match the
    // second one.
    const std::vector<tolvek::SourceFiles> sources{
        {std::string(64, '9'), "unused.zip", {}},
        {kSource, "orig.zip", {listed("a.dat", "alpha"), listed("sub/b.dat", "bravo")}}};
    const fs::path target = dir / "kv3" / "install";
    std::vector<double> fractions;
    const tolvek::sdl::InstallResult r =
        tolvek::copy_shared_files(sources, "kv3", target.string(), {}, nullptr,
                                  [&](double f, const std::string&) {
                                      fractions.push_back(f);
                                      return true;
                                  },
                                  {(dir / "roots").string()});
    ASSERT_TRUE(r.ok) << r.detail;
    // On success the message is the folder that served, which proves the first candidate was given
    // up.
    EXPECT_EQ(r.message, second.string());
    EXPECT_EQ(kv3test::read_file(target / "sub/b.dat"), "bravo");
    EXPECT_FALSE(fs::exists(target / "tolvek-shared-copy.txt"));
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    EXPECT_FALSE(fs::exists(target / ".tolvek-stage"));
    EXPECT_TRUE(fs::exists(target / "virirod-files.sha256"));
    const std::string record = kv3test::read_file(target / "virirod-source.txt");
    // The newline in front of the key makes the search match only at the start of a line.
    EXPECT_NE(record.find("\ncopied_from=" + second.string() + "\n"), std::string::npos) << record;
    EXPECT_EQ(tolvek::read_source_digest(target.string()), kSource);
    EXPECT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    // A candidate that failed must be left as it was.
    EXPECT_EQ(kv3test::read_file(first / "sub/b.dat"), "corrupted");
}

// The two folders miss the listed 5 bytes from either side, 10 bytes in one and 3 in the other,
// since each side has its own sentence. The details are joined with "; " in folder order.
TEST(SharedCopy, EveryCandidateFailingJoinsTheProblems) {
    kv3test::TempDir dir;
    const fs::path a = other_game(dir / "roots", "a", "bravo-long");
    const fs::path b = other_game(dir / "roots", "b", "bra");
    const std::vector<tolvek::SourceFiles> sources{
        {kSource, "orig.zip", {listed("a.dat", "alpha"), listed("sub/b.dat", "bravo")}}};
    const fs::path target = dir / "kv3" / "install";
    const tolvek::sdl::InstallResult r = tolvek::copy_shared_files(
        sources, "kv3", target.string(), {}, nullptr, nullptr, {(dir / "roots").string()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, a.string() + ": sub/b.dat is larger than listed; " + b.string() +
                            ": sub/b.dat has 3 bytes, not 5");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
}

// The mark file makes a folder with files in it replaceable; TargetHoldingFilesIsRefused is the
// same case without the mark.
TEST(SharedCopy, LeftOverCopyIsReplacedOnlyByAWholeCheckedOne) {
    kv3test::TempDir dir;
    other_game(dir / "roots", "a", "bravo");
    const std::vector<tolvek::SourceFiles> sources{
        {kSource, "orig.zip", {listed("a.dat", "alpha"), listed("sub/b.dat", "bravo")}}};
    const fs::path target = dir / "kv3" / "install";
    // An earlier run's unfinished copy: it holds the mark.
    kv3test::write_file(target / "tolvek-shared-copy.txt", "# in progress\n");
    kv3test::write_file(target / "a.dat", "alpha");
    // The check refuses the new copy: the old content must still be there.
    const tolvek::CopiedCheck refuse = [](const std::string&, std::string& reason) {
        reason = "not a copy the game reads";
        return false;
    };
    tolvek::sdl::InstallResult r = tolvek::copy_shared_files(sources, "kv3", target.string(), {}, refuse,
                                                             nullptr, {(dir / "roots").string()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(kv3test::read_file(target / "a.dat"), "alpha");
    EXPECT_TRUE(fs::exists(target / "tolvek-shared-copy.txt"));
    EXPECT_FALSE(fs::exists(target / ".tolvek-stage"));
    // Accepted: the whole copy replaces it.
    r = tolvek::copy_shared_files(sources, "kv3", target.string(), {}, nullptr, nullptr,
                                  {(dir / "roots").string()});
    ASSERT_TRUE(r.ok) << r.detail;
    // The old copy had no sub/b.dat, so finding it shows that the new copy took over.
    EXPECT_EQ(kv3test::read_file(target / "sub/b.dat"), "bravo");
    EXPECT_FALSE(fs::exists(target / "tolvek-shared-copy.txt"));
}

TEST(SharedCopy, TargetHoldingFilesIsRefused) {
    kv3test::TempDir dir;
    other_game(dir / "roots", "a", "bravo");
    const fs::path target = dir / "kv3" / "install";
    // A file with no in-progress mark beside it counts as the player's own, and the copy must not
    // start.
    kv3test::write_file(target / "mine.txt", "player's");
    const std::vector<tolvek::SourceFiles> sources{{kSource, "orig.zip", {listed("a.dat", "alpha")}}};
    const tolvek::sdl::InstallResult r = tolvek::copy_shared_files(
        sources, "kv3", target.string(), {}, nullptr, nullptr, {(dir / "roots").string()});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, "the install folder already holds files");
}

TEST(SharedCopy, UnwritableSourceRecordFailsTheCopyWithItsSentence) {
    kv3test::TempDir dir;
    other_game(dir / "roots", "a", "bravo");
    const std::vector<tolvek::SourceFiles> sources{{kSource, "orig.zip", {listed("a.dat", "alpha")}}};
    const fs::path target = dir / "kv3" / "install";
    // Only the rename that involves the record directly inside the target fails; other file
    // operations go through, so the copy gets as far as writing its record.
    platform::set_file_fault([&](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::rename && p.filename() == "virirod-source.txt" &&
               p.parent_path() == target;
    });
    const tolvek::sdl::InstallResult r = tolvek::copy_shared_files(
        sources, "kv3", target.string(), {}, nullptr, nullptr, {(dir / "roots").string()});
    // The hook holds a reference to the local target, so it must be cleared before this test
    // returns.
    platform::set_file_fault({});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, "the source record could not be written");
    // The half-written record under its temporary name must be removed as well.
    EXPECT_FALSE(fs::exists(target / "virirod-source.txt.part"));
}

}  // namespace
