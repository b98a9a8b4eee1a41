#pragma once
// The editor's message line under its menu, and the record of a mission that
// runs from the MODS screen. Main thread only.

#include <functional>
#include <string>
#include <string_view>

namespace korv3 {

// Keeps the text as the message line and logs "kv3: game editor: <text>".
void editor_message(std::string_view text);
// The message line as last set; empty at first.
const std::string& editor_message_line();

// A mission started from MODS: whether one runs, whether the editor opened
// by itself in it, whether it is to (an edit start), the campaign copy its
// edits go into (set again when the editor makes a copy), and the starter's
// clean-up, run once when the mission is over.
struct ModsEditState {
    bool active = false;
    bool opened = false;
    bool open_at_start = true;
    std::string campaign;
    std::function<void()> on_end;
};
ModsEditState& mods_edit_state();

}  // namespace korv3
