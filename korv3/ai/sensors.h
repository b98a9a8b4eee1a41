#pragma once
// Sensor contacts: every mission step each mech, vehicle, turret and target
// record senses the others in range, keeps them as contacts nearest first,
// marks who is targeted, spotted and seen by the player, and re-points its
// target and tracked contacts; the order pass keeps the entity list with the
// player first, the squad after it and the mission's reserved entity last.
// Everything goes through the installed SensorHooks; an entity record is
// touched only through its AiTarget.
//
// Contacts are valid until the next update. Main thread only; the update is
// not reentrant.

#include <cstdint>
#include <vector>

#include "korv3/ai_records/ai_target.h"

namespace korv3::ai {

// Flag bits of a sensing entity's entry, computed when its frame begins.
inline constexpr std::uint8_t kEntryMasked = 0x01;
inline constexpr std::uint8_t kEntryShutDown = 0x02;
inline constexpr std::uint8_t kEntryRadar = 0x04;
inline constexpr std::uint8_t kEntryLinkIn = 0x08;
inline constexpr std::uint8_t kEntryLinkOut = 0x10;
inline constexpr std::uint8_t kEntryRadarProof = 0x40;
inline constexpr std::uint8_t kEntrySquad = 0x80;

// A contact's visible bit.
inline constexpr std::uint8_t kContactVisible = 0x01;

// One sensing entity during an update.
struct SensorEntry {
    EntityHandle handle = 0;
    AiTarget* block = nullptr;
    Contact* target_new = nullptr;
    EntityHandle target_vehicle = 0;
    Contact* tracked1_new = nullptr;
    EntityHandle tracked1_vehicle = 0;
    Contact* tracked2_new = nullptr;
    EntityHandle tracked2_vehicle = 0;
    Contact* tracked3_new = nullptr;
    EntityHandle tracked3_vehicle = 0;
    // tracked4 and tracked5 while no contact of their vehicle was made.
    std::vector<std::pair<Contact**, EntityHandle>> pending;
    std::uint8_t is_player = 0;
    std::uint8_t flags = 0;
    std::uint32_t key_sorted = 0;
    // Asked once per update rather than once per pair (the answers do not
    // change during it): the entity's side bits, whether no observer may see
    // it, its contact key and vehicle, and its sensor point.
    std::uint32_t side = 0;
    bool hidden = false;
    std::uint32_t key = 0;
    EntityHandle vehicle = 0;
    float point[3] = {0.0f, 0.0f, 0.0f};
};

// The handles the update walks, in the order the order pass leaves.
std::vector<EntityHandle>& sensor_entities();

// The per-step contact update.
void sensors_update();
// An entity goes away: every sensing entity forgets it.
void forget_entity(EntityHandle handle);
// One observer forgets one handle (itself: everything).
void forget_contact(EntityHandle observer, EntityHandle forgotten);
// The AiTarget of a handle, or the shared default block (never null).
AiTarget* ai_target_of(EntityHandle handle);

// Whether observer O senses S as visible, by the entry flags (and S's
// hidden answer): hidden or shut-down observer first, then an unmasked radar
// on an entity that is not radar-proof, a shut-down entity, both masked.
bool sensor_visible(const SensorEntry& observer, const SensorEntry& sensed);

// The target code's share used by the update: sets the target as the vehicle
// record's set_target does (false without a block); releases every contact
// record of a block and its made-up records; picks the nearest visible friend
// or non-friend.
bool set_record_target(AiTarget* block, Contact* contact, bool current_only);
void target_slots_release(AiTarget* block);
// Frees a contact record made by the update (the free hook's default): it is
// kept for the update's next record.
void recycle_contact(Contact* contact);
void retarget_friend(EntityHandle handle, AiTarget* block);
void retarget_other(EntityHandle handle, AiTarget* block);

// The contacts event flag: raised by the order pass, cleared by whatever
// wants the pass to run again; the engine answers it for its old address.
std::uint8_t& sensor_event_flag();

// ---- The order pass and the squad.

void sensors_order();
void squad_turn_on_player();
// brain_of_controls of controls_of of the handle; 0 when either is 0.
EntityHandle brain_of(EntityHandle mech);
// Whether X comes before Y in the order pass (P the player's vehicle, R the
// reserved entity, as read once per sort).
bool sensor_order_before(EntityHandle x, EntityHandle y, EntityHandle player, EntityHandle reserved);
// The squad range [squad_first, squad_end) that the last pass left.
std::uint32_t squad_first();
std::uint32_t squad_end();

}  // namespace korv3::ai

namespace korv3 {
// Clears the contacts event flag, so that the order pass runs again.
void sensor_flag_clear();
}  // namespace korv3
