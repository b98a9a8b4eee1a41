/*
 * Turns weapon hits into damage, critical hits, limps, lost limbs and deaths, and looks after
 * wrecks until they leave the wreck list. A hit enters through a part's on_hit and reaches
 * part_hit, which scales it, finds the torso section and calls either critical_hit or
 * apply_damage. Limbs are destroyed through wreck and lose_items; the loss of the head destroys
 * the torso, and the loss of the torso or a leg ends in die(), which sets motion state 10.
 * wreck_list_update then steps and fades the listed records by their age. The damage rules, the
 * scripted draw and the wreck list are globals shared by all vehicles.
 */
#include "korv3/mech/mech_hits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draxel/qclass/node.h"
#include "draxel/qclass/object3d.h"
#include "draxel/qclass/update.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/gait_clips.h"
#include "korv3/mech/mech_build_hooks.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/mech_heat.h"
#include "korv3/mech/mech_motion.h"
#include "korv3/mech/mech_parts.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mechanim/mech_anim.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/weapon_groups.h"

namespace korv3 {

namespace {

DamageRules g_rules{};
// Null means game_rand(); a scripted generator set here feeds hit_draw and the knock-down bit of a
// leg's critical.
HitDraw g_draw = nullptr;
// Plain pointers that the list does not own. A record has to be taken off with wreck_list_remove
// before it is freed, or the next update would follow a dead pointer.
std::vector<VehicleRecord*> g_wrecks;
// The list position of the run in progress, so that a link dropped during a
// run keeps the walk on the next vehicle.
std::size_t g_cursor = 0;
// Tells wreck_list_remove that g_cursor is in use and must be kept in step with the list.
bool g_walking = false;
bool g_current_removed = false;

// On this chassis wreck() leaves the limbs attached, part_lost() destroys the torso for any lost
// part, and death_choice() gives wreck class 1.
constexpr std::int32_t kStandingChassisDiesWithAnyPart = 7;
constexpr float kDeathSpeed = 13.888889f;  // 50 km/h

bool is_player_vehicle(const VehicleRecord* v) {
    return v != nullptr && mech_player_refs().vehicle == v;
}

// limp holds the limping side, 0 or 1; any other value means that the vehicle does not limp yet.
bool standing(const VehicleRecord& v) {
    return v.limp != 0 && v.limp != 1;
}

std::int32_t chassis_of(const VehicleRecord& v) {
    return v.data != nullptr ? v.data->chassis : -1;
}

// The HUD of the player's mech when the vehicle is that mech, else null.
void* player_mech_hud(VehicleRecord* v) {
    // Null stands both for another vehicle and for a missing HUD entry, so callers need one test
    // to skip the HUD work and the cockpit sounds.
    if (v == nullptr || mech_player_refs().mech != v) return nullptr;
    auto* hud_of = mech_hud_callbacks().player_hud;
    return hud_of != nullptr ? hud_of(v, 0) : nullptr;
}

void refresh_weapon_list(void* hud) {
    if (auto* call = mech_part_callbacks().hud_refresh_weapons; call != nullptr) call(hud);
}

void equipment_sound(std::int32_t equipment) {
    if (auto* call = mech_part_callbacks().play_equipment_sound; call != nullptr) call(equipment);
}

}  // namespace

DamageRules& damage_rules() {
    return g_rules;
}

// Option 0 is the harsher set: a leg hit of 100 costs 100 * 0.0062 = 0.62, against 100 * 0.5 *
// 0.0052 = 0.26 under any other option. friendly_factor is left as it was.
void set_damage_rules(std::uint8_t option) {
    if (option == 0) {
        g_rules.damage_scale = 0.0062f;
        g_rules.leg_factor = 1.0f;
        g_rules.limp_threshold = 0.4f;
    } else {
        g_rules.damage_scale = 0.0052f;
        g_rules.leg_factor = 0.5f;
        g_rules.limp_threshold = 0.35f;
    }
}

void cockpit_sound(std::int32_t sound) {
    if (auto* call = heat_calls().cockpit_sound; call != nullptr) call(sound);
}

void set_hit_draw(HitDraw draw) {
    g_draw = draw;
}

// A raw value of 32767 becomes 1.0. Scripted values go through the same scale, so they have to use
// the same raw range as game_rand().
float hit_draw() {
    const int value = g_draw != nullptr ? g_draw() : game_rand();
    return static_cast<float>(value) / 32767.0f;
}

std::int32_t critical_kind(float draw) {
    // The draw and the single-precision thresholds compared in double.
    const double r = draw;
    // Draws from 0.02 up are no critical. Below that the bands are 0.008 wide for kind 0, 0.005
    // for kind 2, 0.003 each for kinds 3 and 1, and 0.001 for kind 4; a draw of 0.014 gives kind
    // 3. The tests must stay in rising order.
    if (r >= double(0.02f)) return -1;
    if (r < double(0.008f)) return 0;
    if (r < double(0.013f)) return 2;
    if (r < double(0.016f)) return 3;
    if (r < double(0.019f)) return 1;
    return 4;
}

float limp_chance(float s, float b) {
    // With b = 1 this is (s - 1) squared, so structure 0.5 gives 0.25. With b = 0.35 it is
    // negative between 0.35 and 1, where no draw can fall below it, and at structure 0.2 it is
    // -0.8 * -0.15 = 0.12.
    return (s - 1.0f) * (s - b);
}

// ---- The hit body.

void part_hit(MechPart& part, const PartShot* shot, const PartHitLine* hit, float damage, const float* impulse) {
    VehicleRecord* v = part.vehicle;
    // Brings the weapon's damage to the scale that apply_damage receives: 50 at 0.0062 is 0.31.
    damage *= g_rules.damage_scale;
    WreckCallbacks& w = wreck_callbacks();
    // The game kind's multiplayer test is the wreck table's first entry.
    const bool multiplayer = w.is_multiplayer != nullptr && w.is_multiplayer();
    const VehicleRecord* player = mech_player_refs().vehicle;
    // The factor applies outside multiplayer, to the player's own vehicle and to those whose side
    // bit is among the player's friends.
    if (!multiplayer && player != nullptr && v != nullptr &&
        (v == player || (v->block.side & player->block.friends) != 0))
        damage *= g_rules.friendly_factor;
    // The push comes before the critical draw, so a hit that ends as a critical still moves the
    // part.
    if (impulse != nullptr) part.on_impulse(impulse, shot != nullptr ? shot->impulse_strength : 0.0f);
    std::int32_t section = 0;
    // Sections are worked out for a torso with a known hit line; in other cases the section stays
    // 0.
    auto* torso = dynamic_cast<Torso*>(&part);
    if (torso != nullptr && hit != nullptr) {
        float w_half = 0.0f;
        float h_half = 0.0f;
        w_half = torso->footprint[0];
        h_half = torso->footprint[1];
        // The footprint is placed by the torso node's world matrix.
        // A stale cache gives the node's world place without its turn.
        float world[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        const float* placed = nullptr;
        qcls::Node* n = torso->node;
        if (n != nullptr && n->class_type == qcls::kClassObject3d && n->class_data != nullptr) {
            const qcls::Object3dData* o = qcls::object3d_data(n);
            if ((o->flags & qcls::kObjCacheStale) == 0 && o->cached.m[0][0] != 0.0f) {
                std::memcpy(world, &o->cached.m[0][0], sizeof world);
            } else {
                // Only the place is filled in here. The rotation stays the identity, so the
                // section is judged along the world axes.
                qcls::node_world_position(n, world + 9);
            }
            placed = world;
        }
        section = hit_section(w_half, h_half, placed, hit->ends[0], hit->ends[1],
                              torso->side_structure[0] > 0.0f, torso->side_structure[1] > 0.0f);
    }
    // Criticals need a part whose armour(0) is down to 0.15 and a shot without flag 2. The draw is
    // taken only when all of this holds, which matters to a scripted sequence.
    if (v != nullptr && v->no_criticals == 0 && shot != nullptr && part.armour(0) <= 0.15f &&
        (shot->flags & 2u) == 0) {
        const std::int32_t kind = critical_kind(hit_draw());
        // A drawn critical replaces the damage: the function returns whatever critical_hit
        // answers.
        if (kind >= 0) {
            part.critical_hit(kind, section);
            return;
        }
    }
    part.apply_damage(damage, section);
    // A hit on the head of the player's vehicle shakes the cockpit: the
    // chassis's cockpit effect follows the HUD cage's node.
    if (v != nullptr && part.type == 6 && v == player && v->data != nullptr) {
        void* effect = v->data->wreck_effects[5];
        qcls::Node* cage = v->data->hud_cage != nullptr ? v->data->hud_cage->node : nullptr;
        if (effect != nullptr && cage != nullptr) mech_data_hooks()->effect_play_at(effect, cage, nullptr);
    }
}

// The two untyped pointers are cast without a check, so they must be a PartShot and a PartHitLine.
// Either may be null: no shot means no feedback and no critical, no line means section 0.
void MechPart::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    // The torso and the head tell the player's HUD of the hit as kind 4,
    // an arm as kind 3.
    const auto* s = static_cast<const PartShot*>(shot);
    const bool felt = type == 1 || type == 6 || type == 2 || type == 3;
    if (felt && s != nullptr && s->feedback > 0.0f) {
        auto* call = mech_part_callbacks().hit_feedback;
        if (void* hud = player_mech_hud(vehicle); hud != nullptr && call != nullptr)
            call(hud, s->feedback, type == 2 || type == 3 ? 3 : 4, s->feedback_peak);
    }
    part_hit(*this, static_cast<const PartShot*>(shot), static_cast<const PartHitLine*>(hit), damage, impulse);
}
void Head::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    MechPart::on_hit(shot, hit, damage, impulse);
}
void Arm::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    MechPart::on_hit(shot, hit, damage, impulse);
}
void Hip::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    // The hit body on the torso, without the torso's HUD feedback.
    if (vehicle != nullptr && vehicle->torso != nullptr)
        part_hit(*vehicle->torso, static_cast<const PartShot*>(shot), static_cast<const PartHitLine*>(hit),
                 damage, impulse);
}
// Goes through the owner's own on_hit, so the hit counts as one on the owner, with its HUD
// feedback.
void Hand::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    if (owner != nullptr) owner->on_hit(shot, hit, damage, impulse);
}
// Going through Leg::on_hit gives a calf hit the leg factor and the limp draw as well, once each.
void Calf::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    if (leg != nullptr) leg->on_hit(shot, hit, damage, impulse);
}
void Foot::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    if (leg != nullptr) leg->on_hit(shot, hit, damage, impulse);
}

// The damage goes in first, so the limp draw below works from the structure that is left. A leg
// destroyed by this hit, or a vehicle that already limps, takes no draw.
void Leg::on_hit(void* shot, void* hit, float damage, const float* impulse) {
    part_hit(*this, static_cast<const PartShot*>(shot), static_cast<const PartHitLine*>(hit),
             damage * g_rules.leg_factor, impulse);
    VehicleRecord* v = vehicle;
    if (v == nullptr || !standing(*v) || destroyed) return;
    // With 0.35 a player's leg gets no limp chance from the draw while its structure is between
    // 0.35 and 1; other vehicles have a chance as soon as the structure is below 1.
    const float b = is_player_vehicle(v) ? 0.35f : 1.0f;
    const float s = structure_value;
    const float p = limp_chance(s, b);
    const float r = hit_draw();
    // Below the threshold the limp is certain. Above it a non-player leg at 0.7 has a chance of
    // 0.3 * 0.3 = 0.09.
    if (r < p || s < g_rules.limp_threshold) {
        const std::int32_t side = type == 4 ? 0 : 1;
        // Multiplying by 32767 and rounding gives back the raw number behind the draw, whose
        // lowest bit decides the fall. This second draw is taken only when a limp starts.
        const bool knockdown = (static_cast<int>(hit_draw() * 32767.0f + 0.5f) & 1) != 0;
        v->start_limp(side, knockdown);
    }
}

// ---- Hit location.

namespace {

// Which side of the directed line p->q a point lies on.
double side_of(const double* p, const double* q, const double* x) {
    // A cross product of which callers use only the sign: for p (0, 0), q (1, 0) and x (0, 1) it
    // is 1, and for x (0, -1) it is -1.
    return (q[0] - p[0]) * (x[1] - p[1]) - (q[1] - p[1]) * (x[0] - p[0]);
}

// The line crosses the edge e0..e1 going in: one end strictly outside the
// edge (outward normal side), the other strictly inside, and the edge's ends
// on opposite sides of the line or one on it. `out` is a point outside.
bool enters(const double* a, const double* b, const double* e0, const double* e1, const double* out) {
    // The sign of the outside point sets which side is out, so an edge may list its ends in either
    // order.
    const double so = side_of(e0, e1, out);
    const double sa = side_of(e0, e1, a);
    const double sb = side_of(e0, e1, b);
    const bool a_out = so > 0 ? sa > 0 : sa < 0;
    const bool b_in = so > 0 ? sb < 0 : sb > 0;
    // Only the way in counts. A line that leaves through this edge has its first end inside and is
    // refused.
    if (!(a_out && b_in)) return false;
    const double l0 = side_of(a, b, e0);
    const double l1 = side_of(a, b, e1);
    // Zero counts on both sides, so a line through a shared corner matches both edges there; the
    // order of the caller's table then decides.
    return (l0 <= 0 && l1 >= 0) || (l0 >= 0 && l1 <= 0);
}

}  // namespace

std::int32_t hit_section(float w, float h, const float* m, const float* a3, const float* b3, bool left_alive,
                         bool right_alive) {
    // Section 0 is the front centre, 1 and 2 are the sides at -x and +x, and 3, 4 and 5 are the
    // same three at the rear. Missing ends and a line that misses the footprint also give 0.
    if (a3 == nullptr || b3 == nullptr) return 0;
    // The ends in the footprint's frame (ground plane x, z).
    double a[2];
    double b[2];
    auto local = [m](const float* p, double* out) {
        // Without a matrix the points are taken as already in the footprint's frame.
        if (m == nullptr) {
            out[0] = p[0];
            out[1] = p[2];
            return;
        }
        // Taking off the translation and then using dot products with the rows undoes the
        // placement. This relies on the rows having unit length, that is on a matrix without
        // scale.
        const double d[3] = {double(p[0]) - m[9], double(p[1]) - m[10], double(p[2]) - m[11]};
        // Rows 0 and 2 of the rotation are the footprint's x and z axes.
        out[0] = d[0] * m[0] + d[1] * m[1] + d[2] * m[2];
        out[1] = d[0] * m[6] + d[1] * m[7] + d[2] * m[8];
    };
    local(a3, a);
    local(b3, b);
    // Extend the segment nine times its length beyond each end.
    const double dx = b[0] - a[0];
    const double dz = b[1] - a[1];
    // enters() needs one end outside and one inside an edge, and a short line that stops at the
    // surface may not reach inside. A line of zero length stays a point and matches no edge.
    const double A[2] = {a[0] - 9.0 * dx, a[1] - 9.0 * dz};
    const double B[2] = {b[0] + 9.0 * dx, b[1] + 9.0 * dz};
    const double W = w;
    const double H = h;
    // The centre takes the middle fifth of the width: with W = 2 it runs from -0.4 to 0.4 and the
    // sides from there out to 2.
    const double c = 0.2 * W;
    struct Edge {
        double e0[2], e1[2], out[2];
        std::int32_t section;
        bool rear;
    };
    // The first match wins, so the centre edges come first and take a line through a corner they
    // share with a side. The flanks, last in the table, count as front sections 1 and 2.
    const Edge edges[8] = {
        {{-c, -H}, {c, -H}, {0, -H - 1}, 0, false},  {{-c, H}, {c, H}, {0, H + 1}, 3, true},
        {{-W, -H}, {-c, -H}, {-W, -H - 1}, 1, false}, {{-W, H}, {-c, H}, {-W, H + 1}, 4, true},
        {{c, -H}, {W, -H}, {W, -H - 1}, 2, false},   {{c, H}, {W, H}, {W, H + 1}, 5, true},
        {{-W, -H}, {-W, H}, {-W - 1, 0}, 1, false},  {{W, -H}, {W, H}, {W + 1, 0}, 2, false},
    };
    for (const Edge& e : edges) {
        // The shot runs from its first end to its second.
        if (!enters(A, B, e.e0, e.e1, e.out)) continue;
        std::int32_t s = e.section;
        const bool left = s == 1 || s == 4;
        const bool right = s == 2 || s == 5;
        // A side that is gone passes the hit on to the centre behind it, front to 0 and rear to 3.
        if ((left && !left_alive) || (right && !right_alive)) s = e.rear ? 3 : 0;
        return s;
    }
    return 0;
}

// ---- Critical hits.

bool MechPart::critical_hit(std::int32_t kind, std::int32_t) {
    VehicleRecord* v = vehicle;
    // A vehicle that is no longer alive loses nothing more, so late shots at a wreck stop here.
    if (v == nullptr || !v->alive) return false;
    void* hud = player_mech_hud(v);
    bool took = false;
    switch (kind) {
        case 0: {
            const std::int32_t before = v->heat_sinks;
            v->heat_sinks = std::max(0, v->heat_sinks - 1);
            // The count falls in either case; the hit is reported as taken only with the switch on
            // and a sink left to lose.
            took = fixes_switch() && v->heat_sinks < before;
            if (took && hud != nullptr) equipment_sound(9);
            break;
        }
        case 1:
        // For ammunition, equipment of type 5 in the same location ends the critical before the
        // weapon groups are asked.
        case 2:
            // The weapons' critical: a weapon (flag 0) or ammunition (flag 1)
            // of the part's location.
            if (kind == 2 && has_equipment(5)) return false;
            if (v->weapon_groups == nullptr) return false;
            took = v->weapon_groups->critical_hit(type, kind == 2);
            if (took && hud != nullptr) {
                refresh_weapon_list(hud);
                if (kind == 2) cockpit_sound(15);
            }
            break;
        case 3: {
            // One working item of the part, chosen by a draw weighted by size.
            if (v->config == nullptr) break;
            std::vector<ConfigItem*> candidates;
            std::int32_t total = 0;
            for (const auto& item : v->config->items) {
                if (item == nullptr || item->kind() != 3) continue;
                if (item->location(v->config->chassis) != type) continue;
                const std::int32_t t = item->type();
                // Types 9 and 10 are left out, the two that lose_items takes from heat_sinks, and
                // so are items without size, which would have no weight in the draw.
                if (t == 9 || t == 10 || item->spaces() <= 0) continue;
                candidates.push_back(item.get());
                total += item->spaces();
            }
            if (candidates.empty()) break;
            // The last item is the fallback, in case rounding leaves the running sum just under a
            // draw of 1.0.
            ConfigItem* chosen = candidates.back();
            // A single candidate is taken without a draw, so a scripted sequence is not advanced.
            if (candidates.size() > 1) {
                const float r = hit_draw();
                float running = 0.0f;
                for (ConfigItem* item : candidates) {
                    // The shares add up towards 1: sizes 1 and 3 give 0.25 and 1.0, so a draw of
                    // 0.2 picks the first and 0.6 the second.
                    running += static_cast<float>(item->spaces()) / static_cast<float>(total);
                    if (running >= r) {
                        chosen = item;
                        break;
                    }
                }
            }
            const std::int32_t index = chosen->type();
            // The count stops at 0 and the index is held to the 15 entries. The item itself stays
            // in the config, so has_equipment still finds it.
            if (index >= 0 && index < 15) v->equipment_counts[index] = std::max(0, v->equipment_counts[index] - 1);
            if (hud != nullptr) {
                equipment_sound(index);
                refresh_weapon_list(hud);
            }
            took = true;
            break;
        }
        case 4:
            if (type == 4 || type == 5) {
                v->scale_knockback(0.85f);
                if (hit_draw() < (100.0f - v->mass_tons()) * 0.01f) v->knock_down_by_speed();
            } else if (type == 6) {
                // Differs from the old game: a copy of another machine's mech
                // keeps its head here; the head falls to the least structure,
                // which its owner is told of, and the owner's words destroy it.
                if (is_copy_of_remote(v))
                    set_structure(kCopyLeastStructure, 0);
                else if (!v->no_criticals)
                    destroy(0, 1);
            } else if (type == 1) {
                if (hud != nullptr) {
                    if (auto* call = mech_part_callbacks().play_equipment_sound_raw; call != nullptr) call(6);
                }
                // The factor builds up: a second such hit on the torso brings a scale of 1.0 to
                // 0.7225.
                v->set_speed_scale(v->speed_scale * 0.85f);
            }
            took = true;
            break;
        default:
            return false;
    }
    if (took && hud != nullptr) cockpit_sound(3);
    return took;
}

bool Leg::critical_hit(std::int32_t kind, std::int32_t section) {
    // Kind 4 on a leg is a limp; the other kinds use the common body with the leg's own type as
    // location.
    if (kind != 4) return MechPart::critical_hit(kind, section);
    VehicleRecord* v = vehicle;
    // A vehicle that already limps refuses the critical, and no draw is taken for the knock-down.
    if (v == nullptr || !v->alive || !standing(*v)) return false;
    // The draw's lowest bit: the scripted generator's too.
    const bool knockdown = ((g_draw != nullptr ? g_draw() : game_rand()) & 1) != 0;
    v->start_limp(type == 4 ? 0 : 1, knockdown);
    if (player_mech_hud(v) != nullptr) cockpit_sound(3);
    return true;
}

bool Calf::critical_hit(std::int32_t kind, std::int32_t section) {
    // The leg answers for the calf, so the items and the limp side are looked up with the leg's
    // type.
    return leg != nullptr ? leg->critical_hit(kind, section) : false;
}

// ---- Equipment and items.

bool VehicleRecord::has_equipment(std::int32_t kind, std::int32_t location) const {
    // Answers from the config, which the critical hits and losses in this file do not change; the
    // working numbers are in equipment_counts.
    if (config == nullptr) return false;
    for (const auto& item : config->items)
        if (item != nullptr && item->kind() == 3 && item->type() == kind && item->location(config->chassis) == location)
            return true;
    return false;
}

bool MechPart::has_equipment(std::int32_t kind) const {
    // A part whose node was cleared, as Leg::destroy does with calf and foot, has no equipment
    // whatever the config says.
    return node != nullptr && vehicle != nullptr && vehicle->has_equipment(kind, type);
}

void MechPart::lose_items() {
    // Must be set before part_lost(). On chassis 7 that call destroys the torso, whose own
    // lose_items comes back to part_lost(), and the flag is what ends the circle.
    destroyed = 1;
    if (vehicle == nullptr) return;
    VehicleRecord* v = vehicle;
    v->part_lost(this);
    structure_value = 0.0f;
    armour_value = 0.0f;
    if (v->config == nullptr) return;
    for (const auto& item : v->config->items) {
        if (item == nullptr || item->kind() != 3 || item->spaces() <= 0) continue;
        if (item->location(v->config->chassis) != type) continue;
        const std::int32_t index = item->type();
        // These types come off the sink count with the item's whole count, so an item of 3 takes
        // 10 sinks down to 7; other items cost one each.
        if (index == 9 || index == 10) {
            v->heat_sinks = std::max(0, v->heat_sinks - item->count);
        } else if (index >= 0 && index < 15) {
            v->equipment_counts[index] = std::max(0, v->equipment_counts[index] - 1);
        }
    }
}

void MechPart::wreck(std::int32_t variant, std::int32_t blow) {
    // The destroy methods must call this before they set destroyed themselves, or neither debris
    // nor effects nor the loss of items would follow.
    if (destroyed) return;
    VehicleRecord* v = vehicle;
    // The effect follows the part's node with the vehicle's velocity, or the
    // debris with its launch velocity.
    qcls::Node* at = node;
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    if (v != nullptr)
        for (int i = 0; i < 3; ++i) velocity[i] = v->world_velocity[i];
    bool blown = false;
    // An arm or a leg leaves the body whatever the flag, which only chooses
    // the stub; the chassis that dies with any part keeps its limbs.
    if (v != nullptr && chassis_of(*v) != kStandingChassisDiesWithAnyPart && type >= 2 && type <= 5) {
        float launch[3] = {0.0f, 0.0f, 0.0f};
        std::int32_t flag = blow;
        // A null answer means that the limb stayed on the body; the effect then plays at the
        // part's own node with the vehicle's velocity.
        if (qcls::Node* debris = blow_off(launch, &flag); debris != nullptr) {
            at = debris;
            blown = true;
            for (int i = 0; i < 3; ++i) velocity[i] = launch[i];
        }
    }
    // The chassis's part effects: kind 0 destroy, 1 detach, 2 the stub's.
    MechData* d = v != nullptr ? v->data : nullptr;
    if (d != nullptr && type >= 2 && type <= 5) {
        MechDataHooks* h = mech_data_hooks();
        // One row of effects for each limb, with types 2 to 5 as rows 0 to 3.
        void* const* effects = d->part_effects[type - 2];
        if (at != nullptr && (variant == 0 || variant == 1) && effects[variant] != nullptr)
            destruction_effects[0] = h->effect_play_at(effects[variant], at, velocity);
        static const float kStill[3] = {0.0f, 0.0f, 0.0f};
        // By now blow_off has rebound the part, so node is the stub left on the body and no longer
        // the flying limb. The stub's effect starts without speed of its own.
        if (blown && blow != 0 && node != nullptr && effects[2] != nullptr)
            destruction_effects[1] = h->effect_play_at(effects[2], node, kStill);
    }
    // Comes last because it sets destroyed and, on chassis 7, brings down the torso.
    lose_items();
}

void blow_off_velocity(float side, const float* r, const float* wv, float* out) {
    // The row vectors of the rotation: (side, 0, 0) turned is side x the first row.
    for (int i = 0; i < 3; ++i) {
        // The debris keeps three quarters of the vehicle's velocity and gets 20 sideways and 2
        // upwards: side 1, a first row of (1, 0, 0) and a velocity of (10, 0, 0) give (27.5, 2,
        // 0).
        const float d = side * r[i] + (i == 1 ? 0.1f : 0.0f);
        out[i] = 0.75f * wv[i] + 20.0f * d;
    }
}

// The node's world matrix: its cache, or its world place unturned when the
// cache is stale.
void world_matrix_of(qcls::Node* n, float* out) {
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(out, identity, sizeof identity);
    // The identity is already in place, so a missing node or one of another class still gives a
    // usable matrix at the origin.
    if (n == nullptr || n->class_type != qcls::kClassObject3d || n->class_data == nullptr) return;
    const qcls::Object3dData* o = qcls::object3d_data(n);
    if ((o->flags & qcls::kObjCacheStale) == 0 && o->cached.m[0][0] != 0.0f)
        std::memcpy(out, &o->cached.m[0][0], 12 * sizeof(float));
    else
        qcls::node_world_position(n, out + 9);
}

// Swaps the limb for a stub: the old node leaves its parent for the world as debris, the stub
// takes its place and the part is bound to the stub. Returns the debris, or null with the limb
// still attached.
qcls::Node* MechPart::blow_off(float* out, std::int32_t* flag) {
    PartDebrisCalls& c = part_debris_calls();
    if (c.new_node == nullptr && c.make_tree == nullptr) return nullptr;
    VehicleRecord* v = vehicle;
    float world[12];
    // Read while the node still hangs on the body. The same matrix puts the debris back in place
    // in the world and gives the launch its sideways direction.
    world_matrix_of(node, world);
    float saved[12] = {};
    // Saved here and written back after the rebinding, so that the part keeps its matrix values on
    // the new node.
    if (matrix != nullptr) std::memcpy(saved, matrix, sizeof saved);
    const bool with_stub = flag != nullptr && *flag != 0;
    void* model = nullptr;
    // The stub models are entries 9 to 13 for types 1 to 5. Without a wanted stub or without a
    // model, a plain new node takes the limb's place.
    if (with_stub && node != nullptr && v != nullptr && v->data != nullptr && type >= 1 && type <= 5)
        model = v->data->wreck_effects[type + 8];
    void* stub = nullptr;
    if (model != nullptr && c.make_tree != nullptr)
        stub = c.make_tree(model);
    else if (c.new_node != nullptr)
        stub = c.new_node();
    // Nothing has been moved yet at this point, so a failure leaves the body as it was.
    if (stub == nullptr || node == nullptr) {
        char text[192];
        std::snprintf(text, sizeof text, "Failed to copy stub for %s partId %d",
                      v != nullptr && v->data != nullptr ? v->data->key.c_str() : "", node != nullptr ? type : -1);
        if (c.report) c.report(text);
        return nullptr;
    }
    qcls::Node* debris = node;
    if (c.set_name) c.set_name(stub, debris->name);
    void* parent = c.first_parent != nullptr ? c.first_parent(debris) : nullptr;
    if (parent != nullptr) {
        if (c.clear_altitude_surface) c.clear_altitude_surface(parent);
        if (c.remove_child) c.remove_child(parent, debris);
    }
    if (c.add_to_world) c.add_to_world(debris);
    if (c.clear_hit_flags) c.clear_hit_flags(debris);
    if (c.place) c.place(debris, world);
    if (parent != nullptr && c.add_child) c.add_child(parent, stub);
    if (c.rebind)
        c.rebind(this, stub);
    else
        rebind(static_cast<qcls::Node*>(stub));
    if (matrix != nullptr) std::memcpy(matrix, saved, sizeof saved);
    // Follows the restored matrix, so that what is passed on is the saved placement.
    push_transform();
    if (c.tag_tree) c.tag_tree(stub, type);
    if (c.clear_owner) c.clear_owner(debris);
    if (v != nullptr) {
        v->detached.push_back(debris);
        WreckCallbacks& w = wreck_callbacks();
        if (w.is_instant_action != nullptr && w.is_instant_action()) {
            if (c.set_flag2) c.set_flag2(debris, 1);
            if (c.set_opacity) c.set_opacity(debris, 1.0f);
        }
    }
    // Types 2 and 4 fly off towards -x of the part's own frame, the others towards +x.
    const float side = type == 2 || type == 4 ? -1.0f : 1.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    if (out != nullptr) blow_off_velocity(side, world, v != nullptr ? v->world_velocity : zero, out);
    if (v != nullptr) v->part_lost(this);
    return debris;
}

qcls::Node* Arm::blow_off(float* out, std::int32_t* flag) {
    // The hand goes with the arm and is reported lost too; the object itself stays until
    // Arm::destroy releases it.
    if (hand != nullptr && vehicle != nullptr) vehicle->part_lost(hand);
    return MechPart::blow_off(out, flag);
}

qcls::Node* Leg::blow_off(float* out, std::int32_t* flag) {
    if (vehicle != nullptr) {
        if (calf != nullptr) vehicle->part_lost(calf);
        if (foot != nullptr) vehicle->part_lost(foot);
        const std::int32_t chassis = chassis_of(*vehicle);
        Arm* arm = vehicle->arms[type == 4 ? 0 : 1];
        // On these two chassis the arm of the same side goes with the leg. It is destroyed first,
        // while the leg is still in place, and without a stub model.
        if ((chassis == 2 || chassis == 11) && arm != nullptr) {
            arm->destroy(0, 0);
            arm->set_structure(0.0f, 0);
        }
    }
    return MechPart::blow_off(out, flag);
}

void VehicleRecord::part_lost(MechPart*) {
    // Which part was lost does not matter here, only the chassis. The torso's flag keeps its own
    // loss from destroying it again.
    if (chassis_of(*this) == kStandingChassisDiesWithAnyPart && torso != nullptr && !torso->destroyed)
        torso->destroy(1, 1);
}

void VehicleRecord::destroy_part(std::int32_t t) {
    // Other numbers are ignored. The parts are destroyed with variant 0 and a stub wanted.
    if ((t >= 1 && t <= 6) || t == 15) {
        if (MechPart* p = part(t)) p->destroy(0, 1);
    }
}

// ---- Destruction by kind.

void MechPart::destroy(std::int32_t, std::int32_t) {
    // The plain form only marks the part: the items it carries stay counted and no effect plays.
    destroyed = 1;
}

void Head::destroy(std::int32_t, std::int32_t) {
    if (destroyed) return;
    // Set before the torso goes, so that anything on that path that comes back to the head finds
    // it already destroyed.
    destroyed = 1;
    if (vehicle != nullptr && vehicle->torso != nullptr) vehicle->torso->destroy(0, 1);
}

void Arm::destroy(std::int32_t variant, std::int32_t blow_off) {
    if (destroyed) return;
    structure_value = 0.0f;
    wreck(variant, blow_off);
    if (hand != nullptr && vehicle != nullptr) {
        vehicle->part_lost(hand);
        auto& list = vehicle->hit_test;
        // The hand leaves the hit-test list before it is released; otherwise the list would keep a
        // pointer to a deleted part.
        list.erase(std::remove(list.begin(), list.end(), hand), list.end());
        part_release_delete(hand);
        hand = nullptr;
    }
    destroyed = 1;
}

void Leg::destroy(std::int32_t variant, std::int32_t blow_off) {
    if (destroyed) return;
    wreck(variant, blow_off);
    if (foot != nullptr) {
        // lose_items finds the items by the part's type, so it has to run before the type is
        // cleared. Foot and calf stay as objects, but without a node and with type -1.
        foot->lose_items();
        foot->node = nullptr;
        foot->type = -1;
    }
    if (calf != nullptr) {
        calf->lose_items();
        calf->node = nullptr;
        calf->type = -1;
    }
    destroyed = 1;
    if (vehicle != nullptr) {
        // The fall must be queued before die() sets motion state 10, in which knock_down refuses
        // everything.
        vehicle->knock_down_by_speed();
        vehicle->die();
    }
}

// Chooses the kind of wreck and the fall. Fast backwards or in the air gives class 2 with action
// 1, fast forwards class 3 with action 2. Slower deaths give class 0 with actions 7 and 8 in turn;
// the toggle is shared by all vehicles, so it is not one mech that alternates.
DeathChoice death_choice(VehicleRecord& v, std::int32_t variant) {
    DeathChoice c;
    if (variant == 1 || chassis_of(v) == kStandingChassisDiesWithAnyPart) {
        c.wreck_class = 1;
        return c;
    }
    const float speed = v.local_velocity[2];
    if (v.airborne || speed < -kDeathSpeed) {
        c.wreck_class = 2;
        c.action = 1;
    } else if (speed > kDeathSpeed) {
        c.wreck_class = 3;
        c.action = 2;
    } else {
        MechPlayerRefs& refs = mech_player_refs();
        c.wreck_class = 0;
        c.action = 7 + refs.death_toggle;
        refs.death_toggle = refs.death_toggle != 0 ? 0 : 1;
    }
    return c;
}

void Torso::destroy(std::int32_t variant, std::int32_t) {
    if (destroyed) return;
    VehicleRecord* v = vehicle;
    if (v == nullptr) {
        destroyed = 1;
        return;
    }
    // die() reads this mark for the player's vehicle and then clears the armour of all parts, so
    // it has to be set before that call.
    if (variant == 1) v->armour_wipe = 1;
    // Asked once and before die(): a slow death flips the shared toggle, and die() sets the
    // velocity it reads to 0.
    const DeathChoice c = death_choice(*v, variant);
    v->wreck_class = c.wreck_class;
    v->death_action = c.action;
    // A death of its class and action tells the game (the eject, the
    // mission's end for the player) and starts the mech's fall.
    if (c.action != 0) {
        MechPartCallbacks& calls = mech_part_callbacks();
        if (calls.torso_destroyed != nullptr) calls.torso_destroyed(v);
        if (calls.can_move != nullptr) (void)calls.can_move(v, c.action);
    }
    // A mech that sinks where it stands, with both feet in water, splashes
    // at the water's surface under it.
    const Foot* feet[2] = {v->legs[0] != nullptr ? v->legs[0]->foot : nullptr,
                           v->legs[1] != nullptr ? v->legs[1]->foot : nullptr};
    const bool sinks = variant == 1 || chassis_of(*v) == kStandingChassisDiesWithAnyPart;
    if (sinks && v->data != nullptr && v->data->wreck_effects[8] != nullptr && feet[0] != nullptr &&
        feet[1] != nullptr && feet[0]->in_water != 0 && feet[1]->in_water != 0) {
        // The height is the water level at the first foot; x and z come from the vehicle's
        // position and stay 0 when none is known.
        float at[3] = {0.0f, feet[0]->water_level, 0.0f};
        if (auto* where = mech_motion_callbacks().vehicle_position; where != nullptr) {
            if (const float* p = where(v); p != nullptr) {
                at[0] = p[0];
                at[2] = p[2];
            }
        }
        static const float kUpright[3] = {0.0f, 0.0f, 0.0f};
        death_effects[0] = mech_data_hooks()->effect_play(v->data->wreck_effects[8], at, kUpright);
    }
    if (v->root != nullptr) mech_build_hooks()->set_name(v->root, "deadmech");
    // The wreck's effect of its class on the model root, moving with it.
    if (v->data != nullptr && v->root != nullptr && c.wreck_class >= 0 && c.wreck_class <= 3) {
        // Has to start before die(), which zeroes the world velocity that the effect takes over.
        if (void* effect = v->data->wreck_effects[c.wreck_class]; effect != nullptr)
            death_effects[1] = mech_data_hooks()->effect_play_at(effect, v->root, v->world_velocity);
    }
    // Sets destroyed, which guards against a second run, and takes the torso's items off the
    // counts before the vehicle dies.
    lose_items();
    v->die();
}

// ---- Limping and knock-downs.

bool VehicleRecord::start_limp(std::int32_t side, bool knockdown) {
    // A second limp is not started: the answer is true for a vehicle that limps already and false
    // for one that takes no criticals.
    if (limp == 0 || limp == 1 || no_criticals) return limp == 0 || limp == 1;
    // Forward throttle picks fall 3, standing or reversing fall 4. The limp goes on whether or not
    // the fall is accepted.
    if (knockdown) knock_down(mech_motion.throttle() > 0.0f ? 3 : 4);
    if (side != 0 && side != 1) return false;
    // The limp motions are the first two motion copies; the blend in play
    // runs from the walk into the limp.
    MechAnim* limp_motion = motions[static_cast<std::size_t>(side)].get();
    if (limp_motion != nullptr) {
        // The side is stored only when its motion exists; without one the vehicle stays unlimped
        // and the answer is false.
        limp = side;
        blend_in_play = BlendAnim::create(motions[4].get(), limp_motion);
    }
    return limp == 0 || limp == 1;
}

bool VehicleRecord::knock_down(std::int32_t kind) {
    bool accepted = false;
    // States 10 to 13 take no new fall; 10 is death.
    if (motion_state < 10 || motion_state > 13) {
        if (kind == 4) {
            // The second action is queued only if the first was accepted. Kind 4 queues 2 then 4,
            // kind 3 queues 1 then 3, and any other kind but 0 is accepted with nothing queued.
            accepted = mech_queue_action(this, 2, false) && mech_queue_action(this, 4, false);
        } else if (kind == 3) {
            accepted = mech_queue_action(this, 1, false) && mech_queue_action(this, 3, false);
        } else {
            accepted = kind != 0;
        }
        if (accepted) {
            if (hip != nullptr) hip->set_crouch(CrouchRecord{0, 0.0f, 0.0f});
            MechPartCallbacks& calls = mech_part_callbacks();
            if (is_player_vehicle(this) && mech_player_refs().feedback && calls.force_command)
                calls.force_command(0x433840u, 0);
        }
    }
    // The shake ends even when the fall was refused.
    shake = 0.0f;
    shake_vector[0] = shake_vector[1] = shake_vector[2] = 0.0f;
    return accepted;
}

bool VehicleRecord::knock_down_by_speed() {
    // A vehicle at rest counts as one going backwards and gets kind 4.
    return knock_down(local_velocity[2] > 0.0f ? 3 : 4);
}

void VehicleRecord::scale_knockback(float f) {
    // Entry 0 is the base and the rest are worked out from it, so repeated calls build up. A base
    // of 1.0 with f = 0.85 gives 0.85, 0.68, 54.4, 3.4 and 51.0.
    knockback[0] *= f;
    const float a = 0.8f * knockback[0];
    knockback[1] = a;
    knockback[2] = 80.0f * a;
    knockback[3] = 5.0f * a;
    knockback[4] = 80.0f * a - 5.0f * a;
}

void VehicleRecord::set_speed_scale(float x) {
    // Starts at 2 because motions 0 and 1 are the limp motions, which keep their reference speed.
    // The scale x is absolute, so a caller that wants a reduction multiplies speed_scale itself.
    for (std::size_t i = 2; i <= 6; ++i)
        if (motions[i] != nullptr) motions[i]->set_reference_speed(x);
    for (auto& b : blends)
        if (b != nullptr) b->set_reference_speed(x);
    if (second_stand != nullptr) second_stand->set_reference_speed(x);
    if (data != nullptr && x != 0.0f) speed_bands(*data, speed_band_values.data(), x);
    speed_scale = x;
    speed_scale_06 = 0.6f * x;
    // Gets the whole record, so it runs after the bands and both scale fields have their new
    // values.
    gait_speeds_from_bands(*this);
}

float VehicleRecord::mass_tons() const {
    return mech_mass(chassis_of(*this));
}

float VehicleRecord::damage_factor() {
    // The product is kept until something sets damage_dirty again; code that changes a part's
    // structure has to set it, or the old factor stays.
    if (!damage_dirty) return damage_factor_value;
    damage_dirty = 0;
    if (motion_state == 10) return damage_factor_value = 0.0f;
    if (no_criticals) return damage_factor_value = 1.0f;
    auto s = [](MechPart* p) { return p != nullptr ? p->structure(0) : 0.0f; };
    // Head and torso count in full, so losing either gives 0. A lost leg halves the factor and a
    // lost arm takes a fifth: one of each on an otherwise whole mech gives 0.5 * 0.8 = 0.4.
    float f = s(head);
    f *= 0.5f + 0.5f * s(legs[0]);
    f *= 0.5f + 0.5f * s(legs[1]);
    f *= 0.8f + 0.2f * s(arms[0]);
    f *= 0.8f + 0.2f * s(arms[1]);
    f *= s(torso);
    f *= 0.5f + 0.5f * (torso != nullptr ? torso->side_structure[0] : 0.0f);
    f *= 0.5f + 0.5f * (torso != nullptr ? torso->side_structure[1] : 0.0f);
    return damage_factor_value = f;
}

// ---- Death.

void VehicleRecord::die() {
    // Several paths can lead here for one death, such as a leg and then the torso. State 10 lets
    // the first through, so the kill is credited and the death sent once.
    if (motion_state == 10) return;
    MechPartCallbacks& calls = mech_part_callbacks();
    const bool player = is_player_vehicle(this);
    // The killer's credit.
    if (killer != nullptr && calls.credit_kill != nullptr) calls.credit_kill(killer, this);
    if (player) {
        if (mech_player_refs().feedback && calls.force_command) {
            calls.force_command(0x433530u, 0);
            calls.force_command(0x433900u, 1);
            calls.force_command(0x4338D0u, 1);
        }
        // The other players learn of the death, with the killer.
        if (calls.in_mode_3 != nullptr && calls.in_mode_3() != 0 && calls.net_send != nullptr)
            (void)calls.net_send(this, 19, killer);
    }
    // The state before death is saved first, as the next line overwrites it.
    motion_state_before = motion_state;
    motion_state = 10;
    mech_motion.dead = 1;
    // The entity facts read the record's own state: destroyed from now on.
    state = 10;
    // Makes the next damage_factor() notice state 10 and answer 0 in place of the stored value.
    damage_dirty = 1;
    for (int i = 0; i < 3; ++i) angular_velocity[i] = world_velocity[i] = local_velocity[i] = 0.0f;
    // The weapons stop; the player's cockpit view gives way to the outside camera.
    if (calls.groups_refresh != nullptr) calls.groups_refresh(this);
    if (mech_player_refs().mech == this && calls.camera_mode_id != nullptr && calls.camera_mode_id() == 1 &&
        calls.camera_set_mode != nullptr)
        calls.camera_set_mode(2);
    for (std::size_t i = 0; i < 25; ++i) {
        // Empty slots are skipped here, and all 25 slots end as null, also when there is no stop
        // entry.
        if (sounds[i] != nullptr && heat_calls().sound_stop != nullptr)
            heat_calls().sound_stop(this, sounds[i]);
        sounds[i] = nullptr;
    }
    // The controls are told; both feet stop their wakes.
    if (calls.vehicle_died != nullptr)
        calls.vehicle_died(this);
    else if (controls != nullptr)
        controls->finish(0.0f);
    for (std::int32_t leg = 0; leg < 2; ++leg)
        if (Foot* f = foot(leg); f != nullptr && f->wake != nullptr && calls.wake_stop != nullptr)
            calls.wake_stop(f->wake);
    // The player's HUD closes its zoom window at the death of the mech.
    if (void* hud = player_mech_hud(this); hud != nullptr && calls.zoom_close != nullptr) calls.zoom_close(hud);
    // A get-up under way plays backwards: the mech sinks down again.
    if (!mech_motion.queue.empty()) {
        const std::int32_t first = mech_motion.queue.front();
        if ((first == 5 || first == 6) && actions[static_cast<std::size_t>(first)] != nullptr) {
            MechAction& a = *actions[static_cast<std::size_t>(first)];
            a.finished = 0;
            a.reversed = 1;
        }
    }
    if (player) {
        // The mission's valve hook at the death of the player's vehicle.
        if (calls.mission_abort != nullptr) calls.mission_abort();
        // Torso::destroy sets this mark for variant 1 before it calls die(). The torso has six
        // armour entries to clear, the other parts one.
        if (armour_wipe) {
            for (MechPart* p : {static_cast<MechPart*>(legs[0]), static_cast<MechPart*>(legs[1]),
                                static_cast<MechPart*>(arms[0]), static_cast<MechPart*>(arms[1]),
                                static_cast<MechPart*>(head)})
                if (p != nullptr) p->set_armour(0.0f, 0);
            if (torso != nullptr)
                for (std::int32_t f = 0; f < 6; ++f) torso->set_armour(0.0f, f);
        }
    }
}

void VehicleRecord::torso_destroyed() {
    hook_bits &= ~1u;  // the view's mark goes with the torso
    // In these two states only the view's mark is cleared: no effect plays and the mission hook is
    // not called.
    if (motion_state == 12 || motion_state == 13) return;
    // The eject effect at the hip; only an effect that played makes the hip dip and the pilot speak.
    float at[3] = {0.0f, 0.0f, 0.0f};
    if (hip != nullptr && hip->node != nullptr) qcls::node_world_position(hip->node, at);
    if (data != nullptr && canned_effect_play(*data, kCannedEject, nullptr, at, nullptr) != nullptr) {
        if (auto* hit = vehicle_callbacks().hip_hit; hit != nullptr)
            hit(this, 0.75f);
        else if (hip != nullptr)
            hip->dip(0.75f);
        if ((detail_bits & 1) != 0) {
            auto* voice = mech_hud_callbacks().pilot_voice;
            sounds[10] = voice != nullptr ? voice(this, 10) : nullptr;
        }
    }
    MechPartCallbacks& calls = mech_part_callbacks();
    if (is_player_vehicle(this) && calls.mission_abort != nullptr) calls.mission_abort();
}

// ---- The wreck list.

const std::vector<VehicleRecord*>& wreck_list() {
    return g_wrecks;
}

void wreck_list_add(VehicleRecord* v) {
    if (v == nullptr || v->alive) return;
    // A second add is ignored, so death_time, from which all fades and removals are counted, is
    // not restarted.
    if (std::find(g_wrecks.begin(), g_wrecks.end(), v) != g_wrecks.end()) return;
    v->death_time = mech_player_refs().clock;
    g_wrecks.push_back(v);
}

void wreck_list_remove(VehicleRecord* v) {
    auto it = std::find(g_wrecks.begin(), g_wrecks.end(), v);
    if (it == g_wrecks.end()) return;
    const auto index = static_cast<std::size_t>(it - g_wrecks.begin());
    g_wrecks.erase(it);
    if (!g_walking) return;
    // After the erase the next vehicle sits at the cursor, so the walk must not step on. A removal
    // before the cursor moves it back by one: with the cursor at 3, removing entry 1 makes it 2,
    // which is the same vehicle. Later entries need nothing.
    if (index == g_cursor)
        g_current_removed = true;
    else if (index < g_cursor)
        --g_cursor;
}

void wreck_list_clear() {
    g_wrecks.clear();
}

namespace {

// A step's decay v - 3 v t, clamped so that a long step brings the value to
// 0 and never flips its sign.
float decay(float v, float k) {
    // Differs from the old game: the factor is clamped at 0 so that a long
    // step cannot turn the wreck's slide around.
    const float f = std::max(0.0f, 1.0f - k);
    // At a step of 0.1 the factor k is 0.3 and a speed of 10 falls to 7; from a step of 1/3 on it
    // is 0. The cut at 0.05 ends the slide, which the product alone would only shrink.
    const float out = v * f;
    return std::fabs(out) < 0.05f ? 0.0f : out;
}

void wreck_physics(VehicleRecord& v, float step) {
    WreckCallbacks& w = wreck_callbacks();
    // An entry here replaces the whole step, including the clearing of the step values below.
    if (w.wreck_physics != nullptr) {
        w.wreck_physics(&v, step);
        return;
    }
    v.step_values[0] = v.step_values[1] = 0.0f;
    v.mech_motion.lift = 0.0f;
    if (v.alive) return;
    // Sideways and forward speed decay; the vertical component is left alone here.
    v.local_velocity[0] = decay(v.local_velocity[0], 3.0f * step);
    v.local_velocity[2] = decay(v.local_velocity[2], 3.0f * step);
    v.angular_velocity[0] = v.angular_velocity[1] = v.angular_velocity[2] = 0.0f;
    // The movement step comes before the integration, so that the place is advanced with the
    // velocities of this step.
    if (w.movement_step != nullptr)
        w.movement_step(&v, step);
    else
        mech_wreck_motion_step(&v, step);
    if (w.integration_step != nullptr)
        w.integration_step(&v, step);
    else
        v.integrate(step);
    if (w.debris_step != nullptr) w.debris_step(&v, step);
}

void reset(VehicleRecord& v) {
    WreckCallbacks& w = wreck_callbacks();
    if (w.set_opacity) w.set_opacity(v.root, 1.0f);
    if (w.set_flag2) w.set_flag2(v.root, 0);
}

void fade(VehicleRecord& v, float opacity) {
    WreckCallbacks& w = wreck_callbacks();
    if (w.set_flag2) w.set_flag2(v.root, 1);
    // The callers pass values well over 1 and below 0, so the clamp is what keeps a wreck opaque
    // until its fade begins.
    if (w.set_opacity) w.set_opacity(v.root, std::clamp(opacity, 0.0f, 1.0f));
}

// One run of a listed vehicle: true drops its link.
bool wreck_run(VehicleRecord& v, float step) {
    WreckCallbacks& w = wreck_callbacks();
    const MechPlayerRefs& refs = mech_player_refs();
    const float elapsed = refs.clock - v.death_time;
    // A vehicle that is alive again drops its link after this one run, unless the respawn answer
    // below replaces the result.
    bool result = v.alive != 0;
    wreck_physics(v, step);
    if (w.is_multiplayer != nullptr && w.is_multiplayer()) {
        if (w.network_step) w.network_step(&v, step);
        if (w.multiplayer_fade != nullptr && w.multiplayer_fade() && elapsed > 1.0f) {
            if (v.alive)
                reset(v);
            else
                fade(v, 7.1f - elapsed);
        }
        if (refs.vehicle == &v && elapsed > 7.1f) {
            reset(v);
            // Only the player's own vehicle is respawned here, and the answer decides whether it
            // leaves the list; without an entry it stays listed while dead.
            if (w.respawn != nullptr) result = w.respawn(&v);
        }
        return result;
    }
    if (w.is_instant_action != nullptr && w.is_instant_action()) {
        if (elapsed > 10.0f) {
            if (v.alive)
                reset(v);
            else
                fade(v, (180.0f - elapsed) / 10.0f);
        }
        if (elapsed > 180.0f) {
            reset(v);
            if (w.set_active) w.set_active(v.root, 0);
            if (v.data != nullptr && v.data->chassis != -1 && v.kill_notice != 0) {
                if (w.kill_notice) w.kill_notice(kill_notice_number(v, refs.vehicle), v.kill_notice);
                // Cleared after the notice so that the same kill is not announced again.
                v.kill_notice = 0;
            }
            if (w.ai_forget) w.ai_forget(&v);
            // Comes last because the record may be deleted by this call; v must not be touched
            // after it.
            if (w.vehicle_deleted) w.vehicle_deleted(&v);
            return true;
        }
    }
    return result;
}

}  // namespace

void wreck_list_update(float step) {
    g_walking = true;
    g_cursor = 0;
    while (g_cursor < g_wrecks.size()) {
        VehicleRecord* v = g_wrecks[g_cursor];
        g_current_removed = false;
        // The run may take vehicles off the list, this one included, so the cursor and the removal
        // mark are globals that wreck_list_remove can correct.
        const bool done = wreck_run(*v, step);
        // A record deleted by its run has already left the list by itself.
        if (g_current_removed) continue;
        if (done)
            g_wrecks.erase(g_wrecks.begin() + static_cast<std::ptrdiff_t>(g_cursor));
        else
            ++g_cursor;
    }
    g_walking = false;
}

}  // namespace korv3
