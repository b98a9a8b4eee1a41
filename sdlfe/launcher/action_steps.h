#pragma once
// The table of action_steps.def: what the launcher's actions, job ends and
// picks call of the modules that play the games, install them and run the
// longer jobs. Every step starts as a stand-in; a module fills its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdlfe/launcher/launcher_record.h"
#include "sdlfe/launcher/work.h"
#include "tolvek/updater/setup_message.h"
#include "upgrades/update/releases.h"

namespace sdlfe {

struct ActionSteps {
#define KV3_ACTION_STEP(result, name, params, stand_in) std::function<result params> name;
#include "sdlfe/launcher/action_steps.def"
};

// The process's steps; filled before launcher_main runs and not changed while
// it runs.
ActionSteps& action_steps();
// Puts every stand-in back.
void reset_action_steps();

}  // namespace sdlfe
