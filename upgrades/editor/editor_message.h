#pragma once
// The editor's message line under its menu, and the record of a mission that
// runs from the MODS screen. Main thread only.

#include <string>
#include <string_view>

namespace korv3 {

// Keeps the text as the message line and logs "kv3: game editor: <text>".
void editor_message(std::string_view text);
// The message line as last set; empty at first.
const std::string& editor_message_line();

// A mission started from MODS: mode 0 when none runs, 1 while one does; the
// folder of the campaign's mod, which becomes the copy's folder when the
// editor makes a copy of the campaign.
struct ModsEditState {
    int mode = 0;
    std::string campaign_mod;
};
ModsEditState& mods_edit_state();

}  // namespace korv3
