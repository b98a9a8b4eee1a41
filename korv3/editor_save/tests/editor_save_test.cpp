/*
 * Tests the marker check, the folder-name rule, the making of campaign copies and the save prompt
 * against real folders and files under a write folder. editor_save_begin names the campaign being
 * edited; editor_save_ready then lets the save go on at once, asks the answer hook, or opens the
 * prompt and keeps the continuation for later. The tests read the outcome from the save state, the
 * save name, the message line and the disk. A copy that was refused or failed must leave the mods
 * folder as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "korv3/editor_save/editor_marker.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "save_fixture.h"

namespace korv3 {
namespace {

namespace fs = std::filesystem;
using kv3test::read_file;
using kv3test::write_file;

// The mods differ where the copy's output depends on them: tour has a for= line and plain has
// none, and tour has two ticked mods for its copy to take over.
class EditorSave : public testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        tree()
            .mod_txt("tour", {"name=The Tour", "kind=campaign", "for=kv3 1.3"})
            .mod_txt("extra", {"name=Extra"})
            .mod_txt("plain", {"name=Plain", "kind=campaign"});
        const auto tour = find_campaign(list_campaigns(wf()), "tour");
        // The lookup gives nothing when the campaign is not listed, so this must hold before the
        // dereference below. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_TRUE(tour);
        ASSERT_TRUE(write_campaign_mods(wf(), *tour, {"extra", "tour"}));
    }
};

// The marker must be a regular file after links are followed, but the mod folder itself must not
// be a link. So linkmarker, a real folder whose marker is a link to a file, counts as the editor's
// own, while linked, a link to a folder holding a proper marker, does not. A folder named like the
// marker (dirmarker) does not count either.
TEST_F(EditorSave, MadeByEditorTable) {
    write_file(mods() / "own" / "kv3-editor.txt", "x");
    write_file(mods() / "other" / "mod.txt", "name=x\n");
    fs::create_directories(mods() / "dirmarker" / "kv3-editor.txt");
    write_file(dir_ / "elsewhere" / "kv3-editor.txt", "x");
    fs::create_directory_symlink(dir_ / "elsewhere", mods() / "linked");
    write_file(dir_ / "marker.txt", "x");
    fs::create_directories(mods() / "linkmarker");
    fs::create_symlink(dir_ / "marker.txt", mods() / "linkmarker" / "kv3-editor.txt");
    struct Case {
        std::string write;
        std::string folder;
        bool own;
    } const cases[] = {
        {"", "own", false},         {wf(), "", false},          {wf(), "own", true},
        {wf(), "other", false},     {wf(), "dirmarker", false}, {wf(), "linked", false},
        {wf(), "linkmarker", true}, {wf(), "missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(made_by_editor(c.write, c.folder), c.own) << c.write << " " << c.folder;
}

TEST_F(EditorSave, MarkerTextsAreExact) {
    EXPECT_EQ(edits_mod_marker_text(),
              "Made by the game editor's Save Changes: it saves over its own files here (docs/editor.md).\n");
    EXPECT_EQ(campaign_copy_marker_text("The Tour", "tour"),
              "Made by the game editor's Save: a copy of the campaign \"The Tour\" (tour). The editor saves "
              "over its "
              "own files here (docs/editor.md).\n");
}

// Forbidden characters go first, then spaces at the front and dots and spaces at the end; a
// leading dot stays. "My camp. " loses its space and then its dot, which gives "My camp". The
// device-name check has to see the trimmed text: "lpt9." becomes "lpt9" and is refused with an
// empty result. Only a whole device name is refused, so "console" passes.
TEST_F(EditorSave, CopyFolderNameTable) {
    struct Case {
        const char* name;
        const char* folder;
    } const cases[] = {
        {"My camp. ", "My camp"},
        {"   lead", "lead"},
        {" . x", ". x"},
        {".hidden", ".hidden"},
        {"????", ""},
        {"....", ""},
        {"a/b\\c:d*e?f\"g<h>i|j~k", "abcdefghijk"},
        {"tab\there", "tabhere"},
        {"Caf\xc3\xa9", "Caf\xc3\xa9"},
        {"con", ""},
        {"NUL", ""},
        {"com1", ""},
        {"lpt9.", ""},
        {"console", "console"},
    };
    for (const Case& c : cases) EXPECT_EQ(copy_folder_name(c.name), c.folder) << c.name;
}

TEST_F(EditorSave, CopyRefusalsInOrderLeaveNothingBehind) {
    write_file(mods() / "Taken" / "x.txt", "");
    write_file(mods() / "Afile", "");
    // A folder under campaigns alone, with no mod behind it, does not make "gone" a campaign.
    fs::create_directories(write() / "campaigns" / "gone");
    struct Case {
        std::string write;
        std::string key;
        std::string name;
        std::string reason;
    } const cases[] = {
        {"", "nokey", "", "there is no settings folder"},
        {wf(), "nokey", "??", "it needs a name"},
        {wf(), "tour", "con", "it needs a name"},
        {wf(), "nokey", "Fine", "the campaign being edited is not among the campaigns"},
        {wf(), "gone", "Fine", "the campaign being edited is not among the campaigns"},
        {wf(), "tour", "Taken", "there is a mod folder Taken already; choose another name"},
        {wf(), "tour", "Afile.", "there is a mod folder Afile already; choose another name"},
        {wf(), "tour", "kv3", "there is a campaign kv3 already; choose another name"},
    };
    const std::vector<std::string> before = list_of(mods());
    for (const Case& c : cases) {
        // The preset text shows that a refusal leaves the caller's folder string untouched.
        std::string folder = "unset", reason;
        EXPECT_FALSE(make_campaign_copy(c.write, c.key, c.name, &folder, &reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(folder, "unset");
    }
    EXPECT_EQ(list_of(mods()), before);
}

// The trimmed name is used only for the folder: name= in mod.txt keeps "My Tour. " with its dot
// and space. The for= value and the ticks come from the campaign copied, here "kv3 1.3" and the
// two mods ticked in SetUp.
TEST_F(EditorSave, CopyWritesItsTwoFilesAndTheTicks) {
    std::string folder;
    ASSERT_TRUE(make_campaign_copy(wf(), "tour", "My Tour. ", &folder, nullptr));
    EXPECT_EQ(folder, "My Tour");
    EXPECT_EQ(read_file(mods() / "My Tour" / "kv3-editor.txt"),
              campaign_copy_marker_text("The Tour", "tour"));
    EXPECT_EQ(read_file(mods() / "My Tour" / "mod.txt"),
              "name=My Tour. \nkind=campaign\nbase=tour\nfor=kv3 1.3\n");
    EXPECT_EQ(list_of(mods() / "My Tour"), (std::vector<std::string>{"kv3-editor.txt", "mod.txt"}));
    EXPECT_EQ(read_campaign_mods(wf(), "My Tour"), (std::vector<std::string>{"extra", "tour"}));
    EXPECT_TRUE(made_by_editor(wf(), "My Tour"));

    // A campaign whose mod says no for= gives the copy "kv3 1.2"; a line
    // break in the name cannot start a key line of its own.
    ASSERT_TRUE(make_campaign_copy(wf(), "plain", "Two\nkind=x", &folder, nullptr));
    EXPECT_EQ(read_file(mods() / folder / "mod.txt"),
              "name=Twokind=x\nkind=campaign\nbase=plain\nfor=kv3 1.2\n");
}

// The fault hits only the write of mod.txt, so the copy fails after its work under mods has begun.
// If the folder stayed behind, the name Broken would count as taken at the next try.
TEST_F(EditorSave, AFailedWriteRemovesWhatItMade) {
    platform::set_file_fault([](platform::FileOp op, const fs::path& p) {
        return op == platform::FileOp::write && p.filename() == "mod.txt";
    });
    std::string reason;
    EXPECT_FALSE(make_campaign_copy(wf(), "tour", "Broken", nullptr, &reason));
    EXPECT_EQ(reason, "the mods folder cannot be written");
    EXPECT_FALSE(fs::exists(mods() / "Broken"));
}

// The offered name is the campaign's title, or its key when the campaign is unknown, followed by
// ", my edit". Numbers from 2 to 999 are tried while names are taken, and a plain file takes a
// name as a folder does.
TEST_F(EditorSave, DefaultCopyNameCountsUpThenFallsBackToTheBase) {
    EXPECT_EQ(default_copy_name(wf(), "tour"), "The Tour, my edit");
    EXPECT_EQ(default_copy_name(wf(), "unknown"), "unknown, my edit");
    fs::create_directories(mods() / "The Tour, my edit");
    write_file(mods() / "The Tour, my edit 2", "");
    EXPECT_EQ(default_copy_name(wf(), "tour"), "The Tour, my edit 3");
    // With the bare name and 2 already in use, this fills the rest up to 999. The search then
    // gives back the bare name although it is taken, and the refusal is left to
    // make_campaign_copy.
    for (int n = 3; n <= 999; ++n)
        fs::create_directories(mods() / ("The Tour, my edit " + std::to_string(n)));
    EXPECT_EQ(default_copy_name(wf(), "tour"), "The Tour, my edit");
    std::string reason;
    EXPECT_FALSE(make_campaign_copy(wf(), "tour", default_copy_name(wf(), "tour"), nullptr, &reason));
    EXPECT_EQ(reason, "there is a mod folder The Tour, my edit already; choose another name");
}

// A true result tells the caller to go on by itself, so the continuation must not run too, or the
// save would happen twice.
TEST_F(EditorSave, WithoutACampaignSavesNeedNoPrompt) {
    bool ran = false;
    EXPECT_TRUE(editor_save_ready([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(editor_windows().empty());
}

// copy_made stays false because the copy existed before this state began; copy_folder and the save
// name are set all the same.
TEST_F(EditorSave, ACampaignTheEditorMadeIsSavedIntoAtOnce) {
    ASSERT_TRUE(make_campaign_copy(wf(), "tour", "Mine", nullptr, nullptr));
    editor_save_begin(wf(), "Mine");
    EXPECT_EQ(editor_save_state().copy_folder, "Mine");
    EXPECT_EQ(editor_save_name(), "Mine");
    EXPECT_TRUE(editor_save_ready({}));
    EXPECT_FALSE(editor_save_state().copy_made);
    // The end of the state leaves the save name as it was.
    editor_save_end();
    EXPECT_TRUE(editor_save_state().campaign_key.empty());
    EXPECT_EQ(editor_save_name(), "Mine");
    // A campaign of a mod the editor did not make needs the copy.
    editor_save_begin(wf(), "tour");
    EXPECT_EQ(editor_save_name(), "");
}

// The hook takes the place of the prompt: it gets the default name by reference, may change it,
// and accepts by returning true. The answer is known within the call, so editor_save_ready returns
// true and leaves the continuation alone.
TEST_F(EditorSave, AnswerHookSavesUnderTheOfferedNameWithoutRunningTheContinuation) {
    editor_save_begin(wf(), "tour");
    std::string offered;
    editor_save_answer() = [&](std::string& name) {
        offered = name;
        return true;
    };
    bool ran = false;
    EXPECT_TRUE(editor_save_ready([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(offered, "The Tour, my edit");
    EXPECT_TRUE(editor_windows().empty());
    EXPECT_EQ(editor_save_state().copy_folder, "The Tour, my edit");
    EXPECT_TRUE(editor_save_state().copy_made);
    EXPECT_EQ(editor_save_name(), "The Tour, my edit");
    // Making the copy also moves the played campaign and the MODS screen's state over to it, so
    // later ticks go to the copy and not to tour.
    EXPECT_EQ(current_campaign(), "The Tour, my edit");
    EXPECT_EQ(mods_edit_state().campaign, "The Tour, my edit");
    EXPECT_EQ(editor_message_line(),
              "Saving as the new campaign The Tour, my edit (mods\\The Tour, my edit)");
    // Every later save goes in without a question.
    EXPECT_TRUE(editor_save_ready({}));
}

TEST_F(EditorSave, AnswerHookThatSaysNoSavesNothing) {
    editor_save_begin(wf(), "tour");
    editor_save_answer() = [](std::string&) { return false; };
    EXPECT_FALSE(editor_save_ready({}));
    EXPECT_EQ(editor_message_line(), "Nothing was saved.");
    EXPECT_FALSE(fs::exists(mods() / "The Tour, my edit"));
}

// Here the answer comes later, so editor_save_ready returns false and the continuation runs from
// the Save button. The counter shows that it runs once for the save that succeeds and not for a
// refused name or for Cancel.
TEST_F(EditorSave, PromptSaveRunsTheContinuationAndCancelSavesNothing) {
    editor_save_begin(wf(), "tour");
    int ran = 0;
    EXPECT_FALSE(editor_save_ready([&] { ++ran; }));
    EditorForm& prompt = editor_save_prompt();
    ASSERT_TRUE(editor_window_is_open(&prompt));
    EXPECT_EQ(prompt.title, "Save as a new campaign");
    EXPECT_TRUE(prompt.modal);
    ASSERT_EQ(prompt.fields.size(), 2u);
    EXPECT_EQ(
        prompt.fields[0].label,
        "The first save makes a copy of this campaign under a name of yours; the campaign itself is never "
        "changed.");
    EXPECT_EQ(prompt.fields[1].label, "Name");
    EXPECT_EQ(editor_save_prompt_name(), "The Tour, my edit");

    // A taken name: the prompt stays with the reason and a fresh default.
    fs::create_directories(mods() / "Busy");
    editor_save_prompt_name() = "Busy";
    // press reports that the button was found and handled, not that a save was made: it is true
    // here although the name is refused.
    EXPECT_TRUE(prompt.press("Save"));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(editor_window_is_open(&prompt));
    EXPECT_EQ(prompt.fields[0].label, "Not saved: there is a mod folder Busy already; choose another name");
    EXPECT_EQ(editor_message_line(), prompt.fields[0].label);
    EXPECT_EQ(editor_save_prompt_name(), "The Tour, my edit");

    editor_save_prompt_name() = "Fresh";
    EXPECT_TRUE(prompt.press("Save"));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(editor_window_is_open(&prompt));
    EXPECT_EQ(editor_save_name(), "Fresh");

    // A new state for a campaign the editor did not make asks again, although Fresh was the save
    // name a moment ago.
    editor_save_begin(wf(), "plain");
    EXPECT_FALSE(editor_save_ready([&] { ++ran; }));
    EXPECT_TRUE(editor_save_prompt().press("Cancel"));
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(editor_window_is_open(&editor_save_prompt()));
    EXPECT_EQ(editor_message_line(), "Nothing was saved.");
}

// A failed tick write is no refusal: the copy is already in place, so save_as_new_campaign still
// returns true and the message line carries the warning.
TEST_F(EditorSave, AFailedTickWriteIsSaidOnTheMessageLine) {
    // A file where the copy's campaign folder belongs: its mods.txt cannot go in.
    write_file(write() / "campaigns" / "Ticks", "in the way");
    editor_save_begin(wf(), "tour");
    ASSERT_TRUE(save_as_new_campaign("Ticks"));
    EXPECT_EQ(editor_message_line(),
              "Saving as the new campaign Ticks (mods\\Ticks); its mods.txt could not be written, so the "
              "copy has no "
              "mods ticked");
}

}  // namespace
}  // namespace korv3
