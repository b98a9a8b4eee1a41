/*
 * Keeps the gravity, step, rate and frame count as module state and, once a frame, takes a new
 * step from the current hooks and hands it to the vehicle, entity, wreck and view updates. The
 * hooks are reached through a pointer that is never null, because setting null restores the
 * default object. The remaining functions are the hook interface's hand-written default bodies,
 * some of which work out their answer from further reads through peek32.
 */
#include "korv3/mission/player_time.h"

#include <cstring>

namespace korv3 {
namespace {

#define KV3_HOOK_TABLE "korv3/mission/player_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Stops the build when rows are added to or removed from the table without this count being
// updated; 91 operations starting at slot 2 end at slot 92.
static_assert(kOperationCount == 91, "the player hooks have 91 operations, slots 2 to 92");

// The module's own object: the interface's default bodies, reports dropped by
// the base report.
class DefaultPlayerHooks final : public PlayerHooks {};

DefaultPlayerHooks g_default_hooks;
PlayerHooks* g_hooks = &g_default_hooks;

// The source file the old player module named in its reports.
constexpr const char* kPlayerSource = "C:\\morvane\\Korv3\\player.cpp";

// player_time_reset repeats these four starting values, so a change here has to be made there too.
float g_gravity = 20.0f;
float g_step = 0.1f;
float g_rate = 0.0f;
std::int32_t g_frames = 0;
// The texture cycles' count in Instant Action and multiplayer games.
constexpr std::int32_t kTextureCycles = 10;

}  // namespace

void set_player_hooks(PlayerHooks* hooks) {
    // Only the pointer is kept, so the caller's object must stay alive until another one is set.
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

void player_frame_time() {
    // Taken once, so a hook that changes the current object during the frame takes effect from the
    // next frame.
    PlayerHooks& h = *g_hooks;
    ++g_frames;
    g_step = h.frame_step();
    // A step of 0.05 gives a rate of 20. The test for 0 avoids an infinite rate and is met with
    // the default frame_step, which answers 0.
    g_rate = g_step == 0.0f ? 10000.0f : 1.0f / g_step;

    h.update_player_vehicle(h.player_vehicle_handle(), g_step);
    const std::uint32_t stealth = h.old_global_609a2c();
    const std::uint32_t view = h.old_global_5f4c8c();
    if (stealth == h.old_word_at_64(view)) h.update_stealth(stealth, g_step);

    h.clear_old_global_6099c0();
    h.update_entities(g_step);
    h.update_wrecks(g_step);

    const std::int32_t kind = h.game_kind();
    if (kind == 2 || kind == 3) h.update_texture_cycles(kTextureCycles);

    h.player_vehicle_refresh(h.player_vehicle_handle(), g_step);
    h.update_view(h.old_global_5f4c8c(), g_step);
}

// ---- The default bodies written by hand.

#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(PlayerHooks, R, NAME, LABEL, PARAMS, ARGS)
// Expands to nothing because these rows have their bodies written out below; a new row of this
// kind needs one too, or its function stays undefined.
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mission/player_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

float PlayerHooks::reader_list_float(std::uint32_t, std::int32_t) {
    return 0.0f;
}

std::uint32_t PlayerHooks::reader_list_element(std::uint32_t, std::int32_t) {
    return 0;
}

// The vehicle records are the AI module's, which lies above this one: only
// the wired object reads them.
ai::AivRecord* PlayerHooks::aiv_find(ai::AivRecord*, const char*) {
    return nullptr;
}

ai::AivRecord* PlayerHooks::aiv_at(ai::AivRecord*, std::int32_t, const char** name) {
    // Cleared so that the caller is not left with a name from an earlier call.
    if (name != nullptr) *name = nullptr;
    return nullptr;
}

std::int32_t PlayerHooks::aiv_count() {
    return 0;
}

std::int32_t PlayerHooks::loadout_count(std::uint32_t) {
    return 0;
}

std::uint32_t PlayerHooks::loadout_at(std::uint32_t, std::int32_t) {
    return 0;
}

std::int32_t PlayerHooks::skin_count(std::uint32_t) {
    return 0;
}

std::uint32_t PlayerHooks::skin_at(std::uint32_t, std::int32_t) {
    return 0;
}

void PlayerHooks::poke32(std::uint32_t, std::uint32_t, std::uint32_t) {}

std::uint32_t PlayerHooks::peek32(std::uint32_t, std::uint32_t) {
    return 0;
}

std::uint32_t PlayerHooks::controls_handle(std::uint32_t value) {
    return value;
}

// The old code read the mech's record and its definition's index word.
std::int32_t PlayerHooks::mech_index(std::uint32_t mech) {
    constexpr std::uint32_t kDefinition = 1668;
    constexpr std::uint32_t kIndex = 12;
    // Two reads in a row: the word at 1668 gives the definition, and the index lies 12 bytes into
    // that.
    return static_cast<std::int32_t>(peek32(peek32(mech, kDefinition), kIndex));
}

// The controls' interface inside the entity's controls object.
std::uint32_t PlayerHooks::player_controls(std::uint32_t entity) {
    constexpr std::uint32_t kControls = 892;
    const std::uint32_t c = peek32(entity, kControls);
    // Without this check a missing controls object would give 4 instead of 0 when the reads answer
    // 0.
    if (c == 0) return 0;
    // The word at offset 4 leads to a table whose second word is a displacement. With the object
    // at 1000 and a displacement of 16, the result is 1000 + 16 + 4 = 1020.
    return c + peek32(peek32(c, 4), 4) + 4;
}

const char* PlayerHooks::mech_key(std::int32_t mech) {
    (void)qgame::Report<void>{this, kLabel_mech_key}(mech);
    return "notmech";
}

void PlayerHooks::entity_position(std::uint32_t entity, float* point) {
    // The report's answer is used as the address of three consecutive words. It comes before the
    // null check, so the call is reported even without a destination.
    const auto at =
        static_cast<std::uint32_t>(qgame::Report<std::uint32_t>{this, kLabel_entity_position}(entity));
    if (point == nullptr) return;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::uint32_t word = peek32(at, 4 * i);
        // Copies the bits: the word 0x3F800000 becomes 1.0, where a numeric conversion would give
        // 1065353216.
        std::memcpy(&point[i], &word, sizeof word);
    }
}

void PlayerHooks::report(std::int32_t code, std::int32_t line, const char* text) {
    (void)qgame::Report<void>{this, kLabel_report}(code, kPlayerSource, line, text);
}

float PlayerHooks::frame_step() {
    return 0.0f;
}

std::uint32_t PlayerHooks::player_vehicle_handle() {
    return 0;
}

std::uint32_t PlayerHooks::old_global_5f4c8c() {
    return 0;
}

std::uint32_t PlayerHooks::old_word_at_64(std::uint32_t) {
    return 0;
}

std::uint32_t PlayerHooks::old_global_609a2c() {
    return 0;
}

void PlayerHooks::clear_old_global_6099c0() {}

std::uint32_t PlayerHooks::old_address_of(const void*) {
    return 0;
}

}  // namespace korv3
