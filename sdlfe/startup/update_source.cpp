/*
 * Gathers what the start knows of this run into one set of inputs and hands callers the source
 * built from them, shared and read-only.
 */
#include "sdlfe/startup/update_source.h"

#include <string>
#include <vector>

#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"
#include "sdlfe/update/game_update.h"
#include "sdlfe/update/install_kind.h"
#include "tolvek/updater/update_source.h"

namespace sdlfe {

std::shared_ptr<const tolvek::sdl::UpdateSource> run_update_source(const Args& args) {
    GameUpdateInputs inputs;
    const std::string version = program_version();
    // One leading "v" is dropped: "v3.1" goes in as "3.1", and "3.1" stays as it is.
    inputs.version = version.rfind('v', 0) == 0 ? version.substr(1) : version;
    inputs.data_folder = args.write_dir;
    inputs.install_kind = static_cast<std::int32_t>(install_kind());
    // After an update the program starts again as it was started this time.
    inputs.restart_args = restart_arguments(saved_arguments(), RestartRequest{}, option_value_count);
    // The function keeps its own copy of the choice, so it holds no reference to `args`.
    inputs.counts_on = [send = args.send_counts] { return send; };
    return std::make_shared<const tolvek::sdl::UpdateSource>(game_update_source(inputs));
}

}  // namespace sdlfe
