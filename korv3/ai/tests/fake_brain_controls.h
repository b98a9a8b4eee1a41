/*
 * Stands in for a vehicle's controls with plain public fields: a setter keeps the last value given
 * and its getter hands it back, so a test can preset what the brain reads and inspect what it set.
 * stop and drive add their names to calls and leave the throttle as it was; both thrusts are
 * dropped.
 */
#pragma once
// Test-only BrainControls: records what the brain asks of the vehicle.

#include <string>
#include <vector>

#include "korv3/ai_records/brain_controls.h"

namespace kv3test {

class FakeBrainControls : public korv3::ai::BrainControls {
public:
    korv3::ai::EntityHandle handle = 0;
    bool hit = false;
    float throttle_value = 0.0f;
    float turn_value = 0.0f;
    std::int32_t trigger = 0;
    std::vector<std::string> calls;

    korv3::ai::EntityHandle vehicle() override { return handle; }
    void stop() override { calls.push_back("stop"); }
    void drive(float) override { calls.push_back("drive"); }
    bool recently_hit() override { return hit; }
    void set_trigger(std::int32_t value) override { trigger = value; }
    // Follows the stored throttle: -0.5 reads as reversing, 0 does not.
    bool reversing() override { return throttle_value < 0.0f; }
    float throttle() override { return throttle_value; }
    void set_throttle(float x) override { throttle_value = x; }
    void set_turn(float x) override { turn_value = x; }
    void set_jump_thrust(float) override {}
    void set_air_thrust(float) override {}
    float turn() override { return turn_value; }
    bool manoeuvre_check() override { return false; }
    korv3::ai::EntityHandle last_attacker() override { return 0; }
};

}  // namespace kv3test
