// The torso's twist and aim, its kick, wobble and spring, and the arms' aim
// limits and kick.
#include <algorithm>
#include <cmath>

#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "upgrades/switches/switches.h"

namespace korv3 {

namespace {

void quat_mul(const float* a, const float* b, float* out) {
    const float r[4] = {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
                        a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
                        a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
                        a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
    std::copy(r, r + 4, out);
}

void quat_normalise(float* q) {
    const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0.0f)
        for (int i = 0; i < 4; ++i) q[i] /= n;
}

// Yaw about y, then pitch about x.
void yaw_pitch(float yaw, float pitch, float* out) {
    const float y[4] = {std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f};
    const float x[4] = {std::cos(pitch * 0.5f), std::sin(pitch * 0.5f), 0.0f, 0.0f};
    quat_mul(y, x, out);
    quat_normalise(out);
}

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

void rotation_vector(const float* v, float* out) {
    const float a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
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

void directions(const float* q, float* forward, float* flat) {
    const float minus_z[3] = {0.0f, 0.0f, -1.0f};
    rotate(q, minus_z, forward);
    const float n = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    flat[0] = n > 0.0f ? forward[0] / n : 0.0f;
    flat[1] = 0.0f;
    flat[2] = n > 0.0f ? forward[2] / n : -1.0f;
}

// Moves v towards target at rate o, snapping within 0.01.
void blend(float& v, float target, float o, float t) {
    v += (target - v) * o * t;
    if (std::fabs(target - v) < 0.01f) v = target;
}

}  // namespace

TorsoSoundCalls& torso_sound_calls() {
    static TorsoSoundCalls calls;
    return calls;
}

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

void Torso::set_mode(std::int32_t m) {
    twist_mode = m;
    if (motor_sound != nullptr && torso_sound_calls().stop) torso_sound_calls().stop(vehicle, motor_sound);
    motor_sound = nullptr;
}

void Torso::set_free_look(bool on) {
    free_look = on ? 1 : 0;
    if (on) {
        look_yaw = 0.0f;
        std::copy(aim_rotation, aim_rotation + 4, view_rotation);
    }
}

bool Torso::aim_at(const float* direction, bool in_body_frame) {
    if (direction == nullptr) {
        aim_flag = 0;
        return true;
    }
    std::copy(direction, direction + 3, aim_direction);
    aim_in_body = in_body_frame ? 1 : 0;
    aim_flag = 1;
    float out[3], p, y;
    return !aim_angles(out, &p, &y);
}

bool Torso::aim_angles(float* out, float* out_pitch, float* out_yaw) {
    float d[3] = {aim_direction[0], aim_direction[1], aim_direction[2]};
    if (aim_in_body != 0 && vehicle != nullptr && vehicle->transform != nullptr) {
        const float* m = vehicle->transform;
        const float w[3] = {d[0] * m[0] + d[1] * m[3] + d[2] * m[6], d[0] * m[1] + d[1] * m[4] + d[2] * m[7],
                            d[0] * m[2] + d[1] * m[5] + d[2] * m[8]};
        std::copy(w, w + 3, d);
    }
    aim_cosine = d[0] * forward_direction[0] + d[1] * forward_direction[1] + d[2] * forward_direction[2];
    const float dy = std::clamp(d[1], -1.0f, 1.0f);
    const float p = std::atan2(dy, std::sqrt(1.0f - dy * dy));
    const float y = std::atan2(d[0], -d[2]);
    const float cp = std::clamp(p, pitch_down, pitch_up);
    const float cy = std::clamp(y, -yaw_limit, yaw_limit);
    *out_pitch = cp;
    *out_yaw = cy;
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

void Torso::twist_step(float t) {
    if (twist_mode == 1) {
        aim_cosine = 1.0f;
        if (pitch_return != 0) {
            pitch -= 1.75f * pitch * t;
            if (std::fabs(pitch) < 0.05f) pitch = 0.0f;
            pitch_input = 0.0f;
        }
        const bool any =
            yaw_input != 0.0f || pitch_input != 0.0f || look_yaw_input != 0.0f || look_pitch_input != 0.0f;
        if (any) turn_to_torso = 0;
        if (!any && turn_to_torso == 2) turn_to_torso = 0;  // the turn step belongs to the motion
        at_limit = false;
        if (position_control == 0 && turn_to_torso == 0) {
            const float y = yaw + yaw_input * t;
            const float p = pitch + pitch_input * t;
            yaw = std::clamp(y, -yaw_limit, yaw_limit);
            pitch = std::clamp(p, pitch_down, pitch_up);
            at_limit = yaw != y || pitch != p;
            look_yaw = std::clamp(look_yaw + look_yaw_input * t, -yaw_limit, yaw_limit);
            look_pitch = std::clamp(look_pitch + look_pitch_input * t, pitch_down, pitch_up);
        } else {
            const float o = (position_control != 0 && turn_to_torso == 0) ? 1.75f : 1.4f;
            float yi = yaw_input, pi = pitch_input, lyi = look_yaw_input, lpi = look_pitch_input;
            if (small_fixes_switch()) {
                yi = std::clamp(yi, -1.0f, 1.0f);
                pi = std::clamp(pi, -1.0f, 1.0f);
                lyi = std::clamp(lyi, -1.0f, 1.0f);
                lpi = std::clamp(lpi, -1.0f, 1.0f);
            }
            blend(yaw, yi * yaw_limit, o, t);
            blend(pitch, pi >= 0.0f ? pi * pitch_up : -pi * pitch_down, o, t);
            blend(look_yaw, lyi * yaw_limit, o, t);
            blend(look_pitch, lpi >= 0.0f ? lpi * pitch_up : -lpi * pitch_down, o, t);
        }
        yaw_pitch(yaw, pitch, aim_rotation);
        yaw_pitch(yaw + look_yaw, pitch + look_pitch, view_rotation);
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
            float k = fast_exp(-2.0f * t);
            if (k < 0.03f) k = 0.0f;
            pitch = pitch * k + tp * (1.0f - k);
            yaw = yaw * k - (1.0f - k) * ty;
        }
        float* r = free_look != 0 ? view_rotation : aim_rotation;
        yaw_pitch(yaw, pitch, r);
        directions(r, forward_direction, flat_forward_direction);
        aim_cosine = forward_direction[0] * aim_direction[0] + forward_direction[1] * aim_direction[1] +
                     forward_direction[2] * aim_direction[2];
    }

    // Kick, wobble and spring.
    twist_kick *= 1.0f - 3.0f * t;
    kick_follower = twist_kick + (1.0f - 5.0f * t) * (kick_follower - twist_kick);
    for (int i = 0; i < 3; ++i) {
        hit_impulse[i] *= 1.0f - 0.9f * t;
        wobble[i] = hit_impulse[i] + (1.0f - 2.5f * t) * (wobble[i] - hit_impulse[i]);
    }
    rotation_vector(wobble, wobble_rotation);
    if (t > 0.0f) {
        float left = t;
        while (left > 0.0f) {
            const float e = std::min(left, 1.0f / 15.0f);
            left -= e;
            for (int i = 0; i < 3; ++i) {
                spring_angle[i] += e * spring_velocity[i];
                spring_velocity[i] += spring_angle[i] * (-spring_rate * spring_rate * e);
                spring_velocity[i] *= 1.0f - e * spring_damping;
            }
        }
    }
    directions(aim_rotation, forward_direction, flat_forward_direction);
}

void Arm::clamp_angles() {
    a1 = std::clamp(a1, a1_min, a1_max);
    if (side == 0)
        a2 = std::clamp(a2, a2_inner, a2_outer);
    else
        a2 = std::clamp(a2, -a2_outer, -a2_inner);
}

Torso* Arm::kick_arm(float amount) {
    kick = std::clamp(kick + amount, 0.0f, 1.0f);
    Torso* torso = vehicle != nullptr ? vehicle->torso : nullptr;
    if (torso != nullptr) {
        const float twist = side == 0 ? amount * kick_twist : -amount * kick_twist;
        torso->twist_kick = std::clamp(torso->twist_kick + twist, -kick_twist, kick_twist);
    }
    return torso;
}

}  // namespace korv3
