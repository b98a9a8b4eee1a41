#pragma once
// The force-feedback effect bank: game events (weapons fired, hits, footfalls,
// landings, falls, jump jets, water, spin moves, the live and dead springs)
// played as effects of the game's effect file on the platform's force device.
// The bank looks its twelve effects up once; the game modules reach it through
// the callbacks that installing it puts into their call tables.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "korv3/engine/base/game_engine.h"

namespace platform {
class ForceDevice;
}

namespace korv3 {

// The device's instances of one effect name.
struct ForceEffect {
    platform::ForceDevice* device = nullptr;
    std::vector<std::int32_t> instances;
};

class ForceEffects : public GameEngine::ForceEffects {
public:
    // Loads "force_eff.ifr" into the device and looks the effects up; without
    // a device, or when the file does not load, every handle stays null.
    explicit ForceEffects(platform::ForceDevice* device);
    ~ForceEffects() override;
    ForceEffects(const ForceEffects&) = delete;
    ForceEffects& operator=(const ForceEffects&) = delete;

    void install() override;
    void uninstall() override;
    void spring(bool start) override;

    std::uint8_t loaded = 0;
    std::unique_ptr<ForceEffect> weapon_kick;    // "Recoil"
    std::unique_ptr<ForceEffect> laser_buzz;     // "laser_buzz"
    std::unique_ptr<ForceEffect> spin;           // "Spin_Move"
    std::unique_ptr<ForceEffect> impact;         // "impact_force"
    std::unique_ptr<ForceEffect> footfall;       // "footfall"
    std::unique_ptr<ForceEffect> jets;           // "jets1"
    std::unique_ptr<ForceEffect> spring_effect;  // "Spring"
    std::unique_ptr<ForceEffect> dead_spring;    // "dead_spring"
    std::unique_ptr<ForceEffect> dead_dance;     // "dead_dance"
    std::unique_ptr<ForceEffect> water;          // "water"
    std::unique_ptr<ForceEffect> land;           // "impact_land"
    std::unique_ptr<ForceEffect> fall;           // "i_fall", or "impact_fall"
};

// The bank the callbacks play on; null when none is installed.
ForceEffects*& force_effects_current();

// Makes `bank` current and puts the callbacks into the game modules' tables
// (see force_effects.cpp); null leaves the bank-only entries in place, where
// they then find no bank.
void force_effects_install(ForceEffects* bank);

// The facade's maker of banks (GameEngine::make_force_effects).
std::unique_ptr<GameEngine::ForceEffects> make_force_effects(platform::ForceDevice* device);

// Playing; each does nothing without a current bank or the effect.
void force_effects_stop_all();
void force_effects_weapon(std::int32_t kind);
void force_effects_impact(const float* direction, float strength);
void force_effects_footfall(float strength);
void force_effects_land(float strength);
void force_effects_fall();
void force_effects_spin(float strength);
// Stops the effect and, when `on` is 1, starts it again.
void force_effects_switch(ForceEffect* effect, std::int32_t on);

// The weapon-kind table: the effect (0 none, 1 weapon_kick, 2 laser_buzz) and gain.
struct WeaponForce {
    std::int32_t effect;
    std::int32_t gain;
};
WeaponForce weapon_force(std::int32_t kind);

// The impact's direction in hundredths of a degree and its gain (0..10000).
std::int32_t impact_direction(const float* direction);
std::int32_t strength_gain(float strength);

}  // namespace korv3
