/*
 * Runs the two weapon lists of the lab's groups page and moves weapons between them. Choosing a
 * weapon writes its new group through LabWeaponGroups, then show_weapon_groups empties both lists
 * and fills them again from the configuration, so the lists hold no grouping of their own. An
 * entry's value is either a group number, for a header, or an item handle, for a weapon. After the
 * file list has laid out its rows, place_tags spaces them again and puts a location tag under each
 * weapon. The lists must be linked through partner and lab before a choice can move anything.
 */
#include "korv3/app/lab/weapon_list.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

namespace {

// The fill of a location tag.
constexpr std::uint8_t kTagGrey = 25;
// The item kind of weapons.
constexpr std::int32_t kWeaponKind = 1;

}  // namespace

// The function is asked again on each call, so a change of current mech needs no notice here. The
// facade is held by reference and must outlive this object.
FacadeWeaponGroups::FacadeWeaponGroups(GameEngine& facade, std::function<std::uint32_t()> current_mech)
    : engine_(facade), current_mech_(std::move(current_mech)) {}

std::uint32_t FacadeWeaponGroups::current_config() {
    return engine_.mech_config(mech());
}

// A weapon's group is its item's group word.
std::int32_t FacadeWeaponGroups::weapon_group(std::uint32_t item) {
    return engine_.lab_item_value(item);
}

void FacadeWeaponGroups::set_weapon_group(std::uint32_t item, std::int32_t group) {
    engine_.set_lab_item_value(item, group);
}

std::string FacadeWeaponGroups::location_name(std::uint32_t item) {
    const std::int32_t location = engine_.item_location(item, engine_.mech_chassis(mech()));
    return engine_.mech_part_name(location, 0, 0);
}

LabLocationTag::LabLocationTag() {
    set_fill(qvid::pack_rgb16(kTagGrey, kTagGrey, kTagGrey));
    set_alpha(1.0f);
    resize(kWidth, kHeight);
}

void LabLocationTag::place_for_row(std::int32_t x, std::int32_t y) {
    move_to(x - kLeftOfRow, y);
    // For a row at x 100 the tag starts at 97 and its text is anchored at 97 + 172 - 5 = 264.
    label.move_to(x - kLeftOfRow + kWidth - kTextInset, y);
}

// The label is a separate control, so it has to be shown and hidden together with the plate.
void LabLocationTag::set_shown(bool shown) {
    if (shown) {
        show(-1.0f);
        label.show(-1.0f);
    } else {
        hide();
        label.hide();
    }
}

void LabLocationTag::tick(float dt) {
    if ((flags & qtwod::kHidden) != 0) return;
    HudPanel::tick(dt);
    label.tick(dt);
}

LabWeaponList::LabWeaponList(GameEngine* facade, std::int32_t command_id, bool grouped_list)
    : FileList(facade, command_id), grouped(grouped_list) {}

LabWeaponList::~LabWeaponList() {
    // The rows outlive this part of the list: they let go of their tags first.
    for (const auto& row : rows) row->attached = nullptr;
    // The selected row is held apart from the others and can carry a tag too.
    if (selected_row) selected_row->attached = nullptr;
}

bool LabWeaponList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = FileList::read_layout(entry, screen_dialog);
    if (char* name = qrdr::get_text(entry, "STATIC_FONT")) {
        if (qtwod::Host* host = qtwod::current_host()) static_font = host->font_by_name(name);
    }
    return read;
}

bool LabWeaponList::is_header(std::int32_t index) const {
    // Values 0 to 4 mark headers, so a weapon's handle, read as a signed number, must be 5 or more
    // to count as a weapon.
    return grouped && index >= 0 && index < count() &&
           entries[static_cast<std::size_t>(index)].value < kGroups;
}

std::int32_t LabWeaponList::highlighted_group() const {
    if (selection < 0 || selection >= count()) return 0;
    return is_header(selection) ? entries[static_cast<std::size_t>(selection)].value : -1;
}

std::int32_t LabWeaponList::add_group(std::int32_t group) {
    std::string text;
    // Groups count from 0 inside and from 1 on screen: group 0 shows as 1. Without an engine the
    // header is still added, with an empty text.
    if (engine != nullptr) engine->format_message(text, kGroupText, nullptr, group + 1, true);
    if (text.size() > kMaxGroupText) text.resize(kMaxGroupText);
    return add(text.c_str(), group);
}

void LabWeaponList::select(std::int32_t index) {
    if (index < 0 || index >= count()) return;
    if (is_header(index)) {
        highlight(index);
        return;
    }
    // A weapon chosen in the grouped list leaves its group (-1). One chosen in the ungrouped list
    // goes to the group highlighted in the partner; with header value 2 highlighted there, it gets
    // group 2. Without a partner the target is group 0.
    const std::int32_t target = grouped ? -1 : (partner != nullptr ? partner->highlighted_group() : 0);
    // Taken by value before the refill below, which clears the entries.
    const auto item = static_cast<std::uint32_t>(entries[static_cast<std::size_t>(index)].value);
    play_list_sound(1, 1.0f);
    if (lab == nullptr) return;
    lab->set_weapon_group(item, target);
    LabWeaponList* other = partner;
    if (other == nullptr) return;
    // show_weapon_groups expects the ungrouped list first, so the order depends on which list this
    // one is.
    if (grouped) {
        show_weapon_groups(*lab, *other, *this);
    } else {
        show_weapon_groups(*lab, *this, *other);
    }
}

void LabWeaponList::refresh_rows() {
    // The base must run first: place_tags works on the rows it has filled and overrides their
    // positions.
    FileList::refresh_rows();
    place_tags();
}

void LabWeaponList::place_row(FileRow& row, std::int32_t x, std::int32_t y) {
    row.move_to(x, y);
    // Tags belong to row objects, not entries, and a row shows different entries as the list
    // scrolls. A row that turns into a header hides its tag and keeps it for the next weapon.
    auto& tag = tags[&row];
    if (is_header(row.entry)) {
        row.select_font_forced(static_font);
        if (tag) tag->set_shown(false);
        return;
    }
    row.select_font_forced(normal_font);
    if (!tag) {
        tag = std::make_unique<LabLocationTag>();
        tag->label.select_font_forced(normal_font);
    }
    row.attached = tag.get();
    const auto item = static_cast<std::uint32_t>(entries[static_cast<std::size_t>(row.entry)].value);
    // The name is fetched on each placement, because the row may now show another weapon.
    const std::string where = lab != nullptr ? lab->location_name(item) : std::string();
    tag->label.printf("%s", where.c_str());
    tag->label.align = 2;
    tag->place_for_row(x, y);
    tag->set_shown(true);
}

void LabWeaponList::place_tags() {
    if (!visible()) return;
    const std::int32_t x = x_ + offset[0] + spacing[0];
    std::int32_t y = y_ + offset[1];
    // Counts the entries from the top one down, at most one page: 20 entries with top 15 and size
    // 10 give 5. The size must not be negative, as std::clamp needs ordered bounds.
    const std::int32_t n = std::clamp(count() - top, 0, size);
    for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(rows.size()); ++i) {
        FileRow* row = rows[static_cast<std::size_t>(i)].get();
        const bool under_bar = (row->flags & qtwod::kHidden) != 0;
        if (under_bar) {
            // The selected entry shows in the selected row in this row's place.
            if (!selected_row || selected_row->entry != top + i) continue;
            row = selected_row.get();
        }
        if (i > 0) y += kRowStep;
        // The extra gap is left out for the first visible row. A header, a weapon and another
        // header stand at 0, 17 and 39 below the start.
        if (i > 0 && is_header(top + i)) y += kHeaderGap;
        place_row(*row, x, y);
        if (under_bar && bar_image) bar_image->move_to(x + bar_offset[0], y + bar_offset[1]);
    }
    invalidate();
}

void show_weapon_groups(LabWeaponGroups& lab, LabWeaponList& ungrouped, LabWeaponList& grouped) {
    const std::uint32_t config = lab.current_config();
    if (config == 0) return;
    GameEngine* engine = grouped.engine;
    // Must be read before the lists are cleared, since it depends on the current selection and
    // entries.
    const std::int32_t noted = grouped.highlighted_group();
    ungrouped.clear();
    grouped.clear();
    ungrouped.refresh_rows();
    grouped.refresh_rows();
    // Without an engine the list of items is empty, so the helpers below, which use the engine
    // unchecked, are never called.
    const std::vector<std::uint32_t> items =
        engine != nullptr ? engine->config_items(config) : std::vector<std::uint32_t>{};
    // The label is copied at once: the facade reuses the buffer it answers.
    const auto label_of = [engine](std::uint32_t item) { return std::string(engine->lab_item_label(item)); };
    const auto is_weapon = [engine](std::uint32_t item) {
        return engine->lab_item_kind(item) == kWeaponKind;
    };
    for (const std::uint32_t item : items) {
        // A weapon whose group is neither -1 nor 0 to 4 appears in neither list.
        if (is_weapon(item) && lab.weapon_group(item) == -1)
            ungrouped.add(label_of(item).c_str(), static_cast<std::int32_t>(item));
    }
    for (std::int32_t group = 0; group < LabWeaponList::kGroups; ++group) {
        // The header is added even when the group has no weapons, so an empty group can still be
        // chosen as a target.
        grouped.add_group(group);
        for (const std::uint32_t item : items) {
            if (is_weapon(item) && lab.weapon_group(item) == group)
                grouped.add(label_of(item).c_str(), static_cast<std::int32_t>(item));
        }
    }
    const std::int32_t wanted = noted == -1 ? 0 : noted;
    // The header has to be searched for, because its index depends on the weapons before it: with
    // two weapons in group 0, the header of group 1 is entry 3.
    for (std::int32_t i = 0; i < grouped.count(); ++i) {
        if (grouped.is_header(i) && grouped.entries[static_cast<std::size_t>(i)].value == wanted) {
            grouped.highlight(i);
            break;
        }
    }
}

}  // namespace korv3
