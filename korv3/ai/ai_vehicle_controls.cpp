/*
 * Joins a vehicle's input fields to the brain that drives it. A frame enters through tick, which
 * runs the brain's update; the brain answers through the setters for throttle, turn and trigger,
 * and the turret slew works from the aim stored by set_aim. Hits and the vehicle's death go the
 * other way, into the brain. Orientation, mission time and handles come from brain_hooks, so the
 * hooks must be in place before these methods run.
 */
#include "korv3/ai/ai_vehicle_controls.h"

#include <bit>
#include <cmath>

#include "korv3/ai/brain_hooks.h"

namespace korv3::ai {

std::int32_t& AiVehicleControls::live_count() {
    static std::int32_t count = 0;
    return count;
}

AiVehicleControls::AiVehicleControls(void* item, qnet::Object* net, const AiParams& params)
    : VehicleDriveSide(item) {
    kind = 2;
    ++live_count();
    brain = std::make_unique<Brain>(net, params);
    brain->controls = this;
}

AiVehicleControls::~AiVehicleControls() {
    --live_count();
    // The brain goes before the detach report, so a handler of brain_detached finds none here.
    // Without a vehicle item there is no report.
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
    clear_input();
}

bool AiVehicleControls::recently_hit() {
    return brain_hooks()->mission_time() <= hit.last_hit + kRecentHitSeconds;
}

void AiVehicleControls::set_trigger(std::int32_t value) {
    // Keeps the low byte only: 0x101 becomes 1 and 0x100 becomes 0.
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

bool AiVehicleControls::in_turret_cone(const float* v, float cosine) {
    if (turret_node == nullptr) return true;
    float m[9];
    turret_matrix(m);
    // The vector in the turret's frame; the turret looks down its -z axis.
    const float e = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    // m[3] to m[5], the turret's y axis, are left out, so height plays no part. With e = 3 and f =
    // -4, flat is 5 and the test is 0.8 > cosine.
    const float f = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
    const float flat = std::sqrt(e * e + f * f);
    // A vector straight along the y axis has no flat direction and fails; the negated test turns
    // away NaN too.
    if (!(flat > 0.0f)) return false;
    return -f / flat > cosine;
}

void AiVehicleControls::to_world(float* out, const float* v) {
    float m[9];
    brain_hooks()->orientation(vehicle(), m);
    // Copied first so that out and v may be the same array. out needs room for four floats.
    const float x = v[0], y = v[1], z = v[2];
    for (int i = 0; i < 3; ++i) out[i] = x * m[i] + y * m[3 + i] + z * m[6 + i];
    out[3] = 1.0f;
}

void AiVehicleControls::turret_matrix(float* m) {
    const float* w = turret_node != nullptr
                         ? korv3::veh_controls_hooks()->world_matrix(static_cast<qcls::Node*>(turret_node))
                         : nullptr;
    for (int i = 0; i < 9; ++i) m[i] = w != nullptr ? w[i] : ((i % 4 == 0) ? 1.0f : 0.0f);
}

void AiVehicleControls::turn_turret(float dt) {
    if (turret_node == nullptr || aim_valid == 0) return;
    float m[9];
    turret_matrix(m);
    const float e = aim[0] * m[6] + aim[1] * m[7] + aim[2] * m[8];
    const float d = aim[0] * m[0] + aim[1] * m[1] + aim[2] * m[2];
    const float flat = d * d + e * e;
    if (flat <= 0.0f) return;
    const float len = std::sqrt(flat);
    // Zero when the aim lies along the turret's -z axis, the way it looks.
    const float angle = std::atan2(-d / len, -e / len);
    if (std::fabs(angle) <= 0.001f) return;
    // e^(-5.545 dt) from the bit pattern of 1.0 moved down by a multiple of dt.
    const auto shift = static_cast<std::int64_t>(static_cast<double>(dt) * 5.5451775 * -12102200.0);
    // A dt of 0.125 moves the pattern down by about 2^23, one exponent step, so r is about 0.5 and
    // half the remaining angle is turned.
    const float r = std::bit_cast<float>(static_cast<std::uint32_t>(0x3F800000 + shift));
    korv3::veh_controls_hooks()->rotate_node(static_cast<qcls::Node*>(turret_node), 0.0f, (1.0f - r) * angle,
                                             0.0f);
}

void AiVehicleControls::notify_death(std::int32_t, std::int32_t) {
    on_destroyed();
}

void AiVehicleControls::set_aim(const float* point) {
    // Null keeps the earlier aim and its valid mark.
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
    // An empty cache makes the conditions look the contact up anew instead of using one found
    // earlier in the frame.
    ContactCache fresh;
    brain->params.check_conditions(*this, vehicle(), fresh);
    brain->play_radio(kRadioEjecting);
}

void AiVehicleControls::on_vehicle_hit(void* attacker) {
    brain->on_hit(hit, vehicle(), brain_hooks()->handle_for(attacker));
}

}  // namespace korv3::ai
