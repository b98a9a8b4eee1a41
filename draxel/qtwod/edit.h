#pragma once
// One-line text entry. LineEditor is the editing engine (a fixed buffer, a
// caret, a table that sorts every character into an editing action and a set
// of refused characters); EditBar is the on-screen control whose first label
// shows the text, with a blinking caret and the keyboard's characters while it
// has the focus. PolyLine is the open line of up to 21 points that the caret
// is drawn with.
//
// The keyboard sends 1, 2, 4 and 6 for Home, Left, End and Right.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/control.h"

namespace qtwod {

class EditBar;

// Action classes of LineEditor::classes.
enum EditClass : std::uint8_t {
    kEditInsert = 1,
    kEditControl = 2,
    kEditEscape = 3,
    kEditEnter = 4,
    kEditBackspace = 5,
    kEditDelete = 6,
    kEditLeft = 7,
    kEditRight = 8,
    kEditHome = 9,
    kEditEnd = 10,
};

class LineEditor {
public:
    explicit LineEditor(std::int32_t capacity);
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;
    virtual ~LineEditor();

    virtual void refused_char(std::int32_t ch);
    virtual void put_char(std::int32_t ch);
    virtual void control_char(std::int32_t ch);
    virtual void enter();
    virtual void escape();
    virtual void backspace();
    virtual void delete_char();
    virtual void caret_left();
    virtual void caret_right();
    virtual void caret_home();
    virtual void caret_end();
    virtual void buffer_full(std::int32_t limit);

    // Sorts the character and acts; the class, or 0 for a refused character.
    std::int32_t key(std::int32_t ch);
    void set_refused_chars(const char* chars);
    void resize_buffer(std::int32_t n);
    void set_line(const char* text);
    std::int32_t set_caret(std::int32_t n);
    std::int32_t length() const;

    char* refused = nullptr;
    char* buffer = nullptr;
    std::int32_t capacity = 0;
    std::int32_t caret = 0;
    std::uint8_t classes[256] = {};
};

class BarEditor : public LineEditor {
public:
    BarEditor(std::int32_t size, EditBar* owner) : LineEditor(size), bar(owner) {}
    void enter() override;
    void escape() override;

    EditBar* bar = nullptr;
};

class PolyLine : public Object2D {
public:
    PolyLine();
    void draw(float dt) override;
    // Point n (0-20); point 0 also moves the object.
    void set_point(std::int32_t n, std::int32_t x, std::int32_t y);

    Point points[21] = {};
    std::int32_t count = 0;
    std::uint16_t colour = 0;
    const Rect* clip = nullptr;
    std::uint8_t clip_to_circle = 0;
};

class Caret : public PolyLine {
public:
    // The 13-point I-beam at (x, y).
    void place(std::int32_t x, std::int32_t y, std::int32_t half_width, std::int32_t height);
    void tick(float dt) override;
    // The blink timer; whether the caret shows in this phase.
    bool blink(float dt);

    std::int32_t caret_x = 0;
    std::int32_t caret_y = 0;
    std::int32_t half_width = 0;
    std::int32_t height = 0;
    std::int32_t blinks = 0;
    float blink_period = 0.35f;
    float blink_timer = 0.0f;
    std::int32_t blink_phase = 1;
};

class EditBar : public Control {
public:
    EditBar();
    // Gives the keyboard back when focused.
    ~EditBar() override;

    void tick(float dt) override;
    void click() override;
    // The text focus is its own (set_focus).
    bool takes_focus() const override { return false; }
    // 36: a numeric bar takes only "0123456789.-" and the editing keys.
    virtual std::int32_t char_in(std::int32_t ch);
    // 37, 38
    virtual void on_enter();
    virtual void on_escape();

    void set_focus(bool on);
    void set_text(const char* text);

    BarEditor editor{kTextCapacity, this};
    Caret caret_shape;
    std::int32_t caret_half_width = 0;
    std::uint8_t focused = 0;
    std::int32_t clicked = 1;
    std::uint8_t numeric = 0;
};

// The edit bar that has the keyboard's characters, or null: the keys a
// screen answers itself (Return, Escape) are the bar's while it has them.
EditBar* focused_edit_bar();

}  // namespace qtwod
