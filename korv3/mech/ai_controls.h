#pragma once
// The control sources a brain drives: the AI mech's own (`AiControls`) and
// a short-lived view of the player's controls made for one pilot step
// (`PilotControls`). Both answer the brain through `ai::BrainControls`; the
// hit record doubles as the aim test, the fire permission and the tracked
// target. Main thread only.

#include <cstdint>

#include "korv3/ai_records/brain_controls.h"
#include "korv3/mech/mech_controls.h"

namespace qnet {
class Object;
}

namespace korv3 {

struct VehicleRecord;

// The brain's step for a source; empty: the source has no brain.
using BrainStep = std::int32_t (*)(void* brain, ai::BrainControls& controls, float t);

// What the control sources ask of a brain, filled by the game wiring with the
// AI's own (an empty entry skips its step): making and freeing a brain for a
// vehicle (running the net given, else its parameters' net), its update, its targets and goal, taking its
// order list (which the taker then owns) and freeing one, its event flag and its events, and the pilot's
// update of the player's order list through the brain's interface.
struct AiBrainCalls {
    void* (*make)(VehicleRecord* vehicle, void* mission_record, const void* params,
                  qnet::Object* net) = nullptr;
    void (*free)(void* brain) = nullptr;
    BrainStep update = nullptr;
    void (*take_target)(void* brain, std::uint32_t handle) = nullptr;
    void (*set_goal)(void* brain, void* entity) = nullptr;
    void (*check_entity)(void* brain, void* entity) = nullptr;
    void* (*take_orders)(void* brain) = nullptr;
    void (*free_orders)(void* orders) = nullptr;
    bool (*flagged)(void* brain) = nullptr;
    void (*event)(void* brain, std::int32_t event) = nullptr;
    void (*pilot_update)(void* orders, ai::BrainControls& view, float t) = nullptr;
};
AiBrainCalls& ai_brain_calls();

class AiControls : public MechControls, public ai::BrainControls {
public:
    AiControls();
    ~AiControls() override;
    // An AI source for the vehicle with a brain made from the mission's
    // vehicle record and AI parameters, running `net` (null: the parameters'
    // net); the source owns the brain.
    static AiControls* create(VehicleRecord* vehicle, void* mission_record, const void* params,
                              qnet::Object* net = nullptr);
    void take_target(std::uint32_t handle) override;
    void set_goal(void* entity) override;
    void finish(float t) override;
    void brain_command(void* entity) override;
    void get_up() override;
    void reset_inputs() override {}
    bool is_ai() const override { return true; }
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
    // 1 when the brain was made here and goes with the source.
    std::uint8_t owns_brain = 0;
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
