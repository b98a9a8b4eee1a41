#pragma once
// The setup kit's tunable values: built-in defaults, laid over by the settings
// file beside the program, the live layers the kit keeps from the signed setup
// catalog, and the settings file in the kit's folder (last wins). Every value is
// checked against its type and bounds; each refused or clamped value is one
// log line beginning "settings: ".

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tolvek/json/json.h"

namespace tolvek {

struct SetupSettings {
    std::int32_t hint_starts = 3;
    double hint_seconds = 10;
    double hint_fade_in_seconds = 0.4;
    double hint_fade_out_seconds = 0.8;
    double update_notice_seconds = 15;
    std::int32_t check_listed = 6;
    double click_volume = 1;
    double hover_volume = 0.7;
    // Where problem reports go; empty means the game's own address.
    std::string report_url;
    // Setup catalog addresses in place of the built-in ones when not empty.
    std::vector<std::string> catalogs;
    std::int32_t update_check_hours = 24;
    std::int32_t catalog_seconds = 20;
    std::int32_t releases_seconds = 20;
    std::int32_t releases_count = 20;
    std::int32_t sums_seconds = 20;
    std::int32_t count_seconds = 3;
    std::int32_t download_connect_seconds = 20;
    std::int32_t download_slow_bytes_per_second = 1024;
    std::int32_t download_slow_seconds = 60;
    std::int32_t download_switch_after_seconds = 60;
    std::int32_t download_switch_window_seconds = 30;
    std::int32_t download_switch_bytes_per_second = 262144;
    std::int32_t download_switch_max_seconds = 1200;
    std::int32_t live_every_hours = 4;

    bool operator==(const SetupSettings&) const = default;
};

// Receives one log line.
using SettingsLog = std::function<void(const std::string&)>;

// The settings files' name, beside the program and in the kit's folder.
inline constexpr std::string_view kSettingsFileName = "setup-kit-settings.json";
// The live layers' file in the kit's folder.
inline constexpr std::string_view kLiveSettingsFileName = "setup-kit-live.json";

// Lays a settings JSON text over a copy of `base`; each refused or clamped
// value gives one message to `log` (which may be empty).
SetupSettings read_setup_settings(std::string_view text, const SetupSettings& base, const SettingsLog& log);

// Reads the member `name` of a settings object into `value` when it is a finite
// number (strtod's forms, read whole), clamped to [lower, upper] with a message;
// a member that is no number keeps the value, with a message.
void read_number_setting(const JsonValue& object, std::string_view name, double lower, double upper, double& value,
                         const SettingsLog& log);

// The settings of one process: the current record, the two folders and the log
// callable of the first load, under one mutex. The program uses one instance
// (setup_settings_store); tests make their own.
class SetupSettingsStore {
public:
    // A copy of the current settings, taken under the mutex.
    SetupSettings snapshot() const;

    // Loads once: the first call with a non-empty program folder stores the
    // folders and the log callable and builds the settings; later calls change
    // nothing. The messages reach `log` after the mutex is released.
    void load(std::string_view program_folder, std::string_view kit_folder, SettingsLog log);

    // Hands "settings: " + text to the stored log callable, if any.
    void log(std::string_view text) const;

    // When the settings were loaded with exactly this kit's folder, builds
    // them again from their files so that new live layers apply at once;
    // false (nothing changed) otherwise. The messages reach the stored log
    // after the mutex is released.
    bool reload_for_kit_folder(std::string_view kit_folder);

private:
    void read_layers(std::vector<std::string>& messages);
    void deliver(const std::vector<std::string>& messages) const;

    mutable std::mutex mutex_;
    SetupSettings current_;
    std::string program_folder_;
    std::string kit_folder_;
    bool loaded_ = false;
    SettingsLog log_;
};

SetupSettingsStore& setup_settings_store();

// The process's settings: setup_settings_store().snapshot(), load(), log().
SetupSettings setup_settings();
void load_setup_settings(std::string_view program_folder, std::string_view kit_folder, SettingsLog log);
void settings_log(std::string_view text);

// A file's bytes as they are; empty when it cannot be opened or is no regular file.
std::string read_whole_file(const std::string& path);

// A double as "%g" writes it in the C locale: 3, 0.4, 65536, 1.04858e+07.
std::string number_text(double value);

}  // namespace tolvek
