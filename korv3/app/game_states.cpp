#include "korv3/app/game_states.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/object2d.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/app/bring_pilot.h"
#include "korv3/app/debrief_screen.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/old_globals.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/os/processor_features.h"

namespace korv3 {

std::string& first_start_note() {
    static std::string note;
    return note;
}

namespace {

// Where a text too long for one box is broken: after the last sentence end,
// else the last line end, else the last space within the limit; a text with
// none of them is cut at the limit, never inside a UTF-8 character.
std::size_t break_at(std::string_view text, std::size_t limit) {
    const std::string_view head = text.substr(0, limit + 1);
    if (const std::size_t at = head.rfind(". "); at != std::string_view::npos) return at + 1;
    for (const char mark : {'\n', ' '})
        if (const std::size_t at = head.rfind(mark); at != std::string_view::npos && at > 0) return at;
    std::size_t at = limit;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at > 0 ? at : limit;
}

}  // namespace

std::vector<std::string> first_start_boxes_of(const std::string& note, std::size_t limit) {
    std::vector<std::string> boxes;
    if (note.empty()) return boxes;
    if (limit == 0 || note.size() <= limit) return {note};
    // Differs from the old game: a box's message holds 511 bytes, so the joined
    // notes were cut and the last of them never read; they are shown in as many
    // boxes as they fill, one after the other.
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from <= note.size()) {
        const std::size_t gap = note.find("\n\n", from);
        std::string_view one =
            std::string_view(note).substr(from, gap == std::string::npos ? std::string::npos : gap - from);
        while (one.size() > limit) {
            const std::size_t at = break_at(one, limit);
            std::string_view part = one.substr(0, at);
            while (!part.empty() && (part.back() == ' ' || part.back() == '\n')) part.remove_suffix(1);
            pieces.emplace_back(part);
            one.remove_prefix(at);
            while (!one.empty() && (one.front() == ' ' || one.front() == '\n')) one.remove_prefix(1);
        }
        if (!one.empty()) pieces.emplace_back(one);
        if (gap == std::string::npos) break;
        from = gap + 2;
    }
    for (std::string& piece : pieces) {
        if (!boxes.empty() && boxes.back().size() + 2 + piece.size() <= limit)
            boxes.back() += "\n\n" + piece;
        else
            boxes.push_back(std::move(piece));
    }
    return boxes;
}

void join_mod_campaigns(StartEntry& entry) {
    entry.find_campaign = [](const std::string& mod, const std::string& campaign) {
        return play_mod_campaign_entry(mod, campaign);
    };
    // Differs from the old game: only a mod campaign being played is left.
    // The old game switched back to the main pilots folder, closing and
    // reading every pilot again, at every visit of the main menu; that undid
    // the pilots folder of a run started into another campaign entry and
    // dropped the pilot chosen.
    entry.leave_campaign = [] {
        if (playing_mod_campaign() != nullptr) leave_mod_campaign();
    };
}

MoviePlayer& movie_player() {
    static MoviePlayer player;
    return player;
}

void install_engine_movie_player(GameEngine& engine) {
    MoviePlayer& p = movie_player();
    p.start = [&engine](const char* section) -> std::uint32_t {
        const std::int32_t handle = engine.movie_create();
        if (engine.movie_load(handle, "fmv.qrd", section) == -1) {
            engine.movie_destroy(handle);
            return 0;
        }
        (void)engine.movie_start(handle);
        return static_cast<std::uint32_t>(handle);
    };
    p.step = [&engine](std::uint32_t handle) {
        return engine.movie_step(static_cast<std::int32_t>(handle)) == 1;
    };
    p.stop = [&engine](std::uint32_t handle) {
        engine.movie_stop(static_cast<std::int32_t>(handle), false);
        engine.movie_destroy(static_cast<std::int32_t>(handle));
    };
    p.pause_music = [&engine] { engine.music_pause(); };
    p.resume_music = [&engine](std::int32_t) { engine.music_resume(); };
}

namespace {

// Key codes the shell reads.
constexpr std::int32_t kKeyEscape = 1;

// Old globals of the shell.
constexpr std::uint32_t kMainMenuHandle = 0x609854;

// The factory's keys of the screens and states.
constexpr std::uint32_t kMainMenuKey = 0x486260;
constexpr std::uint32_t kPauseScreenKey = 0x492750;
constexpr std::uint32_t kDebriefingKey = 0x47B430;
constexpr std::uint32_t kSalvageKey = 0x47D3B0;
constexpr std::uint32_t kBriefingKey = 0x405230;
// The old word that names the briefing screen while the Load state shows it.
constexpr std::uint32_t kBriefingScreenWord = 0x5F4C80;
constexpr std::uint32_t kUpgradesKey = 0xF0000002;
constexpr std::uint32_t kModsKey = 0xF0000004;

// The states the Main state makes on entry: factory key -> old global.
struct MadeState {
    std::uint32_t key;
    std::uint32_t slot;
};
constexpr MadeState kMadeStates[] = {
    {0x48A6C0, 0x60985C}, {0x488910, 0x609858}, {0x48AEF0, 0x609864},
    {0x48B120, 0x609874}, {0x438BE0, 0x609868}, {0x43A640, 0x60986C},
    {0x42D9D0, 0x609870}, {0x49C900, 0x609860}, {0x4295E0, 0x609878},
};

// The main menu's buttons as old offsets from its handle.
constexpr std::uint32_t kInstantAction = 70124;
constexpr std::uint32_t kNewCampaign = 70804;
constexpr std::uint32_t kMultiplayer = 71484;
constexpr std::uint32_t kTraining = 72164;
constexpr std::uint32_t kOptions = 72844;
constexpr std::uint32_t kCredits = 73524;
constexpr std::uint32_t kQuit = 74204;
constexpr std::uint32_t kCampaignStateSlot = 0x609864;

qgame::App* stack() {
    return qgame::App::instance();
}

std::uint32_t make(std::uint32_t key, std::uint32_t state_id) {
    GameEngine* e = current_engine;
    if (e == nullptr) return 0;
    const qgame::UnportedArg parts[] = {qgame::arg(state_id)};
    return e->run_menu_routine(key, qgame::UnportedArgs{parts, parts + 1});
}

// Switches to the state of number `id` (12: the shell state).
void switch_to_id(std::int32_t id, std::int32_t value) {
    Korv3App* a = dynamic_cast<Korv3App*>(stack());
    if (a == nullptr) return;
    if (qgame::State* s = a->state_by_id(id)) a->switch_state(s, value);
}

// A movie of "fmv.qrd" started by section; 0 when none started.
std::uint32_t play(const char* section) {
    MoviePlayer& p = movie_player();
    if (!p.start) return 0;
    return p.start(section);
}

bool movie_runs(std::uint32_t movie) {
    MoviePlayer& p = movie_player();
    return movie != 0 && p.step && p.step(movie);
}

void movie_end(std::uint32_t& movie) {
    MoviePlayer& p = movie_player();
    if (movie != 0 && p.stop) p.stop(movie);
    movie = 0;
}

bool movies_allowed() {
    Korv3App* a = dynamic_cast<Korv3App*>(stack());
    return a != nullptr && a->movies();
}

void click_main_menu(const ShellState& state, std::uint32_t offset) {
    if (state.screen != 0) screen_call(state.screen + offset, kCallPress, 0);
}

using shell::poll_input;
using shell::surface_setup;
using shell::went_down;

}  // namespace

// A fixed state's id or a state made by the factory.
void push_state_handle(std::uint32_t handle, std::int32_t value) {
    qgame::State* s = handle != 0 && GameStates::exists() ? GameStates::instance().by_id(handle) : nullptr;
    // A menu state the facade made is pushed by the facade.
    if (s == nullptr && handle != 0 && current_engine != nullptr &&
        current_engine->menu_state(handle) != nullptr) {
        current_engine->push_menu_state(handle, value);
        return;
    }
    if (s == nullptr) {
        if (GameEngine* e = current_engine) {
            const qgame::UnportedArg parts[] = {qgame::arg(handle), qgame::arg(value)};
            e->unported("push of the state by handle", qgame::UnportedArgs{parts, parts + 2});
        }
        return;
    }
    if (qgame::App* a = stack()) a->push_state(s, value);
}

Korv3App* app() {
    return dynamic_cast<Korv3App*>(qgame::App::instance());
}

// ---- The shell frame.

bool LoadState::enter() {
    GameEngine* e = engine();
    const bool direct = e != nullptr && e->launch_requested();
    // The load step takes the mission from the current pilot's game; without
    // a game it can load, it goes back to the main menu.
    if (e != nullptr && !direct) e->prepare_mission_load(0, 0, 0);
    const bool entered = ShellState::enter();
    first_step = 1;
    movie = 0;
    if (e != nullptr && !direct && e->current_game_kind() == 1 && movies_allowed())
        movie = static_cast<std::uint32_t>(e->movie_create());
    return entered;
}

std::string LoadState::briefing_bank(std::int32_t kind, const std::string& world, std::int32_t mission,
                                     const char* mod_campaign_name) {
    if (mod_campaign_name != nullptr) return mod_campaign_name;
    const char* form = nullptr;
    switch (kind) {
        case 1:
        case 4:
            form = "brief_%s%d";
            break;
        case 2:
            form = "brief_ia%s%d";
            break;
        case 3:
            form = "brief_mp%s%d";
            break;
        default:
            return "default";
    }
    char name[96];
    std::snprintf(name, sizeof name, form, world.c_str(), static_cast<int>(mission));
    return name;
}

bool LoadState::frame() {
    GameEngine* e = engine();
    if (e == nullptr) return ShellState::frame();
    if (e->launch_requested()) {
        if (first_step == 0) return ShellState::frame();
        first_step = 0;
        e->waynet_names(e->old_mission_address());
        e->load_mission(e->old_mission_address());
        back_after_failed_load(*e);
        return false;
    }
    if (movie != 0) {
        if (first_step != 0) {
            e->play_mission_movie(id);
            first_step = 0;
            return false;
        }
        poll_input(false);
        if (e->movie_step(static_cast<std::int32_t>(movie)) == 1) return false;
        first_step = 1;
        movie_end(movie);
        return false;
    }
    if (first_step == 0) return ShellState::frame();
    first_step = 0;
    if (!e->load_armed()) return false;
    const LoadRequest& request = e->armed_request();
    const char* world_text = e->world_name(request.world);
    const std::string world = world_text != nullptr ? world_text : "";
    // The mission's reader paths, sound banks and waynet names.
    e->waynet_names(e->old_mission_address());
    const std::string bank =
        briefing_bank(e->current_game_kind(), world, request.mission_number, e->mod_campaign_briefing());
    (void)e->load_sound_bank(bank.c_str());
    const qgame::UnportedArg parts[] = {qgame::arg(bank.c_str()), qgame::arg(1u)};
    screen = e->run_menu_routine(kBriefingKey, qgame::UnportedArgs{parts, parts + 2});
    e->old_write32(kBriefingScreenWord, screen);
    if (screen != 0) screen_call(screen, kCallSetActive, 1);
    e->load_mission(e->old_mission_address());
    if (back_after_failed_load(*e)) return false;
    e->start_briefing();
    return false;
}

bool LoadState::back_after_failed_load(GameEngine& e) {
    if (mission_state().load_failed == 0) return false;
    // Differs from the old game: a mission that could not be loaded (its box
    // has said why) goes back to the main menu instead of leaving a black
    // screen with no way on.
    constexpr std::int32_t kMainStateNumber = 2;
    std::puts("kv3: the mission could not be loaded: back to the main menu");
    std::fflush(stdout);
    e.switch_to_state(kMainStateNumber);
    return true;
}

void LoadState::leave() {
    ShellState::leave();
    drop_screen();
    if (GameEngine* e = engine()) e->old_write32(kBriefingScreenWord, 0);
}

void LoadState::resume(std::int32_t value) {
    GameEngine* e = engine();
    if (value == 4 && e != nullptr && screen != 0) e->restart_briefing(screen);
    ShellState::resume(1);
}

// ---- Movies.

bool AttractState::enter() {
    surface_setup();
    if (movies_allowed()) {
        if (movie_player().pause_music) movie_player().pause_music();
        movie = play("ATTRACT");
    }
    return true;
}

bool AttractState::frame() {
    poll_input(false);
    if (movie_runs(movie)) return false;
    movie_end(movie);
    if (qgame::App* a = stack()) a->pop_state(1);
    if (movie_player().resume_music) movie_player().resume_music(6);
    return false;
}

void AttractState::leave() {
    movie_end(movie);
}

bool IntroState::enter() {
    surface_setup();
    Korv3App* a = app();
    if (a != nullptr && !a->skip_intro && a->movies()) intro = play("INTRO");
    return true;
}

bool IntroState::frame() {
    poll_input(false);
    if (intro != 0) {
        if (movie_runs(intro)) return false;
        movie_end(intro);
        return false;
    }
    Korv3App* a = app();
    if (splash == 0) {
        if (a != nullptr && !a->skip_intro) splash = play("SPLASH");
        if (splash == 0) {
            switch_to_id(12, 0);
            return false;
        }
    }
    if (movie_runs(splash)) return false;
    movie_end(splash);
    switch_to_id(12, 0);
    return false;
}

void IntroState::leave() {
    intro = 0;
}

bool WinMovieState::enter() {
    // The win movie of the base game; a mod campaign's own movie joins with the mods.
    movie = play("c4win");
    return true;
}

bool WinMovieState::frame() {
    if (movie_runs(movie)) return false;
    movie_end(movie);
    if (Korv3App* a = app()) a->credits = 1;
    switch_to_id(2, 0);
    return false;
}

void WinMovieState::leave() {
    movie_end(movie);
}

// ---- The placeholders after a mission.

bool IaDummyState::enter() {
    // The mechs' name labels join with the missions.
    const MissionState& s = mission_state();
    PilotFile* pilot = current_pilot();
    ActionGame* game = pilot != nullptr ? pilot->action_game() : nullptr;
    // The mission's kills are in the record already (counted as they came);
    // an Attack or Defend mission played to its end adds its result.
    const bool tallied = game != nullptr && s.ended != 0 && game->tally_result(s.failed == 0);
    if (game != nullptr && (tallied || pilot->changed)) (void)pilot->save();
    if (GameEngine* e = engine()) (void)e->unload_mission(1);
    if (Korv3App* a = app()) a->set_pending(true, true);
    switch_to_id(2, 0);
    return true;
}

bool TrDummyState::enter() {
    const MissionState& s = mission_state();
    PilotFile* pilot = current_pilot();
    TrainingGame* game = pilot != nullptr ? pilot->training_game() : nullptr;
    if (game != nullptr && s.ended != 0 && s.failed == 0 && game->complete(game->lesson)) (void)pilot->save();
    if (GameEngine* e = engine()) (void)e->unload_mission(1);
    if (Korv3App* a = app()) a->set_pending_training(true);
    switch_to_id(2, 0);
    return true;
}

bool MultiExitState::enter() {
    if (GameEngine* e = engine()) (void)e->unload_mission(1);
    switch_to_id(2, 0);
    return true;
}

bool ExitState::enter() {
    if (qgame::App* a = stack()) a->shutdown();
    return true;
}

bool ExitState::frame() {
    return true;
}

bool PreLabState::enter() {
    GameEngine* e = engine();
    if (e == nullptr) return true;
    const qgame::UnportedArg parts[] = {qgame::arg("Default Player")};
    e->unported("player by name", qgame::UnportedArgs{parts, parts + 1});
    e->old_write32(kOldMissionStartWord, 0);
    return true;
}

bool PreLabState::frame() {
    switch_to_id(6, 0);
    if (GameEngine* e = engine()) e->unported("lab start", qgame::UnportedArgs{});
    return false;
}

bool KeyListState::enter() {
    if (window != 0) return true;
    if (GameEngine* e = engine()) {
        e->unported("key_list_build", qgame::UnportedArgs{});
    }
    return true;
}

bool KeyListState::frame() {
    poll_input(true);
    if (went_down(kKeyEscape)) {
        qin::keyboard_flush();
        if (qgame::App* a = stack()) a->pop_state(0);
    }
    return false;
}

void KeyListState::leave() {
    window = 0;
}

// ---- Pause, salvage and debriefing: their screens join with the factory's makers.

bool PauseState::enter() {
    ShellState::enter();
    screen = make(kPauseScreenKey, id);
    return true;
}

void PauseState::leave() {
    ShellState::leave();
    drop_screen();
    // The mission's frame before the pause hid the reticle for the menu's still.
    hud_pause_reticle(false);
}

void PauseState::back() {
    if (qgame::App* a = stack()) a->pop_state(6);
}

bool SalvageState::enter() {
    screen = make(kSalvageKey, id);
    return ShellState::enter();
}

void SalvageState::leave() {
    ShellState::leave();
    drop_screen();
}

bool WinState::enter() {
    result = 0;
    GameEngine* e = engine();
    const bool won_campaign = e != nullptr && e->current_game_kind() == 1 && mission_state().failed == 0;
    std::int32_t operation = 0;
    std::int32_t mission = 0;
    movie_flag = won_campaign && e->campaign_position(&operation, &mission) &&
                         e->campaign_last_mission(operation, mission)
                     ? 1
                     : 0;
    screen = make(kDebriefingKey, id);
    // A won campaign mission moves the pilot on to the next mission's game,
    // which takes the mission's salvage and the player's mech with it; the
    // debriefing is made first, so that it shows the mission just played.
    // The after-mission step comes first, so that the next game gets what it
    // collects: the mechs that came back, whose chassis and items the
    // briefing's fitting took out of the store, return with the player's into
    // the game's returned items and with the lance's into the salvage store.
    if (won_campaign) {
        // The campaign total the debriefing shows (the total so far and this
        // mission's score) is the campaign's from here on, so that the next
        // game carries it and the next debriefing adds to it.
        if (const auto* debriefing = dynamic_cast<const DebriefScreen*>(screen_of_handle(screen)))
            e->set_campaign_value(debriefing->total_score);
        e->collect_salvage(false, 1);
        e->mission_result(true);
    }
    return ShellState::enter();
}

void WinState::leave() {
    result = 0;
    movie_flag = 0;
    ShellState::leave();
    drop_screen();
}

// ---- The Main state.

namespace {

// Deletes the state that the handle names when the factory made it; fixed
// states are never deleted.
void drop_state_handle(std::uint32_t& handle) {
    if (handle == 0) return;
    if (GameEngine* e = current_engine) {
        const qgame::UnportedArg parts[] = {qgame::arg(handle)};
        e->unported("delete of the state by handle", qgame::UnportedArgs{parts, parts + 1});
    }
    handle = 0;
}

}  // namespace

PilotFile* pick_entry_pilot(const std::string& name) {
    PilotFile* p = pilot_find(name.c_str());
    std::string reason;
    if (p == nullptr) {
        if (can_bring_pilot(name))
            p = bring_pilot(name, &reason);
        else
            reason = "there is no pilot of that name";
    }
    if (p != nullptr)
        std::printf("kv3: pilot %s picked for the restarted game\n", p->name().c_str());
    else
        std::printf("kv3: pilot %s not picked: %s\n", name.c_str(), reason.c_str());
    std::fflush(stdout);
    return p;
}

bool MainState::enter() {
    GameEngine* e = engine();
    if (e != nullptr && e->menu_mode_changed) {
        e->menu_mode_changed = false;
        e->set_display_mode(e->menu_vmode(), 0);
    }
    ShellState::enter();
    // Back from a mission started from MODS: a campaign copy its edits made
    // is the campaign MODS shows, and the mission's record ends.
    if (editor_save_state().copy_made) start_entry().mods_campaign = current_campaign();
    mods_edit_end();
    screen = make(kMainMenuKey, id);
    if (MenuScreen* s = screen_of_handle(screen)) s->invalidate_all();
    for (const MadeState& m : kMadeStates) {
        const std::uint32_t handle = make(m.key, id);
        if (e != nullptr) e->old_write32(m.slot, handle);
    }
    if (upgrades_menu_enabled) upgrades_state_handle = make(kUpgradesKey, id);
    if (mods_menu_enabled) mods_state_handle = make(kModsKey, id);
    // The screens made above have read what they need of the menu's dialog file.
    if (e != nullptr) {
        if (auto* menu = dynamic_cast<MainMenu*>(screen_of_handle(e->old_read32(kMainMenuHandle)))) {
            menu->close_file();
            menu->reader_tree = nullptr;
        }
    }
    attract_timer = 60.0f;
    if (!first_start_note().empty() && e != nullptr) {
        // Differs from the old game: the box waits for the menu's first frames; asked here, before any
        // frame, it froze a black screen behind it.
        first_start_boxes = first_start_boxes_of(first_start_note());
        first_start_note().clear();
        first_start_wait = 3;
    }
    StartEntry& entry = start_entry();
    const bool network = e != nullptr && e->net_session_up();
    entry.entered = false;
    if (network) {
        click_main_menu(*this, kMultiplayer);
        entry.entered = entry.mode == 5;
    }
    Korv3App* a = app();
    // Asked once, after a restart from the mods screens: the pilot of the
    // running game, brought from the main game when this campaign lacks it.
    if (!entry_pilot_to_pick().empty()) {
        const std::string wanted = entry_pilot_to_pick();
        entry_pilot_to_pick().clear();
        if (PilotFile* p = pick_entry_pilot(wanted)) {
            current_pilot() = p;
            if (e != nullptr) e->set_old_pilot(p);
            if (network || entry.mode == 5 || open_on_multiplayer()) pilot_picked_for_multiplayer() = true;
            // The Instant Action screen opens with the pilot chosen already.
            if (a != nullptr && (entry.mode == 2 || a->pending_instant_action()))
                a->set_pending(a->pending_instant_action(), true);
        }
    }
    if (!network && open_on_multiplayer()) {
        // Asked once, by --open-mp without an entry.
        open_on_multiplayer() = false;
        click_main_menu(*this, kMultiplayer);
    }
    if (a != nullptr && a->pending_instant_action()) {
        entry.entered = entry.mode == 2;
        click_main_menu(*this, kInstantAction);
        a->set_pending(false, a->pending_follow_up());
    } else if (a != nullptr && a->credits != 0) {
        a->credits = 0;
        click_main_menu(*this, kCredits);
    } else if (a != nullptr && a->return_flag()) {
        a->set_return_flag(false);
        click_main_menu(*this, kTraining);
    }
    mission_edit_start();
    // Without a mod campaign to play, the mod campaign played before (if any) is left.
    const bool campaign_to_play = entry.mode == 1 && !entry.campaign.empty() && !entry.left;
    if (!campaign_to_play && entry.leave_campaign) entry.leave_campaign();
    // Asked once (--open-mods, an entry that could not be used, a mission
    // started from MODS): the shell opens on MODS, unless a mission is to be edited.
    if (open_mods_at_start()) {
        open_mods_at_start() = false;
        if (entry.mode != 4 && mods_state_handle != 0) push_state_handle(mods_state_handle, 0);
    }
    return true;
}

namespace {

void leave_entry(StartEntry& entry) {
    entry.left = true;
    if (entry.on_leave) entry.on_leave();
}

// The entry's mission started through the MODS settings' mission starts
// (editing allowed in mode 4); an empty answer when it started.
std::string start_entry_mission(const StartEntry& entry) {
    const ModsMissionStart& start = entry.mode == 4 ? mods_edit_mission_start() : mods_play_mission_start();
    if (!start) return kNoMissionStartHere;
    std::string problem;
    if (start(entry.entry, entry.world, entry.mission, problem)) return {};
    return problem.empty() ? std::string(kNoMissionStartHere) : problem;
}

}  // namespace

bool MainState::frame() {
    StartEntry& entry = start_entry();
    GameEngine* e = engine();
    if (entry.mode == 0) {
        ShellState::frame();
        if (!first_start_boxes.empty() && --first_start_wait <= 0 && e != nullptr) {
            const std::string notice = std::move(first_start_boxes.front());
            first_start_boxes.erase(first_start_boxes.begin());
            // The next box waits for the menu to be drawn again without this one.
            first_start_wait = 3;
            e->message_box_titled(0, "First start", notice.c_str());
        }
        attract_timer -= e != nullptr ? e->frame_step() : 0.0f;
        if (!(attract_timer > 0.0f)) {
            if (qgame::App* a = stack()) a->push_state(&GameStates::instance().attract, 0);
            attract_timer = 60.0f;
        }
        struct Shortcut {
            std::int32_t key;
            std::uint32_t offset;
        };
        static constexpr Shortcut kKeys[] = {{24, kOptions},       {46, kNewCampaign}, {50, kMultiplayer},
                                             {23, kInstantAction}, {20, kTraining},    {16, kQuit},
                                             {19, kCredits}};
        for (const Shortcut& k : kKeys) {
            if (went_down(k.key)) {
                click_main_menu(*this, k.offset);
                break;
            }
        }
        return false;
    }
    ShellState::frame();
    if (entry.left) return false;
    if (entry.mode == 1 || entry.mode == 2 || entry.mode == 5) {
        bool failed = false;
        if (entry.mode == 1 && !entry.entered && !entry.campaign.empty()) {
            const std::string reason = entry.find_campaign ? entry.find_campaign(entry.mod, entry.campaign)
                                                           : std::string(kCampaignNotMounted);
            if (!reason.empty()) {
                std::printf("kv3: entry %s cannot be played: %s\n", entry.entry.c_str(), reason.c_str());
                failed = true;
            }
        }
        if (entry.entered || failed) {
            leave_entry(entry);
            return false;
        }
        entry.entered = true;
        if (entry.mode == 5) {
            click_main_menu(*this, kMultiplayer);
        } else if (entry.mode == 2) {
            click_main_menu(*this, kInstantAction);
        } else if (e != nullptr) {
            push_state_handle(e->old_read32(kCampaignStateSlot), 0);
        }
        return false;
    }
    if (entry.mode == 3 || entry.mode == 4) {
        if (entry.mission_tried) {
            leave_entry(entry);
            return false;
        }
        entry.mission_tried = true;
        const std::string reason =
            entry.run_mission ? entry.run_mission(entry.mode) : start_entry_mission(entry);
        if (reason.empty()) return false;
        entry.mission_error =
            entry.world + " mission " + std::to_string(entry.mission) + " cannot be played: " + reason;
        std::printf("kv3: entry %s: %s\n", entry.entry.c_str(), entry.mission_error.c_str());
        if (entry.mode == 3 && mods_state_handle != 0) {
            push_state_handle(mods_state_handle, 0);
        } else {
            leave_entry(entry);
        }
    }
    return false;
}

void MainState::leave() {
    ShellState::leave();
    drop_screen();
    if (GameEngine* e = engine()) {
        for (const MadeState& m : kMadeStates) {
            std::uint32_t handle = e->old_read32(m.slot);
            drop_state_handle(handle);
            e->old_write32(m.slot, 0);
        }
    }
    drop_state_handle(upgrades_state_handle);
    drop_state_handle(mods_state_handle);
    drop_state_handle(ia_mods_state_id());
    drop_state_handle(mp_mods_state_id());
}

void MainState::cover(std::int32_t value) {
    attract_timer = 60.0f;
    ShellState::cover(value);
}

void MainState::resume(std::int32_t value) {
    if ((value == 4 || value == 5) && engine() != nullptr) {
        const qgame::UnportedArg parts[] = {qgame::arg("mechlab")};
        engine()->unported("pilot deletion", qgame::UnportedArgs{parts, parts + 1});
    }
    if (MenuScreen* s = screen_of_handle(screen)) s->invalidate_all();
    attract_timer = 60.0f;
    ShellState::resume(value);
}

void MainState::back() {
    GameEngine* e = engine();
    if (e != nullptr && e->quit_question() == 1) {
        if (qgame::App* a = stack()) a->switch_state(&GameStates::instance().exit, 0);
    }
}

// ---- Fades.

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
// A fade's mixes of one channel, sixteen entries of a table of whole units
// in each 128-bit half.
__attribute__((target("avx2"))) inline __m256i mix_table(const std::uint8_t* sixteen) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// The entries of a table of 32 (two of sixteen) for channel values in the low
// byte of each 16-bit lane, whose high byte is 0: a byte shuffle picks an
// entry of each half by the value's low four bits, and the value's bit 4,
// moved to the top bit of its byte, picks the half. The lanes' high bytes are
// left holding entry 0.
__attribute__((target("avx2"))) inline __m256i mix_lookup32(__m256i low, __m256i high, __m256i v) {
    return _mm256_blendv_epi8(_mm256_shuffle_epi8(low, v), _mm256_shuffle_epi8(high, v),
                              _mm256_slli_epi16(v, 3));
}

// Each pixel of a fade's still becomes its three channels' mixes (the tables
// of the 32 reds, the 64 greens and the 32 blues, each a mix already in its
// place in the pixel), sixteen pixels at a time where the processor can: a
// lookup a pixel in a table of every pixel value was most of a fade frame's
// own time.
__attribute__((target("avx2"))) void mix_pixels_avx2(std::span<std::uint16_t> pixels,
                                                     const std::uint16_t* reds, const std::uint16_t* greens,
                                                     const std::uint16_t* blues) {
    // The channels' mixes as whole units, a byte each.
    std::uint8_t red_units[32];
    std::uint8_t green_units[64];
    std::uint8_t blue_units[32];
    for (std::uint32_t v = 0; v < 64; ++v) {
        if (v < 32) {
            red_units[v] = static_cast<std::uint8_t>(reds[v] >> 11);
            blue_units[v] = static_cast<std::uint8_t>(blues[v]);
        }
        green_units[v] = static_cast<std::uint8_t>(greens[v] >> 5);
    }
    const __m256i red_low = mix_table(red_units);
    const __m256i red_high = mix_table(red_units + 16);
    const __m256i green_0 = mix_table(green_units);
    const __m256i green_1 = mix_table(green_units + 16);
    const __m256i green_2 = mix_table(green_units + 32);
    const __m256i green_3 = mix_table(green_units + 48);
    const __m256i blue_low = mix_table(blue_units);
    const __m256i blue_high = mix_table(blue_units + 16);
    const __m256i low_byte = _mm256_set1_epi16(0x00FF);
    const __m256i green_mask = _mm256_set1_epi16(63);
    const __m256i blue_mask = _mm256_set1_epi16(31);
    std::uint16_t* const data = pixels.data();
    const std::size_t count = pixels.size();
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + x));
        const __m256i r = _mm256_srli_epi16(p, 11);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi16(p, 5), green_mask);
        const __m256i b = _mm256_and_si256(p, blue_mask);
        const __m256i red = _mm256_and_si256(mix_lookup32(red_low, red_high, r), low_byte);
        // Of the 64 greens, bit 5 (moved to its byte's top bit) picks the half.
        const __m256i green =
            _mm256_and_si256(_mm256_blendv_epi8(mix_lookup32(green_0, green_1, g),
                                                mix_lookup32(green_2, green_3, g), _mm256_slli_epi16(g, 2)),
                             low_byte);
        const __m256i blue = _mm256_and_si256(mix_lookup32(blue_low, blue_high, b), low_byte);
        const __m256i mixed =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(red, 11), _mm256_slli_epi16(green, 5)), blue);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + x), mixed);
    }
    for (; x < count; ++x) {
        const std::uint16_t p = data[x];
        data[x] = static_cast<std::uint16_t>(reds[p >> 11] | greens[(p >> 5) & 63u] | blues[p & 31u]);
    }
}
#endif

}  // namespace

void FadeState::queued() {
    GameEngine* e = engine();
    picture = e != nullptr ? static_cast<std::uint32_t>(e->save_picture(picture_kind)) : 0u;
}

bool FadeState::enter() {
    GameEngine* e = engine();
    if (e != nullptr) {
        saved_mode = static_cast<std::uint32_t>(e->view_draw_switch());
        e->set_view_draw_switch(0);
    }
    qtwod::set_double_buffered(false);
    return true;
}

bool FadeState::step(float dt) {
    if (picture == 0) return false;
    progress += dt * rate;
    bool running = true;
    if (direction == -1) {
        level = 1.0f - progress;
        if (!(level > 0.0f)) {
            level = 0.0f;
            running = false;
        }
    } else {
        level = progress;
        if (level > 1.0f) {
            level = 1.0f;
            running = false;
        }
    }
    GameEngine* e = engine();
    if (e == nullptr) return running;
    // A fade frame nobody will see or shoot is mixed as one that is seen, so
    // that every state it leaves stays the same, but its canvas is not handed
    // to the screen (converted and uploaded), as a mission frame's is not.
    e->begin_frame_picture();
    e->lock_screen();
    e->restore_picture(static_cast<std::int32_t>(picture), 0, 0, 0, 0);
    // The colour laid over the still at the level.
    const std::span<std::uint16_t> pixels = e->canvas_pixels();
    const auto channel = [this](std::uint32_t from, std::uint32_t to) {
        return static_cast<std::uint32_t>(static_cast<float>(from) +
                                          (static_cast<float>(to) - static_cast<float>(from)) * level);
    };
    // Each channel has 32 or 64 values: their mixes are worked out once a
    // step, each as the pixel would, and every pixel looks its three up.
    std::uint16_t reds[32];
    std::uint16_t greens[64];
    std::uint16_t blues[32];
    for (std::uint32_t v = 0; v < 64; ++v) {
        if (v < 32) {
            reds[v] = static_cast<std::uint16_t>((channel(v, colour >> 11u) & 31u) << 11);
            blues[v] = static_cast<std::uint16_t>(channel(v, colour & 31u) & 31u);
        }
        greens[v] = static_cast<std::uint16_t>((channel(v, (colour >> 5u) & 63u) & 63u) << 5);
    }
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    static const bool avx2 = platform::os::processor_has_avx2();
    if (avx2) {
        mix_pixels_avx2(pixels, reds, greens, blues);
    } else
#endif
    {
        // The three looked up together, for every pixel value at once: a 640
        // x 480 still holds far more pixels than there are values, and the
        // one lookup a pixel was most of a fade step's own time.
        mixes_.resize(65536);
        std::uint16_t* const mixes = mixes_.data();
        for (std::uint32_t red = 0; red < 32; ++red) {
            for (std::uint32_t green = 0; green < 64; ++green) {
                const auto high = static_cast<std::uint16_t>(reds[red] | greens[green]);
                std::uint16_t* const run = mixes + ((red << 11) | (green << 5));
                for (std::uint32_t blue = 0; blue < 32; ++blue)
                    run[blue] = static_cast<std::uint16_t>(high | blues[blue]);
            }
        }
        for (std::uint16_t& p : pixels) p = mixes[p];
    }
    e->unlock_screen(0, 0, 0);
    e->present_frame(0, 1, 1);
    e->end_frame_picture();
    return running;
}

bool FadeState::frame() {
    GameEngine* e = engine();
    if (step(e != nullptr ? e->frame_step() : 0.0f)) return false;
    qgame::App* a = stack();
    if (a == nullptr) return false;
    if (kind == 2) {
        if (next != nullptr) {
            a->switch_state(next, 0);
        } else {
            a->pop_state(pop_value);
        }
    } else if (kind == 1) {
        a->pop_state(0);
        a->pop_state(pop_value);
    } else {
        a->pop_state(pop_value);
        if (next != nullptr) a->push_state(next, pop_value);
    }
    return false;
}

void FadeState::leave() {
    GameEngine* e = engine();
    if (e != nullptr) e->set_view_draw_switch(static_cast<std::int32_t>(saved_mode));
    qtwod::set_double_buffered(saved_mode != 0);
    if (picture != 0 && e != nullptr) e->drop_picture(static_cast<std::int32_t>(picture));
    picture = 0;
}

namespace {

FadeState& set_up_fade(qgame::State* next, std::int32_t pop_value, std::int32_t direction,
                       std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue, std::int32_t kind) {
    FadeState& f = GameStates::instance().fade;
    f.picture_kind = picture_kind;
    f.kind = kind;
    f.pop_value = pop_value;
    f.next = next;
    f.direction = direction;
    f.colour = qvid::pack_rgb16(red, green, blue);
    f.duration = duration;
    f.progress = 0.0f;
    f.spare = 1.0f;
    f.rate = 1.0f / duration;
    return f;
}

}  // namespace

qgame::State* push_fade(qgame::State* next, std::int32_t pop_value, std::int32_t direction,
                        std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                        std::uint8_t blue) {
    FadeState& f = set_up_fade(next, pop_value, direction, picture_kind, duration, red, green, blue, 0);
    qgame::App* a = stack();
    return a != nullptr ? a->push_state(&f, pop_value) : nullptr;
}

qgame::State* start_fade(qgame::State* next, std::int32_t pop_value, std::int32_t direction,
                         std::int32_t picture_kind, float duration, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue) {
    FadeState& f = set_up_fade(next, pop_value, direction, picture_kind, duration, red, green, blue, 2);
    qgame::App* a = stack();
    return a != nullptr ? a->switch_state(&f, 0) : nullptr;
}

// ---- The record.

namespace {
std::unique_ptr<GameStates>& record() {
    static std::unique_ptr<GameStates> r;
    return r;
}
}  // namespace

GameStates& GameStates::instance() {
    if (!record()) record() = std::make_unique<GameStates>();
    return *record();
}

bool GameStates::exists() {
    return record() != nullptr;
}

void GameStates::virirod() {
    record().reset();
    record() = std::make_unique<GameStates>();
}

State* GameStates::by_id(std::uint32_t state_id) {
    State* const all[] = {&attract, &intro,     &main,     &pause,    &exit,      &core,     &load,
                          &pre_lab, &salvage,   &salvage2, &win,      &win2,      &key_list, &fade,
                          &lab,     &win_movie, &ia_dummy, &tr_dummy, &multi_exit};
    for (State* s : all) {
        if (s->id == state_id) return s;
    }
    return nullptr;
}

}  // namespace korv3
