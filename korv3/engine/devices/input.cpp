// The facade's input slots: each passes straight to the input module. The
// command map's mouse and joystick rows are taken the other way round from
// their names (slots 290, 294, 298 and 302 are the joystick's, 291, 295, 299
// and 303 the mouse's), as the old engine's table had them.

#include <cstring>

#include "draxel/qin/command_map.h"
#include "draxel/qin/controls_file.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qin/host.h"
#include "draxel/qin/input_state.h"
#include "draxel/qin/keyboard.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/options/detail_options.h"
#include "platform/message_pump.h"

namespace korv3 {

namespace {

// A buffer that takes at most `size` characters with its terminator.
std::size_t buffer_size(char* buffer, std::int32_t size) {
    return buffer != nullptr && size > 0 ? static_cast<std::size_t>(size) : 0;
}

void copy_or_empty(bool named, char* buffer, std::int32_t size) {
    if (!named && buffer != nullptr && size > 0) buffer[0] = '\0';
}

}  // namespace

// Slot 6: the devices that slot 5 suspended are reset and taken back when the
// window is active again.
void GameEngine::on_activate() {
    qin::resume();
}

// Slot 134.
void GameEngine::new_command_map(std::int32_t index, const char* name) {
    qin::command_map_create(index, name);
}

// Slot 160: the platform's input host, then the module's start.
std::int32_t GameEngine::input_start(std::int32_t value1, std::int32_t, std::int32_t) {
    if (platform_.input != nullptr) qin::set_current_host(platform_.input);
    return qin::init(value1);
}

// Slot 192: 1 when the module did not run.
std::int32_t GameEngine::input_stop(std::int32_t) {
    return qin::shutdown();
}

// The 2D host's poll while a dialog runs its own frames: the application's
// messages are dispatched, so that the window stays alive and a quit request
// is heard. A quit is posted again for the application's own loop, and a
// message box that is running ends so that its loop returns. The pump is left
// at the quit: a posted quit stays pending, and dispatching it again would
// never end.
void GameEngine::pump_events() {
    qgame::App* app = qgame::App::instance();
    platform::MessagePump* pump = app != nullptr ? app->pump() : nullptr;
    if (pump == nullptr) return;
    while (pump->peek()) {
        if (app->dispatch_message(*pump)) continue;
        pump->quit();
        if (qtwod::MessageBox* box = qtwod::running_message_box()) box->frames_left = 0;
        return;
    }
}

// Slot 262.
void GameEngine::input_update(std::int32_t, std::int32_t, std::int32_t) {
    qin::poll(true);
    if (qin::controller_arrived() == 1) restore_joystick_bindings();
}

void GameEngine::restore_joystick_bindings() {
    JoystickSetAside* const aside = joystick_set_aside;
    if (aside == nullptr || aside->pending != 1) return;
    aside->pending = 0;
    ControlRecord* const bindings = player_control_record();
    const bool unchanged =
        bindings != nullptr && aside->has_bindings && same_bindings(*bindings, aside->after_start);
    if (aside->joystick_option != 0) set_use_joystick(true);
    if (unchanged) *bindings = aside->saved;
    renew_force_feedback();
}

void GameEngine::renew_force_feedback() {
    if (old_read32(kOldForceObject) != 0) force_stop();
    old_write32(kOldForceObject, 0);
    if (joystick_force_capability() != 0) old_write32(kOldForceObject, force_start());
}

std::int32_t GameEngine::key_down(std::int32_t key_index) {
    return static_cast<std::int32_t>(qin::key_state(key_index));
}
void GameEngine::flush_keyboard() {
    qin::keyboard_flush();
}
void GameEngine::reacquire_devices() {
    qin::resume();
}
std::int32_t GameEngine::pointer_acquire() {
    return qin::mouse_acquire();
}
std::int32_t GameEngine::pointer_release() {
    return qin::mouse_release();
}
void GameEngine::centre_pointer() {
    qin::centre_pointer();
}
void GameEngine::set_pointer_pixels(std::int32_t x, std::int32_t y) {
    qin::set_pointer_pixels(x, y);
}
void GameEngine::set_pointer_scale(float x, float y) {
    qin::set_mouse_accel(x, y);
}
std::int32_t GameEngine::keyboard_read(bool wait) {
    return qin::read_key(wait);
}
std::int32_t GameEngine::keyboard_count() {
    return static_cast<std::int32_t>(qin::input_state().events_read);
}
std::int32_t GameEngine::pointer_read(bool wait) {
    return qin::mouse_wait_button(wait);
}
std::int32_t GameEngine::joystick_read(bool wait) {
    return qin::joystick_wait_button(wait);
}
std::uint32_t GameEngine::input_device() {
    return handle_for(&qin::input_state());
}
std::int32_t GameEngine::joystick_acquire() {
    return qin::controller_acquire();
}
std::int32_t GameEngine::joystick_release() {
    return qin::controller_release();
}

// ---- The command map.

std::int32_t GameEngine::command_key(std::int32_t command) {
    return qin::command_key(command);
}
std::int32_t GameEngine::command_key2(std::int32_t command) {
    return qin::command_key2(command);
}
std::int32_t GameEngine::command_mouse(std::int32_t command) {
    return qin::command_button(command);
}
std::int32_t GameEngine::command_joystick(std::int32_t command) {
    return qin::command_mouse_button(command);
}
std::int32_t GameEngine::key_command(std::int32_t key) {
    return qin::command_of_key(key);
}
std::int32_t GameEngine::key2_command(std::int32_t key) {
    return qin::command_of_key2(key);
}
std::int32_t GameEngine::mouse_command(std::int32_t button) {
    return qin::command_of_button(button);
}
std::int32_t GameEngine::joystick_command(std::int32_t button) {
    return qin::command_of_mouse_button(button);
}
void GameEngine::bind_key(std::int32_t key, std::int32_t command) {
    (void)qin::set_command_key(key, command);
}
void GameEngine::bind_key2(std::int32_t key, std::int32_t command) {
    (void)qin::set_command_key2(key, command);
}
void GameEngine::bind_mouse(std::int32_t button, std::int32_t command) {
    (void)qin::set_command_button(button, command);
}
void GameEngine::bind_joystick(std::int32_t button, std::int32_t command) {
    (void)qin::set_command_mouse_button(button, command);
}
void GameEngine::command_name(std::int32_t command, char* buffer, std::int32_t size) {
    copy_or_empty(qin::command_name(command, buffer, buffer_size(buffer, size)), buffer, size);
}
void GameEngine::key_name(std::int32_t key, char* buffer, std::int32_t size) {
    copy_or_empty(qin::key_name(key, buffer, buffer_size(buffer, size)), buffer, size);
}
void GameEngine::mouse_button_name(std::int32_t button, char* buffer, std::int32_t size) {
    copy_or_empty(qin::joystick_button_name(button, buffer, buffer_size(buffer, size)), buffer, size);
}
void GameEngine::joystick_button_name(std::int32_t button, char* buffer, std::int32_t size) {
    copy_or_empty(qin::mouse_button_name(button, buffer, buffer_size(buffer, size)), buffer, size);
}
void GameEngine::use_command_map() {
    qin::command_map_refresh();
}
// Slot 310.
void GameEngine::read_controls(const char* file) {
    qin::controls_read(file);
}
// Slot 311.
void GameEngine::write_controls(const char* file) {
    (void)qin::controls_write(file);
}
void GameEngine::controls_defaults() {
    options_hooks()->controls_defaults();
}
std::int32_t GameEngine::command_group_count() {
    return qin::command_group_count();
}
const char* GameEngine::command_group_name(std::int32_t group) {
    group_name_ = qin::command_group_name(group);
    return group_name_.c_str();
}
std::int32_t GameEngine::command_group_size(std::int32_t group) {
    return qin::command_group_size(group);
}
std::int32_t GameEngine::command_group_entry(std::int32_t group, std::int32_t row) {
    return qin::command_group_member(group, row);
}
const char* GameEngine::active_controls_name() {
    Options& o = options_block();
    o.active_controls[sizeof o.active_controls - 1] = '\0';
    return o.active_controls;
}

// Slot 199: pending maps dropped, the name texts and tables cleared.
void GameEngine::controls_reset() {
    qin::command_map_release();
}
std::int32_t GameEngine::swap_input_value(std::int32_t value) {
    return qin::set_mouse_mode(value);
}
bool GameEngine::joystick_in_use() {
    return qin::controller_opened() != 0;
}
std::int32_t GameEngine::joystick_force_capability() {
    return qin::controller_force_capable();
}

}  // namespace korv3
