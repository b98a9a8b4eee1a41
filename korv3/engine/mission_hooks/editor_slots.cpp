// The facade's slots of the in-game editor: its frame, inside which the MODS
// mission's step runs first, and the draw of its menu. They stand beside the
// mission hooks, which end the editor's edited nets at a mission's unload.

#include <cstdint>

#include "korv3/engine/base/game_engine.h"
#include "upgrades/editor/editor.h"

namespace korv3 {

std::int32_t GameEngine::editor_frame() {
    return korv3::editor_frame();
}

void GameEngine::editor_draw_menu() {
    korv3::editor_draw_menu();
}

}  // namespace korv3
