#pragma once
// The table of the shell's makers: every screen group's screens and states,
// the main menu, the stand-ins for the makers no screen answers and the quit
// box, registered with the engine's factory.
//
// Main thread only.

namespace korv3 {

class GameEngine;

// Registers the shell's screen and state makers with the engine's factory.
void register_menu_routines(GameEngine& engine);

}  // namespace korv3
