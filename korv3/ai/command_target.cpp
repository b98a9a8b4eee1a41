/*
 * Answers for the squad command marker by resolving a handle through the engine link and comparing
 * the resulting address with the record in the pocket state, so a stale or foreign handle is
 * refused.
 */
#include "korv3/ai/command_target.h"

#include "korv3/ai/targets.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/calls/call_tables.h"

namespace korv3::ai {
namespace {

// The engine's object of a handle; null without a linked engine.
void* looked_up(std::uint32_t handle) {
    const EngineLink& link = game_link();
    return link.object_for_handle != nullptr ? link.object_for_handle(link.engine, handle) : nullptr;
}

}  // namespace

EntityRecord* command_target_record(std::uint32_t handle) {
    EntityRecord* marker = pocket_state().marker;
    if (handle == 0 || marker == nullptr || handle != pocket_state().command_marker) return nullptr;
    return looked_up(handle) == static_cast<void*>(marker) ? marker : nullptr;
}

bool release_command_target(std::uint32_t handle) {
    EntityRecord* marker = pocket_state().marker;
    // command_marker is not compared here, so the release depends on the engine's look-up alone.
    if (handle == 0 || marker == nullptr || looked_up(handle) != static_cast<void*>(marker)) return false;
    release_attached_object(&marker->block);
    return true;
}

}  // namespace korv3::ai
