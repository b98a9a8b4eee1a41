/*
 * Counts how many open screens hold each sound bank, and gives menu controls their sounds through
 * the current 2D host. Each screen keeps its own list of names, while one map shared by all
 * screens holds the counts; adding raises a count and releasing lowers it, with the bank unloaded
 * at zero. Sound lookups give 0 or none while the small-fixes switch is off.
 */
#include "korv3/sound/menu_sounds.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"

namespace korv3 {

namespace {

// Bank name to the number of screens holding it; made on first use.
std::map<std::string, std::int32_t, std::less<>>& screen_bank_counts() {
    // The transparent comparison lets screen_bank_count look up a string_view without building a
    // string.
    static std::map<std::string, std::int32_t, std::less<>> counts;
    return counts;
}

bool configuration_taken() {
    return qsnd::sound_state().configured != 0;
}

struct Substitute {
    const char* name;
    const char* instead;
};
constexpr Substitute kSubstitutes[] = {
    {"lab_select", "box_rollover"},
    {"brief_rollover", "menu_rollover"},
    {"brief_select", "menu_select"},
};

}  // namespace

void ScreenSounds::add(const char* name) {
    if (!small_fixes_switch() || !configuration_taken() || name == nullptr) return;
    qsnd::Bank* bank = qsnd::find_bank(name);
    if (bank == nullptr) return;
    if (std::find(banks_.begin(), banks_.end(), name) != banks_.end()) return;
    std::int32_t& count = screen_bank_counts()[name];
    // Loading is skipped only when a screen already holds the bank and it is still loaded. If the
    // load gives 0 the screen takes nothing, and the count stays as it was.
    if ((count == 0 || bank->loaded == 0) && qsnd::load_bank_sounds(bank) == 0) return;
    ++count;
    banks_.emplace_back(name);
}

// The switch is not asked here, so banks taken while it was on are still let go after it is turned
// off. Clearing the list makes a second call, such as the destructor's, do nothing.
void ScreenSounds::release() {
    auto& counts = screen_bank_counts();
    for (auto it = banks_.rbegin(); it != banks_.rend(); ++it) {
        auto found = counts.find(*it);
        if (found == counts.end() || found->second <= 0) continue;
        if (--found->second == 0 && configuration_taken()) (void)qsnd::unload_bank(it->c_str());
    }
    banks_.clear();
}

std::int32_t screen_bank_count(const char* name) {
    if (name == nullptr) return 0;
    const auto& counts = screen_bank_counts();
    const auto found = counts.find(std::string_view(name));
    return found != counts.end() ? found->second : 0;
}

void set_menu_button_sounds(qtwod::Control& control) {
    const bool on = small_fixes_switch();
    if (control.rollover_sound == 0) {
        // With the switch off the sound stays 0, yet the volume is still set to 1.
        control.rollover_sound = on ? qtwod::current_host()->load_sound("menu_rollover") : 0;
        control.rollover_volume = 1.0f;
    }
    if (control.activate_sound == 0) {
        control.activate_sound = on ? qtwod::current_host()->load_sound("menu_select") : 0;
        control.activate_volume = 1.0f;
    }
}

std::uint32_t menu_sound(const char* name) {
    return small_fixes_switch() ? qtwod::current_host()->load_sound(name) : 0;
}

void play_menu_sound(const char* name) {
    if (!small_fixes_switch()) return;
    qtwod::Host* host = qtwod::current_host();
    const std::uint32_t sound = host->load_sound(name);
    if (sound != 0) (void)host->play_sound(sound, 1.0f);
}

const char* menu_sound_substitute(const char* name) {
    if (name == nullptr || !small_fixes_switch()) return nullptr;
    // The match is exact, so case and trailing spaces count.
    const std::string_view wanted(name);
    for (const Substitute& row : kSubstitutes) {
        if (wanted == row.name) return row.instead;
    }
    return nullptr;
}

}  // namespace korv3
