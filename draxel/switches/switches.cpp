/*
 * Turns the upgrade lines of kv3.cfg into values, the values into switches, and the switches into
 * a bit mask and back. The row order of one table ties these steps together: a row's number is its
 * slot in UpgradeValues and its bit in the mask. A host's mask displaces the player's own until it
 * is restored, and the saved mask and its flag change together. The configuration writer and the
 * rumble hook live in slots that may be empty, so each is tested before it is called.
 */
#include "draxel/switches/switches.h"

#include <string>
#include <utility>

namespace korv3 {

namespace {

// The network state: the player's own mask while a host's switches apply.
bool g_host_in_force = false;
std::uint32_t g_own_mask = 0;

// A function-local static is built on the first call, so installing a writer does not depend on
// the order in which source files initialise their globals.
ConfigWriter& writer_slot() {
    static ConfigWriter slot;
    return slot;
}

std::function<void()>& rumble_slot() {
    static std::function<void()> slot;
    return slot;
}

// "<prefix><key>=0" or "...=1" exactly; the digit goes to `digit`.
bool is_switch_line(std::string_view line, std::string_view prefix, std::string_view key, int& digit) {
    // The length is tested first, which keeps the later index and back() inside the line. The 2
    // covers the equals sign and the digit: upgrade_water=1 needs 8 + 5 + 2 = 15 characters, so a
    // trailing space or carriage return is refused here.
    if (line.size() != prefix.size() + key.size() + 2) return false;
    if (line.substr(0, prefix.size()) != prefix) return false;
    if (line.substr(prefix.size(), key.size()) != key) return false;
    if (line[prefix.size() + key.size()] != '=') return false;
    const char d = line.back();
    if (d != '0' && d != '1') return false;
    digit = d - '0';
    return true;
}

}  // namespace

const std::array<Upgrade, kUpgradeCount>& upgrade_table() {
    // Reordering the rows would change what a host's mask means and which slot a parsed value
    // lands in.
    static const std::array<Upgrade, kUpgradeCount> table{{
        {"water", &Switches::water, "WATER MOVEMENT"},
        {"mfb_regroup", &Switches::mfb_regroup, "MFB REGROUP"},
        {"improved_ai", &Switches::improved_ai, "IMPROVED AI"},
        {"artemis", &Switches::artemis, "ARTEMIS TRACKING"},
        {"small_fixes", &Switches::small_fixes, "SMALL FIXES"},
    }};
    return table;
}

const std::array<const char*, kSmallFixCount>& small_fix_texts() {
    // One line each; the upgrades screen's list wraps a line wider than its rows.
    static const std::array<const char*, kSmallFixCount> texts{{
        "A turret's charge or glow goes out when it dies.",
        "Two c4 enemies follow their scripted orders.",
        "Tripod turrets aim when facing straight up or down.",
        "A vehicle's gun stops at its true aiming limit.",
        "A vehicle file with pitch and no roll keeps its pitch.",
        "The reticle locks and reads past 800 m when weapons reach.",
        "The mech lab offers the plain particle cannon the data defines.",
        "A target designator's strike lands where the target is, not where it was.",
        "A held beam stays on a moving mech after release.",
        "A destroyed weapon's selection moves to a working one.",
        "A weapon's loop sound stops when firing stops.",
        "A mech re-placed where it stands keeps to its ground.",
        "Torso auto return keeps the torso within its twist.",
        "Pause, salvage and briefing buttons have sounds.",
        "A mission's last animation can be waited for.",
        "An animation whose object is missing waits its turn.",
        "Leaving c4b mission 5's or 6's area fails it.",
        "The objective of c2's mission 3 waits for the two mechs of the one chassis it names.",
        "One mech variant loads all 360 missiles of its long-range launchers.",
        "One chassis's gun slides back after a shot (a number its data typed as text).",
        "One chassis's DESERT camouflage has its cockpit canopy.",
        "A lancemate waiting for the field base point says so.",
    }};
    return texts;
}

bool parse_upgrade_line(std::string_view line, UpgradeValues& values) {
    int digit = 0;
    // The legacy key has no prefix and goes to slot 5, just past the rows. A refused line leaves
    // the values untouched, and a repeated key overwrites the earlier digit.
    if (is_switch_line(line, "", "bugfixes", digit)) {
        values.values[UpgradeValues::kLegacy] = digit;
        return true;
    }
    const auto& table = upgrade_table();
    for (int i = 0; i < kUpgradeCount; ++i) {
        if (is_switch_line(line, "upgrade_", table[i].key, digit)) {
            values.values[i] = digit;
            return true;
        }
    }
    return false;
}

bool only_legacy_given(const UpgradeValues& values) {
    if (values.values[UpgradeValues::kLegacy] < 0) return false;
    for (int i = 0; i < kUpgradeCount; ++i) {
        if (values.values[i] >= 0) return false;
    }
    return true;
}

void apply_upgrade_values(const UpgradeValues& values) {
    const auto& table = upgrade_table();
    Switches& s = switches();
    for (int i = 0; i < kUpgradeCount; ++i) {
        std::int32_t v = values.values[i];
        // With neither value given, v stays -1, which is nonzero and so turns the switch on. For
        // bugfixes=0 with upgrade_artemis=1, row 3 keeps its own 1 and the other rows take 0,
        // giving mask 0x08.
        if (v < 0) v = values.values[UpgradeValues::kLegacy];
        s.*(table[i].field) = v != 0 ? 1 : 0;
    }
}

void apply_upgrade_lines(const UpgradeValues& values, bool as_shipped) {
    apply_upgrade_values(values);
    const ConfigWriter& writer = writer_slot();
    if (only_legacy_given(values) && writer.set_key) {
        const char* digit = values.values[UpgradeValues::kLegacy] != 0 ? "1" : "0";
        bool all_written = true;
        for (const Upgrade& row : upgrade_table()) {
            // The call stands before the && so that a failed write does not skip the rows after
            // it.
            all_written = writer.set_key(std::string("upgrade_") + row.key, digit) && all_written;
        }
        // Differs from the old game: the legacy line goes only once all five lines replacing it were
        // written; removing it after a failed write would lose the player's choice.
        if (all_written && writer.remove_key) writer.remove_key("bugfixes");
    }
    // This comes after the writes, which use the parsed digit, so the file keeps the player's
    // choice while the upgrades are off in this run.
    if (as_shipped) set_upgrade_bits(0);
}

std::uint32_t upgrade_bits() {
    const auto& table = upgrade_table();
    const Switches& s = switches();
    std::uint32_t mask = 0;
    for (int i = 0; i < kUpgradeCount; ++i) {
        if (s.*(table[i].field) != 0) mask |= std::uint32_t{1} << i;
    }
    return mask;
}

void set_upgrade_bits(std::uint32_t mask) {
    const auto& table = upgrade_table();
    Switches& s = switches();
    for (int i = 0; i < kUpgradeCount; ++i) {
        // The & 1 keeps the byte at 0 or 1 and drops the mask's other bits; bits 5 and up are
        // never looked at.
        s.*(table[i].field) = (mask >> i) & 1u;
    }
}

void use_host_upgrades(std::uint32_t mask) {
    // A second host mask must not be saved as the player's own. With own mask 0x12, then host
    // masks 0x05 and 0x03, a restore still returns to 0x12.
    if (!g_host_in_force) {
        g_own_mask = upgrade_bits();
        g_host_in_force = true;
    }
    set_upgrade_bits(mask);
}

void restore_own_upgrades() {
    if (!g_host_in_force) return;
    g_host_in_force = false;
    set_upgrade_bits(g_own_mask);
}

bool host_upgrades_in_force() {
    return g_host_in_force;
}

const std::vector<std::string>& reset_keys() {
    // The lambda runs once, on the first call; later calls return the same vector, with the
    // upgrade keys following the table's row order.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k{"bugfixes",      "widemenus", "precisemouse",     "rawmouse",
                                   "rawmouse_mac",  "rumble",    "throttle_reverse", "joystick",
                                   "joystick_axes", "windowed"};
        for (const Upgrade& row : upgrade_table()) k.push_back(std::string("upgrade_") + row.key);
        return k;
    }();
    return keys;
}

void reset_switches() {
    // While a host's mask applies, the upgrades belong to the host and are left alone. Otherwise
    // the default UpgradeValues, all -1, turns every row on.
    if (!g_host_in_force) apply_upgrade_values(UpgradeValues{});
    Switches& s = switches();
    s.wide_menus = 1;
    s.raw_mouse = 1;
    s.precise_mouse = 0;
    // Calling an empty std::function throws, so the hook runs only when one is installed.
    if (const auto& rumble = rumble_slot()) rumble();
    s.throttle_reverse = 1;
}

void set_config_writer(ConfigWriter writer) {
    writer_slot() = std::move(writer);
}

const ConfigWriter& config_writer() {
    return writer_slot();
}

void set_rumble_on(std::function<void()> turn_on) {
    rumble_slot() = std::move(turn_on);
}

}  // namespace korv3
