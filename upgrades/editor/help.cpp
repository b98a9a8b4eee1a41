#include "upgrades/editor/help.h"

#include <cstring>

#include "upgrades/editor/editor.h"
#include "upgrades/editor/editor_hooks.h"

namespace korv3 {

namespace {

const HelpRow* find_row(const std::string& key, const std::string& item) {
    for (const HelpTopic& topic : editor_help_topics()) {
        if (key != topic.key) continue;
        for (const HelpRow& row : topic.rows) {
            if (item == row.label) return &row;
        }
    }
    return nullptr;
}

// The title cut before its first ':' or "##", whichever comes first.
std::string short_key(const std::string& title) {
    std::size_t cut = title.find(':');
    if (title.size() >= 2) cut = std::min(cut, title.find("##"));
    return cut == std::string::npos ? title : title.substr(0, cut);
}

}  // namespace

std::string editor_guide_cell(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '|') out += '\\';
        out += *p;
    }
    return out;
}

EditorForm& editor_help_form() {
    static EditorForm form;
    return form;
}

void help_open(int) {
    EditorForm& form = editor_help_form();
    form = EditorForm{};
    form.title = "Editor help";
    form.modal = false;
    for (const std::string& text : editor_quick_start()) {
        FormField row;
        row.label = text;
        row.kind = FormField::kText;
        form.fields.push_back(std::move(row));
    }
    form.buttons = {FormButton{"Close", [] { editor_window_close(&editor_help_form()); }}};
    editor_window_open(&form);
}

const char* editor_tip(const std::string& title, const std::string& item) {
    if (const HelpRow* row = find_row(title, item)) return row->description;
    if (const HelpRow* row = find_row(short_key(title), item)) return row->description;
    return nullptr;
}

const char* editor_menu_tip() {
    const EditorState& s = editor_state();
    if (s.on == 0 || s.layer == nullptr || s.menu == nullptr) return nullptr;
    const int r = s.layer->pointed_row;
    if (r < 0 || r >= s.menu->count) return nullptr;
    const char* text = s.menu->rows[r].text;
    while (*text == ' ') ++text;
    return editor_tip(s.menu == &editor_main_menu() ? "main menu" : "net menu", text);
}

std::string write_editor_guide() {
    std::string out;
    out += "# The game editor: a guide\n\n";
    out +=
        "<!-- Generated from the editor's tooltips in upgrades/editor/help* by running the program with "
        "--editor-guide docs/editor-guide.md; do not edit it by hand. -->\n\n";
    out +=
        "The game as it shipped carried its developers' own editor: a menu over the running mission for the "
        "AI's paths (nets) and the vehicles' AI. This program opens it to players and modders, makes the "
        "parts "
        "that were left empty work, and saves the changes as a copy of the campaign, a mod of your own, "
        "never "
        "into the game's files or anyone else's mod. The menus are the old game's; the dialogs are the "
        "program's own windows. Every field, button and row has a tip (hold the mouse over it), and this "
        "guide "
        "gathers them. How the editor works inside is in docs/editor.md.\n\n";
    out += "## Quick start\n\n";
    int n = 1;
    for (const std::string& text : editor_quick_start()) out += std::to_string(n++) + ". " + text + "\n";
    out += "\n## From a campaign to your own changed copy\n\n";
    n = 1;
    for (const std::string& text : editor_walkthrough()) out += std::to_string(n++) + ". " + text + "\n";
    for (const HelpTopic& topic : editor_help_topics()) {
        out += "\n## ";
        out += topic.title;
        out += "\n\n";
        if (topic.body[0] != '\0') {
            out += topic.body;
            out += "\n\n";
        }
        out += "| Item | What it does |\n|---|---|\n";
        for (const HelpRow& row : topic.rows) {
            out += "| ";
            out += row.guide_name[0] != '\0' ? row.guide_name : row.label;
            out += " | ";
            out += editor_guide_cell(row.description);
            out += " |\n";
        }
    }
    return out;
}

}  // namespace korv3
