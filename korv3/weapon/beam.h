#pragma once
// Beam weapons: no shots, but a beam of up to eight segment nodes drawn from
// the muzzle while the trigger holds. The charge is counted in whole units: a
// full charge lasts the fire time and refills in the recharge time. The beam
// records are also used directly by turrets and the vehicle controls; their
// per-step layout, hits and damage are the beam update's. Main thread only.

#include <cstdint>

#include "korv3/weapon/weapon.h"

namespace korv3 {

inline constexpr std::int32_t kMaxBeamSegments = 8;

struct BeamSegment {
    void* node = nullptr;
    std::uint8_t state[32] = {};  // the beam update's
};

struct Beam {
    Beam* next = nullptr;
    Beam** link = nullptr;  // the link that points at this one
    WeaponDefinition* definition = nullptr;
    void* owner_node = nullptr;
    const std::uint32_t* zone = nullptr;
    void* sound = nullptr;
    void* glow_light = nullptr;
    const float* muzzle = nullptr;
    const float* direction = nullptr;
    float progress[4] = {0, 0, 0, 0};
    std::uint32_t progress_flags = 0;
    float damage_scale = 1.0f;
    float beam_scale = 1.0f;
    std::int32_t effects = 1;
    std::int32_t segment_count = 0;
    std::int32_t segments_in_use = 0;
    BeamSegment segments[kMaxBeamSegments];
    void* lock_target = nullptr;
    const float* lock_point = nullptr;
};

struct BeamWeapon : Weapon {
    BeamWeapon(MountRecord* mount, WeaponGroups* set);
    BeamWeapon(WeaponDefinition* definition, void* node, WeaponGroups* set);
    ~BeamWeapon() override;

    bool is_beam() const override { return true; }
    bool beam_on() const override { return on != 0; }
    float damage_rate() const override;
    std::int32_t rounds() const override { return -1; }
    void update(float step) override;
    bool try_fire(const float* aim, bool forced) override;
    bool trigger() override;
    void release() override;
    void hold() override;
    float readiness() const override;

    // When on: stop the beam, off, and tell the vehicle.
    void stop_beam();

    // The charge's capacity and the units regained per second.
    std::int32_t capacity() const;
    float recharge_rate() const;

    std::uint8_t on = 0;
    const float* aim_reference = nullptr;
    Beam* beam = nullptr;
    float recharge_remainder = 0;
    float designator_time = 0;

private:
    void setup();
    void start_recharge_sound();
    void stop_recharge_sound();
};

Beam* beam_create(WeaponDefinition* definition, void* owner_node, const std::uint32_t* zone,
                  const float* muzzle, const float* direction, std::int32_t segment_count);
std::int32_t beam_free(Beam* beam);
std::int32_t beam_start(Beam* beam);
std::int32_t beam_stop(Beam* beam);
void* beam_segment_node(void* model);

// The shot update's seam: whether a definition has beams in use.
bool beams_live(WeaponDefinition* definition);

}  // namespace korv3
