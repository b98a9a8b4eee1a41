/*
 * Drives the game editor through recording fakes: a test sends commands or sets the pointer and
 * button states, runs editor_frame, then compares the recorded hook calls and the menu layer's
 * contents. The editor's state, menu layer, hooks and window list are reached through free
 * functions and outlive a single test, so the fixture installs its fakes first and leaves the
 * editor before it removes them. The tests at the end run the bodies of EditorHooks itself, once
 * through a recorder and once on the input module's command map.
 */
#include "upgrades/editor/editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draxel/qin/command_map.h"
#include "editor_fakes.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/help.h"

namespace korv3 {
namespace {

using testing::MeasuringHost;
using testing::RecordingEditor;

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        // The host and the hooks go in before any editor call, because the editor reaches the game
        // through them. The window list is emptied as well, since another test in the same process
        // may have used it.
        qtwod::set_current_host(&host);
        set_editor_hooks(&game);
        editor_windows().clear();
    }
    void TearDown() override {
        // The order matters: leaving the editor makes hook calls such as pop_command_map and
        // follow_player, so the recorder must still be installed, and deferred work runs before
        // the hooks go. The check on `on` passes over tests that have already closed the editor.
        if (editor_state().on != 0) editor_leave(0);
        editor_run_deferred();
        editor_windows().clear();
        set_editor_hooks(nullptr);
        qtwod::set_current_host(nullptr);
    }
    // Points at row r of the menu (a little inside its text) and releases
    // the choose command over it.
    void click_row(int r) {
        game.x = 8;
        game.y = kMenuTop + kMenuLineStep * r + 2;
        // State 4 is the release that chooses a row. It is put back to 0 after the frame, so a
        // later editor_frame in the same test does not choose the row again.
        game.states[kEditorChooseCommand] = 4;
        editor_frame();
        game.states[kEditorChooseCommand] = 0;
    }
    bool has_call(const std::string& call) const {
        return std::find(game.calls.begin(), game.calls.end(), call) != game.calls.end();
    }

    MeasuringHost host;
    RecordingEditor game;
};

TEST_F(Editor, Command154OpensWithTheMenuAndClosesAgain) {
    editor_command(kEditorToggleCommand);
    EditorState& s = editor_state();
    EXPECT_EQ(s.on, 1);
    EXPECT_EQ(game.maps, 1);
    // The order is compared as well as the calls. The map has to be pushed before the two binds,
    // or they would land in the player's own map. 57 is 0x39 and 1081 is 0x439, the keys used
    // again in CommandMapPushBindAndPop.
    EXPECT_EQ(game.calls, (std::vector<std::string>{"push_command_map", "bind 155 57 1", "bind 156 1081 2",
                                                    "free_camera"}));
    EditorMenuLayer& layer = editor_menu_layer();
    EXPECT_EQ(layer.active, 1);
    EXPECT_EQ(s.menu, &editor_main_menu());
    EXPECT_EQ(s.menu_id, 0);
    EXPECT_STREQ(layer.lines[0]->text, "PICK A COMMAND");
    EXPECT_STREQ(layer.lines[7]->text, " EXIT GAME EDIT");
    EXPECT_STREQ(layer.lines[8]->text, "");
    EXPECT_EQ(layer.lines[kStatusLine]->y_, 383);
    // The right edge follows the longest row, 17 characters of 6 pixels. The bottom counts the
    // menu's 8 rows of 12 pixels, so the empty lines after them add nothing.
    EXPECT_EQ(layer.right, kMenuLeft + 6 * 17);  // " MISSION SETTINGS"
    EXPECT_EQ(layer.bottom, kMenuTop + 12 * 8);

    editor_command(99);  // not the toggle
    EXPECT_EQ(s.on, 1);

    game.calls.clear();
    editor_command(kEditorToggleCommand);
    EXPECT_EQ(s.on, 0);
    EXPECT_EQ(game.maps, 0);
    EXPECT_EQ(layer.active, 0);
    EXPECT_EQ(game.calls, (std::vector<std::string>{"pop_command_map", "follow_player"}));
}

TEST_F(Editor, APausedGameIsLetGoWhileEditingAndPausedAgainAfter) {
    game.pause_answer = 1;
    editor_enter();
    EXPECT_TRUE(has_call("pause 0"));
    editor_leave(0);
    // follow_player is the last call, so the pause found below was restored before the camera went
    // back to the player.
    EXPECT_EQ(game.calls.back(), "follow_player");
    EXPECT_TRUE(has_call("pause 1"));
}

TEST_F(Editor, RowsUnderThePointer) {
    editor_enter();
    EditorMenuLayer& layer = editor_menu_layer();
    struct Case {
        int x, y, row;
    };
    // Rows start at y 95 and are 12 apart: 95 + 48 + 3 = 146 is 51 below the top, and 51 / 12
    // gives row 4. The text's width limits the hit as well: " HELP" is 5 characters of 6 pixels,
    // so x = 35 still counts and 36 does not.
    const Case cases[] = {
        {10, 94, -1},  // above row 0's text
        {10, 95, 0},
        {10, 95 + 12 * 4 + 3, 4},
        {5 + 6 * 5, 95 + 12 * 4, 4},  // the right edge of " HELP"
        {5 + 6 * 5 + 1, 95 + 12 * 4, -1},
        {4, 100, -1},           // left of the text
        {10, 95 + 12 * 8, -1},  // below the menu: empty line
        {10, 395, -1},
        {10, 383, -1},  // the status line, empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(layer.row_at(c.x, c.y), c.row);
    }
}

TEST_F(Editor, PointingHighlightsARowButNeverTheTitle) {
    editor_enter();
    EditorMenuLayer& layer = editor_menu_layer();
    game.x = 8;
    game.y = 95 + 12 * 2 + 1;
    editor_frame();
    EXPECT_EQ(layer.pointed_row, 2);
    EXPECT_EQ(layer.lines[2]->top_colour, 0x00FF00u);
    game.y = 96;
    editor_frame();
    EXPECT_EQ(layer.pointed_row, 0);
    // Row 2 must get its normal colour back in the frame in which the pointer leaves it. Row 0 is
    // reported as pointed at, which its tip needs, yet it keeps the normal colour.
    EXPECT_EQ(layer.lines[2]->top_colour, layer.normal_top);
    EXPECT_EQ(layer.lines[0]->top_colour, layer.normal_top);
    EXPECT_STREQ(editor_menu_tip(), "The menu's title. Point at a row and click, or press Space.");
}

TEST_F(Editor, ChoosingHelpOpensTheHelpWindowAndTakesTheClick) {
    editor_enter();
    game.calls.clear();
    click_row(4);
    EXPECT_TRUE(has_call("clear_input"));
    ASSERT_FALSE(editor_windows().empty());
    EXPECT_EQ(editor_windows().back(), &editor_help_form());
    EXPECT_EQ(editor_help_form().title, "Editor help");
    EXPECT_EQ(editor_help_form().fields.size(), 8u);
    // Pressing HELP again rebuilds it; one window, at the end.
    EditorForm other;
    // With `other` opened after it, the help window is no longer last in the list. The second
    // click has to move it to the end and not add a second entry.
    editor_window_open(&other);
    click_row(4);
    EXPECT_EQ(editor_windows(), (std::vector<EditorForm*>{&other, &editor_help_form()}));
    // The list holds bare pointers and `other` ends with this test body, so it is taken out here.
    editor_window_close(&other);
}

TEST_F(Editor, TheTitleRowRunsNothingAndRowsNotPortedSaySo) {
    editor_enter();
    game.calls.clear();
    click_row(0);
    EXPECT_FALSE(has_call("clear_input"));
    EXPECT_TRUE(editor_windows().empty());
    click_row(1);
    EXPECT_TRUE(has_call("not ported EDIT AI NETS"));
    // Held but not released over the row: nothing chosen.
    game.calls.clear();
    game.states[kEditorChooseCommand] = 2;
    editor_frame();
    EXPECT_FALSE(has_call("clear_input"));
}

TEST_F(Editor, ExitGameEditClosesTheEditor) {
    editor_enter();
    click_row(7);
    EXPECT_EQ(editor_state().on, 0);
    EXPECT_EQ(game.maps, 0);
    // The frame that runs EXIT GAME EDIT goes on to the call a closed editor makes, so that call
    // comes after those made by leaving.
    EXPECT_EQ(game.calls.back(), "net_views_frame 0");
}

TEST_F(Editor, AClosedEditorFrameOnlyEndsTheNetViews) {
    int ran = 0;
    // Deferred work waits while the editor is closed and runs in the first frame after
    // editor_enter. It has to run before this body ends, because the lambda refers to the local
    // `ran`.
    editor_defer([&] { ++ran; });
    game.calls.clear();
    EXPECT_EQ(editor_frame(), 0);
    EXPECT_EQ(game.calls, (std::vector<std::string>{"net_views_frame 0"}));
    EXPECT_EQ(ran, 0);
    editor_enter();
    editor_frame();
    EXPECT_EQ(ran, 1);
}

TEST_F(Editor, ALongMenuShowsTwentyFiveRowsAndCountsAll) {
    std::vector<EditorMenuRow> rows(30, EditorMenuRow{"row", nullptr});
    const EditorMenu menu{30, rows.data()};
    editor_enter();
    // The frame below calls net_frame while menu id 1 is shown; the main menu has id 0.
    editor_set_menu(1, &menu);
    EditorMenuLayer& layer = editor_menu_layer();
    EXPECT_STREQ(layer.lines[24]->text, "row");
    EXPECT_EQ(layer.bottom, kMenuTop + 12 * 30);
    game.calls.clear();
    editor_frame();
    EXPECT_TRUE(has_call("net_frame"));
    // Opening again after a net menu shows the main menu.
    editor_leave(0);
    // Entering again also replaces the pointer to `menu` in the editor's state, which matters
    // because `menu` and `rows` are locals of this test.
    editor_enter();
    EXPECT_EQ(editor_state().menu, &editor_main_menu());
    EXPECT_STREQ(layer.lines[8]->text, "");
}

TEST(EditorHooksDefaults, ReportTheOldRoutines) {
    RecordingEditor recorder;
    // The base bodies, reached through a recorder that overrides only the report.
    struct Reporting : EditorHooks {
        RecordingEditor* to;
        std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
            return to->unported(name, args);
        }
    } hooks;
    hooks.to = &recorder;
    hooks.free_camera();
    hooks.pause(1);
    hooks.pause(0);
    const float point[3] = {1.0f, 2.0f, 3.0f};
    hooks.teleport(point);
    // The two numbers are the raw bits of floats: 1065353216 is 0x3F800000, or 1.0, and 1077936128
    // is 0x40400000, or 3.0. The middle coordinate, 2.0, is not reported.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                  "unported stealth.vt+0x108", "unported 0x0040f890", "unported 0x0040f8b0",
                                  "unported view vehicle.vt+0xdc 1065353216 1077936128"}));
    int w = 0, h = 0;
    hooks.screen_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // The starting values differ from the expected 1 and 0, so the checks show that both outputs
    // are written.
    float n = 0, f = 5;
    hooks.camera_clip(&n, &f);
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(hooks.camera_position(), nullptr);
    EXPECT_FALSE(hooks.view_pick(nullptr));
    EXPECT_EQ(hooks.pause_query(), 0);
    ::testing::internal::CaptureStdout();
    hooks.report_not_ported("TELEPORT");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "kv3: game editor: TELEPORT is not ported yet (docs/editor.md)\n");
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

// The base hooks on the input module's own command map: the editor's map is a
// copy pushed over the player's, with its two commands bound, and popping it
// gives the player's map back untouched.
TEST(EditorHooksDefaults, CommandMapPushBindAndPop) {
    qin::command_map_create(200, nullptr);
    qin::CmdMap* player = qin::command_map_current();
    ASSERT_NE(player, nullptr);
    qin::set_command_key(0x39, 12);  // Space on some game command
    EditorHooks hooks;
    hooks.push_command_map();
    ASSERT_NE(qin::command_map_current(), player);
    hooks.bind_command(kEditorChooseCommand, 0x39, 1);
    hooks.bind_command(kEditorSecondCommand, 0x439, 2);
    EXPECT_EQ(qin::command_key(kEditorChooseCommand), 0x39);
    EXPECT_EQ(qin::command_mouse_button(kEditorChooseCommand), 1);
    EXPECT_EQ(qin::command_key(kEditorSecondCommand), 0x439);
    EXPECT_EQ(qin::command_mouse_button(kEditorSecondCommand), 2);
    // A key serves one command within a map, so binding Space to the choose command takes it from
    // command 12. This happens in the pushed copy, which is why the player's map still has it
    // after the pop.
    EXPECT_NE(qin::command_key(12), 0x39) << "Space was taken off the game's command in the editor's map";
    hooks.pop_command_map();
    EXPECT_EQ(qin::command_map_current(), player);
    EXPECT_EQ(qin::command_key(12), 0x39);
    EXPECT_EQ(qin::command_key(kEditorChooseCommand), 0);
    // The map belongs to the input module and not to this test, so it is released for whatever
    // runs next.
    qin::command_map_release();
}

}  // namespace
}  // namespace korv3
