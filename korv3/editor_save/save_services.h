#pragma once
// The editor's saves joined to the program. The program joins them once it
// knows its write folder and whether the game was started into a campaign
// chosen on the MODS screen: the AI editors' save services (aiv_edit's
// EditorServices) then go through the save prompt and Save Changes, the save
// state begins when the editor opens on such a game, and ends when the game
// is left.
//
// Main thread only.

#include <string>
#include <string_view>

namespace korv3 {

// Fills the save-prompt and save slots of the AI editors' services with
// editor_save_ready and editor_save_changes; the slots that read and keep the
// vehicle file stay as installed. `campaign_chosen`: the game was started
// into a campaign chosen on MODS, so the editor's saves go into a copy of it.
void join_editor_saves(std::string_view write_folder, bool campaign_chosen);

// The editor opened: on a game started into a campaign, with a write folder
// and no save state running, the save state begins for the campaign played
// (current_campaign, which is the copy once one is made).
void editor_saves_opened();

// The write folder the saves were joined with; empty when none.
const std::string& editor_saves_write_folder();

// The game left: a running save state ends (a copy made stays the campaign
// played) and the two slots go back to their defaults.
void leave_editor_saves();

}  // namespace korv3
