#pragma once
// A camera mode as the vehicles hand one to the camera: an id, a rotation and
// the framing values the camera reads, and the lists they are kept in. Only
// the data and the lookup by id live here; the camera's own behaviour per mode
// is the camera controller's.

#include <cstdint>
#include <vector>

#include "draxel/qutil/math3d.h"

namespace korv3 {

struct CameraMode {
    std::int32_t id = 0;
    math3d::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float distance = 15.0f;
    float near_values[2] = {0.1f, 0.1f};
    float far_values[3] = {1.0f, 2.0f, 3.0f};
    // The look direction: 0 left, 1 right, 2 ahead, 3 back, 4 up, 5 down.
    std::int32_t look = 2;
};

struct CameraModes {
    std::vector<CameraMode> modes;
    // The first mode of that id (a linear search), null when there is none or
    // no list.
    static CameraMode* find(CameraModes* list, std::int32_t id);
};

}  // namespace korv3
