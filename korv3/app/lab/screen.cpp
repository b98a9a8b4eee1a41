/*
 * Builds the mech lab dialog, fills its lists and carries the player's actions through to the
 * current mech's configuration and the store. Buttons arrive as numbered commands in on_command,
 * while the chassis, configuration and assigned lists call the screen directly. An edit asks the
 * rules first, changes the configuration, marks it changed, recomputes its spaces and then calls
 * refresh, which rebuilds the visible state from the configuration. While a configuration name is
 * being edited, commands and row choices must first get that edit closed. Handles of 0 and null
 * pointers stand for nothing selected throughout.
 */
#include "korv3/app/lab/screen.h"

#include <algorithm>
#include <cstdio>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/lab/rules.h"
#include "korv3/app/lab/state.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/display_names.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/weapon/weapon_keys.h"

namespace korv3 {

namespace {

constexpr const char* kLabFile = "dlgMechLabII.qrd";
constexpr const char* kLabSection = "LABMENU";
// The position of a key is its page number and also the command its icon sends, so the order must
// match the icon constants below and the range 0 to 6 in on_command.
constexpr const char* kPageKeys[LabScreen::kPages] = {
    "ICON_CHASSIS",     "ICON_WEAPONS",     "ICON_EQUIPMENT", "ICON_CRITICALS",
    "ICON_WEAPONGROUP", "ICON_MISSIONDATA", "ICON_ACCEPT"};
struct PartKey {
    const char* key;
    std::int32_t location;
};
// PART_HEAD first, then the body in binding order.
constexpr PartKey kParts[8] = {{"PART_HEAD", 6}, {"PART_TORSO", 1}, {"PART_LTORSO", 7}, {"PART_RTORSO", 8},
                               {"PART_LLEG", 4}, {"PART_RLEG", 5},  {"PART_LARM", 2},   {"PART_RARM", 3}};
// In the order of the constants kConfigAdd to kConfigSave; the button at position i sends command
// 13 + i.
constexpr const char* kConfigButtonKeys[4] = {"CONFIG_ADD", "CONFIG_RENAME", "CONFIG_DELETE", "CONFIG_SAVE"};
constexpr std::int32_t kIconCriticals = 3;
constexpr std::int32_t kIconWeaponGroup = 4;
constexpr std::int32_t kIconMissionData = 5;
constexpr std::int32_t kIconAccept = 6;
constexpr std::int32_t kConfigAdd = 0, kConfigRename = 1, kConfigDelete = 2, kConfigSave = 3;
constexpr std::int32_t kYes = 1;
// The centre torso row whose text fill_item_lists replaces with the name of the fitted engine. It
// must equal the number that lab_assigned_rows uses for that row.
constexpr std::int32_t kEngineRowText = 593;
constexpr std::int32_t kYesNo = 1;

void set_shown(qtwod::Object2D& o, bool shown) {
    if (shown)
        o.show(-1.0f);
    else
        o.hide();
}

// Turns a missing engine or a missing text into an empty string, so callers can print the result
// without a test.
std::string text_of(GameEngine* e, std::int32_t id) {
    const char* t = e != nullptr ? e->message_string(id) : "";
    return t != nullptr ? t : "";
}

}  // namespace

// Numbers from kFirstModMech up take the mod's title, 0 to 18 a game text (chassis 4 reads text
// 3462), and anything else, -1 included, the fixed word.
std::string lab_chassis_name(GameEngine* e, std::int32_t n) {
    if (n >= kFirstModMech) {
        const char* title = mod_mech_title(n);
        return title != nullptr ? title : "notmech";
    }
    if (n >= 0 && n <= 18) return text_of(e, 3458 + n);
    return "notmech";
}

// The two loaded pictures belong to this class and not to the base. The base is therefore made to
// let go of whichever is on display before they are released.
LabPanel::~LabPanel() {
    qtwod::Host* host = qtwod::current_host();
    if (picture == single || picture == double_wide) use_picture(nullptr);
    for (qimg::Image* p : {single, double_wide, own})
        if (p != nullptr) host->release_image(p);
}

// Loads the two alternative pictures after the base has read its own. A key that is absent leaves
// its pointer as it was, and show_double ignores a null picture.
bool LabPanel::read_primitive(const qrdr::Node* node, const qtwod::Dialog* dialog) {
    const bool read = qtwod::Image::read_primitive(node, dialog);
    qtwod::Host* host = qtwod::current_host();
    if (char* name = node != nullptr ? qrdr::get_text(node, "single") : nullptr)
        single = host->load_image(name);
    if (char* name = node != nullptr ? qrdr::get_text(node, "double") : nullptr)
        double_wide = host->load_image(name);
    return read;
}

void LabPanel::show_double(bool wide) {
    qimg::Image* shown = wide ? double_wide : single;
    if (shown == nullptr) return;
    // If the panel owns the picture it is about to replace, the pointer is kept so that the
    // destructor can still release it.
    if (owns_picture != 0) own = picture;
    use_picture(shown);
}

// The highlight is not moved here. The screen may refuse the choice, for an open name edit or
// unsaved changes, and then the old row has to stay marked.
void LabChoiceList::select(std::int32_t index) {
    if (lab == nullptr || index < 0 || index >= count()) return;
    if (configs)
        lab->select_config_row(index);
    else
        lab->select_chassis_row(index);
}

bool LabMessage::read_primitive(const qrdr::Node* node, const qtwod::Dialog* dialog) {
    qtwod::Host* host = qtwod::current_host();
    if (char* name = node != nullptr ? qrdr::get_text(node, "SOUND") : nullptr;
        name != nullptr && host != nullptr)
        sound = host->load_sound(name);
    volume = 1.0f;
    return qtwod::FontText::read_primitive(node, dialog);
}

// Setting the text is also what sounds the message; a sound of 0 means none was loaded.
void LabMessage::vprintf(const char* format, va_list values) {
    qtwod::FontText::vprintf(format, values);
    if (qtwod::Host* host = qtwod::current_host(); host != nullptr && sound != 0)
        (void)host->play_sound(sound, volume);
}

// The base lays out the rows first, because the tonnage texts are placed from each row's position
// and entry. The configuration list has no tonnage column and stops there.
void LabChoiceList::refresh_rows() {
    FileList::refresh_rows();
    if (configs || !visible()) return;
    qtwod::Host* host = qtwod::current_host();
    const std::int32_t green = host->font_by_name(kRowFont);
    for (const auto& row : rows)
        if ((row->flags & qtwod::kHidden) == 0) mark_row(*row, green);
    // The selected row is a separate object, marked only while the selection lies in the visible
    // window: with top 3 and size 5 that is entries 3 to 7.
    if (selected_row && bar_image && selection >= top && selection < top + size && selection < count())
        mark_row(*selected_row, host->font_by_name(kSelectedRowFont));
}

void LabChoiceList::mark_row(FileRow& row, std::int32_t font) {
    qtwod::Text* tonnage = nullptr;
    // Texts are kept per row object, not per entry, so scrolling reuses them with a new number
    // instead of adding more.
    for (const auto& [row_object, text] : tonnages)
        if (row_object == &row) tonnage = text.get();
    const std::int32_t entry_index = row.entry;
    // The entry's value is the store item's id, as fill_chassis_list stored it. An index out of
    // range gives no item and the row loses its tonnage.
    const ConfigItem* item = engine != nullptr && entry_index >= 0 && entry_index < count()
                                 ? engine
                                       ->item_by_id(static_cast<std::uint32_t>(
                                           entries[static_cast<std::size_t>(entry_index)].value))
                                       .item
                                 : nullptr;
    // Only items of kind 0 are chassis. A text left from an earlier entry in this row is hidden,
    // or it would show the wrong tonnage.
    if (item == nullptr || item->kind() != 0) {
        if (tonnage != nullptr) tonnage->hide();
        return;
    }
    if (tonnage == nullptr) {
        tonnages.emplace_back(&row, std::make_unique<qtwod::Text>());
        tonnage = tonnages.back().second.get();
    }
    row.attached = tonnage;
    // The selected row's text is set to the font after it is shown, the others' before.
    const bool selected = &row == selected_row.get();
    if (!selected) tonnage->select_font_forced(font);
    tonnage->printf("%.1f", static_cast<double>(mech_mass(item->type())));
    tonnage->move_to(row.x() + kTonnageColumn, row.y());
    tonnage->show(-1.0f);
    if (selected) tonnage->select_font_forced(font);
}

// The four configuration buttons are described inside the list's own entry, so they are bound here
// and not by the screen. The screen must have created them before it binds this list.
bool LabChoiceList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = FileList::read_layout(entry, screen_dialog);
    if (!configs || lab == nullptr || entry == nullptr) return read;
    for (std::size_t i = 0; i < lab->config_buttons.size(); ++i) {
        if (const qrdr::Node* sub = qrdr::find_value(entry, kConfigButtonKeys[i])) {
            lab->config_buttons[i]->read_layout(sub, screen_dialog);
            lab->config_buttons[i]->after_bind();
        }
    }
    return read;
}

// In the assigned list the id tells the row type: 1 to 8 is a location's header, 0 a fixed part or
// filler that does not react, and anything above 8 an item to give back.
void LabPlacingList::select(std::int32_t n) {
    if (lab == nullptr || n < 0 || n >= item_count()) return;
    const std::uint32_t id = items[static_cast<std::size_t>(n)].id;
    if (!assigned) {
        if (engine != nullptr) engine->lab_place_item(n);
        return;
    }
    if (id >= 1 && id <= 8) {
        LabItemList::select(n);
        lab->select_location(static_cast<std::int32_t>(id));
    } else if (id != 0 && engine != nullptr) {
        engine->lab_remove_item(n);
    }
}

LabPlacingList::LabPlacingList(GameEngine* facade, LabScreen* owning, bool assigned_list)
    : LabItemList(facade, -1), lab(owning), assigned(assigned_list) {
    // Runs parallel to kKindKeys, which lists weapons first; on_command turns 25, 23, 24 and 26
    // into kinds 1, 2, 3 and armour mode.
    static constexpr std::int32_t kKindCommands[4] = {25, 23, 24, 26};
    for (std::size_t i = 0; i < kind_buttons.size(); ++i)
        kind_buttons[i] = std::make_unique<LabSelect>(kKindCommands[i]);
    for (std::size_t i = 0; i < sort_buttons.size(); ++i)
        sort_buttons[i] = std::make_unique<ShellButton>(facade, 27 + static_cast<std::int32_t>(i));
}

namespace {

constexpr const char* kKindKeys[4] = {"SELECT_WEAPON", "SELECT_AMMO", "SELECT_EQUIP", "SELECT_ARMOR"};
// The button at position i sends command 27 + i, which on_command maps to the sort key; quantity,
// for one, is command 28 and key 2.
constexpr const char* kSortKeys[4] = {"SORT_ITEM", "SORT_QTY", "SORT_MASS", "SORT_CRIT"};

}  // namespace

bool LabPlacingList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    const bool read = LabItemList::read_layout(entry, screen_dialog);
    std::copy_n(area_size, 2, normal_size);
    // The short size starts equal to the normal one, so a layout without SHORT_SIZE keeps a single
    // height.
    std::copy_n(area_size, 2, short_size);
    if (entry != nullptr) qrdr::get_int2(entry, "SHORT_SIZE", short_size);
    // Keeps the arrow's distance from the bottom of the list for set_filter. An arrow at y 210
    // under a height of 200 gives 10, so at a height of 120 it moves to 130.
    down_arrow_offset = down_arrow != nullptr ? down_arrow->y_ - normal_size[1] : 0;
    if (!assigned && entry != nullptr && screen_dialog != nullptr) {
        for (std::size_t i = 0; i < kind_buttons.size(); ++i)
            if (const qrdr::Node* node = qrdr::find_value(entry, kKindKeys[i])) {
                kind_buttons[i]->read_layout(node, screen_dialog);
                kind_buttons[i]->after_bind();
            }
        for (std::size_t i = 0; i < sort_buttons.size(); ++i)
            if (const qrdr::Node* node = qrdr::find_value(entry, kSortKeys[i])) {
                sort_buttons[i]->read_layout(node, screen_dialog);
                sort_buttons[i]->after_bind();
            }
        if (const qrdr::Node* node = qrdr::find_value(entry, "ALIST_TITLES")) {
            titles.read_layout(node, screen_dialog);
            titles.after_bind();
        }
    }
    qtwod::Host* host = qtwod::current_host();
    // Pairs each layout key with the field it fills. A key the layout does not give leaves its
    // font untouched.
    const std::pair<const char*, std::int32_t*> fonts[] = {{"GREY_FONT", &grey_font},
                                                           {"LARGE_FONT", &large_font},
                                                           {"STATIC_FONT", &static_font},
                                                           {"MASS_FONT", &mass_font},
                                                           {"COUNT_FONT", &count_font}};
    for (const auto& [key, font] : fonts)
        if (char* name = entry != nullptr ? qrdr::get_text(entry, key) : nullptr;
            name != nullptr && host != nullptr)
            *font = host->font_by_name(name);
    return read;
}

// The filter and sort buttons and the titles belong to the unassigned list, so they appear and
// vanish with it; the result is the base list's own.
std::uint32_t LabPlacingList::show(float time) {
    const std::uint32_t shown = LabItemList::show(time);
    if (!assigned) {
        for (auto& b : kind_buttons) (void)b->show(time);
        for (auto& b : sort_buttons) (void)b->show(time);
        (void)titles.show(time);
    }
    return shown;
}

void LabPlacingList::hide() {
    LabItemList::hide();
    if (assigned) return;
    for (auto& b : kind_buttons) b->hide();
    for (auto& b : sort_buttons) b->hide();
    titles.hide();
}

// Makes the four kind buttons act as one choice by clearing them all before checking one. An
// unknown kind leaves none checked and the size as it was.
void LabPlacingList::set_filter(std::int32_t kind, bool armour_mode) {
    if (assigned) return;
    for (auto& b : kind_buttons) (void)b->set_checked(0);
    const std::int32_t* size = normal_size;
    if (kind == 3) {
        (void)kind_buttons[armour_mode ? 3 : 2]->set_checked(1);
        // Equipment and armour use the short list; with these two filters the screen also shows
        // the engine table or the armour block.
        size = short_size;
    } else if (kind == 2) {
        (void)kind_buttons[1]->set_checked(1);
    } else if (kind == 1) {
        (void)kind_buttons[0]->set_checked(1);
    } else {
        return;
    }
    std::copy_n(size, 2, area_size);
    // The arrow is moved after the size is set and before the rows are laid out, so that all three
    // agree on the new height.
    if (down_arrow != nullptr) down_arrow->move_to(down_arrow->x_, area_size[1] + down_arrow_offset);
    layout_rows();
}

void LabPlacingList::show_titles(std::int32_t free_spaces, std::int32_t endo_spaces,
                                 std::int32_t ferro_spaces) {
    if (assigned) return;
    // The free spaces come first and the other lines only when not 0, closing up without a gap.
    // With no endo and 14 ferro spaces, the second label shows ferro and the third is hidden.
    std::vector<std::pair<std::int32_t, std::int32_t>> lines = {{3931, free_spaces}};
    if (endo_spaces != 0) lines.emplace_back(588, endo_spaces);
    if (ferro_spaces != 0) lines.emplace_back(589, ferro_spaces);
    for (std::size_t i = 0; i < titles.labels.size() && i < 3; ++i) {
        qtwod::Text* t = titles.labels[i];
        if (t == nullptr) continue;
        if (i >= lines.size()) {
            t->hide();
            continue;
        }
        std::string line;
        qloc::format_text_v(line, lines[i].first, lines[i].second);
        t->printf("%s", line.c_str());
        (void)t->show(-1.0f);
    }
}

// The base updates the check mark, then the command goes to the owner if that is a menu screen. A
// disabled button does neither.
void LabSelect::click() {
    if (enabled == 0) return;
    qtwod::CheckButton::click();
    if (auto* s = dynamic_cast<MenuScreen*>(owner)) s->on_command(command, 1, 0);
}

// The labels are shown only while the button is unchecked. Runs for set_filter as well as for
// clicks, so both keep the labels in step.
std::int32_t LabSelect::set_checked(std::int32_t value) {
    const std::int32_t previous = qtwod::CheckButton::set_checked(value);
    if (value != 0)
        hide_all(labels);
    else
        show_all(labels);
    return previous;
}

// The assigned list's arrows change the selected body location instead of moving the window.
// Without a selection (-1), lab_step_location starts at the head.
void LabPlacingList::scroll(std::int32_t delta) {
    if (!assigned || lab == nullptr) {
        LabItemList::scroll(delta);
        return;
    }
    if (item_count() == 0) return;
    lab->select_location(lab_step_location(lab->location, delta));
}

// ---- The armour block.

namespace {

// Compared with armor_points in several places: fewer points than placed calls for a new
// distribution, and any difference enables the distribute button.
std::int32_t placed_points(const MechConfig& c) {
    std::int32_t sum = 0;
    for (std::int32_t a : c.armor) sum += a;
    return sum;
}

// Where the toggles of every armour block stand, taken from the first block laid out.
struct ArmorColumns {
    std::int32_t x0 = 0, x1 = 0, y0 = 0;
    bool set = false;
};
// One set of columns for the whole process. Once the first block has filled it, later blocks place
// their toggles from the same spot, whatever their own position.
ArmorColumns& armor_columns() {
    static ArmorColumns columns;
    return columns;
}

}  // namespace

// Takes one unit of the worn armour back to the store. Choose-only mode is not tested here but
// kept out through enabled, which show and update clear.
void LabArmorRemove::click() {
    if (enabled == 0 || lab == nullptr) return;
    MechConfig* config = lab->current_config();
    LabState* s = lab->lab_state();
    if (config == nullptr || s == nullptr || s->store == nullptr) return;
    ShellButton::click();
    ConfigItem* armour = nullptr;
    for (const auto& i : config->items) {
        // Finds the item that matches the armour kind and variant recorded in the configuration.
        // If there is none, nothing is credited or removed.
        if (i->kind() == 3 && i->type() == (config->ferro != 0 ? 2 : 1) && i->variant == config->armor_tech) {
            armour = i.get();
            break;
        }
    }
    if (armour == nullptr) return;
    (void)s->store->add_equipment(armour->type(), config->armor_tech, 1);
    (void)config->remove_count(armour, 1);
    // With less tonnage the places may hold more points than the armour gives, for example 160
    // placed against 152; only then is everything spread anew.
    if (armor_points(config->armor_tech, config->ferro != 0, config->armor_tons) < placed_points(*config))
        config->distribute_armor();
    config->changed = 1;
    config->update_spaces();
    lab->refresh(0);
}

void LabArmorDistribute::click() {
    if (lab == nullptr) return;
    MechConfig* config = lab->current_config();
    if (config == nullptr) return;
    config->distribute_armor();
    // Must be set before the refresh, which reads it to choose the changed form of the title and
    // to leave the configuration list without a highlight.
    config->changed = 1;
    config->update_spaces();
    lab->refresh(0);
}

void LabArmorToggle::step(std::int32_t delta) {
    // Read before the base steps, since stepping may alter the selection. A toggle that update has
    // not yet filled has nothing to change.
    const bool had_item = selection >= 0;
    CycleButton::step(delta);
    if (!had_item || lab == nullptr) return;
    MechConfig* config = lab->current_config();
    if (config == nullptr) return;
    // The rules do the real step, with the delta as direction. When they refuse, the configuration
    // is not marked changed and nothing is redrawn.
    if (!lab_armor_step(*config, place, delta)) return;
    config->changed = 1;
    config->update_spaces();
    lab->refresh(0);
}

// The toggle holds a single entry, the place's present points, rewritten on each refresh. The
// number shown thus comes from the configuration and not from the button's own stepping.
void LabArmorToggle::update(const MechConfig& config) {
    clear();
    char points[16];
    std::snprintf(points, sizeof points, "%d", config.armor[place]);
    add(points, config.armor[place]);
    CycleButton::select(0);
}

LabArmorTitles::LabArmorTitles(GameEngine* facade, LabScreen* owning)
    : lab(owning), remove(facade, owning), distribute(facade, owning) {
    for (std::int32_t p = 0; p < kPlaces; ++p)
        toggles[static_cast<std::size_t>(p)] = std::make_unique<LabArmorToggle>(facade, owning, p);
}

// The block's own layout is read before the columns are worked out, because they are offsets from
// its position, and before the toggles, which are placed by them.
bool LabArmorTitles::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    auto bind = [&](qtwod::Control& c, const char* key) {
        if (const qrdr::Node* sub = entry != nullptr ? qrdr::find_value(entry, key) : nullptr) {
            c.read_layout(sub, screen_dialog);
            c.after_bind();
        }
    };
    bind(remove, "ARMOR_REMOVE");
    bind(distribute, "ARMOR_DISTRIBUTE");
    const bool read = qtwod::Control::read_layout(entry, screen_dialog);
    ArmorColumns& col = armor_columns();
    // A block at 100, 50 gives columns at 212 and 272 and a first row at 195. Place 4, in column 1
    // and row 2, then stands at 272, 225.
    if (!col.set) {
        col = {x_ + 112, x_ + 172, y_ + 145, true};
    }
    // Place, column and row of each toggle.
    struct Spot {
        std::int32_t place, column, row;
    };
    // Places 0 to 2 stand in the first column with their partners 3 to 5 beside them on the same
    // row. The rest have a row to themselves, starting with the head.
    static constexpr Spot kSpots[kPlaces] = {{6, 0, 0}, {0, 0, 1}, {3, 1, 1}, {1, 0, 2}, {4, 1, 2}, {2, 0, 3},
                                             {5, 1, 3}, {7, 0, 4}, {8, 0, 5}, {9, 0, 6}, {10, 0, 7}};
    for (const Spot& spot : kSpots) {
        LabArmorToggle& t = *toggles[static_cast<std::size_t>(spot.place)];
        // Every toggle reads the same layout entry, which would put them all in one spot, so each
        // is moved right after.
        bind(t, "ARMOR_TOGGLE");
        t.move_to(spot.column == 0 ? col.x0 : col.x1, col.y0 + 15 * spot.row);
    }
    return read;
}

std::uint32_t LabArmorTitles::show(float alpha) {
    const std::uint32_t shown = qtwod::Control::show(alpha);
    (void)remove.show(alpha);
    (void)distribute.show(alpha);
    // Without a screen the block counts as editable. The distribute button is not touched here, as
    // its state depends on the points and is set by update.
    const bool editable = lab == nullptr || !lab->choose_only();
    for (auto& t : toggles) {
        (void)t->show(alpha);
        t->enabled = editable ? 1 : 0;
    }
    remove.enabled = editable ? 1 : 0;
    return shown;
}

void LabArmorTitles::hide() {
    qtwod::Control::hide();
    remove.hide();
    distribute.hide();
    for (auto& t : toggles) t->hide();
}

// Called on each refresh to rewrite the labels, the toggles and what is enabled. Without a
// configuration the old contents stay.
void LabArmorTitles::update(const MechConfig* config) {
    if (config == nullptr) return;
    const std::int32_t points = armor_points(config->armor_tech, config->ferro != 0, config->armor_tons);
    const std::int32_t placed = placed_points(*config);
    GameEngine* e = remove.engine;
    // Looks a label up by its position in the layout and gives null past the end, so a layout with
    // fewer labels just shows less.
    auto child = [this](std::size_t i) -> qtwod::Text* { return i < labels.size() ? labels[i] : nullptr; };
    // The tonnage on the remove button, the points the tonnage gives and
    // those not yet placed, the armour's kind and each place's maximum.
    for (qtwod::Text* part : remove.labels)
        if (part != nullptr)
            part->printf("%.1f %s", static_cast<double>(config->armor_tons), text_of(e, 3896).c_str());
    std::string line;
    if (qtwod::Text* t = child(4)) {
        qloc::format_text_v(line, 3895, points);
        t->printf("%s", line.c_str());
    }
    if (qtwod::Text* t = child(6)) {
        qloc::format_text_v(line, 3895, points - placed);
        t->printf("%s", line.c_str());
    }
    if (qtwod::Text* t = child(3))
        t->printf("%s", text_of(e, config->armor_tech == 1 ? 4017 : config->ferro != 0 ? 437 : 722).c_str());
    // The places whose maximum is written, in the order of labels 19 to 26. Places 3 to 5 are left
    // out because they share the maximum of 0 to 2.
    static constexpr std::int32_t kMaximumPlaces[8] = {6, 0, 1, 2, 7, 8, 9, 10};
    for (std::size_t i = 0; i < 8; ++i)
        if (qtwod::Text* t = child(19 + i))
            t->printf("%d", lab_place_maximum(config->chassis, kMaximumPlaces[i]));
    // Distributing has work to do only when the points given by the tonnage differ from those
    // placed.
    distribute.enabled = points != placed ? 1 : 0;
    const bool editable = lab == nullptr || !lab->choose_only();
    remove.enabled = editable ? 1 : 0;
    for (auto& t : toggles) {
        t->update(*config);
        t->enabled = editable ? 1 : 0;
    }
}

// The part's body location goes along as the report's value; kParts gives every part one between 1
// and 8.
void LabPart::click() {
    if (enabled != 0) Control::click();
    report(1, static_cast<std::uint32_t>(location));
}

// Creates all controls before loading the layout, because binding needs them to exist, and ends
// with every page hidden. If the layout does not load, the bindings are skipped but the rest of
// the setup still runs.
LabScreen::LabScreen(GameEngine* facade, std::int32_t screen_handle, std::int32_t mechs)
    : MenuScreen(facade, screen_handle),
      mech_count(mechs),
      title_block(facade, -1),
      chassis_list(facade, this, false),
      config_list(facade, this, true),
      edit_bar(facade),
      engine_table(facade),
      engine_toggles(engine_table.toggles),
      endo(facade),
      skins(facade),
      ungrouped(facade, -1, false),
      grouped(facade, -1, true),
      unassigned(facade, this, false),
      assigned(facade, this, true),
      loadout(facade, -1) {
    for (std::int32_t i = 0; i < kPages; ++i)
        page_icons[static_cast<std::size_t>(i)] = std::make_unique<HelpButton>(facade, i);
    // Command 8 + i is turned back into the mech's number by on_command. The two functions give
    // the button a chassis's key and its display name.
    for (std::int32_t i = 0; i < kMechs; ++i)
        mech_icons[static_cast<std::size_t>(i)] = std::make_unique<MechButton>(
            facade, 8 + i, [](std::int32_t chassis) { return std::string(mech_key(chassis)); },
            [facade](std::int32_t chassis) { return lab_chassis_name(facade, chassis); });
    for (std::size_t i = 0; i < parts.size(); ++i)
        parts[i] = std::make_unique<LabPart>(facade, kParts[i].location);
    for (std::int32_t i = 0; i < 4; ++i) {
        config_buttons[static_cast<std::size_t>(i)] = std::make_unique<ShellButton>(facade, 13 + i);
    }
    // The index is the sort key for fill_chassis_list: command 31 is key 0, by name or number, and
    // 32 is key 1, by mass.
    chassis_sorts[0] = std::make_unique<ShellButton>(facade, 31);
    chassis_sorts[1] = std::make_unique<ShellButton>(facade, 32);
    armour = std::make_unique<LabArmorTitles>(facade, this);
    mech_data = std::make_unique<LabMechData>(facade);
    mech_data->cycle = &endo;
    chassis_data = std::make_unique<LabChassisData>(facade);
    edit_bar.editor.resize_buffer(17);
    edit_bar.lab = this;
    endo.lab = this;
    skins.lab = this;
    if (facade != nullptr) {
        // The weapon groups ask for the current mech through a function each time, so changing
        // mechs needs no new wiring.
        weapon_groups =
            std::make_unique<FacadeWeaponGroups>(*facade, [this] { return current_mech_record(); });
        ungrouped.lab = weapon_groups.get();
        grouped.lab = weapon_groups.get();
    }
    // Each of the two weapon lists knows the other.
    ungrouped.partner = &grouped;
    grouped.partner = &ungrouped;

    dialog_loaded = load(kLabFile, kLabSection, false);
    if (dialog_loaded) {
        BindPrimitive(&background, "TEMP_BACKGROUND");
        BindPrimitive(&panels[1], "PANEL_LEFT");
        BindPrimitive(&panels[2], "PANEL_RIGHT");
        BindPrimitive(&panels[0], "PANEL_CENTER");
        BindPrimitive(&message_line, "MESSAGE_AREA");
        BindButton(&title_block, "CURRENT_CHASSIS");
        BindPrimitive(&icon_glow, "ICON_GLOW");
        for (std::int32_t i = 0; i < kPages; ++i)
            BindButton(page_icons[static_cast<std::size_t>(i)].get(), kPageKeys[i]);
        BindPrimitive(&pilot_glow, "PILOT_GLOW");
        for (std::int32_t i = 0; i < kMechs; ++i) {
            const std::string key = "ICON_MECH" + std::to_string(i + 1);
            BindButton(mech_icons[static_cast<std::size_t>(i)].get(), key.c_str());
        }
        for (std::size_t i = 0; i < parts.size(); ++i) BindButton(parts[i].get(), kParts[i].key);
        BindButton(&chassis_list, "CHASSIS_LIST");
        // Binding this list also binds the configuration buttons, through its read_layout.
        BindButton(&config_list, "CONFIG_LIST");
        BindButton(&edit_bar, "CONFIG_EDIT");
        BindButton(&engine_table, "ENGINE_TABLE");
        BindButton(&ungrouped, "WEAPONS_UNGROUPED");
        BindButton(&grouped, "WEAPONS_GROUPED");
        BindButton(chassis_sorts[1].get(), "SORT_CHASSISMASS");
        BindButton(chassis_sorts[0].get(), "SORT_CHASSISNAME");
        BindButton(&skins, "SKIN_LIST");
        BindButton(&unassigned, "UNASSIGNED_LIST");
        BindButton(&assigned, "ASSIGNED_LIST");
        BindButton(armour.get(), "ARMOR_TITLES");
        BindButton(mech_data.get(), "MECH_DATA");
        BindButton(chassis_data.get(), "CHASSIS_DATA");
        BindButton(&loadout, "LOADOUT_LIST");
        close_file();
    }
    set_children_flags(0u);
    set_active(1);
    edit_bar.hide();
    engine_table.hide();
    // Goes through show_page so that everything a page controls is hidden the same way as when the
    // player leaves it.
    for (std::int32_t p = 0; p < kPages; ++p) show_page(p, false);
    page_icons[kIconMissionData]->enabled = 0;
    // Icons beyond the number of mechs in this game are hidden; with a count of 2 those from the
    // third on go.
    for (std::int32_t i = std::min(mech_count, kMechs); i < kMechs; ++i)
        mech_icons[static_cast<std::size_t>(i)]->hide();
    show_message(text_of(facade, kOpenText).c_str());
}

LabScreen::~LabScreen() = default;

LabState* LabScreen::lab_state() const {
    return LabState::current();
}

// Without a state there is no mech, and 0 then runs through the handle functions below as "none".
std::uint32_t LabScreen::current_mech_record() const {
    LabState* s = lab_state();
    return s != nullptr ? s->current_mech_record() : 0;
}

std::uint32_t LabScreen::current_config_handle() const {
    const std::uint32_t mech = current_mech_record();
    return mech != 0 && engine != nullptr ? engine->mech_config(mech) : 0;
}

// 0 unless both a store and an engine are present.
std::uint32_t LabScreen::store_id() const {
    LabState* s = lab_state();
    return s != nullptr && s->store != nullptr && engine != nullptr ? engine->item_id_of(s->store) : 0;
}

bool LabScreen::choose_only() const {
    LabState* s = lab_state();
    return s != nullptr && s->stock_only;
}

// Looked up anew on every call, because choosing a mech, chassis or configuration changes the
// handle. Callers must cope with null.
MechConfig* LabScreen::current_config() {
    return engine != nullptr ? engine->object_for_handle<MechConfig>(current_config_handle()) : nullptr;
}

// Goes from the current mech to its chassis, to the chassis's record and to that record's
// configuration list, so it follows the mech by itself.
std::uint32_t LabScreen::chassis_list_handle() const {
    if (engine == nullptr) return 0;
    return engine->chassis_config_list(engine->chassis_record(engine->mech_chassis(current_mech_record())));
}

void LabScreen::show_message(const char* text) {
    message = text != nullptr ? text : "";
    // The text is passed as an argument and not as the format, so a percent sign in a game text is
    // printed as it stands.
    message_line.printf("%s", message.c_str());
}

// title[0] is set by the page and title[1] by refresh, so either can change without the other
// being rebuilt.
void LabScreen::show_titles() {
    for (std::size_t i = 0; i < 2 && i < title_block.labels.size(); ++i)
        if (title_block.labels[i] != nullptr) title_block.labels[i]->printf("%s", title[i].c_str());
}

// Does two things: puts the skin on the model in view, by the list entry's value, and stores its
// index on the game's first mech, where refresh reads it back.
void LabScreen::show_skin(std::int32_t index) {
    if (engine == nullptr) return;
    if (LabState* s = lab_state();
        s != nullptr && s->current_model != 0 && index >= 0 && index < skins.count())
        engine->lab_view_skin(s->current_model, static_cast<std::uint32_t>(skins.value_at(index)));
    if (const std::uint32_t first_mech =
            engine->game_mech(lab_state() != nullptr ? lab_state()->pilot : 0, 0))
        engine->set_mech_skin(first_mech, index);
}

// ---- Pages.

void LabScreen::show_page(std::int32_t p, bool shown) {
    // The mech data and the title block belong to every page, so they are shown even when the call
    // hides one.
    mech_data->show(-1.0f);
    title_block.show(-1.0f);
    // Off by default; only the criticals page turns it on again, and not in choose-only mode.
    endo.enabled = 0;
    const bool multiplayer = engine != nullptr && engine->current_game_kind() == 3;
    switch (p) {
        case 0:
            if (shown)
                for (std::size_t i : {1u, 2u}) panels[i].show_double(true);
            set_shown(chassis_list, shown);
            set_shown(config_list, shown);
            for (auto& b : config_buttons) set_shown(*b, shown);
            set_shown(loadout, shown);
            set_shown(*chassis_data, shown);
            for (auto& b : chassis_sorts) set_shown(*b, shown);
            // The skins are offered only in game kind 3, even while the page they belong to is
            // open.
            set_shown(skins, shown && multiplayer);
            if (shown) title[0] = text_of(engine, 396);
            break;
        case kIconCriticals:
            if (shown)
                for (std::size_t i : {1u, 2u}) panels[i].show_double(false);
            if (shown && !choose_only()) endo.enabled = 1;
            set_shown(assigned, shown);
            for (auto& part : parts) set_shown(*part, shown);
            set_shown(unassigned, shown);
            // Hidden in both directions. When the page is being shown, fill_item_lists below
            // brings the block back if armour mode is on.
            armour->hide();
            if (!shown) engine_table.hide();
            if (shown) {
                title[0] = text_of(engine, 426);
                fill_item_lists();
            } else if (engine != nullptr) {
                // Leaving the page takes the highlight off the body part in the view.
                engine->lab_highlight(-1);
            }
            break;
        case kIconWeaponGroup:
            if (shown)
                for (std::size_t i : {1u, 2u}) panels[i].show_double(false);
            if (shown && weapon_groups) show_weapon_groups(*weapon_groups, ungrouped, grouped);
            set_shown(ungrouped, shown);
            set_shown(grouped, shown);
            if (shown) title[0] = text_of(engine, 397);
            break;
        default:
            icon_glow.hide();
            break;
    }
    show_titles();
    // The page's icon is lit or unlit together with its contents, and the single glow goes to the
    // lit one.
    if (p >= 0 && p < kPages) page_icons[static_cast<std::size_t>(p)]->set_lit(shown, &icon_glow);
}

void LabScreen::open_page(std::int32_t p) {
    // The accept icon is an action and not a page, so the page stays the same. The store takes the
    // current chassis before the state accepts.
    if (p == kIconAccept) {
        if (engine != nullptr)
            engine->store_take_chassis(store_id(), engine->mech_chassis(current_mech_record()));
        if (LabState* s = lab_state()) (void)s->accept();
        return;
    }
    if (p < 0 || p >= kPages) return;
    // The old page must be hidden under its own number before the member changes. The refresh
    // comes last, since it fills only the lists of the page that is then current.
    show_page(page, false);
    page = p;
    show_page(page, true);
    refresh(0);
}

// ---- Mechs and chassis.

void LabScreen::show_mech(std::int32_t mech) {
    LabState* s = lab_state();
    const std::uint32_t game = s != nullptr ? s->pilot : 0;
    // Slots past the mech count, and those without a record, get chassis -1.
    auto chassis_of = [&](std::int32_t n) {
        const std::uint32_t record = engine != nullptr && n < mech_count ? engine->game_mech(game, n) : 0;
        return record != 0 ? engine->mech_chassis(record) : -1;
    };
    // All icons are first set unlit, then the chosen one lit, so the glow cannot stay on the mech
    // shown before.
    for (std::int32_t i = 0; i < kMechs; ++i)
        mech_icons[static_cast<std::size_t>(i)]->set_chassis(chassis_of(i), false, nullptr);
    if (mech >= 0 && mech < kMechs)
        mech_icons[static_cast<std::size_t>(mech)]->set_chassis(chassis_of(mech), true, &pilot_glow);
    fill_chassis_list();
    refresh(0);
}

// Brings the icon and the chassis list up to date but does not refresh; select_chassis_row does
// that itself after setting the chassis.
void LabScreen::chassis_changed(std::int32_t chassis) {
    LabState* s = lab_state();
    const std::int32_t mech = s != nullptr ? s->current_mech : -1;
    if (mech >= 0 && mech < kMechs)
        mech_icons[static_cast<std::size_t>(mech)]->set_chassis(chassis, true, &pilot_glow);
    fill_chassis_list();
}

// One row for each item of kind 0 in the store, sorted by the key in chassis_sort. The row keeps
// the item's id as its value, from which the selection and the tonnage column find the chassis.
void LabScreen::fill_chassis_list() {
    chassis_list.clear();
    chassis_list.highlight(-1);
    LabState* s = lab_state();
    if (engine == nullptr || s == nullptr || s->store == nullptr || current_mech_record() == 0) return;
    struct Row {
        std::int32_t chassis;
        std::string name;
        std::uint32_t item;
    };
    // The names are looked up once per row here, not over and over while sorting.
    std::vector<Row> rows;
    for (const auto& item : s->store->items) {
        if (item->kind() != 0) continue;
        rows.push_back(
            {item->type(), lab_chassis_name(engine, item->type()), engine->item_id_of(item.get())});
    }
    const bool fixes = fixes_switch();
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        return lab_chassis_before(chassis_sort, a.chassis, b.chassis, fixes, a.name, b.name);
    });
    const std::int32_t current = engine->mech_chassis(current_mech_record());
    std::int32_t highlight = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        chassis_list.add(rows[i].name.c_str(), static_cast<std::int32_t>(rows[i].item));
        if (rows[i].chassis == current && highlight < 0) highlight = static_cast<std::int32_t>(i);
    }
    // When the mech's chassis is not in the store the first row is marked. That is a highlight
    // only; the mech keeps its chassis.
    if (highlight < 0 && !rows.empty()) highlight = 0;
    chassis_list.highlight(highlight);
}

void LabScreen::select_chassis_row(std::int32_t row) {
    // An open name edit has to be finished first. If it cannot be, say because the name belongs to
    // a stock configuration, the click is dropped.
    if (edit_bar.config != 0 && !edit_name(false, false)) return;
    if (engine == nullptr || row < 0 || row >= chassis_list.count()) return;
    const std::uint32_t item =
        static_cast<std::uint32_t>(chassis_list.entries[static_cast<std::size_t>(row)].value);
    const ConfigItem* base = engine->item_by_id(item).item;
    const std::int32_t chassis = base != nullptr ? base->type() : -1;
    if (const MechConfig* c = current_config()) {
        // Choosing the chassis already in use does nothing, so unsaved changes are not put in
        // question.
        if (c->chassis == chassis) return;
        if (c->changed != 0 && engine->message_box_args(kYesNo, kQuestionTitle, kDropChangesText,
                                                        lab_chassis_name(engine, c->chassis).c_str(),
                                                        c->name.c_str(), nullptr) != kYes)
            return;
    }
    // Moved only after the question about unsaved changes, so a refusal leaves the old row marked.
    chassis_list.highlight(row);
    if (LabState* s = lab_state()) (void)s->set_chassis(chassis);
    refresh(0);
}

// ---- Configurations.

void LabScreen::choose_config(std::uint32_t mech, std::uint32_t store) {
    // Acts only for a mech without a configuration, so it cannot replace one the player chose.
    if (engine == nullptr || mech == 0 || engine->mech_config(mech) != 0) return;
    const std::int32_t chassis = engine->mech_chassis(mech);
    const std::uint32_t list = engine->chassis_config_list(engine->chassis_record(chassis));
    if (list == 0) return;
    const std::vector<std::uint32_t> members = engine->config_list_members(list);
    for (std::uint32_t c : members) {
        // Configurations with flag 30 are passed over, and in choose-only mode the user-made ones
        // (flag 28) too. fill_config_list leaves out the same ones.
        if (engine->config_flag(c, 30) != 0 || (choose_only() && engine->config_flag(c, 28) != 0)) continue;
        if (!engine->store_can_build(store, chassis, mech, c)) continue;
        engine->set_mech_config(mech, c, store);
        // Reading the handle back tells whether the engine took the configuration; if not, the
        // next one is tried.
        if (engine->mech_config(mech) != 0) return;
    }
    // As a last resort the first in the list is set, even if the store cannot build it.
    if (!members.empty()) engine->set_mech_config(mech, members.front(), store);
}

void LabScreen::fill_config_list() {
    config_list.clear();
    config_list.highlight(-1);
    const std::uint32_t mech = current_mech_record();
    if (engine == nullptr || mech == 0) return;
    const std::int32_t chassis = engine->mech_chassis(mech);
    const std::uint32_t list = engine->chassis_config_list(engine->chassis_record(chassis));
    if (list == 0) return;
    const std::uint32_t store = store_id();
    // The mech is given a configuration before the rows are made, so that there is one to
    // highlight below.
    if (engine->mech_config(mech) == 0) choose_config(mech, store);
    const bool unlimited = engine->store_unlimited(store) != 0;
    for (std::uint32_t c : engine->config_list_members(list)) {
        if (engine->config_flag(c, 30) != 0 || (choose_only() && engine->config_flag(c, 28) != 0)) continue;
        std::string text = engine->config_name(c);
        // The addition goes into the row's text only. The row's value stays the handle, which is
        // why names are later compared through config_name and not by the text shown.
        if (!unlimited && !engine->store_can_build(store, chassis, mech, c))
            text += text_of(engine, kCannotSupplyText);
        config_list.add(text.c_str(), static_cast<std::int32_t>(c));
    }
    // The mech's configuration: the last row of its name, none while it has unsaved changes.
    const std::uint32_t own = engine->mech_config(mech);
    // The match is by name, since the mech's own configuration need not have the same handle as
    // the list's entry.
    if (own != 0 && engine->config_changed(own) == 0) {
        const std::string name = engine->config_name(own);
        for (std::int32_t i = 0; i < config_list.count(); ++i)
            if (engine->config_name(static_cast<std::uint32_t>(
                    config_list.entries[static_cast<std::size_t>(i)].value)) == name)
                config_list.highlight(i);
    }
    const std::int32_t sel = config_list.selection;
    const std::uint32_t selected =
        sel >= 0 && sel < config_list.count()
            ? static_cast<std::uint32_t>(config_list.entries[static_cast<std::size_t>(sel)].value)
            : 0;
    // Deleting and renaming are open only for a selected user-made entry. Saving depends on the
    // mech's own configuration, so it also works while changes leave no row marked.
    const bool user = selected != 0 && engine->config_flag(selected, 28) != 0;
    config_buttons[kConfigAdd]->enabled = 0;
    config_buttons[kConfigDelete]->enabled = user ? 1 : 0;
    config_buttons[kConfigRename]->enabled = user ? 1 : 0;
    config_buttons[kConfigSave]->enabled = own != 0 && !choose_only() ? 1 : 0;
}

void LabScreen::select_config_row(std::int32_t row) {
    if (edit_bar.config != 0 && !edit_name(false, false)) return;
    if (engine == nullptr || row < 0 || row >= config_list.count()) return;
    const std::uint32_t mech = current_mech_record();
    // Switching would lose unsaved changes, so the player is asked before the highlight moves or
    // the mech is given the new one.
    if (const MechConfig* c = current_config(); c != nullptr && c->changed != 0) {
        if (engine->message_box_args(kYesNo, kQuestionTitle, kDropChangesText,
                                     lab_chassis_name(engine, c->chassis).c_str(), c->name.c_str(),
                                     nullptr) != kYes)
            return;
    }
    config_list.highlight(row);
    engine->set_mech_config(
        mech, static_cast<std::uint32_t>(config_list.entries[static_cast<std::size_t>(row)].value),
        store_id());
    refresh(0);
}

void LabScreen::save_copy() {
    const std::uint32_t config = current_config_handle();
    const std::uint32_t list = chassis_list_handle();
    if (engine == nullptr || config == 0 || list == 0) return;
    const std::string name = engine->config_name(config);
    // Has to be asked before the copy joins the list, or the search would find the copy itself and
    // every name would seem taken.
    const bool taken = engine->config_list_find(list, name.c_str()) != 0;
    const std::uint32_t copy = engine->config_copy(name.c_str(), config);
    engine->config_list_add(list, copy);
    fill_config_list();
    // Finds the copy by handle, because a second entry may bear the same name.
    for (std::int32_t i = 0; i < config_list.count(); ++i)
        if (static_cast<std::uint32_t>(config_list.entries[static_cast<std::size_t>(i)].value) == copy)
            config_list.highlight(i);
    // A name already in use sends the player straight to the name editor. It is started as not
    // renaming, so cancelling there removes the copy again.
    if (taken) (void)edit_name(true, false);
}

void LabScreen::delete_config() {
    const std::int32_t sel = config_list.selection;
    if (engine == nullptr || sel < 0 || sel >= config_list.count()) return;
    const auto config = static_cast<std::uint32_t>(config_list.entries[static_cast<std::size_t>(sel)].value);
    // Stock configurations cannot be deleted, whatever state the button is in.
    if (engine->config_flag(config, 28) == 0) return;
    const std::uint32_t list = chassis_list_handle();
    // Taken out of the list before it is deleted, so that the list does not hold a handle to
    // something gone, and then the list is saved.
    engine->config_list_remove(list, config);
    engine->config_delete(config);
    (void)engine->config_list_save(list);
    refresh(0);
}

// Starts or tries to end a name edit. The result says whether the caller may go on: starting is
// always true, ending only when the bar has let go of its configuration.
bool LabScreen::edit_name(bool start, bool renaming) {
    if (start) {
        // Turned off while the name is edited; refresh turns it back on once the bar has no
        // configuration.
        skins.enabled = 0;
        edit_bar.start_edit(config_list, renaming);
        return true;
    }
    finish_edit(edit_bar, false);
    return edit_bar.config == 0;
}

// Ends in one of three ways: the edit is dropped, the name is taken over and saved, or the bar
// stays open because the name is refused. Staying open is seen by edit_name from config still
// being set.
void LabScreen::finish_edit(LabEditBar& bar, bool cancelled) {
    if (bar.config == 0 || engine == nullptr) return;
    const std::uint32_t named = bar.config;
    const std::uint32_t list = chassis_list_handle();
    const std::string typed = bar.editor.buffer != nullptr ? bar.editor.buffer : "";
    const std::uint32_t current = current_config_handle();
    auto done = [&] {
        bar.hide();
        // Cleared before the refresh, which reads it to decide whether the skins are enabled
        // again.
        bar.config = 0;
        bar.set_focus(false);
        refresh(0);
    };
    // An empty name counts as cancelling. A new copy is then thrown away, while a configuration
    // being renamed keeps its old name.
    if (cancelled || typed.empty()) {
        if (bar.renaming == 0) {
            engine->config_list_remove(list, named);
            engine->config_delete(named);
        }
        done();
        return;
    }
    const std::uint32_t other = engine->config_list_find(list, typed.c_str());
    // Renaming something to the name it already has would find itself in the list, which is no
    // clash.
    const bool keeps_own_name = bar.renaming != 0 && typed == engine->config_name(named);
    if (!keeps_own_name && other != 0) {
        // A stock configuration cannot be replaced, so the player gets the message and goes on
        // editing.
        if (engine->config_flag(other, 28) == 0) {
            show_message(text_of(engine, kStockNameText).c_str());
            return;
        }
        // The bar gives up the focus for the question box and takes it back if the answer is not
        // yes.
        bar.set_focus(false);
        const std::int32_t answer = engine->message_box_number(kYesNo, kQuestionTitle, kReplaceUserText, 0);
        if (answer != kYes) {
            bar.set_focus(true);
            return;
        }
        // The mech's own configuration gets the name too; fill_config_list finds the row to
        // highlight by comparing names.
        if (current != 0) engine->name_config(typed.c_str(), current);
        engine->name_config(typed.c_str(), named);
        // The search may return the very entry being named, which must not be deleted.
        if (other != named) {
            engine->config_list_remove(list, other);
            engine->config_delete(other);
        }
        (void)engine->config_list_save(list);
        done();
        return;
    }
    if (current != 0) engine->name_config(typed.c_str(), current);
    engine->name_config(typed.c_str(), named);
    (void)engine->config_list_save(list);
    done();
}

// ---- The engine toggles.

void LabScreen::engine_toggle(std::int32_t command) {
    MechConfig* config = current_config();
    if (config == nullptr || choose_only()) return;
    std::string refusal;
    if (!lab_engine_toggle(*config, command, refusal)) {
        // Some refusals carry no text, such as an unknown command, and then the last message
        // stays.
        if (!refusal.empty()) show_message(refusal.c_str());
        return;
    }
    config->changed = 1;
    config->update_spaces();
    refresh(0);
}

// ---- Items.

void LabScreen::fill_item_lists() {
    // Which controls are visible is changed only on the criticals page; on others the lists are
    // refilled but stay hidden. The engine table goes with the equipment filter, and the armour
    // block takes the place of the assigned list and body parts.
    if (page == kIconCriticals) {
        set_shown(engine_table, item_kind == 3 && !armour_mode);
        set_shown(*armour, armour_mode);
        set_shown(assigned, !armour_mode);
        for (auto& part : parts) set_shown(*part, !armour_mode);
        if (armour_mode && engine != nullptr) engine->lab_highlight(-1);
    }
    unassigned.clear();
    assigned.clear();
    LabState* s = lab_state();
    MechConfig* config = current_config();
    placeable.clear();
    // The free spaces read for the titles and the placement rules must be current, so they are
    // recomputed first.
    if (config != nullptr) config->update_spaces();
    const std::uint32_t config_handle = config != nullptr ? current_config_handle() : 0;
    if (engine != nullptr && config_handle != 0)
        unassigned.show_titles(engine->config_free_spaces(config_handle),
                               engine->config_endo_spaces(config_handle),
                               engine->config_ferro_spaces(config_handle));
    else
        unassigned.show_titles(0, 0, 0);
    unassigned.set_filter(item_kind, armour_mode);
    if (engine == nullptr || s == nullptr || s->store == nullptr || config == nullptr) return;
    LabPlaceQuery query;
    query.choose_only = choose_only();
    query.location = location;
    for (const GameEngine::ChassisMount& m : engine->chassis_mounts(engine->chassis_record(config->chassis)))
        query.mount_locations.push_back(m.location);
    const std::vector<LabListRow> rows =
        lab_unassigned_rows(*s->store, item_kind, armour_mode, item_sort, *config, query);
    auto count_column = [](const ConfigItem& item) {
        // Unlimited items have no count worth showing and get an empty column.
        return item.unlimited != 0 ? std::string() : std::to_string(item.count);
    };
    auto mass_column = [](double mass) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", mass);
        return std::string(text);
    };
    for (const LabListRow& r : rows) {
        const std::int32_t n = unassigned.add_config_item(engine->item_id_of(r.item), r.item->spaces());
        LabItem& row = unassigned.items[static_cast<std::size_t>(n)];
        // Ammunition is offered by the ton; other items by their unit mass.
        row.columns[0] = r.item->kind() == 2 ? std::string("1.0") : mass_column(r.item->mass(1));
        row.columns[1] = count_column(*r.item);
        row.column_font = r.placeable ? unassigned.mass_font : unassigned.count_font;
        // A row that cannot be placed now is greyed.
        if (!r.placeable) {
            row.font = unassigned.grey_font;
            row.value_font = unassigned.count_font;
        }
        // Kept in step with the list: entry n tells whether row n may be placed.
        placeable.push_back(r.placeable);
    }
    // Items the player may give back read as the list's own; a stock
    // configuration's, and every item in choose-only mode, as fixed.
    const bool editable = config->user_made != 0 && !choose_only();
    for (const LabAssignedRow& row : lab_assigned_rows(
             *config,
             [this, config](std::int32_t id) {
                 if (id != kEngineRowText) return text_of(engine, id);
                 // The centre torso's engine row names the configuration's engine.
                 const std::string name =
                     engine_name(config->engine_index, config->xl != 0,
                                 [this](std::int32_t n) { return engine->message_string(n); });
                 std::string row;
                 qloc::format_text_v(row, kEngineRowText, name);
                 // The engine's name is put into the game text and the line cut to 63 characters.
                 if (row.size() > 63) row.resize(63);
                 return row;
             },
             [this](std::int32_t loc) {
                 const char* name = engine->mech_part_name(loc, 0, 0);
                 return std::string(name != nullptr ? name : "");
             })) {
        if (row.item != nullptr) {
            const std::int32_t n = assigned.add_config_item(engine->item_id_of(row.item), row.spaces);
            LabItem& item = assigned.items[static_cast<std::size_t>(n)];
            item.font = editable ? assigned.normal_font : assigned.static_font;
            // The assigned list shows the mass of the whole stack, where the store's list shows
            // that of one unit.
            item.columns[0] = mass_column(row.item->mass(row.item->count));
            item.columns[1] = count_column(*row.item);
            item.column_font = choose_only() ? assigned.count_font : assigned.mass_font;
        } else {
            const std::int32_t n = assigned.add_text(row.text.c_str(), row.spaces);
            LabItem& item = assigned.items[static_cast<std::size_t>(n)];
            // The location doubles as the row's id: 1 to 8 for a header, 0 for a fixed part.
            // select and remove_item rely on item ids lying above 8.
            item.id = static_cast<std::uint32_t>(row.location);
            const bool header = row.location >= 1 && row.location <= 8;
            item.font = !header                    ? assigned.static_font
                        : row.location == location ? assigned.selected_font
                                                   : assigned.large_font;
        }
    }
    unassigned.layout_rows();
    assigned.layout_rows();
}

// Moves the item in the given row of the unassigned list from the store into the configuration.
// Armour is handled first and returns by itself; everything else goes on to the count and the
// mount below.
void LabScreen::place_item(std::int32_t row) {
    LabState* s = lab_state();
    MechConfig* config = current_config();
    if (engine == nullptr || s == nullptr || s->store == nullptr || config == nullptr || choose_only())
        return;
    if (row < 0 || row >= unassigned.item_count()) return;
    ConfigItem* item = engine->item_by_id(unassigned.items[static_cast<std::size_t>(row)].id).item;
    if (item == nullptr) return;
    LabPlaceQuery query;
    query.choose_only = choose_only();
    query.armour_mode = armour_mode;
    query.location = location;
    std::vector<LabMount> mounts;
    for (const GameEngine::ChassisMount& m :
         engine->chassis_mounts(engine->chassis_record(config->chassis))) {
        mounts.push_back({m.location, m.value});
        // Filled in the same pass as the mounts, so the rules that check for a mount and those
        // that pick one see the same set.
        query.mount_locations.push_back(m.location);
    }
    // Asked again here because a greyed row can still be chosen, and the configuration is judged
    // as it is now.
    if (!lab_can_place(*config, *item, query)) return;
    Store& store = *s->store;
    // Passing the placement rules is not enough: sinks of another kind and surplus jump jets come
    // back with a message instead.
    const std::string refusal =
        lab_place_refusal(*config, *item, lab_chassis_name(engine, config->chassis).c_str());
    if (!refusal.empty()) {
        show_message(refusal.c_str());
        refresh(0);
        return;
    }
    std::int32_t count = 1;
    const std::int32_t kind = item->kind();
    const bool is_armour = kind == 3 && (item->type() == 1 || item->type() == 2);
    if (is_armour) {
        // Three cases follow: more of the armour already worn adds one unit of half a ton, another
        // kind is exchanged as a whole, and with none present a first unit is added.
        if (ConfigItem* same = config->find_equal(item)) {
            ++same->count;
            (void)store.remove_count(item, 1);
            config->armor_tons = std::max(0.0f, config->armor_tons + 0.5f);
        } else {
            ConfigItem* present = nullptr;
            // Looks for the worn armour by the configuration's ferro and technology fields, so
            // this has to happen before they are set to the new kind.
            for (const auto& own : config->items)
                if (own->kind() == 3 && own->type() == (config->ferro != 0 ? 2 : 1) &&
                    (own->variant == 1) == (config->armor_tech == 1))
                    present = own.get();
            if (present != nullptr) {
                std::int32_t moved = present->count;
                // The exchange is limited by what the store has: for 20 units given back and 12 of
                // the new kind in stock, 12 are taken. An unlimited item covers the full number.
                if (!item->unlimited) moved = std::min(moved, item->count);
                (void)store.add_copy(present, present->count);
                (void)config->remove_count(present, present->count);
                if (config->add_copy(item, moved) != nullptr) (void)store.remove_count(item, moved);
                config->ferro = item->type() == 2 ? 1 : 0;
                config->armor_tech = item->variant;
                config->changed = 1;
                config->update_spaces();
                // The new armour may give fewer points than are placed now, and then they are
                // spread again.
                if (armor_points(config->armor_tech, config->ferro != 0, config->armor_tons) < [&] {
                        std::int32_t sum = 0;
                        for (std::int32_t a : config->armor) sum += a;
                        return sum;
                    }())
                    config->distribute_armor();
            } else if (config->add_copy(item, 1) != nullptr) {
                (void)store.remove_count(item, 1);
            }
        }
        config->changed = 1;
        config->update_spaces();
        refresh(0);
        return;
    }
    // Only ammunition goes in by more than one unit. An unlimited store passes a very large
    // supply, so that the stock is not what limits the step.
    if (kind == 2) count = ammo_step(item->type(), store.unlimited ? 100000 : item->count);
    std::int32_t where = location;
    // For a weapon this becomes the index of a mount, for other items it stays the body location.
    // location_index therefore has two meanings, told apart by the item's kind.
    if (kind == 1) where = lab_pick_mount(mounts, location, item->type(), lab_mount_toggle());
    // A weapon without a mount is not placed. Other items are accepted even at -1, with no
    // location selected.
    if (where >= 0 || kind != 1) {
        if (ConfigItem* added = config->add_copy(item, count)) {
            if (unassigned.select_sound_id != 0) unassigned.play_sound(1, 1.0f);
            added->location_index = where;
            // The store is charged only after the configuration has accepted the copy, and
            // unlimited items are not counted down.
            if (!item->unlimited) (void)store.remove_count(item, count);
            config->changed = 1;
            config->update_spaces();
        }
    }
    refresh(0);
}

void LabScreen::remove_item(std::int32_t row) {
    LabState* s = lab_state();
    MechConfig* config = current_config();
    if (engine == nullptr || s == nullptr || s->store == nullptr || config == nullptr) return;
    // The same condition that gives the rows their editable font: the configuration must be
    // user-made and the lab not in choose-only mode.
    if (row >= 0 && row < assigned.item_count() && !choose_only() && config->user_made != 0) {
        const std::uint32_t id = assigned.items[static_cast<std::size_t>(row)].id;
        ConfigItem* item = id > 8 ? engine->item_by_id(id).item : nullptr;
        // The whole stack goes to the store first and leaves the configuration only if the store
        // took it, so a failure loses nothing.
        if (item != nullptr && s->store->add_copy(item, item->count) != nullptr) {
            (void)config->remove_count(item, item->count);
            config->changed = 1;
            config->update_spaces();
        }
    }
    refresh(0);
}

// Both lists are filled again, because the location decides which store items can be placed and
// which header is drawn as selected.
void LabScreen::select_location(std::int32_t loc) {
    location = loc;
    if (engine != nullptr) engine->lab_highlight(loc);
    fill_item_lists();
}

// Adds up equal weapons into one row per type and technology, then the heat sinks, then the other
// equipment. Three single weapons of one type and variant read as one row with the number 3.
void LabScreen::fill_loadout() {
    loadout.clear();
    const MechConfig* config = current_config();
    if (engine == nullptr || config == nullptr) return;
    for (std::int32_t type = 0; type < weapon_count(); ++type) {
        for (std::int32_t variant = 1; variant <= 2; ++variant) {
            std::int32_t n = 0;
            ConfigItem* first_weapon = nullptr;
            for (const auto& i : config->items) {
                // Any variant other than 1 is counted under 2, so no item falls between the two
                // passes.
                if (i->kind() != 1 || i->type() != type || (i->variant == 1) != (variant == 1)) continue;
                n += i->count;
                if (first_weapon == nullptr) first_weapon = i.get();
            }
            if (n == 0) continue;
            const char* label = engine->lab_item_label(engine->item_id_of(first_weapon));
            const std::string name = label != nullptr ? label : "";
            std::string row;
            if (weapon_uses_ammo(type)) {
                // Ammunition is summed over all variants of the type, so if both variants of the
                // weapon are fitted their rows show the same number.
                std::int32_t shots = 0;
                for (const auto& i : config->items)
                    if (i->kind() == 2 && i->type() == type) shots += i->count;
                qloc::format_text_v(row, 453, n, name, shots);
            } else {
                char line[256];
                std::snprintf(line, sizeof line, "%2d %s", n, name.c_str());
                row = line;
            }
            if (row.size() > 255) row.resize(255);
            loadout.add(row.c_str(), 0);
        }
    }
    loadout.add("", 0);
    std::string sinks;
    qloc::format_text_v(sinks, 3915, config->heat_sinks,
                        text_of(engine, config->double_sinks != 0 ? 464 : 463));
    loadout.add(sinks.c_str(), 0);
    for (std::int32_t type = 0; type < 15; ++type) {
        // Armour (1 and 2) is left out, and so are the heat sinks (9 and 10), which already have
        // the line above.
        if (type == 1 || type == 2 || type == 9 || type == 10) continue;
        for (std::int32_t variant = 1; variant <= 2; ++variant) {
            std::int32_t n = 0;
            ConfigItem* first_item = nullptr;
            for (const auto& i : config->items) {
                if (i->kind() != 3 || i->type() != type || (i->variant == 1) != (variant == 1)) continue;
                n += i->count;
                if (first_item == nullptr) first_item = i.get();
            }
            if (n == 0) continue;
            const char* label = engine->lab_item_label(engine->item_id_of(first_item));
            char line[256];
            std::snprintf(line, sizeof line, "%2d %s", n, label != nullptr ? label : "");
            loadout.add(line, 0);
        }
    }
}

// ---- Refresh and commands.

void LabScreen::refresh(std::uint32_t config) {
    // Rebuilds the screen from the current mech and configuration; a handle of 0 takes the chassis
    // from the mech. The chassis list is not part of it and is filled by its own callers.
    if (engine == nullptr) return;
    config_list.clear();
    const std::int32_t chassis =
        config != 0 ? engine->config_chassis(config) : engine->mech_chassis(current_mech_record());
    const std::uint32_t record = engine->chassis_record(chassis);
    LabState* s = lab_state();
    const std::uint32_t pilot = s != nullptr ? s->pilot : 0;
    if (record != 0) {
        std::vector<GameEngine::SkinRow> rows;
        engine->chassis_skins(record, rows);
        skins.clear();
        std::int32_t n = 0;
        for (const auto& r : rows) {
            // Skins without a handle are left out, and n counts just those added, so the index
            // below fits the list.
            if (r.handle == 0) continue;
            skins.add(r.has_name ? r.name.c_str() : "", static_cast<std::int32_t>(r.handle));
            ++n;
        }
        const std::uint32_t first_mech = engine->game_mech(pilot, 0);
        std::int32_t index = engine->mech_skin(first_mech);
        // The stored index is brought into the list's range: with 3 skins, 5 becomes 2 and -1
        // becomes 0. An empty list gives 0.
        if (index < 1) index = 0;
        index = std::min(index, n > 0 ? n - 1 : 0);
        skins.CycleButton::select(index);
        show_skin(index);
        skins.enabled = edit_bar.config == 0 ? 1 : 0;
        fill_config_list();
    }
    // Looked up only now, because filling the configuration list may have given the mech its first
    // configuration.
    if (MechConfig* c = current_config()) {
        (void)lab_hold_engine_index(*c);
        c->update_spaces();
        const std::string chassis_name = lab_chassis_name(engine, c->chassis);
        if (c->changed != 0) {
            qloc::format_text_v(title[1], kChangedTitleText, chassis_name, c->name);
        } else {
            title[1] = chassis_name + ": " + c->name;
        }
        chassis_data->update(c);
        mech_data->update(c);
        armour->update(c);
        fill_loadout();
        // The item and weapon lists are filled only for the open page; open_page refreshes after
        // switching, so the others catch up then.
        if (page == kIconCriticals) fill_item_lists();
        if (page == kIconWeaponGroup && weapon_groups) show_weapon_groups(*weapon_groups, ungrouped, grouped);
        page_icons[kIconCriticals]->enabled = 1;
        page_icons[kIconWeaponGroup]->enabled = 1;
        // Without a chassis record both engine limits are passed as -1.
        engine_table.update(c, record != 0 ? engine->chassis_min_engine(record) : -1,
                            record != 0 ? engine->chassis_max_engine(record) : -1);
    } else {
        title[1] = text_of(engine, kNoConfigText);
        chassis_data->update(nullptr);
        mech_data->update(nullptr);
        loadout.clear();
        // With no configuration there is nothing to place or group, so both pages are closed off.
        page_icons[kIconCriticals]->enabled = 0;
        page_icons[kIconWeaponGroup]->enabled = 0;
    }
    show_titles();
    page_icons[1]->hide();
    page_icons[2]->hide();
    page_icons[kIconMissionData]->hide();
    // One invalid configuration among the pilot's mechs is enough to block accepting. A mech
    // without a configuration does not block it.
    bool all_valid = true;
    const std::int32_t mechs = s != nullptr ? s->mech_count : mech_count;
    for (std::int32_t i = 0; i < mechs; ++i) {
        const MechConfig* c = engine->object_for_handle<MechConfig>(engine->game_mech_config(pilot, i));
        if (c != nullptr && !engine->config_is_valid(*c)) all_valid = false;
    }
    page_icons[kIconAccept]->enabled = all_valid ? 1 : 0;
}

// Receives the commands of the screen's buttons; value matters only for command 18, the body
// parts.
void LabScreen::on_command(std::int32_t command, std::uint32_t, std::uint32_t value) {
    if (edit_bar.config != 0) {
        // While a name is edited, the save command means finishing that edit and saves no further
        // copy. Other commands go on only if the edit could be closed.
        if (command == 16) {
            (void)edit_name(false, false);
            return;
        }
        if (!edit_name(false, false)) return;
    }
    if (command >= 0 && command <= 6) {
        open_page(command);
        return;
    }
    switch (command) {
        case 8:
        case 9:
        case 10:
        case 11:
            if (engine != nullptr) (void)engine->lab_select_mech(command - 8);
            break;
        case 14:
            if (current_config_handle() != 0) (void)edit_name(true, true);
            break;
        case 15:
            delete_config();
            break;
        case 16:
            save_copy();
            break;
        case 18:
            // Values outside the eight body locations are ignored.
            if (value >= 1 && value <= 8) select_location(static_cast<std::int32_t>(value));
            break;
        case 19:
        case 20:
        case 21:
        case 22:
            engine_toggle(command);
            break;
        case 23:
        case 24:
        case 25:
        case 26: {
            // Commands 23 to 26 in order: ammunition, equipment, weapons, armour. Armour shares
            // kind 3 with equipment and is told apart by armour_mode.
            static constexpr std::int32_t kKinds[4] = {2, 3, 1, 3};
            item_kind = kKinds[command - 23];
            armour_mode = command == 26;
            // Back to the top, since the new filter may have fewer rows than the old position.
            unassigned.first_shown = 0;
            fill_item_lists();
            break;
        }
        case 27:
        case 28:
        case 29:
        case 30: {
            // The buttons' order differs from the keys: 28 sorts by count (key 2) and 29 by mass
            // (key 1).
            static constexpr std::int32_t kSorts[4] = {0, 2, 1, 3};
            item_sort = kSorts[command - 27];
            fill_item_lists();
            break;
        }
        case 31:
        case 32:
            // Gives key 0 for command 31 and key 1 for 32, as lab_chassis_before expects.
            chassis_sort = command - 31;
            fill_chassis_list();
            break;
        default:
            break;
    }
}

// Null for address 0 and also when the screen at the address is of another class, so callers have
// one test to make.
LabScreen* lab_screen_of(GameEngine& engine, std::uint32_t address) {
    return address != 0 ? dynamic_cast<LabScreen*>(engine.menu_screen(address)) : nullptr;
}

// Lets the engine create the lab by name. The first argument is the number of mechs, 0 if there is
// none, and the new screen is handed over as a plain pointer that is not kept here.
void register_lab_screen(GameEngine& engine) {
    engine.screen_factories["make_lab_screen"] = [](GameEngine& e, const MenuRoutineRow&, std::uint32_t,
                                                    std::uint32_t address,
                                                    qgame::UnportedArgs args) -> qtwod::Dialog* {
        const std::int32_t mechs = args.empty() ? 0 : static_cast<std::int32_t>(args[0].value);
        return new LabScreen(&e, static_cast<std::int32_t>(address), mechs);
    };
}

}  // namespace korv3
