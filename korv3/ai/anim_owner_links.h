#pragma once
// The links between the mission's animated entities (effect animations) and
// the entities that own them, so that what an animation signals reaches its
// owner: a link record names the owning entity and a secondary owner (a
// valve), 0 for none. An animation is linked while the animation-owner hooks
// hold this module's owner callback with a record of the list. The records
// live from the mission's scan to its unload; their owners are cleared at a
// mission reset and when an owner goes.
//
// Everything goes through the current korv3::ai::AnimOwnerHooks.
// Main thread only.

#include <cstdint>
#include <list>

namespace korv3 {

struct AnimOwnerLink {
    std::int32_t owner = 0;
    std::int32_t secondary = 0;
};

// Every record, in the order made; their addresses are what the animations
// hold (and what the valve map compares).
std::list<AnimOwnerLink>& anim_owner_links();
void anim_owner_links_clear_owners();
void anim_owner_links_free();

// Makes `owner` the owner of the animated entity; false for entity 0, an
// entity another module's callback owns, or one another owner has.
bool anim_owner_link(std::uint32_t owner, std::uint32_t entity);
// Every record owned by `owner` loses its owner.
void anim_owner_unlink(std::uint32_t owner);
// Links the animated entities the hooks list by their animations' event codes.
void anim_owner_scan();
// The owner callback of a linked entity: the owner hears the entity and the
// code, a secondary owner the low bit of codes 42-49, the entity itself codes
// 57-60, and code 17 moves the player's vehicle by the node "viaNode".
void anim_owner_event(std::uint32_t entity, AnimOwnerLink* record, std::int32_t code);

}  // namespace korv3
