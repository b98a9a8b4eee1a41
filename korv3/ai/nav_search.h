#pragma once
// Walkable routes for a mech over the navigation tiles. A mech's footprint is
// the 3 x 3 cells around the one it stands in; it steps up at most 2.8 units
// between axis neighbours and 3.96 between diagonal ones, and anything 12 units
// or more above its feet is overhead. The search is A* over (cell, layer)
// nodes inside a window round both ends that widens in three stages; all
// searches of a frame share the store's expansion budget, and a search out of
// budget resumes where it stopped. The chain of cells is smoothed into a few
// waypoints. Main thread only.

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "korv3/ai/nav_tiles.h"
#include "platform/uninit_allocator.h"

namespace korv3::ai::nav {

struct Point {
    float x = 0;
    float y = 0;
    float z = 0;
};

bool is_standable(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer);
// The layer reached in the neighbour (dx, dz each -1..1, not both 0), -1 none.
std::int32_t try_step(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer, std::int32_t dx,
                      std::int32_t dz);
bool edge_blocked(TileStore& store, float height, std::int32_t cx, std::int32_t cz, std::uint16_t bit);
// Both cached in the layer's flags.
bool near_rise(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer);
bool is_outside(TileStore& store, std::int32_t cx, std::int32_t cz, std::int32_t layer);
bool outside_at(TileStore& store, const Point& p);
bool walkable_line(TileStore& store, const Point& a, const Point& b);

struct CellLayer {
    std::int32_t cx = 0;
    std::int32_t cz = 0;
    std::int32_t layer = -1;
};
// The first standable cell within 8 rings whose layer lies within 12 of y.
bool nearest_standable(TileStore& store, std::int32_t cx, std::int32_t cz, float y, CellLayer& out);

// Search results.
inline constexpr std::int32_t kFound = 0;
inline constexpr std::int32_t kNotNow = 1;
inline constexpr std::int32_t kNoPath = 2;
inline constexpr std::int32_t kOutOfBudget = 3;

// Differs from the old game: the cost and parent arrays grew with the window,
// (span + 513)^2 x 3 nodes at the last stage, and kept their capacity for
// good (about 150 MB for a route 2,000 cells long, per follower). A window
// above this many nodes answers "no path", and the arrays are given back
// whenever a search ends.
inline constexpr std::size_t kMaxWindowNodes = std::size_t{1} << 22;
// How often a capped window has been logged (once per process).
std::int32_t window_cap_reports();

struct Search {
    // One step of the search: 0 found (`out` holds the waypoints), 1 not now,
    // 2 no path, 3 out of budget (call again).
    std::int32_t step(TileStore& store, std::int32_t& budget, std::vector<Point>& out);
    // Starts a fresh search between two points.
    void start(const Point& from, const Point& to, bool avoid = true);
    // Bytes held by the cost, parent, open and node state arrays.
    std::size_t held_bytes() const;

    std::uint8_t active = 0;
    std::uint8_t prepared = 0;
    std::uint8_t avoid_outside = 0;
    std::uint8_t expanding = 0;
    Point start_point;
    Point goal_point;
    std::int32_t start_cx = 0, start_cz = 0;
    std::int32_t goal_cx = 0, goal_cz = 0;
    CellLayer from;
    CellLayer to;
    std::int32_t stage = 0;
    std::int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    std::int32_t width = 0;
    std::int32_t expansions = 0;
    std::int32_t resets_seen = 0;
    // A node's cost and parent hold a value only once the node is reached
    // (its state's kReached bit); until then its cost counts as 1e30 and its
    // parent as -1. So both are left unwritten by a resize: the pages of a
    // wide window a search never reaches are never written (nor faulted in).
    std::vector<float, platform::UninitAllocator<float>> cost;
    std::vector<std::int32_t, platform::UninitAllocator<std::int32_t>> parent;
    std::vector<std::pair<float, std::int32_t>> open;
    // Per node: kReached, and whether a mech's footprint stands there as
    // found in the current call of step (the tiles may change between
    // calls): the call's mark (1-63) in bits 1-6 and the answer in bit 0, or
    // another mark when not yet known in this call.
    std::vector<std::uint8_t> node_state;
    std::uint8_t standable_mark = 0;
    static constexpr std::uint8_t kReached = 0x80;
    float cost_of(std::int32_t node) const {
        return (node_state[static_cast<std::size_t>(node)] & kReached) != 0
                   ? cost[static_cast<std::size_t>(node)]
                   : 1e30f;
    }
    // The cost of the last route found (what the follower may compare routes by).
    float found_cost = 0;

private:
    std::int32_t end(std::int32_t result);
    std::int32_t node_of(std::int32_t cx, std::int32_t cz, std::int32_t layer) const;
    float heuristic(std::int32_t node) const;
    float heuristic_at(std::int32_t cx, std::int32_t cz) const;
    bool standable_node(TileStore& store, std::int32_t node, std::int32_t cx, std::int32_t cz,
                        std::int32_t layer);
    bool finish_path(TileStore& store, std::vector<Point>& out);
    bool hop_passes(TileStore& store, const Point& a, const Point& p) const;
};

// A one-shot search with its own budget of 2^30 expansions.
std::int32_t find_path(TileStore& store, const Point& from, const Point& to, std::vector<Point>& out);

}  // namespace korv3::ai::nav
