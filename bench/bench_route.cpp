// The exhaustive route search (korv3::ai::route_start) on a dense net of 99
// node steps, 9 by 11 on a 10-unit grid, each linked to its four neighbours,
// from one corner to the opposite one, beside one walk over every link of the
// same net (each link followed once with its condition tested). The ratio of
// the two is what the search costs over looking at the net once.
//
// The search prunes by the best length found so far, so its cost depends on
// the order in which links are tried: with the links toward the goal first the
// first route found is already a shortest one; with the links away from the
// goal first the search wanders through long routes before the bound tightens.
// The second net is that worst case, and BM_RouteSearchWorstCase reports it.

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/baseline.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/route.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using namespace korv3::ai;
using namespace kv3test::qrd;

constexpr int kColumns = 9;
constexpr int kRows = 11;

int number_of(int x, int z) {
    return z * kColumns + x;
}

// Serves "net_NN" with the grid's nodes; `toward_goal` puts the links to
// +x and +z first, otherwise last.
CompiledNet* grid_net(kv3test::QrdEntrySource& source, std::int32_t number, bool toward_goal) {
    std::vector<Item> entries{text("version"), list({whole(106)})};
    for (int z = 0; z < kRows; ++z) {
        for (int x = 0; x < kColumns; ++x) {
            std::vector<Item> forward, backward;
            if (x + 1 < kColumns) forward.push_back(whole(number_of(x + 1, z)));
            if (z + 1 < kRows) forward.push_back(whole(number_of(x, z + 1)));
            if (x > 0) backward.push_back(whole(number_of(x - 1, z)));
            if (z > 0) backward.push_back(whole(number_of(x, z - 1)));
            std::vector<Item> links = toward_goal ? forward : backward;
            for (Item& l : toward_goal ? backward : forward) links.push_back(l);
            char key[16];
            std::snprintf(key, sizeof key, "node_%02d", number_of(x, z));
            entries.push_back(text(key));
            entries.push_back(list({whole(0),
                                    list({decimal(10.0f * static_cast<float>(x)), decimal(0),
                                          decimal(10.0f * static_cast<float>(z))}),
                                    list(std::move(links))}));
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "net_%02d.qrd", number);
    source.put(name, encode(list({list(std::move(entries))})));
    CQAiNetEdit edit(number, nullptr, true);
    return edit.as_compiled_net();
}

Behaviour* node_at(CompiledNet* net, float x, float z) {
    const float p[3] = {x, 0, z};
    return net->nearest_node(p);
}

struct Grid {
    kv3test::QrdEntrySource source;
    CompiledNet* toward = grid_net(source, 41, true);
    CompiledNet* away = grid_net(source, 42, false);
};

Grid& grid() {
    static Grid* g = new Grid();
    return *g;
}

void search(benchmark::State& state, CompiledNet* net) {
    Behaviour* start = node_at(net, 0, 0);
    Behaviour* goal = node_at(net, 10.0f * (kColumns - 1), 10.0f * (kRows - 1));
    const float here[3] = {0, 0, 0};
    const VehicleFacts facts{"bench", 1, here};
    float length = 0;
    for (auto _ : state) {
        RouteFinderPlace place;
        if (!route_start(place, &facts, net, start, goal)) {
            state.SkipWithError("no route");
            return;
        }
        length = place->best_length;
        route_free(place);
    }
    state.counters["route_length"] = length;
}

void BM_RouteSearch(benchmark::State& state) {
    search(state, grid().toward);
}
BENCHMARK(BM_RouteSearch);

void BM_RouteSearchWorstCase(benchmark::State& state) {
    search(state, grid().away);
}
BENCHMARK(BM_RouteSearchWorstCase);

void BM_NetLinkWalk(benchmark::State& state) {
    CompiledNet* net = grid().toward;
    const VehicleFacts facts{"bench", 1, nullptr};
    for (auto _ : state) {
        std::int32_t usable = 0;
        for (qnet::Element* e : net->table) {
            Behaviour* b = e != nullptr ? e->as_behaviour() : nullptr;
            if (b == nullptr) continue;
            for (std::int32_t i = 0; i < b->link_count(); ++i) {
                Behaviour* t = b->link(i);
                if (t != nullptr && t->condition(&facts, b)) ++usable;
            }
        }
        benchmark::DoNotOptimize(usable);
    }
}
KV3_BASELINE(BM_RouteSearch, BM_NetLinkWalk);
KV3_BASELINE(BM_RouteSearchWorstCase, BM_NetLinkWalk);

}  // namespace

BENCHMARK_MAIN();
