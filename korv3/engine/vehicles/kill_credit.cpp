#include "korv3/engine/vehicles/kill_credit.h"

#include "korv3/calls/call_tables.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/entity_entries/weapon_entries.h"
#include "korv3/engine/vehicles/mech_part_entries.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {
namespace {

// The kinds the kill-credit filter is asked: the kill itself, then whether it
// is a mission target, some other counted target, or a mech.
constexpr std::int32_t kKindKill = 44;
constexpr std::int32_t kKindMissionTarget = 64;
constexpr std::int32_t kKindCounted = 72;
constexpr std::int32_t kKindMech = 80;

constexpr std::int32_t kCampaign = 1;
constexpr std::int32_t kScoreChassis = 7;
constexpr std::int32_t kVehicleScore = 75;
constexpr std::int32_t kOtherScore = 200;

std::int32_t chassis_of(const VehicleRecord* mech) {
    return mech != nullptr && mech->data != nullptr ? mech->data->chassis : -1;
}

// A campaign kill by the player's vehicle or one of its friends.
bool salvages(const VehicleRecord* killer) {
    const auto mode = mech_hud_callbacks().engine_mode;
    if (mode == nullptr || mode() != kCampaign) return false;
    const VehicleRecord* player = mech_player_refs().vehicle;
    if (player == nullptr) return false;
    return killer == player || (killer->block.friends & player->block.side) != 0;
}

}  // namespace

std::int32_t mech_kill_score(std::int32_t killer_chassis, std::int32_t victim_weight_class) {
    if (killer_chassis == kScoreChassis) return 100;
    static constexpr std::int32_t kByClass[4] = {30, 40, 50, 70};
    if (victim_weight_class < 0 || victim_weight_class > 3) return 0;
    return 10 * kByClass[victim_weight_class];
}

void credit_kill(VehicleRecord* killer, void* victim) {
    if (killer == nullptr || victim == nullptr) return;
    const auto filter = mech_part_callbacks().kill_counts;
    if (filter != nullptr) {
        victim = filter(victim, kKindKill);
        if (victim == nullptr) return;
    }
    const bool salvage = salvages(killer);
    void* mech_victim = victim;
    void* vehicle_victim = victim;
    bool uncounted = true;
    if (filter != nullptr) {
        mech_victim = filter(victim, kKindMech);
        vehicle_victim = filter(victim, kKindMissionTarget);
        uncounted = filter(victim, kKindCounted) == nullptr;
    }
    const MechPartCallbacks& calls = mech_part_callbacks();
    if (calls.kill_notify != nullptr) {
        calls.kill_notify(killer, victim);
    } else if (killer->controls != nullptr) {
        killer->controls->brain_command(victim);
    }
    VehicleRecord::KillTally& tally = killer->kill_tally;
    if (mech_victim != nullptr) {
        // This code's "no part chosen" is 0.
        killer->chosen_part = 0;
        if (salvage && calls.salvage_mech != nullptr) calls.salvage_mech(mech_victim);
        ++tally.mech_kills;
        // Only a mech record carries a chassis; anything else reads as no chassis.
        tally.mech_score +=
            mech_kill_score(chassis_of(killer), mech_class(chassis_of(mech_entity(mech_victim))));
    } else if (vehicle_victim != nullptr) {
        if (salvage && calls.salvage_vehicle != nullptr) calls.salvage_vehicle(vehicle_victim);
        ++tally.vehicle_kills;
        tally.vehicle_score += kVehicleScore;
    } else if (!uncounted) {
        ++tally.other_kills;
        tally.other_score += kOtherScore;
    } else {
        return;
    }
    // In Instant Action the pilot's record counts the kill too, under the
    // killer's side: the player's own, its friends' or the others'.
    if (const auto count = mech_anim_callbacks().ia_add_score; count != nullptr)
        (void)count(kill_notice_number(*killer, mech_player_refs().vehicle), 1);
}

void credit_kill_entry(void* killer, void* victim) {
    if (killer == nullptr) return;
    if (VehicleRecord* mech = mech_entity(killer); mech != nullptr) {
        credit_kill(mech, victim);
        return;
    }
    if (const LiveEntityTest live = live_entity_test(); live != nullptr && live(killer)) return;
    if (const MissionEntityTest mission = mission_entity_test(); mission != nullptr && mission(killer))
        return;
    const EngineLink& link = game_link();
    if (link.unported != nullptr) (void)link.unported(link.engine, "killer vt+0x80", qgame::UnportedArgs{});
}

}  // namespace korv3
