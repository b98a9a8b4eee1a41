/*
 * Restores a mech record in place: structure, ammunition, armour, coolant, jump fuel and the leg
 * blend. Structure is restored free of charge, while ammunition and armour depend on the store
 * that the hooks supply, so a mech without a store keeps its present rounds and armour. The hooks
 * also decide which mech is the player's and receive the calls that refresh that player's display.
 * Ammunition is drawn from the store before armour is looked up there.
 */
#include "korv3/repair/repair.h"

#include <cmath>
#include <memory>

#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/weapon/weapon.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_groups.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {
namespace {

#define KV3_HOOK_TABLE "korv3/repair/repair_hooks.def"
#include "draxel/qgame/hook_table.inc"
static_assert(kOperationCount == 5, "the repair hooks carry 5 operations after the two inherited");

// Both objects are constant-initialised, so the slot already points at the default hooks before
// any dynamic initialiser runs.
constinit RepairHooks g_default_hooks;
constinit qgame::HookSlot<RepairHooks> g_hooks{&g_default_hooks};

// The body parts in the repair's order: left leg, right leg, left arm, right
// arm, head; the torso apart.
MechPart* limb(VehicleRecord* m, int i) {
    // Any index outside 0 to 3 yields the head, so callers loop over 0 to 4. A missing part comes
    // back as null and the caller must test for it.
    switch (i) {
        case 0:
            return m->legs[0];
        case 1:
            return m->legs[1];
        case 2:
            return m->arms[0];
        case 3:
            return m->arms[1];
        default:
            return m->head;
    }
}

// The item store's item alike to `probe` (a stored item that is a probe's
// match by kind, type and variant).
ConfigItem* stored(Store* s, const ConfigItem& probe) {
    // The first match wins, and the pointer returned still belongs to the store.
    if (s == nullptr) return nullptr;
    for (const auto& item : s->items)
        if (item != nullptr && item->same_as(probe)) return item.get();
    return nullptr;
}

void refill_ammunition(VehicleRecord* mech, Store* s) {
    if (mech->weapon_groups == nullptr) return;
    for (Weapon* w : mech->weapon_groups->weapons) {
        if (w == nullptr || w->weapon_index == -1 || !weapon_uses_ammo(w->weapon_index) || w->ammo == nullptr)
            continue;
        Ammunition* a = w->ammo;
        // With capacity 120, 90 rounds left and 20 in the store, 30 are missing, 20 are taken, the
        // weapon ends at 110 and the item at 0. The emptied item stays in the list, so a later
        // weapon of the same type takes nothing.
        const std::int32_t missing = a->unlimited != 0 ? 0 : a->capacity - a->rounds;
        std::int32_t taken = 0;
        if (s != nullptr && w->definition != nullptr && w->definition->keys != nullptr) {
            AmmoItem probe;
            probe.count = 1;
            probe.set_type(w->definition->keys->stock_index);
            if (ConfigItem* item = stored(s, probe)) {
                if (item->unlimited) {
                    taken = missing;
                } else {
                    taken = std::min(missing, item->count);
                    item->count -= taken;
                }
            }
        }
        a->set_rounds(a->rounds + taken);
    }
}

}  // namespace

RepairHooks* repair_hooks() {
    return g_hooks.get();
}
void set_repair_hooks(RepairHooks* hooks) {
    g_hooks.install(hooks);
}

Store* RepairHooks::store() {
    PilotFile* pilot = current_pilot();
    return pilot != nullptr ? pilot->current_store() : nullptr;
}
bool RepairHooks::is_player(VehicleRecord* vehicle) {
    // The null test comes first so that a null vehicle doesn't match when there is no player mech
    // either.
    return vehicle != nullptr && mech_player_refs().mech == vehicle;
}
// The HUD is the HUD module's; until its wiring gives the repair its links,
// no vehicle has one here.
void* RepairHooks::hud_of(VehicleRecord*) {
    return nullptr;
}
void RepairHooks::refresh_weapons(void*) {}
void RepairHooks::reset_damage_effects(void*) {}

void clear_leg_blend(VehicleRecord* mech) {
    // Both conditions must hold; in any other state the blend and its state are left alone.
    if ((mech->leg_blend_state == 0 || mech->leg_blend_state == 1) && mech->blend_in_play != nullptr) {
        mech->blend_in_play.reset();
        mech->leg_blend_state = -1;
    }
}

bool repair_mech(VehicleRecord* mech, float, std::FILE* out, RepairHooks* hooks) {
    RepairHooks* h = hooks != nullptr ? hooks : repair_hooks();
    for (int i = 0; i < 5; ++i)
        if (MechPart* p = limb(mech, i)) p->set_structure(1.0f, 0);
    // The torso has three structure zones but six armour zones, hence the different loop bounds
    // here and below.
    if (mech->torso != nullptr)
        for (int z = 0; z < 3; ++z) mech->torso->set_structure(1.0f, z);

    Store* s = h->store();
    refill_ammunition(mech, s);

    const MechConfig* config = mech->config;
    const bool ferro = config != nullptr && config->ferro != 0;
    const std::int32_t tech = config != nullptr ? config->armor_tech : 0;
    const float tons = config != nullptr ? config->armor_tons : 0.0f;
    EquipmentItem armour;
    armour.count = 1;
    // Type and variant both take part in the match, so armour of another tech in the store doesn't
    // count.
    armour.set_type(ferro ? 2 : 1);
    armour.variant = tech;
    ConfigItem* found = stored(s, armour);
    const char* ending = found != nullptr ? "restored from the store"
                         : s != nullptr   ? "none of that kind in the store: not restored"
                                          : "no store (not a campaign): not restored";
    // Written on every call, so `out` must be an open stream.
    std::fprintf(out, "kv3: repair: %s armour (%s, tech %d): %s\n",
                 h->is_player(mech) ? "the player's" : "a mech's", ferro ? "ferro-fibrous" : "standard",
                 static_cast<int>(tech), ending);
    if (found != nullptr) {
        float sum = 0.0f;
        for (int i = 0; i < 5; ++i)
            if (MechPart* p = limb(mech, i)) sum += p->armour(0) / p->armour_scale(0);
        if (mech->torso != nullptr)
            for (int z = 0; z < 6; ++z) sum += mech->torso->armour(z) / mech->torso->armour_scale(z);
        // The present armour has to be summed before the loops below set it to full, or the charge
        // would come out as nothing.
        const auto present = static_cast<std::int32_t>(std::floor(100.0f * sum));
        const std::int32_t full = armor_points(tech, ferro, tons);
        const float per_ton = !ferro ? 16.0f : tech == 1 ? 19.2f : 17.92f;
        // Rounds to the nearest half ton: 60 standard points missing give 120 / 16 = 7.5, charged
        // as 8, while 3 points give 0.375 and cost nothing.
        const auto half_tons =
            static_cast<std::int32_t>(std::floor(2.0f * static_cast<float>(full - present) / per_ton + 0.5f));
        if (half_tons > 0) s->remove_count(found, half_tons);
        for (int i = 0; i < 5; ++i)
            if (MechPart* p = limb(mech, i)) p->set_armour(1.0f, 0);
        if (mech->torso != nullptr)
            for (int z = 0; z < 6; ++z) mech->torso->set_armour(1.0f, z);
    }
    mech->coolant = 1.0f;
    mech->jump_fuel = mech->equipment_counts[11] > 0 ? 1.0f : 0.0f;
    // The count is set outright, not topped up: two units give 200 whatever was left.
    if (auto* anti = static_cast<AntiMissile*>(mech->anti_missile))
        anti->ammunition = 100 * mech->equipment_counts[0];
    clear_leg_blend(mech);
    if (h->is_player(mech)) {
        h->refresh_weapons(h->hud_of(mech));
        h->reset_damage_effects(h->hud_of(mech));
    }
    // Assigned rather than merged, so bits set earlier in the mask are replaced.
    mech->part_change_mask = kRepairPartMask;
    return true;
}

}  // namespace korv3
