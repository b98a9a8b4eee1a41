/*
 * Turns the surfaces under seven columns into the body's vertical speed, the tilt of two skis and
 * pushes off bad ground. The step picks a working precision, places the columns from the vehicle's
 * transform, queries the surfaces, settles each column and then derives the skis from the settled
 * heights. Column speeds, heights above ground, climb marks and grounded flags carry over into the
 * next step, so the order inside a step matters. Results reach the vehicle through its push and
 * local velocities. Between steps, height and water questions are answered from stored values
 * without a new query.
 */
#include "korv3/mech/ground_probe.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/object3d.h"
#include "draxel/qmodel/view.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

// Columns 0 to 2 belong to side 0 and 3 to 5 to side 1, so a ski's column is side * 3 + k with k =
// 1 in the middle; the centre comes after them.
constexpr std::int32_t kCentre = 6;

// The hits carry only the x and z of a unit normal; y is what remains of length 1, taken as
// upward. A slope of (0.6, 0) gives 0.8, and rounding that drives the remainder below zero gives 0
// instead of a NaN.
float normal_y(const SurfaceHits& hits, std::int32_t i) {
    const float x = hits.slope[i][0];
    const float z = hits.slope[i][1];
    const float r = 1.0f - x * x - z * z;
    return r > 0.0f ? std::sqrt(r) : 0.0f;
}

// Through the frame: three rotation rows (images of x, y, z), then position;
// R is the working precision of the exact-float switch.
template <typename R, typename P>
void through_frame(const float* f, const P* p, float* out) {
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(R(p[0]) * R(f[k]) + R(p[1]) * R(f[3 + k]) + R(p[2]) * R(f[6 + k]) +
                                    R(f[9 + k]));
}

}  // namespace

// The old word is saved only when the guard becomes active, and the destructor writes back only
// then, so an inactive guard leaves the tests as they are.
AiZoneTestsOff::AiZoneTestsOff(const VehicleRecord* vehicle) {
    if (!improved_ai_switch() || vehicle == nullptr || vehicle == mech_player_refs().vehicle) return;
    active_ = true;
    saved_ = qmod::zone_test_state().tests_on;
    qmod::zone_test_state().tests_on = 0;
}

AiZoneTestsOff::~AiZoneTestsOff() {
    if (active_) qmod::zone_test_state().tests_on = saved_;
}

GroundWorld& ground_world() {
    static GroundWorld world;
    return world;
}

// Zero, negative and NaN times all fail the comparison and come back as the floor.
float step_time_floor(float t) {
    return t > kMinStepTime ? t : kMinStepTime;
}

// The aim callback takes precedence over the world query. With neither set the answer is 1 and an
// empty list, which the step treats like a failed query.
std::int32_t ground_points_query(float x, float y, float z, SurfaceHits* out) {
    AimCallbacks& calls = aim_callbacks();
    if (calls.ground_query) return calls.ground_query(x, y, z, out);
    if (WorldPointQuery q = world_point_query()) return q(x, y, z, out);
    out->count = 0;
    return 1;
}

// The probe comes from plain new and belongs to the caller. The half sizes must be set before the
// skis are added, because their rest points are built from them. A zero length leaves the inverses
// at 0 rather than infinite, and a water level of -300 stands for no water.
GroundProbe* GroundProbe::create(VehicleRecord* vehicle, float half_width, float length) {
    auto* probe = new GroundProbe();
    probe->vehicle = vehicle;
    probe->half_width = half_width;
    probe->length = length;
    probe->half_length = length * 0.5f;
    probe->inverse_half_length = probe->half_length != 0.0f ? 1.0f / probe->half_length : 0.0f;
    probe->inverse_half_length_sq = probe->inverse_half_length * probe->inverse_half_length;
    for (float& w : probe->water_level) w = -300.0f;
    probe->add_ski(0);
    probe->add_ski(1);
    return probe;
}

void GroundProbe::rest_points(std::int32_t side) {
    const float x = side == 0 ? -half_width : half_width;
    const float z[3] = {-half_length, 0.0f, half_length};
    for (int k = 0; k < 3; ++k) {
        float* p = local_points[side * 3 + k];
        p[0] = x;
        p[1] = 0.0f;
        p[2] = z[k];
    }
}

void GroundProbe::add_ski(std::int32_t side) {
    // The ski's node and model belong to the scene; the probe keeps the ski's
    // angle and height itself and applies them to its column points.
    rest_points(side);
    set_ski(side, 0.0f, 0.0f);
}

// Fits the curve through the three heights, with the middle one taken at x = 0. For heights 1, 2,
// 5 and a half length of 6, a is 1/36, b is -1/3 and c is 2; height_at(6) is then 2 + 1 + 2 = 5.
// The b term is subtracted there, so its sign must stay paired with this one.
void GroundProbe::update_parabola(std::int32_t side) {
    const float g0 = ground[side * 3];
    const float g1 = ground[side * 3 + 1];
    const float g2 = ground[side * 3 + 2];
    parabola[side][0] = ((g0 + g2) * 0.5f - g1) * inverse_half_length_sq;
    parabola[side][1] = (g0 - g2) * inverse_half_length * 0.5f;
    parabola[side][2] = g1;
}

// Also refits the curve from the current ground heights, so during a step it has to run after the
// columns have settled.
void GroundProbe::set_ski(std::int32_t side, float angle, float height) {
    ski_sin[side] = std::sin(angle);
    ski_cos[side] = std::cos(angle);
    ski_height[side] = height;
    update_parabola(side);
}

// Levels the skis only; ground heights, column speeds and grounded flags keep their values.
void GroundProbe::reset() {
    rest_points(0);
    rest_points(1);
    set_ski(0, 0.0f, 0.0f);
    set_ski(1, 0.0f, 0.0f);
}

void GroundProbe::set_vertical_speed(float v) {
    for (float& s : speed) s = v;
}

// The middle column's z, which follows the foot, divides the ski. With the fixes on and a half
// length of 6, the band is 3 wide, so x within 1.5 of the foot picks the middle column.
std::int32_t GroundProbe::zone_column(std::int32_t side, float x) const {
    const float e = local_points[side * 3 + 1][2];
    const float w = fixes_switch() ? half_length * 0.5f : middle_zone_width;
    if (fixes_switch() && std::fabs(x - e) < w * 0.5f) return side * 3 + 1;
    return x < e ? side * 3 : side * 3 + 2;
}

// The height is smooth along the curve, while the contact is that of one whole column and jumps at
// a zone's edge.
float GroundProbe::height_at(std::int32_t side, float x, GroundContact* out) {
    if (out != nullptr) *out = contact[zone_column(side, x)];
    const float* p = parabola[side];
    return p[2] + p[0] * x * x - p[1] * x;
}

// The level is written even when the answer is false; it is -300 where the column found no water
// surface.
bool GroundProbe::water_at(std::int32_t side, float x, float* level) {
    const std::int32_t c = zone_column(side, x);
    if (level != nullptr) *level = water_level[c];
    return in_water[c] == 1;
}

bool GroundProbe::step(float t_in) {
    // Off: every intermediate rounded to single precision when formed; on:
    // held in double and rounded once when stored.
    return exact_float_switch() ? step_with<double>(t_in) : step_with<float>(t_in);
}

template <typename R>
bool GroundProbe::step_with(float t_in) {
    VehicleRecord* v = vehicle;
    // Differs from the old game: see step_time_floor.
    const float t = step_time_floor(t_in);
    const R rt = t;
    const bool alive = v == nullptr || v->motion_state != 10;
    // Full probing needs a vehicle with detail bit 16 and a motion state other than 10. Otherwise
    // only the centre is queried and the skis copy it.
    const bool full = v != nullptr && (v->detail_bits & 16) != 0 && alive;
    sliding_flag = 0;

    // 1. The frame: the body's transform advanced by the world velocity.
    if (v != nullptr && v->transform != nullptr) std::copy(v->transform, v->transform + 12, frame);
    if (v != nullptr) {
        const bool held = v->physics_holds[0] || v->physics_holds[1] || v->physics_holds[3];
        const R lx = held ? 0.0f : v->local_velocity[0];
        const R ly = v->local_velocity[1];
        const R lz = held ? 0.0f : v->local_velocity[2];
        // Only x and z are advanced. The height in frame[10] stays, because the columns work out
        // the vertical movement themselves.
        frame[9] =
            static_cast<float>(R(frame[9]) + rt * (lx * R(frame[0]) + ly * R(frame[3]) + lz * R(frame[6])));
        frame[11] =
            static_cast<float>(R(frame[11]) + rt * (lx * R(frame[2]) + ly * R(frame[5]) + lz * R(frame[8])));
    }

    // 2. The middle columns follow the feet.
    for (std::int32_t side = 0; side < 2; ++side) {
        // A missing or destroyed foot puts the middle column back at the ski's middle.
        float z = 0.0f;
        Foot* f = v != nullptr ? v->foot(side) : nullptr;
        if (f != nullptr && !f->destroyed && f->node != nullptr) {
            float fx = 0.0f, fy = 0.0f, fz = 0.0f;
            qcls::object3d_get_translate(f->node, &fx, &fy, &fz);
            z = fz;
        }
        local_points[side * 3 + 1][2] = z;
    }

    // 3. Column points and their queries.
    through_frame<R>(frame, local_points[kCentre], points[kCentre]);
    if (full) {
        for (std::int32_t side = 0; side < 2; ++side) {
            // The ski is turned about its x axis and raised by the angle and height that the
            // previous step left, then carried through the frame.
            const R sn = ski_sin[side], cs = ski_cos[side];
            for (int k = 0; k < 3; ++k) {
                const float* l = local_points[side * 3 + k];
                const R ski[3] = {l[0], R(l[1]) * cs - R(l[2]) * sn + R(ski_height[side]),
                                  R(l[1]) * sn + R(l[2]) * cs};
                through_frame<R>(frame, ski, points[side * 3 + k]);
            }
        }
    }
    SurfaceHits hits[7];
    // Starting 50 above the body also returns surfaces overhead; the clearance test below sorts
    // them out.
    const float top = frame[10] + 50.0f;
    {
        const AiZoneTestsOff zones(v);
        for (std::int32_t i = full ? 0 : kCentre; i < 7; ++i) {
            // A failed query counts as no surfaces, and the clamp bounds the count before it is
            // used as a loop limit.
            if (ground_points_query(points[i][0], top, points[i][2], &hits[i]) != 0) hits[i].count = 0;
            hits[i].count = std::clamp(hits[i].count, 0, 24);
        }
    }

    // 4. The step's constants.
    const float lift = v != nullptr ? v->step_values[1] : 0.0f;
    // Reads the heights and grounded flags of the previous step, as this step's are not known yet.
    // Unlifted columns fall with four times the gravity, 39.2 for the default 9.8, and are open to
    // the snap below.
    const bool lifted = lift > 0.0f || (above_ground[kCentre] >= 4.0f && !(grounded[0] && grounded[1]));
    const R g = lifted ? R(ground_world().gravity) : R(ground_world().gravity) * R(4.0f);
    const bool overhead = v != nullptr && v->physics_holds[2] != 0;
    // How far above a column a surface may lie and still be its ground: 8.4 for a body 12 high.
    const R clearance = (lifted && overhead) ? R(0) : R(0.7f) * R(v != nullptr ? v->block.height : 0.0f);
    // Scales the fixed pushes per step by time: 1 at a step of 1/30, 0.5 at 1/60.
    const R K = rate_fixes_switch() ? R(30.0f) * rt : R(1);
    float push_dummy[3] = {};
    float* push = v != nullptr ? v->push_velocity : push_dummy;

    // 5. Each column falls or climbs to its ground.
    for (std::int32_t i = 6; i >= (full ? 0 : kCentre); --i) {
        const R N = points[i][1];
        // A steep climb in the previous step left a large upward speed; without this the column
        // would be thrown off the top.
        if (climb[i] && !lifted && speed[i] > 0.0f) speed[i] = 0.0f;
        speed[i] = static_cast<float>(R(speed[i]) + R(lift));
        water_level[i] = -300.0f;
        in_water[i] = 0;

        float found = points[i][1];
        const SurfaceHits& h = hits[i];
        std::int32_t chosen = 0;
        bool water = false;
        if (h.count > 0) {
            bool candidate = false;
            float best = -250.0f;
            // Water counts towards the lowest height although it can never be chosen as ground.
            float lowest = h.hits[0].height;
            for (std::int32_t k = 0; k < h.count; ++k) {
                const SurfaceHit& s = h.hits[k];
                lowest = std::min(lowest, s.height);
                if (s.kind == 1) {
                    water_level[i] = s.height;
                    water = true;
                    continue;
                }
                // Takes the highest surface within reach. With the column at 10 and a clearance of
                // 8.4, surfaces at 5, 17 and 25 give 17, since 25 - 8.4 is above 10.
                if (s.height > -250.0f && R(s.height) - clearance <= N && (!candidate || s.height > best)) {
                    best = s.height;
                    chosen = k;
                    candidate = true;
                }
            }
            // Matters only when nothing was in reach: best is still -250, so the lowest surface
            // becomes the ground, and the contact is taken from the first hit.
            found = std::max(best, lowest);
            if (water && N <= R(water_level[i]) + clearance) in_water[i] = 1;
            GroundContact& c = contact[i];
            c.normal[0] = h.slope[chosen][0];
            c.normal[1] = normal_y(h, chosen);
            c.normal[2] = h.slope[chosen][1];
            c.point[0] = points[i][0];
            c.point[1] = h.hits[chosen].height;
            c.point[2] = points[i][2];
            c.soil = h.hits[chosen].kind;
        } else {
            // With no surface the column's own height serves as ground, so a falling column stays
            // where it is instead of dropping without end.
            contact[i] = GroundContact{};
            contact[i].point[0] = points[i][0];
            contact[i].point[1] = points[i][1];
            contact[i].point[2] = points[i][2];
        }
        ground[i] = found;
        const R G = found;

        // The fall.
        R fall = R(speed[i]) - g * rt;
        speed[i] = static_cast<float>(fall);
        const R Q = N + fall * rt;
        R height;
        if (Q > G) {
            height = Q;
            climb[i] = 0;
        } else {
            // The climb mark is judged on a rate whose time is at least 0.0333, while the speed
            // may use the true time. A rise of 1 in 1/60 second gives a rate of about 30, which
            // sets the mark, and a speed of 60 when taken per time.
            const R rate = (G - N) / R(std::max(t, 0.0333f));
            const bool per_time = rate_fixes_switch() && !(fixed_clock_switch() && fixes_switch());
            fall = per_time ? (G - N) / rt : rate;
            height = G;
            climb[i] = static_cast<double>(rate) > 20.000000953674316 ? 1 : 0;
        }

        // The snap.
        R d = height - G;
        // A gap under 3 is closed at once, so the mech follows ground that drops away instead of
        // hopping. The speed takes the extra drop with it: a gap of 1.5 at 1/30 second lowers it
        // by 45.
        if (d < R(3) && !lifted) {
            points[i][1] = found;
            height = G;
            fall -= d / rt;
            d = 0;
        }
        speed[i] = static_cast<float>(fall);
        new_height[i] = static_cast<float>(height);
        above_ground[i] = static_cast<float>(d);

        // Steep ground slides, unless its surface is of the kind that holds.
        if (!lifted && h.count > 0 && contact[i].normal[1] < 0.85f && contact[i].soil != 10) {
            push[0] = static_cast<float>(R(push[0]) + R(contact[i].normal[0]) * R(30.0f) * rt);
            push[2] = static_cast<float>(R(push[2]) + R(contact[i].normal[2]) * R(30.0f) * rt);
            sliding_flag = 1;
        }
        // Keeps a ski column from falling faster than the body's middle: -9 becomes -2 when the
        // centre falls at -2. The loop runs from the centre downwards so that this speed is
        // already the current one.
        if (i != kCentre && speed[i] < 0.0f && speed[kCentre] > speed[i]) speed[i] = speed[kCentre];
    }

    // 6. Partial probing: the skis copy the centre.
    if (!full) {
        for (std::int32_t i = 0; i < 6; ++i) {
            ground[i] = ground[kCentre];
            speed[i] = speed[kCentre];
            water_level[i] = water_level[kCentre];
            in_water[i] = in_water[kCentre];
            contact[i] = contact[kCentre];
            new_height[i] = new_height[kCentre];
            above_ground[i] = above_ground[kCentre];
            climb[i] = climb[kCentre];
        }
        if (sliding_flag) {
            // Multiplies the whole push by 3 per step, or by 3 to the power 30t: about 1.73 at
            // 1/60 second, so two such steps make 3.
            const R m = rate_fixes_switch() ? std::pow(R(3), R(30.0f) * rt) : R(3);
            for (int k = 0; k < 3; ++k) push[k] = static_cast<float>(R(push[k]) * m);
        }
    }

    // 7.-8. The skis.
    const bool pushes = grounded[0] || grounded[1];
    float offsets[2] = {0.0f, 0.0f};
    for (std::int32_t side = 0; side < 2; ++side) {
        const std::int32_t e0 = side * 3, m = side * 3 + 1, e2 = side * 3 + 2;
        const R g0 = ground[e0], g1 = ground[m], g2 = ground[e2];
        const R z0 = local_points[e0][2], z1 = local_points[m][2], z2 = local_points[e2][2];
        R s;
        std::int32_t mark;
        // The ski lies along the half with the smaller height change, the first half being
        // favoured by 0.2. With heights 1, 0 and 4 the first half wins; the far end, resting on
        // ground more than 3 above the middle, sets a mark of 1 and the push goes forward, away
        // from that step.
        if (std::fabs(g0 - g1) - std::fabs(g2 - g1) < R(0.2f)) {
            s = (g1 - g0) / (z1 - z0);
            speed[e2] = speed[m];
            mark = (!(above_ground[e2] > 0.0f) && g2 - g1 > R(3)) ? 1 : 0;
        } else {
            s = (g2 - g1) / (z2 - z1);
            speed[e0] = speed[m];
            mark = (!(above_ground[e0] > 0.0f) && g0 - g1 > R(3)) ? -1 : 0;
        }
        const std::uint8_t now_grounded = above_ground[m] < 0.2f ? 1 : 0;
        const R target = -s;
        // Closes a share 2t of the gap to the target, 1/15 at 1/30 second, and lands on the target
        // once within 0.01.
        const R n = R(tilt_sine[side]) + R(2) * (target - R(tilt_sine[side])) * rt;
        tilt_sine[side] = static_cast<float>(std::fabs(target - n) < R(0.01f) ? target : n);
        bool at_limit = false;
        if (tilt_sine[side] > kSkiTiltLimit || tilt_sine[side] < -kSkiTiltLimit) {
            tilt_sine[side] = std::clamp(tilt_sine[side], -kSkiTiltLimit, kSkiTiltLimit);
            at_limit = true;
        }
        // Follows the slope from the middle column to z = 0, so the ski's height offset does not
        // depend on where the foot stands.
        const R h = R(new_height[m]) + z1 * target;
        const R rise = h - R(new_height[kCentre]);
        offsets[side] = static_cast<double>(rise) > 1.0000000596046448
                            ? 1.0f
                            : static_cast<float>(std::max(R(-0.8f), rise));
        if (pushes && v != nullptr) {
            if (mark != 0) {
                sliding_flag = 1;
                for (int k = 0; k < 3; ++k)
                    push[k] = static_cast<float>(R(push[k]) + R(v->flat_forward[k]) * R(mark) * K);
            }
            if (at_limit) {
                sliding_flag = 1;
                R ux = R(points[m][0]) - R(points[e0][0]);
                R uz = R(points[m][2]) - R(points[e0][2]);
                const R len = std::sqrt(ux * ux + uz * uz);
                // When both points share the same x and z there is no direction, and the zero
                // vector adds no push.
                if (len > R(0)) {
                    ux /= len;
                    uz /= len;
                }
                const R f = target * R(0.8f) / R(kSkiTiltLimit) * K;
                push[0] = static_cast<float>(R(push[0]) + ux * f);
                push[2] = static_cast<float>(R(push[2]) + uz * f);
            }
        }
        // The pushes above were allowed by the flags as they stood before this loop; from here on
        // the new flags count.
        grounded[side] = now_grounded;
    }

    // 9. One ski hanging.
    if (grounded[0] != grounded[1] && v != nullptr) {
        // Compares the middle columns of both skis. Gaps of 0 and 2 give -2, so the push goes
        // along the frame's positive x, towards side 1, which hangs.
        const R delta = R(above_ground[1]) - R(above_ground[4]);
        if (std::fabs(delta) > R(1.5f)) {
            const R side = delta < R(0) ? R(1) : R(-1);
            // The orientation applied to (±1, 0, 0): the frame's first row.
            for (int k = 0; k < 3; ++k) push[k] = static_cast<float>(R(push[k]) + R(frame[k]) * side * K);
            sliding_flag = 1;
        }
    }

    // 10. The body's vertical speed.
    R vs;
    // The mean of seven speeds, taken after each ski has given one end its middle column's speed.
    if (full) {
        R sum = 0;
        for (float s : speed) sum += R(s);
        vs = sum * R(0.1428571492433548f);
    } else {
        vs = speed[kCentre];
    }
    float H = 0.0f;
    if (MechMotionCallbacks& motion = mech_motion_callbacks(); motion.vehicle_position && v != nullptr) {
        if (const float* p = motion.vehicle_position(v)) H = p[1];
    } else if (v != nullptr && v->transform != nullptr) {
        H = v->transform[10];
    }
    // Limits the climb to a quarter of the distance left to the ceiling: 4 below it allows a speed
    // of 1, and above it the body is forced down.
    vs = std::min(vs, (R(ground_world().jet_ceiling) - R(H)) * R(0.25f));
    for (auto& p : points) p[1] = static_cast<float>(R(p[1]) + vs * rt);
    // Taken before the column speeds are cleared for two standing skis, so this step's climb still
    // reaches the body.
    if (v != nullptr) v->local_velocity[1] = static_cast<float>(vs);

    // 11. The skis' angles.
    for (std::int32_t side = 0; side < 2; ++side) {
        const float angle = (full && tilt_sine[side] != 0.0f) ? std::asin(tilt_sine[side]) : 0.0f;
        set_ski(side, angle, offsets[side]);
    }

    // 12. Both skis down: the columns stand.
    if (grounded[0] && grounded[1] && !lifted) set_vertical_speed(0.0f);

    // 14. The answer.
    if (lift > 0.0f) return true;
    // Without lift, one ski on the ground or a centre gap under 0.2 is enough to count as
    // standing.
    return above_ground[kCentre] >= 0.2f && !grounded[0] && !grounded[1];
}

template bool GroundProbe::step_with<float>(float);
template bool GroundProbe::step_with<double>(float);

}  // namespace korv3
