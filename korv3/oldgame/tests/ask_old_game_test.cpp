/*
 * Runs ask_for_old_game against real folders on disk and a scripted player in place of the message
 * box and file picker. Each test fills the queues of a ScriptedPlayer, installs its prompts, makes
 * the call, then compares the answer and the recorded titles, messages and start folders. The
 * prompts, the old game's data, the registry reader and the environment are process-wide, so the
 * fixture sets them to a quiet state around each test. A guess can therefore come only from what
 * the test itself arranges.
 */
#include "korv3/oldgame/ask_old_game.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <thread>

#include "korv3/oldgame/old_install.h"
#include "korv3/oldgame/tests/fixture.h"
#include "testing/testing.h"

namespace fs = std::filesystem;
using oldgame_test::make_install;

namespace {

// The player, scripted: each box is answered with the next id, each picker
// with the next path (null: cancelled); what was shown is kept.
struct ScriptedPlayer {
    // Ids as these tests use them: 1 opens the picker, 0 quits, and -1 stands for a box that could
    // not be shown.
    std::deque<int> box_answers;
    // Plain pointers, so the strings behind them must outlive the call under test; the tests keep
    // them in named variables.
    std::deque<const char*> picks;
    std::vector<std::string> messages;
    std::vector<std::string> titles;
    std::vector<std::string> starts;
    std::vector<std::string> filters;
    int waits = 0;
    std::function<void(const char*)> pending;

    // The callbacks hold a pointer to this object, so the player must stay alive and in place
    // while its prompts are in use.
    korv3::OldGamePrompts prompts() {
        korv3::OldGamePrompts p;
        p.box = [this](const std::string& title, const std::string& message) {
            titles.push_back(title);
            messages.push_back(message);
            // A script that has run out answers Quit, so a loop that asks more often than expected
            // ends and shows up in the message count.
            if (box_answers.empty()) return 0;
            const int id = box_answers.front();
            box_answers.pop_front();
            return id;
        };
        p.pick_file = [this](const std::vector<korv3::PickerFilter>& f, const std::string& start,
                             std::function<void(const char*)> answer) {
            starts.push_back(start);
            // Cleared for each picker, so the list holds the filters of the last one, while starts
            // collects one entry per picker.
            filters.clear();
            for (const korv3::PickerFilter& one : f)
                filters.push_back(std::string(one.name) + "|" + one.pattern);
            pending = std::move(answer);  // answered while the asker waits
        };
        p.wait = [this](int ms) {
            EXPECT_EQ(ms, 50);
            ++waits;
            // A wait with no open picker is counted but delivers nothing.
            if (!pending) return;
            const char* path = nullptr;
            if (!picks.empty()) {
                path = picks.front();
                picks.pop_front();
            }
            // The system answers on a thread of its own.
            std::thread system([answer = std::move(pending), path] { answer(path); });
            // A moved-from std::function has no promised state; clearing it keeps the next wait
            // from answering the same picker again.
            pending = nullptr;
            // Joined before returning, so the answer has arrived when the asker looks after this
            // wait. That makes one wait per picker, which the browse test counts.
            system.join();
        };
        return p;
    }
};

class AskOldGame : public ::testing::Test {
protected:
    // With no publisher set, the search has no registry value or publisher folder to try.
    void SetUp() override { korv3::set_old_game_data({}); }
    // A test's player is a local and already gone here, so prompts that still point to it must not
    // stay installed.
    void TearDown() override { korv3::set_old_game_prompts({}); }
    kv3test::TempDir dir;
    oldgame_test::QuietSearch quiet;
    oldgame_test::FakeRegistry registry;
};

TEST_F(AskOldGame, AGivenInstallOrAGuessNeedsNoBox) {
    make_install(dir / "given");
    ScriptedPlayer player;
    korv3::set_old_game_prompts(player.prompts());
    // Starts as the opposite of the expected value, so the check below proves that the call wrote
    // it.
    bool changed = true;
    const std::string given = (dir / "given").string() + "/";
    EXPECT_EQ(korv3::ask_for_old_game(given, {}, true, &changed), given);  // not normalised
    EXPECT_FALSE(changed);

    // A guess around the program's folder that holds the files.
    make_install(dir / "kit" / "found");
    // Replaces the empty value set by the fixture for the rest of this test. The guess is a
    // subfolder of the program's folder, which old_game_search asks to have looked through.
    kv3test::ScopedEnv program("KV3_SEARCH_PROGRAM_DIR", (dir / "kit").string().c_str());
    EXPECT_EQ(korv3::ask_for_old_game((dir / "gone").string(), {}, true, &changed),
              (dir / "kit" / "found").string());
    EXPECT_TRUE(changed);
    EXPECT_TRUE(player.messages.empty());
}

TEST_F(AskOldGame, ExtraFoldersAfterTheGuessesAndNoBoxWhenNotAllowed) {
    make_install(dir / "extra2");
    ScriptedPlayer player;
    korv3::set_old_game_prompts(player.prompts());
    bool changed = false;
    // The first folder does not exist, so the answer shows that a failing extra is passed over and
    // the next one tried.
    const std::vector<std::string> extra = {(dir / "extra1").string(), (dir / "extra2").string()};
    EXPECT_EQ(korv3::ask_for_old_game("", extra, false, &changed), (dir / "extra2").string());
    EXPECT_TRUE(changed);
    changed = false;
    EXPECT_EQ(korv3::ask_for_old_game("", {(dir / "extra1").string()}, false, &changed), "");
    // The flag is set although the text was empty before and after: it also reports that no
    // install was found.
    EXPECT_TRUE(changed);
    EXPECT_TRUE(player.messages.empty());
}

TEST_F(AskOldGame, BrowseUntilARealInstallIsPicked) {
    const fs::path nothing = dir / "nothing";
    fs::create_directories(nothing);
    fs::create_directories(dir / "half" / "qbd");
    fs::create_directories(dir / "half" / "video");
    kv3test::write_file(dir / "half" / "Korv3.exe", "MZ");
    make_install(dir / "Old");
    kv3test::write_file(dir / "Old" / "Korv3.exe", "MZ");
    const std::string nothing_text = nothing.string();
    const std::string half_exe = (dir / "half" / "Korv3.exe").string();
    // Picking the archive itself needs two steps up, from reader.qbd to qbd and from there to Old.
    const std::string archive = (dir / "Old" / "qbd" / "reader.qbd").string();

    ScriptedPlayer player;
    // One box for the install that is gone and one after each of the two refused picks; the third
    // pick succeeds and needs no further box.
    player.box_answers = {1, 1, 1};
    player.picks = {nothing_text.c_str(), half_exe.c_str(), archive.c_str()};
    korv3::set_old_game_prompts(player.prompts());
    bool changed = false;
    const std::string gone = (dir / "gone").string();
    EXPECT_EQ(korv3::ask_for_old_game(gone, {}, true, &changed), (dir / "Old").string());
    EXPECT_TRUE(changed);

    // Stops the test on a wrong count, since the lines below index up to the third entry.
    ASSERT_EQ(player.messages.size(), 3u);
    EXPECT_EQ(player.titles[0], "Find your Korvash 3 installation");
    EXPECT_EQ(player.messages[0],
              "No Korvash 3 install at \"" + gone +
                  "\" any more.\n\nKorvash 3 needs the files of an installed Korvash 3, any version (its qbd "
                  "folder).\n\nChoose Korv3.exe in your Korvash 3 folder.");
    // An empty folder lacks both parts, so both are named. The next message names just the
    // archive, because "half" has both folders, and it quotes the folder rather than the picked
    // program.
    EXPECT_EQ(player.messages[1],
              "\"" + nothing_text +
                  "\" is not a Korvash 3 install: qbd\\ and video\\ are missing there.\n\n"
                  "Choose Korv3.exe in the folder Korvash 3 was installed to (the one that "
                  "holds qbd and video).");
    EXPECT_EQ(player.messages[2],
              "\"" + (dir / "half").string() +
                  "\" is not a Korvash 3 install: qbd\\reader.qbd is missing there.\n\n"
                  "Choose Korv3.exe in the folder Korvash 3 was installed to (the one that "
                  "holds qbd and video).");
    // The first picker opens where the system chooses, each later one in the
    // folder just refused.
    EXPECT_EQ(player.starts, (std::vector<std::string>{"", nothing_text, (dir / "half").string()}));
    EXPECT_EQ(player.filters, (std::vector<std::string>{"Korvash 3 (Korv3.exe)|exe", "All files|*"}));
    EXPECT_EQ(player.waits, 3);
}

TEST_F(AskOldGame, QuitAClosedBoxOrACancelledPickerGiveNothing) {
    struct Case {
        const char* what;
        std::deque<int> boxes;
        std::deque<const char*> picks;
        // The number of boxes expected, counting the one that ends the case: a refused folder and
        // then Quit makes two.
        std::size_t shown;
    };
    // Declared before the table, which keeps a pointer into this text.
    const std::string nothing = (dir / "nothing").string();
    fs::create_directories(nothing);
    const Case cases[] = {
        {"Quit", {0}, {}, 1},
        {"the box could not be shown", {-1}, {}, 1},
        {"the picker cancelled", {1}, {nullptr}, 1},
        {"a refused folder, then Quit", {1, 0}, {nothing.c_str()}, 2},
    };
    for (const Case& c : cases) {
        ScriptedPlayer player;
        player.box_answers = c.boxes;
        player.picks = c.picks;
        korv3::set_old_game_prompts(player.prompts());
        // Also covers a caller that passes no place for the changed flag.
        EXPECT_EQ(korv3::ask_for_old_game("", {}, true, nullptr), "") << c.what;
        EXPECT_EQ(player.messages.size(), c.shown) << c.what;
        // rfind from position 0 can match only at the start, so this is a prefix test. With no
        // earlier install given, the sentence about a lost one is left out and the message starts
        // here.
        EXPECT_EQ(player.messages.front().rfind("Korvash 3 needs the files", 0), 0u) << c.what;
    }
    // Without the front end's services the box counts as one that cannot be shown.
    korv3::set_old_game_prompts({});
    bool changed = false;
    EXPECT_EQ(korv3::ask_for_old_game("", {}, true, &changed), "");
    EXPECT_TRUE(changed);
}

}  // namespace
