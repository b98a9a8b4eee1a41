#pragma once
// The controls a brain drives: the AI mech controls, the pilot controls (a
// view of the player's controls for the player's own parameter conditions) and
// the AI vehicle controls. The brain reads and sets the vehicle's inputs only
// through this interface; the operations are in the old interface's slot
// order.

#include <cstdint>

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

class BrainControls {
public:
    virtual ~BrainControls() = default;

    // The handle of the vehicle driven.
    virtual EntityHandle vehicle() = 0;
    // Clears the inputs.
    virtual void stop() = 0;
    // The per-frame drive of the inputs set this frame.
    virtual void drive(float dt) = 0;
    // True for one second after a hit, that second included.
    virtual bool recently_hit() = 0;
    virtual void set_trigger(std::int32_t value) = 0;
    virtual bool reversing() = 0;
    virtual float throttle() = 0;
    virtual void set_throttle(float x) = 0;
    virtual void set_turn(float x) = 0;
    virtual void set_jump_thrust(float x) = 0;
    virtual void set_air_thrust(float x) = 0;
    virtual float turn() = 0;
    virtual bool manoeuvre_check() = 0;
    virtual EntityHandle last_attacker() = 0;
};

// The hit bookkeeping the controls keep (the brain reads and writes it).
struct HitRecord {
    float last_hit = 0.0f;
    float streak_start = 0.0f;
    EntityHandle attacker = 0;
};

// How long after a hit `recently_hit` answers true, that moment included.
inline constexpr float kRecentHitSeconds = 1.0f;

}  // namespace korv3::ai
