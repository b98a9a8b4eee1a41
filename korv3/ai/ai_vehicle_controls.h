#pragma once
// The controls of an AI-driven non-mech vehicle: the vehicle code drives them
// like any vehicle controls; each frame they run the vehicle's brain, which
// sets the throttle, turn, trigger and turret aim through their BrainControls
// side. They own the brain.

#include <cstdint>
#include <memory>

#include "korv3/ai/brain.h"
#include "korv3/ai_records/brain_controls.h"
#include "korv3/ai/vehicle_controls.h"

namespace korv3::ai {

// The vehicle code and the brain both call a per-frame `drive`: the vehicle
// code's is the AI's run of its brain (tick), the brain's is the turret slew
// (turn_turret). Each side forwards its own under its own name.
class VehicleDriveSide : public korv3::VehicleControls {
public:
    using korv3::VehicleControls::VehicleControls;
    void drive(float dt) final { (void)tick(dt); }
    virtual bool tick(float dt) = 0;
};
class BrainDriveSide : public BrainControls {
public:
    void drive(float dt) final { turn_turret(dt); }
    virtual void turn_turret(float dt) = 0;
};

class AiVehicleControls : public VehicleDriveSide, public BrainDriveSide {
public:
    // Builds the brain with `net` (null: the parameters' net) and `params`.
    AiVehicleControls(void* item, qnet::Object* net, const AiParams& params);
    ~AiVehicleControls() override;

    // How many AI vehicle controls live.
    static std::int32_t& live_count();

    // BrainControls.
    EntityHandle vehicle() override;
    void stop() override;
    bool recently_hit() override;
    void set_trigger(std::int32_t value) override;
    bool reversing() override;
    float throttle() override;
    void set_throttle(float x) override;
    void set_turn(float x) override;
    void set_jump_thrust(float) override {}
    void set_air_thrust(float) override {}
    float turn() override;
    bool manoeuvre_check() override { return false; }
    EntityHandle last_attacker() override { return hit.attacker; }

    // The vehicle controls.
    bool in_turret_cone(const float* v, float cosine) override;
    void to_world(float* out, const float* v) override;
    bool tick(float dt) override;
    bool is_dead() override { return is_inactive(); }
    bool is_ai_driven() override { return true; }
    void notify_death(std::int32_t a, std::int32_t b) override;
    void turn_turret(float dt) override;

    // The AI's own: the aim point taken into the vehicle's frame, the turn
    // rate, whether its vehicle is gone, the turret's rotation (nine floats,
    // the identity without a turret) and the brain's death step.
    void set_aim(const float* point);
    float turn_rate();
    bool is_inactive();
    void turret_matrix(float* m);
    void on_destroyed();

    // The field bases' report of a hit on the vehicle by `attacker`.
    void on_vehicle_hit(void* attacker);

    std::unique_ptr<Brain> brain;
    float aim[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t aim_valid = 0;
    HitRecord hit;
};

}  // namespace korv3::ai
