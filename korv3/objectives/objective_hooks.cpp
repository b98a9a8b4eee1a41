/*
 * Supplies the default bodies of the ObjectiveHooks operations from the shared .def list. Plain
 * operations are generated by macro, while those marked as own expand to nothing here and are
 * written out below, because they return text or lists or fill an array. Most of these report
 * their label and leave the caller a defined, empty result.
 */
#include "korv3/objectives/objective_hooks.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/objectives/objective_hooks.def"
#include "draxel/qgame/hook_table.inc"
// Slots 2 to 62 make 62 - 2 + 1 = 61, so adding or removing an operation stops the build until
// this number is revised.
static_assert(kOperationCount == 61, "the objective hooks have 61 operations, slots 2 to 62");

// The callers show or copy these texts, so a default answers an empty text.
constexpr char kEmptyText[] = "";

// Accepts null and then does nothing.
void clear3(float* out) {
    if (out) out[0] = out[1] = out[2] = 0.0f;
}

}  // namespace

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(ObjectiveHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/objectives/objective_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

const char* ObjectiveHooks::message(std::int32_t number) {
    qgame::Report<void>{this, kLabel_message}(number);
    return kEmptyText;
}

std::string ObjectiveHooks::message_with(std::int32_t number, const char* text) {
    qgame::Report<void>{this, kLabel_message_with}(number, text);
    return {};
}

// Reports nothing, unlike its neighbours: zeroing the point is all it does.
void ObjectiveHooks::clear_point(float* point) {
    clear3(point);
}

void ObjectiveHooks::entity_position(std::uint32_t entity, float* out) {
    // Callers such as ReachAreaObjective::test pass an uninitialised array and read it straight
    // afterwards, so it must be filled even here.
    clear3(out);
    qgame::Report<void>{this, kLabel_entity_position}(entity);
}

void ObjectiveHooks::node_position(std::uint32_t node, float* out) {
    clear3(out);
    qgame::Report<void>{this, kLabel_node_position}(node);
}

void ObjectiveHooks::nav_position(std::uint32_t nav, float* out) {
    clear3(out);
    qgame::Report<void>{this, kLabel_nav_position}(nav);
}

std::string ObjectiveHooks::message_number(std::int32_t number, bool with_value, std::int32_t value) {
    qgame::Report<void>{this, kLabel_message_number}(number, with_value, value);
    return {};
}

std::vector<std::uint32_t> ObjectiveHooks::live_entities() {
    qgame::Report<void>{this, kLabel_live_entities}();
    return {};
}

void ObjectiveHooks::entity_facing(std::uint32_t entity, float* out) {
    clear3(out);
    qgame::Report<void>{this, kLabel_entity_facing}(entity);
}

void ObjectiveHooks::view_angles(float* out) {
    clear3(out);
    qgame::Report<void>{this, kLabel_view_angles}();
}
KV3_HOOK_DEFAULTS_END

}  // namespace korv3
