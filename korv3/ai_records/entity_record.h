#pragma once
// The part of an entity record that the entity module reads: mechs, vehicles
// (ordinary ones and field bases), turrets, the mission's target records and
// the player's target record each lead with their AiTarget and keep these
// facts; their own modules derive from it, give it its handle as an
// EntityRecord and carry out the steps that are theirs (posing, placing,
// engine sound, events). Main thread only.

#include <array>
#include <cstdint>

#include "korv3/ai_records/ai_target.h"

namespace qcls {
struct Node;
}

namespace korv3 {

namespace ai {
class Brain;
}

// Which of the kind tests accepts the record.
enum class EntityType : std::uint8_t { mech, vehicle, turret, target, player_target };

struct EntityRecord {
    explicit EntityRecord(EntityType t) : type(t) {}
    virtual ~EntityRecord() = default;
    EntityRecord(const EntityRecord&) = delete;
    EntityRecord& operator=(const EntityRecord&) = delete;

    ai::AiTarget block;
    EntityType type;
    // Vehicles: 0 ordinary, 1 field base; target records: their class (0 or 1).
    std::uint8_t class_byte = 0;
    std::uint8_t alive = 1;
    std::uint8_t active = 0;
    // A vehicle's state byte (1: running); a mech's state (10: destroyed).
    std::uint8_t state = 1;
    // A turret's mode byte from its definition (1: switched off).
    std::uint8_t mode = 0;
    // A target record's flag byte (bit 0 displayed, bit 1 seen by sensors).
    std::uint8_t flags = 0;
    // A target record: done, and its timer running.
    bool done = false;
    bool timer_running = false;
    // A mech shut down or shutting down.
    bool shut_down = false;
    // A turret's reach, squared.
    float reach_sq = 0.0f;
    // The handle of the controls; the brain of AI controls (null otherwise).
    std::uint32_t controls = 0;
    ai::Brain* brain = nullptr;
    // Handles of the first and second scene node (0: none).
    std::uint32_t nodes[2] = {0, 0};
    // A target record's name.
    const char* name = nullptr;
    // A mech's equipment counts by index.
    std::array<std::uint32_t, 15> equipment{};

    // A record that holds its scene nodes itself gives its first (0) or
    // second (1) here; null: the node handles above name them.
    virtual qcls::Node* own_node(int) const { return nullptr; }
    // The node whose hits bring the entity down; null: its first node.
    virtual qcls::Node* damage_node() const { return nullptr; }
    // Recompute the world position from the scene nodes.
    virtual void refresh_pose() {}
    // The contacts were just cleared (a ground vehicle gives up its engine sound).
    virtual void contacts_cleared() {}
    // A mech's detail check against its contact of the player.
    virtual bool detail_check() { return true; }
    // Plays a ground vehicle's engine sound at the point.
    virtual void play_engine_sound(const float*) {}
    // Places a mech or vehicle at the point with the heading.
    virtual void place(const float*, float) {}
    // A turret's switch and the events its hooks take; a target record's
    // remaining timed actions, run at once.
    virtual void turret_switch(std::int32_t) {}
    virtual void turret_event(std::uint32_t, std::int32_t) {}
    virtual bool turret_check() { return true; }
    virtual void run_timed_actions() {}
};

}  // namespace korv3
