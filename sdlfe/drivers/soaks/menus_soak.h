#pragma once
// The menus test hook: the engine facade's per-frame test function of a
// session that starts into the menus (neither a viewer nor a mission start).
// Called once after every presented frame, it counts the menus' frames (which
// end a --frames or --shot run), runs the fight check's hooks when the fixed
// steps do not, plays the scripted key taps and mouse clicks through the
// program's input as SDL events, runs the soak of a multiplayer game entered
// through the menus (its in and over lines, the timed mission, keeping ahead,
// the staged kill and the clock lines, only written with --net-soak), and
// ends the first mission after --win or --lose frames. It never ends the
// session itself.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korv3/engine/entities/entity_queries.h"

union SDL_Event;

namespace korv3 {
class GameEngine;
class Korv3App;
class PilotFile;
}  // namespace korv3

namespace sdlfe {

struct Args;
struct ScriptedClick;
namespace session {
struct PassCounters;
}

// What the hook reaches of the game; the session fills it over its objects,
// the tests with their own.
inline constexpr std::int32_t kNoReport = 0;
inline constexpr std::int32_t kAtTheWin = 1;
inline constexpr std::int32_t kAtTheBriefing = 2;

struct MenusWorld {
    std::function<bool()> in_mission;
    // The top state is none of the mission, the fade and the pause states.
    std::function<bool()> left_mission;
    std::function<std::int32_t()> game_kind;
    std::function<float()> mission_clock;
    std::function<void(float)> count_down_from;
    std::function<bool()> staged_kill;
    std::function<void(float)> keep_ahead;
    std::function<std::string()> status_line;
    std::function<std::size_t()> working_set_kib;
    std::function<std::uint64_t()> wall_ms;
    std::function<std::int32_t()> canvas_width;
    std::function<void(std::int32_t, std::int32_t)> place_pointer;  // in menu pixels
    std::function<void(const SDL_Event&)> push_event;
    // The multiplayer session's players while it is up (0 otherwise), the
    // sessions the connect screen lists, the facade's count of lobby entries.
    std::function<std::int32_t()> players_in;
    std::function<std::int32_t()> sessions_listed;
    std::function<std::int32_t()> lobby_entries;
    // The lobby's READY box can be checked (the rules locked), its START
    // pressed (every player ready); false with no lobby up.
    std::function<bool()> lobby_can_ready;
    std::function<bool()> lobby_can_start;
    // The application told its window is inactive; a timer that gives the
    // focus back after the milliseconds.
    std::function<void()> set_inactive;
    std::function<void(std::uint32_t)> focus_back_after;
    // Puts the walk provider into the controls' input slot.
    std::function<void()> install_walk;
    std::function<void()> end_mission_won;
    std::function<void()> end_mission_lost;
    // When the top state is the mech lab: chooses its mech by number and
    // answers true; false, nothing done, in any other state.
    std::function<bool(std::int32_t)> choose_lab_mech;
    // Where a --verbose report is due: kAtTheWin while the mission exit's
    // debriefing is up, kAtTheBriefing while the briefing shows with its
    // buttons enabled, kNoReport otherwise.
    std::function<std::int32_t()> report_place;
    // The campaign state report of the current pilot (state_report_line).
    std::function<std::string()> state_report;
    // The effect animations' save record's count.
    std::function<std::int32_t()> anim_log_count;
    // The player's launched mech, when it can be described.
    std::function<std::optional<korv3::PlayerMechSummary>()> launched_mech;
    // The player's HUD message lines joined by " | " (empty: none shown).
    std::function<std::string()> hud_box_text;
    // The player's trigger word and reload sum (korv3::fire_probe_values);
    // false when they cannot be read.
    std::function<bool(std::int32_t*, float*)> fire_probe;
    // SDL's milliseconds and the input object's mouse button mask.
    std::function<std::uint64_t()> ticks_ms;
    std::function<std::uint32_t()> mouse_buttons;
    // The renderer writes its next presented frame to `path` (which must stay valid).
    std::function<void(const char*)> next_picture;
};

// The hook's own values (process-wide in the old game; one per session here).
struct MenusSoakState {
    bool soak_in = false;
    std::int32_t soak_start_frame = 0;
    bool staged_done = false;
    std::int32_t next_soak_line = 0;
    // The frame at which at least k + 1 players were first in, sessions first listed (-1: not yet).
    std::array<std::int32_t, 8> players_seen{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::int32_t, 8> sessions_seen{-1, -1, -1, -1, -1, -1, -1, -1};
    // The frame at which the lobby's READY box could first be checked and
    // its START first pressed (-1: not yet).
    std::int32_t can_ready_seen = -1;
    std::int32_t can_start_seen = -1;
    // The frame of the last entry into the lobby from the second on (-1: none yet).
    std::int32_t return_frame = -1;
    std::int32_t lobby_entries = 0;
    // Match after match: the returns to the lobby the run lasts (0: off;
    // test builds set it from KV3_TEST_LOBBY_ROUNDS), those counted so far,
    // and the frame from which the players are counted again after the last.
    std::int32_t lobby_rounds = 0;
    std::int32_t rounds_back = 0;
    std::int32_t count_players_from = 0;
    bool walk_installed = false;
    std::int32_t win_frames = 0;
    std::int32_t lose_frames = 0;
    // The place of the last scripted mouse move.
    std::array<float, 2> mouse_last{0.0f, 0.0f};
    // --lab-mech was applied in the lab.
    bool lab_mech_done = false;
    // Mission frames counted for the launched-mech line, over the whole process.
    std::int32_t launch_frames = 0;
    // Where the last --verbose report was written (kNoReport: none yet).
    std::int32_t report_marker = kNoReport;
    // The names of a screenshot series stay valid while the renderer holds them.
    std::deque<std::string> series;
    // The mission was the top state on the last frame; the frame at which a
    // held button is pressed again once the mission is back on top (-1: none).
    bool was_in_mission = false;
    std::int32_t press_again_frame = -1;
};

// The campaign state report: the current campaign game's position, the kinds
// of item its store and salvage hold (by kind, then type), its mech and
// configuration, lancemates and field bases; "no campaign" without a pilot
// playing a campaign.
std::string state_report_line(const korv3::PilotFile* pilot);

// The hook over the session's frame count; `clicks` are the command line's
// and a briefing start's. Every object given must outlive the hook.
std::function<void(std::int32_t)> menus_soak_hook(const Args& args, session::PassCounters& counters,
                                                  const std::vector<ScriptedClick>& clicks, MenusWorld world,
                                                  MenusSoakState& state);

// Whether the --net-walk window is open (the walk provider holds the throttle up then).
bool& menus_walking();
// The walk provider: the command's state, with bit 1 added for command 24 while walking.
std::uint32_t walk_provider(std::int32_t command);
void remove_walk_provider();

// The session's world over its objects.
MenusWorld game_menus_world(korv3::GameEngine& engine, korv3::Korv3App& app);

// Puts the hook's start into the session's drivers (sdlfe/session/drivers.h).
void use_menus_soak();

}  // namespace sdlfe
