// Bringing a main-game pilot into a campaign: the refusals, the plan (saved
// games, configurations, companions), and the undo after a late failure that
// leaves only what was there before.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/pilot/pilot_copy.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Gives each test a fresh game folder with one pilot and a fresh campaign folder. A test alters
// either side, calls copy(), then compares the message and tree() with what it expects.
struct Folders {
    kv3test::TempDir dir;
    fs::path main = dir / "write";
    fs::path camp = dir / "camp";
    Folders() {
        kv3test::write_file(main / "pilots" / "Bob.KV3", "pilot");
        kv3test::write_file(main / "pilots" / "Bob.KV3.rows", "rows");
        kv3test::write_file(main / "pilots" / "games" / "bob0102.kv3", "save");
        // Only three digits follow the name, so this is no saved game of bob and must stay behind.
        kv3test::write_file(main / "pilots" / "games" / "bob102.kv3", "not a save");
        kv3test::write_file(main / "configs" / "atlas.kv3", "cfg");
        kv3test::write_file(main / "configs" / "hunter.kv3", "cfg");
        kv3test::write_file(camp / "kv3-campaign.txt", "");
        // Differs from the main folder's atlas.kv3 in case and content, so a copy that overwrote
        // it, or put a second one beside it, would show.
        kv3test::write_file(camp / "configs" / "ATLAS.kv3", "own");
    }
    korv3::PilotCopyResult copy(const std::string& pilot, bool games = true) {
        return korv3::copy_pilot_into_campaign(main.string(), pilot, camp.string(), (camp / "configs").string(), games);
    }
    // Directory iteration has no fixed order, hence the sort. Folders are listed too, so an empty
    // one left behind by an undo is noticed.
    Lines tree() const {
        Lines all;
        for (const auto& e : fs::recursive_directory_iterator(camp)) all.push_back(fs::relative(e.path(), camp).generic_string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

TEST(PilotCopy, RefusedNames) {
    Folders f;
    for (const std::string name : {"", ".", "..", "a/b", "a\\b", "c:x"})
        EXPECT_EQ(f.copy(name).message, "\"" + name + "\" is not a pilot's name");
    // A dot inside a name or a space is allowed, so these two get as far as the search for the
    // pilot and fail there.
    EXPECT_EQ(f.copy("a.b").message, "there is no pilot a.b to copy");
    EXPECT_EQ(f.copy("john smith").message, "there is no pilot john smith to copy");
}

TEST(PilotCopy, FoundInAnyCaseWithSavesCompanionsAndMissingConfigs) {
    Folders f;
    const korv3::PilotCopyResult r = f.copy("bob");
    ASSERT_TRUE(r.ok) << r.message;
    // The pilot, its rows file, one save and hunter.kv3. The campaign's own atlas configuration is
    // not counted, nor are the folders made.
    EXPECT_EQ(r.files.size(), 4u);
    EXPECT_EQ(f.tree(), (Lines{"configs", "configs/ATLAS.kv3", "configs/hunter.kv3", "kv3-campaign.txt", "pilots",
                               "pilots/Bob.KV3", "pilots/Bob.KV3.rows", "pilots/games", "pilots/games/bob0102.kv3"}));
    EXPECT_EQ(kv3test::read_file(f.camp / "configs" / "ATLAS.kv3"), "own");
}

TEST(PilotCopy, ExistingPilotOrSaveRefusesEvenWithoutSaves) {
    {
        Folders f;
        kv3test::write_file(f.camp / "pilots" / "BOB.kv3", "x");
        // The message spells the name as the source file does, not as asked for (bob) or as found
        // in the campaign (BOB).
        EXPECT_EQ(f.copy("bob").message, "this campaign already has a pilot named Bob");
    }
    {
        Folders f;
        // The source has no 0101 save and the call asks for no saves, yet any save under that name
        // is enough to refuse.
        kv3test::write_file(f.camp / "pilots" / "games" / "bob0101.kv3", "x");
        EXPECT_EQ(f.copy("bob", false).message, "this campaign already has a saved game of a pilot named Bob");
    }
    {
        Folders f;
        fs::remove(f.camp / "kv3-campaign.txt");
        // A folder with the marker's name does not count as the marker.
        fs::create_directory(f.camp / "kv3-campaign.txt");
        EXPECT_EQ(f.copy("bob").message,
                  f.camp.generic_string() + " has no kv3-campaign.txt: not a campaign's folder of the game's");
    }
}

TEST(PilotCopy, ACompanionAlreadyThereUndoesTheCopy) {
    Folders f;
    kv3test::write_file(f.camp / "pilots" / "Bob.KV3.rows", "theirs");
    const Lines before = f.tree();
    const korv3::PilotCopyResult r = f.copy("bob");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "could not copy Bob.KV3.rows into " + (f.camp / "pilots").generic_string() +
                             "; nothing was copied");
    EXPECT_EQ(f.tree(), before);
    EXPECT_EQ(kv3test::read_file(f.camp / "pilots" / "Bob.KV3.rows"), "theirs");
}

int g_calls = 0;
int g_fail_at = 0;
// Returns true even on the chosen call, so the copy goes on and fails by itself on the file that
// now stands at the destination.
bool fail_late(const fs::path& destination) {
    if (++g_calls != g_fail_at) return true;
    // Something else makes the file meanwhile: the undo must leave it.
    kv3test::write_file(destination, "raced");
    return true;
}

TEST(PilotCopy, ALateFailureLeavesNothingButWhatOthersMade) {
    Folders f;
    const Lines before = f.tree();
    // Four files are to be copied, so at the fourth call the earlier ones are already in place and
    // have to be undone.
    g_calls = 0;
    g_fail_at = 4;  // the last configuration
    korv3::set_pilot_copy_probe(fail_late);
    const korv3::PilotCopyResult r = f.copy("bob");
    // The probe outlives the test unless it is taken out again.
    korv3::set_pilot_copy_probe(nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.files.empty());
    Lines want = before;
    want.push_back("configs/hunter.kv3");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(f.tree(), want);
    EXPECT_EQ(kv3test::read_file(f.camp / "configs" / "hunter.kv3"), "raced");
}

TEST(ListPilots, NamesAsOnDiskInFileNameOrder) {
    kv3test::TempDir dir;
    EXPECT_TRUE(korv3::list_pilots(dir.path().string()).empty());
    for (const char* name : {"a.kv3", "a-b.kv3", "Zed.kv3", "ann.KV3", ".kv3", "notes.txt"})
        kv3test::write_file(dir / "pilots" / name, "x");
    fs::create_directories(dir / "pilots" / "x.kv3");
    // Whole file names are compared: '-' sorts before '.', so a-b.kv3 precedes a.kv3, and capital
    // Z precedes small a. The bare .kv3, the text file and the folder x.kv3 are left out.
    EXPECT_EQ(korv3::list_pilots(dir.path().string()), (Lines{"Zed", "a-b", "a", "ann"}));
    // A save is the pilot's name in any case, exactly four digits and the extension.
    EXPECT_TRUE(korv3::is_saved_game_of("AB9999.KV3", "ab"));
    for (const char* no : {"ab102.kv3", "ab01020.kv3", "abc0102.kv3", "ab01x2.kv3"})
        EXPECT_FALSE(korv3::is_saved_game_of(no, "ab")) << no;
}

}  // namespace
