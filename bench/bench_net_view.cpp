// The AI net editor's display: one frame of a shown net of 500 nodes, each
// linked to the next (the marks placed and drawn, the arrows laid out, the
// pointer's hit tests), beside drawing the same marks and lines plainly
// through the 2D host, read as a ratio.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "draxel/qtwod/host.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/net_editor/net_editor.h"
#include "upgrades/editor/editor_hooks.h"

namespace {

constexpr int kNodes = 500;

class CountingHost : public qtwod::Host {
public:
    void polyline(const qtwod::Point*, std::int32_t segments, const qtwod::Rect*, std::uint16_t) override {
        drawn += segments;
    }
    void circle(std::int32_t, std::int32_t, std::int32_t radius, std::uint16_t, const qtwod::Rect*) override {
        drawn += radius;
    }
    std::int64_t drawn = 0;
};

class Camera : public korv3::EditorHooks {
public:
    void screen_size(std::int32_t* w, std::int32_t* h) override {
        *w = 640;
        *h = 480;
    }
    float* camera_position() override { return position; }
    bool view_pick(float* point) override {
        point[0] = 0.0f;
        point[1] = 0.0f;
        point[2] = 50.0f;
        return true;
    }
    float position[3] = {0.0f, 100.0f, -50.0f};
};

struct Fixture {
    CountingHost host;
    Camera camera;
    korv3::ai::CQAiNetEdit* net = nullptr;
    korv3::ShownNet* shown = nullptr;
    Fixture() {
        qtwod::set_current_host(&host);
        korv3::set_editor_hooks(&camera);
        net = new korv3::ai::CQAiNetEdit(1, nullptr, false);
        std::vector<korv3::ai::NetNode*> nodes;
        for (int i = 0; i < kNodes; ++i) {
            korv3::ai::NetNode* node = net->add_node(nullptr);
            const float at[3] = {static_cast<float>(i % 25) * 8.0f, 0.0f, static_cast<float>(i / 25) * 8.0f};
            node->set_position(at);
            nodes.push_back(node);
        }
        for (int i = 0; i + 1 < kNodes; ++i) nodes[static_cast<std::size_t>(i)]->add_link(nodes[static_cast<std::size_t>(i + 1)]);
        shown = korv3::shown_net_make(net);
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

void BM_NetViewFrame(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        korv3::shown_net_frame(*f.shown);
        benchmark::DoNotOptimize(f.host.drawn);
    }
}
BENCHMARK(BM_NetViewFrame);

// The same marks and lines drawn straight from the nodes' places, projected
// by a plain scale.
void BM_PlainMarks(benchmark::State& state) {
    Fixture& f = fixture();
    qtwod::Host* host = qtwod::current_host();
    for (auto _ : state) {
        for (qnet::Element* e : f.net->table) {
            korv3::ai::NetNode* node = e != nullptr ? e->as_net_node() : nullptr;
            if (node == nullptr) continue;
            const auto x = static_cast<std::int32_t>(node->record.x);
            const auto y = static_cast<std::int32_t>(node->record.z);
            host->circle(x, y, 4, 0xF800, nullptr);
            if (korv3::ai::NetNode* next = node->link_target(0)) {
                const qtwod::Point line[2] = {{x, y}, {static_cast<std::int32_t>(next->record.x),
                                                       static_cast<std::int32_t>(next->record.z)}};
                host->polyline(line, 1, nullptr, 0x07E0);
            }
        }
        benchmark::DoNotOptimize(f.host.drawn);
    }
}
KV3_BASELINE(BM_NetViewFrame, BM_PlainMarks);

}  // namespace

BENCHMARK_MAIN();
