// One step of the ground probe and the body physics of 100 mechs walking on
// a stub slope, beside the bare stub queries the same step makes (seven
// column queries and one segment query a mech). The ratio of the two is the
// cost of the probe's and the physics' own arithmetic.

#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/vehicle_record.h"

namespace {

constexpr int kMechs = 100;
constexpr float kStep = 1.0f / 30.0f;
const float kSlope = std::tan(0.2f);

// Height depends on z alone: at z = 10 the ground is at about 2.03. The angle of -0.2 reported
// below belongs to the same slope as kSlope, so the two must change together.
std::int32_t slope_query(float, float, float z, korv3::SurfaceHits* out) {
    out->count = 1;
    out->hits[0] = {z * kSlope, 0};
    out->slope[0][0] = 0.0f;
    out->slope[0][1] = -0.2f;
    return 0;
}

void open_segments(const float* segments, std::int32_t count, korv3::SegmentHits* results) {
    // A segment takes six floats. With ordinary coordinates the count is 0, an open path, yet the
    // stub still reads its input for each segment.
    for (std::int32_t i = 0; i < count; ++i) results[i].count = segments[i * 6 + 1] < -1e9f ? 1 : 0;
}

// The record points at this matrix and at the probe, so a Mech must stay at one address; the
// benchmark holds each through a unique_ptr. Elements 9 to 11 of the matrix are the position.
struct Mech {
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    korv3::VehicleRecord record;
    std::unique_ptr<korv3::GroundProbe> probe;
};

void BM_ProbeAndPhysics(benchmark::State& state) {
    // Both stubs are installed globally before any probe is created, and taken out again after the
    // loop.
    korv3::set_world_point_query(&slope_query);
    korv3::vehicle_callbacks().segment_query = &open_segments;
    std::vector<std::unique_ptr<Mech>> mechs;
    for (int i = 0; i < kMechs; ++i) {
        auto m = std::make_unique<Mech>();
        m->matrix[9] = static_cast<float>(i) * 20.0f;
        m->record.transform = m->matrix;
        m->record.detail_bits = 16;
        m->record.local_velocity[2] = 5.0f;
        m->probe.reset(korv3::GroundProbe::create(&m->record, 2.0f, 12.0f));
        m->record.ground = m->probe.get();
        korv3::body_probe_setup(m->record);
        mechs.push_back(std::move(m));
    }
    for (auto _ : state) {
        for (auto& m : mechs) {
            m->probe->step(kStep);
            korv3::body_physics_step(m->record);
            // The benchmark moves the mech itself, 5 / 30 or about 0.17 forward a step, so it
            // returns to z = 0 after some 6,000 steps.
            m->matrix[11] += 5.0f * kStep;
            m->matrix[10] += m->record.local_velocity[1] * kStep;
            if (m->matrix[11] > 1000.0f) m->matrix[11] = 0.0f;
        }
        benchmark::DoNotOptimize(mechs.front()->matrix[10]);
    }
    // The records let go of their probes before the mechs, which own them, are destroyed.
    for (auto& m : mechs) m->record.ground = nullptr;
    korv3::set_world_point_query(nullptr);
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
    state.SetItemsProcessed(state.iterations() * kMechs);
}
BENCHMARK(BM_ProbeAndPhysics);

void BM_BareStubQueries(benchmark::State& state) {
    korv3::SurfaceHits hits;
    korv3::SegmentHits segments[4];
    float ends[4 * 6] = {};
    float z = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kMechs; ++i) {
            for (int k = 0; k < 7; ++k) slope_query(0.0f, 50.0f, z + static_cast<float>(k), &hits);
            open_segments(ends, 4, segments);
            // Moving z on for each mech keeps the column queries from repeating the same input.
            z += 0.01f;
        }
        benchmark::DoNotOptimize(hits.hits[0].height);
        benchmark::DoNotOptimize(segments[0].count);
    }
    state.SetItemsProcessed(state.iterations() * kMechs);
}
KV3_BASELINE(BM_ProbeAndPhysics, BM_BareStubQueries);

}  // namespace

BENCHMARK_MAIN();
