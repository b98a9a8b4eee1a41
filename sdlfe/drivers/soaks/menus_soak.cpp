#include "sdlfe/drivers/soaks/menus_soak.h"

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "draxel/qeffect/anim_save.h"
#include "draxel/qin/command_map.h"
#include "draxel/qin/input_state.h"
#include "korv3/app/briefing_screen.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/lobby_screen.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/drive/soak_drive.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/hud_wiring/hud_wiring.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mission/mission.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/session.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "sdlfe/drivers/fight_check/fight_check.h"
#include "sdlfe/drivers/mission_driver/mission_driver.h"
#include "sdlfe/input/input.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/log_file.h"
#include "sdlfe/window/window.h"

namespace sdlfe {

namespace {

constexpr std::int32_t kMultiplayerKind = 3;
constexpr std::int32_t kFramesPerSecond = 30;
constexpr std::int32_t kSoakLineFrames = 15;
constexpr std::int32_t kThrottleUp = 24;

bool g_walking = false;

void key_event(const MenusWorld& world, int scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.key = SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, false);
    event.key.mod = scripted_key_mod(scancode, down);
    event.key.down = down;
    event.key.timestamp = SDL_GetTicksNS();
    world.push_event(event);
}

// The left button at (x, y); the clicks and taps that place the pointer first give (0, 0).
void button_event(const MenusWorld& world, bool down, float x = 0.0f, float y = 0.0f) {
    SDL_Event event{};
    event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.down = down;
    event.button.x = x;
    event.button.y = y;
    event.button.timestamp = SDL_GetTicksNS();
    world.push_event(event);
}

// --mouse-at: the pointer moved to its place at its frame, and with its
// click mark pressed two frames later and let go on the third.
void mouse_moves(const Args& args, std::int32_t frame, const MenusWorld& world, MenusSoakState& s) {
    for (const ScriptedMouse& m : args.mouse_moves) {
        const auto x = static_cast<float>(m.x);
        const auto y = static_cast<float>(m.y);
        if (m.frame == frame) {
            SDL_Event event{};
            event.type = SDL_EVENT_MOUSE_MOTION;
            event.motion.x = x;
            event.motion.y = y;
            event.motion.xrel = x - s.mouse_last[0];
            event.motion.yrel = y - s.mouse_last[1];
            event.motion.timestamp = SDL_GetTicksNS();
            world.push_event(event);
            s.mouse_last = {x, y};
        }
        if (m.click != 0 && m.frame + 2 == frame) button_event(world, true, x, y);
        if (m.click != 0 && m.frame + 3 == frame) button_event(world, false, x, y);
    }
}

int scancode_of(std::int32_t key) {
    for (int scancode = 0; scancode < SDL_SCANCODE_COUNT; ++scancode)
        if (scancode_to_key(scancode) == key) return scancode;
    return -1;
}

void soak(const Args& args, std::int32_t frame, const MenusWorld& world, MenusSoakState& s) {
    const bool in_mission = world.in_mission();
    if (world.game_kind() == kMultiplayerKind && !s.soak_in && in_mission) {
        s.soak_in = true;
        s.staged_done = false;
        s.soak_start_frame = frame;
        if (args.net_seconds > 0) world.count_down_from(static_cast<float>(args.net_seconds));
        if (args.net_soak) std::printf("kv3: soak menus game in\n");
    }
    if (s.soak_in && world.left_mission()) {
        s.soak_in = false;
        if (args.net_soak) std::printf("kv3: soak menus game over, rss %zu\n", world.working_set_kib());
    }
    if (args.net_ahead > 0.0f && s.soak_in && in_mission) world.keep_ahead(args.net_ahead);
    // The walking window, A to B seconds into the game.
    if (const auto [from, to] = args.net_walk; from < to) {
        g_walking = s.soak_in && s.soak_start_frame + kFramesPerSecond * from <= frame &&
                    frame < s.soak_start_frame + kFramesPerSecond * to;
        if (!s.walk_installed) {
            s.walk_installed = true;
            world.install_walk();
        }
    }
    // The soak box: the HUD's message lines every second of the game.
    if (args.net_soak && s.soak_in && in_mission && (frame - s.soak_start_frame) % kFramesPerSecond == 0 &&
        world.hud_box_text) {
        if (const std::string box = world.hud_box_text(); !box.empty())
            std::printf("kv3: soak menus box: %s\n", box.c_str());
    }
    // The fire probe: the player's trigger and reloads every frame of the game.
    if (args.fire_probe && s.soak_in && in_mission && world.fire_probe) {
        std::int32_t trigger = 0;
        float reload = 0.0f;
        if (world.fire_probe(&trigger, &reload))
            std::printf("kv3: fire probe frame %d ms %llu buttons %u trigger %d reload %.3f\n", frame,
                        static_cast<unsigned long long>(world.ticks_ms ? world.ticks_ms() : 0),
                        world.mouse_buttons ? world.mouse_buttons() : 0u, trigger,
                        static_cast<double>(reload));
    }
    // The staged kill, once a game.
    if (args.net_kill_at > 0 && s.soak_in && !s.staged_done && in_mission &&
        frame >= s.soak_start_frame + kFramesPerSecond * args.net_kill_at) {
        s.staged_done = true;
        if (world.staged_kill()) std::printf("kv3: soak menus staged kill\n");
    }
    if (args.net_soak && world.game_kind() == kMultiplayerKind && in_mission && frame >= s.next_soak_line) {
        s.next_soak_line = frame + kSoakLineFrames;
        std::printf("kv3: soak menus clock %.1f rss %zu wall %lld %s\n",
                    static_cast<double>(world.mission_clock()), world.working_set_kib(),
                    static_cast<long long>(world.wall_ms()), world.status_line().c_str());
    }
}

// Players and sessions first seen, and the returns to the lobby.
void note_arrivals(std::int32_t frame, const MenusWorld& world, MenusSoakState& s) {
    const auto mark = [frame](std::array<std::int32_t, 8>& seen, std::int32_t count) {
        for (std::int32_t k = 0; k < count && k < 8; ++k)
            if (seen[static_cast<std::size_t>(k)] < 0) seen[static_cast<std::size_t>(k)] = frame;
    };
    if (frame >= s.count_players_from) mark(s.players_seen, world.players_in());
    mark(s.sessions_seen, world.sessions_listed());
    if (s.can_ready_seen < 0 && world.lobby_can_ready && world.lobby_can_ready()) s.can_ready_seen = frame;
    if (s.can_start_seen < 0 && world.lobby_can_start && world.lobby_can_start()) s.can_start_seen = frame;
    if (const std::int32_t entries = world.lobby_entries(); entries != s.lobby_entries) {
        s.lobby_entries = entries;
        if (entries >= 2) s.return_frame = frame;
    }
}

// A click that waits is moved to the frame it waits for plus its own, or to
// frame -100 (never) while that has not come; 9 or more players never come.
void rebase_click(ScriptedClick& c, const MenusSoakState& s) {
    constexpr std::int32_t kNever = -100;
    const auto after = [&c](const std::array<std::int32_t, 8>& seen, std::int32_t count) {
        const std::int32_t at = count <= 8 ? seen[static_cast<std::size_t>(count - 1)] : -1;
        return at >= 0 ? at + c.frame : kNever;
    };
    if (c.players > 0) c.frame = after(s.players_seen, c.players);
    if (c.sessions > 0) c.frame = after(s.sessions_seen, c.sessions);
    if (c.return_to_menus != 0) c.frame = s.return_frame >= 0 ? s.return_frame + c.frame : kNever;
    if (c.in_game != 0) c.frame = s.soak_in ? s.soak_start_frame + c.frame : kNever;
    if (c.lobby != 0) {
        const std::int32_t seen = c.lobby == kLobbyCanReady ? s.can_ready_seen : s.can_start_seen;
        c.frame = seen >= 0 ? seen + c.frame : kNever;
    }
    c.players = c.sessions = c.return_to_menus = c.in_game = c.lobby = 0;
}

// A held button whose mission comes back on top (after the fade that opens
// it, say) is let go and pressed again two frames later: the input takes a
// button held into the mission as no press, so the hold would fire nothing
// for the rest of its frames.
void held_over_return(const Args& args, std::int32_t frame, std::int32_t n, bool in_mission,
                      const MenusWorld& world, MenusSoakState& s) {
    const auto holding = [&args, n] {
        for (const ScriptedTap& tap : args.taps)
            if (tap.in_game != 0 && tap.key == -1 && tap.first_frame < n && n < tap.last_frame) return true;
        return false;
    };
    if (in_mission && !s.was_in_mission && s.soak_in && n > 0 && holding()) {
        button_event(world, false);
        s.press_again_frame = frame + 2;
    }
    s.was_in_mission = in_mission;
    if (frame != s.press_again_frame) return;
    s.press_again_frame = -1;
    if (in_mission && holding()) button_event(world, true);
}

}  // namespace

std::function<void(std::int32_t)> menus_soak_hook(const Args& args, session::PassCounters& counters,
                                                  const std::vector<ScriptedClick>& clicks, MenusWorld world,
                                                  MenusSoakState& state) {
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
    // A test door: KV3_TEST_LOBBY_ROUNDS=N plays match after match from the menus.
    if (const char* rounds = std::getenv("KV3_TEST_LOBBY_ROUNDS")) state.lobby_rounds = std::atoi(rounds);
#endif
    return [&args, &counters, &clicks, world = std::move(world), &state](std::int32_t) {
        counters.observed = true;
        session::count_frame(counters, args, SDL_GetPerformanceCounter(), SDL_GetPerformanceFrequency());
        const std::int32_t frame = counters.frames;
        const bool in_mission = world.in_mission();
        // The fight check's hooks, when the fixed steps do not run them.
        if (in_mission) fight_check_frame();
        // Taps counted from the start of the process.
        for (const session::ScriptedKey& k : session::scripted_keys_at(args, frame))
            key_event(world, k.scancode, k.down);
        if (args.mission.empty()) soak(args, frame, world, state);
        if (state.soak_in && counters.game_in_frame < 0) counters.game_in_frame = state.soak_start_frame;
        // Taps counted from the start of a multiplayer mission entered through the menus.
        const std::int32_t n = state.soak_in ? frame - state.soak_start_frame : -1;
        held_over_return(args, frame, n, in_mission, world, state);
        for (const ScriptedTap& tap : args.taps) {
            if (tap.in_game == 0) continue;
            const bool press = n == tap.first_frame;
            const bool release = n == tap.last_frame && tap.last_frame != tap.first_frame;
            if (!press && !release) continue;
            if (tap.key == -1) {
                button_event(world, press);
            } else if (const int scancode = scancode_of(tap.key); scancode >= 0) {
                key_event(world, scancode, press);
            }
        }
        note_arrivals(frame, world, state);
        // The lobby-rounds door: each return to the lobby takes its waiting
        // clicks up again (READY and START as the lobby allows them anew, the
        // players counted afresh from 3 s on, once a player who quits as the
        // game ends has gone); a second after the last return the run ends,
        // its clicks not taken up again.
        const std::int32_t lobby_rounds = state.lobby_rounds;
        if (lobby_rounds > 0 && state.return_frame == frame) {
            std::printf("kv3: soak menus back in the lobby, round %d\n", ++state.rounds_back);
            if (state.rounds_back < lobby_rounds) {
                state.players_seen.fill(-1);
                state.count_players_from = frame + 3 * kFramesPerSecond;
                state.can_ready_seen = -1;
                state.can_start_seen = -1;
            }
        }
        if (lobby_rounds > 0 && state.rounds_back >= lobby_rounds &&
            frame >= state.return_frame + kFramesPerSecond)
            counters.quit_asked = true;
        // The focus lost A frames into a multiplayer game, given back B ms later.
        if (const auto [at, ms] = args.blur_ingame;
            ms > 0 && state.soak_in && frame - state.soak_start_frame == at) {
            std::printf("kv3: blur at wall %lld\n", static_cast<long long>(world.wall_ms()));
            world.set_inactive();
            world.focus_back_after(static_cast<std::uint32_t>(ms));
        }
        // Clicks: those that wait count from what they wait for.
        std::vector<ScriptedClick> due = clicks;
        for (ScriptedClick& c : due) rebase_click(c, state);
        for (const session::ScriptedPointer& p :
             session::scripted_pointer_at(due, frame, world.canvas_width())) {
            world.place_pointer(p.x, p.y);
            if (p.button >= 0) button_event(world, p.button != 0);
        }
        mouse_moves(args, frame, world, state);
        // A screenshot series on the frames before the shot, through the
        // renderer; the shot itself is the session's.
        const std::int32_t shot_frame = session::shot_frame_of(args, counters);
        if (!args.shot_file.empty() && args.shot_series >= 2 && shot_frame >= 0 &&
            shot_frame - args.shot_series <= frame && frame < shot_frame - 1 && world.next_picture) {
            // Named by the frame the shot's own frame counts in.
            const std::int32_t named = args.shot_frame_ingame > 0 ? frame - counters.game_in_frame : frame;
            if (std::string name = series_name(args.shot_file, named); !name.empty()) {
                state.series.push_back(std::move(name));
                world.next_picture(state.series.back().c_str());
            }
        }
        // --lab-mech: the mech the lab shows, the first time the lab is up.
        if (args.lab_mech >= 0 && !state.lab_mech_done && world.choose_lab_mech &&
            world.choose_lab_mech(args.lab_mech))
            state.lab_mech_done = true;
        // --verbose's reports: the campaign's state at the debriefing and at
        // the briefing, and the launched mech 30 mission frames in.
        if (args.verbose) {
            const std::int32_t place = world.report_place ? world.report_place() : kNoReport;
            if (place != kNoReport && place != state.report_marker) {
                state.report_marker = place;
                const std::string report = world.state_report ? world.state_report() : "no campaign";
                if (place == kAtTheWin) {
                    std::printf("kv3: saved at the win: %s\n", report.c_str());
                } else {
                    std::printf("kv3: at the briefing: %s; anim log %d\n", report.c_str(),
                                world.anim_log_count ? static_cast<int>(world.anim_log_count()) : 0);
                }
            }
            if (in_mission && ++state.launch_frames == 30 && world.launched_mech) {
                if (const std::optional<korv3::PlayerMechSummary> m = world.launched_mech()) {
                    std::printf(
                        "kv3: launched mech: %d weapons, %d sinks, engine %d, %.2f m/s, centre torso armour "
                        "%d\n",
                        static_cast<int>(m->weapons), static_cast<int>(m->heat_sinks),
                        static_cast<int>(m->engine), static_cast<double>(m->speed),
                        static_cast<int>(m->centre_torso_armour));
                }
            }
        }
        // --win and --lose end the process's first mission after their frames.
        if (args.win > 0 && in_mission && ++state.win_frames == args.win) world.end_mission_won();
        if (args.lose > 0 && in_mission && ++state.lose_frames == args.lose) world.end_mission_lost();
        std::fflush(stdout);
    };
}

std::string state_report_line(const korv3::PilotFile* pilot) {
    const auto* game = pilot != nullptr ? dynamic_cast<const korv3::CampaignGame*>(pilot->current) : nullptr;
    if (game == nullptr) return "no campaign";
    std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> held;
    for (const korv3::Store* store : {&game->store, &game->salvage})
        for (const auto& item : store->items)
            if (item) held[{item->kind(), item->type()}] += item->count;
    std::string line = "Op " + std::to_string(game->operation) + " Mission " + std::to_string(game->mission) +
                       ", " + std::to_string(held.size()) + " kinds held:";
    for (const auto& [key, count] : held)
        line +=
            " " + std::to_string(key.first) + "/" + std::to_string(key.second) + "x" + std::to_string(count);
    const korv3::MechConfig* config = game->player.config.get();
    line += "; mech " + std::to_string(game->player.mech) + " (" +
            (config != nullptr && !config->name.empty() ? config->name : std::string("-")) + ", " +
            std::to_string(config != nullptr ? config->items.size() : 0) + " items)";
    line += "; lancemates " + std::to_string(game->lance_count() - 1) + "; field bases " +
            std::to_string(game->field_bases);
    return line;
}

bool& menus_walking() {
    return g_walking;
}

std::uint32_t walk_provider(std::int32_t command) {
    std::uint32_t state = qin::command_state(command);
    if (command == kThrottleUp && g_walking) state |= 1u;
    return state;
}

void remove_walk_provider() {
    auto& slot = korv3::controls_callbacks().command_state;
    if (slot == &walk_provider) slot = nullptr;
    g_walking = false;
}

MenusWorld game_menus_world(korv3::GameEngine& engine, korv3::Korv3App& app) {
    MenusWorld world;
    const auto top = [&app] { return app.current_state(); };
    world.in_mission = [top] { return top() == &korv3::GameStates::instance().core; };
    world.left_mission = [top] {
        const korv3::GameStates& states = korv3::GameStates::instance();
        const qgame::State* state = top();
        return state != &states.core && state != &states.fade && state != &states.pause;
    };
    world.game_kind = [&engine] { return static_cast<const korv3::GameEngine&>(engine).current_game_kind(); };
    world.mission_clock = [] { return korv3::mission_state().clock; };
    world.count_down_from = [](float seconds) {
        // The time limit's seconds left, as the lobby's start sets them; the clock goes on counting up.
        korv3::mission_state().timer = seconds;
        korv3::mission_state().countdown = 1;
    };
    world.staged_kill = [] { return korv3::soak_staged_kill(); };
    world.keep_ahead = [](float metres) { (void)korv3::soak_place_near(metres); };
    world.status_line = [] { return korv3::soak_status_line(); };
    world.working_set_kib = [] { return static_cast<std::size_t>(working_set_kib()); };
    world.wall_ms = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    world.canvas_width = [&engine] { return static_cast<std::int32_t>(engine.canvas_width()); };
    world.place_pointer = [](std::int32_t x, std::int32_t y) {
        qin::MouseRecord& mouse = qin::input_state().mouse;
        mouse.x = x;
        mouse.y = y;
    };
    world.push_event = [](const SDL_Event& event) {
        SDL_Event copy = event;
        (void)SDL_PushEvent(&copy);
    };
    world.players_in = [] {
        return qnet::session_state().in_session
                   ? static_cast<std::int32_t>(korv3::net_players().players.size())
                   : 0;
    };
    world.sessions_listed = [] { return static_cast<std::int32_t>(qnet::session_state().found.size()); };
    world.lobby_entries = [&engine] { return engine.lobby_entries(); };
    world.lobby_can_ready = [] {
        const korv3::LobbyScreen* lobby = korv3::lobby_globals().current;
        // A lobby just made holds its controls' defaults until its entry sets them.
        return lobby != nullptr && lobby->locked && lobby->ready.enabled && !lobby->ready.checked;
    };
    world.lobby_can_start = [] {
        const korv3::LobbyScreen* lobby = korv3::lobby_globals().current;
        return lobby != nullptr && lobby->locked && lobby->all_ready && lobby->start_button.enabled;
    };
    world.set_inactive = [&app] { app.set_active(false); };
    world.focus_back_after = [](std::uint32_t ms) {
        // Once: the callback pushes the focus event and returns 0.
        (void)SDL_AddTimer(
            ms,
            [](void*, SDL_TimerID, Uint32) -> Uint32 {
                SDL_Event event{};
                event.type = SDL_EVENT_WINDOW_FOCUS_GAINED;
                (void)SDL_PushEvent(&event);
                return 0;
            },
            nullptr);
    };
    world.install_walk = [] { korv3::controls_callbacks().command_state = &walk_provider; };
    world.end_mission_won = [] {
        // Won as its player wins it: the primary objectives met, so the debriefing counts them.
        const std::int32_t met = korv3::mission_meet_primary_objectives();
        std::printf("kv3: --win: %d primary objectives met\n", static_cast<int>(met));
        std::fflush(stdout);
        korv3::mission_state().ended = 1;
        korv3::mission_on_command(korv3::kExitCommand);
    };
    world.end_mission_lost = [] { (void)korv3::mission_replay(); };
    world.report_place = [top, &engine] {
        const korv3::GameStates& states = korv3::GameStates::instance();
        const qgame::State* state = top();
        if (state == &states.win2) return kAtTheWin;
        const auto* briefing = dynamic_cast<const korv3::BriefingScreen*>(engine.briefing_screen);
        if (state == &states.load && briefing != nullptr && briefing->controller &&
            briefing->controller->ready)
            return kAtTheBriefing;
        return kNoReport;
    };
    world.state_report = [] { return state_report_line(korv3::current_pilot()); };
    world.anim_log_count = [] { return qeff::anim_save_state().count; };
    world.launched_mech = []() -> std::optional<korv3::PlayerMechSummary> {
        korv3::PlayerMechSummary m;
        if (!korv3::player_mech_summary(&m)) return std::nullopt;
        return m;
    };
    world.hud_box_text = [] { return korv3::hud_box_text(); };
    world.fire_probe = [](std::int32_t* trigger, float* reload) {
        return korv3::fire_probe_values(trigger, reload);
    };
    world.ticks_ms = [] { return static_cast<std::uint64_t>(SDL_GetTicks()); };
    world.mouse_buttons = [] {
        const SdlInput* input = session_input();
        return input != nullptr ? input->button_mask() : 0u;
    };
    world.choose_lab_mech = [top](std::int32_t mech) {
        korv3::LabState& lab = korv3::GameStates::instance().lab;
        if (top() != &lab) return false;
        (void)lab.select_mech(mech);
        return true;
    };
    return world;
}

namespace {

// The menus' test hook of one run: always held, so that its walk provider is
// taken out at the run's end; hooked into a start into the menus alone.
class MenusSoakRun final : public RunDriver {
public:
    explicit MenusSoakRun(DriverRun& run) : run_(run) {
        if (!run.menus_start) return;
        MenusWorld menus_world = game_menus_world(run.engine, run.app);
        menus_world.next_picture = run.next_series_picture;
        // The scripted events come from the program's window, as the system's
        // would: the editor's windows take pointer and keys only from it.
        menus_world.push_event = [&window = run.window,
                                  push = std::move(menus_world.push_event)](const SDL_Event& event) {
            SDL_Event stamped = event;
            const SDL_WindowID id = window.window != nullptr ? SDL_GetWindowID(window.window) : 0;
            if (stamped.type == SDL_EVENT_MOUSE_MOTION) {
                stamped.motion.windowID = id;
                // The system's pointer goes there too: the editor's windows
                // read it on every frame no button is held.
                if (window.window != nullptr)
                    SDL_WarpMouseInWindow(window.window, stamped.motion.x, stamped.motion.y);
            }
            if (stamped.type == SDL_EVENT_MOUSE_BUTTON_DOWN || stamped.type == SDL_EVENT_MOUSE_BUTTON_UP)
                stamped.button.windowID = id;
            if (stamped.type == SDL_EVENT_KEY_DOWN || stamped.type == SDL_EVENT_KEY_UP)
                stamped.key.windowID = id;
            push(stamped);
        };
        run.engine.frame_observer =
            menus_soak_hook(run.args, run.counters, run.menu_clicks, std::move(menus_world), state_);
        run.counters.unobserved_pass = [hook = run.engine.frame_observer] { hook(0); };
    }
    ~MenusSoakRun() override { remove_walk_provider(); }
    MenusSoakRun(const MenusSoakRun&) = delete;
    MenusSoakRun& operator=(const MenusSoakRun&) = delete;

    bool failed_after_loop() override {
        if (!run_.menus_start) return false;
        bool failed = false;
        for (const std::string& line :
             session::drivers_not_reached(run_.args, run_.counters, state_.players_seen)) {
            std::printf("%s\n", line.c_str());
            failed = true;
        }
        std::fflush(stdout);
        return failed;
    }

private:
    DriverRun& run_;
    MenusSoakState state_;
};

}  // namespace

void use_menus_soak() {
    run_drivers().menus_soak = [](DriverRun& run) -> std::unique_ptr<RunDriver> {
        return std::make_unique<MenusSoakRun>(run);
    };
}

}  // namespace sdlfe
