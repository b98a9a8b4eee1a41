#pragma once
// The facade's way into the options module and the named settings: the
// start-up's operations in one place, so that the facade's own file needs only
// these few names of the options module.

#include <cstdint>
#include <string>

namespace platform {
class Settings;
}

namespace korv3::engine_options {

std::int32_t hw_card_flag();
std::int32_t hw_card_dev();
void set_hw_card_flag(std::int32_t value);
void set_hw_card_dev(std::int32_t value);
std::int32_t vmode();
void set_vmode(std::int32_t mode);
std::int32_t gfx_flags();
std::int32_t window_record_height();
void set_use_joystick(bool on);
// Answers the game options word with the new "FastMenu".
std::int32_t set_fast_menu(bool on);
void apply_game_options();
void set_effects_detail(std::int32_t level);
bool read_detail_settings(const char* file_name);
// Restarts the named settings with the key parts, the description of a machine
// with `memory_mib` MiB and `mask`, and makes `store` (may be null) their store.
void settings_start(const char* a, const char* b, const char* c, std::uint32_t memory_mib, std::uint32_t mask,
                    platform::Settings* store);
void settings_stop();
// Writes the named settings to their store (false when that fails), then has
// the options hooks empty the list of commands.
bool save_settings();
// The size of the options' "Display" and "Render" rectangles.
void display_size(std::int32_t& width, std::int32_t& height);
void render_size(std::int32_t& width, std::int32_t& height);
// The live value of a named setting (null when there is none).
void* setting_value(const char* name);

}  // namespace korv3::engine_options

namespace korv3 {

// The settings reset of the in-game setup menu: every option back to the
// defaults of "detail.qrd", the key layout back to its default file (made the
// active one and read again) and everything written to settings.reg. False,
// with "the settings could not be written to settings.reg" in `message`, when
// the writing fails.
bool reset_options(std::string& message);

}  // namespace korv3
