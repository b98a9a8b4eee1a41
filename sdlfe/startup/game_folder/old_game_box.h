#pragma once
// The first-run box that asks for the old game's install, on SDL: the message
// box, the file picker and the wait for its answer. In an unattended run the
// box is not shown (it counts as one that cannot be), so nothing waits for a
// player who is not there.

#include "korv3/oldgame/ask_old_game.h"

namespace sdlfe {

korv3::OldGamePrompts sdl_old_game_prompts();

}  // namespace sdlfe
