// The engine's scene/ folder: the facade's slots for the 3D frame, its shadows and
// effects and the aim preview. It includes the folders up to mission/.
//
// The facade's scene, effects and HUD services: the model shadows of the
// process-wide table, the HUD's message panel, and the player's HUD found
// through the old records that the byte store keeps.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/update.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qeffect/effects.h"
#include "draxel/qmodel/camera_draw.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/shadow.h"
#include "draxel/qmodel/view.h"
#include "draxel/qvideo/fog.h"
#include "draxel/qvideo/output.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/media/model_shadows.h"
#include "korv3/engine/media/scene_calls.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"

namespace korv3 {

namespace {

// The last of the action lists 0 to 5.
constexpr int kLastActionList = qcls::kActionLists - 1;

// The old record whose word at +100 is the player's vehicle handle.
constexpr std::uint32_t kOldPlayerRecord = 0x005F4C8C;
constexpr std::uint32_t kPlayerVehicleOffset = 100;
// Where a vehicle's old record kept its HUD's vehicle word, and where the HUD
// kept its three-word point.
constexpr std::uint32_t kVehicleHudOffset = 1668;
constexpr std::uint32_t kHudPointOffset = 7496;

}  // namespace

void GameEngine::draw_entity_shadows() {
    if (view_draw_switch() == 0) return;
    const ShadowSun* sun = shadow_sun ? shadow_sun() : mission_sun();
    if (sun == nullptr) {
        static bool told = false;
        if (!told) {
            std::fprintf(stderr,
                         "kv3: entity shadows: the mission's world has no sun record; no entity casts one\n");
            told = true;
        }
        return;
    }
    update_entity_shadows(sun, shadow_ground);
}

// ---- The model shadows (slots 412 to 421): the model module's projected
// shadows, numbered by the facade's table (model_shadows.h).

std::int32_t GameEngine::new_model_shadow() {
    return model_shadow_new();
}

void GameEngine::set_shadow_size(std::int32_t number, std::int32_t width, std::int32_t height) {
    model_shadow_set_size(number, width, height);
}

// The caster is the scene node that slot 424's handle names (none when it names no node).
void GameEngine::set_shadow_node(std::int32_t number, std::int32_t value) {
    if (model_shadow(number) == nullptr) return;
    model_shadow_set_caster(number, object_for_handle<qcls::Node>(slot_424(value)));
}

void GameEngine::set_shadow_enabled(std::int32_t number, std::int32_t value) {
    model_shadow_set_active(number, value);
}

void GameEngine::set_shadow_value(std::int32_t number, std::int32_t value) {
    model_shadow_set_colour(number, value);
}

void GameEngine::set_shadow_light(std::int32_t number, std::uint32_t address) {
    if (model_shadow(number) == nullptr) return;
    float light[3];
    for (std::uint32_t i = 0; i < 3; ++i) light[i] = std::bit_cast<float>(old_read32(address + 4 * i));
    model_shadow_set_light(number, light);
}

// The value is the ground height the shadow falls on: a float handed over in a
// 32-bit word, as the old records pass their floats.
std::int32_t GameEngine::shadow_project(std::int32_t number, std::uint32_t address, std::int32_t value) {
    if (model_shadow(number) == nullptr) return 1;
    float point[3];
    for (std::uint32_t i = 0; i < 3; ++i) point[i] = std::bit_cast<float>(old_read32(address + 4 * i));
    return model_shadow_project(number, point, std::bit_cast<float>(value));
}

void GameEngine::draw_shadow(std::int32_t number) {
    model_shadow_draw(number);
}

void GameEngine::release_shadow_image(std::int32_t number) {
    model_shadow_release_image(number);
}

void GameEngine::free_model_shadow(std::int32_t number) {
    model_shadow_free(number);
}

// ---- The frame's 3D scene (slot 157). Shadows are cast only while a scene
// of the 3D output is open; the video module draws in 3D in hardware mode.
// Answers the draw switch.

std::int32_t GameEngine::begin_3d_frame() {
    qmod::view_set_shadow_switch(0);
    if (old_read32(kOldHardware3dSwitch) == 0) return 0;
    qvid::scene_begin();
    qmod::view_set_shadow_switch(1);
    qmod::shadow_list_reset();
    qmod::shadow_pack_colours();
    return 1;
}

// ---- The scene's list passes (slot 580).

void GameEngine::scene_begin() {
    camera_scene_begin();
}

void GameEngine::flush_polygons() {
    camera_flush_polygons();
}

void GameEngine::scene_end() {
    camera_scene_end();
}

void GameEngine::run_scene_lists() {
    scene_lists_pass(nullptr);
}

// Slot 386: the action lists' per-frame pass. Lists 0 to 4 go as the action
// pass takes them; the last list is walked (its walk flushes the lists) and
// followed by the scene's update slot even when it is empty, so the frame always ends with
// the scene brought up to date.
void GameEngine::update_node_lists() {
    qcls::actions_run(kLastActionList);
    qcls::actions_walk(kLastActionList);
    const qcls::SceneCallbacks& calls = qcls::scene_callbacks();
    if (calls.scene_update != nullptr) calls.scene_update(calls.user);
}

// Slot 186.
void GameEngine::free_node_pool() {
    qcls::node_pool_free();
}

// Slot 182.
void GameEngine::release_decals() {
    qdec::reset();
}

// Slot 396.
void GameEngine::set_camera_value(std::int32_t value) {
    if (qcls::CameraData* camera = qcls::current_camera()->current) camera->game_value = value;
}

// Slot 422: the fog amount of the distance fog and the height layer, as the
// model vertices are fogged, turned into how much of the point shows.
float GameEngine::fog_factor(float distance, float height) {
    const qvid::FogParams& fog = qvid::fog_colour_switch();
    if (fog.fog_switch == 0) return 1.0f;
    float amount = 0.0f;
    if (distance <= fog.near_distance || height >= fog.layer_top) {
        amount = 0.0f;
    } else if (distance >= fog.far_distance) {
        amount = height <= fog.layer_bottom ? 1.0f : (fog.layer_top - height) * fog.inverse_layer;
    } else {
        amount = (distance - fog.near_distance) * fog.inverse_range;
        if (height > fog.layer_bottom) amount *= (fog.layer_top - height) * fog.inverse_layer;
    }
    return 1.0f - std::clamp(amount, 0.0f, 1.0f);
}

// Slot 581.
void GameEngine::restart_texture_cycles(bool rewind, bool restamp) {
    qmod::cycles_restart(rewind, restamp);
}

// ---- The HUD's message panel (slots 166 and 179).

std::int32_t GameEngine::make_message_panel(std::int32_t, std::int32_t) {
    if (message_panel_ == nullptr && make_panel) message_panel_ = make_panel();
    return 1;
}

void GameEngine::free_message_panel(std::int32_t, std::int32_t value_a, std::int32_t value_b) {
    if (message_panel_ == nullptr) return;
    message_panel_->finish(value_a, value_b);
    message_panel_.reset();
}

// ---- The vehicle's controller (slot 371).

// The controls of the vehicle that the handle names are asked their first
// operation, the one without arguments (where the reticle lies); its answer is
// not used. Nothing for a handle that names no vehicle or a vehicle without
// controls.
void GameEngine::vehicle_controller_call(std::uint32_t vehicle, std::int32_t, std::int32_t) {
    VehicleRecord* record = object_for_handle<VehicleRecord>(vehicle);
    if (record != nullptr && record->controls != nullptr) (void)record->controls->reticle();
}

// ---- The player's HUD (slots 277 and 278).

std::uint32_t GameEngine::read_player_hud_layout(std::uint32_t vehicle, std::int32_t) {
    const std::uint32_t player = old_read32(old_read32(kOldPlayerRecord) + kPlayerVehicleOffset);
    if (vehicle != player) return player;
    const std::uint32_t hud = hud_of(old_read32(vehicle + kVehicleHudOffset));
    if (hud != 0) read_hud_layout(hud, vehicle);
    return player;
}

std::uint32_t GameEngine::player_hud_point(std::uint32_t vehicle, std::uint32_t address) {
    const std::uint32_t player = old_read32(old_read32(kOldPlayerRecord) + kPlayerVehicleOffset);
    if (vehicle != player) return 0;
    const std::uint32_t hud = hud_of(old_read32(vehicle + kVehicleHudOffset));
    if (hud == 0) return 0;
    // Without a place to copy to, the caller gets the HUD's own point.
    if (address == 0) return hud + kHudPointOffset;
    for (std::uint32_t i = 0; i < 3; ++i)
        old_write32(address + 4 * i, old_read32(hud + kHudPointOffset + 4 * i));
    return address;
}

// ---- The HUD slots.

void GameEngine::read_all_hud_layouts() {
    const std::vector<std::uint32_t>* sensors = command_target_env().sensor_entities;
    if (sensors == nullptr) return;
    // A copy: reading a layout may reach code that changes the list.
    const std::vector<std::uint32_t> handles = *sensors;
    for (const std::uint32_t handle : handles) {
        if (is_mech(object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(handle))))
            (void)read_player_hud_layout(handle, 0);
    }
}

void GameEngine::read_hud_layout(std::uint32_t hud, std::uint32_t vehicle) {
    if (!hud_entries.read_layout) {
        Engine::read_hud_layout(hud, vehicle);
        return;
    }
    // A vehicle handle of nothing reads the layout with no vehicle.
    Hud* object = object_for_handle<Hud>(static_cast<ObjectHandle>(hud));
    if (object != nullptr)
        hud_entries.read_layout(object, object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(vehicle)));
}

std::uint32_t GameEngine::hud_of(std::uint32_t vehicle) {
    if (!hud_entries.hud_of) return Engine::hud_of(vehicle);
    Hud* hud = hud_entries.hud_of(object_for_handle<VehicleRecord>(static_cast<ObjectHandle>(vehicle)));
    return hud != nullptr ? static_cast<std::uint32_t>(handle_for(hud)) : 0u;
}

void GameEngine::hud_frame(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (!hud_entries.frame) {
        Engine::hud_frame(a, b, c);
        return;
    }
    hud_entries.frame(frame_step());
}

void GameEngine::hud_damage_flash(std::uint32_t hud, float step) {
    if (!hud_entries.effects) {
        Engine::hud_damage_flash(hud, step);
        return;
    }
    if (Hud* object = object_for_handle<Hud>(static_cast<ObjectHandle>(hud)); object != nullptr)
        hud_entries.effects(object, step);
}

std::int32_t GameEngine::hud_zoom(std::uint32_t hud, std::int32_t value_a, std::int32_t value_b) {
    if (!hud_entries.zoom_draw) return Engine::hud_zoom(hud, value_a, value_b);
    if (Hud* object = object_for_handle<Hud>(static_cast<ObjectHandle>(hud)); object != nullptr)
        hud_entries.zoom_draw(object, frame_step());
    return 0;
}

void GameEngine::hud_vehicle_step(std::int32_t value) {
    if (!hud_entries.vehicle_step) {
        Engine::hud_vehicle_step(value);
        return;
    }
    hud_entries.vehicle_step(value);
}

void GameEngine::hud_camera_frame() {
    if (!hud_entries.camera_frame) {
        Engine::hud_camera_frame();
        return;
    }
    hud_entries.camera_frame();
}

// ---- The effects and their animations (slots 140, 141, 146, 185, 437, 622).

void GameEngine::set_anim_save_mode(std::int32_t value) {
    qeff::anim_save_state().save_default = value;
}

void GameEngine::set_anim_save_value(std::int32_t value) {
    qeff::anim_save_state().network_default = value;
}

std::int32_t GameEngine::reset_effect_lists() {
    qeff::effect_lists_reset();
    return 0;
}

void GameEngine::unload_effects() {
    qeff::effects_unload_all();
}

std::int32_t GameEngine::stop_anims(std::int32_t mode) {
    return qeff::anim_stop_all(mode);
}

std::int32_t GameEngine::finish_anims() {
    qeff::anim_finish_all();
    return 0;
}

// ---- The mission state's frame.

void GameEngine::mission_step(std::uint32_t address, float step) {
    if (address != 0 && address == old_mission_address_) {
        mission_update(step);
        return;
    }
    const qgame::UnportedArg parts[] = {qgame::arg(address), qgame::arg(step)};
    unported("0x0048f470", qgame::UnportedArgs{parts, parts + 2});
}

bool GameEngine::draw_camera_view() {
    qcls::Node* camera = active_camera_node();
    if (camera == nullptr) return false;
    qmod::draw_camera_tiled(camera, 1);
    mark_drawn_3d();
    return true;
}

}  // namespace korv3
