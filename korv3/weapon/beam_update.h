#pragma once
// The per-frame update of beam weapons: each live beam of a definition grows
// towards its range, pulses its width, is drawn as a chain of segment nodes
// (one a bounce), tests each segment against the world and the targets, and
// applies the frame's damage or the designator's charge; the segments it no
// longer needs are hidden. The world, the effects and the nodes are reached
// through the operations below, which the game's wiring fills.
//
// Main thread only, inside the mission's fixed steps.

#include <cstdint>

#include "korv3/weapon/beam.h"
#include "korv3/weapon/weapon_file.h"

namespace korv3 {

struct BeamHit {
    float point[3] = {};
    float distance = 0.0F;
    std::int32_t surface = 0;
    void* object = nullptr;
    bool is_target = false;
    bool bounce = false;        // the hit's reflection test
    float reflected[3] = {};    // the new direction after a bounce
};

struct BeamWorld {
    // The world test of the line from start to end with the definition's impact type and the
    // shot mask 0x40000, the owner excluded when asked; true on a hit.
    bool (*test)(WeaponDefinition* definition, Beam* beam, const float* start, const float* end,
                 bool exclude_owner, BeamHit& out) = nullptr;
    // Shows the node at the start turned to the direction, scaled to (1, 1, length), with the width.
    void (*place)(void* node, const float* start, const float* direction, float length, float width) = nullptr;
    void (*hide)(void* node) = nullptr;
    void (*impact)(WeaponDefinition* definition, const BeamHit& hit) = nullptr;
    void (*surface_effect)(WeaponDefinition* definition, const BeamHit& hit) = nullptr;
    float (*frame_damage)(WeaponDefinition* definition, Beam* beam) = nullptr;
    void (*damage)(WeaponDefinition* definition, Beam* beam, const BeamHit& hit, float amount) = nullptr;
    void (*designate)(WeaponDefinition* definition, Beam* beam, const BeamHit& hit) = nullptr;
    // The designator's marker at the point; null hides it.
    void (*marker)(Beam* beam, const float* point) = nullptr;
    void (*charge)(Beam* beam, float value) = nullptr;
    // A multi-target beam's targets (points and objects), at most `most`.
    std::int32_t (*targets)(Beam* beam, float (*points)[3], void** objects, std::int32_t most) = nullptr;
    // A fresh random fraction (empty: the game's random numbers) and the frame step.
    float (*random)() = nullptr;
    float (*frame_step)() = nullptr;
};
BeamWorld& beam_world();

// Which of the beam's progress values hold what.
inline constexpr int kBeamLength = 0;
inline constexpr int kBeamCharge = 1;
inline constexpr int kBeamAge = 2;

void beam_update(WeaponDefinition* definition);
void beam_update_one(WeaponDefinition* definition, Beam* beam);
// Sorts up to eight target points along the line from the origin to the
// farthest: the unit direction, each point's distance along it, and the order
// (indices), nearest first.
std::int32_t beam_order_targets(const float* origin, const float (*points)[3], std::int32_t count,
                                float* direction, float* distances, std::int32_t* order);
// Whether the designator's timer has reached its charge time (with the fixes,
// both rounded to thousandths).
bool designator_charged(float timer, float charge_time, bool fixes);

}  // namespace korv3
