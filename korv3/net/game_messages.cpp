/*
 * Turns what happens to the local mech into network messages and applies the other players'
 * messages to their vehicles here. net_game_install registers net_dispatch with the message layer
 * and hooks the crater, effect and respawn callbacks; net_game_remove undoes this and deletes the
 * remote vehicles. net_dispatch finds the sender's vehicle by player id, makes it on a first state
 * message, and hands the message to its receiver. The host alone keeps the score and confirms
 * craters, then sends the result out. Network state per vehicle lives in a map keyed by address,
 * so it must be dropped whenever a vehicle is deleted.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "draxel/qdeclient/declient.h"
#include "draxel/qeffect/anim_save.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/net_game.h"
#include "korv3/net/net_game_bytes.h"
#include "korv3/net/remote_entities.h"
#include "korv3/net/session.h"

namespace korv3 {
namespace {

// Messages of the mission dispatched by type (the layer's tag 2), in the order they are registered.
constexpr std::uint16_t kDispatchedTypes[] = {15, 16, 17, 22, 21, 24, 18, 19, 23, 26, 27, 25, 33, 20, 31};
constexpr std::uint32_t kHandlerTag = 2;

// Limits net_on_crater holds a message to. A place or size outside them drops the crater; nothing
// is clamped, unlike a push.
constexpr float kCraterReach = 100000.0F;
constexpr float kCraterSmallest = 0.25F;
constexpr float kCraterLargest = 64.0F;
// A push's damage and velocity change are kept within what a collision gives.
constexpr float kPushMostDamage = 100.0F;
// Applies to dx and dz separately and in both directions, so the two together can reach about
// 70.7.
constexpr float kPushMostSpeed = 50.0F;

// Keyed by the vehicle's address: an entry left behind after a deletion would be taken over by a
// new vehicle at the same address. Adding entries does not move existing ones, so a reference from
// net_state stays good while other vehicles get theirs.
std::unordered_map<const VehicleRecord*, NetVehicleState>& states() {
    static std::unordered_map<const VehicleRecord*, NetVehicleState> map;
    return map;
}

// Without a transport nobody counts as the host, so messages that only the host may send are
// dropped.
bool from_host(std::uint32_t sender) {
    const qnet::SessionState& s = qnet::session_state();
    return s.transport != nullptr && s.transport->is_host_player(sender);
}

// Null when no callback is wired as well as when the callback has no vehicle to give; callers
// check before use.
VehicleRecord* local_vehicle() {
    const auto f = net_callbacks().player_vehicle;
    return f != nullptr ? f() : nullptr;
}

void show_text(float seconds, std::int32_t id, const char* name) {
    if (const auto f = net_callbacks().hud_text) f(seconds, id, name, 0);
}

// The number net_send returns goes to id when the caller wants it; net_send_event hands it on as
// its own result.
void send(const std::vector<std::uint8_t>& m, bool guaranteed, std::uint32_t to, std::uint32_t* id = nullptr) {
    const std::uint32_t r =
        net_send(m.data(), static_cast<std::uint32_t>(m.size()), guaranteed ? 1 : 0, to);
    if (id != nullptr) *id = r;
}

// Never returns null. The local player is named by the vehicle, the others by the session, and
// those only while their vehicle exists here. The text belongs to its supplier, so net_on_kill
// copies one label before asking for the next.
const char* player_label(std::uint32_t id) {
    if (id == net_local_player_id()) {
        VehicleRecord* v = local_vehicle();
        if (v == nullptr) return "Unknown";
        const auto name = net_vehicle_ops().name;
        const char* n = name != nullptr ? name(v) : nullptr;
        return n != nullptr ? n : "Unknown";
    }
    if (remote_entity_by_id(id) == nullptr) return "Unknown";
    const char* n = net_player_name(id);
    return n != nullptr ? n : "Unknown";
}

// The score table's rows that the message holds whole, each "id kills/self-kills".
void log_scores(const char* how, const std::uint8_t* m, std::uint64_t size) {
    std::string line;
    // The count is read as signed, so 0x8000 and above come out negative and give no rows. Row r
    // must end inside the message, at byte 18 + 12 * r: a message of 29 bytes that claims two rows
    // yields only the first, as the second ends at 30.
    const auto k = static_cast<std::int16_t>(rd16(m, 4));
    for (std::int32_t r = 0; r < k && size >= 18 + 12 * static_cast<std::uint64_t>(r); ++r) {
        const std::size_t at = 6 + 12 * static_cast<std::size_t>(r);
        // Rows the sender had no player for go out as zeros; an id of 0 marks them.
        if (rd32(m, at) == 0) continue;
        line += " " + std::to_string(rd32(m, at)) + " " + std::to_string(rd32(m, at + 4)) + "/" +
                std::to_string(rd32(m, at + 8));
    }
    std::printf("kv3: network: scores %s:%s\n", how, line.empty() ? " none" : line.c_str());
    std::fflush(stdout);
}

// The order matters: unlinking clears the entity handle in the network state and so needs the
// state still there, and both lookups must have let go of the address before the vehicle is
// destroyed.
void built_in_delete(VehicleRecord* v) {
    remote_entity_unlink(v);
    forget_net_state(v);
    if (const auto destroy = net_vehicle_ops().destroy) destroy(v);
}

void delete_entity(VehicleRecord* v) {
    if (const auto del = net_callbacks().delete_mech) {
        // The wiring's deletion takes the vehicle off the lists through its own steps.
        remote_entity_unlink(v);
        forget_net_state(v);
        del(v);
        return;
    }
    built_in_delete(v);
}

// One infinite or NaN part spoils the whole position; callers drop it instead of mending that
// part.
bool finite3(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

// Makes an empty entry when the vehicle has none, null included, so callers rule out null first.
// find_net_state is the way to ask without adding one.
NetVehicleState& net_state(VehicleRecord* vehicle) {
    return states()[vehicle];
}

// The pointer holds until forget_net_state is called for this vehicle.
NetVehicleState* find_net_state(const VehicleRecord* vehicle) {
    auto& map = states();
    const auto it = map.find(vehicle);
    return it != map.end() ? &it->second : nullptr;
}

void forget_net_state(VehicleRecord* vehicle) {
    states().erase(vehicle);
}

NetVehicleOps& net_vehicle_ops() {
    static NetVehicleOps ops;
    return ops;
}

// Owns the configurations: clearing the list destroys them. net_game_remove does so only after the
// remote vehicles are deleted.
std::vector<std::unique_ptr<MechConfig>>& accepted_configs() {
    static std::vector<std::unique_ptr<MechConfig>> configs;
    return configs;
}

bool net_game_installed() {
    return network_game_running();
}

// Reads 0 when no clock is wired. Times are 32-bit and wrap, so compare them by unsigned
// subtraction, not by size.
std::uint32_t net_clock_ms() {
    const auto f = net_vehicle_ops().clock_ms;
    return f != nullptr ? f() : 0;
}

// Goes by the player id in the network state; a listed vehicle without such state cannot match. A
// newly made vehicle is therefore found only once it is both listed and has its player_id set.
VehicleRecord* remote_entity_by_id(std::uint32_t player_id) {
    for (void* e : remote_entity_registry().remote_entities) {
        auto* v = static_cast<VehicleRecord*>(e);
        const NetVehicleState* s = find_net_state(v);
        if (s != nullptr && s->player_id == player_id) return v;
    }
    return nullptr;
}

// Compares addresses only and never looks into the vehicle, so a pointer to something already
// deleted may be asked about. Null means the vehicle is not one of the remote ones, which the
// senders take as local or unknown.
VehicleRecord* remote_entity_find(VehicleRecord* vehicle) {
    const auto& list = remote_entity_registry().remote_entities;
    return vehicle != nullptr && std::find(list.begin(), list.end(), static_cast<void*>(vehicle)) != list.end()
               ? vehicle
               : nullptr;
}

// A copy, because net_game_remove deletes vehicles while walking it and each deletion takes an
// element out of the registry's own list.
std::vector<VehicleRecord*> remote_entities() {
    std::vector<VehicleRecord*> out;
    for (void* e : remote_entity_registry().remote_entities) out.push_back(static_cast<VehicleRecord*>(e));
    return out;
}

// Does nothing for a vehicle that is not listed. Must run before forget_net_state, or the handle
// has no state left to be cleared in.
void remote_entity_unlink(VehicleRecord* vehicle) {
    remote_entity_registry().remote_entities.remove(static_cast<void*>(vehicle));
    if (NetVehicleState* s = find_net_state(vehicle)) s->entity_handle = 0;
}

// ---- Craters of the decal module.

namespace {

// The decal module keeps one crater shape, so every crater is of kind 0.
constexpr std::uint32_t kDecalCraterKind = 0;

// The decal module's question before each crater: its maker is the mech that
// owns the firing node, its size the crater's radius.
std::int32_t crater_filter(qdec::MarkRecord* record) {
    if (record == nullptr) return 0;
    const auto node_mech = net_callbacks().node_mech;
    // A mark without an owner has no maker, and net_crater_made then refuses it unless its radius
    // shows it as confirmed.
    VehicleRecord* maker =
        record->owner != nullptr && node_mech != nullptr ? node_mech(record->owner, 0, 0, 0) : nullptr;
    // The radius goes by address because net_crater_made turns a confirmed crater's negative
    // radius positive before the decal module uses it.
    return net_crater_made(maker, kDecalCraterKind, record->centre, &record->radius) ? 1 : 0;
}

// A kept crater goes out again with its place and radius.
void resend_kept_crater(const void* data, std::size_t size, void*) {
    float centre[3];
    float radius = 0.0F;
    if (qdec::crater_mark_place(data, size, centre, &radius)) net_resend_crater(kDecalCraterKind, centre, radius);
}

// The effect module's sender of each play it marks for the network.
void send_play_record(const qeff::PlayRecord* record) {
    // Plays started by a received message come through here too; net_send_activation holds them
    // back, so they are not sent round again.
    if (record != nullptr) net_send_activation(record->bytes, qeff::anim_record_size(record));
}

// The effect module's callback number of the game's activation sender.
constexpr std::uint32_t kActivationCallback = 12;

}  // namespace

void net_host_catch_up() {
    // Only the host repeats the state of the game; with every machine doing so the same plays and
    // craters would go out once per player.
    if (!net_is_host()) return;
    // The plays marked for the network, in the effect module's order, then the craters.
    for (std::int32_t i = 0; i < qeff::anim_record_count(); ++i) {
        const qeff::PlayRecord* record = qeff::anim_record_at(i);
        // The bit of value 2 in the mode marks a play for the network; the others stay local. A
        // receiver that already knows a play skips it in net_on_activation, so the repeat does not
        // start it twice.
        if ((qeff::anim_record_mode(record) & 2) != 0) send_play_record(record);
    }
    qdec::marks_each(&resend_kept_crater, nullptr);
}

// ---- Install and remove.

void net_game_install() {
    RemoteEntityRegistry& r = remote_entity_registry();
    // Installing again while the handlers are in place changes nothing, so no type gets the same
    // handler twice.
    if (r.handlers_installed != 0) return;
    for (std::uint16_t type : kDispatchedTypes) (void)net_add_handler(type, &net_dispatch, kHandlerTag);
    (void)net_add_handler(kEventPlayerLeft, &net_on_player_left, kHandlerTag);
    (void)net_add_handler(kEventSendComplete, &net_on_send_complete, kHandlerTag);
    // Every crater asks the game first: only the local mech's go out, and
    // they are made when the host confirms them.
    qdec::filters().crater = &crater_filter;
    remote_handlers_installed(true);
    // Every play the effect module marks for the network goes to the others.
    qeff::anim_set_network(&send_play_record, kActivationCallback);
    if (const auto registration = net_callbacks().register_activation_sender) registration(&send_play_record);
    // The local mech's death brings it back at a spawn point of the network game.
    wreck_callbacks().respawn = &net_respawn_local;
    r.position_smoothing_rate = -6.5F;
    r.first_state_logged = 0;
    r.local_published = 0;
    std::puts("kv3: network game: message handling installed");
    std::fflush(stdout);
}

void net_game_remove() {
    RemoteEntityRegistry& r = remote_entity_registry();
    // The same flag lets net_game_over and other callers ask for the removal without knowing
    // whether a game is installed.
    if (r.handlers_installed == 0) return;
    for (std::uint16_t type : kDispatchedTypes) (void)net_remove_handler(type, &net_dispatch);
    (void)net_remove_handler(kEventPlayerLeft, &net_on_player_left);
    (void)net_remove_handler(kEventSendComplete, &net_on_send_complete);
    // A hook is taken out only while it is still the one installed here; one that other code has
    // put in its place since then stays.
    if (qdec::filters().crater == &crater_filter) qdec::filters().crater = nullptr;
    if (wreck_callbacks().respawn == &net_respawn_local) wreck_callbacks().respawn = nullptr;
    // Cleared before the vehicles go, so that net_send_event, net_queue_fire and
    // net_send_part_destroyed send and queue nothing if a deletion step calls them.
    r.handlers_installed = 0;
    if (const auto on_remove = net_callbacks().close_player_chat) on_remove(0, 0, 0);
    if (qeff::anim_save_state().network == &send_play_record) qeff::anim_set_network(nullptr, 0);
    for (VehicleRecord* v : remote_entities()) {
        if (v == nullptr) continue;
        if (const auto before = net_vehicle_ops().before_remove) before(v);
        delete_entity(v);
    }
    // The loop skips null entries, so some may still be listed.
    r.remote_entities.clear();
    // The local player's data is emptied only while there is a session left to tell.
    if (net_session_up()) (void)net_set_player_data(net_local_player_id(), nullptr, 0);
    if (const auto removed = net_callbacks().on_remove_engine) removed(0);
    accepted_configs().clear();
    r.remote_configurations.clear();
}

// ---- Dispatch.

void net_dispatch(std::uint32_t sender, const void* data, std::uint64_t size) {
    // The type takes two bytes, so anything shorter cannot be read. Each receiver checks the rest
    // of its own length.
    if (data == nullptr || size <= 1) return;
    const auto* m = static_cast<const std::uint8_t*>(data);
    const std::uint16_t type = rd16(m, 0);
    // Differs from the old game: what names its players by id, not by the sender's mech, needs no
    // copy of that mech here; a kill, the score table, the game's end and a crater count on a
    // machine that has not (or no longer) made the sender's copy.
    switch (type) {
        case kNetCrater:
            net_on_crater(sender, m, size);
            return;
        case kNetKill:
            net_on_kill(sender, m, size);
            return;
        case kNetScores:
            net_on_scores(sender, m, size);
            return;
        case kNetGameNotice:
            net_on_game_notice(sender, m, size);
            return;
        default:
            break;
    }
    VehicleRecord* e = remote_entity_by_id(sender);
    if (e == nullptr) {
        // Only a state message can bring in a new player's vehicle. Other messages that arrive
        // before it are dropped.
        if (type != kNetState) return;
        net_remote_mech_create(sender);
        e = remote_entity_by_id(sender);
        if (e == nullptr) return;
        float first[3] = {0.0F, 0.0F, 0.0F};
        // Copies at most the three floats after the 4-byte header. What a short message lacks
        // stays zero: 8 bytes in all give x only.
        const std::uint64_t n = size > 4 ? std::min<std::uint64_t>(size - 4, 12) : 0;
        std::memcpy(first, m + 4, n);
        // Differs from the old game: a first position that is not finite does not move the new entity.
        if (finite3(first)) {
            if (const auto place = net_callbacks().place_vehicle) place(e, first, 0, 0);
        }
        // The time is set before the message is applied, so net_apply_state does not meet a new
        // vehicle with an empty time.
        net_state(e).last_state_time = net_clock_ms();
        // The same message is dispatched again in full, now that the lookup finds the vehicle.
        // That lookup has just succeeded, which keeps this to one extra level.
        net_dispatch(sender, data, size);
        return;
    }
    switch (type) {
        case kNetState:
            net_apply_state(e, m, size);
            return;
        case kNetClockPing:
            net_on_clock_ping(e, m, size);
            return;
        case kNetRespawn: {
            float p[3] = {0.0F, 0.0F, 0.0F};
            if (size >= 16) std::memcpy(p, m + 4, 12);
            // Differs from the old game: a respawn place that is not finite is dropped.
            if (!finite3(p)) return;
            net_on_respawn(e, p);
            return;
        }
        case kNetWeaponFired:
            if (const auto f = net_callbacks().on_type22) f(e, sender, m, static_cast<std::uint32_t>(size));
            return;
        case kNetAction:
            net_on_action(e, m, size);
            return;
        case kNetPush:
            net_on_push(e, m, size);
            return;
        case kNetActivation:
            // The sender's vehicle is not passed on, yet it had to exist for the message to get
            // this far.
            net_on_activation(m, size);
            return;
        case kNetFieldBase:
            if (size >= 8) {
                if (const auto f = net_vehicle_ops().field_base_action) f(e, rd32(m, 4));
            }
            return;
        case kNetChat:
            if (const auto f = net_callbacks().chat_message) f(e, sender, m, static_cast<std::uint32_t>(size));
            return;
        case kNetPartDestroyed:
            net_on_part_destroyed(sender, m, size);
            return;
        default:
            return;
    }
}

// The name and before_remove come first because they need the player's vehicle still in place;
// after the deletion only the id is handed on. A player who never had a vehicle here leaves
// without a notice.
void net_on_player_left(std::uint32_t sender, const void*, std::uint64_t) {
    VehicleRecord* e = remote_entity_by_id(sender);
    if (e == nullptr) return;
    const auto text = net_callbacks().hud_text;
    if (text != nullptr) text(4.0F, kTextPlayerLeft, net_player_name(sender), 0);
    if (const auto before = net_vehicle_ops().before_remove) before(e);
    delete_entity(e);
    if (const auto after = net_callbacks().after_player_left) after(sender);
}

void net_on_send_complete(std::uint32_t, const void* data, std::uint64_t size) {
    if (data == nullptr || size < 12) return;
    VehicleRecord* v = local_vehicle();
    if (v == nullptr) return;
    const auto* m = static_cast<const std::uint8_t*>(data);
    // Only the report for the latest state message counts; one for an earlier message has another
    // id and is ignored. The value kept here goes out with the next clock ping.
    if (rd32(m, 4) == net_state(v).last_state_id) remote_entity_registry().last_acknowledgement = rd32(m, 8);
}

// ---- Senders.

std::uint32_t net_send_event(VehicleRecord* vehicle, std::uint32_t type, std::uintptr_t argument) {
    RemoteEntityRegistry& r = remote_entity_registry();
    // Only the local side's own vehicles may speak: a remote vehicle's events are sent by the
    // machine that drives it, and sending them here too would double them. The argument is a
    // pointer for a notice (the game record) and a kill (the killer), and a plain number for a
    // marked part and an action.
    if (r.handlers_installed == 0 || vehicle == nullptr || remote_entity_find(vehicle) != nullptr) return 0;
    NetVehicleState& self = net_state(vehicle);
    const NetCallbacks& t = net_callbacks();
    switch (type) {
        case kNetState: {
            std::uint32_t id = 0;
            send(net_build_state(vehicle), false, 0, &id);
            // Cleared only after the message is built, so each queued shot is sent once. State
            // messages are not guaranteed, so shots in a lost one are not repeated.
            self.fire_events.clear();
            self.part_marks = 0;
            return id;
        }
        case kNetClockPing: {
            // The sequence number moves on even when there is nobody to ping.
            const std::uint32_t sequence = r.report_sequence++;
            const std::vector<VehicleRecord*> list = remote_entities();
            if (list.empty()) return 0;
            std::size_t pick = 0;
            // Pings go to one player at a time in turn. With players 5, 8 and 9 listed and 8
            // pinged last, 9 is next, then 5 again. If the last one has left, no entry matches and
            // the turn starts over at the first.
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (net_state(list[i]).player_id == r.last_reported_entity) {
                    pick = i + 1 < list.size() ? i + 1 : 0;
                    break;
                }
            }
            VehicleRecord* to = list[pick];
            NetVehicleState& s = net_state(to);
            r.last_reported_entity = s.player_id;
            const std::uint32_t now = net_clock_ms();
            std::vector<std::uint8_t> m = message(kNetClockPing, 20);
            wr32(m, 4, sequence);
            wr32(m, 8, s.last_ping_in[0]);
            wr32(m, 12, r.last_acknowledgement);
            // How long the other side's ping has been waiting here. The unsigned difference
            // survives the clock's wrap: now 5 and arrival 4294967291 give 10.
            wr32(m, 16, now - s.ping_arrival_time);
            std::uint32_t id = 0;
            send(m, false, s.player_id, &id);
            s.ping_send_time = net_clock_ms();
            s.ping_sent = sequence;
            return id;
        }
        case kNetGameNotice: {
            const auto* record = reinterpret_cast<NetGameRecord*>(argument);
            std::vector<std::uint8_t> m = message(kNetGameNotice, 12);
            wr32(m, 4, record != nullptr && record->end_state != nullptr
                           ? static_cast<std::uint32_t>(*record->end_state) & 3U
                           : 0U);
            wrf(m, 8, t.time_left != nullptr ? t.time_left() : 0.0F);
            std::uint32_t id = 0;
            // Only the host's notice goes out, but the machine that raises one also runs it
            // through net_on_game_notice, which accepts the local player as sender, so both take
            // the same steps.
            if (net_is_host()) send(m, false, 0, &id);
            net_on_game_notice(net_local_player_id(), m.data(), m.size());
            return id;
        }
        case kNetRespawn: {
            float p[3] = {0.0F, 0.0F, 0.0F};
            // Without the callback the place stays at zero.
            if (t.node_position != nullptr) (void)t.node_position(vehicle, p);
            std::vector<std::uint8_t> m = message(kNetRespawn, 16);
            for (int i = 0; i < 3; ++i) wrf(m, 4 + 4 * i, p[i]);
            std::uint32_t id = 0;
            send(m, true, 0, &id);
            return id;
        }
        case kNetKill: {
            auto* killer = reinterpret_cast<VehicleRecord*>(argument);
            const std::uint32_t me = net_local_player_id();
            // A killer that is not a remote vehicle, null or the victim itself for example,
            // becomes the local player. Killer and victim are then equal and the death counts as a
            // self-kill.
            const std::uint32_t killer_id = remote_entity_find(killer) != nullptr ? net_state(killer).player_id : me;
            std::vector<std::uint8_t> m = message(kNetKill, 12);
            wr32(m, 4, me);
            wr32(m, 8, killer_id);
            std::uint32_t id = 0;
            send(m, true, 0, &id);
            // Shows the death here without waiting for the network. On the host this call also
            // scores it; elsewhere the host scores it when the message arrives, so it is counted
            // once.
            net_on_kill(me, m.data(), m.size());
            return id;
        }
        case kNetMarkPart:
            // Sends nothing by itself; the marks gather until the next state message clears them.
            // Only parts 0 to 9 stay: argument 3 sets 0x8, while 12 sets a bit that the mask on
            // the next line takes away.
            self.part_marks |= 1U << (static_cast<std::uint32_t>(argument) & 31U);
            self.part_marks &= 0x3FFU;
            return 0;
        case kNetAction: {
            std::vector<std::uint8_t> m = message(kNetAction, 8);
            wr32(m, 4, static_cast<std::uint32_t>(argument));
            std::uint32_t id = 0;
            send(m, false, 0, &id);
            return id;
        }
        default:
            return 0;
    }
}

// Shots wait in the queue for the next state message. Only the local side's own vehicles may queue
// them.
void net_queue_fire(VehicleRecord* vehicle, std::int32_t weapon, std::int32_t kind, VehicleRecord* target) {
    if (remote_entity_registry().handlers_installed == 0 || vehicle == nullptr ||
        remote_entity_find(vehicle) != nullptr)
        return;
    NetVehicleState& s = net_state(vehicle);
    // Differs from the old game: the queue stops at what the state word's 7-bit count can carry,
    // instead of wrapping the count so that the receiver misreads the events.
    if (s.fire_events.size() >= 127) return;
    // A target that is not a remote vehicle is sent as 0, the same as no target.
    const std::uint32_t target_id = remote_entity_find(target) != nullptr ? net_state(target).player_id : 0;
    s.fire_events.push_back(
        FireEvent{static_cast<std::uint8_t>(weapon & 15), static_cast<std::uint8_t>(kind & 3), target_id});
}

// The local player is named as the attacker, which the receiver requires to match the sender. Only
// the machine whose player is named as the owner acts on it; an owner that is not a remote vehicle
// goes out as 0.
std::uint32_t net_send_part_destroyed(VehicleRecord* owner, std::int32_t part_type) {
    if (remote_entity_registry().handlers_installed == 0) return 0;
    std::vector<std::uint8_t> m = message(kNetPartDestroyed, 16);
    wr32(m, 4, net_local_player_id());
    wr32(m, 8, remote_entity_find(owner) != nullptr ? net_state(owner).player_id : 0U);
    wr32(m, 12, static_cast<std::uint32_t>(part_type));
    std::uint32_t id = 0;
    send(m, false, 0, &id);
    return id;
}

// The hit is sent to the player who drives the vehicle and not applied to the copy here;
// net_on_push there applies it to that player's own mech.
void net_send_push(VehicleRecord* vehicle, float damage, float dx, float dz) {
    std::vector<std::uint8_t> m = message(kNetPush, 16);
    wrf(m, 4, damage);
    wrf(m, 8, dx);
    wrf(m, 12, dz);
    const std::uint32_t to = remote_entity_find(vehicle) != nullptr ? net_state(vehicle).player_id : 0U;
    send(m, false, to);
}

// ---- Receivers.

void net_on_kill(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size) {
    if (m == nullptr || size < 12) return;
    const std::uint32_t victim = rd32(m, 4);
    const std::uint32_t killer = rd32(m, 8);
    // Differs from the old game: a kill notice counts only from the host or from the victim itself,
    // so that a player cannot announce (and score) the death of another.
    if (sender != net_local_player_id() && sender != victim && !from_host(sender)) return;
    // Copied at once, since the text behind the label may change when the killer's label is asked
    // for.
    const std::string victim_name = player_label(victim);
    if (victim == killer) {
        show_text(5.0F, kTextSelfKill, victim_name.c_str());
    } else if (const auto f = net_callbacks().hud_text2) {
        const std::string killer_name = player_label(killer);
        f(5.0F, kTextKill, victim_name.c_str(), killer_name.c_str());
    }
    std::printf("kv3: network: player %u killed by player %u\n", victim, killer);
    std::fflush(stdout);
    // The other machines only show the death and take their counts from the score table the host
    // then sends.
    if (net_is_host()) net_score_kill(victim, killer);
}

// Runs on the host. A self-kill is counted for the victim; a kill counts only between different
// teams, so one within a team changes no score. The table is sent in each of these cases.
void net_score_kill(std::uint32_t victim, std::uint32_t killer) {
    const NetCallbacks& t = net_callbacks();
    NetGameRecord* record = t.game_record != nullptr ? t.game_record() : nullptr;
    if (record == nullptr) return;
    if (victim == killer) {
        if (t.add_self_kill != nullptr) t.add_self_kill(victim);
    } else if (t.team_of_player != nullptr && t.team_of_player(victim) != t.team_of_player(killer)) {
        if (t.add_kill != nullptr) t.add_kill(killer);
        // Read after add_kill, so this kill is included when the limit is checked: with a limit of
        // 10, the tenth kill ends the game.
        const std::int32_t kills = t.kills_of_2 != nullptr ? t.kills_of_2(killer)
                                   : t.kills_of != nullptr ? t.kills_of(killer)
                                                           : 0;
        if (kills >= record->kill_limit) {
            // End state 2 stands for the kill limit. A game that is already ending keeps the
            // reason it has.
            if (record->end_state != nullptr && *record->end_state == 0) *record->end_state = 2;
            // Sets the next notice's time to now, so that it is due at once.
            if (record->next_notice_time != nullptr)
                *record->next_notice_time = t.game_clock != nullptr ? t.game_clock() : 0.0F;
        }
    }
    if (t.scores_changed != nullptr) t.scores_changed();
    // Differs from the old game: a record that counts no or too many players sends no rows past
    // what the 16-bit count and a message can carry.
    const std::int32_t k = std::clamp(record->players, 0, 64);
    // Three numbers a row: player id, kills, self-kills. The rows start as zeros, and those
    // lobby_list does not fill go out that way.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(k) * 3, 0U);
    std::int32_t written = 0;
    if (t.lobby_list != nullptr && k > 0) written = std::clamp(t.lobby_list(rows.data(), k), 0, k);
    // Takes room for all k rows, not only the filled ones: 64 players give 6 + 768 = 774 bytes.
    std::vector<std::uint8_t> m = message(kNetScores, 6 + 12 * static_cast<std::uint32_t>(k));
    wr16(m, 4, static_cast<std::uint16_t>(k));
    for (std::int32_t i = 0; i < written * 3; ++i)
        wr32(m, 6 + 4 * static_cast<std::size_t>(i), rows[static_cast<std::size_t>(i)]);
    send(m, true, 0);
    log_scores("sent", m.data(), m.size());
    if (t.player_hud_refresh != nullptr) t.player_hud_refresh();
}

void net_on_scores(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size) {
    const NetCallbacks& t = net_callbacks();
    // Bytes 4 and 5 hold the row count, so fewer than 6 bytes cannot be read.
    if (m == nullptr || size <= 5) return;
    // Differs from the old game: only the host keeps the score table; one from another player is dropped.
    if (!from_host(sender)) return;
    if (t.game_record == nullptr || t.game_record() == nullptr) return;
    const auto k = static_cast<std::int16_t>(rd16(m, 4));
    // Stops at the first row that does not lie whole within the message, whatever the count says.
    // The host sends the whole table after each scored kill, so rows missed here come again with
    // the next.
    for (std::int32_t r = 0; r < k && size >= 18 + 12 * static_cast<std::uint64_t>(r); ++r) {
        const std::size_t at = 6 + 12 * static_cast<std::size_t>(r);
        const std::uint32_t id = rd32(m, at);
        if (t.set_kills != nullptr) t.set_kills(id, static_cast<std::int32_t>(rd32(m, at + 4)));
        if (t.set_self_kills != nullptr) t.set_self_kills(id, static_cast<std::int32_t>(rd32(m, at + 8)));
    }
    log_scores("received", m, size);
    if (t.scores_changed != nullptr) t.scores_changed();
    if (t.player_hud_refresh != nullptr) t.player_hud_refresh();
}

void net_on_game_notice(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size) {
    if (m == nullptr || size < 12) return;
    // Differs from the old game: only the host ends the game; a notice from another player is dropped.
    if (sender != net_local_player_id() && !from_host(sender)) return;
    const NetCallbacks& t = net_callbacks();
    // Called before the end state is looked at, so the time left at byte 8 arrives with each
    // accepted notice, also while the game goes on.
    if (t.notice_hook != nullptr) t.notice_hook(rdf(m, 8), static_cast<std::uint32_t>(size));
    NetGameRecord* record = t.game_record != nullptr ? t.game_record() : nullptr;
    const std::uint32_t sent = rd32(m, 4) & 3U;
    // 0 means the game is still running; such a notice brings the time only.
    if (record == nullptr || sent == 0 || record->end_state == nullptr) return;
    if (*record->end_state == 0) *record->end_state = static_cast<std::int32_t>(sent);
    if (sent == 1) show_text(5.0F, kTextTimeUp, nullptr);
    if (sent == 2) show_text(5.0F, kTextKillLimit, nullptr);
    *record->end_state = 3;
    // Leaves three seconds before the end: at a game clock of 120 the end time is 123.
    if (record->end_time != nullptr) *record->end_time = (t.game_clock != nullptr ? t.game_clock() : 0.0F) + 3.0F;
}

// This game's kills are added to the totals before pilot_save runs, and the network game is
// removed last, so the counts and the vehicles are still there for the steps before.
void net_game_over() {
    const NetCallbacks& t = net_callbacks();
    NetGameRecord* record = t.game_record != nullptr ? t.game_record() : nullptr;
    if (record != nullptr) {
        const std::uint32_t me = net_local_player_id();
        if (record->first_total != nullptr && t.kills_of != nullptr) *record->first_total += t.kills_of(me);
        if (record->second_total != nullptr && t.self_kills_of != nullptr)
            *record->second_total += t.self_kills_of(me);
    }
    if (t.pilot_save != nullptr) (void)t.pilot_save();
    if (t.game_over_engine != nullptr) t.game_over_engine();
    net_game_remove();
}

void net_on_action(VehicleRecord* entity, const std::uint8_t* m, std::uint64_t size) {
    // A message too short to hold the action reads as 0 and is dropped by the range check.
    const std::int32_t action = size >= 8 ? static_cast<std::int32_t>(rd32(m, 4)) : 0;
    // Differs from the old game: only the queued actions 1 to 9 are taken; another number named
    // no action and indexed past the vehicle's list of them.
    if (action < 1 || action > 9) return;
    if (const auto change = net_vehicle_ops().change) change(entity, NetChange::queue_action, action);
}

// The push lands on the local mech; entity is the sender's vehicle and is passed on as the one
// that pushed.
void net_on_push(VehicleRecord* entity, const std::uint8_t* m, std::uint64_t size) {
    VehicleRecord* v = local_vehicle();
    if (v == nullptr || m == nullptr || size < 16) return;
    float damage = rdf(m, 4);
    float dx = rdf(m, 8);
    float dz = rdf(m, 12);
    // Differs from the old game: a push whose values are not finite is dropped, and its damage and
    // velocity change are kept within a collision's bounds, so a peer cannot destroy or fling the
    // local mech with one message.
    if (!std::isfinite(damage) || !std::isfinite(dx) || !std::isfinite(dz)) return;
    // A negative damage becomes 0, so a push cannot repair. Velocity keeps its direction: a dx of
    // -80 becomes -50.
    damage = std::clamp(damage, 0.0F, kPushMostDamage);
    dx = std::clamp(dx, -kPushMostSpeed, kPushMostSpeed);
    dz = std::clamp(dz, -kPushMostSpeed, kPushMostSpeed);
    if (const auto push = net_vehicle_ops().push) push(v, entity, damage, dx, dz);
}

void net_on_part_destroyed(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size) {
    if (m == nullptr || size < 16) return;
    const std::uint32_t attacker = rd32(m, 4);
    // The message names the one player it is meant for; the other machines leave here.
    if (rd32(m, 8) != net_local_player_id()) return;
    // Differs from the old game: the attacker named must be the sender; a machine cannot blame a
    // part's loss on another player.
    if (attacker != sender) return;
    VehicleRecord* v = local_vehicle();
    if (v == nullptr) return;
    const auto destroy = net_vehicle_ops().destroy_part;
    if (destroy != nullptr) (void)destroy(v, static_cast<std::int32_t>(rd32(m, 12)), remote_entity_by_id(attacker));
}

// ---- Craters.

bool net_crater_made(VehicleRecord* maker, std::uint32_t kind, const float* position, float* size) {
    // True lets the crater be made now, false keeps it back, and the sign of the size tells the
    // two cases apart. A fresh crater of radius 3 is refused and asked for by message; once
    // confirmed, net_on_crater places it as -3, and a size like that is turned back to 3 and let
    // through.
    if (size == nullptr || position == nullptr) return false;
    if (*size <= 0.0F) {
        *size = -*size;
        return true;
    }
    VehicleRecord* me = local_vehicle();
    // The maker is checked for null on its own, because the local vehicle may be null too and the
    // two would then match. A remote mech's crater is refused here, as its own machine asks for
    // it.
    if (maker == nullptr || maker != me) return false;
    std::vector<std::uint8_t> m = message(kNetCrater, 28);
    wr32(m, 4, 0);
    wr32(m, 8, kind);
    for (int i = 0; i < 3; ++i) wrf(m, 12 + 4 * i, position[i]);
    wrf(m, 24, *size);
    // The host needs no message to itself: net_on_crater places the crater and tells the others.
    // The size it places is negative, so this function lets it through without asking again.
    if (net_is_host())
        net_on_crater(net_local_player_id(), m.data(), m.size());
    else
        send(m, true, 0);
    return false;
}

// On the host this takes a request, places the crater and sends it on as confirmed. On the other
// machines it only places what is already confirmed.
void net_on_crater(std::uint32_t sender, const std::uint8_t* m, std::uint64_t size) {
    if (m == nullptr || size < 28) return;
    const std::uint32_t flags = rd32(m, 4);
    const bool host = net_is_host();
    if (!host && (flags & kCraterConfirmed) == 0) return;
    // Differs from the old game: a confirmed crater counts only from the host.
    if (!host && !from_host(sender)) return;
    const std::uint32_t kind = rd32(m, 8);
    const float p[3] = {rdf(m, 12), rdf(m, 16), rdf(m, 20)};
    const float s = rdf(m, 24);
    const NetVehicleOps& ops = net_vehicle_ops();
    const std::int32_t kinds = ops.crater_kinds != nullptr ? ops.crater_kinds() : 0;
    if (kinds <= 0 || kind >= static_cast<std::uint32_t>(kinds)) return;
    // Written as "not within" because a comparison with NaN is false: a NaN coordinate is dropped
    // here, where a plain "greater than" would let it pass. The size check below works the same
    // way.
    for (float c : p)
        if (!(std::fabs(c) <= kCraterReach)) return;
    const float magnitude = std::fabs(s);
    if (!(magnitude >= kCraterSmallest && magnitude <= kCraterLargest)) return;
    // The sign of the size received is ignored; the negative one marks the crater as confirmed for
    // net_crater_made.
    const bool placed = ops.place_crater != nullptr && ops.place_crater(kind, p, -magnitude);
    // Only a crater that was really placed on the host is announced, so the others do not get one
    // that the host lacks.
    if (placed && host) {
        std::vector<std::uint8_t> out(m, m + 28);
        // The received message may have been longer than 28 bytes; the copy is cut to 28, and its
        // length field must say the same.
        wr16(out, 2, 28);
        wr32(out, 4, flags | kCraterConfirmed);
        send(out, true, 0);
    }
}

// Carries the confirmed flag from the start, so receivers place the crater directly and no request
// goes before it.
void net_resend_crater(std::uint32_t kind, const float* position, float size) {
    if (!net_is_host() || position == nullptr) return;
    std::vector<std::uint8_t> m = message(kNetCrater, 28);
    wr32(m, 4, kCraterConfirmed);
    wr32(m, 8, kind);
    for (int i = 0; i < 3; ++i) wrf(m, 12 + 4 * i, position[i]);
    wrf(m, 24, size);
    send(m, true, 0);
}

// ---- Effect activations.

void net_send_activation(const std::uint8_t* record, std::uint32_t size) {
    RemoteEntityRegistry& r = remote_entity_registry();
    // While a received play is being applied, the effect module reports it here like any other;
    // sending it would pass it back and forth between the machines without end.
    if (record == nullptr || r.applying_remote_event != 0) return;
    // The record's name (its bytes 8 to 39, after the kind) decides.
    constexpr std::size_t kNameAt = 8;
    constexpr std::size_t kNameEnd = 40;
    // The name is read only as far as the record and its field reach, as it may lack an ending
    // zero: a record of 20 bytes gives at most 12 characters, one of 8 or fewer an empty name,
    // which is sent.
    const std::size_t name_end = std::min<std::size_t>(size, kNameEnd);
    const char* name_start = reinterpret_cast<const char*>(record) + kNameAt;
    const std::string name =
        name_end > kNameAt ? std::string(name_start, strnlen(name_start, name_end - kNameAt)) : std::string();
    if (name.find("mfb_station_01") != std::string::npos) return;
    // Differs from the old game: the message is cut to what its 16-bit length can hold.
    const std::uint32_t n = std::min<std::uint32_t>(size, 0xFFFFU - 4U);
    std::vector<std::uint8_t> m = message(kNetActivation, 4 + n);
    std::memcpy(m.data() + 4, record, std::min<std::uint32_t>(n, kActivationRecordBytes));
    send(m, true, 0);
}

void net_on_activation(const std::uint8_t* m, std::uint64_t size) {
    if (m == nullptr) return;
    std::uint8_t record[kActivationRecordBytes] = {};
    // A short message leaves the rest of the record zero, and a long one is cut to the record's
    // size.
    const std::uint64_t n = size > 4 ? std::min<std::uint64_t>(size - 4, kActivationRecordBytes) : 0;
    std::memcpy(record, m + 4, n);
    // Byte 39 is the last of the name, so the name ends inside its field whatever was sent.
    record[39] = 0;
    const NetVehicleOps& ops = net_vehicle_ops();
    if (ops.process_activation == nullptr) return;
    // A node id of -1 stands for no node and passes. Any other must be in use on this machine, and
    // without the node_in_use callback none is.
    const auto node_ok = [&](std::size_t at) {
        const auto id = static_cast<std::int32_t>(rd32(record, at));
        return id == -1 || (ops.node_in_use != nullptr && ops.node_in_use(id));
    };
    const std::uint32_t kind = rd32(record, 0);
    if (!node_ok(40)) return;
    // How many nodes a record refers to depends on its kind: all have the one at byte 40, kinds 3
    // and 4 another at 44, and kind 4 a third at 60. The bytes there are not checked for other
    // kinds.
    if ((kind == 3 || kind == 4) && !node_ok(44)) return;
    if (kind == 4 && !node_ok(60)) return;
    // A play already known here is not started again, which lets the host repeat its plays in
    // net_host_catch_up.
    if (ops.activation_known != nullptr && ops.activation_known(record)) return;
    RemoteEntityRegistry& r = remote_entity_registry();
    // Raised only around the call, so that net_send_activation stays quiet for this play. If it
    // stayed set, no later local play would be sent.
    r.applying_remote_event = 1;
    ops.process_activation(record);
    r.applying_remote_event = 0;
}

}  // namespace korv3
