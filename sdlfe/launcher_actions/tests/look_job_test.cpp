// The look at a source the player gave: what it reports while it reads, and
// whether the launcher goes on with it, for the game the look is for. The
// other game's disc or copy is refused with the sentence that sends the
// player to the right place.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "korv3/source/tests/source_fixtures.h"
#include "sdlfe/launcher/action_steps.h"
#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher_actions/actions.h"
#include "testing/testing.h"
#include "tolvek/sources/tests/source_fixtures.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;

// Runs the real look_job, put in place by use_launcher_actions, on small made-up sources in a
// temporary folder: two installed copies, a disc image, an archive and an empty folder. Each look
// gets a shared LookResult, and the tests check both the returned result and what was left in that
// record. The steps are global, so they are reset before and after each test.
class LookJob : public ::testing::Test {
protected:
    void SetUp() override {
        reset_launcher_steps();
        use_launcher_actions();
        kv3test::write_file(dir / "kv3/qbd/reader.qbd", korv3test::reader_bytes(3007, 1, 2));
        // Both copies use the same file name, so only the bytes of the reader tell the two games
        // apart.
        kv3test::write_file(dir / "vr/qbd/reader.qbd", korv3test::reader_bytes(100, 2));
        kv3test::write_file(
            dir / "vr.iso",
            korv3test::game_disc_iso({{"qbd", "readersa1.qbd", korv3test::reader_bytes(100, 2)}}, "VR"));
        // The second file gives the stop test a later report at which to end the look.
        kv3test::write_file(dir / "kv3.zip", sourcetest::archive_bytes(
                                                 {{"qbd/reader.qbd", korv3test::reader_bytes(3007, 1, 2)},
                                                  {"more.txt", "x"}}));
        fs::create_directories(dir / "nothing");
    }
    void TearDown() override { reset_launcher_steps(); }
    kv3test::TempDir dir;
};

TEST_F(LookJob, OnlyTheWantedGameGoesOn) {
    struct Case {
        const char* source;
        std::int32_t wanted;  // 0 Korvash 3, 1 Varrow's Reach
        bool ok;
        std::string message;
    };
    // The look succeeds only when the game found equals wanted + 1. The kv3 folder holds game 1,
    // so wanted 0 passes and wanted 1, which needs 2, is refused. That refusal replaces the look's
    // own verdict, while a Varrow's Reach copy given for game 0 keeps the verdict as it came.
    const Case cases[] = {
        {"kv3", 0, true, "An installed copy of Korvash 3."},
        {"kv3", 1, false,
         "This is Korvash 3, not Varrow's Reach: give it under KORVASH 3's GAME FILES. Pick Varrow's Reach's "
         "own "
         "disc, image or folder here."},
        {"kv3.zip", 1, false,
         "This is Korvash 3, not Varrow's Reach: give it under KORVASH 3's GAME FILES. Pick Varrow's Reach's "
         "own "
         "disc, image or folder here."},
        {"vr", 1, true, "An installed copy of Varrow's Reach."},
        {"vr.iso", 1, true, "The Varrow's Reach disc."},
        {"vr", 0, false,
         "This is Korvash 3: Varrow's Reach, a game of its own: in the launcher, click VARROW'S REACH, then "
         "GAME "
         "FILES, and give it there."},
        {"nothing", 1, false,
         "No Korvash 3 was found in that. Point to your installed game, your disc, a disc image, or the file "
         "you "
         "downloaded."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " for game " + std::to_string(c.wanted));
        auto found = std::make_shared<LookResult>();
        const std::string path = (dir / c.source).string();
        // The last argument is an empty report function: look_job must check it before each call
        // and read on as if told to continue.
        const own::Result r = action_steps().look_job(path, found, "", c.wanted, {});
        EXPECT_EQ(r.ok, c.ok);
        // A refusal is not a stop: ok is false, but cancelled and quiet stay false as well.
        EXPECT_FALSE(r.cancelled);
        EXPECT_EQ(r.message, c.message);
        // The path is recorded for refused sources too.
        EXPECT_EQ(found->path, path);
        EXPECT_FALSE(found->quiet);
    }
}

TEST_F(LookJob, ItsStageNamesWhatIsLookedAtAndAStopEndsItQuietly) {
    struct Case {
        const char* label;
        std::string stage;
    };
    const std::string zip = (dir / "kv3.zip").string();
    // The label takes the place of the whole path in the stage; with an empty label the path
    // itself is shown.
    const Case cases[] = {{"kv3.zip", "Looking into kv3.zip"}, {"", "Looking into " + zip}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<own::Progress> seen;
        auto found = std::make_shared<LookResult>();
        // The player stops the look once it reaches the archive's second file.
        const own::Result r = action_steps().look_job(zip, found, c.label, 0, [&](const own::Progress& p) {
            // Returning false is how a report asks the look to stop.
            seen.push_back(p);
            return p.detail != "more.txt";
        });
        ASSERT_FALSE(seen.empty());
        // This includes the first report, which look_job sends before it reads anything, so the
        // stage can't depend on what is found.
        for (const own::Progress& p : seen) EXPECT_EQ(p.stage, c.stage);
        // No further report may come after the one that asked for the stop.
        EXPECT_EQ(seen.back().detail, "more.txt");
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.cancelled);
        // Both flags come from the same stopped state: cancelled in the result, quiet in the
        // record.
        EXPECT_TRUE(found->quiet);
        EXPECT_EQ(r.message, "Stopped. Nothing was changed.");
    }
}

}  // namespace
}  // namespace sdlfe
