#pragma once
// The install a session plays, joined to the game for the session's length:
// the MODS screens' pickers and the install folder their lists and reports
// read, the reader's fixes of the old files, and the mods' texts laid over the
// game's text table.

struct SDL_Window;

namespace korv3 {
class GameEngine;
}

namespace sdlfe {

struct Args;

class InstallHooks {
public:
    // `args` must outlive the hooks; the window owns the MODS screens' dialogs.
    InstallHooks(const Args& args, SDL_Window* window);
    // The reader's fixes go again.
    ~InstallHooks();
    InstallHooks(const InstallHooks&) = delete;
    InstallHooks& operator=(const InstallHooks&) = delete;
};

// The mods' texts, which the facade lays over each text table it reads.
void use_mod_strings(korv3::GameEngine& engine);

}  // namespace sdlfe
