/*
 * Shows one mission's salvage chance in a form and writes it into the mod.txt of the campaign
 * being edited. Opening fills a single static state from the running mission, the file and the
 * game's present value, and the form's rows point into that state. OK checks the typed text, waits
 * for the save prompt if one is needed, and then replaces the file only when its text would
 * change. Refusals keep the window open and appear in its last row; results go out as an editor
 * message.
 */
#include "korv3/editor_windows/mission_settings.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/compat.h"
#include "korv3/editor_save/editor_marker.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/salvage_keys.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

std::string mod_txt_path(const std::string& write_folder, const std::string& folder) {
    return platform::u8text(platform::u8path(write_folder) / "mods" / platform::u8path(folder) / "mod.txt");
}

std::string read_text(const std::string& path) {
    // Cleared on failure so that a partly filled string never passes for the file's text.
    std::string text;
    if (platform::read_regular_file(path, text, platform::kMaxTextFileBytes) != platform::ReadWhole::ok)
        text.clear();
    return text;
}

// The row holds its own copy of the text, so the state and the label are both set. This relies on
// the hint being the last row pushed in open_mission_settings.
void set_hint(const std::string& text) {
    MissionSettingsState& s = mission_settings_state();
    s.hint = text;
    if (!s.window.fields.empty()) s.window.fields.back().label = text;
}

void cancel() {
    editor_window_close(&mission_settings_state().window);
}

}  // namespace

MissionSettingsState& mission_settings_state() {
    static MissionSettingsState state;
    return state;
}

void open_mission_settings() {
    const ModsEditState& mods = mods_edit_state();
    if (!mods.active) {
        editor_message("MISSION SETTINGS writes into a mod: open a mission from MODS, MISSIONS");
        return;
    }
    const MissionState& m = mission_state();
    if (m.world < 0 || m.sound_set_mission <= 0) {
        editor_message("Mission settings: no mission is loaded");
        return;
    }
    MissionSettingsState& s = mission_settings_state();
    s.window = EditorForm();
    s.world.clear();
    s.chance_text.clear();
    s.hint.clear();
    s.world = world_name(m.world);
    s.mission = m.sound_set_mission;
    const std::string write_folder = mount_list().write_folder;
    // The field shows what this campaign's mod.txt says, while the hint below shows what the game
    // uses now and which mod gave it. The two can differ, since a written chance counts only from
    // the next start.
    if (!mods.campaign.empty() && !write_folder.empty()) {
        const std::int32_t c =
            mod_mission_salvage(read_text(mod_txt_path(write_folder, mods.campaign)), s.world, s.mission);
        if (c >= 0) s.chance_text = std::to_string(c);
    }
    std::string mod;
    const std::int32_t now = mission_salvage_chance(s.world, s.mission, &mod);
    s.hint = now < 0
                 ? "Now: the original's, 1 in 2. 0 to 100; empty: none of its own"
                 : "Now: " + std::to_string(now) + " in 100 (" + mod + "). 0 to 100; empty: none of its own";

    s.window.title = "Mission settings";
    FormField title;
    title.label = "Mission: " + s.world + " " + std::to_string(s.mission);
    s.window.fields.push_back(std::move(title));
    // Static because the row keeps the address, which must outlive this call.
    static unsigned three = 3;
    FormField chance;
    chance.label = "salvage chance";
    chance.kind = FormField::kTextInput;
    chance.text = &s.chance_text;
    chance.max_length = &three;
    s.window.fields.push_back(std::move(chance));
    FormField hint;
    hint.label = s.hint;
    s.window.fields.push_back(std::move(hint));
    s.window.buttons.push_back({"OK", mission_settings_ok});
    s.window.buttons.push_back({"Cancel", cancel});
    editor_window_open(&s.window);
}

void mission_settings_ok() {
    MissionSettingsState& s = mission_settings_state();
    const std::string t = trim_blanks(s.chance_text);
    // -1 stands for "no line of its own". Blanks only leave it at -1 and the line is taken out; "
    // 40 " is trimmed and gives 40; text that is no valid chance stops here with the window still
    // open.
    std::int32_t chance = -1;
    if (!t.empty() && !salvage_chance_number(t, chance)) {
        set_hint("A whole number from 0 to 100, or empty for none of its own");
        return;
    }
    // When this returns false the save prompt calls mission_settings_ok again later, so the steps
    // above run twice and must change nothing but the hint. The campaign folder is read only after
    // this point.
    if (!editor_save_ready([] { mission_settings_ok(); })) return;
    const std::string folder = mods_edit_state().campaign;
    const std::string write_folder = mount_list().write_folder;
    if (folder.empty() || write_folder.empty() || !made_by_editor(write_folder, folder)) {
        set_hint("mods\\" + folder + " was not made by the editor, so it is never written");
        return;
    }
    const std::string path = mod_txt_path(write_folder, folder);
    const std::string old_text = read_text(path);
    const std::string new_text = set_mission_salvage_line(old_text, s.world, s.mission, chance);
    const std::string label = s.world + " mission " + std::to_string(s.mission);
    // Typing the chance that is already there, or leaving the field empty when there is no line,
    // ends here without touching the file.
    if (new_text == old_text) {
        editor_window_close(&s.window);
        editor_message("Mission settings: nothing changed for " + label);
        return;
    }
    // Differs from the old game: mod.txt was written over in place, so a failed
    // write left it cut; it is written whole under a temporary name first.
    if (!replace_editor_file(path, new_text)) {
        set_hint("mods\\" + folder + "\\mod.txt could not be written");
        return;
    }
    editor_window_close(&s.window);
    if (chance >= 0) {
        editor_message(label + ": a kill's salvage offered " + std::to_string(chance) +
                       " times in 100, written into " + folder + " (mod.txt); from the next start");
    } else {
        editor_message(label + ": its own salvage chance taken out of " + folder +
                       " (mod.txt); from the next start");
    }
}

}  // namespace korv3
