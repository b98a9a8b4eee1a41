#pragma once
// The engine's entities/ folder: the registry, the entity queries, vehicle life and
// tables, and the weapon, mech part, vehicle, kill and multiplayer entries over them.
// It includes entries/, world/, media/, base/ and calls/.
//
// The registry of named entities and the lookups that the hook
// implementations share: an entity by name, the game kind the engine runs.
// Without a wired engine they answer 0 or null.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korv3/engine/base/handles.h"

namespace korv3 {

struct VehicleRecord;
class ActionGame;
class CampaignGame;
class MultiplayerGame;
class MissionMap;

struct NamedEntity {
    VehicleRecord* entity = nullptr;
    void* controls = nullptr;
    const char* name = nullptr;  // refreshed from the owned text at each read
};

// Adds a record; a null name is kept as an empty text. A name may be
// registered twice: lookups find its first registration.
void register_entity(VehicleRecord* entity, void* controls, const char* name);
// The records, names refreshed; `count` (optional) gets their number.
NamedEntity* named_entities(std::int32_t* count);
// Removes the first record of the entity, and the handle from the player's mech map.
void unregister_entity(VehicleRecord* entity, ObjectHandle handle);
// The player hooks' mission reset empties the registry.
void clear_named_entities();

// Where find_entity looks besides the registry, in its order. Each source
// answers the handle of what it found, 0 for nothing; an empty source finds
// nothing. The turret, vehicle and target lists join through here as their
// modules are wired.
struct EntitySources {
    std::function<ObjectHandle()> player;                   // the player's vehicle
    std::function<ObjectHandle(VehicleRecord*)> handle_of;  // a registry entity's handle
    std::function<ObjectHandle(const char*)> turret;
    std::function<ObjectHandle(const char*)> vehicle;
    std::function<ObjectHandle(const char*)> target;
    // The player hooks' forgetting of a mech's handle (unregister_entity).
    std::function<void(ObjectHandle)> forget_mech;
};
EntitySources& entity_sources();

// First match wins: "player", the registry in order, turrets, vehicles,
// targets. 0 for no name, nothing found or no wired engine.
ObjectHandle find_entity(const char* name);
// The same search without the wired-engine test.
ObjectHandle find_entity_in(const EntitySources& sources, const char* name);

// The name of the vehicle record that the handle names; "" for none or
// without a wired engine.
const char* entity_name_of(ObjectHandle handle);

// Game kinds.
inline constexpr std::int32_t kModeCampaign = 1;
inline constexpr std::int32_t kModeInstantAction = 2;
inline constexpr std::int32_t kModeMultiplayer = 3;
inline constexpr std::int32_t kModeTraining = 4;
// The wired engine's game kind; 0 without an engine.
std::int32_t engine_mode();
// Set as the game kind changes (menus, the network game's start).
void set_engine_mode(std::int32_t mode);

// The campaign game: the current pilot's when it has one; else, in campaign
// mode only, the process-wide one, made on first need for the world and the
// mission after the given one. Null outside campaign mode without a pilot's game.
CampaignGame* campaign_game_for(std::int32_t mode, std::int32_t world, std::int32_t mission);
// Destroys the process-wide campaign game (a direct start drops it).
void drop_campaign_game();
// The engine's campaign game: campaign_game_for with the game kind and the
// armed mission load's world and mission; null without a wired engine.
CampaignGame* engine_campaign_game();
// In Instant Action with a wired engine: the current pilot's Instant Action
// game; else null.
ActionGame* engine_action_game();

// In Instant Action: its world value plus 1 for 0 to 3; else 0.
std::int32_t ia_world_of(std::int32_t mode, std::int32_t world_value);

// The campaign game's world and mission numbers (the game made on demand as
// campaign_game_for makes it), else those of the engine's armed mission load;
// 0 without a wired engine.
std::int32_t campaign_world();
std::int32_t campaign_mission();
// The current pilot's multiplayer game; else, in multiplayer mode, the one the
// engine's armed load plays; null otherwise.
MultiplayerGame* current_net_game();
// The lines of that game's score board, recounted and built at widths 20 and
// 12, as texts in order; none without a game.
std::vector<std::string> net_game_names();
// In Instant Action: the current pilot's Instant Action game's eight settings
// words; null in every other mode or without that game.
std::int32_t* ia_settings();

// The mission map the map screen shows: the chosen one, else the mission's
// own, made on first use and kept by handle in the mission state; null
// without a wired engine.
MissionMap* mission_map();
// The handle of the map the maps list finds for the pattern (the pictures of
// the maps it names loaded first); any map with a picture for null; 0 for none
// or without a wired engine.
ObjectHandle mission_map_by_pattern(const char* pattern);
// The unload's reset: the mission's own map goes with its handle and the
// mission state names no map, so the next mission starts with a fresh one.
void mission_map_reset();

// The running mission's values that the hooks set and read; without a wired
// engine they change nothing and answer 0.
// The mission timer becomes the limit in seconds, counting down while `on`.
void set_time_limit(float seconds, bool on);
// The mission map the map screen shows in place of the mission's own; 0: none.
void choose_mission_map(std::int32_t handle);
// 1 while the end countdown after a failure runs.
std::uint8_t mission_ending();

// Old address ranges: which registered object holds an old address. With
// `offset` given any address of a range matches and its offset is written;
// without it only the range's first address matches. Null for 0 or no range.
class OldAddressRanges {
public:
    void add(std::uint32_t start, std::uint32_t size, void* object);
    void remove(std::uint32_t start);
    void* object_at(std::uint32_t address, std::uint32_t* offset) const;

private:
    struct Range {
        std::uint32_t size;
        void* object;
    };
    std::map<std::uint32_t, Range> ranges_;
};

}  // namespace korv3
