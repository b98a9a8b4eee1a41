#include "korv3/veh_basic/wired_controls.h"

#include "draxel/qclass/node.h"
#include "draxel/qclass/update.h"
#include "korv3/veh_basic/veh_basic.h"

namespace korv3 {

std::int64_t WiredControls::unported(const char* name, qgame::UnportedArgs args) {
    return calls_.unported != nullptr ? calls_.unported(calls_.engine, name, args) : 0;
}

void WiredControls::sync_vehicle(BasicVehicle* vehicle) {
    if (vehicle == nullptr || vehicle->node == nullptr || vehicle->node->child_count <= 0) return;
    float at[3] = {0, 0, 0};
    if (qcls::node_world_position(vehicle->node, at) == 0) {
        vehicle->position[0] = at[0];
        vehicle->position[1] = at[1];
        vehicle->position[2] = at[2];
    }
}

}  // namespace korv3
