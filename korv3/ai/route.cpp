#include "korv3/ai/route.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <queue>
#include <unordered_map>
#include <utility>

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

namespace {

constexpr float kNoBest = 3.4028235e38f;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// Floats in their order as unsigned words (NaN aside), for the search of the
// largest float that a test passes.
std::uint32_t order_key(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

float from_order_key(std::uint32_t k) {
    const std::uint32_t u = (k & 0x80000000u) != 0 ? (k & 0x7FFFFFFFu) : ~k;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The largest length c for which c + step, added in floats as the walk adds
// it, is at most `limit`; minus infinity when there is none.
float largest_before(float limit, float step) {
    if (!(limit > kMinusInfinity) || step != step) return kMinusInfinity;
    const auto fits = [&](float c) {
        const float sum = c + step;
        return sum <= limit;
    };
    const float guess = limit - step;
    if (guess == guess && fits(guess) && !fits(std::nextafter(guess, std::numeric_limits<float>::infinity())))
        return guess;
    std::uint32_t lo = order_key(kMinusInfinity), hi = order_key(std::numeric_limits<float>::infinity());
    if (!fits(from_order_key(lo))) return kMinusInfinity;
    while (hi - lo > 1) {  // fits(lo), not fits(hi)
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (fits(from_order_key(mid))) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return from_order_key(lo);
}

}  // namespace

// The ways through the net as the walk sees them. A state is a behaviour
// with the place whose position the walk stands at there (the behaviour
// itself when it has a position, else the last one before it that has one,
// or the vehicle); the length a link adds depends on nothing else. Links are
// kept in link order, only those whose conditions hold.
struct RouteFinder::Ways {
    static constexpr std::int32_t kGoal = -1;
    static constexpr std::int32_t kVehicle = -1;
    struct Node {
        Behaviour* behaviour;
        bool placed;
        float at[3];
        bool blocked;  // marked when the search starts: never entered
        bool linked = false;
        std::vector<std::int32_t> links;
    };
    struct Edge {
        std::int32_t to;  // a state, or kGoal
        bool moves;       // the target has a position: the length grows by `step`
        float step;
    };
    struct State {
        std::int32_t node;
        std::int32_t place;  // a node, or kVehicle
        std::vector<Edge> edges;
    };
    std::vector<Node> nodes;
    std::vector<State> states;
    std::vector<std::vector<std::int32_t>> into;  // per state, the states with an edge to it (repeats kept)
    std::vector<std::int32_t> into_goal;          // the states with an edge to the goal
    std::unordered_map<Behaviour*, std::int32_t> node_of;
    std::unordered_map<std::uint64_t, std::int32_t> state_of;
};

void RouteFinder::visit(Behaviour* start) {
    if (start == goal) {
        found = 1;
        if (best_length > current_length) {
            best_route.assign(current_path.begin(), current_path.end());
            best_length = current_length;
        }
        return;
    }
    if ((start->mark & 1) != 0 || !(best_length > current_length)) return;
    Ways ways;
    build(ways, start);
    // The shortest walk in the states, revisits allowed, is a floor under
    // every route the walk of the net can take (lengths only grow, and
    // adding in floats keeps order); usually a route of that length exists.
    const float floor = shortest_walk(ways);
    std::vector<float> limits;
    if (floor < kNoBest) {
        limits.push_back(std::nextafter(floor, kNoBest));
        const double wider = static_cast<double>(floor) * (1.0 + 1.0 / 1024.0);
        if (wider < static_cast<double>(kNoBest) && static_cast<float>(wider) > limits.back())
            limits.push_back(static_cast<float>(wider));
        limits.push_back(kNoBest);
    }
    for (float limit : limits) {
        if (walk(ways, limit, floor, false)) return;
    }
    // Nothing can be taken as a route; whether the goal can be reached at
    // all still decides `found`.
    walk(ways, kNoBest, floor, true);
}

void RouteFinder::build(Ways& ways, Behaviour* start) {
    const auto node_index = [&](Behaviour* b) {
        const auto [it, added] = ways.node_of.emplace(b, static_cast<std::int32_t>(ways.nodes.size()));
        if (added) {
            Ways::Node n{b, false, {0, 0, 0}, b != goal && (b->mark & 1) != 0, false, {}};
            n.placed = b->position(n.at);
            ways.nodes.push_back(std::move(n));
        }
        return it->second;
    };
    const auto state_index = [&](std::int32_t node, std::int32_t place) {
        const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) |
                                  static_cast<std::uint32_t>(place);
        const auto [it, added] = ways.state_of.emplace(key, static_cast<std::int32_t>(ways.states.size()));
        if (added) ways.states.push_back(Ways::State{node, place, {}});
        return it->second;
    };
    const std::int32_t first = node_index(start);
    ways.nodes[static_cast<std::size_t>(first)].blocked = true;  // on the path from the start on
    state_index(first, Ways::kVehicle);
    for (std::size_t s = 0; s < ways.states.size(); ++s) {
        const std::int32_t from = ways.states[s].node;
        const std::int32_t place = ways.states[s].place;
        if (!ways.nodes[static_cast<std::size_t>(from)].linked) {
            ways.nodes[static_cast<std::size_t>(from)].linked = true;
            Behaviour* b = ways.nodes[static_cast<std::size_t>(from)].behaviour;
            std::vector<std::int32_t> links;
            for (std::int32_t i = 0; i < b->link_count(); ++i) {
                Behaviour* link = b->link(i);
                Behaviour* t = link != nullptr ? link->as_behaviour() : nullptr;
                if (t == nullptr || !t->condition(facts, b)) continue;
                links.push_back(node_index(t));
            }
            ways.nodes[static_cast<std::size_t>(from)].links = std::move(links);
        }
        const float* here =
            place == Ways::kVehicle ? current_position : ways.nodes[static_cast<std::size_t>(place)].at;
        const std::vector<std::int32_t> links = ways.nodes[static_cast<std::size_t>(from)].links;
        std::vector<Ways::Edge> edges;
        edges.reserve(links.size());
        for (std::int32_t t : links) {
            const Ways::Node& n = ways.nodes[static_cast<std::size_t>(t)];
            const float step = n.placed ? distance(here, n.at) : 0.0f;
            if (n.behaviour == goal) {
                edges.push_back({Ways::kGoal, n.placed, step});
            } else if (!n.blocked) {
                edges.push_back({state_index(t, n.placed ? t : place), n.placed, step});
            }
        }
        ways.states[s].edges = std::move(edges);
    }
    ways.into.assign(ways.states.size(), {});
    for (std::size_t s = 0; s < ways.states.size(); ++s) {
        for (const Ways::Edge& e : ways.states[s].edges) {
            if (e.to == Ways::kGoal) {
                ways.into_goal.push_back(static_cast<std::int32_t>(s));
            } else {
                ways.into[static_cast<std::size_t>(e.to)].push_back(static_cast<std::int32_t>(s));
            }
        }
    }
}

float RouteFinder::shortest_walk(const Ways& ways) {
    // Lengths grow as the walk adds them: one float addition a link.
    std::vector<float> length(ways.states.size(), std::numeric_limits<float>::infinity());
    using Item = std::pair<float, std::int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    length[0] = current_length;
    open.push({current_length, 0});
    float best = std::numeric_limits<float>::infinity();
    while (!open.empty()) {
        const auto [c, s] = open.top();
        open.pop();
        if (c != length[static_cast<std::size_t>(s)]) continue;
        for (const Ways::Edge& e : ways.states[static_cast<std::size_t>(s)].edges) {
            const float next = e.moves ? c + e.step : c;
            if (e.to == Ways::kGoal) {
                if (next < best) best = next;
            } else if (next < kNoBest && next < length[static_cast<std::size_t>(e.to)]) {
                length[static_cast<std::size_t>(e.to)] = next;
                open.push({next, e.to});
            }
        }
    }
    return best;
}

std::vector<float> RouteFinder::limits_before(const Ways& ways, float bound, bool any_arrival) {
    // For each state, the longest length at which it can still be entered
    // with a way on to the goal arriving under `bound` (any arrival at all
    // when `any_arrival`), revisits allowed: a state entered longer cannot
    // lead to a route, whatever the walk does after. Worked back from the
    // goal, largest first.
    const float entering = std::nextafter(kNoBest, 0.0f);  // the walk enters nothing at kNoBest or more
    const float arriving = std::nextafter(bound, kMinusInfinity);
    std::vector<float> limit(ways.states.size(), kMinusInfinity);
    using Item = std::pair<float, std::int32_t>;
    std::priority_queue<Item> open;
    const auto offer = [&](std::int32_t s, float value) {
        value = std::min(value, entering);
        if (value > limit[static_cast<std::size_t>(s)]) {
            limit[static_cast<std::size_t>(s)] = value;
            open.push({value, s});
        }
    };
    for (std::int32_t s : ways.into_goal) {
        for (const Ways::Edge& e : ways.states[static_cast<std::size_t>(s)].edges) {
            if (e.to != Ways::kGoal) continue;
            offer(s, any_arrival ? entering : (e.moves ? largest_before(arriving, e.step) : arriving));
        }
    }
    while (!open.empty()) {
        const auto [value, s] = open.top();
        open.pop();
        if (value != limit[static_cast<std::size_t>(s)]) continue;
        for (std::int32_t from : ways.into[static_cast<std::size_t>(s)]) {
            for (const Ways::Edge& e : ways.states[static_cast<std::size_t>(from)].edges) {
                if (e.to != s) continue;
                offer(from, e.moves ? largest_before(value, e.step) : value);
            }
        }
    }
    return limit;
}

bool RouteFinder::walk(Ways& ways, float bound, float floor, bool any_arrival) {
    // The walk of the net, in link order, taking what it would take: a route
    // found under `bound` (as if a route of length `bound` had been found
    // before) and shorter than every route found before it. A way that
    // cannot end under the bound is left at once.
    std::vector<float> limit = limits_before(ways, bound, any_arrival);
    if (!(current_length <= limit[0])) return false;
    std::vector<std::uint8_t> on_path(ways.nodes.size(), 0);
    for (std::size_t i = 0; i < ways.nodes.size(); ++i) on_path[i] = ways.nodes[i].blocked ? 1 : 0;
    struct Visit {
        std::int32_t state;
        std::size_t next_edge;
        float length_before;
    };
    std::vector<Visit> stack;
    const float start_length = current_length;
    current_path.push_back(ways.nodes[static_cast<std::size_t>(ways.states[0].node)].behaviour);
    stack.push_back({0, 0, start_length});
    bool taken = false;
    while (!stack.empty()) {
        Visit& top = stack.back();
        const Ways::State& state = ways.states[static_cast<std::size_t>(top.state)];
        if (top.next_edge < state.edges.size()) {
            const Ways::Edge& e = state.edges[top.next_edge++];
            const float next = e.moves ? current_length + e.step : current_length;
            if (e.to == Ways::kGoal) {
                if (any_arrival) {
                    found = 1;
                    break;
                }
                if (!(bound > next)) continue;
                found = 1;
                best_route.assign(current_path.begin(), current_path.end());
                best_length = next;
                bound = next;
                taken = true;
                if (!(next > floor)) break;  // nothing shorter exists
                limit = limits_before(ways, bound, false);
                continue;
            }
            const std::int32_t node = ways.states[static_cast<std::size_t>(e.to)].node;
            if (on_path[static_cast<std::size_t>(node)] != 0 ||
                !(next <= limit[static_cast<std::size_t>(e.to)]))
                continue;
            on_path[static_cast<std::size_t>(node)] = 1;
            current_path.push_back(ways.nodes[static_cast<std::size_t>(node)].behaviour);
            stack.push_back({e.to, 0, current_length});
            current_length = next;
            continue;
        }
        if (top.state != 0) on_path[static_cast<std::size_t>(state.node)] = 0;
        current_length = top.length_before;
        current_path.pop_back();
        stack.pop_back();
    }
    current_path.clear();
    current_length = start_length;
    return taken;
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
