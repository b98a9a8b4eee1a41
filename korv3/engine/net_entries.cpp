/*
 * Answers entries of the shared network callback table. A received chat record is checked, turned
 * into one printable line and passed to the table's own print entry. Kill tallies live in a single
 * map keyed by player id, which the counter entries and the lobby list share. Removing a mech
 * alternates optional steps, set through mech_delete_steps(), with direct calls on the registry,
 * the mech set and the handle link.
 */
#include "korv3/engine/net_entries.h"

#include <map>

#include "korv3/engine/call_tables.h"
#include "korv3/engine/entity_registry.h"
#include "korv3/engine/game_engine.h"
#include "korv3/engine/vehicle_life.h"
#include "korv3/engine/wiring.h"
#include "korv3/net/session.h"

namespace korv3 {
namespace {

constexpr std::uint32_t kChatHeaderBytes = 8;

// Built on the first call, so no other static object has to be constructed before it.
std::map<std::uint32_t, LobbyCounts>& counters() {
    static std::map<std::uint32_t, LobbyCounts> map;
    return map;
}

// Takes an unsigned char so that bytes from 128 up pass unchanged: 233 stays, while 10 becomes
// "?".
char clean(unsigned char c) {
    return c < 32 || c == 127 ? '?' : static_cast<char>(c);
}

MechDeleteSteps g_delete_steps;

std::int32_t zero(std::uint32_t) {
    return 0;
}
// Even this read adds a zeroed entry for an id not yet in the map.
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

// A null name or label counts as empty. With name "Ann", label "all" and length 10, bytes 8 and 9
// holding "hi", the result is "<Ann all> hi".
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
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Differs from the old game: the message ends at the record's length when it holds no
    // zero byte, instead of reading on into whatever follows the record.
    for (std::uint32_t i = kChatHeaderBytes; i < length && bytes[i] != 0; ++i) line += clean(bytes[i]);
    return line;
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

// The reference survives the adding of other players, as map nodes don't move, but not
// lobby_counters_clear().
LobbyCounts& lobby_counts(std::uint32_t player_id) {
    return counters()[player_id];
}

void lobby_counters_clear() {
    counters().clear();
}

// Each player is a team of one, so two different ids never share a team.
std::uint32_t team_of_player(std::uint32_t player_id) {
    return player_id;
}

// The order of the list doesn't matter, and the id need not be in it: with players 5, 9 and 12, id
// 9 ranks 2 and id 10 ranks 3.
std::int32_t player_rank(std::uint32_t player_id) {
    std::int32_t rank = 1;
    for (const auto& p : net_players().players) {
        if (p != nullptr && p->id < player_id) ++rank;
    }
    return rank;
}

// The caller's buffer needs room for 3 * max_players values. Null players are skipped without
// leaving a gap, so the second one written fills values 3 to 5.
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
}

MechDeleteSteps& mech_delete_steps() {
    return g_delete_steps;
}

void delete_mech(void* vehicle) {
    if (vehicle == nullptr) return;
    auto* record = static_cast<VehicleRecord*>(vehicle);
    if (g_delete_steps.net_forget != nullptr) g_delete_steps.net_forget(vehicle);
    const EngineLink& link = game_link();
    // Looked up before drop_handle below, while the link can still answer; without a lookup
    // function the handle is 0.
    const std::uint32_t handle = link.handle_for != nullptr ? link.handle_for(link.engine, vehicle) : 0;
    unregister_entity(record, handle);
    if (g_delete_steps.destroy != nullptr) g_delete_steps.destroy(vehicle);
    mech_set_remove(record);
    if (link.drop_handle != nullptr) link.drop_handle(link.engine, vehicle);
    // Must stay last: the steps above all still use the pointer, so destroy has to leave the
    // record itself allocated.
    if (g_delete_steps.free_record != nullptr) g_delete_steps.free_record(vehicle);
}

void fill_net_entries() {
    net_callbacks().chat_message = &chat_message;
    net_callbacks().delete_mech = &delete_mech;
}

}  // namespace korv3
