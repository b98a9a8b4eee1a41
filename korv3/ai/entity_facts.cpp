/*
 * Holds the neutral default answers and the slot through which an installed implementation
 * replaces them. The helpers at the end fetch the current instance on each call, ask it for the
 * handle's kind and let that number choose the next question. With the defaults the kind is 0, so
 * they give null, 0, false or a zeroed point.
 */
#include "korv3/ai/entity_facts.h"

namespace korv3 {

namespace {

#define KV3_HOOK_TABLE "korv3/ai/entity_facts.def"
#include "draxel/qgame/hook_table.inc"
// Adding or removing an operation in the .def stops the build here until this count agrees.
static_assert(kOperationCount == 12, "the entity facts have 12 operations, slots 2 to 13");

// Both are constant-initialised, so the slot already points at the defaults when other files'
// dynamic initialisers run.
constinit EntityFacts g_default_facts;
constinit qgame::HookSlot<EntityFacts> g_facts{&g_default_facts};

}  // namespace

// KV3_HOOK_OWN expands to nothing in this pass, so operations listed that way need the handwritten
// bodies below.
KV3_HOOK_DEFAULTS_BEGIN
#define KV3_HOOK(R, NAME, LABEL, PARAMS, ARGS) KV3_HOOK_DEFINE(EntityFacts, R, NAME, LABEL, PARAMS, ARGS)
#define KV3_HOOK_OWN(R, NAME, LABEL, PARAMS)
#include "korv3/ai/entity_facts.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

std::uint8_t EntityFacts::kind(std::uint32_t handle) {
    return 0;
}
std::uint32_t EntityFacts::icon(std::int32_t icon_class, std::int32_t allegiance) {
    return 0;
}
std::uint32_t EntityFacts::side_bits(std::uint32_t handle) {
    return 0;
}
float EntityFacts::height(std::uint32_t handle) {
    return 0.0f;
}
std::uint8_t EntityFacts::target_flags(std::uint32_t handle) {
    return 0;
}
const char* EntityFacts::target_name(std::uint32_t handle) {
    return nullptr;
}
const char* EntityFacts::player_name() {
    return nullptr;
}
void EntityFacts::body_position(std::uint32_t handle, float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}
void EntityFacts::sensor_position(std::uint32_t handle, float* point) {
    if (point != nullptr) point[0] = point[1] = point[2] = 0.0f;
}
KV3_HOOK_DEFAULTS_END

void set_entity_facts(EntityFacts* facts) {
    g_facts.install(facts);
}

EntityFacts* entity_facts() {
    return g_facts.get();
}

const char* entity_name(std::uint32_t handle) {
    EntityFacts* f = entity_facts();
    switch (f->kind(handle)) {
        case 1:
            // The player's mech goes by the player's name, whatever its pilot is called.
            if (handle == f->player_vehicle()) return f->player_name();
            return f->pilot_name(handle);
        case 3:
        case 4:
        case 10:
            return f->pilot_name(handle);
        case 2:
            // The old routine answers a text's address; its text has no port yet.
            (void)f->old_0x004709c0(handle);
            return nullptr;
        case 6:
        case 7:
            return f->target_name(handle);
        default:
            return nullptr;
    }
}

std::uint32_t entity_icon_of(std::uint32_t handle, std::int32_t allegiance) {
    EntityFacts* f = entity_facts();
    switch (f->kind(handle)) {
        case 1:
        case 2:
            // ProgramEntityFacts has pictures for class 1 alone; classes 2 to 4 get 0 from it.
            return f->icon(1, allegiance);
        case 3:
        case 4:
            return f->icon(2, allegiance);
        case 5:
            return f->icon(3, allegiance);
        case 6:
        case 7:
            return f->icon(4, allegiance);
        default:
            return 0;
    }
}

bool target_undisplayed(std::uint32_t handle) {
    EntityFacts* f = entity_facts();
    const std::uint8_t k = f->kind(handle);
    // Flags 0x02 on kind 6 give true, 0x03 false; other kinds are never asked for flags.
    return (k == 6 || k == 7) && (f->target_flags(handle) & 0x01) == 0;
}

void entity_position_by_kind(std::uint32_t handle, float* point) {
    EntityFacts* f = entity_facts();
    const std::uint8_t k = f->kind(handle);
    // Kind 8 takes the body point, which ProgramEntityFacts answers with the origin because that
    // record has no scene node.
    if (k == 6 || k == 7 || k == 9) {
        f->sensor_position(handle, point);
    } else {
        f->body_position(handle, point);
    }
}

}  // namespace korv3
