// The approach routines: direct approach, creep, detour, trail, corridor
// test and lane re-aim.
#include "korv3/ai/approach.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/path_follower.h"
#include "korv3/ai/states.h"
#include "korv3/ai/turning.h"

namespace korv3::ai {

namespace {

constexpr float kTenDegreesCos = 0.9848077f;
constexpr float kTwentyDegreesCos = 0.9396926f;
constexpr float kTrailStep = 8.0f;
constexpr float kTrailJump = 32.0f;
// Neighbouring points are at least 8 apart, so a full trail of 60 holds 59 gaps and at least 472
// units of route.
constexpr std::size_t kTrailMost = 60;

float cruise_of(const Brain& brain) {
    // A cruise throttle of 0 counts as not set and falls back to the brain's speed.
    return brain.params.cruise_throttle != 0.0f ? brain.params.cruise_throttle : brain.speed;
}

float flat_distance(const float a[3], const float b[3]) {
    return std::hypot(b[0] - a[0], b[2] - a[2]);
}

// The turn toward `to` from `from`, with the alignment in `dot`.
float turn_to_point(EntityHandle self, const float from[3], const float to[3], float previous, float& dot) {
    float h[3];
    heading_of(self, h);
    FlatDirection d;
    flat_direction(from, to, d);
    const float dir[3] = {d.x, 0.0f, d.z};
    float cross = 0.0f;
    return turn_toward(h, dir, dot, cross, previous, default_turn_limits());
}

bool blocked(const float a[3], const float b[3]) {
    return brain_hooks()->segment_blocked(a, b);
}

// The turn toward the point, and cruise while facing it (0 while turning).
float toward_point(EntityHandle self, const float p[3], const float point[3], float cruise, float& turn) {
    float dot = 0.0f;
    turn = turn_to_point(self, p, point, turn, dot);
    // An alignment of 0.9 is a heading within about 26 degrees of the point; outside that the
    // vehicle turns without throttle.
    return dot >= 0.9f ? cruise : 0.0f;
}

}  // namespace

bool drive_toward(Brain& brain, EntityHandle self, const float p[3], const float goal[3], float& turn,
                  float& throttle, bool backoff) {
    BrainHooks* hooks = brain_hooks();
    BrainControls* c = brain.controls;
    const float cruise = cruise_of(brain);
    const AiParams& params = brain.params;
    float dot = 0.0f;
    bool answer = false;
    float limit[3] = {0.0f, 0.0f, 0.0f};
    if (hooks->limit_path(self, goal, limit)) {
        // The limit point is approached at cruise, without the slowing used for a goal, and the
        // answer is true at once, not on reaching it.
        throttle = toward_point(self, p, limit, cruise, turn);
        answer = true;
    } else {
        const float d = flat_distance(p, goal);
        turn = turn_to_point(self, p, goal, turn, dot);
        // With arrive 30 and near 10, a goal 40 away is driven to, one 20 away stops the vehicle
        // and answers true, and one 5 away makes it reverse if `backoff` is set. Reversing does
        // not count as arrived.
        if (!backoff || d >= params.near_distance) {
            if (d >= params.arrive_distance) {
                // The speed is planned for a stop midway between the near and arrive distances:
                // with 10 and 30, a goal 40 away leaves 20 units to go.
                float t = hooks->speed_fraction(self, d - (params.arrive_distance + params.near_distance) * 0.5f);
                // When the planned fraction drops below the throttle in use, the throttle is cut
                // to 0 instead of being eased down.
                if (c != nullptr && t < c->throttle()) t = 0.0f;
                throttle = std::min(t, cruise);
            } else {
                throttle = 0.0f;
                answer = true;
            }
        } else {
            // Too close: back away while facing the goal.
            throttle = dot >= 0.9f ? -cruise : 0.0f;
        }
    }
    if (c != nullptr) {
        c->set_throttle(throttle);
        c->set_turn(turn);
    }
    return answer;
}

void drive_through(Brain& brain, EntityHandle self, const float p[3], const float point[3], float& turn,
                   float& throttle) {
    float limit[3] = {0.0f, 0.0f, 0.0f};
    const float* aim = brain_hooks()->limit_path(self, point, limit) ? limit : point;
    throttle = toward_point(self, p, aim, cruise_of(brain), turn);
    if (BrainControls* c = brain.controls) {
        c->set_throttle(throttle);
        c->set_turn(turn);
    }
}

void creep_toward(Brain& brain, EntityHandle self, const float p[3], const float goal[3], float& turn) {
    float h[3];
    heading_of(self, h);
    float dir[3] = {goal[0] - p[0], 0.0f, goal[2] - p[2]};
    const float l = std::hypot(dir[0], dir[2]);
    // On top of the goal there is no direction to normalise, and dividing by a length near 0 would
    // give meaningless values.
    if (l > 0.01f) {
        dir[0] /= l;
        dir[2] /= l;
    }
    float dot = 0.0f;
    float cross = 0.0f;
    turn = turn_toward(h, dir, dot, cross, turn, default_turn_limits());
    if (BrainControls* c = brain.controls) {
        c->set_turn(turn);
        // The throttle is the alignment itself, from 0.5 at 60 degrees off up to 1 when facing the
        // goal; cruise plays no part.
        c->set_throttle(dot >= 0.5f ? dot : 0.0f);
    }
}

bool corridor_clear(const float a[3], const float b[3], float m) {
    const float d = flat_distance(a, b);
    // The probes run from 3.5 units out to d - m, so this keeps them at least 1 unit long. With a
    // margin of 6, a distance of 30 is probed from 3.5 to 24, and anything under 10.5 counts as
    // clear. It also keeps d = 0 from the divisions below for the margins used here, 0 and 6.
    if (d < m + 4.5f) return true;
    const float u[2] = {(b[0] - a[0]) / d, (b[2] - a[2]) / d};
    const float n[2] = {u[1], -u[0]};
    struct Probe {
        float side;
        float height;
    };
    static constexpr Probe kProbes[8] = {{0, 1.5f},  {0, 4.0f},  {0, 6.5f},  {0, 9.0f},
                                         {1, 2.5f},  {-1, 2.5f}, {1, 6.5f},  {-1, 6.5f}};
    const float near = 3.5f;
    const float far = d - m;
    for (const Probe& probe : kProbes) {
        // Side probes lie 5 units left and right of the centre line, making a corridor 10 wide.
        // Heights are added to the straight slope from a to b, so the probes follow a climb.
        const float off[2] = {n[0] * 5.0f * probe.side, n[1] * 5.0f * probe.side};
        const float from[3] = {a[0] + u[0] * near + off[0], a[1] + (b[1] - a[1]) * near / d + probe.height,
                               a[2] + u[1] * near + off[1]};
        const float to[3] = {a[0] + u[0] * far + off[0], a[1] + (b[1] - a[1]) * far / d + probe.height,
                             a[2] + u[1] * far + off[1]};
        if (blocked(from, to)) return false;
    }
    return true;
}

float lane_reaim(Brain& brain, EntityHandle self, const float p[3], const float goal[3], float e) {
    Lane& lane = brain.lane;
    // Both values are read before lane.start so that they can be put back afterwards; the new
    // carrot then trails by the same lag.
    const float lag = lane.along_error;
    const float lateral = lane.lateral;
    lane.start(p, goal, brain_hooks()->speed_for_throttle(self, cruise_of(brain)), self);
    lane.throttle_alignment = kTenDegreesCos;
    lane.lateral = lateral;
    lane.carrot -= lag;
    lane.end = e;
    // The caller gets the carrot from before the clamp: a carrot of 9 with `e` at 10 returns 9
    // while the lane goes on from 10.
    const float before = lane.carrot;
    if (lane.carrot < e) lane.carrot = e;
    return before;
}

bool counts_as_ally(EntityHandle other, EntityHandle self) {
    BrainHooks* hooks = brain_hooks();
    AiTarget* record = other != 0 ? hooks->target_of(other) : nullptr;
    AiTarget* own = self != 0 ? hooks->target_of(self) : nullptr;
    // The test goes one way, `other`'s friends mask against the side of `self`; swapping the
    // arguments can give another answer.
    return record != nullptr && own != nullptr && (record->friends & own->side) != 0;
}

bool smart_paths(EntityHandle self) {
    const EntityHandle player = brain_hooks()->player_vehicle_handle();
    return nav::nav_enabled_for(counts_as_ally(self, player) ? 1u : 0u);
}

// ---- Detour.

bool way_ahead_clear(const float p[3], const float goal[3]) {
    const float l = flat_distance(p, goal);
    // A goal 100 away is looked at for 40 units (k = 0.4), one 30 away for 22. The max keeps a
    // goal at the same spot from dividing by 0.
    const float k = std::min(40.0f, l - 8.0f) / std::max(1.0f, l);
    const float ahead[3] = {p[0] + (goal[0] - p[0]) * k, p[1] + 4.0f, p[2] + (goal[2] - p[2]) * k};
    const float eye[3] = {p[0], p[1] + 4.0f, p[2]};
    return !blocked(eye, ahead);
}

bool Detour::search(const float p[3], const float goal[3]) {
    constexpr double kStep = 15.0 * 3.14159265358979323846 / 180.0;
    // The angle is measured from +z toward +x, which is why sine gives the x part and cosine the z
    // part below.
    const double base = std::atan2(static_cast<double>(goal[0]) - p[0], static_cast<double>(goal[2]) - p[2]);
    auto attempt = [&](double angle, std::int32_t sign) {
        const auto s = static_cast<float>(std::sin(angle));
        const auto c = static_cast<float>(std::cos(angle));
        const float from[3] = {p[0] + 4 * s, p[1] + 4, p[2] + 4 * c};
        const float to[3] = {p[0] + 25 * s, p[1] + 4, p[2] + 25 * c};
        // Differs from the old game: the probe starts 4 units out, and a
        // vehicle closer than that to a wall had its probe start behind the
        // wall, which the wall test (it sees a wall only from its front) let
        // through: the detour turned the vehicle into the wall it was sliding
        // along. The probe's first 4 units must be clear as well.
        const float eye[3] = {p[0], p[1] + 4, p[2]};
        if (blocked(from, to) || blocked(eye, from)) return false;
        direction[0] = s;
        direction[1] = c;
        side = sign;
        return true;
    };
    // Tries 15 to 150 degrees off the goal's bearing, smallest first. With side 0 both sides are
    // tried at each step; once a side is set only that one is, so a running detour cannot flip
    // between left and right. A failed search leaves direction and side as they were.
    for (int k = 1; k <= 10; ++k) {
        if ((side == 0 || side == 1) && attempt(base + k * kStep, 1)) return true;
        if ((side == 0 || side == -1) && attempt(base - k * kStep, -1)) return true;
    }
    return false;
}

bool Detour::update(const float p[3], const float h[3], const float goal[3], float r, float dt, float out[3]) {
    const float l = flat_distance(p, goal);
    if (cooldown > 0) cooldown -= dt;
    auto steer = [&] {
        out[0] = p[0] + direction[0] * 20.0f;
        out[1] = p[1];
        out[2] = p[2] + direction[1] * 20.0f;
        return true;
    };
    // Starts a new stall window from the present distance and heading.
    auto sample = [&] {
        stall = 0;
        last_distance = l;
        last_heading[0] = h[0];
        last_heading[1] = h[2];
    };
    if (active != 0) {
        elapsed += dt;
        const bool seen = elapsed > 1.0f && way_ahead_clear(p, goal);
        // Ending takes 2 units more closeness than the `r >= l` test that prevents a start, so the
        // detour does not flicker at the edge of the range. Only running past 20 sets the cooldown
        // here; after the other endings a new stall may start a detour again.
        if (l <= r - 2.0f || seen || elapsed > 20.0f) {
            if (elapsed > 20.0f) cooldown = 10.0f;
            active = 0;
            sample();
            return false;
        }
        recheck -= dt;
        if (recheck <= 0) {
            recheck = 0.5f;
            // The direction is searched afresh from the present position, on the same side, so the
            // vehicle can bend back toward the goal as the obstacle falls behind.
            if (!search(p, goal)) {
                active = 0;
                cooldown = 10.0f;
                return false;
            }
        }
        return steer();
    }
    if (r >= l || cooldown > 0) {
        sample();
        return false;
    }
    stall += dt;
    if (stall < 2.0f) return false;
    // The old values must be copied before sample() overwrites them. Sampling comes before the
    // test so that the next window starts afresh whatever the outcome.
    const float t = last_distance;
    const float h0[2] = {last_heading[0], last_heading[1]};
    sample();
    // Closing in, or turning: no detour.
    if (l <= t - 2.0f || h[0] * h0[0] + h[2] * h0[1] < kTwentyDegreesCos) return false;
    // A new detour may take either side, so the last one's choice is forgotten.
    side = 0;
    if (!search(p, goal)) {
        cooldown = 10.0f;
        return false;
    }
    active = 1;
    elapsed = 0;
    recheck = 0.5f;
    return steer();
}

// ---- Trail.

void Trail::record(const float l[3]) {
    if (!points.empty()) {
        const float d = flat_distance(points.back().p, l);
        if (d < kTrailStep) return;
        // A gap this long is not a driven route between the two points, so the trail starts again
        // from here.
        if (d > kTrailJump) {
            points.clear();
            cursor = -1;
        }
    }
    points.push_back({{l[0], l[1], l[2]}});
    if (points.size() > kTrailMost) {
        points.pop_front();
        // Removing the front shifts the indices down by one. A cursor at 0 becomes -1, since its
        // point is gone.
        if (cursor >= 0) --cursor;
    }
}

bool Trail::follow(const float p[3], const float l[3], float r, float dt, float out[3]) {
    const float c = flat_distance(p, l);
    if (c <= r) {
        cursor = -1;
        direct_clear = 1;
        direct_hold = 0;
        progress_time = 0;
        return false;
    }
    if (hold_back > 0) hold_back -= dt;
    if (direct_hold > 0) direct_hold -= dt;
    bool tested = false;
    recheck -= dt;
    if (recheck <= 0) {
        recheck = 0.25f;
        // The direct way to the leader leaves a margin of 6, as the leader itself stands at the
        // end; trail points are tested with margin 0.
        direct_clear = corridor_clear(p, l, 6.0f) ? 1 : 0;
        tested = true;
    }
    const auto n = static_cast<std::int32_t>(points.size());
    if (cursor >= n) cursor = -1;
    auto dist_to = [&](std::int32_t i) { return flat_distance(p, points[static_cast<std::size_t>(i)].p); };
    const float g = cursor >= 0 ? dist_to(cursor) : c;
    progress_time += dt;
    if (progress_time >= 3.0f) {
        // Stuck means less than 2 units gained in the window: with `best` 50, a distance of 49 is
        // stuck and 47 is not.
        if (g > best - 2.0f) {
            if (cursor < 0) {
                // The way tests clear yet the vehicle gets no closer, so the hold keeps the direct
                // way from being chosen below and the trail is used instead.
                if (direct_clear != 0) direct_hold = 6.0f;
                progress_time = 0;
                best = c;
            } else {
                // Stuck on the way to a trail point: go back to the one before, and hold_back
                // stops the skipping ahead below from undoing that at once.
                cursor = std::max(cursor - 1, 0);
                hold_back = 6.0f;
                progress_time = 0;
                best = dist_to(cursor);
            }
        } else {
            progress_time = 0;
            best = cursor >= 0 ? dist_to(cursor) : c;
        }
    }
    if (direct_clear != 0 && direct_hold <= 0) {
        cursor = -1;
        return false;
    }
    if (cursor < 0) {
        std::vector<std::int32_t> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::int32_t a, std::int32_t b) { return dist_to(a) < dist_to(b); });
        // Nearest first, so the corridor test stops at the first point that can be reached. An
        // empty trail leaves the cursor at -1 and the answer false.
        for (std::int32_t i : order) {
            if (corridor_clear(p, points[static_cast<std::size_t>(i)].p, 0.0f)) {
                cursor = i;
                progress_time = 0;
                best = dist_to(i);
                break;
            }
        }
        if (cursor < 0) return false;
    } else if (dist_to(cursor) < 6.0f || (tested && hold_back <= 0)) {
        std::int32_t m = -1;
        if (hold_back <= 0) {
            // Looks from the newest point back, so the vehicle cuts as much of the trail as it
            // can, but only to clear points less than 30 away.
            for (std::int32_t i = n - 1; i > cursor; --i) {
                if (dist_to(i) < 30.0f && corridor_clear(p, points[static_cast<std::size_t>(i)].p, 0.0f)) {
                    m = i;
                    break;
                }
            }
        }
        std::int32_t moved = -1;
        if (m >= 0) {
            // Without a shortcut the cursor moves on by one, and only once within 6 of its point.
            // At the newest point it stays put until more are recorded.
            moved = m;
        } else if (dist_to(cursor) < 6.0f && cursor + 1 < n) {
            moved = cursor + 1;
        }
        if (moved >= 0) {
            cursor = moved;
            progress_time = 0;
            best = dist_to(cursor);
        }
    }
    const float* q = points[static_cast<std::size_t>(cursor)].p;
    out[0] = q[0];
    out[1] = q[1];
    out[2] = q[2];
    return true;
}

}  // namespace korv3::ai
