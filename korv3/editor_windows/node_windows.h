#pragma once
// The AI net editor's node windows: Node Parameters (the first picked node's
// place and net-file settings, put on the node at OK) and Node Edit - Vehicle
// (a vehicle made at the node and its record appended to the mission's
// aiv.qrd, saved into the editor's campaign copy). Main thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korv3/ai/rdr_file.h"
#include "korv3/editor_windows/editor_files.h"
#include "upgrades/editor/editor_form.h"

namespace korv3 {

struct NodeVehicleState {
    std::vector<std::string> types;
    int type_index = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    int team = 1;
    int side = 0;
    EditorForm window;
};
NodeVehicleState& node_vehicle_state();

struct NodeParamsState {
    // The net that held the node when the window opened and the node's
    // number: the node is looked up again at OK, never kept.
    std::uint64_t net_serial = 0;
    std::int32_t node_number = -1;
    bool open = false;
    ai::NodeRecord edit;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool placed = false;
    bool arrange_on = false;
    std::string name;
    std::string gate;
    EditorForm window;
};
NodeParamsState& node_params_state();

// The net menu's " Add veh to node" and the window's OK (also the save
// prompt's continuation).
void open_node_vehicle();
void node_vehicle_ok();
// The net menu's " Node Params" and the window's OK and Cancel.
void open_node_params();
void node_params_ok();
void node_params_cancel();

}  // namespace korv3
