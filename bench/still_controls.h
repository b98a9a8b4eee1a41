#pragma once
// A brain's controls for the fire benchmarks: a vehicle that stands still and
// only counts its trigger pulls, so a frame measures the fire control alone.

#include <cstdint>

#include "korv3/ai_records/brain_controls.h"

namespace kv3bench {

class StillControls : public korv3::ai::BrainControls {
public:
    explicit StillControls(korv3::ai::EntityHandle self) : self_(self) {}
    korv3::ai::EntityHandle vehicle() override { return self_; }
    void stop() override {}
    void drive(float) override {}
    bool recently_hit() override { return false; }
    void set_trigger(std::int32_t t) override {
        if (t != 0) ++pulls;
    }
    bool reversing() override { return false; }
    float throttle() override { return 0.0f; }
    void set_throttle(float) override {}
    void set_turn(float) override {}
    void set_jump_thrust(float) override {}
    void set_air_thrust(float) override {}
    float turn() override { return 0.0f; }
    bool manoeuvre_check() override { return false; }
    korv3::ai::EntityHandle last_attacker() override { return 0; }
    std::int64_t pulls = 0;

private:
    korv3::ai::EntityHandle self_;
};

}  // namespace kv3bench
