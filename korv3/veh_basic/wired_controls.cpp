#include "korv3/veh_basic/wired_controls.h"

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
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

const float* WiredControls::world_matrix(qcls::Node* node) {
    if (node == nullptr || node->class_type != qcls::kClassObject3d || node->class_data == nullptr)
        return nullptr;
    // Building the place of the node builds its world matrix on the way.
    float at[3];
    if (qcls::node_world_position(node, at) != 0) return nullptr;
    const qcls::Object3dData* data = qcls::object3d_data(node);
    if ((data->flags & qcls::kObjCacheStale) != 0) return nullptr;
    return &data->cached.m[0][0];
}

const float* WiredControls::vehicle_matrix(BasicVehicle* vehicle) {
    return vehicle != nullptr ? world_matrix(vehicle->node) : nullptr;
}

// Differs from the old game: the marker's model is not freed: the vehicles
// copied from one type's model share it, and the scene frees it with the world.
void WiredControls::free_model(void*) {}

}  // namespace korv3
