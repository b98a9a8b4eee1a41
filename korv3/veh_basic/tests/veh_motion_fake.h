/*
 * Answers the vehicle code's world queries from a few planes and numbers that a test sets, so that
 * expected results can be worked out by hand. A test installs a FakeWorld with
 * set_veh_basic_hooks, builds a TestVehicle and calls the motion functions, which then reach the
 * world through the overrides. The vectors only grow, so a test that looks at a single step or
 * case clears them first. The two query methods write just part of each hit and leave the rest as
 * the caller made it.
 */
#pragma once
// A small fake world for the vehicle motion: ground as a function of x and z
// (NaN: nothing below), an optional water plane, a wall plane x = wall_x
// facing -x and a ceiling plane; the fixed 1/30 s step; records of the node
// switches, the track scrolls and the swept segments.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "korv3/veh_basic/veh_basic.h"
#include "korv3/veh_basic/veh_motion.h"

namespace korv3::testing {

class FakeWorld : public VehBasicHooks {
public:
    std::function<float(float, float)> ground = [](float, float) { return 0.0f; };
    // A level at or below -1e8 counts as no water in test_points, so the default switches it off.
    float water = -1.0e9f;
    float wall_x = 1.0e9f;
    float ceiling = 1.0e9f;
    std::int32_t camera = 0;
    std::uint32_t frame = 100;
    float clock = 0.0f;
    // Gets the flag of every set_node_active call, whichever node it was for.
    std::vector<std::int32_t> shadow_switches;
    std::vector<float> scrolls;
    std::vector<SweepSegment> swept;
    std::int32_t reports = 0;

    std::int64_t unported(const char*, qgame::UnportedArgs) override {
        ++reports;
        return 0;
    }
    float frame_step() override { return 1.0f / 30.0f; }
    float inverse_frame_step() override { return 30.0f; }
    std::int32_t camera_mode_id() override { return camera; }
    void resync_vehicle(BasicVehicle*) override {}
    void set_intersect(qcls::Node*, std::int32_t) override {}
    void set_rotation(qcls::Node*, float, float, float) override {}
    void update_node(qcls::Node*) override {}
    void set_node_active(qcls::Node*, std::int32_t on) override { shadow_switches.push_back(on); }
    // The node doubles as its own model, so a non-null node gives a non-null model.
    void* node_model(qcls::Node* node) override { return node; }
    float texture_scroll(void*, float, float speed) override {
        scrolls.push_back(speed);
        return 0.0f;
    }
    void* node_entity(qcls::Node*) override { return nullptr; }
    bool object_takes_hits(void*) override { return false; }
    std::uint32_t frame_counter() override { return frame; }
    float game_clock() override { return clock; }
    void anim_play(qeff::AnimEntry*, qcls::Node*) override {}
    void stop_effect(qeff::AnimEntry*) override {}
    void weapon_state(void*, std::int32_t, float) override {}

    // Points are packed x, y, z triples, and out must be a ProbeResults with room for count
    // points. Each point gets up to two hits, ground before water.
    void test_points(const float* points, std::int32_t count, float length, void* out) override {
        auto* results = static_cast<ProbeResults*>(out);
        for (std::int32_t i = 0; i < count; ++i) {
            ProbeResult& r = results->points[i];
            r.count = 0;
            const float x = points[3 * i], y = points[3 * i + 1], z = points[3 * i + 2];
            const float g = ground(x, z);
            // Both ends of the range count: from y 10 with length 4, ground from 6 to 10 is hit.
            if (!std::isnan(g) && g <= y && g >= y - length) {
                ProbeHit& hit = r.hits[r.count++];
                hit.height = g;
                hit.point[0] = x, hit.point[1] = g, hit.point[2] = z;
            }
            // Length does not limit water: any surface at or below the point is hit, however deep.
            if (water > -1.0e8f && water <= y) {
                ProbeHit& hit = r.hits[r.count++];
                hit.height = water;
                hit.water = 1;
            }
        }
    }
    void test_point_list(const void* segments, std::int32_t count, void* out) override {
        const auto* s = static_cast<const SweepSegment*>(segments);
        auto* results = static_cast<SweepResults*>(out);
        results->count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            swept.push_back(s[i]);
            // Only a crossing towards +x counts, and a start already on the wall gives no hit.
            // Once kSweepHits is reached, further hits are dropped.
            if (s[i].start[0] < wall_x && s[i].end[0] >= wall_x && results->count < kSweepHits) {
                SweepHit& hit = results->hits[results->count++];
                hit.normal[0] = -1.0f;
                // The divisor is positive, since start is below wall_x and end is not. From 0 to 1
                // with the wall at 0.5, t is 0.5.
                const float t = (wall_x - s[i].start[0]) / (s[i].end[0] - s[i].start[0]);
                for (int k = 0; k < 3; ++k) hit.point[k] = s[i].start[k] + t * (s[i].end[k] - s[i].start[k]);
                hit.segment = i;
            }
            // Looks at the end alone, so a segment that starts above the ceiling hits too, and one
            // segment can give both a wall and a ceiling hit.
            if (s[i].end[1] >= ceiling && results->count < kSweepHits) {
                SweepHit& hit = results->hits[results->count++];
                hit.normal[1] = -1.0f;
                hit.point[0] = s[i].end[0], hit.point[1] = ceiling, hit.point[2] = s[i].end[2];
                hit.segment = i;
            }
        }
    }
};

// A vehicle with the definition's defaults, four support points in a ring
// (front left, front right, back right, back left) and six collision points.
struct TestVehicle {
    // The two members hold each other's address, so a TestVehicle must stay where it was built.
    VehicleControls controls;
    BasicVehicle vehicle;

    explicit TestVehicle(std::int32_t mode) {
        vehicle.controls = &controls;
        controls.vehicle = &vehicle;
        controls.mode = mode;
        controls.rates[0] = 10, controls.rates[1] = 30;
        controls.turns[0] = 0.6f, controls.turns[1] = 2.0f;
        controls.turn_damping = 30;
        controls.rate_damping[0] = 30, controls.rate_damping[1] = 30;
        controls.a_damping = 8;
        controls.mode_alt = 2.0f;
        controls.collision_d[0] = 0.5f, controls.collision_d[1] = 0.15f;
        controls.gravity = 20.0f;
        controls.speed_limit = 30, controls.turn_limit = 2.0f;
        const float support[4][3] = {{-2, 0, -3}, {2, 0, -3}, {2, 0, 3}, {-2, 0, 3}};
        controls.support_count = 4;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) controls.support_points[i][k] = support[i][k];
        // The sweep test relies on this order: 0 to 2 in front, 3 and 5 behind, 4 on top.
        const float collide[6][3] = {{-2, 1, -4}, {0, 1, -4}, {2, 1, -4}, {-2, 1, 4}, {0, 2, 0}, {2, 1, 4}};
        controls.collision_count = 6;
        for (int i = 0; i < 6; ++i)
            for (int k = 0; k < 3; ++k) controls.collision_points[i][k] = collide[i][k];
        // The matrix has to be built before it is copied, so that the previous pose equals the
        // starting one.
        vehicle_matrix_from_angles(&vehicle);
        std::copy(std::begin(vehicle.matrix), std::end(vehicle.matrix), controls.previous_matrix);
    }
};

}  // namespace korv3::testing
