// The facade's options slots: each reads or sets one of the options module's
// settings; the setters that reach the player's mech or the modules do so
// through the options module, which passes them to the options hooks.

#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

// Slot 14: null while no pilot is chosen.
const char* GameEngine::current_pilot_name() {
    // The korv3:: prefix is needed here and in the slots below that share a name with a function
    // of the namespace: inside the member, the bare name finds the member itself, and the call
    // would recurse without end.
    return korv3::current_pilot_name();
}
namespace {

// One null answer covers three cases: no pilot, a pilot with no current game, and a current game
// of another kind, since dynamic_cast gives null both for a null pointer and for an object that is
// not a MultiplayerGame.
MultiplayerGame* pilot_multiplayer_game(const PilotFile* pilot) {
    return pilot != nullptr ? dynamic_cast<MultiplayerGame*>(pilot->current) : nullptr;
}

}  // namespace

bool GameEngine::has_hud_score_board() const {
    return pilot_multiplayer_game(current_pilot()) != nullptr;
}

// The same test as has_hud_score_board, so the lines are empty whenever that slot answers false.
std::vector<std::string> GameEngine::hud_score_lines() const {
    // The pilot's game is the lookups' current multiplayer game.
    if (!has_hud_score_board()) return {};
    return net_game_names();
}

// The step the clock holds now; message_blink passes this same value on to the HUD's entry.
float GameEngine::frame_step() {
    return game_clock.step;
}
// Slot 168: the clock starts afresh; the count it starts from, cut to 32 bits.
std::int32_t GameEngine::reset_game_clock(std::int32_t, std::int32_t, std::int32_t) {
    return static_cast<std::int32_t>(game_clock_reset());
}
std::int32_t GameEngine::ingame_vmode() {
    return options_block().in_game_video_mode;
}
// Stored as given, with no range check and no call into the options module; the mouse acceleration
// setters below work the same way.
void GameEngine::set_ingame_vmode(std::int32_t mode) {
    options_block().in_game_video_mode = mode;
}
float GameEngine::mouse_accel_x() {
    return options_block().mouse_accel_x;
}
float GameEngine::mouse_accel_y() {
    return options_block().mouse_accel_y;
}
void GameEngine::set_mouse_accel_x(float f) {
    options_block().mouse_accel_x = f;
}
void GameEngine::set_mouse_accel_y(float f) {
    options_block().mouse_accel_y = f;
}
// The whole word of option bits, not one setting; with the top bit set it comes out negative, so
// test it by masks and not by sign.
std::int32_t GameEngine::options_word() {
    return static_cast<std::int32_t>(options_block().game_options);
}
std::int32_t GameEngine::display_depth() {
    return korv3::display_depth();
}
std::int32_t GameEngine::vstride() {
    return korv3::vstride();
}
std::int32_t GameEngine::fast_menu() {
    return korv3::fast_menu();
}
std::int32_t GameEngine::display_width() {
    return korv3::display_width();
}
std::int32_t GameEngine::display_height() {
    return korv3::display_height();
}
std::int32_t GameEngine::game_intensity() {
    return korv3::intensity();
}
void GameEngine::set_game_intensity(std::int32_t level) {
    korv3::set_intensity(level);
}

// Slot 42: bit 0 wins over bit 8.
std::int32_t GameEngine::camera_mode() {
    // One copy of the word serves both tests. With both bits set (0x101) the first test answers 1;
    // with bit 8 alone (0x100) the answer is 2, and with neither it is 0.
    const std::uint32_t word = options_block().game_options;
    if ((word & kOptCameraAttach) != 0) return 1;
    if ((word & kOptCameraTetherZ) != 0) return 2;
    return 0;
}
void GameEngine::set_camera_mode(std::int32_t mode) {
    korv3::set_camera_mode(mode);
}

namespace {

// Brings a masked bit down to 0 or 1, so that callers never see the mask's own value, such as
// 0x100 for bit 8.
std::int32_t option_bit(std::uint32_t bit) {
    return (options_block().game_options & bit) != 0 ? 1 : 0;
}

}  // namespace

std::int32_t GameEngine::invincible() {
    return option_bit(kOptInvincible);
}
void GameEngine::set_invincible(bool on) {
    korv3::set_invincible(on ? 1 : 0);
}
std::int32_t GameEngine::infinite_ammo() {
    return option_bit(kOptInfiniteAmmo);
}
void GameEngine::set_infinite_ammo(bool on) {
    korv3::set_infinite_ammo(on ? 1 : 0);
}
std::int32_t GameEngine::heat_mgmt() {
    return korv3::heat_management();
}
std::int32_t GameEngine::set_heat_mgmt(bool on) {
    korv3::set_heat_management(on ? 1 : 0);
    // Answers the full options word, not the switch just set, and reads it after the setter has
    // run. set_jump_jets_mode answers the same way.
    return static_cast<std::int32_t>(options_block().game_options);
}
std::int32_t GameEngine::torso_return() {
    return korv3::torso_auto_return();
}
void GameEngine::set_torso_return(bool on) {
    korv3::set_torso_auto_return(on ? 1 : 0);
}
std::int32_t GameEngine::throttle_hold() {
    return korv3::throttle_constant();
}
void GameEngine::set_throttle_hold(bool on) {
    korv3::set_throttle_constant(on ? 1 : 0);
}
std::int32_t GameEngine::jump_jets_mode() {
    return korv3::kv2_jump_jets();
}
std::int32_t GameEngine::set_jump_jets_mode(bool on) {
    korv3::set_kv2_jump_jets(on ? 1 : 0);
    return static_cast<std::int32_t>(options_block().game_options);
}
float GameEngine::cd_volume() {
    return korv3::cd_volume();
}
void GameEngine::set_cd_volume(float f) {
    korv3::set_cd_volume(f);
}
float GameEngine::sound_volume() {
    return korv3::sound_volume();
}
void GameEngine::set_sound_volume(float f) {
    korv3::set_sound_volume(f);
}
std::int32_t GameEngine::texture_memory() {
    const Options& o = options_block();
    // There are separate values for hw zero and non-zero. The test folds any non-zero hw to index
    // 1, which keeps the index within the pair.
    return o.texture_memory[o.hw != 0 ? 1 : 0];
}
void GameEngine::set_texture_memory(std::int32_t v) {
    korv3::set_texture_memory(v);
}
std::int32_t GameEngine::sound_lod() {
    return korv3::sound_lod();
}
void GameEngine::set_sound_lod(std::int32_t v) {
    korv3::set_sound_lod(v);
}
std::int32_t GameEngine::object_lod() {
    return korv3::object_lod();
}
void GameEngine::set_object_lod(std::int32_t v) {
    korv3::set_object_lod(v);
}
std::int32_t GameEngine::effects_level() {
    return korv3::effects_level();
}
void GameEngine::set_effects_level(std::int32_t v) {
    korv3::set_effects_level(v);
}
std::int32_t GameEngine::shadow_parts() {
    return korv3::shadow_parts();
}
void GameEngine::set_shadow_parts(std::int32_t v) {
    korv3::set_shadow_parts(v);
}
std::int32_t GameEngine::shadow() {
    return korv3::shadow();
}
void GameEngine::set_shadow(std::int32_t v) {
    korv3::set_shadow(v);
}
void GameEngine::set_gfx_flags(std::int32_t v) {
    korv3::set_gfx_flags(static_cast<std::uint32_t>(v));
}

// Slot 77: the display modes a device may use.
std::int32_t GameEngine::vmode_range(std::int32_t device, std::int32_t* lowest, std::int32_t* highest) {
    std::int32_t low = 3;
    // This 7 stands for a device of 0 or more when memory is above 0x47FFFF, or when no positive
    // amount is known; the other cases below replace it.
    std::int32_t high = 7;
    if (device < 0) {
        low = 3;
        high = 5;
    } else {
        const std::int32_t whole = video_memory();
        const std::int32_t free = whole - slot_79();
        // When the subtraction leaves nothing positive, the whole amount decides instead. For
        // example, 0x400000 less 0x100000 leaves 0x300000, which gives a highest mode of 6.
        const std::int32_t memory = free > 0 ? free : whole;
        if (memory > 0) {
            low = 5;
            // The steps are: below 0x2BF200 gives 5, from there up to and including 0x47FFFF gives
            // 6, and anything larger keeps 7.
            if (memory <= 0x47FFFF) high = memory < 0x2BF200 ? 5 : 6;
        } else {
            low = 5;
        }
    }
    // Applied after the memory steps, so it overrides them, and for a negative device too; the
    // lowest mode stays as chosen.
    if (wide_modes) high = 20;
    // Depends only on the sign of device, not on the range found: a device of 0 with a highest
    // mode of 6 still answers 20.
    const std::int32_t answer = device < 0 ? 5 : 20;
    // Differs from the old game: null outputs are not written through.
    if (lowest != nullptr) *lowest = low;
    // Each output is tested by itself, so a caller may ask for just one end of the range.
    if (highest != nullptr) *highest = high;
    return answer;
}

bool GameEngine::cheats_used() {
    return options_block().cheat_mark != 0;
}

// Slot 601: "FastMenu" as it was, then set to `on`.
std::int32_t GameEngine::swap_fast_menu(bool on) {
    // Must be read before the setter runs, or the caller would get the new value back and could
    // not restore the old one.
    const std::int32_t old = korv3::fast_menu();
    korv3::set_fast_menu(on ? 1 : 0);
    return old;
}

}  // namespace korv3
