#include "korv3/engine/netplay/net_game_wiring.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim_save.h"
#include "korv3/calls/call_tables.h"
#include "korv3/camera/camera_control.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/team_word.h"
#include "korv3/engine/base/wiring.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entries/entry_services.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/mech_update.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {
namespace {

// The running network game's record as the engine keeps it: the session's
// player count, no kill or time limit of its own (the host rules set those),
// respawns allowed.
struct EngineNetGame {
    NetGameRecord record;
    float next_notice = 5.0F;
    float end_time = 0.0F;
    std::int32_t end_state = 0;
    std::int32_t first_total = 0;
    std::int32_t second_total = 0;
    std::uint8_t respawn[3] = {1, 0, 1};
};
EngineNetGame g_game;

// The lobby's rules, when a network game of the lobby runs: its kill limit
// (none for 0 or the list's "no limit") and REGEN as the respawn switch.
// Differs from the old game: a direct start has no lobby game and keeps no
// limit with respawns allowed, where the old record answered nothing.
void take_lobby_rules(EngineNetGame& game, const MultiplayerGame* lobby) {
    if (lobby == nullptr) return;
    game.record.kill_limit = lobby->word_a > 0 ? lobby->word_a : INT_MAX;
    game.respawn[0] = lobby->byte_d != 0 ? 1 : 0;
}

NetGameRecord* game_record() {
    if (!net_game_installed()) return nullptr;
    g_game.record.players = static_cast<std::int32_t>(net_players().players.size());
    take_lobby_rules(g_game, current_net_game());
    return &g_game.record;
}

// The game's end on this machine: 2 s of fade to black into the Multi-Exit state.
constexpr std::uint32_t kMultiExitState = 0x609848;
void game_over_fade() {
    if (GameEngine* engine = wired_engine(); engine != nullptr)
        engine->start_fade(kMultiExitState, 0, 1, 2, 2.0F, 0, 0, 0);
}

float game_seconds() {
    return game_clock.game_time;
}

// The mission's time limit, which the lobby's start set: the seconds left
// while it counts down, 0 without a limit.
float time_left() {
    const MissionState& s = mission_state();
    return s.countdown != 0 ? std::max(s.timer, 0.0F) : 0.0F;
}

// Whether the game runs against a time limit (its end is then watched).
bool time_limited(float) {
    return mission_state().countdown != 0;
}

// A game notice carries the host's seconds left: a client's limit follows the host's.
void take_time_left(float seconds, std::uint32_t) {
    MissionState& s = mission_state();
    if (s.countdown != 0 && !net_is_host() && seconds >= 0.0F) s.timer = seconds;
}

bool view(VehicleRecord* v, NetVehicleView& out) {
    if (v == nullptr) return false;
    for (int i = 0; i < 3; ++i) out.velocity[i] = v->world_velocity[i];
    for (int i = 0; i < 4; ++i) out.orientation[i] = v->orientation[i];
    out.alive = v->alive != 0;
    out.motion_state = static_cast<std::int32_t>(v->motion_state);
    out.shut_down = v->shut_down;
    if (v->controls != nullptr) {
        out.has_controls = true;
        out.throttle_command = v->controls->throttle_target;
        out.turn = v->controls->turn;
        out.third_axis = v->controls->jump;
    }
    if (v->weapon_groups != nullptr) {
        out.has_weapon_groups = true;
        std::copy_n(v->weapon_groups->aim.position, 3, out.aim_point);
    }
    const MechMotion& motion = v->mech_motion;
    out.first_action = motion.queue.empty() ? 0 : motion.queue.front();
    out.speed_boost = motion.boost != 0.0F;
    out.crouched = motion.crouched != 0;
    out.has_body = v->data != nullptr;
    out.chassis = v->data != nullptr ? v->data->chassis : 0;
    // The torso's turn as it is drawn and fires: the other machines twist their copy by it.
    if (v->torso != nullptr) {
        out.has_torso = true;
        std::copy_n(v->torso->aim_rotation, 4, out.torso);
    }
    return true;
}

void set_orientation(VehicleRecord* v, const float* q) {
    for (int i = 0; i < 4; ++i) v->orientation[i] = q[i];
}

// The torso of a remote mech follows its owner's: a torso held forward is
// turned by nothing of its own (no inputs, no aim), so the received turn stays.
void remote_torso(VehicleRecord* v) {
    if (v->torso != nullptr) v->torso->set_mode(kTorsoHeldForward);
}

void set_torso(VehicleRecord* v, const float* q) {
    if (v->torso != nullptr) v->torso->hold_orientation(q);
}

void set_drive(VehicleRecord* v, float throttle, float turn) {
    if (v->controls == nullptr) return;
    (void)set_drive_axis(*v->controls, throttle);
    v->controls->turn_target = turn;
}

void set_third_axis(VehicleRecord* v, float value) {
    if (v->controls == nullptr) return;
    v->controls->jump_target = value;
    v->controls->jump_latch = 0;
}

// The location a state message reads and writes a body part at: the arms'
// parts (types 7 and 8) keep theirs at 1 and 2, every other part at 0; the
// rear armour sits three places on.
std::int32_t part_location(std::int32_t type) {
    return type == 7 ? 1 : type == 8 ? 2 : 0;
}

bool part(VehicleRecord* v, std::int32_t type, NetPart& out) {
    MechPart* p = v->part(type);
    if (p == nullptr) return false;
    const std::int32_t at = part_location(type);
    out.structure = p->structure(at);
    out.front = p->armour(at);
    out.rear = p->armour(at + 3);
    return true;
}

void set_part(VehicleRecord* v, std::int32_t type, const NetPart& in) {
    MechPart* p = v->part(type);
    if (p == nullptr) return;
    const std::int32_t at = part_location(type);
    p->set_structure(in.structure, at);
    p->set_armour(in.front, at);
    p->set_armour(in.rear, at + 3);
}

void set_velocity(VehicleRecord* v, const float* velocity) {
    std::copy_n(velocity, 3, v->world_velocity);
}

void set_aim_point(VehicleRecord* v, const float* point) {
    if (v->weapon_groups != nullptr) AimPoint::set(v->weapon_groups, point);
}

// A weapon the other machine fired, by its place in the mech's list.
void fire_remote(VehicleRecord* v, std::int32_t weapon, std::uint32_t target, std::int32_t kind) {
    if (v->weapon_groups != nullptr) (void)v->weapon_groups->remote_command(weapon, target, kind);
}

// A collision on the other machine: the torso takes the damage at its centre
// and the push moves the mech; the pusher is the last to have hit it.
void push(VehicleRecord* v, VehicleRecord* attacker, float damage, float dx, float dz) {
    v->killer = attacker;
    if (v->torso != nullptr) v->torso->apply_damage(damage, 0);
    v->world_velocity[0] += dx;
    v->world_velocity[2] += dz;
}

// A part the other machine's weapon destroyed: its structure goes to 0 at the
// type's location, which destroys it, credited to that machine's mech.
// Differs from the old game: the side torsos (types 7 and 8) lose their own
// section (1 or 2, with the arm on that side), where location 0 of the torso
// they share destroyed the centre and with it the whole mech.
bool destroy_part(VehicleRecord* v, std::int32_t type, VehicleRecord* attacker) {
    MechPart* p = v->part(type);
    if (p == nullptr) return false;
    v->killer = attacker;
    p->set_structure(0.0F, part_location(type));
    return true;
}

// A vehicle that goes leaves the AI's sensor contacts first.
void before_remove(VehicleRecord* v) {
    if (const auto forget = net_callbacks().sensor_forget) (void)forget(v, 0, 0, 0);
}

// A remote mech made, renewed or respawned gets its detection range.
void entity_ready(VehicleRecord* v) {
    if (const auto ready = net_callbacks().reset_range) ready(v, 0, 0, 0);
}

// The target another machine's mech has: its lock, as the player's target choice makes one.
void set_target(VehicleRecord* v, VehicleRecord* target) {
    if (const auto select = net_callbacks().select_target) (void)select(v, target, 0, 0);
}

void change(VehicleRecord* v, NetChange what, std::int32_t value) {
    switch (what) {
        case NetChange::shut_down:
            v->set_shut_down(value);
            return;
        case NetChange::speed_boost:
            mech_set_boost(v, value != 0);
            return;
        case NetChange::crouch:
            mech_set_crouch(v, value != 0);
            return;
        case NetChange::queue_action:
            // Differs from the old game: a collapse named in an action message is not played on
            // the copy. Playing it put the copy at the dead motion state ahead of its owner's
            // state and part words, and the owner's next living state then renewed it as a
            // respawn; only those words end a copy.
            if (value == kActionCollapseLeft || value == kActionCollapseRight) return;
            (void)mech_queue_action(v, value, true);
            return;
        default:
            // The other state changes join with the vehicle operations they reach.
            return;
    }
}

bool chassis_exists(std::int32_t chassis) {
    return mech_valid(chassis);
}

VehicleRecord* make_remote(std::uint32_t player, std::int32_t chassis, MechConfig* config, const char* name) {
    auto* controls = new NetControls;
    VehicleRecord* v = VehicleRecord::create(chassis, static_cast<MechControls*>(controls), 0,
                                             name != nullptr ? name : "remote");
    if (v == nullptr) {
        delete controls;
        return nullptr;
    }
    controls->attach(v);
    if (config != nullptr) (void)v->apply_config(config);
    v->network_peer = &net_state(v);
    v->not_player = 1;
    register_entity(v, static_cast<MechControls*>(controls), name != nullptr ? name : "remote");
    std::printf("kv3: network: remote mech of player %u built\n", player);
    return v;
}

bool rebuild(VehicleRecord* v, std::int32_t chassis, MechConfig* config, const char* name) {
    v->config = config;
    if (!v->virirod(chassis, name)) return false;
    v->network_peer = &net_state(v);
    return true;
}

void destroy(VehicleRecord* v) {
    delete_mech(v);
}

void place(VehicleRecord* v, const float* p, float heading) {
    v->place(p, heading);
}

void move_to(VehicleRecord* v, const float* p) {
    v->move_to(p);
}

// The masks of a packed team word (a player's id, or its team in the
// lobby's team game): player n has side bit n, so every other player is a foe
// unless they share a team. Read as a mask, ids 2 and 3 shared bit 1 and the
// host's id 1 was no side at all: the joiners' radars drew each other as
// friends and the host as neither.
void set_team(VehicleRecord* v, std::uint32_t team) {
    const TeamMasks m = team_masks(team);
    v->block.side = m.own;
    v->block.friends = m.friends;
    v->block.hostiles = m.enemies;
}

// A mech's display name; the player's own mech goes by the player's name in
// the session, as the other machines name it (its object is named "player").
const char* name(VehicleRecord* v) {
    if (v != nullptr && v == mech_player_refs().vehicle)
        if (const char* own = net_player_name(net_local_player_id()); own != nullptr && own[0] != '\0')
            return own;
    return object_name(v, 0, 0, 0);
}

// The decal module has the one crater shape of its reader file.
std::int32_t crater_kinds() {
    return 1;
}

// A play record another machine sent, as the effect module's own.
qeff::PlayRecord play_record(const std::uint8_t* bytes) {
    qeff::PlayRecord r;
    if (bytes != nullptr) std::memcpy(r.bytes, bytes, sizeof r.bytes);
    return r;
}

bool activation_known(const std::uint8_t* record) {
    const qeff::PlayRecord r = play_record(record);
    return qeff::anim_record_known(&r);
}

void process_activation(const std::uint8_t* record) {
    const qeff::PlayRecord r = play_record(record);
    (void)qeff::anim_record_replay(&r);
}

bool node_in_use(std::int32_t id) {
    return qcls::node_in_use(id);
}

// A crater a message carries: the client's crater shape at the place, with
// the size as its radius (negative: the crater hook knows it as a network
// game's own and lets it be made).
bool place_crater(std::uint32_t kind, const float* position, float size) {
    if (kind != 0 || position == nullptr) return false;
    qdec::MarkRecord r;
    qdec::crater_begin(&r);
    std::copy_n(position, 3, r.centre);
    r.radius = size;
    return qdec::crater_build(&r) == 0;
}

void vehicle_frame(VehicleRecord* v, float step) {
    net_vehicle_frame(v, step);
}

// A mech's own network events: its death (19, with the killer), a fired
// weapon (22, queued for the next state), a marked part (21) and a queued
// action (23) go out through the game messages.
std::int32_t send_vehicle_event(VehicleRecord* v, std::int32_t type, void* other) {
    switch (type) {
        case kNetKill:
            return static_cast<std::int32_t>(net_send_event(v, kNetKill, reinterpret_cast<std::uintptr_t>(other)));
        case kNetWeaponFired: {
            // The weapon's place in the mech's list and the trigger's state (pressed, firing,
            // let go: what the other machines' copy does with the weapon) ride in the next state.
            WeaponGroups* groups = v != nullptr ? v->weapon_groups : nullptr;
            if (groups == nullptr) return 0;
            const auto& list = groups->weapons;
            const auto it = std::find(list.begin(), list.end(), static_cast<Weapon*>(other));
            if (it == list.end()) return 0;
            // A shot at a locked target that is another player's mech says so: the
            // other machines' copy locks the same shot on that mech (the state's target).
            VehicleRecord* target = nullptr;
            const auto target_player = net_callbacks().remote_player_id;
            if ((*it)->locked_last != 0 && target_player != nullptr)
                target = remote_entity_by_id(target_player(v, 0, 0, 0));
            net_queue_fire(v, static_cast<std::int32_t>(it - list.begin()), groups->trigger_state, target);
            return 0;
        }
        case kNetPartDestroyed: {
            // This machine's mech destroyed a part of another player's mech: its owner is told,
            // and loses the part on its own machine. A part lost here to anything else (another
            // copy's replayed fire, the owner's own part words) is the owner's to tell about.
            const auto* lost = static_cast<const MechPart*>(other);
            VehicleRecord* own = mech_player_refs().vehicle;
            if (lost == nullptr || remote_entity_find(v) == nullptr || own == nullptr || v->killer != own)
                return 0;
            return static_cast<std::int32_t>(net_send_part_destroyed(v, lost->type));
        }
        case kNetMarkPart:
        case kNetAction:
            return static_cast<std::int32_t>(
                net_send_event(v, static_cast<std::uint32_t>(type), reinterpret_cast<std::uintptr_t>(other)));
        default:
            return 0;
    }
}

// The player's mech placed at its spawn (at the start and after a respawn):
// the camera follows it and its HUD is made afresh there.
void at_spawn() {
    VehicleRecord* v = mech_player_refs().vehicle;
    if (v == nullptr) return;
    camera_follow(v);
    if (const auto refresh = player_mech_steps().refresh_hud) refresh(v);
}

// A remote mech's player, and when its last state came (the game's ms).
std::uint32_t player_of(void* vehicle) {
    return net_state(static_cast<VehicleRecord*>(vehicle)).player_id;
}
std::uint32_t heard_at(void* vehicle) {
    return net_state(static_cast<VehicleRecord*>(vehicle)).last_state_time;
}

}  // namespace

void fill_net_game_ops(bool fill) {
    NetVehicleOps& o = net_vehicle_ops();
    o = NetVehicleOps{};
    NetCallbacks& t = net_callbacks();
    vehicle_frame_callbacks().network_step = fill ? &vehicle_frame : nullptr;
    // A wreck goes on sending its state (its death, its fall) while it lies in the wreck list.
    wreck_callbacks().network_step = fill ? &vehicle_frame : nullptr;
    net_vehicle_sender() = fill ? &send_vehicle_event : nullptr;
    // A copy's motion step starts the action its owner's word names.
    set_remote_state_word(fill ? &owner_state_word : nullptr);
    // The target a state names and the soak's lines ask these of a remote mech.
    remote_vehicle_calls() = fill ? RemoteVehicleCalls{&player_of, &heard_at} : RemoteVehicleCalls{};
    if (GameEngine* engine = wired_engine(); engine != nullptr) {
        engine->net_game_remove = fill ? std::function<void()>(&net_game_remove) : std::function<void()>{};
        // The briefing's launch of a network game: its message handling, as a direct start's load has it.
        engine->multiplayer_launch =
            fill ? std::function<void()>(&net_game_install) : std::function<void()>{};
    }
    if (!fill) return;
    o.clock_ms = &clock_ms;
    o.view = &view;
    o.set_orientation = &set_orientation;
    o.part = &part;
    o.set_part = &set_part;
    o.set_velocity = &set_velocity;
    o.set_aim_point = &set_aim_point;
    o.fire_remote = &fire_remote;
    o.set_torso = &set_torso;
    o.remote_torso = &remote_torso;
    o.push = &push;
    o.destroy_part = &destroy_part;
    o.before_remove = &before_remove;
    o.entity_ready = &entity_ready;
    o.set_target = &set_target;
    o.set_drive = &set_drive;
    o.set_third_axis = &set_third_axis;
    o.change = &change;
    o.chassis_exists = &chassis_exists;
    o.make_remote = &make_remote;
    o.rebuild = &rebuild;
    o.destroy = &destroy;
    o.place = &place;
    o.move_to = &move_to;
    o.set_team = &set_team;
    o.name = &name;
    o.crater_kinds = &crater_kinds;
    o.place_crater = &place_crater;
    o.node_in_use = &node_in_use;
    o.activation_known = &activation_known;
    o.process_activation = &process_activation;
    g_game = EngineNetGame{};
    g_game.record.kill_limit = INT_MAX;
    g_game.record.next_notice_time = &g_game.next_notice;
    g_game.record.end_time = &g_game.end_time;
    g_game.record.end_state = &g_game.end_state;
    g_game.record.first_total = &g_game.first_total;
    g_game.record.second_total = &g_game.second_total;
    g_game.record.respawn = g_game.respawn;
    // The engine facade's entries outlive the wiring; one the facade has already given is kept.
    if (t.game_record == nullptr) t.game_record = &game_record;
    if (t.game_clock == nullptr) t.game_clock = &game_seconds;
    if (t.time_left == nullptr) t.time_left = &time_left;
    if (t.time_up == nullptr) t.time_up = &time_limited;
    if (t.notice_hook == nullptr) t.notice_hook = &take_time_left;
    if (t.game_over_engine == nullptr) t.game_over_engine = &game_over_fade;
    if (t.after_spawn == nullptr) t.after_spawn = &at_spawn;
    if (t.respawn_done == nullptr) t.respawn_done = &at_spawn;
}

bool net_launch_player(VehicleRecord* vehicle) {
    if (vehicle == nullptr || !net_session_up()) return false;
    net_game_install();
    // A network game started by the program (--host, --join) has no lobby and
    // no menus' start to install the game session's entries: without them
    // every player was number 0 and stood on the first spawn, inside the
    // others' mechs. A lobby's own entries, installed at its start, are kept.
    if (net_callbacks().player_rank == nullptr) install_lobby_entries();
    const std::vector<std::uint32_t> record =
        vehicle->config != nullptr ? vehicle->config->to_remote() : std::vector<std::uint32_t>{};
    const bool placed = net_local_mech_start(vehicle, record, 0, 0, 0);
    std::printf("kv3: network: local mech published as player %u%s\n", net_local_player_id(),
                placed ? ", placed at its spawn" : "");
    std::fflush(stdout);
    return placed;
}

}  // namespace korv3
