#pragma once
// The multiplayer table's entries that the game carries out: the chat line,
// and the lobby counters that the session start installs (two counters a
// player, kept by player id).

#include <cstdint>
#include <string>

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

// The session start: empties the counters and installs the lobby entries
// (slots 22, 32, 33, 55 and 70 to 76).
void install_lobby_entries();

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

// The reset step's own fills (slot 11); wire_game_net runs it after the reset.
void fill_net_entries();

}  // namespace korv3
