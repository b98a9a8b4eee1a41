// The MODS screen headless over a scratch write folder of invented mods, on a
// recording 2D host, without its dialog (the controls unbound), with fake
// restart hooks: ticks are saved at once and logged, PLAY asks the hooks or
// says why not, the missions view, mission-list mode, the details block and
// the removal questions.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/entry_edits.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/qtwod/window.h"
#include "korv3/app/game_states.h"
#include "korv3/app/mods_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/datafix/added_elements.h"
#include "korv3/mods/campaigns.h"
#include "korv3/mods/mods_settings.h"
#include "testing/mod_tree.h"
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

struct ModsScreenTest : ::testing::Test {
    kv3test::TempDir dir;
    kv3test::ModTree tree{dir / "w"};
    fs::path root = dir / "w";
    FakeClock clock;
    qtwod_test::TextHost host;
    QuietEngine engine{record_with(clock)};
    std::vector<std::string> asked;
    std::int32_t answer = 1;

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
        engine.message_box_override = [this](std::int32_t, std::int32_t, std::int32_t) {
            asked.push_back(engine.last_override_text);
            return static_cast<std::uint32_t>(answer);
        };
        tree.mod_txt("a", {"name=a"}).mod_txt("b", {"name=b", "version=2"});
    }
    void TearDown() override {
        korv3::mods_write_folder().clear();
        korv3::start_entry() = korv3::StartEntry{};
        korv3::mods_restart_into_entry() = nullptr;
        korv3::mods_restart_into_mission() = nullptr;
        korv3::mods_play_mission_start() = nullptr;
        qtwod::set_current_host(nullptr);
    }
    static std::string line(qtwod::FontText& text) { return text.laid(); }
    static std::string message(ModsScreen& s) { return line(s.message_line1) + "|" + line(s.message_line2); }
    // The two message lines read as one sentence.
    static std::string said(ModsScreen& s) {
        const std::string second = line(s.message_line2);
        return line(s.message_line1) + (second.empty() ? "" : " " + second);
    }
    static void choose_mod(ModsScreen& s, const std::string& folder) {
        for (std::size_t i = 0; i < s.mods_list.mod_rows.size(); ++i)
            if (s.mods_list.mod_rows[i].info.folder == folder)
                s.mods_list.select(static_cast<std::int32_t>(i));
        s.on_command(ModsList::kList, 0, 0);
    }
    static void choose_campaign(ModsScreen& s, const std::string& key) {
        for (std::size_t i = 0; i < s.campaign_rows.size(); ++i)
            if (s.campaign_rows[i].key == key) s.campaign_list.select(static_cast<std::int32_t>(i));
        s.on_command(ModsScreen::kCampaignList, 0, 0);
    }
    std::string mods_txt(const std::string& key) const {
        return kv3test::read_file(root / "campaigns" / key / "mods.txt");
    }
};

TEST_F(ModsScreenTest, TicksAndTheirOrderAreSavedAtOnceAndLogged) {
    ModsScreen screen(&engine, 0);
    ASSERT_EQ(screen.mods_list.count(), 2);
    const struct {
        const char* mod;
        std::int32_t action;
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
        testing::internal::CaptureStdout();
        screen.on_command(s.action, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.log) << s.mod << " " << s.action;
        EXPECT_EQ(mods_txt("kv3").find("mod=") == std::string::npos ? "" : mods_txt("kv3"), s.file);
        ASSERT_NE(screen.mods_list.selected_row(), nullptr);
        EXPECT_EQ(screen.mods_list.selected_row()->info.folder, s.mod);
    }
}

TEST_F(ModsScreenTest, ATickedModGoneFromTheFolderIsListedAndItsBoxTurnsItOff) {
    kv3test::write_file(root / "campaigns" / "kv3" / "kv3-campaign.txt", "x\n");
    kv3test::write_file(root / "campaigns" / "kv3" / "mods.txt", "mod=gone\nmod=a\n");
    ModsScreen screen(&engine, 0);
    ASSERT_EQ(screen.mods_list.count(), 3);
    EXPECT_EQ(screen.mods_list.entries[0].text, "[x] gone !");
    choose_mod(screen, "gone");
    EXPECT_EQ(said(screen).rfind("Cannot be used: it is not in the mods folder any more: click its box", 0),
              0u);
    testing::internal::CaptureStdout();
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: mods: ticks for kv3: a\n");
    EXPECT_EQ(mods_txt("kv3"), "mod=a\n");
    EXPECT_EQ(screen.mods_list.count(), 2);
}

TEST_F(ModsScreenTest, PlayAsksTheRestartHookOrSaysWhyNot) {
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
    ModsScreen screen(&engine, 0);
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(restarts.size(), 1u);
    EXPECT_EQ(said(screen).rfind("Korvash 3 cannot be played: these mods are not there any more", 0), 0u);
}

TEST_F(ModsScreenTest, MissionsLeadWithTheTickedChosenModAndShowTheChosenCampaign) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign", "world=C1"})
        .file("tour", "qbd/C1/readerm3.qbd", "m")
        .mod_txt("n", {"name=N", "world=c1"})
        .file("n", "qbd/c1/readerm3.qbd", "m")
        .file("n", "qbd/c1/readerm4.qbd", "m");
    kv3test::write_file(root / "campaigns" / "tour" / "mods.txt", "mod=n\n");
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    choose_mod(screen, "n");
    std::vector<std::string> played;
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
    EXPECT_EQ(screen.plan_removal().refusal, "Close the list first.");
    screen.campaign_list.select(1);
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(played, Names{"tour c1 4"});
    screen.on_command(ModsScreen::kBack, 0, 0);
    EXPECT_FALSE(screen.showing_missions);
    EXPECT_EQ(screen.campaign_list.count(), 2);
}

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

TEST_F(ModsScreenTest, ACampaignGoneMeanwhileKeepsTheTickAndSaysItWasNotSaved) {
    tree.mod_txt("tour", {"name=Tour", "kind=campaign"});
    ModsScreen screen(&engine, 0);
    choose_campaign(screen, "tour");
    fs::remove_all(root / "mods" / "tour");
    choose_mod(screen, "a");
    screen.on_command(ModsList::kToggle, 0, 0);
    EXPECT_EQ(screen.mods_list.tick_list, Names{"a"});
    EXPECT_EQ(said(screen).rfind("The mods could not be saved (the settings folder cannot be written).", 0),
              0u);
    EXPECT_FALSE(fs::exists(root / "campaigns" / "tour" / "mods.txt"));
}

TEST_F(ModsScreenTest, AnUntickedChosenModAsksForItsBoxBeforeTheMissions) {
    ModsScreen screen(&engine, 0);
    choose_mod(screen, "a");
    screen.on_command(ModsScreen::kMissions, 0, 0);
    EXPECT_FALSE(screen.showing_missions);
    EXPECT_EQ(said(screen), "Click the box of a to turn it on for Korvash 3 first.");
}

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
        screen.tell("");
        screen.on_command(command, 0, 0);
        EXPECT_EQ(said(screen), "These are one campaign's missions: PLAY plays one, BACK leaves.");
    }
    screen.on_command(ModsScreen::kPlay, 0, 0);
    EXPECT_EQ(started, Names{"tour C1 3"});
}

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

TEST_F(ModsScreenTest, TellWrapsIntoTwoLinesAndCutsTheRest) {
    ModsScreen screen(&engine, 0);
    std::string longer;
    for (int i = 0; i < 30; ++i) longer += "word" + std::to_string(i) + " ";
    screen.tell(longer);
    const std::string second = line(screen.message_line2);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(second.substr(second.size() - 3), "...");
    EXPECT_LE(second.size(), 58u);
    EXPECT_LE(line(screen.message_line1).size(), 58u);
    screen.tell("Short.");
    EXPECT_EQ(message(screen), "Short.|");
}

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
    screen.update_screen(0.0);
    answer = 1;
    testing::internal::CaptureStdout();
    screen.on_command(ModsScreen::kRemoval, 0, 0);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("kv3: mods: reset campaigns/kv3: done\n"), std::string::npos) << log;
    EXPECT_EQ(message(screen), "Reset.|");
    EXPECT_TRUE(korv3::read_campaign_mods(root.string(), "kv3").empty());
    EXPECT_EQ(screen.mods_list.entries[0].text.rfind("[ ]", 0), 0u);
}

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
    EXPECT_EQ(korv3::mods_overlap_partner(screen.mods_list), "Cee");
    EXPECT_EQ(screen.mods_list.up_button.flags & qtwod::kHidden, 0u);
    choose_mod(screen, "a");
    EXPECT_NE(screen.mods_list.up_button.flags & qtwod::kHidden, 0u);
}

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
    static qrdr::Node* node = nullptr;
    return node;
}
qrdr::Node* serve_fixed_dialog(const char* name) {
    if (fixed_dialog() == nullptr || name == nullptr || std::string(name) != "dialog.qrd") return nullptr;
    qrdr::Node* copy = qrdr::new_nodes(qrdr::kList, 1);
    *copy = qrdr::copy_node(*fixed_dialog());
    return copy;
}

TEST_F(ModsScreenTest, TheReadersFixGivesTheScreenItsLayoutAndTheMainMenusBackground) {
    using namespace kv3test::qrd;
    fixed_dialog() = kv3test::parse_qrd(
        encode(list({text("PILOTDIALOG"), list({text("IMAGE_PATH"), list({text("x")})})})));
    ASSERT_NE(fixed_dialog(), nullptr);
    ASSERT_TRUE(korv3::insert_new_elements("qbd/reader.qbd", "dialog.qrd", fixed_dialog()));
    qrdr::set_entry_missing_hook(&serve_fixed_dialog);
    host.fonts["main_darkgreen"] = 14;
    host.add_picture("pilot_background", 640, 480);
    qimg::Image* menu_background = host.add_picture("menu_background", 800, 600);
    for (const bool with_menu : {false, true}) {
        SCOPED_TRACE(with_menu);
        std::unique_ptr<korv3::MainMenu> menu;
        if (with_menu) {
            menu = std::make_unique<korv3::MainMenu>(&engine, 0x01000000);
            menu->scroll.use_picture(menu_background);
            menu->scroll.offset_x = 17;
        }
        testing::internal::CaptureStdout();
        {
            ModsScreen screen(&engine, 0);
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(screen.bound);
            EXPECT_NE(out.find("kv3: mods: the left box shows CAMPAIGNS\n"), std::string::npos) << out;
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
    qrdr::set_entry_missing_hook(nullptr);
    qrdr::free_node(fixed_dialog());
    fixed_dialog() = nullptr;
}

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
    screen.tick_clicked = true;
    pointer.x_ = 400;
    EXPECT_FALSE(screen.tick_box_hit());
    screen.cursor = nullptr;
}

}  // namespace

namespace {

// A 16-bit picture with its mask, every pixel and mask byte naming its place.
struct Picture {
    qimg::Image image;
    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> mask;
    Picture(int w, int h) : pixels(static_cast<std::size_t>(w * h)), mask(static_cast<std::size_t>(w * h)) {
        image.width = static_cast<std::int16_t>(w);
        image.height = static_cast<std::int16_t>(h);
        image.flags = qimg::kImage16Bit | qimg::kImageAlpha;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<std::uint16_t>(i % 65521 + 1);
            mask[i] = static_cast<std::uint8_t>(i % 251 + 1);
        }
        image.pixels = reinterpret_cast<std::uint8_t*>(pixels.data());
        image.alpha = mask.data();
    }
};

std::uint16_t pixel(const qimg::Image& p, int x, int y) {
    std::uint16_t v = 0;
    std::memcpy(&v, p.pixels + (static_cast<std::size_t>(y) * p.width + x) * 2, 2);
    return v;
}

TEST(ModsLinesPicture, OnlyALargeEnoughPictureWithItsMaskIsCopied) {
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    const struct {
        int w, h;
        bool made;
    } cases[] = {{618, 400, false}, {640, 322, false}, {619, 323, true}, {640, 480, true}};
    for (const auto& c : cases) {
        Picture source(c.w, c.h);
        qimg::Image* copy = korv3::mods_lines_picture(&source.image, true);
        EXPECT_EQ(copy != nullptr, c.made) << c.w << "x" << c.h;
        if (copy == nullptr) continue;
        EXPECT_EQ(copy->flags, (source.image.flags & 0x1f) + 0x60);
        copy->free_data();
        host.free_surface(copy);
    }
    Picture unmasked(640, 480);
    unmasked.image.alpha = nullptr;
    EXPECT_EQ(korv3::mods_lines_picture(&unmasked.image, true), nullptr);
    qtwod::set_current_host(nullptr);
}

TEST(ModsLinesPicture, ThePanelMovesAndTheLeftColumnsBelowTheTopAreCleared) {
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    Picture source(640, 480);
    for (const bool moved : {true, false}) {
        qimg::Image* copy = korv3::mods_lines_picture(&source.image, moved);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(pixel(*copy, 10, 112), pixel(source.image, 10, 112));
        EXPECT_EQ(pixel(*copy, 300, 200), pixel(source.image, 300, 200));
        EXPECT_EQ(pixel(*copy, 264, 400), 0);
        EXPECT_EQ(copy->alpha[400 * 640 + 264], 0);
        if (moved) {
            EXPECT_EQ(pixel(*copy, 24, 113), pixel(source.image, 378, 33));
            EXPECT_EQ(pixel(*copy, 264, 322), pixel(source.image, 618, 242));
            EXPECT_EQ(copy->alpha[113 * 640 + 24], source.image.alpha[33 * 640 + 378]);
        } else {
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
