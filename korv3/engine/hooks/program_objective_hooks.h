#pragma once
// The engine's hooks/ folder: the mission's hook objects that reach the AI, the HUD
// and the vehicles above the facade, whose slots they call; they include the
// folders below the facade.
//
// The facade's objective hooks: the working bodies of korv3::ObjectiveHooks
// that the engine's services carry out (reader files, texts, sounds, entity
// lookups, the game kind, reports, the player's vehicle, cues, the salvage
// store, keys and commands). The operations whose services are not rebuilt
// keep their reporting defaults.

#include <cstdint>
#include <string>

namespace korv3 {

class GameEngine;
class ObjectiveHooks;

// The one objective hooks object of the program, holding `engine` (null:
// without a facade; the operations that need one answer as with nothing found).
ObjectiveHooks& program_objective_hooks(GameEngine* engine);

// The objective report's line: "kv3: report %#x mech_objective.cpp:%d %s" with
// the format filled by the text and the value (at most 512 characters).
std::string objective_report_line(std::uint32_t level, std::int32_t line, const char* format, const char* text,
                                  std::int32_t value);

}  // namespace korv3
