/*
 * Opens editor forms in a headless Dear ImGui, drives them with simulated mouse and keys, and
 * checks the values the rows are bound to along with ImGui's own window state. A test fills an
 * EditorForm, puts its address on the editor's global window list and draws frames, and input acts
 * during those frames. Bound values change while a form is drawn, but on_change, on_commit and
 * button functions are queued and run when editor_run_deferred is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qtwod/draw_list.h"
#include "headless_imgui.h"
#include "sdlfe/editor/editor_ui.h"
#include "testing/draw_check.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/field_exchange.h"

namespace sdlfe {
namespace {

using korv3::EditorForm;
using korv3::FormField;
using testing::HeadlessImgui;

// The window list is global and outlives a test, so it is emptied before and after each one, while
// the headless ImGui is a member built anew for each test.
class DrawForms : public ::testing::Test {
protected:
    void SetUp() override { korv3::editor_windows().clear(); }
    void TearDown() override {
        korv3::editor_run_deferred();
        korv3::editor_windows().clear();
    }

    void frame() { ui.frame(draw_editor_windows); }
    // Presses the mouse at (x, y) and lets go there, a frame for each step.
    void click(float x, float y) {
        // Each step gets its own frame because ImGui works out hovering, pressing and releasing
        // while widgets are drawn, and a button by default acts on the release.
        HeadlessImgui::move_to(x, y);
        frame();
        HeadlessImgui::button(true);
        frame();
        HeadlessImgui::button(false);
        frame();
    }
    // The first item of a window (its first row or button) starts here.
    static ImVec2 first_item(const char* title) {
        ImGuiWindow* w = HeadlessImgui::window(title);
        // EXPECT, since a gtest ASSERT can't stand in a function that returns a value. A missing
        // window is reported and gives (0, 0).
        EXPECT_NE(w, nullptr) << title;
        return w == nullptr ? ImVec2() : w->DC.CursorStartPos;
    }
    void press(ImGuiKey k) {
        HeadlessImgui::key(k, true);
        frame();
        HeadlessImgui::key(k, false);
        frame();
    }
    void click_first_item(const char* title, float dx = 4.0f) {
        const ImVec2 at = first_item(title);
        click(at.x + dx, at.y + 4.0f);
    }
    static bool has_child_window(const char* title) {
        ImGuiWindow* parent = HeadlessImgui::window(title);
        // ImGui keeps windows from earlier frames in this list, so Active is tested to count those
        // of the latest frame.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->ParentWindow == parent && (w->Flags & ImGuiWindowFlags_ChildWindow) != 0 && w->Active)
                return true;
        return false;
    }

    HeadlessImgui ui;
};

TEST_F(DrawForms, FormsOpenedTogetherCascadeAndKeepAMovedPlace) {
    EditorForm a, b, c;
    a.title = "A";
    b.title = "B";
    c.title = "C";
    for (EditorForm* f : {&a, &b, &c}) korv3::editor_window_open(f);
    frame();
    frame();
    // Each form opens 24 pixels right of and below the one before: A at (260, 40), B at (260 + 24,
    // 40 + 24) = (284, 64), C at (308, 88).
    const struct {
        const char* title;
        float x, y;
    } want[] = {{"A", 260, 40}, {"B", 284, 64}, {"C", 308, 88}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.title);
        ImGuiWindow* win = HeadlessImgui::window(w.title);
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(win->Pos.x, w.x);
        EXPECT_EQ(win->Pos.y, w.y);
    }
    // Moved, closed and opened again (now first on the list): it keeps its place.
    ImGui::SetWindowPos("B", ImVec2(500, 300));
    korv3::editor_window_close(&b);
    frame();
    // With the list emptied, B comes back as the first form, whose cascade place would be (260,
    // 40). The check for (500, 300) shows that the moved position wins.
    korv3::editor_windows().clear();
    korv3::editor_window_open(&b);
    frame();
    EXPECT_EQ(HeadlessImgui::window("B")->Pos.x, 500);
    EXPECT_EQ(HeadlessImgui::window("B")->Pos.y, 300);
}

// The draw list sees an editor window's title, rows and buttons inside the
// window, in the game screen's units, and not what a window over it covers.
TEST_F(DrawForms, TheDrawListHoldsEachWindowsWordsInsideItAndNotWhatIsCovered) {
    EditorForm a, b;
    a.title = "Vehicle##a";
    b.title = "Cover";
    int count = 3;
    bool flag = false;
    a.fields.resize(3);
    a.fields[0].kind = FormField::kText;
    a.fields[0].label = "Speed of the unit";
    a.fields[1].kind = FormField::kInt;
    a.fields[1].label = "Count##n";
    a.fields[1].int_value = &count;
    a.fields[2].kind = FormField::kCheck;
    a.fields[2].label = "Seen below the cover";
    a.fields[2].flag = &flag;
    a.buttons = {{"OK", [] {}}, {"Cancel", [] {}}};
    b.fields.resize(1);
    b.fields[0].kind = FormField::kText;
    b.fields[0].label = "Over the rest";
    korv3::editor_window_open(&a);
    korv3::editor_window_open(&b);
    frame();
    // The cover stands over the vehicle window's title and first two rows,
    // its lower edge above the third.
    ImGuiWindow* vehicle = HeadlessImgui::window("Vehicle##a");
    ImGuiWindow* cover = HeadlessImgui::window("Cover");
    ASSERT_NE(vehicle, nullptr);
    ASSERT_NE(cover, nullptr);
    // A second frame lets the windows settle their sizes, which the geometry below depends on.
    frame();
    const ImVec2 start = vehicle->DC.CursorStartPos;
    // The first row is plain text, one text line high, and the second an int box, one frame high.
    // Both heights with their spacing lead to the top of the third row.
    const float third = start.y + ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing();
    // Puts the cover's lower edge 2 pixels above the third row: with third at 120 and a cover 60
    // high, the top is 58 and the edge 118.
    ImGui::SetWindowPos("Cover", ImVec2(start.x + 40.0f, third - cover->Size.y - 2.0f));
    frame();

    // The recorded frame and place_editor_windows both come between start and stop, and the lines
    // are read before stop.
    qtwod::draw_list::start(nullptr);
    const int tag = 0;
    frame();
    place_editor_windows(&tag);
    kv3test::DrawList list;
    std::string error;
    ASSERT_TRUE(kv3test::read_draw_list(qtwod::draw_list::json_lines(640, 360, 1), list, error)) << error;
    qtwod::draw_list::stop();

    std::vector<std::string> words;
    for (const kv3test::DrawnText& t : list.texts) {
        words.push_back(t.text);
        SCOPED_TRACE(t.text);
        EXPECT_EQ(t.font, "editor");
        EXPECT_TRUE(t.clipped);
        // Half of the 1280 x 720 display, each inside its window.
        EXPECT_GE(t.rect.left, t.clip.left);
        EXPECT_LE(t.rect.right, t.clip.right);
        EXPECT_LE(t.clip.right, 640);
        EXPECT_LE(t.clip.bottom, 360);
    }
    // "Vehicle", "Speed of the unit" and "Count" are covered and so missing. The order counts too:
    // the cover's title comes ahead of the vehicle window's rows, its own row last.
    EXPECT_EQ(words,
              (std::vector<std::string>{"Cover", "Seen below the cover", "OK", "Cancel", "Over the rest"}));
    int buttons = 0;
    for (const kv3test::DrawnPicture& p : list.pictures) buttons += p.button ? 1 : 0;
    EXPECT_EQ(buttons, 2);
    EXPECT_TRUE(kv3test::check_draw_list(list).empty());

    // Moved off, the vehicle window shows its title and every row, "##" and
    // what follows left out of the words.
    ImGui::SetWindowPos("Cover", ImVec2(900.0f, 500.0f));
    frame();
    qtwod::draw_list::start(nullptr);
    frame();
    place_editor_windows(&tag);
    ASSERT_TRUE(kv3test::read_draw_list(qtwod::draw_list::json_lines(640, 360, 1), list, error)) << error;
    qtwod::draw_list::stop();
    words.clear();
    for (const kv3test::DrawnText& t : list.texts) words.push_back(t.text);
    EXPECT_EQ(words, (std::vector<std::string>{"Vehicle", "Cover", "Speed of the unit", "Count",
                                               "Seen below the cover", "OK", "Cancel", "Over the rest"}));
    EXPECT_TRUE(kv3test::check_draw_list(list).empty());
}

TEST_F(DrawForms, AButtonPressActsOnTheNextEditorFrameAndTheFirstOfItsLabelRuns) {
    EditorForm form;
    form.title = "Buttons";
    std::vector<std::string> ran;
    // Two buttons share a label on purpose: the function is found by label, so the first "OK"
    // entry answers for both.
    form.buttons = {{"OK", [&] { ran.push_back("first"); }}, {"OK", [&] { ran.push_back("second"); }}};
    korv3::editor_window_open(&form);
    frame();
    click_first_item("Buttons");
    EXPECT_TRUE(ran.empty());  // queued while drawing, not run
    korv3::editor_run_deferred();
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    // The second "OK" runs the first one's function too.
    const ImVec2 at = first_item("Buttons");
    const ImGuiStyle& style = ImGui::GetStyle();
    // A button is as wide as its text plus the padding on both sides. Adding the item gap and 4
    // pixels lands inside the second button: with text 14 wide, padding 4 and spacing 8, that is
    // 14 + 8 + 8 + 4 = 34 pixels in.
    click(at.x + ImGui::CalcTextSize("OK").x + style.FramePadding.x * 2 + style.ItemSpacing.x + 4.0f,
          at.y + 4.0f);
    korv3::editor_run_deferred();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first"}));
}

TEST_F(DrawForms, AButtonThatClosesItsWindowLeavesItDrawnToTheEndOfTheFrame) {
    EditorForm form;
    form.title = "Closing";
    form.buttons = {{"Close", [&] { korv3::editor_window_close(&form); }}};
    korv3::editor_window_open(&form);
    frame();
    click_first_item("Closing");
    // The close is still queued after the click's three frames, so the form was drawn in the last
    // of them.
    EXPECT_TRUE(HeadlessImgui::window("Closing")->Active);
    korv3::editor_run_deferred();
    // ImGui works out Active anew in each frame, so one more has to be drawn before the closed
    // form reads as inactive.
    frame();
    EXPECT_FALSE(HeadlessImgui::window("Closing")->Active);
}

TEST_F(DrawForms, TextRowsTakeAtMostTheirLimit) {
    struct Case {
        unsigned limit;
        bool has_limit;
        std::size_t typed;
        std::size_t kept;
    };
    // The usable limit is 255 at most: 0, 300 and no limit at all each keep 255 of 300 characters,
    // while 254, 8 and 1 hold as given.
    const Case cases[] = {{8, true, 10, 8},     {0, true, 300, 255},   {300, true, 300, 255},
                          {0, false, 300, 255}, {254, true, 300, 254}, {1, true, 3, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        EditorForm form;
        form.title = "Text " + std::to_string(n++);
        std::string text;
        unsigned limit = c.limit;
        FormField row;
        row.label = "name";
        row.kind = FormField::kTextInput;
        row.text = &text;
        row.max_length = c.has_limit ? &limit : nullptr;
        int changes = 0;
        row.on_change = [&] { ++changes; };
        form.fields.push_back(row);
        korv3::editor_windows().clear();
        korv3::editor_window_open(&form);
        frame();
        click_first_item(form.title.c_str(), 20.0f);
        // The whole string arrives ahead of a single frame, so the row counts one change however
        // many characters it keeps.
        HeadlessImgui::type(std::string(c.typed, 'x').c_str());
        frame();
        EXPECT_EQ(text.size(), c.kept);
        korv3::editor_run_deferred();
        EXPECT_EQ(changes, 1);
        // Leave the box before the next case.
        press(ImGuiKey_Enter);
        // The list holds the address of this pass's form, so it is emptied before the form goes
        // out of scope.
        korv3::editor_windows().clear();
        frame();
    }
}

TEST_F(DrawForms, ALongBoundTextIsShownCutAndACommitRowQueuesOnLeavingOnly) {
    EditorForm form;
    form.title = "Commit";
    std::string text(300, 'a');
    int commits = 0, changes = 0;
    FormField row;
    row.label = "name";
    row.kind = FormField::kTextInput;
    row.text = &text;
    // With on_commit set, the edit itself queues nothing: on_change stays at 0 to the end, and the
    // commit waits for Enter to leave the box.
    row.on_commit = [&] { ++commits; };
    row.on_change = [&] { ++changes; };
    form.fields.push_back(row);
    korv3::editor_window_open(&form);
    frame();
    click_first_item("Commit", 20.0f);
    press(ImGuiKey_End);
    press(ImGuiKey_Backspace);
    EXPECT_EQ(text.size(), 254u);  // cut to 255, then one less
    // Run before Enter as well, because a commit queued too early by the typing would otherwise
    // look the same as the right one.
    korv3::editor_run_deferred();
    EXPECT_EQ(commits, 0);
    press(ImGuiKey_Enter);
    korv3::editor_run_deferred();
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(changes, 0);
}

TEST_F(DrawForms, ChoiceListsAreDropDownsUpToEightAndListBoxesFromNine) {
    // The two sides of the threshold. A list box is told from a drop-down by the child window
    // ImGui makes for it.
    for (int count : {8, 9}) {
        SCOPED_TRACE(count);
        EditorForm form;
        form.title = "Choice " + std::to_string(count);
        int chosen = 0;
        FormField row;
        row.label = "pick";
        row.kind = FormField::kChoice;
        row.int_value = &chosen;
        for (int i = 0; i < count; ++i) row.choices.push_back("entry " + std::to_string(i));
        form.fields.push_back(row);
        korv3::editor_windows().clear();
        korv3::editor_window_open(&form);
        frame();
        frame();
        EXPECT_EQ(has_child_window(form.title.c_str()), count >= 9);
        if (count >= 9) {
            ImGuiWindow* box = nullptr;
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (w->ParentWindow == HeadlessImgui::window(form.title.c_str()) && w->Active) box = w;
            ASSERT_NE(box, nullptr);
            // The height in text lines: at 17 pixels a line, 12 to just under 13 means 204 up to
            // 221 pixels, though the list has nine entries.
            const float rows = box->Size.y / ImGui::GetTextLineHeightWithSpacing();
            EXPECT_GE(rows, 12.0f);
            EXPECT_LT(rows, 13.0f);
        }
    }
}

TEST_F(DrawForms, TypingIntoTheEditLineClearsTheChoiceAndPickingCopiesItsText) {
    EditorForm form;
    form.title = "Edit list";
    korv3::OptionList options;
    options.add("alpha");
    options.add("beta");
    int chosen = 1;
    std::string text = "beta";
    int commits = 0;
    FormField row;
    row.label = "valve";
    row.kind = FormField::kChoice;
    row.int_value = &chosen;
    row.options = &options;
    // A choice row that also has a text target gets an edit line. The index and the text agree at
    // the start, so the -1 below comes from the typing: "betax" is no entry.
    row.text = &text;
    row.on_commit = [&] { ++commits; };
    form.fields.push_back(row);
    korv3::editor_window_open(&form);
    frame();
    click_first_item("Edit list", 20.0f);
    press(ImGuiKey_End);
    HeadlessImgui::type("x");
    frame();
    EXPECT_EQ(text, "betax");
    EXPECT_EQ(chosen, -1);
    press(ImGuiKey_Enter);
    korv3::editor_run_deferred();
    EXPECT_EQ(commits, 1);
}

TEST_F(DrawForms, ChecksWithThreeStates) {
    struct Case {
        std::uint32_t states;
        int before;
        int after;
    };
    // A click adds one while the value is below states and otherwise goes back to 0. With states 2
    // the value runs 0, 1, 2, 0; with states 1 it runs 0, 1, 0, and a value of 2, out of range
    // there, also goes to 0.
    const Case cases[] = {{1, 2, 0}, {1, 0, 1}, {1, 1, 0}, {2, 1, 2}, {2, 2, 0}, {2, 0, 1}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.states) + ":" + std::to_string(c.before));
        EditorForm form;
        form.title = "Check " + std::to_string(n++);
        int value = c.before;
        int changes = 0;
        FormField row;
        row.label = "show";
        row.kind = FormField::kMultiCheck;
        row.int_value = &value;
        row.states = c.states;
        row.on_change = [&] { ++changes; };
        form.fields.push_back(row);
        korv3::editor_windows().clear();
        korv3::editor_window_open(&form);
        frame();
        click_first_item(form.title.c_str());
        EXPECT_EQ(value, c.after);
        korv3::editor_run_deferred();
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(DrawForms, RowsFollowTheirTabPage) {
    // The same window drawn with only the page-11 row, and with rows of pages
    // 10, 11 and 12 around it: with the second tab chosen and page base 10
    // both come out the same height; a page-11 row above the bar never shows.
    auto height_of = [&](const char* title, const std::vector<int>& pages) {
        EditorForm form;
        form.title = title;
        int tab = 0;
        int changes = 0;
        FormField early;
        early.label = "before the bar";
        early.kind = FormField::kText;
        early.page = 11;
        form.fields.push_back(early);
        // This row has no page and shows with every tab. Its width stretches the window so that
        // the second tab has room to be clicked.
        FormField wide;
        wide.label = "a row on every page, wide enough for all the tabs";
        wide.kind = FormField::kText;
        form.fields.push_back(wide);
        FormField bar;
        bar.label = "##pages";
        bar.kind = FormField::kTabBar;
        bar.int_value = &tab;
        bar.choices = {"one", "two", "three"};
        // The chosen tab plus page_base gives the page shown: tab 1 with base 10 shows page 11 and
        // leaves out 10 and 12.
        bar.page_base = 10;
        bar.on_change = [&] { ++changes; };
        form.fields.push_back(bar);
        for (int page : pages) {
            FormField row;
            row.label = "row on " + std::to_string(page);
            row.kind = FormField::kText;
            row.page = page;
            form.fields.push_back(row);
        }
        korv3::editor_windows().clear();
        korv3::editor_window_open(&form);
        frame();
        // The second tab, in the middle.
        frame();
        frame();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiTabBar* tabs = nullptr;
        // The pool can still hold tab bars of the windows from earlier calls, so the one with the
        // highest PrevFrameVisible, the last drawn, is taken.
        for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
            ImGuiTabBar* t = g.TabBars.TryGetMapData(i);
            if (t != nullptr && (tabs == nullptr || t->PrevFrameVisible > tabs->PrevFrameVisible)) tabs = t;
        }
        EXPECT_NE(tabs, nullptr);
        if (tabs == nullptr) return 0.0f;
        const ImGuiTabItem& second = tabs->Tabs[1];
        // Tab offsets count from the bar's left edge, and half the width more hits the middle: a
        // bar at 268 with a tab at offset 40, 36 wide, is clicked at x = 326.
        click(tabs->BarRect.Min.x + second.Offset + second.Width / 2, tabs->BarRect.Min.y + 4.0f);
        frame();
        EXPECT_EQ(tab, 1);
        korv3::editor_run_deferred();
        EXPECT_EQ(changes, 1);
        // ImGui measures ContentSize from the items of the frame before, so the extra frame after
        // the click is needed to get the new page's height.
        const float h = HeadlessImgui::window(title)->ContentSize.y;
        korv3::editor_windows().clear();
        frame();
        return h;
    };
    // Equal heights show that pages 10 and 12 added nothing. The run without paged rows guards
    // against page 11 not being drawn at all, which would make the other two equal as well.
    const float one_height = height_of("Paged one", {11});
    const float three_height = height_of("Paged three", {10, 11, 12});
    const float none_height = height_of("Paged none", {});
    EXPECT_GT(one_height, none_height);
    EXPECT_EQ(one_height, three_height);
}

TEST_F(DrawForms, ATreeEntryOpenedByTheUserStaysOpen) {
    korv3::FormTreeNode root{"world", {{"cell 0", {}, false}, {"cell 1", {}, false}}, false};
    EditorForm form;
    form.title = "Tree";
    FormField row;
    row.label = "##tree";
    row.kind = FormField::kTree;
    row.tree = &root;
    form.fields.push_back(row);
    korv3::editor_window_open(&form);
    frame();
    click_first_item("Tree", 6.0f);
    EXPECT_TRUE(root.open);
    frame();
    frame();
    // Frames without input leave the flag alone, so drawing doesn't put it back to its starting
    // value.
    EXPECT_TRUE(root.open);
    // A leaf has no arrow and reports itself open; its subtree is empty.
    EXPECT_TRUE(root.children[0].open);
}

TEST_F(DrawForms, AModalFormIsAPopupThatSizesToItsContent) {
    EditorForm form;
    form.title = "Save as a new campaign";
    form.modal = true;
    form.buttons = {{"Save", {}}, {"Cancel", {}}};
    korv3::editor_window_open(&form);
    frame();
    frame();
    ImGuiWindow* w = HeadlessImgui::window("Save as a new campaign");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->Flags & ImGuiWindowFlags_Modal, 0);
    EXPECT_NE(w->Flags & ImGuiWindowFlags_AlwaysAutoResize, 0);
    EXPECT_TRUE(w->Active);
}

TEST_F(DrawForms, WholeNumbersTriStatesAndRadios) {
    EditorForm form;
    form.title = "Mixed rows";
    int number = 5;
    bool is_set = false, flag = false;
    int team = 0;
    int changes = 0;
    FormField radio;
    radio.label = "Team";
    radio.kind = FormField::kRadio;
    radio.int_value = &team;
    radio.choices = {"Friend", "Foe", "Other"};
    radio.on_change = [&] { ++changes; };
    form.fields.push_back(radio);
    FormField whole;
    whole.label = "count";
    whole.kind = FormField::kInt;
    whole.int_value = &number;
    form.fields.push_back(whole);
    FormField tri;
    tri.label = "hidden";
    tri.kind = FormField::kTriState;
    tri.is_set = &is_set;
    tri.flag = &flag;
    form.fields.push_back(tri);
    korv3::editor_window_open(&form);
    frame();
    // The active radio pressed again still counts as a change.
    const ImVec2 at = first_item("Mixed rows");
    // The label stands left of the choices, so its width and the gap are stepped over to reach
    // "Friend", index 0. team is 0 already: the value stays, yet on_change runs once.
    const float label_width = ImGui::CalcTextSize("Team").x + ImGui::GetStyle().ItemSpacing.x;
    click(at.x + label_width + 6.0f, at.y + 6.0f);
    EXPECT_EQ(team, 0);
    korv3::editor_run_deferred();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(number, 5);
    EXPECT_FALSE(is_set);
}

}  // namespace
}  // namespace sdlfe
