/*
 * Turns shadow numbers into calls on the model module's records. Each operation looks its number
 * up first and does nothing when the lookup gives null. The setters prepare a shadow,
 * model_shadow_project renders its image, and model_shadow_draw then hands that image over, so a
 * projection has to come before the draw that should show it.
 */
#include "korv3/engine/media/model_shadows.h"

#include <memory>
#include <vector>

#include "draxel/qmodel/shadow.h"

namespace korv3 {

namespace {

// Built on the first call, so it does not depend on the order of static initialisation. The
// entries are held by pointer: a ModelShadow stays at its address when the vector grows.
std::vector<std::unique_ptr<ModelShadow>>& table() {
    static std::vector<std::unique_ptr<ModelShadow>> shadows;
    return shadows;
}

qmod::Shadow* record(std::int32_t number) {
    ModelShadow* s = model_shadow(number);
    return s != nullptr ? s->shadow : nullptr;
}

}  // namespace

ModelShadow* model_shadow(std::int32_t number) {
    auto& shadows = table();
    // Testing for numbers below 1 first keeps a negative one from turning into a huge unsigned
    // value. With three entries, 1 to 3 pass and 3 reads index 2; a freed place passes too, but
    // holds null.
    if (number < 1 || static_cast<std::size_t>(number) > shadows.size()) return nullptr;
    return shadows[static_cast<std::size_t>(number) - 1].get();
}

std::int32_t model_shadow_new() {
    auto& shadows = table();
    auto entry = std::make_unique<ModelShadow>();
    entry->shadow = qmod::shadow_new();
    shadows.push_back(std::move(entry));
    // The size after the push is the new entry's 1-based number.
    return static_cast<std::int32_t>(shadows.size());
}

void model_shadow_set_size(std::int32_t number, std::int32_t width, std::int32_t height) {
    if (qmod::Shadow* s = record(number)) qmod::shadow_set_size(s, width, height);
}

void model_shadow_set_caster(std::int32_t number, qcls::Node* node) {
    if (qmod::Shadow* s = record(number)) s->caster = node;
}

void model_shadow_set_active(std::int32_t number, std::int32_t value) {
    if (qmod::Shadow* s = record(number)) qmod::shadow_set_active(s, value);
}

void model_shadow_set_colour(std::int32_t number, std::int32_t value) {
    if (qmod::Shadow* s = record(number)) qmod::shadow_set_colour(s, value);
}

void model_shadow_set_light(std::int32_t number, const float light[3]) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr) return;
    // The light stays in the entry, not in the record, so a change shows only at the next
    // projection.
    for (int i = 0; i < 3; ++i) s->light[i] = light[i];
}

std::int32_t model_shadow_project(std::int32_t number, const float point[3], float ground) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr || s->shadow->active == 0) return 1;
    const float anchor[4] = {point[0], point[1], point[2], 0.0f};
    qmod::shadow_set_anchor(s->shadow, anchor);
    return qmod::shadow_render(s->shadow, s->light, ground);
}

void model_shadow_draw(std::int32_t number) {
    if (qmod::Shadow* s = record(number)) qmod::shadow_upload(s);
}

void model_shadow_release_image(std::int32_t number) {
    if (qmod::Shadow* s = record(number)) qmod::shadow_release_texture(s);
}

void model_shadow_free(std::int32_t number) {
    ModelShadow* s = model_shadow(number);
    if (s == nullptr) return;
    qmod::shadow_free(s->shadow);
    // The place is emptied, not erased: erasing would move later entries down and change their
    // numbers. The record goes first, as the entry's destructor does not free it.
    table()[static_cast<std::size_t>(number) - 1].reset();
}

std::size_t model_shadow_count() {
    // Freed places still count: three made and one freed gives 3.
    return table().size();
}

}  // namespace korv3
