/*
 * Hands out numbered shadow records from one process-wide vector and passes their picture work to
 * the installed renderer, if there is one. The operations on a number go through model_shadow, so
 * a bad or freed number reaches them as null. has_image decides whether a picture is made or
 * released, and it is set even with no renderer present.
 */
#include "korv3/engine/model_shadows.h"

namespace korv3 {

namespace {

std::vector<std::unique_ptr<ModelShadow>>& table() {
    static std::vector<std::unique_ptr<ModelShadow>> shadows;
    return shadows;
}

ShadowRenderer* g_renderer = nullptr;

void make_image(ModelShadow& s) {
    s.has_image = true;
    if (g_renderer != nullptr) g_renderer->make_image(s);
}

void drop_image(ModelShadow& s) {
    if (!s.has_image) return;
    if (g_renderer != nullptr) g_renderer->release_image(s);
    s.has_image = false;
}

}  // namespace

void set_shadow_renderer(ShadowRenderer* renderer) {
    g_renderer = renderer;
}

ModelShadow* model_shadow(std::int32_t number) {
    auto& shadows = table();
    if (number < 1 || static_cast<std::size_t>(number) > shadows.size()) return nullptr;
    return shadows[static_cast<std::size_t>(number) - 1].get();
}

std::int32_t model_shadow_new() {
    auto& shadows = table();
    // Each record has its own allocation, so pointers from model_shadow survive the vector's
    // growth.
    shadows.push_back(std::make_unique<ModelShadow>());
    return static_cast<std::int32_t>(shadows.size());
}

void model_shadow_set_size(std::int32_t number, std::int32_t width, std::int32_t height) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr) return;
    if (s->has_image && s->width == width && s->height == height) return;
    // The old picture goes while the record still holds its old size; the new one is made after
    // the new size is stored.
    drop_image(*s);
    s->width = width;
    s->height = height;
    make_image(*s);
}

std::int32_t model_shadow_project(std::int32_t number, const float point[3], std::int32_t value) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr || s->enabled == 0 || g_renderer == nullptr) return 1;
    return g_renderer->project(*s, point, value);
}

void model_shadow_draw(std::int32_t number) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr) return;
    if (!s->has_image) make_image(*s);
    if (g_renderer != nullptr) g_renderer->draw(*s);
}

void model_shadow_release_image(std::int32_t number) {
    if (ModelShadow* s = model_shadow(number)) drop_image(*s);
}

void model_shadow_free(std::int32_t number) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr) return;
    drop_image(*s);
    // The slot stays as null, so the vector never shrinks: after freeing 2 of 3, the next number
    // is 4.
    table()[static_cast<std::size_t>(number) - 1].reset();
}

std::size_t model_shadow_count() {
    return table().size();
}

}  // namespace korv3
