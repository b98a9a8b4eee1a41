/*
 * Builds the games a pilot can play and moves their state between memory and the pilot's file. The
 * subclasses save and load by running Game's part first, player slot then store, and then their
 * own fields in a fixed order, so a save and its load must change together. A campaign sets the
 * lance's equipment aside in side stores when a mission starts. Afterwards next_game either
 * carries the results into a new game object, or commit puts the old one back to the mission's
 * start. Texts, mission counts, configurations and saved games are reached through the shared
 * pilot hooks, and new campaign games come from a replaceable factory.
 */
#include "korv3/pilot/game.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "korv3/mechtables/mod_numbers.h"
#include "korv3/net/message_layer.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// Shared by every campaign game made or read; a null member means the plain CampaignGame is built.
CampaignFactory g_factory;

PilotHooks& hooks() {
    // Fetched anew at each call instead of being kept, and dereferenced at once, so hooks must be
    // in place before a game is constructed.
    return *default_pilot_hooks();
}

bool write_bytes(std::FILE* file, const void* data, std::size_t n) {
    return file && std::fwrite(data, 1, n, file) == n;
}

bool read_bytes(std::FILE* file, void* data, std::size_t n) {
    // With an element size of 1, fread answers a byte count, so a partial read compares unequal
    // and fails.
    return file && std::fread(data, 1, n, file) == n;
}

// The float travels as its bit pattern in an ordinary 32-bit word, so it is restored exactly:
// 10.0f is stored as 0x41200000.
void write_f32(std::FILE* file, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    write_i32(file, static_cast<std::int32_t>(bits));
}

bool read_f32(std::FILE* file, float& out) {
    std::int32_t bits = 0;
    // On a failed read `out` keeps its earlier value.
    if (!read_i32(file, bits)) return false;
    std::memcpy(&out, &bits, 4);
    return true;
}

// Whether every read so far reached its bytes: a read past the end sets the
// file's end mark.
bool whole(std::FILE* file) {
    // The end mark is set by a read that runs past the end, not by one that stops exactly there,
    // so a record that is the last thing in its file still counts as whole.
    return file && !std::feof(file) && !std::ferror(file);
}

std::string message(std::int32_t id) {
    return hooks().text_by_id(id);
}

}  // namespace

bool next_campaign_mission(std::int32_t& operation, std::int32_t& mission) {
    ++mission;
    // The count is asked for the operation before it is raised. If it answers 4 for operation 1,
    // mission 3 becomes 4, and mission 4 becomes 5, which exceeds it and turns into operation 2,
    // mission 1.
    if (hooks().operation_missions(operation) < mission) {
        ++operation;
        mission = 1;
    }
    return operation == 5;
}

// ---- Mech slots.

bool MechSlot::set_config(std::unique_ptr<MechConfig> c) {
    // A null configuration passes the test and clears the slot. The chassis is compared with the
    // current `mech`, so the mech index has to be set before its configuration.
    if (c && c->chassis != mech) return false;
    config = std::move(c);
    return true;
}

void MechSlot::copy_from(const MechSlot& other) {
    // Without this, copying a slot onto itself would drop the configuration below before it could
    // be copied.
    if (&other == this) return;
    mech = other.mech;
    first = other.first;
    second = other.second;
    config.reset();
    if (other.config) {
        config = hooks().copy_config(other.config.get());
        // The mark is set by hand on the new copy, and before the recount, which works on the
        // marked configuration. A copy that came back as none leaves the slot with its mech index
        // alone.
        if (config && other.config->changed) {
            config->changed = 1;
            hooks().recount_config(config.get());
        }
    }
}

std::unique_ptr<MechSlot> MechSlot::copy() const {
    auto s = std::make_unique<MechSlot>();
    s->copy_from(*this);
    return s;
}

void MechSlot::write(std::FILE* file) const {
    mod_refs_note_mech(mech);
    write_i32(file, mech);
    // `second` goes out ahead of `first`, the reverse of their declaration; read takes them in
    // this same order.
    write_i32(file, second);
    write_i32(file, first);
    write_i32(file, config ? 1 : 0);
    if (config) hooks().write_config(config.get(), file);
}

bool MechSlot::read(std::FILE* file) {
    std::int32_t stored = 0;
    std::int32_t has = 0;
    if (!read_i32(file, stored) || !read_i32(file, second) || !read_i32(file, first) || !read_i32(file, has)) {
        return false;
    }
    // The stored index is translated before use, so `mech` may differ from the number in the file.
    // It is assigned once all four words have arrived, though `second` and `first` may already
    // have changed when a read fails.
    mech = map_mech_index(stored);
    if (has == 1) {
        // A configuration that reads but is not valid is dropped, as the reading hook answers none for it.
        config = hooks().read_config("temp", file);
    } else {
        config.reset();
    }
    // A dropped configuration is no failure: the slot then has a mech without one, and the answer
    // depends on the file alone.
    return whole(file);
}

// ---- Game.

Game::Game(PilotFile* owner) : pilot(owner) {}
Game::~Game() = default;

void Game::save(std::FILE* file) {
    player.write(file);
    write_item_list(store.items, store.unlimited, file);
}

bool Game::load(std::FILE* file) {
    if (!player.read(file)) return false;
    read_item_list(store.items, file);
    // The item list's reader gives no result that is used here, so the file's own marks tell
    // whether the list was complete.
    return whole(file);
}

std::optional<std::string> Game::text(std::int32_t) {
    return std::nullopt;
}

// ---- Lab.

LabGame::LabGame(PilotFile* owner) : Game(owner) {
    hooks().fill_store(&store);
    slots[0].mech = 3;
    slots[1].mech = 8;
    slots[2].mech = 13;
}

// ---- Campaign.

CampaignGame::CampaignGame(PilotFile* owner, std::int32_t op, std::int32_t mis) : Game(owner) {
    mission = mis;
    operation = op;
    // Only the very first mission gets a starting stock here. Later missions get theirs from
    // next_game, which copies the previous game's store.
    if (op == 1 && mis == 1) {
        const char* primary = hooks().text_by_id(3872);
        hooks().add_loadout(&store, 3, primary);
        hooks().add_loadout(&store, 3, primary);
        BaseItem base;
        // Two loadouts for index 3 went in and one base of type 3 comes out again; Game also
        // starts the player's slot at mech index 3.
        base.set_type(3);
        store.remove_count(&base, 1);
        store.add_ammo(17, 750);
        store.add_ammo(21, 4000);
        store.add_ammo(2, 1000);
    }
}

CampaignGame::CampaignGame(PilotFile* owner, std::FILE* file, bool* ok) : Game(owner) {
    // During construction a virtual call stays in this class, so CampaignGame::load runs even when
    // a derived campaign is being built. A failed read still leaves a constructed game, which
    // makes `ok` the only sign of it.
    const bool read = load(file);
    if (ok) *ok = read;
}

void CampaignGame::save(std::FILE* file) {
    // The base part must come first, since load reads the player and store before any campaign
    // field.
    Game::save(file);
    write_i32(file, operation);
    write_i32(file, mission);
    write_u8(file, flag_byte);
    write_i32(file, field_bases);
    write_i32(file, field_bases_at_start);
    write_i32(file, carried_value);
    write_bytes(file, carried_bytes.data(), carried_bytes.size());
    write_item_list(salvage.items, salvage.unlimited, file);
    write_item_list(store_b.items, store_b.unlimited, file);
    write_item_list(mission_stock.items, mission_stock.unlimited, file);
    write_item_list(store_d.items, store_d.unlimited, file);
    write_i32(file, static_cast<std::int32_t>(lance.size()));
    for (const auto& s : lance) s->write(file);
}

bool CampaignGame::load(std::FILE* file) {
    bool ok = Game::load(file);
    if (ok) {
        ok = read_i32(file, operation) && read_i32(file, mission) && read_u8(file, flag_byte) &&
             read_i32(file, field_bases) && read_i32(file, field_bases_at_start) && read_i32(file, carried_value) &&
             read_bytes(file, carried_bytes.data(), carried_bytes.size());
    }
    if (ok) {
        read_item_list(salvage.items, file);
        read_item_list(store_b.items, file);
        read_item_list(mission_stock.items, file);
        read_item_list(store_d.items, file);
        std::int32_t count = 0;
        // The four item lists above report nothing themselves; this check catches a file that
        // ended inside one of them before the lance count is trusted.
        ok = whole(file) && read_i32(file, count);
        if (ok) {
            const std::uint32_t n = static_cast<std::uint32_t>(count);
            // Room is reserved only for a plausible count, so a damaged one cannot ask for a huge
            // allocation. A stored -1 becomes 4294967295: nothing is reserved, and the loop ends
            // at the first slot that fails to read.
            if (n <= 65535) lance.reserve(lance.size() + n);
            for (std::uint32_t i = 0; i < n; ++i) {
                auto s = std::make_unique<MechSlot>();
                if (!s->read(file)) {
                    ok = false;
                    break;
                }
                lance.push_back(std::move(s));
            }
        }
    }
    // Runs even after a failed read. It returns the mission stock and lost items to the store, so
    // a game saved in the middle of a mission comes back as it stood at that mission's start.
    commit();
    return ok && whole(file);
}

bool CampaignGame::load_saved_game() {
    // No saved game is looked for on a game that next_game has just made, on an operation's first
    // mission, or on operation 4, mission 4.
    if (fresh != 0 || mission == 1 || (operation == 4 && mission == 4)) return false;
    const std::string path = save_path();
    if (!mount_exists(path)) return false;
    return hooks().load_game(path.c_str(), 2);
}

std::optional<std::string> CampaignGame::text(std::int32_t type) {
    if (type == 12) return display_name();
    return std::nullopt;
}

std::string CampaignGame::display_name() {
    const std::string o = std::to_string(operation);
    const std::string m = std::to_string(mission);
    // These pointers reach into `o` and `m`, which must therefore stay alive until the hook has
    // filled `out`.
    const char* const args[2] = {o.c_str(), m.c_str()};
    std::string out;
    hooks().text_with_args(out, 541, args);
    game_text = out;
    return out;
}

std::int32_t CampaignGame::world() const {
    switch (operation) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    // Operation 4 is split between two worlds: missions below 4 are in world 3, the rest in world
    // 4.
    case 4: return mission < 4 ? 3 : 4;
    default: return -1;
    }
}

bool CampaignGame::next_mission(std::int32_t& o, std::int32_t& m, std::int32_t& b) {
    next_campaign_mission(o, m);
    // The base count returns to 3 at a new operation and at operation 4, mission 4, where world()
    // changes too. With one base left, going from mission 1 to 2 of an operation keeps 1.
    b = (m == 1 || (o == 4 && m == 4)) ? 3 : field_bases;
    return o == 5;
}

std::optional<std::string> CampaignGame::start_movie() const {
    if (operation == 1 && mission == 1) return std::string("campaign");
    return std::nullopt;
}

std::string CampaignGame::save_path() {
    // Shares `game_text` with display_name, so whichever ran last decides what it holds.
    game_text = save_path_for(pilot ? pilot->name() : std::string());
    return game_text;
}

std::string CampaignGame::save_path_for(const std::string& pilot_name) const {
    char path[512];
    // Operation and mission are padded to two digits: pilot "Ace" at operation 2, mission 3 gives
    // a file named Ace0203.kv3. A path longer than 511 characters is cut to fit the buffer.
    std::snprintf(path, sizeof path, "%s//games//%s%02d%02d.kv3", pilots_folder().c_str(), pilot_name.c_str(),
                  operation, mission);
    return path;
}

// Works out the following mission first, but uses that result only when advancing. Otherwise this
// same game is prepared for its mission and returned, with `made` left empty.
CampaignGame::Next CampaignGame::next_game(bool advance, bool write) {
    Next next;
    std::int32_t o = operation;
    std::int32_t m = mission;
    std::int32_t b = field_bases;
    const bool over = next_mission(o, m, b);
    if (!advance) {
        store_b.empty();
        // Takes the snapshot a later commit restores from: the lance's equipment here and the base
        // count on the next line. Stores B and D are emptied around it so that nothing from an
        // earlier attempt is mixed in.
        record_lance();
        field_bases_at_start = field_bases;
        store_d.empty();
        fresh = 0;
        next.game = this;
        return next;
    }
    if (over) return next;
    std::unique_ptr<CampaignGame> g = make_campaign_game(pilot, o, m);
    // The factory may hand back a game that already has stock, so it is emptied before the carried
    // items go in. The factory's result is used unchecked and must not be null.
    g->store.empty();
    for (const auto& item : store.items) g->store.add_copy(item.get(), item->count);
    // What returned from the mission joins the store. The mission stock and the lost items are
    // deliberately not carried: the first is what went out, the second is gone.
    for (const auto& item : store_b.items) g->store.add_copy(item.get(), item->count);
    g->salvage.empty();
    // The hook may answer none, in which case the new game starts without salvage.
    if (Store* s = hooks().salvage_store()) {
        for (const auto& item : s->items) g->salvage.add_copy(item.get(), item->count);
    }
    g->player.copy_from(player);
    g->field_bases = b;
    g->carried_bytes = carried_bytes;
    g->carried_value = carried_value;
    g->copy_lance(*this);
    if (write) {
        const std::string path = g->save_path();
        const bool saved = hooks().save_game(path.c_str(), 2);
        // Differs from the old game: a saved game that could not be written is told, not passed over.
        if (!saved) std::fprintf(stderr, "kv3: the campaign's saved game %s could not be written\n", path.c_str());
    }
    fresh = 0;
    g->fresh = 1;
    // Must follow the copying above. It empties store B and adds the mission stock to this store,
    // so running it earlier would lose the returned items and hand the new game the equipment that
    // went out.
    commit();
    // The plain pointer is taken before the move, which leaves `g` null.
    next.game = g.get();
    next.made = std::move(g);
    return next;
}

void CampaignGame::record_lance() {
    mission_stock.empty();
    for (std::int32_t i = 0, n = lance_count(); i < n; ++i) {
        const MechSlot* s = slot(i);
        // An index of -1 marks a slot without a mech, so it adds neither chassis nor items.
        if (!s || s->mech == -1) continue;
        mission_stock.add_base(s->mech);
        if (s->config) {
            for (const auto& item : s->config->items) mission_stock.add_copy(item.get(), item->count);
        }
    }
}

void CampaignGame::commit() {
    // Copies are added before the side stores are emptied, so a second commit in a row finds
    // nothing to add and cannot duplicate items.
    for (const auto& item : mission_stock.items) store.add_copy(item.get(), item->count);
    for (const auto& item : store_d.items) store.add_copy(item.get(), item->count);
    field_bases = field_bases_at_start;
    mission_stock.empty();
    store_b.empty();
    store_d.empty();
}

void CampaignGame::lose_field_base(FieldCut cut) {
    if (cut != nullptr) cut(field_bases, store, lost_items());
}

std::int32_t CampaignGame::lance_count() const {
    // The lance counts as far as both `lance_size` and the slots present allow, and the player
    // adds one: a size of 3 with two slots gives 3.
    return static_cast<std::int32_t>(std::min<std::int64_t>(lance_size, static_cast<std::int64_t>(lance.size()))) +
           1;
}

// Index 0 is the player and lance slots start at 1, whereas set_lance_slot counts the lance alone
// from 0. Its slot 0 is slot 1 here.
MechSlot* CampaignGame::slot(std::int32_t index) {
    if (index == 0) return &player;
    if (index >= 1 && static_cast<std::size_t>(index) <= lance.size()) return lance[index - 1].get();
    return nullptr;
}

void CampaignGame::set_lance_slot(std::int32_t index, std::unique_ptr<MechSlot> s) {
    if (!s) return;
    if (index >= 0 && static_cast<std::size_t>(index) == lance.size()) {
        lance.push_back(std::move(s));
        return;
    }
    // Differs from the old game: an index past the lance is ignored instead of writing past the list.
    if (index < 0 || static_cast<std::size_t>(index) > lance.size()) return;
    // A place already filled keeps its mech and configuration and takes over just the second
    // value; the slot passed in is then destroyed.
    lance[index]->second = s->second;
}

void CampaignGame::copy_lance(const CampaignGame& other) {
    // Clearing the list would otherwise destroy the very slots about to be copied.
    if (&other == this) return;
    lance.clear();
    for (const auto& s : other.lance) lance.push_back(s->copy());
}

void CampaignGame::clear_lance(bool remove) {
    if (remove) {
        lance.clear();
        return;
    }
    for (auto& s : lance) s->second = 0;
}

void set_campaign_factory(const CampaignFactory* factory) {
    // The struct is copied, so the caller's need not outlive the call; null goes back to plain
    // campaign games.
    g_factory = factory ? *factory : CampaignFactory{};
}

std::unique_ptr<CampaignGame> make_campaign_game(PilotFile* pilot, std::int32_t operation, std::int32_t mission) {
    if (g_factory.make) return g_factory.make(pilot, operation, mission);
    return std::make_unique<CampaignGame>(pilot, operation, mission);
}

std::unique_ptr<CampaignGame> read_campaign_game(PilotFile* pilot, std::FILE* file, bool* ok) {
    if (g_factory.read) return g_factory.read(pilot, file, ok);
    return std::make_unique<CampaignGame>(pilot, file, ok);
}

// ---- Instant action.

ActionGame::ActionGame(PilotFile* owner) : Game(owner) {
    hooks().fill_store(&store);
}

std::int32_t ActionGame::record_value(std::size_t row) const {
    if (row >= kActionRecordRows.size()) return 0;
    const std::int32_t word = kActionRecordRows[row].word;
    // The sign is tested before the cast. Row 3 is blank with word -1 and gives 0, while row 4
    // shows word 3 because the blank row takes up a place.
    return word >= 0 && static_cast<std::size_t>(word) < settings.size()
               ? settings[static_cast<std::size_t>(word)]
               : 0;
}

bool ActionGame::tally_result(bool won) {
    constexpr TallyWords kRows;
    std::size_t row = 0;
    if (mode == 3)
        row = won ? kRows.attack_won : kRows.attack_lost;
    else if (mode == 4)
        row = won ? kRows.defend_won : kRows.defend_lost;
    else
        return false;
    // The row is turned into its word through the record's table, since the two numberings differ:
    // a won mode 3 mission is row 4 and raises settings[3], a lost mode 4 mission is row 7 and
    // raises settings[6].
    ++settings[static_cast<std::size_t>(kActionRecordRows[row].word)];
    return true;
}

std::int32_t& ActionGame::score(std::int32_t key) {
    constexpr TallyWords kRows;
    const std::size_t row = key == kScorePlayerKey   ? kRows.player_kills
                            : key == kScoreFriendKey ? kRows.friend_kills
                                                     : kRows.other_kills;
    // A reference into `settings`, so counting through it changes what save writes.
    return settings[static_cast<std::size_t>(kActionRecordRows[row].word)];
}

std::int32_t* ActionGame::old_word(std::int32_t offset) {
    switch (offset) {
        case 0x44: return &mode;
        case 0x68: return &settings.back();
        case 0x6c: return &wave;
        case 0x70: return &waves_played;
        case 0x7c: return &unit_count;
        default: return nullptr;
    }
}

std::uint8_t* ActionGame::old_byte(std::int32_t offset) {
    return offset == 0x48 ? &flag_byte : nullptr;
}

namespace {
// The choices' words in the order of the record.
constexpr std::array<int, 20> kChoiceOrder = {17, 18, 19, 0, 1, 2, 3, 4, 5, 11, 6, 12, 7, 13, 8, 14, 9, 15, 10, 16};
}  // namespace

void ActionGame::save(std::FILE* file) {
    Game::save(file);
    for (std::int32_t w : settings) write_i32(file, w);
    const ActionScreenChoices& c = action_screen_choices();
    // The same order table serves load, and it names each of the 20 words once: the first word
    // stored is words[17], the fourth is words[0]. Changing the table would scramble records
    // already saved.
    for (int i : kChoiceOrder) write_i32(file, c.words[static_cast<std::size_t>(i)]);
}

bool ActionGame::load(std::FILE* file) {
    if (!Game::load(file)) return false;
    for (std::int32_t& w : settings) {
        if (!read_i32(file, w)) return false;
    }
    // The choices belong to the screen and not to this game, so loading a record changes what that
    // screen holds, even when a later read fails.
    ActionScreenChoices& c = action_screen_choices();
    for (int i : kChoiceOrder) {
        if (!read_i32(file, c.words[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

std::optional<std::string> ActionGame::text(std::int32_t type) {
    switch (type) {
    case 4: return message(268);
    case 8: return texts[0];
    case 12: return texts[1];
    case 16: return texts[2];
    default: return std::nullopt;
    }
}

MechSlot* ActionGame::unit(std::int32_t index) {
    if (index == 0) return &player;
    // The range is that of the array, not of `unit_count`, so a slot not yet in use can be reached
    // too.
    if (index >= 1 && index <= 10) return &units[static_cast<std::size_t>(index - 1)];
    return nullptr;
}

bool ActionGame::unit_flag(std::int32_t index) const {
    if (index == 0) return true;
    if (index >= 1 && index <= 10) return unit_flags[static_cast<std::size_t>(index - 1)] != 0;
    return false;
}

MechSlot* ActionGame::add_unit(std::int32_t mech, std::uint8_t flag, const MechConfig* config, std::int32_t first) {
    // All ten places taken, or a count out of range, gives null and changes nothing.
    if (unit_count >= 10 || unit_count < 0) return nullptr;
    const std::size_t i = static_cast<std::size_t>(unit_count);
    MechSlot& u = units[i];
    unit_flags[i] = flag;
    u.second = 0;
    u.mech = mech;
    if (config && config->chassis == mech) {
        u.config.reset();
        u.config = config_copy(config->name.c_str(), *config);
    }
    u.first = first;
    ++unit_count;
    // The count has already been raised, so the new unit is unit(unit_count): with four units
    // before, units[4] is filled and answers to index 5.
    return &u;
}

void ActionGame::remove_unflagged() {
    // Going from the last unit down means that closing a gap moves only units already checked.
    // With flags 1, 0, 1, 0, unit 4 goes, 3 stays, 2 goes and 3 moves into its place, leaving two
    // flagged units in their old order.
    for (std::int32_t n = unit_count; n >= 1; --n) {
        if (n <= 10 && unit_flags[static_cast<std::size_t>(n - 1)] != 0) continue;
        const std::int32_t last = std::min(unit_count, 10);
        for (std::int32_t k = n; k < last; ++k) {
            units[static_cast<std::size_t>(k - 1)].copy_from(units[static_cast<std::size_t>(k)]);
            unit_flags[static_cast<std::size_t>(k - 1)] = unit_flags[static_cast<std::size_t>(k)];
        }
        --unit_count;
    }
}

void ActionGame::set_text(std::int32_t which, const char* t) {
    if (which < 0 || which > 2) return;
    // `which` 0, 1 and 2 answer to text types 8, 12 and 16; null is stored as an empty text.
    texts[static_cast<std::size_t>(which)] = t ? t : "";
}

// ---- Multiplayer.

MultiplayerGame::MultiplayerGame(PilotFile* owner) : Game(owner) {
    hooks().fill_store(&store);
}

void MultiplayerGame::save(std::FILE* file) {
    // The board, the lobby's settings record with its CRC and the roster text are not written, so
    // they do not survive a save and load.
    Game::save(file);
    write_i32(file, word_a);
    write_i32(file, word_b);
    write_i32(file, word_c);
    write_f32(file, setting);
    write_u8(file, byte_d);
    write_u8(file, byte_e);
    write_u8(file, byte_f);
    write_u8(file, waynet);
    write_i32(file, world);
    write_i32(file, mission);
    write_u8(file, byte_g);
    write_i32(file, word_h);
}

bool MultiplayerGame::load(std::FILE* file) {
    // The chain runs left to right and stops at the first failure, so fields after that point keep
    // their earlier values.
    return Game::load(file) && read_i32(file, word_a) && read_i32(file, word_b) && read_i32(file, word_c) &&
           read_f32(file, setting) && read_u8(file, byte_d) && read_u8(file, byte_e) && read_u8(file, byte_f) &&
           read_u8(file, waynet) && read_i32(file, world) && read_i32(file, mission) && read_u8(file, byte_g) &&
           read_i32(file, word_h);
}

std::optional<std::string> MultiplayerGame::text(std::int32_t type) {
    switch (type) {
    case 4: return message(269);
    case 8:
        if (mission > 2) {
            // The file is read at most once per game object; a missing file or name is remembered
            // as an empty text, so it is not tried again.
            if (!db_name_) {
                qrdr::Node* tree = qrdr::load_entry("mpinfo.qrd");
                const char* name = tree ? qrdr::get_text(tree, "db_name") : nullptr;
                // The name is copied into the game before the tree it was looked up in is freed.
                db_name_ = name ? name : "";
                qrdr::free_node(tree);
            }
            return *db_name_;
        }
        // Each world has two consecutive ids, running from 800 to 807: world 2, mission 1 gives
        // 799 + 1 + 4 = 804. Anything outside these ranges falls to the text below.
        if (world >= 0 && world <= 3 && (mission == 1 || mission == 2)) return message(799 + mission + 2 * world);
        return message(3445);
    case 12: {
        return qnet::session_state().desc.name;
    }
    case 16: return board.text;
    default: return std::nullopt;
    }
}

// ---- Training.

TrainingGame::TrainingGame(PilotFile* owner) : Game(owner) {
    hooks().fill_store(&store);
}

void TrainingGame::save(std::FILE* file) {
    Game::save(file);
    write_i32(file, lesson);
    write_i32(file, value);
}

bool TrainingGame::load(std::FILE* file) {
    return Game::load(file) && read_i32(file, lesson) && read_i32(file, value);
}

namespace {
// Looked up instead of computed because the ids are not evenly spaced: the first step is 4, the
// later ones 2. Each description's id follows its title's.
constexpr std::int32_t kTrainingTitles[4] = {542, 546, 548, 550};
constexpr std::int32_t kTrainingDescriptions[4] = {543, 547, 549, 551};
}  // namespace

std::int32_t training_name_id(std::int32_t scenario) {
    // `lesson` comes from the file without a range check, and the clamp keeps the index inside the
    // table: 0 is taken as scenario 1 and gives 542, 9 as scenario 4 and gives 550.
    return kTrainingTitles[std::clamp(scenario, 1, 4) - 1];
}

std::int32_t training_text_id(std::int32_t scenario) {
    return kTrainingDescriptions[std::clamp(scenario, 1, 4) - 1];
}

std::optional<std::string> TrainingGame::text(std::int32_t type) {
    switch (type) {
    case 4: return message(267);
    case 12: return message(training_name_id(lesson));
    case 16: return message(training_text_id(lesson));
    default: return std::nullopt;
    }
}

}  // namespace korv3
