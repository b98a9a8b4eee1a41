// The editor's save prompt drawn in Dear ImGui's own context: the name typed
// into its field and its Save button make the campaign copy and run the save
// that asked for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "headless_imgui.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/tests/save_fixture.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "sdlfe/editor/editor_ui.h"

namespace sdlfe {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessImgui;

// Each test gets its own Dear ImGui context through `ui`, on top of the save fixture's mod
// folders. Input is only queued by the helpers; it takes effect in the frame drawn after it.
class SavePrompt : public korv3::testing::SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        // The prompt's suggested name, "The Tour, my edit", is built on this title and not on the
        // folder name.
        tree().mod_txt("tour", {"name=The Tour", "kind=campaign"});
    }
    void frame() { ui.frame(draw_editor_windows); }
    void click(float x, float y) {
        HeadlessImgui::move_to(x, y);
        frame();
        HeadlessImgui::button(true);
        frame();
        HeadlessImgui::button(false);
        frame();
    }
    void press(ImGuiKey k) {
        HeadlessImgui::key(k, true);
        frame();
        HeadlessImgui::key(k, false);
        frame();
    }
    // The prompt's name field (its second row) and its button line (the last).
    void click_name_field() {
        ImGuiWindow* w = HeadlessImgui::window("Save as a new campaign");
        // An ASSERT here leaves only this helper; the test that called it carries on.
        ASSERT_NE(w, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        // Skips one text row to reach the field: with a font size of 13 and a spacing of 4, the
        // click lands 13 + 4 + 4 = 21 below the content's start.
        click(w->DC.CursorStartPos.x + 20.0f,
              w->DC.CursorStartPos.y + ImGui::GetFontSize() + style.ItemSpacing.y + 4.0f);
    }
    void click_save() {
        ImGuiWindow* w = HeadlessImgui::window("Save as a new campaign");
        ASSERT_NE(w, nullptr);
        // Save is the first button on its line, so no widths need adding.
        click(w->DC.CursorStartPos.x + 4.0f, w->DC.CursorPosPrevLine.y + 4.0f);
    }

    HeadlessImgui ui;
};

TEST_F(SavePrompt, TypedNameAndSaveMakeTheCopyAndRunTheSave) {
    korv3::editor_save_begin(wf(), "tour");
    int saves = 0;
    // False means the save has to wait for the prompt. The callback holds `saves` by reference and
    // runs later, from `editor_run_deferred`.
    EXPECT_FALSE(korv3::editor_save_ready([&] { ++saves; }));
    frame();
    frame();
    ImGuiWindow* w = HeadlessImgui::window("Save as a new campaign");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->Flags & ImGuiWindowFlags_Modal, 0);

    click_name_field();
    // The click put the caret somewhere inside the suggested name; End moves it behind the text so
    // that " X" is appended.
    press(ImGuiKey_End);
    HeadlessImgui::type(" X");
    frame();
    EXPECT_EQ(korv3::editor_save_prompt_name(), "The Tour, my edit X");
    click_save();
    EXPECT_EQ(saves, 0);  // queued while drawing
    korv3::editor_run_deferred();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(fs::is_regular_file(mods() / "The Tour, my edit X" / "kv3-editor.txt"));
    EXPECT_EQ(korv3::current_campaign(), "The Tour, my edit X");
    EXPECT_FALSE(korv3::editor_window_is_open(&korv3::editor_save_prompt()));
}

TEST_F(SavePrompt, AFailedSaveKeepsThePromptWithItsReason) {
    korv3::editor_save_begin(wf(), "tour");
    // Takes the first suggestion before the prompt is asked for, so the prompt has to offer "The
    // Tour, my edit 2".
    fs::create_directories(mods() / "The Tour, my edit");
    EXPECT_FALSE(korv3::editor_save_ready({}));
    EXPECT_EQ(korv3::editor_save_prompt_name(), "The Tour, my edit 2");
    // Puts the taken name back to make the save fail.
    korv3::editor_save_prompt_name() = "The Tour, my edit";
    frame();
    frame();
    click_save();
    korv3::editor_run_deferred();
    // Active tells whether the window was drawn in the latest frame, so one is needed after the
    // failed save.
    frame();
    ImGuiWindow* w = HeadlessImgui::window("Save as a new campaign");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Active);
    EXPECT_EQ(korv3::editor_save_prompt().fields.front().label,
              "Not saved: there is a mod folder The Tour, my edit already; choose another name");
    // The taken name has been replaced by a free suggestion.
    EXPECT_EQ(korv3::editor_save_prompt_name(), "The Tour, my edit 2");
}

}  // namespace
}  // namespace sdlfe
