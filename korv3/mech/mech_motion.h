#pragma once
// The per-frame motion steps of a mech's body, shared by player and AI mechs:
// the gait from the speed, turning, crouching, the speed boost, the jump
// jets, landing, falling over from a hard landing or a stagger, and the queue
// of whole-body actions with the root motion they carry. Every step can be
// replaced through the mech callback table (korv3/calls/call_tables.h).
//
// The motion fields of the mech live in its `mech_motion` record; the motion
// state, heat, in-the-air flag and crouch depth are the vehicle record's own.
// Main thread only.

#include <array>
#include <cstdint>
#include <deque>

namespace korv3 {

struct VehicleRecord;

// Motion states.
enum MotionState : std::uint32_t {
    kMotionLimp = 0,
    kMotionStand = 1,
    kMotionStandStep = 2,
    kMotionStep = 3,
    kMotionStepWalk = 4,
    kMotionWalk = 5,
    kMotionWalkTrot = 6,
    kMotionTrot = 7,
    kMotionTrotRun = 8,
    kMotionRun = 9,
    kMotionDead = 10,
    kMotionFalling = 11,
    kMotionFallenBack = 12,
    kMotionFallenFront = 13,
};

// Whole-body actions.
enum MechActionKind : std::int32_t {
    kActionFallFront = 1,
    kActionFallBack = 2,
    kActionLandFront = 3,
    kActionLandBack = 4,
    kActionGetUpFront = 5,
    kActionGetUpBack = 6,
    kActionCollapseLeft = 7,
    kActionCollapseRight = 8,
    kActionLimp = 9,
};

// Gaits the gait step plays.
enum MechGait : std::int32_t {
    kGaitStand = 0,
    kGaitStep,
    kGaitWalk,
    kGaitTrot,
    kGaitRun,
    kGaitLimp,
    kGaitStepWalk,
    kGaitWalkTrot,
    kGaitTrotRun,
};

// Kind flags of a mech.
inline constexpr std::uint32_t kMechHasSounds = 0x01;
inline constexpr std::uint32_t kMechLandingEffects = 0x08;
inline constexpr std::uint32_t kMechLegged = 0x10;
// The definition kind exempt from landing checks and crouching.
inline constexpr std::int32_t kDefinitionKindHover = 7;

// What the motion steps need of an animation: it steps, ends, and tells its
// root position and the velocity it gives.
class MotionClip {
public:
    virtual ~MotionClip() = default;
    // The speed the motion step plays it at (the signed throttle share).
    virtual void set_speed(float) {}
    // Back to the start, as an action is when it begins to play.
    virtual void restart() {}
    // A gait taking over from another starts where that one stands in its
    // loop, so the feet do not jump.
    virtual void take_phase(const MotionClip& previous) { (void)previous; }
    virtual void step(float dt) = 0;
    virtual bool ended() const = 0;
    virtual void root_position(float out[3]) const = 0;
    virtual void velocity(float out[3]) const = 0;
};

// The chassis motion speeds, in rising order, and the other chassis values.
struct ChassisMotion {
    float stand = 0.5f;
    float step = 2.0f;
    float walk = 4.0f;
    float walk_trot = 6.0f;
    float trot = 8.0f;
    float trot_run = 10.0f;
    float run = 12.0f;
    float stand_turn_limit = 0.1f;
    float crouch_speed = 1.0f;
    float crouch_depth = 1.0f;
    float top_speed = 20.0f;
    float turn_factor = 1.0f;
    // The speed for the mech's mass with the boost on, before its 1.25.
    float boost_speed = 20.0f;
};

struct MechMotion {
    // The record these fields belong to; set by the record's constructor.
    VehicleRecord* owner = nullptr;
    // The motion's velocity, yaw rate, throttle and turn are the owning
    // record's own: its local velocity (x sideways, z along the mech), the
    // vertical component of its angular velocity and its control source's
    // throttle and turn (the held values below while no source drives it).
    float* velocity();
    float& yaw_rate();
    float& throttle();
    float& turn();
    float held_throttle = 0.0f;
    float held_turn = 0.0f;
    std::uint8_t jetting = 0;
    std::int32_t jets = 0;
    std::int32_t jets_installed = 0;
    float fuel = 1.0f;
    float burn_rate = 0.0f;
    float lift = 0.0f;
    std::uint8_t infinite_fuel = 0;
    std::uint8_t crouched = 0;
    std::int32_t boost_equipment = 0;
    float boost = 0.0f;
    float stagger_impulse = 0.0f;
    float stagger_direction[2] = {0.0f, 0.0f};
    float stagger_base = 100.0f;
    float stagger_per_ton = 0.0f;
    float mass = 50.0f;
    float speed_factor = 1.0f;
    float smoothed_factor = 1.0f;
    std::int32_t working_legs = 2;
    // Counts up with damage: above a tenth of the reference the mech limps.
    float leg_condition[2] = {0.0f, 0.0f};
    float reference_condition = 1.0f;
    // The damage the legs took from landings.
    float leg_damage[2] = {0.0f, 0.0f};
    // The last limp notice sent: -1 none yet, else its on value.
    std::int32_t limp_notice = -1;
    std::uint8_t disabled = 0;
    std::uint8_t frozen = 0;
    std::uint8_t dead = 0;
    std::uint8_t torso_state2 = 0;
    std::uint32_t kind_flags = kMechLegged;
    std::int32_t definition_kind = 0;
    // The inputs.
    float jump = 0.0f;
    float air_forward = 0.0f;
    float air_side = 0.0f;
    ChassisMotion chassis;
    float top_speed = 20.0f;
    // The gait being played and its blend factor.
    std::int32_t gait = kGaitStand;
    float blend = 0.0f;
    float gait_counters[2] = {0.0f, 0.0f};
    // Actions: the clip of each action (null when absent), the queue, the last
    // action queued, the running one and its root motion.
    std::array<MotionClip*, 10> actions{};
    std::deque<std::int32_t> queue;
    std::int32_t running = 0;
    std::int32_t last_action = 0;
    // A copy of another machine's mech: the action of its owner's state word
    // that it last started (0 while the word names none).
    std::int32_t remote_started = 0;
    float root_motion[3] = {0.0f, 0.0f, 0.0f};
    float last_root[3] = {0.0f, 0.0f, 0.0f};
    float position[3] = {0.0f, 0.0f, 0.0f};
    // The velocity of the last landing.
    float landing_velocity[3] = {0.0f, 0.0f, 0.0f};
    // The gait clips by MechGait (null when absent).
    std::array<MotionClip*, 9> gaits{};
    // The first value of the world's parameters, added to the jets' lift.
    float world_lift = 0.0f;
    // The ground under a point, for the mech's own foot test; empty: the
    // in-the-air flag stays as it is.
    float (*ground_height)(float x, float z) = nullptr;
    void* jet_sound = nullptr;
    void* jet_effect = nullptr;
    std::uint8_t has_jet_model = 1;
};

// A draw in 0..1 for the landing's fall; the game's random numbers unless set.
using MotionDraw = float (*)();
void set_motion_draw(MotionDraw draw);

// Mech event 23 (an action was queued) and the mech effects 24 and 27;
// empty: nothing is raised.
using MechEventCall = void (*)(VehicleRecord* mech, std::int32_t event, std::int32_t value);
void set_mech_event_call(MechEventCall call);

void mech_gait_step(VehicleRecord* mech, float dt);
void mech_motion_step(VehicleRecord* mech, float dt, MotionClip* animation, float speed);
bool mech_jets_step(VehicleRecord* mech, float dt);
void mech_landing_check(VehicleRecord* mech, float dt);
void mech_landing_effects(VehicleRecord* mech);
std::int32_t mech_set_jets(VehicleRecord* mech, bool add);
void mech_turn_step(VehicleRecord* mech);
void mech_set_crouch(VehicleRecord* mech, bool on);
void mech_set_boost(VehicleRecord* mech, bool on);
bool mech_queue_action(VehicleRecord* mech, std::int32_t action, bool forced);
// Kind 1 falls forward, 2 backward; any other kind only queues itself.
bool mech_fall(VehicleRecord* mech, std::int32_t kind);
void mech_get_up(VehicleRecord* mech);
void mech_action_step(VehicleRecord* mech, float dt);
// The death's own action (a fall 1, 2 or a collapse 7, 8), waiting for the
// dead mech's first wreck step: true when it was queued. A mech already down
// or falling, landing or getting up keeps the action it has.
bool mech_death_action(VehicleRecord* mech, std::int32_t action);
// A dead mech's movement step: the fall its death queued (or one under way)
// plays on, the body posed by it, and the root moved by its root motion.
void mech_wreck_motion_step(VehicleRecord* mech, float dt);
// The body's fall (kind 3 forward, 4 backward) that the stagger and the
// landing call.
bool mech_fall_routine(VehicleRecord* mech, std::int32_t kind);

}  // namespace korv3
