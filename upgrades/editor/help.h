#pragma once
// The editor explains itself: the help topics (one per window, dialog and
// menu, each row an item's tip), the quick start shown by the Help window,
// the longer walk-through, the tip lookups of the drawing pass and the
// Markdown guide that gathers them all.
//
// Main thread only (the lists are built once, on first use).

#include <string>
#include <vector>

#include "upgrades/editor/editor_form.h"

namespace korv3 {

struct HelpRow {
    const char* label;        // the item's label exactly as its window gives it
    const char* guide_name;   // the item's name in the guide; empty: the label
    const char* description;  // the tip
};

struct HelpTopic {
    const char* key;    // a window title, or "main menu" / "net menu"
    const char* title;  // the heading in the guide
    const char* body;   // the paragraph in the guide, may be empty
    std::vector<HelpRow> rows;
};

const std::vector<HelpTopic>& editor_help_topics();
const std::vector<std::string>& editor_quick_start();
const std::vector<std::string>& editor_walkthrough();

// The Help window's form: empty until the first HELP.
EditorForm& editor_help_form();
// The command of the HELP rows: rebuilds and opens "Editor help".
void help_open(int pointer_y = 0);

// The tip of an item of the window titled `title`: the whole title first,
// then the title cut before its first ':' or "##". Null when none.
const char* editor_tip(const std::string& title, const std::string& item);
// The tip of the menu row under the pointer; null when none.
const char* editor_menu_tip();

// A text as a cell of the guide's tables: every "|" written "\|".
std::string editor_guide_cell(const char* text);

// The whole guide (LF line ends).
std::string write_editor_guide();

}  // namespace korv3
