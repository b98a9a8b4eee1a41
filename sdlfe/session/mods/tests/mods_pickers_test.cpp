// The MODS screens' hooks as the session fills them: the scripted answers of
// --pick and --save-pick, the pickers' requests, and what a picker's answer
// leaves in the screens' mailbox.

#include "sdlfe/session/mods/mods_pickers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korv3/mods/mods_screen_hooks.h"
#include "sdlfe/desktop/picker.h"
#include "sdlfe/startup/args.h"

namespace {

using tolvek::sdl::PickerAsk;

// Empties the mailbox and returns what it held. The starting value "(none)" survives when nothing
// was stored, which tells an unanswered picker from a cancelled one, whose path is "".
std::string take() {
    std::string path = "(none)";
    korv3::take_picked_path(path);
    return path;
}

// Puts a recording opener in place of the desktop's dialogs, so a test can see what was asked for
// without showing a window. The opener, the unattended check, the hooks and the mailbox are
// process-wide, so each test saves or clears them and puts them back.
class ModsPickers : public ::testing::Test {
protected:
    void SetUp() override {
        saved_opener_ = tolvek::sdl::picker_opener();
        saved_unattended_ = tolvek::sdl::unattended();
        // The names, patterns and folder are copied into strings at once, because the request
        // holds only pointers and the export folder's text is overwritten by the next export.
        tolvek::sdl::picker_opener() = [this](const PickerAsk& ask) {
            asked.push_back(ask);
            filter_names.push_back(ask.filters != nullptr ? ask.filters[0].name : "");
            filter_patterns.push_back(ask.filters != nullptr ? ask.filters[0].pattern : "");
            folders.push_back(ask.folder != nullptr ? ask.folder : "(none)");
        };
        // Pinned to false so that requests reach the recording opener whatever the environment of
        // the test run.
        tolvek::sdl::unattended() = [] { return false; };
        // Filling leaves choose_game alone without a scripted pick, so one from an earlier test
        // would otherwise remain.
        korv3::mods_screen_hooks() = {};
        take();
    }
    void TearDown() override {
        tolvek::sdl::picker_opener() = saved_opener_;
        tolvek::sdl::unattended() = saved_unattended_;
        korv3::mods_screen_hooks() = {};
        take();
    }

    std::vector<PickerAsk> asked;
    std::vector<std::string> filter_names, filter_patterns, folders;
    sdlfe::Args args;
    // Only its address matters: it stands in for the window and is compared, never used as one.
    int window = 0;

private:
    std::function<void(const PickerAsk&)> saved_opener_;
    std::function<bool()> saved_unattended_;
};

// The scripted path is the same for a folder and for a file, and each call stores it anew after
// the mailbox was emptied.
TEST_F(ModsPickers, ScriptedAnswersFillTheMailboxWithoutADialog) {
    args.pick = "/mods/tanks.zip";
    args.save_pick = "/out/export.zip";
    sdlfe::fill_mods_screen_hooks(args, reinterpret_cast<SDL_Window*>(&window));
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    hooks.pick_mod(true);
    EXPECT_EQ(take(), "/mods/tanks.zip");
    hooks.pick_mod(false);
    EXPECT_EQ(take(), "/mods/tanks.zip");
    hooks.pick_export_target("tanks.zip");
    EXPECT_EQ(take(), "/out/export.zip");
    EXPECT_TRUE(asked.empty());
    // With --pick the game question is answered: this program is Korvash 3 itself.
    ASSERT_TRUE(hooks.choose_game);
    EXPECT_EQ(hooks.choose_game("tanks"), 1);
}

TEST_F(ModsPickers, WithoutScriptsThePickersAreAskedFor) {
    sdlfe::fill_mods_screen_hooks(args, reinterpret_cast<SDL_Window*>(&window));
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    EXPECT_FALSE(hooks.choose_game);  // the screen asks the player
    ASSERT_TRUE(hooks.open_folder);
    hooks.pick_mod(false);
    hooks.pick_mod(true);
    hooks.pick_export_target("tanks.zip");
    // The opener runs inside each hook call, so all three requests are recorded by now, in call
    // order.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, 0);
    EXPECT_EQ(asked[1].kind, 1);
    EXPECT_EQ(asked[2].kind, 2);
    for (const PickerAsk& ask : asked) {
        EXPECT_EQ(ask.window, &window);
        EXPECT_EQ(ask.filter_count, 1);
        EXPECT_EQ(ask.callback, &sdlfe::picked_for_mods);
    }
    EXPECT_EQ(filter_names[0], "Mods (.zip, .7z, .rar), mech loadouts (.k3c)");
    EXPECT_EQ(filter_patterns[1], "zip;7z;rar;k3c");
    EXPECT_EQ(filter_names[2], "Zip archive (.zip)");
    EXPECT_EQ(filter_patterns[2], "zip");
    // The mod picker sets no folder; only the export picker gives a starting file.
    EXPECT_EQ(folders[0], "(none)");
    // The export starts at the documents folder's file of that name, or the bare name.
    EXPECT_EQ(folders[2].size() >= 9 ? folders[2].substr(folders[2].size() - 9) : folders[2], "tanks.zip");
    EXPECT_EQ(take(), "(none)");  // nothing answered yet
}

// With no one to answer, the request never reaches the opener, yet the mailbox still gets an empty
// path, so a waiting screen is not left without an answer.
TEST_F(ModsPickers, AnUnattendedPickArrivesAsCancelled) {
    tolvek::sdl::unattended() = [] { return true; };
    sdlfe::fill_mods_screen_hooks(args, nullptr);
    korv3::mods_screen_hooks().pick_mod(false);
    EXPECT_EQ(take(), "");
    korv3::mods_screen_hooks().pick_export_target("x.zip");
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(asked.empty());
}

// Covers a list with two paths, where the second is ignored, a list that is empty, and no list at
// all.
TEST(PickedForMods, TheFirstPathOrNone) {
    const char* const one[] = {"/a/b.zip", "/c.zip", nullptr};
    const char* const none[] = {nullptr};
    struct Case {
        const char* const* paths;
        const char* stored;
    };
    const Case cases[] = {{one, "/a/b.zip"}, {none, ""}, {nullptr, ""}};
    for (const Case& c : cases) {
        sdlfe::picked_for_mods(nullptr, c.paths, 0);
        std::string path = "(none)";
        // True even for the empty path: a cancelled pick counts as an answer.
        EXPECT_TRUE(korv3::take_picked_path(path));
        EXPECT_EQ(path, c.stored);
        EXPECT_FALSE(korv3::take_picked_path(path));  // taken once
    }
}

TEST(ChooseGame, TheExpansionAnswersTwo) {
    EXPECT_EQ(sdlfe::choose_game_for("kv3"), 1);
    EXPECT_EQ(sdlfe::choose_game_for("kv3vr"), 2);
    EXPECT_EQ(sdlfe::choose_game_for(""), 1);
    // The comparison is exact, so a key in capitals falls to the default answer.
    EXPECT_EQ(sdlfe::choose_game_for("KV3VR"), 1);
}

TEST(ExportStart, TheDocumentsFolderOrTheBareName) {
    EXPECT_EQ(sdlfe::export_start("/home/p/Documents", "tanks.zip"), "/home/p/Documents/tanks.zip");
    // A folder that already ends in a slash gets no second one.
    EXPECT_EQ(sdlfe::export_start("/home/p/Documents/", "tanks.zip"), "/home/p/Documents/tanks.zip");
    EXPECT_EQ(sdlfe::export_start("", "tanks.zip"), "tanks.zip");
}

}  // namespace
