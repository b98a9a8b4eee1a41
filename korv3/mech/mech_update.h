#pragma once
// One simulation step of a mech: its control source's inputs, the motion,
// turn and body-physics steps, the orientation integrated and the root moved,
// the lean, push and shake decays, the frame refresh, the heat step and the
// engine and limp sound loops. Main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

// The all-entities pass's gate: while a pass runs its budget decides which
// mechs update.
struct EntityPassGate {
    std::uint8_t in_pass = 0;
    void* next_start = nullptr;
    void* current = nullptr;
    std::int32_t budget = 0;
    std::int32_t limit = 0;
};
EntityPassGate& entity_pass_gate();
bool entity_pass_may_update();
void entity_pass_count_update();

// The most step time a postponed mech may gather and integrate at once, s.
inline constexpr float kMaxGatheredStep = 0.5f;

void mech_update(VehicleRecord* vehicle, float dt);
// A copy of another machine's mech: the gait from the controls its owner's
// state messages write, and its parts' updates (the update's motion step for
// a remote mech when the frame callbacks give none).
void remote_motion_step(VehicleRecord* vehicle, float t);
void mech_sound_loops(VehicleRecord* vehicle);

}  // namespace korv3
