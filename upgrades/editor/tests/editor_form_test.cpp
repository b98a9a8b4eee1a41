/*
 * Exercises the list of open editor windows, the lookup of a button by label, the moving of forms
 * and the queue of deferred calls. The list and the queue are shared by the whole process, so the
 * fixture empties both around each test. Windows are listed by address, which is why a form can be
 * refilled in place and stay open. Deferred calls wait for editor_run_deferred, and those tied to
 * a form take effect only if it is still open and has not been rebuilt since they were queued.
 */
#include "upgrades/editor/editor_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korv3 {
namespace {

class EditorForms : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The queue runs before the list is cleared because a deferred call may itself open a window.
    // One run leaves behind whatever was queued during it. A test's locals are already gone at
    // TearDown, so calls that capture them have to be run inside the test body.
    static void reset() {
        editor_run_deferred();
        editor_windows().clear();
    }
};

TEST_F(EditorForms, OpeningTwiceLeavesOneEntryAtTheEnd) {
    EditorForm a, b, c;
    editor_window_open(&a);
    editor_window_open(&b);
    editor_window_open(&c);
    // Reopening the front window moves it instead of listing it twice: a, b, c becomes b, c, a.
    editor_window_open(&a);
    EXPECT_EQ(editor_windows(), (std::vector<EditorForm*>{&b, &c, &a}));
    editor_window_close(&c);
    editor_window_close(&c);  // not open: nothing
    EXPECT_EQ(editor_windows(), (std::vector<EditorForm*>{&b, &a}));
    EXPECT_TRUE(editor_window_is_open(&a));
    EXPECT_FALSE(editor_window_is_open(&c));
}

TEST_F(EditorForms, PressRunsTheFirstMatchingLabelOnly) {
    std::string ran;
    EditorForm form;
    // The last button has a label but no action. Calling an empty std::function throws, so press
    // has to test for one before running it.
    form.buttons = {{"OK", [&] { ran += "first"; }},
                    {"OK", [&] { ran += "second"; }},
                    {"", [&] { ran += "empty"; }},
                    {"Quiet", {}}};
    struct Case {
        const char* label;
        bool found;
        const char* ran;
    };
    // The result tells whether a label matched, not whether anything ran: "Quiet" gives true with
    // nothing run. Matching is exact, so a change of case or a trailing space finds no button,
    // while an empty label is matched like any other.
    const Case cases[] = {{"OK", true, "first"}, {"ok", false, ""},  {"", true, "empty"},
                          {"Quiet", true, ""},   {"OK ", false, ""}, {"Cancel", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ran.clear();
        EXPECT_EQ(form.press(c.label), c.found);
        EXPECT_EQ(ran, c.ran);
    }
}

TEST_F(EditorForms, MoveAssignmentEmptiesTheSourceAndSelfMoveKeepsAll) {
    EditorForm target;
    target.title = "old";
    target.fields.resize(3);
    target.buttons.resize(2);
    EditorForm source;
    source.title = "New";
    source.fields.resize(1);
    source.buttons = {{"OK", [] {}}};
    source.modal = true;
    // Moving a bool merely copies it, so the source's modal flag turns false only because the
    // assignment resets it explicitly.
    target = std::move(source);
    EXPECT_EQ(target.title, "New");
    EXPECT_EQ(target.fields.size(), 1u);
    ASSERT_EQ(target.buttons.size(), 1u);
    EXPECT_EQ(target.buttons[0].label, "OK");
    EXPECT_TRUE(target.modal);
    EXPECT_EQ(source.title, "");
    EXPECT_TRUE(source.fields.empty());
    EXPECT_TRUE(source.buttons.empty());
    EXPECT_FALSE(source.modal);

    EditorForm& alias = target;
    // Source and target are one object here; emptying the source without checking for that would
    // wipe the form.
    target = std::move(alias);
    EXPECT_EQ(target.title, "New");
    EXPECT_EQ(target.fields.size(), 1u);
    EXPECT_TRUE(target.modal);
}

TEST_F(EditorForms, AnEmptyFormMovedOntoAShownOneStaysOpenEmpty) {
    EditorForm form;
    form.title = "Shown";
    form.fields.resize(2);
    editor_window_open(&form);
    // The assignment replaces the contents but not the address, so the entry in the window list
    // still points at this form.
    form = EditorForm{};
    EXPECT_TRUE(editor_window_is_open(&form));
    EXPECT_EQ(form.title, "");
    EXPECT_TRUE(form.fields.empty());
}

TEST_F(EditorForms, DeferredCallsRunNextRunInOrderAndWhatTheyQueueWaits) {
    std::vector<int> order;
    editor_defer([&] {
        order.push_back(1);
        // Queued while the first run is in progress, so it waits for the second: 1, 2 and then 3.
        // A call that keeps queuing itself therefore cannot hold up a run forever.
        editor_defer([&] { order.push_back(3); });
    });
    editor_defer([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    editor_run_deferred();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    editor_run_deferred();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    editor_run_deferred();
    EXPECT_EQ(order.size(), 3u);
}

TEST_F(EditorForms, QueuedCallsOfAFormClosedMeanwhileDoNothing) {
    EditorForm form;
    int changes = 0, commits = 0, presses = 0;
    FormField field;
    field.on_change = [&] { ++changes; };
    form.fields.push_back(field);
    form.buttons = {{"Close", [&] {
                         ++presses;
                         editor_window_close(&form);
                     }}};
    editor_window_open(&form);
    // The button closes its own window; the change, commit and second press
    // queued after it in the same frame find it closed.
    editor_defer_press(&form, "Close");
    editor_defer_change(&form, 0);
    editor_defer_commit(&form, [&] { ++commits; });
    editor_defer_press(&form, "Close");
    // All four calls were queued while the form was open, so the check has to be made as each one
    // runs. The first press closes the form and the other three are dropped.
    editor_run_deferred();
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(commits, 0);
}

TEST_F(EditorForms, ChangeAndCommitReachTheirRowWhileTheFormIsOpen) {
    EditorForm form;
    int changes = 0, commits = 0;
    FormField field;
    field.on_change = [&] { ++changes; };
    form.fields.push_back(field);
    editor_window_open(&form);
    editor_defer_change(&form, 0);
    editor_defer_change(&form, 5);  // no such row
    editor_defer_commit(&form, [&] { ++commits; });
    editor_defer_commit(&form, {});  // nothing queued
    editor_run_deferred();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(commits, 1);
}

// A button that rebuilds its own form: the change queued for a row of the old
// build must not reach the new rows (nor a destroyed one).
EditorForm g_rebuilt;
// Separate counters show which build's row a change reached.
int g_old_row_changes = 0;
int g_new_row_changes = 0;

// Runs as the action of a button in the very form it empties, so that button is destroyed before
// this function returns. The form is already open at that point, and opening it again keeps a
// single entry.
void rebuild_with_one_row() {
    g_rebuilt = EditorForm{};
    g_rebuilt.title = "Rebuilt";
    FormField row;
    row.on_change = [] { ++g_new_row_changes; };
    g_rebuilt.fields.push_back(row);
    g_rebuilt.buttons = {{"Rebuild", rebuild_with_one_row}};
    editor_window_open(&g_rebuilt);
}

TEST_F(EditorForms, AChangeQueuedBeforeARebuildOfItsFormDoesNothing) {
    g_rebuilt = EditorForm{};
    g_rebuilt.title = "Rebuilt";
    for (int i = 0; i < 3; ++i) {
        FormField row;
        row.label = std::string(64, static_cast<char>('a' + i));  // heap labels, so ASan sees a stale row
        row.on_change = [] { ++g_old_row_changes; };
        g_rebuilt.fields.push_back(row);
    }
    g_rebuilt.buttons = {{"Rebuild", rebuild_with_one_row}};
    editor_window_open(&g_rebuilt);
    editor_defer_press(&g_rebuilt, "Rebuild");
    // The rebuild cuts three rows to one, so row 2 no longer exists but row 0 does. A range check
    // alone would stop the second change and let the first reach the new row; the queued call must
    // also notice that the form was rebuilt.
    editor_defer_change(&g_rebuilt, 0);
    editor_defer_change(&g_rebuilt, 2);
    editor_run_deferred();
    EXPECT_EQ(g_old_row_changes, 0);
    EXPECT_EQ(g_new_row_changes, 0);
    EXPECT_EQ(g_rebuilt.fields.size(), 1u);
    // A change queued after the rebuild reaches the new row.
    editor_defer_change(&g_rebuilt, 0);
    editor_run_deferred();
    EXPECT_EQ(g_new_row_changes, 1);
    editor_window_close(&g_rebuilt);
}

}  // namespace
}  // namespace korv3
