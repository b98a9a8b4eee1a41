#include "korv3/editor_windows/editor_windows.h"

#include "korv3/editor_windows/mission_settings.h"
#include "korv3/editor_windows/teleport.h"
#include "upgrades/editor/editor.h"

namespace korv3 {

void install_editor_windows() {
    EditorWindowCommands& c = editor_window_commands();
    c.mission_settings = open_mission_settings;
    c.teleport = open_teleport;
}

}  // namespace korv3
