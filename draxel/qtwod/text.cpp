/*
 * Turns strings into pixels through the current host. Setters store the characters and raise
 * layout_dirty; the costly rendering waits until draw, hit_test, height or fit_backdrop next finds
 * the flag set and calls layout, which refills the cached picture, its extents and the leading.
 * draw then places that picture by alignment and reports it to the draw list. Text adds a timer
 * and colour swaps on top, and marks the layout dirty at each swap because the colours are baked
 * into the picture.
 */
#include "draxel/qtwod/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qreader/lookup.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/draw_list.h"
#include "draxel/qtwod/reader_items.h"
#include "draxel/qvideo/surface16.h"

namespace qtwod {

namespace {

// Copies at most 511 characters and terminates.
void copy_text(char (&out)[kTextCapacity], const char* in) {
    if (in == nullptr) {
        out[0] = '\0';
        return;
    }
    // The length is cut before copying, so the terminator always has room: 600 characters in give
    // 511 copied and the zero at out[511].
    const std::size_t n = strnlen(in, kTextCapacity - 1);
    std::memcpy(out, in, n);
    out[n] = '\0';
}

}  // namespace

// ---- TextBase.

void TextBase::draw(float) {
    draw_backdrop();
    current_host()->draw_plain_text(text, x_, y_, font);
}

void TextBase::set_backdrop(const qimg::Image* picture, const Rect* rect) {
    Object2D::set_backdrop(picture, rect);
    invalidate();
}

// Measures the text on each call and counts all four edges as inside: at x_ 10 with a width of 40,
// px 50 still hits. FontText's override leaves the right and bottom edges out.
std::int32_t TextBase::hit_test(std::int32_t px, std::int32_t py) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    current_host()->text_extent(text, font, &w, &h);
    return px >= x_ && py >= y_ && px <= x_ + w && py <= y_ + h ? 1 : 0;
}

void TextBase::printf(const char* format, ...) {
    va_list values;
    va_start(values, format);
    vprintf(format, values);
    va_end(values);
}

void TextBase::vprintf(const char* format, va_list values) {
    if (format == nullptr) {
        text[0] = '\0';
    } else {
        std::vsnprintf(text, sizeof text, format, values);
    }
    if (centred_in_box) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        current_host()->text_extent(text, font, &w, &h);
        // Example: a box from 100 to 300 and a text 50 wide give 100 + 150 / 2 = 175. A text wider
        // than the box starts left of box_left.
        x_ = box_left + (box_right - box_left - w) / 2;
    }
    invalidate();
}

// ---- FontText.

FontText::FontText(const char* initial, std::int32_t x, std::int32_t y) {
    font_handle_ = current_host()->stock_font(10);
    if (initial != nullptr) {
        // Passed as an argument, so a percent sign in the text is shown. During construction the
        // virtual vprintf resolves to FontText's, even when a Text is being built.
        printf("%s", initial);
        invalidate();
    }
    x_ = x;
    y_ = y;
}

FontText::~FontText() {
    if (picture != nullptr) current_host()->free_surface(picture);
    picture = nullptr;
    release_font();
}

// A nonzero font_number means the handle belongs to the host's table, so only the reference is
// given back; deleting it would take the font from its other users. Both fields end at 0, which
// makes a second call harmless.
void FontText::release_font() {
    if (font_number != 0) {
        current_host()->font_unref(font_number);
    } else if (font_handle_ != 0) {
        current_host()->delete_font(font_handle_);
    }
    font_number = 0;
    font_handle_ = 0;
}

// The picture holds no screen position, so a move needs no new layout; draw reads x_ and y_ when
// it runs.
void FontText::move_to(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
}

// Being virtual, this also serves TextBase::set_backdrop, so a new backdrop forces a layout too.
void FontText::invalidate() {
    layout_dirty = 1;
    Object2D::invalidate();
}

std::int32_t FontText::hit_test(std::int32_t px, std::int32_t py) {
    if (flags & kHidden) return 0;
    if (layout_dirty) layout();
    return px >= x_ && py >= y_ && px < x_ + laid_width && py < y_ + laid_height - leading ? 1 : 0;
}

// A null rect turns wrapping on with whatever box was stored before. layout_dirty is left alone,
// so a picture already laid out keeps its old wrapping until something else marks it.
void FontText::set_layout_box(const Rect* rect) {
    has_box = 1;
    if (rect != nullptr) box = *rect;
}

// Reports the extents of the last layout and, unlike hit_test and height, does not refresh them.
// After a change, call something that lays out first.
void FontText::bounds(Rect* out) const {
    if (out == nullptr) return;
    out->left = x();
    out->top = y();
    out->right = out->left + laid_width;
    out->bottom = out->top + laid_height - leading;
}

void FontText::set_colours(std::uint32_t top, std::uint32_t bottom) {
    if (top != top_colour || bottom != bottom_colour) layout_dirty = 1;
    top_colour = top;
    bottom_colour = bottom;
}

// The shadow and background fields have no dirty check of their own; set_font_face marks the
// layout dirty, which covers them as well.
void FontText::apply_font_slot(const FontSlot& slot) {
    align = slot.align;
    set_font_face(slot.face, slot.size, slot.weight, 0, 0, 0, 2);
    set_colours(slot.colour, slot.colour);
    shadow_dx = 1;
    shadow_dy = 1;
    shadow = slot.shadow;
    back_mode = slot.back_mode;
    back_colour = slot.back_colour;
}

bool FontText::read_primitive(const qrdr::Node* node, const Dialog* dialog) {
    if (node == nullptr) return false;
    if (const char* t = qrdr::get_text(node, "TEXT")) set_text(current_host()->reader_text(t));
    std::int32_t wrap[2] = {0, 0};
    if (qrdr::get_int2(node, "WORDWRAP", wrap)) {
        const Rect r{0, 0, wrap[0], wrap[1]};
        set_layout_box(&r);
    }
    // The lower-case key wins over the upper-case one. A text value names a host font; failing
    // that, FONT is read as an index into the dialog's slots, and an unused or out-of-range index
    // keeps the current font.
    const char* name = qrdr::get_text(node, "font");
    if (name == nullptr) name = qrdr::get_text(node, "FONT");
    std::int32_t slot = -1;
    if (name != nullptr) {
        select_font_forced(current_host()->font_by_name(name));
    } else if (dialog != nullptr && qrdr::get_int(node, "FONT", &slot) && slot >= 0 && slot < kFontSlots &&
               dialog->font_slots[slot].used) {
        apply_font_slot(dialog->font_slots[slot]);
    }
    Object2D::read_primitive(node, dialog);
    return true;
}

// Formats into a separate buffer first, so an argument may point at this object's own text, as in
// printf("%s!", text). Output beyond 511 characters is cut by copy_text.
void FontText::vprintf(const char* format, va_list values) {
    if (format == nullptr) {
        text[0] = '\0';
        // Set here because apply_change returns early when the text was already empty.
        layout_dirty = 1;
    } else {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof buffer, format, values);
        copy_text(text, buffer);
    }
    apply_change();
}

// laid_text holds the last string applied, so setting the same string every frame costs one
// comparison and no layout. The early return also skips centring: changed box edges alone do not
// move the text.
void FontText::apply_change() {
    if (std::strcmp(text, laid_text) == 0) return;
    if (centred_in_box) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        current_host()->text_extent(text, font, &w, &h);
        x_ = box_left + (box_right - box_left - w) / 2;
    }
    invalidate();
    layout_dirty = 1;
    std::memcpy(laid_text, text, sizeof laid_text);
}

void FontText::set_text(const char* value) {
    if (value == nullptr) layout_dirty = 1;
    copy_text(text, value);
    apply_change();
}

// An id without a text clears the string, since set_text gets null. printf_id differs: when the
// host finds no entry, the earlier text stays.
void FontText::set_text_id(std::int32_t id) {
    const char* found = current_host()->text_by_id(id);
    draw_list::text_id_asked(this, id, found != nullptr);
    set_text(found);
}

void FontText::printf_id(std::int32_t id, std::span<const char* const> args) {
    char buffer[kTextCapacity] = {};
    // Differs from the old game: the text table's entry is formatted by the host's typed formatter and
    // the result set verbatim; the game's texts never reach a printf format.
    const bool found = current_host()->message_text(buffer, sizeof buffer, id, args) != 0;
    draw_list::text_id_asked(this, id, found);
    if (found) set_text(buffer);
}

std::uint32_t FontText::font_handle() const {
    return font_handle_;
}

void FontText::set_font_face(const char* face, std::int32_t size, std::int32_t weight, std::int32_t width,
                             std::int32_t italic, std::int32_t charset, std::int32_t pitch) {
    // The old font goes before the new one is asked for, so a refusal leaves handle 0 and not the
    // previous font.
    release_font();
    // A font's height is asked as a character height, the size negated. Differs from the old game: the
    // least size a dialog file can give has no negation in 32 bits; it asks the largest height instead.
    const std::int32_t height =
        size == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -size;
    font_handle_ = current_host()->create_font(
        height, width, 0, 0, weight, static_cast<std::uint32_t>(italic), 0, 0,
        static_cast<std::uint32_t>(charset), 4, 0, 1, static_cast<std::uint32_t>(pitch), face);
    if (font_handle_ == 0) current_host()->last_error();
    layout_dirty = 1;
}

// Unforced, picking the current number does nothing and returns false. A forced 0 just drops the
// font and leaves colours, alignment and shadow as they were.
bool FontText::select_font(std::int32_t number, bool force) {
    if (!force && number == font_number) return false;
    release_font();
    if (number != 0) {
        Host* host = current_host();
        host->font_ref(number);
        font_number = number;
        // The font's record replaces colours, alignment and shadow too, so a caller wanting its
        // own must set them after selecting. The record's shadow_color becomes the lower gradient
        // colour; shadow_colour is untouched.
        const FontInfo info = host->font_info(number);
        font_handle_ = static_cast<std::uint32_t>(info.font);
        top_colour = info.color;
        bottom_colour = info.shadow_color;
        align = info.align;
        shadow = info.shadow ? 1 : 0;
        shadow_dx = 1;
        shadow_dy = 1;
    }
    layout_dirty = 1;
    return true;
}

void FontText::select_font_forced(std::int32_t number) {
    select_font(number, true);
}

// Works in three passes: find the rectangle, draw shadow and text into the picture, then tint the
// rows for a gradient. dc serves measuring and metrics, sdc paints into the picture, and each gets
// its earlier font back before it is given up.
void FontText::layout() {
    if (text[0] == '\0') {
        // The picture is kept for reuse; draw checks for empty text itself and so never shows the
        // stale pixels.
        laid_width = laid_height = 0;
        layout_rect = Rect{};
        layout_dirty = 0;
        return;
    }
    Host* host = current_host();
    const std::uint32_t dc = host->create_context(0);
    if (dc == 0) {
        // Cleared on failure too, so draw does not retry every frame; the earlier picture and
        // extents remain until the next change.
        layout_dirty = 0;
        return;
    }
    const std::uint32_t previous = host->context_font(dc, font_handle_);
    std::uint32_t format = 0;
    bool measured = true;
    // With a box the size is fixed and nothing is measured. Without one the rectangle starts empty
    // and draw_text has to fill it; a result of 0 skips the rest and keeps the old picture.
    if (has_box) {
        layout_rect = box;
        format = 0x10;
    } else {
        layout_rect = Rect{};
        if (host->draw_text(dc, text, -1, &layout_rect, 0x400) == 0) {
            host->last_error();
            measured = false;
        }
    }
    if (measured) {
        // Room for the offset copy: a 200 by 40 box with offsets of 1 becomes 201 by 41.
        if (shadow) {
            layout_rect.right += std::abs(shadow_dx);
            layout_rect.bottom += std::abs(shadow_dy);
        }
        laid_width = layout_rect.right - layout_rect.left;
        laid_height = layout_rect.bottom - layout_rect.top;
        // The picture is replaced only when too small in some direction. A 120 by 20 picture is
        // kept for a 100 by 16 text, but a 130 by 16 text gets a new one. It can therefore be
        // larger than laid_width and laid_height.
        if (picture == nullptr || picture->width < laid_width || picture->height < laid_height) {
            if (picture != nullptr) host->free_surface(picture);
            picture = laid_width > 0 && laid_height > 0 ? host->new_surface(laid_width, laid_height) : nullptr;
            // The picture is cleared to 0 and drawn with key 0: only the text's own pixels show.
            if (picture != nullptr) picture->flags |= qimg::kImageColourKey;
        }
        if (picture != nullptr && picture->pixels != nullptr) {
            // Clears the whole picture at 2 bytes a pixel, not just the new text's area, since a
            // reused picture still holds the earlier text.
            std::memset(picture->pixels, 0,
                        static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 2);
        }
        if (picture != nullptr) {
            const std::uint32_t sdc = host->surface_dc(picture);
            const std::uint32_t sprev = host->context_font(sdc, font_handle_);
            Rect shadow_rect = layout_rect;
            Rect text_rect = layout_rect;
            if (shadow) {
                // On each axis one of the two rectangles moves towards larger coordinates, so
                // neither starts outside the picture. With shadow_dx 1 the shadow moves right by
                // 1; with -1 the text does, and the shadow stays put.
                Rect& moved_x = shadow_dx > 0 ? shadow_rect : text_rect;
                moved_x.left += std::abs(shadow_dx);
                moved_x.right += std::abs(shadow_dx);
                Rect& moved_y = shadow_dy > 0 ? shadow_rect : text_rect;
                moved_y.top += std::abs(shadow_dy);
                moved_y.bottom += std::abs(shadow_dy);
                host->set_text_color(sdc, shadow_colour);
                if (back_mode == 2) host->set_back_color(sdc, 0x000020);
                host->set_back_mode(sdc, back_mode);
                host->draw_text(sdc, text, -1, &shadow_rect, format);
            }
            // For a gradient the text is drawn white as a marker; the row loop below recolours
            // exactly white pixels, which leaves the differently coloured shadow alone. Equal
            // colours need no second pass.
            host->set_text_color(sdc, top_colour == bottom_colour ? top_colour : 0xFFFFFFu);
            if (back_mode == 2) host->set_back_color(sdc, back_colour);
            host->set_back_mode(sdc, back_mode);
            host->draw_text(sdc, text, -1, &text_rect, format);
            host->context_font(sdc, sprev);
            host->release_surface_dc(picture, sdc);
        }
        TextMetrics m;
        // dc must still have the text's font selected here, so this comes before the font is put
        // back below.
        host->text_metrics(dc, &m);
        if (top_colour != bottom_colour && picture != nullptr && picture->pixels != nullptr) {
            const std::uint16_t white = qvid::pack_rgb16(255, 255, 255);
            const std::int32_t cell = m.height + m.external_leading;
            const std::int32_t span = m.ascent - m.internal_leading;
            auto* px = reinterpret_cast<std::uint16_t*>(picture->pixels);
            for (std::int32_t r = 0; r < picture->height; ++r) {
                const std::int32_t v = r + (shadow ? shadow_dy : 0);
                // Finds how far down its own text line a row lies, so the gradient restarts on
                // each line. With height 16, ascent 13, internal leading 3 and no external
                // leading, cell is 16 and span 10: rows 8 and 24 both give (8 - 3) / 10 = 0.5. The
                // second modulo lifts a negative v, so -1 becomes 15. A zero cell or span falls
                // back to the top colour instead of dividing by zero.
                const float f = cell > 0 && span != 0
                                    ? static_cast<float>((((v % cell) + cell) % cell) - m.internal_leading) /
                                          static_cast<float>(span)
                                    : 0.0f;
                std::uint32_t c = top_colour;
                // Rows above or below the span take an end colour unmixed, which keeps f within 0
                // to 1 for the mix.
                if (f > 0.999f) {
                    c = bottom_colour;
                } else if (!(f < 0.001f)) {
                    // Blends one 8-bit channel: 200 at the top and 100 at the bottom give 150 at f
                    // 0.5.
                    const auto mix = [&](int shift) {
                        const float t = static_cast<float>((top_colour >> shift) & 0xFF);
                        const float b = static_cast<float>((bottom_colour >> shift) & 0xFF);
                        return static_cast<std::uint32_t>(t * (1.0f - f) + b * f) & 0xFFu;
                    };
                    c = mix(0) | (mix(8) << 8) | (mix(16) << 16);
                }
                const std::uint16_t packed = qvid::pack_rgb16(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
                // Rows follow each other without padding, so the stride is the picture's width and
                // not laid_width.
                std::uint16_t* row = px + static_cast<std::ptrdiff_t>(r) * picture->width;
                for (std::int32_t i = 0; i < picture->width; ++i) {
                    if (row[i] == white) row[i] = packed;
                }
            }
        }
        leading = m.external_leading;
    }
    host->context_font(dc, previous);
    host->delete_context(dc);
    layout_dirty = 0;
}

void FontText::draw(float) {
    if (layout_dirty) layout();
    // draw_text_picture reports the texts it draws; this covers those that never reach it, so a
    // recording also lists empty texts and texts without a picture.
    if (draw_list::recording() && (picture == nullptr || text[0] == '\0')) draw_list::text_drawn(*this, x_);
    // Without a picture the backdrop is skipped as well. An empty text shows its backdrop only if
    // an earlier layout left a picture.
    if (picture == nullptr) return;
    if (text[0] == '\0') {
        draw_backdrop();
        return;
    }
    if (align == 0) {
        draw_backdrop();
        draw_text_picture(x_);
        return;
    }
    const std::int32_t saved = x_;
    const std::int32_t back_w = backdrop_rect.right - backdrop_rect.left;
    // draw_backdrop takes no position, so x_ is shifted for the call and then restored. With x_
    // 100, a backdrop 60 wide and a text 50 wide, centring puts them at 70 and 75, right alignment
    // at 40 and 50.
    x_ = saved - (align == 1 ? back_w >> 1 : back_w);
    draw_backdrop();
    x_ = saved;
    const std::int32_t px = saved - (align == 1 ? laid_width >> 1 : laid_width);
    draw_text_picture(px);
}

// The inner block ends the TextDrawing object's life before the text itself is reported.
void FontText::draw_text_picture(std::int32_t left) {
    {
        const draw_list::TextDrawing own;
        current_host()->draw_picture(picture, left, y_, 0, &layout_rect);
    }
    draw_list::text_drawn(*this, left);
}

void FontText::fit_backdrop() {
    if (has_box) {
        // Uses the box's right and bottom as width and height, which fits a box starting at 0, 0,
        // as read_primitive builds it.
        backdrop_rect = Rect{x_, y_, x_ + box.right, y_ + box.bottom};
        return;
    }
    if (layout_dirty) layout();
    Host* host = current_host();
    std::int32_t w = 0;
    std::int32_t h = 0;
    const std::uint32_t dc = host->create_context(0);
    if (dc != 0) {
        const std::uint32_t previous = host->context_font(dc, font_handle_);
        host->text_extent_point(dc, text, static_cast<std::int32_t>(std::strlen(text)), &w, &h);
        host->context_font(dc, previous);
        host->delete_context(dc);
    }
    std::int32_t left = backdrop_rect.left;
    // The old backdrop rectangle is the space to align in: from 100 to 200 with a laid width of
    // 40, centring gives left 130 and right alignment 160. The width and height then come from the
    // fresh measurement, or are 0 if no context was available.
    if (align == 1) left = left + (backdrop_rect.right - left) / 2 - laid_width / 2;
    if (align == 2) left = backdrop_rect.right - laid_width;
    backdrop_rect.left = left;
    backdrop_rect.right = left + w;
    backdrop_rect.bottom = backdrop_rect.top + h;
    if (shadow) {
        backdrop_rect.right += std::abs(shadow_dx);
        backdrop_rect.bottom += std::abs(shadow_dy);
    }
}

std::int32_t FontText::height() {
    if (layout_dirty) layout();
    return laid_height - leading;
}

// apply_change fills laid_text, not layout, so characters written straight into text do not appear
// here.
const char* FontText::laid() {
    if (layout_dirty) layout();
    return laid_text;
}

void FontText::set_font(const char* name, std::int32_t x, std::int32_t y) {
    select_font_forced(current_host()->font_by_name(name));
    move_to(x, y);
}

void FontText::set_string(const char* string) {
    printf("%s", string != nullptr ? string : "");
    if (layout_dirty) layout();
}

// ---- Text.

void Text::tick(float dt) {
    if (flags & kHidden) return;
    if (flags & kTimed) {
        show_time -= dt;
        // Hiding here skips the flash step, but draw at the end still runs for this tick.
        if (show_time <= 0.0f) hide();
    }
    if (flashing && !(flags & kHidden)) {
        flash_timer -= dt;
        if (flash_timer < 0.0f) {
            // Restarts from the full period and drops any overshoot, so a long tick causes one
            // swap at most.
            flash_timer = flash_period;
            layout_dirty = 1;
            flash_phase = -flash_phase;
            // Swapping keeps the normal colours in the flash fields while the flash colours show;
            // flash_phase -1 marks that state for stop_flash.
            std::swap(top_colour, flash_top_colour);
            std::swap(bottom_colour, flash_bottom_colour);
        }
    }
    draw(dt);
}

// The first swap comes one half-period later, not at once: a rate of 1.0 gives 0.5 between swaps.
// A rate of 0 or less keeps the period already set.
void Text::flash(std::uint32_t colour, float rate) {
    if (flash_mode == 2) return;
    flashing = 1;
    if (rate > 0.0f) flash_period = rate * 0.5f;
    flash_timer = flash_period;
    flash_mode = 2;
    flash_phase = 1;
    flash_top_colour = colour;
    flash_bottom_colour = colour;
}

void Text::stop_flash() {
    if (flash_mode == 0) return;
    // Stopped while swapped, the text would keep the flash colours, so the pairs are traded back
    // first.
    if (flash_phase == -1) {
        std::swap(top_colour, flash_top_colour);
        std::swap(bottom_colour, flash_bottom_colour);
        flash_phase = 1;
        layout_dirty = 1;
    }
    flash_mode = 0;
    flashing = 0;
}

}  // namespace qtwod
