#pragma once
// The model shadows that the game code keeps through the facade: records of
// the model renderer's blob shadows, named by their 1-based place in one
// process-wide table that outlives any facade. A freed shadow's place stays
// empty: numbers are never given twice, and 0 or a number past the end names
// nothing, so every operation on them does nothing.

#include <cstdint>
#include <memory>
#include <vector>

namespace korv3 {

struct ModelShadow {
    // The size of the shadow's image, and whether the image exists.
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool has_image = false;
    // The scene node the shadow follows (the handle that the node lookup gave).
    std::uint32_t node = 0;
    std::int32_t enabled = 0;
    std::int32_t value = 0;
    // The direction of the light that casts it.
    float light[3] = {0.0f, 0.0f, 0.0f};
};

// The model renderer's side of a shadow: its image, projecting a point
// through it and drawing it. Until the renderer installs one, shadows keep
// their settings, make and free no pictures, and every point counts as lying
// in front of its shadow.
class ShadowRenderer {
public:
    virtual ~ShadowRenderer() = default;
    // A fresh image of the shadow's size, named "gModShadow".
    virtual void make_image(ModelShadow& shadow) = 0;
    virtual void release_image(ModelShadow& shadow) = 0;
    // 1 when the point lies in front of the shadow, else what the projection answers.
    virtual std::int32_t project(ModelShadow& shadow, const float point[3], std::int32_t value) = 0;
    virtual void draw(ModelShadow& shadow) = 0;
};
// Null takes the renderer away.
void set_shadow_renderer(ShadowRenderer* renderer);

// The shadow of a number; null for 0, a number past the end or a freed one.
ModelShadow* model_shadow(std::int32_t number);
// A new shadow at the end of the table; its number (the first is 1).
std::int32_t model_shadow_new();
// The image of the size, unless the shadow already has one of that size.
void model_shadow_set_size(std::int32_t number, std::int32_t width, std::int32_t height);
// 1 when the shadow is missing or switched off, or the point lies in front.
std::int32_t model_shadow_project(std::int32_t number, const float point[3], std::int32_t value);
// Draws the image, making it on first use.
void model_shadow_draw(std::int32_t number);
void model_shadow_release_image(std::int32_t number);
// Frees the record; its number names nothing from now on.
void model_shadow_free(std::int32_t number);
// How many numbers were given.
std::size_t model_shadow_count();

}  // namespace korv3
