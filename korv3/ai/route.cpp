#include "korv3/ai/route.h"

#include <algorithm>
#include <cmath>

namespace korv3::ai {

namespace {

// Squared distances below this (just under 100) count as arrived.
constexpr float kArrivedSquared = 99.99999618530273f;

float distance(const float a[3], const float b[3]) {
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void RouteFinder::visit(Behaviour* start) {
    // Depth first without recursion: a compiled net may hold millions of
    // steps, and every one of them may stand on the way. Each frame keeps
    // the length and position to restore when it is left.
    struct Visit {
        Behaviour* behaviour;
        std::int32_t next_link;
        float length_before;
        float position_before[3];
    };
    float position[3] = {current_position[0], current_position[1], current_position[2]};
    std::vector<Visit> stack;
    const auto enter = [&](Behaviour* b, float length_before, const float before[3]) {
        if (b == goal) {
            found = 1;
            if (best_length > current_length) {
                best_route.assign(current_path.begin(), current_path.end());
                best_length = current_length;
            }
            return false;
        }
        if ((b->mark & 1) != 0 || !(best_length > current_length)) return false;
        b->mark = static_cast<std::uint8_t>(b->mark | 1);
        current_path.push_back(b);
        stack.push_back({b, 0, length_before, {before[0], before[1], before[2]}});
        return true;
    };
    enter(start, current_length, position);
    while (!stack.empty()) {
        const std::size_t top = stack.size() - 1;
        Behaviour* b = stack[top].behaviour;
        if (stack[top].next_link < b->link_count()) {
            const std::int32_t i = stack[top].next_link++;
            Behaviour* link = b->link(i);
            Behaviour* t = link != nullptr ? link->as_behaviour() : nullptr;
            if (t == nullptr || !t->condition(facts, b)) continue;
            const float length_before = current_length;
            const float before[3] = {position[0], position[1], position[2]};
            float at[3];
            if (t->position(at)) {
                current_length += distance(position, at);
                std::copy(at, at + 3, position);
            }
            if (enter(t, length_before, before)) continue;
            current_length = length_before;
            std::copy(before, before + 3, position);
            continue;
        }
        current_path.pop_back();
        b->mark = static_cast<std::uint8_t>(b->mark & ~1);
        current_length = stack[top].length_before;
        std::copy(stack[top].position_before, stack[top].position_before + 3, position);
        stack.pop_back();
    }
}

bool RouteFinder::search(Behaviour* start) {
    found = 0;
    best_route.clear();
    current_path.clear();
    best_length = 3.4028235e38f;
    current_length = 0;
    if (facts == nullptr || facts->position == nullptr) return false;
    current_position = facts->position;
    if (net == nullptr || goal == nullptr || start == nullptr || !net->lock_search(true)) return false;
    float at[3];
    // Differs from the old game: the goal's position was read unchecked; a
    // goal without one now gives no route.
    if (goal->position(at)) {
        const float* p = current_position;
        const float dx = at[0] - p[0];
        const float dy = at[1] - p[1];
        const float dz = at[2] - p[2];
        if (dx * dx + dy * dy + dz * dz < kArrivedSquared) {
            found = 1;
            best_route.assign(1, start);
        } else {
            visit(start);
        }
    }
    net->lock_search(false);
    current_path.clear();
    return found != 0;
}

Behaviour* RouteFinder::advance(Behaviour* current) {
    const auto at = std::find(best_route.begin(), best_route.end(), current);
    if (at == best_route.end()) {
        best_route.clear();
    } else {
        best_route.erase(best_route.begin(), at);
    }
    if (best_route.empty()) return nullptr;
    for (std::size_t k = 1; k < best_route.size(); ++k) {
        if (!best_route[k]->condition(facts, best_route[k - 1])) return nullptr;
    }
    if (goal == nullptr || !goal->condition(facts, best_route.back())) return nullptr;
    best_route.pop_front();
    return best_route.empty() ? goal : best_route.front();
}

bool route_start(RouteFinderPlace& place, const VehicleFacts* facts, CompiledNet* net, Behaviour* start,
                 Behaviour* goal) {
    if (!place) place = std::make_unique<RouteFinder>();
    place->facts = facts;
    place->net = net;
    place->goal = goal;
    if (place->search(start)) return true;
    route_free(place);
    return false;
}

Behaviour* route_next(RouteFinderPlace& place, Behaviour* current) {
    if (!place) return nullptr;
    RouteFinder& finder = *place;
    Behaviour* answer = finder.advance(current);
    if (answer != nullptr && answer != finder.goal) return answer;
    if (answer == nullptr && finder.search(current)) {
        if (!finder.best_route.empty()) finder.best_route.pop_front();
        answer = finder.best_route.empty() ? finder.goal : finder.best_route.front();
        if (answer != finder.goal) return answer;
    }
    Behaviour* last = answer == finder.goal ? finder.goal : nullptr;
    route_free(place);
    return last;
}

void route_free(RouteFinderPlace& place) {
    place.reset();
}

}  // namespace korv3::ai
