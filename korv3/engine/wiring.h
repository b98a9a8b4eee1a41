#pragma once
// The engine wiring: the rebuilt engine modules and the ported game modules do
// not know the engine facade; they reach it through hook objects, call tables
// and single function pointers. Wiring connects one facade to them, unwiring
// (with null) takes it away again. Only one facade is wired at a time; the
// facade's constructor wires it and the current facade's destructor unwires.
// Main thread only.

namespace korv3 {

class GameEngine;

// Wires the game to `engine`, or unwires it with null.
void wire_engine(GameEngine* engine);

// The wired facade; null when none is wired.
GameEngine* wired_engine();

}  // namespace korv3
