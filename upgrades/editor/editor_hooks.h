#pragma once
// How the in-game editor reaches the game: input, the command map, the frame
// clock, fonts, the camera, the free camera and the player's vehicle. The
// default instance answers from the engine modules where it can and reports
// the old routine of each game operation it cannot carry out; the program
// installs its own implementation. The operations are listed once, in
// editor_hooks.def.
//
// Main thread only.

#include <cstdint>

#include "draxel/qgame/hook_form.h"
#include "draxel/qin/input_state.h"

namespace qcls {
struct Node;
}

namespace korv3 {

class EditorHooks : public qgame::Unported {
public:
    constexpr EditorHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "upgrades/editor/editor_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN

protected:
    EditorHooks(const EditorHooks&) = default;
    EditorHooks& operator=(const EditorHooks&) = default;
};

// Never null; installing null puts the default instance back.
EditorHooks* editor_hooks();
void set_editor_hooks(EditorHooks* hooks);

}  // namespace korv3
