/*
 * Carries a mech's probe points along with its body, tests the paths they sweep and answers what
 * they meet by moving, turning, slowing or damaging the mech. body_probe_setup comes first, as it
 * fixes the points to the body. Each body_physics_step then refreshes the world points, lets
 * body_probe_query fill one static set of lists, runs the responses on them, and queries again
 * after a collision to see whether the body got free. Responses move the mech and its current
 * points together; within a step the last points advance only when the new place is accepted.
 */
#include "korv3/mech/body_physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "draxel/qclass/cls_di.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qmodel/environment.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

constexpr std::int32_t kProbeCount = 11;
constexpr std::int32_t kTopProbe = 10;

// One set serves all vehicles, so each query replaces the contacts of the one before. clear_lists
// leaves empty and taken as they were, so these two outlive the contacts.
struct Lists {
    std::vector<BodyContact> list[kContactListCount];
    bool empty = true;
    std::uint32_t taken = 0;
};
Lists& lists() {
    static Lists l;
    return l;
}

void clear_lists() {
    for (auto& l : lists().list) l.clear();
}

// R is the working precision of the exact-float switch: float rounds every
// intermediate when formed, double holds them and rounds once when stored.
template <typename R>
void to_world_with(const float* m, const float* p, float* out) {
    // The point is a row vector: m[0..2], m[3..5] and m[6..8] are the axes and m[9..11] the
    // translation. p and out must be different arrays, because out[k] is written while later
    // rounds still read p.
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(R(p[0]) * R(m[k]) + R(p[1]) * R(m[3 + k]) + R(p[2]) * R(m[6 + k]) +
                                    R(m[9 + k]));
}
void to_world(const float* m, const float* p, float* out) {
    if (exact_float_switch())
        to_world_with<double>(m, p, out);
    else
        to_world_with<float>(m, p, out);
}

// The mech's position: entry 4 of the motion table, else the transform's.
bool mech_position(VehicleRecord& v, float* out) {
    MechMotionCallbacks& motion = mech_motion_callbacks();
    if (motion.vehicle_position) {
        // A filled entry has the last word: when it yields null the position is unknown, and the
        // transform is not tried instead.
        const float* p = motion.vehicle_position(&v);
        if (p == nullptr) return false;
        std::copy(p, p + 3, out);
        return true;
    }
    if (v.transform == nullptr) return false;
    std::copy(v.transform + 9, v.transform + 12, out);
    return true;
}

// Moves the mech: entry 9 when filled, else its own transform.
void set_mech_position(VehicleRecord& v, const float* p) {
    VehicleCallbacks& calls = vehicle_callbacks();
    if (calls.set_mech_position) {
        calls.set_mech_position(&v, p);
    } else if (v.transform != nullptr) {
        std::copy(p, p + 3, v.transform + 9);
        if (v.root != nullptr) qcls::object3d_set_translate(v.root, p[0], p[1], p[2]);
    }
}

void move_by(VehicleRecord& v, const float* delta) {
    float p[3];
    // The points shift even when the mech's position is unknown. probe_last stays put, so a second
    // query in the same step runs from the old start to the corrected end.
    if (mech_position(v, p)) {
        for (int k = 0; k < 3; ++k) p[k] += delta[k];
        set_mech_position(v, p);
    }
    for (std::uint32_t i = 0; i < v.probe_count && i < 15; ++i)
        for (int k = 0; k < 3; ++k) v.probe_world[i][k] += delta[k];
}

float left_foot_x(VehicleRecord& v) {
    Foot* f = v.foot(0);
    // Without a foot the result is 0, which makes the left and right foot probes coincide.
    if (f == nullptr || f->node == nullptr) return 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    qcls::object3d_get_translate(f->node, &x, &y, &z);
    return x;
}

// The mission world's intersection database answers the segments when the
// wiring gives no segment query: each segment's hits, the hit node's handle
// as the hit object. Without a world, no hits.
void world_segments(const float* segments, std::int32_t count, SegmentHits* results) {
    qcls::Node* world = qmod::world_env().world;
    for (std::int32_t k = 0; k < count; ++k) {
        SegmentHits& out = results[k];
        out.count = 0;
        if (world == nullptr) continue;
        const float* s = segments + k * 6;
        qcls::DiResults hits;
        if (qcls::di_segment(world, s, s + 3, &hits) != 0) continue;
        for (std::int32_t i = 0; i < hits.count && i < qcls::kDiMaxHits; ++i) {
            SegmentHit& h = out.hits[out.count++];
            std::copy(hits.hits[i].normal, hits.hits[i].normal + 3, h.normal);
            std::copy(hits.hits[i].point, hits.hits[i].point + 3, h.point);
            h.handle = game_link_handle(hits.hits[i].node);
        }
    }
}

// While alive, the body's own nodes are out of the world's queries (when the
// wiring has no query set-up of its own), so its segments never meet the
// mech itself.
class BodyHidden {
public:
    explicit BodyHidden(qcls::Node* body) {
        // Only a body that was in the queries is remembered, so one that was already out is not
        // switched on by the destructor.
        if (body == nullptr || (body->flags & qcls::kIntersectSurface) == 0) return;
        body_ = body;
        (void)qcls::node_set_intersect(body_, 0);
    }
    ~BodyHidden() {
        if (body_ != nullptr) (void)qcls::node_set_intersect(body_, 1);
    }
    BodyHidden(const BodyHidden&) = delete;
    BodyHidden& operator=(const BodyHidden&) = delete;

private:
    qcls::Node* body_ = nullptr;
};

}  // namespace

// The pointer goes into a vector that the next query or clear changes, so use it at once and go by
// count. body_physics_step returns with the lists cleared; contacts can be read after a direct
// body_probe_query. A list number out of range gives null and a count of 0.
const BodyContact* body_contacts(std::int32_t list, std::int32_t* count) {
    if (list < 0 || list >= kContactListCount) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    const auto& l = lists().list[list];
    if (count != nullptr) *count = static_cast<std::int32_t>(l.size());
    return l.data();
}

std::uint32_t body_probes_taken() {
    return lists().taken;
}

// In body space, probes 0 to 2 lie across the minus_l end at waist height, 3 to 5 across the
// plus_l end, 6 to 9 by the feet and 10 at the top. body_probe_query picks them by number, so the
// rows and its bit masks must change together.
void body_probe_setup(VehicleRecord& v) {
    float box[6] = {};
    VehicleCallbacks& calls = vehicle_callbacks();
    // The body node hears of the box being read, which brings it up to date.
    if (calls.node_refresh && v.root != nullptr) calls.node_refresh(v.root);
    if (calls.body_box) calls.body_box(&v, box);
    const auto* probe = dynamic_cast<GroundProbe*>(v.ground);
    // The ends reach beyond the body: a half_length of 5 gives -5.5 and 5.5, while without a
    // ground probe a box from z -3 to 4 gives -6 and 8. A null v.ground takes the box too, since
    // dynamic_cast of null yields null.
    const float minus_l = probe != nullptr ? -1.1f * probe->half_length : 2.0f * box[2];
    const float plus_l = probe != nullptr ? 1.1f * probe->half_length : 2.0f * box[5];
    const float waist = 0.4f * (box[1] + box[4]);
    const float centre = (box[0] + box[3]) * 0.5f;
    const float foot_x = left_foot_x(v);
    const float rows[kProbeCount][3] = {
        {box[0], waist, minus_l},
        {centre, waist, minus_l},
        {box[3], waist, minus_l},
        {box[0], waist, plus_l},
        {centre, waist, plus_l},
        {box[3], waist, plus_l},
        {foot_x, 0.75f, box[2]},
        {-foot_x, 0.75f, box[2]},
        {foot_x, 0.75f, -box[2]},
        {-foot_x, 0.75f, -box[2]},
        {centre, box[4], (box[2] + box[5]) * 0.5f},
    };
    v.probe_count = kProbeCount;
    for (std::int32_t i = 0; i < kProbeCount; ++i) std::copy(rows[i], rows[i] + 3, v.probes[i]);
    body_probes_at_body(v);
}

// Making both places equal drops the path from any earlier position, so a mech set down elsewhere
// does not sweep everything in between. Without a transform the body coordinates are used as world
// ones.
void body_probes_at_body(VehicleRecord& v) {
    for (std::uint32_t i = 0; i < v.probe_count && i < 15; ++i) {
        if (v.transform != nullptr) {
            to_world(v.transform, v.probes[i], v.probe_world[i]);
        } else {
            std::copy(v.probes[i], v.probes[i] + 3, v.probe_world[i]);
        }
        std::copy(v.probe_world[i], v.probe_world[i] + 3, v.probe_last[i]);
    }
}

// The caller must have brought probe_world up to date; the query only reads the points. Clearing
// comes first, so contacts of two queries never mix.
bool body_probe_query(VehicleRecord& v) {
    Lists& l = lists();
    clear_lists();
    const float* lv = v.local_velocity;
    const float* pv = v.push_velocity;
    const float speed2 =
        lv[0] * lv[0] + lv[1] * lv[1] + lv[2] * lv[2] + pv[0] * pv[0] + pv[1] * pv[1] + pv[2] * pv[2];
    const float forward = lv[2];
    // At forward speed 5 a yaw rate of 1 gives 3.3 and is not turning, while a rate of 2 gives 6.6
    // and is. With no forward speed any yaw counts.
    const bool turning = std::fabs(3.3f * v.angular_velocity[1]) > std::fabs(forward);
    std::uint32_t taken = 1u << kTopProbe;
    if (speed2 > 0.0f) {
        if (forward >= 0.0f) {
            // Bits follow the probe numbers: 0x38 is the plus_l row, 3 to 5, and 0x05 adds corners
            // 0 and 2 of the other end, which swing out in a turn. Going backward mirrors this
            // with 0x07 and 0x28.
            taken |= 0x38u;
            if (turning) taken |= 0x05u;
        } else {
            taken |= 0x07u;
            if (turning) taken |= 0x28u;
        }
        // Foot probes are taken for the player's vehicle alone, 8 and 9 forward, 6 and 7 backward.
        // Straight ahead its mask is 0x400, 0x38 and 0x300 together, 0x738.
        if (mech_player_refs().vehicle == &v) taken |= forward >= 0.0f ? 0x300u : 0xC0u;
    } else if (turning) {
        // Turning on the spot sweeps the four corners 0, 2, 3 and 5 and leaves out the row
        // centres.
        taken |= 0x2Du;
    }
    l.taken = taken;

    float segments[kProbeCount * 6];
    std::int32_t numbers[kProbeCount];
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < kProbeCount; ++i) {
        if ((taken & (1u << i)) == 0) continue;
        float* s = segments + count * 6;
        std::copy(v.probe_last[i], v.probe_last[i] + 3, s);
        std::copy(v.probe_world[i], v.probe_world[i] + 3, s + 3);
        // Starting at the height of probe 0, the waist, makes this segment run up to the top of
        // the body, so something low overhead is met even when the mech has not moved.
        if (i == kTopProbe) s[1] = v.probe_world[0][1];
        numbers[count++] = i;
    }
    SegmentHits results[kProbeCount];
    VehicleCallbacks& calls = vehicle_callbacks();
    {
        // The scope ends once the hits are in, which puts the body back into the queries before
        // any response runs. With query_setup filled, BodyHidden gets null and does nothing.
        const AiZoneTestsOff zones(&v);
        const BodyHidden hidden(calls.query_setup ? nullptr : v.root);
        if (calls.query_setup) calls.query_setup(&v, 0, count);
        if (calls.segment_query) {
            calls.segment_query(segments, count, results);
        } else {
            world_segments(segments, count, results);
        }
        if (calls.query_setup) calls.query_setup(&v, 1, count);
    }
    const bool airborne = v.airborne != 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t probe = numbers[k];
        const SegmentHits& r = results[k];
        // The clamp keeps a count that comes from a callback within the 32 entries of hits; a
        // negative one reads none.
        for (std::int32_t h = 0; h < std::clamp(r.count, 0, 32); ++h) {
            BodyContact c;
            c.hit = r.hits[h];
            std::copy(segments + k * 6, segments + k * 6 + 3, c.start);
            std::copy(segments + k * 6 + 3, segments + k * 6 + 6, c.end);
            c.probe = probe;
            // The first matching test wins: a vehicle is never sorted as a wall, and a downward
            // face met by the top probe is overhead even when its surface is special. On the
            // ground a wall is steeper than about 39 degrees, so ny 0.9 is dropped and 0.5 kept.
            // In the air the foot probes count as well, and faces pointing down are included.
            const float ny = c.hit.normal[1];
            // Vehicles, objects and special surfaces are told apart by
            // entries the wiring fills; without them every hit is world.
            if (calls.vehicle_of_hit && calls.vehicle_of_hit(c.hit.handle) != nullptr) {
                l.list[kContactMech].push_back(c);
            } else if (calls.object_of_hit && calls.object_of_hit(c.hit.handle) != nullptr) {
                l.list[kContactObject].push_back(c);
            } else if (probe == kTopProbe && ny < kOverheadNormalLimit) {
                l.list[kContactOverhead].push_back(c);
            } else if (calls.special_surface && calls.special_surface(c.hit.handle)) {
                l.list[kContactSpecial].push_back(c);
            } else if ((probe <= 5 && ny > -kWallNormalLimit && ny < kWallNormalLimit) ||
                       (airborne && probe <= 9 && ny < kWallNormalLimit)) {
                l.list[kContactGroundWall].push_back(c);
            }
        }
    }
    l.empty = true;
    for (auto& list : l.list) l.empty = l.empty && list.empty();
    return l.empty;
}

namespace {

template <typename R>
void body_collide_with(VehicleRecord& v, const BodyContact& contact) {
    const float* n3 = contact.hit.normal;
    const R hl = std::sqrt(R(n3[0]) * R(n3[0]) + R(n3[2]) * R(n3[2]));
    // A level floor or ceiling has no horizontal direction to push along, and the division below
    // would be by zero.
    if (hl == R(0)) return;
    const float* lv = v.local_velocity;
    const R s = std::sqrt(R(lv[0]) * R(lv[0]) + R(lv[1]) * R(lv[1]) + R(lv[2]) * R(lv[2]));
    const R n[2] = {R(n3[0]) / hl, R(n3[2]) / hl};
    const R eh[2] = {R(contact.end[0]) - R(contact.hit.point[0]),
                     R(contact.end[2]) - R(contact.hit.point[2])};
    // p is the end's distance from the hit along the horizontal normal, and the end is mirrored
    // across the surface. A normal of (1, 0) and eh (-0.6, 0.8) give p -0.6, a move of 1.2 in x
    // and d (0.6, 0.8).
    const R p = eh[0] * n[0] + eh[1] * n[1];
    float delta[3] = {0.0f, 0.0f, 0.0f};
    R d[2];
    if (p != R(0)) {
        delta[0] = static_cast<float>(R(-2) * p * n[0]);
        delta[2] = static_cast<float>(R(-2) * p * n[1]);
        d[0] = eh[0] - R(2) * p * n[0];
        d[1] = eh[1] - R(2) * p * n[1];
    } else {
        delta[0] = static_cast<float>(R(-2) * eh[0]);
        delta[2] = static_cast<float>(R(-2) * eh[1]);
        d[0] = -eh[0];
        d[1] = -eh[1];
    }
    move_by(v, delta);

    // Slide along the surface.
    const R dl = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // An end exactly on the hit has dl 0; u is then zero and the push comes out as minus the world
    // velocity.
    const R u[2] = {dl > R(0) ? d[0] / dl : R(0), dl > R(0) ? d[1] / dl : R(0)};
    const R vel[2] = {s * u[0], s * u[1]};
    // With the numbers above, speed 10 and bounce 0.5, vel is (6, 8), b is 3, un is (-0.4, 0.8)
    // and along is 4. The push is then (1.4, 3.2) less the world velocity, so that the two add up
    // to the new course.
    const R b = R(v.bounce) * (n[0] * vel[0] + n[1] * vel[1]);
    const R un[2] = {u[0] - n[0], u[1] - n[1]};
    const R along = un[0] * vel[0] + un[1] * vel[1];
    v.push_velocity[0] = static_cast<float>(un[0] * along + n[0] * b - R(v.world_velocity[0]));
    v.push_velocity[1] = 0.0f;
    v.push_velocity[2] = static_cast<float>(un[1] * along + n[1] * b - R(v.world_velocity[2]));

    if (v.controls != nullptr) {
        if (vehicle_callbacks().reverse_on_collision && vehicle_callbacks().reverse_on_collision(&v))
            v.controls->throttle = -v.controls->throttle;
        else
            v.controls->throttle = v.controls->throttle * 0.1f;
    }

    // The sign of this cross product chooses the way to turn; here it is 0.8 * 6 + 0.6 * 8 = 9.6,
    // so the turn is positive. It grows with speed and is added to the yaw rate already there.
    const R c = eh[1] * vel[0] - eh[0] * vel[1];
    const R turn = s * R(v.turn_away);
    v.angular_velocity[1] = static_cast<float>(R(v.angular_velocity[1]) + (c < R(0) ? -turn : turn));

    if (mech_player_refs().vehicle == &v && mech_player_refs().feedback != 0 && vehicle_callbacks().spin &&
        v.max_speed != 0.0f)
        vehicle_callbacks().spin(static_cast<float>(s / R(v.max_speed)));
}

}  // namespace

// Each call in a step moves the mech, adds yaw and changes the throttle anew, while push_velocity
// keeps the last call's value alone.
void body_collide(VehicleRecord& v, const BodyContact& contact) {
    if (exact_float_switch())
        body_collide_with<double>(v, contact);
    else
        body_collide_with<float>(v, contact);
}

namespace {

void overhead_response(VehicleRecord& v, const BodyContact& c) {
    if (v.airborne == 0) {
        // On the ground a low object hurts by its size.
        float box[6] = {};
        VehicleCallbacks& calls = vehicle_callbacks();
        if (!calls.overhead_box || !calls.overhead_box(c.hit.handle, box)) return;
        // A box of 6 by 10 by 3 has volume 180 and gives size 0.25: the head takes 0.025, the
        // torso 0.1 and twice 0.0625, the hip 0.25.
        const float size = (box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2]) / 180.0f * 0.25f;
        if (size == 0.0f) return;
        if (v.head != nullptr) v.head->apply_damage(size * 0.1f, 0);
        if (v.torso != nullptr) {
            v.torso->apply_damage(size * 0.4f, 0);
            v.torso->apply_damage(size * 0.25f, 1);
            v.torso->apply_damage(size * 0.25f, 2);
        }
        if (calls.hip_hit)
            calls.hip_hit(&v, size);
        else if (v.hip != nullptr)
            v.hip->apply_damage(size, 0);
        return;
    }
    // Only a rising mech is turned back: 10 up becomes 6.6 down, and the ground probe gets the
    // same speed so that the two agree. One already falling takes just the head damage.
    if (v.local_velocity[1] > 0.0f) {
        v.local_velocity[1] *= -0.66f;
        v.step_values[0] = v.step_values[1] = 0.0f;
        if (auto* probe = dynamic_cast<GroundProbe*>(v.ground))
            probe->set_vertical_speed(v.local_velocity[1]);
        // Puts the top probe 0.11 under the hit: a hit at 12 with the probe at 12.5 lowers the
        // mech by 0.61.
        const float drop[3] = {0.0f, c.hit.point[1] - 0.11f - v.probe_world[kTopProbe][1], 0.0f};
        move_by(v, drop);
    }
    if (v.head != nullptr) v.head->apply_damage(0.002f, 0);
}

template <typename R>
void mech_bump_with(VehicleRecord& v, const BodyContact& c) {
    VehicleCallbacks& calls = vehicle_callbacks();
    // The entry needs no test here, because a contact reaches the mech list only when
    // vehicle_of_hit is filled.
    VehicleRecord* q = calls.vehicle_of_hit(c.hit.handle);
    if (q != nullptr && q != &v && (v.block.friends & q->block.side) == 0) {
        const float* wv = v.world_velocity;
        const R ms = v.max_speed != 0.0f ? R(v.max_speed) * R(v.max_speed) : R(1);
        // k is 0.02 at full speed and 0.005 at half. Masses split it crosswise: at full speed, 30
        // against 60 costs this mech 0.0133 and the other 0.0067, so the lighter one takes more.
        const R k = R(0.02f) * (R(wv[0]) * R(wv[0]) + R(wv[2]) * R(wv[2])) / ms;
        v.contacted = q;
        const R m = v.mass, mq = q->mass;
        const R total = m + mq != R(0) ? m + mq : R(1);
        const R share = mq * k / total;
        if (c.probe < 6 || c.probe == kTopProbe) {
            if (v.torso != nullptr) {
                v.torso->apply_damage(static_cast<float>(share * R(0.5f)), 0);
                v.torso->apply_damage(static_cast<float>(share * R(0.25f)), 1);
                v.torso->apply_damage(static_cast<float>(share * R(0.25f)), 2);
            }
        } else if (Leg* leg = v.legs[c.probe % 2]) {
            // Probes 6 and 8 sit on the side of foot 0 and go to leg 0, probes 7 and 9 to leg 1.
            leg->apply_damage(static_cast<float>(share), 0);
        }
        const R f = m / total;
        const R w = R(v.bounce) * f;
        // When the test accepts q, its damage and velocity change go to the handover entry and q
        // is not touched here.
        if (calls.bump_handover_test && calls.bump_handover_test(q)) {
            if (calls.bump_handover)
                calls.bump_handover(&v, q, static_cast<float>(f * k), static_cast<float>(R(wv[0]) * w),
                                    static_cast<float>(R(wv[2]) * w));
        } else {
            q->contacted = &v;
            if (q->torso != nullptr) q->torso->apply_damage(static_cast<float>(f * k), 0);
            q->world_velocity[0] = static_cast<float>(R(q->world_velocity[0]) + R(wv[0]) * w);
            q->world_velocity[2] = static_cast<float>(R(q->world_velocity[2]) + R(wv[2]) * w);
        }
    }
    // Outside the test above on purpose of the flow: a friendly vehicle takes and causes no damage
    // but still blocks the mech.
    v.physics_holds[1] = 1;
    body_collide(v, c);
}

void mech_bump(VehicleRecord& v, const BodyContact& c) {
    if (exact_float_switch())
        mech_bump_with<double>(v, c);
    else
        mech_bump_with<float>(v, c);
}

// Pushes the objects the body ran into, newest contact first. True when one
// moved; an object that the impact destroys ends the push with nothing moved
// on the mech's side.
template <typename R>
bool object_push_with(VehicleRecord& v, const std::vector<BodyContact>& list) {
    VehicleCallbacks& calls = vehicle_callbacks();
    if (!calls.object_of_hit || !calls.object_record || !calls.object_second_record) return false;
    const R ms = v.max_speed != 0.0f ? R(v.max_speed) * R(v.max_speed) : R(1);
    const float* w = v.world_velocity;
    bool pushed = false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        void* object = calls.object_of_hit(it->hit.handle);
        if (object == nullptr) continue;
        void* record = calls.object_record(object);
        if (record == nullptr || calls.object_second_record(object) == nullptr) continue;
        const std::uint32_t team = calls.object_team ? calls.object_team(object) : 0u;
        if ((team & v.block.friends) != 0) continue;
        if (it->probe >= 6 && it->probe <= 9 && calls.feet_pass_object && calls.feet_pass_object(object))
            continue;
        // The impact is 20 at full speed and 5 at half.
        const R impact = (R(w[0]) * R(w[0]) + R(w[2]) * R(w[2])) / ms * R(20);
        if (calls.destroyed_by_impact && calls.destroyed_by_impact(record, static_cast<float>(impact)))
            return false;
        const R mass = calls.object_mass ? calls.object_mass(object) : 0.0f;
        // The shift grows with both masses: 20 and 0.5 give f 1, so a velocity of 3 moves the
        // object 3 units. It is applied once per contact, so an object met by several probes moves
        // several times. Without a mass entry f is 0, yet the push still counts.
        const R f = R(0.1f) * R(v.mass) * mass;
        for (float* p : {calls.object_position ? calls.object_position(object) : nullptr,
                         calls.object_node_position ? calls.object_node_position(object) : nullptr}) {
            if (p == nullptr) continue;
            for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(R(p[k]) + f * R(w[k]));
        }
        if (calls.object_rotate) calls.object_rotate(object);
        pushed = true;
    }
    return pushed;
}

bool object_push(VehicleRecord& v, const std::vector<BodyContact>& list) {
    return exact_float_switch() ? object_push_with<double>(v, list) : object_push_with<float>(v, list);
}

// A pending contact left by another module, when it is of this frame.
bool pending_valid(const PendingContact* p) {
    if (p == nullptr || p->flags[0] == 0 || p->flags[1] == 0) return false;
    const std::uint32_t count = qcls::class_state().frame_counter;
    // At frame 100 a frame_index from 96 to 99 passes, while 95 and 100 do not.
    return p->scene_frame == count && p->frame_index < count && p->frame_index + 5u > count;
}

// Steps away from a vehicle standing closer than 9 units.
template <typename R>
void jump_off_with(VehicleRecord& v) {
    VehicleCallbacks& calls = vehicle_callbacks();
    if (!calls.nearby_count || !calls.nearby_entity) return;
    const std::int32_t n = calls.nearby_count(&v);
    void* candidate = nullptr;
    // The first match in list order is taken, not the nearest. A vehicle must be another than v;
    // anything else needs usable_entity to accept it.
    for (std::int32_t i = 0; i < n && candidate == nullptr; ++i) {
        void* e = calls.nearby_entity(&v, i);
        if (e == nullptr) continue;
        VehicleRecord* r = calls.vehicle_of_entity ? calls.vehicle_of_entity(e) : nullptr;
        if (r != nullptr ? r != &v : (calls.usable_entity && calls.usable_entity(e))) candidate = e;
    }
    if (candidate == nullptr || !calls.entity_distance_sq ||
        !(calls.entity_distance_sq(&v, candidate) < 81.0f))
        return;
    if (!calls.entity_distance || !calls.entity_relative) return;
    (void)calls.entity_distance(&v, candidate);
    float r[3] = {};
    calls.entity_relative(&v, candidate, r);
    // The direction is the reverse of the relative vector, kept horizontal. When its length is 0
    // the mech is not shifted, but the turn and the throttle cut still happen.
    R a[2] = {-R(r[0]), -R(r[2])};
    const R len = std::sqrt(a[0] * a[0] + a[1] * a[1]);
    if (len != R(0)) {
        a[0] /= len;
        a[1] /= len;
    }
    const R dist = calls.entity_distance(&v, candidate);
    // At distance 7 the shift is 2 * 1.1 = 2.2, a tenth more than the gap to 9.
    const R w = (R(9) - dist) * R(1.1f);
    const R step[3] = {w * a[0], R(0), w * a[1]};
    float p[3];
    if (mech_position(v, p)) {
        for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(R(p[k]) + step[k]);
        set_mech_position(v, p);
    }
    const R forward = std::fabs(R(v.local_velocity[2]));
    v.push_velocity[0] = static_cast<float>(R(v.push_velocity[0]) + a[0] * R(0.6f) * forward);
    v.push_velocity[2] = static_cast<float>(R(v.push_velocity[2]) + a[1] * R(0.6f) * forward);
    // The points take the shift and one frame of the push velocity, so the query that follows
    // tests where the push leads.
    const R t = mech_player_refs().frame_step;
    for (std::uint32_t i = 0; i < v.probe_count && i < 15; ++i)
        for (int k = 0; k < 3; ++k)
            v.probe_world[i][k] =
                static_cast<float>(R(v.probe_world[i][k]) + R(v.push_velocity[k]) * t + step[k]);
    const R throttle = v.controls != nullptr ? v.controls->throttle : 0.0f;
    // The turn is 1.8 times turning_speed without throttle and 0.36 times at full. Unlike in
    // body_collide, it replaces the yaw rate.
    const R turn = (R(1) - R(0.8f) * std::fabs(throttle)) * R(v.turning_speed) * R(1.8f);
    const R side = R(r[2]) * R(v.world_velocity[0]) - R(r[0]) * R(v.world_velocity[2]);
    v.angular_velocity[1] = static_cast<float>(side < R(0) ? -turn : turn);
    if (v.controls != nullptr) v.controls->throttle = v.controls->throttle * 0.1f;
    v.physics_holds[1] = 1;
    // The player's mech sounds the collision (mech sound 13).
    MechCallbackTable& table = mech_callback_table();
    if (mech_player_refs().mech == &v && table.play_sound)
        v.sounds[13] = table.play_sound(&v, 13, 1.0f, 1.0f);
}

void jump_off(VehicleRecord& v) {
    if (exact_float_switch())
        jump_off_with<double>(v);
    else
        jump_off_with<float>(v);
}

// Vehicles and objects are left out, so touching them alone does not count as being stuck.
bool recheck_hits() {
    const Lists& l = lists();
    return !l.list[kContactSpecial].empty() || !l.list[kContactOverhead].empty() ||
           !l.list[kContactGroundWall].empty();
}

void keep_positions(VehicleRecord& v) {
    for (std::uint32_t i = 0; i < v.probe_count && i < 15; ++i)
        std::copy(v.probe_world[i], v.probe_world[i] + 3, v.probe_last[i]);
}

}  // namespace

// Returns 1 when the second query still finds the body in something, otherwise 0. physics_holds
// tells what happened: 0 an object was pushed, 1 a vehicle was bumped or stepped away from, 2
// something was overhead, 3 a special surface, wall or pending contact was hit.
std::uint8_t body_physics_step(VehicleRecord& v) {
    std::fill(std::begin(v.physics_holds), std::end(v.physics_holds), std::uint8_t{0});
    for (std::uint32_t i = 0; i < v.probe_count && i < 15; ++i) {
        if (v.transform != nullptr) to_world(v.transform, v.probes[i], v.probe_world[i]);
    }
    const bool none = body_probe_query(v);
    std::uint8_t& collided = v.physics_holds[3];
    if (!none) {
        Lists& l = lists();
        if (object_push(v, l.list[kContactObject])) {
            v.physics_holds[0] = 1;
            body_collide(v, l.list[kContactObject].back());
        }
        if (!l.list[kContactMech].empty()) mech_bump(v, l.list[kContactMech].back());
        if (!l.list[kContactSpecial].empty() && vehicle_callbacks().special_hit) {
            const BodyContact& c = l.list[kContactSpecial].back();
            if (vehicle_callbacks().special_hit(c.hit.handle, c.end, &c, 20.0f) > 0.0f) {
                body_collide(v, c);
                collided = 1;
            }
        }
        if (!l.list[kContactOverhead].empty()) {
            overhead_response(v, l.list[kContactOverhead].back());
            v.physics_holds[2] = 1;
        }
        if (!l.list[kContactGroundWall].empty()) {
            // Walls come last, so when several responses collide, the push_velocity from the wall
            // is the one that stays.
            body_collide(v, l.list[kContactGroundWall].back());
            collided = 1;
        }
        clear_lists();
    }
    // An overhead contact alone does not count here: the mech may still step away from a
    // neighbour, and no second query follows unless it does.
    if (v.physics_holds[0] == 0 && v.physics_holds[1] == 0 && collided == 0) {
        jump_off(v);
        if (v.physics_holds[1] == 0) {
            if (pending_valid(v.pending_contact)) {
                BodyContact c;
                std::copy(v.pending_contact->normal, v.pending_contact->normal + 3, c.hit.normal);
                std::copy(v.pending_contact->point, v.pending_contact->point + 3, c.hit.point);
                // When the position is unknown, the hit point serves as the end; the offset is
                // then zero and the mech is not shifted.
                if (!mech_position(v, c.end)) std::copy(c.hit.point, c.hit.point + 3, c.end);
                body_collide(v, c);
                collided = 1;
            }
            keep_positions(v);
            return 0;
        }
    }
    if (v.physics_holds[0] == 0 && v.physics_holds[1] == 0 && collided == 0) {
        keep_positions(v);
        return 0;
    }
    // The result is ignored because it covers all five lists, while recheck_hits looks at three.
    body_probe_query(v);
    const bool still = recheck_hits();
    clear_lists();
    // Leaving before keep_positions holds probe_last at the last accepted place, so the next step
    // sweeps from there again.
    if (still) return 1;
    keep_positions(v);
    return 0;
}

}  // namespace korv3
