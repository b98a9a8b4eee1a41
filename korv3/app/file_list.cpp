/*
 * Keeps a list of text entries and shows a window of them through a fixed pool of row objects.
 * Changes to the entries, the selection, the position or `top` end in refresh_rows, which gives
 * row i the entry `top + i` and puts the separate selected row in place of the one that is
 * selected. A click goes from the list to the row under the pointer and back into select, or to an
 * arrow, which moves `top`. The layout has to be read before after_bind, which builds the rows
 * from the size and fonts read there.
 */
#include "korv3/app/file_list.h"

#include <algorithm>
#include <string>

#include "draxel/qin/input_state.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/window.h"
#include "draxel/switches/switches.h"
#include "korv3/app/arrow_repeat.h"

namespace korv3 {

bool list_wheel_on() {
    return switches().fixes != 0;
}

// ---- Rows.

void FileRow::tick(float dt) {
    // A hidden row also stops ticking the object attached to it.
    if ((flags & qtwod::kHidden) != 0) return;
    if (attached != nullptr) attached->tick(dt);
    Text::tick(dt);
}

// The entry is the one refresh_rows last gave this row, so a click on the selected row selects the
// same entry again.
void FileRow::click() {
    if (list != nullptr) list->select(entry);
}

void FileRow::enter() {
    if (attached != nullptr) attached->enter();
}

void FileRow::leave() {
    if (attached != nullptr) attached->leave();
}

// ---- Arrows.

void FileListArrow::click() {
    qtwod::Control::click();
    if (list == nullptr) return;
    list->top = std::clamp(list->top + step, 0, std::max(list->count(), 0));
    list->refresh_rows();
}

void FileListArrow::after_bind() {
    flags &= qtwod::kHidden;
}

// ---- The list.

FileList::FileList(GameEngine* facade, std::int32_t command_id) : ScrollList(facade, command_id) {}

FileList::~FileList() {
    hover_row = nullptr;
}

// Rows hold screen positions of their own, so moving the list has to place them again.
void FileList::move_to(std::int32_t x, std::int32_t y) {
    Image::move_to(x, y);
    refresh_rows();
}

// Answers the new entry's index; null text becomes an empty entry.
std::int32_t FileList::add(const char* text, std::int32_t value) {
    entries.push_back(Entry{text != nullptr ? text : "", value});
    refresh_rows();
    return count() - 1;
}

// Fills rows greedily. With a room of 100 and letters and spaces 10 wide, "red green blue" keeps
// "red green" (90), finds that "blue" would make it 140, and puts the indented "blue" on a second
// row.
std::int32_t FileList::add_wrapped(const char* text, std::int32_t value, std::int32_t room) {
    static constexpr const char* kIndent = "   ";
    const std::string whole = text != nullptr ? text : "";
    // The width of a row's words, laid out as the rows lay them.
    qtwod::Text measure;
    measure.select_font_forced(normal_font);
    const auto width_of = [&measure](const std::string& words) {
        measure.set_string(words.c_str());
        return measure.laid_width;
    };
    std::vector<std::string> words;
    for (std::size_t at = 0; at < whole.size();) {
        // After the last word find gives npos, which min turns into the text's end, so the next
        // `at` ends the loop. Runs of spaces give no empty words.
        const std::size_t end = std::min(whole.find(' ', at), whole.size());
        if (end > at) words.push_back(whole.substr(at, end - at));
        at = end + 1;
    }
    std::int32_t added = 0;
    std::string row;
    for (const std::string& word : words) {
        const std::string longer = row.empty() ? (added == 0 ? "" : kIndent) + word : row + " " + word;
        // An empty row takes its word without measuring, so a word wider than the room cannot push
        // out an empty entry before it.
        if (!row.empty() && width_of(longer) > room) {
            entries.push_back(Entry{row, value});
            ++added;
            row = kIndent + word;
        } else {
            row = longer;
        }
    }
    // Null, empty or blank text still adds one empty entry.
    if (!row.empty() || added == 0) {
        entries.push_back(Entry{row, value});
        ++added;
    }
    refresh_rows();
    return added;
}

// With an offset of 10, a spacing of 5 and a picture 200 wide, the room is 200 - 15 - 10 = 175.
// Without a picture and with x_ at 100 it is 640 - 115 - 10 = 515.
std::int32_t FileList::row_room() const {
    constexpr std::int32_t kScreenRight = 640;
    const std::int32_t left = offset[0] + spacing[0];
    if (picture != nullptr) return picture_width() - left - offset[0];
    return kScreenRight - (x_ + left) - offset[0];
}

// Does not refresh the rows: those on screen keep their old words until the next refresh_rows.
void FileList::clear() {
    entries.clear();
    hover_row = nullptr;
}

void FileList::set_size(std::int32_t n) {
    // Differs from the old game: a negative or huge SIZE (a mod's dialog can
    // give any number) looped for ever or exhausted memory; it is clamped.
    size = std::clamp(n, 0, kMaxRows);
    // hover_row points into `rows` without owning, so it is dropped before shrinking can destroy
    // that row.
    hover_row = nullptr;
    while (static_cast<std::int32_t>(rows.size()) < size) {
        auto row = std::make_unique<FileRow>(this);
        row->select_font_forced(normal_font);
        row->flash_period = 0.01f;
        // New rows start hidden; refresh_rows shows those that have an entry.
        row->hide();
        rows.push_back(std::move(row));
    }
    while (static_cast<std::int32_t>(rows.size()) > size) rows.pop_back();
}

bool FileList::can_hover(std::int32_t) {
    return true;
}

bool FileList::can_select(std::int32_t) {
    return true;
}

bool FileList::show_rollover(std::int32_t) {
    return true;
}

// Scrolls just far enough to bring the entry into the window: with 8 rows and `top` at 0, index 10
// gives a `top` of 3, so entries 3 to 10 show. Index -1 leaves `top` alone and is reported as
// 0xFFFFFFFF.
void FileList::select(std::int32_t index) {
    if (index < -1 || index >= count()) return;
    selection = index;
    if (index >= 0) {
        if (index < top) top = index;
        if (index > top + size - 1) top = index - size + 1;
    }
    report(10, static_cast<std::uint32_t>(index));
    refresh_rows();
}

void FileList::set_row_font(std::int32_t index, std::int32_t font) {
    if (index >= 0 && index < count() && index < static_cast<std::int32_t>(rows.size())) {
        rows[static_cast<std::size_t>(index)]->select_font_forced(font);
    }
    refresh_rows();
}

// Does nothing while the list is hidden, so changes made then reach the rows when show runs it
// again.
void FileList::refresh_rows() {
    if (!visible()) return;
    const std::int32_t bx = x_ + offset[0];
    const std::int32_t by = y_ + offset[1];
    // clear keeps `top`, so `top` can lie past the entries; the clamp then gives 0 rows rather
    // than a negative number, and `top + i` stays a valid index.
    const std::int32_t n = std::clamp(count() - top, 0, size);
    // Hidden first, and shown again only if the loop meets the selection, so a selected entry
    // scrolled out of the window leaves no text or bar behind.
    if (selected_row) selected_row->hide();
    if (bar_image) bar_image->hide();
    std::int32_t widest = 0;
    std::int32_t last_bottom = by;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(rows.size()); ++i) {
        FileRow& row = *rows[static_cast<std::size_t>(i)];
        if (i >= n) {
            row.hide();
            continue;
        }
        row.show(-1.0f);
        row.entry = top + i;
        // The text goes through "%s" so that a percent sign in an entry is not read as a format.
        row.printf("%s", entries[static_cast<std::size_t>(row.entry)].text.c_str());
        // A row whose text, font and colours are as last laid out keeps its
        // picture: each entry added refreshes every row, and laying them all
        // out again made filling a list quadratic.
        if (row.layout_dirty) row.layout();
        const std::int32_t rx = bx + spacing[0];
        const std::int32_t ry = by + i * spacing[1];
        row.move_to(rx, ry);
        widest = std::max(widest, row.laid_width);
        last_bottom = ry + row.laid_height;
        // The selected row stands exactly where the normal row would, and the normal row is
        // hidden. Pointer tests that skip hidden rows therefore have to check selected_row
        // separately if they are to find it.
        if (row.entry == selection && selected_row) {
            selected_row->entry = row.entry;
            selected_row->printf("%s", row.text);
            if (selected_row->layout_dirty) selected_row->layout();
            selected_row->move_to(rx, ry);
            selected_row->show(-1.0f);
            row.hide();
            if (bar_image) {
                bar_image->move_to(rx + bar_offset[0], ry + bar_offset[1]);
                bar_image->show(-1.0f);
            }
        }
    }
    // Without a picture the hit area follows the rows and is renewed here; with one, the area set
    // in read_layout stays.
    if (picture == nullptr) area = qtwod::Rect{bx, by, bx + widest, last_bottom};
    invalidate();
}

FileRow* FileList::row_at_pointer() {
    const qin::MouseRecord& m = pointer();
    for (const auto& row : rows) {
        if ((row->flags & qtwod::kHidden) != 0) continue;
        if (row->hit_test(m.x, m.y) != 0) return row.get();
        if (row->attached != nullptr && row->attached->hit_test(m.x, m.y) != 0) return row.get();
    }
    if (selected_row && (selected_row->flags & qtwod::kHidden) == 0 &&
        selected_row->hit_test(m.x, m.y) != 0) {
        return selected_row.get();
    }
    return nullptr;
}

void FileList::play_list_sound(std::int32_t which, float volume) {
    qtwod::Host* host = qtwod::current_host();
    if (which == 0) {
        rollover_sound_playing = host->play_sound(rollover_sound_id, volume);
    } else {
        select_sound_playing = host->play_sound(select_sound_id, volume);
    }
}

// The row's click runs select first, even when the list is not enabled; only the control's own
// click and report 1 depend on `enabled`. The arrows are tried only when no row is hit.
void FileList::click() {
    if (FileRow* row = row_at_pointer()) {
        row->click();
        if (enabled != 0) {
            Control::click();
            report(1, 0);
        }
        return;
    }
    click_arrow();
}

void FileList::right_click() {
    if (FileRow* row = row_at_pointer()) row->right_click();
}

void FileList::enter() {
    Control::enter();
    pointer_in = 1;
    invalidate();
}

void FileList::leave() {
    Control::leave();
    pointer_in = 0;
    if (hover_row != nullptr) hover_row->stop_flash();
    hover_row = nullptr;
    invalidate();
}

// selected_row is not searched, so moving onto the selected entry ends the rollover.
void FileList::hover(std::int32_t x, std::int32_t y) {
    if (pointer_in == 0) return;
    FileRow* r = nullptr;
    for (const auto& row : rows) {
        if ((row->flags & qtwod::kHidden) == 0 && row->hit_test(x, y) != 0) {
            r = row.get();
            break;
        }
    }
    // Staying on the same row returns here, so its sound and flash start once and not at every
    // call.
    if (r == hover_row) return;
    qtwod::Host* host = qtwod::current_host();
    if (hover_row != nullptr) {
        if (rollover_sound_playing != 0) host->stop_sound(rollover_sound_playing);
        hover_row->leave();
        hover_row->stop_flash();
    }
    // A row that can_hover refuses leaves hover_row null, so the question is asked again at the
    // next call over it.
    if (r != nullptr && can_hover(r->entry)) {
        rollover_sound_playing = host->play_sound(rollover_sound_id, 1.0f);
        r->enter();
        hover_row = r;
        if (rollover_font != 0) r->flash(static_cast<std::uint32_t>(rollover_font), 0.0f);
    } else {
        hover_row = nullptr;
    }
    invalidate();
}

// The area's edges count as inside. The arrows are tested on their own because they may lie
// outside the area.
std::int32_t FileList::hit_test(std::int32_t x, std::int32_t y) {
    if (!visible()) return 0;
    if (area.left <= x && x <= area.right && area.top <= y && y <= area.bottom) return 1;
    return arrow_hit(up_arrow.get(), x, y) || arrow_hit(down_arrow.get(), x, y) ? 1 : 0;
}

std::uint32_t FileList::show(float time) {
    return show_list(time, [this] { refresh_rows(); });
}

void FileList::tick(float dt) {
    if (!visible()) {
        wheel_seen = 0;
        return;
    }
    Image::tick(dt);
    // Runs before tick_pictures because its callback can change hover_row, which is passed on
    // there.
    const qin::MouseRecord& m = tick_pointer(dt, no_repeat == 0, RepeatStart::kAtZero,
                                             [this](std::int32_t x, std::int32_t y) { hover(x, y); });
    tick_pictures(dt, hover_row, hover_row != nullptr && show_rollover(hover_row->entry));
    for (const auto& row : rows) row->tick(dt);
    if (selected_row) selected_row->tick(dt);
    // The two conditions tell whether there are entries above and below the window: with 8 rows
    // and 20 entries the second holds until `top` reaches 12.
    tick_arrows(dt, m, top != 0, size + top < count());
}

bool FileList::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    busy = 1;
    const bool read = Control::read_layout(entry, screen_dialog);
    busy = 0;
    read_fonts_and_spacing(entry);
    // The size is stored as read; set_size, called from after_bind, brings it into 0 to kMaxRows
    // and makes the rows.
    qrdr::get_int(entry, "SIZE", &size);
    read_sounds(entry);
    read_bar(entry);
    if (const qrdr::Node* roll = read_rollover(entry)) {
        if (char* name = qrdr::get_text(roll, "FONT"))
            rollover_font = qtwod::current_host()->font_by_name(name);
    }
    make_arrow(entry, "UP", -1, screen_dialog);
    make_arrow(entry, "DOWN", 1, screen_dialog);
    move_to(x_, y_);
    // Set after move_to, whose refresh can write the area of a list without a picture.
    area = qtwod::Rect{x_, y_, x_ + picture_width(), y_ + picture_height()};
    return read;
}

// Needs the fonts from read_layout, since rows take their font when made. The final move_to places
// the new rows.
void FileList::after_bind() {
    set_size(size);
    selected_row = std::make_unique<FileRow>(this);
    selected_row->select_font_forced(selected_font);
    selected_row->flash_period = 0.01f;
    selected_row->hide();
    move_to(x_, y_);
}

}  // namespace korv3
