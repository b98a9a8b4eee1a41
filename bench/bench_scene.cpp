// The scene graph's per-frame passes beside the plain loops they stand for, and
// the matrix product with the exact-float switch on and off.
//
// A tree of 10,000 object3d nodes (a root, 99 children, 100 leaves under each)
// with an action callback on every node. BM_ActionPass runs the action pass;
// BM_ActionPlainLoop calls the same callback on the same nodes from a vector.
// BM_UpdatePass moves every node and runs the update-list pass; BM_UpdatePlainLoop
// moves every node and calls gwNodeUpdate on each, leaves before parents.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/switches/switches.h"

namespace {

std::uint64_t g_calls = 0;

void tick(qcls::Node* node) {
    g_calls += static_cast<std::uint64_t>(node->serial);
}

// The tree, leaves first (the order in which an update must run).
std::vector<qcls::Node*> build_tree() {
    qcls::scene_reset();
    std::vector<qcls::Node*> leaves_first;
    qcls::Node* root = qcls::object3d_create();
    std::vector<qcls::Node*> parents;
    for (int c = 0; c < 99; ++c) {
        qcls::Node* child = qcls::object3d_create();
        qcls::node_add_child(root, child);
        parents.push_back(child);
        for (int l = 0; l < 100; ++l) {
            qcls::Node* leaf = qcls::object3d_create();
            qcls::node_add_child(child, leaf);
            leaves_first.push_back(leaf);
        }
    }
    leaves_first.insert(leaves_first.end(), parents.begin(), parents.end());
    leaves_first.push_back(root);
    for (qcls::Node* n : leaves_first) qcls::node_set_action_callback(n, tick);
    qcls::update_pass();
    return leaves_first;
}

void BM_ActionPass(benchmark::State& state) {
    const std::vector<qcls::Node*> nodes = build_tree();
    for (auto _ : state) {
        qcls::actions_run();
        benchmark::DoNotOptimize(g_calls);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
    qcls::scene_reset();
}
BENCHMARK(BM_ActionPass);

void BM_ActionPlainLoop(benchmark::State& state) {
    const std::vector<qcls::Node*> nodes = build_tree();
    for (auto _ : state) {
        for (qcls::Node* n : nodes) n->action(n);
        benchmark::DoNotOptimize(g_calls);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
    qcls::scene_reset();
}
KV3_BASELINE(BM_ActionPass, BM_ActionPlainLoop);

void move_all(const std::vector<qcls::Node*>& nodes, float x) {
    for (qcls::Node* n : nodes) qcls::object3d_set_translate(n, x, 0, 0);
}

void BM_UpdatePass(benchmark::State& state) {
    const std::vector<qcls::Node*> nodes = build_tree();
    float x = 0;
    for (auto _ : state) {
        move_all(nodes, x += 1);
        qcls::update_pass();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
    qcls::scene_reset();
}
BENCHMARK(BM_UpdatePass);

void BM_UpdatePlainLoop(benchmark::State& state) {
    const std::vector<qcls::Node*> nodes = build_tree();
    float x = 0;
    for (auto _ : state) {
        move_all(nodes, x += 1);
        for (qcls::Node* n : nodes) gwNodeUpdate(n);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes.size()));
    qcls::scene_reset();
}
KV3_BASELINE(BM_UpdatePass, BM_UpdatePlainLoop);

void product(benchmark::State& state, std::uint8_t exact) {
    korv3::switches().exact_float = exact;
    qmath::Matrix43 a{
        {{0.1f, 0.7f, 1.3f}, {-2.9f, 0.33f, 7.1f}, {1e-3f, 3.7f, -0.77f}, {1234.5f, -89.1f, 0.05f}}};
    const qmath::Matrix43 b{
        {{0.6f, -0.45f, 0.21f}, {1.7f, 0.03f, -5.3f}, {0.013f, 2.2f, 0.9f}, {-77.7f, 345.6f, 0.1f}}};
    qmath::Matrix43 out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        qmath::matrix_product(a, b, &out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    korv3::switches().exact_float = 1;
}

void BM_MatrixProductExactOn(benchmark::State& state) {
    product(state, 1);
}
BENCHMARK(BM_MatrixProductExactOn);

void BM_MatrixProductExactOff(benchmark::State& state) {
    product(state, 0);
}
KV3_BASELINE(BM_MatrixProductExactOn, BM_MatrixProductExactOff);

}  // namespace

BENCHMARK_MAIN();
