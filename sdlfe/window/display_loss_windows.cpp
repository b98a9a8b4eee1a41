#include "sdlfe/window/display_loss_system.h"

namespace sdlfe {

// Windows' desktop never ends a process whose display goes (a remote session
// that drops keeps the program running on its own desktop).
void watch_window_system() {}

}  // namespace sdlfe
