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
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string mod_txt_path(const std::string& write_folder, const std::string& folder) {
    return (std::filesystem::path(write_folder) / "mods" / folder / "mod.txt").string();
}

std::string read_text(const std::string& path) {
    std::string text;
    if (platform::read_regular_file(path, text, platform::kMaxTextFileBytes) != platform::ReadWhole::ok)
        text.clear();
    return text;
}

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

std::string trim_blanks(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

int mission_salvage_line_kind(std::string_view line, std::string_view world, std::int32_t mission) {
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos) return -1;
    if (lower(trim_blanks(line.substr(0, eq))) != "mission_salvage") return -1;
    std::istringstream in{std::string(line.substr(eq + 1))};
    std::string word;
    long long number = 0;
    if (!(in >> word) || !(in >> number)) return 0;
    const bool same_world = compat::stricmp_ascii(word.c_str(), std::string(world).c_str()) == 0;
    return same_world && number == mission ? 1 : 0;
}

std::int32_t mod_mission_salvage(std::string_view text, std::string_view world, std::int32_t mission) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (mission_salvage_line_kind(line, world, mission) == 1) {
            MissionSalvage entry;
            if (salvage_chance_key(trim_blanks(line.substr(line.find('=') + 1)), entry)) return entry.chance;
        }
        if (end == text.size()) break;
        at = end + 1;
    }
    return -1;
}

std::string set_mission_salvage_line(std::string_view text, std::string_view world, std::int32_t mission,
                                     std::int32_t chance) {
    const std::string new_line = "mission_salvage=" + std::string(world) + " " + std::to_string(mission) + " " +
                                 std::to_string(chance);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(at, end - at));
        at = end;
    }
    const bool crlf = !lines.empty() && lines[0].size() >= 2 && lines[0].compare(lines[0].size() - 2, 2, "\r\n") == 0;
    const std::string line_end = crlf ? "\r\n" : "\n";
    std::vector<std::string> out;
    bool replaced = false;
    std::ptrdiff_t insert_after = -1;
    for (const std::string& line : lines) {
        std::string_view body(line);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
        const int kind = mission_salvage_line_kind(body, world, mission);
        if (kind == 1) {
            if (chance == -1 || replaced) continue;
            out.push_back(new_line + line_end);
            replaced = true;
        } else {
            out.push_back(line);
            if (kind == 0) insert_after = static_cast<std::ptrdiff_t>(out.size()) - 1;
        }
    }
    if (chance >= 0 && !replaced) {
        if (!out.empty() && out.back().find('\n') == std::string::npos) out.back() += line_end;
        const std::ptrdiff_t at = insert_after >= 0 ? insert_after + 1 : static_cast<std::ptrdiff_t>(out.size());
        out.insert(out.begin() + at, new_line + line_end);
    }
    std::string joined;
    for (const std::string& line : out) joined += line;
    return joined;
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
    if (!mods.campaign.empty() && !write_folder.empty()) {
        const std::int32_t c = mod_mission_salvage(read_text(mod_txt_path(write_folder, mods.campaign)), s.world,
                                                   s.mission);
        if (c >= 0) s.chance_text = std::to_string(c);
    }
    std::string mod;
    const std::int32_t now = mission_salvage_chance(s.world, s.mission, &mod);
    s.hint = now < 0 ? "Now: the original's, 1 in 2. 0 to 100; empty: none of its own"
                     : "Now: " + std::to_string(now) + " in 100 (" + mod + "). 0 to 100; empty: none of its own";

    s.window.title = "Mission settings";
    FormField title;
    title.label = "Mission: " + s.world + " " + std::to_string(s.mission);
    s.window.fields.push_back(std::move(title));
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
    std::int32_t chance = -1;
    if (!t.empty() && !salvage_chance_number(t, chance)) {
        set_hint("A whole number from 0 to 100, or empty for none of its own");
        return;
    }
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
        editor_message(label + ": a kill's salvage offered " + std::to_string(chance) + " times in 100, written into " +
                       folder + " (mod.txt); from the next start");
    } else {
        editor_message(label + ": its own salvage chance taken out of " + folder + " (mod.txt); from the next start");
    }
}

}  // namespace korv3
