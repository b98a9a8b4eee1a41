#pragma once
// The stealth vehicle: a player-driven basic vehicle whose controls read the
// commands (throttle, turn, pitch, the reticle's axes) through a response
// curve, and its developer overlay that names the dynamics in use, shows where
// the vehicle is and keeps a reticle whose ray through the scene gives an aim
// point. Everything outside goes through the current StealthHooks.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "draxel/qgame/hook_form.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/veh_basic/veh_basic.h"

namespace korv3 {

class StealthLayer;

// The input device state as the controls read it: the two axis values.
struct StealthInput {
    float axes[2] = {0.0f, 0.0f};
};
// The answer of an input device that is not there.
inline constexpr std::uint32_t kInputNotReady = 0x8007001Eu;

// The reticle on the pointer's screen: a picture placed by its centre.
using Reticle = qtwod::Image;

class StealthHooks : public qgame::Unported {
public:
    constexpr StealthHooks() = default;
#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/stealth/stealth_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};
StealthHooks* stealth_hooks();
void set_stealth_hooks(StealthHooks* hooks);

// Commands the controls read.
inline constexpr std::int32_t kCmdTurnLeft = 2;
inline constexpr std::int32_t kCmdTurnRight = 3;
inline constexpr std::int32_t kCmdPitchUp = 4;
inline constexpr std::int32_t kCmdPitchDown = 5;
inline constexpr std::int32_t kCmdCenterTorso = 6;
inline constexpr std::int32_t kCmdThrottleUp = 24;
inline constexpr std::int32_t kCmdThrottleDown = 25;

// 2v^2 up to 0.5, 1 - 2(|v| - 1)^2 up to 1, 1 above; with the sign of v.
float stealth_response(float v);
// "BASIC", "FLY", "SUB", "TRACK", "HOVER", "AMPHIB"; "UNKNOWN" otherwise.
const char* dynamics_mode_name(std::int32_t mode);

class StealthControls : public VehicleControls {
public:
    std::int32_t read_input(const void* frame) override;

    std::int32_t hold = 0;
    float twist_command = 0.0f;
    float pitch_command = 0.0f;
    float twist_input = 0.0f;
    float pitch_input = 0.0f;
    float aim_x = 0.0f;
    float aim_y = 0.0f;
};

class StealthLayer : public qtwod::Layer {
public:
    explicit StealthLayer(BasicVehicle* owner);
    ~StealthLayer() override;
    void update(float dt) override;
    void set_active(std::int32_t value) override;

    BasicVehicle* vehicle = nullptr;
    // In the layer's own list: it is drawn when the layer is ticked.
    Reticle reticle{true};
    float aim_point[3] = {0.0f, 0.0f, 0.0f};
};

// The overlay's two lines for a vehicle.
std::string stealth_overlay_line_1(BasicVehicle* vehicle);
std::string stealth_overlay_line_2(BasicVehicle* vehicle);

inline constexpr std::int32_t kStealthVehicleType = 260;
inline constexpr std::int32_t kStealthLayerType = 264;

BasicVehicle* create_stealth_vehicle(VehicleControls* controls);
void stealth_vehicle_frame(BasicVehicle* vehicle, const void* frame);
void free_stealth_vehicle(BasicVehicle* vehicle);
// The last stealth vehicle made (none after it is freed).
BasicVehicle*& current_stealth_vehicle();

}  // namespace korv3
