/*
 * Sorts kills by whether the killer is a mech and reports them through the link wire_game fills;
 * without a report function there, a kill leaves no trace.
 */
#include "korv3/engine/kill_credit.h"

#include "korv3/engine/call_tables.h"
#include "korv3/engine/vehicle_life.h"

namespace korv3 {

void credit_kill(VehicleRecord* killer, void* victim) {
    if (killer == nullptr || victim == nullptr) return;
    const EngineLink& link = game_link();
    if (link.unported != nullptr) (void)link.unported(link.engine, "credit_kill", qgame::UnportedArgs{});
}

void credit_kill_entry(void* killer, void* victim) {
    if (killer == nullptr) return;
    if (VehicleRecord* mech = mech_entity(killer); mech != nullptr) {
        credit_kill(mech, victim);
        return;
    }
    const EngineLink& link = game_link();
    // Reached even with a null victim, which credit_kill would drop unreported for a mech killer.
    if (link.unported != nullptr) (void)link.unported(link.engine, "killer vt+0x80", qgame::UnportedArgs{});
}

}  // namespace korv3
