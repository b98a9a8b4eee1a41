/*
 * Gives the built-in answers to the contact update's questions about entities and keeps the one
 * hook object that callers reach through sensor_hooks(). Until set_sensor_hooks() installs another
 * object, calls land on a static default instance. Operations that the list gives as KV3_HOOK_OWN
 * have their bodies written out here, mostly neutral answers, while the others get theirs from
 * KV3_HOOK_DEFINE.
 */
#include "korv3/ai/sensor_hooks.h"

#include "korv3/ai/sensors.h"

namespace korv3::ai {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/sensor_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 22, "the sensor hooks have 22 operations, slots 2 to 23");

// Constant initialisation puts both objects in place before any constructor of a static object
// runs, so even such early code finds the default instance.
constinit SensorHooks g_default_hooks;
constinit qgame::HookSlot<SensorHooks> g_hooks{&g_default_hooks};

// The offsets of the old vehicle table that carry a name of their own.
constexpr std::uint32_t kNamedOffsets[] = {0x1c, 0x24, 0x28, 0x2c, 0x40, 0x50, 0x54,
                                           0xa0, 0xb4, 0xc8, 0xcc, 0xd0, 0xec, 0x140};
// Paired with kNamedOffsets by index, so a new entry must go to the same place in both; the assert
// below compares only the lengths.
constexpr const char* kOffsetNames[] = {
    "veh.vt+0x1c", "veh.vt+0x24", "veh.vt+0x28", "veh.vt+0x2c", "veh.vt+0x40", "veh.vt+0x50", "ctl.vt+0x54",
    "veh.vt+0xa0", "veh.vt+0xb4", "veh.vt+0xc8", "veh.vt+0xcc", "veh.vt+0xd0", "veh.vt+0xec", "veh.vt+0x140"};
static_assert(std::size(kNamedOffsets) == std::size(kOffsetNames));

}  // namespace

// 0xa0 matches entry 7 and gives "veh.vt+0xa0"; 0x20 passes the range test but matches no entry,
// and 0x1d is no multiple of 4, so both give "vt+?".
const char* vehicle_query_name(std::uint32_t offset) {
    if (offset >= 0x1c && offset <= 0x140 && offset % 4 == 0) {
        for (std::size_t i = 0; i < std::size(kNamedOffsets); ++i) {
            if (kNamedOffsets[i] == offset) return kOffsetNames[i];
        }
    }
    return "vt+?";
}

KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(SensorHooks, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/sensor_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint32_t SensorHooks::vehicle_query(std::uint32_t handle, std::uint32_t offset, const QueryArgs& args) {
    return qgame::Report<std::uint32_t>{this, vehicle_query_name(offset)}(handle);
}
AiTarget* SensorHooks::ai_target(std::uint32_t handle) {
    return nullptr;
}
// Through this object's own ai_target, so an implementation that gives
// records answers their sides with this body.
std::uint32_t SensorHooks::side_of(std::uint32_t handle) {
    const AiTarget* block = ai_target(handle);
    return block != nullptr ? block->side : 0;
}
std::uint32_t SensorHooks::equipment_count(std::uint32_t handle, std::int32_t index) {
    return 0;
}
std::uint8_t SensorHooks::target_active(std::uint32_t handle) {
    return 1;
}
void SensorHooks::set_active(std::uint32_t handle, std::uint8_t flag) {}
void SensorHooks::sensor_position(std::uint32_t handle, float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}
void SensorHooks::body_position(std::uint32_t handle, float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}
void SensorHooks::free_contact(Contact* contact) {
    recycle_contact(contact);
}
// With the default ai_target() there is no record, so nothing happens; an implementation that
// returns records gets working targets from this body.
void SensorHooks::set_target(std::uint32_t handle, Contact* contact, bool current_only) {
    if (AiTarget* block = ai_target(handle)) (void)set_record_target(block, contact, current_only);
}
std::vector<std::uint32_t> SensorHooks::target_handles() {
    return {};
}
void SensorHooks::raise_contacts_event() {}
std::uint8_t SensorHooks::brain_flags(std::uint32_t brain) {
    return 0;
}
const char* SensorHooks::brain_name(std::uint32_t brain) {
    return nullptr;
}
void SensorHooks::forget_contact(std::uint32_t observer, std::uint32_t forgotten) {
    // The qualified name is needed: a plain forget_contact would find this member first and call
    // itself without end.
    korv3::ai::forget_contact(observer, forgotten);
}
KV3_HOOK_DEFAULTS_END

void set_sensor_hooks(SensorHooks* hooks) {
    g_hooks.install(hooks);
}

SensorHooks* sensor_hooks() {
    return g_hooks.get();
}

}  // namespace korv3::ai
