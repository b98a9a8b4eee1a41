/*
 * Checks that results and progress cross from the setup's types to the launcher's own without
 * change, and that the sentences about a found copy read exactly as expected. One helper builds a
 * result with a telling value in each field and another checks it, so the conversion test and the
 * progress test share one expectation. The folder and disc tests run the game's own steps on small
 * files in a temp folder and compare with a direct call or a fixed text. The tests do not build on
 * each other, and the disc test first puts back the steps it needs.
 */
#include "sdlfe/launcher_installs/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/setup/install_check.h"
#include "testing/testing.h"
#include "platform/shown_path.h"

namespace {

namespace fs = std::filesystem;
using sdlfe::own::Progress;
using sdlfe::own::Result;

// The strings and counts all differ, so two fields swapped in the conversion cannot pass unseen.
// Keep it in step with expect_every_field, which holds the same values again.
korv3::setup::Result every_field() {
    korv3::setup::Result r;
    r.ok = true;
    r.cancelled = true;
    r.message = "the message";
    r.details = "the detail";
    r.notes = {"one", "two"};
    r.folder = "/the/folder";
    r.version = "1.0 with 1.2 files";
    r.expansion = true;
    r.files = 11;
    r.movies = 22;
    r.tracks = 33;
    // 4294967364 in decimal, more than 32 bits hold: a size narrowed on the way would arrive as 68
    // and fail.
    r.bytes = 0x1'0000'0044ull;
    return r;
}

// Three fields change their names in crossing: details becomes detail, notes becomes lines and
// folder becomes path. EXPECT rather than ASSERT lets one run report all the fields that differ.
void expect_every_field(const Result& o) {
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.cancelled);
    EXPECT_EQ(o.message, "the message");
    EXPECT_EQ(o.detail, "the detail");
    EXPECT_EQ(o.lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(o.path, "/the/folder");
    EXPECT_EQ(o.version, "1.0 with 1.2 files");
    EXPECT_TRUE(o.expansion);
    EXPECT_EQ(o.files, 11);
    EXPECT_EQ(o.movies, 22);
    EXPECT_EQ(o.tracks, 33);
    EXPECT_EQ(o.bytes, 0x1'0000'0044ull);
}

TEST(SetupBridge, EveryFieldOfAStepsResultIsCopied) {
    expect_every_field(sdlfe::kv3setup::to_own_result(every_field()));
    // A result nobody filled in must stay a plain failure, so the conversion may not set a flag or
    // add a line of its own.
    const Result empty = sdlfe::kv3setup::to_own_result(korv3::setup::Result{});
    EXPECT_FALSE(empty.ok);
    EXPECT_FALSE(empty.cancelled);
    EXPECT_TRUE(empty.lines.empty());
}

TEST(SetupBridge, ProgressReachesTheJobUnchangedAndItsAnswerGoesBack) {
    std::vector<Progress> seen;
    bool answer = true;
    // Captures `answer` by reference, so the step below can change the job's reply between its two
    // progress calls.
    const sdlfe::Work::Report report = [&](const Progress& p) {
        seen.push_back(p);
        return answer;
    };
    std::vector<bool> answers;
    const auto step = [&](const korv3::setup::ProgressFn& progress) {
        answers.push_back(progress({"Reading reader.qbd", 0.37, "qbd/reader.qbd"}));
        answer = false;
        answers.push_back(progress({"Reading motion.qbd", 1.5, ""}));
        korv3::setup::Result r = every_field();
        // Ties the result to the reply: the second call returns false, so cancelled becomes true,
        // as expect_every_field wants. A bridge that lost the false would fail there too.
        r.cancelled = !answers.back();
        return r;
    };
    const Result r = sdlfe::kv3setup::with_progress(step, report);
    // ASSERT, because the next lines index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].stage, "Reading reader.qbd");
    EXPECT_EQ(seen[0].fraction, 0.37);
    EXPECT_EQ(seen[0].detail, "qbd/reader.qbd");
    EXPECT_EQ(seen[1].fraction, 1.5);  // nothing is clamped on the way
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    expect_every_field(r);
}

TEST(SetupBridge, TheFolderChecksComeBackAsTheSetupGivesThem) {
    kv3test::TempDir dir;
    const fs::path game = dir / "game";
    // This folder has a reader archive but no Korv3Msg.dll: enough for check_game_folder to accept
    // it, too little for install_problems.
    kv3test::write_file(game / "qbd" / "reader.qbd", std::string(64, 'r'));
    const Result found = sdlfe::kv3setup::check_game_folder(game.string(), (dir / "data").string(), false);
    // The same call without the bridge gives the expected texts, so a change in the setup's
    // wording does not break this test.
    const korv3::setup::Result direct =
        korv3::setup::check_game_folder(game.string(), (dir / "data").string(), false);
    EXPECT_TRUE(found.ok);
    EXPECT_EQ(found.message, direct.message);
    EXPECT_EQ(found.version, direct.version);
    EXPECT_EQ(found.path, game.string());
    EXPECT_EQ(found.lines, direct.notes);
    EXPECT_FALSE(found.expansion);

    const Result lacks = sdlfe::kv3setup::install_problems(game.string(), (dir / "data").string(), true);
    EXPECT_FALSE(lacks.ok);  // no Korv3Msg.dll
    EXPECT_TRUE(lacks.expansion);
    EXPECT_NE(lacks.message.find("no Korv3Msg.dll"), std::string::npos) << lacks.message;

    const Result none = sdlfe::kv3setup::check_game_folder((dir / "none").string(), "", false);
    EXPECT_FALSE(none.ok);
}

// Without a test's script the launcher's ADD FROM DISC job runs the game's own
// steps: the movies of a disc's folder arrive, and the expansion's step answers.
TEST(SetupBridge, TheDiscStepsAreTheGamesOwn) {
    // The steps are set without any launcher object, so a script left by another test could still
    // be in place; null brings back the game's own.
    sdlfe::kv3setup::set_disc_steps(nullptr, nullptr);
    kv3test::TempDir dir;
    kv3test::write_file(dir / "disc/VIDEO/INTRO.AVI", "a movie");
    std::vector<Progress> seen;
    const Result added = sdlfe::kv3setup::add_from_disc((dir / "disc").string(), (dir / "game/video").string(),
                                                        "", [&](const Progress& p) {
                                                            seen.push_back(p);
                                                            return true;
                                                        });
    EXPECT_TRUE(added.ok) << added.message;
    EXPECT_EQ(added.message, "1 movie was added.");
    EXPECT_EQ(kv3test::read_file(dir / "game/video/INTRO.AVI"), "a movie");
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().stage, "Done");

    // The disc folder holds just a movie, so the expansion's step refuses it. The result must
    // still be marked as the expansion's, even on failure.
    const Result vr = sdlfe::kv3setup::add_vr_from_disc((dir / "disc").string(), "", (dir / "settings").string(), {});
    EXPECT_FALSE(vr.ok);
    EXPECT_TRUE(vr.expansion);
    EXPECT_EQ(vr.message,
              "That could not be read as the Varrow's Reach disc: a disc in a drive, a disc image (.cue or .iso) or "
              "the disc's folder.");
}

// A version is named only on an exact match: "1.2 " with a trailing blank counts as unknown, just
// like "1.1" or an empty text. For the expansion the version is left out altogether.
TEST(FoundTexts, OneSentenceNamesTheCopyAndItsFolder) {
    // The folder is shown in this system's own separators.
    struct Case {
        const char* version;
        const char* folder;
        bool expansion;
        const char* what;
    };
    const Case cases[] = {
        {"1.2", "C:/Games/KV3", false, "Korvash 3 1.2"},
        {"1.0", "C:\\Games\\KV3", false, "Korvash 3 1.0"},
        {"1.0 with 1.2 files", "/g", false, "Korvash 3 (partly patched to 1.2)"},
        {"1.1", "/g", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"1.2 ", "/g", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"unknown", "/g", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"", "/g", false, "Korvash 3 (a version we don't know, perhaps modded)"},
        {"1.0", "E:/VR", true, "Korvash 3: Varrow's Reach"},
        {"1.2", "C:/Games/KV3/", false, "Korvash 3 1.2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sdlfe::found_copy_text(c.version, c.folder, c.expansion),
                  std::string("Found ") + c.what + " at " + platform::shown_path(c.folder) + ".")
            << c.version << c.folder;
    EXPECT_EQ(sdlfe::found_copy_name("1.2", true), "Korvash 3: Varrow's Reach");
    EXPECT_EQ(sdlfe::found_game_text("D:/Old/KV3", false), "Found Korvash 3 at " + platform::shown_path("D:/Old/KV3") + ".");
    EXPECT_EQ(sdlfe::found_game_text("E:/VR/", true),
              "Found Korvash 3: Varrow's Reach at " + platform::shown_path("E:/VR/") + ".");
}

}  // namespace
