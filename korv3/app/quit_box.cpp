/*
 * Puts a leave-or-stay question over a running network mission. toggle() raises the box and parks
 * the key or button bindings that would clash with it in the saved fields. handle_keys() turns a
 * held Y or N into accept() or cancel(), and both end in close(), which hands the bindings back.
 */
#include "korv3/app/quit_box.h"

#include <cstdio>

#include "draxel/qin/command_map.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qtwod/window.h"
#include "draxel/switches/switches.h"
#include "korv3/app/game_states.h"
#include "korv3/engine/base/game_engine.h"

namespace korv3 {

namespace {

constexpr std::int32_t kTitleText = 3553;
constexpr std::int32_t kMessageText = 7;
constexpr std::int32_t kDevice = 1;

bool fixes_on() {
    return switches().fixes != 0;
}

bool key_down(std::int32_t code) {
    return (qin::key_state(code) & 3u) != 0;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace

QuitBox::QuitBox(GameEngine* facade, const char* dialog_file, const char* section_name)
    : MessageBox(dialog_file, section_name, true), button(facade, -1), engine(facade) {
    buttons[0].show(-1.0f);
    buttons[1].show(-1.0f);
    for (int i = 2; i < 8; ++i) buttons[i].hide();
    backdrop_image.hide();
    title.set_text_id(kTitleText);
    message.set_text_id(kMessageText);
    if (cursor != nullptr) cursor->set_capture(false);
    set_active(0);
}

QuitBox::~QuitBox() {
    // Without this, a box destroyed while still up would leave the game's commands bound to key 0.
    close();
}

void QuitBox::toggle() {
    // The mission asks each frame that Escape is down: only the frame it went
    // down toggles, or a press held over two frames opened the box and closed it.
    if (fixes_on() && (qin::key_state(kKeyEscape) & qin::kWentDown) == 0) return;
    if (shown_) {
        // A second Escape dismisses the box without an answer, so result keeps its earlier value.
        if (fixes_on()) close();
        return;
    }
    set_active(1);
    shown_ = true;
    say("kv3: quit box up");
    if (fixes_on()) {
        // A key may be one command's first key and another's second, so both are looked up. Moving
        // those commands to key 0 keeps Y from also firing them; a lookup of 0 means there is
        // nothing to move or restore.
        y_first = qin::command_of_key(kKeyY);
        y_second = qin::command_of_key2(kKeyY);
        if (y_first != 0) qin::set_command_key(0, y_first);
        if (y_second != 0) qin::set_command_key2(0, y_second);
        n_first = qin::command_of_key(kKeyN);
        n_second = qin::command_of_key2(kKeyN);
        if (n_first != 0) qin::set_command_key(0, n_first);
        if (n_second != 0) qin::set_command_key2(0, n_second);
    } else {
        device_command = qin::command_of_button(kDevice);
        if (device_command != 0) {
            device_field = qin::command_button(device_command);
            qin::set_command_button(0, device_command);
        }
    }
}

std::int32_t QuitBox::handle_keys() {
    if (!shown_ || !fixes_on()) return 0;
    // Y is tested first, so holding both keys accepts.
    if (key_down(kKeyY)) return accept();
    if (key_down(kKeyN)) return cancel();
    return 0;
}

std::int32_t QuitBox::accept() {
    if (engine != nullptr) {
        engine->leave_net_game();
        (void)engine->set_multiplayer(false);
    }
    if (GameStates::exists() && qgame::App::instance() != nullptr) {
        start_fade(&GameStates::instance().multi_exit, 0, 1, 2, 2.0f, 0, 0, 0);
    }
    result = 1;
    close();
    return result;
}

std::int32_t QuitBox::cancel() {
    result = 2;
    close();
    return result;
}

void QuitBox::close() {
    if (!shown_) return;
    // A nonzero field marks a binding that toggle() moved, whichever branch it took. The fields
    // are cleared afterwards so that the next showing starts with nothing saved.
    if (y_first != 0) qin::set_command_key(kKeyY, y_first);
    if (y_second != 0) qin::set_command_key2(kKeyY, y_second);
    if (n_first != 0) qin::set_command_key(kKeyN, n_first);
    if (n_second != 0) qin::set_command_key2(kKeyN, n_second);
    if (device_command != 0) qin::set_command_button(device_field, device_command);
    y_first = y_second = n_first = n_second = 0;
    device_command = device_field = 0;
    set_active(0);
    shown_ = false;
    say("kv3: quit box down");
}

}  // namespace korv3
