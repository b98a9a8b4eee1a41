#pragma once
// Dialog controls built on the control: the slider (a fraction shown as a
// fill picture and the rest of the control's picture), the list box (a drum
// of text rows around a selected line) with its rows, and the message box (a
// dialog with a title, a message and eight buttons of fixed kinds that asks
// the player a question in the game's own look).
//
// Message boxes use the usual numbering: types 0 OK, 1 OK and Cancel, 2 Abort,
// Retry and Ignore, 3 Yes, No and Cancel, 4 Yes and No, 5 Retry and Cancel;
// answers 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"

namespace platform {
class Alert;
}

namespace qtwod {

class Slider : public Control {
public:
    Slider() = default;
    // Releases the two pictures unless one is the image's current picture.
    ~Slider() override;

    void draw(float dt) override;
    // The control's keys, then FILLBITMAP (name [dx dy]); then store_value(0).
    bool read_layout(const qrdr::Node* entry, Dialog* dialog) override;
    bool takes_focus() const override { return false; }
    // Stores the value as it is.
    virtual void store_value(float v);

    // Clamps to 0..1 (NaN gives 0) and cuts the two pieces.
    void set_value(float v);
    // The value from the window's last mouse x, then the control's click.
    void set_from_mouse();

    float value = 0.0f;
    qimg::Image* fill_picture = nullptr;
    Rect fill_rect;
    Point fill_offset;
    qimg::Image* rest_picture = nullptr;
    Rect rest_rect;
    Point rest_offset;
};

class ListBox;

class ListItem : public FontText {
public:
    ListItem() = default;
    // Draws the text, then erases through exactly its laid-out text next time.
    void draw(float dt) override;
    const Rect* rect() const override;
    // Selects this row's entry in its list box.
    void click() override;

    std::int32_t index = 0;
    ListBox* list_box = nullptr;
};

// The most rows a LISTSIZE makes.
inline constexpr std::int32_t kMaxListRows = 64;

class ListBox : public CheckButton {
public:
    ListBox();
    ~ListBox() override;

    // The check button's keys, then SELECTED_FONT, ACTIVE_RECT, LIST_FONT,
    // SPACING, LIST_OFFSET, LISTSIZE (makes the rows) and LISTWIDTH.
    bool read_layout(const qrdr::Node* entry, Dialog* dialog) override;
    // Shows entry `index` on the selected line and its neighbours on the rows.
    virtual void select(std::int32_t index);

    ListItem selected_row;
    std::int32_t row_count = 0;
    std::int32_t rows_above = 0;
    ListItem* rows = nullptr;  // owned array of row_count
    std::vector<std::string> entries;
    std::int32_t spacing = 15;
    std::int32_t current = -1;
    float offset_above[2] = {0.0f, 0.0f};
    float offset_below[2] = {0.0f, 0.0f};

private:
    void make_rows(std::int32_t count, std::int32_t above, Dialog* d);
    void destroy_rows();
};

class MessageBox;

class MbButton : public Control {
public:
    // The owning box's answer for its kind, then the control's click.
    void click() override;

    std::int32_t kind = 0;
    MessageBox* box = nullptr;
};

// The button keys in kind order.
inline constexpr const char* kMbButtonNames[8] = {"MB_OK",    "MB_CANCEL", "MB_YES",    "MB_NO",
                                                  "MB_ABORT", "MB_RETRY",  "MB_IGNORE", "MB_USERBTN"};

// Where a box without a bound button for its type asks instead (not owned;
// null: nowhere, the box answers 0 at once).
void set_message_alert(platform::Alert* alert);
platform::Alert* message_alert();

// Called once in every frame a message box runs (the program serves its network links there, so
// that a box held open does not read as a machine gone); null: nothing.
void set_message_box_service(void (*service)());

// The box whose frames `MessageBox::run` is running (the innermost one while
// boxes nest); null when none runs. The engine's event pump ends it when the
// program is asked to quit.
MessageBox* running_message_box();

class MessageBox : public Dialog {
public:
    // Overlay 0 freezes a copy of the screen under the box. With both names,
    // loads the section and binds the eight buttons, TITLE and MESSAGE.
    MessageBox(const char* file_name, const char* section_name, bool overlay);
    // The same on a reader tree the caller keeps.
    MessageBox(const qrdr::Node* tree, const char* section_name, bool overlay);
    ~MessageBox() override;

    virtual void on_ok();
    virtual void on_cancel();
    virtual void on_yes();
    virtual void on_no();
    virtual void on_abort();
    virtual void on_retry();
    virtual void on_ignore();
    virtual void on_user();

    // Shows the texts and the buttons of `type & 15` and runs the box's own
    // frames until a button answers; the answer.
    std::int32_t run(const char* message, const char* title, std::int32_t type);

    // The keyboard's answer, as a system's own box takes it: Return and the
    // keypad's Enter press the button that has the focus (the first shown
    // one at first), Space too; Tab (Shift+Tab backwards) moves the focus to
    // the next shown button and lights it; Escape presses CANCEL, or NO, or
    // OK when that is the only way out. `code` is the key's scan code.
    // Whether the key did something.
    bool answer_key(std::int32_t code, bool shift);
    // The keys that went down in the input module's last reading.
    void answer_keys();
    // The kind of the button that has the focus; -1 when no button is shown.
    std::int32_t focused();

    Rect screen_rect;
    std::int32_t result = 0;
    std::int32_t frames_left = 0;
    qimg::Image* screen_copy = nullptr;
    FontText message;
    FontText title;
    MbButton buttons[8];
    Image backdrop_image;
    bool loaded = false;

private:
    void begin(bool overlay);
    void bind(bool overlay);
    bool shown(std::int32_t kind) const;
    // The shown buttons in the order the focus goes through them.
    void focus_order(std::vector<Control*>& out) override;
};

}  // namespace qtwod
