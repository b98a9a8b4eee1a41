#include "korv3/mission/mission_hooks.h"

#include "korv3/mission/mission.h"

namespace korv3 {

namespace {

// The count of operations and the labels of the default bodies written below.
#define KV3_HOOK_TABLE "korv3/mission/mission_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 194, "the mission hooks have 194 operations, slots 2 to 195");

// The callers show or copy these texts, so a default answers an empty text,
// never null.
constexpr char kEmptyText[] = "";

constinit MissionHooks g_default_hooks;
constinit qgame::HookSlot<MissionHooks> g_hooks{&g_default_hooks};

}  // namespace

// The default bodies that only report.
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(MissionHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/mission/mission_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

// The default bodies that do more than report.

ScreenRecord MissionHooks::screen_rect() {
    qgame::Report<void>{this, kLabel_screen_rect}();
    return ScreenRecord{};
}

std::int32_t MissionHooks::texture_memory(std::int32_t value, std::int32_t* total, std::int32_t* available) {
    // The callers read both answers whatever the result, so they are cleared
    // before the report; only the first argument was an argument of the old
    // routine.
    if (total) *total = 0;
    if (available) *available = 0;
    return qgame::Report<std::int32_t>{this, kLabel_texture_memory}(value);
}

const char* MissionHooks::driver_name() {
    qgame::Report<void>{this, kLabel_driver_name}();
    return kEmptyText;
}

const char* MissionHooks::screen_mode_text() {
    qgame::Report<void>{this, kLabel_screen_mode_text}();
    return kEmptyText;
}

const char* MissionHooks::version_text() {
    qgame::Report<void>{this, kLabel_version_text}();
    return kEmptyText;
}

const char* MissionHooks::message_text(std::int32_t number) {
    qgame::Report<void>{this, kLabel_message_text}(number);
    return kEmptyText;
}

// The world unload belongs to the mission module, which calls back into the
// current hooks for each of its steps; it reports nothing of its own.
std::int32_t MissionHooks::unload_world() {
    return korv3::unload_world(mission_state()) ? 1 : 0;
}

// The mission clock and the call tables' defaults are only carried out by an
// implementation; the default neither reports nor does anything.
void MissionHooks::set_clock(float) {}

void MissionHooks::fill_default_calls() {}

// Without the mods module nothing tells how a loaded save's mods differ.
const char* MissionHooks::compare_save_mods() {
    return kEmptyText;
}

void set_mission_hooks(MissionHooks* hooks) {
    g_hooks.install(hooks);
}

MissionHooks* mission_hooks() {
    return g_hooks.get();
}

}  // namespace korv3
