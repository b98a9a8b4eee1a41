#pragma once
// The network mission: the game messages the machines exchange while a
// network game runs (vehicle states, clock pings, game notices, respawns,
// kills, scores, actions, pushes, craters, effect activations, field-base
// actions, chat and destroyed parts), their dispatch by type, and the other
// players' vehicles that this machine drives from their state messages.
//
// The module reaches the game through two tables: the multiplayer call table
// (korv3::net_callbacks, the numbered entries filled by the game's wiring,
// the engine facade and the lobby) and the vehicle operations below, which
// the engine's wiring fills with the mech module's work on a VehicleRecord.
// An empty entry falls back to the built-in work, or does nothing.
//
// Main thread only: the receivers run inside the message layer's receive,
// the senders inside the frame's vehicle updates.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace korv3 {

struct VehicleRecord;
class MechConfig;

// ---- Message types of the network mission.
enum NetGameType : std::uint16_t {
    kNetState = 15,
    kNetClockPing = 16,
    kNetGameNotice = 17,
    kNetRespawn = 18,
    kNetKill = 19,
    kNetScores = 20,
    kNetMarkPart = 21,
    kNetWeaponFired = 22,
    kNetAction = 23,
    kNetPush = 24,
    kNetCrater = 25,
    kNetActivation = 26,
    kNetFieldBase = 27,
    kNetChat = 31,
    kNetPartDestroyed = 33,
};

inline constexpr std::uint32_t kStateBytes = 60;
inline constexpr std::uint32_t kActivationRecordBytes = 80;
// Bit 7 of a crater's flags: the host has confirmed it.
inline constexpr std::uint32_t kCraterConfirmed = 0x80;

// Game texts of the mission's notices.
inline constexpr std::int32_t kTextPlayerLeft = 618;
inline constexpr std::int32_t kTextKill = 3849;
inline constexpr std::int32_t kTextSelfKill = 3850;
inline constexpr std::int32_t kTextOneMinute = 3851;
inline constexpr std::int32_t kTextTimeUp = 2474;
inline constexpr std::int32_t kTextKillLimit = 2475;

// The engine's record of the running network game (call-table entry 48);
// this module only reads it and writes through its pointers.
struct NetGameRecord {
    std::int32_t kill_limit = 0;
    std::int32_t players = 0;
    float* next_notice_time = nullptr;
    float* end_time = nullptr;
    std::int32_t* end_state = nullptr;  // 0 running, 1 time up, 2 kill limit, 3 ending
    std::int32_t* first_total = nullptr;
    std::int32_t* second_total = nullptr;
    // [0] respawn allowed, [1] the weapon option on respawn, [2] cleared on a refused respawn.
    std::uint8_t* respawn = nullptr;
};

// ---- What a vehicle holds for network play, beside its own record. The
// local vehicle uses the send side, remote entities the receive side.
struct FireEvent {
    std::uint8_t weapon = 0;
    std::uint8_t kind = 0;
    std::uint32_t target = 0;
};
struct NetVehicleState {
    bool remote = false;
    std::uint32_t player_id = 0;
    std::uint32_t entity_handle = 0;
    std::uint32_t last_state_id = 0;
    std::uint32_t ping_arrival_time = 0;
    std::array<std::uint32_t, 4> last_ping_in{};  // sequence, echo, stamp, hold
    std::uint32_t ping_send_time = 0;
    std::uint32_t ping_sent = 0;
    float delay = 0.0F;
    std::array<std::uint8_t, kStateBytes> state{};
    std::uint32_t last_state_time = 0;
    float velocity[3] = {};
    float aim_prev[4] = {1.0F, 0.0F, 0.0F, 0.0F};
    float orientation_target[4] = {1.0F, 0.0F, 0.0F, 0.0F};
    std::vector<FireEvent> fire_events;
    std::uint32_t part_marks = 0;  // bits 0-9
    // The chassis and loadout the entity was built with, for a renew.
    std::int32_t chassis = 0;
    std::int32_t loadout = -1;
    MechConfig* config = nullptr;  // one of the accepted configurations
};

// The network fields of a vehicle, made with their defaults on first use.
NetVehicleState& net_state(VehicleRecord* vehicle);
NetVehicleState* find_net_state(const VehicleRecord* vehicle);
void forget_net_state(VehicleRecord* vehicle);
// The state word of a remote entity's last state message (0 before the first, and for any other vehicle).
std::uint32_t owner_state_word(const VehicleRecord* vehicle);

// What the state message carries of a vehicle, as the vehicle operations read it.
struct NetVehicleView {
    float velocity[3] = {};
    float orientation[4] = {1.0F, 0.0F, 0.0F, 0.0F};  // w, x, y, z; y vertical
    bool has_torso = false;
    float torso[4] = {1.0F, 0.0F, 0.0F, 0.0F};
    bool has_controls = false;
    float throttle_command = 0.0F;
    float turn = 0.0F;
    float third_axis = 0.0F;
    bool has_weapon_groups = false;
    float aim_point[3] = {};
    bool physics_settled_zero = false;
    bool alive = true;
    std::int32_t motion_state = 0;
    std::int32_t first_action = 0;  // 0: the queue is empty
    std::int32_t blend_selector = -1;
    bool display_flag = false;
    bool shut_down = false;
    bool speed_boost = false;
    bool has_switch = false;
    std::uint32_t switch_value = 0;
    bool jump_running = false;
    bool crouched = false;
    bool has_body = false;
    std::int32_t chassis = 0;
};

// The vehicle operations a state message, a respawn or a change of the state word asks for.
enum class NetChange : std::uint8_t {
    shut_down,
    switch_value,
    speed_boost,
    jump,
    crouch,
    display_flag,
    end_fall,
    recover,
    queue_action,
};

struct NetPart {
    float structure = 0.0F;
    float front = 0.0F;
    float rear = 0.0F;
};

// The mech module's work on a vehicle, as the engine's wiring fills it. Every
// entry is optional; an empty one reads as zeros and does nothing.
struct NetVehicleOps {
    bool (*view)(VehicleRecord* vehicle, NetVehicleView& out) = nullptr;
    // The body part of a type (1 to 8) at its locations; false when the vehicle has none.
    bool (*part)(VehicleRecord* vehicle, std::int32_t type, NetPart& out) = nullptr;
    void (*set_part)(VehicleRecord* vehicle, std::int32_t type, const NetPart& part) = nullptr;
    void (*set_velocity)(VehicleRecord* vehicle, const float* velocity) = nullptr;
    // Stores the orientation, writes it into the body frame and syncs the record from its node.
    void (*set_orientation)(VehicleRecord* vehicle, const float* quaternion) = nullptr;
    void (*set_torso)(VehicleRecord* vehicle, const float* quaternion) = nullptr;
    // Puts the torso under the state messages' control, so that its own step
    // no longer turns it (the remote mech's set-up).
    void (*remote_torso)(VehicleRecord* vehicle) = nullptr;
    // The controls' throttle command (through set_drive_axis) and turn command.
    void (*set_drive)(VehicleRecord* vehicle, float throttle, float turn) = nullptr;
    // The controls' third-axis command; its hold flag cleared.
    void (*set_third_axis)(VehicleRecord* vehicle, float value) = nullptr;
    void (*set_aim_point)(VehicleRecord* vehicle, const float* point) = nullptr;
    void (*fire_remote)(VehicleRecord* vehicle, std::int32_t weapon, std::uint32_t target, std::int32_t kind) =
        nullptr;
    void (*change)(VehicleRecord* vehicle, NetChange what, std::int32_t value) = nullptr;
    // Whether a mech definition of the chassis exists.
    bool (*chassis_exists)(std::int32_t chassis) = nullptr;
    // Builds a remote mech of the chassis with the controls-to-be and configuration, or null.
    VehicleRecord* (*make_remote)(std::uint32_t player, std::int32_t chassis, MechConfig* config,
                                  const char* name) = nullptr;
    // Destroys the vehicle's record and builds it again in place with the same
    // controls and configuration (never a zeroed record); false when no body can be made.
    bool (*rebuild)(VehicleRecord* vehicle, std::int32_t chassis, MechConfig* config, const char* name) = nullptr;
    // The built-in deletion of a remote vehicle (its record destroyed and freed).
    void (*destroy)(VehicleRecord* vehicle) = nullptr;
    void (*apply_loadout)(VehicleRecord* vehicle, std::int32_t loadout) = nullptr;
    void (*place)(VehicleRecord* vehicle, const float* position, float heading) = nullptr;
    void (*move_to)(VehicleRecord* vehicle, const float* position) = nullptr;
    void (*set_team)(VehicleRecord* vehicle, std::uint32_t team) = nullptr;
    void (*set_weapon_option)(VehicleRecord* vehicle, std::int32_t option) = nullptr;
    const char* (*name)(VehicleRecord* vehicle) = nullptr;
    void (*before_remove)(VehicleRecord* vehicle) = nullptr;
    void (*add_to_scene)(VehicleRecord* vehicle) = nullptr;
    void (*entity_ready)(VehicleRecord* vehicle) = nullptr;
    void (*set_target)(VehicleRecord* vehicle, VehicleRecord* target) = nullptr;
    // The torso takes the damage at its centre; the push is added to the x and z velocity.
    void (*push)(VehicleRecord* vehicle, VehicleRecord* attacker, float damage, float dx, float dz) = nullptr;
    // The part of the type loses its structure at location 0; false when there is no such part.
    bool (*destroy_part)(VehicleRecord* vehicle, std::int32_t type, VehicleRecord* attacker) = nullptr;
    // The decal module: the number of crater kinds and the placement of one.
    std::int32_t (*crater_kinds)() = nullptr;
    bool (*place_crater)(std::uint32_t kind, const float* position, float size) = nullptr;
    // The effect module: whether a scene node id is in use, whether an
    // activation is known, and its processing.
    bool (*node_in_use)(std::int32_t id) = nullptr;
    bool (*activation_known)(const std::uint8_t* record) = nullptr;
    void (*process_activation)(const std::uint8_t* record) = nullptr;
    // The field base's action of a type-27 message.
    void (*field_base_action)(VehicleRecord* vehicle, std::uint32_t action) = nullptr;
    // The game's millisecond count.
    std::uint32_t (*clock_ms)() = nullptr;
};
NetVehicleOps& net_vehicle_ops();

// ---- Install and remove (the engine's start and end of a network game).
void net_game_install();
void net_game_remove();
bool net_game_installed();

// ---- Dispatch and the receivers of the game messages.
void net_dispatch(std::uint32_t sender, const void* data, std::uint64_t size);
void net_on_player_left(std::uint32_t sender, const void* data, std::uint64_t size);
void net_on_send_complete(std::uint32_t sender, const void* data, std::uint64_t size);

VehicleRecord* remote_entity_by_id(std::uint32_t player_id);
VehicleRecord* remote_entity_find(VehicleRecord* vehicle);
std::vector<VehicleRecord*> remote_entities();

void net_on_game_notice(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size);
void net_on_kill(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size);
void net_on_scores(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size);
void net_on_action(VehicleRecord* entity, const std::uint8_t* m, std::uint64_t size);
void net_on_push(VehicleRecord* entity, const std::uint8_t* m, std::uint64_t size);
void net_on_crater(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size);
void net_on_activation(const std::uint8_t* m, std::uint64_t size);
void net_on_part_destroyed(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size);

// ---- Senders.
std::uint32_t net_send_event(VehicleRecord* vehicle, std::uint32_t type, std::uintptr_t argument);
// Queues a weapon-fire event on the local vehicle for the next state message.
void net_queue_fire(VehicleRecord* vehicle, std::int32_t weapon, std::int32_t kind, VehicleRecord* target);
// A part of a remote vehicle destroyed by this machine's weapon (type 33).
std::uint32_t net_send_part_destroyed(VehicleRecord* owner, std::int32_t part_type);
void net_score_kill(std::uint32_t victim, std::uint32_t killer);
void net_send_push(VehicleRecord* vehicle, float damage, float dx, float dz);
// The crater hook: whether a crater is made here (a non-positive size is one of ours).
bool net_crater_made(VehicleRecord* maker, std::uint32_t kind, const float* position, float* size);
void net_resend_crater(std::uint32_t kind, const float* position, float size);
void net_send_activation(const std::uint8_t* record, std::uint32_t size);
// The host's catch-up for a player whose mech it has just made: every crater
// kept by the decal module goes out again, confirmed.
void net_host_catch_up();
void net_game_over();

// ---- Remote players.
bool net_local_mech_start(VehicleRecord* vehicle, const std::vector<std::uint32_t>& remote_record,
                          std::int32_t loadout, std::int32_t weapon_option, std::uint32_t option_flags);
void net_remote_mech_create(std::uint32_t player_id);
void net_remote_mech_init(VehicleRecord* vehicle, std::uint32_t player_id);
void net_remote_mech_renew(VehicleRecord* vehicle);
std::vector<std::uint8_t> net_build_state(VehicleRecord* vehicle);
void net_apply_state(VehicleRecord* vehicle, const std::uint8_t* m, std::uint64_t size);
void net_on_clock_ping(VehicleRecord* vehicle, const std::uint8_t* m, std::uint64_t size);
void net_on_respawn(VehicleRecord* vehicle, const float* position);
void net_remote_step(VehicleRecord* vehicle, float dt);
void net_local_update(VehicleRecord* vehicle);
// The vehicles' frame forwarder: the local update for the local vehicle, the remote step for another.
void net_vehicle_frame(VehicleRecord* vehicle, float dt);
bool net_respawn_local(VehicleRecord* vehicle);
void remote_entity_unlink(VehicleRecord* vehicle);

// ---- Helpers with fixed results.
// The state send interval (s) for a number of players.
float state_interval(std::int32_t players);
// The spawn offset (x, z) of a player number.
std::array<float, 2> spawn_offset(std::int32_t number);
// A part value 0..1 as its byte: 0 at 0, 255 at 1, else ceil(value x 255).
std::uint8_t part_byte(float value);
// The state word of a vehicle as the state message carries it.
std::uint32_t state_word(const NetVehicleView& view, std::uint32_t events, std::uint32_t parts);
// The accepted configurations of remote players (owned until the game is removed).
std::vector<std::unique_ptr<MechConfig>>& accepted_configs();

}  // namespace korv3
