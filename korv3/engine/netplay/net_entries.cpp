#include "korv3/engine/netplay/net_entries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "draxel/qclass/tree.h"
#include "draxel/qclass/update.h"

#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/query_entries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entries/squad_menu_entries.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/net/net_game.h"
#include "korv3/net/remote_entities.h"
#include "korv3/net/session.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {
namespace {

constexpr std::uint32_t kChatHeaderBytes = 8;

std::map<std::uint32_t, LobbyCounts>& counters() {
    static std::map<std::uint32_t, LobbyCounts> map;
    return map;
}

char clean(unsigned char c) {
    return c < 32 || c == 127 ? '?' : static_cast<char>(c);
}

MechDeleteSteps g_delete_steps;

std::int32_t zero(std::uint32_t) {
    return 0;
}
std::int32_t self_kills_of(std::uint32_t id) {
    return lobby_counts(id).self_kills;
}
void add_self_kill(std::uint32_t id) {
    ++lobby_counts(id).self_kills;
}
void add_kill(std::uint32_t id) {
    ++lobby_counts(id).kills;
}
std::int32_t kills_of(std::uint32_t id) {
    return lobby_counts(id).kills;
}
void set_kills(std::uint32_t id, std::int32_t value) {
    lobby_counts(id).kills = value;
}
void set_self_kills(std::uint32_t id, std::int32_t value) {
    lobby_counts(id).self_kills = value;
}

}  // namespace

bool chat_is_private(const void* record, std::uint32_t length) {
    return record != nullptr && length > 4 && (static_cast<const unsigned char*>(record)[4] & 1U) != 0;
}

std::string chat_line(const char* name, const void* record, std::uint32_t length, const char* label) {
    if (record == nullptr || length <= kChatHeaderBytes) return {};
    std::string line = "<";
    // Differs from the old game: the sender's name is cleaned as the message is, so a
    // peer cannot put control bytes on the screen through its name.
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p)
        line += clean(static_cast<unsigned char>(*p));
    line += ' ';
    line += label != nullptr ? label : "";
    line += "> ";
    return line + chat_text(record, length);
}

std::string chat_text(const void* record, std::uint32_t length) {
    std::string text;
    if (record == nullptr || length <= kChatHeaderBytes) return text;
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Differs from the old game: the message ends at the record's length when it holds no
    // zero byte, instead of reading on into whatever follows the record.
    for (std::uint32_t i = kChatHeaderBytes; i < length && bytes[i] != 0; ++i) text += clean(bytes[i]);
    return text;
}

std::vector<std::uint8_t> chat_record(const std::string& text, bool team) {
    constexpr std::uint16_t kChatType = 31;
    // The 16-bit length field bounds the text.
    const std::string t = text.substr(0, 0xFFFF - 12);
    const auto length = static_cast<std::uint16_t>(t.size() + 12);
    std::vector<std::uint8_t> m(length, 0);
    m[0] = static_cast<std::uint8_t>(kChatType);
    m[2] = static_cast<std::uint8_t>(length & 0xFF);
    m[3] = static_cast<std::uint8_t>(length >> 8);
    m[4] = team ? 1 : 0;
    std::copy(t.begin(), t.end(), m.begin() + kChatHeaderBytes);
    return m;
}

void chat_message(void*, std::uint32_t player_id, const void* record, std::uint32_t length) {
    if (record == nullptr || length <= kChatHeaderBytes) return;
    const auto print = net_callbacks().hud_print;
    if (print == nullptr) return;
    GameEngine* engine = wired_engine();
    const std::int32_t id = chat_is_private(record, length) ? kChatTextPrivate : kChatTextAll;
    const char* label = engine != nullptr ? engine->text_of_id(id) : nullptr;
    const std::string line = chat_line(net_player_name(player_id), record, length, label);
    print(kChatShowSeconds, line.c_str(), 0, 0);
}

LobbyCounts& lobby_counts(std::uint32_t player_id) {
    return counters()[player_id];
}

void lobby_counters_clear() {
    counters().clear();
}

std::uint32_t team_of_player(std::uint32_t player_id) {
    return player_id;
}

// A player who left keeps no tallies: the counters' text no longer names it,
// and a later player given the same id starts from none. The lobby's own
// board marks its player as left instead, when a game begins from the lobby.
void player_left(std::uint32_t player_id) {
    counters().erase(player_id);
}

std::int32_t player_rank(std::uint32_t player_id) {
    std::int32_t rank = 1;
    for (const auto& p : net_players().players) {
        if (p != nullptr && p->id < player_id) ++rank;
    }
    return rank;
}

std::int32_t lobby_list(std::uint32_t* out_values, std::int32_t max_players) {
    if (out_values == nullptr || max_players <= 0) return 0;
    std::int32_t written = 0;
    for (const auto& p : net_players().players) {
        if (written >= max_players) break;
        if (p == nullptr) continue;
        const LobbyCounts& c = lobby_counts(p->id);
        out_values[written * 3] = p->id;
        out_values[written * 3 + 1] = static_cast<std::uint32_t>(c.kills);
        out_values[written * 3 + 2] = static_cast<std::uint32_t>(c.self_kills);
        ++written;
    }
    return written;
}

std::string net_counters_text() {
    std::string text;
    for (const auto& [id, c] : counters()) {
        if (!text.empty()) text += ' ';
        text += std::to_string(id) + ":" + std::to_string(c.kills) + "/" + std::to_string(c.self_kills);
    }
    return text;
}

void install_lobby_entries() {
    lobby_counters_clear();
    NetCallbacks& t = net_callbacks();
    t.zero = &zero;
    t.team_of_player = &team_of_player;
    t.player_rank = &player_rank;
    t.self_kills_of = &self_kills_of;
    t.add_self_kill = &add_self_kill;
    t.add_kill = &add_kill;
    t.kills_of = &kills_of;
    t.kills_of_2 = &kills_of;
    t.lobby_list = &lobby_list;
    t.set_kills = &set_kills;
    t.set_self_kills = &set_self_kills;
    t.after_player_left = &player_left;
}

MechDeleteSteps& mech_delete_steps() {
    return g_delete_steps;
}

void delete_mech(void* vehicle) {
    if (vehicle == nullptr) return;
    auto* record = static_cast<VehicleRecord*>(vehicle);
    if (g_delete_steps.net_forget != nullptr) g_delete_steps.net_forget(vehicle);
    const std::uint32_t handle = game_link_handle(vehicle);
    unregister_entity(record, handle);
    if (g_delete_steps.destroy != nullptr) g_delete_steps.destroy(vehicle);
    // The mech's model and its shadow leave the scene: a player who left the
    // game stood on in the others' worlds, frozen where it was last seen.
    forget_entity_shadow(record);
    if (qcls::Node* root = record->root; root != nullptr) {
        for (std::int32_t n = root->parent_count; n > 0; --n) {
            qcls::Node* parent = qcls::node_first_parent(root);
            if (parent == nullptr || qcls::node_remove_child(parent, root) != 0) break;
        }
    }
    // Differs from the old game: the sensed entities' list loses the mech's
    // handles too, while they still resolve. Left there, a player who left the
    // network game kept a handle that the sensors and the entity update asked
    // about every frame after the handle was dropped.
    forget_listed_mech(record);
    const EngineLink& link = game_link();
    if (link.drop_handle != nullptr) link.drop_handle(link.engine, vehicle);
    if (g_delete_steps.free_record != nullptr) g_delete_steps.free_record(vehicle);
}

void place_vehicle(VehicleRecord* vehicle, const float* point, std::int32_t, std::int32_t) {
    if (point == nullptr) return;
    // The mover gets a copy: the caller's point may be a field of the vehicle it moves.
    float copy[3];
    std::copy_n(point, 3, copy);
    if (vehicle_callbacks().set_mech_position != nullptr)
        vehicle_callbacks().set_mech_position(vehicle, copy);
}

void close_player_chat(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    VehicleRecord* player = mech_player_refs().vehicle;
    if (player != nullptr && mech_life_callbacks().close_chat != nullptr)
        mech_life_callbacks().close_chat(player, a, b, c);
}

void add_to_world(VehicleRecord* vehicle) {
    qcls::Node* world = loaded_world();
    if (vehicle == nullptr || vehicle->root == nullptr || world == nullptr) return;
    qcls::node_add_child(world, vehicle->root);
}

VehicleRecord* node_mech(void* node, std::int32_t, std::int32_t, std::int32_t) {
    const auto node_vehicle = mech_part_callbacks().node_vehicle;
    if (node_vehicle == nullptr) return nullptr;
    return mech_entity(node_vehicle(node));
}

// The name goes through the object's handle, as every entity name does.
const char* object_name(VehicleRecord* object, std::int32_t, std::int32_t, std::int32_t) {
    GameEngine* engine = wired_engine();
    return engine != nullptr && object != nullptr ? entity_name_of(engine->handle_for(object)) : "";
}

VehicleRecord* player_vehicle() {
    return mech_player_refs().vehicle;
}

std::int32_t node_position(VehicleRecord* entity, float* out) {
    if (entity == nullptr || entity->root == nullptr || out == nullptr) return 0;
    return qcls::node_world_position(entity->root, out) == 0 ? 1 : 0;
}

std::int32_t engine_39(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    // The engine's slot 39 takes no values and answers none; the three are the old call's.
    if (GameEngine* engine = wired_engine()) engine->apply_game_options();
    return 0;
}

std::int32_t pilot_save() {
    PilotFile* pilot = current_pilot();
    // Differs from the old game: a header or body that failed to be written answers 0 as a
    // failed close does, rather than the close's result alone.
    return pilot != nullptr && pilot->save() ? 1 : 0;
}

void camera_mode_1() {
    camera_set_mode(1);
}

// The camera mode the network game asks for; mode 4 comes with a respawn the
// game's rules refuse (REGEN off): the dead player's mission ends there, as
// the game's own end does (the pilot saved, the fade into the exit state, the
// network game removed), and the game goes on for the others.
void camera_mode(std::int32_t mode) {
    constexpr std::int32_t kRespawnRefused = 4;
    camera_set_mode(mode);
    if (mode != kRespawnRefused || !net_game_installed()) return;
    std::printf("kv3: network: no respawn in this game: the mission ends here\n");
    std::fflush(stdout);
    net_game_over();
}

void mission_object_call(std::int32_t, void*, std::int32_t, std::int32_t) {
    // The reader takes its file and block from the running mission; the object and the two
    // values are the old call's and choose nothing.
    if (wired_engine() != nullptr) reload_multiplayer_objectives();
}

std::int32_t net_select_target(VehicleRecord* vehicle, EntityRecord* object, std::int32_t, std::int32_t) {
    GameEngine* engine = wired_engine();
    if (vehicle == nullptr || engine == nullptr) return 0;
    return set_target_by_handle(vehicle, object != nullptr ? engine->handle_for(object) : 0);
}

// The bit of the status bits that the HUD's lock display shows.
constexpr std::uint8_t kLockDisplayBit = 0x04;

void net_hud_refresh(VehicleRecord* vehicle) {
    void* hud = followed_hud(vehicle);
    const auto set_lock_display = squad_menu_hud_calls().set_lock_display;
    if (hud != nullptr && set_lock_display != nullptr)
        set_lock_display(hud, (vehicle->status_bits & kLockDisplayBit) != 0);
}

std::int32_t node_world_position(VehicleRecord* holder, float* out) {
    if (holder == nullptr || out == nullptr || holder->torso == nullptr || holder->torso->node == nullptr)
        return 0;
    return qcls::node_world_position(holder->torso->node, out) == 0 ? 1 : 0;
}

RemoteVehicleCalls& remote_vehicle_calls() {
    static RemoteVehicleCalls calls;
    return calls;
}

std::uint32_t remote_player_id(VehicleRecord* holder, std::int32_t, std::int32_t, std::int32_t) {
    GameEngine* engine = wired_engine();
    const auto player_id_of = remote_vehicle_calls().player_id_of;
    if (holder == nullptr || holder->block.target == nullptr || engine == nullptr || player_id_of == nullptr)
        return 0;
    const std::uint32_t handle = holder->block.target->entity;
    EntityRecord* record = handle != 0 ? engine->object_for_handle<EntityRecord>(handle) : nullptr;
    auto* vehicle = dynamic_cast<VehicleRecord*>(record);
    if (vehicle == nullptr) return 0;
    const auto& remote = remote_entity_registry().remote_entities;
    if (std::find(remote.begin(), remote.end(), static_cast<void*>(vehicle)) == remote.end()) return 0;
    return player_id_of(vehicle);
}

PlayerMechSteps& player_mech_steps() {
    static PlayerMechSteps steps;
    return steps;
}

void player_change_mech(std::int32_t mech_index) {
    MechPlayerRefs& refs = mech_player_refs();
    VehicleRecord* v = refs.vehicle;
    if (v == nullptr) return;
    // Differs from the old game: a network index past the mech table was used; it changes nothing.
    if (!mech_valid(mech_index)) {
        static bool told = false;
        if (!told) {
            std::printf("kv3: the change to mech %d was refused: no mech of the table has that number\n",
                        mech_index);
            told = true;
        }
        return;
    }
    const PlayerMechSteps& steps = player_mech_steps();
    CameraControl* camera = camera_control();
    const std::int32_t mode = camera != nullptr ? camera_mode_id() : 1;
    float position[3] = {0.0F, 0.0F, 0.0F};
    if (v->root != nullptr) (void)qcls::node_world_position(v->root, position);
    // The heading that turns the rebuilt record to face as this one does: the
    // record's forward vector is the negated third row of its matrix, which a
    // heading h turns to (-sin h, 0, -cos h).
    const float heading = std::atan2(-v->forward[0], -v->forward[2]);
    MechConfig* kept_config = v->data != nullptr && v->data->chassis == mech_index ? v->config : nullptr;
    const std::uint32_t side = v->block.side;
    // The name goes through the vehicle's handle, as every entity name does; the
    // rebuild gets a copy, as the record it names is made afresh.
    char name[64];
    std::snprintf(name, sizeof name, "%s", object_name(v, 0, 0, 0));

    // Differs from the old game: its record was rebuilt over the same memory,
    // so the HUD's weapon groups stayed where they were; here the rebuild
    // frees them and makes new ones, and a HUD still holding the old groups
    // read freed memory when the new mech's groups told it of a change or
    // the camera's mode below refreshed its weapon panel. The HUD lets go of
    // them before the rebuild and is bound to the new ones right after it.
    const bool followed = v == camera_target();
    if (followed && steps.release_hud != nullptr) steps.release_hud(v);
    refs.vehicle = nullptr;
    refs.mech = nullptr;
    const bool rebuilt =
        steps.rebuild != nullptr ? steps.rebuild(v, mech_index, name) : v->virirod(mech_index, name);
    if (!rebuilt) {
        // Differs from the old game: a failed rebuild left the player with no vehicle; it stays the player's.
        refs.vehicle = v;
        refs.mech = v;
        if (followed && steps.refresh_hud != nullptr) steps.refresh_hud(v);
        static bool told = false;
        if (!told) {
            std::printf("kv3: the change to mech %d failed: the player keeps the mech it had\n", mech_index);
            told = true;
        }
        return;
    }
    if (followed && steps.refresh_hud != nullptr) steps.refresh_hud(v);
    (void)v->drop_to_ground(position, heading);
    v->block.side = side;
    v->block.friends = side & ~1U;
    v->block.hostiles = ~v->block.friends & ~1U;
    if (steps.clear_sensor_event != nullptr) steps.clear_sensor_event();
    // The rebuilt record is a new mech to the camera: the camera lets go of
    // the old one and takes up the new one, whose HUD it shows (a respawn's
    // record was rebuilt in place, and following the same record again
    // showed nothing, so the HUD the death had put away stayed away).
    camera_follow(nullptr);
    camera_follow(v);
    refs.vehicle = v;
    refs.mech = v;
    v->not_player = 0;
    if (kept_config != nullptr) (void)v->apply_config(kept_config);

    if (camera != nullptr) {
        // The mode in use hears of the change, then the mode from before is set again.
        if (CameraChanged changed = camera_changed_call(); changed != nullptr) changed();
        camera_set_mode(mode);
    }
    v->list_index = -1;
    if (v == camera_target() && steps.refresh_hud != nullptr) steps.refresh_hud(v);
    v->alive = 1;
    v->shut_down = false;
}

void change_player_mech(std::int32_t, std::int32_t definition) {
    player_change_mech(definition);
}

namespace {

// The steps of removing a mech for good that reach the network and the mech
// records. The record itself goes last, when no list, registry or handle
// names it any more (a remote player's mech was left allocated, its parts and
// its node tree kept, after its player left).
void net_forget_vehicle(void* vehicle) {
    auto* record = static_cast<VehicleRecord*>(vehicle);
    remote_entity_unlink(record);
    forget_net_state(record);
}

void destroy_record(void* vehicle) {
    static_cast<VehicleRecord*>(vehicle)->destroy();
}

// The parts went with the destroy step; what is left of the record goes now,
// and with a remote player's mech the controls made for it alone.
void free_vehicle_record(void* vehicle) {
    auto* record = static_cast<VehicleRecord*>(vehicle);
    MechControls* controls = record->controls;
    VehicleRecord::free(record);
    delete dynamic_cast<NetControls*>(controls);
}

}  // namespace

void fill_net_entries() {
    g_delete_steps = MechDeleteSteps{&net_forget_vehicle, &destroy_record, &free_vehicle_record};
    NetCallbacks& t = net_callbacks();
    t.chat_message = &chat_message;
    t.place_vehicle = &place_vehicle;
    t.delete_mech = &delete_mech;
    t.close_player_chat = &close_player_chat;
    t.add_to_world = &add_to_world;
    t.node_mech = &node_mech;
    t.player_vehicle = &player_vehicle;
    t.entity_name_of = &object_name;
    t.node_position = &node_position;
    t.engine_39 = &engine_39;
    t.pilot_save = &pilot_save;
    t.camera_mode_1 = &camera_mode_1;
    t.camera_mode = &camera_mode;
    t.change_player_mech = &change_player_mech;
    t.mission_hook = &mission_object_call;
    t.select_target = &net_select_target;
    t.hud_refresh = &net_hud_refresh;
    t.node_world_position = &node_world_position;
    t.remote_player_id = &remote_player_id;
}

}  // namespace korv3
