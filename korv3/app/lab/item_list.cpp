/*
 * Shows a window of a longer item list through a fixed set of reusable row widgets. The data lives
 * in the list's items, and layout_rows hands the items from first_shown onward to the rows, then
 * records in end_shown where it stopped. Selecting, scrolling, clearing and refilling all end in
 * that layout. Each tick passes the pointer on to drag, which tracks the rolled-over row, while a
 * click on a row comes back to the list as select. read_layout has to run before after_bind,
 * because the row count is worked out from the sizes it reads.
 */
#include "korv3/app/lab/item_list.h"

#include <algorithm>
#include <cstdio>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/window.h"
#include "draxel/qvideo/surface16.h"
#include "korv3/app/arrow_repeat.h"
#include "korv3/app/file_list.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

namespace {

// Where a row's columns stand from its left edge.
constexpr std::int32_t kValueColumn = 172;
constexpr std::int32_t kSecondColumn = 147;
constexpr std::int32_t kThirdColumn = 122;
// The leader line ends here and stands this far below the row's top.
constexpr std::int32_t kLeaderEnd = 137;
constexpr std::int32_t kLeaderDrop = 6;
// The fill of a row's bar.
constexpr std::uint8_t kBarGrey = 25;
// The item kind of ammunition.
constexpr std::int32_t kAmmunitionKind = 2;

// Shared by all lab lists, so the refusal is printed once per run and not once per list.
bool g_height_refusal_said = false;

}  // namespace

LabItemRow::LabItemRow(LabItemList* owning, std::int32_t row_font) : list(owning) {
    hide();
    bar.set_fill(0);
    bar.set_alpha(1.0f);
    bar.hide();
    value_text.hide();
    second_text.hide();
    third_text.hide();
    leader.colour = qvid::pack_rgb16(0, 255, 0);
    leader.hide();
    flash_period = 0.01f;
    select_font_forced(row_font);
}

// The parts hold screen positions of their own, so each one has to be moved along with the row.
// For a row at x 100 the third column stands at 222, the second at 247 and the value at 272. The
// leader comes last because it is computed from the row's new position.
void LabItemRow::move_to(std::int32_t x, std::int32_t y) {
    Text::move_to(x, y);
    bar.move_to(x, y);
    value_text.move_to(x + kValueColumn, y);
    second_text.move_to(x + kSecondColumn, y);
    third_text.move_to(x + kThirdColumn, y);
    place_leader();
}

// The leader starts 2 pixels after the name, so a changed name must be laid out first or
// laid_width would be the old text's. With x_ 100 and a name 40 wide it runs from 142 to 237.
void LabItemRow::place_leader() {
    if (layout_dirty != 0 && qtwod::current_host() != nullptr) layout();
    leader.set_line(x_ + laid_width + 2, y_ + kLeaderDrop, x_ + kLeaderEnd, y_ + kLeaderDrop);
}

void LabItemRow::tick(float dt) {
    // A row keeps its index when the items shrink, so the range is checked before the items are
    // read.
    if ((flags & qtwod::kHidden) != 0 || list == nullptr || item_index < 0 ||
        item_index >= list->item_count())
        return;
    if (!list->items[static_cast<std::size_t>(item_index)].has_text) return;
    bar.tick(dt);
    Text::tick(dt);
    value_text.tick(dt);
    second_text.tick(dt);
    third_text.tick(dt);
    leader.tick(dt);
}

// Has to follow show_item, which hides the leader and prints the plain value again; a row filled
// by a later layout_rows therefore loses its pair until this is called again. The values 3 and 12
// print as " 3/12".
void LabItemRow::show_pair(std::int32_t a, std::int32_t b) {
    if (list != nullptr && item_index >= 0 && item_index < list->item_count()) {
        const std::int32_t item_font = list->items[static_cast<std::size_t>(item_index)].font;
        if (item_font != 0) value_text.select_font_forced(item_font);
    }
    value_text.printf("%2d/%2d", a, b);
    value_text.align = 2;
    value_text.show(-1.0f);
    place_leader();
    leader.show(-1.0f);
    bar.hide();
}

void LabItemRow::click() {
    if (list != nullptr) list->select(item_index);
}

// All edges count as inside, and the width ends at the value column: a row at (10, 20) with a 13
// pixel bar takes x 10 to 182 and y 20 to 33. With no row gap, y 33 is also the next row's top,
// and the searches in row order give it to the upper row.
std::int32_t LabItemRow::hit_test(std::int32_t x, std::int32_t y) {
    if ((flags & qtwod::kHidden) != 0) return 0;
    return x >= x_ && x <= x_ + kValueColumn && y >= y_ && y <= y_ + bar_height ? 1 : 0;
}

void LabItemRow::show_item(std::int32_t n, const LabItem& item) {
    item_index = n;
    set_text(item.has_text ? item.text.c_str() : "");
    // An item without text leaves the parts as the previous item set them; tick draws nothing for
    // such a row.
    if (!item.has_text) return;
    bar_height = LabItemList::kRowBar;
    bar.resize(kValueColumn, LabItemList::kRowBar);
    bar.set_fill(qvid::pack_rgb16(kBarGrey, kBarGrey, kBarGrey));
    bar.move_to(x_, y_);
    bar.show(-1.0f);
    value_text.printf("%02d", item.value);
    value_text.show(-1.0f);
    second_text.hide();
    third_text.hide();
    leader.hide();
    if (item.font != 0) {
        select_font_forced(item.font);
        value_text.select_font_forced(item.font);
        value_text.align = 2;
    }
    // Comes after the item's font so that the value column's own font wins.
    if (item.value_font != 0) {
        value_text.select_font_forced(item.value_font);
        value_text.align = 2;
    }
    qtwod::Text* column_texts[2] = {&second_text, &third_text};
    for (std::size_t i = 0; i < 2; ++i) {
        // An empty column stays hidden because both were hidden above.
        if (item.columns[i].empty()) continue;
        if (item.column_font != 0) column_texts[i]->select_font_forced(item.column_font);
        // Goes through "%s" so that a percent sign in the column's text is not read as a format.
        column_texts[i]->printf("%s", item.columns[i].c_str());
        column_texts[i]->show(-1.0f);
    }
}

void LabListArrow::click() {
    qtwod::Control::click();
    if (list != nullptr) list->scroll(step);
}

LabItemList::LabItemList(GameEngine* facade, std::int32_t command_id) : ScrollList(facade, command_id) {}

LabItemList::~LabItemList() {
    items.clear();
}

void LabItemList::move_to(std::int32_t x, std::int32_t y) {
    // The shift is taken before the base call changes x_ and y_. The arrows move by the same
    // amount, which keeps their places relative to the list.
    const std::int32_t dx = x - x_;
    const std::int32_t dy = y - y_;
    Image::move_to(x, y);
    if (dx != 0 || dy != 0) {
        for (LabListArrow* a : {up_arrow.get(), down_arrow.get()}) {
            if (a != nullptr) a->move_to(a->x_ + dx, a->y_ + dy);
        }
    }
    layout_rows();
}

bool LabItemList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    busy = 1;
    const bool read = Control::read_layout(entry, screen_dialog);
    busy = 0;
    read_fonts_and_spacing(entry);
    qrdr::get_int2(entry, "SIZE", area_size);
    std::int32_t height = kDefaultRowHeight;
    if (qrdr::get_int(entry, "HEIGHT", &height)) {
        if (height > 0) {
            row_height = height;
        } else if (!g_height_refusal_said) {
            // Differs from the old game: a HEIGHT of 0 divided by zero and a
            // negative one made no rows; both keep the default row height.
            g_height_refusal_said = true;
            std::printf("kv3: a lab list's HEIGHT %d is refused; its rows are %d high\n", height,
                        kDefaultRowHeight);
            std::fflush(stdout);
        }
    }
    read_bar(entry);
    read_sounds(entry);
    // The lab list's rollover font is the list's own FONT, read only where
    // the list has a rollover.
    if (read_rollover(entry) != nullptr) {
        if (char* name = qrdr::get_text(entry, "FONT"))
            rollover_font = qtwod::current_host()->font_by_name(name);
    }
    // The base move is called directly because the list's own move_to would also lay out rows, and
    // those are made later in after_bind.
    Image::move_to(x_, y_);
    make_arrow(entry, "UP", -1, screen_dialog);
    make_arrow(entry, "DOWN", 1, screen_dialog);
    // These bounds stand for a list with a picture; without one, layout_rows replaces them with
    // the area its rows cover.
    bounds_rect = qtwod::Rect{x_, y_, x_ + picture_width(), y_ + picture_height()};
    return read;
}

void LabItemList::after_bind() {
    // Points at one of the rows destroyed below, so it is dropped first.
    rolled_row = nullptr;
    // This is an upper limit on the rows, not the number that will show: a height of 130 with
    // row_height 12 makes 10, while layout_rows spaces them by kRowBar plus the gap and may fill
    // fewer.
    const std::int32_t count = std::clamp(area_size[1] / row_height, 0, kMaxRows);
    rows.clear();
    for (std::int32_t i = 0; i < count; ++i) rows.push_back(std::make_unique<LabItemRow>(this, normal_font));
    selected_row = std::make_unique<LabItemRow>(this, selected_font);
    move_to(x_, y_);
    layout_rows();
}

LabItemRow* LabItemList::row_at_pointer() {
    const qin::MouseRecord& m = pointer();
    for (const auto& row : rows) {
        if (row->hit_test(m.x, m.y) != 0) return row.get();
    }
    if (selected_row && selected_row->hit_test(m.x, m.y) != 0) return selected_row.get();
    return nullptr;
}

void LabItemList::click() {
    if (LabItemRow* row = row_at_pointer()) {
        // Selecting happens even when the list is disabled. It also comes first, so selected_item
        // is already set and report 10 sent when report 1 goes out.
        row->click();
        if (enabled != 0) {
            Control::click();
            report(1, 0);
        }
        return;
    }
    click_arrow();
}

void LabItemList::enter() {
    Control::enter();
    pointer_in = 1;
}

void LabItemList::leave() {
    Control::leave();
    pointer_in = 0;
    // drag stops only the flash of the row in rolled_row, so the flash must end before the pointer
    // to it is cleared.
    if (rolled_row != nullptr) rolled_row->stop_flash();
    rolled_row = nullptr;
}

bool LabItemList::can_roll_over(std::int32_t) {
    return true;
}

bool LabItemList::shows_rollover_image(std::int32_t) {
    return true;
}

void LabItemList::drag(std::int32_t x, std::int32_t y) {
    if (pointer_in == 0) return;
    LabItemRow* under = nullptr;
    for (const auto& row : rows) {
        if (row->hit_test(x, y) != 0) {
            under = row.get();
            break;
        }
    }
    if (under == nullptr && selected_row && selected_row->hit_test(x, y) != 0) under = selected_row.get();
    // Lets only a change of row through; otherwise the sound and the flash would restart on each
    // call while the pointer rests on one row.
    if (under == rolled_row) return;
    qtwod::Host* host = qtwod::current_host();
    if (rolled_row != nullptr) {
        if (rollover_sound_playing != 0) host->stop_sound(rollover_sound_playing);
        rollover_sound_playing = 0;
        rolled_row->stop_flash();
    }
    // A row that refuses the rollover is treated like empty space: the previous row has been
    // stopped and none is remembered.
    if (under != nullptr && can_roll_over(under->item_index)) {
        rollover_sound_playing = host->play_sound(rollover_sound_id, 1.0f);
        rolled_row = under;
        if (rollover_font != 0) under->flash(host->font_info(rollover_font).color, 0.0f);
    } else {
        rolled_row = nullptr;
    }
}

std::int32_t LabItemList::hit_test(std::int32_t x, std::int32_t y) {
    if (!visible()) return 0;
    const qtwod::Rect& b = bounds_rect;
    if (b.left <= x && x <= b.right && b.top <= y && y <= b.bottom) return 1;
    // The arrows are tested separately because they may stand outside the list's bounds.
    return arrow_hit(up_arrow.get(), x, y) || arrow_hit(down_arrow.get(), x, y) ? 1 : 0;
}

void LabItemList::tick(float dt) {
    if (!visible()) {
        wheel_seen = 0;
        return;
    }
    Image::tick(dt);
    const qin::MouseRecord& m = tick_pointer(dt, true, RepeatStart::kBelowZero,
                                             [this](std::int32_t x, std::int32_t y) { drag(x, y); });
    // Runs after the pointer step, which is given drag and so may change rolled_row.
    tick_pictures(dt, rolled_row, rolled_row != nullptr && shows_rollover_image(rolled_row->item_index));
    for (const auto& row : rows) row->tick(dt);
    if (selected_row) selected_row->tick(dt);
    tick_arrows(dt, m, first_shown != 0, end_shown < item_count());
}

// layout_rows does nothing on a hidden list, so show_list is given the layout to place what was
// added meanwhile.
std::uint32_t LabItemList::show(float time) {
    return show_list(time, [this] { layout_rows(); });
}

// A null text still adds an item: it takes an index and a row's space but is not drawn. Nothing is
// laid out here, so the caller does that after adding.
std::int32_t LabItemList::add_text(const char* text, std::int32_t value) {
    LabItem item;
    item.has_text = text != nullptr;
    if (text != nullptr) item.text = text;
    item.value = value;
    items.push_back(std::move(item));
    return item_count() - 1;
}

std::int32_t LabItemList::add_config_item(std::uint32_t id, std::int32_t value) {
    LabItem item;
    item.has_text = true;
    item.id = id;
    item.value = value;
    if (engine != nullptr) {
        // Copied at once: the facade reuses the buffer of the name it answers.
        const char* name = engine->lab_item_name(id);
        item.text = name != nullptr ? name : "";
        // Only the bare name is cut, before the ammunition text is put around it, so the finished
        // text can be longer than the limit. The size test matters because resize would pad a
        // shorter name with null characters.
        if (item.text.size() > kMaxItemName) item.text.resize(kMaxItemName);
        if (engine->lab_item_kind(id) == kAmmunitionKind) {
            std::string named;
            qloc::format_text_v(named, kAmmunitionText, item.text);
            item.text = std::move(named);
        }
        if (value == -1) item.value = engine->lab_item_count(id);
    }
    items.push_back(std::move(item));
    return item_count() - 1;
}

std::int32_t LabItemList::row_count(std::int32_t n) const {
    return n >= 0 && n < item_count() ? items[static_cast<std::size_t>(n)].value : 0;
}

// first_shown and selected_item are kept, so a list filled again resumes at the same place.
void LabItemList::clear() {
    items.clear();
    layout_rows();
}

void LabItemList::refill() {
    if (!visible()) return;
    // A list of a configuration's items is filled afresh; a list that was
    // given its items (and that no subclass refills) keeps them, so that its
    // arrows can scroll it.
    if (config_id != 0) items.clear();
    // With the items just emptied, this pass hides the old rows; the one at the end places the new
    // items.
    layout_rows();
    if (config_id != 0 && engine != nullptr) {
        for (const std::uint32_t id : engine->config_items(config_id)) {
            if (!item_filter || item_filter(*engine, id)) add_config_item(id, -1);
        }
    }
    layout_rows();
}

void LabItemList::play_sound(std::int32_t which, float volume) {
    qtwod::Host* host = qtwod::current_host();
    if (host == nullptr) return;
    if (which == 0) {
        rollover_sound_playing = host->play_sound(rollover_sound_id, volume);
    } else {
        select_sound_playing = host->play_sound(select_sound_id, volume);
    }
}

void LabItemList::select(std::int32_t n) {
    // Also turns away the index -1 of a row that has not shown an item yet, leaving the selection
    // as it was.
    if (n < 0 || n >= item_count()) return;
    selected_item = n;
    report(10, static_cast<std::uint32_t>(n));
    layout_rows();
}

void LabItemList::scroll(std::int32_t delta) {
    // Scrolling by a negative step stops at 0. The upper limit is the item count, at which no row
    // is filled.
    first_shown = std::clamp(first_shown + delta, 0, item_count());
    refill();
}

void LabItemList::layout_rows() {
    if (!visible()) return;
    const std::int32_t x = x_ + offset[0] + spacing[0];
    const std::int32_t top = y_ + offset[1];
    const std::int32_t bottom = top + area_size[1];
    // The outer limit of 0 covers a refill that left fewer items than first_shown. With 10 rows,
    // 14 items and first_shown 12, two rows are filled.
    const std::int32_t n =
        std::max(0, std::min(static_cast<std::int32_t>(rows.size()), item_count() - first_shown));
    if (selected_row) selected_row->hide();
    if (bar_image) bar_image->hide();
    std::int32_t filled = 0;
    std::int32_t widest = 0;
    std::int32_t y = top;
    std::int32_t bottom_edge = top;
    for (std::int32_t i = 0; i < n; ++i) {
        LabItemRow& row = *rows[static_cast<std::size_t>(i)];
        row.show(-1.0f);
        // The row may still have the selected font from an earlier layout. The reset comes before
        // show_item so that an item's own font can replace it.
        row.select_font_forced(normal_font);
        row.show_item(first_shown + i, items[static_cast<std::size_t>(first_shown + i)]);
        row.move_to(x, y);
        if (bar_image && bar_image->picture != nullptr)
            widest = std::max<std::int32_t>(widest, bar_image->picture->width);
        const std::int32_t next_y = y + spacing[1] + kRowBar;
        // A row may overrun the area by up to 3 pixels. With a height of 130 and a gap of 2 the
        // rows are 15 apart: the eighth ends at 120 and stays, the ninth would end at 135, past
        // 133. It has been shown already, but filled does not count it, so the loop below hides
        // it.
        if (next_y > bottom + 3) {
            bottom_edge = bottom;
            break;
        }
        if (row.item_index == selected_item && selected_row) {
            // Set after show_item, so the selected font replaces even the item's own font for the
            // name.
            row.select_font_forced(selected_font);
            if (bar_image) {
                bar_image->move_to(x + bar_offset[0], y + bar_offset[1]);
                bar_image->show(-1.0f);
            }
        }
        filled = i + 1;
        bottom_edge = next_y;
        if (i + 1 == n || next_y >= bottom) break;
        y = next_y;
    }
    // One past the last item shown: first_shown 5 with 8 filled rows gives 13, and the down arrow
    // stays enabled while there are more than 13 items.
    end_shown = first_shown + filled;
    for (std::size_t i = static_cast<std::size_t>(filled); i < rows.size(); ++i) {
        rows[i]->hide();
        rows[i]->value_text.hide();
    }
    if (picture == nullptr) bounds_rect = qtwod::Rect{x, top, x + widest, bottom_edge};
    if (up_arrow) up_arrow->enabled = first_shown != 0 ? 1 : 0;
    if (down_arrow) down_arrow->enabled = end_shown < item_count() ? 1 : 0;
    invalidate();
}

// The index is ignored here and in can_select, so no row is an exception.
bool LabLoadoutList::can_hover(std::int32_t) {
    return false;
}

bool LabLoadoutList::can_select(std::int32_t) {
    return false;
}

}  // namespace korv3
