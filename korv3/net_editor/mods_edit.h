#pragma once
// A mission started from the MODS screen: its record begins when the engine's
// MODS starters have started the mission, an edit start opens the editor on
// the mission's first frame, Shift+F12 switches between playing and editing,
// and the record ends when the main shell is entered again.
//
// Main thread only.

#include <functional>
#include <string>

namespace korv3 {

// `campaign`: the campaign key the mission was started in; its edits go into
// its copy. `open_at_start`: 1 for the edit start, 0 for the play start.
void mods_edit_begin(const std::string& campaign, std::function<void()> on_end, int open_at_start);
inline constexpr const char* kPauseLineText = "PAUSE: EDIT MISSION, or SHIFT+F12";
// The mission's play state was entered: the pause line is made again, for a
// MODS mission only.
void mods_edit_pause_line();
bool mods_edit_pause_line_shown();
// Once a frame during a mission, before the editor's own step.
void mods_edit_frame();
// The switch: the editor opens when closed and closes when open; an opening
// begins the save state of a game started into a campaign.
void mods_edit_toggle();
bool editor_is_off();
// Whether the pause screen offers the switch: a MODS mission runs, or a mod
// campaign is being played by the current pilot. (--debug-camera allows it
// through the in-game commands' own flag.)
bool mods_edit_allowed();
// The main shell was entered: the record and the copy state end.
void mods_edit_end();
// The mission-edit hooks' start step: run by the main shell's entry and at
// each mission's start.
void mission_edit_start();

}  // namespace korv3
