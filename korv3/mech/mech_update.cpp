#include "korv3/mech/mech_update.h"

#include <algorithm>
#include <cmath>

#include "draxel/qclass/object3d.h"
#include "draxel/qmath/matrix_stack.h"
#include "draxel/qmath/rotation.h"
#include "draxel/qutil/math3d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/body_physics.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechdef/mech_definition.h"

namespace korv3 {

namespace {

EntityPassGate g_gate{};
RemoteStateWord g_remote_word = nullptr;

constexpr std::int32_t kFreeLook = 23;
constexpr std::uint32_t kLeansIntoTurns = 0x20;

// A decay x - x k clamped so that a long step brings x to 0 and never turns
// its sign.
float decayed(float x, float k) {
    // Differs from the old game: the factor never goes below 0, so that a
    // long step cannot flip a yaw or a push.
    return x * std::max(0.0f, 1.0f - k);
}

// Stops a sound handle through the sound stopper and clears it.
void stop_sound(VehicleRecord& v, std::size_t i) {
    if (v.sounds[i] != nullptr && heat_calls().sound_stop != nullptr)
        heat_calls().sound_stop(&v, v.sounds[i]);
    v.sounds[i] = nullptr;
}

void* start_loop(VehicleRecord& v, std::int32_t sound, float volume) {
    MechCallbackTable& table = mech_callback_table();
    return table.play_sound != nullptr ? table.play_sound(&v, sound, volume, -1.0f) : nullptr;
}

// Fades a loop out: the handle keeps what the fade gives (null once faded).
// Without a fade the loop is stopped at once, so the loop that waits for it
// is not held back for good.
void fade_loop(VehicleRecord& v, std::size_t i) {
    MechCallbackTable& table = mech_callback_table();
    if (table.sound_step != nullptr)
        v.sounds[i] = table.sound_step(v.sounds[i], 0.0f);
    else
        stop_sound(v, i);
}

void loop_volume(void* sound, float volume) {
    if (auto* call = vehicle_frame_callbacks().loop_volume; call != nullptr) call(sound, volume);
}

void loop_position(void* sound, const float* position) {
    if (sound == nullptr || position == nullptr) return;
    if (auto* call = vehicle_frame_callbacks().loop_position; call != nullptr) call(sound, position);
}

// The mech's position: the motion table's position entry, else none.
const float* mech_position(VehicleRecord& v) {
    auto* call = mech_motion_callbacks().vehicle_position;
    return call != nullptr ? call(&v) : nullptr;
}

// The water wanted: the water under either ski's middle column stands above
// 0.35 of the mech's height.
bool wading(const VehicleRecord& v) {
    const auto* probe = dynamic_cast<const GroundProbe*>(v.ground);
    if (probe == nullptr) return false;
    const float mark = 0.35f * v.block.height;
    return probe->water_level[1] > mark || probe->water_level[4] > mark;
}

// The motion of a mech's own step: a fall, landing or get-up under way (or
// waiting its turn) moves the body by its own root motion, else the gait does.
void action_or_gait_step(VehicleRecord* v, float t) {
    const MechMotion& mo = v->mech_motion;
    if (mo.running != 0 || !mo.queue.empty())
        mech_action_step(v, t);
    else
        mech_gait_step(v, t);
}

// The state word's bits: 1 the owner's mech is not alive; 7-10 the oldest
// action in its owner's queue (0 when the queue is empty).
constexpr std::uint32_t kWordNotAlive = 2u;
constexpr unsigned kWordActionShift = 7;
constexpr std::uint32_t kWordActionMask = 15u;

// Starts on a copy the action its owner's word names as the oldest queued
// one, once: while the word goes on naming it (the owner's action runs over
// several state messages) nothing more is queued, and it is queued not at
// all when the copy already holds it (the action message came first). A
// word naming none clears the mark, so the owner's next action of the same
// number plays again. This way a copy falls, gets up or limps as its owner
// does also when that action's own message was lost.
void start_owner_action(VehicleRecord& v) {
    if (g_remote_word == nullptr) return;
    const std::uint32_t word = g_remote_word(&v);
    if ((word & kWordNotAlive) != 0) return;
    MechMotion& mo = v.mech_motion;
    const auto action = static_cast<std::int32_t>((word >> kWordActionShift) & kWordActionMask);
    if (action == mo.remote_started) return;
    // Differs from the old game: each copy keeps the action it last started;
    // one mark shared by every copy let a second copy's word restart the
    // first one's action, or keep its own from ever starting.
    mo.remote_started = action;
    mech_player_refs().remote_action = action;
    if (action == 0) return;
    if (std::find(mo.queue.begin(), mo.queue.end(), action) != mo.queue.end()) return;
    // The owner has already accepted it: the copy takes it as a forced one.
    (void)mech_queue_action(&v, action, true);
}

}  // namespace

void set_remote_state_word(RemoteStateWord word) {
    g_remote_word = word;
}

EntityPassGate& entity_pass_gate() {
    return g_gate;
}

bool entity_pass_may_update() {
    if (!g_gate.in_pass) return true;
    return g_gate.limit > 0 ? g_gate.budget > 0 : g_gate.budget == -1;
}

void entity_pass_count_update() {
    if (!g_gate.in_pass) return;
    bool changed = false;
    if (g_gate.limit > 0) {
        if (g_gate.budget > 0) {
            --g_gate.budget;
            changed = true;
        }
    } else if (g_gate.budget == -1) {
        g_gate.budget = 0;
        changed = true;
    }
    if (changed) g_gate.next_start = g_gate.current;
}

void mech_sound_loops(VehicleRecord* v) {
    if (v == nullptr) return;
    constexpr std::size_t kEngine = 0;
    constexpr std::size_t kWater = 1;
    constexpr std::size_t kLimp = 2;
    if ((v->mech_motion.kind_flags & kMechHasSounds) == 0) {
        for (std::size_t i : {kLimp, kWater, kEngine}) stop_sound(*v, i);
        return;
    }
    const float floor = mech_player_refs().engine_volume_floor;
    const float throttle = v->controls != nullptr ? std::fabs(v->controls->throttle) : 0.0f;
    const float w = floor + (1.0f - floor) * throttle;
    const float* position = mech_position(*v);
    // The engine and the water loops never both rise: the one not wanted
    // fades out first, and the wanted one waits for it in water, or starts
    // at once on land while the water loop fades over the next steps.
    bool faded = false;
    std::size_t wanted = kEngine;
    if (wading(*v)) {
        wanted = kWater;
        if (v->sounds[kEngine] != nullptr) {
            fade_loop(*v, kEngine);
            faded = true;
        } else if (v->sounds[kWater] != nullptr) {
            loop_volume(v->sounds[kWater], w);
        } else {
            v->sounds[kWater] = start_loop(*v, static_cast<std::int32_t>(kWater), w);
        }
    } else if (v->sounds[kEngine] == nullptr) {
        v->sounds[kEngine] = start_loop(*v, static_cast<std::int32_t>(kEngine), w);
    } else if (v->sounds[kWater] != nullptr) {
        fade_loop(*v, kWater);
        faded = true;
    } else {
        loop_volume(v->sounds[kEngine], w);
    }
    if (!faded) loop_position(v->sounds[wanted], position);
    const bool limping = v->limp == 0 || v->limp == 1;
    if (!limping) {
        stop_sound(*v, kLimp);
    } else if (v->sounds[kLimp] != nullptr) {
        loop_volume(v->sounds[kLimp], w);
        loop_position(v->sounds[kLimp], position);
    } else {
        v->sounds[kLimp] = start_loop(*v, static_cast<std::int32_t>(kLimp), w);
    }
}

void remote_motion_step(VehicleRecord* v, float t) {
    // A copy that its owner reported dead lies as the owner left it.
    if (v == nullptr || v->motion_state == kMotionDead) return;
    start_owner_action(*v);
    // The gait (or the action under way) from the throttle and turn that the
    // owner's state messages write into the copy's controls: the legs walk as
    // the owner's do, and the root motion moves the copy between states,
    // which the network step then draws toward the owner's place.
    action_or_gait_step(v, t);
    // The parts follow: the torso held at the received turn, the hip, then
    // the legs and the arms, as a local mech's update has them.
    for (MechPart* p : {static_cast<MechPart*>(v->torso), static_cast<MechPart*>(v->hip),
                        static_cast<MechPart*>(v->legs[0]), static_cast<MechPart*>(v->legs[1]),
                        static_cast<MechPart*>(v->arms[0]), static_cast<MechPart*>(v->arms[1])})
        if (p != nullptr) p->update(t);
}

void mech_update(VehicleRecord* v, float dt) {
    if (v == nullptr) return;
    VehicleFrameCallbacks& f = vehicle_frame_callbacks();
    MechPlayerRefs& refs = mech_player_refs();
    MechMotion& mo = v->mech_motion;
    // 1.
    // Differs from the old game: the time a postponed mech gathers is capped,
    // so that a mech held back for long does not leap on its next update.
    float t = std::min(v->step_time + dt, kMaxGatheredStep);
    v->step_time = t;
    v->step_values[0] = v->step_values[1] = 0.0f;
    // 2.
    if (!entity_pass_may_update()) return;
    // 3.
    if (f.pre_step != nullptr)
        f.pre_step(v);
    else
        v->shut_down_progress();
    v->time_alive += v->step_time;
    // 4.
    if (v->motion_state == 14) return;
    // 5. The NARC beacon's timer.
    if (v->narc_timer >= 0.0f) v->narc_timer -= v->step_time;
    const bool remote = v->network_peer != nullptr;
    // 6.
    if (!remote && v->motion_state == kMotionDead) {
        v->alive = 0;
        for (std::size_t i = 0; i < 25; ++i) stop_sound(*v, i);
        if (refs.vehicle == v && f.dead_player_sound != nullptr)
            for (std::int32_t i = 0; i < 30; ++i) f.dead_player_sound(i);
        if (f.death_notice != nullptr) f.death_notice(v);
        return;
    }
    // 7.
    if (refs.mech == v && f.command_state != nullptr && v->controls != nullptr) {
        const std::uint32_t state = f.command_state(kFreeLook);
        const std::int32_t old = v->controls->mode;
        if ((state == 1 || (state & 4u) != 0) && (old == 2 || old == 3)) {
            const std::int32_t mode = old == 2 ? 3 : 2;
            if (f.set_control_mode != nullptr)
                f.set_control_mode(v->controls, mode, old == 3 ? 2 : 0);
            else
                v->controls->set_mode(mode);
        }
    }
    // 8.
    bool full = true;
    if (remote && v->motion_state == kMotionDead) {
        entity_pass_count_update();
        ++refs.counter;
        // Differs from the old game: the copy of a mech its owner reported dead plays the
        // fall or collapse its death queued, as the wreck of a local mech does; the copy
        // was left standing in the pose it died in on every other machine.
        mech_wreck_motion_step(v, t);
    } else {
        const std::int32_t r = f.controls_step != nullptr ? f.controls_step(v, t)
                               : v->controls != nullptr   ? v->controls->step(t)
                                                          : 1;
        if (r == 0)
            full = false;
        else
            entity_pass_count_update();
    }
    if (full) {
        // 9. The player's HUD step.
        if (refs.mech == v && f.player_step != nullptr) f.player_step(v, t);
        // 10.
        float& yaw = v->angular_velocity[1];
        yaw = decayed(yaw, 3.0f * t);
        if (std::fabs(yaw) < 0.05f) yaw = 0.0f;
        v->angular_velocity[0] = v->angular_velocity[2] = 0.0f;
        if (mo.jets == 0 && v->airborne == 0) v->local_velocity[0] = 0.0f;
        // 11.
        const bool drive =
            v->controls == nullptr || v->controls->drive_flags[0] != 0 || v->controls->drive_flags[1] == 1;
        if (drive && remote) {
            if (f.remote_motion_step != nullptr)
                f.remote_motion_step(v, t);
            else
                remote_motion_step(v, t);
        } else if (drive && f.local_motion_step != nullptr) {
            f.local_motion_step(v, t);
        } else if (drive) {
            action_or_gait_step(v, t);
        }
        // 12, 13.
        bool limbs = false;
        float vertical = v->local_velocity[1];
        if (!remote) {
            if ((v->motion_state == kMotionFallenBack || v->motion_state == kMotionFallenFront) &&
                !v->is_shut_down()) {
                v->down_timer -= t;
                if (v->hold == 0 && v->down_timer < 0.0f) {
                    if (f.get_up != nullptr)
                        f.get_up(v);
                    else
                        mech_get_up(v);
                }
            } else {
                if (f.turn_step != nullptr)
                    f.turn_step(v, t);
                else
                    mech_turn_step(v);
                if (v->torso != nullptr && v->controls != nullptr) {
                    v->torso->set_twist_inputs(v->controls->twist_rate, v->controls->twist_offset);
                    v->torso->set_pitch_inputs(v->controls->pitch_rate, v->controls->pitch_offset);
                }
                if (v->torso != nullptr) v->torso->update(t);
                if (v->hip != nullptr) v->hip->update(t);
                limbs = true;
            }
            vertical = v->local_velocity[1];
        }
        // 14.
        std::uint8_t e = 0;
        bool held = false;
        if (v->physics_active == 1) {
            e = f.body_physics != nullptr ? f.body_physics(v) : body_physics_step(*v);
            held = v->physics_holds[0] != 0 || v->physics_holds[1] != 0 || v->physics_holds[3] != 0;
        }
        if (limbs) {
            for (MechPart* p : {static_cast<MechPart*>(v->legs[0]), static_cast<MechPart*>(v->legs[1]),
                                static_cast<MechPart*>(v->arms[0]), static_cast<MechPart*>(v->arms[1])})
                if (p != nullptr) p->update(t);
        }
        // 15.
        if (v->shutdown_flags[2] != 0) {
            for (int i = 0; i < 3; ++i) v->angular_velocity[i] = v->local_velocity[i] = 0.0f;
        }
        // 16.
        math3d::Quat lean_q{1.0f, 0.0f, 0.0f, 0.0f};
        bool leaning = false;
        if ((mo.kind_flags & kLeansIntoTurns) != 0) {
            const MechDefinition* d = f.definition != nullptr ? f.definition(v)
                                      : v->data != nullptr
                                          ? mech_build_hooks()->mech_definition(v->data->chassis)
                                          : nullptr;
            float a = 0.0f;
            const bool standing = v->limp != 0 && v->limp != 1;
            if (d != nullptr && v->angular_velocity[1] != 0.0f && standing && v->controls != nullptr)
                a = std::fabs(v->controls->throttle) * v->controls->turn * mo.speed_factor * d->lean_factor;
            const float rate = d != nullptr ? d->lean_speed : 1.0f;
            v->lean += (a - v->lean) * std::min(1.0f, rate * t);
            if (std::fabs(v->lean) < 0.01f) {
                v->lean = 0.0f;
            } else {
                math3d::quat_about_z(v->lean, &lean_q);
                leaning = true;
            }
        }
        // 17.
        math3d::Quat orientation{v->orientation[0], v->orientation[1], v->orientation[2], v->orientation[3]};
        if (e == 0) {
            math3d::Quat q;
            math3d::quat_from_rotvec(
                math3d::Vec3{v->angular_velocity[0] * 0.5f * t, v->angular_velocity[1] * 0.5f * t,
                             v->angular_velocity[2] * 0.5f * t},
                &q);
            math3d::Quat product;
            math3d::quat_mul(q, orientation, &product);
            math3d::quat_normalize_fast(product, &orientation);
            v->orientation[0] = orientation.w;
            v->orientation[1] = orientation.x;
            v->orientation[2] = orientation.y;
            v->orientation[3] = orientation.z;
        }
        // 18.
        math3d::Vec3 move{v->local_velocity[0], v->local_velocity[1], v->local_velocity[2]};
        if (held) {
            v->local_velocity[0] = v->local_velocity[2] = 0.0f;
            v->local_velocity[1] = vertical;
            move = math3d::Vec3{0.0f, vertical, 0.0f};
        }
        // 19.
        math3d::Vec3 world;
        math3d::quat_rotate(orientation, move, &world);
        if (e == 0) {
            world.x += v->push_velocity[0];
            world.y += v->push_velocity[1];
            world.z += v->push_velocity[2];
        }
        v->world_velocity[0] = world.x;
        v->world_velocity[1] = world.y;
        v->world_velocity[2] = world.z;
        // 20.
        if (v->root != nullptr) {
            if (f.translate != nullptr)
                f.translate(v->root, world.x * t, world.y * t, world.z * t);
            else
                qcls::object3d_translate(v->root, world.x * t, world.y * t, world.z * t);
        }
        // 21.
        if (!held && v->transform != nullptr) {
            math3d::Quat shown = orientation;
            if (leaning) math3d::quat_mul(orientation, lean_q, &shown);
            const float q[4] = {shown.w, shown.x, shown.y, shown.z};
            qmath::Matrix43 m;
            qmath::matrix_from_quaternion(q, &m);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) v->transform[r * 3 + c] = m.m[r][c];
            if (v->root != nullptr)
                qcls::object3d_set_matrix(v->root, reinterpret_cast<const qmath::Matrix43*>(v->transform));
        }
        if (f.frame_changed != nullptr)
            f.frame_changed(v);
        else
            v->sync_from_node();
        // 22.
        const bool sliding = v->ground != nullptr && v->ground->sliding();
        if (!sliding && (v->push_velocity[0] != 0.0f || v->push_velocity[2] != 0.0f)) {
            const float k = 4.5f * t;
            for (float& p : v->push_velocity) p = decayed(p, k);
            if (std::fabs(v->push_velocity[0]) < 0.01f) v->push_velocity[0] = 0.0f;
            if (std::fabs(v->push_velocity[2]) < 0.01f) v->push_velocity[2] = 0.0f;
        } else if (sliding && v->controls != nullptr &&
                   world.x * v->push_velocity[0] + world.z * v->push_velocity[2] < 0.0f) {
            set_drive_axis(*v->controls, 0.0f);
        }
        // 23.
        if (f.position_notice != nullptr) {
            if (const float* p = mech_position(*v); p != nullptr) f.position_notice(p);
        }
        // 24.
        if (v->last_refresh + 1.0f < refs.clock) {
            v->last_refresh = refs.clock;
            v->sync_from_node();
        }
        // 25.
        const bool refresh = f.hud_refresh_test != nullptr && f.hud_refresh_test(v);
        if (refresh && refs.mech == v && f.hud_refresh != nullptr) {
            auto* hud_of = mech_hud_callbacks().player_hud;
            if (void* hud = hud_of != nullptr ? hud_of(v, 0) : nullptr; hud != nullptr) f.hud_refresh(hud);
        }
        if (f.swap_fire_flags != nullptr)
            f.swap_fire_flags(v, v->controls != nullptr ? v->controls->fire : 0);
        if (f.groups_update != nullptr) f.groups_update(v, t);
        if (f.ams_step != nullptr)
            f.ams_step(v, t);
        else
            v->ams_step();
        if (f.heat_step != nullptr)
            f.heat_step(v, v->step_time);
        else
            v->heat_step(v->step_time);
        if (v->shutdown_flags[2] == 0) mech_sound_loops(v);
        if (v->controls != nullptr && v->controls->change_request != 0) {
            v->controls->change_request = 0;
            v->controls = f.control_source_change != nullptr ? f.control_source_change(v->controls)
                                                             : v->controls->next_source();
        }
        if (f.map_notice != nullptr) f.map_notice(v->brain_link, t);
        v->step_time = 0.0f;
    }
    // 26.
    if (f.network_step != nullptr) f.network_step(v, t);
    // 27.
    if (v->shake > 0.0f) {
        const float m = v->shake - 6.0f * t;
        if (m < 0.2f) {
            v->shake = 0.0f;
            v->shake_vector[0] = v->shake_vector[1] = v->shake_vector[2] = 0.0f;
        } else {
            for (float& s : v->shake_vector) s *= m / v->shake;
            v->shake = m;
        }
    }
    // 28.
    if (f.end_notice != nullptr) f.end_notice(v, v->step_time);
}

}  // namespace korv3
