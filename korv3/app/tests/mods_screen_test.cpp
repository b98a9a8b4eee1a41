// The MODS screen headless over a scratch write folder of invented mods, on a
// recording 2D host, without its dialog (the controls unbound), with fake
// restart hooks: ticks are saved at once and logged, PLAY asks the hooks or
// says why not, the missions view, mission-list mode, the details block and
// the removal questions.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/window.h"
#include "korv3/app/game_states.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/mods_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/datafix/added_elements.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/check/mod_report.h"
#include "korv3/mods/mods_screen_hooks.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/tests/mod_add_fixtures.h"
#include "testing/mod_tree.h"
#include "testing/pe_writer.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::ModsList;
using korv3::ModsScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::QuietEngine;
using korv3::app_test::record_with;
using Names = std::vector<std::string>;

// The base fixture for the screen tests: a scratch write folder with the mods a and b, a recording
// host and an engine whose message boxes are answered by the test. A test writes its files and
// settings first and then builds a ModsScreen, because the screen reads them when it is built.
// After that it drives the screen through on_command and reads back the lists, the two message
// lines, the log and the files. The member order matters: tree and root are built from dir, and
// engine from clock.
struct ModsScreenTest : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    fs::path root = dir / "w";
    FakeClock clock;
    qtwod_test::TextHost host;
    QuietEngine engine{record_with(clock)};
    // The texts of the questions asked so far, oldest first. A test that expects a single question
    // checks the size before it reads asked[0].
    std::vector<std::string> asked;
    // The button that the next question gets back. The removal question goes ahead on 1 and is
    // cancelled by 2; the which-game question uses 6 and 7 for its two games. It can be changed
    // between two commands, since it is read at the moment a question is asked.
    std::int32_t answer = 1;

    // The mods code keeps its folders, start entry and hooks in process-wide variables handed out
    // by reference, so whatever an earlier test left there would reach this one. They are put into
    // a known state before any screen is built. The hooks start out null, which is itself a case
    // that PLAY has to answer.
    void SetUp() override {
        qtwod::set_current_host(&host);
        korv3::mods_write_folder() = root.string();
        korv3::mods_install_folder().clear();
        korv3::mods_mounted_names().clear();
        korv3::mods_entry_at_start().clear();
        korv3::start_entry() = korv3::StartEntry{};
        korv3::mods_restart_into_entry() = nullptr;
        korv3::mods_restart_into_mission() = nullptr;
        korv3::mods_play_mission_start() = nullptr;
        // The override receives three numbers and no text, so the question is taken from
        // engine.last_override_text, where the engine keeps it for this call.
        engine.message_box_override = [this](std::int32_t, std::int32_t, std::int32_t) {
            asked.push_back(engine.last_override_text);
            return static_cast<std::uint32_t>(answer);
        };
        // These two mods are the base that the counts in the tests rest on: two rows in the mods
        // list unless a test adds more. Neither gives an author and only b has a version, which
        // the details test relies on.
        tree.mod_txt("a", {"name=a"}).mod_txt("b", {"name=b", "version=2"});
    }
    // The hooks that tests install capture their local variables by reference, so a hook left
    // behind would write into a dead stack frame when a later test presses PLAY. The host is a
    // member of the fixture and dies with it, so the current-host pointer must not outlast it
    // either.
    void TearDown() override {
        korv3::mods_write_folder().clear();
        korv3::start_entry() = korv3::StartEntry{};
        korv3::mods_restart_into_entry() = nullptr;
        korv3::mods_restart_into_mission() = nullptr;
        korv3::mods_play_mission_start() = nullptr;
        qtwod::set_current_host(nullptr);
    }
    static std::string line(qtwod::FontText& text) { return text.laid(); }
    // The bar keeps the two lines apart and shows an empty second one: "Short.|" means that the
    // text fitted on the first line.
    static std::string message(ModsScreen& s) { return line(s.message_line1) + "|" + line(s.message_line2); }
    // The two message lines read as one sentence.
    static std::string said(ModsScreen& s) {
        const std::string second = line(s.message_line2);
        return line(s.message_line1) + (second.empty() ? "" : " " + second);
    }
    // Picks the row by its folder name and then sends the list's own command, because select alone
    // moves the selection without telling the screen. If no row has that folder, the selection
    // stays where it was and the command is still sent, so a misspelt name acts on the row chosen
    // before.
    static void choose_mod(ModsScreen& s, const std::string& folder) {
        for (std::size_t i = 0; i < s.mods_list.mod_rows.size(); ++i)
            if (s.mods_list.mod_rows[i].info.folder == folder)
                s.mods_list.select(static_cast<std::int32_t>(i));
        s.on_command(ModsList::kList, 0, 0);
    }
    // The same for the left box, by campaign key. The index into campaign_rows is used as the
    // list's line number, which holds only while the left box shows the campaigns; in the missions
    // view or INFO the same line number means something else.
    static void choose_campaign(ModsScreen& s, const std::string& key) {
        for (std::size_t i = 0; i < s.campaign_rows.size(); ++i)
            if (s.campaign_rows[i].key == key) s.campaign_list.select(static_cast<std::int32_t>(i));
        s.on_command(ModsScreen::kCampaignList, 0, 0);
    }
    // Reads the file from disk and not from the screen's state, so it proves that a tick was
    // really saved.
    std::string mods_txt(const std::string& key) const {
        return kv3test::read_file(root / "campaigns" / key / "mods.txt");
    }
};

// Each step starts from the ticks the step before it left: a, then a and b, then b moved up gives
// b and a. The second kUp finds b already at the top, so it must log nothing and leave the file as
// it is. Moving b down restores the order, and the last two steps empty the list, which is logged
// as "none".
TEST_F(ModsScreenTest, TicksAndTheirOrderAreSavedAtOnceAndLogged) {
    ModsScreen screen(&engine, 0);
    ASSERT_EQ(screen.mods_list.count(), 2);
    const struct {
        const char* mod;
        std::int32_t action;
        // The whole output of the step, not a part of it: an empty string means that the command
        // must stay silent.
        const char* log;
        const char* file;
    } steps[] = {
        {"a", ModsList::kToggle, "kv3: mods: ticks for kv3: a\n", "mod=a\n"},
        {"b", ModsList::kToggle, "kv3: mods: ticks for kv3: a, b\n", "mod=a\nmod=b\n"},
        {"b", ModsList::kUp, "kv3: mods: ticks for kv3: b, a\n", "mod=b\nmod=a\n"},
        {"b", ModsList::kUp, "", "mod=b\nmod=a\n"},
        {"b", ModsList::kDown, "kv3: mods: ticks for kv3: a, b\n", "mod=a\nmod=b\n"},
        {"a", ModsList::kToggle, "kv3: mods: ticks for kv3: b\n", "mod=b\n"},
        {"b", ModsList::kToggle, "kv3: mods: ticks for kv3: none\n", ""},
    };
    for (const auto& s : steps) {
        choose_mod(screen, s.mod);
        // The capture starts after choose_mod, so what is compared is the output of the action
        // alone.
        testing::internal::CaptureStdout();
        screen.on_command(s.action, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.log) << s.mod << " " << s.action;
        // A file without any "mod=" line counts as no ticks, so the last step does not depend on
        // what else the file holds by then. In the other steps the whole file is compared, and an
        // extra line would fail.
        EXPECT_EQ(mods_txt("kv3").find("mod=") == std::string::npos ? "" : mods_txt("kv3"), s.file);
        // The selection has to follow the mod and not the line number: after b moves from the
        // second line to the first, b must still be the chosen one. This is an ASSERT because the
        // next line dereferences the row.
        ASSERT_NE(screen.mods_list.selected_row(), nullptr);
        EXPECT_EQ(screen.mods_list.selected_row()->info.folder, s.mod);
    }
}

// A tick can outlive its mod. The row for "gone" comes from mods.txt alone, so there are three
// rows from two folders. Unticking it removes the sole reason for the row, and the count falls
// back to two.
TEST_F(ModsScreenTest, ATickedModGoneFromTheFolderIsListedAndItsBoxTurnsItOff) {
    kv3test::write_file(root / "campaigns" / "kv3" / "kv3-campaign.txt", "x\n");
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=gone\nmod=a\n");
    ModsScreen screen(&engine, 0);
    ASSERT_EQ(screen.mods_list.count(), 3);
    EXPECT_EQ(screen.mods_list.entries[0].text, "[x] gone !");
    choose_mod(screen, "gone");
    // rfind with position 0 tests whether the text begins with the phrase, and it gives 0 when it
    // does. Just the start of the sentence is fixed here; the remainder may change freely.
    EXPECT_EQ(said(screen).rfind("Cannot be used: it is not in the mods folder any more: click its box", 0),
              0u);
    testing::internal::CaptureStdout();
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: mods: ticks for kv3: a\n");
    EXPECT_EQ(mods_txt("kv3"), "mod=a\n");
    EXPECT_EQ(screen.mods_list.count(), 2);
}

// Three answers of PLAY in turn: no hook, a hook that accepts, and a campaign that cannot be
// played. The hook stays installed for the third, so the unchanged count of restarts shows that
// the refusal came before the hook was asked.
TEST_F(ModsScreenTest, PlayAsksTheRestartHookOrSaysWhyNot) {
    // Declared outside the block because the hook captures it by reference and is still installed
    // when the second screen presses PLAY.
    std::vector<std::string> restarts;
    {
        ModsScreen screen(&engine, 0);
        screen.on_command(ModsScreen::kPlay, 0, 0);
        EXPECT_EQ(said(screen), "Korvash 3 cannot be played: the game cannot start again from here");
        korv3::mods_restart_into_entry() = [&](const std::string& key, std::string&) {
            restarts.push_back(key);
            return true;
        };
        screen.on_command(ModsScreen::kPlay, 0, 0);
        EXPECT_EQ(restarts, Names{"kv3"});
    }
    // A campaign whose ticked mod is gone is refused before any hook.
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=gone\n");
    // A second screen is needed: mods.txt was written after the first one had read its ticks.
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(restarts.size(), 1u);
    EXPECT_EQ(said(screen).rfind("Korvash 3 cannot be played: these mods are not there any more", 0), 0u);
}

// The two mods spell their world C1 and c1 and both have mission 3. The list shows "c1 mission 3"
// once and "c1 mission 4", so worlds are matched without regard to case and the chosen, ticked mod
// n provides the spelling. The campaign that gets played is still tour: n's missions run as part
// of the campaign it is ticked for.
TEST_F(ModsScreenTest, MissionsLeadWithTheTickedChosenModAndShowTheChosenCampaign) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign", "world=C1"})
        .file("tour", "qbd/C1/readerm3.qbd", "m")
        .mod_txt("n", {"name=N", "world=c1"})
        .file("n", "qbd/c1/readerm3.qbd", "m")
        .file("n", "qbd/c1/readerm4.qbd", "m");
    // Without this tick n would be chosen but not on for tour, and the missions command would ask
    // for its box instead of opening the list.
    kv3test::write_file(root / "campaigns" / "tour" / "mods.txt", "mod=n\n");
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    choose_mod(screen, "n");
    std::vector<std::string> played;
    // The fake takes the request and writes it down as "key world number". Returning true means
    // that the restart was accepted, so the reason string is left alone.
    korv3::mods_restart_into_mission() = [&](const std::string& key, const std::string& world,
                                             std::int32_t number, std::string&) {
        played.push_back(key + " " + world + " " + std::to_string(number));
        return true;
    };
    screen.on_command(ModsScreen::kMissions, 0, 0);
    ASSERT_TRUE(screen.showing_missions);
    Names lines;
    for (const auto& e : screen.campaign_list.entries) lines.push_back(e.text);
    EXPECT_EQ(lines, (Names{"c1 mission 3", "c1 mission 4"}));
    EXPECT_EQ(line(screen.info_line), "2 missions");
    // A mission row has a mission's number: the details still name the campaign.
    screen.campaign_list.select(0);
    screen.on_command(ModsScreen::kCampaignList, 0, 0);
    EXPECT_EQ(line(screen.name_line), "Tour");
    // While the left box shows missions its selection is no campaign, so a removal is refused
    // before anything is looked up by it.
    EXPECT_EQ(screen.plan_removal().refusal, "Close the list first.");
    // Row 1 is mission 4. The hook must get the mission's own number and not the row's, hence
    // "tour c1 4".
    screen.campaign_list.select(1);
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(played, Names{"tour c1 4"});
    screen.on_command(ModsScreen::kBack, 0, 0);
    EXPECT_FALSE(screen.showing_missions);
    // Back to the two campaigns: the game's own and tour.
    EXPECT_EQ(screen.campaign_list.count(), 2);
}

// When the hook returns false, the text it put into reason ends up behind "Cannot play it: ". The
// hook is installed before the screen is built, but it is asked when PLAY is pressed.
TEST_F(ModsScreenTest, AMissionHookThatSaysNoIsTold) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign", "world=C1"}).file("tour", "qbd/C1/readerm3.qbd", "m");
    korv3::mods_restart_into_mission() = [](const std::string&, const std::string&, std::int32_t,
                                            std::string& reason) {
        reason = "no world C1";
        return false;
    };
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    screen.on_command(ModsScreen::kMissions, 0, 0);
    ASSERT_TRUE(screen.showing_missions);
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(said(screen), "Cannot play it: no world C1");
}

// A failed save must not undo what the player clicked: the tick stays in tick_list, the message
// says that it was not saved, and no mods.txt is created for the campaign whose mod has
// disappeared.
TEST_F(ModsScreenTest, ACampaignGoneMeanwhileKeepsTheTickAndSaysItWasNotSaved) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign"});
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    // Deleted after the screen has read the campaigns, so tour is still a row that can hold ticks
    // although its mod has left the disk.
    fs::remove_all(root / "mods" / "tour");
    choose_mod(screen, "a");
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(screen.mods_list.tick_list, Names{"a"});
    EXPECT_EQ(said(screen).rfind("The mods could not be saved (the settings folder cannot be written).", 0),
              0u);
    EXPECT_FALSE(fs::exists(root / "campaigns" / "tour" / "mods.txt"));
}

// Mod a is chosen but not on for the campaign. Its missions would be played without it, so the
// command stays on the campaigns and names the box to click.
TEST_F(ModsScreenTest, AnUntickedChosenModAsksForItsBoxBeforeTheMissions) {
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "a");
    screen.on_command(ModsScreen::kMissions, 0, 0);
    EXPECT_FALSE(screen.showing_missions);
    EXPECT_EQ(said(screen), "Click the box of a to turn it on for Korvash 3 first.");
}

// The tour mod has missions 3 and 5, which become rows 0 and 1. World c1 with mission 5 therefore
// selects row 1, and C1 with mission 3 selects row 0, whatever the case of the letter. An unknown
// world (c9) or a mission that is not there (4) falls back to row 0, so PLAY always has a
// selection to start from in these cases.
TEST_F(ModsScreenTest, MissionListModeSelectsTheEntrysMissionOrTheFirst) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign", "world=C1"})
        .file("tour", "qbd/C1/readerm3.qbd", "m")
        .file("tour", "qbd/C1/readerm5.qbd", "m");
    const struct {
        const char* world;
        std::int32_t mission;
        std::int32_t selected;
    } cases[] = {{"c1", 5, 1}, {"C1", 3, 0}, {"c9", 5, 0}, {"c1", 4, 0}};
    for (const auto& c : cases) {
        // The entry is a process-wide setting and the screen reads it when it is built, so it is
        // filled in first and a new screen is made for each case.
        korv3::StartEntry& entry = korv3::start_entry();
        entry.mode = 3;
        entry.entry = "tour";
        entry.mod = "tour";
        entry.world = c.world;
        entry.mission = c.mission;
        ModsScreen screen(&engine, 0);
        EXPECT_EQ(screen.campaign_list.count(), 2);
        EXPECT_EQ(screen.campaign_list.selection, c.selected) << c.world << " " << c.mission;
        EXPECT_EQ(said(screen),
                  "Choose a mission, then PLAY: it starts at once. BACK leaves Tour's missions.");
    }
}

// In this mode the screen serves a single campaign's missions. Commands that belong to the full
// screen are answered with one fixed sentence, and PLAY goes through mods_play_mission_start; the
// two restart hooks are null here, so a call to them could not give the recorded result.
TEST_F(ModsScreenTest, MissionListModeOnlyPlaysAndLeaves) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign", "world=C1"}).file("tour", "qbd/C1/readerm3.qbd", "m");
    korv3::StartEntry& entry = korv3::start_entry();
    entry.mode = 3;
    entry.entry = "tour";
    entry.mod = "tour";
    entry.world = "c1";
    entry.mission = 3;
    korv3::mods_mounted_names() = {"tour"};
    std::vector<std::string> started;
    korv3::mods_play_mission_start() = [&](const std::string& key, const std::string& world,
                                           std::int32_t number, std::string&) {
        started.push_back(key + " " + world + " " + std::to_string(number));
        return true;
    };
    ModsScreen screen(&engine, 0);
    EXPECT_TRUE(screen.mission_list_mode);
    EXPECT_EQ(line(screen.info_line), "1 mod on");
    EXPECT_EQ(screen.campaign_list.selection, 0);
    for (std::int32_t command :
         {ModsScreen::kMissions, ModsScreen::kInfoMod, ModsScreen::kAddMod, ModsScreen::kRemoval}) {
        // Clears the message between commands. Otherwise the sentence from the command before
        // would still be there, and a silent command would pass.
        screen.tell("");
        screen.on_command(command, 0, 0);
        EXPECT_EQ(said(screen), "These are one campaign's missions: PLAY plays one, BACK leaves.");
    }
    screen.on_command(ModsScreen::kPlay, 0, 0);
    // The world is passed on as the mod spells it (C1), not as the entry spelled it (c1).
    EXPECT_EQ(started, Names{"tour C1 3"});
}

// The details follow whichever list was used last. A mod without an author gets "unknown author",
// and a version is added after a comma when there is one. For the campaign the same lines describe
// the campaign instead, and the kind of removal on offer changes with them.
TEST_F(ModsScreenTest, TheDetailsNameTheModAndTheCampaignItsTicksAreFor) {
    ModsScreen screen(&engine, 0);
    const struct {
        const char* mod;
        const char* name;
        const char* info;
    } cases[] = {{"a", "a", "unknown author"}, {"b", "b", "unknown author, version 2"}};
    for (const auto& c : cases) {
        choose_mod(screen, c.mod);
        EXPECT_EQ(line(screen.name_line), c.name);
        EXPECT_EQ(line(screen.info_line), c.info);
        EXPECT_EQ(message(screen).rfind("Put in the mods folder by hand:", 0), 0u);
    }
    // Written while the screen is open, and choosing a again is enough to see it: the details look
    // at the mod's folder when the mod is chosen, not just when the screen is built. With this
    // file present the "by hand" message gives way to the normal one and removal kind 1 is
    // offered.
    tree.file("a", "kv3-mod-added.txt", "x\n");
    choose_mod(screen, "a");
    EXPECT_EQ(message(screen), "Click the box to turn it on for Korvash 3.|Ticks for: Korvash 3");
    EXPECT_EQ(screen.removal_kind, 1);
    choose_campaign(screen, "kv3");
    EXPECT_EQ(line(screen.name_line), "Korvash 3");
    EXPECT_EQ(line(screen.info_line), "the game's own campaign");
    EXPECT_EQ(message(screen), "PLAY starts it with the mods ticked here.|");
    EXPECT_EQ(screen.removal_kind, 2);
}

// A message has two lines of at most 58 characters, broken between words. Text that does not fit
// ends the second line in "...", and a short text leaves the second line empty and wipes what
// stood there before.
TEST_F(ModsScreenTest, TellWrapsIntoTwoLinesAndCutsTheRest) {
    ModsScreen screen(&engine, 0);
    std::string longer;
    // Ten words of 6 characters with their space and twenty of 7 make 200 characters, well over
    // the 116 that two lines can hold, so the cut must happen.
    for (int i = 0; i < 30; ++i) longer += "word" + std::to_string(i) + " ";
    screen.tell(longer);
    const std::string second = line(screen.message_line2);
    // Guards the substr below: with fewer than three characters the unsigned subtraction would
    // wrap round to a huge position and substr would throw.
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second.substr(second.size() - 3), "...");
    EXPECT_LE(second.size(), 58u);
    EXPECT_LE(line(screen.message_line1).size(), 58u);
    screen.tell("Short.");
    EXPECT_EQ(message(screen), "Short.|");
}

// The removal command is sent twice without a frame in between and must ask once, so a doubled
// click cannot put a second question behind the first. Cancelling leaves both the file and the
// tick alone.
TEST_F(ModsScreenTest, OneQuestionAFrameAndCancelChangesNothing) {
    kv3test::write_file(root / "campaigns" / "kv3" / "kv3-campaign.txt", "x\n");
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=a\n");
    ModsScreen screen(&engine, 0);
    answer = 2;
    screen.on_command(ModsScreen::kRemoval, 0, 0);
    screen.on_command(ModsScreen::kRemoval, 0, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Reset Korvash 3 to the original?", 0), 0u);
    EXPECT_EQ(message(screen), "Not reset.|");
    EXPECT_EQ(mods_txt("kv3"), "mod=a\n");
    // A frame has to pass before the screen asks again; without this call the third command would
    // be swallowed like the second.
    screen.update_screen(0.0);
    answer = 1;
    testing::internal::CaptureStdout();
    screen.on_command(ModsScreen::kRemoval, 0, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    // Searched for within the output instead of compared with all of it, so the reset may log
    // further lines around this one.
    EXPECT_NE(log.find("kv3: mods: reset campaigns/kv3: done\n"), std::string::npos) << log;
    EXPECT_EQ(message(screen), "Reset.|");
    // Checked on disk and in the list: the tick must be gone from the campaign's folder, and the
    // rows must have been rebuilt without it.
    EXPECT_TRUE(korv3::read_campaign_mods(root.string(), "kv3").empty());
    EXPECT_EQ(screen.mods_list.entries[0].text.rfind("[ ]", 0), 0u);
}

// The order of two mods matters when both change the same file. The files of c and d differ just
// in the case of one letter and still count as the same file. The move buttons need both mods
// ticked: d alone being chosen has no partner, ticking it finds "Cee", and a, which shares
// nothing, hides the buttons again.
TEST_F(ModsScreenTest, UpAndDownShowOnlyBetweenTickedModsSharingAFile) {
    tree.mod_txt("c", {"name=Cee"})
        .file("c", "qbd/x.qbd", "1")
        .mod_txt("d", {"name=Dee"})
        .file("d", "qbd/X.qbd", "2");
    kv3test::write_file(root / "campaigns" / "kv3" / "kv3-campaign.txt", "x\n");
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=c\n");
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "d");
    EXPECT_TRUE(korv3::mods_overlap_partner(screen.mods_list).empty()) << "d is not ticked";
    EXPECT_NE(screen.mods_list.up_button.flags & qtwod::kHidden, 0u);
    screen.on_command(ModsList::kToggle, 0, 0);
    // The partner is named by its title and not by its folder, so the text can be shown to the
    // player as it is.
    EXPECT_EQ(korv3::mods_overlap_partner(screen.mods_list), "Cee");
    EXPECT_EQ(screen.mods_list.up_button.flags & qtwod::kHidden, 0u);
    choose_mod(screen, "a");
    EXPECT_NE(screen.mods_list.up_button.flags & qtwod::kHidden, 0u);
}

// The campaign "copy" brings itself and, through its needs line, tour. Both are marked [on], stand
// before the ordinary mods and cannot be toggled; a click explains why instead. The box of an
// ordinary mod gets a second space here so that titles line up behind the wider "[on]". The long
// title is cut to 17 characters and three dots, 20 in all.
TEST_F(ModsScreenTest, ACampaignsOwnModsAreAlwaysOnAndSayWhy) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign"})
        .mod_txt("copy", {"name=Copy", "kind=campaign", "base=tour", "needs=tour"})
        .mod_txt("long", {"name=A title far too long for the list"});
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "copy");
    Names lines;
    for (const auto& e : screen.mods_list.entries) lines.push_back(e.text);
    EXPECT_EQ(lines, (Names{"[on] Copy", "[on] Tour", "[ ]  a", "[ ]  b", "[ ]  A title far too l..."}));
    EXPECT_EQ(screen.mods_list.entries[0].value, ModsList::kAlwaysOnValue);
    const struct {
        const char* mod;
        const char* note;
    } cases[] = {{"tour", "Needed by Copy: always on."}, {"copy", "Part of this campaign: always on."}};
    for (const auto& c : cases) {
        choose_mod(screen, c.mod);
        // An attempt to toggle such a mod must not log new ticks, which is how the test sees that
        // nothing was saved.
        testing::internal::CaptureStdout();
        screen.on_command(ModsList::kToggle, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing changed";
        EXPECT_EQ(screen.mods_list.note, c.note);
        EXPECT_EQ(said(screen), c.note);
    }
    // Without always-on names a line is its box and the title.
    choose_campaign(screen, "kv3");
    EXPECT_EQ(screen.mods_list.entries[0].text, "[ ] a");
}

// Three missing needs give three warnings. There is room for one, so the note names x and counts
// the remaining two. Turning the mod off again must clear the note, since the warnings concern a
// mod that is on.
TEST_F(ModsScreenTest, TurningOnAModWithWarningsTellsTheFirstAndHowManyMore) {
    tree.mod_txt("needy", {"name=Needy", "needs=x", "needs=y", "needs=z"});
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "needy");
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(screen.mods_list.note,
              "It needs the mod x, which is not in the mods folder. (2 more: INFO on the MODS screen)");
    EXPECT_EQ(screen.mods_list.selected_row()->info.folder, "needy");
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(screen.mods_list.note, "");
}

// dialog.qrd as the game's has it (the pilot screen's section and no MODS
// screen), with the reader's fixes applied, served to the screen's load.
qrdr::Node*& fixed_dialog() {
    // Held in a function's static so that the hook below, which is installed as a plain function
    // address and cannot capture anything, reaches the same tree as the test. The reference lets
    // the test assign to it. The test owns the tree and must free it.
    static qrdr::Node* node = nullptr;
    return node;
}
// Answers for dialog.qrd alone and gives nullptr for any other name, or when no tree is set. Each
// call hands out a new copy, so the loader may keep, change or free what it gets while the test's
// tree stays whole for the next screen.
qrdr::Node* serve_fixed_dialog(const char* name) {
    if (fixed_dialog() == nullptr || name == nullptr || std::string(name) != "dialog.qrd") return nullptr;
    qrdr::Node* copy = qrdr::new_nodes(qrdr::kList, 1);
    *copy = qrdr::copy_node(*fixed_dialog());
    return copy;
}

// Starts from a dialog file that has just the pilot section, lets insert_new_elements add what is
// missing, and lets the screen load the result. The loop then builds the screen without and with a
// live main menu: without one it shows pilot_background at offset 0, with one it takes over the
// menu's picture and its scroll position, here 17.
TEST_F(ModsScreenTest, TheReadersFixGivesTheScreenItsLayoutAndTheMainMenusBackground) {
    using namespace kv3test::qrd;
    fixed_dialog() = kv3test::parse_qrd(
        encode(list({text("PILOTDIALOG"), list({text("IMAGE_PATH"), list({text("x")})})})));
    ASSERT_NE(fixed_dialog(), nullptr);
    // Must come before the hook is installed and a screen is built, because the screen binds its
    // controls from the inserted sections.
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", fixed_dialog()));
    qrdr::set_entry_missing_hook(&serve_fixed_dialog);
    host.fonts["main_darkgreen"] = 14;
    host.add_picture("pilot_background", 640, 480);
    qimg::Image* menu_background = host.add_picture("menu_background", 800, 600);
    for (const bool with_menu : {false, true}) {
        SCOPED_TRACE(with_menu);
        // Declared outside the block that holds the screen, so the menu whose picture is being
        // shared outlives the screen.
        std::unique_ptr<korv3::MainMenu> menu;
        if (with_menu) {
            menu = std::make_unique<korv3::MainMenu>(&engine, 0x01000000);
            menu->scroll.use_picture(menu_background);
            menu->scroll.offset_x = 17;
        }
        // Started before the constructor, since the line about the left box is logged while the
        // screen loads.
        testing::internal::CaptureStdout();
        {
            ModsScreen screen(&engine, 0);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(screen.bound);
            EXPECT_NE(out.find("kv3: mods: the left box shows CAMPAIGNS\n"), std::string::npos) << out;
            // The owner is what routes a control's command to the screen. A control that was bound
            // without it would be drawn but its clicks would go nowhere.
            EXPECT_EQ(screen.campaign_list.owner, &screen);
            EXPECT_EQ(screen.mods_list.up_button.owner, &screen);
            EXPECT_EQ(screen.reset_row_button.owner, &screen);
            EXPECT_EQ(screen.campaign_list.labels.front()->laid(), std::string("C A M P A I G N S"));
            ASSERT_EQ(screen.mods_list.count(), 2);
            EXPECT_EQ(host.name_of(screen.scroll.picture),
                      with_menu ? "menu_background" : "pilot_background");
            EXPECT_EQ(screen.scroll.offset_x, with_menu ? 17 : 0);
            // The reset tab is the one removal button shown for the game's own campaign.
            EXPECT_EQ(screen.reset_row_button.flags & qtwod::kHidden, 0u);
            EXPECT_NE(screen.delete_mod_button.flags & qtwod::kHidden, 0u);
        }
    }
    // The hook goes first, then the tree, then the pointer. In any other order a load could be
    // served from a freed tree, and a stale pointer would defeat the null check in
    // serve_fixed_dialog.
    qrdr::set_entry_missing_hook(nullptr);
    qrdr::free_node(fixed_dialog());
    fixed_dialog() = nullptr;
}

// With the list at 400 the column runs from 374 to 429: offsets -26 and 29 hit, -27 and 30 miss.
// When the list has always-on names the boxes are wider, so the right end moves by 8 pixels: 37
// hits and 38 misses.
TEST_F(ModsScreenTest, TheTickBoxColumnLiesLeftOfTheModsList) {
    ModsScreen screen(&engine, 0);
    qtwod::Cursor pointer(nullptr, false);
    screen.cursor = &pointer;
    screen.mods_list.x_ = 400;
    screen.mods_list.y_ = 40;
    const struct {
        std::int32_t dx;
        bool always_on;
        bool hit;
    } cases[] = {{-27, false, false}, {-26, false, true}, {29, false, true},
                 {30, false, false},  {37, true, true},   {38, true, false}};
    for (const auto& c : cases) {
        screen.mods_list.always_on = c.always_on ? Names{"x"} : Names{};
        pointer.x_ = 400 + c.dx;
        pointer.y_ = 50;
        EXPECT_EQ(screen.tick_box_hit(), c.hit) << c.dx;
    }
    // The pointer goes back to 400, which would be a hit for either width, so the false can come
    // only from the tick already made in this frame.
    screen.tick_clicked = true;
    pointer.x_ = 400;
    EXPECT_FALSE(screen.tick_box_hit());
    // The pointer is declared after the screen and is therefore destroyed before it; the screen
    // must not keep its address until its own destructor runs.
    screen.cursor = nullptr;
}

// A click on the tick column outside the list's rows ticks the mod on the
// clicked line; below the lines, off the column or after a tick this frame
// it does nothing.
TEST_F(ModsScreenTest, AClickOnTheTickColumnTicksTheModOnItsLine) {
    // The list at 400, 40: its lines from 46, 14 high (a, then b); the
    // column from 374 up to 430.
    const struct {
        std::int32_t x, y;
        // Set in the last case alone, on a spot that would otherwise tick a, so the empty result
        // shows the effect of the flag and not of the position.
        bool ticked_before;
        const char* ticks;  // the campaign's ticks after the click
    } cases[] = {{380, 46, false, "a"}, {380, 59, false, "a"}, {380, 60, false, "b"},
                 {374, 50, false, "a"}, {373, 50, false, ""},  {429, 62, false, "b"},
                 {430, 50, false, ""},  {380, 74, false, ""},  {380, 45, false, ""},
                 {380, 50, true, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        // The case before may have saved a tick, and a click on a ticked mod would turn it off.
        // Each case has to begin with no ticks.
        fs::remove(root / "campaigns" / "kv3" / "mods.txt");
        testing::internal::CaptureStdout();
        ModsScreen screen(&engine, 0);
        choose_campaign(screen, "kv3");
        ASSERT_EQ(screen.mods_list.count(), 2);
        qtwod::Cursor pointer(nullptr, false);
        screen.cursor = &pointer;
        // No dialog is bound in this test, so the list has no layout of its own. The position, the
        // 6 pixels above the first line and the line height of 14 are set by hand: 40 + 6 gives
        // the 46 used in the table.
        screen.mods_list.x_ = 400;
        screen.mods_list.y_ = 40;
        screen.mods_list.offset[1] = 6;
        screen.mods_list.spacing[1] = 14;
        screen.mods_list.size = 8;
        screen.tick_clicked = c.ticked_before;
        pointer.x_ = c.x;
        pointer.y_ = c.y;
        screen.tick_column_click();
        (void)testing::internal::GetCapturedStdout();
        std::string ticks;
        for (const std::string& t : screen.mods_list.tick_list) {
            if (!ticks.empty()) ticks += ',';
            ticks += t;
        }
        EXPECT_EQ(ticks, c.ticks);
        screen.cursor = nullptr;
    }
}

// ---- Adding and exporting.

TEST(ModsPickedPaths, TheExportTargetAndTheNameAnAddShows) {
    // The .zip is added when the file name has no extension of its own; .7z is kept as chosen. A
    // dot that begins the name does not start an extension, so .hidden becomes .hidden.zip, and a
    // dot in a folder's name (a.b) is not counted either.
    const struct {
        const char* answer;
        const char* target;
    } targets[] = {
        {"/d/Example", "/d/Example.zip"}, {"/d/Example.7z", "/d/Example.7z"},
        {"/d/.hidden", "/d/.hidden.zip"}, {"/d/a.b/Example", "/d/a.b/Example.zip"},
        {"Example.zip", "Example.zip"},
    };
    for (const auto& t : targets) EXPECT_EQ(korv3::mods_export_target(t.answer), t.target) << t.answer;
    // The last part of the path is what the player is shown. Slashes at the end are dropped first,
    // however many there are, so a picked folder still has a name; a path of nothing but a slash,
    // or an empty one, gives an empty name.
    const struct {
        const char* picked;
        const char* name;
    } names[] = {
        {"/m/tanks.zip", "tanks.zip"},
        {"/m/Example/", "Example"},
        {"/m/Example//", "Example"},
        {"/", ""},
        {"", ""},
    };
    for (const auto& n : names) EXPECT_EQ(korv3::mods_adding_name(n.picked), n.name) << n.picked;
}

// Adds the file pickers. A picker does not return its answer: it leaves a path in a process-wide
// slot, and update_screen collects it. The work takes two frames. The first takes the answer,
// shows "Adding" or "Exporting" and sets pending_add or pending_export; the second does the work,
// so the message is on the screen before a long job begins.
struct ModsAddTest : ModsScreenTest {
    // The file names the screen proposed to the export picker, in the order it asked.
    std::vector<std::string> export_names;
    void SetUp() override {
        ModsScreenTest::SetUp();
        // Empties the slot, so an answer left by another test is not taken for this one's in the
        // first frame. The hooks are emptied as well, which is how the tests without a picker get
        // their case.
        take_answer();
        korv3::mods_screen_hooks() = {};
    }
    void TearDown() override {
        // Done before the fixture goes away, because the export hook made by answer_with holds
        // this.
        korv3::mods_screen_hooks() = {};
        take_answer();
        ModsScreenTest::TearDown();
    }
    static void take_answer() {
        std::string ignored;
        korv3::take_picked_path(ignored);
    }
    // The hooks as --pick and --save-pick fill them: each answers at once.
    void answer_with(const std::string& pick, const std::string& save) {
        korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
        // The paths are captured by value: the hooks run long after answer_with has returned and
        // its parameters are gone. Since each hook stores its answer at once, the next frame
        // already finds it.
        hooks.pick_mod = [pick](bool) { korv3::store_picked_path(pick); };
        hooks.pick_export_target = [this, save](const std::string& name) {
            export_names.push_back(name);
            korv3::store_picked_path(save);
        };
        // Always the first of the two games, so an import that cannot tell which game it is for
        // goes on without a question.
        hooks.choose_game = [](const std::string&) { return 1; };
    }
    // Writes the archive into a folder beside the write folder, so a picked file is never mistaken
    // for an installed mod.
    std::string zip(const std::string& name, const std::vector<modadd::Item>& items) {
        const fs::path path = dir / "picks" / name;
        kv3test::write_file(path, modadd::archive_bytes(items));
        return path.string();
    }
    // Runs a single frame and returns what it logged. Tests call it once to have an answer taken
    // and a second time to have the work done.
    static std::string frame(ModsScreen& s) {
        testing::internal::CaptureStdout();
        s.update_screen(0.0);
        return testing::internal::GetCapturedStdout();
    }
};

// Follows one import through its frames: the click shows the instruction, the first frame
// announces the add and touches nothing on disk, the second adds it, and the third has nothing
// left to do. The mod lands in a folder named after its title, Tanks, not after the archive's
// folder tanks.
TEST_F(ModsAddTest, AnImportIsAnnouncedAndRunsInTheNextFrame) {
    const std::string picked =
        zip("tanks.zip", {{"tanks/mod.txt", "name=Tanks\n"}, {"tanks/readme.txt", "x"}});
    answer_with(picked, "");
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    EXPECT_EQ(said(screen), "Pick the mod's .zip, .7z, .rar or installer, or a file inside its folder.");
    frame(screen);
    EXPECT_EQ(said(screen), "Adding tanks.zip...");
    // The path waits here between the two frames and is emptied once the add has run.
    EXPECT_EQ(screen.pending_add, picked);
    EXPECT_FALSE(fs::exists(root / "mods" / "Tanks"));
    const std::string out = frame(screen);
    EXPECT_TRUE(screen.pending_add.empty());
    ASSERT_TRUE(fs::exists(root / "mods" / "Tanks" / "mod.txt")) << out;
    // The added mod is chosen in the list, and the two lines are logged as shown.
    ASSERT_NE(screen.mods_list.selected_row(), nullptr);
    EXPECT_EQ(screen.mods_list.selected_row()->info.folder, "Tanks");
    EXPECT_EQ(screen.details_subject, ModsScreen::kSubjectMod);
    // The log test below is built from the two lines themselves, so it would also pass with empty
    // ones; this makes sure that something was told.
    EXPECT_NE(line(screen.message_line1), "");
    EXPECT_NE(out.find("kv3: mods: on the screen: " + line(screen.message_line1) + " | " +
                       line(screen.message_line2) + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(frame(screen), "") << "nothing more to do";
}

// A refused import is told on the screen and written to the log as the
// same sentence; nothing lands in the mods folder.
TEST_F(ModsAddTest, ARefusedImportIsLoggedAsItIsTold) {
    // One harmless mod and one entry that climbs out with "..": the whole archive is refused, so
    // the good part is not added either.
    answer_with(zip("climb.zip", {{"ok/mod.txt", "name=Ok\n"}, {"../x", "a"}}), "");
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    frame(screen);
    const std::string out = frame(screen);
    const std::string sentence = "Not added: it holds a file that would land outside its folder (../x).";
    // The sentence is longer than one line. Joining the two lines with a space undoes the break
    // and must give exactly the sentence that is logged.
    EXPECT_EQ(line(screen.message_line1) + " " + line(screen.message_line2), sentence);
    EXPECT_NE(out.find("kv3: mods: " + sentence + "\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(root / "mods" / "Ok"));
}

// Adding a campaign selects it on the left, where an ordinary mod is selected in the mods list.
// The selection, the details and chosen_campaign must all point to the same row, since PLAY and
// the ticks depend on it.
TEST_F(ModsAddTest, AModThatAddsACampaignChoosesTheCampaign) {
    answer_with(zip("tour.zip", {{"tour/mod.txt", "name=Tour\nkind=campaign\n"}}), "");
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    frame(screen);
    frame(screen);
    // The selection is used as an index below; -1 would turn into a huge unsigned number.
    ASSERT_GE(screen.campaign_list.selection, 0);
    EXPECT_EQ(screen.campaign_rows[static_cast<std::size_t>(screen.campaign_list.selection)].mod, "Tour");
    EXPECT_EQ(screen.details_subject, ModsScreen::kSubjectCampaign);
    EXPECT_EQ(screen.chosen_campaign,
              screen.campaign_rows[static_cast<std::size_t>(screen.campaign_list.selection)].key);
}

// Both are present at once: an add that was announced earlier and a fresh answer in the slot. The
// frame finishes the pending add and leaves the answer in the slot; taking it in the same frame
// would overwrite pending_add and lose the first mod.
TEST_F(ModsAddTest, APendingAddRunsBeforeANewAnswerWhichWaitsForTheNextFrame) {
    const std::string first = zip("first.zip", {{"first/mod.txt", "name=First\n"}});
    ModsScreen screen(&engine, 0);
    screen.pending_add = first;
    korv3::store_picked_path("/elsewhere/second.zip");
    frame(screen);
    EXPECT_TRUE(fs::exists(root / "mods" / "First" / "mod.txt"));
    EXPECT_NE(said(screen), "Adding second.zip...");
    frame(screen);
    EXPECT_EQ(said(screen), "Adding second.zip...");
}

// The same two frames for an export. The picker is offered a name made of title and version ("b
// 2.zip"). The answer has no extension, so .zip is added before the path is announced and stored,
// and no file without it may appear.
TEST_F(ModsAddTest, ExportAsksWhereAndWritesTheZipInTheFrameAfter) {
    const fs::path target = dir / "out" / "Example";
    // Just the folder around the target is created, so a file called Example could only come from
    // the export itself.
    fs::create_directories(target.parent_path());
    answer_with("", target.string());
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "b");
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(said(screen), "Choose where to save b.");
    EXPECT_EQ(export_names, Names{"b 2.zip"});
    EXPECT_EQ(screen.export_subject, "b");
    frame(screen);
    EXPECT_EQ(said(screen), "Exporting to Example.zip...");
    EXPECT_EQ(screen.pending_export, target.string() + ".zip");
    frame(screen);
    EXPECT_TRUE(screen.export_subject.empty());
    EXPECT_TRUE(fs::exists(dir / "out" / "Example.zip"));
    EXPECT_FALSE(fs::exists(target));
}

// The slot does not say what an answer is for; export_subject does. While it is set, the next
// answer is an export target, otherwise it is a mod to add. Cancelling the export clears it, and
// so does clicking IMPORT before the picker has answered. Otherwise a picked mod could be taken
// for the file to write to.
TEST_F(ModsAddTest, ACancelledExportAndAnImportClickedBeforeTheAnswerMakeTheNextAnswerAnAdd) {
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    hooks.pick_export_target = [](const std::string&) {};  // the dialog answers later
    hooks.pick_mod = [](bool) {};
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "a");
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    // An empty path is how a picker reports that it was cancelled.
    korv3::store_picked_path("");
    frame(screen);
    EXPECT_EQ(said(screen), "Not exported.");
    EXPECT_TRUE(screen.export_subject.empty());
    korv3::store_picked_path("/p/x.zip");
    frame(screen);
    EXPECT_EQ(said(screen), "Adding x.zip...");
    // The path does not exist. Dropping it here stops the next frame from trying to add it and
    // replacing the message under test.
    screen.pending_add.clear();

    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(screen.export_subject, "a");
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    korv3::store_picked_path("/p/Example/");
    frame(screen);
    EXPECT_EQ(said(screen), "Adding Example...");
    EXPECT_EQ(screen.pending_add, "/p/Example/");
    screen.pending_add.clear();
    // A cancelled add leaves the click's message.
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    korv3::store_picked_path("");
    frame(screen);
    EXPECT_EQ(said(screen), "Pick the mod's .zip, .7z, .rar or installer, or a file inside its folder.");
}

// A picker that cannot be opened (no dialog service on the desktop) is told
// to the player, for an add and for an export, where a cancelled one says
// nothing more than its click did.
TEST_F(ModsAddTest, APickerThatCannotOpenIsToldForAnAddAndAnExport) {
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    hooks.pick_export_target = [](const std::string&) {};
    hooks.pick_mod = [](bool) {};
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    // A failure is a third kind of answer beside a path and an empty path. It reaches the screen
    // in the next frame as well, and it must not leave a pending add behind.
    korv3::store_pick_failure("no dialog service");
    frame(screen);
    EXPECT_EQ(said(screen), "No file picker could be opened here: copy the mod into the mods folder instead.");
    EXPECT_TRUE(screen.pending_add.empty());

    choose_mod(screen, "a");
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    // The reason is empty here and it still counts as a failure, so it must not be confused with
    // the empty path of a cancelled picker.
    korv3::store_pick_failure("");
    frame(screen);
    EXPECT_EQ(said(screen), "Not exported: no file picker could be opened here.");
    EXPECT_TRUE(screen.export_subject.empty());
    EXPECT_TRUE(screen.pending_export.empty());

    // The next pick is a pick again.
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    korv3::store_picked_path("/p/x.zip");
    frame(screen);
    EXPECT_EQ(said(screen), "Adding x.zip...");
    screen.pending_add.clear();
}

// With nothing chosen the screen asks for a choice. With a mod chosen but no export hook it tells
// the player how to do it by hand, and export_subject must stay empty: otherwise the next picked
// path would be taken as an export target.
TEST_F(ModsAddTest, ExportWithoutASubjectOrAHookSaysSo) {
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(said(screen), "Choose a mod or a campaign to export.");
    choose_mod(screen, "a");
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(said(screen), "Exporting is not possible here: zip the mod's folder in the mods folder.");
    EXPECT_TRUE(screen.export_subject.empty());
}

// The answers 6 and 7 give game 1 and game 2. Both 2 and 0 give 0, so a box that was closed or
// never shown counts as cancelled and no game is guessed. The result is logged each time.
TEST_F(ModsAddTest, TheWhichGameQuestion) {
    ModsScreen screen(&engine, 0);
    const struct {
        std::int32_t answer;
        std::int32_t game;
        const char* log;
    } cases[] = {{6, 1, "Korvash 3"}, {7, 2, "Varrow's Reach"}, {2, 0, "cancelled"}, {0, 0, "cancelled"}};
    for (const auto& c : cases) {
        answer = c.answer;
        // Emptied for each case, so the comparison below also proves that the question was put
        // exactly once.
        asked.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(screen.which_game("Tanks"), c.game);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("kv3: mods: which game for Tanks: ") + c.log + "\n");
        EXPECT_EQ(asked, Names{"Which game is \"Tanks\" for? Its files do not say.\n\nYES: Korvash 3.   NO: "
                               "Varrow's Reach."});
    }
}

// The add of a mod that carries its own message library: the texts that
// differ from the player's become the mod's strings.txt, the library goes.
TEST_F(ModsAddTest, AModsMessageLibraryBecomesItsStringsTxt) {
    // Builds the bytes of a message library with one language: texts by number, and names for some
    // of those numbers.
    auto dll = [](const std::vector<kv3test::PeMessage>& texts, const std::vector<kv3test::PeKey>& keys) {
        kv3test::PeDll d;
        d.languages.push_back(texts);
        d.keys = keys;
        return kv3test::build_message_dll(d).bytes;
    };
    const fs::path install = dir / "install";
    kv3test::write_file(install / "Korv3Msg.dll", dll({{1, "Start", 0}, {2, "Quit", 0}}, {{"MENU_QUIT", 2}}));
    korv3::mods_install_folder() = install.string();
    answer_with(
        zip("texts.zip", {{"texts/mod.txt", "name=Texts\n"},
                          {"texts/Korv3Msg.dll", dll({{1, "Start", 0}, {2, "Leave", 0}, {9, "New", 0}},
                                                     {{"MENU_QUIT", 2}, {"MENU_NEW", 9}})},
                          {"texts/strings.txt", "0x1=Go\n"}}),
        "");
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kAddMod, 0, 0);
    frame(screen);
    const std::string out = frame(screen);
    // TearDown does not reset the install folder, so the test does it itself, before the checks.
    korv3::mods_install_folder().clear();
    EXPECT_EQ(
        kv3test::read_file(root / "mods" / "Texts" / "strings.txt"),
        "# The texts of this mod's Korv3Msg.dll that differ from the game's own or are new, taken by IMPORT\n"
        "# (the dll itself is not part of a mod here). id=text; NAME@id=text also gives a new message its "
        "name.\n"
        "0x2=Leave\n"
        "MENU_NEW@0x9=New\n"
        "# The mod's own strings.txt, as it came: its lines win over those above.\n"
        "0x1=Go\n")
        << out;
    EXPECT_FALSE(fs::exists(root / "mods" / "Texts" / "Korv3Msg.dll"));
    EXPECT_NE(
        out.find("kv3: import: Texts: 2 texts taken from its Korv3Msg.dll into strings.txt (1 with a name of "
                 "their own)\n"),
        std::string::npos)
        << out;
}

// ---- INFO.

TEST(ModsInfoOpening, TheCampaignLineAndThePlurals) {
    korv3::CampaignRow own;
    own.title = "Korvash 3";
    own.key = "kv3";
    // Each row starts as a copy of the one before, so fields that are not set again carry over.
    // The third keeps the key tour while its mod becomes "tour copy", which is why its lines name
    // mods\tour copy but campaigns\tour.
    korv3::CampaignRow added = own;
    added.mod = "tour";
    added.title = "Tour";
    added.key = "tour";
    korv3::CampaignRow copy = added;
    copy.mod = "tour copy";
    copy.title = "My Tour";
    copy.base_title = "Tour";
    // A list without a screen and without rows gives the middle line, "No mods are on for it."
    ModsList none(nullptr, ModsList::kList);
    const struct {
        const korv3::CampaignRow* row;
        // One of each takes the singular, while 0 takes the plural like 2 and 3.
        std::int32_t pilots, games;
        const char* first;
        const char* last;
    } cases[] = {
        {&own, 1, 1, "Korvash 3 is the game's own campaign.",
         "It has its own pilots and saved games (1 pilot, 1 saved game), kept in campaigns\\kv3."},
        {&added, 0, 0, "Tour is a campaign a mod adds (mods\\tour).",
         "It has its own pilots and saved games (0 pilots, 0 saved games), kept in campaigns\\tour."},
        {&copy, 2, 3, "My Tour is your copy of Tour, kept in mods\\tour copy.",
         "It has its own pilots and saved games (2 pilots, 3 saved games), kept in campaigns\\tour."},
    };
    for (const auto& c : cases) {
        const Names lines = korv3::mods_info_opening(*c.row, none, c.pilots, c.games);
        EXPECT_EQ(lines, (Names{c.first, "No mods are on for it.", c.last}));
    }
}

// The game's own campaign is no mod, so INFO has neither a subject to export nor a report file to
// save: info_subject and info_report stay empty and the EXPORT button is hidden. That is also why
// the log says "report on : " with nothing before the colon.
TEST_F(ModsScreenTest, InfoOnTheGamesOwnCampaignAndBackAgain) {
    kv3test::write_file(root / "campaigns" / "kv3" / "kv3-campaign.txt", "x\n");
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=b\n");
    // A single file among the pilots gives the "1 pilot, 0 saved games" in the text below.
    kv3test::write_file(root / "campaigns" / "kv3" / "pilots" / "p.kv3", "p");
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "kv3");
    const std::string title =
        screen.campaign_rows[static_cast<std::size_t>(screen.campaign_list.selection)].title;
    testing::internal::CaptureStdout();
    screen.on_command(ModsScreen::kInfoMod, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(screen.info_open);
    Names rows;
    for (const auto& e : screen.campaign_list.entries) rows.push_back(e.text);
    // INFO breaks its text into rows for the narrow left box. Joining them with spaces gives the
    // sentences back, so the test does not depend on where the breaks fall; the length check below
    // keeps each row within 25 characters.
    std::string joined;
    for (const std::string& r : rows) joined += (joined.empty() ? "" : " ") + r;
    EXPECT_EQ(joined, title +
                          " is the game's own campaign. Mods on for it: b. It has its own pilots and saved "
                          "games (1 pilot, 0 saved games), kept in campaigns\\kv3.");
    for (const std::string& r : rows) EXPECT_LE(r.size(), 25u) << r;
    EXPECT_EQ(line(screen.info_line), "the game's own campaign");
    EXPECT_EQ(said(screen), "BACK: the campaigns.");
    EXPECT_TRUE(screen.info_subject.empty());
    EXPECT_TRUE(screen.info_report.empty());
    EXPECT_NE(screen.export_button.flags & qtwod::kHidden, 0u);
    EXPECT_NE(out.find("kv3: mods: report on : " + std::to_string(rows.size()) + " lines\n"),
              std::string::npos)
        << out;
    // The button is hidden, but the command can still be sent, and it has to answer instead of
    // exporting nothing.
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(said(screen), "The game's own campaign has nothing to export.");
    // PLAY does nothing while INFO is open; BACK (as INFO again) gives the campaigns back.
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_TRUE(screen.info_open);
    screen.on_command(ModsScreen::kBack, 0, 0);
    EXPECT_FALSE(screen.info_open);
    EXPECT_EQ(screen.campaign_list.count(), static_cast<std::int32_t>(screen.campaign_rows.size()));
}

TEST_F(ModsScreenTest, InfoWithNothingChosenSaysSo) {
    ModsScreen screen(&engine, 0);
    // Takes away the selection while the details still count as a campaign's, so info() finds no
    // row to describe and must not open.
    screen.campaign_list.select(-1);
    screen.details_subject = ModsScreen::kSubjectCampaign;
    screen.info();
    EXPECT_FALSE(screen.info_open);
    EXPECT_EQ(said(screen), "Choose a mod or a campaign for its info.");
}

// A campaign mod whose title begins "Wrong: " and whose check found two
// warnings of one kind: the old game counted the lines beginning "Wrong: ",
// which here are the title's line and none of the two warnings (they share
// one "1.-2. wrong:" line), and said "1 warning".
TEST_F(ModsScreenTest, InfoCountsTheChecksWarningsAndSavesTheReport) {
    constexpr char kLeftOutHead[] =
        "# Written by the game when it added this mod: the files it left out of it, and why (INFO on the "
        "MODS "
        "screen shows them).\n";
    // The two lines of kv3-mod-left-out.txt name one file each and are the two warnings. Their
    // fields are separated by tabs, and both give the same cause, so the report can put them under
    // one heading.
    tree.mod_txt("tour", {"name=Wrong: Way", "kind=campaign", "author=Me"})
        .file("tour", "kv3-mod-left-out.txt",
              std::string(kLeftOutHead) +
                  "qbd/x.qbd\tit is broken\tIMPORT left this file out\tcrashed\t\t\n" +
                  "qbd/y.qbd\tit is broken\tIMPORT left this file out\tcrashed\t\t\n")
        .file("tour", "readme.txt", "x");
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    testing::internal::CaptureStdout();
    screen.on_command(ModsScreen::kInfoMod, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(screen.info_open);
    EXPECT_EQ(screen.info_subject, "tour");
    const fs::path report = root / "mod-reports" / "tour.txt";
    EXPECT_EQ(screen.info_report, korv3::mod_reports_folder(root.string()) + "/tour.txt");
    const std::string text = kv3test::read_file(report);
    // The saved report has a title line of its own and then the text that INFO shows. Its second
    // line begins with the mod's title, "Wrong: ", and this is the line that the count further
    // down finds.
    EXPECT_EQ(text.rfind("Report on Wrong: Way.\nWrong: Way is a campaign a mod adds (mods\\tour).\n", 0), 0u)
        << text;
    // The number comes from the check itself: two files left out make two warnings, however the
    // report words or groups them.
    EXPECT_EQ(line(screen.info_line), "2 warnings, nothing refused") << text;
    std::size_t wrong_lines = 0;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) wrong_lines += l.rfind("Wrong: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(wrong_lines, 1u) << "the count the old game gave:\n" << text;
    EXPECT_EQ(said(screen),
              "BACK: the campaigns. EXPORT packs it into a .zip; OPEN FOLDER has this as a text file.");
    EXPECT_EQ(screen.export_button.flags & qtwod::kHidden, 0u);
    EXPECT_EQ(screen.folder_button.flags & qtwod::kHidden, 0u);
    // The shown rows end with where the report is.
    std::string shown;
    for (const auto& e : screen.campaign_list.entries) shown += e.text + " ";
    EXPECT_NE(shown.find("OPEN FOLDER"), std::string::npos) << shown;
    EXPECT_NE(
        out.find("kv3: mods: report on tour: " + std::to_string(screen.campaign_list.count()) + " lines\n"),
        std::string::npos)
        << out;
    // EXPORT now exports the mod INFO describes.
    korv3::ModsScreenHooks& hooks = korv3::mods_screen_hooks();
    // Does nothing when called. It only has to exist, because without a picker the export is
    // refused before export_subject is set.
    hooks.pick_export_target = [](const std::string&) {};
    screen.on_command(ModsScreen::kExportMod, 0, 0);
    EXPECT_EQ(screen.export_subject, "tour");
    // This fixture's TearDown does not touch the screen hooks, so they are emptied here; a test
    // after this one may count on there being none.
    hooks = {};
    screen.export_subject.clear();
}

// Two independent failures at once. The mod is refused, which the info line says, and the report
// has nowhere to go, so info_report is empty, the folder button is hidden and the message does not
// mention OPEN FOLDER. INFO opens all the same and gives the reason in its last rows.
TEST_F(ModsScreenTest, InfoOnARefusedModAndAReportThatCannotBeSaved) {
    // Every file of it was left out when it was added: nothing in it can be used.
    tree.mod_txt("bad", {"name=Bad"})
        .file(
            "bad", "kv3-mod-left-out.txt",
            "# Written by the game when it added this mod: the files it left out of it, and why (INFO on the "
            "MODS screen shows them).\nqbd/x.qbd\tit is broken\tIMPORT left this file out\tcrashed\t\t\n");
    fs::create_directories(root / "mod-reports");  // no marker: not the game's folder
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "bad");
    screen.on_command(ModsScreen::kInfoMod, 0, 0);
    ASSERT_TRUE(screen.info_open);
    EXPECT_EQ(line(screen.info_line), "the mod is refused");
    EXPECT_TRUE(screen.info_report.empty());
    EXPECT_EQ(said(screen), "BACK: the campaigns. EXPORT packs it into a .zip.");
    EXPECT_NE(screen.folder_button.flags & qtwod::kHidden, 0u);
    std::string shown;
    for (const auto& e : screen.campaign_list.entries) shown += e.text + " ";
    EXPECT_NE(shown.find("This could not be saved as a file: "), std::string::npos) << shown;
}

// ---- Hover help.

TEST_F(ModsScreenTest, HoverSentencesFollowTheScreensState) {
    // The sentence for a button depends on what is chosen and which view is open. Most cases
    // choose through the lists; the view flags are set directly, which shows that hover_text works
    // from the screen's current state and keeps nothing from the call before.
    tree.mod_txt("tour", {"name=Tour", "kind=campaign"});
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    EXPECT_EQ(screen.hover_text(1), "Play Tour with its ticked mods.");
    EXPECT_EQ(screen.hover_text(2), "Back to the main menu.");
    EXPECT_EQ(screen.hover_text(4),
              "Move it up to make it win where it and another mod change the same thing.");
    EXPECT_EQ(screen.hover_text(6), "Pick one mission of Tour to play or edit.");
    EXPECT_EQ(screen.hover_text(12), "What Tour is: its mods, and what it changes.");
    // A command without help gives an empty string, whether the number is one the screen might use
    // or far outside.
    EXPECT_EQ(screen.hover_text(7), "");
    EXPECT_EQ(screen.hover_text(0x7000), "");
    const struct {
        std::int32_t kind;
        bool mod;
        const char* sentence;
    } removals[] = {
        {1, true, "Delete b from your mods. It asks first."},
        {1, false, "Delete the mod that adds Tour. Its pilots and saved games are kept. It asks first."},
        {4, false, "Delete what is left of Tour: its pilots and saved games. It asks first."},
        {2, true, "Put Tour back as new: ticks, pilots and saved games cleared. It asks first."},
        {3, true, "Delete your copy Tour with its pilots and saved games. It asks first."},
    };
    for (const auto& r : removals) {
        if (r.mod)
            choose_mod(screen, "b");
        else
            choose_campaign(screen, "tour");
        // Set after the choice, because choosing a mod or a campaign works out removal_kind anew
        // and would overwrite it.
        screen.removal_kind = r.kind;
        EXPECT_EQ(screen.hover_text(13), r.sentence) << r.kind;
    }
    choose_mod(screen, "b");
    EXPECT_EQ(screen.hover_text(12), "What b changes, and its warnings.");
    choose_campaign(screen, "tour");
    screen.info_open = true;
    EXPECT_EQ(screen.hover_text(1), "BACK first: PLAY plays a campaign or a mission.");
    EXPECT_EQ(screen.hover_text(2), "Back to the campaigns.");
    screen.info_open = false;
    screen.showing_missions = true;
    // Without a campaign view the chosen campaign's title is named.
    EXPECT_EQ(screen.hover_text(1), "Play the chosen mission of Tour at once. Nothing of it is kept.");
    EXPECT_EQ(screen.hover_text(2), "Back to the campaigns.");
    screen.mission_list_mode = true;
    EXPECT_EQ(screen.hover_text(2), "Leave Tour's missions.");
    // No row has this key, so there is no title to put in and the sentence falls back to "the
    // campaign".
    screen.chosen_campaign = "gone";
    EXPECT_EQ(screen.hover_text(6), "Pick one mission of the campaign to play or edit.");
    screen.showing_missions = false;
    screen.mission_list_mode = false;
}

// Adds buttons that can be hit without a bound dialog. All three are 40 wide: IMPORT covers 100 to
// 139, INFO 120 to 159 and EXPORT 90 to 129, so the overlaps test which button wins.
struct ModsHoverTest : ModsScreenTest {
    // Gives the three buttons their size and nothing else; it has no pixels. It belongs to the
    // fixture and the buttons merely point to it, so unplace has to take it away again.
    qimg::Image area;
    qtwod::Cursor pointer{nullptr, false};
    qtwod::Object2D* placed[3] = {};
    void place(ModsScreen& s) {
        area.width = 40;
        area.height = 10;
        // IMPORT alone at 100, INFO over IMPORT's right half, EXPORT (hidden
        // on the campaigns) over its left half.
        const struct {
            korv3::ShellButton* b;
            std::int32_t x;
        } at[] = {{&s.add_button, 100}, {&s.info_button, 120}, {&s.export_button, 90}};
        for (std::size_t i = 0; i < 3; ++i) {
            at[i].b->picture = &area;
            at[i].b->x_ = at[i].x;
            at[i].b->y_ = 200;
            placed[i] = at[i].b;
        }
        s.cursor = &pointer;
    }
    // Call this after place, before the screen goes out of scope: the screen must not be torn down
    // while its buttons still hold the fixture's picture.
    void unplace(ModsScreen& s) {
        for (qtwod::Object2D* o : placed) static_cast<qtwod::Image*>(o)->picture = nullptr;
        s.cursor = nullptr;
    }
    // Moves the pointer to x at a height inside the buttons (205, between 200 and 209), runs the
    // hover step alone and returns what it logged.
    std::string hover_at(ModsScreen& s, std::int32_t x) {
        pointer.x_ = x;
        pointer.y_ = 205;
        testing::internal::CaptureStdout();
        s.hover_help();
        return testing::internal::GetCapturedStdout();
    }
};

// The steps build on each other. The message "Before." is kept when the first help appears and
// must survive moving straight from INFO to IMPORT, so the last step gives "Before." and not
// INFO's sentence. Showing a help logs it once; going back to the message logs nothing.
TEST_F(ModsHoverTest, TheHelpOfTheLastShownButtonAndTheEarlierMessageBack) {
    ModsScreen screen(&engine, 0);
    place(screen);
    // The first step relies on this: at 105 the pointer is over EXPORT as well, and only its
    // hidden flag keeps it out.
    ASSERT_NE(screen.export_button.flags & qtwod::kHidden, 0u);
    const std::string import_help = screen.hover_text(9);
    const std::string info_help = screen.hover_text(12);
    screen.tell("Before.");
    const struct {
        std::int32_t x;
        std::int32_t command;
        std::string said;
    } steps[] = {
        {105, 9, import_help},  // IMPORT alone (the hidden EXPORT over it does not count)
        {1, 0, "Before."},      // off every button
        {125, 12, info_help},   // IMPORT and INFO: the later wins
        {100, 9, import_help},  // straight to IMPORT
        {300, 0, "Before."},    // the message from before the first help
    };
    for (const auto& st : steps) {
        const std::string out = hover_at(screen, st.x);
        EXPECT_EQ(screen.hover_command, st.command) << st.x;
        EXPECT_EQ(said(screen), st.said) << st.x;
        if (st.command != 0)
            EXPECT_EQ(out, "kv3: mods: hover: " + line(screen.message_line1) + " | " +
                               line(screen.message_line2) + "\n");
        else
            EXPECT_EQ(out, "");
    }
    unplace(screen);
}

// The help is laid over the message, and leaving a button puts the message back. If something else
// was told in the meantime, that newer text is what must remain. The first part lets the help
// cover "Clicked." again before leaving; the second leaves at once, when the lines no longer hold
// the help.
TEST_F(ModsHoverTest, AMessageToldMeanwhileStays) {
    ModsScreen screen(&engine, 0);
    place(screen);
    const std::string import_help = screen.hover_text(9);
    screen.tell("Before.");
    hover_at(screen, 105);
    screen.tell("Clicked.");  // a click's answer while the help is up
    hover_at(screen, 105);
    EXPECT_EQ(said(screen), import_help) << "the help covers it again";
    hover_at(screen, 1);
    EXPECT_EQ(said(screen), "Clicked.");
    // Told and left at once: the help no longer shows, nothing is put back.
    hover_at(screen, 105);
    screen.tell("Later.");
    hover_at(screen, 1);
    EXPECT_EQ(said(screen), "Later.");
    // Without a pointer there is no help.
    screen.cursor = nullptr;
    hover_at(screen, 105);
    EXPECT_EQ(said(screen), "Later.");
    EXPECT_EQ(screen.hover_command, 0);
    unplace(screen);
}

}  // namespace

namespace {

// A 16-bit picture with its mask, every pixel and mask byte naming its place.
struct Picture {
    // Points into the two vectors below and owns nothing. A copied Picture would still point to
    // the pixels of the one it was copied from, so it is used in place.
    qimg::Image image;
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> mask;
    Picture(int w, int h) : pixels(static_cast<std::size_t>(w * h)), mask(static_cast<std::size_t>(w * h)) {
        image.width = static_cast<std::int16_t>(w);
        image.height = static_cast<std::int16_t>(h);
        image.flags = qimg::kImage16Bit | qimg::kImageAlpha;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The values run from 1 to 65521 and never reach 0, which the tests below read as
            // "cleared". The mask does the same with 1 to 251. Places that are compared differ:
            // (378, 33) is index 21498 with value 21499, while (24, 113) is index 72344 with value
            // 6824, so an unmoved panel is noticed.
            pixels[i] = static_cast<std::uint16_t>(i % 65521 + 1);
            mask[i] = static_cast<std::uint8_t>(i % 251 + 1);
        }
        image.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
        image.alpha = mask.data();
    }
};

// The pixels are stored as bytes, two for each pixel and row after row without padding. Copying
// them out avoids reading through a pointer of the wrong type.
std::uint16_t pixel(const qimg::Image& p, int x, int y) {
    std::uint16_t v = 0;
    std::memcpy(&v, p.pixels + (static_cast<std::size_t>(y) * p.width + x) * 2, 2);
    return v;
}

// A tab's words stay inside its picture's 2-pixel frame: words that end
// inside it keep their place, wider ones are centred, and words wider than
// the room are cut with "...". The host measures 10 pixels a character and
// one more.
TEST(ModsTabLabels, WordsThatRunOverTheFrameAreCentredOrCut) {
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    // The words are 10 * length + 1 wide and start at 9. In a 76-pixel tab they must end by 74:
    // INFO ends at 50 and DELETE at 70, so both stay. ABCDEFG would end at 80, yet its 71 pixels
    // fit the room of 72, so it is centred at (76 - 71) / 2 = 2. DELETE M needs 81 and is cut to
    // seven characters, "DELE...", also 71 wide.
    const struct {
        int picture_width;
        const char* words;
        const char* shown;
        int x;  // from the tab's left
    } cases[] = {{76, "INFO", "INFO", 9},         {76, "DELETE", "DELETE", 9},  {90, "ABCDEFGH", "ABCDEFGH", 4},
                 {76, "ABCDEFG", "ABCDEFG", 2},   {76, "DELETE M", "DELE...", 2}, {76, "OPEN FOLDER", "OPEN...", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Picture picture(c.picture_width, 17);
        qtwod::Control tab;
        tab.picture = &picture.image;
        tab.move_to(28, 353);
        qtwod::Text label;
        label.set_font_face("Arial", 10, 400, 0, 0, 0, 0);
        label.printf("%s", c.words);
        // Nine pixels from the tab's left edge at 28. Only the sideways place may change, so the
        // height of 356 is checked again afterwards.
        label.move_to(28 + 9, 356);
        tab.labels.push_back(&label);
        korv3::fit_tab_label(tab);
        EXPECT_STREQ(label.text, c.shown);
        EXPECT_EQ(label.x_ - 28, c.x);
        EXPECT_EQ(label.y_, 356);
        EXPECT_LE(label.x_ + label.laid_width, 28 + c.picture_width - 2);
        // The tab holds plain pointers to the label and the picture. The label is destroyed before
        // the tab, so both pointers are taken out first.
        tab.labels.clear();
        tab.picture = nullptr;
    }
    qtwod::set_current_host(nullptr);
}

TEST(ModsLinesPicture, OnlyALargeEnoughPictureWithItsMaskIsCopied) {
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    // The smallest picture accepted is 619 by 323: one column or one row less gives nullptr. The
    // panel reaches column 618 in the source and row 322 in the copy, so anything smaller would be
    // read or written past its end.
    const struct {
        int w, h;
        bool made;
    } cases[] = {{618, 400, false}, {640, 322, false}, {619, 323, true}, {640, 480, true}};
    for (const auto& c : cases) {
        Picture source(c.w, c.h);
        qimg::Image* copy = korv3::mods_lines_picture(&source.image, true);
        EXPECT_EQ(copy != nullptr, c.made) << c.w << "x" << c.h;
        if (copy == nullptr) continue;
        // The copy keeps the five lowest flag bits of the source and has 0x60 added to them.
        EXPECT_EQ(copy->flags, (source.image.flags & 0x1f) + 0x60);
        // The caller owns the copy: its data is freed first and then the surface itself goes back
        // to the host.
        copy->free_data();
        host.free_surface(copy);
    }
    Picture unmasked(640, 480);
    // Large enough, but without a mask there is nothing to copy for the transparency, so the
    // result is nullptr here too.
    unmasked.image.alpha = nullptr;
    EXPECT_EQ(korv3::mods_lines_picture(&unmasked.image, true), nullptr);
    qtwod::set_current_host(nullptr);
}

// With moved set, the panel from (378, 33) to (618, 242) is copied 354 pixels left and 80 down, to
// (24, 113) up to (264, 322), pixels and mask alike. The left columns below it are cleared to 0.
// Without it nothing is put there, and part of the area above row 113 is cleared as well.
TEST(ModsLinesPicture, ThePanelMovesAndTheLeftColumnsBelowTheTopAreCleared) {
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    Picture source(640, 480);
    for (const bool moved : {true, false}) {
        qimg::Image* copy = korv3::mods_lines_picture(&source.image, moved);
        ASSERT_NE(copy, nullptr);
        // Row 112 is the last one above the panel's new place, and at column 10 it keeps its
        // pixels in both passes. Column 300 lies to the right of the cleared columns and is kept
        // too.
        EXPECT_EQ(pixel(*copy, 10, 112), pixel(source.image, 10, 112));
        EXPECT_EQ(pixel(*copy, 300, 200), pixel(source.image, 300, 200));
        EXPECT_EQ(pixel(*copy, 264, 400), 0);
        EXPECT_EQ(copy->alpha[400 * 640 + 264], 0);
        if (moved) {
            EXPECT_EQ(pixel(*copy, 24, 113), pixel(source.image, 378, 33));
            EXPECT_EQ(pixel(*copy, 264, 322), pixel(source.image, 618, 242));
            EXPECT_EQ(copy->alpha[113 * 640 + 24], source.image.alpha[33 * 640 + 378]);
        } else {
            // The place where the panel would go is empty in this pass. Above it the clearing ends
            // at column 234 in row 112: 234 is 0 and 235 still has the source's pixel.
            EXPECT_EQ(pixel(*copy, 24, 113), 0);
            EXPECT_EQ(pixel(*copy, 215, 75), 0);
            EXPECT_EQ(pixel(*copy, 234, 112), 0);
            EXPECT_EQ(pixel(*copy, 235, 112), pixel(source.image, 235, 112));
        }
        copy->free_data();
        host.free_surface(copy);
    }
    qtwod::set_current_host(nullptr);
}

}  // namespace
