#pragma once
// The vehicle controls hooks the engine wiring installs. They work on scene
// nodes directly, as the default object does; beyond it the unported report
// goes to the engine's, the re-synchronisation of a vehicle from its nodes is
// carried out, and nodes and vehicles give their world matrices.
//
// Main thread only.

#include <cstdint>

#include "korv3/veh_basic/vehicle_controls.h"

namespace korv3 {

// What the engine hands over; an empty entry gives the neutral answer.
struct ControlsCalls {
    qgame::Unported* engine = nullptr;
    std::int64_t (*unported)(qgame::Unported* engine, const char* name, qgame::UnportedArgs args) = nullptr;
};

class WiredControls : public VehControlsHooks {
public:
    explicit WiredControls(const ControlsCalls& calls) : calls_(calls) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    // With a node that has children: the vehicle's position from its node's
    // place in the world.
    void sync_vehicle(BasicVehicle* vehicle) override;
    // A node's world matrix (three axis rows, then its place) from its
    // ancestors' chain; null for a node that is not a 3D object or whose
    // chain cannot be built. A vehicle's is its node's.
    const float* world_matrix(qcls::Node* node) override;
    const float* vehicle_matrix(BasicVehicle* vehicle) override;
    // A firepoint's marker model is left to the scene.
    void free_model(void* model) override;

private:
    ControlsCalls calls_;
};

}  // namespace korv3
