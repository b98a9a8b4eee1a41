/*
 * Checks how a mission's salvage chance is kept as a mission_salvage line in mod.txt, first as
 * plain text in and text out, then through the settings window. The window cases write a mod
 * folder, open the window, set the chance text and press OK, then compare the file, its .bak and
 * the message. The mission comes from the program-wide mission state, which the fixture saves and
 * puts back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/editor_windows/mission_settings.h"
#include "korv3/mission/mission.h"
#include "testing/testing.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

// Every case sets the chance for world "w1", mission 3. A chance of 0 or more puts the mission's
// line in, and -1 takes it out. World names and the key match without case, so " MISSION_SALVAGE =
// W1 3 10" is the mission's line too, and it is written back in the plain form.
TEST(MissionSalvageLine, SetsTakesOutAndKeepsTheRest) {
    struct Case {
        const char* text;
        std::int32_t chance;
        const char* want;
    };
    const Case cases[] = {
        // A new line after the last other mission's line, not at the end.
        {"name=x\nmission_salvage=w1 2 5\nkind=campaign\n", 40,
         "name=x\nmission_salvage=w1 2 5\nmission_salvage=w1 3 40\nkind=campaign\n"},
        // CR LF kept when the first line ends with it.
        {"name=x\r\nkind=campaign\r\n", 7, "name=x\r\nkind=campaign\r\nmission_salvage=w1 3 7\r\n"},
        // A bare LF on the first line gives LF whatever the others use.
        {"name=x\nkind=campaign\r\n", 7, "name=x\nkind=campaign\r\nmission_salvage=w1 3 7\n"},
        // The last line gets its line end before the new one.
        {"name=x", 0, "name=x\nmission_salvage=w1 3 0\n"},
        // Of two lines of the mission the first is replaced, the second dropped.
        {" MISSION_SALVAGE = W1 3 10\nname=x\nmission_salvage=w1 3 20\n", 50,
         "mission_salvage=w1 3 50\nname=x\n"},
        {"mission_salvage=w1 3 10\nname=x\nmission_salvage=w1 3 20\n", -1, "name=x\n"},
        // A line of the mission without a chance is the mission's line.
        {"mission_salvage=w1 3\n", 9, "mission_salvage=w1 3 9\n"},
        {"", 12, "mission_salvage=w1 3 12\n"},
        {"", -1, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(set_mission_salvage_line(c.text, "w1", 3, c.chance), c.want) << c.text << " / " << c.chance;
        // The counter gives each text its own seed name. The seed holds the text alone, not the
        // chance.
        kv3test::save_seed("fuzz_mission_salvage_line", "mod-" + std::to_string(n++), c.text);
    }
}

TEST(MissionSalvageLine, ReadsTheMissionsChance) {
    // The first line belongs to mission 2 and is passed over. The second matches although its
    // world is in capitals.
    EXPECT_EQ(mod_mission_salvage("mission_salvage=w1 2 5\nmission_salvage=W1 3 70\n", "w1", 3), 70);
    // A line without a chance reads as -1, the same as having no line.
    EXPECT_EQ(mod_mission_salvage("mission_salvage=w1 3\n", "w1", 3), -1);
    // The mod-wide salvage_chance is a different key and does not stand in for the mission's own
    // chance.
    EXPECT_EQ(mod_mission_salvage("salvage_chance=50\n", "w1", 3), -1);
    // The carriage return counts as a blank, which matters when a CR LF file is split at the LF.
    EXPECT_EQ(trim_blanks(" \t 5\r"), "5");
    EXPECT_EQ(trim_blanks(" \r\t"), "");
}

// Puts mission 3 of world 0 in a folder that the editor made. OK can then write into it directly,
// without a copy being made first.
class MissionSettings : public testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        saved_ = mission_state().world;
        saved_mission_ = mission_state().sound_set_mission;
        mission_state().world = 0;
        mission_state().sound_set_mission = 3;
        mods_edit_state().active = true;
        mods_edit_state().campaign = "tour-edit";
        // This file marks the folder as made by the editor. Without it, OK refuses to write.
        write_file(mods() / "tour-edit" / "kv3-editor.txt", "made\n");
        // The world's name is looked up rather than spelled out, so the expected texts follow the
        // table.
        world_ = world_name(0);
    }
    void TearDown() override {
        mission_state().world = saved_;
        mission_state().sound_set_mission = saved_mission_;
        SaveFixture::TearDown();
    }
    fs::path mod_txt() const { return mods() / "tour-edit" / "mod.txt"; }
    std::int32_t saved_ = -1;
    std::int32_t saved_mission_ = 0;
    std::string world_;
};

TEST_F(MissionSettings, OkWritesTheLineAndKeepsTheOldFile) {
    write_file(mod_txt(), "name=Tour\r\n");
    open_mission_settings();
    MissionSettingsState& s = mission_settings_state();
    ASSERT_TRUE(editor_window_is_open(&s.window));
    EXPECT_EQ(s.window.fields[0].label, "Mission: " + world_ + " 3");
    // Leading zeros are dropped because the text is read as a number and written out anew: "007"
    // becomes 7 in the file and in the message.
    s.chance_text = "007";
    ASSERT_TRUE(s.window.press("OK"));
    EXPECT_EQ(read_file(mod_txt()), "name=Tour\r\nmission_salvage=" + world_ + " 3 7\r\n");
    // The backup holds the file as it was before the line was added.
    EXPECT_EQ(read_file(mods() / "tour-edit" / "mod.txt.bak"), "name=Tour\r\n");
    EXPECT_FALSE(editor_window_is_open(&s.window));
    EXPECT_EQ(editor_message_line(), world_ +
                                         " mission 3: a kill's salvage offered 7 times in 100, written into "
                                         "tour-edit (mod.txt); from the next start");
    // Opened again, the field shows the chance written.
    open_mission_settings();
    EXPECT_EQ(s.chance_text, "7");
}

TEST_F(MissionSettings, BadNumbersAreRefusedInTheLastRow) {
    open_mission_settings();
    MissionSettingsState& s = mission_settings_state();
    // One past the top of the range, a sign in front, and a number with something behind it. "-1"
    // is refused as typed text although -1 means "no chance" inside the code.
    for (const char* bad : {"101", "-1", "5a"}) {
        s.chance_text = bad;
        ASSERT_TRUE(s.window.press("OK"));
        EXPECT_EQ(s.window.fields.back().label, "A whole number from 0 to 100, or empty for none of its own")
            << bad;
        // mod.txt does not exist in this test, so a write by mistake would show as a file
        // appearing.
        EXPECT_FALSE(fs::exists(mod_txt()));
    }
    // Blanks count as empty, which asks for no chance. There is no line to take out, so nothing is
    // written and no backup is made.
    s.chance_text = "  ";
    ASSERT_TRUE(s.window.press("OK"));
    EXPECT_EQ(editor_message_line(), "Mission settings: nothing changed for " + world_ + " mission 3");
    EXPECT_FALSE(fs::exists(mods() / "tour-edit" / "mod.txt.bak"));
}

TEST_F(MissionSettings, AFolderTheEditorDidNotMakeIsNeverWritten) {
    mods_edit_state().campaign = "tour";
    // The folder gets a mod.txt but no kv3-editor.txt, so it looks like someone else's mod. The
    // refusal comes at OK and shows in the window's last row.
    write_file(mods() / "tour" / "mod.txt", "name=Tour\n");
    open_mission_settings();
    MissionSettingsState& s = mission_settings_state();
    s.chance_text = "5";
    ASSERT_TRUE(s.window.press("OK"));
    EXPECT_EQ(s.window.fields.back().label, "mods\\tour was not made by the editor, so it is never written");
    EXPECT_EQ(read_file(mods() / "tour" / "mod.txt"), "name=Tour\n");
}

TEST_F(MissionSettings, OutsideAModsMissionNothingOpens) {
    // The campaign and its folder are still set up, so this flag alone keeps the window shut.
    mods_edit_state().active = false;
    open_mission_settings();
    EXPECT_FALSE(editor_window_is_open(&mission_settings_state().window));
    EXPECT_EQ(editor_message_line(),
              "MISSION SETTINGS writes into a mod: open a mission from MODS, MISSIONS");
}

}  // namespace
}  // namespace korv3
