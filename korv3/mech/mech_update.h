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
// A copy of another machine's mech: the action its owner's state word names
// as the oldest queued (started once), the gait from the controls its
// owner's state messages write, and its parts' updates (the update's motion
// step for a remote mech when the frame callbacks give none).
void remote_motion_step(VehicleRecord* vehicle, float t);
// The state word of a copy's owner as its last state message carried it;
// the network game fills it while it runs. Empty: 0, and a copy starts no
// action of its own from the word (the action messages still start them).
using RemoteStateWord = std::uint32_t (*)(const VehicleRecord* copy);
void set_remote_state_word(RemoteStateWord word);
void mech_sound_loops(VehicleRecord* vehicle);

}  // namespace korv3
