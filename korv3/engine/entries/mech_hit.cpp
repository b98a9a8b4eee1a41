#include "korv3/engine/entries/mech_hit.h"

#include <array>
#include <cmath>
#include <cstring>

#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_hits.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/net/net_game.h"
#include "korv3/weapon/shot.h"
#include "korv3/weapon/weapon_file.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

constexpr std::uint32_t kDestroyed = 10;
// The share of a hit on no part that each body zone takes.
constexpr float kBodyShare = 0.143f;

// The ground-plane direction from the shot's start to its hit, of length 1
// (zero for none), scaled by the force.
void knock_vector(float force, float* out) {
    const ProjectileState& p = projectile_state();
    float x = p.from_point[0] - p.hit_point[0];
    float z = p.from_point[2] - p.hit_point[2];
    const float length = std::sqrt(x * x + z * z);
    if (length > 0.0f) {
        x /= length;
        z /= length;
    } else {
        x = z = 0.0f;
    }
    out[0] = x * force;
    out[1] = 0.0f;
    out[2] = z * force;
}

bool named_weapon(const WeaponDefinition* weapon) {
    if (weapon == nullptr) return false;
    const auto text_of = mech_part_callbacks().game_text;
    const char* named = text_of != nullptr ? text_of(kNamedWeaponText) : nullptr;
    const char* name = weapon->display_name != nullptr ? weapon->display_name : "";
    return std::strcmp(name, named != nullptr ? named : "") == 0;
}

// Spreads the amount over the body: the torso's zones 0 to 2 take it whole and
// 3 to 5 a fifth of it, each arm and leg takes it in its zone 0.
void damage_body(VehicleRecord& mech, float amount) {
    if (mech.torso != nullptr) {
        for (std::int32_t zone = 0; zone < 3; ++zone) mech.torso->apply_damage(amount, zone);
        for (std::int32_t zone = 3; zone < 6; ++zone) mech.torso->apply_damage(amount / 5.0f, zone);
    }
    for (MechPart* part : {static_cast<MechPart*>(mech.arms[0]), static_cast<MechPart*>(mech.arms[1]),
                           static_cast<MechPart*>(mech.legs[0]), static_cast<MechPart*>(mech.legs[1])})
        if (part != nullptr) part->apply_damage(amount, 0);
}

// The body parts a hit can destroy, whose loss the network game tells:
// torso, head, arms and legs (hands, calves and feet go with their limbs).
using BodyParts = std::array<MechPart*, 6>;
BodyParts body_parts(const VehicleRecord& mech) {
    return {mech.torso, mech.head, mech.arms[0], mech.arms[1], mech.legs[0], mech.legs[1]};
}

// What a body part was before the hit: destroyed, or its structure.
struct PartBefore {
    bool destroyed = false;
    float structure = 0.0f;
};
using PartsBefore = std::array<PartBefore, 6>;

PartsBefore parts_before(const BodyParts& parts) {
    PartsBefore before{};
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] != nullptr) before[i] = {parts[i]->destroyed != 0, parts[i]->structure(0)};
    return before;
}

// Each part the hit has destroyed goes out as the vehicle's part-destroyed
// event (the game wiring sends it for a remote player's mech that this
// machine's mech hit; nothing otherwise). A copy of another machine's mech
// is not destroyed here: a part of it that the hit brought to the least
// structure is the one its owner is told of, and destroys at home.
void tell_destroyed(VehicleRecord* mech, const BodyParts& parts, const PartsBefore& before) {
    const auto send = mech_part_callbacks().net_send;
    if (send == nullptr) return;
    const bool copy = is_copy_of_remote(mech);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        MechPart* part = parts[i];
        if (part == nullptr || before[i].destroyed) continue;
        const bool lost = part->destroyed != 0 || (copy && before[i].structure > kCopyLeastStructure &&
                                                   part->structure(0) <= kCopyLeastStructure);
        if (lost) (void)send(mech, kNetPartDestroyed, part);
    }
}

}  // namespace

MechHitRules& mech_hit_rules() {
    static MechHitRules rules;
    return rules;
}

std::int32_t take_hit_on_mech(VehicleRecord* mech, WeaponDefinition* weapon, const MechHitLocation& hit,
                              float damage) {
    if (mech == nullptr || mech->down_flag != 0 || mech->motion_state == kDestroyed || mech->alive == 0)
        return 0;
    const MechPartCallbacks& calls = mech_part_callbacks();
    const BodyParts parts = body_parts(*mech);
    const PartsBefore before = parts_before(parts);
    void* attacker =
        calls.projectile_node_owner != nullptr
            ? calls.projectile_node_owner(mech, weapon, const_cast<MechHitLocation*>(&hit), damage)
            : nullptr;
    // The death hands the attacker to the kill credit, which tells a mech
    // from anything else before it reads it.
    mech->killer = static_cast<VehicleRecord*>(attacker);
    if (mech->controls != nullptr) {
        const EngineLink& link = game_link();
        const bool named = attacker != nullptr && link.handle_for != nullptr;
        mech->controls->take_target(named ? link.handle_for(link.engine, attacker) : 0);
    }
    const WeaponKeys* keys = weapon != nullptr ? weapon->keys.get() : nullptr;
    float heat = 0.0f;
    if (keys != nullptr) {
        heat = keys->heat_second;
        if ((weapon->flags & kWeaponBeam) != 0) heat *= mech_hit_rules().beam_heat_factor;
        if (keys->is_narc != 0) {
            mech->set_narc_timer(true);
            return 0;
        }
    }
    float knock[3] = {0.0f, 0.0f, 0.0f};
    bool knocked = false;
    if (mech->hit_guard == 0 && keys != nullptr && keys->impact_force > 0.0f && mech->motion_state >= 1 &&
        mech->motion_state <= 9) {
        knock_vector(keys->impact_force, knock);
        // The knock-back adds to the shake, which the mech's update decays.
        for (int i = 0; i < 3; ++i) mech->shake_vector[i] += knock[i];
        const float* t = mech->shake_vector;
        mech->shake = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        knocked = true;
        if (mech_player_refs().vehicle == mech && mech_player_refs().feedback != 0 && calls.hit != nullptr)
            calls.hit(knock, keys->impact_force);
    }
    // The definition's damage link takes a hit that has a location.
    if (hit.location != nullptr && calls.definition_extra != nullptr && calls.damage_link != nullptr) {
        void* record = calls.definition_extra(mech);
        if (record != nullptr && mech->damage_link != nullptr)
            (void)calls.damage_link(record, mech->damage_link, const_cast<MechHitLocation*>(&hit), damage);
    }
    if (mech_player_refs().mech == mech && mech_hud_callbacks().player_hud != nullptr)
        (void)mech_hud_callbacks().player_hud(mech, 1);
    auto* part =
        static_cast<MechPart*>(calls.owner_if_kind != nullptr ? calls.owner_if_kind(hit.node) : nullptr);
    mech->hit_by_named_weapon = named_weapon(weapon) ? 1 : 0;
    if (part != nullptr) {
        // The part reads the shot as its weapon's flags, knock-back and HUD
        // feedback, and the hit as the shot's line from its start to where it
        // struck (the projectile state's two points), which picks the torso's face.
        PartShot shot;
        if (weapon != nullptr) {
            shot.flags = weapon->flags;
            if (keys != nullptr) {
                shot.impulse_strength = keys->impact_force;
                shot.feedback = keys->hud_interference_a;
                shot.feedback_peak = keys->hud_interference_b;
            }
        }
        PartHitLine line;
        const ProjectileState& p = projectile_state();
        std::memcpy(line.ends[0], p.from_point, sizeof line.ends[0]);
        std::memcpy(line.ends[1], p.hit_point, sizeof line.ends[1]);
        part->on_hit(weapon != nullptr ? &shot : nullptr, &line, damage, knocked ? knock : nullptr);
    } else {
        VehicleRecord* owner = calls.node_vehicle != nullptr ? calls.node_vehicle(hit.node) : nullptr;
        if (owner == nullptr || attacker == mech) {
            mech->refresh_body_frame();
            return 0;
        }
        float amount = damage * kBodyShare * damage_rules().damage_scale;
        if (mech_player_refs().vehicle == mech) amount *= mech_hit_rules().player_damage_factor;
        damage_body(*mech, amount);
    }
    mech->hit_heat += heat;
    mech->refresh_body_frame();
    tell_destroyed(mech, parts, before);
    return 0;
}

}  // namespace korv3
