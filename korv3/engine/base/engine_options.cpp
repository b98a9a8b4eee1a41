/*
 * Gives the engine a narrow set of functions over the options block, the video modes, the named
 * settings and the input bindings. It keeps no state of its own: getters read the shared options
 * and setters pass the value on. settings_start must come before the calls that look up or save
 * named settings, and settings_stop undoes it. reset_options at the end runs the shared reset and
 * supplies the controls and saving parts through a small facade.
 */
#include "korv3/engine/base/engine_options.h"

#include <algorithm>
#include <cstring>

#include "draxel/qin/controls_file.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"
#include "korv3/settings/named_settings.h"

namespace korv3::engine_options {

std::int32_t hw_card_flag() {
    return options_block().hw_card_flag;
}
std::int32_t hw_card_dev() {
    // The korv3:: prefix is needed here and in the functions like it: without it the name would
    // find this very function and recurse.
    return korv3::hw_card_dev();
}
void set_hw_card_flag(std::int32_t value) {
    korv3::set_hw_card_flag(value);
}
void set_hw_card_dev(std::int32_t value) {
    korv3::set_hw_card_dev(value);
}
std::int32_t vmode() {
    return video_mode();
}
void set_vmode(std::int32_t mode) {
    set_video_mode(mode);
}
std::int32_t gfx_flags() {
    return static_cast<std::int32_t>(korv3::gfx_flags());
}
std::int32_t window_record_height() {
    return window_height();
}
void set_use_joystick(bool on) {
    korv3::set_use_joystick(on ? 1 : 0);
}
std::int32_t set_fast_menu(bool on) {
    korv3::set_fast_menu(on ? 1 : 0);
    // Answers the whole options word, read after the change, not just the one flag.
    return static_cast<std::int32_t>(options_block().game_options);
}
void apply_game_options() {
    apply_options();
}
void set_effects_detail(std::int32_t level) {
    options_hooks()->set_effects_detail(level);
}
bool read_detail_settings(const char* file_name) {
    return korv3::read_detail_settings(file_name) != 0;
}
void settings_start(const char* a, const char* b, const char* c, std::uint32_t memory_mib, std::uint32_t mask,
                    platform::Settings* store) {
    const MachineInfo machine = make_machine_info(memory_mib);
    settings_init(a, b, c, &machine, mask);
    set_settings_store(store);
    // The input module's saved copies are taken from and saved with the named settings.
    qin::set_binding_settings({[](const char* name) -> qin::SettingBytes {
                                   NamedSetting* setting = find_setting(name);
                                   // An unknown name or a setting without storage gives empty
                                   // bytes; otherwise the input module gets the setting's own
                                   // storage, not a copy.
                                   if (setting == nullptr || setting->storage == nullptr) return {};
                                   return {setting->storage, setting->size};
                               },
                               [] { return settings_save(); }});
}
void settings_stop() {
    // The lookups are unhooked before the settings shut down, so the input module cannot call into
    // them afterwards.
    qin::set_binding_settings({});
    settings_shutdown();
}
bool save_settings() {
    // The settings file gets the saved copies of the bindings and the mouse
    // acceleration; the game goes on with the live values.
    const bool saved = qin::bindings_save_snapshot();
    // Runs whether or not the save succeeded; the result is taken beforehand.
    options_hooks()->controls_clear();
    return saved;
}
void display_size(std::int32_t& width, std::int32_t& height) {
    width = options_block().display.width;
    height = options_block().display.height;
}
void render_size(std::int32_t& width, std::int32_t& height) {
    width = options_block().render.width;
    height = options_block().render.height;
}
// Null for a null or unknown name. The pointer leads to the live value and carries no size, so the
// caller must know the setting's type.
void* setting_value(const char* name) {
    NamedSetting* setting = name != nullptr ? find_setting(name) : nullptr;
    return setting != nullptr ? setting->storage : nullptr;
}

}  // namespace korv3::engine_options

namespace korv3 {

namespace {

// The engine's part of the reset: the controls and the settings file.
class OptionsReset final : public DetailResetFacade {
public:
    void reset_controls(const std::string& controls_file) override {
        OptionsHooks& hooks = *options_hooks();
        hooks.controls_defaults();
        Options& o = options_block();
        // Leaves room for the final zero that memset provides, so a name that is too long is cut.
        const std::size_t length = std::min(controls_file.size(), sizeof(o.active_controls) - 1);
        std::memset(o.active_controls, 0, sizeof(o.active_controls));
        std::memcpy(o.active_controls, controls_file.data(), length);
        // Comes last, because it reads the file named in the field just filled, after the defaults
        // are in place.
        hooks.read_controls(o.active_controls);
    }
    bool save_settings() override { return engine_options::save_settings(); }
};

}  // namespace

bool reset_options(std::string& message) {
    OptionsReset engine_part;
    message.clear();
    return reset_detail_defaults(&engine_part, &message);
}

}  // namespace korv3
