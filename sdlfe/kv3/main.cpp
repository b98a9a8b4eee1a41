// The entry of kv3: runs the start-up sequence and the session, then, when the
// session asked for a fresh process, starts the program again.

#include "platform/os/parent_console.h"
#include "platform/os/utf8_path.h"
#include "sdlfe/drivers/action_chain/action_chain.h"
#include "sdlfe/drivers/campaign_chain/campaign_chain.h"
#include "sdlfe/drivers/fight_check/fight_check.h"
#include "sdlfe/drivers/mission_driver/mission_driver.h"
#include "sdlfe/drivers/soaks/menus_soak.h"
#include "sdlfe/launcher/launcher.h"
#include "sdlfe/launcher_actions/actions.h"
#include "sdlfe/launcher_games/found_copies.h"
#include "sdlfe/launcher_games/jobs.h"
#include "sdlfe/launcher_installs/installs.h"
#include "sdlfe/launcher_jobs/jobs.h"
#include "sdlfe/launcher_lookups/lookups.h"
#include "sdlfe/launcher_play/play.h"
#include "sdlfe/launcher_screens/screens.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/game_folder/game_folder.h"
#include "sdlfe/startup/program/program.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/window/window.h"

int main(int argc, char** argv) {
    // A windowed program: started from a console, its words go there.
    platform::os::attach_parent_console();
    // Folder and file names arrive as UTF-8 texts, as the rest of the program keeps them.
    platform::U8Arguments args(argc, argv);
    sdlfe::session_runner() = sdlfe::run;
    sdlfe::session_ahead() = sdlfe::begin_session_ahead;
    // The session's drivers of unattended runs.
    sdlfe::use_fight_check();
    sdlfe::use_menus_soak();
    sdlfe::use_campaign_chain();
    sdlfe::use_action_chain();
    sdlfe::use_mission_driver();
    // The session is the program's last use of the GPU: the exit frees it.
    sdlfe::gpu_freed_at_exit() = true;
    sdlfe::launcher_door() = {sdlfe::run_launcher_for_program,
                              [] { return sdlfe::game_folder_of_program(std::string()).folder; },
                              sdlfe::games::link_running_copy};
    sdlfe::use_launcher_screens();
    sdlfe::use_launcher_installs();
    sdlfe::use_launcher_actions();
    sdlfe::use_launcher_play();
    sdlfe::use_launcher_jobs();
    sdlfe::use_launcher_lookups();
    sdlfe::use_launcher_games();
    const int result = sdlfe::program(args.argc(), args.argv());
    return sdlfe::finish_after_program(args.argc(), args.argv(), result, sdlfe::option_value_count);
}
