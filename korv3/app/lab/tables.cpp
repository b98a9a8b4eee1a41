/*
 * Builds the label-and-value tables of the mech lab and fills them from a mech configuration.
 * LabTable makes the rows, reads fonts and spacing from a layout entry and places the rows; the
 * derived tables choose the game texts and turn the configuration's numbers into row values. Rows
 * are created first with built-in spacing, a layout read then sets their fonts and position, and
 * each update rewrites values in place. Rows are drawn through the table's tick, while the toggles
 * and the cycle are separate controls that show and hide along with their table.
 */
#include "korv3/app/lab/tables.h"

#include <cmath>
#include <cstdio>

#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mechconfig/display_names.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechtables/mech_tables.h"

namespace korv3 {

namespace {

std::string text_of(GameEngine* e, std::int32_t id) {
    const char* t = e != nullptr ? e->message_string(id) : "";
    return t != nullptr ? t : "";
}

// The fallback is returned when the entry, the key or the current host is absent, so callers pass
// the font they already hold and keep it.
std::int32_t font_of(const qrdr::Node* entry, const char* key, std::int32_t fallback) {
    qtwod::Host* host = qtwod::current_host();
    char* name = entry != nullptr ? qrdr::get_text(entry, key) : nullptr;
    return name != nullptr && host != nullptr ? host->font_by_name(name) : fallback;
}

}  // namespace

void LabRow::tick(float dt) {
    qtwod::FontText::tick(dt);
    // The value is a text of its own inside the row, so it needs its own tick after the label's.
    value.tick(dt);
}

// New rows take the fonts known so far, where 0 means none has been read. Each row is held by
// pointer, so growing the vector does not move existing rows in memory.
void LabTable::add_rows(std::int32_t n) {
    while (static_cast<std::int32_t>(rows.size()) < n) {
        auto row = std::make_unique<LabRow>();
        if (label_font != 0) row->select_font_forced(label_font);
        if (value_font != 0) row->value.select_font_forced(value_font);
        rows.push_back(std::move(row));
    }
}

bool LabTable::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    (void)qtwod::Control::read_layout(entry, screen_dialog);
    // Drops every flag except the hidden bit, so nothing else the base layout read set survives.
    flags &= qtwod::kHidden;
    label_font = font_of(entry, "LABEL_FONT", label_font);
    value_font = font_of(entry, "VALUE_FONT", value_font);
    alternate_font = font_of(entry, "ALTERNATE_FONT", alternate_font);
    if (entry != nullptr) {
        qrdr::get_int(entry, "WIDTH", &width);
        qrdr::get_int2(entry, "SPACING", spacing);
        qrdr::get_int2(entry, "OFFSET", offset);
        qrdr::get_int2(entry, "POSITION", position);
    }
    // Constructors make rows before any font is known, so those rows get their fonts here.
    for (auto& row : rows) {
        if (label_font != 0) row->select_font_forced(label_font);
        if (value_font != 0) row->value.select_font_forced(value_font);
    }
    // This must come after the keys above, since placing the rows uses width, spacing and offset.
    // The call is virtual, so a derived table applies its own row placement.
    move_to(position[0], position[1]);
    return true;
}

void LabTable::move_to(std::int32_t x, std::int32_t y) {
    qtwod::Control::move_to(x, y);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::int32_t rx = x + spacing[0] + offset[0];
        // With the default spacing and offset, a table at (100, 50) puts row 2 at y 50 + 12 + 2 *
        // 14 = 90, its label at x 105 and its value at x 235.
        const std::int32_t ry = y + offset[1] + static_cast<std::int32_t>(k) * spacing[1];
        rows[k]->move_to(rx, ry);
        rows[k]->value.move_to(rx + width, ry);
    }
}

void LabTable::tick(float dt) {
    // A hidden table ticks none of its rows, so the rows need no hiding of their own.
    if ((flags & qtwod::kHidden) != 0) return;
    qtwod::Control::tick(dt);
    for (auto& row : rows) row->tick(dt);
}

void LabTable::set_row(std::int32_t k, std::int32_t label_text, const std::string& value_text) {
    add_rows(k + 1);
    LabRow& row = *rows[static_cast<std::size_t>(k)];
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    row.printf("%s", text_of(engine, label_text).c_str());
    row.value.printf("%s", value_text.c_str());
}

std::string LabTable::decimal(double value) {
    char out[48];
    std::snprintf(out, sizeof out, " %.1f", value);
    return out;
}

// ---- The engine table.

LabEngineTable::LabEngineTable(GameEngine* facade) : LabTable(facade) {
    // Toggle i sends command 19 + i: the even indexes are the right-hand toggles, the odd ones the
    // left-hand.
    for (std::int32_t i = 0; i < 4; ++i)
        toggles[static_cast<std::size_t>(i)] = std::make_unique<ShellButton>(facade, 19 + i);
    add_rows(7);
}

bool LabEngineTable::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    if (entry == nullptr || screen_dialog == nullptr) return false;
    (void)LabTable::read_layout(entry, screen_dialog);
    if (const qrdr::Node* right = qrdr::find_value(entry, "TOGGLE_RIGHT")) {
        // Both right-hand toggles read the same entry; update later sets them apart by moving one
        // to row 0 and the other to row 2.
        for (std::size_t i : {std::size_t{0}, std::size_t{2}}) {
            toggles[i]->read_layout(right, screen_dialog);
            toggles[i]->after_bind();
        }
    }
    if (const qrdr::Node* left = qrdr::find_value(entry, "TOGGLE_LEFT")) {
        for (std::size_t i : {std::size_t{1}, std::size_t{3}}) {
            toggles[i]->read_layout(left, screen_dialog);
            toggles[i]->after_bind();
        }
    }
    return true;
}

std::uint32_t LabEngineTable::show(float alpha) {
    const std::uint32_t shown = LabTable::show(alpha);
    for (auto& t : toggles) (void)t->show(alpha);
    return shown;
}

void LabEngineTable::hide() {
    LabTable::hide();
    for (auto& t : toggles) t->hide();
}

void LabEngineTable::update(const MechConfig* config, std::int32_t min_rating, std::int32_t max_rating) {
    if (config == nullptr) return;
    // A negative index counts as 0, so the lowest rating shown is 10; index 18 gives 10 + 5 * 18 =
    // 100.
    const std::int32_t index = std::max(config->engine_index, 0);
    const std::int32_t rating = 10 + 5 * index;
    set_row(0, 575, std::to_string(rating));
    set_row(1, 576, text_of(engine, engine_text_id(index)));
    set_row(2, 578, text_of(engine, config->xl != 0 ? 577 : 722));
    set_row(3, 579, decimal(config->mass(0)));
    set_row(4, 584, std::to_string(config->engine_spaces()));
    // Read after the set_row calls, which guarantee that rows 0 and 2 exist. The toggles are
    // placed from the values' current corners, so they follow the table when it has moved.
    const std::int32_t vx = rows[0]->value.x_, vy = rows[0]->value.y_, vy2 = rows[2]->value.y_;
    toggles[0]->move_to(vx + 50, vy + 2);
    toggles[1]->move_to(vx - 10, vy + 2);
    toggles[2]->move_to(vx + 50, vy2 + 2);
    toggles[3]->move_to(vx - 10, vy2 + 2);
    const bool user = config->user_made != 0;
    toggles[2]->enabled = user ? 1 : 0;
    toggles[3]->enabled = user ? 1 : 0;
    // A negative maximum leaves the two rating toggles as they were. With limits 60 and 100, a
    // rating of 100 disables the right toggle and enables the left one.
    if (max_rating >= 0) {
        toggles[0]->enabled = rating < max_rating ? 1 : 0;
        toggles[1]->enabled = min_rating < rating ? 1 : 0;
    }
}

// ---- The mech data table.

LabMechData::LabMechData(GameEngine* facade) : LabTable(facade) {
    static constexpr std::int32_t kLabels[4] = {583, 582, 602, 603};
    for (std::int32_t k = 0; k < 4; ++k) set_row(k, kLabels[k], decimal(0.0));
}

bool LabMechData::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    (void)LabTable::read_layout(entry, screen_dialog);
    const qrdr::Node* endo = entry != nullptr ? qrdr::find_value(entry, "ENDOSTEEL") : nullptr;
    // The cycle belongs to the screen and must be set before the layout is read, or it gets
    // neither its layout nor its items.
    if (endo != nullptr && cycle != nullptr) {
        cycle->read_layout(endo, screen_dialog);
        cycle->after_bind();
        // Cleared first so that reading the layout again does not add the two items twice. Their
        // order matters: update selects item 1 for endo steel and item 0 otherwise.
        cycle->clear();
        cycle->add(text_of(engine, 722).c_str(), 0);
        cycle->add(text_of(engine, 604).c_str(), 1);
    }
    return true;
}

std::uint32_t LabMechData::show(float alpha) {
    const std::uint32_t shown = LabTable::show(alpha);
    if (cycle != nullptr) (void)cycle->show(alpha);
    return shown;
}

void LabMechData::hide() {
    LabTable::hide();
    if (cycle != nullptr) cycle->hide();
}

void LabMechData::update(const MechConfig* config) {
    double run = 0.0, walk = 0.0, total = 0.0, most = 0.0;
    if (config != nullptr) {
        most = config->mass(8);
        const double rating = 10 + 5 * std::max(config->engine_index, 0);
        // Speed is rating over maximum mass times 10.8, and running is 1.5 times walking. Rating
        // 300 with maximum 75 gives 43.2 walking and 64.8 running.
        run = rating / most * 1.5 * 10.8;
        walk = rating / most * 10.8;
        total = config->mass(-1);
        // The cycle has its two items only after a layout with "ENDOSTEEL" was read; until then
        // there is nothing to select.
        if (cycle != nullptr && cycle->count() > 1)
            cycle->CycleButton::select(config->endo_steel != 0 ? 1 : 0);
    }
    set_row(0, 583, decimal(run));
    set_row(1, 582, decimal(walk));
    set_row(2, 602, decimal(total));
    set_row(3, 603, decimal(most));
    if (label_font != 0) rows[2]->select_font_forced(label_font);
    // A total equal to the maximum is not overweight, and neither is any total when the maximum is
    // not a number.
    overweight = config != nullptr && !(most >= total || std::isnan(most));
    const std::int32_t font = overweight ? alternate_font : value_font;
    // Set on every update, so the value returns to the normal font once the mass is back within
    // the limit.
    if (font != 0) rows[2]->value.select_font_forced(font);
}

// ---- The chassis data table.

LabChassisData::LabChassisData(GameEngine* facade) : LabTable(facade) {
    static constexpr std::int32_t kLabels[10] = {595, 605, 726, 606, 607, 661, 662, 663, 602, 608};
    // The labels are set only here; update writes just the values, so its row numbers must match
    // this order.
    for (std::int32_t k = 0; k < 10; ++k) set_row(k, kLabels[k], decimal(0.0));
}

void LabChassisData::move_to(std::int32_t x, std::int32_t y) {
    qtwod::Control::move_to(x, y);
    const std::int32_t rx = x + spacing[0] + offset[0];
    std::int32_t ry = y + offset[1];
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // The half step is added once and carries on to row 9. With spacing 14, row 7 lies 98
        // below row 0, row 8 lies 119 below and row 9 lies 133 below.
        if (k == 8) ry += spacing[1] / 2;
        rows[k]->move_to(rx, ry);
        rows[k]->value.move_to(rx + width, ry);
        ry += spacing[1];
    }
}

void LabChassisData::update(const MechConfig* config) {
    move_to(x_, y_);
    for (std::int32_t k = 0; k < 8; ++k)
        rows[static_cast<std::size_t>(k)]->value.printf(
            "%s", decimal(config != nullptr ? config->mass(k) : 0.0).c_str());
    // Part numbers 0 to 7 equal their row numbers, but the total is asked for with -1 and the
    // maximum with 8.
    rows[8]->value.printf("%s", decimal(config != nullptr ? config->mass(-1) : 0.0).c_str());
    rows[9]->value.printf("%s", decimal(config != nullptr ? config->mass(8) : 0.0).c_str());
}

}  // namespace korv3
