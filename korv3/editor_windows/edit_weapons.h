#pragma once
// The editor's EDIT WEAPONS window ("New Weapon"): a copy of a weapon of the
// game's weapon table under a new key, with its numbers and effect names
// changed, written into the campaign copy being edited from MODS (its own
// qbd\weapons.qrd text file, else the weapons.qrd entry of its
// qbd\reader.qbd) with its weapon= line in mod.txt. Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "korv3/editor_windows/editor_files.h"
#include "korv3/mechtables/weapon_table.h"
#include "upgrades/editor/editor_form.h"

namespace korv3 {

struct WeaponsWindow {
    std::vector<std::uint8_t> table;
    std::vector<std::string> copy_keys;
    std::vector<std::string> table_keys;
    int copy_index = 0;
    int ammo_index = 0;
    int tech_index = 0;
    std::string name;
    std::string title;
    std::string message;
    WeaponStats stats;
    unsigned name_max = 31;
    std::array<int, kWeaponEffectSlots> effect_index{};
    std::array<std::vector<std::string>, kWeaponEffectSlots> effect_choices;
    bool own_file = false;
    EditorForm form;
};
WeaponsWindow& weapons_window();

// The " EDIT WEAPONS" row of the editor's menu.
void open_edit_weapons();
// The "copy of" row's change: every field from the chosen weapon.
void weapons_copy_changed();
// OK (also the save prompt's continuation) and Cancel.
void weapons_ok();
void weapons_cancel();
// The window's message and its last row.
void edit_weapons_status(const std::string& text);
// The change of effect row `slot`: the picked sound or effect animation shown
// in the running mission at the player's vehicle, else at the camera.
void preview_weapon_choice(int slot);

}  // namespace korv3
