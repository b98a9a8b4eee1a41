// The Instant Action and multiplayer mods screen over a scratch write folder:
// its lists line, its messages, ALLOFF and ACCEPT's ways (going back, a plain
// restart, a restart into the entry, and each refusal); the shared summary
// line and started-in-entry test; the Instant Action screen's scenario
// step-down.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/action_screen.h"
#include "korv3/app/game_states.h"
#include "korv3/app/ia_mods_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mods/mods_settings.h"
#include "testing/mod_tree.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::IaModsScreen;
using korv3::ModsList;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;
using Names = std::vector<std::string>;

// What one call of a restart function was given: true for a restart into the entry, false for a
// plain one. The reason string, the functions' third argument, is not kept.
struct Restart {
    bool into_entry;
    std::string pilot;
};

// The write folder, the start entry, the two restart functions and the current host are global to
// the process, so each test sets them in SetUp and gives them back in TearDown. Member order
// matters: root is built from dir, tree from root and engine from clock.
struct IaModsScreenTest : ::testing::Test {
    kv3test::TempDir dir;
    fs::path root = dir / "w";
    kv3test::ModTree tree{root};
    FakeClock clock;
    qtwod_test::TextHost host;
    QuietEngine engine{record_with(clock)};
    // One list for each form, so a test can also show that the other form's function was not
    // called.
    std::vector<Restart> ia_restarts;
    std::vector<Restart> mp_restarts;

    void SetUp() override {
        qtwod::set_current_host(&host);
        korv3::mods_write_folder() = root.string();
        korv3::start_entry() = korv3::StartEntry{};
        // Returning true means the restart was taken, yet the test process goes on running, so a
        // test can look at the screen and the saved file afterwards. The lambda holds this and
        // must not outlive the fixture.
        korv3::ia_mods_restart() = [this](bool into, const std::string& pilot, std::string&) {
            ia_restarts.push_back({into, pilot});
            return true;
        };
        korv3::mp_mods_restart() = [this](bool into, const std::string& pilot, std::string&) {
            mp_restarts.push_back({into, pilot});
            return true;
        };
    }
    // The restart functions point into this fixture and the host is one of its members, so neither
    // may stay set after the test ends.
    void TearDown() override {
        korv3::mods_write_folder().clear();
        korv3::start_entry() = korv3::StartEntry{};
        korv3::ia_mods_restart() = nullptr;
        korv3::mp_mods_restart() = nullptr;
        qtwod::set_current_host(nullptr);
    }
    // Mod a has a name unlike its folder and mod b has the same for both, so an expected text
    // shows whether a name or a folder was used: the lists line says "Alpha", mods.txt says "a".
    void two_mods() { tree.mod_txt("a", {"name=Alpha"}).mod_txt("b", {"name=b"}); }
    // Both halves are set because a start counts only when key and mode agree: "ia" goes with mode
    // 2 and "mp" with mode 5.
    void started_into(const std::string& key, std::int32_t mode) {
        korv3::start_entry().entry = key;
        korv3::start_entry().mode = mode;
    }
    // The text holds one "mod=folder" line for each ticked mod, and the order of the lines is the
    // order of the mods. Call this before building a screen that should show these ticks.
    void saved(const std::string& key, const std::string& text) {
        kv3test::write_file(root / "campaigns" / key / "kv3-campaign.txt", "made by the game\n");
        kv3test::write_file(root / "campaigns" / key / "mods.txt", text);
    }
    std::string mods_txt(const std::string& key) const {
        return kv3test::read_file(root / "campaigns" / key / "mods.txt");
    }
    // Joins the two message lines with one space, so a test can expect a whole sentence without
    // knowing where it wraps. With an empty second line no space is added.
    static std::string said(IaModsScreen& s) {
        const std::string second = s.message_line2.laid();
        return std::string(s.message_line1.laid()) + (second.empty() ? "" : " " + second);
    }
    // Finds the row by folder because rows do not keep a fixed place: ticked mods are listed
    // first. The list is normally not added to the screen in these tests, so the selection is
    // reported by hand with kList.
    static void choose(IaModsScreen& s, const std::string& folder) {
        for (std::size_t i = 0; i < s.mods_list.mod_rows.size(); ++i)
            if (s.mods_list.mod_rows[i].info.folder == folder)
                s.mods_list.select(static_cast<std::int32_t>(i));
        s.on_command(ModsList::kList, 0, 0);
    }
    // kToggle acts on the selected row, so the row is chosen first.
    static void toggle(IaModsScreen& s, const std::string& folder) {
        choose(s, folder);
        s.on_command(ModsList::kToggle, 0, 0);
    }
};

TEST_F(IaModsScreenTest, AnEmptyModsFolderListsNothingHidesTheListButtonsAndAcceptOnlyGoesBack) {
    // The constructor itself prints the lists line and the first message, so the capture has to
    // start before the screen is built.
    testing::internal::CaptureStdout();
    IaModsScreen screen(&engine, 0, false);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("kv3: Instant Action's MODS lists: nothing\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find(
            "kv3: Instant Action's MODS says: No mods yet. Get one on the main menu: MODS, then IMPORT."),
        std::string::npos)
        << out;
    EXPECT_EQ(std::string(screen.summary.laid()), "MODS: off");
    EXPECT_EQ(std::string(screen.title.laid()), "I N S T A N T   A C T I O N");
    for (korv3::ShellButton* b : {&screen.all_off_button, &screen.mods_list.toggle_button,
                                  &screen.mods_list.up_button, &screen.mods_list.down_button})
        EXPECT_NE(b->flags & qtwod::kHidden, 0u);
    // Only the buttons are hidden; the empty list stays visible.
    EXPECT_EQ((screen.mods_list.flags & qtwod::kHidden), 0u);
    // ALLOFF on an empty list does nothing at all.
    testing::internal::CaptureStdout();
    screen.on_command(IaModsScreen::kAllOff, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // No ticks and no mods on now means nothing would change, so ACCEPT asks for no restart and
    // leaves the message as it was.
    screen.on_command(IaModsScreen::kAccept, 0, 0);
    EXPECT_TRUE(ia_restarts.empty());
    EXPECT_EQ(said(screen), "No mods yet. Get one on the main menu: MODS, then IMPORT.");
}

TEST_F(IaModsScreenTest, StartedIntoIaWithTwoModsTheyAreOnAndOnlyAChangeRestarts) {
    two_mods();
    saved("ia", "mod=a\nmod=b\n");
    started_into("ia", 2);
    {
        testing::internal::CaptureStdout();
        IaModsScreen screen(&engine, 0, false);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("kv3: Instant Action's MODS lists: Alpha, b\n"),
                  std::string::npos);
        EXPECT_EQ(std::string(screen.summary.laid()), "MODS: 2 on");
        EXPECT_EQ(said(screen), "These mods are on now.");
        // The ticks a, b equal the mods on now, in the same order, so no restart is needed.
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        EXPECT_TRUE(ia_restarts.empty());
        // Reordering is a change.
        choose(screen, "b");
        // Moves b above a, so the ticks go from a, b to b, a. The set is the same, but the
        // comparison minds the order.
        screen.on_command(ModsList::kUp, 0, 0);
        EXPECT_EQ(said(screen), "ACCEPT starts the game again with these.");
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        ASSERT_EQ(ia_restarts.size(), 1u);
        EXPECT_TRUE(ia_restarts[0].into_entry);
        // The new order is on disk once ACCEPT has run, ready for the restarted game to read.
        EXPECT_EQ(mods_txt("ia"), "mod=b\nmod=a\n");
    }
    // Unticking both restarts plain; so does ALLOFF at once.
    saved("ia", "mod=a\nmod=b\n");
    {
        // The ACCEPT above left b before a in mods.txt, so the file was put back first. The start
        // entry is unchanged, so a and b still count as on.
        IaModsScreen screen(&engine, 0, false);
        toggle(screen, "a");
        toggle(screen, "b");
        EXPECT_EQ(std::string(screen.summary.laid()), "MODS: off");
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        ASSERT_EQ(ia_restarts.size(), 2u);
        // With no ticks left there is no entry to start into, but the mods on now must still go,
        // hence a restart with false.
        EXPECT_FALSE(ia_restarts[1].into_entry);
    }
    saved("ia", "mod=a\nmod=b\n");
    IaModsScreen screen(&engine, 0, false);
    // No ACCEPT follows: ALLOFF alone takes the count of restarts from 2 to 3.
    screen.on_command(IaModsScreen::kAllOff, 0, 0);
    ASSERT_EQ(ia_restarts.size(), 3u);
    EXPECT_FALSE(ia_restarts[2].into_entry);
    EXPECT_TRUE(mp_restarts.empty());
}

TEST_F(IaModsScreenTest, MultiplayerTicksFromLastTimeRestartIntoMp) {
    two_mods();
    saved("mp", "mod=b\n");
    testing::internal::CaptureStdout();
    // No start entry is set here, so b is ticked from the file but not on. Being ticked, it is
    // listed before Alpha.
    IaModsScreen screen(&engine, 0, true);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("kv3: multiplayer's MODS lists: b, Alpha\n"),
              std::string::npos);
    EXPECT_EQ(std::string(screen.title.laid()), "M U L T I P L A Y E R");
    // The screen's own summary counts its ticks, even though the game was not started into "mp".
    EXPECT_EQ(std::string(screen.summary.laid()), "MODS: 1 on");
    EXPECT_EQ(said(screen), "Ticked last time. ACCEPT starts the game again with them.");
    toggle(screen, "b");
    EXPECT_EQ(said(screen), "Tick the mods to host or join with, then ACCEPT. Every player needs the same.");
    // This brings the ticks back to just b, the same as the saved file. ACCEPT still restarts,
    // because it compares with the mods on now, which are none.
    toggle(screen, "b");
    screen.on_command(IaModsScreen::kAccept, 0, 0);
    ASSERT_EQ(mp_restarts.size(), 1u);
    EXPECT_TRUE(mp_restarts[0].into_entry);
    EXPECT_TRUE(ia_restarts.empty());
}

// A tick tells its message once: the list's report of the row it selects
// again while it refills is part of the tick.
TEST_F(IaModsScreenTest, ATickIsToldOnce) {
    two_mods();
    IaModsScreen screen(&engine, 0, false);
    // On the screen, as a bound list is, so that its selections report to it.
    screen.add(&screen.mods_list);
    choose(screen, "a");
    // The capture starts after the row is chosen, so output from choosing it cannot mix with that
    // of the tick.
    testing::internal::CaptureStdout();
    screen.on_command(ModsList::kToggle, 0, 0);
    // The whole output is compared, not searched, since a search would miss a second copy of the
    // message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: Instant Action's MODS says: ACCEPT starts the game again with these.\n");
    EXPECT_EQ(screen.mods_list.tick_list, Names{"a"});
}

TEST_F(IaModsScreenTest, TheMessagesOfEachFormAndEntry) {
    two_mods();
    // No ticks are saved for these rows, so the message depends on the form and the start entry
    // alone. The entry is set before each screen is built because the constructor picks the
    // message.
    const struct {
        bool multiplayer;
        const char* key;
        std::int32_t mode;
        const char* message;
    } rows[] = {
        {false, "", 0, "Tick the mods to play Instant Action with, then ACCEPT."},
        {false, "ia", 2, "These mods are on now."},
        // An "ia" entry in the multiplayer mode is no start into "ia".
        {false, "ia", 5, "Tick the mods to play Instant Action with, then ACCEPT."},
        {true, "mp", 5, "These mods are on now: every player needs the same."},
        {true, "mp", 2, "Tick the mods to host or join with, then ACCEPT. Every player needs the same."},
    };
    for (const auto& r : rows) {
        started_into(r.key, r.mode);
        IaModsScreen screen(&engine, 0, r.multiplayer);
        EXPECT_EQ(said(screen), r.message) << r.key << " " << r.mode;
    }
}

TEST_F(IaModsScreenTest, AcceptRefusesWithOneSentenceEach) {
    two_mods();
    // A ticked mod gone from the folder: the ticks stay saved, nothing starts.
    saved("ia", "mod=gone\nmod=a\n");
    {
        IaModsScreen screen(&engine, 0, false);
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and allows more text after the folder name.
        EXPECT_EQ(
            said(screen).rfind("Not started: these mods are not there any more (turn them off or import "
                               "them again): gone",
                               0),
            0u)
            << said(screen);
        EXPECT_TRUE(ia_restarts.empty());
        EXPECT_EQ(mods_txt("ia"), "mod=gone\nmod=a\n");
    }
    // No restart function in this run.
    korv3::ia_mods_restart() = nullptr;
    // Clears the ticks, or the missing mod would be refused again before the restart function
    // mattered.
    saved("ia", "");
    {
        IaModsScreen screen(&engine, 0, false);
        // A tick is needed to make a change; without one ACCEPT would just go back.
        toggle(screen, "a");
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        EXPECT_EQ(said(screen), "Not started: the game cannot start again from here");
    }
    // The function refuses with its reason.
    korv3::ia_mods_restart() = [](bool, const std::string&, std::string& reason) {
        // The text set here ends up after "Not started: " in the message.
        reason = "busy";
        return false;
    };
    {
        IaModsScreen screen(&engine, 0, false);
        toggle(screen, "b");
        screen.on_command(IaModsScreen::kAccept, 0, 0);
        EXPECT_EQ(said(screen), "Not started: busy");
    }
    // The settings folder cannot be written: the campaigns folder is a file.
    fs::remove_all(root / "campaigns");
    // A plain file where a folder is needed makes the save fail without relying on file
    // permissions. The real folder has to be removed first to free the name.
    kv3test::write_file(root / "campaigns", "no folder");
    IaModsScreen screen(&engine, 0, false);
    toggle(screen, "a");
    screen.on_command(IaModsScreen::kAccept, 0, 0);
    // The function that answers "busy" is still set, so getting this message instead shows that
    // saving comes before the restart.
    EXPECT_EQ(said(screen), "The mods could not be saved (the settings folder cannot be written).");
}

TEST_F(IaModsScreenTest, ALongMessageIsCutToTwoLinesAndLoggedJoined) {
    IaModsScreen screen(&engine, 0, false);
    // Four words of 40 letters and three spaces make 163 characters, too long for two lines but
    // with spaces to wrap at.
    const std::string long_text(40, 'x');
    const std::string text = long_text + " " + long_text + " " + long_text + " " + long_text;
    testing::internal::CaptureStdout();
    screen.tell(text);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string first = screen.message_line1.laid();
    const std::string second = screen.message_line2.laid();
    EXPECT_FALSE(second.empty());
    EXPECT_EQ(second.substr(second.size() - 3), "...");
    // The log carries the cut text with its dots, not the full 163 characters.
    EXPECT_EQ(out, "kv3: Instant Action's MODS says: " + first + " " + second + "\n");
}

TEST_F(IaModsScreenTest, TheSummaryLineCountsTheModsOnNow) {
    saved("ia", "mod=a\nmod=b\nmod=c\n");
    saved("mp", "mod=a\n");
    const std::string w = root.string();
    // Three mods are saved, but the game was not started into "ia", so none is on. A count of -1
    // leaves the number to the saved file and the start entry.
    EXPECT_EQ(korv3::mods_summary_line(w, "ia", -1), "MODS: off");
    EXPECT_EQ(korv3::mods_summary_line(w, "mp", -1), "MODS: off");
    started_into("ia", 2);
    EXPECT_EQ(korv3::mods_summary_line(w, "ia", -1), "MODS: 3 on");
    // One mod is saved for "mp", but the start was into "ia".
    EXPECT_EQ(korv3::mods_summary_line(w, "mp", -1), "MODS: off");
    // A count of 0 or more is used as given, whatever was saved or started: 0 reads "off" and 12
    // reads "12 on".
    EXPECT_EQ(korv3::mods_summary_line(w, "mp", 0), "MODS: off");
    EXPECT_EQ(korv3::mods_summary_line(w, "mp", 12), "MODS: 12 on");
}

TEST_F(IaModsScreenTest, StartedInEntryWantsTheKeyAndItsMode) {
    // Key and mode must both fit, and the key is compared with case, so "IA" is not "ia". An empty
    // entry is no start at all.
    const struct {
        const char* entry;
        std::int32_t mode;
        const char* key;
        bool started;
    } rows[] = {{"ia", 2, "ia", true},  {"ia", 5, "ia", false}, {"mp", 5, "mp", true}, {"mp", 2, "mp", false},
                {"ia", 2, "mp", false}, {"", 0, "ia", false},   {"IA", 2, "ia", false}};
    for (const auto& r : rows) {
        started_into(r.entry, r.mode);
        EXPECT_EQ(korv3::started_in_entry(r.key), r.started) << r.entry << " " << r.mode << " " << r.key;
    }
}

// ---- The Instant Action screen's scenario step-down.

TEST(ActionScenarioRow, StepsDownToARowWhoseAiPathOrArchiveIsThere) {
    // Each case gives the row asked for, the files that exist and the row played. From row 5 with
    // only readeria2.qbd, row 5 finds nothing of its own and row 4 finds its archive, so 4 is
    // played. Row 1 is the floor and is returned even when nothing is there.
    const struct {
        std::int32_t row;
        std::set<std::string> files;
        std::int32_t played;
    } rows[] = {
        // Mission 2's AI path: row 4 stays.
        {4, {"..\\data\\w\\qrdr\\aipath\\ia2"}, 4},
        // Only mission 1's AI path: row 3, the highest row of mission 1.
        {4, {"..\\data\\w\\qrdr\\aipath\\ia1"}, 3},
        // Mission 2's archive without its AI path: the step-down stops at once.
        {4, {".\\qbd\\w\\readeria2.qbd"}, 4},
        // Mission 1's archive alone also stops it at row 3 (its name has its extension).
        {4, {".\\qbd\\w\\readeria1.qbd"}, 3},
        {5, {".\\qbd\\w\\readeria2.qbd"}, 4},
        // Nothing found: row 1.
        {4, {}, 1},
        {1, {}, 1},
    };
    for (const auto& r : rows) {
        std::vector<std::string> asked;
        // Stands in for the disk: a path exists only if the set holds exactly the same string, so
        // the folder, separators and extension that the function builds are tested too.
        const auto found = [&](const std::string& p) {
            asked.push_back(p);
            return r.files.count(p) != 0;
        };
        EXPECT_EQ(korv3::action_scenario_row("w", r.row, found), r.played) << r.row;
    }
}

}  // namespace
