#include "sdlfe/startup/args.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "korv3/engine/base/frame_steps.h"
#include "sdlfe/render/window_frame.h"
#include "tolvek/updater/serve_setup.h"

namespace sdlfe {

// The version text follows the marker in the same array, so the program file
// carries "KV3-PROGRAM-VERSION:v1.11.0" and a NUL byte where the launcher's
// reader of program versions looks for it. The linker drops what no code
// reaches, so the marker is kept by name (retain).
[[gnu::used, gnu::retain]] extern const char program_version_marker[] = "KV3-PROGRAM-VERSION:v1.11.0";

const char* program_version() {
    return program_version_marker + (sizeof "KV3-PROGRAM-VERSION:" - 1);
}

const char* usage_text() {
    return "kv3 [install-dir] [--install DIR | --install-from DISC|ISO|CUE [--install-to DIR]] [--assets "
           "DIR]... "
           "[--write-dir DIR] [--version]\n"
           "    [--mission NAME [--valve-map DIR] | --fly NAME [--variant BLOCK]] [--pos X Y Z] [--look YAW "
           "PITCH] "
           "[--vehicle-ahead M [--vehicle-hold]] [--turret-ahead M] [--mech-ahead M] [--dialog FILE NAME]\n"
           "    [--shot FILE.bmp [--shot-frame N] [--shot-any] [--shot-series K]] [--fire N [--fire-group "
           "1..5]] "
           "[--objectives N] [--hurt F@N] [--win N] [--lose N] [--lab-mech N]\n"
           "    [--windowed] [--original] [--import | --no-import] [--no-launcher] [--status] [--setup] "
           "[--launcher-shot F [--launcher-screen S]] [--debug-camera] [--wide-menus | --no-wide-menus] "
           "[--raw-mouse | --no-raw-mouse] [--mod NAME]... [--no-mods] [--mods] [--entry ID [--entry-play | "
           "--entry-ia | --entry-mission WORLD N [--edit]]] [--entry-pilot NAME] [--open-mods [--mods-entry "
           "ID] | "
           "--open-ia] [--check-mod DIR] [--mod-report DIR] [--build-anim DIR] "
           "[--make-starter mech|weapon|translation|mission|salvage] [--reference FILE] [--editor-guide "
           "FILE] "
           "[--pick PATH] [--save-pick PATH] [--patch ZIP|DIR] [--vfw-helper EXE | --no-vfw-helper] "
           "[--briefing c1m2] [--click N[:M]] [--click-at X,Y@N]... [--mouse-at X,Y@N[c]]... [--then ...] "
           "[--click-players X,Y@N/P]... [--click-sessions X,Y@N/S]... [--click-return X,Y@N]... [--walk] "
           "[--tap DIK@N[:M]]... [--frames N] [--frame-ms N] [--frame-times N] [--seed N] [--window WxH] "
           "[--nosound] [--hidden] [--verbose]\n"
           "    [-nofmv] [-seasick] [-cdN]\n"
           "See docs/program.md.";
}

namespace {

// ---- Reading numbers from option values.
// Numbers read as the C library's strtol/strtof do (leading blanks, a sign,
// the longest number that fits the syntax), with the end of what was taken.

// Differs from the old game: a 32-bit number too large to hold saturates at the
// limit instead of overflowing (undefined in atoi and sscanf's %d).
std::int32_t clamp32(long long v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// One decimal (or, with base 0, C-prefixed) number; false when none starts here.
bool scan_int(const char*& p, std::int32_t& out, int base = 10) {
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, base);
    if (end == p) return false;
    out = clamp32(v);
    p = end;
    return true;
}

bool scan_float(const char*& p, float& out) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) return false;
    out = v;
    p = end;
    return true;
}

// As atoi: the leading number, 0 when there is none.
std::int32_t read_int(const char* s) {
    std::int32_t v = 0;
    scan_int(s, v);
    return v;
}

float read_float(const char* s) {
    float v = 0.0f;
    scan_float(s, v);
    return v;
}

std::int64_t read_int64(const char* s) {
    return std::strtoll(s, nullptr, 10);
}

// N + 3 and N + 1 for a press's default end, kept within 32 bits.
std::int32_t add_sat(std::int32_t a, std::int32_t b) {
    return clamp32(static_cast<long long>(a) + b);
}

// Matches sscanf patterns made of %d conversions ('d') and literal characters:
// the number of conversions read before the first mismatch; `s` is left at the
// first character not taken.
int scan_ints(const char*& s, std::string_view pattern, std::int32_t* const* outs) {
    int read = 0;
    for (const char c : pattern) {
        if (c == 'd') {
            if (!scan_int(s, *outs[read])) return read;
            ++read;
        } else {
            if (*s != c) return read;
            ++s;
        }
    }
    return read;
}

// Differs from the old game: an option's value from which no number reads
// ("--frames x") is refused, where it read as 0: a --frames of 0 sets no
// limit, and an unattended run meant to end after its frames never ended.
// A value that starts with a number still reads as its leading number.
bool starts_with_number(const char* s, bool whole) {
    if (s == nullptr) return false;
    char* end = nullptr;
    if (whole)
        static_cast<void>(std::strtoll(s, &end, 10));
    else
        static_cast<void>(std::strtof(s, &end));
    return end != s;
}

// ---- The pass.

struct Pass {
    Args& args;
    korv3::FrameSteps& steps;
    std::string_view option;  // the option being taken
    std::string refusal;      // why the command line cannot be read, once set
};

using Values = const char* const*;

// The option's values from `first` on, `count` of them, checked to start
// with a number (a whole one, or any); a refusal for the first that does not.
bool numbers_read(Pass& p, Values v, int first, int count, bool whole) {
    for (int i = first; i < first + count; ++i) {
        if (starts_with_number(v[i], whole)) continue;
        if (p.refusal.empty())
            p.refusal = "kv3: " + std::string(p.option) + " " + v[i] + ": not a number";
        return false;
    }
    return true;
}

struct Flag {
    bool Args::*field;
};
struct SetChoice {
    Choice Args::*field;
    Choice value;
};
struct Text {
    std::string Args::*field;
};
struct Int {
    std::int32_t Args::*field;
};
struct Float {
    float Args::*field;
};
struct Int64 {
    std::int64_t Args::*field;
};
struct Append {
    std::vector<std::string> Args::*field;
};
struct Custom {
    void (*apply)(Pass&, Values);
};
using Action = std::variant<Flag, SetChoice, Text, Int, Float, Int64, Append, Custom>;

struct Option {
    std::string_view name;
    int values;  // the arguments it consumes after its name
    Action action;
};

void entry_mission(Pass& p, Values v, bool edit) {
    if (!numbers_read(p, v, 1, 1, true)) return;
    Args& a = p.args;
    a.entry_world = v[0];
    a.entry_mission = read_int(v[1]);
    if (edit) a.entry_edit = true;
}

// X,Y@N forms; the click is kept only when all three numbers read.
void add_click(Args& a, const char* v, int return_to_menus, int in_game, int hover, int lobby = 0) {
    ScriptedClick c;
    std::int32_t* outs[] = {&c.x, &c.y, &c.frame};
    if (scan_ints(v, "d,d@d", outs) != 3) return;
    c.return_to_menus = return_to_menus;
    c.in_game = in_game;
    c.hover = hover;
    c.lobby = lobby;
    a.clicks.push_back(c);
}

// X,Y@N/P forms: kept only when all four read and the count is above 0.
void add_waiting_click(Args& a, const char* v, bool sessions) {
    ScriptedClick c;
    std::int32_t count = 0;
    std::int32_t* outs[] = {&c.x, &c.y, &c.frame, &count};
    if (scan_ints(v, "d,d@d/d", outs) != 4 || count <= 0) return;
    (sessions ? c.sessions : c.players) = count;
    a.clicks.push_back(c);
}

void add_mouse(Args& a, const char* s) {
    ScriptedMouse m;
    std::int32_t* outs[] = {&m.x, &m.y, &m.frame};
    if (scan_ints(s, "d,d@d", outs) != 3) return;
    // The character right after the frame, as "%c" would take it.
    m.click = *s == 'c' ? 1 : 0;
    a.mouse_moves.push_back(m);
}

// The frames of a press: N, then the number after the first ":" or N + 1.
void read_press(const char* frames, ScriptedTap& t) {
    t.first_frame = read_int(frames);
    const char* colon = std::strchr(frames, ':');
    t.last_frame = colon != nullptr ? read_int(colon + 1) : add_sat(t.first_frame, 1);
}

void add_tap(Args& a, const char* v, int in_game) {
    const char* at = std::strchr(v, '@');
    if (at == nullptr) return;
    ScriptedTap t;
    const std::string key(v, at);
    const char* k = key.c_str();
    scan_int(k, t.key, 0);
    read_press(at + 1, t);
    t.in_game = in_game;
    a.taps.push_back(t);
}

void add_hold(Args& a, const char* v) {
    ScriptedTap t;
    read_press(v, t);
    t.key = -1;
    t.in_game = 1;
    a.taps.push_back(t);
}

void net_say(Args& a, const char* v) {
    const std::string_view s(v);
    const auto at = s.rfind('@');
    if (at == std::string_view::npos) {
        a.net_say = s;
        a.net_say_frame = 1;
        return;
    }
    a.net_say = s.substr(0, at);
    a.net_say_frame = read_int(v + at + 1);
}

// --click N[:M]: held from N to M, or for three frames.
void click_span(Args& a, const char* v) {
    a.click_from = read_int(v);
    const char* colon = std::strchr(v, ':');
    a.click_to = colon != nullptr ? read_int(colon + 1) : add_sat(a.click_from, 3);
}

void pair(std::array<std::int32_t, 2>& field, const char* v, std::string_view pattern) {
    std::int32_t* outs[] = {&field[0], &field[1]};
    scan_ints(v, pattern, outs);
}

void hurt(Args& a, const char* v) {
    const char* p = v;
    if (!scan_float(p, a.hurt.value)) return;
    if (*p != '@') return;
    ++p;
    scan_int(p, a.hurt.frame);
}

// Every option of the command line, one row each. -h/--help, --version, --then
// and --setup change the course of the pass itself and are handled there.
const Option kOptions[] = {
    // Install and folders.
    {"--install", 1, Text{&Args::install}},
    {"--install-from", 1, Text{&Args::install_from}},
    {"--install-to", 1, Text{&Args::install_to}},
    {"--assets", 1, Append{&Args::assets}},
    {"--write-dir", 1, Text{&Args::write_dir}},
    {"--choose-files", 0, Flag{&Args::choose_files}},
    {"--patch", 1, Text{&Args::patch}},
    {"--import", 0, Flag{&Args::import}},
    {"--no-import", 0, Flag{&Args::no_import}},
    {"--vfw-helper", 1, Text{&Args::vfw_helper}},
    {"--no-vfw-helper", 0, Custom{[](Pass& p, Values) { p.args.vfw_helper = "-"; }}},
    // Launcher and setup.
    {"--no-launcher", 0, Flag{&Args::no_launcher}},
    {"--status", 0, Flag{&Args::status}},
    {"--launcher-shot", 1, Text{&Args::launcher_shot}},
    {"--launcher-screen", 1, Text{&Args::launcher_screen}},
    {"--ready-file", 1, Text{&Args::ready_file}},
    {"--other-write-dir", 1, Text{&Args::other_write_dir}},
    {"--other-install", 1, Text{&Args::other_install}},
    {"--restarted", 0, Flag{&Args::restarted}},
    // Mods and campaign entries.
    {"--mod", 1, Custom{[](Pass& p, Values v) {
         p.args.mods.emplace_back(v[0]);
         p.args.mods_given = true;
     }}},
    {"--no-mods", 0, Flag{&Args::no_mods}},
    {"--mods", 0, Flag{&Args::list_mods}},
    {"--entry", 1, Text{&Args::entry}},
    {"--entry-play", 0, Flag{&Args::entry_play}},
    {"--entry-ia", 0, Flag{&Args::entry_ia}},
    {"--entry-mp", 0, Flag{&Args::entry_mp}},
    {"--entry-mission", 2, Custom{[](Pass& p, Values v) { entry_mission(p, v, false); }}},
    {"--entry-test", 2, Custom{[](Pass& p, Values v) { entry_mission(p, v, false); }}},
    {"--entry-edit", 2, Custom{[](Pass& p, Values v) { entry_mission(p, v, true); }}},
    {"--edit", 0, Flag{&Args::entry_edit}},
    {"--entry-pilot", 1, Text{&Args::entry_pilot}},
    {"--mods-entry", 1, Text{&Args::mods_entry}},
    {"--open-mods", 0, Flag{&Args::open_mods}},
    {"--open-ia", 0, Flag{&Args::open_ia}},
    {"--open-mp", 0, Flag{&Args::open_mp}},
    // Tool modes.
    {"--check-mod", 1, Text{&Args::check_mod}},
    {"--mod-report", 1, Text{&Args::mod_report}},
    {"--build-anim", 1, Text{&Args::build_anim}},
    {"--make-starter", 1, Text{&Args::make_starter}},
    {"--reference", 1, Text{&Args::reference}},
    {"--editor-guide", 1, Text{&Args::editor_guide}},
    {"--valve-map", 1, Text{&Args::valve_map}},
    // Viewers.
    {"--mission", 1, Text{&Args::mission}},
    {"--fly", 1, Custom{[](Pass& p, Values v) {
         p.args.mission = v[0];
         p.args.fly = true;
     }}},
    {"--variant", 1, Text{&Args::variant}},
    {"--dialog", 2, Custom{[](Pass& p, Values v) {
         p.args.dialog_file = v[0];
         p.args.dialog_name = v[1];
     }}},
    {"--movie", 1, Text{&Args::movie}},
    {"--briefing", 1, Text{&Args::briefing}},
    {"--pos", 3, Custom{[](Pass& p, Values v) {
         if (!numbers_read(p, v, 0, 3, false)) return;
         for (int i = 0; i < 3; ++i) p.args.pos[i] = read_float(v[i]);
         p.args.pos_given = true;
     }}},
    {"--look", 2, Custom{[](Pass& p, Values v) {
         if (!numbers_read(p, v, 0, 2, false)) return;
         for (int i = 0; i < 2; ++i) p.args.look[i] = read_float(v[i]);
     }}},
    {"--vehicle-ahead", 1, Float{&Args::vehicle_ahead}},
    {"--vehicle-hold", 0, Flag{&Args::vehicle_hold}},
    {"--turret-ahead", 1, Float{&Args::turret_ahead}},
    {"--mech-ahead", 1, Float{&Args::mech_ahead}},
    {"--debug-camera", 0, Flag{&Args::debug_camera}},
    // Network games.
    {"--host", 0, Flag{&Args::host}},
    {"--join", 1, Text{&Args::join}},
    {"--net-name", 1, Text{&Args::net_name}},
    {"--net-port", 1, Int{&Args::net_port}},
    {"--net-bind", 1, Text{&Args::net_bind}},
    {"--net-wait", 1, Int{&Args::net_wait}},
    {"--net-minutes", 1, Int{&Args::net_minutes}},
    {"--net-seconds", 1, Int{&Args::net_seconds}},
    {"--net-kill-at", 1, Int{&Args::net_kill_at}},
    {"--net-walk", 1, Custom{[](Pass& p, Values v) { pair(p.args.net_walk, v[0], "d,d"); }}},
    {"--net-drive", 1, Int64{&Args::net_drive}},
    {"--net-soak", 0, Flag{&Args::net_soak}},
    {"--net-staged", 1, Custom{[](Pass& p, Values v) { p.args.net_staged = read_int(v[0]) != 0; }}},
    {"--net-ahead", 1, Float{&Args::net_ahead}},
    {"--net-discovery", 1, Int{&Args::net_discovery}},
    {"--net-lan", 1, Text{&Args::net_lan}},
    {"--net-upnp", 1, Text{&Args::net_upnp}},
    {"--net-say", 1, Custom{[](Pass& p, Values v) { net_say(p.args, v[0]); }}},
    // Presentation.
    {"--window", 1, Custom{[](Pass& p, Values v) {
         pair(p.args.window_size, v[0], "dxd");
         p.args.window_given = true;
     }}},
    {"--windowed", 0, Flag{&Args::windowed}},
    {"--hidden", 0, Flag{&Args::hidden}},
    {"--nosound", 0, Flag{&Args::nosound}},
    {"--verbose", 0, Flag{&Args::verbose}},
    {"--wide-menus", 0, SetChoice{&Args::wide_menus_arg, 1}},
    {"--no-wide-menus", 0, SetChoice{&Args::wide_menus_arg, 0}},
    {"--raw-mouse", 0, SetChoice{&Args::raw_mouse_arg, 1}},
    {"--no-raw-mouse", 0, SetChoice{&Args::raw_mouse_arg, 0}},
    {"--precise-mouse", 0, SetChoice{&Args::precise_mouse_arg, 1}},
    {"--no-precise-mouse", 0, SetChoice{&Args::precise_mouse_arg, 0}},
    {"--fixed-clock", 0, SetChoice{&Args::fixed_clock_arg, 1}},
    {"--no-fixed-clock", 0, SetChoice{&Args::fixed_clock_arg, 0}},
    {"--original", 0, Flag{&Args::original}},
    {"--frame-ms", 1, Int{&Args::frame_ms}},
    {"--seed", 1, Int64{&Args::seed}},
    // Test drivers.
    {"--frames", 1, Int{&Args::frames}},
    {"--frames-ingame", 1, Int{&Args::frames_ingame}},
    {"--frame-times", 1, Int{&Args::frame_times}},
    {"--shot", 1, Text{&Args::shot_file}},
    {"--shot-frame", 1, Int{&Args::shot_frame}},
    {"--shot-frame-ingame", 1, Int{&Args::shot_frame_ingame}},
    {"--shot-any", 0, Flag{&Args::shot_any}},
    {"--shot-series", 1, Int{&Args::shot_series}},
    {"--fire", 1, Int{&Args::fire}},
    {"--fire-group", 1, Int{&Args::fire_group}},
    {"--fire-probe", 0, Flag{&Args::fire_probe}},
    {"--objectives", 1, Int{&Args::objectives}},
    {"--hurt", 1, Custom{[](Pass& p, Values v) { hurt(p.args, v[0]); }}},
    {"--win", 1, Int{&Args::win}},
    {"--lose", 1, Int{&Args::lose}},
    {"--lab-mech", 1, Int{&Args::lab_mech}},
    {"--walk", 0, Flag{&Args::walk}},
    {"--pick", 1, Text{&Args::pick}},
    {"--save-pick", 1, Text{&Args::save_pick}},
    {"--click", 1, Custom{[](Pass& p, Values v) { click_span(p.args, v[0]); }}},
    {"--click-at", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 0, 0, 0); }}},
    {"--hover-at", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 0, 0, 1); }}},
    {"--click-ingame", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 0, 1, 0); }}},
    {"--click-return", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 1, 0, 0); }}},
    {"--click-players", 1, Custom{[](Pass& p, Values v) { add_waiting_click(p.args, v[0], false); }}},
    {"--click-sessions", 1, Custom{[](Pass& p, Values v) { add_waiting_click(p.args, v[0], true); }}},
    {"--click-can-ready", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 0, 0, 0, kLobbyCanReady); }}},
    {"--click-can-start", 1, Custom{[](Pass& p, Values v) { add_click(p.args, v[0], 0, 0, 0, kLobbyCanStart); }}},
    {"--mouse-at", 1, Custom{[](Pass& p, Values v) { add_mouse(p.args, v[0]); }}},
    {"--tap", 1, Custom{[](Pass& p, Values v) { add_tap(p.args, v[0], 0); }}},
    {"--tap-ingame", 1, Custom{[](Pass& p, Values v) { add_tap(p.args, v[0], 1); }}},
    {"--hold-ingame", 1, Custom{[](Pass& p, Values v) { add_hold(p.args, v[0]); }}},
    {"--blur-ingame", 1, Custom{[](Pass& p, Values v) { pair(p.args.blur_ingame, v[0], "d:d"); }}},
    {"--campaign-chain", 1, Text{&Args::campaign_chain}},
    {"--action-chain", 1, Text{&Args::action_chain}},
    {"--step-state", 1, Int{&Args::step_state}},
    {"--fight-report", 1, Float{&Args::fight_report}},
    {"--pin-start", 0, Flag{&Args::pin_start}},
    // Written into the frame-step record at once.
    {"--no-blend", 0, Custom{[](Pass& p, Values) { p.steps.interpolation_on = 0; }}},
    {"--no-aim-preview", 0, Custom{[](Pass& p, Values) { p.steps.aim_preview_on = 0; }}},
    {"--blend-at", 1, Custom{[](Pass& p, Values v) {
         p.steps.fraction_override = static_cast<float>(std::strtod(v[0], nullptr));
     }}},
};

const Option* find_option(std::string_view name) {
    for (const Option& o : kOptions) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

void apply(const Option& o, Pass& p, Values v) {
    Args& a = p.args;
    p.option = o.name;
    std::visit(
        [&](const auto& act) {
            using T = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<T, Flag>) {
                a.*act.field = true;
            } else if constexpr (std::is_same_v<T, SetChoice>) {
                a.*act.field = act.value;
            } else if constexpr (std::is_same_v<T, Text>) {
                a.*act.field = v[0];
            } else if constexpr (std::is_same_v<T, Int>) {
                if (numbers_read(p, v, 0, 1, true)) a.*act.field = read_int(v[0]);
            } else if constexpr (std::is_same_v<T, Float>) {
                if (numbers_read(p, v, 0, 1, false)) a.*act.field = read_float(v[0]);
            } else if constexpr (std::is_same_v<T, Int64>) {
                if (numbers_read(p, v, 0, 1, true)) a.*act.field = read_int64(v[0]);
            } else if constexpr (std::is_same_v<T, Append>) {
                (a.*act.field).emplace_back(v[0]);
            } else {
                act.apply(p, v);
            }
        },
        o.action);
}


// The length of the setup request after --setup: how many arguments from
// `next` on it takes.
template <class Word>
std::size_t setup_request_length(const std::vector<Word>& argv, std::size_t next) {
    const std::string_view word = next < argv.size() ? std::string_view(argv[next]) : std::string_view{};
    std::size_t taken = 0;
    bool may_have_folder = false;
    if (word == "--describe" || word == "--search" || word == "--copies") {
        taken = 1;
        may_have_folder = true;
    } else if (word == "--look" || word == "--install" || word == "--add" || word == "--first-run") {
        if (next + 1 >= argv.size()) return 0;
        taken = 2;
        may_have_folder = true;
    } else if (tolvek::sdl::first_arg_is_action({std::string(word)})) {
        taken = 1;
    } else {
        return 0;
    }
    if (may_have_folder && next + taken + 1 < argv.size() &&
        std::string_view(argv[next + taken]) == "--folder")
        taken += 2;
    return taken;
}

// Takes the setup request after --setup into `a`; answers how many arguments it took.
int take_setup_request(Args& a, const std::vector<std::string_view>& argv, std::size_t next) {
    const std::size_t taken = setup_request_length(argv, next);
    for (std::size_t i = 0; i < taken; ++i) a.setup_args.emplace_back(argv[next + i]);
    return static_cast<int>(taken);
}

bool is_old_switch(std::string_view a) {
    return a.size() >= 2 && a[0] == '-' && a[1] != '-';
}

}  // namespace

ParseOutcome parse_command_line(int argc, const char* const* argv, Args& args, korv3::FrameSteps& frame_steps,
                                std::FILE* out, std::FILE* err) {
    std::vector<std::string_view> words;
    std::vector<const char*> cwords;
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i] != nullptr ? argv[i] : "";
        words.emplace_back(w);
        cwords.push_back(w);
    }
    Pass pass{args, frame_steps, {}, {}};
    bool after_then = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w = words[i];
        const std::size_t left = words.size() - i - 1;
        if (w == "-h" || w == "--help") {
            std::fputs(usage_text(), out);
            std::fputc('\n', out);
            return {ParseEnd::usage_shown, kExitBadCommandLine};
        }
        if (w == "--version") {
            std::fprintf(out, "kv3 (Korvash 3 rebuild) %s\n", program_version());
            return {ParseEnd::version_shown, 0};
        }
        if (w == "--then") {
            after_then = true;
            continue;
        }
        // After --then these belong to the run that follows the restart, which
        // carries them over.
        if (after_then && left >= 1 && (w == "--tap" || w == "--click-at" || w == "--mouse-at")) {
            ++i;
            continue;
        }
        if (w == "--setup") {
            args.setup = true;
            i += static_cast<std::size_t>(take_setup_request(args, words, i + 1));
            continue;
        }
        const Option* o = find_option(w);
        if (o != nullptr && static_cast<std::size_t>(o->values) <= left) {
            apply(*o, pass, cwords.data() + i + 1);
            if (!pass.refusal.empty()) {
                std::fprintf(err, "%s\n", pass.refusal.c_str());
                return {ParseEnd::unknown_argument, kExitBadCommandLine};
            }
            i += static_cast<std::size_t>(o->values);
            continue;
        }
        if (is_old_switch(w)) {
            args.old_switches += ' ';
            args.old_switches += w;
            continue;
        }
        if ((w.empty() || w[0] != '-') && args.install.empty()) {
            args.install = w;
            continue;
        }
        std::fprintf(err, "kv3: unknown argument %s\n", cwords[i]);
        std::fputs(usage_text(), out);
        std::fputc('\n', out);
        return {ParseEnd::unknown_argument, kExitBadCommandLine};
    }
    // Differs from the old game: a test screen that names no row of the shot's table is refused, where
    // it drew the main screen and a mistyped name gave a picture of the wrong screen without a word.
    if (!known_launcher_screen(args.launcher_screen)) {
        std::fprintf(err, "kv3: --launcher-screen %s: no such launcher screen (%s)\n",
                     args.launcher_screen.c_str(), kLauncherScreenNames);
        return {ParseEnd::unknown_argument, kExitBadCommandLine};
    }
    // Differs from the old game: a window larger than any picture the GPU can
    // draw is refused here; the scene's target for it failed inside the
    // graphics library (an abort), and a size just below that took gigabytes.
    if (args.window_given &&
        (args.window_size[0] > kLargestPictureSide || args.window_size[1] > kLargestPictureSide)) {
        std::fprintf(err, "kv3: --window %dx%d: larger than the graphics device can draw (at most %dx%d)\n",
                     args.window_size[0], args.window_size[1], kLargestPictureSide, kLargestPictureSide);
        return {ParseEnd::unknown_argument, kExitBadCommandLine};
    }
    // The mech lab test without a mission of its own opens the first campaign's
    // briefing and clicks its way into the lab.
    if (args.lab_mech >= 0 && args.briefing.empty() && args.mission.empty()) {
        args.briefing = "c1m2";
        ScriptedClick c;
        c.frame = 2500;
        c.x = 300;
        c.y = 435;
        c.lab_default = 1;
        args.clicks.push_back(c);
    }
    return {};
}

bool nobody_watches(const Args& args) {
    return args.hidden || args.frames > 0 || !args.shot_file.empty() || !args.campaign_chain.empty() ||
           !args.action_chain.empty() || args.step_state > 0 || args.fight_report > 0.0f || !args.valve_map.empty() ||
           args.fire > 0 || args.mech_ahead > 0.0f || args.frame_times > 0 || args.net_soak || args.frames_ingame > 0 ||
           args.shot_frame_ingame > 0;
}

bool known_launcher_screen(std::string_view name) {
    static constexpr std::string_view kNames[] = {"",         "main",   "pick",     "setup",   "files",
                                                  "disc",     "data",   "notes",    "vrnotes", "vrdisc",
                                                  "found",    "place",  "nomusic",  "update",  "updatebox",
                                                  "glsfiles", "copies", "vrcopies", "work"};
    for (const std::string_view n : kNames)
        if (name == n) return true;
    if (name.substr(0, 5) != "game:") return false;
    std::string_view key = name.substr(5);
    constexpr std::string_view uninstall = ":uninstall";
    if (key.size() > uninstall.size() && key.substr(key.size() - uninstall.size()) == uninstall)
        key.remove_suffix(uninstall.size());
    return !key.empty() && key.find(':') == std::string_view::npos;
}

std::vector<std::string> option_names() {
    std::vector<std::string> names;
    for (const Option& o : kOptions) names.emplace_back(o.name);
    for (const char* name : {"-h", "--help", "--version", "--then", "--setup"}) names.emplace_back(name);
    return names;
}

std::size_t option_value_count(const std::vector<std::string>& args, std::size_t index) {
    if (index >= args.size()) return 0;
    const std::string_view word = args[index];
    if (word == "--setup") return setup_request_length(args, index + 1);
    const Option* o = find_option(word);
    const std::size_t left = args.size() - index - 1;
    if (o == nullptr || static_cast<std::size_t>(o->values) > left) return 0;
    return static_cast<std::size_t>(o->values);
}

}  // namespace sdlfe
