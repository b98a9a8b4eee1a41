// The facade's slots that start and stop engine modules, and a few that pass a
// value straight to a module: the input devices' suspension, the saved
// bindings, the effect animations' and the weapons' switches, the graphics
// flags, the mech library's state, the renderer's clear colour, the HUD's
// screen records and message blink, the control channels and the sound sets.
// Each carries out its slot over the module that owns what it changes.

#include <cstddef>
#include <cstdint>

#include "draxel/qeffect/anim.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/input_state.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qvideo/fog.h"
#include "draxel/switches/switches.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entity_entries/vehicle_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mechlib.h"
#include "korv3/mission/view_helpers.h"
#include "korv3/options/video_modes.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"
#include "platform/render3d.h"

namespace korv3 {

namespace {

// The input module's flag bit of a device that is suspended.
constexpr std::uint8_t kSuspended = 2;

// A screen record by the numbers that slots 27, 28 and 29 answer; null for another.
const ScreenRect* screen_record(std::int32_t number) {
    switch (number) {
        case 1:
            return &render_rect();
        case 2:
            return &display_rect();
        case 3:
            return &window_rect();
        default:
            return nullptr;
    }
}

}  // namespace

// Slot 5, the window going inactive: every device is marked suspended, so that
// the poll leaves them alone until slot 6 resets and takes them back.
void GameEngine::on_deactivate() {
    qin::InputState& s = qin::input_state();
    s.keyboard_flags |= kSuspended;
    s.controller_flags |= kSuspended;
    s.mouse_flags |= kSuspended;
}

// Slot 58: the settings are written with the saved copies of the bindings in place.
void GameEngine::save_bindings() {
    (void)qin::bindings_save_snapshot();
}

// Slot 139: the effect animations' switch.
void GameEngine::slot_139(std::int32_t value) {
    qeff::anim_enable(value);
}

// Slot 142: whether the weapons' reset registers their section of the saved games.
void GameEngine::slot_142(bool on) {
    weapons_save_switch() = on ? 1 : 0;
}

// Slot 148, the model module's start: the scene's graphics flags of the
// renderer the settings choose; the old start's report stays (known and quiet).
std::int32_t GameEngine::slot_148() {
    qmod::gfx_flags_select(hw_card_flag());
    qgame::Report<void>{this, "0x00526510"}();
    return 0;
}

// Slot 149, the renderer's start: its current graphics flags the same way.
std::int32_t GameEngine::slot_149() {
    select_graphics_flags(hw_card_flag() != 0);
    qgame::Report<void>{this, "0x005578f0"}();
    return 0;
}

// Slot 152, the weapons module's start: its records reset (and its saved-game
// section registered while slot 142's switch is on).
std::int32_t GameEngine::slot_152() {
    return weapons_reset();
}

// Slot 155: the scene's graphics flags from the named setting, else the value.
std::int32_t GameEngine::slot_155(const char* name, std::int32_t value) {
    return qmod::gfx_flags_set(name, value);
}

// Slot 156: the launch view's setting cell of that name, else the value.
std::int32_t GameEngine::slot_156(const char* name, std::int32_t value) {
    return *setting_cell(name, value);
}

// Slot 176.
void GameEngine::free_mech_library() {
    mechlib_free();
}

// Slot 184: the weapon definitions the weapon files gave, without a release
// of their own (the mission's tear-down has released their keys).
void GameEngine::slot_184() {
    weapon_file_unload(nullptr);
}

// Slot 197: the old engine's list of 3D sound sources. Positional sounds here
// are placed per playing instance (qsnd::update_3d) and keep no such list, so
// nothing is left to free.
void GameEngine::slot_197() {}

// The world's fog colour as the renderer's clear colour, in 0..255. Not the
// fog state's current colour: the lighting sends the lights' tints through it
// while models are drawn, so after a frame it holds the last lit model's tint.
void GameEngine::clear_to_world_fog(std::int32_t flags) {
    platform::Render3D* renderer = platform_.render3d;
    if (renderer == nullptr) return;
    const float* colour = qvid::fog_colour_switch().colour;
    std::uint32_t bytes[3] = {};
    for (int i = 0; i < 3; ++i) {
        const float c = colour[i] < 0.0f ? 0.0f : (colour[i] > 1.0f ? 1.0f : colour[i]);
        bytes[i] = static_cast<std::uint32_t>(c * 255.0f);
    }
    renderer->clear(flags, bytes[0], bytes[1], bytes[2]);
}

// Slot 214: the renderer clears to the colour of the world's fog.
void GameEngine::fog_clear_colour() {
    clear_to_world_fog(switches().fixes);
}

void GameEngine::clear_view_to_fog() {
    clear_to_world_fog(1);
}

// Slot 275: the HUD's two screen records; a number that names none keeps the
// HUD's record as it was.
void GameEngine::map_screens(std::int32_t to_record, std::int32_t from_record) {
    if (!hud_entries.map_screens) {
        Engine::map_screens(to_record, from_record);
        return;
    }
    hud_entries.map_screens(screen_record(to_record), screen_record(from_record));
}

// Slot 285: a control channel of the input module's devices, the record that
// slot 284 names: its joystick's axes calibrated by the ranges the module set
// up, its sliders, and its pointer's place and wheel. A handle that names no
// such record gives the channel no device (0).
float GameEngine::control_channel(std::int32_t channel, std::uint32_t handle) {
    const qin::InputState* state = object_for_handle<qin::InputState>(handle);
    if (state == nullptr) return control_channel_value(channel, nullptr, nullptr, nullptr);
    const platform::JoystickState& joystick = state->joy_now;
    const std::int32_t raw[6] = {joystick.x, joystick.y, joystick.z, joystick.rx, joystick.ry, joystick.rz};
    JoystickState source;
    JoystickCalibration calibration;
    for (std::size_t i = 0; i < 6; ++i) {
        source.axes[i] = static_cast<float>(raw[i]);
        calibration.offset[i] = -state->axes[i].centre;
        calibration.scale[i] = state->axes[i].scale;
    }
    source.sliders[0] = static_cast<float>(joystick.sliders[0]);
    source.sliders[1] = static_cast<float>(joystick.sliders[1]);
    MouseState pointer;
    pointer.position[0] = state->mouse.nx;
    pointer.position[1] = state->mouse.ny;
    pointer.position[2] = state->mouse.nwheel;
    return control_channel_value(channel, &source, &pointer, &calibration);
}

// Slot 337.
void GameEngine::select_sound_set(const char* name) {
    (void)qsnd::select_set(name);
}

// Slot 383: the message text box's blink and the player's HUD, by the frame step.
// The mission's drawing does not call it: its HUD frame step (slot 425) steps
// the text box and the player's HUD once a frame already, and this slot as
// well would run their timers at twice the game's pace.
void GameEngine::message_blink(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (!hud_entries.message_blink) {
        Engine::message_blink(a, b, c);
        return;
    }
    hud_entries.message_blink(frame_step());
}

// Slot 426: the frame step goes to the modules' frame records again, as each
// time step hands it on.
void GameEngine::spread_frame_step() {
    set_frame_step(game_clock.step, game_clock.game_time);
}

// Slot 434: the mechs' frame work of each drawing, the part-shadow pass.
// With the shadow switch on, every entity's shadow is cast and kept (slot
// 411's pass); with it off they are let go, to be made again once it is on.
// The three values are the old call's and change nothing.
void GameEngine::draw_part_shadows(std::int32_t, std::int32_t, std::int32_t) {
    if (view_draw_switch() == 0) {
        reset_entity_shadows();
        return;
    }
    draw_entity_shadows();
}

}  // namespace korv3
