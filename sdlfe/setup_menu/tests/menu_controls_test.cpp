// The pages' buttons and the update controls, driven through activation with
// recording hooks for the address, the clipboard and the game's restart.

#include <gtest/gtest.h>

#include <fstream>

#include "sdlfe/setup_menu/tests/menu_fixture.h"
#include "tolvek/updater/update_choices.h"

namespace tolvek::sdl::test {
namespace {

class ControlsTest : public MenuTest {
protected:
    MenuHooks recording_hooks() {
        auto h = hooks();
        h.open_address = [this](const std::string& address) {
            opened.push_back(address);
            return opens;
        };
        h.copy_text = [this](const std::string& text) {
            copied.push_back(text);
            return copies;
        };
        return h;
    }
    std::vector<std::string> opened, copied;
    bool opens = true, copies = true;
};

TEST(FileAddress, EncodesEveryByteButTheKeptOnes) {
    struct Case {
        const char* path;
        const char* address;
    };
    const Case cases[] = {
        {"C:\\Games\\My Data", "file:///C:/Games/My%20Data"},
        {"/home/j\xC3\xBCrgen/Korvash Data", "file:///home/j%C3%BCrgen/Korvash%20Data"},
        {"/a+b#c?d%e", "file:///a%2Bb%23c%3Fd%25e"},
        {"/keep-._~:/ok", "file:///keep-._~:/ok"},
        {"relative\\dir", "file:///relative/dir"},
    };
    for (const Case& c : cases) EXPECT_EQ(file_address(c.path), c.address) << c.path;
}

// Runs once with a hook that succeeds and once with one that fails. The hook gets the path as it
// is, spaces included, and the log line is the same in both runs. Only the status text and its
// kind, 0 or 1, tell them apart.
TEST_F(ControlsTest, CopyThePathCopiesItUnchangedOrSaysItCouldNot) {
    for (const bool works : {true, false}) {
        copies = works;
        copied.clear();
        auto h = recording_hooks();
        h.data_folder = (folder / "My Data Folder").string();
        // Copied before the hooks are moved into make(), after which h must not be read.
        const std::string path = h.data_folder;
        make(std::move(h));
        menu->open_game_files();
        impl().activate(31);
        ASSERT_EQ(copied, std::vector<std::string>{path});
        EXPECT_TRUE(rec.logged("menu: copy: " + path));
        EXPECT_EQ(impl().status_text, works ? "Copied: " + path : std::string("Could not copy the path."));
        EXPECT_EQ(impl().status_kind, works ? 0 : 1);
        menu.reset();
    }
}

TEST_F(ControlsTest, OpenTheFolderOpensItsAddressAndNamesThePathWhenItCannot) {
    for (const bool works : {true, false}) {
        opens = works;
        opened.clear();
        auto h = recording_hooks();
        h.data_folder = "/data/Kor vash";
        make(std::move(h));
        menu->open_game_files();
        // An older message with kind 1 shows that success really wipes both text and kind. With
        // nothing set beforehand, the empty status would prove nothing.
        impl().set_status("an old message", 1);
        impl().activate(30);
        EXPECT_EQ(opened, std::vector<std::string>{"file:///data/Kor%20vash"});
        EXPECT_TRUE(rec.logged("menu: open the data folder: /data/Kor vash"));
        EXPECT_EQ(impl().status_text, works ? std::string() : std::string("Could not open /data/Kor vash."));
        EXPECT_EQ(impl().status_kind, works ? 0 : 1);
        menu.reset();
    }
}

// Two different forms of one setting: button 20 opens the containing folder as an encoded address,
// while button 21 copies the whole file path with its space left alone.
TEST_F(ControlsTest, TheLogButtonsUseTheLogFilesFolderAndPath) {
    auto h = recording_hooks();
    h.log_file = "/var/games/kv3 logs/kv3.log";
    make(std::move(h));
    menu->open_game_files();
    impl().activate(20);
    impl().activate(21);
    EXPECT_EQ(opened, std::vector<std::string>{"file:///var/games/kv3%20logs"});
    EXPECT_TRUE(rec.logged("menu: open the log folder: /var/games/kv3 logs"));
    EXPECT_EQ(copied, std::vector<std::string>{"/var/games/kv3 logs/kv3.log"});
}

// A non-empty report_url in the settings wins, and an empty one falls back to the game's
// report_address. Opening is made to fail on purpose, so the status text has to name the chosen
// address too.
TEST_F(ControlsTest, TheKitsReportAddressOverridesTheGamesOwn) {
    struct Case {
        const char* kit;
        const char* opened;
    };
    const Case cases[] = {{"", "https://game.example/report"}, {"https://kit.example/issues", "https://kit.example/issues"}};
    for (const Case& c : cases) {
        settings.report_url = c.kit;
        opened.clear();
        opens = false;
        auto h = recording_hooks();
        h.report_address = "https://game.example/report";
        make(std::move(h));
        menu->open_game_files();
        impl().activate(22);
        EXPECT_EQ(opened, std::vector<std::string>{c.opened});
        EXPECT_TRUE(rec.logged(std::string("menu: open the report page: ") + c.opened));
        EXPECT_EQ(impl().status_text, std::string("Could not open ") + c.opened + ".");
        EXPECT_EQ(impl().status_kind, 1);
        menu.reset();
    }
}

// Asking puts the focus on the answer that changes nothing: 10 leads to 12, 55 to 57 and 42 to 44.
// Declining returns it to the button that asked. Closing drops open questions, so a later opening
// cannot be confirmed by accident.
TEST_F(ControlsTest, QuestionsMoveTheFocusAndAreGoneAtTheNextOpening) {
    int restarts = 0;
    auto h = recording_hooks();
    h.restart_for_setup = [&] {
        rec.log.push_back("hook: restart_for_setup");
        ++restarts;
    };
    make(std::move(h));
    menu->open_game_files();
    impl().activate(10);
    EXPECT_TRUE(impl().change_confirm);
    EXPECT_EQ(impl().focus, 12);
    impl().activate(12);
    EXPECT_FALSE(impl().change_confirm);
    EXPECT_EQ(impl().focus, 10);
    EXPECT_TRUE(menu->is_open());

    impl().activate(55);
    EXPECT_EQ(impl().focus, 57);
    impl().activate(57);
    EXPECT_FALSE(impl().reset_confirm);
    EXPECT_EQ(impl().focus, 55);

    // Asked, then closed: the next opening shows no question.
    impl().activate(10);
    impl().activate(55);
    impl().activate(42);
    EXPECT_TRUE(impl().confirm_update);
    EXPECT_EQ(impl().focus, 44);
    menu->close();
    menu->open_game_files();
    EXPECT_FALSE(impl().change_confirm);
    EXPECT_FALSE(impl().reset_confirm);
    EXPECT_FALSE(impl().confirm_update);

    impl().activate(10);
    // The menu has been closed once before in this test, so the old closed line must go or the
    // order checks below could find it instead of the new one.
    rec.log.clear();
    impl().activate(11);
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(restarts, 1);
    const auto said = rec.index_of("menu: CHANGE: the game closes for its setup");
    ASSERT_GE(said, 0);
    // The restart hook has to come last: the reason is logged, the menu closes, and only then is
    // the game asked to restart.
    EXPECT_LT(said, rec.index_of("menu: closed"));
    EXPECT_LT(rec.index_of("menu: closed"), rec.index_of("hook: restart_for_setup"));
}

// The file holds more than the switch, so a flip must carry last_check and last_version along.
// Reading it back from disk after each flip also shows that the write happens at once and not at
// closing.
TEST_F(ControlsTest, TheSwitchWritesEachFlipAndKeepsTheFilesOtherValues) {
    auto h = recording_hooks();
    UpdateChoices before;
    before.ask_at_start = true;
    before.last_check = 1234567;
    before.last_version = "v1.2.3";
    ASSERT_TRUE(write_update_choices(h.data_folder, before));
    const std::string data = h.data_folder;
    make(std::move(h));
    impl().update_choices.ask_at_start = true;
    menu->open_game_files();
    impl().activate(40);
    UpdateChoices after = read_update_choices(data);
    EXPECT_FALSE(after.ask_at_start);
    EXPECT_EQ(after.last_check, 1234567);
    EXPECT_EQ(after.last_version, "v1.2.3");
    impl().activate(40);
    EXPECT_TRUE(read_update_choices(data).ask_at_start);
    const auto off = rec.index_of("menu: check at start: off");
    ASSERT_GE(off, 0);
    EXPECT_LT(off, rec.index_of("menu: check at start: on"));
}

// A plain file in place of the data folder makes writing fail. The switch must still flip in
// memory, so the player's choice holds for this run.
TEST_F(ControlsTest, TheSwitchChangesEvenWhenTheFileCannotBeWritten) {
    auto h = recording_hooks();
    // A plain file where the data folder should be.
    std::ofstream(folder / "blocked") << "x";
    h.data_folder = (folder / "blocked").string();
    make(std::move(h));
    impl().update_choices.ask_at_start = true;
    menu->open_game_files();
    impl().activate(40);
    EXPECT_FALSE(impl().update_choices.ask_at_start);
    EXPECT_TRUE(rec.logged("menu: check at start: off"));
}

TEST_F(ControlsTest, DontAskAgainWritesTheSwitchOffAndCloses) {
    auto h = recording_hooks();
    const std::string data = h.data_folder;
    make(std::move(h));
    impl().update_choices.ask_at_start = true;
    menu->open_game_files();
    impl().prompt_open = true;
    impl().activate(48);
    EXPECT_FALSE(menu->is_open());
    EXPECT_FALSE(impl().prompt_open);
    EXPECT_FALSE(impl().update_choices.ask_at_start);
    // Looks at the raw text instead of using read_update_choices, so the stored key and value
    // themselves are checked.
    std::ifstream in(std::filesystem::path(data) / "tolvek-updates.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("ask_at_start=0"), std::string::npos) << text;
    EXPECT_TRUE(rec.logged("menu: the update prompt: DON'T ASK AGAIN"));
}

// An update offered by the launcher cannot be accepted here, so the prompt, the focus and the
// unfinished update stay as they were. In the other cases the prompt gives way to the confirmation
// question.
TEST_F(ControlsTest, UpdateNowInThePromptGoesByWhereTheUpdateCanBeMade) {
    struct Case {
        const char* name;
        bool launcher;
        std::int32_t verdict;
        bool files;
        const char* refusal;
        bool prompt_after;
        std::int32_t focus;
    };
    // Focus goes to 43 only if the verdict is 2, there are files and no refusal is given. If one
    // of these is missing it goes to 45, the button for the release page, as in the last three
    // cases.
    const Case cases[] = {
        {"the launcher's update", true, 2, true, "", true, 47},
        {"this copy can update", false, 2, true, "", false, 43},
        {"this copy cannot update itself", false, 2, true, "it runs from a folder it cannot write", false, 45},
        {"no files", false, 2, false, "", false, 45},
        {"no newer release", false, 1, true, "", false, 45},
    };
    for (const Case& c : cases) {
        rec.log.clear();
        make(recording_hooks());
        menu->open_game_files();
        impl().prompt_open = true;
        // Placed on the prompt's NOT NOW button, so the launcher case can show that the focus did
        // not move.
        impl().focus = 47;
        impl().offer_from_launcher = c.launcher;
        impl().update.verdict = c.verdict;
        if (c.files) impl().update.files.resize(1);
        impl().update_refusal = c.refusal;
        impl().unfinished_update = "v1.0";
        impl().activate(46);
        EXPECT_TRUE(menu->is_open()) << c.name;
        EXPECT_EQ(impl().prompt_open, c.prompt_after) << c.name;
        EXPECT_EQ(impl().focus, c.focus) << c.name;
        EXPECT_EQ(impl().confirm_update, !c.launcher) << c.name;
        EXPECT_EQ(rec.logged("menu: the update prompt: UPDATE NOW"), !c.launcher) << c.name;
        EXPECT_EQ(impl().unfinished_update.empty(), !c.launcher) << c.name;
        menu.reset();
    }
}

// The same address is reached in two ways. Button 45 on the page keeps the menu open and shows the
// failure, while button 49 in the prompt closes the menu even though opening failed.
TEST_F(ControlsTest, TheReleasePageFromThePageAndFromThePrompt) {
    opens = false;
    make(recording_hooks());
    impl().update.page = "https://game.example/releases/v2";
    menu->open_game_files();
    impl().activate(45);
    EXPECT_TRUE(rec.logged("menu: open the release page: https://game.example/releases/v2"));
    EXPECT_EQ(impl().status_text, "Could not open https://game.example/releases/v2.");
    EXPECT_TRUE(menu->is_open());
    impl().prompt_open = true;
    impl().activate(49);
    EXPECT_TRUE(rec.logged("menu: the update prompt: the release page https://game.example/releases/v2"));
    EXPECT_FALSE(menu->is_open());
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ControlsTest, NotNowClosesTheMenuWithItsLine) {
    make(recording_hooks());
    menu->open_game_files();
    impl().prompt_open = true;
    impl().activate(47);
    EXPECT_FALSE(menu->is_open());
    EXPECT_TRUE(rec.logged("menu: the update prompt: NOT NOW"));
}

}  // namespace
}  // namespace tolvek::sdl::test

namespace tolvek::sdl::test {
namespace {

// Opening shows the cursor and leaves relative mode, and closing restores both exactly as found.
// The log line is written only if one of them had to change, so a visible cursor in absolute mode
// gives none.
TEST_F(MenuTest, TheMouseIsLetGoAndGivenBackAsItWas) {
    struct Case {
        bool shown;
        bool relative;
        const char* line;  // empty: nothing changed, nothing said
    };
    const Case cases[] = {
        {false, true, "menu: the mouse let go (relative, cursor hidden before)"},
        {true, true, "menu: the mouse let go (relative, cursor shown before)"},
        {false, false, "menu: the mouse let go (absolute, cursor hidden before)"},
        {true, false, ""},
    };
    for (const Case& c : cases) {
        rec.log.clear();
        if (c.shown) SDL_ShowCursor();
        else SDL_HideCursor();
        // Both states are set before the menu opens, since they are what it has to remember. Where
        // relative mode is not supported the test is skipped and not failed.
        if (!SDL_SetWindowRelativeMouseMode(window, c.relative)) GTEST_SKIP() << "no relative mode: " << SDL_GetError();
        make();
        menu->open_game_files();
        EXPECT_TRUE(SDL_CursorVisible()) << c.line;
        EXPECT_FALSE(SDL_GetWindowRelativeMouseMode(window)) << c.line;
        bool said = false;
        // rfind with position 0 matches only at the start of a line, which catches this message
        // whatever stands in its brackets.
        for (const auto& l : rec.log) said = said || l.rfind("menu: the mouse let go", 0) == 0;
        if (*c.line) EXPECT_TRUE(rec.logged(c.line)) << c.line;
        else EXPECT_FALSE(said);
        // A second opening while open changes nothing.
        menu->open_game_files();
        // If the second opening had remembered the state anew, it would have stored a shown cursor
        // in absolute mode, and closing would bring that back instead of the game's own.
        menu->close();
        EXPECT_EQ(SDL_CursorVisible(), c.shown) << c.line;
        EXPECT_EQ(SDL_GetWindowRelativeMouseMode(window), c.relative) << c.line;
        menu.reset();
    }
    // Cursor visibility is shared by the whole process, so the usual state is restored for the
    // tests that follow.
    SDL_SetWindowRelativeMouseMode(window, false);
    SDL_ShowCursor();
}

}  // namespace
}  // namespace tolvek::sdl::test
