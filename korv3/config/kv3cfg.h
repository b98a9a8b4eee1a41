#pragma once
// kv3.cfg, the program's own key=value lines in the settings folder: what the
// start-up reads from it, the order in which the command line, the file, the
// environment and the built-in defaults decide the start-up's switches, and
// the writing of one key. Each change reads the whole file, writes it under a
// temporary name and renames it into place, so a failed write leaves the old
// file whole.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/switches/switches.h"

namespace korv3 {

// kv3.cfg holds a few short lines; anything larger is not one the launcher or
// the options wrote, and reading it whole must not take all memory.
inline constexpr std::size_t kMaxCfgBytes = std::size_t{4} << 20;

// The one line editor of kv3.cfg. Every change reads the whole file, changes
// only the lines of its key, keeps every other line byte for byte and in its
// order, and writes the file under a temporary name that is renamed into
// place, all under cfg_file_mutex.

// The file as read: its lines, each with its own line end (LF or CR LF) still
// on it, the last without one when the file does not end in LF; and the line
// end new lines get: as the first line that ends in LF has it (LF alone when
// that line is just LF), CR LF for a missing or empty file or one without LF.
struct CfgLines {
    std::vector<std::string> lines;
    std::string line_end = "\r\n";
};

// The lines of the file at `path`. A missing file, or one that cannot be read,
// reads as no lines.
CfgLines cfg_read_lines(const std::string& path);

// Replaces the file's content with the lines, byte for byte: written under
// path + ".tmp" and renamed over the file (platform::replace_file_with). False,
// and the old file whole, when the write or the rename failed.
bool cfg_write_lines(const std::string& path, const CfgLines& cfg);

// Whether the line belongs to the key: it begins with the key and "=" (exact
// bytes; a leading space or a space before "=" makes another key).
bool cfg_line_has_key(std::string_view line, std::string_view key);

// Makes kv3.cfg in `folder` hold exactly one line of the key, as its first
// line: key=value and the file's line end; every other line keeps its bytes and
// its order, and a last line without a line end gets one. False, and nothing
// done, when the folder is empty, the key is empty or holds "=", or either
// text holds CR or LF; false when the file is there but cannot be read (it is
// not replaced from nothing) or could not be written.
bool cfg_set(const std::string& folder, std::string_view key, std::string_view value);

// Removes every line of the key from kv3.cfg in `folder`; the file is
// rewritten only when a line went, and a last line without a line end stays
// so. False when the folder is empty, the key is not usable, the file cannot be
// read or the rewrite failed; true otherwise.
bool cfg_remove(const std::string& folder, std::string_view key);

// Saves the chosen install as "install=": the folder made absolute and
// lexically normal, in this system's own separators (the text unchanged when
// it is empty or cannot be made absolute). As cfg_set.
bool cfg_set_install(const std::string& folder, const std::string& install);

// The one lock every writer of kv3.cfg in this process holds while it reads,
// changes and renames the file, so two writers never lose each other's line.
std::mutex& cfg_file_mutex();

// Installs cfg_set and cfg_remove on kv3.cfg in `folder` as the switches'
// configuration writer (an empty folder installs none).
void install_cfg_writer(const std::string& folder);

// The start-up's upgrade switches: sets the five upgrades from the file's
// values; when the file holds only the legacy "bugfixes=" line and the folder
// is known, writes the five "upgrade_" lines from it (each put first, so the
// last row's line ends up first) and removes the legacy line; with
// `original` (--original) the five are off for this run, nothing more written.
void settle_upgrade_switches(const std::string& folder, const UpgradeValues& values, bool original);

// What kv3.cfg gives at start. An optional stays empty when the file has no
// line for it; for the text keys and switches the last line wins.
struct CfgValues {
    std::optional<std::string> install;   // the old game's files the player chose
    std::optional<std::string> kv1_game;  // the series' first game, for the launcher
    std::vector<std::string> assets;      // laid over the install, after every --assets folder
    std::vector<std::string> mods;        // ticked by earlier versions, to be moved to campaigns
    std::optional<std::string> joystick;
    std::optional<std::string> joystick_axes;
    bool windowed = false;  // set only by a line windowed=1
    UpgradeValues upgrades;
    std::optional<bool> precise_mouse;
    std::optional<bool> fixed_clock;
    std::optional<bool> wide_menus;
    std::optional<bool> raw_mouse;
    std::optional<bool> rumble;
    std::optional<bool> throttle_reverse;
    std::optional<bool> send_counts;
};

// Reads the lines of a kv3.cfg text into `values`. Lines end at a line feed
// and lose one carriage return before it; nothing else is trimmed and keys
// are case-sensitive; a line holding a NUL byte is passed over. Each line goes first to parse_upgrade_line; a
// switch counts only as exactly key=0 or key=1; other lines are passed over.
void parse_settings_text(std::string_view text, CfgValues& values);

// Reads kv3.cfg of the settings folder into `values`. A missing, unreadable
// or oversized file leaves `values` as they were; a line that holds a NUL byte
// is passed over. Each of these but the missing file is said once on standard
// output, the log.
void read_settings_file(const std::string& folder, CfgValues& values);

// A folder as earlier versions may have written it: a text that is not valid
// UTF-8 is taken to be in the system's 8-bit code page (Windows-1252 stands
// for it) and converted to UTF-8; valid UTF-8, or any text while the process
// runs in a code page other than UTF-8 or KV3_OLD_WINDOWS is set (the program
// then behaves as in that code page), is returned unchanged.
std::string utf8_from_system_code_page(std::string_view value);

// The value of the last games_kv3 line of kv3.cfg in the settings folder, the
// folder where the launcher keeps this game; empty without a settings folder,
// a readable file or such a line.
std::string read_games_kv3_line(const std::string& folder);

// The start-up's switches as the command line gives them: empty when neither
// the option nor its --no- form was given.
struct SwitchOptions {
    std::optional<bool> wide_menus;
    std::optional<bool> raw_mouse;
    std::optional<bool> precise_mouse;
    std::optional<bool> fixed_clock;
};

enum class ClockSource { command_line, cfg_file, environment, built_in };

// The switches as decided at start.
struct StartSwitches {
    bool wide_menus = true;
    bool raw_mouse = true;
    bool precise_mouse = false;
    bool throttle_reverse = true;
    bool fixed_clock = true;
    ClockSource clock_source = ClockSource::built_in;
    bool rumble = true;  // for the engine facade's force feedback
};

// Decides each switch from the command line, then kv3.cfg, then (the clock
// only) KV3_CLOCK_DEFAULT, then the built-in default. `clock_default` is the
// variable's value, or null when it is not set; only exactly "0" stops the
// fixed clock.
StartSwitches decide_start_switches(const SwitchOptions& options, const CfgValues& cfg,
                                    const char* clock_default);
// The same, reading KV3_CLOCK_DEFAULT from the environment.
StartSwitches decide_start_switches(const SwitchOptions& options, const CfgValues& cfg);

// Writes the decided switches into the process-wide switch record.
void apply_start_switches(const StartSwitches& decided);

// "kv3: game clock: <choice> (<where it came from>)\n".
std::string clock_log_line(const StartSwitches& decided);

// The upgrades at start: applies the file's upgrade lines (through the
// configuration writer installed then), turns the five upgrades off with
// --original and every fix off when `exe_paths` is exactly "1". Returns the
// log lines to print, each ending in a line feed.
std::vector<std::string> apply_upgrades_at_start(const CfgValues& cfg, bool original, const char* exe_paths);
// The same, reading KV3_EXE_PATHS from the environment.
std::vector<std::string> apply_upgrades_at_start(const CfgValues& cfg, bool original);

// Installs, as the switches' configuration writer, the function through which
// the options screens save a changed switch: key=digit into kv3.cfg of the
// settings folder. Nothing is saved when the folder is empty, the value is not
// one digit, or the key begins with "upgrade_" while `original` (--original)
// is on; removing a key works whenever there is a folder.
void install_option_saver(const std::string& folder, bool original);

}  // namespace korv3
