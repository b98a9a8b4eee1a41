// A mod's world given as the data tool's JSON: `qcls::draxel_from_json`
// turning some 20 MB of documents into the world file, beside
// `qutl_json::parse` reading the same five texts into its own values. The
// ratio of the two is what the conversion (streamed models and nodes, every
// field checked and written) costs against the general reader.

#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qutl_json/qutl_json.h"
#include "upgrades/json/draxel_json.h"
#include "upgrades/json/tests/world_json.h"

namespace {

constexpr std::size_t kModels = 2000;

// Models of 40 vertices; Object3d nodes under one window until the whole
// reaches the target size.
world_json::Documents make_world(std::size_t target_size) {
    // The sample supplies the whole set of documents; the models, nodes and metadata are replaced
    // at the end and the others stay as they are.
    world_json::Documents d = world_json::sample_world();
    std::string models = "[";
    for (std::size_t m = 0; m < kModels; ++m) {
        models += m ? ",\n" : "\n";
        models +=
            "{\"model_type\": \"Default\", \"facade_mode\": \"CylindricalY\", \"flags\": {\"lighting\": "
            "true},"
            " \"parent_count\": 1, \"vertices\": [";
        for (int v = 0; v < 40; ++v) {
            // The heights repeat every 97 models: y is -0.25 for model 0, -96.25 for model 96 and
            // -0.25 again for model 97. x runs from 0.5 to 39.5 within each model.
            models += (v ? ", " : "") + std::string("{\"x\": ") + std::to_string(v) + ".5, \"y\": -" +
                      std::to_string(m % 97) + ".25, \"z\": 3.125}";
        }
        models +=
            "], \"normals\": [], \"morphs\": [], \"lights\": [], \"polygons\": [],"
            " \"texture_scroll\": {\"u\": 0, \"v\": 0}, \"bbox_mid\": {\"x\": 1, \"y\": 2, \"z\": 3},"
            " \"bbox_diag\": 4, \"polygons_ptr\": 0, \"vertices_ptr\": 0, \"normals_ptr\": 0,"
            " \"lights_ptr\": 0, \"morphs_ptr\": 0}";
    }
    models += "]";
    // The window is written first and so has index 0, which is what the "[0]" of each Object3d
    // node below refers to.
    std::string nodes =
        "[\n" + world_json::node("window",
                                 "{\"Window\": {\"origin_x\": 0, \"origin_y\": 0, \"resolution_x\": "
                                 "640, \"resolution_y\": 480}}",
                                 "[]", "[]");
    // Starts at 1 for the window, so it is both the number of nodes so far and the index of the
    // next one: the first Object3d node is thing_1.
    std::size_t count = 1;
    // The models' text counts towards the target too, and the size is tested before each node is
    // added, so the sum ends at or just past the target.
    while (models.size() + nodes.size() < target_size) {
        std::string n = world_json::node(
            "thing_" + std::to_string(count),
            "{\"Object3d\": {\"opacity\": 0.5, \"color\": null, \"unk\": 0, \"signs\": 0, \"transform\": "
            "{\"RotateTranslateScale\": {\"rotate\": {\"x\": 0.1, \"y\": 0.2, \"z\": 0.3}, \"translate\": "
            "{\"x\": 10,"
            " \"y\": 20, \"z\": 30}, \"scale\": {\"x\": 1, \"y\": 1, \"z\": 1}}}}}",
            "[0]", "[]");
        // The node text comes with no model, and the index is put in by replacing that exact
        // spelling; if it were not found, replace would throw std::out_of_range. The remainder
        // keeps the index within 0 to 1999: thing_1 takes model 1, thing_2000 model 0, thing_2001
        // model 1 again.
        const std::string no_model = "\"model_index\": -1";
        n.replace(n.find(no_model), no_model.size(), "\"model_index\": " + std::to_string(count % kModels));
        nodes += ",\n" + n;
        ++count;
    }
    nodes += "\n]\n";
    d["models.json"] = models;
    d["nodes.json"] = nodes;
    // Written last because the node count is known only after the loop. Both declared sizes exceed
    // what is filled: 2001 for the 2000 models, and ten more than the nodes written.
    d["metadata.json"] = "{\"material_array_size\": 6, \"model_array_size\": " + std::to_string(kModels + 1) +
                         ", \"node_array_size\": " + std::to_string(count + 10) + ", \"node_last_free\": -1}";
    return d;
}

// Built once, on the first call, and shared by both benchmarks, so they read identical texts. Each
// calls it ahead of its loop, which keeps the building out of the timing.
const world_json::Documents& world() {
    static const world_json::Documents d = make_world(20 << 20);
    return d;
}

std::int64_t total_bytes(const world_json::Documents& d) {
    std::int64_t n = 0;
    for (const auto& [name, text] : d) n += static_cast<std::int64_t>(text.size());
    return n;
}

void BM_DraxelFromJson(benchmark::State& state) {
    const world_json::Documents& d = world();
    for (auto _ : state) {
        // A new vector in each iteration carries no capacity over, so growing the output is timed
        // every time.
        std::vector<std::uint8_t> out;
        std::string error;
        // The lambda returns each document by value, so copying the text is part of the timed
        // conversion. A name that is not in the set makes at() throw.
        const bool ok = qcls::draxel_from_json([&](std::string_view name) { return d.at(std::string(name)); },
                                               &out, &error);
        if (!ok) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(d));
}
BENCHMARK(BM_DraxelFromJson)->Unit(benchmark::kMillisecond);

void BM_QutlJsonParseOfTheSameDocuments(benchmark::State& state) {
    const world_json::Documents& d = world();
    for (auto _ : state) {
        for (const auto& [name, text] : d) {
            // A new value for each document, so both building the parsed tree and freeing it fall
            // within the timing.
            qutl_json::Value value;
            benchmark::DoNotOptimize(qutl_json::parse(text, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * total_bytes(d));
}
KV3_BASELINE(BM_DraxelFromJson, BM_QutlJsonParseOfTheSameDocuments)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
