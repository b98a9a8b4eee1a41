#pragma once
// The old game's options module: one options block per process holding the
// player's options (detail levels, camera, cheats, controls, volumes, video
// modes), each registered as a named setting; the rule language of
// `detail.qrd` that picks first values from the machine's description; the
// intensity numbers of `intensity.qrd`; and the setters that pass every option
// on to the game through the options hooks.
//
// Everything here runs on the game's main thread.

#include <cstdint>
#include <string>

#include "draxel/qgame/hook_form.h"
#include "korv3/options/video_modes.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

struct NamedSetting;

// The machine as the detail rules see it (48 bytes, the layout the named
// settings keep).
struct MachineInfo {
    char vendor[16];  // NUL-padded
    std::int32_t cpu_class;
    std::int32_t cpu_mhz;
    std::uint32_t cpu_flags;  // bit 6: hardware acceleration
    std::int32_t ram_kb;
    std::int32_t video_kb;
    std::int32_t texture_kb;
    std::uint32_t reserved[2];
};
static_assert(sizeof(MachineInfo) == 48, "the machine description is 48 bytes");

// The description the rebuild gives for a machine with `ram_mb` MB of memory:
// "GenuineIntel", CPU_CLASS_PENTIUM_PRO, 2000 MHz, flags 0x41, the memory in KB
// at most 4194303, no video memory and 262144 KB of texture memory.
MachineInfo make_machine_info(std::int64_t ram_mb);

// Handles of game objects; 0 means none. The same type as the engine facade's
// handles (a repeated alias of one type), so the two headers can meet.
using ObjectHandle = std::uint32_t;

// How the options module reaches the game. Each operation stands for one
// routine of the old program; its default body reports that routine's label
// through slot 1 and answers 0, so the options run before the game side is
// carried out and every call still lacking a port is counted by the engine's
// reporter. The operations and their labels are listed once, in
// options_hooks.def.
class OptionsHooks : public qgame::Unported {
public:
    constexpr OptionsHooks() = default;

#define KV3_HOOK KV3_HOOK_DECLARE
#define KV3_HOOK_OWN KV3_HOOK_OWN_DECLARE
#include "korv3/options/options_hooks.def"
#undef KV3_HOOK
#undef KV3_HOOK_OWN
};

// Bits of `Options::game_options`.
inline constexpr std::uint32_t kOptCameraAttach = 1u << 0;
inline constexpr std::uint32_t kOptInvincible = 1u << 1;
inline constexpr std::uint32_t kOptInfiniteAmmo = 1u << 2;
inline constexpr std::uint32_t kOptHeatManagement = 1u << 3;
inline constexpr std::uint32_t kOptTorsoAutoReturn = 1u << 4;
inline constexpr std::uint32_t kOptThrottleConstant = 1u << 5;
inline constexpr std::uint32_t kOptUseJoystick = 1u << 6;
inline constexpr std::uint32_t kOptKv2JumpJets = 1u << 7;
inline constexpr std::uint32_t kOptCameraTetherZ = 1u << 8;
inline constexpr std::uint32_t kOptFastMenu = 1u << 9;

// Bits of `Options::gfx_flags`.
inline constexpr std::uint32_t kGfxLighting = 1u << 0;
inline constexpr std::uint32_t kGfxTransparency = 1u << 1;
inline constexpr std::uint32_t kGfxCpuFlag0 = 1u << 2;
inline constexpr std::uint32_t kGfxPerspective = 1u << 3;
inline constexpr std::uint32_t kGfxGlobalLight = 1u << 4;
inline constexpr std::uint32_t kGfxAllVideoBuffer = 1u << 16;

// The options block. Pairs hold a software [0] and a hardware [1] value; `hw`
// chooses which one the getters and setters use.
struct Options {
    MachineInfo machine;
    NamedSetting* cmd_map;  // "DefaultCmdMap", once the controls registered it
    std::int32_t hw;        // 0 software, 1 hardware
    std::int32_t hw_card_flag;
    std::int32_t hw_card_dev;  // 999 with a hardware card, -1 without
    std::int32_t texture_memory[2];
    std::uint32_t gfx_flags[2];
    std::int32_t object_lod[2];     // 0 high, 1 medium, 2 low
    std::int32_t effects_level[2];  // 0 high, 1 medium, 2 low
    std::int32_t shadow_parts[2];
    std::int32_t shadow;
    std::int32_t sound_lod;
    std::uint32_t game_options;
    std::int32_t intensity;
    std::int32_t video_mode;
    std::int32_t in_game_video_mode;
    std::int32_t vstride;
    std::int32_t screen_width, screen_height;
    std::uint32_t camera[3];  // the third word is the camera object's handle
    ScreenRect render, display, window;
    float mouse_accel_x, mouse_accel_y, joy_accel_x, joy_accel_y;
    float sound_volume;
    char active_controls[260];
    std::int32_t mouse_mode;
    float cd_volume;
    std::int32_t half_size;
    float intensity_scales[2];
    float intensity_factor;
    std::uint8_t intensity_flag_a, intensity_flag_b;
    std::uint8_t cheat_mark;   // set whenever a cheat is switched on (or heat management off)
    std::uint8_t cheat_block;  // while set, the cheats are not passed to the player's vehicle
    // The controls' view mode a mech's view command left last (0 at start): the mode
    // the controls take again when a camera mode enters.
    std::uint32_t view_mode;
};

// The process's block.
Options& options_block();

// The options module's current hooks; never null.
OptionsHooks* options_hooks();
// Makes `hooks` (not owned) the current hooks; null puts back the module's
// default instance (an instance of OptionsHooks itself).
void options_hooks_install(OptionsHooks* hooks);

// One slot of the player's control record (its kinds belong to the vehicle
// controls).
struct ControlSlot {
    std::int32_t kind;
    float values[3];
};
// The player's control record that the joystick option rewrites; changed only
// while `change_flag` (the bindings are the defaults) is set. `changed_flag`
// marks bindings the player changed.
struct ControlRecord {
    std::uint8_t change_flag;
    ControlSlot slots[4];
    std::uint8_t changed_flag;
};
// The record the vehicle controls hand over (not owned; null for none).
void set_player_control_record(ControlRecord* record);
ControlRecord* player_control_record();

// The joystick bindings that a start without a joystick sets aside, to put
// back once a joystick arrives.
struct JoystickSetAside {
    // The fixes switch at start: the restore runs once, and only when it was 1.
    std::uint8_t pending = 0;
    // The joystick option as it was at start.
    std::int32_t joystick_option = 0;
    // Whether there was a control record to copy, the copy as it was at start,
    // and as it stood once the joystick option was switched off.
    bool has_bindings = false;
    ControlRecord saved{};
    ControlRecord after_start{};
};
// The same flags, axis codes and values (floats compared by value).
bool same_bindings(const ControlRecord& a, const ControlRecord& b);

// ---- The detail rules.

// The number a rule's value node stands for: a whole number itself, a decimal
// truncated toward zero (0 from 2^63 up, low 32 bits kept), a known word its
// value, anything else 0.
std::int32_t parse_detail_value(const qrdr::Node* node);

// The value the key's rules choose from the block's machine description, or
// `fallback` when no rule holds. `rules` may be null.
std::int32_t detail_rule_value(const qrdr::Node* rules, const char* key, std::int32_t fallback);

// ---- Initialising, applying, saving, resetting.

// Registers every option with its default from the detail file (null: no file,
// every rule takes its default), loads the saved values and the controls file.
// 0 when a named file cannot be loaded, else 1.
int read_detail_settings(const char* detail_file);

// Passes every option to the game again.
void apply_options();

// Writes every named setting to the settings file, then the hooks' closing call.
void save_options();

// What the reset needs of the engine facade.
class DetailResetFacade {
public:
    virtual ~DetailResetFacade() = default;
    // Rebuilds the controls for the joystick presence and makes `controls_file` active.
    virtual void reset_controls(const std::string& controls_file) = 0;
    // Saves every named setting; false when that fails.
    virtual bool save_settings() = 0;
};

// Sets every option back to the detail defaults of "detail.qrd" (keeping
// `hw`), resets the controls and saves. False with `error` set when the save fails.
bool reset_detail_defaults(DetailResetFacade* facade, std::string* error);

// ---- Intensity.
void set_intensity(std::int32_t level);
std::int32_t intensity();
float* intensity_factor_ptr();
std::uint8_t* intensity_flag_b_ptr();

// ---- Hardware card.
void set_hw_card_flag(std::int32_t value);
void set_hw_card_dev(std::int32_t value);
std::int32_t hw_card_dev();

// ---- One setter and getter per option.
void set_options_word(std::uint32_t word);
void set_camera_mode(std::int32_t mode);
void set_fast_menu(std::int32_t on);
std::int32_t fast_menu();
void set_invincible(std::int32_t on);
void set_infinite_ammo(std::int32_t on);
void set_heat_management(std::int32_t on);
std::int32_t heat_management();
void set_torso_auto_return(std::int32_t on);
std::int32_t torso_auto_return();
void set_throttle_constant(std::int32_t on);
std::int32_t throttle_constant();
void set_use_joystick(std::int32_t on);
std::int32_t use_joystick();
void set_kv2_jump_jets(std::int32_t on);
std::int32_t kv2_jump_jets();
void set_shadow_parts(std::int32_t on);
std::int32_t shadow_parts();
void set_shadow(std::int32_t level);
std::int32_t shadow();
void set_effects_level(std::int32_t level);
std::int32_t effects_level();
void set_object_lod(std::int32_t level);
std::int32_t object_lod();
void set_sound_lod(std::int32_t level);
std::int32_t sound_lod();
void set_texture_memory(std::int32_t value);
void set_gfx_flags(std::uint32_t flags);
std::uint32_t gfx_flags();
void set_sound_volume(float volume);
float sound_volume();
void set_cd_volume(float volume);
float cd_volume();
ObjectHandle camera_handle();

}  // namespace korv3
