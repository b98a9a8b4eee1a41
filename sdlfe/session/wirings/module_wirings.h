#pragma once
// The game modules that every facade of a session is wired with, and the
// process-wide state they keep between sessions. The session registers them
// before it makes the facade and takes them back after; the objects they keep
// for the process (the HUDs' 2D objects, the entity icons, the mech library)
// are let go while the session's 2D host and model pool still stand.

namespace sdlfe::session {

// Registers the game modules that are wired with every facade the session
// makes (the AI's entity module, the cockpit HUD and the vehicle unit); run
// before the facade. The second takes them back.
void register_module_wirings();
void unregister_module_wirings();

// Lets go of what the game modules hold for the whole process: the HUDs' 2D
// objects, the entity icons and a mission's still open mech library.
void release_module_state();

}  // namespace sdlfe::session
