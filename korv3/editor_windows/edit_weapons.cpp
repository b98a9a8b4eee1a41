/*
 * Fills, shows and saves the New Weapon form. Opening it loads a weapon table into the one shared
 * WeaponsWindow, from the mod's own text file or else from an archive, and builds rows that point
 * straight into that state, so an edit in a row needs no copying back. Picking another weapon to
 * copy refills the numbers, names and effects from the table. OK checks the new key against the
 * game's weapons and the table, then writes the table first and mod.txt second, and closes the
 * window once the table is written.
 */
#include "korv3/editor_windows/edit_weapons.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "draxel/qarchive/archive.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qutil/compat.h"
#include "korv3/editor_save/editor_marker.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/editor_windows/teleport.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/net_editor/net_editor.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "upgrades/editor/editor_hooks.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace {

namespace fs = std::filesystem;

// The display names of the two tech sides.
constexpr const char* kClanName = "Clan";
constexpr const char* kSphereName = "Inner Sphere";

// Worked out from the campaign being edited at the time of the call; the window keeps no path of
// its own.
fs::path mod_folder() {
    return platform::u8path(mount_list().write_folder) / "mods" /
           platform::u8path(mods_edit_state().campaign);
}

// Every result but ok comes back as false, so the caller learns that the read failed but not why.
bool read_whole(const std::string& path, std::string& out, std::size_t cap) {
    return platform::read_regular_file(path, out, cap) == platform::ReadWhole::ok;
}

// The table and where it came from; false with the reason.
bool find_table(WeaponsWindow& s, std::string& reason) {
    const fs::path own = mod_folder() / "qbd" / "weapons.qrd";
    std::error_code ec;
    // symlink_status looks at the entry itself and does not follow a link, so a link to nowhere
    // still counts as the mod's own file. An error while looking goes on to the archives below.
    if (fs::symlink_status(own, ec).type() != fs::file_type::not_found && !ec) {
        // weapons_ok reads this flag to choose between the text file and the archive as the place
        // to write.
        s.own_file = true;
        std::string text;
        read_whole(platform::u8text(own), text, platform::kMaxTextFileBytes);
        std::string error;
        s.table = reader_text_to_binary(text, error);
        // An empty table means the text did not convert. The archives are not tried then, so the
        // user hears of the broken file instead of editing a table the mod does not use.
        if (s.table.empty()) {
            reason = "the mod's qbd\\weapons.qrd: " + error;
            return false;
        }
        return true;
    }
    std::string path = platform::u8text(mod_folder() / "qbd" / "reader.qbd");
    // The mod's own archive comes first; the lookup by game path is made only when that one does
    // not exist.
    if (!fs::exists(platform::u8path(path), ec)) path = find_game_file("qbd\\reader.qbd");
    if (path.empty()) {
        reason = "qbd\\reader.qbd is not found";
        return false;
    }
    std::string archive;
    if (!read_whole(path, archive, platform::kMaxGameFileBytes)) {
        reason = path + " is not an archive the game reads";
        return false;
    }
    return weapons_qrd_from_archive(archive, path, s.table, reason);
}

// The row text of the weapon= line.
std::string row_text(const WeaponsWindow& s) {
    // The order is that of the tech row's choices in open_edit_weapons and of the indexes set in
    // weapons_copy_changed; change all three together.
    static const char* const kTech[] = {"clan", "sphere", "any", "none"};
    // An index outside 0 to 3 goes to the nearer end: -1 gives clan, 7 gives none.
    const int tech = s.tech_index < 0 ? 0 : (s.tech_index > 3 ? 3 : s.tech_index);
    // The name LASER9 with ammo index 1 and tech index 2 gives "LASER9 ammo=no tech=any"; a title
    // is added only when it differs from the name.
    std::string row = s.name + " ammo=" + (s.ammo_index == 0 ? "yes" : "no") + " tech=" + kTech[tech];
    if (!s.title.empty() && s.title != s.name) row += " title=" + s.title;
    return row;
}

// Makes a row of label and kind alone, with no value behind it, as the message row needs.
void add_row(EditorForm& form, const std::string& label, std::uint32_t kind) {
    FormField row;
    row.label = label;
    row.kind = kind;
    form.fields.push_back(std::move(row));
}

}  // namespace

// One state for the whole program, made on the first call. Its address stays the same, which the
// form's rows count on, since they hold pointers to its members.
WeaponsWindow& weapons_window() {
    static WeaponsWindow state;
    return state;
}

// The message row is found as the last field of the form, so no row may be added after it. With no
// form built, only the stored message changes.
void edit_weapons_status(const std::string& text) {
    WeaponsWindow& s = weapons_window();
    s.message = text;
    if (!s.form.fields.empty()) s.form.fields.back().label = text;
}

void open_edit_weapons() {
    if (!mods_edit_state().active) {
        editor_status("EDIT WEAPONS writes into a mod: open a mission from MODS, MISSIONS");
        return;
    }
    WeaponsWindow& s = weapons_window();
    // Differs from the old game: a build that failed left an open window of
    // an earlier build emptied, drawn with no title; it is closed first.
    editor_window_close(&s.form);
    // The state outlives the window, so each opening resets it member by member. A member added to
    // WeaponsWindow needs its own line here, or its value carries over from the last opening.
    s.form = EditorForm();
    s.table.clear();
    s.copy_keys.clear();
    s.table_keys.clear();
    s.copy_index = s.ammo_index = s.tech_index = 0;
    s.name.clear();
    s.title.clear();
    s.message.clear();
    s.stats = WeaponStats();
    s.name_max = 31;
    s.effect_index.fill(0);
    for (auto& c : s.effect_choices) c.clear();
    s.own_file = false;

    std::string reason;
    if (!find_table(s, reason)) {
        editor_status("New Weapon: " + reason);
        return;
    }
    // copy_keys is what the user can pick from; table_keys serves to find clashes and to make up a
    // fresh name.
    s.copy_keys = weapon_table_known_keys(s.table.data(), s.table.size());
    s.table_keys = weapon_table_keys(s.table.data(), s.table.size());
    for (int k = 0; k < kWeaponEffectSlots; ++k) {
        // Entry 0 is (none) in every slot, so index 0 means no effect and real names start at 1.
        // Copying, saving and the preview all count on this.
        s.effect_choices[static_cast<std::size_t>(k)] = {"(none)"};
        for (std::string& e : weapon_effect_choices(s.table.data(), s.table.size(), k))
            s.effect_choices[static_cast<std::size_t>(k)].push_back(std::move(e));
    }

    EditorForm& f = s.form;
    f.title = "New Weapon";
    FormField copy;
    copy.label = "copy of";
    copy.kind = FormField::kChoice;
    copy.choices = s.copy_keys;
    copy.int_value = &s.copy_index;
    // A new pick rereads every field, so numbers typed before it are lost.
    copy.on_change = weapons_copy_changed;
    f.fields.push_back(std::move(copy));
    FormField name;
    name.label = "name";
    name.kind = FormField::kTextInput;
    name.text = &s.name;
    name.max_length = &s.name_max;
    f.fields.push_back(std::move(name));
    FormField ammo;
    ammo.label = "ammo";
    ammo.kind = FormField::kChoice;
    ammo.choices = {"yes", "no"};
    // Index 0 is yes and 1 is no, the same way round as in row_text.
    ammo.int_value = &s.ammo_index;
    f.fields.push_back(std::move(ammo));
    FormField tech;
    tech.label = "tech";
    tech.kind = FormField::kChoice;
    tech.choices = {kClanName, kSphereName, "any", "none"};
    tech.int_value = &s.tech_index;
    f.fields.push_back(std::move(tech));
    FormField title;
    title.label = "title";
    title.kind = FormField::kTextInput;
    title.text = &s.title;
    f.fields.push_back(std::move(title));
    // Each label is tied to the address of a member of stats. weapons_copy_changed assigns to the
    // same object in place, so the rows need no rebuilding when the numbers change.
    const std::pair<const char*, float*> numbers[] = {{"damage", &s.stats.damage},
                                                      {"heat", &s.stats.heat},
                                                      {"range", &s.stats.range},
                                                      {"fire rate", &s.stats.fire_rate},
                                                      {"velocity", &s.stats.velocity}};
    for (const auto& [label, value] : numbers) {
        FormField row;
        row.label = label;
        row.kind = FormField::kOptionalFloat;
        row.float_value = value;
        f.fields.push_back(std::move(row));
    }
    const std::pair<std::string, std::int32_t*> wholes[] = {
        {std::string(kClanName) + " tons", &s.stats.clan_tons},
        {std::string(kClanName) + " slots", &s.stats.clan_slots},
        {std::string(kSphereName) + " tons", &s.stats.sphere_tons},
        {std::string(kSphereName) + " slots", &s.stats.sphere_slots},
        {"rounds a ton", &s.stats.ammo_rounds}};
    for (const auto& [label, value] : wholes) {
        FormField row;
        row.label = label;
        row.kind = FormField::kInt;
        row.int_value = value;
        f.fields.push_back(std::move(row));
    }
    for (int k = 0; k < kWeaponEffectSlots; ++k) {
        FormField row;
        row.label = weapon_effect_slots[k].label;
        row.kind = FormField::kChoice;
        row.choices = s.effect_choices[static_cast<std::size_t>(k)];
        row.int_value = &s.effect_index[static_cast<std::size_t>(k)];
        // k is captured by value, because the loop variable is gone by the time the row changes.
        row.on_change = [k] { preview_weapon_choice(k); };
        f.fields.push_back(std::move(row));
    }
    add_row(f, s.message, FormField::kText);
    f.buttons.push_back({"OK", weapons_ok});
    f.buttons.push_back({"Cancel", weapons_cancel});
    // Comes after the rows are built, as it ends by clearing the message row, and before the
    // window opens, so that the first weapon's values are there from the start.
    weapons_copy_changed();
    editor_window_open(&f);
}

void weapons_copy_changed() {
    WeaponsWindow& s = weapons_window();
    // With nothing to copy the fields keep their defaults from the opening, and weapons_ok refuses
    // to save.
    if (s.copy_keys.empty()) return;
    const int last = static_cast<int>(s.copy_keys.size()) - 1;
    // Keeps the index inside the list for the lookup below and writes it back: with 10 weapons, 12
    // becomes 9 and -1 becomes 0.
    s.copy_index = s.copy_index < 0 ? 0 : (s.copy_index > last ? last : s.copy_index);
    const std::string& key = s.copy_keys[static_cast<std::size_t>(s.copy_index)];
    // Reset first, so that a number the read does not fill shows its default and not that of the
    // weapon picked before.
    s.stats = WeaponStats();
    weapon_stats_read(s.table.data(), s.table.size(), key, s.stats);
    s.name = weapon_new_key(key, s.table_keys);
    // The title starts equal to the name, and row_text leaves it out as long as it stays so.
    s.title = s.name;
    const std::int32_t index = weapon_index(key);
    // A weapon the game's index does not know starts as no ammo and tech none.
    if (index < 0) {
        s.ammo_index = 1;
        s.tech_index = 3;
    } else {
        s.ammo_index = weapon_uses_ammo(index) ? 0 : 1;
        const bool clan = weapon_for_tech(index, 1);
        const bool sphere = weapon_for_tech(index, 2);
        // Both sides give 2 (any), the sphere alone 1, the clan alone 0 and neither 3 (none).
        s.tech_index = clan && sphere ? 2 : (sphere ? 1 : (clan ? 0 : 3));
    }
    WeaponEffects effects{};
    if (!weapon_effects_read(s.table.data(), s.table.size(), key, effects)) effects = WeaponEffects{};
    for (std::size_t k = 0; k < kWeaponEffectSlots; ++k) {
        // Stays at (none) when the weapon names no effect here, or names one that is not among the
        // choices letter for letter.
        s.effect_index[k] = 0;
        if (effects[k].empty()) continue;
        const std::vector<std::string>& choices = s.effect_choices[k];
        for (std::size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] == effects[k]) {
                s.effect_index[k] = static_cast<int>(i);
                break;
            }
        }
    }
    edit_weapons_status("");
}

void weapons_ok() {
    // If the save is not ready yet, this function is handed over to be run again from the top, so
    // nothing may be changed before this line.
    if (!editor_save_ready([] { weapons_ok(); })) return;
    WeaponsWindow& s = weapons_window();
    // The row is built and parsed back, so the checks see the same text that goes into mod.txt.
    // From here on the key is parsed.key, not the typed name.
    const std::string row = row_text(s);
    ModWeaponRow parsed;
    std::string error;
    if (!weapon_row_parse(row, parsed, error)) {
        edit_weapons_status(error);
        return;
    }
    if (weapon_index(parsed.key) >= 0) {
        edit_weapons_status("there is a weapon " + parsed.key + " already");
        return;
    }
    // The table can hold keys the game's index lacks, so it is searched too. ASCII case is
    // ignored: a Laser1 in the table refuses LASER1.
    for (const std::string& k : s.table_keys) {
        if (compat::stricmp_ascii(k.c_str(), parsed.key.c_str()) == 0) {
            edit_weapons_status("weapons.qrd has a " + k + " already");
            return;
        }
    }
    const std::string line = "weapon=" + row;
    // Also guards the lookup of the copied key below, which needs at least one entry.
    if (s.copy_keys.empty()) {
        edit_weapons_status("nothing to copy");
        return;
    }
    const std::string campaign = mods_edit_state().campaign;
    const std::string write_folder = mount_list().write_folder;
    if (!made_by_editor(write_folder, campaign)) {
        edit_weapons_status("mods\\" + campaign + " was not made by the editor, so it is never written");
        return;
    }
    WeaponEffects effects;
    for (std::size_t k = 0; k < kWeaponEffectSlots; ++k) {
        const int i = s.effect_index[k];
        // Index 0 and an index past the end of the choices both come out as (none).
        effects[k] = i <= 0 || static_cast<std::size_t>(i) >= s.effect_choices[k].size()
                         ? "(none)"
                         : s.effect_choices[k][static_cast<std::size_t>(i)];
    }
    const std::string& copied = s.copy_keys[static_cast<std::size_t>(s.copy_index)];
    const bool ammo = parsed.ammo != 0;
    std::string written;
    if (s.own_file) {
        // For a text file only the new weapon's value is made and turned into text. The file is
        // read again here, so the value goes into what is on disk now, not into what was read at
        // the opening.
        const std::vector<std::uint8_t> value = weapon_edit_binary(
            s.table.data(), s.table.size(), copied, parsed.key, s.stats, parsed.tech, ammo, &effects);
        const std::string value_text =
            value.empty() ? std::string() : reader_binary_to_text(value.data(), value.size());
        const fs::path own = mod_folder() / "qbd" / "weapons.qrd";
        std::string old_text;
        read_whole(platform::u8text(own), old_text, platform::kMaxTextFileBytes);
        std::string insert_error;
        std::string convert_error;
        std::string new_text;
        std::vector<std::string> keys;
        if (!value.empty()) {
            new_text = weapon_text_insert(old_text, parsed.key, value_text, insert_error);
            if (!new_text.empty()) {
                // The new text is converted back and its keys are listed before anything is
                // written.
                const std::vector<std::uint8_t> check = reader_text_to_binary(new_text, convert_error);
                keys = weapon_table_keys(check.data(), check.size());
            }
        }
        // The new weapon has to be the last key of the converted text. An empty value or a refused
        // insertion leaves keys empty, so this one test catches those as well.
        if (keys.empty() || keys.back() != parsed.key) {
            edit_weapons_status("the mod's qbd\\weapons.qrd: " +
                                (insert_error.empty() ? convert_error : insert_error));
            return;
        }
        // Differs from the old game: weapons.qrd was written over in place and
        // its failure never looked at; it goes through a temporary file and a
        // failure keeps the window open with the reason.
        std::string why;
        if (!replace_editor_file(platform::u8text(own), new_text, &why)) {
            edit_weapons_status("not saved: " + why);
            return;
        }
        written = "qbd\\weapons.qrd";
    } else {
        // For an archive the whole table is built again with the weapon added, and replaces the
        // weapons.qrd entry.
        const std::vector<std::uint8_t> table = weapon_table_add_binary(
            s.table.data(), s.table.size(), copied, parsed.key, s.stats, parsed.tech, ammo, &effects);
        if (table.empty()) {
            edit_weapons_status("weapons.qrd does not read as one");
            return;
        }
        const SaveResult saved = editor_save_changes("qbd\\reader.qbd", "weapons.qrd", table, false);
        if (!saved.ok) {
            edit_weapons_status("not saved: " + saved.reason);
            return;
        }
        written = "qbd\\reader.qbd";
    }
    const std::string mod_txt = platform::u8text(mod_folder() / "mod.txt");
    std::string old_mod;
    read_whole(mod_txt, old_mod, platform::kMaxTextFileBytes);
    std::string why;
    // Differs from the old game: mod.txt went the same unchecked way; its
    // failure is told, and the window closes all the same, since the weapon
    // itself is written and the same OK again would write it twice.
    const bool lined = replace_editor_file(mod_txt, mod_txt_set_weapon(old_mod, parsed.key, line), &why);
    editor_window_close(&s.form);
    if (!lined) {
        editor_status(parsed.key + " written into " + campaign + " (" + written +
                      "), but not into mod.txt: " + why + "; the mech lab does not offer it");
        return;
    }
    editor_status(parsed.key + " written into " + campaign + " (mod.txt, " + written +
                  "); the mech lab offers it from the next start");
}

// Only the form is closed; the rest of the state stays until the next opening resets it.
void weapons_cancel() {
    editor_window_close(&weapons_window().form);
}

void preview_weapon_choice(int n) {
    WeaponsWindow& s = weapons_window();
    if (n < 0 || n >= kWeaponEffectSlots || n == 2) return;
    const int i = s.effect_index[static_cast<std::size_t>(n)];
    const std::vector<std::string>& names = s.effect_choices[static_cast<std::size_t>(n)];
    // (none) has nothing to show, so it ends without a message.
    if (i <= 0 || static_cast<std::size_t>(i) >= names.size()) return;
    float point[3] = {0.0f, 0.0f, 0.0f};
    if (!editor_player_point(point)) {
        // The camera serves only when there is no player point, and only when it has a position to
        // give.
        if (const float* camera = editor_hooks()->camera_position()) std::memcpy(point, camera, sizeof point);
    }
    const std::string& name = names[static_cast<std::size_t>(i)];
    // The slot number decides how the name is looked up: 1, 5 and 7 are sounds, 2 was turned away
    // above, the others are animations. The numbers follow the order of weapon_effect_slots, so
    // reordering that table means changing them here.
    if (n == 1 || n == 5 || n == 7) {
        if (qsnd::Playable* sound = qsnd::find_sound(name.c_str())) {
            // A sound that is found but does not start falls through to the message at the end,
            // like one that is not found.
            if (qsnd::play_at(sound, point, 1.0f, nullptr) != nullptr) return;
        }
    } else if (qeff::AnimEntry* anim = qeff::anim_by_name(name.c_str())) {
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        if (qeff::anim_play_at(anim, nullptr, point, zero, zero) != nullptr) return;
    }
    editor_status(name + " is not loaded in this mission, so it cannot be shown here");
}

}  // namespace korv3
