#pragma once
// The multiplayer table's entries that the game carries out: the chat line,
// and the lobby counters that the session start installs (two counters a
// player, kept by player id).

#include <cstdint>
#include <string>
#include <vector>

namespace korv3 {

// Game texts of the chat line's label: a message to everyone, a private one.
inline constexpr std::int32_t kChatTextAll = 2202;
inline constexpr std::int32_t kChatTextPrivate = 2201;
inline constexpr float kChatShowSeconds = 5.0F;

// The line a chat record shows: "<name label> message". The message is the
// record's bytes after its 8-byte header, up to the first zero byte and never
// past `length`; the name and the message have each byte below 32 and each 127
// made "?". Empty for a record of 8 bytes or less.
std::string chat_line(const char* name, const void* record, std::uint32_t length, const char* label);
// The message of a chat record alone: its bytes after the 8-byte header, up to
// the first zero byte and never past `length`, each byte below 32 and each 127
// made "?". Empty for a record of 8 bytes or less.
std::string chat_text(const void* record, std::uint32_t length);
// A chat record (type 31): the header with the length (the text's + 12) and
// the team bit, the text and its zero byte at 8, then three zero bytes.
std::vector<std::uint8_t> chat_record(const std::string& text, bool team);
// Whether the record is a private message (bit 0 of its fifth byte).
bool chat_is_private(const void* record, std::uint32_t length);

// Slot 11: the line of a received chat record, printed through slot 21 for 5 s.
void chat_message(void* unused, std::uint32_t player_id, const void* record, std::uint32_t length);

// ---- The lobby counters.
struct LobbyCounts {
    std::int32_t kills = 0;
    std::int32_t self_kills = 0;
};
// The counts of a player, made on first use.
LobbyCounts& lobby_counts(std::uint32_t player_id);
void lobby_counters_clear();

std::uint32_t team_of_player(std::uint32_t player_id);
// 1 + the number of the session's players whose id is below the given one.
std::int32_t player_rank(std::uint32_t player_id);
// For each of the session's players, at most max_players: id, kills, self kills.
std::int32_t lobby_list(std::uint32_t* out_values, std::int32_t max_players);
// A player left the game: its counts go.
void player_left(std::uint32_t player_id);

// The session start: empties the counters and installs the lobby entries
// (slots 22, 25, 32, 33, 55 and 70 to 76). The engine's network game calls it once
// when it is set up (GameEngine::set_multiplayer).
void install_lobby_entries();
// The counters as items "<blank><id>:<kills>/<self kills>" in ascending id
// order, no blank before the first.
std::string net_counters_text();

// What removing a mech for good reaches in other modules; empty parts are skipped.
struct MechDeleteSteps {
    void (*net_forget)(void* vehicle) = nullptr;   // out of the multiplayer lists
    void (*destroy)(void* vehicle) = nullptr;      // the record's parts and registrations
    void (*free_record)(void* vehicle) = nullptr;  // its lists, vectors and the record itself
};
MechDeleteSteps& mech_delete_steps();

// Slot 24: removes a mech for good, in six steps: the multiplayer lists, the
// entity registry (by pointer and handle), the record's parts, the set of
// mechs, its handle, then its lists and the record.
void delete_mech(void* vehicle);

struct VehicleRecord;
struct EntityRecord;

// Slot 16: hands a copy of the point to the vehicle table's mover, when that is set.
void place_vehicle(VehicleRecord* vehicle, const float* point, std::int32_t, std::int32_t);
// Slot 29: the mech life table's chat closing for the player's vehicle, when both exist.
void close_player_chat(std::uint32_t a, std::uint32_t b, std::uint32_t c);
// Slot 40: the vehicle's node under the loaded world; nothing without a world.
void add_to_world(VehicleRecord* vehicle);
// Slot 58: the mech that owns the node (through the mech part table's node_vehicle); null
// for a vehicle that is no mech or while that entry is empty.
VehicleRecord* node_mech(void* node, std::int32_t, std::int32_t, std::int32_t);
// Slot 69: the name of the object (through its handle); "" for none.
const char* object_name(VehicleRecord* object, std::int32_t, std::int32_t, std::int32_t);
// Slot 68: the player's vehicle.
VehicleRecord* player_vehicle();
// Slot 80: the world position of the entity's node; 1 when it was written.
std::int32_t node_position(VehicleRecord* entity, float* out);

// Slot 45: the engine's slot 39 (the game options applied); answers 0.
std::int32_t engine_39(std::int32_t, std::int32_t, std::int32_t, std::int32_t);
// Slot 56: writes the current pilot's file; 1 when all of it was written, 0 without a pilot.
std::int32_t pilot_save();

// Slots 35 and 44: the active camera's mode 1, or the mode given.
void camera_mode_1();
void camera_mode(std::int32_t mode);
// Slot 46: the mission's multiplayer objectives read again ("mpinfo.qrd" for a
// multiplayer mission above 2, else the mission's block of "objectives.qrd").
void mission_object_call(std::int32_t, void* object, std::int32_t a, std::int32_t b);
// Slot 65: the vehicle's target slot of the object's handle becomes its target
// (none clears it); the set's result, 0 for no vehicle.
std::int32_t net_select_target(VehicleRecord* vehicle, EntityRecord* object, std::int32_t, std::int32_t);
// Slot 66: for the followed vehicle's HUD, its lock display from bit 2 of the
// vehicle's status bits.
void net_hud_refresh(VehicleRecord* vehicle);
// Slot 81: the world position of the node of the holder's torso; 1 when it
// was written, 0 without a torso, its node or an out point.
std::int32_t node_world_position(VehicleRecord* holder, float* out);

// The player id of a remote player's vehicle, which the multiplayer game keeps
// with its remote list; empty (every answer 0) until that game fills it.
struct RemoteVehicleCalls {
    std::uint32_t (*player_id_of)(void* vehicle) = nullptr;
    // When a message of the vehicle's player last came, on the game's
    // millisecond count (clock_ms); the soak's state line tells how long ago.
    std::uint32_t (*heard_at_ms)(void* vehicle) = nullptr;
};
RemoteVehicleCalls& remote_vehicle_calls();
// Slot 82: the player id of the remote vehicle that the holder's current target
// names (its entity record, found in the multiplayer registry's remote list);
// 0 without a target, for an entity that is no remote vehicle or without the call.
std::uint32_t remote_player_id(VehicleRecord* holder, std::int32_t, std::int32_t, std::int32_t);

// What the rebuild of the player's mech reaches in modules above the engine.
struct PlayerMechSteps {
    // Rebuilds the vehicle in place as the mech of the index with the name,
    // false when nothing was built; empty: the mech module's own rebuild
    // (VehicleRecord::virirod).
    bool (*rebuild)(VehicleRecord* vehicle, std::int32_t mech_index, const char* name) = nullptr;
    // Clears the sensors' event flag; empty: skipped.
    void (*clear_sensor_event)() = nullptr;
    // The HUD of the vehicle the camera follows lets go of what the record
    // owns (its weapon groups and weapons), before the rebuild frees them;
    // empty: skipped.
    void (*release_hud)(VehicleRecord* vehicle) = nullptr;
    // Refreshes the HUD of the vehicle the camera follows (binds it to the
    // record's parts and weapon groups); empty: skipped.
    void (*refresh_hud)(VehicleRecord* vehicle) = nullptr;
};
PlayerMechSteps& player_mech_steps();

// Rebuilds the player's vehicle as the mech of the index where it stands:
// same place and heading, its team masks and name kept, its configuration
// kept when the chassis stays the same; the camera follows it again in the
// mode it was in. Nothing without a player's vehicle, nor for an index that
// is none of the mech table's; a rebuild that builds nothing leaves the
// vehicle the player's as it was. Each refusal is told once.
void player_change_mech(std::int32_t mech_index);
// Slot 43: player_change_mech with the definition.
void change_player_mech(std::int32_t, std::int32_t definition);

// The reset step's own fills (slots 11, 16, 24, 29, 35, 40, 43 to 46, 56, 58, 65, 66, 68, 69 and 80
// to 82); wire_game_net runs it after the reset.
void fill_net_entries();

}  // namespace korv3
