/*
 * Generates the default bodies of the valve hooks from the operation table and keeps the slot that
 * holds the instance in use. Callers reach the game through valve_hooks(), and set_valve_hooks()
 * swaps in a working instance or, given null, puts the default back.
 */
#include "korv3/ai/valve_hooks.h"

#include <cstdio>

namespace korv3::ai {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/valve_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 23, "the valve hooks have 23 operations, slots 2 to 24");

constinit ValveHooks g_default_hooks;
constinit qgame::HookSlot<ValveHooks> g_hooks{&g_default_hooks};

}  // namespace

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(ValveHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/valve_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
KV3_HOOK_DEFAULTS_END

void ValveHooks::report(std::uint32_t kind, std::int32_t line, const char* message) {
    std::fprintf(stderr, "kv3: report %#x %s:%d %s\n", kind, kLabel_report, line, message != nullptr ? message : "");
}

std::uint32_t ValveHooks::find_entity_or_report(const char* name) {
    const std::uint32_t entity = find_entity(name);
    // Not finding the name is reported but still answered with 0, so callers have to handle 0.
    if (entity == 0) qgame::Report<void>{this, kLabel_find_entity_or_report}(name);
    return entity;
}

void set_valve_hooks(ValveHooks* hooks) {
    g_hooks.install(hooks);
}

ValveHooks* valve_hooks() {
    return g_hooks.get();
}

}  // namespace korv3::ai
