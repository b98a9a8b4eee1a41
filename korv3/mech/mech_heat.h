#pragma once
// What the heat step asks of the rest of the game: sounds, the heat option,
// the game kind, the HUD and the handlers of shut-down and death by heat.
// Every entry may be empty; the step then takes the plain action.
// Main thread only.

#include <cstdint>

namespace korv3 {

struct VehicleRecord;

struct HeatCalls {
    // Starts a mech sound (numbers of the chassis data); its handle or null.
    void* (*sound_start)(VehicleRecord* vehicle, std::int32_t sound) = nullptr;
    void (*sound_stop)(VehicleRecord* vehicle, void* handle) = nullptr;
    void (*cockpit_sound)(std::int32_t sound) = nullptr;
    // Empty: heat is on.
    bool (*heat_option)() = nullptr;
    bool (*multiplayer)() = nullptr;
    // The mission world's heat factor; empty: 1.
    float (*world_heat_factor)() = nullptr;
    // Death by heat (1 at once, 0 by the overheat draw); empty: the torso's
    // destroy.
    void (*heat_death)(VehicleRecord* vehicle, std::int32_t kind) = nullptr;
    void (*shut_down_handler)(VehicleRecord* vehicle, std::int32_t on) = nullptr;
    void (*toggler)(VehicleRecord* vehicle, std::int32_t on) = nullptr;
    // True when the ammunition exploded.
    bool (*ammo_explosion)(VehicleRecord* vehicle) = nullptr;
    void (*heat_death_effect)(VehicleRecord* vehicle, float strength, std::int32_t kind) = nullptr;
    // The intensity setting's second flag: no heat shake of the screen;
    // empty: clear.
    bool (*no_heat_shake)() = nullptr;
};
HeatCalls& heat_calls();

// Warning machine stages and overheat machine stages (the state word's bits).
inline constexpr std::uint32_t kHeatOverride = 1u << 24;
inline constexpr std::uint32_t kHeatShutDownBit = 1u << 25;
inline std::uint32_t heat_warning_stage(std::uint32_t word) {
    return word & 7u;
}
inline std::uint32_t heat_overheat_stage(std::uint32_t word) {
    return (word >> 3) & 7u;
}

}  // namespace korv3
