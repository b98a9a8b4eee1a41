// The heat model of a vehicle record: heating and cooling, the warning and
// overheat machines, the player's override and coolant flush, shut-down and
// restart.
#include <algorithm>
#include <cmath>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

// Top of the heat scale: the level is clamped to 0..2. At 2 a player-like mech goes to overheat
// stage 4, and another vehicle dies outside multiplayer.
constexpr float kHeatMax = 2.0f;

float draw() {
    return static_cast<float>(game_rand()) / 32767.0f;
}

bool is_player(const VehicleRecord* v) {
    return mech_player_refs().mech == v;
}

bool multiplayer() {
    return heat_calls().multiplayer && heat_calls().multiplayer();
}

// The sound number is also the slot index. An old handle in the slot is overwritten without being
// stopped, so stop it first where that matters.
void start_sound(VehicleRecord* v, std::int32_t sound) {
    v->sounds[static_cast<std::size_t>(sound)] =
        heat_calls().sound_start ? heat_calls().sound_start(v, sound) : nullptr;
}

void stop_sound(VehicleRecord* v, std::int32_t slot) {
    // A reference, so the null below empties the slot itself. The stop entry is also called for an
    // empty slot and must accept a null handle.
    void*& h = v->sounds[static_cast<std::size_t>(slot)];
    if (heat_calls().sound_stop) heat_calls().sound_stop(v, h);
    h = nullptr;
}

void cockpit(std::int32_t sound) {
    if (heat_calls().cockpit_sound) heat_calls().cockpit_sound(sound);
}

// The kind is passed on as the torso's variant: 1 gives wreck class 1, 0 leaves the class to
// death_choice.
void die_of_heat(VehicleRecord* v, std::int32_t kind) {
    // Differs from the old game: a copy of another machine's mech does not
    // die of the heat it gathers here (its owner's heat is not sent); its
    // owner's state and part words tell when it dies.
    if (is_copy_of_remote(v)) return;
    if (heat_calls().heat_death) {
        heat_calls().heat_death(v, kind);
    } else if (v->torso != nullptr) {
        v->torso->destroy(kind, 1);
    }
}

// Packs the warning stage into bits 0 to 2 and the overheat stage into bits 3 to 5 and keeps the
// rest of the word: w = 2 and s = 3 give 2 + 24 = 26 in the low six bits.
void set_stage(std::uint32_t& word, std::uint32_t w, std::uint32_t s) {
    word = (word & ~0x3Fu) | (w & 7u) | ((s & 7u) << 3);
}

}  // namespace

HeatCalls& heat_calls() {
    static HeatCalls calls;
    return calls;
}

// Flag 0 is a shut-down asked for, flag 2 one that shut_down_progress has completed. Flag 1 is
// left out: it is the heat machine's lock against set_shut_down.
bool VehicleRecord::is_shut_down() const {
    return shutdown_flags[0] != 0 || shutdown_flags[2] != 0;
}

// Cooling and the level come first, then the two stage machines act on the new level. Gains
// collect in heat_added, and both ways out clear it, so a gain counts once.
void VehicleRecord::heat_step(float t) {
    HeatCalls& calls = heat_calls();
    const MechPlayerRefs& refs = mech_player_refs();
    const bool player = is_player(this);
    const bool player_like = player || refs.all_players != 0;
    const float now = refs.clock;

    // 1.-4. The dissipation rate.
    float d = shutdown_flags[2] != 0 ? 3.0f : 1.0f;
    Foot* left = foot(0);
    if (left != nullptr && left->in_water == 1) d *= 8.0f;
    d *= calls.world_heat_factor ? calls.world_heat_factor() : 1.0f;
    if (player_like) {
        if (controls != nullptr) {
            // Above 0.6 throttle, forward or back, the cooling drops: full throttle leaves 1.6 -
            // 1.0 = 0.6 of the rate, half throttle leaves it whole.
            const float s = 1.6f - std::fabs(controls->throttle);
            if (s < 1.0f) d *= s;
        }
        if (heat_inputs[0] != 0) heat_added += 0.05f * t;
        if (heat_inputs[1] != 0) heat_added += 0.05f * t;
    }
    Foot* right = foot(1);
    const bool lava = (left != nullptr && left->last_contact.soil == 8) ||
                      (right != nullptr && right->last_contact.soil == 8);
    if (lava) {
        // The two amounts agree at t = 1/30, where 1.5 * t = 0.05; the second branch adds the same
        // per step whatever the step's length.
        if (rate_fixes_switch() && !(fixed_clock_switch() && fixes_switch()))
            heat_added += 1.5f * t;
        else
            heat_added += 0.05f;
    }
    // Ten single sinks give 10 * 0.1 * 1.25 = 1.25 times the rate, ten double ones 2.5 times; with
    // no sinks nothing cools.
    d = static_cast<float>(static_cast<double>(d) * heat_sinks * 0.1 * (double_sinks != 0 ? 2.5 : 1.25));
    // The cheat console's fast weapons and cooling: the player's mech sheds heat ten times as fast.
    if (player && fast_weapons_on()) d *= 10.0f;
    dissipation = d;

    // 5. The level.
    const bool heat_on = calls.heat_option ? calls.heat_option() : true;
    if (heat_on || multiplayer()) {
        // The inner clamp stops the cooling at 0 before the gains go in, so spare cooling cannot
        // swallow new heat: heat 0.1, cooling 0.3 and a gain of 0.2 end at 0.2, not 0.
        heat = std::clamp(std::clamp(heat - t * d, 0.0f, kHeatMax) + heat_added, 0.0f, kHeatMax);
    } else {
        heat = 0.0f;
        heat_added = 0.0f;
    }

    // 6. The player's screen shakes while hot.
    MechHudCallbacks& hud_calls = mech_hud_callbacks();
    void* hud = player && hud_calls.player_hud ? hud_calls.player_hud(this, 0) : nullptr;
    if (hud != nullptr && heat >= 0.8f && !(calls.no_heat_shake && calls.no_heat_shake()) &&
        hud_calls.screen_shake)
        hud_calls.screen_shake(hud, (heat - 0.8f) * 5.0f, 5, refs.frame_step);

    // 7. Other vehicles only die of heat.
    if (!player_like) {
        if (heat >= kHeatMax && !multiplayer()) die_of_heat(this, 1);
        heat_added = 0.0f;
        return;
    }

    // 8. The mirror bits.
    if (is_shut_down()) {
        heat_state |= kHeatShutDownBit;
        heat_state &= ~kHeatOverride;
    } else {
        heat_state &= ~kHeatShutDownBit;
    }
    if (heat < 0.4f) heat_state &= ~kHeatOverride;
    // All three are clock times to compare with now, not spans left: t1 serves the warning
    // machine, t2 the waits of the overheat stages, and t3 holds back the next overheat warning.
    float& t2 = heat_timers[0];
    float& t1 = heat_timers[1];
    float& t3 = heat_timers[2];

    // The warning machine.
    std::uint32_t w = heat_warning_stage(heat_state);
    std::uint32_t s = heat_overheat_stage(heat_state);
    // The mask takes in kHeatShutDownBit, so a shut-down mech's stage 0 becomes 4 and stages 1 to
    // 3 become 5 to 7. All of these end at 0, and no warning starts.
    if ((heat_state & 0x7E000000u) != 0) w |= 4u;
    switch (w) {
        case 0:
            if (heat > 0.7f && now > t1) {
                if (player) start_sound(this, 5);
                t1 = now + 2.0f;  // stage 1, evaluated at once
                w = 2;
            }
            break;
        case 1:
            t1 = now + 2.0f;
            w = 2;
            break;
        case 2:
            if (now > t1) w = 3;
            break;
        case 3:
            if (heat < 0.7f) {
                t1 = now + 2.0f;
                if (player) stop_sound(this, 5);
                w = 0;
            }
            break;
        case 4:
            w = 0;
            break;
        default:
            t1 = now + 2.0f;
            stop_sound(this, 5);
            w = 0;
            break;
    }

    // The overheat machine.
    bool hot = false;
    // The level overrules the stored stage: from 2.0 it is stage 4, from 1.5 on a running mech it
    // is stage 2 with hot set, which makes the override useless.
    auto check = [&] {
        if (heat >= kHeatMax) {
            stop_sound(this, 5);
            stop_sound(this, 6);
            if (player) cockpit(26);
            // Zero lets stage 4 pass its now > t2 test in this same step once the clock is above
            // 0.
            t2 = 0.0f;
            s = 4;
            heat_state &= ~kHeatShutDownBit;
            hot = false;
        } else if (heat >= 1.5f && !is_shut_down()) {
            stop_sound(this, 5);
            stop_sound(this, 6);
            s = 2;
            hot = true;
        } else {
            hot = false;
        }
    };
    check();
    // Read after check(), which clears the bit at full heat so that even a shut-down mech takes
    // the running branch. Both values stay fixed for the two passes.
    const bool down = (heat_state & kHeatShutDownBit) != 0;
    const bool override_on = (heat_state & kHeatOverride) != 0;
    auto shut_down_now = [&] {
        t3 = now + 4.0f;
        if (player) start_sound(this, 21);
        if (calls.shut_down_handler) {
            calls.shut_down_handler(this, 1);
        } else if (shutdown_flags[1] == 0 && airborne == 0) {
            shutdown_flags[0] = 1;
            if (calls.toggler)
                calls.toggler(this, 1);
            else if (controls != nullptr)
                controls->stop();
        }
        // Set after the handler call, since set_shut_down refuses everything while this lock is
        // on.
        shutdown_flags[1] = 1;
        s = 3;
    };
    auto protected_path = [&] {
        if (calls.heat_death_effect) calls.heat_death_effect(this, 2.0f, 524);
        t3 = now + 8.0f;
        if (player) {
            stop_sound(this, 5);
            stop_sound(this, 6);
        }
        s = 0;
    };
    // The second pass runs only when stage 1 times out, so that stage 2 acts in the same step.
    for (int pass = 0; pass < 2; ++pass) {
        bool again = false;
        if (!down) {
            switch (s) {
                case 0:
                    if (heat > 0.95f && now > t3) {
                        t3 = t2 = now + 4.0f;
                        if (player) start_sound(this, 20);
                        s = 1;
                    }
                    break;
                case 1:
                    // Starting above 0.95 and ending at 0.9 keeps the warning from flickering
                    // around one level.
                    if (heat <= 0.9f) {
                        shutdown_flags[1] = 0;
                        heat_state &= ~kHeatOverride;
                        s = 0;
                    } else if (now > t2) {
                        t2 = now + 3.0f;
                        s = 2;
                        check();
                        again = true;
                    }
                    break;
                case 2:
                    // The override skips the shut-down but still enters stage 3, so the mech runs
                    // on under the risks of stages 3 and 4.
                    if (override_on && !hot) {
                        s = 3;
                    } else {
                        shut_down_now();
                    }
                    break;
                case 3:
                    if (heat <= 0.9f) {
                        shutdown_flags[1] = 0;
                        heat_state &= ~kHeatShutDownBit;
                        stop_sound(this, 6);
                        s = 0;
                    } else if (now > t2) {
                        t2 = now + 0.1f + 2.9f * draw();
                        if (player && sounds[6] == nullptr) start_sound(this, 6);
                        s = 4;
                    }
                    break;
                case 4:
                    if (now > t2) {
                        if (heat < kHeatMax) {
                            // A draw under 0.8 tries the ammunition and goes back to stage 3 with
                            // a wait of 3; the other draws kill the mech or take the protected
                            // path.
                            if (draw() < 0.8f) {
                                const bool exploded = calls.ammo_explosion && calls.ammo_explosion(this);
                                if (player && exploded) cockpit(15);
                                t2 = now + 3.0f;
                                s = 3;
                            } else {
                                shutdown_flags[1] = 0;
                                if (no_criticals != 0) {
                                    protected_path();
                                } else {
                                    die_of_heat(this, 0);
                                    // Zero heat keeps the next step from entering stage 4 again,
                                    // also for a remote copy, for which die_of_heat does nothing.
                                    heat = 0.0f;
                                    s = 3;
                                }
                            }
                        } else {
                            shutdown_flags[1] = 0;
                            if (no_criticals != 0) {
                                protected_path();
                            } else {
                                die_of_heat(this, multiplayer() ? 0 : 1);
                                heat = 0.0f;
                                s = 3;
                            }
                        }
                    }
                    break;
                default:
                    break;
            }
        } else {
            switch (s) {
                case 1:
                    s = 0;
                    break;
                case 2:
                    s = 0;
                    if (heat > 0.95f && now > t3) {
                        t3 = t2 = now + 4.0f;
                        if (player) start_sound(this, 20);
                        s = 1;
                    }
                    break;
                case 3:
                    if (heat <= 0.4f && now > t2) {
                        // The lock has to go first, or set_shut_down(0) would return at once and
                        // the mech would stay down.
                        shutdown_flags[1] = 0;
                        if (calls.shut_down_handler)
                            calls.shut_down_handler(this, 0);
                        else
                            set_shut_down(0);
                        s = 0;
                    }
                    break;
                case 4:
                    shutdown_flags[1] = 0;
                    stop_sound(this, 6);
                    s = 0;
                    break;
                default:
                    break;
            }
        }
        if (!again) break;
    }
    set_stage(heat_state, w, s);
    heat_added = 0.0f;
    shut_down = is_shut_down();
}

// Switching on only sets the request flag, which shut_down_progress completes later. The request
// of an airborne mech is dropped, not kept.
void VehicleRecord::set_shut_down(std::int32_t on) {
    HeatCalls& calls = heat_calls();
    if (shutdown_flags[1] != 0) return;
    if (on != 0) {
        if (airborne != 0) return;
        shutdown_flags[0] = 1;
        if (calls.toggler)
            calls.toggler(this, 1);
        else if (controls != nullptr)
            controls->stop();
        shut_down = true;
        return;
    }
    if (!is_shut_down()) return;
    if (calls.toggler)
        calls.toggler(this, 0);
    else if (controls != nullptr)
        controls->stop();
    if ((detail_bits & 1) != 0 && calls.sound_start) start_sound(this, 7);
    shutdown_flags[0] = 0;
    shutdown_flags[2] = 0;
    shut_down = false;
}

// Completes a request once the mech is on the ground in motion state 1, 12 or 13; from then on
// flag 2 triples the cooling in heat_step. State 10, which die() sets, drops the request.
void VehicleRecord::shut_down_progress() {
    if (shutdown_flags[0] != 1) return;
    if ((motion_state == 1 || motion_state == 12 || motion_state == 13) && airborne == 0) {
        shutdown_flags[2] = 1;
        shutdown_flags[0] = 0;
        local_velocity[0] = local_velocity[1] = local_velocity[2] = 0.0f;
        for (std::int32_t slot : {0, 1, 2}) stop_sound(this, slot);
        if ((detail_bits & 1) != 0) start_sound(this, 8);
    } else if (motion_state == 10) {
        shutdown_flags[0] = 0;
    }
    shut_down = is_shut_down();
}

void VehicleRecord::set_override(std::uint8_t on) {
    if (!is_player(this)) return;
    if (on == 0) {
        heat_state &= ~kHeatOverride;
        return;
    }
    const std::uint32_t w = heat_warning_stage(heat_state);
    // heat_step holds the warning stage at 0 while the mech is shut down, so the override cannot
    // be taken then. The last test keeps the sound from repeating.
    if (w >= 1 && w <= 3 && (heat_state & kHeatOverride) == 0) {
        start_sound(this, 22);
        heat_state |= kHeatOverride;
    }
}

bool VehicleRecord::ams_step() {
    const MechPlayerRefs& refs = mech_player_refs();
    const std::int32_t count = equipment_counts[0];
    auto* ams = static_cast<AntiMissile*>(anti_missile);
    if (refs.vehicle == nullptr || count <= 0 || ams == nullptr || ams->on != 1) return false;
    float p[3] = {0.0f, 0.0f, 0.0f};
    MechMotionCallbacks& motion = mech_motion_callbacks();
    const float* at = motion.vehicle_position ? motion.vehicle_position(this) : nullptr;
    if (at != nullptr)
        std::copy(at, at + 3, p);
    else if (transform != nullptr)
        std::copy(transform + 9, transform + 12, p);
    p[1] += block.height;
    // An enemy of the player watches the player's missiles, every other
    // vehicle the missiles of the player's enemies.
    const std::int32_t kind = (refs.vehicle->block.hostiles & block.side) != 0 ? 0 : 1;
    // True is returned whenever a target was chosen, also while next_time still holds the shot
    // back.
    if (!ams->choose(kind, p)) return false;
    const float now = weapon_player_refs().weapons_clock;
    if (now >= ams->next_time) {
        ams->target->flyout_health = 0;
        --ams->ammunition;
        // Several units share one timer: two of them with an interval of 1.0 fire every 0.5.
        ams->next_time = now + (1.0f / static_cast<float>(count)) * ams->interval;
    }
    ams->target = nullptr;
    return true;
}

void VehicleRecord::coolant_flush() {
    if (coolant == 0.0f || heat == 0.0f) return;
    const float m = std::min(heat, 2.0f * coolant);
    heat -= m;
    // One unit of coolant takes off two of heat: heat 1.5 and coolant 1.0 give m = 1.5, heat 0 and
    // (2.0 - 1.5) * 0.5 = 0.25 coolant left.
    coolant = (2.0f * coolant - m) * 0.5f;
    if (mech_player_refs().vehicle == this) cockpit(17);
}

}  // namespace korv3
