#pragma once
// The facts of an entity behind a handle that the mission helpers, the HUD and
// the test drivers ask for: its kind, icon, sides, height, target flags and
// names, the player's vehicle and name, and its positions. The default
// instance answers neutrally or reports the old routine; the entity module
// installs the game's implementation while an engine is wired. The
// operations are listed once, in entity_facts.def.
//
// Kinds: 0 none, 1 mech, 3 + class byte a vehicle (3 ordinary, 4 field base),
// 5 turret, 6 + class byte a mission target record, 8 the player's target
// record. Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"

namespace korv3 {

class EntityFacts : public qgame::Unported {
public:
    constexpr EntityFacts() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/ai/entity_facts.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    EntityFacts(const EntityFacts&) = default;
    EntityFacts& operator=(const EntityFacts&) = default;
};

// Null puts the default instance back.
void set_entity_facts(EntityFacts* facts);

// What the mission helpers ask through the current facts:
// The display name: the player's name for the player's mech, the pilot's
// for other mechs and kinds 3, 4 and 10 (the player's vehicle among them),
// the old routine's answer for kind 2, the target's name for kinds 6 and 7;
// null otherwise.
const char* entity_name(std::uint32_t handle);
// The icon by kind: class 1 for kinds 1 and 2, 2 for 3 and 4, 3 for 5, 4 for
// 6 and 7; 0 for any other kind.
std::uint32_t entity_icon_of(std::uint32_t handle, std::int32_t allegiance);
// Kinds 6 and 7 whose target flags have bit 0 clear.
bool target_undisplayed(std::uint32_t handle);
// The sensor point for kinds 6, 7 and 9, else the body point.
void entity_position_by_kind(std::uint32_t handle, float* point);
// Never null.
EntityFacts* entity_facts();

}  // namespace korv3
