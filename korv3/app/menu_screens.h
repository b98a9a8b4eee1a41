#pragma once
// The widgets every shell screen is made of: the menu screen base (a dialog
// laid out from a dialog file's section, with the engine, its handle, the
// "done" flag the old code polls, the shared scrolling background and a
// still), the shell buttons that report to their screen, the edit bars and the
// cycle buttons. The main menu stands in main_menu.h, the table that makes
// every screen in screen_table.h.
//
// The ported game code names a screen by its handle and sends it the old
// call numbers (0 update, 4 set active, 8 delete, 16 exchange, 24 set done,
// 28 done); a handle plus the old byte offset of a member names that member
// (48 clicks a main menu button). Screens are made by the engine's screen
// factory, which these screens register their makers with.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/control.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

class GameEngine;

// The scrolling background picture: moves by whole pixels a 1/30 s, the
// fraction carried, wrapping around the picture. The screen's window into the
// picture is cut at the picture's right and bottom edges into up to four
// pieces (main, right, bottom, corner), the wrapped ones taken from the
// picture's left and top sides.
class ScrollImage : public qtwod::Image {
public:
    enum Piece { kMain, kRight, kBottom, kCorner, kPieces };

    ScrollImage() = default;
    void tick(float dt) override;
    void draw(float dt) override;

    std::int32_t step_x = 1;
    std::int32_t step_y = 1;
    // Set for a piece whose rectangle changed since it was last drawn.
    std::uint8_t piece_changed[kPieces] = {};
    // Each piece's place on the screen, from the image's own place.
    std::int32_t piece_x[kPieces] = {};
    std::int32_t piece_y[kPieces] = {};
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    // The window's far edges in the picture: the offsets plus the screen's size.
    std::int32_t right = 640;
    std::int32_t bottom = 480;
    // Each piece's part of the picture, right and bottom excluded; empty for
    // a piece the window does not reach.
    qtwod::Rect source[kPieces] = {};
    std::uint8_t scrolling = 1;
    GameEngine* engine = nullptr;
    float fraction = 0.0f;
    std::int32_t screen_width = 640;
    std::int32_t screen_height = 480;

private:
    // Cuts the window into its pieces, marking those that changed.
    void cut_window();
};

// The main menu's marquee: a picture that runs from right to left, 60 pixels
// a second, and comes back in at the screen's right edge once it has left.
class Marquee : public qtwod::Image {
public:
    explicit Marquee(GameEngine* facade) : engine(facade) {}
    // Still while the FastMenu option is on.
    void tick(float dt) override;

    float speed = 2.0f;
    GameEngine* engine = nullptr;
    float fraction = 0.0f;
};

class MenuScreen : public qtwod::Dialog, public MenuScreenCalls {
public:
    MenuScreen(GameEngine* facade, std::int32_t screen_handle);
    ~MenuScreen() override;

    // 1: the window's update.
    void update_screen(double dt) override;
    // 3: option values to (save) or from the settings; nothing here.
    void exchange(bool save) override;
    // 4: a control of the screen was used; nothing here.
    virtual void on_command(std::int32_t command, std::uint32_t a, std::uint32_t b);
    // 5: the previous value.
    std::uint8_t set_done(std::uint8_t value) override;
    // 6
    std::uint8_t done() const override;
    // Freezes the screen's look into its still background.
    void capture_background();
    // The main menu's scrolling background goes on under this screen from
    // where it had got to (the picture stays the main menu's); false, with
    // nothing changed, without a main menu picture.
    bool share_main_menu_background();
    // Hands the engine's four screen surfaces to the old drawing set-up, as
    // every menu screen does when it is made.
    void set_up_old_surfaces();
    // The member of the old screen object at `offset` when it is a button
    // that the old code clicks (call 48); null for none.
    virtual qtwod::Control* control_at(std::uint32_t offset);
    // An object that widening leaves where and as it is (a popup's picture of
    // the screen behind it); none here.
    virtual bool keeps_width(const qtwod::Object2D*) const { return false; }
    // True while the screen itself answers Escape (a key being bound), so the state does not go back.
    virtual bool takes_escape() const { return false; }
    // The buttons the keys press: Escape the screen's way back, Return its
    // default button (null for none; Escape then leaves the state by its back).
    virtual qtwod::Control* escape_button() { return nullptr; }
    virtual qtwod::Control* return_button() { return nullptr; }
    // The state's frame calls it once the screen's frame is presented: what
    // the screen's clicks left to do over the drawn screen (a question's box).
    virtual void after_frame() {}

    GameEngine* engine = nullptr;
    std::int32_t handle = 0;
    std::uint8_t done_ = 0;
    qtwod::Image still;
    // The objects already spread over a wide canvas.
    std::vector<qtwod::Object2D*> registered;
    ScrollImage scroll;
};

// Enables or disables a control and, when that changes it, refreshes its
// look: a disabled control shows its disabled picture and parts.
void set_control_enabled(qtwod::Control& control, bool on);

// A control that reports its use to the screen that holds it.
class ShellButton : public qtwod::Control {
public:
    ShellButton(GameEngine* facade, std::int32_t command_id) : command(command_id), engine(facade) {}
    ~ShellButton() override;

    const qtwod::Rect* rect() const override;
    void click() override;
    bool accepts_mouse(qtwod::Window& window, bool inside) override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // 36: the holding screen's on_command(command, a, b).
    virtual void report(std::uint32_t a, std::uint32_t b);
    // 37-39
    virtual void set_blank(bool blank);
    virtual void reset_glow();
    virtual void start_glow();
    // Moves what the button shows beside its own picture `dx` pixels along
    // (the widening of a wide canvas); nothing here.
    virtual void shift_beside(std::int32_t) {}
    // The screen that holds the button, or null.
    MenuScreen* screen() const;

    std::uint8_t busy = 0;
    std::int32_t command = -1;
    std::uint8_t borrowed = 0;
    GameEngine* engine = nullptr;
};

// The shell's edit bars (the lab's, the pilot screen's, the chat's, the file
// name's). Laid out without a backdrop while the FastMenu option is off, the
// reverse of the shell buttons.
class ShellEditBar : public qtwod::EditBar {
public:
    explicit ShellEditBar(GameEngine* facade) : engine(facade) {}
    // 11: null while laid out.
    const qtwod::Rect* rect() const override;
    // 34
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // 35: keeps the first label's place relative to the bar.
    void after_bind() override;

    std::int32_t label_offset[2] = {0, 0};
    std::uint8_t busy = 0;
    GameEngine* engine = nullptr;
};

// The multiplayer connect screen's focus bar: its first label moves with it.
class FocusBar : public ShellEditBar {
public:
    using ShellEditBar::ShellEditBar;
    void move_to(std::int32_t x, std::int32_t y) override;
};

// A shell button with a ripple that spreads from its centre while the
// pointer comes over it.
class SlideButton : public ShellButton {
public:
    SlideButton(GameEngine* facade, std::int32_t command_id);
    ~SlideButton() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    const qtwod::Rect* rect() const override;
    void enter() override;
    void leave() override;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void after_bind() override;
    void set_blank(bool blank) override;
    void reset_glow() override;
    void start_glow() override;

    qimg::Image* kept_picture = nullptr;
    qtwod::Ripple ripple;
    std::uint8_t rippling = 0;
    float speed = 0.0f;
    float life = 0.0f;
    float wavelength = 0.0f;
    float fraction = 0.0f;
    float phase = 0.0f;
    std::int32_t radius = 0;
    std::int32_t max_radius = 0;
    float glow_radius = 0.0f;
    float glow_radius_squared = 0.0f;

protected:
    // RADIUS and MAXRADIUS of the entry (20.0 and 200 when absent).
    void read_glow(const qrdr::Node* entry);
};

// A choice among text items, stepped forward or back.
class CycleButton : public ShellButton {
public:
    struct Item {
        std::unique_ptr<char[]> text;
        std::int32_t value = 0;
    };
    CycleButton(GameEngine* facade, std::int32_t reported);
    ~CycleButton() override;

    // The arrows go with the button; the first label moves with it.
    void move_to(std::int32_t x, std::int32_t y) override;
    // Its arrows step it under the pointer; the keys' focus passes it by.
    bool takes_focus() const override { return false; }
    // The arrows' hover, then the button and both arrows ticked (the cycle draws its arrows).
    void tick(float dt) override;
    // A click on an enabled arrow steps back or forward (on the body only with
    // step_on_body); the report follows in every case.
    void click() override;
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    std::uint32_t show(float time) override;
    void hide() override;
    // The shell button's keys, then TOGGLE_LEFT and TOGGLE_RIGHT as the arrows.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void after_bind() override;
    void report(std::uint32_t a, std::uint32_t b) override;
    // 41, 42
    virtual void select(std::int32_t index);
    virtual void step(std::int32_t delta);
    std::int32_t add(const char* text, std::int32_t value);
    void clear();
    const Item* item(std::int32_t index) const;
    std::int32_t value_at(std::int32_t index) const;
    std::int32_t select_value(std::int32_t value);
    std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
    // The text the first label shows (empty without labels or selection).
    const char* shown() const;

    std::vector<Item> items;
    std::uint8_t step_on_body = 0;
    std::int32_t selection = -1;
    std::uint8_t wrap = 1;
    // 0 none, 1 the right arrow, 2 the left arrow under the pointer.
    std::int32_t hovered = 0;
    qtwod::Point left_offset{};
    qtwod::Point right_offset{};
    std::unique_ptr<qtwod::Control> left_arrow;
    std::unique_ptr<qtwod::Control> right_arrow;
    std::int32_t cycle_command = -1;

private:
    void show_text(const char* text);
};

// The main menu while there is one, else null: the screen whose scrolling
// background the other screens share and whose dialog file they read.
extern MenuScreen* main_menu_screen;
// The MODS state's handle (0: none): the MODS flow's setting mods_screen_id.
extern std::uint32_t& mods_state_handle;
// The upgrades state's handle (0: none).
extern std::uint32_t upgrades_state_handle;

// A screen for a maker that has no screen of its own: it stands behind its maker's
// name, keeps what it was made with and records the old calls it is given.
class StubScreen : public MenuScreen {
public:
    StubScreen(GameEngine* facade, std::int32_t screen_handle, const char* class_name,
               std::uint32_t owner_address, std::int32_t made_variant, const char* name_text);
    void update_screen(double dt) override;
    void exchange(bool save) override;

    const char* const name;
    const std::uint32_t owner;
    const std::int32_t variant;
    // The first argument's text, "default" without one (the briefing's name).
    const std::string first_text;
    std::int32_t updates = 0;
    std::int32_t exchanges = 0;
    std::int32_t saves = 0;
};

// ---- The screens by old address, as the engine facade keeps them.
// The screen whose range holds `handle`, or null.
MenuScreen* screen_of_handle(std::uint32_t handle);
// An old call to a screen or one of its members through the facade: 0 update
// (argument: the frame time's bits), 4 set_active, 8 delete, 16 exchange, 24
// set_done, 28 done, 48 press; the answer (0 for a handle that names nothing).
std::uint32_t screen_call(std::uint32_t handle, std::uint32_t call, std::uint32_t argument);
}  // namespace korv3
