#pragma once
// The editor's windows that its main menu and the net editor's menu open:
// MISSION SETTINGS, TELEPORT, EDIT WEAPONS, Node Parameters and Node Edit -
// Vehicle. Main thread only.

namespace korv3 {

// Puts the windows' commands into the editor's menu rows.
void install_editor_windows();

}  // namespace korv3
