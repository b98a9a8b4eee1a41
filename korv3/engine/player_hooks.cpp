#include "korv3/engine/player_hooks.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "draxel/qclass/node.h"
#include "draxel/qclass/tree.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/ai_target.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/player_create.h"
#include "korv3/engine/wiring.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/player_time.h"
#include "korv3/pilot/game.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"

namespace korv3 {

namespace {

// Old globals the per-frame action reads and writes.
constexpr std::uint32_t kOldGameRecord = 0x0060861Cu;
constexpr std::uint32_t kPlayerVehicleWord = 0x14u;
constexpr std::uint32_t kOldGlobal5f4c8c = 0x005F4C8Cu;
constexpr std::uint32_t kOldGlobal609a2c = 0x00609A2Cu;
constexpr std::uint32_t kOldGlobal6099c0 = 0x006099C0u;
constexpr std::uint32_t kWordAt64 = 0x64u;

// What a handle of a field rule names.
enum class Owner { kUnit, kActionGame, kMech, kVehicle };

class WiredPlayerHooks;

// One rule of the field reads and writes: the set whose object it serves, the
// offset, the read and (null for a read-only field) the write. The first rule
// whose set knows the handle and whose offset matches serves the access;
// without one the access goes to the store of old globals.
struct FieldRule {
    Owner owner;
    std::uint32_t offset;
    std::uint32_t (*read)(void* object);
    void (*write)(void* object, std::uint32_t value);
};

std::uint32_t handle_of(void* object) {
    GameEngine* engine = wired_engine();
    return object != nullptr && engine != nullptr ? engine->handle_for_any(object) : 0u;
}

MechSlot* unit(void* o) {
    return static_cast<MechSlot*>(o);
}
EntityHeader* mech_masks(void* o) {
    return &static_cast<VehicleRecord*>(o)->block;
}
EntityHeader* vehicle_masks(void* o) {
    return static_cast<BasicVehicle*>(o);
}

// The three team masks in their order: own, friendly, hostile.
template <EntityHeader* (*Masks)(void*)>
constexpr FieldRule mask_rules[3] = {
    {Owner::kMech, 192, [](void* o) { return Masks(o)->side; },
     [](void* o, std::uint32_t v) { Masks(o)->side = v; }},
    {Owner::kMech, 196, [](void* o) { return Masks(o)->friends; },
     [](void* o, std::uint32_t v) { Masks(o)->friends = v; }},
    {Owner::kMech, 200, [](void* o) { return Masks(o)->hostiles; },
     [](void* o, std::uint32_t v) { Masks(o)->hostiles = v; }},
};

// The Instant Action game's fields at the old record's offsets.
template <std::uint32_t Offset>
constexpr FieldRule action_word_rule = {
    Owner::kActionGame, Offset,
    [](void* o) { return static_cast<std::uint32_t>(*static_cast<ActionGame*>(o)->old_word(Offset)); },
    [](void* o, std::uint32_t v) { *static_cast<ActionGame*>(o)->old_word(Offset) = static_cast<std::int32_t>(v); }};

// In the order the reads and writes try them: the units' fields, the Instant
// Action game's, the mechs' controls and masks, the vehicles'.
constexpr FieldRule kFieldRules[] = {
    {Owner::kUnit, 4, [](void* o) { return static_cast<std::uint32_t>(unit(o)->mech); },
     [](void* o, std::uint32_t v) { unit(o)->mech = static_cast<std::int32_t>(v); }},
    // The configuration's handle is read only: a write at 8 goes to the store.
    {Owner::kUnit, 8, [](void* o) { return handle_of(unit(o)->config.get()); }, nullptr},
    {Owner::kUnit, 12, [](void* o) { return static_cast<std::uint32_t>(unit(o)->first); },
     [](void* o, std::uint32_t v) { unit(o)->first = static_cast<std::int32_t>(v); }},
    {Owner::kUnit, 16, [](void* o) { return static_cast<std::uint32_t>(unit(o)->second); },
     [](void* o, std::uint32_t v) { unit(o)->second = static_cast<std::int32_t>(v); }},
    action_word_rule<68>,
    {Owner::kActionGame, 72, [](void* o) { return static_cast<std::uint32_t>(*static_cast<ActionGame*>(o)->old_byte(72)); },
     [](void* o, std::uint32_t v) { *static_cast<ActionGame*>(o)->old_byte(72) = static_cast<std::uint8_t>(v); }},
    action_word_rule<104>,
    action_word_rule<108>,
    action_word_rule<112>,
    {Owner::kMech, 892, [](void* o) { return handle_of(static_cast<VehicleRecord*>(o)->controls); }, nullptr},
    {Owner::kMech, 192, mask_rules<mech_masks>[0].read, mask_rules<mech_masks>[0].write},
    {Owner::kMech, 196, mask_rules<mech_masks>[1].read, mask_rules<mech_masks>[1].write},
    {Owner::kMech, 200, mask_rules<mech_masks>[2].read, mask_rules<mech_masks>[2].write},
    {Owner::kVehicle, 4, [](void* o) { return handle_of(static_cast<BasicVehicle*>(o)->node); }, nullptr},
    {Owner::kVehicle, 228, [](void* o) { return handle_of(static_cast<BasicVehicle*>(o)->controls); },
     nullptr},
    {Owner::kVehicle, 192, mask_rules<vehicle_masks>[0].read, mask_rules<vehicle_masks>[0].write},
    {Owner::kVehicle, 196, mask_rules<vehicle_masks>[1].read, mask_rules<vehicle_masks>[1].write},
    {Owner::kVehicle, 200, mask_rules<vehicle_masks>[2].read, mask_rules<vehicle_masks>[2].write},
};

class WiredPlayerHooks final : public PlayerHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        GameEngine* engine = wired_engine();
        return engine != nullptr ? engine->unported(name, args) : 0;
    }

    // ---- The set-up's node action: only the player module's own routine.
    void set_node_action(std::uint32_t node, std::uint32_t routine) override {
        if (routine != kPlayerFrameAction) return;
        auto* n = static_cast<qcls::Node*>(object_of(node));
        if (n != nullptr) (void)qcls::node_set_action_callback(n, &player_frame_action);
    }

    std::int32_t game_kind() override { return engine_mode(); }
    void end_vehicle_setup() override {}
    std::int32_t random() override { return game_rand(); }

    // The campaign takes the unit: appended at the lance's end it stays
    // registered; at any other index the campaign keeps what it needs of it,
    // the unit is freed and its handle forgotten.
    void campaign_set_unit(std::uint32_t campaign, std::int32_t index, std::uint32_t unit_handle) override {
        CampaignGame* game = engine_campaign_game();
        GameEngine* engine = wired_engine();
        auto* given = static_cast<MechSlot*>(object_of(unit_handle));
        if (game == nullptr || engine == nullptr || campaign == 0 || object_of(campaign) != game || given == nullptr ||
            units_.count(unit_handle) == 0)
            return PlayerHooks::campaign_set_unit(campaign, index, unit_handle);
        const bool appended = index >= 0 && static_cast<std::size_t>(index) == game->lance.size();
        std::unique_ptr<MechSlot> owned = take_made_unit(given);
        // A unit this object did not make belongs to a game's list: the campaign
        // takes a copy and the list keeps its own.
        const bool made_here = owned != nullptr;
        game->set_lance_slot(index, made_here ? std::move(owned) : given->copy());
        if (appended) return;
        units_.erase(unit_handle);
        if (made_here) engine->drop_all_handles(given);
    }

    std::uint32_t new_unit(std::uint32_t, std::int32_t mech) override {
        auto made = std::make_unique<MechSlot>(mech);
        const std::uint32_t h = handle_of(made.get());
        if (h == 0) return 0;
        units_.insert(h);
        made_units_.push_back(std::move(made));
        return h;
    }

    // Differs from the old game: an empty allocation takes a 256-byte block too, so no two callers share an address.
    std::uint32_t old_new(std::uint32_t size) override { return allocate(size); }
    std::uint32_t old_new_block(std::uint32_t size) override { return allocate(size); }

    std::uint32_t peek32(std::uint32_t address, std::uint32_t offset) override {
        if (const FieldRule* rule = rule_for(address, offset, false)) return rule->read(object_of(address));
        GameEngine* engine = wired_engine();
        return engine != nullptr ? engine->old_read32(address + offset) : 0u;
    }

    void poke32(std::uint32_t address, std::uint32_t offset, std::uint32_t value) override {
        if (const FieldRule* rule = rule_for(address, offset, true))
            return rule->write(object_of(address), value);
        if (GameEngine* engine = wired_engine()) engine->old_write32(address + offset, value);
    }

    const char* mech_key(std::int32_t mech) override { return ::korv3::mech_key(mech); }

    void report(std::int32_t code, std::int32_t line, const char* text) override {
        std::fprintf(stderr, "kv3: report %#x player.cpp:%d %s\n", static_cast<unsigned>(code), line,
                     text != nullptr ? text : "");
    }

    // ---- The per-frame action. The core game state steps the entities, the
    // wrecks, the player's vehicle and the camera once a frame itself; these
    // rows leave them to it, lest anything be stepped twice.
    float frame_step() override { return mech_player_refs().frame_step; }
    std::uint32_t player_vehicle_handle() override {
        const std::uint32_t record = old_read(kOldGameRecord);
        return record != 0 ? old_read(record + kPlayerVehicleWord) : 0u;
    }
    std::uint32_t old_global_5f4c8c() override { return old_read(kOldGlobal5f4c8c); }
    std::uint32_t old_word_at_64(std::uint32_t address) override { return old_read(address + kWordAt64); }
    std::uint32_t old_global_609a2c() override { return old_read(kOldGlobal609a2c); }
    void clear_old_global_6099c0() override {
        if (GameEngine* engine = wired_engine()) engine->old_write32(kOldGlobal6099c0, 0);
    }
    void update_player_vehicle(std::uint32_t, float) override {}
    void update_stealth(std::uint32_t, float) override {}
    void update_entities(float) override {}
    void update_wrecks(float) override {}
    void update_texture_cycles(std::int32_t) override {}
    void player_vehicle_refresh(std::uint32_t, float) override {}
    void update_view(std::uint32_t, float) override {}

    void reset() {
        controls_kinds_.clear();
        brains_.clear();
        mechs_.clear();
        vehicles_.clear();
        units_.clear();
        made_units_.clear();
    }

private:
    static void* object_of(std::uint32_t handle) {
        GameEngine* engine = wired_engine();
        return engine != nullptr ? engine->object_of_any_handle(handle) : nullptr;
    }
    // The made unit's ownership, taken out of the units this object made; null
    // for a unit it did not make.
    std::unique_ptr<MechSlot> take_made_unit(const MechSlot* unit) {
        for (auto it = made_units_.begin(); it != made_units_.end(); ++it) {
            if (it->get() != unit) continue;
            std::unique_ptr<MechSlot> taken = std::move(*it);
            made_units_.erase(it);
            return taken;
        }
        return nullptr;
    }
    static std::uint32_t old_read(std::uint32_t address) {
        GameEngine* engine = wired_engine();
        return engine != nullptr ? engine->old_read32(address) : 0u;
    }
    static std::uint32_t allocate(std::uint32_t size) {
        GameEngine* engine = wired_engine();
        return engine != nullptr ? engine->old_address_alloc(size) : 0u;
    }

    // Known: in the owner's set (or, for the mech rules, the player's vehicle
    // when it is not a mech of the set) and still resolved.
    bool knows(Owner owner, std::uint32_t handle) const {
        void* object = object_of(handle);
        if (object == nullptr) return false;
        switch (owner) {
            case Owner::kUnit:
                return units_.count(handle) != 0;
            case Owner::kActionGame:
                return object == engine_action_game();
            case Owner::kMech:
                return mechs_.count(handle) != 0 || object == mech_player_refs().vehicle;
            case Owner::kVehicle:
                return vehicles_.count(handle) != 0;
        }
        return false;
    }

    const FieldRule* rule_for(std::uint32_t handle, std::uint32_t offset, bool writing) const {
        for (const FieldRule& rule : kFieldRules) {
            if (rule.offset != offset || (writing && rule.write == nullptr)) continue;
            if (knows(rule.owner, handle)) return &rule;
        }
        return nullptr;
    }

    std::map<std::uint32_t, std::int32_t> controls_kinds_;
    std::set<std::uint32_t> brains_;
    std::set<std::uint32_t> mechs_;
    std::set<std::uint32_t> vehicles_;
    std::set<std::uint32_t> units_;
    std::vector<std::unique_ptr<MechSlot>> made_units_;
};

WiredPlayerHooks g_hooks;

}  // namespace

PlayerHooks& wired_player_hooks() {
    return g_hooks;
}

void reset_player_maps() {
    g_hooks.reset();
    reset_vehicles();
}

}  // namespace korv3
