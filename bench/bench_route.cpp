// The route search (korv3::ai::route_start) on dense nets of 96 and 400 node
// steps, 8 by 12 and 20 by 20 on a 10-unit grid, each linked to its four
// neighbours, from one corner to the opposite one, beside one walk over every
// link of the same net (each link followed once with its condition tested).
// The ratio of the two is what the search costs over looking at the net once.
//
// The answer is the exhaustive walk's (links in link order, the first of
// equal routes kept), and a grid holds very many routes of equal length; the
// order in which links are tried decides which one the walk meets first:
// toward the goal first, the first route it meets is already a shortest one;
// away from the goal first, it meets long routes before short ones. The
// second net is that worst case, and BM_RouteSearchWorstCase reports it.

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

struct Size {
    int columns, rows;
};
constexpr Size kSizes[] = {{8, 12}, {20, 20}};

const Size& size_of(int nodes) {
    return nodes == kSizes[0].columns * kSizes[0].rows ? kSizes[0] : kSizes[1];
}

// Serves "net_NN" with the grid's nodes; `toward_goal` puts the links to
// +x and +z first, otherwise last.
CompiledNet* grid_net(kv3test::QrdEntrySource& source, std::int32_t number, const Size& size,
                      bool toward_goal) {
    const auto number_of = [&size](int x, int z) { return z * size.columns + x; };
    std::vector<Item> entries{text("version"), list({whole(106)})};
    for (int z = 0; z < size.rows; ++z) {
        for (int x = 0; x < size.columns; ++x) {
            std::vector<Item> forward, backward;
            if (x + 1 < size.columns) forward.push_back(whole(number_of(x + 1, z)));
            if (z + 1 < size.rows) forward.push_back(whole(number_of(x, z + 1)));
            if (x > 0) backward.push_back(whole(number_of(x - 1, z)));
            if (z > 0) backward.push_back(whole(number_of(x, z - 1)));
            std::vector<Item> links = toward_goal ? forward : backward;
            for (Item& l : toward_goal ? backward : forward) links.push_back(l);
            char key[16];
            std::snprintf(key, sizeof key, "node_%03d", number_of(x, z));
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
    CompiledNet* toward[2] = {grid_net(source, 41, kSizes[0], true), grid_net(source, 43, kSizes[1], true)};
    CompiledNet* away[2] = {grid_net(source, 42, kSizes[0], false), grid_net(source, 44, kSizes[1], false)};
};

Grid& grid() {
    static Grid* g = new Grid();
    return *g;
}

int which(int nodes) {
    return &size_of(nodes) == &kSizes[0] ? 0 : 1;
}

void search(benchmark::State& state, CompiledNet* net) {
    const Size& size = size_of(static_cast<int>(state.range(0)));
    Behaviour* start = node_at(net, 0, 0);
    Behaviour* goal =
        node_at(net, 10.0f * static_cast<float>(size.columns - 1), 10.0f * static_cast<float>(size.rows - 1));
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
    search(state, grid().toward[which(static_cast<int>(state.range(0)))]);
}
BENCHMARK(BM_RouteSearch)->Arg(96)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_RouteSearchWorstCase(benchmark::State& state) {
    search(state, grid().away[which(static_cast<int>(state.range(0)))]);
}
BENCHMARK(BM_RouteSearchWorstCase)->Arg(96)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_NetLinkWalk(benchmark::State& state) {
    CompiledNet* net = grid().toward[which(static_cast<int>(state.range(0)))];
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
KV3_BASELINE(BM_RouteSearch, BM_NetLinkWalk)->Arg(96)->Arg(400)->Unit(benchmark::kMicrosecond);
KV3_BASELINE(BM_RouteSearchWorstCase, BM_NetLinkWalk)->Arg(96)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
