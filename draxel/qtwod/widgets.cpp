/*
 * Runs the dialog controls: a slider cut into two picture pieces, a list box whose fixed rows are
 * refilled around one selected entry, and a message box that loops over its own frames until
 * answered. Each control reads its keys in read_layout after its base class has read its own, and
 * later steps there rely on values read earlier. A row's click goes through its list box's select,
 * which rewrites the rows. A message box button's click, by pointer or by key, ends in an on_
 * handler that writes result and frames_left, and run watches frames_left to know when to stop.
 */
#include "draxel/qtwod/widgets.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "draxel/qerror/qerr.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/reader_items.h"
#include "platform/alert.h"

namespace qtwod {

using detail::is_list;
using detail::is_text;
using detail::is_whole;
using detail::item;
using detail::node_count;
using detail::placed;

// ---- Slider.

Slider::~Slider() {
    Host* host = current_host();
    // read_layout makes rest_picture a second pointer to the control's own picture, so it is
    // released here only when it has since become a different one. Without these tests the
    // control's picture would be released through a pointer that merely borrows it.
    if (rest_picture != nullptr && rest_picture != picture && rest_picture != normal_picture) {
        host->release_image(rest_picture);
    }
    if (fill_picture != nullptr && fill_picture != picture) host->release_image(fill_picture);
}

bool Slider::read_layout(const qrdr::Node* entry, Dialog* d) {
    Control::read_layout(entry, d);
    // FILLBITMAP may be a bare name or a list. In a list, item 1 is the name and items 2 and 3
    // shift the whole slider from its place, applied only when both are whole numbers.
    if (const qrdr::Node* fill = qrdr::find_value(entry, "FILLBITMAP")) {
        const qrdr::Node* name = is_list(fill) ? item(fill, 1) : fill;
        if (is_text(name)) fill_picture = current_host()->load_image(name->value.text);
        if (is_whole(item(fill, 2)) && is_whole(item(fill, 3))) {
            move_to(placed(place.x, item(fill, 2)->value.i), placed(place.y, item(fill, 3)->value.i));
        }
        // This needs Control::read_layout to have run already, since picture is what the unfilled
        // part of the slider is cut from.
        rest_picture = picture;
        invalidate();
    }
    store_value(0.0f);
    return true;
}

void Slider::store_value(float v) {
    value = v;
    invalidate();
}

// Cuts both pictures at the same column, so the pieces meet without overlap. With a fill picture
// 200 wide and v = 0.25, w is 50: the fill shows columns 0 to 50, and the rest picture shows from
// column 50 on, drawn 50 to the right. Without a fill picture only the value is kept.
void Slider::set_value(float v) {
    // Written as a negated test because every comparison with NaN is false; v < 0 would let NaN
    // through to the conversion to a whole number.
    if (!(v >= 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    value = v;
    invalidate();
    if (fill_picture == nullptr) return;
    const std::int32_t w = to_int(v * static_cast<float>(fill_picture->width));
    fill_rect = Rect{0, 0, w, fill_picture->height};
    fill_offset = Point{0, 0};
    if (rest_picture != nullptr) {
        rest_rect = Rect{w, 0, rest_picture->width, fill_picture->height};
        rest_offset = Point{w, 0};
    }
}

// The fraction is measured from the slider's left edge: at x 100 and width 200, a mouse at 150
// gives 0.25. It is not clamped here, so a mouse at 90 gives -0.05. Without a dialog the mouse
// counts as being on the left edge, giving 0. The value is stored before the click, so whatever
// the click sets off can read it.
void Slider::set_from_mouse() {
    const std::int32_t width = picture_width();
    const std::int32_t mouse_x = dialog != nullptr ? dialog->mouse.x : x_;
    // A picture of no width gives no fraction (the old division gave infinity or NaN).
    store_value(width != 0 ? static_cast<float>(mouse_x - x_) / static_cast<float>(width) : 0.0f);
    Control::click();
}

void Slider::draw(float) {
    // Both pieces are needed: a slider whose layout gave no fill picture draws nothing here, not
    // even its backdrop.
    if (fill_picture == nullptr || rest_picture == nullptr) return;
    draw_backdrop();
    Host* host = current_host();
    // A piece of no width is skipped, as the fill is at value 0.
    if (fill_rect.left != fill_rect.right) {
        host->draw_picture(fill_picture, x_ + fill_offset.x, y_ + fill_offset.y, 0, &fill_rect);
    }
    if (rest_rect.left != rest_rect.right) {
        host->draw_picture(rest_picture, x_ + rest_offset.x, y_ + rest_offset.y, 0, &rest_rect);
    }
}

// ---- List rows and list boxes.

void ListItem::draw(float dt) {
    FontText::draw(dt);
    backdrop_rect = Rect{x_, y_, x_ + laid_width, y_ + height()};
}

const Rect* ListItem::rect() const {
    return &box;
}

void ListItem::click() {
    // index is the entry that select last put on this row, not the row's place in the array. The
    // call rewrites the rows, this one included, so its index may differ afterwards.
    if (list_box != nullptr) list_box->select(index);
}

ListBox::ListBox() = default;

ListBox::~ListBox() {
    entries.clear();
    current = -1;
    destroy_rows();
    if (selected_row.owner != nullptr) selected_row.owner->remove(&selected_row);
}

// Each row leaves its dialog before the array is freed, or the dialog would keep pointers into
// freed memory. The reset fields make a second call harmless, and make_rows relies on that by
// calling this first.
void ListBox::destroy_rows() {
    for (std::int32_t j = 0; j < row_count; ++j) {
        if (rows[j].owner != nullptr) rows[j].owner->remove(&rows[j]);
    }
    delete[] rows;
    rows = nullptr;
    row_count = 0;
    rows_above = 0;
}

void ListBox::make_rows(std::int32_t count, std::int32_t above, Dialog* d) {
    destroy_rows();
    // Differs from the old game: a count below 0 or past 64, and rows above outside 0 to the count, are
    // clamped (the old list made as many rows as the file said, or wrote past a negative count).
    const std::int32_t kept_count = std::clamp(count, 0, kMaxListRows);
    const std::int32_t kept_above = std::clamp(above, 0, kept_count);
    if (kept_count != count || kept_above != above) {
        static bool told = false;
        if (!told) {
            told = true;
            qerr::reportf(512, "qTwoD\\twod_listbox", 0, "LISTSIZE (%d %d) kept as (%d %d)", count, above,
                          kept_count, kept_above);
        }
    }
    // At least one item is allocated, so rows is not null after this even when row_count is 0;
    // loops must go by row_count.
    rows = new ListItem[static_cast<std::size_t>(kept_count > 0 ? kept_count : 1)];
    row_count = kept_count;
    rows_above = kept_above;
    const float px = static_cast<float>(place.x);
    const float py = static_cast<float>(place.y);
    const float step = static_cast<float>(spacing);
    // Step 0 is left free for the selected line, which stands at the control's place. With 5 rows,
    // 2 above and spacing 15, k runs -2, -1, 1, 2, 3, so the rows lie at -30, -15, 15, 30 and 45
    // from it, before the offset of their side is added.
    for (std::int32_t j = 0; j < row_count; ++j) {
        const bool up = j < rows_above;
        const float* off = up ? offset_above : offset_below;
        const float k = up ? static_cast<float>(j - rows_above) : static_cast<float>(j + 1 - rows_above);
        rows[j].move_to(to_int(px + off[0]), to_int(py + k * step + off[1]));
    }
    selected_row.move_to(place.x, place.y);
    (void)d;
}

bool ListBox::read_layout(const qrdr::Node* entry, Dialog* d) {
    CheckButton::read_layout(entry, d);
    Host* host = current_host();
    if (const qrdr::Node* sf = qrdr::find_value(entry, "SELECTED_FONT")) {
        const qrdr::Node* v = is_list(sf) ? item(sf, 1) : sf;
        if (is_whole(v)) {
            const std::int32_t n = v->value.i;
            // A number names one of the dialog's font slots, so it is checked against the table
            // and the slot must be in use; otherwise the selected line keeps the font it had.
            if (d != nullptr && n >= 0 && n < kFontSlots && d->font_slots[n].used) {
                const FontSlot& slot = d->font_slots[n];
                selected_row.set_font_face(slot.face, slot.size, slot.weight, 0, 0, 0, 2);
                selected_row.set_colours(slot.colour, slot.colour);
                selected_row.shadow_dx = selected_row.shadow_dy = 1;
                selected_row.shadow = slot.shadow;
            }
        } else if (is_text(v)) {
            selected_row.select_font_forced(host->font_by_name(v->value.text));
        }
    }
    // Five nodes are item 0 and the four edges. An edge that is not a whole number counts as 0.
    if (const qrdr::Node* ar = qrdr::find_value(entry, "ACTIVE_RECT"); node_count(ar) >= 5) {
        hit_rect = Rect{detail::whole_or(item(ar, 1), 0), detail::whole_or(item(ar, 2), 0),
                        detail::whole_or(item(ar, 3), 0), detail::whole_or(item(ar, 4), 0)};
    }
    std::int32_t list_font = 0;
    if (const char* name = qrdr::get_text(entry, "LIST_FONT")) list_font = host->font_by_name(name);
    // The font, spacing and offsets must be read before LISTSIZE, because the rows are placed and
    // given their font as they are made.
    qrdr::get_int(entry, "SPACING", &spacing);
    if (const qrdr::Node* lo = qrdr::find_value(entry, "LIST_OFFSET")) {
        std::int32_t a[2] = {0, 0};
        std::int32_t b[2] = {0, 0};
        if (is_list(item(lo, 1))) qrdr::node_int2(item(lo, 1), a);
        if (is_list(item(lo, 2))) qrdr::node_int2(item(lo, 2), b);
        offset_above[0] = static_cast<float>(a[0]);
        offset_above[1] = static_cast<float>(a[1]);
        offset_below[0] = static_cast<float>(b[0]);
        offset_below[1] = static_cast<float>(b[1]);
    }
    if (const qrdr::Node* size = qrdr::find_value(entry, "LISTSIZE")) {
        const qrdr::Node* c = is_list(size) ? item(size, 1) : size;
        const qrdr::Node* a = is_list(size) ? item(size, 2) : nullptr;
        make_rows(detail::whole_or(c, 0), detail::whole_or(a, 0), d);
        for (std::int32_t j = 0; j < row_count; ++j) {
            ListItem& row = rows[j];
            if (d != nullptr) d->add(&row);
            row.show(-1.0f);
            row.list_box = this;
            if (d != nullptr && d->background != nullptr) {
                const Rect empty{};
                row.set_backdrop(d->background, &empty);
            }
            if (list_font != 0) row.select_font_forced(list_font);
        }
        if (d != nullptr) d->add(&selected_row);
        selected_row.show(-1.0f);
        selected_row.list_box = this;
    }
    std::int32_t width = 0;
    // Comes after LISTSIZE since it changes rows that already exist. Only the width is replaced;
    // each row keeps its own bottom edge, and the selected line is not touched.
    if (qrdr::get_int(entry, "LISTWIDTH", &width)) {
        for (std::int32_t j = 0; j < row_count; ++j) {
            const Rect r{0, 0, width, rows[j].box.bottom};
            rows[j].set_layout_box(&r);
        }
    }
    return true;
}

// Rows above take the entries just before index, rows below those just after. With 5 rows, 2
// above, and index 0 of 10 entries, the upper two would need entries -2 and -1 and are hidden,
// while the lower three show 1, 2 and 3. The sums are done in 64 bits so that an index near the
// 32-bit limits cannot overflow.
void ListBox::select(std::int32_t index) {
    const auto n = static_cast<std::int64_t>(entries.size());
    const auto fill = [&](ListItem& row, std::int64_t e) {
        if (e >= 0 && e < n) {
            row.index = static_cast<std::int32_t>(e);
            // The entry is passed as an argument, not as the format, so a percent sign in its text
            // stays plain text.
            row.printf("%s", entries[static_cast<std::size_t>(e)].c_str());
            row.show(-1.0f);
        } else {
            row.hide();
            row.draw_backdrop();
        }
        row.invalidate();
    };
    for (std::int32_t j = 0; j < rows_above; ++j) fill(rows[j], static_cast<std::int64_t>(index) - rows_above + j);
    // An index outside the entries leaves the selected line's text and index as they were, though
    // the neighbours are still filled and current still takes the value.
    if (index >= 0 && index < n) {
        selected_row.index = index;
        selected_row.printf("%s", entries[static_cast<std::size_t>(index)].c_str());
    }
    for (std::int32_t j = rows_above; j < row_count; ++j) {
        fill(rows[j], static_cast<std::int64_t>(index) + 1 + (j - rows_above));
    }
    current = index;
}

// ---- Message boxes.

namespace {

// constinit sets the null before any start-up code runs, so a pointer installed by another file's
// initialiser is not overwritten later.
constinit platform::Alert* g_alert = nullptr;
// The box whose frames run now; the innermost while boxes nest.
constinit MessageBox* g_running_box = nullptr;
// What each frame of a running box also serves.
using BoxService = void (*)();
constinit BoxService g_box_service = nullptr;

// The buttons each type shows, by kind.
constexpr std::uint8_t kTypeButtons[16] = {
    1u << 0,                          // OK
    (1u << 0) | (1u << 1),            // OK, Cancel
    (1u << 4) | (1u << 5) | (1u << 6),  // Abort, Retry, Ignore
    (1u << 2) | (1u << 3) | (1u << 1),  // Yes, No, Cancel
    (1u << 2) | (1u << 3),            // Yes, No
    (1u << 5) | (1u << 1),            // Retry, Cancel
};

// The buttons in the order the focus goes through them, as the types show them.
constexpr std::int32_t kTabOrder[8] = {0, 4, 5, 6, 2, 3, 1, 7};

}  // namespace

void set_message_alert(platform::Alert* alert) {
    g_alert = alert;
}

void set_message_box_service(void (*service)()) {
    g_box_service = service;
}

platform::Alert* message_alert() {
    return g_alert;
}

MessageBox* running_message_box() {
    return g_running_box;
}

void MbButton::click() {
    if (box != nullptr) {
        // The handlers are virtual, so a derived box can change what a button means without
        // touching the button.
        switch (kind) {
            case 0: box->on_ok(); break;
            case 1: box->on_cancel(); break;
            case 2: box->on_yes(); break;
            case 3: box->on_no(); break;
            case 4: box->on_abort(); break;
            case 5: box->on_retry(); break;
            case 6: box->on_ignore(); break;
            case 7: box->on_user(); break;
            default: break;
        }
    }
    Control::click();
}

// Must run before the section is loaded: the screen is copied first, and the frozen copy is added
// to the dialog ahead of the controls the section brings.
void MessageBox::begin(bool overlay) {
    Host* host = current_host();
    for (std::int32_t k = 0; k < 8; ++k) {
        buttons[k].kind = k;
        buttons[k].box = this;
    }
    host->screen_rect(&screen_rect);
    if (!overlay) {
        screen_copy = host->capture_screen(2);
        backdrop_image.use_picture(screen_copy);
        backdrop_image.move_to(0, 0);
        add(&backdrop_image);
    }
}

void MessageBox::bind(bool) {
    if (loaded) {
        // The name table is indexed by kind, so its order must match the switch in MbButton::click
        // and the bits of kTypeButtons. A button that stays unbound has no dialog, which is how
        // shown and run recognise it.
        for (std::int32_t k = 0; k < 8; ++k) BindButton(&buttons[k], kMbButtonNames[k]);
        BindPrimitive(&title, "TITLE");
        BindPrimitive(&message, "MESSAGE");
        close_file();
        section = nullptr;
    }
    title.show(-1.0f);
    message.show(-1.0f);
    set_children_flags(dirty_mask());
}

MessageBox::MessageBox(const char* file_name, const char* section_name, bool overlay) {
    begin(overlay);
    // With a name missing, loaded stays false and no button is bound, so run will turn to the
    // platform's alert.
    if (file_name != nullptr && section_name != nullptr) loaded = load(file_name, section_name, overlay);
    bind(overlay);
}

MessageBox::MessageBox(const qrdr::Node* tree, const char* section_name, bool overlay) {
    begin(overlay);
    if (tree != nullptr && section_name != nullptr) loaded = load_section(tree, section_name, overlay);
    bind(overlay);
}

MessageBox::~MessageBox() {
    if (screen_copy != nullptr) {
        // The image member outlives this body, so it must let go of the copy before the surface is
        // freed. An overlay box made no copy and skips this.
        backdrop_image.use_picture(nullptr);
        current_host()->free_surface(screen_copy);
        screen_copy = nullptr;
    }
}

bool MessageBox::shown(std::int32_t kind) const {
    const MbButton& b = buttons[kind];
    return b.dialog != nullptr && (b.flags & kHidden) == 0 && b.enabled != 0;
}

void MessageBox::focus_order(std::vector<Control*>& out) {
    // Goes by kTabOrder rather than by kind: for type 3 that gives Yes, No, Cancel, where kind
    // order would put Cancel first.
    for (std::int32_t k : kTabOrder)
        if (shown(k)) out.push_back(&buttons[k]);
}

std::int32_t MessageBox::focused() {
    // The cast holds only while nothing but the eight buttons can take the focus in this box;
    // focus_order and run hand it to no other control.
    if (const Control* c = focused_control()) return static_cast<const MbButton*>(c)->kind;
    for (std::int32_t k : kTabOrder)
        if (shown(k)) return k;
    return -1;
}

// Differs from the old game: its box took no key at all, so a player without
// a pointer could not leave it; the keys are those of the system's own boxes.
bool MessageBox::answer_key(std::int32_t code, bool shift) {
    constexpr std::int32_t kEscape = 1, kTab = 15, kReturn = 28, kSpace = 57, kEnter = 156;
    std::int32_t press = -1;
    if (code == kEscape) {
        // The first of Cancel, No and OK that is shown wins: type 3 gives Cancel and type 4 gives
        // No. Type 2 shows none of them, so Escape does nothing there.
        for (std::int32_t k : {1, 3, 0})
            if (shown(k)) {
                press = k;
                break;
            }
        // OK is the way out only where it is the one button.
        if (press == 0 && (shown(4) || shown(5) || shown(6))) press = -1;
    } else if (code == kReturn || code == kEnter || code == kSpace) {
        press = focused();
    } else if (code == kTab) {
        // The focus starts on the first button, so the first Tab leaves it.
        if (focused_control() == nullptr && focused() >= 0) set_focus(&buttons[focused()]);
        return move_focus(shift);
    }
    if (press < 0) return false;
    buttons[press].click();
    return true;
}

void MessageBox::answer_keys() {
    constexpr std::int32_t kKeys[] = {1, 15, 28, 57, 156};
    constexpr std::int32_t kLeftShift = 42, kRightShift = 54;
    // Shift counts with either of two state bits, while the answering keys below need bit 0, the
    // key having gone down in the last reading.
    const bool shift = (qin::key_state(kLeftShift) & 3u) != 0 || (qin::key_state(kRightShift) & 3u) != 0;
    for (std::int32_t code : kKeys) {
        if ((qin::key_state(code) & 1u) == 0) continue;
        // Stops at the first key that did something, so one reading gives at most one answer, with
        // Escape tried first.
        if (answer_key(code, shift)) return;
    }
}

// These handlers only record the answer and set frames_left to 0. run sees that right after the
// keys, or at the top of its loop when the click came during update.
void MessageBox::on_ok() { result = 1, frames_left = 0; }
void MessageBox::on_cancel() { result = 2, frames_left = 0; }
void MessageBox::on_yes() { result = 6, frames_left = 0; }
void MessageBox::on_no() { result = 7, frames_left = 0; }
void MessageBox::on_abort() { result = 3, frames_left = 0; }
void MessageBox::on_retry() { result = 4, frames_left = 0; }
void MessageBox::on_ignore() { result = 5, frames_left = 0; }
// Leaves result alone and lets the loop finish its frame; the next pass reads the input once more
// and then ends. Unless a key answers in that pass, run returns 0.
void MessageBox::on_user() { frames_left = 1; }

std::int32_t MessageBox::run(const char* text, const char* caption, std::int32_t type) {
    // Only the low four bits choose the buttons: type 52 is 4 after the mask, Yes and No. Types 6
    // to 15 have no bits set, so they are never answerable here.
    const std::uint8_t wanted = kTypeButtons[type & 15];
    bool answerable = false;
    for (std::int32_t k = 0; k < 8; ++k) {
        if ((wanted & (1u << k)) && buttons[k].dialog != nullptr) answerable = true;
    }
    if (!answerable) {
        // Differs from the old game: a box with no bound button for its type asks through the platform's
        // alert instead of running 100000 frames that nothing can answer.
        static bool told = false;
        if (!told) {
            told = true;
            qerr::reportf(256, kDialogSource, 0, "message box type %d has no buttons: asking the platform",
                          type);
        }
        platform::Alert* alert = g_alert;
        return alert != nullptr ? alert->ask(text != nullptr ? text : "", caption != nullptr ? caption : "", type)
                                : 0;
    }
    Host* host = current_host();
    const std::uint32_t overlay = host->overlay_mode();
    if (overlay != 0) host->leave_overlay_mode();
    const std::int32_t flip = host->set_flip(0);
    set_double_buffered(false);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits = 0;
    std::int32_t pitch = 0;
    host->screen_format(&width, &height, &bits, &pitch);
    const std::uint32_t handlers[3] = {overlay != 0 ? 0x576DB0u : 0x576CD0u, 0x576C70u,
                                       overlay != 0 ? 0x576D80u : 0x576CA0u};
    host->set_window_handlers(static_cast<std::int32_t>(host->old_routine(handlers[0])),
                              static_cast<std::int32_t>(host->old_routine(handlers[1])),
                              static_cast<std::int32_t>(host->old_routine(handlers[2])), screen_rect.right);
    // Reset on every run, so one box can ask again. If nobody answers, the loop runs out after
    // 100000 passes and returns this 0.
    result = 0;
    frames_left = 100000;
    set_active(1);
    message.set_text(text);
    title.set_text(caption);
    // All are hidden first because an earlier run of another type may have left its buttons shown.
    for (MbButton& b : buttons) b.hide();
    for (std::int32_t k = 0; k < 8; ++k) {
        if (wanted & (1u << k)) buttons[k].show(-1.0f);
    }
    // The button Return presses stands lit from the first frame, as a system's box shows it.
    set_focus(nullptr);
    if (const std::int32_t first_shown = focused(); first_shown >= 0) set_focus(&buttons[first_shown]);
    // A box opened while this one runs saves this one here and puts it back when it ends, which
    // keeps g_running_box on the innermost.
    MessageBox* const outer = g_running_box;
    g_running_box = this;
    for (;;) {
        const std::int32_t n = frames_left;
        // Counted down before the pass does its work, so that a 0 or 1 written by a handler
        // reaches the next test unchanged.
        frames_left = n - 1;
        if (n < 1) break;
        host->poll_input(0);
        if (g_box_service != nullptr) g_box_service();
        answer_keys();
        // An answer by key leaves at once, without drawing another frame.
        if (frames_left < 1) break;
        host->clock_tick();
        host->begin_frame();
        update(host->frame_seconds());
        host->end_frame();
        host->present(screen_rect.left, screen_rect.top, screen_rect.right);
    }
    g_running_box = outer;
    if (background != nullptr) host->draw_picture(background, 0, 0, 0, nullptr);
    set_active(0);
    host->set_flip(flip);
    set_double_buffered(flip != 0);
    host->set_window_handlers(width, height, bits, pitch);
    return result;
}

}  // namespace qtwod
