#pragma once
// Routes through compiled nets: the shortest way through a net's behaviour
// graph from the behaviour a brain is in to a goal behaviour, measured by the
// straight distances between the positions passed and taking only links whose
// conditions the vehicle meets; handed to the brain one behaviour at a time,
// with the rest of the route checked on every step. The search is exhaustive
// (depth first, pruned by the best length found so far) under the net's
// search lock. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "korv3/ai/behaviour.h"

namespace korv3::ai {

class RouteFinder {
public:
    bool search(Behaviour* start);
    // The next behaviour from `current` along the route; none when the route
    // lost `current` or a condition on the rest of it fails.
    Behaviour* advance(Behaviour* current);

    std::deque<Behaviour*> best_route;
    float best_length = 3.4028235e38f;
    std::uint8_t found = 0;
    const VehicleFacts* facts = nullptr;
    CompiledNet* net = nullptr;
    Behaviour* goal = nullptr;
    const float* current_position = nullptr;
    std::vector<Behaviour*> current_path;
    float current_length = 0;

private:
    struct Ways;
    void visit(Behaviour* start);
    void build(Ways& ways, Behaviour* start);
    float shortest_walk(const Ways& ways);
    std::vector<float> limits_before(const Ways& ways, float bound, bool any_arrival);
    bool walk(Ways& ways, float bound, float floor, bool any_arrival);
};

using RouteFinderPlace = std::unique_ptr<RouteFinder>;

bool route_start(RouteFinderPlace& place, const VehicleFacts* facts, CompiledNet* net, Behaviour* start,
                 Behaviour* goal);
Behaviour* route_next(RouteFinderPlace& place, Behaviour* current);
void route_free(RouteFinderPlace& place);

}  // namespace korv3::ai
