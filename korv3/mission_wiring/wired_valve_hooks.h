#pragma once
// The valve file's and the valve actions' hooks over the engine facade:
// entities by name, their vehicle, controls and brain, destruction, power,
// placement, team masks, the mission's end and the clock.

namespace korv3 {

class GameEngine;

namespace ai {
class ValveHooks;
}

// The one valve hooks object of the program, holding `engine` (null: every
// lookup finds nothing).
ai::ValveHooks& wired_valve_hooks(GameEngine* engine);

}  // namespace korv3
