/*
 * Supplies the default instance of the animation-owner hooks and the slot that callers reach the
 * current instance through. The operations of the .def get their bodies from KV3_HOOK_DEFINE,
 * except those under KV3_HOOK_OWN, which expand to nothing here and are written out by hand.
 * set_anim_owner_hooks changes the instance that anim_owner_hooks returns.
 */
#include "korv3/ai/anim_owner_hooks.h"

namespace korv3::ai {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/anim_owner_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 18, "the animation-owner hooks have 18 operations, slots 2 to 19");

constinit AnimOwnerHooks g_default_hooks;
// Both objects are constant-initialised, so the slot already points at the defaults when other
// files' static initialisers run.
constinit qgame::HookSlot<AnimOwnerHooks> g_hooks{&g_default_hooks};

}  // namespace

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(AnimOwnerHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/anim_owner_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

// The defaults whose old routines did nothing: no report, 0 or null.
void* AnimOwnerHooks::callback_data(std::uint32_t animation) {
    return nullptr;
}
void AnimOwnerHooks::take_callback(std::uint32_t animation, void* data) {}
std::int32_t AnimOwnerHooks::node_translation(std::uint32_t node, float* x, float* y, float* z) {
    return 0;
}
std::int32_t AnimOwnerHooks::node_rotation(std::uint32_t node, float* x, float* y, float* z) {
    return 0;
}
const float* AnimOwnerHooks::node_position(std::uint32_t entity) {
    return nullptr;
}
// Leaves the list untouched; anim_owner_scan clears it beforehand, so it then sees no codes and
// links nothing.
void AnimOwnerHooks::visit_animation(std::uint32_t animation, std::vector<std::uint32_t>* list) {}
std::uint32_t AnimOwnerHooks::object_node_handle(std::uint32_t object) {
    return 0;
}
std::uint32_t AnimOwnerHooks::first_part_handle(std::uint32_t object) {
    return 0;
}
KV3_HOOK_DEFAULTS_END

void set_anim_owner_hooks(AnimOwnerHooks* hooks) {
    g_hooks.install(hooks);
}

AnimOwnerHooks* anim_owner_hooks() {
    return g_hooks.get();
}

}  // namespace korv3::ai
