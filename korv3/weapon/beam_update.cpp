/*
 * Advances live beams by one frame step and redraws them. beam_update walks a definition's list
 * and hands each beam to beam_update_one, which ages it and then takes one of two paths: a
 * branching chain towards several targets, or a single line that grows and may bounce. Both paths
 * return or build a bit mask of the segment slots drawn, and the slots left out are hidden at the
 * end. Length, charge and age persist in the beam's progress array between frames. Everything
 * outside the beam goes through the function pointers in beam_world, each tested for null before
 * use.
 */
#include "korv3/weapon/beam_update.h"

#include <algorithm>
#include <cmath>

#include "draxel/qutil/compat.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace korv3 {
namespace {

constexpr float kTwoPi = 6.2831855F;
constexpr std::int32_t kMostTargets = 8;
constexpr std::int32_t kMostChained = 4;

// Without a wired step this gives 0, so beams neither age nor charge.
float frame_step() {
    const auto f = beam_world().frame_step;
    return f != nullptr ? f() : 0.0F;
}

float fraction() {
    // The game's random numbers, so the jitter is part of the game's sequence.
    const auto f = beam_world().random;
    return f != nullptr ? f() : static_cast<float>(game_rand()) * (1.0F / 32767.0F);
}

// A sine mapped from -1..1 to 0..1 and then to pulse_b..pulse_c. With limits 1 and 3, age 0 gives
// 2, and a quarter cycle later the width is 3.
float width_of(const WeaponDefinition* d, float age) {
    const auto phase = static_cast<float>(compat::fmul_f32(compat::fmul_f32(age, d->pulse_rate), kTwoPi));
    return ((std::sin(phase) + 1.0F) / 2.0F) * (d->pulse_c - d->pulse_b) + d->pulse_b;
}

void place(void* node, const float* start, const float* direction, float length, float width) {
    if (const auto f = beam_world().place; f != nullptr && node != nullptr) f(node, start, direction, length, width);
}

float distance(const float* a, const float* b) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// One segment of a multi-target beam from start to end: tested, its frame's
// damage applied to a target it hits, placed to where it ends. Whether it hit.
bool hit_segment(WeaponDefinition* d, Beam* beam, std::int32_t slot, const float* start, const float* end,
                 float width) {
    const BeamWorld& w = beam_world();
    BeamHit hit;
    const bool hit_something = w.test != nullptr && w.test(d, beam, start, end, true, hit);
    const float* stop = end;
    if (hit_something) {
        if (hit.is_target && w.damage != nullptr) {
            const float amount = w.frame_damage != nullptr ? w.frame_damage(d, beam) : 0.0F;
            if (amount != 0.0F) w.damage(d, beam, hit, amount);
        }
        if (w.impact != nullptr) w.impact(d, hit);
        stop = hit.point;
    }
    const float length = distance(start, stop);
    // Fallback for a segment of zero length, where the division below can't be done.
    float direction[3] = {0.0F, 0.0F, -1.0F};
    if (length > 0.0F)
        for (int i = 0; i < 3; ++i) direction[i] = (stop[i] - start[i]) / length;
    place(beam->segments[slot].node, start, direction, length, width);
    return hit_something;
}

// The slots drawn, as a mask.
std::uint32_t multi_target(WeaponDefinition* d, Beam* beam, float width) {
    const BeamWorld& w = beam_world();
    float points[kMostTargets][3] = {};
    void* objects[kMostTargets] = {};
    // The clamp keeps a bad count from the operation from running past the local arrays.
    const std::int32_t count =
        std::clamp(w.targets != nullptr ? w.targets(beam, points, objects, kMostTargets) : 0, 0, kMostTargets);
    const float* origin = beam->muzzle;
    // No targets: one straight segment at full range, with no growth over time as in the
    // single-line path.
    if (count == 0) {
        const float length = beam->beam_scale * d->range;
        float end[3];
        for (int i = 0; i < 3; ++i) end[i] = origin[i] + beam->direction[i] * length;
        (void)hit_segment(d, beam, 0, origin, end, width);
        return 1U;
    }
    // One target: two segments meeting at a bent midpoint. For a target 20 away half is 10, and a
    // fraction within 0..1 shifts the joint by up to 1 in x and z. If the first segment is
    // blocked, the second is neither tested nor drawn.
    if (count == 1) {
        float mid[3];
        const float half = distance(origin, points[0]) / 2.0F;
        float dir[3];
        for (int i = 0; i < 3; ++i) dir[i] = half > 0.0F ? (points[0][i] - origin[i]) / (2.0F * half) : 0.0F;
        for (int i = 0; i < 3; ++i) mid[i] = origin[i] + dir[i] * half;
        mid[0] += (fraction() - 0.5F) * 0.2F * half;
        mid[2] += (fraction() - 0.5F) * 0.2F * half;
        if (hit_segment(d, beam, 0, origin, mid, width)) return 1U;
        (void)hit_segment(d, beam, 1, mid, points[0], width);
        return 3U;
    }
    float direction[3];
    float distances[kMostTargets];
    std::int32_t order[kMostTargets];
    (void)beam_order_targets(origin, points, count, direction, distances, order);
    // Only the nearest four targets get a branch, though the direction still points at the
    // farthest of all of them.
    const std::int32_t chained = std::min(count, kMostChained);
    // From here on the entries before the last are step lengths between joints, not distances from
    // the origin. Targets at 10, 20 and 30 give steps 4 and 8, so the joints lie at 4 and 12
    // before jitter. The last entry stays unscaled, as it sizes the jitter.
    for (std::int32_t i = 0; i + 1 < chained; ++i) distances[i] *= 0.4F;
    float chain[kMostChained][3];
    std::copy_n(origin, 3, chain[0]);
    for (std::int32_t i = 0; i + 1 < chained; ++i)
        for (int k = 0; k < 3; ++k) chain[i + 1][k] = chain[i][k] + direction[k] * distances[i];
    const float spread = distances[chained - 1];
    for (std::int32_t i = 1; i < chained; ++i) {
        chain[i][0] += (fraction() - 0.5F) * 0.1F * spread;
        chain[i][2] += (fraction() - 0.5F) * 0.1F * spread;
    }
    std::uint32_t drawn = 0;
    // Slots 0 to chained - 2 hold the trunk, chained - 1 the final link, and those from chained up
    // the side branches. With four targets that is 0-2, 3 and 4-6, which fits the eight slots. A
    // blocked trunk piece ends the chain, while a blocked branch doesn't.
    for (std::int32_t j = 0; j + 1 < chained; ++j) {
        drawn |= 1U << j;
        if (hit_segment(d, beam, j, chain[j], chain[j + 1], width)) return drawn;
        (void)hit_segment(d, beam, chained + j, chain[j + 1], points[order[j]], width);
        drawn |= 1U << (chained + j);
    }
    (void)hit_segment(d, beam, chained - 1, chain[chained - 1], points[order[chained - 1]], width);
    return drawn | (1U << (chained - 1));
}

}  // namespace

// One shared table, with its pointers null until they are filled in.
BeamWorld& beam_world() {
    static BeamWorld world;
    return world;
}

bool designator_charged(float timer, float charge_time, bool fixes) {
    if (!fixes) return timer >= charge_time;
    // Summed float steps can end just short of the charge time. A timer of 1.9996 against 2.0
    // compares as 2000 to 2000 here and passes, but fails the plain test above.
    return std::floor(timer * 1000.0F + 0.5F) >= std::floor(charge_time * 1000.0F + 0.5F);
}

// Distances are projections on the line to the farthest point, so a point behind the origin gets a
// negative one. Points at x = 30, 10 and 20 give distances 10, 20, 30 and order 1, 2, 0. With no
// points the outputs are left unwritten.
std::int32_t beam_order_targets(const float* origin, const float (*points)[3], std::int32_t count,
                                float* direction, float* distances, std::int32_t* order) {
    const std::int32_t n = std::clamp(count, 0, kMostTargets);
    if (n == 0) return 0;
    std::int32_t far = 0;
    // Below any real distance, so the first point is taken even when it lies on the origin.
    float best = -1.0F;
    for (std::int32_t i = 0; i < n; ++i) {
        const float d = distance(origin, points[i]);
        if (d > best) {
            best = d;
            far = i;
        }
    }
    for (int k = 0; k < 3; ++k) direction[k] = best > 0.0F ? (points[far][k] - origin[k]) / best : 0.0F;
    for (std::int32_t i = 0; i < n; ++i) {
        order[i] = i;
        distances[i] = (points[i][0] - origin[0]) * direction[0] + (points[i][1] - origin[1]) * direction[1] +
                       (points[i][2] - origin[2]) * direction[2];
    }
    // Pairwise exchange until no pair is out of order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::int32_t i = 0; i + 1 < n; ++i) {
            // The strict comparison leaves equal distances in place; swapping them would keep this
            // loop from ending.
            if (distances[i] > distances[i + 1]) {
                std::swap(distances[i], distances[i + 1]);
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
    return n;
}

void beam_update_one(WeaponDefinition* d, Beam* beam) {
    if (d == nullptr || beam == nullptr || beam->muzzle == nullptr || beam->direction == nullptr) return;
    const BeamWorld& w = beam_world();
    const float step = frame_step();
    float& length = beam->progress[kBeamLength];
    float& charge = beam->progress[kBeamCharge];
    float& age = beam->progress[kBeamAge];
    const bool designator = (d->flags & kWeaponDesignator) != 0;
    std::uint32_t drawn = 0;
    age += step;
    const float width = width_of(d, age);
    if ((d->flags & kWeaponMultiTarget) != 0) {
        drawn = multi_target(d, beam, width);
    } else {
        const float target = beam->beam_scale * d->range;
        if (target != length) {
            // Growth slows as the beam nears its range: from 0 towards 100 with velocity 5 and
            // step 0.02 it gains 10, then 9. The last 0.1 is closed at once, and so is any
            // shrinking target.
            if (target - length > 0.1F)
                length = std::min(target, length + (target - length) * d->velocity * step);
            else
                length = target;
        }
        float start[3];
        float direction[3];
        std::copy_n(beam->muzzle, 3, start);
        std::copy_n(beam->direction, 3, direction);
        float used = 0.0F;
        // A designator has a single segment, so its beam doesn't continue after a bounce.
        const std::int32_t most = designator ? 1 : std::clamp(beam->segment_count, 0, kMaxBeamSegments);
        for (std::int32_t s = 0; s < most; ++s) {
            // Bounces share one total length: at length 50, a hit after 20 leaves 30 for the next
            // segment. The owner is excluded for the first segment only, so a reflected beam can
            // strike it.
            const float reach = length - used;
            float end[3];
            for (int k = 0; k < 3; ++k) end[k] = start[k] + direction[k] * reach;
            BeamHit hit;
            const bool hit_something = w.test != nullptr && w.test(d, beam, start, end, s == 0, hit);
            drawn |= 1U << s;
            if (!hit_something) {
                if (designator) {
                    if (w.charge != nullptr) w.charge(beam, 0.0F);
                    charge = 0.0F;
                    if (w.marker != nullptr) w.marker(beam, nullptr);
                }
                place(beam->segments[s].node, start, direction, reach, width);
                break;
            }
            if (w.impact != nullptr) w.impact(d, hit);
            used += hit.distance;
            // For a designator this field is read as the charge time.
            const float charge_time = d->detonation_distance_squared;
            if (hit.bounce) {
                if (designator) {
                    charge -= step;
                    if (charge > 0.0F) {
                        if (w.charge != nullptr && charge_time > 0.0F) w.charge(beam, charge / charge_time);
                    } else {
                        charge = 0.0F;
                    }
                } else {
                    if ((beam->effects & 1) != 0 && w.surface_effect != nullptr) w.surface_effect(d, hit);
                    charge += step;
                }
            } else if (designator) {
                // Charge builds only while the beam rests on a surface that doesn't reflect it. A
                // reflecting hit drains it at the same rate, and a miss clears it.
                charge += step;
                if (designator_charged(charge, charge_time, fixes_switch())) {
                    if (w.designate != nullptr) w.designate(d, beam, hit);
                    charge = 0.0F;
                } else {
                    if (w.damage != nullptr) w.damage(d, beam, hit, 0.0F);
                    if (w.marker != nullptr) w.marker(beam, hit.point);
                }
            } else {
                // The beam stops at the hit and grows again from there next frame.
                length = used;
                const float amount = w.frame_damage != nullptr ? w.frame_damage(d, beam) : 0.0F;
                if (amount != 0.0F && w.damage != nullptr) w.damage(d, beam, hit, amount);
            }
            place(beam->segments[s].node, start, direction, hit.distance, width);
            if (!hit.bounce) break;
            // The next segment starts at the hit point in the reflected direction.
            std::copy_n(hit.point, 3, start);
            std::copy_n(hit.reflected, 3, direction);
        }
    }
    std::int32_t count = 0;
    for (std::int32_t s = 0; s < kMaxBeamSegments; ++s) {
        if ((drawn & (1U << s)) != 0) {
            ++count;
        } else if (w.hide != nullptr && beam->segments[s].node != nullptr) {
            w.hide(beam->segments[s].node);
        }
    }
    // A count, not a highest index: a four-target chain blocked at its second trunk piece draws
    // slots 0, 1 and 4, giving 3.
    beam->segments_in_use = count;
}

void beam_update(WeaponDefinition* definition) {
    if (definition == nullptr) return;
    // The next link is read after the update, so the beam must still exist and be linked by then.
    for (Beam* b = definition->live_beams; b != nullptr; b = b->next) beam_update_one(definition, b);
}

}  // namespace korv3
