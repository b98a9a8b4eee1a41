#pragma once
// Projected shadows: the module's list of shadow records and its two
// selections, which the camera draw pass fills through the camera draw
// callbacks (the active shadows of the frame, then those that meet the area
// cell being drawn) and which the drawing of receiving polygons reads.
//
// Each shadow keeps a small 16-bit image: the caster's polygons rasterised
// along the light, softened into ten grey levels of the shadow's darkness,
// and uploaded as the texture "gModShadow"; every receiving polygon under a
// shadow's footprint gets a layer of texture coordinates into it.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "draxel/qimage/texture_archive.h"

namespace qcls {
struct Node;
}

namespace qvid {
struct TextureRecord;
}

namespace qmod {

inline constexpr std::int32_t kMaxSelectedShadows = 200;

struct ShadowFootprint {
    float min_x = 0.0f;
    float min_z = 0.0f;
    float max_x = 0.0f;
    float top = 0.0f;  // the highest caster corner + 2
    float max_z = 0.0f;
};

struct Shadow {
    qcls::Node* caster = nullptr;  // the node whose subtree casts it
    // The point it hangs from, and a further float copied with it.
    float anchor[4] = {};
    float ground_anchor[2] = {};  // x, z where the anchor meets the ground
    float ground_height = 0.0f;
    // The light's x and z per unit of fall, and the length of that pair.
    float slope[3] = {};
    ShadowFootprint footprint;
    float texture_scale[2] = {};
    // (slope x, 1, slope z) turned into camera space.
    float camera_slope[3] = {};
    std::int32_t active = 0;
    // Its low five bits give the darkness 31 - (word & 31).
    std::int32_t colour = 0;
    // The image (flags 1, pitch = width) and its pixels; none until sized.
    qimg::Image* image = nullptr;
    std::vector<std::uint16_t> pixels;
    qvid::TextureRecord* texture = nullptr;
    Shadow* previous = nullptr;
    Shadow* next = nullptr;
};

struct ShadowList {
    Shadow* active[kMaxSelectedShadows] = {};
    std::int32_t active_count = 0;
    Shadow* window[kMaxSelectedShadows] = {};
    std::int32_t window_count = 0;
    // One of the two arrays, and its count when it was selected.
    Shadow** selection = nullptr;
    std::int32_t selection_count = 0;
};

ShadowList& shadow_list();

// The shadow module's black and white in the current 16-bit pixel format.
struct ShadowColours {
    std::uint16_t black = 0;
    std::uint16_t white = 0;
};
ShadowColours& shadow_colours();
// Packs black (0, 0, 0) and white (255, 255, 255) with the pixel format as it
// stands.
void shadow_pack_colours();
// The first record of the module's list, or none.
Shadow* shadow_head();
// Empties both selections (the world loader and the mission start).
void shadow_list_reset();

// A zeroed, inactive record linked after the head (the head itself when the
// list is empty).
Shadow* shadow_new();
// Unlinks the record (the head moves on when it was the head) and frees it
// with its image and texture.
void shadow_free(Shadow* shadow);

// Clears the view's shadow switch; with the accelerated output and its
// answer yes to query 3, sets it, empties the list and packs the colours.
void shadow_start();
void shadow_set_size(Shadow* shadow, std::int32_t width, std::int32_t height);
void shadow_set_anchor(Shadow* shadow, const float* point);
void shadow_set_colour(Shadow* shadow, std::int32_t value);
void shadow_set_active(Shadow* shadow, std::int32_t value);
// While on, a shadow's cast still walks its caster's nodes (keeping their
// bounds and matrices, which the game reads) but makes no image: nothing is
// rasterised, softened or uploaded, for nobody will see the frame.
void set_shadow_images_unseen(bool on);
bool shadow_images_unseen();
// Replaces the texture's texels from the image, or makes the texture.
void shadow_upload(Shadow* shadow);
void shadow_release_texture(Shadow* shadow);
// The ten grey levels of darkness z (0..31), each a grey byte.
void shadow_palette_bytes(std::int32_t z, std::uint8_t* out);
// The last steps of a render over an image of coverage bits (0 or 1): soften
// the interior and map every pixel to its grey level.
void shadow_finish_image(Shadow* shadow);
// The shadow being rendered, whose image the rasteriser fills.
Shadow*& shadow_current();

// Casts the current polygon (count vertices of the draw context, its normal)
// into the selected shadows, adding a shadow layer for each that falls on it;
// at most seven.
void shadow_cast_polygon(std::int32_t count, const float* normal);

// Renders the node's model (its matrix on the stack) into the shadow being
// made.
void shadow_rasterize_model(qcls::Node* node);
// Renders the caster along the light onto the ground height: 1 when nothing
// was rendered, 0 after rendering.
int shadow_render(Shadow* shadow, const float* light, float ground);
// The shadow renderer's walk of a caster's tree: object3d and lod nodes by
// their shadow-pass visits (the camera pass's), other classes not at all.
void shadow_visit(qcls::Node* node);

void shadow_select_all();
void shadow_select_window();

// The camera draw callbacks' defaults. Gather: the active records, walked from
// the head, at most 200.
void shadow_gather(void* hook_data);
// Each gathered shadow's camera-space slope, through the camera's
// world-to-view rotation.
void shadow_transform_slopes(void* hook_data);
// The gathered shadows whose footprint meets the box (minimum corner x, y, z,
// then maximum corner), the box taken back by the draw context's eye offset;
// at most 200, in order.
void shadow_filter_window(void* hook_data, const float* box);

}  // namespace qmod
