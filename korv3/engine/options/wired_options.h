#pragma once
// The engine's options/ folder: the facade's slots for the options and the game's
// modules, and the options wired to the modules. It includes the folders up to mission/.
//
// The options module's hooks as the engine carries them out: installed by the
// facade's constructor, the module's defaults put back by the current facade's
// destructor.

namespace korv3 {

class OptionsHooks;

// The one wired instance (it reaches the facade through korv3::current_engine).
OptionsHooks& wired_options_hooks();

// Whether the music counts as audible for the options (set by the music volume
// hook; tracks are played only while it is).
bool music_audible();

}  // namespace korv3
