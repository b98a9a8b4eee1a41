#include "korv3/player/player_hooks.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/tree.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/ai_vehicle_controls.h"
#include "korv3/ai/aiv_file.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/target_hooks.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/ai_controls.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_skin.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/player_time.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/player/launch.h"
#include "korv3/player/player_create.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "korv3/vehicle_unit/waynet_queries.h"

namespace korv3 {

namespace {

// Old globals the per-frame action reads and writes.
constexpr std::uint32_t kOldGlobal5f4c8c = 0x005F4C8Cu;
constexpr std::uint32_t kOldGlobal609a2c = 0x00609A2Cu;
constexpr std::uint32_t kOldGlobal6099c0 = 0x006099C0u;
constexpr std::uint32_t kWordAt64 = 0x64u;

// What a handle of a field rule names.
enum class Owner { kUnit, kActionGame, kMech, kVehicle, kBrain };

// The kinds of controls the object makes.
constexpr std::int32_t kMechAiControls = 1;
constexpr std::int32_t kVehicleAiControls = 2;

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
// Every change of a mask tells the sensors, as the masks' own setter does.
template <EntityHeader* (*Masks)(void*)>
constexpr FieldRule mask_rules[3] = {
    {Owner::kMech, 192, [](void* o) { return Masks(o)->side; },
     [](void* o, std::uint32_t v) { Masks(o)->side = v, ai::target_hooks()->teams_changed(); }},
    {Owner::kMech, 196, [](void* o) { return Masks(o)->friends; },
     [](void* o, std::uint32_t v) { Masks(o)->friends = v, ai::target_hooks()->teams_changed(); }},
    {Owner::kMech, 200, [](void* o) { return Masks(o)->hostiles; },
     [](void* o, std::uint32_t v) { Masks(o)->hostiles = v, ai::target_hooks()->teams_changed(); }},
};

// A brain handle names the AI parameters its brain drives by. The old record
// began with its table pointer, so an old offset is the block's offset plus 4;
// only the fields the player module reaches are mapped.
ai::AiParamBlock* brain_params(void* o) {
    return static_cast<ai::AiParams*>(o);
}
template <std::int32_t ai::AiParamBlock::*Field>
constexpr FieldRule brain_word_rule(std::uint32_t offset) {
    return {Owner::kBrain, offset,
            [](void* o) { return static_cast<std::uint32_t>(brain_params(o)->*Field); },
            [](void* o, std::uint32_t v) { brain_params(o)->*Field = static_cast<std::int32_t>(v); }};
}

// The Instant Action game's fields at the old record's offsets.
template <std::uint32_t Offset>
constexpr FieldRule action_word_rule = {
    Owner::kActionGame, Offset,
    [](void* o) { return static_cast<std::uint32_t>(*static_cast<ActionGame*>(o)->old_word(Offset)); },
    [](void* o, std::uint32_t v) { *static_cast<ActionGame*>(o)->old_word(Offset) = static_cast<std::int32_t>(v); }};

// In the order the reads and writes try them: the brain records', the units' fields, the Instant
// Action game's, the mechs' controls and masks, the vehicles'.
constexpr FieldRule kFieldRules[] = {
    // The switch that keeps a mech's brain awake while the mech settles.
    brain_word_rule<&ai::AiParamBlock::always_active>(136),
    {Owner::kUnit, 4, [](void* o) { return static_cast<std::uint32_t>(unit(o)->mech); },
     [](void* o, std::uint32_t v) { unit(o)->mech = static_cast<std::int32_t>(v); }},
    // The configuration's handle is read only: a write at 8 goes to the store.
    {Owner::kUnit, 8, [](void* o) { return handle_of(unit(o)->config.get()); }, nullptr},
    {Owner::kUnit, 12, [](void* o) { return static_cast<std::uint32_t>(unit(o)->first); },
     [](void* o, std::uint32_t v) { unit(o)->first = static_cast<std::int32_t>(v); }},
    {Owner::kUnit, 16, [](void* o) { return static_cast<std::uint32_t>(unit(o)->second); },
     [](void* o, std::uint32_t v) { unit(o)->second = static_cast<std::int32_t>(v); }},
    // A campaign lance slot's vehicle record, by its number in the mission's file.
    {Owner::kUnit, 20, [](void* o) { return static_cast<std::uint32_t>(unit(o)->record_entry); },
     [](void* o, std::uint32_t v) { unit(o)->record_entry = static_cast<std::int32_t>(v); }},
    action_word_rule<68>,
    {Owner::kActionGame, 72,
     [](void* o) { return static_cast<std::uint32_t>(*static_cast<ActionGame*>(o)->old_byte(72)); },
     [](void* o, std::uint32_t v) {
         *static_cast<ActionGame*>(o)->old_byte(72) = static_cast<std::uint8_t>(v);
     }},
    action_word_rule<104>,
    action_word_rule<108>,
    action_word_rule<112>,
    action_word_rule<124>,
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

    // ---- The mission's set-up.
    void reset_mission_lists() override {
        clear_named_entities();
        // The mission's path nets 1 to 99, compiled afresh through the net editor.
        ai::load_mission_nets();
    }
    void start_waynets() override { ::korv3::start_waynets(); }
    std::uint32_t create_player_node() override {
        qcls::Node* node = qcls::object3d_create();
        if (node == nullptr) return 0;
        node->flags |= qcls::kActive;
        return handle_of(node);
    }
    void set_node_priority(std::uint32_t node, std::int32_t priority) override {
        if (auto* n = static_cast<qcls::Node*>(object_of(node)))
            (void)qcls::node_set_action_priority(n, static_cast<std::uint32_t>(priority));
    }

    // ---- Reader entries: a loaded tree and the values found in it go by
    // handles, which go with the tree when it is freed.
    std::uint32_t reader_load(const char* name) override {
        qrdr::Node* tree = name != nullptr ? qrdr::load_entry(name) : nullptr;
        const std::uint32_t h = handle_of(tree);
        if (h != 0) trees_[h];
        return h;
    }
    std::uint32_t reader_find(std::uint32_t node, const char* key) override {
        const auto* n = static_cast<const qrdr::Node*>(object_of(node));
        if (n == nullptr || key == nullptr) return 0;
        return tree_value(node, qrdr::find_value(n, key));
    }
    void reader_free(std::uint32_t node) override {
        auto* tree = static_cast<qrdr::Node*>(object_of(node));
        const auto found = trees_.find(node);
        if (tree == nullptr || found == trees_.end()) return;
        if (GameEngine* engine = wired_engine()) {
            for (const std::uint32_t value : found->second) engine->drop_all_handles(object_of(value));
            engine->drop_all_handles(tree);
        }
        trees_.erase(found);
        qrdr::free_node(tree);
    }
    // Element `index` of a list; a single value stands for a list of one.
    float reader_list_float(std::uint32_t list, std::int32_t index) override {
        const qrdr::Node* item = list_item(list, index);
        float value = 0.0f;
        return item != nullptr && qrdr::node_float(item, &value) ? value : 0.0f;
    }
    std::uint32_t reader_list_element(std::uint32_t list, std::int32_t index) override {
        return tree_value(list, list_item(list, index));
    }

    // ---- The games.
    std::uint32_t campaign_game() override { return handle_of(engine_campaign_game()); }
    // The campaign's units: 0 the player's, 1 on the lance; 0 past the end.
    std::uint32_t game_unit(std::int32_t index) override {
        CampaignGame* game = engine_campaign_game();
        if (game == nullptr) return PlayerHooks::game_unit(index);
        return game_unit_handle(game->slot(index));
    }
    std::uint32_t campaign_unit(std::uint32_t campaign, std::int32_t index) override {
        CampaignGame* game = matched_campaign(campaign);
        if (game == nullptr) return PlayerHooks::campaign_unit(campaign, index);
        return game_unit_handle(game->slot(index));
    }
    std::int32_t campaign_unit_count(std::uint32_t campaign) override {
        const CampaignGame* game = matched_campaign(campaign);
        if (game == nullptr) return PlayerHooks::campaign_unit_count(campaign);
        return game->lance_count();
    }
    void campaign_set_lance_size(std::uint32_t campaign, std::int32_t count) override {
        CampaignGame* game = engine_campaign_game();
        if (game == nullptr || campaign == 0 || object_of(campaign) != game)
            return PlayerHooks::campaign_set_lance_size(campaign, count);
        game->lance_size = count;
    }

    // The training game: in a training mission the mission object of the
    // current game's record (the engine's answer for that record), else 0.
    std::int32_t training_game() override {
        GameEngine* engine = wired_engine();
        if (engine == nullptr || engine_mode() != kModeTraining) return 0;
        return static_cast<std::int32_t>(engine->old_mission_object(engine->old_read32(kOldMissionStartWord)));
    }
    // The training's player unit: the player slot of the current pilot's
    // training game, registered as a unit.
    std::uint32_t training_unit(std::int32_t value) override {
        PilotFile* pilot = current_pilot();
        TrainingGame* game = pilot != nullptr ? pilot->training_game() : nullptr;
        if (value == 0 || engine_mode() != kModeTraining || game == nullptr)
            return PlayerHooks::training_unit(value);
        const std::uint32_t h = handle_of(&game->player);
        if (h != 0) units_.insert(h);
        return h;
    }
    // A known unit takes a copy of the configuration; one of another mech is
    // refused and the unit keeps what it had.
    void unit_set_config(std::uint32_t unit_handle, std::uint32_t config_handle) override {
        auto* unit = static_cast<MechSlot*>(object_of(unit_handle));
        if (unit == nullptr || units_.count(unit_handle) == 0) return PlayerHooks::unit_set_config(unit_handle, config_handle);
        const auto* config = static_cast<const MechConfig*>(object_of(config_handle));
        if (config == nullptr || config->chassis != unit->mech) return;
        (void)unit->set_config(config_copy(config->name.c_str(), *config));
    }

    // ---- The vehicle records, the definitions, the nets.
    ai::AivRecord* aiv_find(ai::AivRecord* record, const char* name) override {
        return ai::aiv_record_load(record, name);
    }
    ai::AivRecord* aiv_at(ai::AivRecord* record, std::int32_t index, const char** name) override {
        return ai::aiv_record_at(record, index, name);
    }
    std::int32_t aiv_count() override { return ai::aiv_file().entry_count(); }
    std::uint32_t mech_definition(std::int32_t mech) override {
        return handle_of(mech_build_hooks()->mech_definition(mech));
    }
    std::uint32_t entity_definition(std::uint32_t entity) override {
        VehicleRecord* v = mech_entity(object_of(entity));
        return v != nullptr && v->data != nullptr ? mech_definition(v->data->chassis) : 0u;
    }
    // A definition's configurations: its stock loadouts in file order, then
    // the ones the player saved for it.
    std::int32_t loadout_count(std::uint32_t definition) override {
        const ChassisConfigs* list = configs_of(definition);
        return list != nullptr ? static_cast<std::int32_t>(list->configs.size()) : 0;
    }
    std::uint32_t loadout_at(std::uint32_t definition, std::int32_t index) override {
        const ChassisConfigs* list = configs_of(definition);
        if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->configs.size()) return 0;
        return handle_of(list->configs[static_cast<std::size_t>(index)].get());
    }
    std::int32_t skin_count(std::uint32_t definition) override {
        const SkinTable* table = skins_of(definition);
        return table != nullptr ? static_cast<std::int32_t>(table->skins.size()) : 0;
    }
    std::uint32_t skin_at(std::uint32_t definition, std::int32_t index) override {
        const SkinTable* table = skins_of(definition);
        if (table == nullptr || index < 0 || static_cast<std::size_t>(index) >= table->skins.size()) return 0;
        return handle_of(table->skins[static_cast<std::size_t>(index)]);
    }
    std::int32_t stock_mech_index(const char* key) override {
        return key != nullptr ? ::korv3::mech_index(key) : -1;
    }
    std::uint32_t find_net(std::int32_t number) override { return handle_of(qnet::find_net(number)); }
    std::uint32_t as_ai_net(std::uint32_t net) override {
        return handle_of(dynamic_cast<ai::AiNet*>(static_cast<qnet::Object*>(object_of(net))));
    }
    // The net a brain runs: a compiled net (a waynet too) or an AI net of its
    // own behaviour; a region drives nothing.
    std::uint32_t compiled_net(std::uint32_t net) override {
        auto* ai_net = dynamic_cast<ai::AiNet*>(static_cast<qnet::Object*>(object_of(net)));
        if (ai_net == nullptr || ai_net->as_region() != nullptr) return 0;
        if (ai::CompiledNet* compiled = ai_net->as_compiled_net()) return handle_of(compiled);
        return net;
    }

    // ---- Controls and their brains.
    std::uint32_t new_ai_controls(std::uint32_t address, std::uint32_t net, std::uint32_t record) override {
        const ai::AivRecord* params = record_of(record);
        if (params == nullptr) return PlayerHooks::new_ai_controls(address, net, record);
        // The brain runs the net it is made with: a lancemate's is the
        // player's vehicle net, not its record's.
        AiControls* controls =
            AiControls::create(nullptr, nullptr, params, static_cast<qnet::Object*>(object_of(net)));
        const std::uint32_t h = handle_of(static_cast<MechControls*>(controls));
        if (h == 0) {
            delete controls;
            return 0;
        }
        controls_kinds_[h] = kMechAiControls;
        return h;
    }
    std::uint32_t new_ai_vehicle_controls(std::uint32_t address, std::uint32_t net,
                                          std::uint32_t record) override {
        const ai::AivRecord* params = record_of(record);
        if (params == nullptr) return PlayerHooks::new_ai_vehicle_controls(address, net, record);
        auto* controls =
            new ai::AiVehicleControls(nullptr, static_cast<qnet::Object*>(object_of(net)), *params);
        const std::uint32_t h = handle_of(static_cast<VehicleControls*>(controls));
        if (h == 0) {
            delete controls;
            return 0;
        }
        controls_kinds_[h] = kVehicleAiControls;
        return h;
    }
    void delete_controls(std::uint32_t controls) override {
        const auto kind = controls_kinds_.find(controls);
        void* object = object_of(controls);
        if (kind == controls_kinds_.end() || object == nullptr) return PlayerHooks::delete_controls(controls);
        GameEngine* engine = wired_engine();
        if (ai::AiParams* params = brain_record(kind->second, object)) {
            brains_.erase(handle_of(params));
            if (engine != nullptr) engine->drop_all_handles(params);
        }
        if (engine != nullptr) engine->drop_all_handles(object);
        if (kind->second == kMechAiControls)
            delete static_cast<AiControls*>(static_cast<MechControls*>(object));
        else
            delete static_cast<ai::AiVehicleControls*>(static_cast<VehicleControls*>(object));
        controls_kinds_.erase(kind);
    }
    std::uint32_t controls_brain(std::uint32_t controls) override {
        const auto kind = controls_kinds_.find(controls);
        void* object = object_of(controls);
        if (kind == controls_kinds_.end() || object == nullptr) return player_brain(controls);
        ai::AiParams* params = brain_record(kind->second, object);
        const std::uint32_t h = handle_of(params);
        if (h != 0) brains_.insert(h);
        return h;
    }

    // The player's duties: the brain the player's controls drive by takes the
    // record's active duties.
    void brain_take_record_list(std::uint32_t brain, std::uint32_t record) override {
        auto* params = knows(Owner::kBrain, brain) ? static_cast<ai::AiParams*>(object_of(brain)) : nullptr;
        const ai::AivRecord* from = record_of(record);
        if (params == nullptr || from == nullptr) return PlayerHooks::brain_take_record_list(brain, record);
        if (!from->conditions) return;
        if (!params->conditions) params->conditions = std::make_unique<ai::ConditionList>();
        for (const ai::ParamCondition& duty : *from->conditions)
            if (duty.valve != nullptr) params->conditions->push_back(duty);
    }
    // The net the player's lancemates follow: the player's vehicle net, made
    // on first use and numbered by the handle.
    std::uint32_t player_vehicle_net(std::uint32_t entity) override {
        VehicleRecord* player = player_vehicle();
        if (entity == 0 || player == nullptr || object_of(entity) != player)
            return PlayerHooks::player_vehicle_net(entity);
        return handle_of(
            ai::vehicle_net(&player->block, static_cast<ai::EntityHandle>(entity), ai::brain_hooks()));
    }

    // ---- Mechs.
    // Only the mech AI controls this object made drive a mech it builds.
    std::uint32_t create_mech(std::int32_t mech, std::uint32_t controls, std::int32_t loadout,
                              const char* name) override {
        const auto kind = controls_kinds_.find(controls);
        void* object = object_of(controls);
        if (kind == controls_kinds_.end() || kind->second != kMechAiControls || object == nullptr)
            return PlayerHooks::create_mech(mech, controls, loadout, name);
        auto* driver = static_cast<AiControls*>(static_cast<MechControls*>(object));
        VehicleRecord* v = VehicleRecord::create(mech, static_cast<MechControls*>(driver), loadout, name);
        if (v == nullptr) return 0;
        static_cast<MechControls*>(driver)->attach(v);
        GameEngine* engine = wired_engine();
        const std::uint32_t h = engine != nullptr ? engine->handle_for(v) : 0u;
        driver->handle = static_cast<ai::EntityHandle>(h);
        register_entity(v, static_cast<MechControls*>(driver), name);
        if (h != 0) mechs_.insert(h);
        return h;
    }
    void mech_apply_skin(std::uint32_t mech, std::uint32_t skin) override {
        VehicleRecord* v = mech_entity(object_of(mech));
        if (v != nullptr) (void)v->apply_skin(static_cast<const SkinEntry*>(object_of(skin)));
    }
    void mech_apply_config(std::uint32_t mech, std::uint32_t config) override {
        VehicleRecord* v = known_mech(mech);
        if (v == nullptr) return PlayerHooks::mech_apply_config(mech, config);
        (void)v->apply_config(static_cast<MechConfig*>(object_of(config)));
    }
    std::int32_t place_mech(std::uint32_t mech, std::uint32_t record, std::uint32_t heading) override {
        VehicleRecord* v = known_mech(mech);
        const ai::AivRecord* at = record_of(record);
        if (v == nullptr || at == nullptr) return PlayerHooks::place_mech(mech, record, heading);
        attach_to_world(v->root);
        v->place(at->start_position, at->start_heading);
        return 1;
    }
    void update_mech(std::uint32_t mech, float step) override {
        VehicleRecord* v = known_mech(mech);
        if (v == nullptr) return PlayerHooks::update_mech(mech, step);
        mech_update(v, step);
    }
    void set_shut_down(std::uint32_t entity, std::int32_t flag) override {
        if (VehicleRecord* v = mech_entity(object_of(entity))) v->set_shut_down(flag);
    }

    // ---- Vehicles and field bases.
    std::uint32_t create_field_base(std::uint32_t controls, const char* type, const char* name) override {
        return make_vehicle(controls, type, name, true);
    }
    std::uint32_t create_vehicle(std::uint32_t controls, const char* type, const char* name) override {
        return make_vehicle(controls, type, name, false);
    }
    void set_vehicle_name(std::uint32_t vehicle, const char* name) override {
        BasicVehicle* v = known_vehicle(vehicle);
        if (v == nullptr) return PlayerHooks::set_vehicle_name(vehicle, name);
        if (v->node != nullptr && name != nullptr) qcls::node_set_name(v->node, name);
    }
    void place_vehicle(std::uint32_t vehicle, std::uint32_t record, std::uint32_t heading) override {
        BasicVehicle* v = known_vehicle(vehicle);
        const ai::AivRecord* at = record_of(record);
        if (v == nullptr || at == nullptr) return PlayerHooks::place_vehicle(vehicle, record, heading);
        veh_basic_place(v, at->start_position, at->start_heading);
    }
    void setup_vehicle(std::uint32_t vehicle, std::uint32_t node, const char* name,
                       std::int32_t value) override {
        BasicVehicle* v = known_vehicle(vehicle);
        const VehicleUnitCalls& calls = vehicle_unit_calls();
        if (v == nullptr) return PlayerHooks::setup_vehicle(vehicle, node, name, value);
        if (calls.load_vehicle != nullptr)
            calls.load_vehicle(v, static_cast<const qrdr::Node*>(object_of(node)), name, value);
    }
    // The old code named the controls by an address 1892 bytes into them.
    void setup_vehicle_controls(std::uint32_t address, std::uint32_t node, std::uint32_t element,
                                const char* name, const char* type, std::int32_t value) override {
        BasicVehicle* v = address != 0 ? vehicle_of_controls(address - kControlsSetupOffset) : nullptr;
        if (v == nullptr)
            return PlayerHooks::setup_vehicle_controls(address, node, element, name, type, value);
        // The vehicle's controls drive it with the mission's nominal gravity.
        v->controls->gravity = player_gravity();
        const VehicleUnitCalls& calls = vehicle_unit_calls();
        if (calls.setup_dynamics != nullptr)
            (void)calls.setup_dynamics(v, static_cast<const qrdr::Node*>(object_of(element)), name, type);
    }
    // The drive stopped and the collision points put around the vehicle.
    void refresh_vehicle_mounts(std::uint32_t vehicle) override {
        BasicVehicle* v = known_vehicle(vehicle);
        if (v == nullptr) return PlayerHooks::refresh_vehicle_mounts(vehicle);
        if (const VehicleUnitCalls& calls = vehicle_unit_calls(); calls.refresh_mounts != nullptr)
            calls.refresh_mounts(v);
    }
    // The hit callback and the target notice.
    void watch_vehicle_hits(std::uint32_t vehicle, std::uint32_t node) override {
        BasicVehicle* v = known_vehicle(vehicle);
        if (v == nullptr) return PlayerHooks::watch_vehicle_hits(vehicle, node);
        if (const VehicleUnitCalls& calls = vehicle_unit_calls(); calls.start_vehicle != nullptr)
            calls.start_vehicle(v);
    }
    // The vehicle's position from its nodes, only while its node has parts
    // under it; one of ours without them has nothing to follow and keeps its
    // place, with nothing left undone to report.
    void sync_vehicle(std::uint32_t vehicle) override {
        BasicVehicle* v = known_vehicle(vehicle);
        if (v == nullptr) return PlayerHooks::sync_vehicle(vehicle);
        if (v->node == nullptr || v->node->child_count == 0) return;
        if (const VehicleUnitCalls& calls = vehicle_unit_calls(); calls.sync_vehicle != nullptr)
            calls.sync_vehicle(v);
    }

    // ---- Instant Action: only the running game's units.
    std::uint32_t action_game() override {
        return engine_mode() == kModeInstantAction ? handle_of(engine_action_game()) : 0u;
    }
    std::uint32_t action_unit(std::uint32_t game, std::int32_t index) override {
        ActionGame* ia = matched_action(game);
        if (ia == nullptr) return PlayerHooks::action_unit(game, index);
        return game_unit_handle(ia->unit(index));
    }
    bool action_unit_present(std::uint32_t game, std::int32_t position) override {
        const ActionGame* ia = matched_action(game);
        if (ia == nullptr) return PlayerHooks::action_unit_present(game, position);
        return position >= 0 && position <= 10 && ia->unit_flag(position);
    }
    void action_prune_units(std::uint32_t game) override {
        ActionGame* ia = matched_action(game);
        if (ia == nullptr) return PlayerHooks::action_prune_units(game);
        ia->remove_unflagged();
    }
    std::uint32_t action_add_unit(std::uint32_t game, std::int32_t mech, std::uint8_t flag,
                                  std::uint32_t config, std::int32_t value) override {
        ActionGame* ia = matched_action(game);
        if (ia == nullptr) return PlayerHooks::action_add_unit(game, mech, flag, config, value);
        return game_unit_handle(
            ia->add_unit(mech, flag, static_cast<const MechConfig*>(object_of(config)), value));
    }
    void unit_set_first_word(std::uint32_t unit_handle, std::int32_t value) override {
        MechSlot* u = knows(Owner::kUnit, unit_handle) ? unit(object_of(unit_handle)) : nullptr;
        if (u == nullptr) return PlayerHooks::unit_set_first_word(unit_handle, value);
        u->first = value;
    }
    void unit_set_second_word(std::uint32_t unit_handle, std::int32_t value) override {
        MechSlot* u = knows(Owner::kUnit, unit_handle) ? unit(object_of(unit_handle)) : nullptr;
        if (u == nullptr) return PlayerHooks::unit_set_second_word(unit_handle, value);
        u->second = value;
    }

    std::int32_t mech_class(std::int32_t mech) override { return ::korv3::mech_class(mech); }
    void attach_controls(std::uint32_t mech, std::uint32_t controls) override {
        VehicleRecord* v = known_mech(mech);
        if (v == nullptr) return PlayerHooks::attach_controls(mech, controls);
        auto* driver = static_cast<MechControls*>(object_of(controls));
        if (controls != 0 && driver == nullptr) return PlayerHooks::attach_controls(mech, controls);
        v->controls = driver;
        if (driver != nullptr) driver->attach(v);
    }

    // The module names a record or a reader node it holds by its object's
    // handle; the object outlives the calls that name it.
    std::uint32_t old_address_of(const void* record) override {
        const std::uint32_t h = handle_of(const_cast<void*>(record));
        if (h != 0) records_.insert(h);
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

    // The world position of a mech's or a registered vehicle's scene node;
    // anything else keeps the reporting default and its reads.
    void entity_position(std::uint32_t entity, float* point) override {
        if (point != nullptr && entity_world_position(object_of(entity), point)) return;
        PlayerHooks::entity_position(entity, point);
    }

    void report(std::int32_t code, std::int32_t line, const char* text) override {
        std::fprintf(stderr, "kv3: report %#x player.cpp:%d %s\n", static_cast<unsigned>(code), line,
                     text != nullptr ? text : "");
    }

    // ---- The per-frame action. The core game state steps the entities, the
    // player's vehicle and the camera once a frame itself; these rows leave
    // them to it, lest anything be stepped twice. The wrecks are stepped here
    // (a dead mech's own update stops at its death): their fall, a network
    // game's respawn and its state sends and end.
    float frame_step() override { return mech_player_refs().frame_step; }
    std::uint32_t player_vehicle_handle() override { return ::korv3::player_vehicle_handle(game_link()); }
    std::uint32_t old_global_5f4c8c() override { return old_read(kOldGlobal5f4c8c); }
    std::uint32_t old_word_at_64(std::uint32_t address) override { return old_read(address + kWordAt64); }
    std::uint32_t old_global_609a2c() override { return old_read(kOldGlobal609a2c); }
    void clear_old_global_6099c0() override {
        if (GameEngine* engine = wired_engine()) engine->old_write32(kOldGlobal6099c0, 0);
    }
    void update_player_vehicle(std::uint32_t, float) override {}
    // The view is the stealth vehicle's own: it takes the frame's step. A
    // zero handle (a mission without one, looked at through no vehicle) names
    // nothing to step or to report.
    void update_stealth(std::uint32_t entity, float step) override {
        if (entity == 0) return;
        const VehicleUnitCalls& calls = vehicle_unit_calls();
        BasicVehicle* stealth = calls.stealth_vehicle != nullptr ? calls.stealth_vehicle() : nullptr;
        if (stealth != nullptr && object_of(entity) == stealth) {
            if (calls.stealth_frame != nullptr) calls.stealth_frame(stealth, step);
            return;
        }
        PlayerHooks::update_stealth(entity, step);
    }
    void update_entities(float) override {}
    void update_wrecks(float step) override { wreck_list_update(step); }
    void update_texture_cycles(std::int32_t) override {}
    // After the entities moved: the player's vehicle only.
    void player_vehicle_refresh(std::uint32_t entity, float value) override {
        VehicleRecord* vehicle = live_player_vehicle();
        if (vehicle == nullptr || entity == 0 || object_of(entity) != vehicle) {
            PlayerHooks::player_vehicle_refresh(entity, value);
            return;
        }
        vehicle->refresh_player();
    }
    void update_view(std::uint32_t, float) override {}

    // The handle of controls this object made and still holds that are the
    // object; 0 for anything else.
    std::uint32_t made_controls_of(const void* object) const {
        if (object == nullptr) return 0;
        for (const auto& [handle, kind] : controls_kinds_)
            if (object_of(handle) == object) return handle;
        return 0;
    }

    void reset() {
        controls_kinds_.clear();
        brains_.clear();
        mechs_.clear();
        vehicles_.clear();
        units_.clear();
        made_units_.clear();
        trees_.clear();
        records_.clear();
    }

private:
    // The campaign game of the handle when it is the engine's.
    static CampaignGame* matched_campaign(std::uint32_t campaign) {
        CampaignGame* game = engine_campaign_game();
        return game != nullptr && campaign != 0 && object_of(campaign) == game ? game : nullptr;
    }
    // The brain of the player's own controls: the AI parameters the launch
    // gave them; any other controls are reported.
    std::uint32_t player_brain(std::uint32_t controls) {
        VehicleRecord* player = player_vehicle();
        MechControls* own = player_controls_get();
        ai::AiParams* params = player_ai_params().get();
        if (controls == 0 || player == nullptr || own == nullptr || player->controls != own ||
            handle_of(own) != controls || params == nullptr)
            return PlayerHooks::controls_brain(controls);
        const std::uint32_t h = handle_of(params);
        if (h != 0) brains_.insert(h);
        return h;
    }
    // The Instant Action game of the handle when it is the running one.
    static ActionGame* matched_action(std::uint32_t game) {
        ActionGame* ia = engine_mode() == kModeInstantAction ? engine_action_game() : nullptr;
        return ia != nullptr && game != 0 && object_of(game) == ia ? ia : nullptr;
    }
    // A unit of a game's roster, registered (0 for none).
    std::uint32_t game_unit_handle(MechSlot* u) {
        const std::uint32_t h = handle_of(u);
        if (h != 0) units_.insert(h);
        return h;
    }
    // The old offset of the controls' set-up block.
    static constexpr std::uint32_t kControlsSetupOffset = 1892;

    const ai::AivRecord* record_of(std::uint32_t handle) const {
        return records_.count(handle) != 0 ? static_cast<const ai::AivRecord*>(object_of(handle)) : nullptr;
    }
    VehicleRecord* known_mech(std::uint32_t handle) const {
        return knows(Owner::kMech, handle) ? mech_entity(object_of(handle)) : nullptr;
    }
    BasicVehicle* known_vehicle(std::uint32_t handle) const {
        return knows(Owner::kVehicle, handle) ? static_cast<BasicVehicle*>(object_of(handle)) : nullptr;
    }
    // The vehicle of the set whose controls have that handle.
    BasicVehicle* vehicle_of_controls(std::uint32_t controls) const {
        for (const std::uint32_t h : vehicles_) {
            auto* v = static_cast<BasicVehicle*>(object_of(h));
            if (v != nullptr && v->controls != nullptr && handle_of(v->controls) == controls) return v;
        }
        return nullptr;
    }
    static const ChassisConfigs* configs_of(std::uint32_t definition) {
        auto* d = static_cast<MechDefinition*>(object_of(definition));
        return d != nullptr ? d->configs.get() : nullptr;
    }
    static const SkinTable* skins_of(std::uint32_t definition) {
        auto* d = static_cast<MechDefinition*>(object_of(definition));
        return d != nullptr ? definition_skins(d) : nullptr;
    }
    // The handle of a value found from `from` (a tree or a value of one),
    // kept with its tree's.
    std::uint32_t tree_value(std::uint32_t from, const qrdr::Node* value) {
        const std::uint32_t h = handle_of(const_cast<qrdr::Node*>(value));
        if (h == 0) return 0;
        for (auto& [tree, values] : trees_) {
            if (tree != from && std::find(values.begin(), values.end(), from) == values.end()) continue;
            if (std::find(values.begin(), values.end(), h) == values.end()) values.push_back(h);
            break;
        }
        return h;
    }
    static const qrdr::Node* list_item(std::uint32_t list, std::int32_t index) {
        const auto* n = static_cast<const qrdr::Node*>(object_of(list));
        if (n == nullptr || index < 0) return nullptr;
        if (n->type != qrdr::kList || n->value.list == nullptr) return index == 1 ? n : nullptr;
        return index < n->value.list[0].value.i ? &n->value.list[index] : nullptr;
    }
    // The AI parameters the controls' brain drives by; null without a brain.
    static ai::AiParams* brain_record(std::int32_t kind, void* controls) {
        if (kind == kMechAiControls) {
            auto* c = static_cast<AiControls*>(static_cast<MechControls*>(controls));
            // The wiring's mech brains are the AI's brains.
            return c->brain != nullptr ? &static_cast<ai::Brain*>(c->brain)->params : nullptr;
        }
        auto* c = static_cast<ai::AiVehicleControls*>(static_cast<VehicleControls*>(controls));
        return c->brain != nullptr ? &c->brain->params : nullptr;
    }
    // A made vehicle is registered by the maker; with controls given they
    // must be vehicle AI controls this object made.
    std::uint32_t make_vehicle(std::uint32_t controls, const char* type, const char* name, bool field_base) {
        VehicleControls* driver = nullptr;
        if (controls != 0) {
            const auto kind = controls_kinds_.find(controls);
            void* object = object_of(controls);
            if (kind == controls_kinds_.end() || kind->second != kVehicleAiControls || object == nullptr)
                return field_base ? PlayerHooks::create_field_base(controls, type, name)
                                  : PlayerHooks::create_vehicle(controls, type, name);
            driver = static_cast<VehicleControls*>(object);
        }
        const VehicleUnitCalls& calls = vehicle_unit_calls();
        BasicVehicle* v =
            calls.create_vehicle != nullptr ? calls.create_vehicle(driver, type, name, field_base) : nullptr;
        if (v == nullptr) return 0;
        // The vehicle owns the controls from now on.
        if (driver != nullptr) controls_kinds_.erase(controls);
        const std::uint32_t h = handle_of(v);
        if (h != 0) vehicles_.insert(h);
        return h;
    }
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
            case Owner::kBrain:
                return brains_.count(handle) != 0;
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
    // The loaded trees with the handles of the values found in them.
    std::map<std::uint32_t, std::vector<std::uint32_t>> trees_;
    std::set<std::uint32_t> records_;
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

void release_vehicle_object(VehicleRecord* vehicle, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (vehicle == nullptr) return;
    MechControls* controls = vehicle->controls;
    // Controls the player hooks made go through their own deletion, which
    // forgets their handles and their brain's with them.
    const std::uint32_t made = g_hooks.made_controls_of(controls);
    if (controls != nullptr && controls->owned() && made == 0) {
        vehicle->controls = nullptr;
        if (GameEngine* engine = wired_engine()) engine->drop_all_handles(controls);
        delete controls;
        return;
    }
    if (made != 0) {
        vehicle->controls = nullptr;
        g_hooks.delete_controls(made);
        return;
    }
    // A mech of the set of mechs is held by the mission (its wreck, its
    // registry entry): only a record nothing holds is freed here.
    if (!is_mech(vehicle)) VehicleRecord::free(vehicle);
}

}  // namespace korv3
