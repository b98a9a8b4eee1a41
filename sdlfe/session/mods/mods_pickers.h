#pragma once
// The MODS screens' hooks as the game session fills them: the mod picker and
// the export picker (answered at once by --pick and --save-pick in tests),
// opening a folder in the file browser, and, with --pick, the answer to which
// game an imported mod is for. The MODS screens' restarts are
// restart_hooks.h's.

#include <string>
#include <string_view>

struct SDL_Window;

namespace sdlfe {

struct Args;

// The pickers' callback: the first path chosen (empty when the picker was
// cancelled or failed) goes into the MODS screens' mailbox.
void picked_for_mods(void* user, const char* const* paths, int filter);

// The game a mod is for when the tests answer: 2 when this program is the
// expansion ("kv3vr"), else 1.
int choose_game_for(std::string_view game_key);

// The export picker's starting file: the documents folder joined with the
// suggested name, or the name alone without a documents folder.
std::string export_start(const std::string& documents_folder, const std::string& suggested_name);

// Fills the four hooks (choose_game only when --pick is given). `args` must
// outlive the hooks; the window owns the dialogs.
void fill_mods_screen_hooks(const Args& args, SDL_Window* window);

}  // namespace sdlfe
