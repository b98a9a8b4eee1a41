// The torso's twist and aim, its kick, wobble and spring, and the arms' aim
// limits and kick.
#include <algorithm>
#include <cmath>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qmath/viewport.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

// Quaternions here are ordered w, x, y, z. The product a * b turns a vector by b first and by a
// second, so the order of the arguments matters in the chains below.
void quat_mul(const float* a, const float* b, float* out) {
    const float r[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                        a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                        a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
    // The result is built in r before it is copied, so out may be the same array as a or b.
    std::copy(r, r + 4, out);
}

// Scales q to length one in place. A quaternion of length zero is left as it is, which avoids a
// division by zero.
void quat_normalise(float* q) {
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0.0f)
        for (int i = 0; i < 4; ++i) q[i] /= n;
}

// Yaw about y, then pitch about x.
void yaw_pitch(float yaw, float pitch, float* out) {
    // Each quaternion holds the cosine and sine of half its angle. With y on the left, the pitch
    // turns about the x axis that the yaw has already swung round.
    const float y[4] = {std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
    const float x[4] = {std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f};
    quat_mul(y, x, out);
    quat_normalise(out);
}

// Turns v by q as q * v * conjugate(q). The conjugate serves as the inverse only for a unit
// quaternion, so q has to be normalised beforehand.
void rotate(const float* q, const float* v, float* out) {
    const float p[4] = {0.0f, v[0], v[1], v[2]};
    const float c[4] = {q[0], -q[1], -q[2], -q[3]};
    float t[4], r[4];
    quat_mul(q, p, t);
    quat_mul(t, c, r);
    out[0] = r[1];
    out[1] = r[2];
    out[2] = r[3];
}

// Turns a vector whose direction is the axis and whose length is the angle in radians into a
// quaternion. Wobble and spring are kept as such vectors, so their three components can be damped
// separately.
void rotation_vector(const float* v, float* out) {
    const float a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector has no axis, and the division below would give NaN, so the result is the
    // identity.
    if (a == 0.0f) {
        out[0] = 1.0f;
        out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    const float s = std::sin(a * 0.5f) / a;
    out[0] = std::cos(a * 0.5f);
    out[1] = v[0] * s;
    out[2] = v[1] * s;
    out[3] = v[2] * s;
}

// Gives the direction that q turns -z into, and the same direction laid flat on the x-z plane at
// unit length.
void directions(const float* q, float* forward, float* flat) {
    const float minus_z[3] = {0.0f, 0.0f, -1.0f};
    rotate(q, minus_z, forward);
    const float n = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    // Looking straight up or down leaves no horizontal part. The flat direction then falls back to
    // (0, 0, -1) instead of dividing by zero.
    flat[0] = n > 0.0f ? forward[0] / n : 0.0f;
    flat[1] = 0.0f;
    flat[2] = n > 0.0f ? forward[2] / n : -1.0f;
}

// The rotation by a fraction of q's angle about the same axis.
void scale_angle(const float* q, float fraction, float* out) {
    // Rounding can push w slightly beyond 1, where acos gives NaN.
    const float w = std::clamp(q[0], -1.0f, 1.0f);
    const float half = std::acos(w);
    const float s = std::sin(half);
    // No rotation means no axis to scale, and k would divide by zero.
    if (s == 0.0f) {
        out[0] = 1.0f;
        out[1] = out[2] = out[3] = 0.0f;
        return;
    }
    // The axis part is rescaled by the ratio of the sines so that the result keeps unit length. A
    // half angle of 0.5 with fraction 0.1 becomes 0.05, and k is about 0.104.
    const float h = half * fraction;
    const float k = std::sin(h) / s;
    out[0] = std::cos(h);
    out[1] = q[1] * k;
    out[2] = q[2] * k;
    out[3] = q[3] * k;
}

// The rows of a node's world matrix (the matrix entry), else the identity.
void node_rows(qcls::Node* node, float* rows) {
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // m stays null when there is no node, no matrix entry or no answer from the entry, and each of
    // these cases ends in the identity rows.
    const float* m = nullptr;
    if (node != nullptr && part_transform_calls().object_matrix)
        m = part_transform_calls().object_matrix(node);
    std::copy(m != nullptr ? m : identity, (m != nullptr ? m : identity) + 9, rows);
}

float dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Pitch and yaw of a direction: asin(y) and atan2(x, -z).
void arc_angles(const float* d, float* pitch, float* yaw) {
    // The clamp keeps the square root below from a negative argument when the direction is
    // slightly longer than one.
    const float dy = std::clamp(d[1], -1.0f, 1.0f);
    *pitch = std::atan2(dy, std::sqrt(1.0f - dy * dy));
    *yaw = std::atan2(d[0], -d[2]);
}

// 0.3 for the player's mech when its twist control answers without bit 4,
// else 1.
float twist_factor(VehicleRecord* v) {
    // Without the hud entry, or for a mech other than the player's, the twist runs at full rate.
    PartNodeCalls& calls = part_node_calls();
    if (v == nullptr || v != mech_player_refs().mech || !calls.hud_state) return 1.0f;
    void* hud = mech_hud_callbacks().player_hud ? mech_hud_callbacks().player_hud(v, 0) : nullptr;
    return (calls.hud_state(hud) & 16u) == 0 ? 0.3f : 1.0f;
}

// Moves v towards target at rate o, snapping within 0.01.
void blend(float& v, float target, float o, float t) {
    // Covers the share o * t of the remaining distance: from 0 towards 1 with o = 1.75 and t =
    // 0.1, v becomes 0.175. The approach slows as it nears the target, hence the snap at the end.
    v += (target - v) * o * t;
    if (std::fabs(target - v) < 0.01f) v = target;
}

}  // namespace

// One table shared by all torsos. Its entries are tested before each call, so a program without
// sound can leave them empty.
TorsoSoundCalls& torso_sound_calls() {
    static TorsoSoundCalls calls;
    return calls;
}

// A twist input other than zero takes control away from an aim set by aim_at. A zero input leaves
// the aim running, and the look input does not affect it.
void Torso::set_twist_inputs(float yaw_in, float look_in) {
    yaw_input = yaw_in;
    look_yaw_input = look_in;
    if (yaw_in != 0.0f) aim_flag = 0;
}

void Torso::set_pitch_inputs(float pitch_in, float look_in) {
    pitch_input = pitch_in;
    look_pitch_input = look_in;
    if (pitch_in != 0.0f) aim_flag = 0;
}

// The motor sound belongs to the input driven mode, so it is stopped on a mode change. The handle
// is cleared even without a stop entry, which lets twist_step start a new sound later.
void Torso::set_mode(std::int32_t m) {
    twist_mode = m;
    if (motor_sound != nullptr && torso_sound_calls().stop) torso_sound_calls().stop(vehicle, motor_sound);
    motor_sound = nullptr;
}

// Switching on copies the aim into the view rotation, so the view sets out from where the torso
// points. Switching off changes the flag alone.
void Torso::set_free_look(bool on) {
    free_look = on ? 1 : 0;
    if (on) {
        look_yaw = 0.0f;
        std::copy(aim_rotation, aim_rotation + 4, view_rotation);
    }
}

// Stores the direction for twist_step, which follows it in mode 0, and answers whether it lies
// within the torso's limits. Null ends the aim and counts as success.
bool Torso::aim_at(const float* direction, bool in_body_frame) {
    if (direction == nullptr) {
        aim_flag = 0;
        return true;
    }
    std::copy(direction, direction + 3, aim_direction);
    aim_in_body = in_body_frame ? 1 : 0;
    aim_flag = 1;
    // The angles are computed here just for the answer, though aim_angles also refreshes
    // aim_cosine on the way.
    float out[3], p, y;
    return !aim_angles(out, &p, &y);
}

// Returns true when the direction had to be clamped, the opposite sense to aim_at and
// clamp_to_arc. The direction should be of unit length, since its y is taken as the sine of the
// pitch.
bool Torso::aim_angles(float* out, float* out_pitch, float* out_yaw) {
    float d[3] = {aim_direction[0], aim_direction[1], aim_direction[2]};
    // Differs from the old game: the twist and the pitch are the torso's turn
    // on the body, so the angles are taken in the body's frame: a direction
    // given in it is used as it stands, one given in the world is turned into
    // it by the rows of the vehicle's rotation. The old aim turned a body
    // direction into the world and took the world's yaw for the twist: an AI
    // mech facing anywhere but the world's -z twisted away from the target
    // straight ahead of it (to its limit, 90 degrees, for one facing west),
    // and its arms fired beside it.
    if (aim_in_body == 0 && vehicle != nullptr && vehicle->transform != nullptr) {
        // The rows of the rotation are the body's axes in the world, so a dot product with each
        // row gives the direction's component along that axis.
        const float* m = vehicle->transform;
        const float b[3] = {d[0] * m[0] + d[1] * m[1] + d[2] * m[2], d[0] * m[3] + d[1] * m[4] + d[2] * m[5],
                            d[0] * m[6] + d[1] * m[7] + d[2] * m[8]};
        std::copy(b, b + 3, d);
    }
    aim_cosine = d[0] * forward_direction[0] + d[1] * forward_direction[1] + d[2] * forward_direction[2];
    const float dy = std::clamp(d[1], -1.0f, 1.0f);
    const float p = std::atan2(dy, std::sqrt(1.0f - dy * dy));
    const float y = std::atan2(d[0], -d[2]);
    const float cp = std::clamp(p, pitch_down, pitch_up);
    const float cy = std::clamp(y, -yaw_limit, yaw_limit);
    *out_pitch = cp;
    *out_yaw = cy;
    // The exact comparison is sound because clamp returns its argument unchanged inside the range.
    // An unclamped direction is passed on as it stands.
    if (cp == p && cy == y) {
        std::copy(d, d + 3, out);
        return false;
    }
    // Unlike clamp_to_arc, no cos(pitch) factor: the direction is left
    // unnormalised as the aim has always used it.
    out[0] = std::sin(cy);
    out[1] = std::sin(cp);
    out[2] = -std::cos(cy);
    return true;
}

// Returns true and copies d when it lies within the arc, otherwise the nearest pitch and yaw as a
// unit vector. Clamped to yaw 1.0 and pitch 0.5, the result is about (0.738, 0.479, -0.474).
bool Torso::clamp_to_arc(const float* d, float* out) const {
    const float dy = std::clamp(d[1], -1.0f, 1.0f);
    float p = std::atan2(dy, std::sqrt(1.0f - dy * dy));
    float y = std::atan2(d[0], -d[2]);
    if (p >= pitch_down && p <= pitch_up && std::fabs(y) <= yaw_limit) {
        std::copy(d, d + 3, out);
        return true;
    }
    p = std::clamp(p, pitch_down, pitch_up);
    y = std::clamp(y, -yaw_limit, yaw_limit);
    out[0] = std::sin(y) * std::cos(p);
    out[1] = std::sin(p);
    out[2] = -std::cos(y) * std::cos(p);
    return false;
}

// Advances the torso by t seconds. Mode 1 follows the inputs and mode 0 follows a stored aim,
// while the decay of kick, wobble and spring below runs in every mode.
void Torso::twist_step(float t) {
    if (twist_mode == 1) {
        aim_cosine = 1.0f;
        // While the pitch returns to level, its input is discarded, and this happens before the
        // test for input so that a held pitch control neither cancels a turn nor starts the motor
        // sound.
        if (pitch_return != 0) {
            pitch -= 1.75f * pitch * t;
            if (std::fabs(pitch) < 0.05f) pitch = 0.0f;
            pitch_input = 0.0f;
        }
        const bool any =
            yaw_input != 0.0f || pitch_input != 0.0f || look_yaw_input != 0.0f || look_pitch_input != 0.0f;
        // Any input cancels a running turn_to_torso. Without input the value 1 lives on and drives
        // the centring in the else branch below, as the zero inputs make zero the target.
        if (any) turn_to_torso = 0;
        if (!any && turn_to_torso == 2) turn_to_torso = 0;  // the turn step belongs to the motion
        at_limit = false;
        if (position_control == 0 && turn_to_torso == 0) {
            // The twist keeps to the definition's limits; the limits entry
            // (the cockpit's look limits) then bounds the free look alone.
            restore_limits();
            // Inputs are rates in this branch: an input of 0.5 over t = 0.1 with f = 1 adds 0.05
            // radians. The unclamped sums are kept so that at_limit can tell whether a limit was
            // met.
            const float f = twist_factor(vehicle);
            const float y = yaw + yaw_input * t * f;
            const float p = pitch + pitch_input * t * f;
            yaw = std::clamp(y, -yaw_limit, yaw_limit);
            pitch = std::clamp(p, pitch_down, pitch_up);
            at_limit = yaw != y || pitch != p;
            if (part_node_calls().torso_limits)
                part_node_calls().torso_limits(vehicle, &yaw_limit, &pitch_up, &pitch_down);
            look_yaw = std::clamp(look_yaw + look_yaw_input * t * f, -yaw_limit, yaw_limit);
            look_pitch = std::clamp(look_pitch + look_pitch_input * t * f, pitch_down, pitch_up);
        } else {
            // Inputs are positions in this branch, as fractions of the limits, and the angles ease
            // towards them. Centring uses the slower rate of 1.4.
            const float o = (position_control != 0 && turn_to_torso == 0) ? 1.75f : 1.4f;
            float yi = yaw_input, pi = pitch_input, lyi = look_yaw_input, lpi = look_pitch_input;
            if (small_fixes_switch()) {
                yi = std::clamp(yi, -1.0f, 1.0f);
                pi = std::clamp(pi, -1.0f, 1.0f);
                lyi = std::clamp(lyi, -1.0f, 1.0f);
                lpi = std::clamp(lpi, -1.0f, 1.0f);
            }
            blend(yaw, yi * yaw_limit, o, t);
            // pitch_down is a negative angle, so the input's sign is turned before the product:
            // -0.5 with a limit of -0.4 gives -0.2.
            blend(pitch, pi >= 0.0f ? pi * pitch_up : -pi * pitch_down, o, t);
            if (part_node_calls().torso_limits)
                part_node_calls().torso_limits(vehicle, &yaw_limit, &pitch_up, &pitch_down);
            blend(look_yaw, lyi * yaw_limit, o, t);
            blend(look_pitch, lpi >= 0.0f ? lpi * pitch_up : -lpi * pitch_down, o, t);
        }
        yaw_pitch(yaw, pitch, aim_rotation);
        // The look angles are added to the torso's own, so a free look rides along with the twist.
        yaw_pitch(yaw + look_yaw, pitch + look_pitch, view_rotation);
        // The motor is heard while an input moves the torso itself, so not in free look and not
        // when a limit holds it back.
        const bool motor = any && free_look == 0 && !at_limit;
        TorsoSoundCalls& sound = torso_sound_calls();
        if (motor && motor_sound == nullptr && sound.start) {
            motor_sound = sound.start(vehicle, 4, 0.6f);
        } else if (!motor && motor_sound != nullptr) {
            if (sound.stop) sound.stop(vehicle, motor_sound);
            motor_sound = nullptr;
        }
    } else if (twist_mode == 0 && aim_flag != 0) {
        float d[3], tp, ty;
        aim_angles(d, &tp, &ty);
        if (pitch_return == 0) {
            // k is the share of the old angle that survives the step, about 0.82 at t = 0.1. Once
            // it falls below 0.03, the step lands exactly on the target.
            float k = fast_exp(-2.0f * t);
            if (k < 0.03f) k = 0.0f;
            pitch = pitch * k + tp * (1.0f - k);
            // The yaw takes the negative of ty because a positive turn about y swings -z towards
            // -x, while ty is positive for a direction towards +x.
            yaw = yaw * k - (1.0f - k) * ty;
        }
        // In free look the aim moves the view and leaves aim_rotation where it was.
        float* r = free_look != 0 ? view_rotation : aim_rotation;
        yaw_pitch(yaw, pitch, r);
        directions(r, forward_direction, flat_forward_direction);
        aim_cosine = forward_direction[0] * aim_direction[0] + forward_direction[1] * aim_direction[1] +
                     forward_direction[2] * aim_direction[2];
    }

    // Kick, wobble and spring.
    twist_kick *= 1.0f - 3.0f * t;
    // The follower trails the decaying kick, which softens its onset. At t = 0.1 a kick of 1 drops
    // to 0.7, and a follower starting at 0 reaches 0.35.
    kick_follower = twist_kick + (1.0f - 5.0f * t) * (kick_follower - twist_kick);
    for (int i = 0; i < 3; ++i) {
        hit_impulse[i] *= 1.0f - 0.9f * t;
        wobble[i] = hit_impulse[i] + (1.0f - 2.5f * t) * (wobble[i] - hit_impulse[i]);
    }
    rotation_vector(wobble, wobble_rotation);
    if (t > 0.0f) {
        float left = t;
        // The spring is stepped in slices of at most 1/15 second, since one large step could make
        // it swing ever wider. A t of 0.1 runs as about 0.067 and 0.033.
        while (left > 0.0f) {
            const float e = std::min(left, 1.0f / 15.0f);
            left -= e;
            for (int i = 0; i < 3; ++i) {
                spring_angle[i] += e * spring_velocity[i];
                // The pull uses the angle just moved, not the one from before the slice. This
                // order keeps the oscillation from gaining energy as a plain forward step would.
                spring_velocity[i] += spring_angle[i] * (-spring_rate * spring_rate * e);
                spring_velocity[i] *= 1.0f - e * spring_damping;
            }
        }
    }
    // Sets the forward directions from the aim once more, because in free look the mode 0 branch
    // left the view's directions in them.
    directions(aim_rotation, forward_direction, flat_forward_direction);
}

// Combines the rotations twist_step left behind and writes them to the node's matrix. A vector is
// turned by the spring first, then wobble, kick and aim, and by the body's motion last.
void Torso::push_transform() {
    if (node == nullptr || matrix == nullptr) return;
    const float ky[4] = {std::cos(kick_follower * 0.5f), 0.0f, std::sin(kick_follower * 0.5f), 0.0f};
    float spring[4], a[4], b[4], r[4], m[4];
    rotation_vector(spring_angle, spring);
    quat_mul(aim_rotation, ky, a);
    quat_mul(a, wobble_rotation, b);
    quat_mul(b, spring, r);
    quat_normalise(r);
    quat_mul(motion_rotation, r, m);
    qmath::matrix_from_quaternion(m, reinterpret_cast<qmath::Matrix43*>(matrix));
    MechPart::push_transform();
}

// Takes the motion's rotation for the next push_transform. The position is ignored, and a null
// rotation keeps the previous one.
void Torso::set_pose(const float*, const float* q) {
    if (q == nullptr) return;
    MechPartCallbacks& calls = mech_part_callbacks();
    const bool cockpit = vehicle != nullptr && mech_player_refs().mech == vehicle && calls.camera_mode_id &&
                         calls.camera_mode_id() == 1;
    if (cockpit && vehicle->hip != nullptr) {
        // In the cockpit the view rides a tenth of the motion's sway.
        float tenth[4];
        scale_angle(q, 0.1f, tenth);
        quat_mul(vehicle->hip->base_rotation, tenth, motion_rotation);
        quat_normalise(motion_rotation);
    } else {
        std::copy(q, q + 4, motion_rotation);
    }
}

// Starts the wobble and the spring from a hit along v. A purely vertical hit has no horizontal
// axis to rock about, so it just ends the current impulse.
void Torso::on_impulse(const float* v, float strength) {
    if (v[0] == 0.0f && v[2] == 0.0f) {
        hit_impulse[0] = hit_impulse[1] = hit_impulse[2] = 0.0f;
        return;
    }
    float world[9];
    node_rows(node, world);
    const float r = strength * 0.2617994f * -0.5f;
    // This axis is horizontal and at right angles to v, so the torso rocks along the line of the
    // hit. The dot products with the node's rows express it in the torso's own frame.
    const float w[3] = {v[2], 0.0f, -v[0]};
    const float u[3] = {-0.5f * wobble_gains[0] * v[2], 0.5f * wobble_gains[1] * v[0],
                        0.5f * wobble_gains[2] * v[0]};
    for (int i = 0; i < 3; ++i) {
        hit_impulse[i] = r * dot3(world + 3 * i, w);
        spring_velocity[i] = dot3(world + 3 * i, u);
    }
}

// Brings the torso back to straight ahead: by turn_to_torso in mode 1, by an aim along the body's
// -z in mode 0. A mech that is shut down does not respond.
void Torso::centre(std::int32_t value) {
    if (vehicle == nullptr || node == nullptr || vehicle->is_shut_down()) return;
    turn_to_torso = value;
    if (twist_mode == 0) {
        const bool player = mech_player_refs().vehicle == vehicle;
        if (player && vehicle->controls != nullptr && (vehicle->controls->drive_flags[0] & 1) != 0) {
            if (torso_sound_calls().centre_view) torso_sound_calls().centre_view(vehicle);
        } else {
            const float ahead[3] = {0.0f, 0.0f, -1.0f};
            aim_at(ahead, true);
        }
    }
    if (twist_mode != 1) turn_to_torso = 0;
}

void Torso::reset(bool flag) {
    centre(flag ? 1 : 0);
}

// Tells where the twist would come to stand without changing it. The inputs are angles already
// multiplied by time, unlike those of twist_step, and false means the rate control is not in
// charge at the moment.
bool Torso::preview_twist(VehicleRecord* v, float yaw_in, float pitch_in, float* out_yaw, float* out_pitch) {
    if (turn_to_torso != 0 || twist_mode != 1 || position_control != 0 || free_look != 0) return false;
    const float f = twist_factor(v);
    *out_yaw = std::clamp(yaw + yaw_in * f, -yaw_limit, yaw_limit);
    *out_pitch = pitch_return != 0 ? pitch : std::clamp(pitch + pitch_in * f, pitch_down, pitch_up);
    return true;
}

// Tests a world direction against the limits of v's torso, not of this one. yaw_within reports the
// yaw alone, so a caller can tell a target that is merely too high or too low.
bool Torso::in_arc(VehicleRecord* v, const float* d, bool* yaw_within) {
    if (yaw_within != nullptr) *yaw_within = false;
    if (v == nullptr || v->torso == nullptr) return false;
    static const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float* m = v->transform != nullptr ? v->transform : identity;
    const float body[3] = {dot3(m, d), dot3(m + 3, d), dot3(m + 6, d)};
    float p, y;
    arc_angles(body, &p, &y);
    const Torso& t = *v->torso;
    const bool yaw_ok = std::fabs(y) <= t.yaw_limit;
    if (yaw_within != nullptr) *yaw_within = yaw_ok;
    return p >= t.pitch_down && p <= t.pitch_up && yaw_ok;
}

void Torso::aim_world(VehicleRecord* v, const float* direction) {
    if (v == nullptr || v->torso == nullptr) return;
    v->torso->aim_at(direction, false);
}

// Takes over a given rotation and derives pitch and yaw from it, inverting yaw_pitch, so that
// later steps continue from there. Any roll in q shows until the aim is next rebuilt from the two
// angles.
void Torso::hold_orientation(const float* q) {
    if (q == nullptr) return;
    std::copy(q, q + 4, aim_rotation);
    quat_normalise(aim_rotation);
    const float w = aim_rotation[0], x = aim_rotation[1], y = aim_rotation[2], z = aim_rotation[3];
    pitch = std::asin(std::clamp(2.0f * (w * x - y * z), -1.0f, 1.0f));
    yaw = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y));
    directions(aim_rotation, forward_direction, flat_forward_direction);
    push_transform();
}

void Torso::mount_model(bool on) {
    if (vehicle == nullptr || vehicle->data == nullptr || vehicle->data->mounts.empty()) return;
    qcls::Node* mount = vehicle->data->mounts.front();
    if (mount == nullptr) return;
    // The model is detached first whether it is being shown or hidden, so a repeated call with on
    // does not hang it twice.
    if (node != nullptr && mount->parent_count > 0 && mount->parents != nullptr) {
        for (std::int32_t i = 0; i < mount->parent_count; ++i) {
            if (mount->parents[i] != node) continue;
            qcls::node_remove_child(node, mount);
            if (part_release_calls().clear_owner_tags) part_release_calls().clear_owner_tags(mount);
            break;
        }
    }
    // The model belongs to the chassis data, which several mechs can share, so it is left alone
    // while it still hangs under another node.
    if (on && node != nullptr && mount->parent_count == 0) {
        qcls::object3d_add_child(node, mount);
        tag_nodes(1, mount);
    }
}

// The arms mirror each other, so the other side swaps and negates the a2 limits: an inner limit of
// -0.2 and an outer one of 0.6 become -0.6 to 0.2.
void Arm::clamp_angles() {
    a1 = std::clamp(a1, a1_min, a1_max);
    if (side == 0)
        a2 = std::clamp(a2, a2_inner, a2_outer);
    else
        a2 = std::clamp(a2, -a2_outer, -a2_inner);
}

// Adds recoil to the arm and twists the torso, with opposite signs for the two arms so that equal
// kicks cancel. Returns the torso, or null without one.
Torso* Arm::kick_arm(float amount) {
    kick = std::clamp(kick + amount, 0.0f, 1.0f);
    Torso* torso = vehicle != nullptr ? vehicle->torso : nullptr;
    if (torso != nullptr) {
        const float twist = side == 0 ? amount * kick_twist : -amount * kick_twist;
        torso->twist_kick = std::clamp(torso->twist_kick + twist, -kick_twist, kick_twist);
    }
    return torso;
}

void Arm::aim_step(float t) {
    float point[3];
    PartNodeCalls& calls = part_node_calls();
    if (calls.aim_point && vehicle != nullptr && calls.aim_point(vehicle, point)) {
        float a[3] = {};
        if (node != nullptr) qcls::node_world_position(node, a);
        float angles[3] = {};
        qcls::Node* torso_node = vehicle->torso != nullptr ? vehicle->torso->node : nullptr;
        if (torso_node != nullptr) {
            if (calls.world_angles)
                calls.world_angles(torso_node, angles);
            else
                qcls::node_world_angles(torso_node, angles);
        }
        float q[4];
        qmath::quaternion_from_euler(angles[1], angles[0], angles[2], q);
        // The inverse of the torso's rotation brings the target into the torso's frame, in which
        // the arm's angles are measured.
        const float inverse[4] = {q[0], -q[1], -q[2], -q[3]};
        const float rel[3] = {point[0] - a[0], point[1] - a[1], point[2] - a[2]};
        float d[3];
        rotate(inverse, rel, d);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        float target[3];
        qmath::angles_to_point(origin, d, target);
        // k is the share of the remaining error that is kept: with k = 0.25, an a1 of 0.4 and a
        // target of 0 give 0.1.
        const float k = qmath::exp_falloff(aim_rate * t);
        a1 = target[0] + k * (a1 - target[0]);
        a2 = target[1] + k * (a2 - target[1]);
        clamp_angles();
    } else {
        // With nothing to aim at, the arm drifts back to zero at half the aiming rate.
        const float k = qmath::exp_falloff(0.5f * aim_rate * t);
        a1 *= k;
        a2 *= k;
    }
}

void Arm::pose_step() {
    auto* h = static_cast<MechPart*>(hand);
    // Here the hand carries both angles and the arm keeps its stored rotation.
    if (hand != nullptr && hand_follows != 0) {
        set_pose(nullptr, arm_rotation);
        qmath::quaternion_from_euler(a2, a1, 0.0f, hand->base_rotation);
        h->set_pose(nullptr, hand->base_rotation);
    } else if (hand != nullptr) {
        // The arm lifts by a share of its sideways swing and the hand makes up the rest, so the
        // two still add up to a1. For a2 = -0.5, hand_share = 0.4 and a1 = 0.3, the arm takes 0.2
        // and the hand 0.1.
        const float share = std::fabs(a2) * hand_share;
        qmath::quaternion_from_euler(a2, share, 0.0f, arm_rotation);
        set_pose(nullptr, arm_rotation);
        const float angle = a1 - share;
        const float hq[4] = {std::cos(angle * 0.5f), std::sin(angle * 0.5f), 0.0f, 0.0f};
        std::copy(hq, hq + 4, hand->base_rotation);
        h->set_pose(nullptr, hand->base_rotation);
    } else {
        qmath::quaternion_from_euler(a2, a1, 0.0f, arm_rotation);
        set_pose(nullptr, arm_rotation);
    }
}

// Lays the recoil over the pose, so it has to run after pose_step has set the rotations it reads.
// They are not modified, which keeps the kick from building up from frame to frame.
void Arm::kick_pose() {
    const float push[3] = {0.0f, 0.0f, kick * kick_push};
    if (hand != nullptr) {
        // The clamp keeps asin within its domain. A kick of 0.5 with a gain of 0.4 tilts the arm
        // by about -0.2 radians.
        const float y = std::clamp(-kick * kick_angle_gain, -1.0f, 1.0f);
        const float angle = std::asin(y);
        const float q[4] = {std::cos(angle * 0.5f), std::sin(angle * 0.5f), 0.0f, 0.0f};
        float tilted[4];
        quat_mul(arm_rotation, q, tilted);
        set_pose(nullptr, tilted);
        const float conj[4] = {q[0], -q[1], -q[2], -q[3]};
        float h[4];
        // The hand is turned back by the arm's tilt, so it keeps its direction while the arm tips.
        quat_mul(conj, hand->base_rotation, h);
        float moved[3];
        rotate(h, push, moved);
        const float at[3] = {hand->rest_position[0] + moved[0], hand->rest_position[1] + moved[1],
                             hand->rest_position[2] + moved[2]};
        static_cast<MechPart*>(hand)->set_pose(at, h);
    } else {
        float moved[3];
        rotate(arm_rotation, push, moved);
        const float at[3] = {rest_position[0] + moved[0], rest_position[1] + moved[1],
                             rest_position[2] + moved[2]};
        set_pose(at, nullptr);
    }
}

}  // namespace korv3
