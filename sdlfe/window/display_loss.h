#pragma once
// The end of the game when its display goes away under it (the X server ends,
// the remote session drops): the X library would end the process itself, from
// inside SDL's event pump, by an exit() that tears the modules' static data
// down beneath the run's objects, which still stand and still point into it.
// Instead the game says so in its log, gives `last_words` its turn (the
// network's goodbye, the player's data saved) and ends at once with 1, without
// that teardown.

namespace sdlfe {

// Sets the ending for the window system SDL's video runs on; nothing on a
// window system that does not end the process so (or when its library cannot
// be reached). Once per process; a later call changes the last words.
void end_on_display_loss(void (*last_words)());

// What the ending does, without the window system: the log line, the last
// words, the end with 1 (the X library's handler calls it).
[[noreturn]] void display_lost();

}  // namespace sdlfe
