#pragma once
// Force feedback as joystick rumble. The game's effect file describes
// DirectInput-style effects; of each effect only its strength, its length and
// whether it is a fast periodic effect are kept, and all running effects
// together become one two-motor rumble request of SDL's joystick.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/force_device.h"

struct SDL_Joystick;

namespace sdlfe {

// One record of the effect file, in file order.
struct EffectDefinition {
    std::string name;
    // "Constant Force", "Vector Force", "Periodic", or another kind.
    std::string type;
    // The "ID" property; compound effects name their parts by it.
    std::string identifier;
    // A key given twice keeps its last value.
    std::map<std::string, std::string> properties;
    // "ContainedObjects" split at each ";" (empty pieces kept, but none after a
    // final ";"); empty when that property is missing or empty.
    std::vector<std::string> contained_objects;
};

// One effect made from a definition; its index in the device's list is its id.
struct RunningEffect {
    // A "Periodic" effect whose period is above 0 and at most 100000 us drives
    // the high-frequency motor; every other effect the low-frequency one.
    bool high = false;
    // Constant, vector and periodic forces rumble; other kinds never do.
    bool known = false;
    bool infinite = false;
    std::int32_t magnitude = 0;  // the absolute "Magnitude": 10000 is full strength
    std::int32_t gain = 10000;
    std::int32_t duration = 0;  // milliseconds
    // 0 = not running; all ones = running without end; else the clock's
    // millisecond at which it ends.
    std::uint64_t end_time = 0;
};

// Reads the records of an effect file ("ifpr", a count that is not read, then
// the records). Reading stops, keeping what was read, at a record whose length
// is below 8 or runs past the data. Safe on any bytes.
std::vector<EffectDefinition> parse_effect_file(std::span<const std::uint8_t> bytes);

class SdlForceDevice : public platform::ForceDevice {
public:
    // SDL's milliseconds since its start.
    using Clock = std::function<std::uint64_t()>;
    // The input object's open joystick, or null.
    using JoystickSource = std::function<SDL_Joystick*()>;

    // The most effects a device makes; create_effects makes no more after it.
    static constexpr std::size_t kMaxEffects = 65536;

    struct Rumble {
        std::uint16_t low = 0;
        std::uint16_t high = 0;
        std::uint32_t duration = 0;  // milliseconds; all ones = without end
        bool operator==(const Rumble&) const = default;
    };

    // An empty clock reads SDL's.
    explicit SdlForceDevice(JoystickSource joystick_source, Clock clock = {});
    ~SdlForceDevice() override = default;
    SdlForceDevice(const SdlForceDevice&) = delete;
    SdlForceDevice& operator=(const SdlForceDevice&) = delete;

    bool load(const std::string& path) override;
    std::vector<std::int32_t> create_effects(const char* name) override;
    void set_gain(std::int32_t id, std::int32_t gain) override;
    // Rumble has no direction.
    void set_direction(std::int32_t id, std::int32_t direction) override;
    void start(std::int32_t id) override;
    void stop(std::int32_t id) override;

    // Turns the running effects into one rumble request and sends it to the
    // joystick. The start-up also calls it when the player's rumble option
    // changes, so that the change takes effect at once.
    void update_rumble();

    const std::vector<EffectDefinition>& definitions() const { return definitions_; }
    const std::vector<RunningEffect>& effects() const { return effects_; }
    const Rumble& last_rumble() const { return last_; }

    // The player's rumble option; while it is off the request sent is
    // strength 0. Unset, the option reads as on (its default).
    std::function<bool()> rumble_option;
    // Amends the bytes of the game's own "force_eff.ifr" when that file is the
    // 1.0 version, leaving them alone otherwise. Unset, nothing is amended.
    std::function<void(std::vector<std::uint8_t>& bytes)> fix_effect_file;

private:
    bool valid(std::int32_t id) const { return id >= 0 && static_cast<std::size_t>(id) < effects_.size(); }
    std::int32_t make_effect(const EffectDefinition& definition);

    Clock clock_;
    JoystickSource joystick_source_;
    std::vector<EffectDefinition> definitions_;
    std::vector<RunningEffect> effects_;
    Rumble last_;
};

}  // namespace sdlfe
