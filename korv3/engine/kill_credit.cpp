#include "korv3/engine/kill_credit.h"

#include "korv3/engine/call_tables.h"

namespace korv3 {

void credit_kill(VehicleRecord* killer, void* victim) {
    if (killer == nullptr || victim == nullptr) return;
    const EngineLink& link = game_link();
    if (link.unported != nullptr) (void)link.unported(link.engine, "credit_kill", qgame::UnportedArgs{});
}

}  // namespace korv3
