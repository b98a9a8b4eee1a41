#include "korv3/hud/lance_command.h"

#include <bit>
#include <utility>

#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/brain.h"
#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai_records/entity_record.h"
#include "korv3/ai/sensors.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/mech/pocket_state.h"
#include "korv3/hud/pocket_panel.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/vehicle_record.h"

namespace korv3 {

namespace {

constexpr std::int32_t kMenuOrder = 2;
constexpr std::int32_t kLastOrder = 12;
constexpr std::int32_t kMenuMates = 32;

bool is_target_order(std::int32_t order) {
    return ((kTargetLanceOrders >> order) & 1u) != 0;
}

// The object a lance order names for a target handle: an entity record, or
// the command marker, which the brains take as the place to go to. The
// brains read the target's handle and place from it themselves.
void* order_target(std::uint32_t handle) {
    if (handle == 0) return nullptr;
    void* target = entity_record(handle);
    if (target == nullptr && handle == pocket_state().command_marker) target = current_marker();
    return target;
}

// The handle of the mech's current target while it is still a target; 0.
std::uint32_t current_target(const VehicleRecord* mech) {
    const ai::Contact* target = mech->block.target;
    const std::uint32_t handle = target != nullptr ? target->entity : 0u;
    return order_target(handle) != nullptr ? handle : 0u;
}

// The lancemate the player has selected: the one the camera follows, when
// it is one of the player's lancemates. Its brain may be none.
VehicleRecord* selected_lancemate(const VehicleRecord* mech) {
    const PocketMenuCalls& calls = pocket_menu_calls();
    VehicleRecord* mate = calls.followed ? calls.followed() : nullptr;
    if (mate == nullptr || mate == mech || (mate->block.flags & ai::kSquadFlag) == 0) return nullptr;
    return mate;
}

// The brain takes or refuses the order; the brain hooks report it.
void take(ai::Brain* brain, std::int32_t order, void* about) {
    const bool taken = brain->take_order(order, about);
    ai::brain_hooks()->lance_order(brain, order, about, taken ? 1 : 0);
}

void unheard(std::int32_t order, const char* why) {
    ai::brain_hooks()->lance_order_unheard(order, why);
}

// The menu's ticked lancemates, as its panel lists them.
std::int32_t chosen_mates(PocketControls* menu, std::pair<bool, VehicleRecord*>* out, std::int32_t room) {
    const auto* panel = menu != nullptr ? static_cast<const PocketPanel*>(menu->panel) : nullptr;
    return panel != nullptr ? panel->selected_mates(out, room) : 0;
}

}  // namespace

std::uint32_t lance_team_of(std::uint32_t mask) {
    // Differs from the old game: the team bit is an unsigned shift, so a
    // lowest bit of 31 is the mask 0x80000000, never a negative int.
    return mask == 0 ? 0x80000008u : 1u << std::countr_zero(mask);
}

void move_to_lance_team(EntityHeader& target, std::uint32_t lancemate_mask) {
    const std::uint32_t team = lance_team_of(lancemate_mask);
    target.side = team;
    target.friends = team & ~1u;
    target.hostiles = target.friends ^ 0xFFFFFFFEu;
    sensor_flag_clear();
}

void order_chosen_mates(PocketControls* menu, std::int32_t order, std::uint32_t target, bool target_order) {
    std::pair<bool, VehicleRecord*> mates[kMenuMates];
    const std::int32_t n = chosen_mates(menu, mates, kMenuMates);
    VehicleRecord* player = menu != nullptr ? menu->vehicle : nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        VehicleRecord* mate = mates[i].second;
        if (!mates[i].first || mate == nullptr || mate->brain == nullptr) continue;
        if (target_order) {
            // Attack or defend at the menu's own target also makes it an enemy
            // or a friend of the lancemate.
            if ((order == 10 || order == 11) && target != 0 && target == pocket_state().chosen) {
                if (EntityRecord* record = entity_record(target))
                    move_to_lance_team(record->block,
                                       order == 10 ? mate->block.hostiles : mate->block.friends);
            }
            take(mate->brain, order, order_target(target));
        } else if (mate->block.player_contact != nullptr) {
            take(mate->brain, order, player);
        }
    }
}

MechControls* give_lance_order(MechControls* controls, std::int32_t order) {
    if (controls == nullptr || controls->vehicle == nullptr) return controls;
    PocketControls* menu = controls->as_pocket();
    if (order < 0 || order > kLastOrder) return controls;
    VehicleRecord* mech = controls->vehicle;
    if (order == kMenuOrder)
        return menu != nullptr ? pocket_close(menu, true) : pocket_open(controls, controls->device_flags);
    const bool with_target = is_target_order(order);
    if (menu != nullptr) {
        if (with_target) {
            std::uint32_t target = current_target(mech);
            if (target == 0) target = pocket_state().chosen;
            if (target != 0) order_chosen_mates(menu, order, target, true);
        } else {
            order_chosen_mates(menu, order, 0, false);
        }
        return pocket_close(menu, true);
    }
    VehicleRecord* mate = selected_lancemate(mech);
    ai::Brain* brain = mate != nullptr ? mate->brain : nullptr;
    if (with_target) {
        const std::uint32_t target = current_target(mech);
        if (brain != nullptr && target != 0) {
            take(brain, order, order_target(target));
        } else {
            unheard(order, brain != nullptr ? "no target" : "no lancemate selected");
        }
        return controls;
    }
    if (brain == nullptr) {
        unheard(order, "no lancemate selected");
    } else if (mate->block.player_contact == nullptr) {
        unheard(order, "the lancemate does not see you");
    } else {
        take(brain, order, mech);
    }
    return controls;
}

MechControls* mech_lance_order(VehicleRecord* mech, std::int32_t order) {
    return mech != nullptr ? give_lance_order(mech->controls, order) : nullptr;
}

}  // namespace korv3
