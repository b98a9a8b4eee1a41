#pragma once
// The rebuild's switches: one process-wide record of one-byte switches that the
// game code reads wherever it has the old and the rebuilt way of doing
// something; the table of the five upgrades with their kv3.cfg lines; the
// host's mask in network games; the reset of the switches to their defaults.
//
// Main thread only; the switches are plain bytes read without locking.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {

// One byte per switch, 0 off and 1 on, in this order.
struct Switches {
    std::uint8_t rate_fixes = 1;     // frame-time scaling of per-frame steps, fractions carried
    std::uint8_t fixes = 1;          // the always-on corrections (off only with KV3_EXE_PATHS=1)
    std::uint8_t water = 1;          // upgrade row 0
    std::uint8_t mfb_regroup = 1;    // upgrade row 1
    std::uint8_t improved_ai = 1;    // upgrade row 2
    std::uint8_t artemis = 1;        // upgrade row 3
    std::uint8_t small_fixes = 1;    // upgrade row 4
    std::uint8_t exact_float = 1;    // wide vector operations keep double intermediates
    std::uint8_t display_modes = 1;  // the rebuild's display modes and screen scaling
    std::uint8_t screen_lock = 1;    // the video module's back-buffer lock
    std::uint8_t wide_menus = 1;
    std::uint8_t raw_mouse = 1;
    std::uint8_t precise_mouse = 0;
    std::uint8_t throttle_reverse = 1;
    std::uint8_t nav_first = 1;    // one of a pair read by the AI's navigation
    std::uint8_t nav_second = 0;   // the other of that pair
    std::uint8_t fixed_clock = 0;  // game clock in fixed 1/30 s steps
};

namespace detail {
inline constinit Switches g_switches{};
}

// The process-wide record.
inline Switches& switches() {
    return detail::g_switches;
}

inline bool rate_fixes_switch() {
    return switches().rate_fixes != 0;
}
inline bool fixes_switch() {
    return switches().fixes != 0;
}
inline bool water_switch() {
    return switches().water != 0;
}
inline bool mfb_regroup_switch() {
    return switches().mfb_regroup != 0;
}
inline bool improved_ai_switch() {
    return switches().improved_ai != 0;
}
inline bool artemis_switch() {
    return switches().artemis != 0;
}
inline bool small_fixes_switch() {
    return switches().small_fixes != 0;
}
inline bool exact_float_switch() {
    return switches().exact_float != 0;
}
inline bool display_modes_switch() {
    return switches().display_modes != 0;
}
inline bool screen_lock_switch() {
    return switches().screen_lock != 0;
}
inline bool wide_menus_switch() {
    return switches().wide_menus != 0;
}
inline bool raw_mouse_switch() {
    return switches().raw_mouse != 0;
}
inline bool precise_mouse_switch() {
    return switches().precise_mouse != 0;
}
inline bool throttle_reverse_switch() {
    return switches().throttle_reverse != 0;
}
inline bool nav_first_switch() {
    return switches().nav_first != 0;
}
inline bool nav_second_switch() {
    return switches().nav_second != 0;
}
inline bool fixed_clock_switch() {
    return switches().fixed_clock != 0;
}

// One row of the upgrades table; the row's number is its bit in the mask.
struct Upgrade {
    const char* key;                // "water": the kv3.cfg line is upgrade_water=0 or =1
    std::uint8_t Switches::*field;  // the switch it controls
    const char* title;              // shown by the upgrades screen
};

inline constexpr int kUpgradeCount = 5;

const std::array<Upgrade, kUpgradeCount>& upgrade_table();

// The one-line descriptions of the small fixes, shown under their switch.
inline constexpr int kSmallFixCount = 22;
const std::array<const char*, kSmallFixCount>& small_fix_texts();

// The upgrade values read from kv3.cfg: one per row, then the legacy line's;
// each -1 (not given), 0 or 1.
struct UpgradeValues {
    static constexpr int kLegacy = kUpgradeCount;
    std::array<std::int32_t, kUpgradeCount + 1> values{-1, -1, -1, -1, -1, -1};
};

// True when the line (whole, exact, no line end) is bugfixes=0/1 or
// upgrade_<key>=0/1; the digit is stored. False for any other line.
bool parse_upgrade_line(std::string_view line, UpgradeValues& values);
// True when the legacy value is given and none of the five rows is.
bool only_legacy_given(const UpgradeValues& values);
// Each row's switch from its value, or from the legacy value when its own is
// not given; on when neither is given.
void apply_upgrade_values(const UpgradeValues& values);
// The start-up's use: applies the values, replaces a lone legacy line in
// kv3.cfg by the five upgrade lines (through the configuration writer), and
// with `as_shipped` (--original) turns the five upgrades off for this run.
void apply_upgrade_lines(const UpgradeValues& values, bool as_shipped);

// Bit i set when row i's switch is on.
std::uint32_t upgrade_bits();
// Row i's switch = bit i of the mask.
void set_upgrade_bits(std::uint32_t mask);

// A network game's host imposes its mask; the player's own is saved the first
// time and put back by restore_own_upgrades.
void use_host_upgrades(std::uint32_t mask);
void restore_own_upgrades();
bool host_upgrades_in_force();

// The kv3.cfg keys a reset to defaults removes.
const std::vector<std::string>& reset_keys();
// The switches' part of a reset to defaults.
void reset_switches();

// Where this module writes kv3.cfg lines: set a key to a value (true when
// written) and remove a key. The start-up installs the settings file's writer;
// with none installed nothing is written.
struct ConfigWriter {
    std::function<bool(std::string_view key, std::string_view value)> set_key;
    std::function<void(std::string_view key)> remove_key;
};
// Installing replaces the previous writer; installing an empty one clears it.
void set_config_writer(ConfigWriter writer);
const ConfigWriter& config_writer();

// Turns force feedback ("rumble") on; filled by the engine facade, called by
// reset_switches when set. Installing an empty function clears it.
void set_rumble_on(std::function<void()> turn_on);

}  // namespace korv3
