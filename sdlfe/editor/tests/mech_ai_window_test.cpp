// The Mech AI window drawn in Dear ImGui's own context as the running game
// draws it: EDIT VEHICLES opens it, a click on a page's tab shows that page,
// and its Apply and Save buttons put the typed skin on the vehicle and into
// the campaign copy's aiv.qrd.

#include <gtest/gtest.h>

#include <string>

#include "headless_imgui.h"
#include "korv3/ai_editor/tests/ai_editor_fixture.h"
#include "sdlfe/editor/editor_ui.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_form.h"

namespace sdlfe {
namespace {

using korv3::ai_editor_state;
using testing::HeadlessImgui;

class MechAiWindow : public kv3test::ai_editor::AiEditorFixture {
protected:
    // The window with page p2 is taller than the harness' usual screen.
    MechAiWindow() { ImGui::GetIO().DisplaySize = ImVec2(1280.0f, 1600.0f); }
    void frame() { ui.frame(draw_editor_windows); }
    void click(ImVec2 at) {
        HeadlessImgui::move_to(at.x, at.y);
        frame();
        HeadlessImgui::button(true);
        frame();
        HeadlessImgui::button(false);
        frame();
        korv3::editor_run_deferred();
    }
    // The middle of the tab of that name in the tab bar of that label.
    static ImVec2 tab(const char* name) {
        ImGuiContext& g = *ImGui::GetCurrentContext();
        for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
            ImGuiTabBar* bar = g.TabBars.TryGetMapData(i);
            if (bar == nullptr) continue;
            for (ImGuiTabItem& t : bar->Tabs) {
                if (std::string(ImGui::TabBarGetTabName(bar, &t)) == name)
                    return ImVec2(bar->BarRect.Min.x + t.Offset + t.Width / 2,
                                  (bar->BarRect.Min.y + bar->BarRect.Max.y) / 2);
            }
        }
        ADD_FAILURE() << "no tab " << name;
        return ImVec2();
    }
    // A button of the window's button line (its last line), by position.
    static ImVec2 button(std::size_t index) {
        ImGuiWindow* w = HeadlessImgui::window("Mech AI");
        EXPECT_NE(w, nullptr);
        if (w == nullptr) return ImVec2();
        const ImGuiStyle& style = ImGui::GetStyle();
        float x = w->DC.CursorStartPos.x;
        const korv3::EditorForm& form = ai_editor_state->form;
        for (std::size_t i = 0; i < index; ++i)
            x += ImGui::CalcTextSize(form.buttons[i].label.c_str()).x + style.FramePadding.x * 2 +
                 style.ItemSpacing.x;
        return ImVec2(x + 4.0f, w->DC.CursorPosPrevLine.y + 4.0f);
    }

    HeadlessImgui ui;
};

TEST_F(MechAiWindow, EditVehiclesAPageApplyAndSave) {
    const korv3::EditorMenu& menu = korv3::editor_main_menu();
    for (int i = 0; i < menu.count; ++i)
        if (std::string(menu.rows[i].text) == " EDIT VEHICLES") menu.rows[i].command(0, menu);
    ASSERT_NE(ai_editor_state, nullptr);
    frame();
    frame();
    ASSERT_NE(HeadlessImgui::window("Mech AI"), nullptr);

    click(tab("p2"));
    EXPECT_EQ(ai_editor_state->current_page, 1);
    korv3::FieldState& skin = korv3::editor_field(ai_editor_state->page_fields[1], 1284);
    EXPECT_EQ(skin.text, "0");
    skin.text = "9";  // as typed into the "Skin" box
    frame();

    ASSERT_EQ(ai_editor_state->form.buttons[1].label, "Apply");
    click(button(1));
    EXPECT_EQ(fake_.params[0].skin, 9);
    ASSERT_EQ(ai_editor_state->form.buttons[3].label, "Save");
    click(button(3));
    EXPECT_EQ(ai_editor_state->save_status, "saved into the copy");

    korv3::ai_editor_close();
    qrdr::archives_end();
    qrdr::archives_reset();
    korv3::ai::aiv_file().clear_edits();
    korv3::ai::aiv_file().unload();
    ASSERT_TRUE(qrdr::archive_open(kv3test::ai_editor::copy_path().c_str(), false));
    ASSERT_TRUE(korv3::ai::aiv_file().load());
    korv3::ai::AivRecord player;
    ASSERT_NE(korv3::ai::aiv_record_load(&player, "player"), nullptr);
    EXPECT_EQ(player.skin, 9);
}

}  // namespace
}  // namespace sdlfe
