#pragma once
// The editor's MISSION SETTINGS window: the running mission's own salvage
// chance, kept as a mission_salvage= line of the campaign copy's mod.txt and
// taken into the game when its mods are next mounted. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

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

// The text of mod.txt with the mission's line set (chance 0 to 100) or taken
// out (-1); every other line as it was.
std::string set_mission_salvage_line(std::string_view text, std::string_view world, std::int32_t mission,
                                     std::int32_t chance);
// -1: no mission_salvage line; 1: the line of this world and mission; 0: another.
int mission_salvage_line_kind(std::string_view line, std::string_view world, std::int32_t mission);
// The chance the text gives the mission; -1 when none.
std::int32_t mod_mission_salvage(std::string_view text, std::string_view world, std::int32_t mission);
// Without the spaces, tabs and carriage returns at both ends.
std::string trim_blanks(std::string_view text);

}  // namespace korv3
