#pragma once
// Fixed steps of a mission frame: the game advances in steps of 1/30 s, as many
// in a frame as the elapsed time holds, the remainder carried to the next frame,
// and draws once. This is the step bookkeeping; the draw interpolation of the
// moving scene nodes joins it with the scene graph.

#include <cstdint>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3 {

struct FrameSteps {
    // Remainder of the elapsed nanoseconds x 30, always below 1e9.
    std::uint64_t carry = 0;
    // Steps run since the last full reset.
    std::uint64_t steps_run = 0;
    float game_time = 0.0f;
    // The game clock's two step values while the fixed steps run.
    float saved_step = 0.0f;
    float saved_second_step = 0.0f;
    // 1 from the frame's start until its steps are done; 1 after them, while drawn.
    std::uint8_t stepping = 0;
    std::uint8_t stepped = 0;
    std::uint8_t interpolation_on = 1;
    // A value of 0 or more is used instead of the measured fraction.
    float fraction_override = -1.0f;
    std::uint8_t aim_preview_on = 1;
    std::uint64_t aim_previews = 0;
};

// The one process-wide record.
FrameSteps& frame_state();

// Hook slots set by the start-up and the test drivers (null when unset): the
// number of the step about to run; the number of steps run; the reset flag.
using StepHook = void (*)(std::uint64_t);
using ResetHook = void (*)(bool);
extern StepHook step_begin_hook;
extern StepHook step_end_hook;
extern ResetHook steps_reset_hook;

// One step: 1/30 s as a float.
inline constexpr float kStepSeconds = 1.0f / 30.0f;

// Drops the carry; a full reset also starts the step count afresh and tells the
// reset hook. The game time restarts from the game clock's.
void reset_steps(bool full);
// Whether the frame uses fixed steps: the fixed-clock setting and the fixes switch.
std::uint8_t fixed_clock_in_force();
// Starts a frame and answers how many steps it runs: the clock's elapsed
// nanoseconds (capped at its largest step when its cap is on) x 30 plus the
// carry, in whole 1e9s; the rest is carried.
std::uint64_t begin_frame();
// Around each step: the clock shows a 1/30 s step at the game time.
void begin_step();
void end_step();
// After the steps: the clock's step values come back and the game's random
// numbers switch to their second seed while the frame is drawn.
void end_steps();
// The fraction of a step elapsed: -1 with interpolation off, else the override
// (at most 1) or carry / 1e9.
float step_fraction();
// Ends the frame: the random numbers go back to their first seed.
void end_frame();

// ---- Draw interpolation of the moving scene nodes.
// The record of one object3d or camera node of the node pool, in pool order.
struct NodeTween {
    qcls::Node* node = nullptr;
    // The node's slot in the pool.
    std::int32_t slot = -1;
    std::int32_t serial = 0;
    // 1: twelve floats (an object3d's transform, or a camera's own matrix);
    // 2: six floats (a camera's translation, then its three angles).
    std::int32_t kind = 0;
    // 1 when the last step moved the node by less than the jump distance.
    std::uint8_t moving = 0;
    float previous[12] = {};
    float current[12] = {};
};

// What the drawing shows of a node, and what it is given back afterwards.
struct TweenRestore {
    qcls::Node* node = nullptr;
    std::int32_t count = 0;
    float true_values[12] = {};
    float shown[12] = {};
};

// A node that moves this far (squared) in one step is drawn at its new place.
inline constexpr float kJumpDistanceSquared = 2500.0f;

// The records of the nodes with a kind after the last step, in slot order;
// the restore list.
const std::vector<NodeTween>& node_tweens();
const std::vector<TweenRestore>& tween_restores();
// At every end of step: takes the transforms of the object3d and camera nodes.
void record_nodes();
// Before drawing: every moving node still holding its recorded values is
// shown between its last two steps by `fraction` (angles the short way round).
void interpolate(float fraction);
// An angle (radians) shown between two steps' values by `fraction`, turned
// the short way round.
float tween_angle(float previous, float current, float fraction);
// After drawing: the true values go back into the nodes still showing ours.
void restore_nodes();
std::uint8_t tween_in_force();
// While the interpolation is in force: the values of an object3d or camera
// node, kept so that the restore puts them back; null otherwise.
float* tween_values(qcls::Node* node);
// After changing the values `tween_values` gave: they become what is shown.
void tween_touch(qcls::Node* node);

}  // namespace korv3
