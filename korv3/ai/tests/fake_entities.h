/*
 * Answers the sensor code's questions from a map of fake entities that a test fills and edits
 * directly. Constructing the hooks installs them globally, add then registers entities, and the
 * sensor update reaches them by handle through the overrides. What the update does comes back as
 * log lines, counters and changed entity fields. The installed hooks and the sensor entity list
 * are shared by the whole process, so keep one instance alive at a time.
 */
#pragma once
// Entity records for the sensor tests: each leads with its AiTarget and keeps
// a few fields, behind a fake handle table; the sensor hooks over them answer
// the old vehicle questions as the game does for mechs, vehicles and target
// records, and log what the update tells them.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "korv3/ai/sensor_hooks.h"
#include "korv3/ai/sensors.h"

namespace kv3test {

enum class Kind { mech, vehicle, target };

struct FakeEntity {
    korv3::ai::AiTarget block;  // first, as in every entity record
    Kind kind = Kind::mech;
    float pos[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t shut_down = 0;
    std::uint32_t hidden = 0;
    std::uint32_t alive = 1;
    std::uint32_t awake = 1;
    std::array<std::uint32_t, 15> equipment{};
    std::uint32_t controls = 0;
    // Starts at 0xff so that a set_active call with 0 or 1 shows as a change.
    std::uint8_t active = 0xff;
};

class FakeSensorHooks : public korv3::ai::SensorHooks {
public:
    FakeSensorHooks() { korv3::ai::set_sensor_hooks(this); }
    ~FakeSensorHooks() override {
        // Frees every record the update made before the entities go.
        for (auto& [handle, e] : entities) korv3::ai::forget_contact(handle, handle);
        // The list outlives this object, so handles left in it would carry over into the next
        // test. The hooks come off last, while the entities map still exists: members are
        // destroyed only after this body.
        korv3::ai::sensor_entities().clear();
        korv3::ai::set_sensor_hooks(nullptr);
    }
    // The global hook pointer holds this object's address, and a copy's destructor would uninstall
    // the hooks while the first object was still in use.
    FakeSensorHooks(const FakeSensorHooks&) = delete;
    FakeSensorHooks& operator=(const FakeSensorHooks&) = delete;

    // The returned reference stays valid as more entities are added, since map nodes don't move.
    // Give each handle once: a repeat reuses the record but lists the handle a second time.
    FakeEntity& add(std::uint32_t handle, Kind kind, float x, float z = 0.0f) {
        FakeEntity& e = entities[handle];
        e.kind = kind;
        e.pos[0] = x;
        e.pos[2] = z;
        if (kind == Kind::target) {
            targets.push_back(handle);
        } else {
            korv3::ai::sensor_entities().push_back(handle);
        }
        return e;
    }
    // Looks up without inserting, so asking about an unknown handle creates no entity.
    FakeEntity* find(std::uint32_t handle) {
        auto it = entities.find(handle);
        return it != entities.end() ? &it->second : nullptr;
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        log.push_back(name);
        return 0;
    }
    std::uint32_t vehicle_query(std::uint32_t handle, std::uint32_t offset,
                                const korv3::ai::QueryArgs&) override {
        // This query carries a controls handle, not an entity's, so it must be answered before the
        // entity lookup, which would give 0 for it.
        if (offset == korv3::ai::kQueryBrainOfControls) {
            auto it = brains_of_controls.find(handle);
            return it != brains_of_controls.end() ? it->second : 0;
        }
        FakeEntity* e = find(handle);
        if (e == nullptr) return 0;
        const bool mech = e->kind == Kind::mech;
        // Conversions give the same handle back when the kind fits and 0 when it doesn't: a mech 7
        // answers 7 as mobile and as mech but 0 for engine sound, a vehicle 7 answers 7, 0 and 7,
        // a target 0 to all three.
        switch (offset) {
            case korv3::ai::kQueryContactKey:
            case korv3::ai::kQuerySideEntity:
            case korv3::ai::kQueryVehicleOf:
                return handle;
            case korv3::ai::kQueryMobileOf:
                return e->kind != Kind::target ? handle : 0;
            case korv3::ai::kQueryMechOf:
                return mech ? handle : 0;
            case korv3::ai::kQueryShutDownMode:
                return e->shut_down;
            case korv3::ai::kQuerySensorHidden:
                return e->hidden;
            case korv3::ai::kQueryContactsCleared:
                // Log lines keep just the low byte, so 0x100003 is written as 3; handles in one
                // test need different low bytes to be told apart.
                log.push_back("cleared " + std::to_string(handle & 0xff));
                return 0;
            case korv3::ai::kQueryAlive:
                return e->alive;
            case korv3::ai::kQueryAwake:
                return e->awake;
            case korv3::ai::kQueryEngineSoundOf:
                return e->kind == Kind::vehicle ? handle : 0;
            case korv3::ai::kQueryControlsOf:
                return e->controls;
            default:
                return 0;
        }
    }
    korv3::ai::AiTarget* ai_target(std::uint32_t handle) override {
        FakeEntity* e = find(handle);
        return e != nullptr ? &e->block : nullptr;
    }
    std::uint32_t equipment_count(std::uint32_t handle, std::int32_t index) override {
        FakeEntity* e = find(handle);
        return e != nullptr && e->kind == Kind::mech && index >= 0 && index < 15 ? e->equipment[index] : 0;
    }
    std::uint8_t target_active(std::uint32_t handle) override {
        FakeEntity* e = find(handle);
        return e != nullptr && e->kind == Kind::target ? static_cast<std::uint8_t>(e->alive) : 0;
    }
    void set_active(std::uint32_t handle, std::uint8_t flag) override {
        if (FakeEntity* e = find(handle)) e->active = flag;
    }
    void sensor_position(std::uint32_t handle, float* point) override {
        FakeEntity* e = find(handle);
        // An unknown handle reads as the origin, so the point is filled in either case.
        for (int i = 0; i < 3; ++i) point[i] = e != nullptr ? e->pos[i] : 0.0f;
    }
    void body_position(std::uint32_t handle, float* point) override { sensor_position(handle, point); }
    void refresh_pose(std::uint32_t) override {}
    void free_contact(korv3::ai::Contact* contact) override {
        // Null is passed on to the base as well but not counted.
        if (contact != nullptr) ++freed;
        SensorHooks::free_contact(contact);
    }
    void set_target(std::uint32_t handle, korv3::ai::Contact* contact, bool current_only) override {
        // Logged before the base call, as "set_target 1 2 current", or "set_target 1 null" when
        // the target is dropped.
        log.push_back("set_target " + std::to_string(handle & 0xff) + " " +
                      (contact != nullptr ? std::to_string(contact->entity & 0xff) : std::string("null")) +
                      (current_only ? " current" : ""));
        SensorHooks::set_target(handle, contact, current_only);
    }
    std::vector<std::uint32_t> target_handles() override { return targets; }
    void raise_contacts_event() override { ++events; }
    void play_engine_sound(std::uint32_t handle, const float* point) override {
        // Logs x alone, with the six decimals of std::to_string: 12.5 becomes "12.500000".
        log.push_back("engine_sound " + std::to_string(handle & 0xff) + " " + std::to_string(point[0]));
    }
    std::uint8_t brain_flags(std::uint32_t brain) override {
        auto it = flags_of_brain.find(brain);
        return it != flags_of_brain.end() ? it->second : 0;
    }
    const char* brain_name(std::uint32_t brain) override {
        auto it = names_of_brain.find(brain);
        // The pointer is into the stored string, so it holds until that brain's name is changed.
        return it != names_of_brain.end() ? it->second.c_str() : nullptr;
    }
    const char* game_text(std::int32_t id) override {
        switch (id) {
            case 3604:
                return "Alpha";
            case 3605:
                return "Bravo";
            case 3585:
                return "Charlie";
            default:
                return "";
        }
    }
    void forget_handle(std::uint32_t) override {}
    std::uint32_t player_vehicle() override { return player; }
    std::uint32_t view_vehicle() override { return view; }
    std::uint32_t reserved_entity() override { return reserved; }

    // A squad brain for a mech: controls, brain and its flags and name.
    void give_brain(std::uint32_t mech, std::uint32_t brain, std::uint8_t flags, const char* name = nullptr) {
        // The controls handle is derived from the brain's, so brain 0x50 gets controls 0x1050 and
        // the query on 0x1050 leads back to 0x50.
        const std::uint32_t controls = brain + 0x1000;
        // Add the mech first: indexing an unknown handle creates a default entity that is in
        // neither handle list.
        entities[mech].controls = controls;
        brains_of_controls[controls] = brain;
        flags_of_brain[brain] = flags;
        // A null name leaves an earlier one in place.
        if (name != nullptr) names_of_brain[brain] = name;
    }

    std::map<std::uint32_t, FakeEntity> entities;
    std::vector<std::uint32_t> targets;
    std::map<std::uint32_t, std::uint32_t> brains_of_controls;
    std::map<std::uint32_t, std::uint8_t> flags_of_brain;
    std::map<std::uint32_t, std::string> names_of_brain;
    std::vector<std::string> log;
    std::uint32_t player = 0;
    std::uint32_t view = 0;
    std::uint32_t reserved = 0;
    int freed = 0;
    int events = 0;
};

}  // namespace kv3test
