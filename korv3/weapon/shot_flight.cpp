// The flight of every live shot, once per game step: acceleration, gravity,
// homing with lead and ground following, wobble, the tether ceiling, range,
// mines, and the placing of each shot's node.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/weapon/beam.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/shot_math.h"

namespace korv3 {

namespace sm = shotmath;

namespace {

// Moves the live shots of every non-beam definition once per game step and decides when each
// flight ends. shots_update steps all definitions first and sweeps them afterwards. Within a step
// a shot is aimed by shot_home, advanced by shot_move and tested for hits; the sweep then commits
// its new position or gives it back to the pool. The shot's state carries the outcome between
// these stages: 1 is flying, 2 is a mine at rest, 0 is finished.
constexpr float kMineSpin = 3.4906585f;  // radians per second
constexpr std::uint32_t kShotQueryMask = 0x40000;

ProjectileCallbacks& pc() {
    return projectile_callbacks();
}
ShotCallbacks& sc() {
    return shot_callbacks();
}
bool has_flag(const WeaponDefinition* def, std::uint32_t flag) {
    return (def->flags & flag) != 0;
}

// The direction from `from` to where a target at `to` moving at `velocity`
// meets a shot of `speed`; false when it cannot be met.
bool intercept(const float from[3], const float to[3], const float velocity[3], float speed, float out[3]) {
    const float r[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // The meeting time t solves |r + velocity * t| = speed * t, a quadratic in t. Example: a
    // target 30 away fleeing at 10 from a shot of speed 20 gives a = -300, b = 600, c = 900 and
    // the roots 3 and -1; at t = 3 both have reached 60.
    const float a = sm::dot(velocity, velocity) - speed * speed;
    const float b = 2 * sm::dot(r, velocity);
    const float c = sm::dot(r, r);
    float t = -1;
    // At about equal speeds the squared term vanishes and 2a cannot be divided by, so the linear
    // remainder is solved. If b is near zero as well, t stays -1 and no meeting is reported.
    if (std::fabs(a) < 1e-6f) {
        if (std::fabs(b) > 1e-6f) t = -c / b;
    } else {
        const float disc = b * b - 4 * a * c;
        if (disc < 0) return false;
        const float q = std::sqrt(disc);
        const float t1 = (-b - q) / (2 * a);
        const float t2 = (-b + q) / (2 * a);
        const float lo = std::min(t1, t2);
        const float hi = std::max(t1, t2);
        // The earlier meeting wins unless it lies in the past. The roots are sorted first because
        // a negative a swaps their order.
        t = lo > 0 ? lo : hi;
    }
    if (!(t > 0)) return false;
    for (int i = 0; i < 3; ++i) out[i] = r[i] + velocity[i] * t;
    if (sm::length(out) <= 0) return false;
    sm::normalise(out);
    return true;
}

// True when the node carries a real hit-callback block (a target).
bool is_target_node(void* node) {
    if (sc().hit_block == nullptr) return false;
    return sc().hit_block(node).kind == BlockWord::Kind::block;
}

void finish_detonated(WeaponDefinition* def, Shot* shot) {
    shot_detonate(def, shot);
    // shot_detonate leaves the state alone; without this the sweep would keep the shot flying.
    shot->state = 0;
}

}  // namespace

// Takes the owner out of the coming hit queries so a shot does not strike whoever fired it. With
// kWeaponHitOwner this protection ends once the shot is older than half a second. owner_out tells
// shots_step whether the owner has to be put back, so the two must stay paired.
void shot_exclude_owner(WeaponDefinition* def, Shot* shot) {
    auto& s = sc();
    ShotClock& clock = shot_clock();
    if (has_flag(def, kWeaponHitOwner) && shot->age > 0.5f) {
        clock.owner_out = 0;
    } else {
        clock.owner_out = 1;
        if (s.set_intersectable != nullptr && shot->owner != nullptr) s.set_intersectable(shot->owner, 0);
    }
    if (has_flag(def, kWeaponFlyoutHealth) && s.set_intersectable != nullptr) s.set_intersectable(shot->node, 0);
    if (pc().set_query_mask != nullptr) pc().set_query_mask(kShotQueryMask);
}

// Fills `displacement` for this step and ends the flight at the range or near the target. The
// position itself is not changed here, because the hit test still needs the start of the segment.
void shot_move(WeaponDefinition* def, Shot* shot, float displacement[3]) {
    const float dt = projectile_state().step;
    shot->state = 1;
    const bool homing = has_flag(def, kWeaponLockOn) && !has_flag(def, kWeaponTetherGuided) &&
                        shot->target_point != nullptr;
    bool rebuilt = false;
    if (!has_flag(def, kWeaponMine) && shot->speed < shot->top_speed) {
        shot->speed = std::min(shot->top_speed, shot->speed + def->acceleration * dt);
        // A homing shot only gains speed here; shot_home builds its velocity from direction and
        // speed, and rebuilding it here would bring back the full inherited velocity.
        if (!homing) {
            for (int i = 0; i < 3; ++i) shot->velocity[i] = shot->base_velocity[i] + shot->direction[i] * shot->speed;
            rebuilt = true;
        }
    }
    // A velocity rebuilt above holds no fall from earlier steps, so for shots that are not homing
    // gravity starts to act only once the top speed is reached.
    if (!rebuilt && def->gravity != 0) shot->velocity[1] -= def->gravity * dt;
    for (int i = 0; i < 3; ++i) displacement[i] = shot->velocity[i] * dt;

    // Wobble.
    if (has_flag(def, kWeaponRandomDeviation)) {
        bool skip = false;
        if (has_flag(def, kWeaponLockOn) && shot->target_point != nullptr) {
            const float d2 = sm::distance_sq(shot->position, shot->target_point);
            // The wobble stops close to the target: within 20 units, or within twice the
            // detonation distance if that is more. A squared detonation distance of 225 (15 units)
            // gives 900, so it stops at 30 units.
            skip = d2 < 400.0f || d2 < 4.0f * def->detonation_distance_squared;
        }
        if (!skip) {
            const float k = 5.0f * dt;
            float kick[3];
            for (float& v : kick) v = (static_cast<float>(game_rand()) / 32767.0f * 2.0f - 1.0f) * k;
            // A kick against the present wobble is reversed, so kicks never work against it and
            // only the pull below turns it back.
            if (sm::dot(shot->wobble_velocity, kick) < 0) {
                for (float& v : kick) v = -v;
            }
            for (int i = 0; i < 3; ++i) shot->wobble_velocity[i] += kick[i];
            for (int i = 0; i < 3; ++i) {
                // The bounds are soft: beyond them the wobble is accelerated back at 10 units per
                // second squared, so the offset can overshoot for a few steps.
                const float bound = i == 1 ? 0.75f : 1.0f;
                if (shot->wobble_offset[i] > bound) {
                    shot->wobble_velocity[i] += -10.0f * dt;
                } else if (shot->wobble_offset[i] < -bound) {
                    shot->wobble_velocity[i] += 10.0f * dt;
                }
            }
            for (int i = 0; i < 3; ++i) {
                shot->wobble_offset[i] += shot->wobble_velocity[i] * dt;
                displacement[i] += shot->wobble_velocity[i] * dt;
            }
        }
    }

    // The tether ceiling.
    if (has_flag(def, kWeaponTetherGuided)) {
        const float ceiling = projectile_state().ceiling;
        // The height is the one shot_home last wrote to the definition, which all its shots share.
        // With a ceiling of 30, a shot at 28 climbing 3 is cut to 2, and one at 32 sinking 1 is
        // pushed down by 2.
        if (def->height_above_ground + displacement[1] > ceiling) displacement[1] = ceiling - def->height_above_ground;
    }

    if (has_flag(def, kWeaponMine)) {
        // Differs from the old game: a mine's distance grows by half its step
        // length; halving the whole sum every step never reached "RANGE".
        shot->distance_flown += sm::length(displacement) * 0.5f;
    } else {
        shot->distance_flown += sm::length(displacement);
    }

    // Reaching the range exactly already ends the flight. Until then a locked shot may still go
    // off near its target, measured from where this step began.
    if (def->range > shot->distance_flown) {
        if (has_flag(def, kWeaponLockOn) && shot->target_point != nullptr && def->detonation_distance_squared != 0 &&
            sm::distance_sq(shot->position, shot->target_point) <= def->detonation_distance_squared) {
            finish_detonated(def, shot);
        }
        return;
    }
    if (has_flag(def, kWeaponDetonateAtRange) || (has_flag(def, kWeaponLockOn) && !has_flag(def, kWeaponExpires))) {
        shot_detonate(def, shot);
    }
    shot->state = 0;
}

// Turns the shot toward its target and rebuilds its velocity. It has to run before shot_move in
// the same step, which uses both the velocity and the height measured here.
void shot_home(WeaponDefinition* def, Shot* shot) {
    if (!has_flag(def, kWeaponLockOn) || shot->target_point == nullptr) return;
    auto& p = pc();
    const float dt = projectile_state().step;
    float d[3] = {shot->target_point[0] - shot->position[0], shot->target_point[1] - shot->position[1],
                  shot->target_point[2] - shot->position[2]};
    sm::normalise(d);

    // Lead.
    if (has_flag(def, kWeaponLockOnLead) && shot->age >= def->lead_start && shot->target_velocity != nullptr) {
        float lead[3];
        // If no meeting point exists, the aim stays on the target itself. Between lead_start and
        // lead_full the aim swings gradually from the target to the meeting point.
        if (intercept(shot->position, shot->target_point, shot->target_velocity, shot->speed, lead)) {
            if (shot->age < def->lead_full) {
                float blended[3];
                sm::slerp(blended, d, lead, (shot->age - def->lead_start) * def->lead_reciprocal);
                sm::copy(d, blended);
            } else {
                sm::copy(d, lead);
            }
        }
    }

    // Turn ramp.
    float ramp = 0;
    // Until the suspend time is over the ramp is 0 and the shot keeps its direction. Example:
    // suspend 0.5, lock-on time 2 and timer 1.5 give a ramp of 0.5.
    if (shot->homing_timer >= def->turn_suspend_time) {
        if (def->turn_suspend_time > 0 && def->lock_on_time != 0) {
            ramp = (shot->homing_timer - def->turn_suspend_time) / def->lock_on_time;
        } else {
            // Differs from the old game: a lock-on time of 0 gives the full
            // ramp instead of dividing by zero.
            ramp = 1;
        }
    }
    const float m = artemis_switch() ? shot->turn_multiplier : shot_spawn_params().turn_multiplier;

    // Ground following.
    if (has_flag(def, kWeaponTetherGuided) || shot->ground_following != 0) {
        GroundRecord ground;
        const bool found = p.ground_below != nullptr && p.ground_below(shot->position, &ground) != 0 &&
                           ground.found != 0;
        if (!found) {
            // Without ground below, the flight is made to count as full range, so the shot_move
            // that follows ends it.
            shot->distance_flown = def->range;
        } else {
            def->height_above_ground = shot->position[1] - ground.hit.point[1];
            if (has_flag(def, kWeaponTetherGuided)) {
                if (def->height_above_ground > projectile_state().ceiling - 5.0f && d[1] > 0) {
                    // Differs from the old game: the levelled direction is made a unit
                    // vector again, so the turn does not shorten the shot's velocity.
                    d[1] = 0;
                    sm::normalise(d);
                }
            } else if (def->height_above_ground < 10.0f) {
                const bool own_node = has_flag(def, kWeaponFlyoutHealth) && sc().set_intersectable != nullptr;
                // The shot's own node would otherwise block its line of sight to the target; it
                // goes back in right after the query.
                if (own_node) sc().set_intersectable(shot->node, 0);
                static HitList sight;
                const bool blocked = p.segment_nearest_hit != nullptr &&
                                     p.segment_nearest_hit(shot->position, shot->target_point, &sight) == 0;
                if (own_node) sc().set_intersectable(shot->node, 1);
                // Only an obstacle without a hit-callback block makes the shot climb. A target in
                // the way may be struck.
                if (blocked && !is_target_node(sight.hits[std::min<int>(sight.count, kMaxHits - 1)].node)) {
                    d[1] += m * def->pitch_rate * 0.6366199f;
                    sm::normalise(d);
                }
            }
        }
    }

    // Turn.
    const float c = std::clamp(sm::dot(shot->direction, d), 0.0f, 1.0f);
    const float angle = std::acos(c);
    if (angle > 0) {
        // The largest turn for this step, in radians. With ramp 1, turn rate 1.5, multiplier 1 and
        // a step of 1/30 it is 0.05, so a target 0.2 off is approached by a quarter of the angle.
        const float largest = ramp * def->turn_rate * m * dt;
        float turned = angle;
        if (angle > largest) {
            float out[3];
            sm::slerp(out, shot->direction, d, largest / angle);
            sm::copy(shot->direction, out);
            turned = largest;
        } else {
            sm::copy(shot->direction, d);
        }
        // Turning costs speed, up to a fifth for a 90 degree turn; shot_move wins it back through
        // the acceleration.
        shot->speed *= 0.8f + 0.2f * std::cos(turned);
    }

    // Velocity: the inherited part fades over the lock-on time.
    if (def->lock_on_time > 0 && shot->homing_timer < def->lock_on_time) {
        const float f = (def->lock_on_time - shot->homing_timer) / def->lock_on_time;
        shot->homing_timer += dt;
        for (int i = 0; i < 3; ++i) shot->velocity[i] = shot->direction[i] * shot->speed + shot->base_velocity[i] * f;
    } else {
        // Differs from the old game: a lock-on time of 0 drops the inherited
        // velocity at once instead of scaling it by 0/0.
        for (int i = 0; i < 3; ++i) shot->velocity[i] = shot->direction[i] * shot->speed;
        // The timer must run on even without a lock-on time, since the turn suspension above waits
        // for it.
        if (def->lock_on_time <= 0) shot->homing_timer += dt;
    }
    if (p.set_rotation != nullptr) {
        p.set_rotation(shot->node, sm::pitch_of(shot->direction), sm::yaw_of(shot->direction), 0);
    }
}

// Runs for a mine at rest: it goes off when the splash query finds something other than its owner
// alone, and otherwise just spins. State 2 keeps it out of the hit test and the commit.
void mine_step(WeaponDefinition* def, Shot* shot) {
    shot->state = 2;
    static HitList found;
    found.count = found.hit_total = 0;
    const bool explode = !has_flag(def, kWeaponRemoteDetonate) && shot_splash_query(def, shot, false, &found);
    if (explode) {
        shot_splash_damage(def, shot, &found, nullptr);
        shot->state = 0;
        ProjectileState& ps = projectile_state();
        // The splash damage has just been dealt, so it is switched off while shot_blow_up runs;
        // otherwise everything nearby would be hurt twice.
        ps.splash = 0;
        shot_blow_up(def, shot);
        ps.splash = 1;
        return;
    }
    if (pc().rotate_by != nullptr) pc().rotate_by(shot->node, 0, kMineSpin * projectile_state().step, 0);
}

// Handles a flying mine's contact: it goes off on a target, or else loses speed and perhaps
// bounces, several times within one step if need be, until its path is free or it lies down. `end`
// is rewritten to where the step finishes.
void mine_land(WeaponDefinition* def, Shot* shot, const HitRecord* first, float end[3]) {
    auto& p = pc();
    const float dt = projectile_state().step;
    static HitList again;
    HitRecord hit = *first;
    float l = 0;
    for (;;) {
        const bool same = shot->position[0] == hit.point[0] && shot->position[1] == hit.point[1] &&
                          shot->position[2] == hit.point[2];
        if (!same) {
            if (hit_block_of(hit.node).kind == BlockWord::Kind::block && !has_flag(def, kWeaponRemoteDetonate)) {
                shot_hit(def, shot, &hit);
                return;
            }
            if (has_flag(def, kWeaponBounces)) {
                float v[3] = {end[0] - shot->position[0], end[1] - shot->position[1], end[2] - shot->position[2]};
                float n[3];
                sm::copy(n, hit.normal);
                sm::normalise(n);
                // Mirrors the remaining path at the surface. A path of (3, -4, 0) on flat ground
                // gives k = -8 and becomes (3, 4, 0), so l is 5 and the direction (0.6, 0.8, 0).
                const float k = 2 * sm::dot(v, n);
                for (int i = 0; i < 3; ++i) v[i] -= k * n[i];
                l = sm::length(v);
                sm::normalise(v);
                sm::copy(shot->direction, v);
            }
        }
        // This bounds the loop, as each pass quarters the speed: 10 becomes 2.5, 0.625 and 0.156,
        // and then the mine lies down.
        if (shot->speed <= 0.2f) break;
        const float before = shot->speed;
        shot->speed *= 0.25f;
        l /= 2;
        for (int i = 0; i < 3; ++i) {
            shot->velocity[i] = shot->direction[i] * shot->speed;
            end[i] = hit.point[i] + shot->direction[i] * l;
        }
        const std::int32_t kind = sc().surface_kind != nullptr && hit.material != nullptr ? sc().surface_kind(hit.material)
                                                                                          : 0;
        if (kind >= 0 && static_cast<std::size_t>(kind) < def->impacts.size() && p.play_sound_at != nullptr) {
            const WeaponEffect& e = def->impacts[static_cast<std::size_t>(kind)];
            const int count = std::min(e.bounce_sound_count, 4);
            if (count > 0) {
                const int index = game_rand() * count / 32768;
                // The volume runs from half for a slow contact to full at top speed.
                p.play_sound_at(e.bounce_sounds[index], hit.point, (before / shot->top_speed + 1) * 0.5f);
            }
        }
        if (p.set_impact_type != nullptr) p.set_impact_type(def->impact_type);
        if (p.set_query_mask != nullptr) p.set_query_mask(kShotQueryMask);
        if (p.segment_nearest_hit == nullptr || p.segment_nearest_hit(hit.point, end, &again) != 0 ||
            again.hit_total == 0) {
            // The path is free: the state is still 1, so the sweep carries the mine to the new
            // `end`.
            return;
        }
        sm::copy(shot->position, again.hits[std::min<int>(again.count, kMaxHits - 1)].point);
        hit = again.hits[std::min<int>(again.count, kMaxHits - 1)];
    }
    // Lies down.
    shot->speed = 0;
    // With speed 0 and state 2, the next shots_step hands the mine to mine_step.
    shot->state = 2;
    shot->distance_flown = def->range;
    sm::copy(end, hit.point);
    if (p.rotate_by != nullptr) p.rotate_by(shot->node, 0, kMineSpin * dt, 0);
    // The same size that the growth in shot_commit leads up to at an age of one second.
    if (p.set_scale != nullptr) p.set_scale(shot->node, 5, 5, 5);
}

// Steps every shot of one definition without unlinking any, so the walk along the list stays
// valid; finished shots are only marked with state 0.
void shots_step(WeaponDefinition* def) {
    ShotClock& clock = shot_clock();
    for (Shot* shot = def->live_list; shot != nullptr; shot = shot->next) {
        float displacement[3] = {0, 0, 0};
        shot->state = 1;
        if (shot->step_callback != nullptr) shot->step_callback(shot, shot->step_context);
        const std::uint32_t zone = (shot->zone & 0xFF) == 4 ? clock.saved_zone : shot->zone;
        zone_test_value() = zone;

        // Comparing with exactly 0 works because shot_damage_object clamps the health there.
        // shot_hit also sets it for a hit too near to count.
        if (shot->flyout_health == 0) {
            if (def->destroy_animation != nullptr) {
                Placement at;
                sm::copy(at.point, shot->position);
                if (sc().play_animation_at != nullptr) sc().play_animation_at(def->destroy_animation, &at);
            } else {
                shot_detonate(def, shot);
            }
            shot->state = 0;
        } else {
            bool test = true;
            if (shot->speed == 0) {
                if (has_flag(def, kWeaponMine)) mine_step(def, shot);
                test = shot->state == 1;
            } else {
                if (has_flag(def, kWeaponLockOn) && shot->target_point != nullptr) shot_home(def, shot);
                if (has_flag(def, kWeaponInstant)) {
                    for (int i = 0; i < 3; ++i) displacement[i] = shot->direction[i] * def->range;
                } else {
                    shot_move(def, shot, displacement);
                }
                // shot_move may have ended the flight, and a finished shot must not hit anything
                // more.
                test = shot->state == 1;
            }
            if (test) {
                for (int i = 0; i < 3; ++i) shot->end_position[i] = shot->position[i] + displacement[i];
                shot_exclude_owner(def, shot);
                HitRecord* hit = shot_hit_test(def, shot, shot->end_position);
                if (hit != nullptr) {
                    if (has_flag(def, kWeaponMine)) {
                        mine_land(def, shot, hit, shot->end_position);
                    } else {
                        shot_hit(def, shot, hit);
                    }
                }
                // Undoes shot_exclude_owner under the same conditions, and only after the hit is
                // handled, since mine_land makes further queries that need the same exclusions.
                if (has_flag(def, kWeaponFlyoutHealth) && sc().set_intersectable != nullptr) {
                    sc().set_intersectable(shot->node, 1);
                }
                if (clock.owner_out != 0 && sc().set_intersectable != nullptr && shot->owner != nullptr) {
                    sc().set_intersectable(shot->owner, 1);
                }
            }
        }
        // An instant shot covers its whole range in one step and ends whether or not it hit.
        if (has_flag(def, kWeaponInstant)) shot->state = 0;
    }
}

void shot_commit(WeaponDefinition* def, Shot* shot) {
    auto& p = pc();
    const float dt = projectile_state().step;
    if (has_flag(def, kWeaponMine)) {
        if (shot->age > 0 && p.rotate_by != nullptr) p.rotate_by(shot->node, 0, kMineSpin * dt, 0);
        if (shot->age < 1.0f && p.set_scale != nullptr) {
            // A mine grows during its first second: at age 0.5 the scale is 3.
            const float s = 4 * shot->age + 1;
            p.set_scale(shot->node, s, s, s);
        }
    } else if (!has_flag(def, kWeaponFixedRotate) && def->gravity != 0 && p.set_rotation != nullptr) {
        float v[3];
        sm::copy(v, shot->velocity);
        sm::normalise(v);
        p.set_rotation(shot->node, sm::pitch_of(v), sm::yaw_of(v), 0);
    }
    shot->age += dt;
    // The node is placed where the step began, and only then does the position move on to its end.
    if (p.set_position != nullptr) p.set_position(shot->node, shot->position[0], shot->position[1], shot->position[2]);
    sm::copy(shot->position, shot->end_position);
}

// Walks the list by the link that points at each shot, so a finished one is cut out without
// tracking its predecessor. The link does not advance then, as it already leads to the next shot.
void shots_sweep(WeaponDefinition* def) {
    auto& p = pc();
    Shot** link = &def->live_list;
    while (Shot* shot = *link) {
        if (shot->state == 1) {
            shot_commit(def, shot);
            link = &shot->next;
            continue;
        }
        if (shot->state == 2) {
            link = &shot->next;
            continue;
        }
        *link = shot->next;
        shot->speed = 0;
        shot->state = 1;
        for (void** h : {&shot->flyout_animation, &shot->attached_animation}) {
            if (*h != nullptr && p.release_animation != nullptr) p.release_animation(*h);
            *h = nullptr;
        }
        void* world = weapons_state().world_root;
        if (world != nullptr && p.remove_child != nullptr) p.remove_child(world, shot->node);
        // Differs from the old game: a finished tether-guided shot goes back to
        // the pool too; it used to be dropped and lost to the pool for good.
        shot->owner = has_flag(def, kWeaponTetherGuided) ? nullptr : shot->owner;
        shot_release(def, shot);
    }
}

void shots_update() {
    ShotClock& clock = shot_clock();
    clock.saved_zone = zone_test_value();
    ShotSeams& seams = shot_seams();
    WeaponsState& st = weapons_state();
    for (WeaponDefinition& def : st.definitions) {
        if (def.key == nullptr) continue;
        if ((def.flags & kWeaponBeam) != 0) {
            const bool live = seams.beams_live != nullptr ? seams.beams_live(&def) : beams_live(&def);
            if (seams.beam_update != nullptr && live) {
                seams.beam_update(&def);
            }
            continue;
        }
        shots_step(&def);
    }
    // Sweeping waits until every definition has stepped, because a shot can still shoot down a
    // shot of another definition.
    for (WeaponDefinition& def : st.definitions) {
        if (def.key == nullptr || (def.flags & kWeaponBeam) != 0) continue;
        shots_sweep(&def);
    }
    // Each shot wrote its own zone value before its tests, so the value found at the start is put
    // back.
    zone_test_value() = clock.saved_zone;
}

// Gives the elevation for lobbing a shot from one point to another, or -1 when the weapon has no
// gravity or the target is out of reach. With range 100, distance 50 and a rise of 5 it is 0.12 +
// 0.1 = 0.22. For mines beyond the range the first part stays at 0.24.
float weapon_lob_elevation(const WeaponDefinition* def, const float from[3], const float to[3], float* out_distance) {
    const float d = bit_halving_sqrt(sm::distance_sq(from, to));
    if (out_distance != nullptr) *out_distance = d;
    if (def == nullptr || def->gravity == 0) return -1;
    const float rise = to[1] - from[1];
    if (d < def->range) return d / def->range * 0.24f + rise / d;
    if ((def->flags & kWeaponMine) != 0) return rise / d + 0.24f;
    return -1;
}

}  // namespace korv3
