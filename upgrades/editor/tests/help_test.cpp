/*
 * Checks the editor's help table and the three things made from it: tips looked up by window title
 * and item, a guide written as Markdown, and the help window with the quick start. The counts,
 * keys and texts are pinned, so a change to the table has to be repeated here. The last test
 * checks the cell escaping on its own, because the guide's present text gives it nothing to
 * escape.
 */
#include "upgrades/editor/help.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korv3 {
namespace {

TEST(EditorHelp, SixteenTopicsInOrderWithTheirRowCounts) {
    struct Want {
        const char* key;
        const char* title;
        std::size_t rows;
    };
    // Keys are compared exactly, including case: "AI Network Editor" and "Ai Network Editor" are
    // two topics. A part after ## also makes a topic of its own, as in "Mech AI##message".
    const Want want[] = {
        {"main menu", "The editor's menu", 8},
        {"Teleport", "Teleport", 8},
        {"Save as a new campaign", "Save as", 3},
        {"net menu", "The net editor's menu", 12},
        {"AI Network Editor", "Picking a net", 3},
        {"Node Parameters", "Node Params", 21},
        {"Node Edit - Vehicle", "Add veh to node", 9},
        {"Delete Node", "Deleting", 2},
        {"Ai Network Editor", "Change Net Params", 3},
        {"Open a net file", "Open", 3},
        {"Tree", "Tree View", 3},
        {"Editor help", "The Help window", 1},
        {"Mech AI", "The vehicle editor (Mech AI)", 112},
        {"Mech AI##message", "The vehicle editor's message", 1},
        {"New Weapon", "New Weapon (EDIT WEAPONS)", 25},
        {"Mission settings", "Mission settings (MISSION SETTINGS)", 3},
    };
    const auto& topics = editor_help_topics();
    ASSERT_EQ(topics.size(), std::size(want));
    for (std::size_t i = 0; i < topics.size(); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_STREQ(topics[i].key, want[i].key);
        EXPECT_STREQ(topics[i].title, want[i].title);
        EXPECT_EQ(topics[i].rows.size(), want[i].rows);
        // A window's labels are its identities: no label twice in one topic.
        std::set<std::string> labels;
        for (const HelpRow& row : topics[i].rows) {
            // insert reports false in `second` when the label is already in the set, so a repeated
            // label fails here and is named.
            EXPECT_TRUE(labels.insert(row.label).second) << row.label;
            EXPECT_NE(row.description[0], '\0') << row.label;
        }
    }
    EXPECT_EQ(editor_quick_start().size(), 8u);
    EXPECT_EQ(editor_walkthrough().size(), 12u);
}

TEST(EditorHelp, TipLookupByWholeTitleThenItsCut) {
    struct Case {
        const char* title;
        const char* item;
        const char* tip;  // null: none
    };
    // The whole title is tried first, which is why "Mech AI##message" has its own OK tip. If that
    // finds no topic, the title is cut: "Node Parameters: node_12" loses the part from the colon,
    // and "Mech AI##other" the part from ##. Items must match exactly, so "x " with a blank and a
    // capital "X" find nothing where "x" would.
    const Case cases[] = {
        {"Node Parameters: node_12", "x", "Its place east-west, in the world's units (metres)."},
        {"Mech AI##message", "OK", "Close the message; correct the box and Apply again."},
        {"Mech AI", "OK", "Apply, then close the window."},
        {"Mech AI##other", "Apply", "Put the page's settings on the vehicle in the running mission."},
        {"Teleport##confirm", "Cancel", "Close it; stay where you are."},
        {"ai network editor", "OK", nullptr},
        {"AI Network Editor", "OK", "Edit the net picked."},
        {"Ai Network Editor", "OK", "Close the window (the second net goes)."},
        {"Teleport", "x ", nullptr},
        {"Teleport", "X", nullptr},
        {"Nowhere", "OK", nullptr},
        {"Editor help", "Close", "Close the window."},
        {"Mech AI", "tab p1",
         "Activation: when the vehicle wakes, and how far it leaves its net to follow a target."},
        {"#", "OK", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.item);
        const char* tip = editor_tip(c.title, c.item);
        if (c.tip == nullptr) {
            EXPECT_EQ(tip, nullptr);
        } else {
            ASSERT_NE(tip, nullptr);
            EXPECT_STREQ(tip, c.tip);
        }
    }
}

TEST(EditorHelp, TheGuidesLayout) {
    const std::string guide = write_editor_guide();
    // rfind with position 0 can match only at the very start, so this checks how the guide begins.
    EXPECT_EQ(guide.rfind("# The game editor: a guide\n\n<!-- ", 0), 0u);
    EXPECT_NE(guide.find("\n## Quick start\n\n1. Where the editor is"), std::string::npos);
    EXPECT_NE(
        guide.find("\n2. The menu is on the left; point at a row and click (or press Space). The view is a "
                   "free camera: fly it with the movement keys.\n"),
        std::string::npos);
    EXPECT_NE(
        guide.find("\n8. Every field, button and row has a tip: hold the mouse over it. The full guide is "
                   "docs/editor-guide.md.\n\n## From a campaign to your own changed copy\n\n1. "),
        std::string::npos);
    EXPECT_NE(
        guide.find("\n10. Go on: choose the copy, MISSIONS, a mission, PLAY, then EDIT MISSION. Its saves go "
                   "into the copy itself.\n"),
        std::string::npos);
    // An empty label prints its key; a guide name replaces the label.
    EXPECT_NE(
        guide.find("\n## The Help window\n\nThe quick start (above), from the HELP rows.\n\n| Item | What it "
                   "does |\n|---|---|\n| Close | Close the window. |\n"),
        std::string::npos);
    EXPECT_NE(guide.find("\n| the list | The mission's AI nets"), std::string::npos);
    EXPECT_NE(guide.find("\n| p1 | Activation:"), std::string::npos);
    // The raw labels must not appear as cells of their own: "##nets" is printed as "the list", and
    // "tab p1" as "p1".
    EXPECT_EQ(guide.find("| ##nets |"), std::string::npos);
    EXPECT_EQ(guide.find("| tab p1 |"), std::string::npos);
    EXPECT_EQ(guide.back(), '\n');
    EXPECT_EQ(guide.find('\r'), std::string::npos);
    // The expected ending is 32 characters with its newline, so nothing may follow the last table
    // row, not even a blank line.
    EXPECT_EQ(guide.substr(guide.size() - 32), "Close it; nothing is written. |\n");
}

TEST(EditorHelp, BarsInTipsAreEscapedInTheGuide) {
    // No tip of the table holds a bar today; every table line of the guide
    // has exactly its three cell bars, so none slipped through unescaped.
    const std::string guide = write_editor_guide();
    std::size_t at = 0;
    // The blank after the bar in the search text picks out heading and item rows; the "|---|---|"
    // line under a heading has none and is passed over.
    while ((at = guide.find("\n| ", at)) != std::string::npos) {
        const std::size_t end = guide.find('\n', at + 1);
        const std::string line = guide.substr(at + 1, end - at - 1);
        std::size_t bars = 0;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == '|' && (i == 0 || line[i - 1] != '\\')) ++bars;
        EXPECT_EQ(bars, 3u) << line;
        // The search goes on from the newline that ends this row, not from the character after it,
        // because the next row is found by that same newline. One step further and every second
        // row of a table would be missed.
        at = end;
    }
}

TEST(EditorHelp, TheHelpWindowHasTheQuickStartAndAClose) {
    help_open(0);
    EditorForm& form = editor_help_form();
    EXPECT_EQ(form.title, "Editor help");
    EXPECT_FALSE(form.modal);
    ASSERT_EQ(form.fields.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(form.fields[i].kind, FormField::kText);
        // The fields repeat the quick start line by line in its own order, so the window and the
        // guide cannot drift apart unnoticed.
        EXPECT_EQ(form.fields[i].label, editor_quick_start()[i]);
        EXPECT_EQ(form.fields[i].page, -1);
    }
    ASSERT_EQ(form.buttons.size(), 1u);
    EXPECT_EQ(form.buttons[0].label, "Close");
    EXPECT_TRUE(editor_window_is_open(&form));
    // This test has no fixture to clean the shared window list, so closing the window by its own
    // button also leaves the list without it.
    EXPECT_TRUE(form.press("Close"));
    EXPECT_FALSE(editor_window_is_open(&form));
}

}  // namespace
}  // namespace korv3

namespace korv3 {
namespace {

TEST(EditorHelp, GuideCellsEscapeBars) {
    // Neighbouring bars each get their own backslash: "||" becomes "\|\|".
    EXPECT_EQ(editor_guide_cell("a | b||c"), "a \\| b\\|\\|c");
    EXPECT_EQ(editor_guide_cell("plain"), "plain");
    EXPECT_EQ(editor_guide_cell(""), "");
}

}  // namespace
}  // namespace korv3
