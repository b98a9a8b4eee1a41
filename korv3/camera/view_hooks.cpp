/*
 * Holds the one replaceable pointer through which the camera reaches its hooks, starting at a
 * local default object.
 */
#include "korv3/camera/view_hooks.h"

namespace korv3 {
namespace {

#define KV3_HOOK_TABLE "korv3/camera/view_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 64, "the view hooks have 64 operations, slots 2 to 65");

class DefaultViewHooks final : public ViewHooks {};

DefaultViewHooks g_default_hooks;
// Constant initialization sets this pointer before any dynamic initializer runs.
constinit qgame::HookSlot<ViewHooks> g_hooks{&g_default_hooks};

}  // namespace

void set_view_hooks(ViewHooks* hooks) {
    g_hooks.install(hooks);
}

ViewHooks* view_hooks() {
    return g_hooks.get();
}

// The header expands the same list into declarations, so a new entry there gains both.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(ViewHooks, R, NAME, LABEL, PARAMS, ARGS)
#include "korv3/camera/view_hooks.def"
#undef KV3_HOOK
KV3_HOOK_DEFAULTS_END

}  // namespace korv3
