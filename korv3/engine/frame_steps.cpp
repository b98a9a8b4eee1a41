/*
 * Turns variable frame time into whole steps of a thirtieth of a second and carries the remainder
 * over. begin_frame says how many steps are due; each runs between begin_step and end_step, then
 * end_steps gives the clock back the frame's own step lengths, and end_frame clears the stepping
 * flags.
 */
#include "korv3/engine/frame_steps.h"

#include <algorithm>

#include "draxel/qutil/game_rand.h"
#include "korv3/engine/game_clock.h"
#include "upgrades/switches/switches.h"

namespace korv3 {

namespace {

constexpr std::uint64_t kBillion = 1'000'000'000;
constexpr std::uint64_t kStepsPerSecond = 30;

FrameSteps g_frame_steps;

}  // namespace

StepHook step_begin_hook = nullptr;
StepHook step_end_hook = nullptr;
ResetHook steps_reset_hook = nullptr;

FrameSteps& frame_state() {
    return g_frame_steps;
}

void reset_steps(bool full) {
    FrameSteps& f = g_frame_steps;
    f.carry = 0;
    if (full) {
        f.steps_run = 0;
        if (steps_reset_hook) steps_reset_hook(full);
    }
    // Adopts the clock's time, since begin_frame writes this copy back over the clock.
    f.game_time = game_clock.game_time;
}

std::uint8_t fixed_clock_in_force() {
    return (switches().fixed_clock != 0 && switches().fixes != 0) ? 1 : 0;
}

std::uint64_t begin_frame() {
    FrameSteps& f = g_frame_steps;
    f.stepping = 1;
    f.saved_step = game_clock.step;
    f.saved_second_step = game_clock.raw_step;
    std::uint64_t n = game_clock.elapsed;
    if (game_clock.cap_switch != 0) {
        const double cap = static_cast<double>(game_clock.largest_step) * 1e9;
        // A negative or NaN cap fails the first test and leaves the elapsed time uncapped.
        if (cap >= 0.0 && static_cast<double>(n) > cap) n = static_cast<std::uint64_t>(cap);
    }
    // Scaling by 30 keeps the division exact: 16,666,667 ns gives 500,000,010, so no step; the
    // same again makes 1,000,000,020, so one step and a carry of 20.
    const std::uint64_t total = n * kStepsPerSecond + f.carry;
    f.carry = total % kBillion;
    game_clock.game_time = f.game_time;
    game_clock.raw_time = f.game_time;
    return total / kBillion;
}

void begin_step() {
    FrameSteps& f = g_frame_steps;
    game_clock.step = kStepSeconds;
    game_clock.raw_step = kStepSeconds;
    f.game_time += kStepSeconds;
    game_clock.game_time = f.game_time;
    game_clock.raw_time = f.game_time;
    // steps_run rises only in end_step, so both hooks get the same number for one step.
    if (step_begin_hook) step_begin_hook(f.steps_run + 1);
}

void end_step() {
    FrameSteps& f = g_frame_steps;
    f.steps_run += 1;
    if (step_end_hook) step_end_hook(f.steps_run);
}

void end_steps() {
    FrameSteps& f = g_frame_steps;
    game_clock.step = f.saved_step;
    game_clock.raw_step = f.saved_second_step;
    f.stepped = 1;
    game_rand_second() = true;
}

float step_fraction() {
    const FrameSteps& f = g_frame_steps;
    // Negative means no interpolation, distinct from a fraction of 0.
    if (f.interpolation_on == 0) return -1.0f;
    if (f.fraction_override >= 0.0f) return std::min(f.fraction_override, 1.0f);
    return static_cast<float>(static_cast<double>(f.carry) / static_cast<double>(kBillion));
}

void end_frame() {
    FrameSteps& f = g_frame_steps;
    f.stepping = 0;
    f.stepped = 0;
    game_rand_second() = false;
}

}  // namespace korv3
