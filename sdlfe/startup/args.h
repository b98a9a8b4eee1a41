#pragma once
// The command line of kv3: one record holding everything the run was asked to
// do, and the parser that fills it. The start-up later completes the same record
// from kv3.cfg, the settings folder and the choice of the old game's files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korv3 {
struct FrameSteps;
}

namespace tolvek::sdl {
struct UpdateSource;
}

namespace sdlfe {

// A key held over a span of frames (--tap, --tap-ingame, --hold-ingame).
struct ScriptedTap {
    std::int32_t first_frame = 0;
    std::int32_t last_frame = 0;  // exclusive end of the press
    std::int32_t key = 0;         // DirectInput key code; -1 is the mouse button
    std::int32_t in_game = 0;     // 1: frames count from the start of the mission
    bool operator==(const ScriptedTap&) const = default;
};

// A click, or a pointer resting, at a place on a frame (--click-at and its kin).
inline constexpr std::int32_t kLobbyCanReady = 1;
inline constexpr std::int32_t kLobbyCanStart = 2;
struct ScriptedClick {
    std::int32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t lab_default = 0;  // set only on the mech lab test's own click
    std::int32_t players = 0;      // waits until this many players are in
    std::int32_t return_to_menus = 0;
    std::int32_t in_game = 0;
    std::int32_t hover = 0;
    std::int32_t sessions = 0;  // waits until this many sessions are listed
    // Waits until the lobby's READY box can be checked (kLobbyCanReady) or
    // its START pressed (kLobbyCanStart).
    std::int32_t lobby = 0;
    bool operator==(const ScriptedClick&) const = default;
};

// The pointer moved to a place on a frame, optionally clicking (--mouse-at).
struct ScriptedMouse {
    std::int32_t frame = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t click = 0;
    bool operator==(const ScriptedMouse&) const = default;
};

// --hurt F@N: a HUD damage value set at a frame; none while the value is below 0.
struct HurtAt {
    float value = -1.0f;
    std::int32_t frame = 0;
    bool operator==(const HurtAt&) const = default;
};

// A three-state setting: -1 while nothing chose it, 0 off, 1 on.
using Choice = std::int32_t;

// Everything the run was asked to do. One per process, owned by the program's
// start; every part of the start-up and the session reads it.
struct Args {
    void* launcher_window = nullptr;  // the launcher's window, reused by the session
    std::string install;
    std::string write_dir;
    std::string mission;
    std::string variant;
    std::string dialog_file;
    std::string dialog_name;
    std::string shot_file;
    std::string movie;
    std::string cfg_install;
    std::string start_notes;
    // Whether write_dir came from the command line (the start-up remembers it).
    bool write_dir_given = false;
    std::string kv1_game;
    std::string joystick;
    std::string joystick_axes;
    Choice raw_mouse_arg = -1;
    Choice raw_mouse_cfg = -1;
    bool send_counts = true;
    Choice wide_menus_arg = -1;
    Choice wide_menus_cfg = -1;
    Choice precise_mouse_arg = -1;
    Choice precise_mouse_cfg = -1;
    Choice fixed_clock_arg = -1;
    Choice fixed_clock_cfg = -1;
    float fight_report = 0.0f;
    bool pin_start = false;
    std::int32_t step_state = 0;
    Choice rumble_cfg = -1;
    bool debug_camera = false;
    std::vector<std::string> assets;
    std::vector<std::string> mods;
    std::vector<std::string> cfg_mods;
    bool mods_given = false;
    bool no_mods = false;
    bool list_mods = false;
    std::string entry;
    std::string entry_world;
    std::int32_t entry_mission = 0;
    bool entry_edit = false;
    std::string mods_entry;
    std::string entry_pilot;
    bool entry_play = false;
    bool entry_ia = false;
    bool entry_mp = false;
    bool open_mods = false;
    bool open_ia = false;
    bool open_mp = false;
    bool restarted = false;
    std::string check_mod;
    std::string valve_map;
    std::string mod_report;
    std::string build_anim;
    std::string make_starter;
    std::string reference;
    std::string editor_guide;
    std::string pick;
    std::string save_pick;
    std::string old_switches;  // each of the old game's switches after one blank
    bool original = false;
    // The five upgrade groups, then the legacy switch; -1 while kv3.cfg says nothing.
    std::array<std::int32_t, 6> upgrade_cfg = {-1, -1, -1, -1, -1, -1};
    std::int32_t throttle_reverse = 1;
    bool install_is_new = false;
    std::array<float, 3> pos = {0.0f, 60.0f, 0.0f};
    std::array<float, 2> look = {0.0f, -2.9f};  // yaw, pitch
    bool pos_given = false;
    bool nosound = false;
    bool hidden = false;
    bool verbose = false;
    bool fly = false;
    float vehicle_ahead = 0.0f;
    bool vehicle_hold = false;
    float turret_ahead = 0.0f;
    float mech_ahead = 0.0f;
    std::int32_t shot_frame = 30;
    std::int32_t frames = 0;
    // A run into a multiplayer mission through the menus: it ends this many
    // frames after the mission came in, and its --shot is taken at that frame
    // of the mission (0: counted from the start of the run only).
    std::int32_t frames_ingame = 0;
    std::int32_t shot_frame_ingame = 0;
    std::array<std::int32_t, 2> window_size = {1280, 960};
    std::int32_t fire = 0;
    std::int32_t fire_group = 0;
    std::int32_t objectives = 0;
    HurtAt hurt;
    std::int32_t click_from = 0;
    std::int32_t click_to = 0;
    std::int32_t shot_series = 0;
    bool no_import = false;
    bool import = false;
    bool no_launcher = false;
    bool status = false;
    bool setup = false;
    std::vector<std::string> setup_args;
    std::string launcher_shot;
    std::string launcher_screen = "main";
    std::string ready_file;
    std::string other_write_dir;
    std::string other_install;
    std::string vfw_helper;  // "-" for no helper
    std::string patch;
    std::string install_from;
    std::string install_to;
    bool windowed = false;
    bool choose_files = false;
    bool window_given = false;
    std::string campaign_chain;
    std::string action_chain;
    std::int32_t frame_ms = 0;
    std::int64_t seed = -1;
    std::int32_t win = 0;
    std::int32_t lose = 0;
    std::int32_t frame_times = 0;
    std::int32_t lab_mech = -1;
    std::vector<ScriptedTap> taps;
    std::vector<ScriptedClick> clicks;
    std::vector<ScriptedMouse> mouse_moves;
    std::string briefing;
    bool walk = false;
    bool host = false;
    std::string join;
    std::string net_name = "Pilot";
    std::string net_bind = "0.0.0.0";
    std::string net_say;
    std::int32_t net_port = -1;
    std::int32_t net_say_frame = 0;
    std::int32_t net_wait = 0;
    std::int32_t net_minutes = 0;
    std::int32_t net_seconds = 0;
    std::int32_t net_kill_at = 0;
    std::array<std::int32_t, 2> blur_ingame = {0, 0};
    bool fire_probe = false;
    std::array<std::int32_t, 2> net_walk = {0, 0};
    std::int64_t net_drive = -1;
    bool net_staged = true;
    float net_ahead = 0.0f;
    std::int32_t net_discovery = 27931;
    std::string net_lan;
    std::string net_upnp;
    bool net_soak = false;
    bool shot_any = false;
    // Where this run's updates come from: built once by the start, after the
    // settings are read, and shared by the in-game setup menu and its start-up
    // update check. Empty until then.
    std::shared_ptr<const tolvek::sdl::UpdateSource> update_source;

    bool operator==(const Args&) const = default;
};

// How the parse ended. Anything but `go_on` ends the process with `exit_code`
// before SDL starts.
enum class ParseEnd {
    go_on,             // every argument was taken
    version_shown,     // --version: exit code 0
    usage_shown,       // -h or --help: exit code 2
    unknown_argument,  // an argument nothing took: exit code 2
};

struct ParseOutcome {
    ParseEnd end = ParseEnd::go_on;
    int exit_code = 0;
};

// Exit code of a command line that cannot be read (and of -h / --help).
inline constexpr int kExitBadCommandLine = 2;

// The launcher's test screens that --launcher-screen takes, as its refusal lists them.
inline constexpr const char* kLauncherScreenNames =
    "main, pick, setup, files, disc, data, notes, vrnotes, vrdisc, found, place, nomusic, update, updatebox, "
    "game:KEY, game:KEY:uninstall, glsfiles, copies, vrcopies, work";
// Whether --launcher-screen names one of them (empty counts as main).
bool known_launcher_screen(std::string_view name);

// An unattended run: --hidden, --frames, --shot, a chain or a test driver
// (--step-state, --fight-report, --valve-map, --fire, --mech-ahead,
// --frame-times, --net-soak, --frames-ingame, --shot-frame-ingame).
bool nobody_watches(const Args& args);

// The program's version text, as --version prints it and as it stands in the
// program file after the marker "KV3-PROGRAM-VERSION:".
const char* program_version();
// The marker and the version text together, NUL-terminated, kept in the program
// file for the launcher's reader of program versions.
extern const char program_version_marker[];

// The usage text, without its final line end (it is printed with puts).
const char* usage_text();

// Reads argv[1] to argv[argc - 1] into `args`. `--no-blend`, `--no-aim-preview`
// and `--blend-at` are written into `frame_steps` at once (the caller passes the
// process-wide frame-step record). The version goes to `out`; the usage text to
// `out` and the unknown-argument line to `err`.
ParseOutcome parse_command_line(int argc, const char* const* argv, Args& args, korv3::FrameSteps& frame_steps,
                                std::FILE* out = stdout, std::FILE* err = stderr);

// How many of the arguments after args[index] the parser takes as that
// option's values: the option's own count (the request after --setup counted
// as the parser reads it); 0 for an option without values, one missing some of
// its values, an old game's switch, a bare folder, a word the parser does not
// know, or an index past the end. The self-restart reads the line with it.
std::size_t option_value_count(const std::vector<std::string>& args, std::size_t index);

// Every option the command line takes, in the parser's order: its table's rows,
// then those that change the course of the pass (-h, --help, --version,
// --then, --setup). The documents are checked against it.
std::vector<std::string> option_names();

}  // namespace sdlfe
