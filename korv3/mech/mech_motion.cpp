/*
 * Moves a mech's body one frame at a time, in two modes that share its MechMotion record. In
 * normal movement, mech_gait_step turns throttle, heat and leg condition into a gait clip and
 * hands it to mech_motion_step, which sets the velocity and runs jets and landing. Staggers, hard
 * landings and outside calls queue whole-body actions instead, and mech_action_step plays these in
 * order and moves the mech by the clip's root. The motion state links the two: starting a fall
 * changes it, and the gait step stays out while the mech lies fallen. Several steps hand over
 * entirely to a callback when one is installed.
 */
#include "korv3/mech/mech_motion.h"

#include <algorithm>
#include <cmath>

#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/ground_probe.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {
namespace {

MotionDraw g_draw = nullptr;
MechEventCall g_event = nullptr;

constexpr std::int32_t kEventActionQueued = 23;
constexpr std::int32_t kEffectStaggerFall = 24;
constexpr std::int32_t kEffectBoost = 27;
constexpr std::int32_t kSoundJets = 3;
constexpr std::int32_t kSoundStandUp = 11;
constexpr std::int32_t kSoundFall = 18;
constexpr std::int32_t kSoundLanding = 19;

// With the game's generator, a number up to 32767 becomes a share from 0 to 1; an installed draw
// must keep to the same range, since the landing compares it with 0.6 and 0.8.
float draw() {
    if (g_draw != nullptr) return g_draw();
    return static_cast<float>(game_rand()) / 32767.0f;
}

void raise(VehicleRecord* mech, std::int32_t event, std::int32_t value) {
    if (g_event != nullptr) g_event(mech, event, value);
}

// A null mech would match an empty player reference, so callers check for null first.
bool is_player(const VehicleRecord* mech) {
    return mech_player_refs().mech == mech;
}

// Relies on the enum order: dead, falling, fallen back and fallen front are the consecutive values
// 10 to 13.
bool down_state(std::uint32_t state) {
    return state >= kMotionDead && state <= kMotionFallenFront;
}

void set_state(VehicleRecord* mech, std::uint32_t state) {
    // Setting the same state again must not touch motion_state_before, which would otherwise lose
    // the last state that differed.
    if (mech->motion_state == state) return;
    mech->motion_state_before = mech->motion_state;
    mech->motion_state = state;
}

void play(VehicleRecord* mech, std::int32_t sound) {
    MechCallbackTable& t = mech_callback_table();
    if ((mech->mech_motion.kind_flags & kMechHasSounds) != 0 && t.play_sound != nullptr) {
        t.play_sound(mech, sound, 1.0f, -1.0f);
    }
}

void legs_notice(VehicleRecord* mech, bool on) {
    if (mech_callback_table().legs_notice != nullptr) mech_callback_table().legs_notice(mech, on ? 1 : 0);
}

// A per-frame constant c becomes c × 30 × frame time with the frame-rate fix.
float per_frame(float c, float dt) {
    // Keeps the total per second the same at any frame rate: 6 stays 6 at a frame time of 1/30 and
    // becomes 3 at 1/60.
    return rate_fixes_switch() ? c * 30.0f * dt : c;
}

}  // namespace

float* MechMotion::velocity() {
    return owner->local_velocity;
}

float& MechMotion::yaw_rate() {
    return owner->angular_velocity[1];
}

float& MechMotion::throttle() {
    // Writes through this reference reach the control source while one is attached, and the held
    // value otherwise, so fetch it anew rather than keeping it across a change of controls.
    return owner->controls != nullptr ? owner->controls->throttle : held_throttle;
}

float& MechMotion::turn() {
    return owner->controls != nullptr ? owner->controls->turn : held_turn;
}

void set_motion_draw(MotionDraw d) {
    g_draw = d;
}

void set_mech_event_call(MechEventCall call) {
    g_event = call;
}

// ---- Gaits.

void mech_gait_step(VehicleRecord* mech, float dt) {
    if (mech == nullptr) return;
    MechMotion& mo = mech->mech_motion;
    // A fallen or frozen mech gets no motion step from here, so its jets and landing check do not
    // run through this path either.
    if (mech->motion_state == kMotionFallenBack || mech->motion_state == kMotionFallenFront || mo.frozen != 0)
        return;
    mo.blend = 0.0f;
    if (mech->airborne != 0) {
        // In the air no clip drives the velocity. The stored gait is left as it was, so the first
        // gait after landing can still take its phase from it.
        mech_motion_step(mech, dt, nullptr, mo.throttle());
        return;
    }
    const ChassisMotion& c = mo.chassis;

    float factor = 1.0f;
    // Heat slows the mech from 0.6 upward: 0.8 gives 0.75, and from 1.0 on the factor stays at
    // 0.6.
    if (mech->heat > 0.6f) factor = std::clamp(0.6f / mech->heat, 0.6f, 1.0f);
    // The legs' condition counts up with their damage.
    const float m = std::min(mo.leg_condition[0], mo.leg_condition[1]);
    const float ref = mo.reference_condition;
    const float r = 0.1f * ref;
    // The smaller of the two conditions counts, so this slowdown starts only when both legs are
    // above a tenth of the reference.
    if (m > r) {
        float v = 0.7f;
        if (fixes_switch()) {
            // Falls evenly from 1 to 0.7. With a reference of 1 the limit is 0.1, so a condition
            // of 0.55 is halfway and gives 0.85.
            v = 1.0f - 0.3f * std::min(1.0f, (m - r) / (ref - r));
        } else if (ref > m) {
            // Kept as the old game had it with the fixes off: a lightly
            // damaged leg slows the mech most.
            v = 0.7f * (ref - m) / ref;
        }
        factor *= v;
    }
    if (is_player(mech)) {
        const std::int32_t want = m > r ? 1 : 0;
        // The notice goes out only on a change. The starting value of -1 matches neither 0 nor 1,
        // so the first pass sends one too.
        if (mo.limp_notice != want) {
            mo.limp_notice = want;
            if (mech_callback_table().limp_notice != nullptr) mech_callback_table().limp_notice(want, 1);
        }
    }
    if (mo.working_legs < 2) factor *= 0.6f;
    if (mo.throttle() < 0.0f) factor *= 0.6f;
    mo.speed_factor = factor;
    // The speed follows the factor gradually, closing about 2 percent of the gap in a frame of
    // 1/30, so sudden damage or heat does not jerk the gait.
    mo.smoothed_factor += (factor - mo.smoothed_factor) * 0.6f * dt;
    // The size g picks the gait, while the signed a sets the playing speed, so walking backward
    // uses the same thresholds as walking forward.
    const float g = std::fabs(mo.throttle()) * mo.smoothed_factor;
    const float a = mo.throttle() * mo.smoothed_factor;

    // Going faster than the walk threshold makes a crouching mech stand up.
    if (mo.crouched != 0 && g > c.walk) mech_set_crouch(mech, false);
    const std::uint32_t st = mech->motion_state;
    // Fast turning counts only once the mech is past standing and stepping; it then rules out the
    // stand, step and step-walk gaits below.
    const bool hard_turn = !(st == kMotionStand || st == kMotionStandStep || st == kMotionStep) &&
                           std::fabs(mo.yaw_rate()) >= c.walk;
    // Standing needs no turn input and an idle torso. Up to the stand threshold that is enough
    // without a hard turn; between stand and step the yaw rate must also be exactly 0.
    const bool stand =
        mo.turn() == 0.0f && mo.torso_state2 == 0 &&
        ((g <= c.stand && !hard_turn) || (g > c.stand && !hard_turn && mo.yaw_rate() == 0.0f && g <= c.step));

    float speed = a;
    std::int32_t gait = kGaitStand;
    const bool legged = (mo.kind_flags & kMechLegged) != 0;
    // A mech with one working leg may still stand or step at low speed; above that it falls to the
    // limp branch.
    if (legged && (mo.working_legs >= 2 || (mo.working_legs == 1 && (g < c.step || stand)))) {
        std::uint32_t next = kMotionStand;
        if (stand) {
            gait = kGaitStand;
        } else if (g < c.step && !hard_turn) {
            gait = kGaitStep;
            next = kMotionStep;
            // The step clip has its own speed scale: a share of 0 plays at 1.0 and 0.2 plays at
            // 1.5.
            speed = (a + 0.4f) * 2.5f;
        } else if (g < c.walk && !hard_turn) {
            gait = kGaitStepWalk;
            // The blend runs from 0 at the lower threshold to 1 at the upper one; with step 2 and
            // walk 4, a g of 3 gives 0.5. The other two mixed gaits work the same way.
            mo.blend = (g - c.step) / (c.walk - c.step);
            next = kMotionStepWalk;
        } else if (g < c.walk_trot) {
            gait = kGaitWalk;
            next = kMotionWalk;
        } else if (g < c.trot) {
            gait = kGaitWalkTrot;
            mo.blend = (g - c.walk_trot) / (c.trot - c.walk_trot);
            next = kMotionWalkTrot;
        } else if (g < c.trot_run) {
            gait = kGaitTrot;
            next = kMotionTrot;
        } else if (g < c.run) {
            gait = kGaitTrotRun;
            mo.blend = (g - c.trot_run) / (c.run - c.trot_run);
            next = kMotionTrotRun;
        } else {
            gait = kGaitRun;
            next = kMotionRun;
        }
        set_state(mech, next);
        if (gait == kGaitStand || gait == kGaitStep) {
            // Standing or stepping restarts the counters, step-walk leaves them as they are, and
            // the faster gaits count up. The second counter follows elapsed time when the
            // frame-rate fix is on.
            mo.gait_counters[0] = mo.gait_counters[1] = 0.0f;
        } else if (gait != kGaitStepWalk) {
            mo.gait_counters[0] += 1.0f;
            mo.gait_counters[1] += per_frame(1.0f, dt);
        }
    } else if (legged && mo.working_legs == 1) {
        gait = kGaitLimp;
        mo.blend = 0.5f;
        set_state(mech, kMotionLimp);
        // A limping mech cannot play faster than the walk-trot threshold in either direction,
        // whatever the throttle.
        speed = std::clamp(speed, -c.walk_trot, c.walk_trot);
    } else {
        // Reached by mechs that are not legged and by legged ones with no working leg; their speed
        // is the plain throttle share.
        gait = kGaitWalk;
        set_state(mech, kMotionWalk);
    }
    MotionClip* clip = mo.gaits[static_cast<std::size_t>(gait)];
    // The stored gait is clamped to the last index of the clip array, so a value outside the range
    // cannot read past it.
    MotionClip* previous =
        mo.gaits[static_cast<std::size_t>(std::clamp<std::int32_t>(mo.gait, kGaitStand, kGaitTrotRun))];
    if (gait != mo.gait && clip != nullptr && previous != nullptr) {
        clip->set_speed(speed);
        clip->take_phase(*previous);
    }
    mo.gait = gait;
    // The clip may be null when the chassis lacks this gait; the motion step then leaves the
    // velocity to jets and landing.
    mech_motion_step(mech, dt, clip, speed);
}

// ---- Motion.

void mech_motion_step(VehicleRecord* mech, float dt, MotionClip* animation, float speed) {
    if (mech == nullptr) return;
    MechCallbackTable& t = mech_callback_table();
    // An installed callback replaces the whole step, including stagger, jets, landing and legs.
    if (t.motion_step != nullptr) {
        t.motion_step(mech, dt, animation, speed);
        return;
    }
    MechMotion& mo = mech->mech_motion;
    if (mech->airborne == 0 && mo.disabled == 0) {
        // The limit grows with mass from 10 to 100: at 10 or less it is the base alone, at 55 the
        // base plus half of stagger_per_ton, at 100 the base plus all of it.
        const float limit =
            mo.stagger_base + (std::max(mo.mass, 10.0f) - 10.0f) * (1.0f / 90.0f) * mo.stagger_per_ton;
        if (mo.stagger_impulse >= limit) {
            float* d = mo.stagger_direction;
            const float len = std::hypot(d[0], d[1]);
            // A zero direction is left at zero, which avoids a division by zero and ends up as
            // kind 3 below.
            if (len > 0.0f) d[0] /= len, d[1] /= len;
            if (is_player(mech)) raise(mech, kEffectStaggerFall, 0);
            const float along = d[0] * mech->flat_forward[0] + d[1] * mech->flat_forward[2];
            mech_fall_routine(mech, along > 0.0f ? 4 : 3);
            // Cleared even when the fall was refused; otherwise the same impulse would set off a
            // new attempt on the next frame.
            mo.stagger_impulse = 0.0f;
        }
    }
    if (animation != nullptr) {
        // Kept before the clip overwrites the velocity, because the ground-follow blend needs the
        // value from the start of the step.
        const float old[3] = {mo.velocity()[0], mo.velocity()[1], mo.velocity()[2]};
        animation->set_speed(speed);
        animation->step(dt);
        animation->velocity(mo.velocity());
        // Must come after the clip has written the velocity, or the lift that the jets add would
        // be overwritten. The landing check then sees the combined vertical speed.
        mech_jets_step(mech, dt);
        mech_landing_check(mech, dt);
        if ((mo.kind_flags & kMechLegged) != 0 && t.ground_follow != nullptr) {
            const float f = t.ground_follow(mech, animation, speed);
            // A share of 0 keeps the old velocity, 1 takes the new one and 0.25 moves a quarter of
            // the way; a negative answer leaves the new velocity alone. The blend covers the jets'
            // lift as well.
            if (f >= 0.0f) {
                for (int i = 0; i < 3; ++i) mo.velocity()[i] = old[i] + (mo.velocity()[i] - old[i]) * f;
            }
        }
    } else {
        mech_jets_step(mech, dt);
        mech_landing_check(mech, dt);
    }
    if (t.leg_step != nullptr) {
        t.leg_step(mech, 0, dt);
        t.leg_step(mech, 1, dt);
    }
}

// ---- Jets.

bool mech_jets_step(VehicleRecord* mech, float dt) {
    if (mech == nullptr) return false;
    MechCallbackTable& t = mech_callback_table();
    if (t.jets_step != nullptr) return t.jets_step(mech, dt) != 0;
    MechMotion& mo = mech->mech_motion;
    const bool player = is_player(mech);
    // Losing the last jet ends a burn at once: sound and effect are stopped and their handles
    // cleared, so a jet regained later starts them afresh.
    if (mo.jets == 0) {
        // Differs from the old game: the playing jet sound went to the effect animations' stop with
        // the jet effect, which reads it as an animation; the sound goes to the sound stop instead.
        if (auto* stop = mech_hud_callbacks().stop_sound; mo.jet_sound != nullptr && stop != nullptr)
            stop(mo.jet_sound);
        if (mo.jet_effect != nullptr && t.stop_effect != nullptr) t.stop_effect(mo.jet_effect);
        mo.jet_sound = mo.jet_effect = nullptr;
        mo.jetting = 0;
        return false;
    }
    // A quarter tank is needed to lift off from the ground.
    const float threshold = (mo.jetting == 0 && mech->airborne == 0) ? 0.25f : 0.0f;
    bool thrust = false;
    // The comparison is strict, so a tank at exactly a quarter does not lift off. Once jetting or
    // in the air, anything above empty will do.
    if (mo.fuel > threshold) {
        if (mo.jump > 0.0f) {
            mo.lift = (8.0f * mo.jump + mo.world_lift) * dt;
            thrust = true;
        }
        if (!player && mech->airborne != 0) {
            // Only mechs other than the player's steer in the air here. Forward is negative z, the
            // same sign rule the landing uses to work out the throttle.
            mo.velocity()[2] -= 5.5f * dt * mo.air_forward;
            mo.velocity()[0] += 5.5f * dt * mo.air_side;
            thrust = thrust || mo.air_forward != 0.0f || mo.air_side != 0.0f;
            mo.velocity()[2] = std::clamp(mo.velocity()[2], -mo.top_speed, mo.top_speed);
            mo.velocity()[0] = std::clamp(mo.velocity()[0], -40.0f, 40.0f);
        }
    }
    // Without the fix the cap is 6 per frame; with it, the cap shrinks with the frame time, 3 at
    // 1/60.
    mo.lift = std::clamp(mo.lift, 0.0f, per_frame(6.0f, dt));
    if (thrust) {
        mo.fuel -= dt * mo.burn_rate;
    } else if (mech->airborne == 0) {
        // The tank refills at half the burn rate and only on the ground. In the air without thrust
        // the fuel neither falls nor rises.
        mo.fuel = std::min(1.0f, mo.fuel + dt * mo.burn_rate * 0.5f);
    }
    mo.fuel = std::clamp(mo.fuel, 0.0f, 1.0f);
    if (mo.infinite_fuel != 0) mo.fuel = 1.0f;

    if ((mo.kind_flags & kMechHasSounds) != 0) {
        if (thrust && mo.jet_sound == nullptr && t.play_sound != nullptr) {
            mo.jet_sound = t.play_sound(mech, kSoundJets, 0.3f, 1.0f);
        } else if (!thrust && mo.jet_sound != nullptr && t.sound_step != nullptr) {
            // The returned handle replaces the old one, so this is repeated on later steps until
            // it returns null or thrust starts again.
            mo.jet_sound = t.sound_step(mo.jet_sound, 0.0f);
        }
    }
    if (thrust) {
        if (mo.jet_effect == nullptr && mo.has_jet_model != 0 && t.start_jet_effect != nullptr) {
            // Started once per burn, since the handle stays set until thrust ends; the player's
            // jet notice goes out at those same two moments.
            mo.jet_effect = t.start_jet_effect(mech, 1, nullptr);
            if (player && t.jet_notice != nullptr) t.jet_notice(1);
        }
        mo.jetting = 1;
        mo.velocity()[1] += mo.lift;
    } else {
        if (mo.jet_effect != nullptr) {
            if (t.stop_effect != nullptr) t.stop_effect(mo.jet_effect);
            mo.jet_effect = nullptr;
            if (player && t.jet_notice != nullptr) t.jet_notice(0);
        }
        mo.jetting = 0;
    }
    return mo.jetting != 0;
}

std::int32_t mech_set_jets(VehicleRecord* mech, bool add) {
    if (mech == nullptr) return 0;
    MechMotion& mo = mech->mech_motion;
    // The count stays between 0 and the installed number, so repeated calls at either end change
    // nothing.
    mo.jets = std::clamp(mo.jets + (add ? 1 : -1), 0, mo.jets_installed);
    if (mo.jets == 0) {
        // Handled apart because the rate below divides by the number of jets.
        mo.burn_rate = 0.0f;
        return mo.jets_installed;
    }
    const float x = mo.definition_kind == kDefinitionKindHover ? 45.0f : mo.mass;
    // The rate is a share of the tank per second: a mass of 50 on 5 jets gives 0.1, so a full tank
    // burns for 10 seconds. More jets burn slower and more mass burns faster.
    mo.burn_rate = x / (static_cast<float>(mo.jets) * 100.0f);
    return 100 * mo.jets;
}

// ---- Landing.

void mech_landing_check(VehicleRecord* mech, float dt) {
    if (mech == nullptr) return;
    MechCallbackTable& t = mech_callback_table();
    MechMotion& mo = mech->mech_motion;
    const bool was_in_air = mech->airborne != 0;
    bool in_air = was_in_air;
    // The first source present decides: the callback, then the ground probe, then the height
    // function. With none of them the flag keeps its value.
    if (t.air_test != nullptr) {
        in_air = t.air_test(mech) != 0;
    } else if (auto* probe = dynamic_cast<GroundProbe*>(mech->ground); probe != nullptr) {
        // The skis follow the ground under the mech and give the body its
        // vertical speed: a mech placed above the floor falls onto it.
        in_air = probe->step(dt);
    } else if (mo.ground_height != nullptr) {
        in_air = mo.position[1] > mo.ground_height(mo.position[0], mo.position[2]);
    }
    mech->airborne = in_air ? 1 : 0;
    const float vy = mo.velocity()[1];
    // A wreck that comes down changes nothing but its in-the-air flag: its
    // throttle and motion state stay those of the dead.
    if (!(was_in_air && !in_air && vy < 0.0f) || mo.disabled != 0 || mo.dead != 0 ||
        mo.definition_kind == kDefinitionKindHover) {
        return;
    }
    // The impact is the downward speed as a share of 80, capped at 1, so a vertical speed of -40
    // gives 0.5.
    const float e = std::min(1.0f, vy / -80.0f);
    if (is_player(mech) && mech_player_refs().feedback != 0 && t.landing_shake != nullptr) t.landing_shake(e);
    // The throttle is set to match the speed the mech lands with, so it carries on instead of
    // stopping: a z velocity of -10 at top speed 20 gives 0.5.
    mo.throttle() = -mo.velocity()[2] / mo.top_speed;
    if (mo.throttle() > 0.0f) set_state(mech, kMotionWalk);

    const bool sideways = std::fabs(mo.velocity()[0]) > 20.0f;
    if (vy / -80.0f > 1.0f || sideways) {
        // With an even draw, a sideways landing topples the mech about 40 percent of the time and
        // a merely hard one about 20 percent. A toppling mech skips the leg damage and effects
        // below.
        if (draw() > (sideways ? 0.6f : 0.8f)) {
            if (!down_state(mech->motion_state)) mech_fall_routine(mech, mo.velocity()[2] > 0.0f ? 4 : 3);
            return;
        }
    }
    // An impact above 0.7 means coming down faster than 56. At 0.8 each leg takes 0.004.
    if (e > 0.7f) {
        mo.leg_damage[0] += e * 0.005f;
        mo.leg_damage[1] += e * 0.005f;
    }
    if ((mo.kind_flags & kMechLandingEffects) != 0) {
        mech_landing_effects(mech);
        if (t.land_reset != nullptr) t.land_reset(mech);
    }
    // Reached only by landings that did not topple the mech.
    for (int i = 0; i < 3; ++i) mo.landing_velocity[i] = mo.velocity()[i];
}

// Called for an ordinary landing when the kind flag allows it, and by start_action when a falling
// body reaches the ground, whatever the flag.
void mech_landing_effects(VehicleRecord* mech) {
    if (mech == nullptr) return;
    if (mech_callback_table().landing_effects != nullptr) mech_callback_table().landing_effects(mech);
}

// ---- Turning, crouch, boost.

void mech_turn_step(VehicleRecord* mech) {
    if (mech == nullptr) return;
    MechMotion& mo = mech->mech_motion;
    // Without turn input the yaw rate is left as it stands, not set to zero.
    if (mo.turn() == 0.0f) return;
    float term = 0.85f;
    if (mech->airborne == 0) {
        const float least = 0.99f * mo.chassis.step;
        // A mech turning on the ground has to move its feet, so a smaller throttle is raised to
        // just under the step threshold. The sign is kept, and zero counts as forward.
        if (std::fabs(mo.throttle()) < least) mo.throttle() = mo.throttle() < 0.0f ? -least : least;
        term = std::fabs(mo.throttle());
    }
    // Faster movement turns more slowly: a throttle of 0.5 leaves 0.6 of the turn, and the fixed
    // 0.85 used in the air leaves 0.32.
    mo.yaw_rate() = mo.turn() * (1.0f - 0.8f * term) * mo.chassis.turn_factor;
}

void mech_set_crouch(VehicleRecord* mech, bool on) {
    if (mech == nullptr) return;
    MechCallbackTable& t = mech_callback_table();
    if (t.set_crouch != nullptr) {
        t.set_crouch(mech, on ? 1 : 0);
        return;
    }
    MechMotion& mo = mech->mech_motion;
    if (mo.definition_kind == kDefinitionKindHover) return;
    if (on) {
        // Crouching begins only below the crouch speed, while standing up has no such condition;
        // the gait step relies on that to end a crouch on the move.
        if (mo.crouched == 0 && std::fabs(mo.throttle()) < mo.chassis.crouch_speed) {
            mech->crouch_depth = mo.chassis.crouch_depth;
            mo.crouched = 1;
        }
    } else if (mo.crouched != 0) {
        mech->crouch_depth = 0.0f;
        mo.crouched = 0;
        if (is_player(mech)) play(mech, kSoundStandUp);
    }
}

void mech_set_boost(VehicleRecord* mech, bool on) {
    if (mech == nullptr) return;
    MechMotion& mo = mech->mech_motion;
    // A repeated call for the same state must not get through, since it would rescale the throttle
    // and raise the event again.
    if (mo.boost_equipment == 0 || (mo.boost != 0.0f) == on) return;
    const float speed = mo.throttle() * mo.top_speed;
    mo.boost = on ? 0.001f : 0.0f;
    mo.top_speed = on ? 1.25f * mo.chassis.boost_speed : mo.chassis.top_speed;
    // Keeps the actual speed across the change of top speed: 0.8 of 20 is 16, and with a boosted
    // top speed of 25 the throttle becomes 0.64.
    if (mo.top_speed != 0.0f) mo.throttle() = speed / mo.top_speed;
    if (on && is_player(mech)) raise(mech, kEffectBoost, 0);
}

// ---- Actions.

bool mech_queue_action(VehicleRecord* mech, std::int32_t action, bool forced) {
    // The range matches the action array, whose slot 0 stands for no action.
    if (mech == nullptr || action < 1 || action > 9) return false;
    MechMotion& mo = mech->mech_motion;
    if (mo.actions[static_cast<std::size_t>(action)] == nullptr) return false;
    // Death refuses even forced actions; forcing only gets past the disabled flag.
    if (mo.dead != 0 || mech->motion_state == kMotionDead) return false;
    if (mo.disabled != 0 && !forced) return false;
    // Compares with the last entry only, so an action may appear twice with another between. A
    // started action stays in the queue while it plays, so it can be the entry compared.
    if (!mo.queue.empty() && mo.queue.back() == action) return false;
    mo.queue.push_back(action);
    mo.last_action = action;
    raise(mech, kEventActionQueued, action);
    return true;
}

bool mech_death_action(VehicleRecord* mech, std::int32_t action) {
    if (mech == nullptr) return false;
    if (action != kActionFallFront && action != kActionFallBack && action != kActionCollapseLeft &&
        action != kActionCollapseRight)
        return false;
    MechMotion& mo = mech->mech_motion;
    if (down_state(mech->motion_state) || (mo.running >= kActionFallFront && mo.running <= kActionGetUpBack))
        return false;
    // What waited behind it (a knock-down of the same hit) gives way to it.
    mo.queue.clear();
    mo.last_action = 0;
    // Forced, so a disabled mech can still play its death. It must be called before the mech is
    // marked dead, because the queue refuses dead mechs.
    return mech_queue_action(mech, action, true);
}

void mech_wreck_motion_step(VehicleRecord* mech, float dt) {
    if (mech == nullptr) return;
    MechMotion& mo = mech->mech_motion;
    if (mo.running == 0 && mo.queue.empty()) return;
    mech_action_step(mech, dt);
    // Checked again after the step, which may have ended the action; with nothing running the body
    // is not posed anew.
    if (mo.running != 0) mech->pose_action(mo.running);
}

bool mech_fall_routine(VehicleRecord* mech, std::int32_t kind) {
    if (mech == nullptr || down_state(mech->motion_state)) return false;
    const bool forward = kind == 3;
    // Both actions are tried even when the first is refused, and the result is true only when both
    // went in. The landing waits in the queue until the fall's clip ends.
    const bool first = mech_queue_action(mech, forward ? kActionFallFront : kActionFallBack, false);
    const bool second = mech_queue_action(mech, forward ? kActionLandFront : kActionLandBack, false);
    return first && second;
}

bool mech_fall(VehicleRecord* mech, std::int32_t kind) {
    if (mech == nullptr || down_state(mech->motion_state)) return false;
    if (kind == 1 || kind == 2) {
        // Unlike mech_fall_routine, a refused fall stops here and queues no landing.
        if (!mech_queue_action(mech, kind == 1 ? kActionFallFront : kActionFallBack, false)) return false;
        return mech_queue_action(mech, kind == 1 ? kActionLandFront : kActionLandBack, false);
    }
    mech_queue_action(mech, kind, false);
    return true;
}

void mech_get_up(VehicleRecord* mech) {
    if (mech == nullptr || mech->shut_down) return;
    // Queued unforced, so dead or disabled mechs stay down. The state tells which way the mech
    // lies and so which clip fits.
    if (mech->motion_state == kMotionFallenBack) mech_queue_action(mech, kActionGetUpBack, false);
    if (mech->motion_state == kMotionFallenFront) mech_queue_action(mech, kActionGetUpFront, false);
}

namespace {

// Whether the queue's head may start now, after `previous` ended.
bool playable(const VehicleRecord* mech, std::int32_t action, std::int32_t previous) {
    const std::uint32_t st = mech->motion_state;
    switch (action) {
        case kActionLandFront:
            return st == kMotionFalling || previous == kActionLandBack;
        case kActionLandBack:
            return st == kMotionFalling || previous == kActionFallBack;
        case kActionGetUpFront:
        case kActionGetUpBack:
            // A get-up needs a lying mech, and one queued right behind another is dropped, so the
            // mech does not rise twice.
            return (st == kMotionFallenBack || st == kMotionFallenFront) && previous != kActionGetUpFront &&
                   previous != kActionGetUpBack;
        case kActionFallFront:
        case kActionFallBack:
        case kActionCollapseLeft:
        case kActionCollapseRight:
            // The fall that a death chose plays on the dead mech, when it is
            // the first action its wreck starts.
            return !down_state(st) || (mech->mech_motion.dead != 0 && st == kMotionDead && previous == 0);
        default:
            return !down_state(st);
    }
}

void start_action(VehicleRecord* mech, std::int32_t action) {
    MechMotion& mo = mech->mech_motion;
    MechCallbackTable& t = mech_callback_table();
    mo.running = action;
    // A dead mech keeps the dead state through its fall and landing; taking a fallen state would
    // make it look able to get up.
    const bool dead = mo.dead != 0;
    switch (action) {
        case kActionFallFront:
        case kActionFallBack:
            set_state(mech, dead ? kMotionDead : kMotionFalling);
            break;
        case kActionLandFront:
            set_state(mech, dead ? kMotionDead : kMotionFallenFront);
            break;
        case kActionLandBack:
            set_state(mech, dead ? kMotionDead : kMotionFallenBack);
            break;
        case kActionCollapseLeft:
        case kActionCollapseRight:
            // A collapse puts the mech in the dead state even without the dead flag, and from then
            // on the queue refuses new actions.
            set_state(mech, kMotionDead);
            break;
        default:
            break;
    }
    if (action == kActionLandFront || action == kActionLandBack) {
        play(mech, kSoundLanding);
        mech_landing_effects(mech);
    } else if (action != kActionLimp) {
        play(mech, kSoundFall);
    }
    if (action == kActionFallFront || action == kActionFallBack || action == kActionCollapseLeft ||
        action == kActionCollapseRight) {
        if (t.fall_start != nullptr) t.fall_start(mech);
        // The legs are switched off at the start of a fall or collapse and come back on only when
        // a get-up ends.
        legs_notice(mech, false);
    }
    if (MotionClip* clip = mo.actions[static_cast<std::size_t>(action)]) {
        clip->restart();
        // Read after the restart, so the first step measures movement from the clip's beginning
        // and the body does not jump.
        clip->root_position(mo.last_root);
    }
}

}  // namespace

void mech_action_step(VehicleRecord* mech, float dt) {
    if (mech == nullptr) return;
    MechMotion& mo = mech->mech_motion;
    MechCallbackTable& t = mech_callback_table();
    std::int32_t previous = 0;
    MotionClip* clip = mo.running != 0 ? mo.actions[static_cast<std::size_t>(mo.running)] : nullptr;
    // An action whose clip has gone missing counts as ended, so the queue cannot get stuck on it.
    if (mo.running != 0 && (clip == nullptr || clip->ended())) {
        previous = mo.running;
        if (previous == kActionGetUpFront || previous == kActionGetUpBack) {
            if (mo.dead == 0) set_state(mech, kMotionStand);
            // Impulse gathered while the mech was down is dropped, so it does not topple again as
            // soon as it stands.
            mo.stagger_impulse = 0.0f;
            legs_notice(mech, true);
            if (t.get_up_done != nullptr) t.get_up_done(mech);
        } else if ((previous == kActionLandFront || previous == kActionLandBack) && mo.dead == 0) {
            // The share is the mass over 100, held between 0 and 1: a mass of 50 costs each leg
            // 0.005, and 100 or more costs 0.01.
            const float share = 1.0f - std::clamp((100.0f - mo.mass) / 100.0f, 0.0f, 1.0f);
            mo.leg_damage[0] += share * 0.01f;
            mo.leg_damage[1] += share * 0.01f;
            for (int i = 0; i < 3; ++i) mo.velocity()[i] = mo.root_motion[i] = 0.0f;
        }
        // Actions leave the queue when they end, not when they start.
        if (!mo.queue.empty()) mo.queue.pop_front();
        mo.running = 0;
        clip = nullptr;
    }
    if (mo.running == 0) {
        while (!mo.queue.empty()) {
            const std::int32_t next = mo.queue.front();
            // Entries that no longer fit the motion state are dropped until one can start, such as
            // a get-up for a mech already standing.
            if (playable(mech, next, previous)) {
                start_action(mech, next);
                clip = mo.actions[static_cast<std::size_t>(next)];
                break;
            }
            mo.queue.pop_front();
        }
    }
    if (clip == nullptr) return;
    // The root motion dies away: 0.6 a frame, per frame time with the fix.
    const float d = rate_fixes_switch() ? std::pow(0.6f, 30.0f * dt) : 0.6f;
    // With the fix, a frame of 1/30 keeps 0.6 and one of 1/60 about 0.775, so two short frames
    // fade as much as one long one.
    for (float& v : mo.root_motion) v *= d;
    // Runs before the clip sets the new velocity, so the landing is judged by the speed of the
    // previous step.
    mech_landing_check(mech, dt);
    clip->step(dt);
    float root[3];
    clip->root_position(root);
    for (int i = 0; i < 3; ++i) {
        // The clip's root movement becomes a velocity: 0.1 in a frame of 0.05 gives 2, plus what
        // is left of the root motion. A zero frame time would divide by zero, so it counts as no
        // movement.
        const float v = (dt > 0.0f ? (root[i] - mo.last_root[i]) / dt : 0.0f) + mo.root_motion[i];
        mo.velocity()[i] = v;
        mo.position[i] += v * dt;
        mo.last_root[i] = root[i];
    }
}

}  // namespace korv3
