#include "korv3/ai/ai_vehicle_controls.h"

#include <cmath>

#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

std::int32_t& AiVehicleControls::live_count() {
    static std::int32_t count = 0;
    return count;
}

AiVehicleControls::AiVehicleControls(void* item, qnet::Object* net, const AiParams& params)
    : korv3::VehicleControls(item) {
    kind = 2;
    ++live_count();
    brain = std::make_unique<Brain>(net, params);
    brain->controls = this;
}

AiVehicleControls::~AiVehicleControls() {
    --live_count();
    brain.reset();
    if (vehicle_item != nullptr) {
        BrainHooks* hooks = brain_hooks();
        hooks->brain_detached(hooks->owner_object(vehicle_item));
    }
}

EntityHandle AiVehicleControls::vehicle() {
    return brain_hooks()->handle_for(vehicle_item);
}

void AiVehicleControls::stop() {
    reset();
}

void AiVehicleControls::drive(float dt) {
    slew_turret(dt);
}

bool AiVehicleControls::recently_hit() {
    return brain_hooks()->mission_time() <= hit.last_hit + kRecentHitSeconds;
}

void AiVehicleControls::set_trigger(std::int32_t value) {
    trigger = value & 0xFF;
}

bool AiVehicleControls::reversing() {
    return throttle_input < 0.0f;
}

float AiVehicleControls::throttle() {
    return throttle_input;
}

void AiVehicleControls::set_throttle(float x) {
    throttle_input = x;
}

void AiVehicleControls::set_turn(float x) {
    turn_input = x;
}

float AiVehicleControls::turn() {
    return turn_input;
}

bool AiVehicleControls::aim_ready(float cosine) {
    if (turret_node == nullptr) return true;
    float m[9];
    turret_matrix(m);
    // The aim in the turret's frame; the turret looks down its -z axis.
    const float x = m[0] * aim[0] + m[1] * aim[1] + m[2] * aim[2];
    const float z = m[6] * aim[0] + m[7] * aim[1] + m[8] * aim[2];
    const float flat = std::sqrt(x * x + z * z);
    if (!(flat > 0.0f)) return false;
    return -z / flat > cosine;
}

void AiVehicleControls::set_aim(const float* point) {
    if (point == nullptr) return;
    float m[9];
    brain_hooks()->orientation(vehicle(), m);
    // The transpose of the vehicle's rotation takes the point into its frame.
    for (int i = 0; i < 3; ++i) aim[i] = m[i] * point[0] + m[3 + i] * point[1] + m[6 + i] * point[2];
    aim_valid = 1;
}

float AiVehicleControls::turn_rate() {
    return turn_rate_value = max_turn_rate * turn_input;
}

bool AiVehicleControls::is_inactive() {
    return !brain_hooks()->is_alive(vehicle());
}

bool AiVehicleControls::tick(float dt) {
    return brain->update(*this, dt);
}

void AiVehicleControls::on_destroyed() {
    ContactCache fresh;
    brain->params.check_conditions(*this, vehicle(), fresh);
    brain->play_radio(kRadioEjecting);
}

void AiVehicleControls::on_vehicle_hit(void* attacker) {
    brain->on_hit(hit, vehicle(), brain_hooks()->handle_for(attacker));
}

}  // namespace korv3::ai
