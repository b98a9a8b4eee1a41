#include "korv3/app/shell_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/host.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/app/menu_screens.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

namespace {

constexpr std::int32_t kKeyEscape = 1;
constexpr std::int32_t kKeyReturn = 28;
constexpr std::int32_t kKeyPadEnter = 156;
constexpr std::int32_t kKeyTab = 15;
constexpr std::int32_t kKeyLeftShift = 42;
constexpr std::int32_t kKeyRightShift = 54;

bool held(std::int32_t key) {
    GameEngine* e = current_engine;
    return e != nullptr && (e->key_down(key) & 3) != 0;
}

// A key's button is pressed as a click on it would: only while it is shown and enabled.
bool press_shown(qtwod::Control* button) {
    if (button == nullptr || button->enabled == 0 || (button->flags & qtwod::kHidden) != 0) return false;
    button->click();
    return true;
}

}  // namespace

namespace shell {

bool went_down(std::int32_t key) {
    GameEngine* e = current_engine;
    return e != nullptr && (e->key_down(key) & 1) != 0;
}

// The old video surface set-up: the routines stay the old program's.
void surface_setup() {
    GameEngine* e = current_engine;
    if (e == nullptr) return;
    const qgame::UnportedArg parts[] = {qgame::arg(e->surface_primary()), qgame::arg(e->surface_back()),
                                        qgame::arg(e->surface_canvas()), qgame::arg(e->surface_work())};
    e->unported("old video surface set-up", qgame::UnportedArgs{parts, parts + 4});
}

void poll_input(bool dispatch) {
    if (GameEngine* e = current_engine) e->input_update(dispatch ? 1 : 0, 0, 0);
}

}  // namespace shell

using shell::poll_input;
using shell::surface_setup;
using shell::went_down;

GameEngine* State::engine() {
    return current_engine;
}

bool ShellState::enter() {
    GameEngine* e = engine();
    if (e != nullptr) {
        saved_mode = static_cast<std::uint32_t>(e->view_draw_switch());
        e->set_view_draw_switch(0);
    }
    qtwod::set_double_buffered(false);
    qin::reset_all();
    surface_setup();
    qin::mouse_acquire();
    // A button still held from the click that opened the state is not a click here.
    mouse_was_down_ = true;
    if (screen != 0) {
        screen_call(screen, kCallSetActive, 1);
        if (MenuScreen* s = screen_of_handle(screen)) s->invalidate_all();
    }
    return true;
}

std::string ShellState::missing_screen_line() const {
    if (screen != 0 && dynamic_cast<StubScreen*>(screen_of_handle(screen)) == nullptr) return {};
    std::string line = std::string(name) + ": it has no screen of its own";
    if (has_way_back()) line += "; Escape or a click goes back";
    return line;
}

void ShellState::draw_screen(float dt) {
    GameEngine* e = engine();
    if (e != nullptr) e->lock_screen();
    if (screen != 0) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof dt);
        std::memcpy(&bits, &dt, sizeof bits);
        screen_call(screen, kCallUpdate, bits);
    }
    // Differs from the old game: a state without a screen of its own says so
    // on a cleared screen, instead of leaving a black window without a word.
    const std::string line = missing_screen_line();
    if (!line.empty() && e != nullptr) {
        qtwod::Host* host = qtwod::current_host();
        if (line != notice_shown_ && host != nullptr) {
            notice_shown_ = line;
            std::printf("kv3: %s\n", line.c_str());
            std::fflush(stdout);
            notice_ = std::make_unique<qtwod::Text>();
            notice_->select_font_forced(host->font_by_name("debug_font"));
            notice_->printf("%s", line.c_str());
            notice_->layout();
            notice_->move_to(
                std::max(0, (static_cast<std::int32_t>(e->canvas_width()) - notice_->laid_width) / 2),
                static_cast<std::int32_t>(e->canvas_height()) / 2);
            notice_->show(-1.0f);
        }
        const std::span<std::uint16_t> pixels = e->canvas_pixels();
        std::fill(pixels.begin(), pixels.end(), std::uint16_t{0});
        if (notice_) {
            notice_->invalidate();
            notice_->tick(dt);
        }
    }
    if (e != nullptr) {
        e->unlock_screen(0, 0, 0);
        draw_over_screen();
        e->present_frame(0, 1, 1);
    }
}

bool ShellState::frame() {
    poll_input(false);
    GameEngine* e = engine();
    if (e != nullptr) e->sound_frame(0, true);
    // Without its screen there is no back button to click: a click anywhere is the way back.
    const bool mouse_down = qin::mouse_button(1) != 0;
    const bool clicked = mouse_down && !mouse_was_down_;
    mouse_was_down_ = mouse_down;
    // A screen that answers Escape itself (the controls screen while it binds) keeps its state.
    MenuScreen* shown = screen != 0 ? screen_of_handle(screen) : nullptr;
    bool escape_back = went_down(kKeyEscape) && (shown == nullptr || !shown->takes_escape());
    // Differs from the old game: the briefing, the debriefing, the lab and the
    // connect screen answered neither key; Escape now presses the screen's way
    // back and Return its default button, as a player expects of a dialog,
    // unless an edit bar has the keys.
    const bool keys_free = shown != nullptr && qtwod::focused_edit_bar() == nullptr;
    const bool returned = keys_free && (went_down(kKeyReturn) || went_down(kKeyPadEnter));
    const bool tabbed = keys_free && went_down(kKeyTab);
    const bool way_back = clicked && has_way_back() && !missing_screen_line().empty();
    // Differs from the old game: the keys act once the screen is drawn, so a
    // box they open (the main menu's quit question on its first frame) lies
    // over the drawn screen, not over an empty one.
    draw_screen(e != nullptr ? e->frame_step() : 0.0f);
    shown = screen != 0 ? screen_of_handle(screen) : nullptr;
    if (keys_free && shown != nullptr) {
        if (escape_back && press_shown(shown->escape_button())) escape_back = false;
        // Tab lights the next button (Shift+Tab the one before); Return
        // presses the lit one, else the screen's own default.
        if (tabbed) (void)shown->move_focus(held(kKeyLeftShift) || held(kKeyRightShift));
        if (returned && !shown->press_focused()) (void)press_shown(shown->return_button());
    }
    if (escape_back || way_back) back();
    if (MenuScreen* now = screen != 0 ? screen_of_handle(screen) : nullptr) now->after_frame();
    return false;
}

ShellState::~ShellState() {
    // A state still holding its line when the 2D host has gone (the record's
    // end at exit) cannot hand back the picture: the process is ending anyway.
    if (notice_ && qtwod::current_host() == nullptr) (void)notice_.release();
}

void ShellState::leave() {
    notice_.reset();
    notice_shown_.clear();
    GameEngine* e = engine();
    if (e != nullptr) e->lock_screen();
    if (screen != 0) {
        screen_call(screen, kCallSetActive, 0);
        if (MenuScreen* s = screen_of_handle(screen)) s->restore_screen();
    }
    if (e != nullptr) {
        e->unlock_screen(0, 0, 0);
        e->set_view_draw_switch(static_cast<std::int32_t>(saved_mode));
    }
    qtwod::set_double_buffered(saved_mode != 0);
    qin::keyboard_flush();
    qin::mouse_release();
}

void ShellState::cover(std::int32_t value) {
    if (value == 0 || screen == 0) return;
    GameEngine* e = engine();
    if (e != nullptr) e->lock_screen();
    screen_call(screen, kCallSetActive, 0);
    if (MenuScreen* s = screen_of_handle(screen)) s->restore_screen();
    if (e != nullptr) {
        e->unlock_screen(0, 0, 0);
        draw_over_screen();
        e->present_frame(0, 1, 1);
    }
}

void ShellState::resume(std::int32_t value) {
    if (GameEngine* e = engine()) e->set_view_draw_switch(0);
    qtwod::set_double_buffered(false);
    surface_setup();
    if (value != 1 || screen == 0) return;
    const std::uint32_t old = screen_call(screen, kCallSetDone, 1);
    GameEngine* e = engine();
    if (e != nullptr) e->lock_screen();
    screen_call(screen, kCallSetActive, 1);
    if (MenuScreen* s = screen_of_handle(screen)) s->invalidate_all();
    screen_call(screen, kCallUpdate, 0);
    screen_call(screen, kCallSetDone, old);
    if (e != nullptr) {
        e->unlock_screen(0, 0, 0);
        draw_over_screen();
        e->present_frame(0, 1, 1);
    }
}

void ShellState::back() {}

void ShellState::drop_screen() {
    if (screen == 0) return;
    screen_call(screen, kCallDelete, 0);
    screen = 0;
}

StartEntry& start_entry() {
    static StartEntry entry;
    return entry;
}

MenuState::~MenuState() {
    if (screen != 0) screen_call(screen, kCallDelete, 1);
    screen = 0;
}

void MenuState::back() {
    if (qgame::App* a = qgame::App::instance()) a->pop_state(1);
}

bool MenuState::hold_screen(MenuScreen* made, std::uint32_t old_size) {
    GameEngine* e = current_engine;
    const std::uint32_t handle = e != nullptr ? e->register_screen(made, old_size) : 0;
    if (handle == 0) {
        delete made;
        return false;
    }
    made->handle = static_cast<std::int32_t>(handle);
    screen = handle;
    return true;
}

}  // namespace korv3
