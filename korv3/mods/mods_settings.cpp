/*
 * Keeps one process-wide value behind each accessor, in a function-local static handed out by
 * reference, so an assignment through the call is what every later call sees. The start-up
 * function fills several of them through these same accessors. The two list helpers at the end
 * touch none of this state and edit only the vector they are given.
 */
#include "korv3/mods/mods_settings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace korv3 {

std::string& mods_write_folder() {
    static std::string folder;
    return folder;
}

std::string& mods_install_folder() {
    static std::string folder;
    return folder;
}

std::vector<std::string>& mods_mounted_names() {
    static std::vector<std::string> names;
    return names;
}

std::uint32_t& mods_screen_id() {
    static std::uint32_t id = 0;
    return id;
}

std::string& mods_entry_at_start() {
    static std::string key;
    return key;
}

bool& open_mods_at_start() {
    static bool open = false;
    return open;
}

// Calling an empty std::function throws std::bad_function_call, so test the returned object before
// calling it; the same holds for the other function objects below.
ModsMissionStart& mods_edit_mission_start() {
    static ModsMissionStart start;
    return start;
}

ModsEditBegin& mods_edit_begin_call() {
    static ModsEditBegin begin;
    return begin;
}

ModsMissionStart& mods_play_mission_start() {
    static ModsMissionStart start;
    return start;
}

ModsEntryRestart& mods_restart_into_entry() {
    static ModsEntryRestart restart;
    return restart;
}

ModsMissionRestart& mods_restart_into_mission() {
    static ModsMissionRestart restart;
    return restart;
}

ModsMenuRestart& ia_mods_restart() {
    static ModsMenuRestart restart;
    return restart;
}

// Shares its type with ia_mods_restart but has its own static, so filling one leaves the other as
// it was.
ModsMenuRestart& mp_mods_restart() {
    static ModsMenuRestart restart;
    return restart;
}

std::string& entry_pilot_to_pick() {
    static std::string pilot;
    return pilot;
}

std::uint32_t& ia_mods_state_id() {
    static std::uint32_t id = 0;
    return id;
}

std::uint32_t& mp_mods_state_id() {
    static std::uint32_t id = 0;
    return id;
}

bool& pilot_picked_for_multiplayer() {
    static bool picked = false;
    return picked;
}

bool& open_on_multiplayer() {
    static bool open = false;
    return open;
}

void set_mods_settings_at_start(const std::string& write_folder, const std::vector<std::string>& mounted,
                                const std::string& mods_entry, bool open_mods) {
    mods_write_folder() = write_folder;
    mods_mounted_names() = mounted;
    mods_entry_at_start() = mods_entry;
    // The flag is only raised here: passing false leaves an earlier request standing. The campaign
    // key is stored either way, but logged only together with the request.
    if (open_mods) {
        open_mods_at_start() = true;
        std::printf("kv3: the main menu opens on MODS (--open-mods)\n");
        if (!mods_entry.empty())
            std::printf("kv3: MODS opens with the campaign %s chosen (--mods-entry)\n", mods_entry.c_str());
    }
}

// Order is not restored by toggling twice: {a, b} becomes {b}, then {b, a}. With duplicates, one
// call leaves the later copies in.
void list_toggle_name(std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end())
        names.erase(it);
    else
        names.push_back(name);
}

bool list_move_name(std::vector<std::string>& names, const std::string& name, std::int32_t step) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) return false;
    // Widened to 64 bits so that an extreme step cannot overflow before the range check. In a list
    // of three, index 2 with step 1 gives 3 and is refused.
    const std::int64_t place = static_cast<std::int64_t>(it - names.begin()) + step;
    if (place < 0 || place >= static_cast<std::int64_t>(names.size())) return false;
    // Only the two ends trade places, nothing between shifts: {a, b, c} with c moved by -2 becomes
    // {c, b, a}. A step of 0 changes nothing yet returns true.
    std::swap(*it, names[static_cast<std::size_t>(place)]);
    return true;
}

}  // namespace korv3
