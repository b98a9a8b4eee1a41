/*
 * Moves and draws the widgets that shell screens are built from, and passes their clicks to the
 * screen that holds them. A click on a shell or cycle button ends in report, which finds the
 * holding screen through the owner and calls its on_command. The background, the marquee and the
 * ripple advance by whole pixels and carry the fraction to the next tick, so their speed does not
 * hang on the frame rate. The fast menu option stills that motion and, together with the busy
 * flag, decides whether a control gives a rectangle while it is being laid out.
 */
#include "korv3/app/menu_screens.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qtwod/host.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"

namespace korv3 {

MenuScreen* main_menu_screen = nullptr;
// A reference, not a copy: assigning to it changes the value behind mods_screen_id().
std::uint32_t& mods_state_handle = mods_screen_id();
std::uint32_t upgrades_state_handle = 0;

namespace {

bool fast_menu_on(GameEngine* engine) {
    // Without an engine the option counts as off.
    return engine != nullptr && engine->fast_menu() != 0;
}

}  // namespace

// ---- The scrolling background.

namespace {

bool is_empty(const qtwod::Rect& r) {
    // Right and bottom are excluded, so equal edges already mean an empty rectangle, and so do
    // crossed ones.
    return r.right <= r.left || r.bottom <= r.top;
}

bool same_rect(const qtwod::Rect& a, const qtwod::Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The offset brought back into 0..size-1, whichever way it ran out.
std::int32_t wrapped(std::int32_t offset, std::int32_t size) {
    // The remainder of a negative number is negative in C++, hence the second step: for size 640,
    // -3 gives -3, then 637. The size must be above 0.
    return ((offset % size) + size) % size;
}

}  // namespace

void ScrollImage::tick(float dt) {
    if (scrolling != 0 && picture != nullptr) {
        // Whole steps a 1/30 s, the fraction carried.
        fraction += dt * 30.0f;
        // A dt of 0.05 s makes 1.5 steps: the picture moves one step and 0.5 waits for the next
        // tick.
        const float whole = std::floor(fraction);
        fraction -= whole;
        const auto steps = static_cast<std::int32_t>(whole);
        const std::int32_t w = picture_width();
        const std::int32_t h = picture_height();
        // A picture without a size would make wrapped() divide by zero.
        if (w > 0 && h > 0) {
            offset_x = wrapped(offset_x + step_x * steps, w);
            offset_y = wrapped(offset_y + step_y * steps, h);
        }
        cut_window();
    }
    Image::tick(dt);
}

// For a 640 x 480 picture and screen with the offsets at (100, 50), right is 740 and bottom 530.
// The main piece is {100, 50, 640, 480} at (0, 0), the right one {0, 50, 100, 480} at (540, 0),
// the bottom one {100, 0, 640, 50} at (0, 430) and the corner {0, 0, 100, 50} at (540, 430).
void ScrollImage::cut_window() {
    right = offset_x + screen_width;
    bottom = offset_y + screen_height;
    const std::int32_t w = picture != nullptr ? picture_width() : 0;
    const std::int32_t h = picture != nullptr ? picture_height() : 0;
    const std::int32_t inside_right = std::min(right, w);
    const std::int32_t inside_bottom = std::min(bottom, h);
    const bool past_right = right > w;
    const bool past_bottom = bottom > h;
    const qtwod::Rect none{};
    const qtwod::Rect cut[kPieces] = {
        {offset_x, offset_y, inside_right, inside_bottom},
        past_right ? qtwod::Rect{0, offset_y, right - w, inside_bottom} : none,
        past_bottom ? qtwod::Rect{offset_x, 0, inside_right, bottom - h} : none,
        past_right && past_bottom ? qtwod::Rect{0, 0, right - w, bottom - h} : none,
    };
    const std::int32_t at_x[kPieces] = {0, w - offset_x, 0, w - offset_x};
    const std::int32_t at_y[kPieces] = {0, 0, h - offset_y, h - offset_y};
    bool changed = false;
    for (int i = 0; i < kPieces; ++i) {
        // Empty cuts are all turned into the zero rectangle, so two of them with different edges
        // compare as the same.
        const qtwod::Rect piece = is_empty(cut[i]) ? none : cut[i];
        if (same_rect(piece, source[i]) && piece_x[i] == at_x[i] && piece_y[i] == at_y[i]) continue;
        source[i] = piece;
        piece_x[i] = at_x[i];
        piece_y[i] = at_y[i];
        piece_changed[i] = 1;
        changed = true;
    }
    if (changed) invalidate();
}

void ScrollImage::draw(float dt) {
    if (picture == nullptr || scrolling == 0) {
        Image::draw(dt);
        return;
    }
    // The offsets can be set without a tick, as share_main_menu_background does, so the pieces are
    // cut again before they are drawn.
    cut_window();
    // Differs from the old game: it drew only the pieces whose rectangles had
    // changed and then forgot them, so a screen drawn again without a step
    // (the second buffer of a flipped screen, a cleared frame) lost its
    // background. Every piece the window reaches is drawn each time; the
    // marks only say what changed.
    qtwod::Host* host = qtwod::current_host();
    for (int i = 0; i < kPieces; ++i) {
        piece_changed[i] = 0;
        if (is_empty(source[i])) continue;
        host->draw_picture(picture, x_ + piece_x[i], y_ + piece_y[i], 0, &source[i]);
    }
}

// ---- The marquee.

void Marquee::tick(float dt) {
    if (!fast_menu_on(engine)) {
        // At speed 2 a dt of 0.02 s gives 1.2 pixels: one is moved now and 0.2 carried.
        fraction += 30.0f * dt * speed;
        const float whole = std::floor(fraction);
        fraction -= whole;
        Image::move_to(x_ - static_cast<std::int32_t>(whole), y_);
        // A picture 200 wide still counts as on screen at x -199, where its far edge is 1, and as
        // gone at -200.
        const bool gone = picture != nullptr ? x_ + picture_width() < 1 : x_ < 1;
        if (gone) {
            const auto width = engine != nullptr ? static_cast<std::int32_t>(engine->canvas_width()) : 640;
            Image::move_to(width, y_);
        }
    }
    Image::tick(dt);
}

// ---- The menu screen base.

MenuScreen::MenuScreen(GameEngine* facade, std::int32_t screen_handle)
    : engine(facade), handle(screen_handle) {
    scroll.engine = engine;
    if (engine != nullptr) {
        scroll.screen_width = static_cast<std::int32_t>(engine->canvas_width());
        scroll.screen_height = static_cast<std::int32_t>(engine->canvas_height());
    }
    scroll.scrolling = fast_menu_on(engine) ? 0 : 1;
    origin = qtwod::dialog_origin();
}

MenuScreen::~MenuScreen() {
    // Both are members and are destroyed before the Dialog base is, so the dialog must let go of
    // them here or it would be left with dangling pointers.
    remove(&scroll);
    remove(&still);
    // A dialog file still open (the Main state closes the main menu's early) goes with the screen.
    close_file();
}

void MenuScreen::update_screen(double dt) {
    update(static_cast<float>(dt));
}

void MenuScreen::exchange(bool) {}

void MenuScreen::on_command(std::int32_t, std::uint32_t, std::uint32_t) {}

std::uint8_t MenuScreen::set_done(std::uint8_t value) {
    const std::uint8_t old = done_;
    done_ = value;
    return old;
}

std::uint8_t MenuScreen::done() const {
    return done_;
}

qtwod::Control* MenuScreen::control_at(std::uint32_t) {
    return nullptr;
}

void MenuScreen::set_up_old_surfaces() {
    if (engine == nullptr) return;
    const qgame::UnportedArg parts[] = {
        qgame::arg(engine->surface_primary()), qgame::arg(engine->surface_back()),
        qgame::arg(engine->surface_canvas()), qgame::arg(engine->surface_work())};
    engine->unported("old video surface set-up", qgame::UnportedArgs{parts, parts + 4});
}

bool MenuScreen::share_main_menu_background() {
    // The main menu itself is turned away too, as it would only copy its own values.
    if (main_menu_screen == nullptr || main_menu_screen == this ||
        main_menu_screen->scroll.picture == nullptr)
        return false;
    const ScrollImage& under = main_menu_screen->scroll;
    scroll.use_picture(under.picture);
    scroll.scrolling = under.scrolling;
    scroll.step_x = under.step_x;
    scroll.step_y = under.step_y;
    scroll.offset_x = under.offset_x;
    scroll.offset_y = under.offset_y;
    // The part step is copied as well, so the motion goes on without a jump.
    scroll.fraction = under.fraction;
    // A background that does not scroll is put at the screen's corner, wherever the main menu's
    // stands.
    scroll.move_to(under.scrolling != 0 ? under.x_ : 0, under.scrolling != 0 ? under.y_ : 0);
    add(&scroll);
    return true;
}

void MenuScreen::capture_background() {
    set_active(1);
    // The cursor is hidden for this one update, so that it does not end up in the captured
    // picture. The update takes a time of 0, which moves no animation on.
    cursor_object.hide();
    update_screen(0.0);
    cursor_object.show(-1.0f);
    qtwod::Host* host = qtwod::current_host();
    qimg::Image* captured = host->capture_screen(1);
    set_active(0);
    if (background != nullptr) host->draw_picture(background, 0, 0, 0, nullptr);
    set_background(captured);
    add(&still);
    // The one captured image serves both as the dialog's background and as the still's picture.
    still.use_picture(captured);
}

// ---- Shell buttons.

ShellButton::~ShellButton() {
    // Borrowed pictures are not this button's own. All five pointers are cleared before the base
    // destructor runs, so that it finds none of them.
    if (borrowed != 0) {
        use_picture(nullptr);
        normal_picture = nullptr;
        disabled_picture = nullptr;
        rollover_picture = nullptr;
        activate_picture = nullptr;
    }
}

MenuScreen* ShellButton::screen() const {
    // Null both for a button without an owner and for one held by a window that is not a
    // MenuScreen.
    return dynamic_cast<MenuScreen*>(owner);
}

const qtwod::Rect* ShellButton::rect() const {
    // With the fast menu on, the button has no rectangle while it is laid out. Outside read_layout
    // busy is 0 and the rectangle is the usual one.
    if (busy != 0 && fast_menu_on(engine)) return nullptr;
    return Control::rect();
}

void set_control_enabled(qtwod::Control& control, bool on) {
    const std::int32_t value = on ? 1 : 0;
    // The refresh is skipped when nothing changes, so callers may set the state every frame.
    if (control.enabled == value) return;
    control.enabled = value;
    control.refresh();
}

void ShellButton::click() {
    if (enabled == 0) return;
    Control::click();
    report(1, 0);
}

bool ShellButton::accepts_mouse(qtwod::Window& window, bool inside) {
    MenuScreen* s = screen();
    if (s == nullptr) return true;
    // Once the screen is done its buttons take no more mouse input, so a late click cannot act on
    // a screen that is closing.
    if (s->done() != 0) return false;
    return Control::accepts_mouse(window, inside);
}

bool ShellButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    busy = 1;
    const bool read = Control::read_layout(entry, d);
    busy = 0;
    return read;
}

void ShellButton::report(std::uint32_t a, std::uint32_t b) {
    if (MenuScreen* s = screen()) s->on_command(command, a, b);
}

void ShellButton::set_blank(bool) {}

void ShellButton::reset_glow() {}

void ShellButton::start_glow() {
    invalidate();
}

// ---- Slide buttons.

SlideButton::SlideButton(GameEngine* facade, std::int32_t command_id) : ShellButton(facade, command_id) {}

SlideButton::~SlideButton() {
    // A blanked button has its picture only in kept_picture. It is put back so that the base
    // destructor finds it in its usual place.
    if (kept_picture != nullptr && picture == nullptr) use_picture(kept_picture);
    kept_picture = nullptr;
}

void SlideButton::move_to(std::int32_t x, std::int32_t y) {
    Image::move_to(x, y);
    // The ripple's centre is worked out from the button's place, so every move has to set it
    // again.
    after_bind();
}

// ---- Shell edit bars.

const qtwod::Rect* ShellEditBar::rect() const {
    if (busy != 0) return nullptr;
    return EditBar::rect();
}

bool ShellEditBar::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    // The reverse of ShellButton: here the rectangle is withheld when the fast menu is off.
    busy = fast_menu_on(engine) ? 0 : 1;
    const bool read = EditBar::read_layout(entry, d);
    busy = 0;
    return read;
}

void ShellEditBar::after_bind() {
    EditBar::after_bind();
    if (labels.empty()) return;
    // A bar at x 100 with its label at x 90 keeps -10. FocusBar::move_to adds this to the new
    // place, so bar and label stay the same distance apart.
    label_offset[0] = labels.front()->x_ - x_;
    label_offset[1] = labels.front()->y_ - y_;
}

void FocusBar::move_to(std::int32_t x, std::int32_t y) {
    Image::move_to(x, y);
    if (!labels.empty()) labels.front()->move_to(x_ + label_offset[0], y_ + label_offset[1]);
}

const qtwod::Rect* SlideButton::rect() const {
    if (busy != 0) return nullptr;
    if (kept_picture != nullptr) {
        // While blanked, picture is null and the base would have nothing to measure. The kept
        // picture stands in for the length of the call, so a blanked button keeps its area and can
        // still be hit.
        auto* self = const_cast<SlideButton*>(this);
        qimg::Image* const was = self->picture;
        self->picture = kept_picture;
        const qtwod::Rect* r = Control::rect();
        self->picture = was;
        return r;
    }
    return Control::rect();
}

void SlideButton::enter() {
    start_glow();
    Control::enter();
}

void SlideButton::leave() {
    rippling = 0;
    Control::leave();
}

std::int32_t SlideButton::hit_test(std::int32_t x, std::int32_t y) {
    const qtwod::Rect* r = rect();
    // The right and bottom edges count as inside here, unlike in the background's source
    // rectangles. Without a rectangle nothing is hit.
    return r != nullptr && r->left <= x && x <= r->right && r->top <= y && y <= r->bottom ? 1 : 0;
}

void SlideButton::read_glow(const qrdr::Node* entry) {
    // The defaults are set first, so an entry read again without these keys falls back to them
    // instead of keeping older values.
    max_radius = 200;
    glow_radius = 20.0f;
    float r = 0.0f;
    if (qrdr::get_float(entry, "RADIUS", &r)) glow_radius = r;
    std::int32_t m = 0;
    if (qrdr::get_int(entry, "MAXRADIUS", &m)) max_radius = m;
    // Derived from glow_radius, so it must be worked out again wherever that changes.
    glow_radius_squared = glow_radius * glow_radius;
}

bool SlideButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* d) {
    const bool read = ShellButton::read_layout(entry, d);
    read_glow(entry);
    return read;
}

void SlideButton::after_bind() {
    const std::int32_t w = picture_width();
    const std::int32_t h = picture_height();
    // A picture of 101 x 40 at (10, 20) gets its ripple centre at (60, 40), the halves rounded
    // down.
    ripple.move_to(x_ + w / 2, y_ + h / 2);
    reset_glow();
}

void SlideButton::set_blank(bool blank) {
    if (blank) {
        // A second blanking must not overwrite the kept picture with the null that the first one
        // left in picture.
        if (kept_picture == nullptr) kept_picture = picture;
        picture = nullptr;
    } else if (kept_picture != nullptr) {
        picture = kept_picture;
        kept_picture = nullptr;
    }
    invalidate();
}

void SlideButton::reset_glow() {
    wavelength = 12.0f;
    speed = 120.0f;
}

void SlideButton::start_glow() {
    radius = 20;
    fraction = 0.0f;
    phase = 0.0f;
    // Life falls by 9 a second and the ripple ends at 2, so it runs for (7 - 2) / 9, about 0.56 s.
    // At 120 pixels a second the radius grows from 20 to about 87 in that time, unless max_radius
    // stops it earlier.
    life = 7.0f;
    rippling = fast_menu_on(engine) ? 0 : 1;
}

void SlideButton::tick(float dt) {
    if (rippling != 0) invalidate();
    Control::tick(dt);
    if (rippling == 0) return;
    if (life > 2.0f) {
        const float growth = speed * dt;
        fraction += growth;
        const float whole = std::floor(fraction);
        fraction -= whole;
        radius += static_cast<std::int32_t>(whole);
        if (radius > max_radius) radius = max_radius;
        if (radius < 0) radius = 0;
        life -= 0.3f * 30.0f * dt;
        // The phase turns by pi for each wavelength of growth: 12 pixels of growth at wavelength
        // 12 add pi. It uses the unrounded growth, so it runs smoothly between whole pixels.
        phase += growth / wavelength * std::numbers::pi_v<float>;
    } else {
        // The code below still runs on this tick, so the ripple is set and applied one last time.
        rippling = 0;
    }
    // The first radius lies three wavelengths behind the second: 87 - 36 = 51 near the end, and
    // below zero at the start, where 20 - 36 = -16.
    ripple.set(ripple.x_, ripple.y_,
               static_cast<std::int32_t>(static_cast<float>(radius) - 3.0f * wavelength), radius,
               static_cast<std::int32_t>(life), static_cast<std::int32_t>(wavelength), phase);
    ripple.clip = nullptr;
    ripple.apply();
}

// ---- Cycle buttons.

CycleButton::CycleButton(GameEngine* facade, std::int32_t reported)
    : ShellButton(facade, -1), cycle_command(reported) {}

CycleButton::~CycleButton() {
    items.clear();
    show_text("");
    show_text("deleted cycle button");
}

void CycleButton::show_text(const char* text) {
    if (!labels.empty() && labels.front() != nullptr) labels.front()->set_text(text);
}

const char* CycleButton::shown() const {
    return !labels.empty() && labels.front() != nullptr ? labels.front()->text : "";
}

namespace {

// Whether the arrow is there to be clicked at (x, y).
bool arrow_hit(qtwod::Control* arrow, std::int32_t x, std::int32_t y) {
    // Does not look at enabled: click() tests that itself, while the hover in tick() works for a
    // disabled arrow too.
    return arrow != nullptr && arrow->hit_test(x, y) != 0;
}

}  // namespace

void CycleButton::move_to(std::int32_t x, std::int32_t y) {
    // Taken before the base moves the button, because x_ and y_ then hold the new place and the
    // label's shift would come out as 0.
    const std::int32_t dx = x - x_;
    const std::int32_t dy = y - y_;
    if (!labels.empty() && labels.front() != nullptr && (dx != 0 || dy != 0))
        labels.front()->move_to(labels.front()->x_ + dx, labels.front()->y_ + dy);
    ShellButton::move_to(x, y);
    // The arrows are placed from their stored offsets and not shifted by dx, so this also puts
    // them right when the button has not moved.
    if (left_arrow) left_arrow->move_to(x + left_offset.x, y + left_offset.y);
    if (right_arrow) right_arrow->move_to(x + right_offset.x, y + right_offset.y);
}

void CycleButton::tick(float dt) {
    std::int32_t px = 0;
    std::int32_t py = 0;
    if (auto* w = dynamic_cast<qtwod::Window*>(owner)) {
        px = w->mouse.x;
        py = w->mouse.y;
    }
    const bool over_right = arrow_hit(right_arrow.get(), px, py);
    const bool over_left = arrow_hit(left_arrow.get(), px, py);
    // Compared with the hover of the last tick, so an arrow is not entered again while the pointer
    // rests on it.
    if (over_right != (hovered == 1)) {
        if (over_right) {
            right_arrow->enter();
            hovered = 1;
        } else {
            if (right_arrow) right_arrow->leave();
            hovered = 0;
        }
    } else if (over_left != (hovered == 2)) {
        if (over_left) {
            left_arrow->enter();
            hovered = 2;
        } else {
            if (left_arrow) left_arrow->leave();
            hovered = 0;
        }
    }
    ShellButton::tick(dt);
    // read_layout took the arrows out of the dialog, so their ticks have to come from here.
    if (left_arrow) left_arrow->tick(dt);
    if (right_arrow) right_arrow->tick(dt);
}

void CycleButton::click() {
    std::int32_t px = 0;
    std::int32_t py = 0;
    if (auto* w = dynamic_cast<qtwod::Window*>(owner)) {
        px = w->mouse.x;
        py = w->mouse.y;
    }
    qtwod::Control* arrow = nullptr;
    std::int32_t delta = 0;
    // The left arrow is tried first. With step_on_body set, a click that misses an enabled left
    // arrow steps forward.
    if (left_arrow && left_arrow->enabled != 0 && arrow_hit(left_arrow.get(), px, py)) {
        arrow = left_arrow.get();
        delta = -1;
    } else if ((right_arrow && right_arrow->enabled != 0 && arrow_hit(right_arrow.get(), px, py)) ||
               step_on_body != 0) {
        arrow = right_arrow.get();
        delta = 1;
    }
    if (delta != 0) {
        // A step from the body can come without a right arrow, so the pointer may be null although
        // delta is set.
        if (arrow != nullptr) arrow->click();
        step(delta);
    }
    // Comes after the step, so the screen already reads the new selection in on_command.
    report(1, 0);
}

std::int32_t CycleButton::hit_test(std::int32_t x, std::int32_t y) {
    if (ShellButton::hit_test(x, y) != 0) return 1;
    // The arrows may lie outside the button's own rectangle and would get no clicks without this.
    return arrow_hit(left_arrow.get(), x, y) || arrow_hit(right_arrow.get(), x, y) ? 1 : 0;
}

std::uint32_t CycleButton::show(float time) {
    const std::uint32_t shown = ShellButton::show(time);
    if (left_arrow) (void)left_arrow->show(time);
    if (right_arrow) (void)right_arrow->show(time);
    return shown;
}

void CycleButton::hide() {
    ShellButton::hide();
    if (left_arrow) left_arrow->hide();
    if (right_arrow) right_arrow->hide();
}

bool CycleButton::read_layout(const qrdr::Node* entry, qtwod::Dialog* screen_dialog) {
    busy = 1;
    const bool read = ShellButton::read_layout(entry, screen_dialog);
    busy = 0;
    const auto make_arrow = [&](const char* key, std::unique_ptr<qtwod::Control>& arrow,
                                qtwod::Point& offset) {
        const qrdr::Node* value = entry != nullptr ? qrdr::find_value(entry, key) : nullptr;
        // A missing key leaves the arrow null, which is why the other methods test for it.
        if (value == nullptr) return;
        arrow = std::make_unique<qtwod::Control>();
        (void)arrow->read_layout(value, screen_dialog);
        // The arrow's place is turned into one relative to the cycle: an arrow at x 180 beside a
        // cycle at x 200 gives -20.
        offset = qtwod::Point{arrow->x_ - x_, arrow->y_ - y_};
        // The cycle draws its arrows itself.
        if (screen_dialog != nullptr) (void)screen_dialog->remove(arrow.get());
    };
    make_arrow("TOGGLE_LEFT", left_arrow, left_offset);
    make_arrow("TOGGLE_RIGHT", right_arrow, right_offset);
    // Moving to the same place leaves the label alone and sets the arrows by their new offsets.
    move_to(x_, y_);
    return read;
}

void CycleButton::after_bind() {
    ShellButton::after_bind();
    constexpr std::uint32_t kAllButHidden = ~static_cast<std::uint32_t>(qtwod::kHidden);
    // The two inversions cancel out, leaving flags & kHidden: every other flag is dropped and the
    // button stays shown or hidden as it was.
    flags &= ~kAllButHidden;
    for (qtwod::Control* arrow : {left_arrow.get(), right_arrow.get()}) {
        if (arrow == nullptr) continue;
        arrow->set_backdrop(nullptr, nullptr);
        arrow->flags &= ~kAllButHidden;
    }
}

void CycleButton::report(std::uint32_t a, std::uint32_t b) {
    // Sends cycle_command, since the command of the base class was set to -1 by the constructor.
    if (MenuScreen* s = screen()) s->on_command(cycle_command, a, b);
}

void CycleButton::select(std::int32_t index) {
    // The index is stored even when no item has it, and the label then goes empty.
    selection = index;
    const Item* it = item(index);
    show_text(it != nullptr && it->text ? it->text.get() : "");
}

// With four items, a step of 1 from 3 gives 4, which wraps to 0, or stays at 3 without wrap. A
// step of -1 from 0 gives 3, or 0 without wrap. Only one turn is taken off or added, so a wrapping
// delta must not be larger than the count.
void CycleButton::step(std::int32_t delta) {
    const std::int32_t n = count();
    std::int32_t s = selection + delta;
    if (s < 0) {
        s = wrap != 0 ? s + n : 0;
    } else if (s >= n) {
        s = wrap != 0 ? s - n : n - 1;
    }
    select(s);
}

std::int32_t CycleButton::add(const char* text, std::int32_t value) {
    Item it;
    if (text != nullptr) {
        const std::size_t length = std::strlen(text);
        it.text = std::make_unique<char[]>(length + 1);
        // The text is copied with its closing zero, so the caller's buffer need not outlive the
        // call.
        std::memcpy(it.text.get(), text, length + 1);
    }
    it.value = value;
    items.push_back(std::move(it));
    // With nothing selected, selection is -1 and this steps by 1 to index 0, so the first item
    // added becomes the choice and its text is shown.
    if (selection < 0) step(-selection);
    return count() - 1;
}

void CycleButton::clear() {
    items.clear();
    show_text("");
    // Back to -1, so that the next add selects its item again.
    selection = -1;
}

const CycleButton::Item* CycleButton::item(std::int32_t index) const {
    return index >= 0 && index < count() ? &items[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t CycleButton::value_at(std::int32_t index) const {
    const Item* it = item(index);
    // A missing item answers 0, just as an item whose value is 0 does.
    return it != nullptr ? it->value : 0;
}

// Of several items with the same value the first is taken. When none matches, the selection and
// its text stay as they were.
std::int32_t CycleButton::select_value(std::int32_t value) {
    for (std::int32_t i = 0; i < count(); ++i) {
        if (items[static_cast<std::size_t>(i)].value == value) {
            select(i);
            return i;
        }
    }
    return -1;
}

// ---- Stand-in screens, for a maker no screen answers (a mod's unknown one).

StubScreen::StubScreen(GameEngine* facade, std::int32_t screen_handle, const char* class_name,
                       std::uint32_t owner_address, std::int32_t made_variant, const char* name_text)
    : MenuScreen(facade, screen_handle),
      name(class_name),
      owner(owner_address),
      variant(made_variant),
      first_text(name_text != nullptr ? name_text : "default") {}

void StubScreen::update_screen(double dt) {
    ++updates;
    MenuScreen::update_screen(dt);
}

void StubScreen::exchange(bool save) {
    ++exchanges;
    // Saves are counted in exchanges as well, so exchanges - saves is the number of loads.
    if (save) ++saves;
}

// ---- The screens by old address.

MenuScreen* screen_of_handle(std::uint32_t handle) {
    GameEngine* e = current_engine;
    // An object at that handle which is not a MenuScreen gives null as well.
    return e != nullptr ? dynamic_cast<MenuScreen*>(e->menu_screen_at(handle)) : nullptr;
}

std::uint32_t screen_call(std::uint32_t handle, std::uint32_t call, std::uint32_t argument) {
    GameEngine* e = current_engine;
    if (e == nullptr) return 0;
    const qgame::UnportedArg parts[] = {qgame::arg(argument)};
    // Stays 0 when the call writes no answer.
    std::uint32_t out = 0;
    e->call_menu_object(handle, call, qgame::UnportedArgs{parts, parts + 1}, out);
    return out;
}

}  // namespace korv3
