#pragma once
// The path follower: turns a goal point into a steering point for one AI
// vehicle. Each call decides whether the vehicle may drive straight, whether
// its route must be (re)planned, walks along the planned waypoints and watches
// for being stuck. No steering point means: drive straight at the goal, or
// stand. Searches share the store's per-frame budget; failed searches back
// off; a vehicle that makes no progress marks the cells ahead, replans, backs
// up to its previous waypoint and at last gives navigation up for a while.
// Main thread only.

#include <cstdint>
#include <vector>

#include "korv3/ai/nav_search.h"
#include "korv3/ai/nav_tiles.h"

namespace korv3::ai::nav {

class PathFollower {
public:
    PathFollower() { search.avoid_outside = 1; }

    // True with a steering point in `out`; false: no steering point.
    bool next_point(TileStore& store, const Point& self, const Point& goal, float now, Point& out,
                    std::uint8_t force, float stop_radius);

    std::vector<Point> waypoints;
    Search search;
    std::int32_t index = 0;
    float planned_x = 0, planned_z = 0;
    float path_time = -1e9f;
    float stuck_watch_time = 0, stuck_watch_x = 0, stuck_watch_z = 0;
    float search_started = -1e9f;
    std::int32_t stuck_count = 0;
    float stuck_time = -1e9f;
    float back_until = -1e9f;
    float nav_off_until = -1e9f;
    std::int32_t paths_made = 0;
    std::int32_t replans = 0;
    std::int32_t waypoints_passed = 0;
    std::int32_t failed_generation = -1;
    float retry_at = -1e9f;
    float backoff = 5.0f;
    float failed_x = 0, failed_z = 0;
    std::int32_t valid_generation = -1;
    float watch_time = -1e9f, watch_x = 0, watch_z = 0;
    float force_until = -1e9f;
    // The approach finder's fields.
    Point candidate;
    float last_search = -1e9f;
    Point searched_for;
    std::uint8_t has_candidate = 0;

private:
    bool follow(TileStore& store, const Point& self, const Point& goal, float now, Point& out);
};

// The straight walk with the outside and rise samples every 4 units.
bool clear_walk(TileStore& store, const Point& a, const Point& b, bool avoid);

// Whether navigation is used for a vehicle; bit 0 of `side`: the player's side.
bool nav_enabled_for(std::uint32_t side);

// The approach finder: a steering point toward `target`, or toward a point
// from which a hidden target can be seen (with `search`) when within `range`.
// Runs the navigation upkeep once per game time. The store and world forms
// are for callers with their own store; the plain form uses the process-wide
// store and the scene's world.
bool approach_point(TileStore& store, World& world, PathFollower& record, const Point& self, const Point& target,
                    bool search, float range, float dt, Point& out, std::uint8_t force);
// The world the plain form's store is kept for; null (the default): the
// scene's.
void set_approach_world(World* world);
bool approach_point(PathFollower& record, const Point& self, const Point& target, bool search, float range,
                    float dt, Point& out, std::uint8_t force);

}  // namespace korv3::ai::nav

namespace korv3 {
struct EngineLink;
namespace ai::nav {
// The engine's navigation preparation at a mission's start (the wired
// engine's nav_calls): the store's restart, the player's position, whether an
// entity's navigation is on, the promise of a tile and the removal of the
// tile check. Cleared again when the link goes. A game module wiring.
void wire_nav_prebuild(const EngineLink* link);
}  // namespace ai::nav
}  // namespace korv3
