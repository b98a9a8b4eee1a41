#pragma once
// The entity header that leads every entity record (mech, vehicle, turret,
// mission target record), and one sensor contact. The target code keeps its
// team masks, its current, friendly and enemy targets, its detection range and
// its attached draw object (korv3/ai/targets.h); the sensors fill the contacts
// each mission step; the brain reads its nearest hostile contact, its current
// target and its contact of the player from here.
//
// The contact update that fills it lives in korv3/ai/sensors.h.

#include <cstdint>
#include <memory>
#include <vector>

namespace korv3::ai {

class VehicleNet;

// Frees a record's vehicle net once every brain let go of it. The AI's nets
// (ai_nets.cpp, linked into every program that makes a vehicle net) set the
// step, so that the records' modules need not link the AI.
struct VehicleNetRelease {
    static inline void (*release)(VehicleNet* net) = nullptr;
    void operator()(VehicleNet* net) const {
        if (net != nullptr && release != nullptr) release(net);
    }
};

using EntityHandle = std::uint32_t;

// One sensor contact, owned by the observer's block and valid until the next
// contact update.
struct Contact {
    EntityHandle observer = 0;
    // The sensed entity's own handle: the word that the brain hooks read when
    // they are handed a contact.
    std::uint32_t key = 0;
    EntityHandle entity = 0;
    float dist_sq = 0.0f;
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    float w = -1.0f;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    std::uint8_t flags = 0;  // bit 0: visible
};

// Contact kinds of the nearest-contact question.
inline constexpr std::int32_t kContactFriend = 0;
inline constexpr std::int32_t kContactFoe = 1;
inline constexpr std::int32_t kContactNeutral = 2;
inline constexpr std::int32_t kContactAny = 3;

// Flag bits of the block.
inline constexpr std::uint8_t kTargetedFlag = 0x01;
inline constexpr std::uint8_t kSpottedByHostileFlag = 0x02;
inline constexpr std::uint8_t kMaskedFlag = 0x04;
inline constexpr std::uint8_t kSeenByPlayerFlag = 0x08;
inline constexpr std::uint8_t kSquadFlag = 0x10;

// A candidate of an entity's list: its two identity words (observer and key),
// the handle of its object (entity) and its flag byte, whose bit 0 marks it
// selectable.
using Candidate = Contact;

}  // namespace korv3::ai

namespace qmod {
class DrawObject;
}

namespace korv3 {

// The entity header. The target code's fields come in this order: height;
// current, friendly and enemy targets (target, tracked1, tracked2); the sensor
// contact (tracked3); the first and second sensor records (squad_record,
// player_record); requested range, detection range and its square; the
// candidate list (contacts); own, friends and enemies team masks (side,
// friends, hostiles); the attached draw object. The fields between them are
// the sensors'.
struct EntityHeader {
    using Contact = ai::Contact;
    using VehicleNet = ai::VehicleNet;

    // Above the entity's position; read by the HUD's brackets, not the sensors.
    float height = 10.0f;
    // Set only through the sensor hooks' set_target and the clearing steps.
    Contact* target = nullptr;
    // The friendly and enemy targets, and the sensor contact; kept by the
    // target code, re-pointed by each contact update.
    Contact* tracked1 = nullptr;
    Contact* tracked2 = nullptr;
    Contact* tracked3 = nullptr;
    // Owned: made when no real contact describes the nearest squad member.
    Contact* squad_record = nullptr;
    // The nearest squad member: into the list or at squad_record.
    Contact* squad_contact = nullptr;
    std::uint8_t spare_flag = 0;
    // Re-pointed in place each update; null when their vehicle got no contact.
    Contact* tracked4 = nullptr;
    Contact* tracked5 = nullptr;
    // Owned: made when this entity's range does not reach the player.
    Contact* player_record = nullptr;
    // Into the list or at player_record.
    Contact* player_contact = nullptr;
    float range_wanted = 1000.0f;
    float range = 1000.0f;
    // The only range the contact update reads.
    float range_sq = 1000000.0f;
    std::uint8_t spare_byte = 0;
    // Nearest first after each contact update.
    std::vector<Contact*> contacts;
    // The nearest contact when closer than 8.0; null after the frame was cleared.
    Contact* near_contact = nullptr;
    std::uint8_t flags = 0;
    std::uint32_t side = 1;
    std::uint32_t friends = 0;
    std::uint32_t hostiles = 0xFFFFFFFEu;
    // The entity's vehicle net: made on demand by the brain hooks and owned
    // by the record that leads with this block (null until asked for); it
    // goes with the record, after the brains that run it let go of it.
    std::unique_ptr<VehicleNet, ai::VehicleNetRelease> vehicle_net;
    // Owned; released by release_attached_object.
    qmod::DrawObject* attached = nullptr;
};

}  // namespace korv3

namespace korv3::ai {

// The sensors' name for the entity header.
using AiTarget = ::korv3::EntityHeader;

}  // namespace korv3::ai
