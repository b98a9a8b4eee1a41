#include "korv3/config/kv3cfg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "draxel/qutil/cp1252.h"
#include "draxel/switches/switches.h"
#include "platform/os/code_page.h"
#include "platform/os/regular_file.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/join_path.h"

namespace korv3 {

namespace {

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool usable_key(std::string_view key) {
    return !key.empty() && key.find('=') == std::string_view::npos && !has_line_break(key);
}

std::string cfg_path_in(std::string_view folder) {
    if (folder.empty()) return {};
    return tolvek::join_path(folder, "kv3.cfg");
}

enum class ReadResult { ok, missing, failed, too_large };

// The whole file, up to kMaxCfgBytes. Only a regular file is read: a fifo or a
// device in its place would block the start for good.
// Differs from the old game: a kv3.cfg over the limit is neither read nor rewritten, so that a damaged
// or foreign file cannot exhaust memory.
ReadResult read_whole(const std::string& path, std::string& data) {
    switch (platform::read_regular_file(path, data, kMaxCfgBytes)) {
        case platform::ReadWhole::ok:
            return ReadResult::ok;
        case platform::ReadWhole::missing:
            return ReadResult::missing;
        case platform::ReadWhole::too_large:
            return ReadResult::too_large;
        case platform::ReadWhole::failed:
            break;
    }
    return ReadResult::failed;
}

// A missing file reads as no lines. False when the file is there but cannot be
// read: rewriting it from nothing would lose the player's other lines.
bool read_lines(const std::string& path, CfgLines& out) {
    out = CfgLines{};
    std::string data;
    const ReadResult result = read_whole(path, data);
    if (result == ReadResult::missing) return true;
    if (result != ReadResult::ok) return false;

    bool end_known = false;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t lf = data.find('\n', start);
        const std::size_t end = lf == std::string::npos ? data.size() : lf + 1;
        out.lines.emplace_back(data, start, end - start);
        if (!end_known && lf != std::string::npos) {
            out.line_end = (lf > start && data[lf - 1] == '\r') ? "\r\n" : "\n";
            end_known = true;
        }
        start = end;
    }
    return true;
}

std::size_t remove_key_lines(CfgLines& cfg, std::string_view key) {
    const std::size_t before = cfg.lines.size();
    std::erase_if(cfg.lines, [&](const std::string& line) { return cfg_line_has_key(line, key); });
    return before - cfg.lines.size();
}

bool set_key_at(const std::string& path, std::string_view key, std::string_view value) {
    // Differs from the old game: a key or value holding a line break (or a key holding "=") is refused,
    // since it would write lines of other keys into the file.
    if (!usable_key(key) || has_line_break(value)) return false;
    if (path.empty()) return false;
    CfgLines cfg;
    const std::lock_guard<std::mutex> lock(cfg_file_mutex());
    // Differs from the old game: a kv3.cfg that is there but cannot be read is left alone instead of
    // being replaced by the one new line, which lost every other setting.
    if (!read_lines(path, cfg)) return false;
    remove_key_lines(cfg, key);
    if (!cfg.lines.empty() && cfg.lines.back().back() != '\n') cfg.lines.back() += cfg.line_end;
    std::string line(key);
    line += '=';
    line += value;
    line += cfg.line_end;
    cfg.lines.insert(cfg.lines.begin(), std::move(line));
    return cfg_write_lines(path, cfg);
}

bool remove_key_at(const std::string& path, std::string_view key) {
    if (!usable_key(key)) return false;
    if (path.empty()) return false;
    CfgLines cfg;
    const std::lock_guard<std::mutex> lock(cfg_file_mutex());
    if (!read_lines(path, cfg)) return false;
    if (remove_key_lines(cfg, key) == 0) return true;
    return cfg_write_lines(path, cfg);
}

// Strict UTF-8: no over-long forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1Fu, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0Fu, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// The value after key "=" when the line is such a line.
std::optional<std::string_view> text_value(std::string_view line, std::string_view key) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') {
        return std::nullopt;
    }
    return line.substr(key.size() + 1);
}

// The digit when the whole line is key=0 or key=1.
std::optional<bool> switch_value(std::string_view line, std::string_view key) {
    const std::optional<std::string_view> value = text_value(line, key);
    if (!value || value->size() != 1 || ((*value)[0] != '0' && (*value)[0] != '1')) return std::nullopt;
    return (*value)[0] == '1';
}

// Calls `each` with every line of the text: lines end at a line feed, and one
// carriage return before the line feed is dropped.
template <typename Each>
void for_each_line(std::string_view text, Each&& each) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) {
            each(text.substr(start));
            return;
        }
        std::size_t end = lf;
        if (end > start && text[end - 1] == '\r') --end;
        each(text.substr(start, end - start));
        start = lf + 1;
    }
}

// The same, passing over (and naming to `bad`, by its number from 1) each line
// that holds a NUL byte.
// Differs from the old game: it read such a line's value up to the NUL, so "install=/a\0/b" named
// "/a"; a line with a NUL is written by no program and is refused whole.
template <typename Each, typename Bad>
void for_each_good_line(std::string_view text, Each&& each, Bad&& bad) {
    std::size_t number = 0;
    for_each_line(text, [&](std::string_view line) {
        ++number;
        if (line.find('\0') != std::string_view::npos) {
            bad(number);
        } else {
            each(line);
        }
    });
}

void parse_line(std::string_view line, CfgValues& v) {
    if (parse_upgrade_line(line, v.upgrades)) return;
    if (auto x = text_value(line, "install")) {
        v.install = utf8_from_system_code_page(*x);
    } else if (auto k1 = text_value(line, "kv1_game")) {
        v.kv1_game = utf8_from_system_code_page(*k1);
    } else if (auto a = text_value(line, "assets")) {
        v.assets.emplace_back(*a);
    } else if (auto m = text_value(line, "mod")) {
        v.mods.emplace_back(*m);
    } else if (auto j = text_value(line, "joystick")) {
        v.joystick = std::string(*j);
    } else if (auto ja = text_value(line, "joystick_axes")) {
        v.joystick_axes = std::string(*ja);
    } else if (auto w = switch_value(line, "windowed"); w && *w) {
        v.windowed = true;
    } else {
        struct SwitchKey {
            const char* key;
            std::optional<bool> CfgValues::*field;
        };
        static constexpr SwitchKey kSwitches[] = {
            {"precisemouse", &CfgValues::precise_mouse},
            {"fixedclock", &CfgValues::fixed_clock},
            {"widemenus", &CfgValues::wide_menus},
            {"rawmouse", &CfgValues::raw_mouse},
            {"rumble", &CfgValues::rumble},
            {"throttle_reverse", &CfgValues::throttle_reverse},
            {"send_counts", &CfgValues::send_counts},
        };
        for (const SwitchKey& s : kSwitches) {
            if (auto on = switch_value(line, s.key)) {
                v.*(s.field) = *on;
                return;
            }
        }
    }
}

bool option_key_saved(bool original, std::string_view key) {
    // The as-shipped run does not change the player's saved upgrade choices.
    return !(original && key.substr(0, 8) == "upgrade_");
}

bool one_digit(std::string_view value) {
    return value.size() == 1 && value[0] >= '0' && value[0] <= '9';
}

}  // namespace

std::mutex& cfg_file_mutex() {
    static std::mutex mutex;
    return mutex;
}

CfgLines cfg_read_lines(const std::string& path) {
    CfgLines cfg;
    if (!read_lines(path, cfg)) cfg = CfgLines{};
    return cfg;
}

bool cfg_write_lines(const std::string& path, const CfgLines& cfg) {
    return platform::replace_file_with(platform::u8path(path), ".tmp", [&cfg](std::FILE* f) {
        for (const std::string& line : cfg.lines) {
            if (std::fwrite(line.data(), 1, line.size(), f) != line.size()) return false;
        }
        return true;
    });
}

bool cfg_line_has_key(std::string_view line, std::string_view key) {
    return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
}

bool cfg_set(const std::string& folder, std::string_view key, std::string_view value) {
    return set_key_at(cfg_path_in(folder), key, value);
}

bool cfg_remove(const std::string& folder, std::string_view key) {
    return remove_key_at(cfg_path_in(folder), key);
}

bool cfg_set_install(const std::string& folder, const std::string& install) {
    std::string value = install;
    if (!install.empty()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(platform::u8path(install), ec);
        // Differs from the old game: the folder is saved in this system's own separators; it wrote "\"
        // everywhere, which names no folder on a system whose separator is "/".
        if (!ec) value = platform::u8text(absolute.lexically_normal().make_preferred());
    }
    return cfg_set(folder, "install", value);
}

void install_cfg_writer(const std::string& folder) {
    if (folder.empty()) {
        set_config_writer({});
        return;
    }
    set_config_writer(ConfigWriter{
        [folder](std::string_view key, std::string_view value) { return cfg_set(folder, key, value); },
        [folder](std::string_view key) { cfg_remove(folder, key); },
    });
}

void settle_upgrade_switches(const std::string& folder, const UpgradeValues& values, bool original) {
    // The migration of the legacy line lives once, with the switches; it writes through the
    // configuration writer, which for this call is kv3.cfg in the given folder.
    const ConfigWriter before = config_writer();
    install_cfg_writer(folder);
    apply_upgrade_lines(values, original);
    set_config_writer(before);
}

std::string utf8_from_system_code_page(std::string_view value) {
    // A program that Windows keeps in its 8-bit code page reads the old texts as they are.
    if (!platform::program_texts_utf8(platform::ansi_code_page()) || valid_utf8(value)) return std::string(value);
    return cp1252_to_utf8(value);
}

void parse_settings_text(std::string_view text, CfgValues& values) {
    for_each_good_line(
        text, [&](std::string_view line) { parse_line(line, values); }, [](std::size_t) {});
}

void read_settings_file(const std::string& folder, CfgValues& values) {
    const std::string path = cfg_path_in(folder);
    if (path.empty()) return;
    std::string data;
    switch (read_whole(path, data)) {
        case ReadResult::ok:
            break;
        case ReadResult::missing:
            return;
        case ReadResult::too_large:
            std::printf(
                "kv3: %s is larger than %zu bytes, the most kv3.cfg may hold; its settings are not used\n",
                path.c_str(), kMaxCfgBytes);
            std::fflush(stdout);
            return;
        case ReadResult::failed:
            std::printf("kv3: cannot read %s; its settings are not used\n", path.c_str());
            std::fflush(stdout);
            return;
    }
    for_each_good_line(
        data, [&](std::string_view line) { parse_line(line, values); },
        [&](std::size_t number) {
            std::printf("kv3: %s: line %zu holds a NUL byte: passed over\n", path.c_str(), number);
            std::fflush(stdout);
        });
}

std::string read_games_kv3_line(const std::string& folder) {
    const std::string path = cfg_path_in(folder);
    if (path.empty()) return {};
    std::string data;
    if (read_whole(path, data) != ReadResult::ok) return {};
    std::string games;
    for_each_good_line(
        data,
        [&](std::string_view line) {
            if (auto value = text_value(line, "games_kv3")) games = utf8_from_system_code_page(*value);
        },
        [](std::size_t) {});
    return games;
}

StartSwitches decide_start_switches(const SwitchOptions& options, const CfgValues& cfg,
                                    const char* clock_default) {
    StartSwitches d;
    d.wide_menus = options.wide_menus.value_or(cfg.wide_menus.value_or(true));
    d.raw_mouse = options.raw_mouse.value_or(cfg.raw_mouse.value_or(true));
    d.precise_mouse = options.precise_mouse.value_or(cfg.precise_mouse.value_or(false));
    d.throttle_reverse = cfg.throttle_reverse.value_or(true);
    d.rumble = cfg.rumble.value_or(true);
    if (options.fixed_clock) {
        d.fixed_clock = *options.fixed_clock;
        d.clock_source = ClockSource::command_line;
    } else if (cfg.fixed_clock) {
        d.fixed_clock = *cfg.fixed_clock;
        d.clock_source = ClockSource::cfg_file;
    } else if (clock_default) {
        d.fixed_clock = std::string_view(clock_default) != "0";
        d.clock_source = ClockSource::environment;
    } else {
        d.fixed_clock = true;
        d.clock_source = ClockSource::built_in;
    }
    return d;
}

StartSwitches decide_start_switches(const SwitchOptions& options, const CfgValues& cfg) {
    return decide_start_switches(options, cfg, std::getenv("KV3_CLOCK_DEFAULT"));
}

void apply_start_switches(const StartSwitches& decided) {
    Switches& s = switches();
    s.wide_menus = decided.wide_menus ? 1 : 0;
    s.raw_mouse = decided.raw_mouse ? 1 : 0;
    s.precise_mouse = decided.precise_mouse ? 1 : 0;
    s.throttle_reverse = decided.throttle_reverse ? 1 : 0;
    s.fixed_clock = decided.fixed_clock ? 1 : 0;
}

std::string clock_log_line(const StartSwitches& decided) {
    const char* source = "default";
    switch (decided.clock_source) {
        case ClockSource::command_line:
            source = "command line";
            break;
        case ClockSource::cfg_file:
            source = "kv3.cfg";
            break;
        case ClockSource::environment:
            source = "KV3_CLOCK_DEFAULT";
            break;
        case ClockSource::built_in:
            break;
    }
    std::string line = "kv3: game clock: ";
    line += decided.fixed_clock ? "fixed, 1/30 s steps" : "a step a frame";
    line += " (";
    line += source;
    line += ")\n";
    return line;
}

std::vector<std::string> apply_upgrades_at_start(const CfgValues& cfg, bool original, const char* exe_paths) {
    std::vector<std::string> lines;
    apply_upgrade_lines(cfg.upgrades, original);
    if (original) {
        lines.emplace_back(
            "kv3: --original: the five upgrades off, the game as it shipped (the always-on fixes stay)\n");
    }
    if (exe_paths && std::string_view(exe_paths) == "1") {
        switches().fixes = 0;
        set_upgrade_bits(0);
        lines.emplace_back("kv3: KV3_EXE_PATHS=1: every fix off, the exe's own paths (tests)\n");
    }
    return lines;
}

std::vector<std::string> apply_upgrades_at_start(const CfgValues& cfg, bool original) {
    return apply_upgrades_at_start(cfg, original, std::getenv("KV3_EXE_PATHS"));
}

void install_option_saver(const std::string& folder, bool original) {
    const std::string path = cfg_path_in(folder);
    set_config_writer(ConfigWriter{
        [path, original](std::string_view key, std::string_view value) {
            if (path.empty() || !one_digit(value) || !option_key_saved(original, key)) return false;
            return set_key_at(path, key, value);
        },
        [path](std::string_view key) {
            if (!path.empty()) remove_key_at(path, key);
        },
    });
}

}  // namespace korv3
