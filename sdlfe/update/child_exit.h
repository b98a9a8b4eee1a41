#pragma once
// How a child's exit code is read on this system, and the private answer file.
// Windows starts the child in the background and keeps a query handle of it;
// POSIX starts it normally and takes the code from SDL's own wait.

#include <SDL3/SDL.h>

#include <string>

namespace sdlfe::child {

// Adds what this system needs to the property set and starts the child.
SDL_Process* start(SDL_PropertiesID properties);

// True when the child has ended, with its exit code (-1 when none can be read).
bool ended(SDL_Process* process, int& exit_code);

// Waits for the child to end (after a kill); its exit code as `ended` gives it.
int wait(SDL_Process* process);

// Creates the file exclusively, readable and writable by this user only; false
// when it exists already or cannot be made.
bool create_private_file(const std::string& path);

}  // namespace sdlfe::child
