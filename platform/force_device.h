#pragma once
// Force feedback in the old game's terms: an effect file of named effects, from
// which effects are made by name, given a gain and started and stopped by id.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class ForceDevice {
public:
    // Operation 0.
    virtual ~ForceDevice() = default;
    // 1: reads the effect file at a game path; true when it held an effect.
    virtual bool load(const std::string& path) = 0;
    // 2: makes the effects of the named definition (null reads as empty) and
    // answers their ids; empty when no definition has the name.
    virtual std::vector<std::int32_t> create_effects(const char* name) = 0;
    // 3: callers pass 0..10000.
    virtual void set_gain(std::int32_t id, std::int32_t gain) = 0;
    // 4: hundredths of a degree.
    virtual void set_direction(std::int32_t id, std::int32_t direction) = 0;
    // 5.
    virtual void start(std::int32_t id) = 0;
    // 6.
    virtual void stop(std::int32_t id) = 0;

protected:
    ForceDevice() = default;
    ForceDevice(const ForceDevice&) = default;
    ForceDevice& operator=(const ForceDevice&) = default;
};

}  // namespace platform
