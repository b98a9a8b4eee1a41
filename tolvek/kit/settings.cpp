/*
 * Builds one settings record out of several JSON texts and hands out copies of it under a mutex.
 * Each text is read over the result of the one before, so a value that is absent or refused leaves
 * the lower layer's value standing. A load or a reload starts again from the built-in defaults and
 * replaces the record at the end. Messages are gathered during the pass and delivered once the
 * mutex is free. Until a load has taken place, snapshots give the defaults, reloads are refused
 * and log lines are dropped.
 */
#include "tolvek/kit/settings.h"

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/os/regular_file.h"

#include "tolvek/files/join_path.h"
#include "tolvek/kit/catalog_entry.h"
#include "tolvek/kit/json_writer.h"

namespace tolvek {

namespace {

// One number field: its file key, its place in the record (an integer or a
// double field) and its bounds.
struct NumberField {
    const char* name;
    // Each row sets one of these two pointers and leaves the other null. The reader tests `real`
    // first and otherwise goes through `whole`, so a row with both null would break it.
    std::int32_t SetupSettings::*whole;
    double SetupSettings::*real;
    double lower;
    double upper;
};

constexpr NumberField kNumberFields[] = {
    {"hint_starts", &SetupSettings::hint_starts, nullptr, 0, 20},
    {"hint_seconds", nullptr, &SetupSettings::hint_seconds, 3, 60},
    {"hint_fade_in_seconds", nullptr, &SetupSettings::hint_fade_in_seconds, 0, 2},
    {"hint_fade_out_seconds", nullptr, &SetupSettings::hint_fade_out_seconds, 0, 3},
    {"update_notice_seconds", nullptr, &SetupSettings::update_notice_seconds, 3, 60},
    {"check_listed", &SetupSettings::check_listed, nullptr, 1, 50},
    {"click_volume", nullptr, &SetupSettings::click_volume, 0, 1},
    {"hover_volume", nullptr, &SetupSettings::hover_volume, 0, 1},
    {"update_check_hours", &SetupSettings::update_check_hours, nullptr, 12, 720},
    {"catalog_seconds", &SetupSettings::catalog_seconds, nullptr, 5, 120},
    {"releases_seconds", &SetupSettings::releases_seconds, nullptr, 5, 120},
    {"releases_count", &SetupSettings::releases_count, nullptr, 10, 40},
    {"sums_seconds", &SetupSettings::sums_seconds, nullptr, 10, 300},
    {"count_seconds", &SetupSettings::count_seconds, nullptr, 3, 60},
    {"download_connect_seconds", &SetupSettings::download_connect_seconds, nullptr, 5, 120},
    {"download_slow_bytes_per_second", &SetupSettings::download_slow_bytes_per_second, nullptr, 1, 65536},
    {"download_slow_seconds", &SetupSettings::download_slow_seconds, nullptr, 15, 600},
    {"download_switch_after_seconds", &SetupSettings::download_switch_after_seconds, nullptr, 15, 1800},
    {"download_switch_window_seconds", &SetupSettings::download_switch_window_seconds, nullptr, 10, 300},
    {"download_switch_bytes_per_second", &SetupSettings::download_switch_bytes_per_second, nullptr, 0, 10485760},
    {"download_switch_max_seconds", &SetupSettings::download_switch_max_seconds, nullptr, 0, 7200},
    {"live_every_hours", &SetupSettings::live_every_hours, nullptr, 1, 168},
};

// strtod's reading of the whole token in the C locale, whatever the program's
// locale; false when it is not consumed whole or is not finite.
bool read_double(const std::string& token, double& out) {
#ifdef _WIN32
    // Made at the first call and kept for the life of the process; if that fails, every number is
    // refused rather than read in another locale.
    static const _locale_t c_locale = _create_locale(LC_ALL, "C");
    if (token.empty() || c_locale == nullptr) return false;
    // Windows' strtod reads no hexadecimal number ("0x10"), which the C
    // library of the other systems does: those are read here alike.
    std::size_t at = 0;
    while (at < token.size() && std::isspace(static_cast<unsigned char>(token[at]))) ++at;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+')) ++at;
    // A sign after the prefix is kept out because from_chars would take a minus there and read
    // "0x-10" as a number. The prefix and a leading sign are stepped over by hand since from_chars
    // accepts neither "0x" nor "+": "-0x10" is read as 16 and then negated.
    if (token.size() - at > 2 && token[at] == '0' && (token[at + 1] == 'x' || token[at + 1] == 'X') &&
        token[at + 2] != '-' && token[at + 2] != '+') {
        double hex = 0;
        const char* last = token.data() + token.size();
        const auto [stop, ec] = std::from_chars(token.data() + at + 2, last, hex, std::chars_format::hex);
        if (ec != std::errc() || stop != last || !std::isfinite(hex)) return false;
        out = negative ? -hex : hex;
        return true;
    }
    char* end = nullptr;
    const double v = _strtod_l(token.c_str(), &end, c_locale);
#else
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (token.empty() || c_locale == static_cast<locale_t>(0)) return false;
    char* end = nullptr;
    const double v = strtod_l(token.c_str(), &end, c_locale);
#endif
    // "12abc" stops after the 12 and is refused; "1e999" overflows to infinity and is refused too.
    // `out` is written on success only.
    if (end != token.c_str() + token.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A catalogs item or a report address: 9 to 2047 bytes, "https://" first, none
// of the characters that would break a command line or a page.
bool https_address(std::string_view text) {
    // The prefix alone is 8 bytes, so the lower limit asks for at least one byte after it.
    return text.size() >= 9 && text.size() <= 2047 && text.starts_with("https://") &&
           text.find_first_of(std::string_view(" \t\r\n\"<>")) == std::string_view::npos;
}

void say(const SettingsLog& log, const std::string& message) {
    if (log) log(message);
}

}  // namespace

std::string number_text(double value) {
    char buffer[64];
    // Six significant digits stay far below 64 characters ("-1.23457e-308" has 13), so the
    // result's error code is not tested. to_chars writes no closing zero, hence the string built
    // from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

void read_number_setting(const JsonValue& object, std::string_view name, double lower, double upper, double& value,
                         const SettingsLog& log) {
    const JsonValue* member = first_member(object, name);
    // Silent on purpose: a layer need name just the values it changes.
    if (!member) return;
    double number = 0;
    if (member->kind != kJsonNumber || !read_double(std::string(member->text()), number)) {
        say(log, std::string(name) + " is not a number: " + number_text(value) + " kept");
        return;
    }
    // With bounds 3 to 60, a hint_seconds of 100 logs "hint_seconds 100 is above 60: 60 used" and
    // stores 60; a value equal to a bound passes without a message.
    if (number < lower || number > upper) {
        const double bound = number < lower ? lower : upper;
        say(log, std::string(name) + " " + std::string(member->text()) + (number < lower ? " is below " : " is above ") +
                     number_text(bound) + ": " + number_text(bound) + " used");
        number = bound;
    }
    value = number;
}

SetupSettings read_setup_settings(std::string_view text, const SetupSettings& base, const SettingsLog& log) {
    SetupSettings s = base;
    JsonValue root;
    if (!parse_json_object(text, root)) {
        say(log, "not a JSON object: every value kept");
        return s;
    }
    for (const NumberField& f : kNumberFields) {
        if (f.real) {
            read_number_setting(root, f.name, f.lower, f.upper, s.*f.real, log);
        } else {
            // The whole number travels through a double so that one reader serves both kinds; a
            // 32-bit integer survives this exactly, so an untouched value comes back the same.
            double v = s.*f.whole;
            read_number_setting(root, f.name, f.lower, f.upper, v, log);
            // Rounding comes after clamping, which is fine while the bounds of whole fields are
            // whole numbers within 32 bits: 2.5 becomes 3 and cannot pass the upper bound. Keep
            // new rows to that.
            s.*f.whole = static_cast<std::int32_t>(std::round(v));
        }
    }
    if (const JsonValue* catalogs = first_member(root, "catalogs")) {
        // The list is taken whole or not at all: one bad item keeps the previous list. An empty
        // list passes and clears what a lower layer had set.
        bool good = catalogs->kind == kJsonList && catalogs->items().size() <= 5;
        if (good) {
            for (const JsonValue& item : catalogs->items()) {
                if (item.kind != kJsonString || !https_address(item.text())) good = false;
            }
        }
        if (good) {
            s.catalogs.clear();
            for (const JsonValue& item : catalogs->items()) s.catalogs.emplace_back(item.text());
        } else {
            say(log, "catalogs is not a list of up to 5 https:// addresses: the list kept");
        }
    }
    if (const JsonValue* url = first_member(root, "report_url")) {
        // An empty text is accepted so that a higher layer can undo an address set by a lower one.
        if (url->kind == kJsonString && (url->text().empty() || https_address(url->text()))) {
            s.report_url = url->text();
        } else {
            say(log, "report_url is not an https:// address: " + (s.report_url.empty() ? "the game's" : s.report_url) +
                         " kept");
        }
    }
    return s;
}

std::string read_whole_file(const std::string& path) {
    // Through the one opener of regular files: a fifo or a device named like a
    // settings file must not hold the program up.
    std::string bytes;
    if (platform::read_regular_file(path, bytes, std::numeric_limits<std::size_t>::max()) != platform::ReadWhole::ok) {
        // A failed read must look like an empty file, since callers test for nothing else.
        bytes.clear();
    }
    return bytes;
}

SetupSettings SetupSettingsStore::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

// The caller must hold mutex_: this reads the folders and replaces current_ without locking.
// Starting from a fresh record instead of current_ lets a value taken out of a file fall back on a
// reload.
void SetupSettingsStore::read_layers(std::vector<std::string>& messages) {
    auto note = [&messages](const std::string& text) { messages.push_back("settings: " + text); };
    SetupSettings s;
    auto read_settings_json = [&](const std::string& folder) {
        if (folder.empty()) return;
        const std::string path = join_path(folder, kSettingsFileName);
        const std::string text = read_whole_file(path);
        // A missing file is normal and passes without a message.
        if (text.empty()) return;
        note("read " + path);
        s = read_setup_settings(text, s, [&](const std::string& m) { note(path + ": " + m); });
    };
    read_settings_json(program_folder_);
    if (!kit_folder_.empty()) {
        JsonValue live;
        // A live file that is missing or does not parse adds no layer and gives no message.
        if (parse_json_object(read_whole_file(join_path(kit_folder_, kLiveSettingsFileName)), live)) {
            const JsonValue* layers = first_member(live, "layers");
            if (layers && layers->kind == kJsonList) {
                for (const JsonValue& layer : layers->items()) {
                    std::string text;
                    // The layer goes back to text because the settings reader takes text; a layer
                    // that is no object is refused there with a message, and the next one is still
                    // read.
                    write_json_value(layer, text);
                    s = read_setup_settings(text, s, [&](const std::string& m) { note("the catalog's values: " + m); });
                }
            }
        }
        // When both folders are the same text, the file was already read as the first layer and is
        // not read twice.
        if (kit_folder_ != program_folder_) read_settings_json(kit_folder_);
    }
    current_ = std::move(s);
}

// Must be called with mutex_ free, as it locks it to copy the callable. The copy is then called
// unlocked, so the callable may use the store, and calls from several threads may overlap.
void SetupSettingsStore::deliver(const std::vector<std::string>& messages) const {
    if (messages.empty()) return;
    SettingsLog log;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        log = log_;
    }
    if (!log) return;
    for (const std::string& m : messages) log(m);
}

void SetupSettingsStore::load(std::string_view program_folder, std::string_view kit_folder, SettingsLog log) {
    std::vector<std::string> messages;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty program folder leaves loaded_ false, so a later call can still load.
        if (loaded_ || program_folder.empty()) return;
        loaded_ = true;
        program_folder_.assign(program_folder);
        kit_folder_.assign(kit_folder);
        log_ = std::move(log);
        read_layers(messages);
    }
    // Differs from the old game: the messages are gathered under the settings
    // mutex and handed to the log after it is released, so a log that asks for
    // the settings finishes instead of locking itself out.
    deliver(messages);
}

bool SetupSettingsStore::reload_for_kit_folder(std::string_view kit_folder) {
    std::vector<std::string> messages;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The folders are compared as text: the same folder spelled with an extra slash at the end
        // counts as another one.
        if (!loaded_ || kit_folder_ != kit_folder) return false;
        read_layers(messages);
    }
    // Differs from the old game: as at the first load, the messages wait for
    // the mutex to be released, so a log that asks for the settings goes on.
    deliver(messages);
    return true;
}

void SetupSettingsStore::log(std::string_view text) const {
    deliver({"settings: " + std::string(text)});
}

SetupSettingsStore& setup_settings_store() {
    // Built at the first call, which the language makes safe across threads, so code running
    // before main's own setup can use it too.
    static SetupSettingsStore store;
    return store;
}

SetupSettings setup_settings() {
    // Each call copies the whole record; take one copy when several values must agree, since a
    // reload may fall between two calls.
    return setup_settings_store().snapshot();
}

void load_setup_settings(std::string_view program_folder, std::string_view kit_folder, SettingsLog log) {
    setup_settings_store().load(program_folder, kit_folder, std::move(log));
}

void settings_log(std::string_view text) {
    setup_settings_store().log(text);
}

}  // namespace tolvek
