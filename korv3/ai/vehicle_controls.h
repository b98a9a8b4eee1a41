#pragma once
// The controls of a non-mech vehicle: throttle, turn, trigger and the turret's
// aim, read by the vehicle's dynamics each frame. This is the least of them
// that the AI vehicle controls build on; the vehicle code's own controls and
// its turret slew are not built yet.

#include <cstdint>

namespace korv3 {

class VehicleControls {
public:
    explicit VehicleControls(void* item) : vehicle_item(item) {}
    virtual ~VehicleControls() = default;
    VehicleControls(const VehicleControls&) = delete;
    VehicleControls& operator=(const VehicleControls&) = delete;

    // Clears the inputs.
    virtual void reset() { throttle_input = 0.0f, turn_input = 0.0f, trigger = 0; }
    // Whether the turret points within the cosine of the stored aim.
    virtual bool aim_ready(float /*cosine*/) { return true; }
    virtual void set_aim(const float* /*point*/) {}
    virtual float turn_rate() { return turn_rate_value = max_turn_rate * turn_input; }
    virtual bool is_inactive() { return false; }
    // The per-frame step; true when the vehicle was driven.
    virtual bool tick(float /*dt*/) { return false; }
    virtual void on_destroyed() {}

    // The turret's rotation (nine floats, row after row); the identity
    // until the vehicle code gives it.
    virtual void turret_matrix(float* m) {
        for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    }
    // Turns the turret toward the stored aim.
    virtual void slew_turret(float /*dt*/) {}

    float throttle_input = 0.0f;
    float turn_input = 0.0f;
    float turn_rate_value = 0.0f;
    float max_turn_rate = 0.0f;
    std::int32_t trigger = 0;
    // 2 for AI controls.
    std::int32_t kind = 0;
    void* turret_node = nullptr;
    void* vehicle_item = nullptr;
};

}  // namespace korv3
