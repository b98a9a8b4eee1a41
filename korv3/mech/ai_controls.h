#pragma once
// The control sources a brain drives: the AI mech's own (`AiControls`) and
// a short-lived view of the player's controls made for one pilot step
// (`PilotControls`). Both answer the brain through `ai::BrainControls`; the
// hit record doubles as the aim test, the fire permission and the tracked
// target. Main thread only.

#include <cstdint>

#include "korv3/ai/brain_controls.h"
#include "korv3/mech/mech_controls.h"

namespace korv3 {

// The brain's step for a source; empty: the source has no brain.
using BrainStep = std::int32_t (*)(void* brain, ai::BrainControls& controls, float t);

class AiControls : public MechControls, public ai::BrainControls {
public:
    AiControls();
    ~AiControls() override;
    std::int32_t step(float t) override;

    // ---- ai::BrainControls.
    ai::EntityHandle vehicle() override { return handle; }
    void stop() override { MechControls::stop(); }
    void drive(float dt) override { smooth(dt); }
    bool recently_hit() override;
    void set_trigger(std::int32_t value) override { fire = value != 0 ? 1 : 0; }
    bool reversing() override { return reverse != 0; }
    float throttle() override { return MechControls::throttle; }
    void set_throttle(float x) override { set_drive_axis(*this, x); }
    void set_turn(float x) override { turn_target = x; }
    void set_jump_thrust(float x) override {
        jump_target = x;
        jump_latch = 0;
    }
    void set_air_thrust(float x) override { jump_forward = x; }
    float turn() override { return turn_target; }
    bool manoeuvre_check() override { return fire_permission; }
    ai::EntityHandle last_attacker() override { return hits.attacker; }

    ai::EntityHandle handle = 0;
    ai::HitRecord hits;
    bool fire_permission = false;
    void* brain = nullptr;
    BrainStep brain_step = nullptr;
};

// Live AI control sources.
std::int32_t ai_controls_live();

// The player's controls seen through the brain's interface for one pilot
// step: only the vehicle's handle and the aim test answer.
class PilotControls : public ai::BrainControls {
public:
    PilotControls(MechControls& player, ai::EntityHandle vehicle_handle, const ai::HitRecord& hits)
        : player_(player), handle_(vehicle_handle), hits_(hits) {}
    ai::EntityHandle vehicle() override { return handle_; }
    void stop() override {}
    void drive(float) override {}
    bool recently_hit() override;
    void set_trigger(std::int32_t) override {}
    bool reversing() override { return false; }
    float throttle() override { return 0.0f; }
    void set_throttle(float) override {}
    void set_turn(float) override {}
    void set_jump_thrust(float) override {}
    void set_air_thrust(float) override {}
    float turn() override { return 0.0f; }
    bool manoeuvre_check() override { return false; }
    ai::EntityHandle last_attacker() override { return 0; }

private:
    MechControls& player_;
    ai::EntityHandle handle_;
    const ai::HitRecord& hits_;
};

}  // namespace korv3
