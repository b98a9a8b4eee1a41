#include "draxel/qmodel/environment.h"

namespace qmod {

WorldEnv& world_env() {
    static WorldEnv table;
    return table;
}

WorldParams& world_params() {
    static WorldParams params;
    return params;
}

std::int32_t environment_camera_pass(std::int32_t value) {
    // Nothing makes an environment active until the environment reader is
    // built, so every pass leaves the value as it was.
    return value;
}

}  // namespace qmod
