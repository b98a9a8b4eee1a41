#pragma once
// The facade's pilot hooks: the shared bodies of korv3::PilotHooks, with the
// report, the salvage store and the message box carried out by the facade;
// beside them the pilot questions and the pilot file steps that the wired
// hooks ask of the current pilot.

#include <cstdint>

namespace korv3 {

class GameEngine;
class PilotHooks;

// Gives the program pilot hooks `engine` and makes them current; null takes
// the facade away and makes the default pilot hooks current again.
void install_program_pilot_hooks(GameEngine* engine);

// The program pilot hooks object (installed or not).
PilotHooks* program_pilot_hooks();

// With a current pilot: it keeps its campaign game's next state (won or
// not). Whether there was a pilot.
bool keep_campaign_game_hook(bool won);
// One step of writing the current pilot's file: 0 opens it, 1 writes the
// header, 2 writes the body, any other value closes it; the step's result,
// false without a pilot.
bool pilot_file_op(std::int32_t operation);
// The field-base count the current campaign game keeps in the pilot file; 3
// (a new campaign's) when the current game is no campaign game or there is no pilot.
std::int32_t current_game_setting();
// The current pilot's name; null without a pilot.
const char* current_pilot_name();

}  // namespace korv3
