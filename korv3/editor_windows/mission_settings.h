#pragma once
// The editor's MISSION SETTINGS window: the running mission's own salvage
// chance, kept as a mission_salvage= line of the campaign copy's mod.txt and
// taken into the game when its mods are next mounted. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "korv3/editor_windows/editor_files.h"
#include "upgrades/editor/editor_form.h"

namespace korv3 {

struct MissionSettingsState {
    EditorForm window;
    std::string world;
    std::int32_t mission = 0;
    // The "salvage chance" field: at most 3 characters.
    std::string chance_text;
    // The last row: "Now: ..." or a refusal of OK.
    std::string hint;
};
MissionSettingsState& mission_settings_state();

// The " MISSION SETTINGS" row of the editor's menu.
void open_mission_settings();
// The window's OK; also the continuation of the save prompt.
void mission_settings_ok();

}  // namespace korv3
