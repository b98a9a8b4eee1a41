// The facade's answers for the briefing: the current pilot's current game,
// and the calls the mission load makes on the current briefing screen.

#include <cstdio>
#include <string>

#include "draxel/qgame/app.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/mods/salvage_keys.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/game_queries.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

namespace {

// A fresh view is built on each call, so the answers below follow whichever pilot is current at
// that moment and nothing has to be refreshed when the pilot changes.
GameQueries queries() {
    return GameQueries{current_pilot()};
}

std::int64_t report_none(GameEngine& engine, const char* name) {
    return engine.unported(name, qgame::UnportedArgs{});
}

}  // namespace

std::int32_t GameEngine::current_game_kind() {
    return queries().current_game_kind();
}
bool GameEngine::campaign_position(std::int32_t* operation, std::int32_t* mission) {
    return queries().campaign_position(operation, mission);
}
bool GameEngine::campaign_salvage_has_items() {
    return queries().campaign_salvage_has_items();
}
std::int32_t GameEngine::multiplayer_mission() {
    return queries().multiplayer_mission();
}
std::int32_t GameEngine::unit_count() {
    return queries().unit_count();
}
MechSlot* GameEngine::unit_at(std::int32_t index) {
    return queries().unit_at(index);
}
Store* GameEngine::game_store() {
    return queries().game_store();
}
Store* GameEngine::campaign_salvage_store() {
    return queries().campaign_salvage_store();
}
std::int32_t GameEngine::campaign_field_bases() {
    return queries().campaign_field_bases();
}
void GameEngine::campaign_commit() {
    queries().campaign_commit();
}
void GameEngine::campaign_record_lance() {
    queries().campaign_record_lance();
}

void GameEngine::show_reallocation(bool show) {
    // The mission load may call these while no briefing screen exists; the call is then dropped
    // silently. The other briefing calls below keep the same rule.
    if (briefing_screen != nullptr) briefing_screen->show_reallocation(show);
}
void GameEngine::rerun_reallocation() {
    if (briefing_screen != nullptr) briefing_screen->rerun_reallocation();
}
void GameEngine::briefing_line(const char* text) {
    // A null text is passed on as an empty line, so the screen never receives a null pointer.
    if (briefing_screen != nullptr) briefing_screen->briefing_line(text != nullptr ? text : "");
}
void GameEngine::start_briefing() {
    if (briefing_screen != nullptr) briefing_screen->start_script();
}
void GameEngine::set_briefing_progress(float fraction) {
    if (briefing_screen != nullptr) briefing_screen->set_progress(fraction);
}

// ---- The briefing's voice.

bool GameEngine::set_marker_callback(std::uint32_t sound, void (*callback)(std::int32_t marker)) {
    qsnd::Playable* playable = object_for_handle<qsnd::Playable>(sound);
    // Two tests are needed: the handle must name a playable, and that playable must be of the
    // sound kind, before a cue callback may be attached.
    if (playable == nullptr || playable->kind != qsnd::kKindSound) return false;
    qsnd::CueCallback cue;
    // A null callback leaves cue empty, and the empty function is still handed on below with a
    // result of true. False therefore means a bad handle or the wrong kind, not a missing
    // callback.
    if (callback != nullptr)
        cue = [callback](std::uint32_t index, qsnd::Sound*, std::uint32_t) {
            // The adapter keeps only the cue index and drops the other two values. It captures the
            // plain function pointer by value, so it stays usable after this method returns.
            callback(static_cast<std::int32_t>(index));
        };
    qsnd::set_cue_callback(playable, std::move(cue));
    return true;
}

std::uint32_t GameEngine::play_sound_instance(std::uint32_t sound, float volume) {
    qsnd::Playable* playable = object_for_handle<qsnd::Playable>(sound);
    // The result is a handle for the playing instance, not for the sound, and is what
    // sound_playing() expects. An unknown sound and a play() that yields nothing both give 0.
    qsnd::InstanceHead* playing = playable != nullptr ? qsnd::play(playable, volume) : nullptr;
    return playing != nullptr ? handle_for(playing) : 0;
}

bool GameEngine::sound_playing(std::uint32_t playing) {
    qsnd::InstanceHead* instance = object_for_handle<qsnd::InstanceHead>(playing);
    // Only an answer of exactly 1 counts as playing; a handle that no longer resolves counts as
    // not playing.
    return instance != nullptr && qsnd::is_playing(instance) == 1;
}

// ---- The mission's waynet and map.

namespace {

// The mission state holds a handle rather than a pointer, so the waynet is looked up again on each
// use and a handle that no longer resolves gives null.
Waynet* running_waynet(GameEngine& engine) {
    return engine.object_for_handle<Waynet>(static_cast<ObjectHandle>(mission_state().waynet));
}

}  // namespace

std::uint32_t GameEngine::mission_waynet() {
    // The handle is given out only while it still resolves, so callers can take 0 to mean there is
    // no running waynet.
    return running_waynet(*this) != nullptr ? static_cast<std::uint32_t>(mission_state().waynet) : 0;
}

std::uint32_t GameEngine::nav_by_label(std::uint32_t waynet, const char* label) {
    // The call table's entry may be unset, so it is copied once, tested with the arguments and
    // then called through the copy.
    const auto find = vehicle_unit_calls().nav_by_label;
    Waynet* net = object_for_handle<Waynet>(waynet);
    if (find == nullptr || net == nullptr || label == nullptr) return 0;
    WaynetPoint* point = find(net, label);
    return point != nullptr ? handle_for(point) : 0;
}

std::uint32_t GameEngine::mission_map_handle() {
    MissionMap* map = korv3::mission_map();
    return map != nullptr ? handle_for(map) : 0;
}

bool GameEngine::map_has_waypoints(std::uint32_t map) {
    const auto count = vehicle_unit_calls().nav_count;
    // The map handle only has to name a mission map. The count comes from the running waynet,
    // since the waypoints are kept there and not in the map.
    if (object_for_handle<MissionMap>(map) == nullptr || count == nullptr) return false;
    Waynet* net = running_waynet(*this);
    return net != nullptr && count(net) > 0;
}

bool GameEngine::map_point(std::uint32_t map, std::uint32_t nav, std::int32_t* x, std::int32_t* y) {
    const MissionMap* picture = object_for_handle<MissionMap>(map);
    const void* point = object_for_handle<WaynetPoint>(nav);
    const auto position = vehicle_unit_calls().nav_position;
    Waynet* net = running_waynet(*this);
    float world[3] = {0.0f, 0.0f, 0.0f};
    // The order of the tests matters: position() is called last, once every pointer it depends on
    // has been checked. If any test fails, x and y are left as the caller had them.
    if (picture == nullptr || point == nullptr || position == nullptr || net == nullptr ||
        !position(net, point, world))
        return false;
    std::int32_t px = 0;
    std::int32_t py = 0;
    const bool on_map = picture->world_to_pixel(world, &px, &py);
    // From here on the pixel is written even when the point lies off the map, and the result tells
    // which case it was. Either output may be null if the caller doesn't need it.
    if (x != nullptr) *x = px;
    if (y != nullptr) *y = py;
    return on_map;
}

std::uint32_t GameEngine::make_mission_map(const char* name) {
    if (name == nullptr) return 0;
    MissionMap* map = pick_mission_map(name);
    if (map == nullptr) return 0;
    const ObjectHandle handle = handle_for(map);
    // The chosen map's handle is recorded in the mission state only after the pick succeeds, so a
    // null or unknown name leaves the former current map in place.
    mission_state().current_map = static_cast<std::int32_t>(handle);
    return handle;
}

// ---- Launching, the result and the lab.

bool GameEngine::launch_mission() {
    // The launch comes first: if it fails, the salvage store and the current salvage chance keep
    // their old contents.
    if (!korv3::launch_player(*this)) return false;
    salvage_store().empty();
    // The value -1 means no salvage chance applies. It stays when there is no pilot, no current
    // game or a game of another kind, and it is still stored below, so a chance left by an earlier
    // mission can't carry over.
    std::int32_t chance = -1;
    std::string mod;
    PilotFile* pilot = current_pilot();
    Game* game = pilot != nullptr ? pilot->current : nullptr;
    if (game != nullptr && game->kind() == 1) {
        // The cast is unchecked and relies on kind 1 being given only to campaign games.
        const auto* campaign = static_cast<const CampaignGame*>(game);
        const char* world = korv3::world_name(campaign->world());
        chance = mission_salvage_chance(world != nullptr ? world : "", campaign->mission_number(), &mod);
    }
    current_salvage_chance() = chance;
    // A chance of 0 is still reported; only a negative one is silent. A chance of 25 prints
    // "offered 25 times in 100".
    if (chance >= 0) {
        std::printf("kv3: salvage: a kill's salvage is offered %d times in 100 in this mission (%s)\n",
                    static_cast<int>(chance), mod.c_str());
        std::fflush(stdout);
    }
    return true;
}

void GameEngine::launch_multiplayer() {
    if (multiplayer_launch)
        multiplayer_launch();
    else
        (void)report_none(*this, "korv3::GameEngine::launch_multiplayer");
}

void GameEngine::mission_result(bool won) {
    keep_campaign_game(static_cast<std::int32_t>(old_read32(kOldMissionStartWord)), won ? 1 : 0);
}

bool GameEngine::open_lab(std::uint32_t store, bool stock_only) {
    const std::uint32_t pilot = old_read32(kOldMissionStartWord);
    Store* items = object_for_handle<Store>(store);
    // A missing pilot or store is refused without a report. A lab state that can't be had is
    // reported as unported further down, so the two failures can be told apart in the output.
    if (pilot == 0 || items == nullptr) return false;
    qgame::State* lab = lab_state_for ? lab_state_for(pilot, items, stock_only) : nullptr;
    qgame::App* app = qgame::App::instance();
    if (lab == nullptr || app == nullptr) {
        const qgame::UnportedArg parts[] = {qgame::arg(store), qgame::arg(stock_only ? 1u : 0u)};
        (void)unported("the Lab state", qgame::UnportedArgs{parts, parts + 2});
        return false;
    }
    app->push_state(lab, 0);
    return true;
}

// ---- The shell's reallocation, redraw flags, game entries and selection.

void GameEngine::briefing_fill_realloc(std::int32_t, std::int32_t, std::int32_t) {
    // The three values are ignored because the rerun takes no arguments.
    rerun_reallocation();
}

void GameEngine::briefing_realloc_mode(bool on) {
    show_reallocation(on);
}

void GameEngine::set_redraw_flags(bool on) {
    qtwod::set_double_buffered(on);
}

std::int32_t GameEngine::game_count() {
    return unit_count();
}

std::uint32_t GameEngine::game_mech(std::uint32_t, std::int32_t index) {
    // The range is checked before unit_at() is asked: with 4 units, indexes 0 to 3 are looked up,
    // while -1 and 4 give 0. The first argument plays no part, as the units are always those of
    // the current game.
    MechSlot* slot = index >= 0 && index < unit_count() ? unit_at(index) : nullptr;
    return slot != nullptr ? handle_for(slot) : 0;
}

bool GameEngine::selection_changed() {
    PilotFile* pilot = current_pilot();
    Game* game = pilot != nullptr ? pilot->current : nullptr;
    // Without a game, or without the game_selection hook, the selection counts as a default one.
    // Losing the current game therefore shows up as a change if the kept selection was not the
    // default.
    const LoadSelection now = game != nullptr && game_selection ? game_selection(*game) : LoadSelection{};
    const bool changed = !(now == kept_selection_);
    // The new selection is kept on every call, so asking uses up the change: a second call with
    // nothing altered in between returns false.
    kept_selection_ = now;
    return changed;
}

float set_load_progress(float fraction) {
    if (current_engine != nullptr) current_engine->set_briefing_progress(fraction);
    // The fraction comes back unchanged whether or not an engine was there to show it.
    return fraction;
}

void print_load_step(const char* text) {
    if (current_engine != nullptr) current_engine->briefing_line(text);
}

std::int32_t current_game_count() {
    // This asks the pilot directly and so works without a current engine, unlike the two functions
    // above.
    return GameQueries{current_pilot()}.unit_count();
}

}  // namespace korv3
