// The path follower, the clear-walk test and the navigation switch.
#include "korv3/ai/path_follower.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/update.h"
#include "draxel/switches/switches.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/nav_check.h"
#include "korv3/ai/nav_world.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3::ai::nav {

namespace {

// Arrival needs both limits: within 8 on the ground and within 12 in height, so a goal on a level
// far above or below does not count as reached.
constexpr float kArrive = 8.0f;
constexpr float kArriveRise = 12.0f;
constexpr float kWatchEvery = 3.0f;
constexpr float kWatchReset = 6.0f;
constexpr float kNoProgress = 6.0f;
constexpr float kForceFor = 10.0f;
constexpr float kPathCheckAge = 2.0f;
constexpr float kGoalMoved = 15.0f;
constexpr float kSearchGap = 0.5f;
// Repeated failures with unchanged tiles wait 5, 10, 20, 40 and then 60 seconds; a change of the
// store's generation starts again at 5.
constexpr float kBackoffFirst = 5.0f;
constexpr float kBackoffMost = 60.0f;
constexpr float kBackoffLifted = 50.0f;
constexpr float kWaypointReached = 4.0f;
constexpr float kStuckRow = 20.0f;
constexpr float kBackUpFor = 2.0f;
constexpr float kNavOffFor = 10.0f;
constexpr float kMarkFor = 10.0f;

// Ground distance; callers that care about height compare it separately.
float flat(float ax, float az, float bx, float bz) {
    return std::hypot(bx - ax, bz - az);
}

// No layer 0 means the store has no ground for this cell at present, so a path cannot start there.
bool cell_unavailable(TileStore& store, const Point& p) {
    return store.layer_at(cell_of(p.x), cell_of(p.z), 0) == nullptr;
}

}  // namespace

// Stricter than walkable_line: the line must also keep away from rises and, with avoid set, from
// outside cells. follow uses it to decide whether a waypoint may be skipped.
bool clear_walk(TileStore& store, const Point& a, const Point& b, bool avoid) {
    if (!walkable_line(store, a, b)) return false;
    const float length = flat(a.x, a.z, b.x, b.z);
    const auto n = static_cast<std::int32_t>(std::floor(length / kCellSize)) + 1;
    auto bad = [&](float s) {
        const Point p{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
        const std::int32_t cx = cell_of(p.x);
        const std::int32_t cz = cell_of(p.z);
        const std::int32_t layer = store.nearest_layer(cx, cz, p.y);
        // A spot without a layer is not held against the line here, as walkability has been tested
        // already.
        if (layer < 0) return false;
        return (avoid && is_outside(store, cx, cz, layer)) || near_rise(store, cx, cz, layer);
    };
    // Both ends bad: nothing better can be had.
    if (bad(0.0f) && bad(1.0f)) return true;
    // Starts past the vehicle's own spot, so that one standing in a bad cell can still leave it
    // for a good one.
    for (std::int32_t k = 1; k <= n; ++k) {
        if (bad(static_cast<float>(k) / static_cast<float>(n))) return false;
    }
    return true;
}

// Bit 0 of the side picks the switch: odd sides read nav_first, even ones nav_second, and of that
// switch only bit 0 counts. Both are ignored unless improved_ai is exactly 1.
bool nav_enabled_for(std::uint32_t side) {
    const Switches& s = switches();
    if (s.improved_ai != 1) return false;
    return ((side & 1u) != 0 ? s.nav_first : s.nav_second) & 1u;
}

// Returns true with the point to drive to while a path is followed. False means there is no path
// point to offer, and out is left unwritten. The search is spread over calls, so this is meant to
// be called repeatedly with a rising now.
bool PathFollower::next_point(TileStore& store, const Point& self, const Point& goal, float now, Point& out,
                              std::uint8_t force, float r) {
    if (now < nav_off_until) return false;
    const float g = flat(self.x, self.z, goal.x, goal.z);
    const float rise = std::fabs(goal.y - self.y);
    if (g < kArrive && rise < kArriveRise) {
        waypoints.clear();
        return false;
    }
    // Progress watch while not following: a vehicle that goes nowhere with
    // no path is routed even where the straight line looks walkable.
    if ((r > 1.0f && g <= 1.25f * r) || now - watch_time > kWatchReset) {
        // Standing still is expected near the wanted range, and a sample over 6 seconds old says
        // nothing about recent progress, so in both cases the watch starts afresh.
        watch_time = now;
        watch_x = self.x;
        watch_z = self.z;
    } else if (now - watch_time >= kWatchEvery) {
        // Less than 6 units in at least 3 seconds without a path forces routing for the next 10
        // seconds.
        if (waypoints.empty() && flat(watch_x, watch_z, self.x, self.z) < kNoProgress) force_until = now + kForceFor;
        watch_time = now;
        watch_x = self.x;
        watch_z = self.z;
    }
    const bool forced = force != 0 || now < force_until;
    Point target = goal;
    if (r > 1.0f && r < g && rise < kArriveRise) {
        // Only the stretch up to range r has to be walkable: with the goal 100 away and r = 30, k
        // is 0.7 and the test covers the first 70. A search still aims at the goal itself.
        const float k = 1.0f - r / g;
        target = {self.x + (goal.x - self.x) * k, self.y + (goal.y - self.y) * k, self.z + (goal.z - self.z) * k};
    }
    // A walkable straight line makes the path needless, unless routing is forced because the
    // vehicle got nowhere on such a line.
    if (!forced && walkable_line(store, self, target)) {
        waypoints.clear();
        return false;
    }
    if (cell_unavailable(store, self)) {
        // Queues the tiles round both ends; the answer waits for them.
        std::vector<Point> ignored;
        find_path(store, self, goal, ignored);
        return false;
    }
    const float moved = flat(goal.x, goal.z, planned_x, planned_z);
    // After a failure the same search would fail again, so it waits for the backoff to run out,
    // the tiles to change, or the goal to lie 50 or more from the one that failed.
    if (failed_generation == store.generation && now < retry_at &&
        flat(goal.x, goal.z, failed_x, failed_z) < kBackoffLifted) {
        return false;
    }
    bool bad = false;
    // The tiles have changed since the path was last accepted. A path older than 2 seconds is
    // tested as far as its current waypoint; a younger one is accepted as it is. A failed test
    // leaves valid_generation behind, so the path is tested again until it passes or is replaced.
    if (valid_generation != store.generation) {
        if (now - path_time > kPathCheckAge && !waypoints.empty()) {
            const auto at = static_cast<std::size_t>(std::clamp<std::int32_t>(
                index, 0, static_cast<std::int32_t>(waypoints.size()) - 1));
            bad = !walkable_line(store, self, waypoints[at]);
            if (!bad) valid_generation = store.generation;
        } else {
            valid_generation = store.generation;
        }
    }
    if (search.active == 0) {
        // The path is kept while it is sound and the goal is within 15 of where it was planned to.
        // The path_time test lets follow discard it by setting -1e9.
        const bool keep = !bad && !waypoints.empty() && moved <= kGoalMoved && path_time >= -1e8f;
        // A new search also waits half a second after the last one began; until then the old path,
        // if there is one, is followed.
        if (keep || now - search_started < kSearchGap) return follow(store, self, goal, now, out);
        search_started = now;
        search.start_point = self;
        search.goal_point = goal;
        search.active = 1;
        search.prepared = 0;
        search.expanding = 0;
        search.stage = 0;
    }
    std::vector<Point> found;
    switch (search.step(store, store.search_budget, found)) {
        case kFound:
            // The stuck watch restarts for a first path only. A replacement keeps it running, so
            // frequent replanning cannot hide a vehicle that does not move.
            if (waypoints.empty()) {
                stuck_watch_time = now;
                stuck_watch_x = self.x;
                stuck_watch_z = self.z;
            } else {
                ++replans;
            }
            ++paths_made;
            waypoints = std::move(found);
            index = 0;
            planned_x = goal.x;
            planned_z = goal.z;
            path_time = now;
            valid_generation = store.generation;
            return follow(store, self, goal, now, out);
        case kNotNow:
            // Set 1.5 seconds ahead, this makes the half-second gap hold off the next new search
            // for 2 seconds.
            search_started = now + 1.5f;
            [[fallthrough]];
        case kOutOfBudget:
            // An unfinished search leaves the old path in use.
            if (!waypoints.empty()) return follow(store, self, goal, now, out);
            return false;
        default:  // no path
            waypoints.clear();
            // Must be worked out before failed_generation is overwritten, as it compares the
            // previous failure's generation with the present one.
            backoff = failed_generation == store.generation ? std::min(kBackoffMost, 2.0f * backoff)
                                                            : kBackoffFirst;
            failed_generation = store.generation;
            retry_at = now + backoff;
            failed_x = goal.x;
            failed_z = goal.z;
            return false;
    }
}

// Advances along the waypoints, watches for a stuck vehicle and writes the point to drive to.
// Returns false without a path, or when it gives the path up.
bool PathFollower::follow(TileStore& store, const Point& self, const Point& goal, float now, Point& out) {
    if (waypoints.empty()) return false;
    const auto count = static_cast<std::int32_t>(waypoints.size());
    index = std::clamp(index, 0, count - 1);
    // When the goal itself lies outside, outside cells cannot be ruled out on the way to it.
    const bool avoid = !outside_at(store, goal);
    // The last waypoint is never passed.
    while (index + 1 < count) {
        const Point& at = waypoints[static_cast<std::size_t>(index)];
        // A waypoint is passed when the vehicle is within 4 of it or can walk clear to the one
        // after, so several may be skipped in one call and corners are cut where the ground
        // allows.
        if (flat(self.x, self.z, at.x, at.z) >= kWaypointReached &&
            !clear_walk(store, self, waypoints[static_cast<std::size_t>(index + 1)], avoid)) {
            break;
        }
        ++index;
        ++waypoints_passed;
    }
    const Point& aim = waypoints[static_cast<std::size_t>(index)];
    const float t = flat(self.x, self.z, aim.x, aim.z);
    if (now - stuck_watch_time >= kWatchEvery) {
        const float m = flat(stuck_watch_x, stuck_watch_z, self.x, self.z);
        stuck_watch_time = now;
        stuck_watch_x = self.x;
        stuck_watch_z = self.z;
        if (m < kNoProgress) {
            // Samples that find the vehicle stuck count as a row while they come within 20 seconds
            // of each other. Stuck samples at 3, 6, 9 and 12 seconds count 1 to 4: the third
            // starts backing up, and the fourth drops the path and switches navigation off until
            // 22.
            if (now - stuck_time <= kStuckRow) {
                ++stuck_count;
                stuck_time = now;
                if (stuck_count > 3) {
                    waypoints.clear();
                    stuck_count = 0;
                    nav_off_until = now + kNavOffFor;
                    return false;
                }
            } else {
                stuck_count = 1;
                stuck_time = now;
            }
            // Keeps the division finite when the vehicle stands on the waypoint.
            const float d = std::max(t, 0.01f);
            const float dx = (aim.x - self.x) / d;
            const float dz = (aim.z - self.z) / d;
            // The cells 4, 8 and 12 ahead are marked as obstacles for 10 seconds, so the next
            // search looks for another way round.
            for (float ahead : {4.0f, 8.0f, 12.0f}) {
                mark_cell(store, cell_of(self.x + dx * ahead), cell_of(self.z + dz * ahead), self.y,
                          now + kMarkFor, kObstacle);
            }
            if (stuck_count == 3) back_until = now + kBackUpFor;
            // Far in the past, these two values defeat both the keep test and the search gap in
            // next_point, so the next search need not wait.
            path_time = -1e9f;
            search_started = -1e9f;
        }
    }
    // Backing up means aiming at the previous waypoint for 2 seconds, which needs one to exist.
    const bool back = index >= 1 && now < back_until;
    out = waypoints[static_cast<std::size_t>(back ? index - 1 : index)];
    // The point is given at the vehicle's own height, so following is a matter of ground direction
    // alone.
    out.y = self.y;
    return true;
}

}  // namespace korv3::ai::nav

// ---- The approach finder.

namespace korv3::ai::nav {

namespace {

constexpr float kSightFrom = 6.0f;
constexpr float kSightTo = 5.0f;
constexpr float kReuseWithin = 25.0f;
// A probe in front of the player, within 15 degrees of its line to the
// target, would put the vehicle in the player's line of fire.
constexpr float kPlayerLineCos = 0.9659f;

// Both ends are raised above the ground, 6 at the viewer and 5 at the target, so the test does not
// run along the surface.
bool sight_blocked(float x0, float y0, float z0, const Point& t) {
    const float a[3] = {x0, y0 + kSightFrom, z0};
    const float b[3] = {t.x, t.y + kSightTo, t.z};
    return brain_hooks()->segment_blocked(a, b);
}

bool search_candidate(TileStore& store, PathFollower& r, const Point& p, const Point& t, float c, float now) {
    BrainHooks* hooks = brain_hooks();
    // Noted before the probing, so a search that finds nothing also uses up the one-second wait in
    // approach_point.
    r.last_search = now;
    float best = 1e30f;
    const EntityHandle player = hooks->player_vehicle_handle();
    float q[3] = {0.0f, 0.0f, 0.0f};
    float dq = 0.0f;
    if (player != 0) {
        hooks->position(player, q);
        dq = flat(q[0], q[2], t.x, t.z);
    }
    // The player filter divides by the player's distance to the target, so it is off when there is
    // no player or it stands within 1 of the target.
    const bool filter = player != 0 && dq > 1.0f;
    for (float f : {0.6f, 0.8f}) {
        for (int i = 0; i < 16; ++i) {
            const float a = static_cast<float>(i) * 0.3926991f;
            const float x = t.x + std::cos(a) * f * c;
            const float z = t.z + std::sin(a) * f * c;
            const std::int32_t cx = cell_of(x);
            const std::int32_t cz = cell_of(z);
            const std::int32_t layer = store.nearest_layer(cx, cz, t.y);
            if (layer < 0 || !is_standable(store, cx, cz, layer)) continue;
            const float h = store.layer_at(cx, cz, layer)->height;
            if (filter) {
                const float e = flat(q[0], q[2], x, z);
                // A probe beyond the target, as seen from the player, does not block the player's
                // shot.
                if (e > 1.0f && e < dq) {
                    // The product of the two unit directions is the cosine of the angle at the
                    // player between target and probe.
                    const float along = ((t.x - q[0]) / dq) * ((x - q[0]) / e) + ((t.z - q[2]) / dq) * ((z - q[2]) / e);
                    if (along > kPlayerLineCos) continue;
                }
            }
            if (sight_blocked(x, h, z, t)) continue;
            const float d = flat(p.x, p.z, x, z);
            // Ties keep the earlier probe.
            if (d < best) {
                best = d;
                r.candidate = {x, h, z};
            }
        }
    }
    if (best < 1e30f) {
        r.has_candidate = 1;
        // The target's place is kept so that approach_point can tell when it has moved too far for
        // the candidate to be reused.
        r.searched_for = t;
        return true;
    }
    r.has_candidate = 0;
    return false;
}

}  // namespace

// Decides what to head for, the target or a place with a view of it, and lets next_point find the
// way. False means no path point is given: the vehicle may be well placed already, or no route is
// available.
bool approach_point(TileStore& store, World& world, PathFollower& r, const Point& p, const Point& t, bool search,
                    float c, float, Point& out, std::uint8_t force) {
    const float now = brain_hooks()->mission_time();
    // One upkeep per game time, however many vehicles ask.
    static float last_upkeep = -1e30f;
    // The static time is shared by all followers, so the first request at a new mission time pays
    // for the tile work.
    if (now != last_upkeep) {
        last_upkeep = now;
        nav_update(store, world, now, kBuildBudget, kSearchBudget, kPromisedBudget);
    }
    Point goal = t;
    bool use_candidate = false;
    if (c > 1.0f && flat(p.x, p.z, t.x, t.z) <= c) {
        const float dy = std::fabs(t.y - p.y);
        // Without search a clear view on about the same level is enough to stop routing; otherwise
        // the target itself stays the goal.
        if (!search) {
            r.has_candidate = 0;
            if (dy < kArriveRise && !sight_blocked(p.x, p.y, p.z, t)) {
                r.waypoints.clear();
                return false;
            }
        } else if (dy >= kArriveRise) {
            r.has_candidate = 0;
        } else if (!sight_blocked(p.x, p.y, p.z, t)) {
            r.has_candidate = 0;
            r.waypoints.clear();
            // A candidate stays good while the target is within 25 of where it stood when the
            // candidate was found.
            return false;
        } else if (r.has_candidate != 0 && flat(t.x, t.z, r.searched_for.x, r.searched_for.z) <= kReuseWithin) {
            use_candidate = true;
        } else if (now - r.last_search >= 1.0f) {
            use_candidate = search_candidate(store, r, p, t, c, now);
        } else {
            // Within a second of the last search the old candidate is used even if the target has
            // moved further, which limits how often the probes are cast.
            use_candidate = r.has_candidate != 0;
        }
        if (use_candidate) goal = r.candidate;
    } else {
        r.has_candidate = 0;
    }
    // A candidate has to be reached itself, so the range is passed as 0; with c the route test
    // would stop short of it by that much.
    if (r.next_point(store, p, goal, now, out, force, use_candidate ? 0.0f : c)) return true;
    // next_point also returns false when the straight line is walkable. The candidate is then
    // handed out directly, unless navigation is switched off, it is within 6, or the way is not
    // clear.
    if (r.has_candidate != 0 && now >= r.nav_off_until &&
        flat(p.x, p.z, r.candidate.x, r.candidate.z) > 6.0f && clear_walk(store, p, r.candidate, true)) {
        out = {r.candidate.x, p.y, r.candidate.z};
        return true;
    }
    return false;
}

namespace {
// Null stands for the scene's own world.
World* g_approach_world = nullptr;
}  // namespace

// The pointer is kept, not owned: the world must outlive its use here, and null goes back to the
// scene's world.
void set_approach_world(World* world) {
    g_approach_world = world;
}

bool approach_point(PathFollower& r, const Point& p, const Point& t, bool search, float c, float dt, Point& out,
                    std::uint8_t force) {
    World& world = g_approach_world != nullptr ? *g_approach_world : scene_world();
    return approach_point(tile_store(), world, r, p, t, search, c, dt, out, force);
}

}  // namespace korv3::ai::nav

namespace korv3::ai::nav {

// Connects the engine's prebuild calls to the tile store, or clears them when link is null. The
// link is merely tested for null, and nothing happens without a wired engine.
void wire_nav_prebuild(const EngineLink* link) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return;
    GameEngine::NavPrebuildCalls& calls = engine->nav_calls;
    if (link == nullptr) {
        calls = GameEngine::NavPrebuildCalls{};
        return;
    }
    calls.reset = [] { nav_restart(); };
    calls.player_position = [](float* position) {
        VehicleRecord* player = mech_player_refs().vehicle;
        if (player == nullptr || player->root == nullptr) return false;
        // The engine call reports success as 0, which is turned into true here.
        return qcls::node_world_position(player->root, position) == 0;
    };
    calls.uses_tiles = [](VehicleRecord* entity) {
        return entity != nullptr && nav_enabled_for(entity->block.side);
    };
    calls.promise = [](std::int32_t tx, std::int32_t tz) { tile_store().promise_tile(tx, tz); };
    // Clears the callback slot on the tile store, so no check runs through it until one is
    // installed again.
    calls.remove_check = [] { tile_store().tile_callback = nullptr; };
    calls.install_check = [](std::int32_t tx, std::int32_t tz) { nav_check_install(tile_store(), tx, tz); };
}

}  // namespace korv3::ai::nav
