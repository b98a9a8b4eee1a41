#pragma once
// The shade helpers' hooks over the engine link: installed by the HUD's game
// module wiring for the link, the module's defaults put back with null.

namespace korv3 {

struct EngineLink;

void wire_shade(const EngineLink* link);

}  // namespace korv3
