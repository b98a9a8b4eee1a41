#include "korv3/mission_wiring/wired_valve_hooks.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/sensors.h"
#include "korv3/ai/valve_hooks.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_services.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace korv3 {

namespace {

// The body part whose destruction destroys a mech.
constexpr std::int32_t kTorso = 1;

// The old brain record began with its copy of the AI parameters: the
// parameter record's table pointer, then the parameter block, 208 bytes in
// all; its rearm time lay at 220. The valve actions write them by old offset.
constexpr std::int32_t kOldParamBlock = 4;
constexpr std::int32_t kOldParamsEnd = 208;
constexpr std::int32_t kOldRearmTime = 220;
static_assert(sizeof(ai::AiParamBlock) == kOldParamsEnd - kOldParamBlock);
static_assert(std::is_trivially_copyable_v<ai::AiParamBlock>);

class WiredValveHooks final : public ai::ValveHooks {
public:
    GameEngine* engine = nullptr;

    void* object_of(std::uint32_t handle) const {
        return engine != nullptr && handle != 0 ? engine->object_of_any_handle(handle) : nullptr;
    }
    // A named entity (N) or the player's vehicle (P): a mech's record.
    VehicleRecord* named_or_player(std::uint32_t handle) const {
        void* object = object_of(handle);
        if (object == nullptr) return nullptr;
        std::int32_t count = 0;
        const NamedEntity* named = named_entities(&count);
        for (std::int32_t i = 0; i < count; ++i) {
            if (named[i].entity == object) return named[i].entity;
        }
        VehicleRecord* player = player_vehicle();
        return player != nullptr && player == object ? player : nullptr;
    }
    // A registered vehicle (V).
    BasicVehicle* vehicle_of(std::uint32_t handle) const {
        void* object = object_of(handle);
        return object != nullptr && is_live_entity(object) ? static_cast<BasicVehicle*>(object) : nullptr;
    }
    std::uint32_t handle_of(void* object) const {
        return engine != nullptr && object != nullptr ? static_cast<std::uint32_t>(engine->handle_for_any(object))
                                                      : 0;
    }

    // Brains and nets are named by typed handles, as the slots that take them back look them up.
    std::uint32_t brain_handle(ai::Brain* brain) const {
        return engine != nullptr && brain != nullptr ? static_cast<std::uint32_t>(engine->handle_for(brain)) : 0;
    }

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        return engine != nullptr ? engine->unported(name, args) : 0;
    }
    void report(std::uint32_t kind, std::int32_t line, const char* message) override {
        std::fprintf(stderr, "kv3: report %#x QRdrValve.cpp:%d %s\n", kind, line, message != nullptr ? message : "");
    }
    std::uint32_t find_sound(const char* name) override {
        return name != nullptr && engine != nullptr ? engine->find_sound(name) : 0;
    }
    // Without a position, at full volume.
    void play_sound(std::uint32_t sound) override {
        if (engine != nullptr && sound != 0) (void)engine->play_sound_instance(sound, 1.0f);
    }
    std::uint32_t find_entity(const char* name) override { return static_cast<std::uint32_t>(korv3::find_entity(name)); }
    std::uint32_t as_vehicle(std::uint32_t entity) override {
        if (named_or_player(entity) != nullptr || vehicle_of(entity) != nullptr) return entity;
        return ValveHooks::as_vehicle(entity);
    }
    std::uint32_t as_mover(std::uint32_t entity) override {
        if (named_or_player(entity) != nullptr || vehicle_of(entity) != nullptr) return entity;
        return ValveHooks::as_mover(entity);
    }
    // A registered vehicle is destroyed by its own kill, not through its parts.
    std::uint32_t as_destructible_vehicle(std::uint32_t entity) override {
        if (vehicle_of(entity) != nullptr) return 0;
        if (named_or_player(entity) != nullptr) return entity;
        return ValveHooks::as_destructible_vehicle(entity);
    }
    std::uint32_t controls_of(std::uint32_t mover) override {
        if (BasicVehicle* v = vehicle_of(mover)) return handle_of(entity_controls(v));
        if (VehicleRecord* m = named_or_player(mover)) return handle_of(m->controls);
        return ValveHooks::controls_of(mover);
    }
    std::uint32_t brain_of(std::uint32_t controls) override {
        void* object = object_of(controls);
        if (object == nullptr) return 0;
        if (ai::Brain* brain = brain_of_controls(static_cast<const VehicleControls*>(object))) return brain_handle(brain);
        std::int32_t count = 0;
        const NamedEntity* named = named_entities(&count);
        for (std::int32_t i = 0; i < count; ++i) {
            if (named[i].entity != nullptr && named[i].entity->controls == object)
                return brain_handle(brain_of_entity(named[i].entity));
        }
        return 0;
    }
    void destroy_entity(std::uint32_t entity) override {
        if (BasicVehicle* v = vehicle_of(entity)) return vehicle_kill_any(v, 0, 0);
        ValveHooks::destroy_entity(entity);
    }
    // A mech goes with its torso.
    void destroy_vehicle(std::uint32_t vehicle) override {
        VehicleRecord* mech = named_or_player(vehicle);
        MechPart* torso = mech != nullptr ? mech->part(kTorso) : nullptr;
        if (torso != nullptr) torso->destroy(0, 1);
    }
    void set_shutdown(std::uint32_t vehicle, bool on) override { ai::brain_hooks()->set_shut_down(vehicle, on ? 1 : 0); }
    void place(std::uint32_t mover, const float* point, float yaw) override {
        if (BasicVehicle* v = vehicle_of(mover)) return vehicle_place(v, point, yaw);
        if (VehicleRecord* m = named_or_player(mover)) return place_entity(m, point, yaw);
        ValveHooks::place(mover, point, yaw);
    }
    ai::Brain* brain_object(std::uint32_t brain) const {
        return engine != nullptr && brain != 0 ? engine->object_for_handle<ai::Brain>(brain) : nullptr;
    }
    // The net the brain's current behaviour runs; 0 for no brain or an empty stack.
    std::uint32_t current_step(std::uint32_t brain) override {
        ai::Brain* b = brain_object(brain);
        ai::AiNet* net = b != nullptr ? b->top_net() : nullptr;
        return net != nullptr ? static_cast<std::uint32_t>(engine->handle_for(net)) : 0;
    }
    // The brain behind the controls starts the net afresh.
    void restart_step(std::uint32_t controls, std::uint32_t step) override {
        ai::Brain* b = brain_object(brain_of(controls));
        ai::AiNet* net = engine != nullptr && step != 0 ? engine->object_for_handle<ai::AiNet>(step) : nullptr;
        if (b != nullptr && net != nullptr) (void)b->start_net(net);
    }
    // The scan actions (aim, hit and time scans, "can leave" with the rearm
    // time) and the attack strategy write the brain's fields by old offset.
    void set_brain_field(std::uint32_t brain, std::int32_t key, std::uint32_t value) override {
        ai::Brain* b = brain_object(brain);
        if (b == nullptr) return;
        if (key == kOldRearmTime) {
            b->activation_time = std::bit_cast<float>(value);
            return;
        }
        // Differs from the old game: a word at 0 to 3 overwrote the parameter
        // record's table pointer and one at 205 to 207 ran past the block; here
        // such writes, like any other offset, change nothing.
        if (key < kOldParamBlock || key > kOldParamsEnd - 4) return;
        std::memcpy(reinterpret_cast<unsigned char*>(&b->params.block()) + (key - kOldParamBlock), &value,
                    sizeof value);
    }
    void set_team_masks(std::uint32_t entity, std::uint32_t own, std::uint32_t allies,
                        std::uint32_t enemies) override {
        if (BasicVehicle* v = vehicle_of(entity)) {
            (void)team_word(v, 192, nullptr, &own);
            (void)team_word(v, 196, nullptr, &allies);
            (void)team_word(v, 200, nullptr, &enemies);
        } else if (VehicleRecord* m = named_or_player(entity)) {
            m->block.side = own;
            m->block.friends = allies;
            m->block.hostiles = enemies;
        }
        korv3::sensor_flag_clear();
    }
    void mission_abort() override { mission_failure(); }
    // A "missioncomplete" valve action keeps its report and completes
    // nothing, as in the old game: a mission's valves win nothing by it.
    float now() override { return ai::brain_hooks()->mission_time(); }
};

WiredValveHooks& wired() {
    static WiredValveHooks hooks;
    return hooks;
}

}  // namespace

ai::ValveHooks& wired_valve_hooks(GameEngine* engine) {
    wired().engine = engine;
    return wired();
}

}  // namespace korv3
