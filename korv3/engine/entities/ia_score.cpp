#include "korv3/engine/entities/ia_score.h"

#include "korv3/engine/entities/entity_registry.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace korv3 {

std::int32_t ia_add_score(std::int32_t key, std::int32_t amount) {
    if (engine_mode() != kModeInstantAction) return 0;
    // The engine keeps no Instant Action game of its own: the pilot's is the one that runs.
    PilotFile* pilot = current_pilot();
    ActionGame* game = pilot != nullptr ? pilot->action_game() : nullptr;
    if (game == nullptr) return 0;
    std::int32_t& counter = game->score(key);
    // The counters wrap as the old game's 32-bit words did, never into undefined overflow.
    counter =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(amount));
    pilot->changed = true;
    return 1;
}

}  // namespace korv3
