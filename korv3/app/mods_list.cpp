/*
 * Keeps a selectable list of mods whose ticks and order the player can change, next to always-on
 * mods that are locked. Changes go through mods_list_lines, which scans the mods folder, merges
 * the always-on and ticked names, filters hidden mods and rebuilds both the rows and the visible
 * entries. on_control edits a copy of the ticks, rebuilds the list from it and then finds the mod
 * again by folder name, because its row may have moved. Folder names are the identity of a mod
 * throughout.
 */
#include "korv3/app/mods_list.h"

#include <algorithm>

#include "korv3/mods/lists/mods_text_fit.h"
#include "korv3/mods/mods_settings.h"

namespace korv3 {

namespace {

bool holds(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string title_of(const ModListRow& row) {
    return row.info.name.empty() ? row.info.folder : row.info.name;
}

}  // namespace

ModsList::ModsList(GameEngine* facade, std::int32_t command_id)
    : FileList(facade, command_id),
      toggle_button(facade, kToggle),
      up_button(facade, kUp),
      down_button(facade, kDown) {}

bool ModsList::is_always_on(const std::string& folder) const {
    return holds(always_on, folder);
}

// "[on]" is one character longer than "[x]", so the other labels get an extra space after their
// third character to keep the names in line: "[x] Foo" becomes "[on] Foo" if always on, else "[x]
// Foo". Without always-on mods the label is left as it is.
std::string ModsList::line_text(const ModListRow& row) const {
    std::string text = mod_list_label(row);
    if (always_on.empty() || text.size() <= 2) return text;
    if (is_always_on(row.info.folder) && text.compare(0, 3, "[x]") == 0) return "[on]" + text.substr(3);
    return text.insert(3, " ");
}

// A need may name a mod by folder or by title, so the title is looked up first and both are
// compared. An empty title is not compared. The first always-on mod that needs this one is the one
// named.
std::string ModsList::always_on_note(const ModListRow& row) const {
    std::string title;
    for (const ModListRow& r : mod_rows) {
        if (r.info.folder == row.info.folder) {
            title = r.info.name;
            break;
        }
    }
    for (const ModListRow& r : mod_rows) {
        if (!is_always_on(r.info.folder) || r.info.folder == row.info.folder) continue;
        for (const auto& need : r.info.needs) {
            if (need.first == row.info.folder || (!title.empty() && need.first == title))
                return "Needed by " + title_of(r) + ": always on.";
        }
    }
    return "Part of this campaign: always on.";
}

// The pointer leads into mod_rows and is void once the list is rebuilt.
const ModListRow* ModsList::selected_row() const {
    if (selection < 0 || selection >= static_cast<std::int32_t>(mod_rows.size())) return nullptr;
    return &mod_rows[static_cast<std::size_t>(selection)];
}

std::string ModsList::details() const {
    const ModListRow* row = selected_row();
    if (row == nullptr) return {};
    const std::string d = cannot_be_used_text(*row, mod_rows);
    if (!is_always_on(row->info.folder)) return d;
    std::string text = always_on_note(*row);
    if (!d.empty()) text += " " + d;
    return text;
}

void ModsList::all_off() {
    // An empty tick list turns off what the player ticked, while the always-on mods stay. They are
    // copied first because the rebuild writes to the member.
    const std::vector<std::string> own = always_on;
    mods_list_lines(*this, mods_root, {}, own, hide_campaign_mods);
}

// The result says whether the action belongs to this list; `changed` says whether the list was
// rebuilt. Toggling with no selection, or on an always-on mod, returns true with `changed` false.
bool ModsList::on_control(std::int32_t action, bool* changed) {
    if (changed != nullptr) *changed = false;
    if (action == kList) return true;
    if (action != kToggle && action != kUp && action != kDown) return false;
    note.clear();
    const ModListRow* row = selected_row();
    if (row == nullptr) return true;
    // Copied by value, since the rebuild below replaces the rows that `row` points into.
    const std::string name = row->info.folder;
    if (is_always_on(name)) {
        note = always_on_note(*row);
        return true;
    }
    std::vector<std::string> ticks = tick_list;
    bool turning_on = false;
    if (action == kToggle) {
        // Has to be read before the toggle, which alters `ticks`.
        turning_on = !holds(ticks, name);
        list_toggle_name(ticks, name);
    } else if (!list_move_name(ticks, name, action == kUp ? -1 : 1)) {
        return true;
    }
    const std::vector<std::string> own = always_on;
    mods_list_lines(*this, mods_root, ticks, own, hide_campaign_mods);
    for (std::size_t i = 0; i < mod_rows.size(); ++i) {
        if (mod_rows[i].info.folder != name) continue;
        const std::vector<std::string> warnings = mod_rows[i].needs_lines;
        select(static_cast<std::int32_t>(i));
        // Warnings appear only when a mod is being turned on. With three of them, the note is the
        // first one followed by "(2 more: ...)".
        if (turning_on && !warnings.empty()) {
            note = warnings.front();
            if (warnings.size() > 1)
                note += " (" + std::to_string(warnings.size() - 1) + " more: INFO on the MODS screen)";
        }
    }
    if (changed != nullptr) *changed = true;
    return true;
}

// `ticks` must not be list.tick_list itself, because that vector is cleared before `ticks` is
// read; on_control passes a copy for this reason.
void mods_list_lines(ModsList& list, const std::string& write_folder, const std::vector<std::string>& ticks,
                     const std::vector<std::string>& always_on, bool hide_campaign_mods) {
    list.mods_root = write_folder;
    if (&always_on != &list.always_on) list.always_on = always_on;
    list.hide_campaign_mods = hide_campaign_mods;
    const std::vector<ModInfo> scanned = scan_mods(write_folder);
    std::vector<std::string> campaign_only;
    if (list.hide_campaign_only) {
        for (const ModInfo& m : scanned)
            if (m.is_campaign_only()) campaign_only.push_back(m.folder);
    }
    // Always-on names are dropped here so that a mod is not listed in both groups, and
    // campaign-only ones when those are hidden. A name with no mod in the folder passes and gets
    // its own row below.
    list.tick_list.clear();
    for (const std::string& name : ticks) {
        if (!holds(list.always_on, name) && !holds(campaign_only, name)) list.tick_list.push_back(name);
    }
    const std::int32_t remembered = list.selection;

    std::vector<std::string> on = list.always_on;
    on.insert(on.end(), list.tick_list.begin(), list.tick_list.end());
    std::vector<ModListRow> found = mod_list_info(scanned, on);

    // The named mods lead the found rows, in the order of `on`; a ticked name
    // without a mod gets its row in that place.
    std::vector<ModListRow> ordered;
    std::vector<std::string> placed;
    std::size_t next = 0;
    for (const std::string& name : on) {
        if (holds(placed, name)) continue;
        placed.push_back(name);
        if (next < found.size() && found[next].info.folder == name) {
            ordered.push_back(std::move(found[next++]));
        } else if (holds(list.tick_list, name)) {
            // Differs from the old game: a ticked mod gone from the mods folder
            // is listed, so that its box can turn it off; it stayed ticked
            // with no line to untick it by.
            ModListRow ghost;
            ghost.info.folder = name;
            ghost.info.problem = kTickedModGone;
            ghost.on = true;
            ordered.push_back(std::move(ghost));
        }
    }
    for (; next < found.size(); ++next) ordered.push_back(std::move(found[next]));

    list.mod_rows.clear();
    for (ModListRow& row : ordered) {
        const bool ghost = row.info.problem == kTickedModGone && row.info.path.empty();
        // Always-on mods and rows for missing mods skip both filters, so they are listed even when
        // campaign mods are hidden.
        if (!ghost && !holds(list.always_on, row.info.folder)) {
            if (hide_campaign_mods && row.info.makes_campaign()) continue;
            if (holds(campaign_only, row.info.folder)) continue;
        }
        list.mod_rows.push_back(std::move(row));
    }

    list.clear();
    const qtwod::FontText* font = list.rows_font();
    // Entries are added in step with mod_rows, so an entry's position is also its row index, which
    // selected_row relies on. Always-on entries carry the same index plus kAlwaysOnValue.
    for (std::size_t i = 0; i < list.mod_rows.size(); ++i) {
        const std::string text = mods_text_fit(list.line_text(list.mod_rows[i]), font, 200, 25);
        std::int32_t value = static_cast<std::int32_t>(i);
        if (list.is_always_on(list.mod_rows[i].info.folder)) value += ModsList::kAlwaysOnValue;
        list.entries.push_back(FileList::Entry{text, value});
    }
    list.refresh_rows();
    // The old position is kept if it still exists; a remembered 5 in a list of four rows falls
    // back to 0. An empty list selects nothing.
    if (list.count() > 0) list.select(remembered > 0 && remembered < list.count() ? remembered : 0);
}

}  // namespace korv3
