#pragma once
// The window system's side of the display's loss, one file per system.

namespace sdlfe {

// Has the window system SDL's video runs on call display_lost() where it would
// end the process itself; nothing where it never does.
void watch_window_system();

}  // namespace sdlfe
