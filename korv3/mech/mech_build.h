#pragma once
// The build of a mech: the vehicle record's own copy of its chassis's model
// tree, its name, body parts, anti-missile system and fire points, its
// centroid and target nodes, its motions, falls and blends, its ground probe,
// and the configuration applied (speed, weapons, heat sinks, armour) with a
// weapon group selected. Main thread only.

#include <cstdint>
#include <vector>

#include "korv3/weapon/weapon.h"

namespace qcls {
struct Node;
}

namespace korv3 {

class MechBuildHooks;
struct VehicleRecord;
struct FirepointList;
class MechConfig;

// Raised by one for every mech built; its value names mechs built without a
// name ("%s%02d" with the chassis key).
std::uint32_t& mech_build_counter();

// Clears the action callback of the node and of every node below it.
void node_reset_tree(MechBuildHooks* hooks, qcls::Node* node);

// The fire points the build measured on a vehicle (empty before the build).
const FirepointList* vehicle_firepoints(const VehicleRecord* vehicle);

// The weapon mounts of a configuration's items, in item order (empty items
// left out).
std::vector<MountRecord> config_mounts(const MechConfig& config);

}  // namespace korv3
