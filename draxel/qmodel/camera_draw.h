#pragma once
// The camera draw passes. The tiled pass makes a camera current, settles its
// zone, collects and places its world's lights, tiles the visible area cells
// into rings and walks the node trees ring by ring from the camera outward;
// the single-subtree pass draws one node's tree through a camera (the lab, a
// cockpit). The walk culls every node by zone and by its bounding sphere
// against the camera's frustum, keeps the matrix stack in step with the tree,
// applies the alpha, fog, level-of-detail and morph settings the node classes
// carry, and hands every visible node that has a model to the node draw hook.
// The game hears of each stage through the camera callbacks.
//
// Every pass leaves the matrix, level-of-detail, alpha and fog stacks as it
// found them.
//
// Main thread only.

#include <cstdint>

namespace qcls {
struct Node;
struct CameraData;
}  // namespace qcls

namespace qmod {

struct LightData;
struct Model;

// The frame's lights (frame_lights.h) taken from the given light nodes: the
// active ones whose class data is the record beside them, at most 128 (the
// rest refused with an error); from a world's list, or none for an unlit
// camera.
void lights_begin(qcls::Node** nodes, LightData** data, std::int32_t count);
int world_lights_begin(qcls::Node* world, std::int32_t unlit);
// Places every light of the world's list (the scene's light placing).
int world_lights_place(qcls::Node* world);

inline constexpr std::int32_t kClipMaskSlots = 64;

// The node draw hook: the clip mask stack and the draw routine that every
// visible node with a model is handed to (none draws nothing).
struct NodeDrawHook {
    std::int32_t masks[kClipMaskSlots] = {63};
    std::int32_t top = 0;
    int (*draw)(qcls::Node* node, std::int32_t clip_mask) = nullptr;
};
NodeDrawHook& node_draw_hook();
std::int32_t* clip_mask_top();

// 1 when either node is null, else 0.
int draw_camera(qcls::Node* camera, qcls::Node* node, std::int32_t draw_switch);
// Always 0.
int draw_camera_tiled(qcls::Node* camera, std::int32_t frame_step_switch);
// The flare pass of a camera over the frame's flare points from `first` on:
// each visible along a segment query from the camera flares. 0.
int draw_flares(qcls::CameraData* camera, std::int32_t first);
void draw_world_rings(qcls::Node* world, qcls::Node* camera, qcls::CameraData* data);
void visit_node(qcls::Node* node, std::int32_t siblings);
void visit_transform_node(qcls::Node* node, std::int32_t siblings, float* rotation, float* translation);
void node_refresh_bounds(qcls::Node* node);
// The shadow renderer's visits: neither culls nor touches the clip masks or
// the recompute flag.
void shadow_visit_object3d(qcls::Node* node);
void shadow_visit_lod(qcls::Node* node);
bool node_casts_shadow(const qcls::Node* node);
// Moves the current camera's follow nodes with it, then brings the scene up
// to date through the scene callbacks.
void camera_place_followers();
int current_zone(std::uint8_t* out);
void set_node_alpha(float alpha);
void set_node_fog(const float* colour, float amount);
// The graphics flags: a named setting's value ("GfxFlags_HW" with the
// hardware switch, else "GfxFlags_SW") or the value itself.
void gfx_flags_select(std::int32_t hardware);
std::int32_t gfx_flags_set(const char* name, std::int32_t value);
// Where the graphics flags find the game's named settings: the address of a
// setting's value, or none when no such setting exists.
using SettingLookup = const std::int32_t* (*)(const char* name);
void set_setting_lookup(SettingLookup lookup);
int model_set_texture_scroll(Model* model, std::int32_t on, float u_speed, float v_speed);

// The world loader's and the mission start's reset of the drawing: the view
// record, zone tests and camera draw callbacks (view_reset), the draw walk's
// stacks, and the node draw routine (draw_node).
void drawing_reset();

}  // namespace qmod
