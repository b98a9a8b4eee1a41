#pragma once
// Test-only world for the behaviour states: the recording brain hooks with
// headings, stopping throttles, an allowed-area limit and a field base under
// the test's control, and fake vehicles that integrate throttle and turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/ai/ai_nets.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/tests/fake_brain_controls.h"
#include "korv3/ai/tests/recording_brain_hooks.h"

namespace kv3test {

class WorldHooks : public RecordingBrainHooks {
public:
    // Heading angles (radians, 0 along +z, growing toward +x) by handle.
    std::map<korv3::ai::EntityHandle, float> yaw;
    std::vector<float> stop_distances;
    // The allowed area: a way whose goal lies beyond |x| = limit_x is cut
    // there.
    std::optional<float> limit_x;
    std::optional<std::array<float, 3>> base_point;

    void ground_position(korv3::ai::EntityHandle h, float* x, float* z) override {
        const float a = yaw[h];
        *x = std::sin(a);
        *z = std::cos(a);
    }
    // The throttle that stops within the distance: 1 per 50 units.
    float speed_fraction(korv3::ai::EntityHandle, float distance) override {
        stop_distances.push_back(distance);
        return std::clamp(distance / 50.0f, 0.0f, 1.0f);
    }
    // The segment test: none blocked unless the test says so; calls counted.
    std::function<bool(const float*, const float*)> blocker;
    int segment_tests = 0;
    bool segment_blocked(const float* a, const float* b) override {
        ++segment_tests;
        return blocker ? blocker(a, b) : false;
    }
    std::vector<std::array<float, 3>> limit_goals;
    bool limit_path(korv3::ai::EntityHandle h, const float* goal, float* point) override {
        limit_goals.push_back({goal[0], goal[1], goal[2]});
        if (!limit_x || std::fabs(goal[0]) <= *limit_x) return false;
        const float* p = entities[h].position;
        point[0] = std::copysign(*limit_x, goal[0]);
        point[1] = p[1];
        point[2] = p[2] + (goal[2] - p[2]) * 0.5f;
        lines.push_back("limit_path");
        return true;
    }
    // The top speed is 10 units a second at full throttle; stopping takes 5.
    float speed_for_throttle(korv3::ai::EntityHandle, float x) override { return 10.0f * x; }
    double throttle_for_speed(korv3::ai::EntityHandle, float) override { return 5.0; }
    // Mechs shut down through the hooks stay so until started again.
    std::map<korv3::ai::EntityHandle, bool> shut;
    void set_shut_down(korv3::ai::EntityHandle h, std::int32_t on) override {
        lines.push_back("set_shut_down(" + brain_trace_value(h) + ", " + brain_trace_value(on) + ")");
        shut[h] = on != 0;
    }
    bool is_shut_down(korv3::ai::EntityHandle h) override { return shut[h]; }
    std::int32_t jump_capacity = 0;
    void describe(korv3::ai::EntityHandle, korv3::ai::EntityDescription* d) override { d->count = jump_capacity; }
    std::map<korv3::ai::EntityHandle, std::array<float, 3>> velocities;
    void velocity(korv3::ai::EntityHandle h, float* v) override {
        const std::array<float, 3> given = velocities[h];
        for (int i = 0; i < 3; ++i) v[i] = given[static_cast<std::size_t>(i)];
    }
    bool field_base_position(float* point) override {
        if (!base_point) return false;
        point[0] = (*base_point)[0];
        point[1] = (*base_point)[1];
        point[2] = (*base_point)[2];
        return true;
    }
};

// A vehicle that turns at 2 radians a second at full turn and runs 10 units a
// second at full throttle, driven by its controls.
struct FakeVehicle {
    WorldHooks& hooks;
    FakeBrainControls& controls;
    korv3::ai::EntityHandle handle;

    void place(float x, float z, float yaw) {
        hooks.entity(handle).position[0] = x;
        hooks.entity(handle).position[1] = 0.0f;
        hooks.entity(handle).position[2] = z;
        hooks.yaw[handle] = yaw;
    }
    void step(float dt) {
        float& a = hooks.yaw[handle];
        a += controls.turn_value * 2.0f * dt;
        float* p = hooks.entity(handle).position;
        const float v = controls.throttle_value * 10.0f * dt;
        p[0] += std::sin(a) * v;
        p[2] += std::cos(a) * v;
    }
    float distance_to(float x, float z) const {
        const float* p = hooks.entities[handle].position;
        return std::hypot(p[0] - x, p[2] - z);
    }
};

// A brain's test on the fake world: the hooks installed, one vehicle `self`
// driven by its controls, a one-node net 55 and the switches put back after.
struct BrainOnWorld : ::testing::Test {
    static constexpr korv3::ai::EntityHandle kSelf = 0x100001;
    WorldHooks hooks;
    FakeBrainControls controls;
    FakeVehicle vehicle{hooks, controls, kSelf};
    korv3::ai::CompiledNet* net = nullptr;
    korv3::Switches saved = korv3::switches();

    void SetUp() override {
        korv3::ai::set_brain_hooks(&hooks);
        korv3::ai::brain_flag() = 1;
        controls.handle = kSelf;
        net = new korv3::ai::CompiledNet(55, 1);
        const float at[3] = {0, 0, 0};
        const std::int32_t none[1] = {-1};
        net->table.push_back(new korv3::ai::NodeStep(korv3::ai::kNodeKind, at, none, 0));
    }
    void TearDown() override {
        korv3::switches() = saved;
        korv3::ai::brain_flag() = 0;
        korv3::ai::set_brain_hooks(nullptr);
        delete net;
    }
    // A brain on net 55 steering through the controls.
    std::unique_ptr<korv3::ai::Brain> make(bool attack_enabled = false) {
        korv3::ai::AiParams p;
        p.net_number = 55;
        if (attack_enabled) p.attack_enabled = 1;
        auto brain = std::make_unique<korv3::ai::Brain>(nullptr, p);
        brain->controls = &controls;
        return brain;
    }
};

}  // namespace kv3test
