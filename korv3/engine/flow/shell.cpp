// The engine's flow/ folder: the facade's slots for the game's states (the shell,
// the menus, the briefing, the mission, the kinds of play). It includes the folders up to mission/.
//
// The facade's shell operations: moves between the fixed states, the mission
// load request of the Load state, the current game's campaign questions and
// the multiplayer pages.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "draxel/qgame/app.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/switches/switches.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/objectives/objective.h"
#include "korv3/objectives/objectives.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// The state prepare_mission_load falls back to when the current game gives no world to load.
constexpr std::int32_t kMainState = 2;
constexpr std::uint32_t kOldObjectSize = 256;
// A campaign game's kind, and the engine's mode while one runs.
constexpr std::int32_t kCampaignKind = 1;
constexpr std::int32_t kTrainingKind = 4;
constexpr std::int32_t kMultiplayerKind = 3;
constexpr std::int32_t kActionKind = 2;

// Reaches the game through the pilot. Null covers both no pilot and a pilot without a current
// game, so callers need to test just this one pointer.
Game* current_game() {
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->current : nullptr;
}

// Flushes after the line, because stdout is buffered in blocks when it goes to a pipe or a file,
// and the line would otherwise come out long after the step it tells of.
void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// World, mission number and variant of the game's kind; world -1 when no kind applies.
struct KindFields {
    // The default doubles as the refusal: prepare_mission_load turns back when world is below 0,
    // so a kind that cannot be loaded must leave this field alone.
    std::int32_t world = -1;
    std::int32_t mission = 0;
    std::int32_t variant = 0;
    // Points at the pilot's own game and is not owned here. It is set for kind 3 alone and stays
    // null for the others.
    MultiplayerGame* multiplayer = nullptr;
};

// The kind number alone picks the cast, so kind() must agree with the object's real class. The
// quiet flag silences the notice about a lost world but does not change the fields that come back.
KindFields kind_fields(Game* game, bool quiet) {
    KindFields f;
    if (game == nullptr) return f;
    switch (game->kind()) {
        case 1: {
            auto* campaign = static_cast<CampaignGame*>(game);
            f.world = campaign->world();
            f.mission = campaign->mission_number();
            f.variant = campaign->variant();
            break;
        }
        case 2: {
            auto* action = static_cast<ActionGame*>(game);
            f.world = action->world_index;
            f.mission = action->scenario_mission;
            // Both counts must be passed before the world is replaced: an index below
            // kGameWorldCount is kept without regard to world_count(), and a higher one is kept
            // while the world table still reaches it.
            if (f.world >= kGameWorldCount && f.world >= world_count()) {
                if (!quiet) {
                    char line[128];
                    std::snprintf(
                        line, sizeof line,
                        "kv3: Instant Action's world %d is gone (a mod no longer enabled?): c1 instead",
                        static_cast<int>(f.world));
                    say(line);
                }
                // Just the copied field falls back. The game's own world_index keeps its value,
                // and f.mission stays the one chosen for the lost world, so world 0 is loaded with
                // that mission number.
                f.world = 0;
            }
            // Worked out after the fallback, so a replaced world gets variant 1. Worlds 0 to 3
            // give variants 1 to 4 (world 2 gives 3), and an index outside that range, a negative
            // one included, gives 0.
            f.variant = f.world >= 0 && f.world <= 3 ? f.world + 1 : 0;
            break;
        }
        case 3: {
            auto* mp = static_cast<MultiplayerGame*>(game);
            f.world = mp->world;
            f.mission = mp->mission;
            f.variant = 0;
            f.multiplayer = mp;
            break;
        }
        case 4: {
            // Training has one fixed world, and the lesson takes the place of the mission number:
            // lesson 3 asks for world 5, mission 3, variant 1.
            f.world = 5;
            f.mission = static_cast<TrainingGame*>(game)->lesson;
            f.variant = 1;
            break;
        }
        // A kind not listed above, 0 included, keeps world -1 and is therefore refused by
        // prepare_mission_load.
        default:
            break;
    }
    return f;
}

}  // namespace

std::int32_t engine_mode_of_kind(std::int32_t kind) {
    // Each kind the menus load runs in its own mode, which names the mission's
    // blocks and archive: a campaign (1) and training (4) readerm<n>.qbd,
    // Instant Action (2) readeria<n>.qbd, a network game (3) readermp<n>.qbd;
    // mode 1 is also where a campaign's kills salvage. Any other kind (the
    // lab's 0) loads in mode 0.
    return kind == kCampaignKind || kind == kActionKind || kind == kMultiplayerKind || kind == kTrainingKind
               ? kind
               : 0;
}

// World "c1" and mission 2 give qbd\c1\readeria2.qbd. A null name becomes "none", since adding a
// null char pointer to a std::string is undefined.
std::string action_mission_archive(const char* world, std::int32_t mission) {
    return std::string("qbd\\") + (world != nullptr ? world : "none") + "\\readeria" +
           std::to_string(mission) + ".qbd";
}

// Without an app, without the hook or with an id that has no state, the call does nothing and the
// caller is not told, so code after it must not count on the state having changed.
void GameEngine::switch_to_state(std::int32_t id) {
    qgame::App* app = qgame::App::instance();
    qgame::State* state = fixed_state_by_id ? fixed_state_by_id(id) : nullptr;
    if (app == nullptr || state == nullptr) return;
    app->switch_state(state, 0);
}

void GameEngine::push_salvage_state() {
    constexpr std::uint32_t kSecondSalvageState = 0x608bd8;
    qgame::App* app = qgame::App::instance();
    MenuStateCalls* calls = fixed_shell_state ? fixed_shell_state(kSecondSalvageState) : nullptr;
    // The hook answers with a MenuStateCalls pointer while the app takes a qgame::State, so the
    // cast goes across from one interface to the other. It gives null for a null pointer as well
    // as for an object that is no State, and the test below covers both.
    auto* state = dynamic_cast<qgame::State*>(calls);
    if (app == nullptr || state == nullptr) return;
    app->push_state(state, 0);
}

// The answer -1 for no game differs from kind 0, so a comparison such as the one with 1 in
// game_mission fails by itself when there is no game.
std::int32_t GameEngine::current_game_kind() const {
    Game* game = current_game();
    return game != nullptr ? game->kind() : -1;
}

// Builds the load request from the current game and arms it as the last step. A game that yields
// no world never reaches arm_load: it is reported, the load is disarmed and the main state is
// entered instead.
void GameEngine::prepare_mission_load(std::int32_t a, std::int32_t b, std::int32_t c) {
    // With load_once set, a request that is already armed stands and later calls leave it
    // untouched. Without load_once each call builds the request again and replaces the armed one.
    if (load_armed_ && load_once) return;
    Game* game = current_game();
    LoadRequest request;
    // The three arguments are only passed through to the hook. An id of -1, from a missing game or
    // a missing hook, does not stop the load by itself: the refusal below looks at the world
    // alone.
    request.mission_id = game == nullptr ? -1 : game_mission_id ? game_mission_id(*game, a, b, c) : -1;
    const KindFields f = kind_fields(game, quiet);
    if (f.world < 0) {
        const qgame::UnportedArg parts[] = {qgame::arg(static_cast<std::uint32_t>(request.mission_id))};
        unported("the Load state of this game", qgame::UnportedArgs{parts, parts + 1});
        // Cleared before the switch, so that a request armed by an earlier call does not stay in
        // force after this game was refused.
        load_armed_ = false;
        switch_to_state(kMainState);
        return;
    }
    // The game cannot be null from here on: kind_fields leaves world at -1 for a null game, and
    // that case has returned above.
    const std::int32_t kind = game->kind();
    set_engine_mode(engine_mode_of_kind(kind));
    // This block only writes lines. In quiet mode neither the archive name nor its mount is looked
    // up, and the request comes out the same either way.
    if (kind == kActionKind && !quiet) {
        const std::string archive = action_mission_archive(korv3::world_name(f.world), f.mission);
        say(("kv3: Instant Action loads in engine mode 2: " + archive).c_str());
        // The load goes on without it, as without any mission file: the world
        // comes up, but the launch finds no start for the player's mech.
        if (!mount_exists(archive.c_str()))
            say(("kv3: Instant Action: " + archive +
                 " is not in the game files: the mission has no start places, so its launch goes back to the "
                 "main menu")
                    .c_str());
    }
    request.world = f.world;
    request.mission_number = f.mission;
    request.variant = f.variant;
    request.multiplayer = f.multiplayer;
    // Without the hook the request carries the defaults of LoadSelection, and the load is armed
    // all the same.
    const LoadSelection selection = game_selection ? game_selection(*game) : LoadSelection{};
    request.selection_kind = selection.kind;
    request.selection_config = selection.config;
    request.selection_value = selection.value;
    arm_load(request);
}

// Keeps a copy of the request and stands in for the old game's memory: one emulated address for
// the game and one for its mission. Both are taken at the first load and used again by later ones,
// so game_mission_address can recognise the game by comparing addresses.
void GameEngine::arm_load(const LoadRequest& request) {
    armed_request_ = request;
    load_armed_ = true;
    // Zero means not taken yet, as old_address_alloc starts at 0x01000000. If these are the first
    // two allocations, the game gets 0x01000000 and the mission 0x01000100.
    if (old_game_address_ == 0) old_game_address_ = old_address_alloc(kOldObjectSize);
    if (old_mission_address_ == 0) old_mission_address_ = old_address_alloc(kOldObjectSize);
    // Written at every arming, not just the first, because set_old_pilot stores a pilot's handle
    // in the same word and the last writer wins.
    old_write32(kOldMissionStartWord, old_game_address_);
}

void GameEngine::keep_campaign_game(std::int32_t value, std::int32_t flag) {
    // The hook has the first say, and true from it means the game was dealt with. The value never
    // reaches the hook; it is used in the report alone.
    if (keep_campaign_game_hook(flag != 0)) return;
    const qgame::UnportedArg parts[] = {qgame::arg(static_cast<std::uint32_t>(value)),
                                        qgame::arg(static_cast<std::uint32_t>(flag))};
    unported("0x00478f10", qgame::UnportedArgs{parts, parts + 2});
}

namespace {

// The current pilot's game when it is a mod campaign's; null otherwise.
const ModCampaignGame* current_mod_campaign_game() {
    // Asks for the class and not for kind(). A pilot without a current game needs no test of its
    // own, because dynamic_cast turns null into null.
    const PilotFile* pilot = current_pilot();
    return pilot != nullptr ? dynamic_cast<const ModCampaignGame*>(pilot->current) : nullptr;
}

}  // namespace

// A mod campaign answers from its own progress and both arguments are ignored. Otherwise the end
// is fixed: operation 4 with mission 6 is true, while 4 with 5 and 3 with 6 are false.
bool GameEngine::campaign_last_mission(std::int32_t operation, std::int32_t mission) const {
    if (const ModCampaignGame* game = current_mod_campaign_game()) return game->is_last_mission();
    return operation == 4 && mission == 6;
}

// As above, a mod campaign ignores the arguments. Otherwise the first mission of any operation
// counts, and so does mission 4 of operation 4: (2, 1) and (4, 4) are true, (3, 4) is false.
bool GameEngine::campaign_mission_flag(std::int32_t operation, std::int32_t mission) const {
    if (const ModCampaignGame* game = current_mod_campaign_game()) return game->starts_operation();
    return mission == 1 || (operation == 4 && mission == 4);
}

// A mod campaign that names no end movie gets the built-in name too. A mod's name points into the
// campaign's own string, so it must not be kept beyond that campaign.
const char* GameEngine::win_movie_name() const {
    const CampaignFile* campaign = playing_mod_campaign();
    if (campaign != nullptr && !campaign->movie_end.empty()) return campaign->movie_end.c_str();
    return "c4win";
}

const char* GameEngine::mod_campaign_briefing() const {
    // briefing_name() returns its string by value, so the characters need a place that outlives
    // this call. The pointer handed out holds until the next call that finds a briefing, which
    // overwrites it.
    static std::string name;
    const ModCampaignGame* game = current_mod_campaign_game();
    if (game == nullptr) return nullptr;
    const std::optional<std::string> briefing = game->briefing_name();
    if (!briefing) return nullptr;
    name = *briefing;
    return name.c_str();
}

void GameEngine::release_pilots() {
    // current_pilot() gives a reference, so this clears the shared pointer itself. It happens
    // before the release, and current_game() answers null from this point on.
    current_pilot() = nullptr;
    pilots_release_others();
}

namespace {

// A missing state and a state without multiplayer pages give the same null, and the callers report
// both in the same way.
MultiplayerPages* pages_of(MenuStateCalls* state) {
    return state != nullptr ? state->multiplayer_pages() : nullptr;
}

// The lobby's scores list, joined: at its entry it shows the last game's
// lines, while the game record's board is rebuilt from the session's players.
std::string score_summary(const MenuScreenCalls* lobby) {
    const std::vector<std::string>* rows = lobby != nullptr ? lobby->score_rows() : nullptr;
    std::string out;
    if (rows != nullptr) {
        for (const std::string& line : *rows) {
            // The separator depends on the text so far and not on the row's index: rows "a" and
            // "b" give "a | b", while an empty row at the start adds nothing at all.
            if (!out.empty()) out += " | ";
            out += line;
        }
    }
    return out.empty() ? std::string("none") : out;
}

}  // namespace

// Only notes which page is wanted and whether it counts as an entry. Nothing is shown or entered
// here: menu_screen_entered reads both values later and acts on them. The page number is not
// checked until then.
void GameEngine::show_menu_screen(std::uint32_t address, std::int32_t page, std::int32_t enter) {
    MultiplayerPages* pages = pages_of(menu_state_calls(address));
    if (pages == nullptr) {
        const qgame::UnportedArg parts[] = {qgame::arg(address), qgame::arg(static_cast<std::uint32_t>(page)),
                                            qgame::arg(static_cast<std::uint32_t>(enter))};
        unported("0x0049cb00", qgame::UnportedArgs{parts, parts + 3});
        return;
    }
    pages->page = page;
    pages->enter = enter != 0;
}

// Second half of show_menu_screen: takes the noted page, gives the state that page's screen, and
// for a real entry runs the hook and counts the lobby.
void GameEngine::menu_screen_entered(std::uint32_t address) {
    report_stale_handles("a screen's entry");
    MenuStateCalls* state = menu_state_calls(address);
    MultiplayerPages* pages = pages_of(state);
    if (pages == nullptr) {
        const qgame::UnportedArg parts[] = {qgame::arg(address)};
        unported("0x0049cb20", qgame::UnportedArgs{parts, parts + 1});
        return;
    }
    const std::int32_t page = pages->page;
    // Pages count from 1 and the array from 0, so page 2 takes screens[1]. Outside 1 to 3 the
    // screen is 0 and the state keeps the screen address it had, though the hook below is still
    // given the page.
    const std::uint32_t screen = page >= 1 && page <= 3 ? pages->screens[page - 1] : 0;
    if (page >= 1 && page <= 3) state->menu_screen_address() = screen;
    if (pages->enter) {
        if (page_entered) page_entered(page, screen);
        // Page 2 is the lobby. It is counted in quiet mode too, and after the hook has run, so the
        // scores in the line are those the screen holds once its entry is done.
        if (page == 2) {
            ++lobby_entries_;
            if (!quiet) {
                const std::string line =
                    "kv3: lobby entered " + std::to_string(lobby_entries_) +
                    ", scores: " + score_summary(dynamic_cast<const MenuScreenCalls*>(menu_screen(screen)));
                say(line.c_str());
            }
        }
    }
    // Separate from the entry flag: the line comes out when the page differs from the last one
    // written, so showing the same page again stays silent.
    if (!quiet && page != page_written_) {
        const std::string line = "kv3: multiplayer page " + std::to_string(page);
        say(line.c_str());
        page_written_ = page;
    }
}

}  // namespace korv3

namespace korv3 {

std::uint32_t GameEngine::game_mission_address(std::uint32_t game_address) {
    // Zero is ruled out first because old_game_address_ is itself 0 until the first arm_load, and
    // 0 would then match. Unlike game_mission, this asks neither for an armed load nor for a
    // campaign.
    if (game_address != 0 && game_address == old_game_address_) return old_mission_address_;
    const qgame::UnportedArg parts[] = {qgame::arg(game_address)};
    return static_cast<std::uint32_t>(unported("0x0040a0f0", qgame::UnportedArgs{parts, parts + 1}));
}

void GameEngine::collect_salvage(bool undo, std::int32_t flag) {
    Game* game = current_game();
    if (game == nullptr) return;
    if (undo) {
        // Undoing means something for a campaign alone, where it is the commit described below.
        // For other kinds undo returns without touching a store.
        if (game->kind() == 1) static_cast<CampaignGame*>(game)->commit();
        return;
    }
    // A campaign's mechs come back into store B: the next mission's game
    // takes them with the store, while a commit (the mission played again)
    // drops them, as it gives the mission stock back instead.
    Store& into = game->kind() == 1 ? static_cast<CampaignGame*>(game)->returned_items() : game->store;
    // A hook replaces the built-in collecting entirely and gets the flag as a number, where the
    // free function gets a bool. The namespace is spelled out because the bare name would find
    // this member function again.
    if (mission_salvage)
        mission_salvage(into, flag);
    else
        korv3::collect_salvage(into, flag != 0);
}

// Copies the debrief's slots and total from the screen's emulated memory into the mission record.
// Null comes back on both paths, so the return value does not tell whether anything was copied.
Game* GameEngine::debrief_results(std::uint32_t address, std::int32_t count) {
    constexpr std::uint32_t kSlots = 80868;
    constexpr std::uint32_t kTotal = 80864;
    constexpr std::uint32_t kMissionSlots = 180;
    constexpr std::uint32_t kMissionTotal = 196;
    const std::uint32_t mission = mission_record(old_read32(kOldMissionStartWord));
    if (mission == 0) return nullptr;
    // Differs from the old game: the count is held to the four slots the
    // mission object has, so a wrong count neither loops for long nor writes
    // over the total.
    const std::int32_t n = count < 0 ? 0 : count > 4 ? 4 : count;
    // The targets are offsets 180, 184, 188 and 192. A fifth slot would land on 196, which is the
    // total. A count of 9 therefore copies four slots and a count of -1 none, while the total is
    // copied in either case.
    for (std::int32_t i = 0; i < n; ++i) {
        const auto offset = static_cast<std::uint32_t>(i) * 4;
        old_write32(mission + kMissionSlots + offset, old_read32(address + kSlots + offset));
    }
    old_write32(mission + kMissionTotal, old_read32(address + kTotal));
    return nullptr;
}

std::vector<GameEngine::DebriefMech> GameEngine::mission_mechs() {
    std::vector<DebriefMech> rows;
    const std::vector<std::uint32_t>* list = command_target_env().sensor_entities;
    if (list == nullptr) return rows;
    const VehicleRecord* player = mech_player_refs().vehicle;
    // Advances for lancemates only. A list of squad mech, player, enemy, squad mech gives
    // controllers 1, 0, the row's default and 2.
    std::int32_t lancemates = 0;
    for (const std::uint32_t handle : *list) {
        // Handles that name no mech are skipped, so a row's place may differ from the handle's
        // place in the list; use the row's handle to find the mech again.
        const VehicleRecord* mech = mech_entity(object_of_any_handle(handle));
        if (mech == nullptr) continue;
        DebriefMech& row = rows.emplace_back();
        row.handle = handle;
        // Compared by address. With no player vehicle no row is marked, since mech is not null
        // here.
        row.is_player = mech == player ? 1 : 0;
        row.team = mech->block.side;
        // The squad's mechs a brain drives are the player's lancemates,
        // numbered in the list's order after the player's own 0.
        if (row.is_player != 0)
            row.controller = 0;
        else if (mech->brain != nullptr && (mech->block.flags & ai::kSquadFlag) != 0)
            row.controller = ++lancemates;
        const VehicleRecord::KillTally& t = mech->kill_tally;
        row.score = {t.mech_kills, t.vehicle_kills, t.other_kills, t.mech_score, t.vehicle_score, t.other_score};
        row.name = mech_pilot_name(mech);
    }
    return rows;
}

bool GameEngine::mech_status(std::uint32_t handle, MechStatusRecord* out) {
    // The handle is resolved as in mission_mechs. The full name reaches the free function, where
    // the bare one would call this member again.
    return korv3::mech_status(mech_entity(object_of_any_handle(handle)), out);
}

std::vector<GameEngine::ObjectiveRow> GameEngine::objectives(std::int32_t group) {
    std::vector<ObjectiveRow> rows;
    const Objectives& record = mission_objectives();
    // Group 0 is the primary list and any other number the secondary one, so 1 and 7 give the same
    // rows.
    const ObjectiveGroup* list = group != 0 ? record.secondary : record.primary;
    if (list == nullptr) return rows;
    for (const auto& child : list->children) {
        // Empty places give no row, so a row's index is not a child's index. The handle in the row
        // is what object_name takes.
        if (child == nullptr) continue;
        rows.push_back({handle_for(child.get()), static_cast<std::uint8_t>(child->met ? 1 : 0),
                        static_cast<std::uint8_t>(child->visible ? 1 : 0)});
    }
    return rows;
}

const char* GameEngine::object_name(std::uint32_t handle) {
    // The first of two checks: the handle must have been given out for an Objective. One given for
    // a group fails here, before the lists are searched.
    const Objective* objective = object_for_handle<Objective>(handle);
    if (objective == nullptr) return nullptr;
    // Only an objective the running mission still holds is read: the handle
    // of one that went with an earlier record is looked for, never followed.
    const Objectives& record = mission_objectives();
    for (const ObjectiveGroup* list : {record.primary, record.secondary, record.final, record.fail}) {
        if (list == nullptr) continue;
        for (const auto& child : list->children) {
            // Only addresses are compared until one matches, and the description is read after
            // that. The pointer returned belongs to the objective and is good no longer than it;
            // an objective without a description gives null.
            if (child.get() == objective) return objective->desc ? objective->desc->c_str() : nullptr;
        }
    }
    return nullptr;
}

std::uint32_t GameEngine::salvage_store_id() {
    return item_id_of(&salvage_store());
}

std::vector<std::uint32_t> GameEngine::config_items(std::uint32_t config) {
    std::vector<std::uint32_t> out;
    MechConfig* c = object_for_handle<MechConfig>(config);
    // An unknown handle gives an empty list, just as a configuration without items does, so the
    // caller cannot tell the two apart.
    if (c == nullptr) return out;
    for (const auto& item : c->items) out.push_back(handle_for(item.get()));
    return out;
}

namespace {

// Message type 12 in the game's group is consumed and dropped while network play is on.
constexpr std::uint16_t kDroppedType = 12;
constexpr std::uint32_t kGameGroup = 2;

// The empty body is its whole work: being registered for the type is what consumes the message.
// The same function must be named when the handler is removed.
void drop_message(std::uint32_t, const void*, std::uint64_t) {}

}  // namespace

void GameEngine::leave_net_game() {
    if (net_game_remove) net_game_remove();
}

// Switches network play on or off and returns the state it is now in. Starting goes from the
// transport up to the message handler; stopping goes the other way, from the game down to the
// transport.
bool GameEngine::set_multiplayer(bool on) {
    // Asking for the present state returns at once, so the session is neither started nor torn
    // down twice.
    if (on == multiplayer_) return multiplayer_;
    multiplayer_ = on;
    if (on) {
        // The message layer keeps the transport a session runs on (one the program's start made for
        // --host or --join); without one the platform makes a fresh one, as the menus' HOST and JOIN need.
        if (!qnet::session_state().initialised) {
            // A transport that is already set is used as it is. If there is none and the platform
            // makes none, the session is not initialised, but the remaining steps still run.
            if (net_transport == nullptr && platform_.make_transport) net_transport = platform_.make_transport();
            if (net_transport != nullptr) net_session_init(net_transport);
        }
        // The network game's start: the lobby counters begin empty and count through the lobby entries.
        install_lobby_entries();
        net_marks.single_player = false;
        (void)net_add_handler(kDroppedType, drop_message, kGameGroup);
        net_marks.net_mark = false;
        return true;
    }
    net_marks.single_player = true;
    // The game is left while the message layer still stands, and the handler comes off before the
    // layer is shut down.
    leave_net_game();
    (void)net_remove_handler(kDroppedType, drop_message);
    net_shutdown();
    // The transport the platform made goes after the message layer let go of it.
    if (net_transport != nullptr && platform_.stop_network) platform_.stop_network();
    // Cleared even when the platform has no stop call, so that the next start asks for a new
    // transport and does not pick up the old one.
    net_transport = nullptr;
    if (stop_session_service) stop_session_service();
    net_marks.choices[0] = false;
    net_marks.choices[1] = false;
    restore_own_upgrades();
    return false;
}

std::uint32_t GameEngine::game_mission(std::uint32_t address) {
    // Stricter than game_mission_address: besides the matching address, a load must be armed and
    // the current game must be a campaign. Anything else goes to the report, whose answer is
    // returned.
    if (address != 0 && address == old_game_address_ && load_armed_ && current_game_kind() == 1) {
        return old_mission_address_;
    }
    const qgame::UnportedArg parts[] = {qgame::arg(address)};
    return static_cast<std::uint32_t>(unported("0x00479440", qgame::UnportedArgs{parts, parts + 1}));
}

void GameEngine::set_old_pilot(PilotFile* pilot) {
    // Uses the word arm_load writes the game's address to, so a load armed afterwards replaces the
    // pilot's handle.
    old_write32(kOldMissionStartWord, handle_for(pilot));
}

bool GameEngine::delete_pilot(const char* name) {
    return pilot_delete(name);
}

void GameEngine::format_message(std::string& out, std::int32_t id, const char* text, std::int32_t number,
                                bool as_number) {
    if (as_number) {
        // Kept in a variable because the argument list holds only a pointer to its characters,
        // which must last until the text is made. The text parameter is ignored on this path.
        const std::string written = std::to_string(number);
        const char* const args[] = {written.c_str()};
        qloc::text(out, id, args);
        return;
    }
    qloc::format_text(out, id, text);
}

void GameEngine::format_message_v(std::string& out, std::int32_t id, std::int32_t count,
                                  std::span<const qloc::TextArg> values) {
    // Held to the values really given, as first(n) is undefined beyond the span's end: three
    // values with a count of 5 give 3, with 2 give 2 and with -1 give 0.
    const std::size_t n = count < 0 ? 0 : std::min(values.size(), static_cast<std::size_t>(count));
    qloc::format_text_v(out, id, values.first(n));
}

namespace {

// Null means no dialog at that address or one that does not offer these calls; the cast handles
// both.
MenuScreenCalls* screen_calls(GameEngine& e, std::uint32_t address) {
    return dynamic_cast<MenuScreenCalls*>(e.menu_screen(address));
}

void report_one(GameEngine& e, const char* routine, std::uint32_t value) {
    const qgame::UnportedArg parts[] = {qgame::arg(value)};
    (void)e.unported(routine, qgame::UnportedArgs{parts, parts + 1});
}

}  // namespace

void GameEngine::restart_briefing(std::uint32_t address) {
    // A screen that takes the restart itself ends the matter. Only when there is none, or it
    // declines, are the fields in emulated memory set instead.
    MenuScreenCalls* calls = screen_calls(*this, address);
    if (calls != nullptr && calls->restart_briefing()) return;
    constexpr std::uint32_t kRunning = 70192;
    constexpr std::uint32_t kScriptStep = 70188;
    constexpr std::uint32_t kScript = 70176;
    old_write8(address + kRunning, 1);
    // The routine is given the address of the script field inside the screen, not the screen's
    // own, and its answer becomes the script step.
    const qgame::UnportedArg parts[] = {qgame::arg(address + kScript)};
    old_write32(address + kScriptStep,
                static_cast<std::uint32_t>(unported("0x0049ccb0", qgame::UnportedArgs{parts, parts + 1})));
}

void GameEngine::briefing_cursor_off(std::uint32_t address) {
    MenuScreenCalls* calls = screen_calls(*this, address);
    // A screen that answers false is reported just as a missing one is. The next two operations
    // keep the same rule.
    if (calls == nullptr || !calls->briefing_cursor(false)) report_one(*this, "0x00409ec0", address);
}

void GameEngine::briefing_cursor_on(std::uint32_t address) {
    MenuScreenCalls* calls = screen_calls(*this, address);
    if (calls == nullptr || !calls->briefing_cursor(true)) report_one(*this, "0x00409eb0", address);
}

void GameEngine::fill_action_screen(std::uint32_t address) {
    MenuScreenCalls* calls = screen_calls(*this, address);
    if (calls == nullptr || !calls->fill_action_lists()) report_one(*this, "0x0048aac0", address);
}

void GameEngine::set_pilot_screen_mode(std::uint32_t address, std::int32_t mode) {
    MenuStateCalls* state = menu_state_calls(address);
    if (state != nullptr && state->set_screen_mode(mode)) return;
    const qgame::UnportedArg parts[] = {qgame::arg(address), qgame::arg(static_cast<std::uint32_t>(mode))};
    (void)unported("0x00488ad0", qgame::UnportedArgs{parts, parts + 2});
}

// Offers the current pilot to the connect screen, with the name, and then to the lobby, with the
// multiplayer game. Having no pilot is passed on as handle 0 and null pointers, not skipped.
void GameEngine::attach_pilot_screens(std::uint32_t connect, std::uint32_t lobby) {
    PilotFile* pilot = current_pilot();
    const std::uint32_t handle = pilot != nullptr ? handle_for(pilot) : 0;
    MenuScreenCalls* connect_screen = screen_calls(*this, connect);
    // The connect screen decides: if it is missing or declines, both addresses are reported and
    // the lobby is never asked. The lobby's own answer is ignored.
    if (connect_screen == nullptr ||
        !connect_screen->take_pilot(handle, pilot != nullptr ? pilot->name().c_str() : nullptr, nullptr)) {
        const qgame::UnportedArg parts[] = {qgame::arg(connect), qgame::arg(lobby)};
        (void)unported("0x00494920", qgame::UnportedArgs{parts, parts + 2});
        return;
    }
    if (MenuScreenCalls* lobby_screen = screen_calls(*this, lobby)) {
        (void)lobby_screen->take_pilot(handle, nullptr,
                                       pilot != nullptr ? pilot->multiplayer.get() : nullptr);
    }
}

void GameEngine::lobby_back_from_lab(std::uint32_t address) {
    MenuScreenCalls* lobby = screen_calls(*this, address);
    if (lobby == nullptr || !lobby->lab_returned()) {
        report_one(*this, "0x0049b660", address);
        return;
    }
    PilotFile* pilot = current_pilot();
    // The return has already been handled by the screen above; from here on there is only the line
    // to write, which needs a pilot with a multiplayer game.
    if (quiet || pilot == nullptr || !pilot->multiplayer) return;
    const std::string line =
        "kv3: lobby back from the lab, mech " + std::to_string(pilot->multiplayer->player.mech);
    say(line.c_str());
}

qtwod::Dialog* GameEngine::pause_screen_stop(std::uint32_t address) {
    MenuScreenCalls* calls = screen_calls(*this, address);
    // The dialog is handed back only if its sounds were stopped; null stands for a missing screen
    // and for one that declined.
    if (calls == nullptr || !calls->stop_sounds()) return nullptr;
    return menu_screen(address);
}

namespace {
// The first emulated old address; each allocation takes a multiple of 256 bytes.
constexpr std::uint32_t kFirstEmulatedAddress = 0x01000000;
}  // namespace

// Hands out addresses in rising order and never takes one back. Only numbers are given: no memory
// is set aside here.
std::uint32_t GameEngine::old_address_alloc(std::uint32_t size) {
    if (next_old_address_ == 0) next_old_address_ = kFirstEmulatedAddress;
    const std::uint32_t address = next_old_address_;
    // Differs from the old game: an empty allocation still takes its 256
    // bytes, so that no two callers are ever given the same address.
    const std::uint32_t taken = size == 0 ? 1 : size;
    // Rounds up to the next multiple of 256: sizes 1 and 256 take 256 bytes, 257 takes 512.
    next_old_address_ += (taken + 255u) & ~255u;
    return address;
}

}  // namespace korv3
