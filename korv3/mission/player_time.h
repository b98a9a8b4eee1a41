#pragma once
// The player module's time values: the nominal gravity, the time step and its
// inverse, which the vehicle code reads every step. Once a frame, through the
// player hooks' frame callback, the module takes the engine's last frame
// length as its step and hands it to the parts of the game that scale by it.
//
// Main thread only.

#include <cstdint>

namespace korv3 {

// What the player code asks of the engine and the game. Each default does
// nothing and answers 0; the port overrides what it carries out.
class PlayerHooks {
public:
    virtual ~PlayerHooks() = default;
    // The engine's last frame length in seconds.
    virtual float frame_length() { return 0.0f; }
    // The player's vehicle, a second and a third handle, and the handle the
    // hooks derive from the second.
    virtual std::uint32_t player_vehicle() { return 0; }
    virtual std::uint32_t second_handle() { return 0; }
    virtual std::uint32_t third_handle() { return 0; }
    virtual std::uint32_t derived_handle(std::uint32_t /*second*/) { return 0; }
    // A handle's time step.
    virtual void handle_time_step(std::uint32_t /*handle*/, float /*step*/) {}
    virtual void frame_bookkeeping() {}
    // The two game-wide time steps.
    virtual void global_time_step_a(float /*step*/) {}
    virtual void global_time_step_b(float /*step*/) {}
    // The game kind (2 instant action, 3 multiplayer).
    virtual std::int32_t game_kind() { return 0; }
    virtual void network_constant(std::int32_t /*value*/) {}
    // The first and the second handle's time step once more.
    virtual std::int64_t first_time_step(std::uint32_t /*handle*/, float /*step*/) { return 0; }
    virtual std::int64_t second_time_step(std::uint32_t /*handle*/, float /*step*/) { return 0; }
};

// Makes `hooks` current; null puts back the default (an instance of PlayerHooks).
void set_player_hooks(PlayerHooks* hooks);
PlayerHooks* player_hooks();

// 20 before the start-up sets it from "player.qrd".
float player_gravity();
void set_player_gravity(float gravity);
// 0.1 before the first frame.
float player_time_step();
// 0 before the first frame; 1 / step, or 10000 for a step of 0.
float player_step_rate();
// Frames seen since the start.
std::int32_t player_frames();

// Once a frame: the frame counter, the step and its rate, then the hooks in
// their order; answers the last hook's result.
std::int64_t player_frame_time();

// The values as they are before the first frame (for the program's restart and tests).
void player_time_reset();

}  // namespace korv3
