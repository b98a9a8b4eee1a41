#pragma once
// The facade's pilot hooks: the shared bodies of korv3::PilotHooks, with the
// report, the salvage store and the message box carried out by the facade.

namespace korv3 {

class GameEngine;
class PilotHooks;

// Gives the program pilot hooks `engine` and makes them current; null takes
// the facade away and makes the default pilot hooks current again.
void install_program_pilot_hooks(GameEngine* engine);

// The program pilot hooks object (installed or not).
PilotHooks* program_pilot_hooks();

}  // namespace korv3
