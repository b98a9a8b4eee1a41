#include "draxel/qsnd/sound_3d.h"

#include <cstring>

#include "draxel/qsnd/sound_state.h"

namespace qsnd {

int set_listener(const float* rows, const float* velocity) {
    SoundState& s = sound_state();
    if (rows != nullptr) std::memcpy(s.listener, rows, sizeof s.listener);
    if (velocity != nullptr) std::memcpy(s.listener_velocity, velocity, sizeof s.listener_velocity);
    s.listener_set = 1;
    return 1;
}

float speed_of_sound() {
    return sound_state().speed_of_sound;
}

void set_speed_of_sound(float speed) {
    SoundState& s = sound_state();
    s.speed_of_sound = speed;
    s.speed_of_sound_reciprocal = 1.0f / speed;
}

}  // namespace qsnd
