// The mech build of a 300-node chassis beside a plain copy of its tree, and
// one update of 100 mechs beside their bare body physics step. The ratios are
// the cost of the build's own walks (parts, fire points, centroid, probe) and
// of the update's own steps (controls, decays, integration, heat, sounds).

#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/node_copy.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"

namespace {

// Times two pairs of work over shared fixtures. One pair builds and frees a vehicle record from a
// synthetic chassis tree, against copying and deleting that tree. The other steps a row of mechs
// through the full update, against the body physics step alone. Both stepping benchmarks make the
// same mechs and install the same stub world queries first, so the queries add almost nothing to
// either side. The stubs and the build hooks are set through shared state, so a benchmark that
// installs them takes them out again before it returns.
constexpr int kMechs = 100;
constexpr int kNodes = 300;
constexpr float kStep = 1.0f / 30.0f;

// Hooks that carry out what the build needs and report nothing.
class QuietBuild : public korv3::MechBuildHooks {
public:
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    korv3::MechDefinition* mech_definition(std::int32_t) override { return nullptr; }
};

qcls::Node* named(const char* name) {
    qcls::Node* n = qcls::object3d_create();
    qcls::node_set_name(n, name);
    return n;
}

// A chassis tree of 300 nodes: the body's parts and fire points, then plain
// nodes hung under the torso.
qcls::Node* chassis_tree() {
    qcls::Node* root = named("mech_bench");
    qcls::Node* hip = named("hip");
    qcls::Node* torso = named("torso");
    qcls::object3d_add_child(root, hip);
    qcls::object3d_add_child(hip, torso);
    // Root, hip and torso are counted already; the 13 names below bring the count to 16, which
    // leaves 284 nodes for the filler loop.
    int count = 3;
    for (const char* name : {"head", "larm", "rarm", "lhand", "rhand", "lthigh", "rthigh", "lcalf", "rcalf", "lfoot",
                             "rfoot", "centroid", "target"}) {
        qcls::object3d_add_child(torso, named(name));
        ++count;
    }
    char text[32];
    for (int i = 0; count < kNodes; ++i, ++count) {
        // The index is not restarted between the two forms: i = 0 to 9 gives firepoint00 to
        // firepoint09, and i = 10 to 283 gives detail010 to detail283.
        std::snprintf(text, sizeof text, i < 10 ? "firepoint%02d" : "detail%03d", i);
        qcls::object3d_add_child(torso, named(text));
    }
    return root;
}

void BM_BuildChassis(benchmark::State& state) {
    qcls::scene_reset();
    QuietBuild hooks;
    // The hooks object lives on this function's stack, so the pointer set here has to be cleared
    // before the function returns.
    korv3::set_mech_build_hooks(&hooks);
    korv3::MechData data;
    data.key = "bench";
    data.build_tree = chassis_tree();
    data.references = 1 << 30;  // the bench's records never free it
    korv3::MechConfig config(0, "bench");
    int controls = 0;
    for (auto _ : state) {
        korv3::VehicleRecord* v = korv3::VehicleRecord::create_with(&data, &controls, &config, nullptr);
        benchmark::DoNotOptimize(v->root);
        korv3::VehicleRecord::free(v);
    }
    korv3::set_mech_build_hooks(nullptr);
    qcls::scene_reset();
}
BENCHMARK(BM_BuildChassis);

void BM_PlainTreeCopy(benchmark::State& state) {
    qcls::scene_reset();
    qcls::Node* tree = chassis_tree();
    for (auto _ : state) {
        qcls::Node* copy = qcls::node_copy_with(tree, 1, 1);
        benchmark::DoNotOptimize(copy);
        // Deleting the copy inside the timed loop mirrors the free in the build benchmark and
        // keeps copies from piling up over the iterations.
        qcls::node_delete_tree(copy);
    }
    qcls::scene_reset();
}
KV3_BASELINE(BM_BuildChassis, BM_PlainTreeCopy);

// Answers any position with exactly one hit, at zero and with zero slope, so the cost and the
// result do not depend on where a mech stands.
std::int32_t flat_query(float, float, float, korv3::SurfaceHits* out) {
    out->count = 1;
    out->hits[0] = {0.0f, 0};
    out->slope[0][0] = out->slope[0][1] = 0.0f;
    return 0;
}

// Reports no hits for each segment asked about. The count has to be written for every result,
// since the caller's array may hold old values.
void open_segments(const float*, std::int32_t count, korv3::SegmentHits* results) {
    for (std::int32_t i = 0; i < count; ++i) results[i].count = 0;
}

// The record points into this object's own matrix and at its probe, and the probe is created from
// the record's address, so a Mech must stay where it was made. The matrix is a 3x3 identity
// followed by a translation in elements 9 to 11.
struct Mech {
    float matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    korv3::VehicleRecord record;
    std::unique_ptr<korv3::GroundProbe> probe;
};

std::vector<std::unique_ptr<Mech>> mechs() {
    std::vector<std::unique_ptr<Mech>> out;
    for (int i = 0; i < kMechs; ++i) {
        auto m = std::make_unique<Mech>();
        // Spaces the mechs 20 units apart along the first axis, from 0 for the first to 1980 for
        // the last.
        m->matrix[9] = static_cast<float>(i) * 20.0f;
        m->record.transform = m->matrix;
        m->record.detail_bits = 16;
        m->record.local_velocity[2] = 5.0f;
        m->record.angular_velocity[1] = 0.3f;
        m->record.mech_motion.frozen = 1;
        m->probe.reset(korv3::GroundProbe::create(&m->record, 2.0f, 12.0f));
        m->record.ground = m->probe.get();
        korv3::body_probe_setup(m->record);
        // Moves only the owning pointer; the Mech itself keeps its address, so the pointers set
        // above stay valid.
        out.push_back(std::move(m));
    }
    return out;
}

void BM_MechUpdate(benchmark::State& state) {
    korv3::set_world_point_query(&flat_query);
    korv3::vehicle_callbacks().segment_query = &open_segments;
    auto all = mechs();
    for (auto _ : state) {
        for (auto& m : all) {
            korv3::mech_update(&m->record, kStep);
            // Puts the speed back after each update, so every step starts from the same 5 units
            // per second whatever the update did to it.
            m->record.local_velocity[2] = 5.0f;
            if (m->matrix[11] > 1000.0f) m->matrix[11] = 0.0f;
        }
        benchmark::DoNotOptimize(all.front()->record.orientation[0]);
    }
    // The probe is declared last in Mech and so is destroyed before the record; clearing the
    // pointer keeps the record from holding a dead probe.
    for (auto& m : all) m->record.ground = nullptr;
    korv3::set_world_point_query(nullptr);
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
    state.SetItemsProcessed(state.iterations() * kMechs);
}
BENCHMARK(BM_MechUpdate);

void BM_BareBodyPhysics(benchmark::State& state) {
    korv3::set_world_point_query(&flat_query);
    korv3::vehicle_callbacks().segment_query = &open_segments;
    auto all = mechs();
    for (auto _ : state) {
        for (auto& m : all) {
            korv3::body_physics_step(m->record);
            // The physics step is given no integration here, so the position is advanced by hand:
            // 5 / 30 is about 0.167 a step, and the wrap to 0 comes after some 6,000 steps.
            m->matrix[11] += 5.0f * kStep;
            if (m->matrix[11] > 1000.0f) m->matrix[11] = 0.0f;
        }
        benchmark::DoNotOptimize(all.front()->matrix[11]);
    }
    for (auto& m : all) m->record.ground = nullptr;
    korv3::set_world_point_query(nullptr);
    korv3::vehicle_callbacks() = korv3::VehicleCallbacks{};
    state.SetItemsProcessed(state.iterations() * kMechs);
}
KV3_BASELINE(BM_MechUpdate, BM_BareBodyPhysics);

}  // namespace

BENCHMARK_MAIN();
