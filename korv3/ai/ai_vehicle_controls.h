#pragma once
// The controls of an AI-driven non-mech vehicle: the vehicle code drives them
// like any vehicle controls; each frame they run the vehicle's brain, which
// sets the throttle, turn, trigger and turret aim through their BrainControls
// side. They own the brain.

#include <cstdint>
#include <memory>

#include "korv3/ai/brain.h"
#include "korv3/ai/brain_controls.h"
#include "korv3/ai/vehicle_controls.h"

namespace korv3::ai {

class AiVehicleControls : public korv3::VehicleControls, public BrainControls {
public:
    // Builds the brain with `net` (null: the parameters' net) and `params`.
    AiVehicleControls(void* item, qnet::Object* net, const AiParams& params);
    ~AiVehicleControls() override;

    // How many AI vehicle controls live.
    static std::int32_t& live_count();

    // BrainControls.
    EntityHandle vehicle() override;
    void stop() override;
    void drive(float dt) override;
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
    bool aim_ready(float cosine) override;
    void set_aim(const float* point) override;
    float turn_rate() override;
    bool is_inactive() override;
    bool tick(float dt) override;
    void on_destroyed() override;
    // The vehicle code asks these by the controls' own names.
    bool is_dead() override { return is_inactive(); }
    bool is_ai_driven() override { return true; }

    // The field bases' report of a hit on the vehicle by `attacker`.
    void on_vehicle_hit(void* attacker);

    std::unique_ptr<Brain> brain;
    float aim[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t aim_valid = 0;
    HitRecord hit;
};

}  // namespace korv3::ai
