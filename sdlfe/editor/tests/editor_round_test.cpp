// The editor's whole round with Dear ImGui headless and a recording stand-in
// for the game: Shift+F12's command opens the editor with its menu and its
// command map, HELP opens the help window, forms opened together cascade, a
// button acts one frame later, and the command again closes it all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_imgui.h"
#include "sdlfe/editor/editor_ui.h"
#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/help.h"
#include "upgrades/editor/tests/editor_fakes.h"

namespace sdlfe {
namespace {

using korv3::testing::MeasuringHost;
using korv3::testing::RecordingEditor;
using testing::HeadlessImgui;

TEST(EditorRound, OpenHelpCascadePressAndClose) {
    MeasuringHost host;
    RecordingEditor game;
    qtwod::set_current_host(&host);
    korv3::set_editor_hooks(&game);
    korv3::editor_windows().clear();
    HeadlessImgui ui;
    // One pass of the game's frame: the editor's step, then the drawing.
    auto pass = [&] {
        korv3::editor_frame();
        ui.frame([] {
            if (korv3::editor_state().on != 0) draw_editor_windows();
        });
    };

    korv3::editor_command(korv3::kEditorToggleCommand);
    EXPECT_EQ(korv3::editor_state().on, 1);
    EXPECT_EQ(korv3::editor_menu_layer().active, 1);
    EXPECT_EQ(game.maps, 1);

    // HELP, released over its row.
    game.x = 10;
    game.y = korv3::kMenuTop + korv3::kMenuLineStep * 4 + 2;
    game.states[korv3::kEditorChooseCommand] = 4;
    korv3::EditorForm second, third;
    second.title = "Second";
    third.title = "Third";
    korv3::editor_defer([&] {
        korv3::editor_window_open(&second);
        korv3::editor_window_open(&third);
    });
    pass();
    game.states[korv3::kEditorChooseCommand] = 0;
    ASSERT_EQ(korv3::editor_windows().size(), 3u);
    EXPECT_EQ(korv3::editor_windows()[0], &second);
    EXPECT_EQ(korv3::editor_windows()[2], &korv3::editor_help_form());
    pass();
    const struct {
        const char* title;
        float x, y;
    } want[] = {{"Second", 260, 40}, {"Third", 284, 64}, {"Editor help", 308, 88}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.title);
        ImGuiWindow* win = HeadlessImgui::window(w.title);
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->Pos.x, w.x);
        EXPECT_EQ(win->Pos.y, w.y);
    }

    // Close, pressed in the help window: still open after the drawing, gone
    // after the next editor step.
    ImGuiWindow* help = HeadlessImgui::window("Editor help");
    const ImVec2 close_at(help->Pos.x + 12.0f, help->Pos.y + help->Size.y - 14.0f);
    game.x = 600;  // off the menu
    game.y = 10;
    HeadlessImgui::move_to(close_at.x, close_at.y);
    ui.frame(draw_editor_windows);
    HeadlessImgui::button(true);
    ui.frame(draw_editor_windows);
    HeadlessImgui::button(false);
    ui.frame(draw_editor_windows);
    EXPECT_TRUE(korv3::editor_window_is_open(&korv3::editor_help_form()));
    korv3::editor_frame();
    EXPECT_FALSE(korv3::editor_window_is_open(&korv3::editor_help_form()));

    korv3::editor_command(korv3::kEditorToggleCommand);
    EXPECT_EQ(korv3::editor_state().on, 0);
    EXPECT_EQ(korv3::editor_menu_layer().active, 0);
    EXPECT_EQ(game.maps, 0);
    EXPECT_EQ(game.calls.back(), "follow_player");

    korv3::editor_windows().clear();
    korv3::set_editor_hooks(nullptr);
    qtwod::set_current_host(nullptr);
}

}  // namespace
}  // namespace sdlfe
