/*
 * Fills two command tables with the functions that open windows: three for the editor's own menu
 * and two for the net editor's. Nothing opens here, and a second call stores the same functions
 * again.
 */
#include "korv3/editor_windows/editor_windows.h"

#include "korv3/editor_windows/edit_weapons.h"
#include "korv3/editor_windows/mission_settings.h"
#include "korv3/editor_windows/node_windows.h"
#include "korv3/editor_windows/teleport.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor.h"

namespace korv3 {

void install_editor_windows() {
    EditorWindowCommands& c = editor_window_commands();
    c.edit_weapons = open_edit_weapons;
    c.mission_settings = open_mission_settings;
    c.teleport = open_teleport;
    NetNodeCommands& n = net_node_commands();
    n.params = open_node_params;
    n.add_vehicle = open_node_vehicle;
}

}  // namespace korv3
