#include "korv3/mission/player_time.h"

namespace korv3 {
namespace {

PlayerHooks g_default_hooks;
PlayerHooks* g_hooks = &g_default_hooks;

float g_gravity = 20.0f;
float g_step = 0.1f;
float g_rate = 0.0f;
std::int32_t g_frames = 0;
// Handed to the hooks in instant action and multiplayer games.
constexpr std::int32_t kNetworkConstant = 10;

}  // namespace

void set_player_hooks(PlayerHooks* hooks) {
    g_hooks = hooks != nullptr ? hooks : &g_default_hooks;
}
PlayerHooks* player_hooks() {
    return g_hooks;
}

float player_gravity() {
    return g_gravity;
}
void set_player_gravity(float gravity) {
    g_gravity = gravity;
}
float player_time_step() {
    return g_step;
}
float player_step_rate() {
    return g_rate;
}
std::int32_t player_frames() {
    return g_frames;
}

void player_time_reset() {
    g_gravity = 20.0f;
    g_step = 0.1f;
    g_rate = 0.0f;
    g_frames = 0;
}

std::int64_t player_frame_time() {
    PlayerHooks& h = *g_hooks;
    ++g_frames;
    g_step = h.frame_length();
    g_rate = g_step == 0.0f ? 10000.0f : 1.0f / g_step;

    const std::uint32_t first = h.player_vehicle();
    h.handle_time_step(first, g_step);
    const std::uint32_t second = h.second_handle();
    const std::uint32_t third = h.third_handle();
    if (third == h.derived_handle(second)) h.handle_time_step(third, g_step);

    h.frame_bookkeeping();
    h.global_time_step_a(g_step);
    h.global_time_step_b(g_step);

    const std::int32_t kind = h.game_kind();
    if (kind == 2 || kind == 3) h.network_constant(kNetworkConstant);

    h.first_time_step(first, g_step);
    return h.second_time_step(second, g_step);
}

}  // namespace korv3
