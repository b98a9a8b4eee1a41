#include "sdlfe/session/mods/install_hooks.h"

#include "korv3/datafix/mission_fixes.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/mount/mod_strings.h"
#include "sdlfe/session/mods/mods_pickers.h"
#include "sdlfe/startup/args.h"

namespace sdlfe {

InstallHooks::InstallHooks(const Args& args, SDL_Window* window) {
    // The MODS screens' copy of the install joins here.
    fill_mods_screen_hooks(args, window);
    // The install this session plays, for the MODS screen's lists and reports.
    korv3::mods_install_folder() = args.install;
    // The reader's fixes of the old files (the layouts the rebuild adds, such
    // as the MODS screens', and the 1.0 data's fixes) apply to every entry
    // this session reads.
    korv3::install_data_hooks();
}

InstallHooks::~InstallHooks() {
    korv3::remove_data_hooks();
}

void use_mod_strings(korv3::GameEngine& engine) {
    engine.mod_strings = [](qloc::TextTable& table) {
        return korv3::mod_strings(table.texts, table.ids, &table.ids);
    };
}

}  // namespace sdlfe
