#pragma once
// The player module's time values: the nominal gravity, the time step and its
// inverse, which the vehicle code reads every step. Once a frame, through the
// player hooks' frame callback, the module takes the engine's last frame
// length as its step and hands it to the parts of the game that scale by it.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace korv3::ai {
class AivRecord;
}

namespace korv3 {

// What the player module asks of the engine and the game, by 32-bit object
// handles and old addresses: the mission's set-up, the games' units, the
// vehicle records, mechs, vehicles and field bases it makes, reads and writes
// of old memory, and its per-frame action. Each default body reports its old
// routine through slot 1 and answers 0 (the rows without a label report
// nothing); the operations and their labels are listed once, in
// player_hooks.def.
class PlayerHooks : public qgame::Unported {
public:
    constexpr PlayerHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/mission/player_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Makes `hooks` current; null puts back the module's default object, which
// keeps every default body and whose reports go nowhere.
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

// Once a frame: the frame counter, the step and its rate, then the hooks of
// the per-frame action in their order.
void player_frame_time();

// The values as they are before the first frame (for the program's restart and tests).
void player_time_reset();

}  // namespace korv3
