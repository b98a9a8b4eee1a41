#pragma once
// The engine's mission_hooks/ folder: the mission module's hook set while a facade
// is wired. It includes the folders up to mission/ and calls the slots of flow/.
//
// The mission module's hooks while an engine is wired: the load's timing
// lines, the game's facts, the resets and releases between missions, the
// world's environment and objectives, and every step of loading, running and
// ending a mission that a module of the game carries out.

#include <string>

namespace korv3 {

class GameEngine;
class MissionHooks;

// The one mission hooks object of the program, holding `engine` (null while
// no facade is wired; the engine wiring installs it only with a facade).
MissionHooks& wired_mission_hooks(GameEngine* engine);

// The mission code's report text: `format` with each "%s" filled by
// `argument` (null reads as empty) and "%%" as a percent sign, any other
// conversion kept as it stands, cut to 511 characters.
std::string fill_report_text(const char* format, const char* argument);

}  // namespace korv3
