#pragma once
// The editor's save target. The editor never writes into the campaign it was
// opened on: the first save of a campaign chosen on the MODS screen asks for a
// name and makes a copy of the campaign under mods, which becomes the
// campaign played and the folder every later save goes into. A campaign whose
// own mod the editor made is saved into directly.
//
// Main thread only; the records are process-wide and made on first use.

#include <functional>
#include <string>
#include <string_view>

namespace korv3 {

class EditorForm;

struct EditorSaveState {
    std::string write_folder;
    // The campaign being edited; empty: saves need no copy and no prompt.
    std::string campaign_key;
    // The folder under mods saves of the campaign go into; empty: no copy yet.
    std::string copy_folder;
    bool copy_made = false;
};

EditorSaveState& editor_save_state();
// The folder under mods that editor_save_changes writes into; empty: none.
std::string& editor_save_name();
// Answers the prompt in the user's place (the offered name may be changed);
// while it is set no window is shown.
std::function<bool(std::string& name)>& editor_save_answer();

void editor_save_begin(std::string_view write_folder, std::string_view campaign_key);
void editor_save_end();

// True: the caller writes now. False: nothing is written now; `then` runs once
// the user has named the copy and it was made, or never.
bool editor_save_ready(std::function<void()> then);

// Makes the copy under the name and makes it the save target and the
// campaign played.
bool save_as_new_campaign(const std::string& name);

// The copy itself: mods/<folder> with the marker and a four-line mod.txt,
// starting with the campaign's ticked mods. False with the reason at the
// first refusal; nothing is left behind. `warning` (when given) receives what
// went wrong after the copy was made.
bool make_campaign_copy(std::string_view write_folder, std::string_view campaign_key, const std::string& name,
                        std::string* folder = nullptr, std::string* reason = nullptr,
                        std::string* warning = nullptr);

// The name offered: "<title>, my edit", then numbered from 2 up to 999.
std::string default_copy_name(std::string_view write_folder, std::string_view campaign_key);
// The folder name made from a name; empty when nothing usable is left.
std::string copy_folder_name(std::string_view name);

// The prompt window and its texts (for the drawing tests).
EditorForm& editor_save_prompt();
std::string& editor_save_prompt_name();
std::string& editor_save_prompt_explanation();

}  // namespace korv3
