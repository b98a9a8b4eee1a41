#pragma once
// The model shadows that the game code keeps through the facade: the model
// module's projected shadows (qmod::Shadow, the "gModShadow" images), named
// by their 1-based place in one process-wide table that outlives any facade.
// A freed shadow's place stays empty: numbers are never given twice, and 0 or
// a number past the end names nothing, so every operation on them does
// nothing.
//
// The shadow record itself is the model module's: the table keeps only what
// the facade's calls hand over between them (the light the shadow is cast
// along).
//
// Main thread only.

#include <cstddef>
#include <cstdint>

namespace qcls {
struct Node;
}

namespace qmod {
struct Shadow;
}

namespace korv3 {

struct ModelShadow {
    // The model module's record, linked in its shadow list; freed with the entry.
    qmod::Shadow* shadow = nullptr;
    // The direction of the light that casts it.
    float light[3] = {0.0f, 0.0f, 0.0f};
};

// The entry of a number; null for 0, a number past the end or a freed one.
ModelShadow* model_shadow(std::int32_t number);
// A new shadow of the model module, at the end of the table; its number (the
// first is 1).
std::int32_t model_shadow_new();
// A new image of the size, unless the shadow already has one of that size.
void model_shadow_set_size(std::int32_t number, std::int32_t width, std::int32_t height);
// The node whose subtree casts the shadow (none: the shadow casts nothing).
void model_shadow_set_caster(std::int32_t number, qcls::Node* node);
void model_shadow_set_active(std::int32_t number, std::int32_t value);
// The colour word: its low five bits give the shadow's lightness.
void model_shadow_set_colour(std::int32_t number, std::int32_t value);
void model_shadow_set_light(std::int32_t number, const float light[3]);
// Hangs the shadow from the point and renders its caster along its light
// onto the ground height: 1 when the shadow is missing or switched off, or
// nothing was rendered (no image, no caster, a light that does not point
// down); 0 after rendering.
std::int32_t model_shadow_project(std::int32_t number, const float point[3], float ground);
// Hands the image to the output: its texture is made on first use (named
// "gModShadow") and refreshed after.
void model_shadow_draw(std::int32_t number);
// Lets the output's texture go; the next draw makes it again.
void model_shadow_release_image(std::int32_t number);
// Frees the record; its number names nothing from now on.
void model_shadow_free(std::int32_t number);
// How many numbers were given.
std::size_t model_shadow_count();

}  // namespace korv3
