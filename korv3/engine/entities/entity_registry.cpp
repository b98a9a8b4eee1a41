/*
 * Keeps the list of named entities and turns names into object handles, and answers which game,
 * game kind and mission map are current. Name lookups walk the registry and the callbacks in one
 * shared EntitySources, whose empty members are skipped. The game queries ask the current pilot
 * first or check the mode, and may fall back on the armed load request. The process-wide campaign
 * game and the own mission map are made on demand and live until their drop or reset call. Map
 * choices are held as handles in the mission state, not as pointers.
 */
#include "korv3/engine/entities/entity_registry.h"

#include <cstring>
#include <memory>
#include <vector>

#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {
namespace {

// The two vectors are parallel: index i in both is the same registration, so every insert, erase
// and clear must touch both.
struct Registry {
    std::vector<NamedEntity> records;
    std::vector<std::string> names;  // the owned texts, in the records' order
};

Registry& registry() {
    static Registry r;
    return r;
}

EntitySources g_sources;
std::unique_ptr<CampaignGame> g_campaign_game;
// The mission's own map when the mission state names none, made on first use.
std::unique_ptr<MissionMap> g_own_map;
std::int32_t g_mode = 0;

ObjectHandle ask(const std::function<ObjectHandle(const char*)>& source, const char* name) {
    return source ? source(name) : kNoHandle;
}

}  // namespace

void register_entity(VehicleRecord* entity, void* controls, const char* name) {
    Registry& r = registry();
    // Building a std::string from a null pointer is undefined, hence the empty text.
    r.names.emplace_back(name != nullptr ? name : "");
    r.records.push_back(NamedEntity{entity, controls, nullptr});
}

NamedEntity* named_entities(std::int32_t* count) {
    Registry& r = registry();
    // Adding or erasing can move the strings, and a short string's characters move with it, so
    // pointers from an earlier read may dangle. The returned array and its names hold only until
    // the registry next changes.
    for (std::size_t i = 0; i < r.records.size(); ++i) r.records[i].name = r.names[i].c_str();
    if (count != nullptr) *count = static_cast<std::int32_t>(r.records.size());
    return r.records.empty() ? nullptr : r.records.data();
}

void unregister_entity(VehicleRecord* entity, ObjectHandle handle) {
    Registry& r = registry();
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        if (r.records[i].entity != entity) continue;
        r.records.erase(r.records.begin() + static_cast<std::ptrdiff_t>(i));
        r.names.erase(r.names.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    // Runs even when no record matched, so a handle is forgotten for an entity that was never
    // registered by name.
    if (g_sources.forget_mech) g_sources.forget_mech(handle);
}

void clear_named_entities() {
    registry().records.clear();
    registry().names.clear();
}

EntitySources& entity_sources() {
    return g_sources;
}

ObjectHandle find_entity_in(const EntitySources& sources, const char* name) {
    if (name == nullptr) return kNoHandle;
    // Without a player source, or when it answers no handle, "player" is searched for like an
    // ordinary name.
    if (std::strcmp(name, "player") == 0 && sources.player) {
        if (const ObjectHandle h = sources.player(); h != kNoHandle) return h;
    }
    std::int32_t count = 0;
    NamedEntity* records = named_entities(&count);
    for (std::int32_t i = 0; i < count; ++i) {
        if (std::strcmp(records[i].name, name) != 0) continue;
        // A name match without a handle does not end the search: a later record of the same name,
        // or one of the lists below, can still answer.
        const ObjectHandle h = sources.handle_of ? sources.handle_of(records[i].entity) : kNoHandle;
        if (h != kNoHandle) return h;
    }
    if (const ObjectHandle h = ask(sources.turret, name); h != kNoHandle) return h;
    if (const ObjectHandle h = ask(sources.vehicle, name); h != kNoHandle) return h;
    return ask(sources.target, name);
}

ObjectHandle find_entity(const char* name) {
    if (wired_engine() == nullptr) return kNoHandle;
    return find_entity_in(g_sources, name);
}

const char* entity_name_of(ObjectHandle handle) {
    GameEngine* engine = wired_engine();
    const VehicleRecord* record =
        engine != nullptr ? engine->object_for_handle<VehicleRecord>(handle) : nullptr;
    return record != nullptr ? record->name_text : "";
}

std::int32_t engine_mode() {
    // The stored mode survives while no engine is wired; it is only hidden, and shows again once
    // one is.
    return wired_engine() != nullptr ? g_mode : 0;
}

void set_engine_mode(std::int32_t mode) {
    g_mode = mode;
}

CampaignGame* campaign_game_for(std::int32_t mode, std::int32_t world, std::int32_t mission) {
    PilotFile* pilot = current_pilot();
    if (pilot != nullptr) {
        if (CampaignGame* own = pilot->campaign_game(); own != nullptr) return own;
    }
    if (mode != kModeCampaign) return nullptr;
    // The arguments count only when the game is made: mission 4 passes 5 here, and later calls
    // return that same game whatever world and mission they give, until drop_campaign_game. The
    // pilot may be null at this point.
    if (g_campaign_game == nullptr) g_campaign_game = make_campaign_game(pilot, world, mission + 1);
    return g_campaign_game.get();
}

void drop_campaign_game() {
    g_campaign_game.reset();
}

std::int32_t ia_world_of(std::int32_t mode, std::int32_t world_value) {
    // World value 0 gives 1 and 3 gives 4, while -1 and 4 both give 0.
    if (mode != kModeInstantAction || world_value < 0 || world_value > 3) return 0;
    return world_value + 1;
}

CampaignGame* engine_campaign_game() {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return nullptr;
    const LoadRequest& load = engine->armed_request();
    return campaign_game_for(engine_mode(), load.world, load.mission_number);
}

ActionGame* engine_action_game() {
    if (wired_engine() == nullptr || engine_mode() != kModeInstantAction) return nullptr;
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->action_game() : nullptr;
}

std::int32_t campaign_world() {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return 0;
    const CampaignGame* game = engine_campaign_game();
    return game != nullptr ? game->world() : engine->armed_request().world;
}

std::int32_t campaign_mission() {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return 0;
    const CampaignGame* game = engine_campaign_game();
    return game != nullptr ? game->mission_number() : engine->armed_request().mission_number;
}

MultiplayerGame* current_net_game() {
    const PilotFile* pilot = current_pilot();
    // The pilot's own game is returned whatever the mode and even without an engine; both are
    // tested only for the armed load's game.
    if (MultiplayerGame* own = pilot != nullptr ? pilot->multiplayer_game() : nullptr; own != nullptr)
        return own;
    GameEngine* engine = wired_engine();
    return engine != nullptr && engine_mode() == kModeMultiplayer ? engine->armed_request().multiplayer
                                                                  : nullptr;
}

std::vector<std::string> net_game_names() {
    MultiplayerGame* game = current_net_game();
    if (game == nullptr) return {};
    game->board.recount();
    game->board.build_lines(20, 12);
    std::vector<std::string> names;
    // A null line becomes an empty text, so positions in the result match those on the board.
    for (const auto& line : game->board.lines) names.push_back(line != nullptr ? line->text : std::string());
    return names;
}

std::int32_t* ia_settings() {
    const PilotFile* pilot = current_pilot();
    if (engine_mode() != kModeInstantAction || pilot == nullptr) return nullptr;
    ActionGame* game = pilot->action_game();
    // Points into the game's own storage, so writes change the game and the pointer must not
    // outlive it.
    return game != nullptr ? game->settings.data() : nullptr;
}

MissionMap* mission_map() {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return nullptr;
    MissionState& s = mission_state();
    // A chosen map wins over the default; 0 in both means that none is set yet.
    std::int32_t handle = s.current_map != 0 ? s.current_map : s.default_map;
    if (handle == 0) {
        if (g_own_map == nullptr) g_own_map = std::make_unique<MissionMap>();
        handle = static_cast<std::int32_t>(engine->handle_for(g_own_map.get()));
        // Storing the handle in both fields lets the next call skip this block, and keeps a
        // default to return to when another map is chosen and then cleared with 0.
        s.default_map = handle;
        s.current_map = handle;
    }
    return engine->object_for_handle<MissionMap>(static_cast<ObjectHandle>(handle));
}

ObjectHandle mission_map_by_pattern(const char* pattern) {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return kNoHandle;
    MissionMap* map = pattern != nullptr ? pick_mission_map(pattern) : find_mission_map(nullptr);
    return map != nullptr ? engine->handle_for(map) : kNoHandle;
}

void mission_map_reset() {
    GameEngine* engine = wired_engine();
    if (engine == nullptr) return;
    // The handle is dropped by the map's address, so this has to come before the reset that
    // destroys the map.
    if (g_own_map != nullptr) engine->drop_handle(g_own_map.get());
    g_own_map.reset();
    MissionState& s = mission_state();
    // With a handle left here, mission_map would look up the old map instead of making a fresh
    // one.
    s.default_map = 0;
    s.current_map = 0;
}

void set_time_limit(float seconds, bool on) {
    if (wired_engine() == nullptr) return;
    MissionState& s = mission_state();
    s.timer = seconds;
    s.countdown = on ? 1 : 0;
}

void choose_mission_map(std::int32_t handle) {
    if (wired_engine() != nullptr) mission_state().current_map = handle;
}

std::uint8_t mission_ending() {
    // The end countdown is stepped exactly while the failure flag is set.
    return wired_engine() != nullptr && mission_state().failed != 0 ? 1 : 0;
}

void OldAddressRanges::add(std::uint32_t start, std::uint32_t size, void* object) {
    // Adding a start that is already present replaces its size and object.
    ranges_[start] = Range{size, object};
}

void OldAddressRanges::remove(std::uint32_t start) {
    ranges_.erase(start);
}

void* OldAddressRanges::object_at(std::uint32_t address, std::uint32_t* offset) const {
    if (address == 0) return nullptr;
    if (offset == nullptr) {
        const auto it = ranges_.find(address);
        return it != ranges_.end() ? it->second.object : nullptr;
    }
    // Finds the first range starting above the address, then steps back to the last one starting
    // at or below it. With a range at 100 of size 50, address 120 gives offset 20 and 150 gives
    // null. Only that nearest range is tested, so ranges are expected not to overlap.
    auto it = ranges_.upper_bound(address);
    if (it == ranges_.begin()) return nullptr;
    --it;
    // The sum needs 64 bits: start 0xFFFFFF00 with size 0x100 would wrap to 0 in 32 bits, and the
    // range would match nothing.
    const std::uint64_t end = std::uint64_t{it->first} + it->second.size;
    if (address >= end) return nullptr;
    *offset = address - it->first;
    return it->second.object;
}

}  // namespace korv3
