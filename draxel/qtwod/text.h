#pragma once
// Texts: every string on a menu, in a dialog or a console. TextBase holds a
// 512-byte text and the plain drawing path; FontText lays the text out with a
// host font into a private 16-bit picture (word wrap in a fixed box, a drop
// shadow, an opaque background, a vertical two-colour gradient per line) and
// copies that picture to the screen; Text adds colour flashing.
//
// Texts from reader data and the game's text table are set verbatim: a "%" in
// them is shown, never read as a format. Only formats written in the code go
// through printf.
//
// A text is laid out only when its content, font or colours changed; drawing
// is one picture copy. Main thread only.

#include <cstdarg>
#include <cstdint>
#include <span>

#include "draxel/qtwod/object2d.h"

namespace qtwod {

// A font record of a dialog (its FONTS list).
struct FontSlot {
    std::int32_t used = 0;
    const char* face = nullptr;  // points into the dialog's reader tree
    std::int32_t size = 0;
    std::uint32_t colour = 0;       // 0x00BBGGRR
    std::uint32_t back_colour = 0;  // 0x00BBGGRR
    std::int32_t back_mode = 1;     // 1 transparent, 2 opaque
    std::int32_t shadow = 0;
    std::int32_t weight = 500;
    std::int32_t align = 0;  // 0 left, 1 centre, 2 right
};

inline constexpr std::int32_t kTextCapacity = 512;

class TextBase : public Object2D {
public:
    TextBase() = default;

    // The plain path: the host's text extent and plain text drawing.
    void draw(float dt) override;
    void set_backdrop(const qimg::Image* picture, const Rect* rect) override;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;

    // Formats a format written in the code (a null format clears the text).
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // 40: the same with a value list.
    virtual void vprintf(const char* format, va_list values) __attribute__((format(printf, 2, 0)));

    char text[kTextCapacity] = {};
    std::int32_t font = 0;
    std::int32_t centred_in_box = 0;
    std::int32_t box_left = 0;
    std::int32_t box_right = 0;
    std::int32_t align = 0;  // 0 left, 1 centre, 2 right
};

class FontText : public TextBase {
public:
    // A null text leaves the text empty; the place is (x, y).
    explicit FontText(const char* initial = nullptr, std::int32_t x = 0, std::int32_t y = 0);
    FontText(const FontText&) = delete;
    FontText& operator=(const FontText&) = delete;
    // Frees the picture and the font (unref a table font, delete an own one).
    ~FontText() override;

    void draw(float dt) override;
    // Stores the place only (no invalidate).
    void move_to(std::int32_t x, std::int32_t y) override;
    void invalidate() override;
    // Left and top edges in, right and bottom out; the alignment is not applied.
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    void set_layout_box(const Rect* rect) override;
    void bounds(Rect* out) const override;
    // TEXT (verbatim), WORDWRAP (w h), font by name or dialog font slot, POSITION.
    bool read_primitive(const qrdr::Node* node, const Dialog* dialog) override;
    void vprintf(const char* format, va_list values) override __attribute__((format(printf, 2, 0)));

    // 33
    virtual void fit_backdrop();
    // 34
    virtual std::uint32_t font_handle() const;
    // 35: a font of its own from the host (0 and a last-error report when refused).
    virtual void set_font_face(const char* face, std::int32_t size, std::int32_t weight, std::int32_t width,
                               std::int32_t italic, std::int32_t charset, std::int32_t pitch);
    // 36: a font of the host's table; whether it acted.
    virtual bool select_font(std::int32_t number, bool force);
    // 37
    virtual void select_font_forced(std::int32_t number);
    // 38: the text table's entry `id` formatted with `args` by the host; the
    // result is set verbatim.
    virtual void printf_id(std::int32_t id, std::span<const char* const> args);
    // 41: copies at most 511 characters verbatim (null clears).
    virtual void set_text(const char* text);
    // 42: the text table's text of `id`, verbatim.
    virtual void set_text_id(std::int32_t id);
    // 43
    virtual void layout();

    // Laid-out height less the external leading (after a layout when dirty).
    std::int32_t height();
    // The text as last laid out (after a layout when dirty).
    const char* laid();
    // A host font by name and a place.
    void set_font(const char* name, std::int32_t x, std::int32_t y);
    // The string verbatim, laid out at once.
    void set_string(const char* string);
    // A dialog's font record: alignment, face, size, weight, colours, shadow
    // (offsets 1, 1), back mode and colour.
    void apply_font_slot(const FontSlot& slot);
    // Both gradient colours; a change sets layout_dirty.
    void set_colours(std::uint32_t top, std::uint32_t bottom);

    qimg::Image* picture = nullptr;  // owned (host free_surface)
    std::uint32_t top_colour = 0xFFFFFF;
    std::uint32_t bottom_colour = 0xFFFFFF;
    std::uint32_t shadow_colour = 0x141414;
    std::uint32_t font_handle_ = 0;
    char laid_text[kTextCapacity] = {};
    std::int32_t laid_width = 0;
    std::int32_t laid_height = 0;
    std::int32_t shadow = 0;
    std::int32_t back_mode = 1;
    std::uint32_t back_colour = 0;
    std::int32_t layout_dirty = 1;
    std::int32_t leading = 0;
    std::int32_t has_box = 0;
    Rect box;
    Rect layout_rect;
    std::int32_t shadow_dx = -1;
    std::int32_t shadow_dy = -1;
    std::int32_t font_number = 0;

private:
    // After a change of `text`: re-centre, invalidate, mark for layout.
    void apply_change();
    // The laid-out picture at (left, y), told to the draw list.
    void draw_text_picture(std::int32_t left);
    void release_font();
};

class Text : public FontText {
public:
    explicit Text(const char* initial = nullptr, std::int32_t x = 0, std::int32_t y = 0) : FontText(initial, x, y) {}

    // Drawn on every tick while visible; the timer and the flash run first.
    void tick(float dt) override;
    // Starts a colour flash (nothing while one runs); a rate above 0 sets the
    // half-period to rate / 2.
    void flash(std::uint32_t colour, float rate);
    void stop_flash();

    float flash_timer = 0.0f;
    float flash_period = 0.35f;
    std::uint32_t flash_top_colour = 0;
    std::uint32_t flash_bottom_colour = 0;
    std::uint8_t flashing = 0;
    std::int32_t flash_mode = 0;
    std::int32_t flash_phase = 1;
};

}  // namespace qtwod
