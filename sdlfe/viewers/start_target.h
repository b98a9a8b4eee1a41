#pragma once
// What the session starts into when the command line names it: the flying
// viewer (--fly), a mission started straight away (--mission), the dialog
// viewer (--dialog), the movie viewer (--movie) or, with none of them, a
// campaign mission's briefing (--briefing), in that order of options.
// A name that cannot be started is refused with its line on standard error,
// and the session then ends with 2.

#include <memory>
#include <string>
#include <vector>

#include "korv3/app/game_states.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/pilot/game.h"
#include "sdlfe/viewers/debug_viewers.h"
#include "sdlfe/viewers/world_names.h"

namespace platform {
class Render3D;
}

namespace sdlfe {

struct Args;
struct ScriptedClick;
class SdlInput;

struct StartTarget {
    // A viewer state, the application's first state; none for a mission start.
    std::unique_ptr<ViewerState> viewer;
    // A mission handed to the engine facade's direct start; the load state
    // comes first.
    bool mission_start = false;
    MissionName mission;
    // The Instant Action or network game made for a mission start, or none.
    std::unique_ptr<korv3::Game> game;
    // The clicks a briefing start plays through the menus to its briefing;
    // empty for every other start.
    std::vector<ScriptedClick> briefing_clicks;
    // The command line named a start target that cannot be started.
    bool refused = false;
};

// A briefing start: the pilot "Briefing" is walked through its campaign from
// its first game to the mission named (c1m1 .. c4bm7), each game on the way
// added to the pilot, the match made its current game and the pilot saved;
// the three clicks that lead from the main menu to the briefing are then
// appended to `clicks`. False, after the refusal's line on standard error,
// for a name that is no campaign mission or a mission the walk never reaches.
bool prepare_briefing(const std::string& briefing, const ArchiveExists& exists, std::vector<ScriptedClick>& clicks);

// The flying viewer's settings from the command line.
FlyConfig fly_config(const Args& args, const ArchiveExists& exists);

// The facade's direct start for a mission name read.
korv3::GameEngine::DirectStart direct_start_of(const MissionName& mission, const Args& args);

// Makes the start target the command line asks for (nothing when it names
// none); a mission start is handed to the engine facade here. The briefing
// start is not made here: see prepare_briefing_start.
StartTarget make_start_target(const Args& args, korv3::GameEngine& engine, SdlInput* input,
                              platform::Render3D* renderer);

// The briefing start of a target that is neither a viewer nor a mission start
// (prepare_briefing of --briefing into the target's briefing clicks; refused
// when it cannot be made). The session calls it once the application has
// started, when the game's reader archives are open: a new pilot's first
// campaign game takes its stock mech from the mech definitions they hold.
void prepare_briefing_start(const Args& args, StartTarget& target);

}  // namespace sdlfe
