#pragma once
// The vehicles' own camera modes.

#include "korv3/camera/camera_mode.h"

namespace korv3 {

// The vehicles' camera modes (ids 0, 1 and 3 once made).
CameraModes& vehicle_camera_modes();
// Adds the three vehicle modes the first time in the program's run; later
// calls change nothing.
void make_vehicle_camera_modes();

}  // namespace korv3
