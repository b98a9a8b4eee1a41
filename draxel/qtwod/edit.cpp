/*
 * Turns keyboard characters into edits of one line of text and draws the result with a blinking
 * caret. The host calls bar_char with the focused bar as context; char_in filters the character,
 * and the editor's class table picks the edit to make on the buffer. Nothing is redrawn at that
 * point: the bar's next tick copies the buffer to its first label, measures the text before the
 * caret and places the I-beam there. Enter and Escape travel back from the editor to the bar's
 * virtual handlers.
 */
#include "draxel/qtwod/edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod {

// ---- LineEditor.

LineEditor::LineEditor(std::int32_t size) : capacity(size > 0 ? size : 1) {
    // The zero fill makes the new buffer an empty string. The capacity counts the terminator, so 8
    // bytes hold 7 characters.
    buffer = static_cast<char*>(std::calloc(static_cast<std::size_t>(capacity), 1));
    // The general rule goes in first and the single codes after it overwrite it; 127 would
    // otherwise be inserted as text.
    for (int c = 0; c < 256; ++c) classes[c] = c >= 32 ? kEditInsert : kEditControl;
    classes[27] = kEditEscape;
    classes[13] = kEditEnter;
    classes[8] = kEditBackspace;
    classes[127] = kEditDelete;
    classes[2] = kEditLeft;
    classes[6] = kEditRight;
    classes[1] = kEditHome;
    classes[4] = kEditEnd;
}

LineEditor::~LineEditor() {
    std::free(buffer);
    std::free(refused);
}

std::int32_t LineEditor::length() const {
    return buffer != nullptr ? static_cast<std::int32_t>(std::strlen(buffer)) : 0;
}

// Empty hooks for a derived editor to override; key() still returns the character's class after
// calling one.
void LineEditor::refused_char(std::int32_t) {}
void LineEditor::control_char(std::int32_t) {}
void LineEditor::enter() {}
void LineEditor::escape() {}
void LineEditor::buffer_full(std::int32_t) {}

void LineEditor::put_char(std::int32_t ch) {
    const std::int32_t n = length();
    if (n >= capacity - 1) {
        buffer_full(capacity - 1);
        return;
    }
    // Opens a gap at the caret; the + 1 moves the terminator too. With "abd" and the caret at 2,
    // two bytes move ("d" and the zero), leaving room for "c".
    std::memmove(buffer + caret + 1, buffer + caret, static_cast<std::size_t>(n - caret + 1));
    buffer[caret] = static_cast<char>(ch);
    ++caret;
}

// Steps the caret back, then deletes forward from there, so an override of delete_char also serves
// this key.
void LineEditor::backspace() {
    if (caret < 1) return;
    --caret;
    delete_char();
}

void LineEditor::delete_char() {
    const std::int32_t n = length();
    if (caret >= n) return;
    std::memmove(buffer + caret, buffer + caret + 1, static_cast<std::size_t>(n - caret));
}

void LineEditor::caret_left() {
    if (caret > 0) --caret;
}

void LineEditor::caret_right() {
    if (caret < length()) ++caret;
}

void LineEditor::caret_home() {
    caret = 0;
}

void LineEditor::caret_end() {
    caret = length();
}

std::int32_t LineEditor::key(std::int32_t ch) {
    // The unsigned byte keeps the table index within 0 to 255 when ch is negative.
    const auto byte = static_cast<unsigned char>(ch);
    // Zero is excluded because strchr would match it against the set's own terminator and refuse
    // it every time.
    if (refused != nullptr && byte != 0 && std::strchr(refused, byte) != nullptr) {
        refused_char(ch);
        return 0;
    }
    const std::int32_t cls = classes[byte];
    switch (cls) {
        case kEditInsert: put_char(ch); break;
        case kEditControl: control_char(ch); break;
        case kEditEscape: escape(); break;
        case kEditEnter: enter(); break;
        case kEditBackspace: backspace(); break;
        case kEditDelete: delete_char(); break;
        case kEditLeft: caret_left(); break;
        case kEditRight: caret_right(); break;
        case kEditHome: caret_home(); break;
        case kEditEnd: caret_end(); break;
        default: break;
    }
    return cls;
}

void LineEditor::set_refused_chars(const char* chars) {
    std::free(refused);
    refused = chars != nullptr ? strdup(chars) : nullptr;
}

void LineEditor::resize_buffer(std::int32_t n) {
    if (n < 1) n = 1;
    char* fresh = static_cast<char*>(std::calloc(static_cast<std::size_t>(n), 1));
    // One byte stays zero as the terminator: shrinking "hello" to 4 bytes keeps "hel", and a caret
    // at 5 comes back to 3.
    const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(length()), static_cast<std::size_t>(n - 1));
    std::memcpy(fresh, buffer, keep);
    std::free(buffer);
    buffer = fresh;
    capacity = n;
    caret = std::min(caret, length());
}

// Cuts the text to capacity - 1 bytes; null empties the line. The caret keeps its place unless the
// new line is shorter.
void LineEditor::set_line(const char* text) {
    const std::size_t n = text != nullptr ? strnlen(text, static_cast<std::size_t>(capacity - 1)) : 0;
    if (n > 0) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    caret = std::min(caret, length());
}

std::int32_t LineEditor::set_caret(std::int32_t n) {
    caret = std::min(n, length());
    return caret;
}

void BarEditor::enter() {
    if (bar != nullptr) bar->on_enter();
}

void BarEditor::escape() {
    if (bar != nullptr) bar->on_escape();
}

// ---- PolyLine and Caret.

PolyLine::PolyLine() {
    invalidate();
}

// Ignores an index outside the array. Count only grows here, to reach the highest point set, so a
// shape with fewer points must set count itself.
void PolyLine::set_point(std::int32_t n, std::int32_t x, std::int32_t y) {
    if (n < 0 || n > 20) return;
    points[n] = Point{x, y};
    if (count < n + 1) count = n + 1;
    if (n == 0) {
        move_to(x, y);
    } else {
        invalidate();
    }
}

void PolyLine::draw(float) {
    draw_backdrop();
    if (count < 2) return;
    if (draw_list::recording()) draw_list::lines_drawn(this, points, std::min(count, 21), colour);
    Host* host = current_host();
    // Only a rectangular clip goes to the host as one polyline. A circle is applied segment by
    // segment below, and without a clip the segments are drawn whole.
    if (clip != nullptr && !clip_to_circle) {
        host->polyline(points, count - 1, clip, colour);
        return;
    }
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        Point a = points[i];
        Point b = points[i + 1];
        if (clip_to_circle && clip != nullptr) {
            if (!clip_segment_to_circle(*clip, points[i], points[i + 1], &a, &b)) continue;
        }
        host->line(a.x, a.y, b.x, b.y, colour);
    }
}

void Caret::place(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    caret_x = x;
    caret_y = y;
    half_width = w;
    height = h;
    // One closed outline: top serif, stem down, bottom serif, stem back up. For x 10, y 5, w 2, h
    // 12 the serifs span 8 to 12 on rows 5 to 6 and 16 to 17, with the stem at x 10 between them.
    const Point beam[13] = {{x - w, y},         {x + w, y},     {x + w, y + 1},     {x, y + 1},
                            {x, y + h - 1},     {x + w, y + h - 1}, {x + w, y + h}, {x - w, y + h},
                            {x - w, y + h - 1}, {x, y + h - 1}, {x, y + 1},         {x - w, y + 1},
                            {x - w, y}};
    for (std::int32_t i = 0; i < 13; ++i) set_point(i, beam[i].x, beam[i].y);
    count = 13;
}

// The phase flips between 1 (shown) and -1. The timer restarts at a full period, so a long frame
// causes one flip at most; with blinks at 0 the phase stays as it is.
bool Caret::blink(float dt) {
    if (blinks) {
        blink_timer -= dt;
        if (blink_timer < 0.0f) {
            blink_phase = -blink_phase;
            blink_timer = blink_period;
        }
    }
    return blink_phase == 1;
}

void Caret::tick(float dt) {
    if (flags & kHidden) return;
    if (blink(dt)) draw(dt);
}

// ---- EditBar.

namespace {

void bar_char(std::int32_t ch, std::int32_t, std::uint64_t context) {
    reinterpret_cast<EditBar*>(static_cast<std::uintptr_t>(context))->char_in(ch);
}

// The bar the keyboard's characters go to.
EditBar* g_focused_bar = nullptr;

}  // namespace

EditBar* focused_edit_bar() {
    return g_focused_bar;
}

EditBar::EditBar() {
    show(-1.0f);
}

// The host holds this bar's address as the handler's context, so the handler must go before the
// bar does.
EditBar::~EditBar() {
    if (focused) current_host()->set_char_handler(nullptr, 0);
    if (g_focused_bar == this) g_focused_bar = nullptr;
    focused = 0;
}

void EditBar::click() {
    clicked = 1;
    Control::click();
}

std::int32_t EditBar::char_in(std::int32_t ch) {
    static constexpr char kNumeric[] = "0123456789.-\x1b\r\x08\x7f\x02\x06";
    if (numeric) {
        // The range test comes first because memchr looks at the low byte alone: 304 would pass as
        // "0" (48). The size less one leaves out the literal's terminator.
        const bool allowed = ch == 0 || (ch > 0 && ch < 256 && std::memchr(kNumeric, ch, sizeof kNumeric - 1));
        if (!allowed) return 0;
    }
    return editor.key(ch);
}

void EditBar::on_enter() {}
void EditBar::on_escape() {}

void EditBar::set_focus(bool on) {
    if ((focused != 0) == on) return;
    focused = on ? 1 : 0;
    // A bar losing focus clears the pointer only while it is still its own, so a bar focused since
    // then stays recorded.
    if (on)
        g_focused_bar = this;
    else if (g_focused_bar == this)
        g_focused_bar = nullptr;
    current_host()->set_char_handler(on ? bar_char : nullptr,
                                     on ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)) : 0);
}

// Shows what the editor kept, which may be shorter than value, and puts the caret after the last
// character.
void EditBar::set_text(const char* value) {
    editor.set_line(value != nullptr ? value : "");
    editor.caret = editor.length();
    if (!labels.empty()) labels.front()->set_text(editor.buffer);
    invalidate();
}

void EditBar::tick(float dt) {
    Text* label = labels.empty() ? nullptr : labels.front();
    if (flags & kHidden) {
        if (label != nullptr) {
            label->hide();
            label->invalidate();
        }
        caret_shape.hide();
        return;
    }
    if (!focused) {
        caret_shape.hide();
    } else if (label != nullptr) {
        label->show(-1.0f);
        label->set_text(editor.buffer);
        Host* host = current_host();
        std::int32_t w = 0;
        std::int32_t h = 0;
        const std::uint32_t dc = host->create_context(0);
        if (dc != 0) {
            const std::uint32_t previous = host->context_font(dc, label->font_handle());
            if (editor.caret > 0) {
                host->text_extent_point(dc, editor.buffer, editor.caret, &w, &h);
            } else {
                // With nothing before the caret, a sample letter supplies the height, and its
                // width is thrown away so the caret sits at the label's left edge.
                host->text_extent_point(dc, "W", 1, &w, &h);
                w = 0;
            }
            host->context_font(dc, previous);
            host->delete_context(dc);
        }
        const std::uint32_t c = label->top_colour;
        caret_shape.colour = qvid::pack_rgb16(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        caret_shape.place(label->x_ + w, label->y_, caret_half_width, h);
        caret_shape.show(-1.0f);
        invalidate();
    }
    Object2D::tick(dt);
    // The caret is blinked and drawn here, after the bar's own tick, instead of through
    // Caret::tick.
    if (!(caret_shape.flags & kHidden)) {
        if (caret_shape.blink(dt)) caret_shape.draw(dt);
    }
}

}  // namespace qtwod
