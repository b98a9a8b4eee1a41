/*
 * Runs the multiplayer lobby from entering it to the switch into the loading state. Network
 * handlers find the screen through lobby_globals() and record what arrived or raise a flag;
 * update() then acts in the order leave, refresh, mods check, start. The screen's state lives in
 * plain lists and checks: read_controls() copies the widgets into it before a command runs and
 * show_state() copies it back afterwards. The host locks the options and starts the game, and the
 * clients follow its messages. From the start on, the score callbacks work on the game record
 * named by score_game.
 */
#include "korv3/app/lobby_screen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "draxel/qarchive/archive.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/app/team_screen.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechdef/mech_definition.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/mount/mods_compare.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"

namespace korv3 {
namespace {

constexpr std::uint32_t kHandlerTag = 2;
constexpr std::int32_t kBoxKind = 48;
constexpr std::int32_t kTitleText = 680;
constexpr std::int32_t kLockTitleText = 483;
constexpr std::int32_t kLoadState = 6;
// The message type and the message length, two bytes each, stand before the content.
constexpr std::size_t kHeaderBytes = 4;

void log_line(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Builds the number from single bytes, low byte first, so neither the machine's byte order nor the
// alignment of the message matters. The bytes 0x04 0x03 give 0x0304, which is 772.
std::uint16_t u16_at(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Keeps the low 16 bits of the value. The vector must already reach past at + 1, since nothing
// here makes it grow.
void put16(std::vector<std::uint8_t>& m, std::size_t at, std::uint32_t v) {
    m[at] = static_cast<std::uint8_t>(v);
    m[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Text made of blanks alone gives an empty string, which send_chat takes as nothing to send.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Sends the local player's whole data block, four bytes a word with the low byte first. Callers
// that change one word therefore read the block, edit it and publish it complete.
bool publish(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i) put32(bytes.data() + 4 * i, words[i]);
    return net_set_player_data(net_local_player_id(), bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The game record's settings, by their meaning.
struct Settings {
    // A reference, so that assigning through the accessors writes straight into the game record.
    // The record has to outlive this view.
    MultiplayerGame& g;
    std::int32_t& kill_limit() { return g.word_a; }
    float& time_limit() { return g.setting; }
    std::int32_t& weight_limit() { return g.word_h; }
    std::uint8_t& regen() { return g.byte_d; }
    std::uint8_t& ammo() { return g.byte_e; }
    std::uint8_t& select() { return g.byte_f; }
    std::uint8_t& mobile() { return g.waynet; }
    std::uint8_t& stock() { return g.byte_g; }
    std::int32_t& world() { return g.world; }
    std::int32_t& map() { return g.mission; }
};

LobbyScreen* lobby() {
    return lobby_globals().current;
}

void ask_or_show(GameEngine* engine, std::int32_t kind, std::int32_t title, std::int32_t message) {
    net_message_box(engine, kind, title, message);
}

// A question: 1 is OK. Without an engine or a service the answer is OK.
std::int32_t ask(GameEngine* engine, std::int32_t kind, std::int32_t title, std::int32_t message) {
    ConnectScreenServices& s = connect_screen_services();
    // An installed service takes the question before the engine does.
    if (s.ask) return s.ask(kind, title, message);
    if (engine != nullptr) return engine->message_box_number(kind, title, message, 0);
    return 1;
}

void show_text(GameEngine* engine, std::int32_t kind, std::int32_t title, const std::string& text) {
    net_text_box(engine, kind, title, text);
}

// Word 1 of a player's block is the skin; a block too short to hold it counts as skin 1.
std::uint32_t block_skin(const std::vector<std::uint32_t>& b) {
    return b.size() >= 2 ? b[1] : 1;
}

// ---- The handlers.

void on_session_event(std::uint32_t, const void*, std::uint64_t) {
    // Raises a flag and leaves the work to update(), so several events between two updates cost
    // one rebuild of the roster.
    if (lobby() != nullptr) lobby_globals().refresh_requested = true;
}

// Tells the player first and asks for the leave through the flag, so the screen is not taken down
// from within the handler.
void on_removed(std::uint32_t, const void*, std::uint64_t) {
    LobbyScreen* l = lobby();
    if (l == nullptr) return;
    ask_or_show(l->engine, kBoxKind, kTitleText, 707);
    lobby_globals().leave_requested = true;
}

// The host's role may have come to this machine, in which case its option controls open; the
// refresh that follows also sends its settings.
void on_host_announce(std::uint32_t, const void*, std::uint64_t) {
    LobbyScreen* l = lobby();
    if (l == nullptr) return;
    if (net_is_host()) l->enable_host_controls();
    lobby_globals().refresh_requested = true;
}

// Takes over the host's options on a client. The message holds the flags at byte 4 and the world,
// kills, time and weight as 16-bit values at bytes 8, 10, 12 and 14, hence the minimum of 16
// bytes. A message from another sender than the session's host is dropped, and so is one that
// reaches the host itself.
void on_settings(std::uint32_t sender, const void* data, std::uint64_t size) {
    LobbyScreen* l = lobby();
    if (l == nullptr || data == nullptr || size < 16 || l->game == nullptr) return;
    if (sender != qnet::session_state().host_player_id || net_is_host()) return;
    const auto* m = static_cast<const std::uint8_t*>(data);
    const std::uint32_t flags = u32_at(m + 4);
    // A client may lack the host's map; the cycle then rests on the placeholder, whose value is 0.
    if (!l->worlds.select_value(u16_at(m + 8))) l->worlds.select_index(0);
    (void)l->kills.select_value(u16_at(m + 10));
    (void)l->times.select_value(u16_at(m + 12));
    (void)l->weights.select_value(u16_at(m + 14));
    // The order of this array is the order of the bits in settings_flags(). Flags of 0x25 check
    // regen and stock, bits 0 and 2, and the remaining 0x20 is the lock.
    LobbyCheck* checks[5] = {&l->regen, &l->mobile, &l->stock, &l->ammo, &l->select};
    for (int i = 0; i < 5; ++i) {
        checks[i]->checked = (flags >> i & 1) != 0;
        checks[i]->enabled = false;
    }
    // Kept from before the change, because the settings arrive again with later refreshes, while
    // the mech is to be fitted once, when the lock comes on.
    const bool was_locked = l->locked;
    l->locked = (flags & 0x20) != 0;
    // Runs after the cycles, checks and lock are set, since it builds the record from them. A
    // client does not reseed the generator.
    l->store_settings(false);
    lobby_globals().refresh_requested = true;
    if (!was_locked && l->locked) {
        (void)net_refresh_players();
        if (mp_session_flag != 0) {
            (void)net_refresh_groups();
            (void)net_refresh_memberships();
        }
        // Needs the new weight limit and stock rule, both taken from the message above.
        l->fit_mech();
    }
}

// Gives the players the slots the host chose. Eight ids of four bytes follow the header, which
// makes 36 bytes; an id's position is its slot, so the one at byte 8 is slot 2. A zero id is an
// empty slot, and an id that the board does not know is passed over.
void on_start(std::uint32_t sender, const void* data, std::uint64_t size) {
    LobbyScreen* l = lobby();
    if (l == nullptr || data == nullptr || size < 36 || l->game == nullptr) return;
    if (sender != qnet::session_state().host_player_id || net_is_host()) return;
    const auto* m = static_cast<const std::uint8_t*>(data);
    for (std::int32_t n = 1; n <= 8; ++n) {
        const std::uint32_t id = u32_at(m + kHeaderBytes + 4 * static_cast<std::size_t>(n - 1));
        if (ScorePlayer* p = id != 0 ? l->game->board.player(id) : nullptr) p->slot = n;
    }
    // The game starts from the next update(). Setting started as well makes a roster rebuilt in
    // between keep the slots just given.
    l->start_requested = true;
    l->started = true;
}

// Replaces the kills and deaths of the listed players. The signed 16-bit count is at byte 4 and
// the entries start at byte 6, twelve bytes each: id, kills, deaths. A count of 3 in a message of
// 30 bytes reads two entries, since the third would end at 42. A negative count reads none.
void on_scores(std::uint32_t, const void* data, std::uint64_t size) {
    LobbyScreen* l = lobby();
    if (l == nullptr || l->game == nullptr || data == nullptr || size <= 5) return;
    const auto* m = static_cast<const std::uint8_t*>(data);
    const auto n = static_cast<std::int16_t>(u16_at(m + 4));
    // An incomplete entry ends the reading: the whole entries before it count.
    for (std::int32_t i = 0; i < n && 6 + 12 * static_cast<std::uint64_t>(i + 1) <= size; ++i) {
        const std::uint8_t* e = m + 6 + 12 * static_cast<std::size_t>(i);
        const std::uint32_t id = u32_at(e);
        (void)l->game->board.set_kills(id, static_cast<std::int32_t>(u32_at(e + 4)));
        (void)l->game->board.set_deaths(id, static_cast<std::int32_t>(u32_at(e + 8)));
    }
    // One recount after the whole list brings the board up to date before its lines are built.
    l->game->board.recount();
    l->fill_scores();
}

// Adds a header line with the sender's name and then the text itself. send_chat calls this as
// well, with the bytes it has just sent, so the sender's own line is built the same way as one
// received.
void on_chat(std::uint32_t sender, const void* data, std::uint64_t size) {
    LobbyScreen* l = lobby();
    if (l == nullptr || data == nullptr || size <= 8) return;
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
    const bool team = chat_is_private(data, length);
    const char* name = net_player_name(sender);
    // Private messages take text 3907 and the others 3908; a sender without a known name leaves
    // the name empty.
    std::string header = fill_game_text(l->text(team ? 3907 : 3908).c_str(), {name != nullptr ? name : ""});
    if (header.size() > 63) header.resize(63);
    l->chat.add_line(header);
    l->chat.add_line(chat_text(data, length));
    l->show_state();
}

struct HandlerRow {
    std::uint16_t type;
    NetHandler handler;
};
// set_handlers walks this table both to register and to remove, so a handler listed here is
// covered in both directions.
const HandlerRow kHandlers[] = {
    {kEventLeftGroup, on_session_event},    {kEventPlayerJoined, on_session_event},
    {kEventCreated, on_session_event},      {kEventAddedToGroup, on_session_event},
    {kEventPlayerLeft, on_session_event},   {kEventGroupDestroyed, on_session_event},
    {kEventPlayerData, on_session_event},   {kEventGroupData, on_session_event},
    {kEventKicked, on_removed},             {kEventHostAnnounce, on_host_announce},
    {kLobbySettingsType, on_settings},      {kLobbyStartType, on_start},
    {kLobbyScoresType, on_scores},          {kLobbyChatType, on_chat},
};

// ---- The roster's callbacks.

void add_player_cb(std::uint32_t id, std::uint32_t group, bool is_host, const char* name, void* user) {
    // The user pointer is the screen that asked for the listing. Its game must be set, since the
    // board is used without a test; fill_roster returns early when it is null.
    auto* l = static_cast<LobbyScreen*>(user);
    const std::vector<std::uint32_t> b = read_player_data(id);
    const std::uint32_t skin = b.empty() ? 1 : block_skin(b);
    // The state is word 2 of a block whose word 0 is 1. A block that is missing, short or of
    // another kind gives 2, which does not count as ready.
    const std::int32_t state = b.size() > 2 && b[0] == 1 ? static_cast<std::int32_t>(b[2]) : 2;
    ScorePlayer* p = l->game->board.add_player(id, group, name != nullptr ? name : "", skin, 0);
    p->host = is_host ? 1 : 0;
    p->state = state;
    // Before the start, players are numbered in the order they are listed, from the 1 that
    // fill_roster sets. After it, fill_roster puts the agreed slots back.
    if (!l->started) p->slot = lobby_globals().next_slot++;
}

// Reads the group's eight bytes of data, the leader's id and then the skin. Without them both stay
// 0, and a leader of 0 lets the next player to join take the lead. create_team calls this directly
// for a group it has just made.
void add_team_cb(std::uint32_t id, std::uint32_t, bool, const char* name, void* user) {
    auto* l = static_cast<LobbyScreen*>(user);
    std::uint8_t data[8] = {};
    std::uint32_t size = sizeof data;
    std::uint32_t leader = 0;
    std::uint32_t skin = 0;
    if (net_group_data(id, data, size) && size >= 8) {
        leader = u32_at(data);
        skin = u32_at(data + 4);
    }
    ScoreTeam* t = l->game->board.add_team(id, name != nullptr ? name : "", skin);
    t->leader = leader;
}

// Fills the format with the skin's name, whose text id is 3542 plus the skin, and turns the result
// to lower case. The cut at 95 characters comes first.
std::string skin_tag(const LobbyScreen& l, const char* format, std::uint32_t skin) {
    const std::string name = l.text(3542 + static_cast<std::int32_t>(skin));
    std::string out = fill_game_text(format, {name});
    if (out.size() > 95) out.resize(95);
    // The character goes in as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// State 1 is a player in the mech lab and state 3 a ready one; the others show no word.
std::string state_text(const LobbyScreen& l, std::int32_t state) {
    return state == 1 ? l.text(703) : state == 3 ? l.text(704) : std::string{};
}

// Word 3 is the number of extra maps and the map values follow from word 4. The count is held to
// the words really present: a block of 6 words that claims 5 maps is searched in words 4 and 5.
bool block_has_world(const std::vector<std::uint32_t>& b, std::uint32_t value) {
    if (b.size() < 4) return false;
    const std::size_t n = std::min<std::size_t>(b[3], b.size() - 4);
    return std::find(b.begin() + 4, b.begin() + 4 + static_cast<std::ptrdiff_t>(n), value) !=
           b.begin() + 4 + static_cast<std::ptrdiff_t>(n);
}

// The most map numbers looked for in a world's folder.
constexpr std::int32_t kMostMaps = 99;

// The worlds list's extra maps: for each world but 6, 7 and 8, the multiplayer
// archives "qbd\<world>\readermp<n>.qbd" the game's folders hold (maps above
// 2, or above 0 for a mod's world) that name themselves in their "mpinfo.qrd".
void add_extra_maps(LobbyCycle& worlds, std::vector<std::uint32_t>& entries) {
    for (int w = 0; w < world_count(); ++w) {
        if (w >= 6 && w <= 8) continue;
        const std::string world = world_name(w);
        const bool mod_world = w >= kGameWorldCount;
        // The folder's files are found by their numbers, which gives the numbers in ascending order.
        for (std::int32_t map = mod_world ? 1 : 3; map <= kMostMaps; ++map) {
            const std::string path = "qbd\\" + world + "\\readermp" + std::to_string(map) + ".qbd";
            // The existence test comes first, so numbers without an archive are passed over and
            // gaps in the numbering do not end the search.
            if (!mount_exists(path) || !qrdr::archive_open(path.c_str(), false)) continue;
            std::string name;
            if (qrdr::Node* info = qrdr::load_entry("mpinfo.qrd")) {
                // Copies the name into a string, because the node tree that holds the text is
                // freed right after.
                if (const char* t = qrdr::get_text(info, "db_name")) name = t;
                qrdr::free_node(info);
            }
            // A mod's world gets a made-up name such as its own name and "3"; an unnamed map of
            // one of the game's worlds is left out of the list.
            if (name.empty() && mod_world) name = world + " " + std::to_string(map);
            if (!name.empty()) {
                // The map number goes above the low byte and the world into it: map 3 of world 4
                // is 3 * 256 + 4 = 772. start_game takes the value apart again in the same way.
                const std::int32_t value = map * 256 + w;
                worlds.add(name, value);
                // Also kept for the player's published block, where the host looks up whether a
                // player has the chosen map.
                entries.push_back(static_cast<std::uint32_t>(value));
                if (mod_world)
                    log_line("kv3: multiplayer lists the mod world's map \"" + name + "\" (" + world + " readermp" +
                             std::to_string(map) + ")");
            }
            // Reached for each archive opened above, named or not, before the next one is tried
            // under the same entry name.
            qrdr::archives_close(false);
        }
    }
}

}  // namespace

// ---- Shared pieces.

LobbyGlobals& lobby_globals() {
    // One shared instance, made on first use. The handlers and score callbacks are plain functions
    // without a pointer to the screen and reach it through this.
    static LobbyGlobals globals;
    return globals;
}

// Without a valid selection the value is 0, the same as the worlds list's placeholder, so both
// read as no world chosen.
std::int32_t LobbyCycle::value() const {
    if (selected < 0 || static_cast<std::size_t>(selected) >= items.size()) return 0;
    return items[static_cast<std::size_t>(selected)].second;
}

// Selects the first item with the value. Without a match the old selection stays, which lets
// callers choose their own fallback or keep the default set before.
bool LobbyCycle::select_value(std::int32_t v) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].second != v) continue;
        selected = static_cast<std::int32_t>(i);
        return true;
    }
    return false;
}

// An index outside the list clears the selection to -1.
void LobbyCycle::select_index(std::int32_t index) {
    selected = index >= 0 && static_cast<std::size_t>(index) < items.size() ? index : -1;
}

void LobbyCycle::step(std::int32_t delta) {
    if (items.empty()) return;
    const auto n = static_cast<std::int32_t>(items.size());
    // Wraps round in both directions. Adding n again after the remainder lifts negative results:
    // with 5 items, a step of -1 from item 0 gives (-1 + 5) % 5 = 4. No selection counts as item
    // 0.
    selected = ((std::max(selected, 0) + delta) % n + n) % n;
}

// Steps over the placeholder at index 0 by moving once more the same way. With 9 items, a step of
// 1 from item 8 lands on 0 and goes on to 1, and a step of -1 from item 1 ends on 8.
void world_step(LobbyCycle& cycle, std::int32_t delta) {
    cycle.step(delta);
    if (cycle.items.size() >= 2 && cycle.selected == 0) cycle.step(delta);
}

// True for map 3 and higher of world 4: 772 qualifies, while 516, its map 2, does not reach 768.
bool world_without_mobile(std::int32_t value) {
    return value >= 768 && (value & 0xFF) == 4;
}

// Starts with one blank line instead of none, so that first_ and last_ are valid indexes from the
// outset.
void ChatLog::reset() {
    lines_.assign(1, "   ");
    first_ = last_ = 0;
}

// Appends a line and drops the oldest beyond kKept. The view is the range from first_ to last_,
// both included. It follows new lines while it stands at the end or while everything fits; a
// reader who has scrolled up keeps the same lines in view.
void ChatLog::add_line(std::string line) {
    const std::size_t count = lines_.size();
    // The oldest line leaves the view before it is dropped.
    if (first_ == 0 && count >= kKept) scroll(false);
    // Decided before the new line is added, since afterwards the old end is no longer the last
    // index.
    const bool follow = count <= kVisible || last_ + 1 == count;
    lines_.push_back(std::move(line));
    if (lines_.size() > kKept) {
        lines_.pop_front();
        // Dropping the front line moves the others down by one index, so the view's bounds move
        // with them. The scroll above has made first_ nonzero where there was room, and without it
        // last_ alone would shrink and the view lose a line.
        if (first_ > 0) --first_;
        if (last_ > 0) --last_;
    }
    if (follow) {
        last_ = lines_.size() - 1;
        if (lines_.size() > kVisible) first_ = last_ + 1 - kVisible;
    }
}

// Moves both bounds together, which keeps the height of the view. At the top or the bottom the
// call does nothing.
void ChatLog::scroll(bool up) {
    if (up) {
        if (first_ == 0) return;
        --first_;
        --last_;
        return;
    }
    if (lines_.size() > kVisible && last_ + 1 < lines_.size()) {
        ++first_;
        ++last_;
    }
}

std::vector<std::string> ChatLog::visible() const {
    std::vector<std::string> out;
    for (std::size_t i = first_; i <= last_ && i < lines_.size(); ++i) out.push_back(lines_[i]);
    return out;
}

// Asks for the size, then for the bytes, and returns them as words. Fewer than 8 bytes or a failed
// read give an empty vector, so callers test the size before they index a word.
std::vector<std::uint32_t> read_player_data(std::uint32_t player_id) {
    const std::uint32_t size = net_player_data_size(player_id);
    if (size < 8) return {};
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t got = size;
    if (!net_player_data(player_id, bytes.data(), got) || got < 8) return {};
    // The second call reports its own count; the smaller of the two keeps the reading inside the
    // buffer.
    return lobby_words(bytes.data(), std::min(got, size));
}

// Joins the names with commas; an empty list gets a phrase of its own, so the sentences built
// around it still read well.
std::string mods_list_text(const std::vector<std::string>& names) {
    if (names.empty()) return "no gameplay mods";
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Writes the type, the length 16, the flags and four 16-bit values. The offsets have to match
// those on_settings reads, as sender and receiver share no other description of the layout.
std::vector<std::uint8_t> lobby_settings_message(std::uint32_t flags, std::uint16_t world, std::uint16_t kills,
                                                 std::uint16_t time, std::uint16_t weight) {
    std::vector<std::uint8_t> m(16, 0);
    put16(m, 0, kLobbySettingsType);
    put16(m, 2, 16);
    put32(m.data() + 4, flags);
    put16(m, 8, world);
    put16(m, 10, kills);
    put16(m, 12, time);
    put16(m, 14, weight);
    return m;
}

// Array index 0 is slot 1. The eight ids follow the header, at bytes 4 to 35, where on_start
// expects them.
std::vector<std::uint8_t> lobby_start_message(const std::uint32_t (&slots)[8]) {
    std::vector<std::uint8_t> m(36, 0);
    put16(m, 0, kLobbyStartType);
    put16(m, 2, 36);
    for (std::size_t i = 0; i < 8; ++i) put32(m.data() + 4 + 4 * i, slots[i]);
    return m;
}

// ---- The screen.

LobbyScreen::LobbyScreen(GameEngine* facade, std::int32_t screen_handle, std::uint32_t owner_address)
    : MenuScreen(facade, screen_handle),
      owner(owner_address),
      cancel_widget(facade, 1),
      start_widget(facade, 0),
      mechlab_widget(facade, 10),
      lock_widget(facade, 11),
      world_widget(facade, 12),
      kills_widget(facade, 13),
      time_widget(facade, 14),
      weight_widget(facade, 15),
      join_team_widget(facade, 4),
      remove_team_widget(facade, 5),
      kick_widget(facade, 6),
      new_team_widget(facade, 7),
      pick_skin_widget(facade, 8),
      kick2_widget(facade, 9),
      team_list_widget(facade, -1),
      player_list_widget(facade, 23),
      scores_widget(facade, -1),
      chat_list_widget(facade, -1),
      chat_up_widget(facade, true),
      chat_down_widget(facade, false),
      player_name_widget(facade, -1),
      session_name_widget(facade, -1),
      chat_widget(facade) {
    // Clears both address lines at once, before their views are joined to the screen further down.
    for (CopyLine& line : address_lines) line.set({}, {});
    // These three widgets call back into the screen for typed chat and scrolling, so they need its
    // address.
    chat_widget.screen = this;
    chat_up_widget.screen = this;
    chat_down_widget.screen = this;
    const bool fast = engine != nullptr && engine->fast_menu() != 0;
    // The main menu's record already holds the dialog sections, so it is used when there is one;
    // otherwise the section is loaded from "dialog.qrd".
    const qrdr::Node* tree = main_menu_screen != nullptr ? main_menu_screen->menu_record() : nullptr;
    if (engine != nullptr)
        bound = tree != nullptr ? load_section(tree, "MULTIPLAYER_HOST_DIALOG", fast)
                                : load("dialog.qrd", "MULTIPLAYER_HOST_DIALOG", fast);
    if (bound) {
        // Binds a background of its own when the main menu's cannot be shared.
        if (!share_main_menu_background()) BindPrimitive(&scroll, "BACKGROUND");
        BindPrimitive(&lines_image, "LINES1");
        // The fast menu keeps a captured background, after which the two pieces that made it leave
        // the dialog. The capture has to come first, while they are still part of it.
        if (fast) {
            capture_background();
            remove(&scroll);
            remove(&lines_image);
        }
        struct Key {
            qtwod::Control* control;
            const char* key;
        };
        const Key keys[] = {{&cancel_widget, "CANCEL_BUTTON"},
                            {&start_widget, "START_BUTTON"},
                            {&mechlab_widget, "MECHLAB_BUTTON"},
                            {&lock_widget, "LOCK_OPTIONS_BUTTON"},
                            {&world_widget, "DATABASE_LIST"},
                            {&kills_widget, "KILLS_LIST"},
                            {&time_widget, "TIME_LIST"},
                            {&weight_widget, "WEIGHT_LIST"},
                            {&regen_widget, "REGEN_CHECKBOX"},
                            {&mobile_widget, "MOBILE_CHECKBOX"},
                            {&stock_widget, "STOCK_CHECKBOX"},
                            {&ammo_widget, "AMMO_CHECKBOX"},
                            {&select_widget, "SELECT_CHECKBOX"},
                            {&ready_widget, "READY_CHECKBOX"},
                            {&join_team_widget, "JOIN_TEAM_BUTTON"},
                            {&remove_team_widget, "REMOVE_TEAM_BUTTON"},
                            {&kick_widget, "KICK_PLAYER_BUTTON"},
                            {&new_team_widget, "NEW_TEAM_BUTTON"},
                            {&pick_skin_widget, "PICK_SKIN_BUTTON"},
                            {&kick2_widget, "KICK_PLAYER2_BUTTON"},
                            {&team_list_widget, "TP_LIST"},
                            {&player_list_widget, "PLAYERS_LIST"},
                            {&scores_widget, "SCORES_LIST"},
                            {&player_name_widget, "PLAYER_NAME"},
                            {&session_name_widget, "SESSION_NAME"},
                            {&chat_widget, "CHAT_ENTER_EDIT"},
                            {&chat_team_widget, "CHAT_TEAM_CHECKBOX"},
                            {&chat_list_widget, "CHAT_REC_LIST"},
                            {&chat_up_widget, "CHAT_UP"},
                            {&chat_down_widget, "CHAT_DOWN"}};
        // A failed binding is passed over, and the remaining controls are still bound.
        for (const Key& k : keys) (void)BindButton(k.control, k.key);
        // TP_LIST reports its selection only once the section is read.
        team_list_widget.command = 22;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        CopyLineText& view = address_texts[i];
        view.engine = engine;
        view.line = &address_lines[i];
        qtwod::Host* host = qtwod::current_host();
        const std::int32_t font = host != nullptr ? host->font_by_name("ia_small_green") : 0;
        // Font 0 stands for no font found or no host, and the text then keeps the font it has.
        if (font != 0) view.select_font_forced(font);
        // Top right, beside the names: at the bottom left the second line ran past the screen's foot and
        // both lay under the setup menu's corner note.
        view.move_to(330, i == 0 ? 10 : 22);
        add(&view);
        view.hide();
    }
    set_children_flags(0u);
    set_active(1);
    // From here on the network handlers and score code can find this screen.
    lobby_globals().current = this;
}

LobbyScreen::~LobbyScreen() {
    // The dialog holds pointers to these members. They are taken out before the members are
    // destroyed, which happens after this body and before the base class's destructor.
    qtwod::Object2D* const owned[] = {
        &lines_image,       &cancel_widget,      &start_widget,      &mechlab_widget,      &lock_widget,
        &world_widget,      &kills_widget,       &time_widget,       &weight_widget,       &regen_widget,
        &mobile_widget,     &stock_widget,       &ammo_widget,       &select_widget,       &ready_widget,
        &chat_team_widget,  &join_team_widget,   &remove_team_widget, &kick_widget,        &new_team_widget,
        &pick_skin_widget,  &kick2_widget,       &team_list_widget,  &player_list_widget,  &scores_widget,
        &player_name_widget, &session_name_widget, &chat_widget,     &address_texts[0],    &address_texts[1],
        &chat_list_widget,  &chat_up_widget,     &chat_down_widget};
    for (qtwod::Object2D* o : owned) remove(o);
    if (handlers_registered) set_handlers(false);
    // Another lobby screen may have made itself current in the meantime, and its entry must stay.
    if (lobby_globals().current == this) lobby_globals().current = nullptr;
    // The score callbacks would otherwise go on using this screen's game record. A record
    // belonging to some other game is left alone.
    if (game != nullptr && lobby_globals().score_game == game) lobby_globals().score_game = nullptr;
}

// Does not use the pilot's name, and reports success whatever the record is. With a null record,
// enter() and most of the later steps return early.
bool LobbyScreen::take_pilot(std::uint32_t pilot, const char*, MultiplayerGame* record) {
    attach(pilot, record);
    return true;
}

// Stores the handle and a plain pointer to the record; the screen does not own the record and does
// not free it. It has to run before enter(), which does nothing without a game.
void LobbyScreen::attach(std::uint32_t pilot, MultiplayerGame* record) {
    pilot_handle = pilot;
    game = record;
    // A pilot set up anew begins another game: the score callbacks read no record of an earlier
    // pilot's until the next start names this one.
    lobby_globals().score_game = nullptr;
}

bool LobbyScreen::lab_returned() {
    back_from_lab();
    return true;
}

// Takes the text from the installed service if there is one, else from the engine. A missing text
// becomes an empty string, so callers can build on the result without a test.
std::string LobbyScreen::text(std::int32_t id) const {
    const auto& own = connect_screen_services().game_text;
    const char* t = own ? own(id) : engine != nullptr ? engine->text_of_id(id) : nullptr;
    return t != nullptr ? t : "";
}

// A result of 0 means no team, and also that there is no game or that the local player is not on
// the board yet.
std::uint32_t LobbyScreen::own_team() const {
    const ScorePlayer* p = game != nullptr ? game->board.player(net_local_player_id()) : nullptr;
    return p != nullptr ? p->team : 0;
}

std::int32_t LobbyScreen::own_skin() const {
    const ScorePlayer* p = game != nullptr ? game->board.player(net_local_player_id()) : nullptr;
    return p != nullptr ? static_cast<std::int32_t>(p->colour) : 0;
}

// Packs the five option checks and the lock into bits 0 to 5; on_settings unpacks them in the same
// order. Regen, ammo and the lock together give 1 + 8 + 32 = 41.
std::uint32_t LobbyScreen::settings_flags() const {
    return (regen.checked ? 1U : 0U) | (mobile.checked ? 2U : 0U) | (stock.checked ? 4U : 0U) |
           (ammo.checked ? 8U : 0U) | (select.checked ? 16U : 0U) | (locked ? 32U : 0U);
}

// Prepares a fresh visit to the lobby: it rebuilds the roster, publishes the player's block, fills
// the option lists and takes their choices from the game record. The handlers are registered near
// the end, when the lists they change are ready, and the final refreshes ask the network layer for
// the current players and teams.
void LobbyScreen::enter() {
    if (game == nullptr) return;
    Settings s{*game};
    const char* me = net_player_name(net_local_player_id());
    player_name_text = me != nullptr && *me != '\0' ? me : "Unknown";
    session_name_text =
        qnet::session_state().desc.name.empty() ? std::string("Some Game") : qnet::session_state().desc.name;
    fill_scores();
    // The own block: the skin the roster held before this entry's rebuild.
    std::uint32_t skin = 0;
    // With teams in play the skin is that of the player's team and not the player's own. It has to
    // be read ahead of fill_roster, which clears the board.
    if (const ScorePlayer* p = game->board.player(net_local_player_id())) {
        if (mp_session_flag != 0) {
            const ScoreTeam* t = game->board.team(p->team);
            skin = t != nullptr ? t->colour : 0;
        } else {
            skin = p->colour;
        }
    }
    // Without teams a skin of 0 would keep the ready check disabled, see enable_buttons.
    if (mp_session_flag == 0 && skin == 0) skin = 1;
    // Must come before fill_roster; otherwise the slots of the last game would be kept instead of
    // numbered anew.
    started = false;
    fill_roster();
    // The worlds: the placeholder, then the built-in worlds' two maps each.
    worlds.clear();
    worlds.add(text(4063), 0);
    // Map and world packed as map * 256 + world, so 256 and 512 are maps 1 and 2 of world 0 and
    // 259 and 515 those of world 3. Texts 800 to 807 follow the same order.
    static constexpr std::int32_t kBuiltIn[8] = {256, 512, 257, 513, 258, 514, 259, 515};
    for (std::int32_t i = 0; i < 8; ++i) worlds.add(text(800 + i), kBuiltIn[i]);
    std::vector<std::uint32_t> entries;
    add_extra_maps(worlds, entries);
    // Builds the block from the skin and the extra maps just listed; the mods are written next,
    // and the finished block is published once.
    write_player_block_head(block, skin, 0, entries);
    const MountedMods& mm = mounted_mods();
    write_lobby_mods(block, mm.game_hash, mm.game_names, upgrade_bits(), mm.game_hashes);
    // Lets update() compare the mods with the host's again on this visit.
    mods_checked = false;
    (void)publish(block);
    // The settings lists.
    const bool teams = mp_session_flag != 0;
    kills.clear();
    // Team games offer higher kill limits, up to 80, while the other list starts with a limit of 1
    // under a text of its own.
    if (teams) {
        for (std::int32_t v : {2, 10, 20, 40, 80}) kills.add(fill_game_text(text(690).c_str(), {std::to_string(v)}), v);
    } else {
        kills.add(text(689), 1);
        for (std::int32_t v : {5, 10, 20, 40}) kills.add(fill_game_text(text(690).c_str(), {std::to_string(v)}), v);
    }
    kills.add(text(693), kNoLimit);
    // The team list has no 5 and falls back to its first item, 2.
    if (!kills.select_value(5)) kills.select_index(0);
    times.clear();
    const std::int32_t minutes[4] = {5, 10, 20, 30};
    for (std::int32_t i = 0; i < 4; ++i) times.add(text(694 + i), minutes[i]);
    times.add(text(698), kNoLimit);
    // Sets a default first; the record's own choice replaces it below if the list contains it.
    times.select_index(0);
    weights.clear();
    // Fifteen limits, from 30 to 100 in steps of 5.
    for (std::int32_t v = 30; v <= 100; v += 5) weights.add(fill_game_text(text(699).c_str(), {std::to_string(v)}), v);
    (void)weights.select_value(55);
    // The record's choices.
    if (!worlds.select_value(s.map() * 256 + s.world())) {
        worlds.select_index(0);
        worlds.select_index(1);
    }
    (void)kills.select_value(s.kill_limit());
    (void)times.select_value(static_cast<std::int32_t>(s.time_limit()));
    (void)weights.select_value(s.weight_limit());
    regen.checked = s.regen() != 0;
    stock.checked = s.stock() != 0;
    ammo.checked = s.ammo() != 0;
    select.checked = s.select() != 0;
    // The record may ask for mobile on a map that rules it out, so the world chosen above has the
    // last word.
    mobile.checked = s.mobile() != 0 && !world_without_mobile(worlds.value());
    chat_team.checked = false;
    team_rows.clear();
    player_rows.clear();
    team_selected = player_selected = -1;
    chat.reset();
    chat_bar.clear();
    // Has to come before enable_host_controls, which opens the options for a host while the lobby
    // is not locked.
    locked = all_ready = start_requested = false;
    enable_host_controls();
    for (LobbyCheck* b : {&join_team_button, &remove_team_button, &kick_button, &new_team_button, &pick_skin_button,
                          &kick2_button, &mechlab_button, &start_button})
        b->enabled = false;
    ready.checked = false;
    ready.enabled = false;
    chat_team.shown = teams;
    // Makes the next update() send the host's settings, rebuild the roster and set the buttons.
    lobby_globals().refresh_requested = true;
    // Drops a leave still pending from before, which would otherwise close this visit at the first
    // update.
    lobby_globals().leave_requested = false;
    set_handlers(true);
    if (net_is_host()) {
        SessionInfo info;
        if (net_session_info(-1, info)) {
            // Marks the session as open in its description; lock() and start_game() move the same
            // field on.
            info.user4 = kLobbyOpen;
            (void)net_set_session_info(info);
        }
    }
    (void)net_refresh_players();
    if (teams) {
        (void)net_refresh_groups();
        (void)net_refresh_memberships();
    }
}

void LobbyScreen::set_handlers(bool on) {
    for (const HandlerRow& row : kHandlers) {
        if (on)
            (void)net_add_handler(row.type, row.handler, kHandlerTag);
        else
            (void)net_remove_handler(row.type, row.handler);
    }
    // The destructor reads this to know whether the handlers still have to be removed.
    handlers_registered = on;
}

// The events of the network are worked off first, then copied to the controls, and the base
// class's update comes last, with the controls already up to date.
void LobbyScreen::update_screen(double dt) {
    update(dt);
    show_state();
    MenuScreen::update_screen(dt);
}

namespace {

}  // namespace

// Brings the widget in line with the list and rebuilds it only when the number, a text or a value
// differs. An unchanged list thus costs a comparison, although show_state runs with each screen
// update.
void show_cycle(CycleButton& widget, const LobbyCycle& cycle) {
    bool same = widget.count() == static_cast<std::int32_t>(cycle.items.size());
    for (std::size_t i = 0; same && i < cycle.items.size(); ++i) {
        const CycleButton::Item* item = widget.item(static_cast<std::int32_t>(i));
        // An item without a text counts as different, which also keeps a null pointer out of the
        // comparison.
        same = item != nullptr && item->text != nullptr && cycle.items[i].first == item->text.get() &&
               item->value == cycle.items[i].second;
    }
    if (!same) {
        widget.clear();
        for (const auto& [t, v] : cycle.items) (void)widget.add(t.c_str(), v);
    }
    // Comes after the rebuild, since clearing and refilling may have changed the widget's
    // selection.
    if (widget.selection != cycle.selected) widget.select(cycle.selected);
    for (qtwod::Control* arrow : {widget.left_arrow.get(), widget.right_arrow.get()})
        if (arrow != nullptr) arrow->enabled = cycle.arrows ? 1 : 0;
}

void show_check(qtwod::CheckButton& widget, const LobbyCheck& check) {
    widget.enabled = check.enabled ? 1 : 0;
    // Compares as truth values, because the widget keeps a number and the check a bool.
    if ((widget.checked != 0) != check.checked) (void)widget.set_checked(check.checked ? 1 : 0);
    const bool hidden = (widget.flags & qtwod::kHidden) != 0;
    if (check.shown && hidden)
        widget.show(-1.0f);
    else if (!check.shown && !hidden)
        widget.hide();
    widget.invalidate();
}

namespace {

// Works like show_cycle for the lists: the rows are replaced when their number or a text differs.
// The value stored with a row is its index; a selection of -1 selects none.
void show_rows(FileList& widget, const std::vector<std::string>& rows, std::int32_t selected) {
    bool same = widget.count() == static_cast<std::int32_t>(rows.size());
    for (std::size_t i = 0; same && i < rows.size(); ++i) same = widget.entries[i].text == rows[i];
    if (!same) {
        widget.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) (void)widget.add(rows[i].c_str(), static_cast<std::int32_t>(i));
    }
    if (widget.selection != selected) widget.select(selected);
}

std::vector<std::string> row_texts(const std::vector<LobbyRow>& rows) {
    std::vector<std::string> texts;
    for (const LobbyRow& r : rows) texts.push_back(r.text);
    return texts;
}

// Prints through "%s" so that a percent sign in a player's or session's name is shown as it is and
// not taken as a format.
void show_labels(qtwod::Control& c, const std::string& t) {
    for (qtwod::Text* label : c.labels)
        if (label != nullptr) label->printf("%s", t.c_str());
    c.invalidate();
}

}  // namespace

// Copies the player's input into the screen's state. It is skipped without bound controls and
// while show_state fills them, when they may hold a mixture of old and new values.
void LobbyScreen::read_controls() {
    if (!bound || showing_) return;
    const std::pair<CycleButton*, LobbyCycle*> cycles[] = {
        {&world_widget, &worlds}, {&kills_widget, &kills}, {&time_widget, &times}, {&weight_widget, &weights}};
    // A selection outside the cycle's list is ignored, so the cycle keeps the choice it had.
    for (const auto& [widget, cycle] : cycles)
        if (widget->selection >= 0 && widget->selection < static_cast<std::int32_t>(cycle->items.size()))
            cycle->selected = widget->selection;
    const std::pair<qtwod::CheckButton*, LobbyCheck*> checks[] = {
        {&regen_widget, &regen}, {&mobile_widget, &mobile}, {&stock_widget, &stock},        {&ammo_widget, &ammo},
        {&select_widget, &select}, {&ready_widget, &ready}, {&chat_team_widget, &chat_team}};
    for (const auto& [widget, check] : checks) check->checked = widget->checked != 0;
    // Unlike the cycles, the two lists are taken over unchecked; the code that uses these rows
    // tests the range itself.
    team_selected = team_list_widget.selection;
    player_selected = player_list_widget.selection;
    chat_bar = chat_widget.editor.buffer != nullptr ? chat_widget.editor.buffer : "";
}

void LobbyScreen::show_state() {
    // The flag also guards against entering again from a control that reports while it is being
    // filled.
    if (!bound || showing_) return;
    // Filling and selecting the controls reports to the screen again; those reports are its own.
    showing_ = true;
    show_cycle(world_widget, worlds);
    show_cycle(kills_widget, kills);
    show_cycle(time_widget, times);
    show_cycle(weight_widget, weights);
    const std::pair<qtwod::CheckButton*, const LobbyCheck*> checks[] = {
        {&regen_widget, &regen}, {&mobile_widget, &mobile}, {&stock_widget, &stock},        {&ammo_widget, &ammo},
        {&select_widget, &select}, {&ready_widget, &ready}, {&chat_team_widget, &chat_team}};
    for (const auto& [widget, check] : checks) show_check(*widget, *check);
    const std::pair<ShellButton*, const LobbyCheck*> buttons[] = {
        {&start_widget, &start_button},         {&mechlab_widget, &mechlab_button},
        {&lock_widget, &lock_button},           {&join_team_widget, &join_team_button},
        {&remove_team_widget, &remove_team_button}, {&kick_widget, &kick_button},
        {&new_team_widget, &new_team_button},   {&pick_skin_widget, &pick_skin_button},
        {&kick2_widget, &kick2_button}};
    for (const auto& [widget, check] : buttons) {
        // The look follows the state: a disabled button shows its disabled picture.
        set_control_enabled(*widget, check->enabled);
        widget->invalidate();
    }
    // The state holds more about a row than its text, such as its kind and id; the widget gets the
    // texts alone, and both sides go by the row's index.
    show_rows(team_list_widget, row_texts(team_rows), team_selected);
    show_rows(player_list_widget, row_texts(player_rows), player_selected);
    show_rows(scores_widget, score_lines, -1);
    show_rows(chat_list_widget, chat.visible(), -1);
    show_labels(player_name_widget, player_name_text);
    show_labels(session_name_widget, session_name_text);
    const std::string typed = chat_widget.editor.buffer != nullptr ? chat_widget.editor.buffer : "";
    if (typed != chat_bar) chat_widget.set_text(chat_bar.c_str());
    for (CopyLineText& t : address_texts) t.sync();
    // Lets the controls' reports through again; on_command ignores them up to this point.
    showing_ = false;
}

void LobbyScreen::ChatScrollButton::click() {
    ShellButton::click();
    if (screen != nullptr) screen->scroll_chat(up);
}

void LobbyScreen::scroll_chat(bool up) {
    chat.scroll(up);
    show_state();
}

void LobbyScreen::ChatEnterBar::on_enter() {
    if (screen == nullptr) return;
    // chat_enter looks at the team check before on_command reads the controls, so they have to be
    // read here first.
    screen->read_controls();
    screen->chat_enter();
    screen->show_state();
}

// Does the work the handlers and commands asked for. The order matters: a leave clears the refresh
// request, so the roster is not rebuilt for a lobby just left, and a start comes after the
// refresh, with the roster already renewed.
void LobbyScreen::update(double seconds) {
    LobbyGlobals& g = lobby_globals();
    if (g.leave_requested) {
        // Runs the same command as the cancel button.
        on_command(1, 0, 0);
        g.leave_requested = false;
    }
    if (g.refresh_requested) {
        // The settings go out before the roster is rebuilt, and the buttons come last because they
        // depend on the all_ready that fill_roster works out.
        send_settings();
        fill_roster();
        enable_buttons();
        // Cleared after the three calls, so a request raised while they run counts as answered by
        // them.
        g.refresh_requested = false;
    }
    // For a client inside a session. It is tried with each update until the host's block has
    // arrived and check_host_mods sets the flag.
    if (!mods_checked && !net_is_host() && qnet::session_state().in_session) check_host_mods();
    if (start_requested) start_game();
    // Counts down in seconds and renews the address lines about twice a second; the elapsed time
    // is that of the updates, not of a clock.
    address_countdown -= static_cast<float>(seconds);
    if (address_countdown <= 0.0F) {
        update_address_lines();
        address_countdown = 0.5F;
    }
}

// Opens the options for the host of an unlocked lobby and closes them for the others. It is called
// again when the lobby is entered, when a host is announced and when the lock is set, since both
// conditions may have changed.
void LobbyScreen::enable_host_controls() {
    const bool open = net_is_host() && !locked;
    for (LobbyCycle* c : {&worlds, &kills, &times, &weights}) c->arrows = open;
    for (LobbyCheck* c : {&regen, &mobile, &stock, &ammo, &select, &lock_button}) c->enabled = open;
    if (!open) {
        new_team_button.enabled = false;
        return;
    }
    new_team_button.enabled = mp_session_flag != 0;
    // A host must not offer the placeholder, so the first real map takes its place and a refresh
    // sends that choice out.
    if (worlds.value() == 0) {
        worlds.select_index(1);
        lobby_globals().refresh_requested = true;
    }
    if (world_without_mobile(worlds.value()) && mobile.checked) {
        mobile.checked = false;
        mobile.enabled = false;
        lobby_globals().refresh_requested = true;
    }
}

// Derives the buttons from the lock, the team or skin, the ready check and all_ready. It has to
// follow fill_roster, on whose board and result it depends.
void LobbyScreen::enable_buttons() {
    const bool teams = mp_session_flag != 0;
    const std::uint32_t team = own_team();
    // A player can report ready once the options are locked and, with teams, after joining one;
    // without teams a skin other than 0 is needed.
    ready.enabled = locked && (teams ? team != 0 : own_skin() != 0);
    // A ready player cannot go to the lab, so the mech does not change after the report.
    mechlab_button.enabled = !ready.checked && locked && (!teams || team != 0);
    start_button.enabled = net_is_host() && all_ready;
    if (ready.checked) {
        // Being ready also drops the selections and closes the buttons that act on them.
        team_selected = player_selected = -1;
        for (LobbyCheck* b : {&pick_skin_button, &join_team_button, &remove_team_button, &kick_button, &kick2_button})
            b->enabled = false;
    }
    // Up to 7 teams leave room for one more, which makes 8 the largest number.
    if (teams && net_is_host()) new_team_button.enabled = game != nullptr && game->board.teams.size() <= 7 && !ready.checked;
}

// Rebuilds the board from the network layer's players and teams, then the rows shown for them.
// Along the way it decides all_ready: it starts as true, and one player in another state than 3
// makes it false. The rows are in board order, so a row's index is good until the next rebuild.
void LobbyScreen::fill_roster() {
    if (game == nullptr) return;
    LobbyGlobals& g = lobby_globals();
    // Differs from the old game: once the game started, a rebuilt record keeps the slot its player had
    // (the start message's), where the old one took slot 0, so that a session event that arrives with
    // the start message cannot leave a client's players without their slots.
    std::map<std::uint32_t, std::int32_t> kept_slots;
    if (started)
        for (const auto& p : game->board.players) kept_slots[p->id] = p->slot;
    // The old player records end here, so whatever is still needed from them must have been copied
    // before.
    game->board.clear();
    all_ready = true;
    // add_player_cb hands out the slots from here, so the first player listed gets slot 1.
    g.next_slot = 1;
    (void)net_each_player(add_player_cb, this);
    if (started)
        for (const auto& p : game->board.players) {
            // A player who was not on the board before the rebuild has no agreed slot and gets 0,
            // which start_game leaves out of the start message.
            const auto it = kept_slots.find(p->id);
            p->slot = it != kept_slots.end() ? it->second : 0;
        }
    const bool teams = mp_session_flag != 0;
    team_rows.clear();
    if (teams) {
        (void)net_each_group(add_team_cb, this);
        for (const auto& t : game->board.teams) {
            // Counted afresh from the players below; the remove button and command 5 rely on it to
            // tell an empty team.
            t->members = 0;
            // Kind 2 marks a team's row and kind 1 a player's. Members follow directly under their
            // team, and "++" marks the host.
            team_rows.push_back({skin_tag(*this, "  {%s} ", t->colour) + t->name, 2, t->id});
            for (const auto& p : game->board.players) {
                if (p->team != t->id) continue;
                if (p->state != 3) all_ready = false;
                team_rows.push_back(
                    {"   " + p->name + (p->host ? "++" : "") + " " + state_text(*this, p->state), 1, p->id});
                ++t->members;
            }
        }
    }
    player_rows.clear();
    const std::int32_t world = worlds.value();
    for (const auto& p : game->board.players) {
        // Team members were listed above; this list shows the players without a team.
        if (p->team != 0) continue;
        if (p->state != 3) all_ready = false;
        std::string row = p->name + (p->host ? "++" : "");
        // Values above 767 belong to map 3 and higher, which a player may not have. Two stars mark
        // a player whose published block does not list the chosen one.
        if (world > 767 && !block_has_world(read_player_data(p->id), static_cast<std::uint32_t>(world))) row += "**";
        row += " " + state_text(*this, p->state);
        if (!teams && p->colour != 0) row += skin_tag(*this, " {%s} ", p->colour);
        if (p->id == net_local_player_id()) {
            const std::int32_t mech = game->player.mech;
            const char* title = mod_mech_title(mech);
            const std::int32_t id = mech_text_id(mech);
            const std::string stock_name = id >= 0 ? text(id) : std::string{};
            // The mod's title goes first, then the stock name from the game texts, and "notmech"
            // when neither exists.
            row += title != nullptr ? std::string(title) : !stock_name.empty() ? stock_name : std::string("notmech");
        }
        player_rows.push_back({row, 1, p->id});
    }
    SessionInfo info;
    // The session's own player count disagrees with the roster just built, so both are asked for
    // again.
    if (net_session_info(-1, info) && info.current_players != game->board.players.size()) {
        (void)net_refresh_desc();
        (void)net_refresh_players();
    }
}

// Lets the board lay out its lines and copies their texts. A board without players shows one line,
// text 701.
void LobbyScreen::fill_scores() {
    score_lines.clear();
    if (game == nullptr) return;
    if (game->board.players.empty()) {
        score_lines.push_back(text(701));
        return;
    }
    game->board.build_lines(21, 7);
    for (const auto& line : game->board.lines) score_lines.push_back(line->text);
}

// Sends the current options as one message; on a client it does nothing. It is called for each
// refresh, so a player who has just joined gets the settings too.
void LobbyScreen::send_settings() {
    if (!net_is_host()) return;
    const std::vector<std::uint8_t> m =
        lobby_settings_message(settings_flags(), static_cast<std::uint16_t>(worlds.value()),
                               static_cast<std::uint16_t>(kills.value()), static_cast<std::uint16_t>(times.value()),
                               static_cast<std::uint16_t>(weights.value()));
    (void)net_send(m.data(), static_cast<std::uint32_t>(m.size()), 1, 0);
}

// Writes the options into the game's settings block: the flags at byte 0, four 16-bit values from
// byte 4, a random number at byte 12 and the checksum kept beside it. The block is cleared first,
// so bytes that are not written count as zeros in the checksum.
void LobbyScreen::store_settings(bool reseed) {
    if (game == nullptr) return;
    game->settings.fill(0);
    game->settings_crc = 0;
    std::uint8_t* r = game->settings.data();
    put32(r, settings_flags());
    const std::uint16_t values[4] = {static_cast<std::uint16_t>(worlds.value()), static_cast<std::uint16_t>(kills.value()),
                                     static_cast<std::uint16_t>(times.value()),
                                     static_cast<std::uint16_t>(weights.value())};
    for (std::size_t i = 0; i < 4; ++i) {
        // Low byte first: the third value, at i = 2, goes to bytes 8 and 9.
        r[4 + 2 * i] = static_cast<std::uint8_t>(values[i]);
        r[5 + 2 * i] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    // Differs from the old game: the random number comes from the game's own seeded generator, not
    // the C library's, so that the records of every machine are made by the same rule.
    if (reseed) game_srand(static_cast<std::uint32_t>(std::time(nullptr)));
    put32(r + 12, static_cast<std::uint32_t>(game_rand()));
    // Comes last, as it covers the whole block including the random number.
    game->settings_crc = qutl::crc32(0, r, game->settings.size());
}

// Compares the client's mods with those the host published. Equal hashes take over the host's
// upgrade switches if it sends them; different hashes show the reason and ask for the leave.
void LobbyScreen::check_host_mods() {
    const std::uint32_t host = qnet::session_state().host_player_id;
    const std::vector<std::uint32_t> b = read_player_data(host);
    if (b.size() < 4 || b[0] != 1) return;  // the host's block is not there yet
    // Set as soon as the block could be read, whatever the comparison gives, so the player sees a
    // message once.
    mods_checked = true;
    const LobbyMods theirs = read_lobby_mods(b);
    const MountedMods& mm = mounted_mods();
    // A block without mod details counts as hash 0.
    const std::uint64_t host_hash = theirs.found ? theirs.mods_hash : 0;
    if (host_hash == mm.game_hash) {
        if (theirs.has_upgrades) {
            // Read before the host's switches are taken over, so that the log line can show both.
            const std::uint32_t ours = upgrade_bits();
            use_host_upgrades(theirs.upgrades);
            log_line("kv3: multiplayer: mods the host's (" + mods_list_text(mm.game_names) + ")");
            char line[96];
            std::snprintf(line, sizeof line, "kv3: upgrades: the host's switches 0x%x (ours 0x%x)", theirs.upgrades,
                          ours);
            log_line(line);
        } else {
            show_text(engine, kBoxKind, kTitleText,
                      "The host's game is older than 1.1.0 and does not send its upgrades: each player's own "
                      "Upgrades switches apply, which may differ.");
        }
        return;
    }
    const ModsSide own{mm.game_names, mm.game_hashes};
    std::string detail = compare_mods_to_host(theirs.side, own);
    // When the comparison has no sentence to offer, both lists of names are given instead.
    if (detail.empty())
        detail = "The host uses: " + mods_list_text(theirs.side.names) + ". You use: " + mods_list_text(mm.game_names) +
                 ".";
    const std::string message = "Your mods don't match the host's. " + detail;
    log_line("kv3: multiplayer: turned back: " + message);
    show_text(engine, kBoxKind, kTitleText, message);
    // update() carries out the leave on its next pass; the refresh flag is cleared with it.
    lobby_globals().leave_requested = true;
}

// Closes the options after a series of checks: equal mods, the chosen map present with the other
// players, and the questions to the host. A failed check or an answer other than 1 returns before
// anything has changed. After that it marks the session, locks, tells the clients and fits the
// host's own mech.
void LobbyScreen::lock() {
    const MountedMods& mm = mounted_mods();
    const std::uint32_t me = net_local_player_id();
    if (game != nullptr) {
        std::string text_out;
        bool any_sentence = false;
        const ModsSide own{mm.game_names, mm.game_hashes};
        for (const auto& p : game->board.players) {
            if (p->id == me) continue;
            const LobbyMods theirs = read_lobby_mods(read_player_data(p->id));
            // Uses the same rule as check_host_mods, so a player without mod details passes when
            // this side's hash is 0 as well.
            if ((theirs.found ? theirs.mods_hash : 0) == mm.game_hash) continue;
            const std::string sentence = compare_host_mods(p->name, own, theirs.side);
            if (!sentence.empty()) {
                text_out += sentence + " ";
                any_sentence = true;
            } else {
                text_out += p->name + " uses: " + mods_list_text(theirs.side.names) + ". ";
            }
        }
        if (!text_out.empty()) {
            // The sentences already speak of both sides and just lose their last space; a text
            // made of plain lists still needs this player's own list at the end.
            if (any_sentence)
                text_out.pop_back();
            else
                text_out += "You use: " + mods_list_text(mm.game_names) + ".";
            show_text(engine, 0, kLockTitleText, "Every player needs the same mods. " + text_out);
            return;
        }
        const std::int32_t world = worlds.value();
        // Maps up to value 767 are not checked here. For a higher one, the names of the players
        // without it are collected and shown together.
        if (world > 767) {
            std::string names;
            for (const auto& p : game->board.players)
                if (p->id != me && !block_has_world(read_player_data(p->id), static_cast<std::uint32_t>(world)))
                    names += p->name + " ";
            if (!names.empty()) {
                log_line("kv3: multiplayer: not locked: without the chosen world: " + names);
                if (engine != nullptr) (void)engine->message_box_args(0, kLockTitleText, 4064, names.c_str(), nullptr, nullptr);
                return;
            }
        }
    }
    // With neither a kill nor a time limit the host is asked about that first; the general
    // question follows in either case.
    if (kills.value() == kNoLimit && times.value() == kNoLimit && ask(engine, 1, kLockTitleText, 4029) != 1) return;
    if (ask(engine, 1, kLockTitleText, 708) != 1) return;
    (void)net_refresh_players();
    if (mp_session_flag != 0) {
        (void)net_refresh_groups();
        (void)net_refresh_memberships();
    }
    if (net_is_host()) {
        SessionInfo info;
        if (net_session_info(-1, info)) {
            info.user4 = kLobbyLocked;
            (void)net_set_session_info(info);
        }
    }
    // Set ahead of the calls below: enable_host_controls closes the options by it, and
    // send_settings sends it to the clients as bit 0x20.
    locked = true;
    log_line("kv3: multiplayer: locked with " +
             std::to_string(game != nullptr ? static_cast<std::int32_t>(game->board.players.size()) : 0) + " players");
    enable_host_controls();
    send_settings();
    lobby_globals().refresh_requested = true;
    fit_mech();
    // The host reseeds the generator from the clock here, once the settled options can be written.
    if (game != nullptr && net_is_host()) store_settings(true);
}

// Refills the store for the weight limit and makes sure the player's mech obeys the limit and the
// stock rule. A mech that already does so keeps its configuration. The host runs it in lock() and
// a client when the lock arrives.
void LobbyScreen::fit_mech() {
    if (game == nullptr) return;
    const std::int32_t limit = weights.value();
    const bool stock_only = stock.checked;
    // The store offers one of each mech the weight limit allows; 7 and 19 never.
    std::erase_if(game->store.items, [](const std::unique_ptr<ConfigItem>& item) {
        // Takes the old base items out first, so that a second call does not offer the mechs
        // twice. Items of other kinds stay.
        return item != nullptr && item->kind() == 0;
    });
    std::int32_t heaviest = -1;
    for (std::int32_t i = 0; i < mech_count(); ++i) {
        // A mass equal to the limit is allowed: with a limit of 55, a mech of 55 stays and one of
        // 60 goes.
        if (i == 7 || i == 19 || mech_mass(i) > static_cast<float>(limit)) continue;
        (void)game->store.add_base(i);
        // A mech of the same mass does not replace the one found, so the lowest index wins among
        // equals. It stays at -1 if no mech is light enough.
        if (heaviest < 0 || mech_mass(i) > mech_mass(heaviest)) heaviest = i;
    }
    MechSlot& choice = game->player;
    ChassisConfigs* list = nullptr;
    // Gives the player this chassis with a copy of its first stock configuration, which leaves the
    // engine's own untouched. Without an engine, a list or a first entry, the chassis is set and
    // the configuration stays empty.
    const auto first_of = [&](std::int32_t chassis) {
        list = engine != nullptr && chassis >= 0 ? engine->chassis_stock_configs(chassis) : nullptr;
        std::unique_ptr<MechConfig> taken =
            list != nullptr && !list->configs.empty() && list->configs.front() != nullptr
                ? config_copy(list->configs.front()->name.c_str(), *list->configs.front())
                : nullptr;
        // The copy is complete before the old configuration is dropped, so a source that is the
        // old configuration itself would still be read in time.
        choice.mech = chassis;
        choice.config.reset();
        if (taken != nullptr) (void)choice.set_config(std::move(taken));
    };
    // No mech, or one above the limit, is replaced by the heaviest allowed one.
    if (choice.mech < 0 || mech_mass(choice.mech) > static_cast<float>(limit)) {
        first_of(heaviest);
        return;
    }
    // Without the stock rule the player's own configuration stays as it is.
    if (choice.config != nullptr && !stock_only) return;
    if (choice.config != nullptr) {
        // Under the stock rule a stock configuration of the chassis stays.
        list = engine != nullptr ? engine->chassis_stock_configs(choice.mech) : nullptr;
        if (list != nullptr)
            for (const auto& c : list->configs)
                if (c != nullptr && (c.get() == choice.config.get() ||
                                     (!choice.config->name.empty() && c->name == choice.config->name)))
                    return;
    }
    // Reached with no configuration, or under the stock rule with one that matches no stock entry
    // by address or name.
    first_of(choice.mech);
}

// Starts the game on this machine. The host comes here by command 0 and sends the slots; a client
// comes from update() after the host's start message. Both then write the options into the record,
// set the clock, prepare the score callbacks and switch the engine to loading.
void LobbyScreen::start_game() {
    // Cleared at once, so one request leads to one start.
    start_requested = false;
    if (game == nullptr) return;
    Settings s{*game};
    if (net_is_host()) {
        // Slot n goes to index n - 1. Slots outside 1 to 8 are not sent, and unused places stay 0,
        // which on_start skips.
        std::uint32_t slots[8] = {};
        for (const auto& p : game->board.players)
            if (p->slot >= 1 && p->slot <= 8) slots[p->slot - 1] = p->id;
        const std::vector<std::uint8_t> m = lobby_start_message(slots);
        (void)net_send(m.data(), static_cast<std::uint32_t>(m.size()), 1, 0);
        SessionInfo info;
        if (net_session_info(-1, info)) {
            info.user4 = kLobbyStarted;
            (void)net_set_session_info(info);
        }
        // On a client on_start has set this already; it makes later rebuilds keep the slots.
        started = true;
    }
    const std::int32_t kill = kills.value();
    // No limit becomes the largest integer, so comparing kills with the limit needs no special
    // case.
    s.kill_limit() = kill == 0 ? 0 : kill < kNoLimit ? kill : INT_MAX;
    s.regen() = regen.checked ? 1 : 0;
    s.ammo() = ammo.checked ? 1 : 0;
    s.select() = select.checked ? 1 : 0;
    s.stock() = stock.checked ? 1 : 0;
    s.mobile() = mobile.checked ? 1 : 0;
    s.weight_limit() = weights.value();
    s.time_limit() = static_cast<float>(times.value());
    std::uint8_t* r = game->settings.data();
    const std::uint16_t values[4] = {static_cast<std::uint16_t>(worlds.value()), static_cast<std::uint16_t>(kill),
                                     static_cast<std::uint16_t>(times.value()),
                                     static_cast<std::uint16_t>(s.weight_limit())};
    for (std::size_t i = 0; i < 4; ++i) {
        r[4 + 2 * i] = static_cast<std::uint8_t>(values[i]);
        r[5 + 2 * i] = static_cast<std::uint8_t>(values[i] >> 8);
    }
    // Adds the five option bits to those already stored. The mask 0x1F keeps the lock bit, 0x20,
    // out of what is added.
    put32(r, u32_at(r) | (settings_flags() & 0x1F));
    // The lobby's messages are no longer handled from here on.
    set_handlers(false);
    const std::int32_t time_value = times.value();
    // The list counts in minutes and the clock in seconds, so 10 becomes 600. No limit passes 0
    // and switches the clock off.
    if (time_value >= kNoLimit)
        set_time_limit(0.0F, false);
    else
        set_time_limit(static_cast<float>(time_value) * 60.0F, true);
    const std::int32_t world = worlds.value();
    // Takes the list value apart: 772 gives world 4 and map 3. The placeholder's 0 would read as
    // world 0 and is stored as -1 instead.
    s.world() = world == 0 ? -1 : (world & 0xFF);
    s.map() = world >> 8;
    // Joins the rows as last shown, one to a line; with teams these include the team rows.
    std::string roster;
    for (const LobbyRow& row : mp_session_flag != 0 ? team_rows : player_rows)
        roster += (roster.empty() ? "" : "\n") + row.text;
    game->roster_text = roster;
    game->board.text = roster;
    // Named before the callbacks are installed, so they find this game's record from their first
    // call.
    lobby_globals().score_game = game;
    install_lobby_calls();
    // In slot order: the machines' boards hold the players in the order each heard of them.
    std::vector<const ScorePlayer*> by_slot;
    for (const auto& p : game->board.players) by_slot.push_back(p.get());
    // A stable sort keeps players with the same slot, such as several with 0, in board order.
    std::stable_sort(by_slot.begin(), by_slot.end(),
                     [](const ScorePlayer* a, const ScorePlayer* b) { return a->slot < b->slot; });
    std::string slots_line;
    for (const ScorePlayer* p : by_slot)
        slots_line += (slots_line.empty() ? "" : " ") + std::to_string(p->slot) + ":" + p->name;
    log_line("kv3: multiplayer: the game starts, slots " + slots_line);
    if (engine != nullptr) {
        // Takes the lobby's state off before the loading state is entered.
        engine->pop_state(0);
        engine->switch_to_state(kLoadState);
    }
}

// Sends the trimmed line, to a team if one is given and otherwise with 0 as the receiver. The same
// value decides whether the message is marked private, which the receiving side turns into another
// header.
void LobbyScreen::send_chat(std::uint32_t team) {
    const std::string t = trim(chat_bar);
    if (t.empty()) return;
    const std::vector<std::uint8_t> m = chat_record(t, team != 0);
    (void)net_send(m.data(), static_cast<std::uint32_t>(m.size()), 0, team);
    on_chat(net_local_player_id(), m.data(), m.size());
    // Cleared after sending; a line of blanks returns earlier and stays in the bar.
    chat_bar.clear();
}

// Chooses between command 3, the team's chat, and command 2, the general one; the team check
// counts only in a game with teams.
void LobbyScreen::chat_enter() {
    on_command(mp_session_flag != 0 && chat_team.checked ? 3 : 2, 0, 0);
}

// Works for either list. Rows of teams are passed over, and choosing the own row shows a message
// instead of removing the player.
void LobbyScreen::kick_selected(bool team_list) {
    const std::vector<LobbyRow>& rows = team_list ? team_rows : player_rows;
    const std::int32_t at = team_list ? team_selected : player_selected;
    if (at < 0 || static_cast<std::size_t>(at) >= rows.size()) return;
    const LobbyRow& row = rows[static_cast<std::size_t>(at)];
    if (row.kind != 1) return;
    if (row.id != net_local_player_id()) {
        (void)net_destroy_player(row.id);
        return;
    }
    ask_or_show(engine, kBoxKind, kTitleText, 705);
}

// Writes 3 for ready or 2 for not ready into word 2 of the published block. The others see it when
// the block reaches them and their rosters are rebuilt. Without a valid block nothing is sent.
void LobbyScreen::set_ready() {
    std::vector<std::uint32_t> b = read_player_data(net_local_player_id());
    if (b.size() < 3 || b[0] != 1) return;
    b[2] = ready.checked ? 3 : 2;
    // Keeps the local copy equal to what is published.
    block = b;
    (void)publish(b);
}

// Publishes state 1 for the time in the lab and remembers the state before it. Because 1 is not 3,
// the host cannot start while a listed player is there.
void LobbyScreen::open_lab() {
    std::vector<std::uint32_t> b = read_player_data(net_local_player_id());
    if (b.size() < 3 || b[0] != 1 || game == nullptr) return;
    kept_state = b[2];
    b[2] = 1;
    block = b;
    (void)publish(b);
    // Hands the engine the store that fit_mech filled, and the stock rule with it.
    if (engine != nullptr) (void)engine->open_lab(engine->item_id_of(&game->store), stock.checked);
}

// Puts back the state that open_lab remembered, into a freshly read block, so that a skin changed
// in the meantime is kept.
void LobbyScreen::back_from_lab() {
    std::vector<std::uint32_t> b = read_player_data(net_local_player_id());
    if (b.size() < 3 || b[0] != 1) return;
    b[2] = kept_state;
    block = b;
    (void)publish(b);
}

// Shows the host's address lines, each with the text that a click copies. On a client, or without
// an address record, both lines are emptied.
void LobbyScreen::update_address_lines() {
    NetAddressRecord r;
    if (!net_is_host() || !net_address_record(engine, r)) {
        address_lines[0].set({}, {});
        address_lines[1].set({}, {});
        return;
    }
    const std::string status = address_status_text(r);
    // Sets a line just when its text has changed, although this runs twice a second.
    if (status != address_lines[0].shown) address_lines[0].set(status, address_copy_text(r));
    if (!r.lan.empty()) {
        const std::string shown = "LAN: " + r.lan + "  - click to copy";
        if (shown != address_lines[1].shown) address_lines[1].set(shown, r.lan);
    } else if (!address_lines[1].shown.empty()) {
        address_lines[1].set({}, {});
    }
}

// Sets the buttons for the selected row of the team list: joining, removing and choosing a skin
// for a team, kicking for a player. A ready player's selection is dropped.
void LobbyScreen::on_team_list_select() {
    if (team_selected < 0 || static_cast<std::size_t>(team_selected) >= team_rows.size() || game == nullptr) return;
    if (ready.checked) {
        team_selected = -1;
        return;
    }
    // The buttons of the previous row close first, and the branches below open those that suit the
    // new one.
    for (LobbyCheck* b : {&join_team_button, &remove_team_button, &kick_button, &pick_skin_button}) b->enabled = false;
    const LobbyRow& row = team_rows[static_cast<std::size_t>(team_selected)];
    const bool host = net_is_host();
    if (row.kind == 2) {
        const ScoreTeam* t = game->board.team(row.id);
        if (t == nullptr) return;
        if (host) pick_skin_button.enabled = game->board.teams.size() < 8;
        // Open to clients too, unless the row is the player's own team.
        join_team_button.enabled = own_team() != row.id;
        // A team can be removed once it has no members; run_command tests that again.
        if (host) remove_team_button.enabled = t->members == 0;
    } else if (row.kind == 1) {
        if (host) kick_button.enabled = row.id != net_local_player_id();
    }
}

// The counterpart for players without a team. The host may kick others but not itself, and in a
// game without teams a player may pick a skin on the own row.
void LobbyScreen::on_player_list_select() {
    if (player_selected < 0 || static_cast<std::size_t>(player_selected) >= player_rows.size()) return;
    if (ready.checked) {
        player_selected = -1;
        return;
    }
    kick2_button.enabled = false;
    pick_skin_button.enabled = false;
    const LobbyRow& row = player_rows[static_cast<std::size_t>(player_selected)];
    if (row.kind != 1) return;
    if (net_is_host()) kick2_button.enabled = row.id != net_local_player_id();
    if (mp_session_flag == 0) pick_skin_button.enabled = row.id == net_local_player_id();
}

// Leaves the old team before joining the new one. If the leaving fails, the board still names the
// old team when join_team is called.
void LobbyScreen::join_selected_team() {
    if (game == nullptr || team_selected < 0 || static_cast<std::size_t>(team_selected) >= team_rows.size()) return;
    ScorePlayer* me = game->board.player(net_local_player_id());
    const LobbyRow& row = team_rows[static_cast<std::size_t>(team_selected)];
    if (me == nullptr || row.kind != 2 || row.id == 0) return;
    if (me->team != 0 && net_remove_from_group(me->team, me->id)) me->team = 0;
    (void)join_team(row.id, me->id);
    remove_team_button.enabled = false;
    join_team_button.enabled = false;
}

// Adds the player in the network layer first and changes the board when that succeeds. The first
// to join a team without a leader becomes its leader, and the team's data is published again with
// that id.
bool LobbyScreen::join_team(std::uint32_t team, std::uint32_t player) {
    if (game == nullptr) return false;
    ScorePlayer* p = game->board.player(player);
    ScoreTeam* t = game->board.team(team);
    if (p == nullptr || t == nullptr || !net_add_to_group(team, player)) return false;
    p->team = team;
    if (t->leader == 0) {
        std::uint8_t data[8] = {};
        std::uint32_t size = sizeof data;
        (void)net_group_data(team, data, size);
        // Overwrites the first four bytes alone, so the skin read into the other four goes out
        // unchanged.
        put32(data, player);
        t->leader = player;
        (void)net_set_group_data(team, data, sizeof data);
    }
    return true;
}

// Makes the group, publishes its skin with no leader, and enters it on the board at once instead
// of waiting for a refresh. join_team needs that entry and then makes the player the leader. An id
// of 0 means that no group was made.
void LobbyScreen::create_team(const std::string& name, std::int32_t skin, bool join) {
    if (game == nullptr) return;
    const std::uint32_t id = net_create_group(name.c_str());
    if (id == 0) return;
    std::uint8_t data[8] = {};
    put32(data + 4, static_cast<std::uint32_t>(skin));
    (void)net_set_group_data(id, data, sizeof data);
    // Has to follow the publishing of the data, because the callback reads the skin back from the
    // group.
    add_team_cb(id, 0, false, name.c_str(), this);
    if (!join) return;
    ScorePlayer* me = game->board.player(net_local_player_id());
    if (me == nullptr) return;
    if (me->team != 0 && net_remove_from_group(me->team, me->id)) me->team = 0;
    (void)join_team(id, me->id);
}

// With teams the skin belongs to the team and sits in the second word of its data; otherwise it is
// word 1 of the player's own block. The board is not touched here, but follows with the next
// rebuild.
void LobbyScreen::set_skin(std::int32_t skin) {
    if (game == nullptr) return;
    if (mp_session_flag != 0) {
        const std::uint32_t team = own_team();
        if (team == 0) return;
        std::uint8_t data[8] = {};
        std::uint32_t size = sizeof data;
        (void)net_group_data(team, data, size);
        // The leader's id in the first four bytes is kept as read.
        put32(data + 4, static_cast<std::uint32_t>(skin));
        (void)net_set_group_data(team, data, sizeof data);
        return;
    }
    std::vector<std::uint32_t> b = read_player_data(net_local_player_id());
    if (b.size() < 2) return;
    b[1] = static_cast<std::uint32_t>(skin);
    block = b;
    (void)publish(b);
}

// Frames each command between reading the controls and showing the result. Reports that show_state
// itself causes are ignored, as they would run commands the player did not give.
void LobbyScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t) {
    if (showing_) return;
    read_controls();
    run_command(command);
    show_state();
}

// Carries out a command by the number the constructor gave its control, for example 0 for start, 1
// for cancel and 22 for the team list. It works on the state that on_command has just read, not on
// the widgets.
void LobbyScreen::run_command(std::int32_t command) {
    switch (command) {
        case 0:
            start_game();
            return;
        case 1:
            // The handlers go first, so that events caused by leaving do not reach the lobby.
            set_handlers(false);
            ++leaves;
            // With an engine the state is popped and multiplayer switched off; without one the
            // session is left directly.
            if (engine != nullptr) {
                engine->pop_state(1);
                (void)engine->set_multiplayer(false);
            } else {
                net_leave();
            }
            lobby_globals().refresh_requested = false;
            if (game != nullptr) game->board.clear();
            return;
        case 2:
            send_chat(0);
            return;
        case 3: {
            const bool listed = game != nullptr && game->board.player(net_local_player_id()) != nullptr;
            // A player without a team, or not on the board, sends to 0, which makes this an
            // ordinary line.
            send_chat(listed ? own_team() : 0);
            return;
        }
        case 4:
            join_selected_team();
            return;
        case 5:
            if (team_selected >= 0 && static_cast<std::size_t>(team_selected) < team_rows.size() && game != nullptr) {
                const LobbyRow& row = team_rows[static_cast<std::size_t>(team_selected)];
                const ScoreTeam* t = row.kind == 2 ? game->board.team(row.id) : nullptr;
                // Tested again at the time of the command; rows of players give a null team and do
                // nothing.
                if (t != nullptr && t->members == 0) {
                    (void)net_destroy_group(row.id);
                    team_selected = 0;
                }
            }
            return;
        case 6:
            kick_selected(true);
            return;
        case 7:
            if (owner == 0) return;
            // Team screen options for a new team: a skin can be picked and joining it is offered.
            // Command 8 opens the same page without the joining, to change a skin.
            new_team_mode = skin_list_enabled = join_option_shown = true;
            team_selected = -1;
            if (engine != nullptr) engine->show_menu_screen(owner, 3, 1);
            return;
        case 8:
            new_team_mode = join_option_shown = false;
            skin_list_enabled = true;
            if (owner != 0 && engine != nullptr) engine->show_menu_screen(owner, 3, 1);
            return;
        case 9:
            kick_selected(false);
            return;
        case 10:
            open_lab();
            return;
        case 11:
            lock();
            return;
        case 12:
            // A changed map may rule mobile out, which then also loses its mark; other maps open
            // the check again.
            if (world_without_mobile(worlds.value())) {
                mobile.checked = false;
                mobile.enabled = false;
            } else {
                mobile.enabled = true;
            }
            lobby_globals().refresh_requested = true;
            return;
        case 21:
            set_ready();
            return;
        case 22:
            on_team_list_select();
            return;
        case 23:
            on_player_list_select();
            return;
        default:
            // The remaining option controls need no work of their own: the refresh sends the new
            // values and rebuilds the roster.
            if (command >= 13 && command <= 20) lobby_globals().refresh_requested = true;
            return;
    }
}

// ---- The score callbacks.

namespace {

// Null until a game has started and again after attach(), so the callbacks below test it first.
MultiplayerGame* scores() {
    return lobby_globals().score_game;
}
// The side a player fights for: the team's colour with teams, otherwise the slot, which sets
// players with different slots against each other. Unknown players are on side 0.
std::uint32_t score_side(std::uint32_t id) {
    MultiplayerGame* g = scores();
    const ScorePlayer* p = g != nullptr ? g->board.player(id) : nullptr;
    if (p == nullptr) return 0;
    if (mp_session_flag != 0) {
        const ScoreTeam* t = g->board.team(p->team);
        return t != nullptr ? t->colour : 0;
    }
    return static_cast<std::uint32_t>(p->slot);
}
std::int32_t score_slot(std::uint32_t id) {
    MultiplayerGame* g = scores();
    const ScorePlayer* p = g != nullptr ? g->board.player(id) : nullptr;
    return p != nullptr ? p->slot : 0;
}
// Marks the player as gone but leaves the entry on the board, so the scores remain.
void score_player_left(std::uint32_t id) {
    MultiplayerGame* g = scores();
    if (ScorePlayer* p = g != nullptr ? g->board.player(id) : nullptr) p->left = 1;
}
// Self-kills are kept in the board's deaths; the totals are renewed at once, as in the functions
// that add or set kills.
void score_add_self_kill(std::uint32_t id) {
    if (MultiplayerGame* g = scores()) {
        (void)g->board.add_deaths(id, 1);
        g->board.recount();
    }
}
void score_add_kill(std::uint32_t id) {
    if (MultiplayerGame* g = scores()) {
        (void)g->board.add_kills(id, 1);
        g->board.recount();
    }
}
// Gives -1 for a player who is not on the board, which sets that case apart from a player with 0
// kills.
std::int32_t score_kills(std::uint32_t id) {
    MultiplayerGame* g = scores();
    return g != nullptr && g->board.player(id) != nullptr ? g->board.kills(id) : -1;
}
// The number that counts towards the kill limit. With teams it is the sum of the members' kills,
// without their self-kills: members with 3, 0 and 4 give 7. Without teams, 5 kills and 2
// self-kills give 3.
std::int32_t score_for_limit(std::uint32_t id) {
    MultiplayerGame* g = scores();
    if (g == nullptr) return -1;
    const ScorePlayer* p = g->board.player(id);
    if (mp_session_flag != 0) {
        g->board.recount();
        const ScoreTeam* t = p != nullptr ? g->board.team(p->team) : nullptr;
        // A player without a team on the board gives -1 here, whereas without teams an unknown
        // player gives 0.
        if (t == nullptr) return -1;
        std::int32_t total = 0;
        for (const auto& q : g->board.players)
            if (q->team == t->id) total += q->kills;
        return total;
    }
    // Kills less self-kills: a player with more self-kills stands below 0.
    return p != nullptr ? p->kills - p->deaths : 0;
}
std::int32_t score_self_kills(std::uint32_t id) {
    MultiplayerGame* g = scores();
    return g != nullptr && g->board.player(id) != nullptr ? g->board.deaths(id) : -1;
}
// Writes three words a player, id, kills and deaths, and returns how many players were written.
// The buffer must hold 3 * n words: n = 2 needs six. Players beyond n are left out.
std::int32_t score_list(std::uint32_t* out, std::int32_t n) {
    MultiplayerGame* g = scores();
    if (g == nullptr || out == nullptr || n <= 0) return 0;
    std::int32_t filled = 0;
    for (const auto& p : g->board.players) {
        if (filled >= n) break;
        out[3 * filled] = p->id;
        out[3 * filled + 1] = static_cast<std::uint32_t>(p->kills);
        out[3 * filled + 2] = static_cast<std::uint32_t>(p->deaths);
        ++filled;
    }
    return filled;
}
void score_set_kills(std::uint32_t id, std::int32_t v) {
    if (MultiplayerGame* g = scores()) {
        (void)g->board.set_kills(id, v);
        g->board.recount();
    }
}
void score_set_self_kills(std::uint32_t id, std::int32_t v) {
    if (MultiplayerGame* g = scores()) {
        (void)g->board.set_deaths(id, v);
        g->board.recount();
    }
}
void score_recount() {
    if (MultiplayerGame* g = scores()) g->board.recount();
}
// Returns the team's id and not its colour, which is what score_side gives; 0 stands for no team
// or an unknown player.
std::int32_t score_team_id(std::uint32_t id) {
    MultiplayerGame* g = scores();
    const ScorePlayer* p = g != nullptr ? g->board.player(id) : nullptr;
    return p != nullptr ? static_cast<std::int32_t>(p->team) : 0;
}

}  // namespace

// Points the network layer's callbacks at the functions above. They hold no state and go through
// score_game, so installing them again for the next game does no harm.
void install_lobby_calls() {
    NetCallbacks& t = net_callbacks();
    t.team_of_player = &score_side;
    t.player_rank = &score_slot;
    t.after_player_left = &score_player_left;
    t.add_self_kill = &score_add_self_kill;
    t.add_kill = &score_add_kill;
    t.kills_of = &score_kills;
    t.kills_of_2 = &score_for_limit;
    t.self_kills_of = &score_self_kills;
    t.lobby_list = &score_list;
    t.set_kills = &score_set_kills;
    t.set_self_kills = &score_set_self_kills;
    t.scores_changed = &score_recount;
    t.zero = &score_team_id;
}

// Makes the lobby and team screens known to the engine by name and hooks up the entering of the
// pages. The page hook keeps a reference to the engine, which therefore has to outlive it.
void register_lobby_screens(GameEngine& engine) {
    engine.screen_factories["make_lobby_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                      std::uint32_t address, qgame::UnportedArgs) -> qtwod::Dialog* {
        // The new screen is handed over as a plain pointer, so the caller takes charge of it.
        return new LobbyScreen(&e, static_cast<std::int32_t>(address), owner);
    };
    engine.screen_factories["make_team_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t owner,
                                                     std::uint32_t address, qgame::UnportedArgs) -> qtwod::Dialog* {
        return new TeamScreen(&e, static_cast<std::int32_t>(address), owner);
    };
    // One seam for the three pages: what each does when its state shows it with the enter flag.
    engine.page_entered = [&engine](std::int32_t page, std::uint32_t screen) {
        // The screen is looked up by its handle at the time of the call. The casts below let a
        // null dialog or one of another type pass without effect.
        qtwod::Dialog* dialog = engine.menu_screen(screen);
        if (page == 1) {
            if (auto* connect = dynamic_cast<ConnectScreen*>(dialog)) connect->on_entered();
        } else if (page == 2) {
            if (auto* l = dynamic_cast<LobbyScreen*>(dialog)) l->enter();
        } else if (page == 3) {
            // The team screen works on the lobby that is current at that moment, which may be
            // none.
            if (auto* team = dynamic_cast<TeamScreen*>(dialog)) team->open(lobby_globals().current);
        }
    };
}

}  // namespace korv3
