#pragma once
// The running mission's hook objects that live above the engine: the
// objective hooks and the valve hooks, installed for the engine of the link
// and taken back with null. The program registers the wiring with the
// engine's (add_game_module_wiring).

namespace korv3 {

struct EngineLink;

void wire_mission_hook_objects(const EngineLink* link);

}  // namespace korv3
