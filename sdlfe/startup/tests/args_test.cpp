/*
 * Checks the command line parser by giving it whole argument lists and comparing everything it
 * produces: the outcome, the argument record, the frame-step record and the text on both streams.
 * Most tests go through parse(), which starts from default records, so a difference from the
 * defaults is the work of the words given. A large table holds accepted lines with the changes
 * they should make, and smaller tables hold refused lines with the message expected. The remaining
 * tests cover help and version, the version marker in the program file, random word mixes and null
 * arguments.
 */
#include "sdlfe/startup/args.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "korv3/engine/base/frame_steps.h"

namespace {

using sdlfe::Args;
using sdlfe::ParseEnd;
using sdlfe::ScriptedClick;
using sdlfe::ScriptedMouse;
using sdlfe::ScriptedTap;

// The usage text as the player sees it, with the line end puts adds.
const char kUsage[] =
    R"USAGE(kv3 [install-dir] [--install DIR | --install-from DISC|ISO|CUE [--install-to DIR]] [--assets DIR]... [--write-dir DIR] [--version]
    [--mission NAME [--valve-map DIR] | --fly NAME [--variant BLOCK]] [--pos X Y Z] [--look YAW PITCH] [--vehicle-ahead M [--vehicle-hold]] [--turret-ahead M] [--mech-ahead M] [--dialog FILE NAME]
    [--shot FILE.bmp [--shot-frame N] [--shot-any] [--shot-series K]] [--fire N [--fire-group 1..5]] [--objectives N] [--hurt F@N] [--win N] [--lose N] [--lab-mech N]
    [--windowed] [--original] [--import | --no-import] [--no-launcher] [--status] [--setup] [--launcher-shot F [--launcher-screen S]] [--debug-camera] [--wide-menus | --no-wide-menus] [--raw-mouse | --no-raw-mouse] [--mod NAME]... [--no-mods] [--mods] [--entry ID [--entry-play | --entry-ia | --entry-mission WORLD N [--edit]]] [--entry-pilot NAME] [--open-mods [--mods-entry ID] | --open-ia] [--check-mod DIR] [--mod-report DIR] [--build-anim DIR] [--make-starter mech|weapon|translation|mission|salvage] [--reference FILE] [--editor-guide FILE] [--pick PATH] [--save-pick PATH] [--patch ZIP|DIR] [--vfw-helper EXE | --no-vfw-helper] [--briefing c1m2] [--click N[:M]] [--click-at X,Y@N]... [--mouse-at X,Y@N[c]]... [--then ...] [--click-players X,Y@N/P]... [--click-sessions X,Y@N/S]... [--click-return X,Y@N]... [--walk] [--tap DIK@N[:M]]... [--frames N] [--frame-ms N] [--frame-times N] [--seed N] [--window WxH] [--nosound] [--hidden] [--verbose]
    [-nofmv] [-seasick] [-cdN]
See docs/program.md.
)USAGE";

// Reads from the start and closes the file, so a stream can be drained once and must not be used
// afterwards.
std::string drain(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Both records begin at their defaults and are filled by a single parse, so no case can see what
// an earlier one set.
struct Parsed {
    Args args;
    korv3::FrameSteps steps;
    sdlfe::ParseOutcome outcome;
    std::string out;
    std::string err;
};

Parsed parse(const std::vector<std::string>& words) {
    // The first word stands for the program's name, as in main. The vector has no null pointer at
    // its end, so the parser has to go by the count.
    std::vector<const char*> argv{"kv3"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    Parsed p;
    // Temporary files take the place of standard output and standard error, which lets a test tell
    // which of the two a line went to.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_NE(out, nullptr);
    EXPECT_NE(err, nullptr);
    p.outcome =
        sdlfe::parse_command_line(static_cast<int>(argv.size()), argv.data(), p.args, p.steps, out, err);
    p.out = drain(out);
    p.err = drain(err);
    return p;
}

std::string join(const std::vector<std::string>& words) {
    std::string s;
    // The brackets make empty words and blanks visible in a failure message: "--frames" with an
    // empty value shows as "[--frames][]".
    for (const std::string& w : words) s += "[" + w + "]";
    return s;
}

TEST(Args, NoArgumentsLeavesTheDefaults) {
    const Parsed p = parse({});
    EXPECT_EQ(p.outcome.end, ParseEnd::go_on);
    EXPECT_EQ(p.outcome.exit_code, 0);
    // This shows that the parse moved nothing; the values spelled out below pin the defaults
    // themselves, which a comparison with another default record could not.
    EXPECT_TRUE(p.args == Args{});
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
    // The defaults the rest of the start-up relies on.
    const Args& a = p.args;
    EXPECT_EQ(a.launcher_window, nullptr);
    EXPECT_EQ(a.launcher_screen, "main");
    EXPECT_EQ(a.net_name, "Pilot");
    EXPECT_EQ(a.net_bind, "0.0.0.0");
    EXPECT_EQ(a.net_port, -1);
    EXPECT_EQ(a.net_discovery, 27931);
    EXPECT_EQ(a.net_drive, -1);
    EXPECT_TRUE(a.net_staged);
    EXPECT_TRUE(a.send_counts);
    EXPECT_EQ(a.throttle_reverse, 1);
    EXPECT_EQ(a.seed, -1);
    EXPECT_EQ(a.lab_mech, -1);
    EXPECT_EQ(a.shot_frame, 30);
    EXPECT_EQ(a.window_size[0], 1280);
    EXPECT_EQ(a.window_size[1], 960);
    EXPECT_EQ(a.pos[0], 0.0f);
    EXPECT_EQ(a.pos[1], 60.0f);
    EXPECT_EQ(a.pos[2], 0.0f);
    EXPECT_EQ(a.look[0], 0.0f);
    EXPECT_EQ(a.look[1], -2.9f);
    EXPECT_EQ(a.hurt.value, -1.0f);
    EXPECT_EQ(a.hurt.frame, 0);
    // -1 stands for "nothing said", so that 0 stays free as a real value.
    for (const std::int32_t u : a.upgrade_cfg) EXPECT_EQ(u, -1);
    // These have three states: the switches set 1 or 0, and -1 means that neither was given. A
    // default of 0 could not be told from a "--no-" switch.
    for (const sdlfe::Choice c :
         {a.raw_mouse_arg, a.raw_mouse_cfg, a.wide_menus_arg, a.wide_menus_cfg, a.precise_mouse_arg,
          a.precise_mouse_cfg, a.fixed_clock_arg, a.fixed_clock_cfg, a.rumble_cfg})
        EXPECT_EQ(c, -1);
    EXPECT_TRUE(a.clicks.empty());
    EXPECT_EQ(a.briefing, "");
    // The frame-step record is left alone.
    EXPECT_EQ(p.steps.interpolation_on, 1);
    // The frame steps are a record apart from Args, so the comparison above does not cover them.
    // The -1 below lies outside what a fraction can be and marks "no override", since 0.0 is a
    // value --blend-at can give.
    EXPECT_EQ(p.steps.aim_preview_on, 1);
    EXPECT_EQ(p.steps.fraction_override, -1.0f);
}

// A case lists changes, not a whole record, so a new field in Args needs no change in cases that
// do not touch it.
struct Case {
    std::vector<std::string> words;
    std::function<void(Args&)> expect;  // applied to a default record
};

// Takes the frame first, while the options write it last: "100,200@30" is click(30, 100, 200). The
// other fields keep their defaults, and cases for special clicks set their mark on the result.
ScriptedClick click(int frame, int x, int y) {
    ScriptedClick c;
    c.frame = frame;
    c.x = x;
    c.y = y;
    return c;
}

// Each command line must give exactly the default record with these changes:
// nothing else may move.
const std::vector<Case>& field_cases() {
    // Built at the first call and kept, so the test gets a reference that stays valid.
    static const std::vector<Case> cases = {
        // Install and folders.
        {{"--install", "/g"}, [](Args& a) { a.install = "/g"; }},
        {{"/games/k3"}, [](Args& a) { a.install = "/games/k3"; }},
        {{"--install-from", "/dev/cd"}, [](Args& a) { a.install_from = "/dev/cd"; }},
        {{"--install-to", "D"}, [](Args& a) { a.install_to = "D"; }},
        {{"--assets", "A", "--assets", "B"}, [](Args& a) { a.assets = {"A", "B"}; }},
        {{"--write-dir", "W"}, [](Args& a) { a.write_dir = "W"; }},
        {{"--choose-files"}, [](Args& a) { a.choose_files = true; }},
        {{"--patch", "p.zip"}, [](Args& a) { a.patch = "p.zip"; }},
        {{"--import"}, [](Args& a) { a.import = true; }},
        {{"--no-import"}, [](Args& a) { a.no_import = true; }},
        {{"--vfw-helper", "h.exe"}, [](Args& a) { a.vfw_helper = "h.exe"; }},
        {{"--no-vfw-helper"}, [](Args& a) { a.vfw_helper = "-"; }},
        // Launcher and setup.
        {{"--no-launcher"}, [](Args& a) { a.no_launcher = true; }},
        {{"--status"}, [](Args& a) { a.status = true; }},
        {{"--launcher-shot", "s.bmp"}, [](Args& a) { a.launcher_shot = "s.bmp"; }},
        {{"--launcher-screen", "pick"}, [](Args& a) { a.launcher_screen = "pick"; }},
        {{"--ready-file", "r"}, [](Args& a) { a.ready_file = "r"; }},
        {{"--other-write-dir", "o"}, [](Args& a) { a.other_write_dir = "o"; }},
        {{"--other-install", "oi"}, [](Args& a) { a.other_install = "oi"; }},
        {{"--restarted"}, [](Args& a) { a.restarted = true; }},
        // Mods and entries.
        {{"--mod", "m1", "--mod", "m2"},
         [](Args& a) {
             // The repeated option adds to the list in the order given, and a flag of its own
             // records that mods were named at all.
             a.mods = {"m1", "m2"};
             a.mods_given = true;
         }},
        {{"--no-mods"}, [](Args& a) { a.no_mods = true; }},
        {{"--mods"}, [](Args& a) { a.list_mods = true; }},
        {{"--entry", "e1"}, [](Args& a) { a.entry = "e1"; }},
        {{"--entry-play"}, [](Args& a) { a.entry_play = true; }},
        {{"--entry-ia"}, [](Args& a) { a.entry_ia = true; }},
        {{"--entry-mp"}, [](Args& a) { a.entry_mp = true; }},
        {{"--entry-mission", "w2", "3"},
         [](Args& a) {
             // This option takes two values, the world and then the number; leaving out the second
             // is refused in a later test.
             a.entry_world = "w2";
             a.entry_mission = 3;
         }},
        {{"--entry-test", "w4", "7x"},
         [](Args& a) {
             // The number is read up to the first character that does not fit, so "7x" gives 7.
             // The option fills the same two fields as --entry-mission.
             a.entry_world = "w4";
             a.entry_mission = 7;
         }},
        {{"--entry-edit", "w1", "0x"},
         [](Args& a) {
             // "0x" is read in base ten and stops at the "x", giving 0. A digit was read, so the
             // value is accepted, unlike a bare "x".
             a.entry_world = "w1";
             a.entry_mission = 0;
             a.entry_edit = true;
         }},
        {{"--edit"}, [](Args& a) { a.entry_edit = true; }},
        {{"--entry-pilot", "Ace"}, [](Args& a) { a.entry_pilot = "Ace"; }},
        {{"--mods-entry", "c"}, [](Args& a) { a.mods_entry = "c"; }},
        {{"--open-mods"}, [](Args& a) { a.open_mods = true; }},
        {{"--open-ia"}, [](Args& a) { a.open_ia = true; }},
        {{"--open-mp"}, [](Args& a) { a.open_mp = true; }},
        // Tool modes.
        {{"--check-mod", "d1"}, [](Args& a) { a.check_mod = "d1"; }},
        {{"--mod-report", "d2"}, [](Args& a) { a.mod_report = "d2"; }},
        {{"--build-anim", "d3"}, [](Args& a) { a.build_anim = "d3"; }},
        {{"--make-starter", "mech"}, [](Args& a) { a.make_starter = "mech"; }},
        {{"--reference", "r.md"}, [](Args& a) { a.reference = "r.md"; }},
        {{"--editor-guide", "g.md"}, [](Args& a) { a.editor_guide = "g.md"; }},
        {{"--valve-map", "v"}, [](Args& a) { a.valve_map = "v"; }},
        // Viewers.
        {{"--mission", "c1m1"}, [](Args& a) { a.mission = "c1m1"; }},
        {{"--fly", "c2m3"},
         [](Args& a) {
             // The mission field is shared with --mission; the flag is what tells the two options
             // apart.
             a.mission = "c2m3";
             a.fly = true;
         }},
        {{"--variant", "B"}, [](Args& a) { a.variant = "B"; }},
        {{"--dialog", "f.dlg", "hello"},
         [](Args& a) {
             a.dialog_file = "f.dlg";
             a.dialog_name = "hello";
         }},
        {{"--movie", "intro"}, [](Args& a) { a.movie = "intro"; }},
        {{"--briefing", "c3m1"}, [](Args& a) { a.briefing = "c3m1"; }},
        {{"--pos", "1.5", "-2", "0.5x"},
         [](Args& a) {
             // "-2" is taken as a value although it begins with a dash, and "0.5x" reads as 0.5.
             // The flag tells a position that was asked for from the default one; --look, in the
             // next case, has no such flag.
             a.pos = {1.5f, -2.0f, 0.5f};
             a.pos_given = true;
         }},
        {{"--look", "0.25", "-1e1"}, [](Args& a) { a.look = {0.25f, -10.0f}; }},
        {{"--vehicle-ahead", "40.5"}, [](Args& a) { a.vehicle_ahead = 40.5f; }},
        {{"--vehicle-hold"}, [](Args& a) { a.vehicle_hold = true; }},
        {{"--turret-ahead", "12"}, [](Args& a) { a.turret_ahead = 12.0f; }},
        {{"--mech-ahead", "7.25m"}, [](Args& a) { a.mech_ahead = 7.25f; }},
        {{"--debug-camera"}, [](Args& a) { a.debug_camera = true; }},
        // Network games.
        {{"--host"}, [](Args& a) { a.host = true; }},
        {{"--join", "10.0.0.2"}, [](Args& a) { a.join = "10.0.0.2"; }},
        {{"--net-name", "Bo"}, [](Args& a) { a.net_name = "Bo"; }},
        {{"--net-port", "27000"}, [](Args& a) { a.net_port = 27000; }},
        {{"--net-bind", "127.0.0.1"}, [](Args& a) { a.net_bind = "127.0.0.1"; }},
        {{"--net-wait", "4"}, [](Args& a) { a.net_wait = 4; }},
        {{"--net-minutes", "30"}, [](Args& a) { a.net_minutes = 30; }},
        {{"--net-seconds", " 9"}, [](Args& a) { a.net_seconds = 9; }},
        {{"--net-kill-at", "-5"}, [](Args& a) { a.net_kill_at = -5; }},
        {{"--net-walk", "3,8"}, [](Args& a) { a.net_walk = {3, 8}; }},
        {{"--net-walk", "3"}, [](Args& a) { a.net_walk = {3, 0}; }},
        {{"--net-drive", "9000000000"}, [](Args& a) { a.net_drive = 9000000000LL; }},
        {{"--net-soak"}, [](Args& a) { a.net_soak = true; }},
        {{"--net-staged", "0"}, [](Args& a) { a.net_staged = false; }},
        {{"--net-staged", "abc"}, [](Args& a) { a.net_staged = false; }},
        {{"--net-staged", "2"}, [](Args& a) { a.net_staged = true; }},
        {{"--net-ahead", "2.5"}, [](Args& a) { a.net_ahead = 2.5f; }},
        {{"--net-discovery", "4000"}, [](Args& a) { a.net_discovery = 4000; }},
        {{"--net-lan", "on"}, [](Args& a) { a.net_lan = "on"; }},
        {{"--net-upnp", "off"}, [](Args& a) { a.net_upnp = "off"; }},
        {{"--net-say", "hi there@12"},
         [](Args& a) {
             // The text may hold blanks; the number after the "@" is the frame.
             a.net_say = "hi there";
             a.net_say_frame = 12;
         }},
        {{"--net-say", "a@b@7"},
         [](Args& a) {
             // The split is at the last "@", so the text itself may contain one: "a@b@7" is "a@b"
             // at frame 7.
             a.net_say = "a@b";
             a.net_say_frame = 7;
         }},
        {{"--net-say", "plain"},
         [](Args& a) {
             // Without an "@" the whole value is the text and the frame is 1.
             a.net_say = "plain";
             a.net_say_frame = 1;
         }},
        {{"--net-say", "x@"},
         [](Args& a) {
             // An "@" with nothing after it gives frame 0, not the 1 of the case above, and is not
             // refused.
             a.net_say = "x";
             a.net_say_frame = 0;
         }},
        // Presentation.
        {{"--window", "800x600"},
         [](Args& a) {
             // The flag is needed because a size equal to the default could not otherwise be told
             // from none given.
             a.window_size = {800, 600};
             a.window_given = true;
         }},
        {{"--window", "800"},
         [](Args& a) {
             // A lone number sets the width and leaves the height at its default of 960. In the
             // next case "big" changes neither side, yet the window still counts as given.
             a.window_size = {800, 960};
             a.window_given = true;
         }},
        {{"--window", "big"}, [](Args& a) { a.window_given = true; }},
        {{"--windowed"}, [](Args& a) { a.windowed = true; }},
        {{"--hidden"}, [](Args& a) { a.hidden = true; }},
        {{"--nosound"}, [](Args& a) { a.nosound = true; }},
        {{"--verbose"}, [](Args& a) { a.verbose = true; }},
        {{"--wide-menus"}, [](Args& a) { a.wide_menus_arg = 1; }},
        {{"--no-wide-menus"}, [](Args& a) { a.wide_menus_arg = 0; }},
        {{"--raw-mouse"}, [](Args& a) { a.raw_mouse_arg = 1; }},
        {{"--no-raw-mouse"}, [](Args& a) { a.raw_mouse_arg = 0; }},
        {{"--precise-mouse"}, [](Args& a) { a.precise_mouse_arg = 1; }},
        {{"--no-precise-mouse"}, [](Args& a) { a.precise_mouse_arg = 0; }},
        {{"--fixed-clock"}, [](Args& a) { a.fixed_clock_arg = 1; }},
        {{"--no-fixed-clock"}, [](Args& a) { a.fixed_clock_arg = 0; }},
        {{"--wide-menus", "--no-wide-menus"}, [](Args& a) { a.wide_menus_arg = 0; }},
        {{"--original"}, [](Args& a) { a.original = true; }},
        {{"--frame-ms", "33"}, [](Args& a) { a.frame_ms = 33; }},
        {{"--seed", "-12345678901"}, [](Args& a) { a.seed = -12345678901LL; }},
        {{"--seed", "0x10"}, [](Args& a) { a.seed = 0; }},
        // Test drivers.
        {{"--frames", "100"}, [](Args& a) { a.frames = 100; }},
        {{"--frame-times", "50"}, [](Args& a) { a.frame_times = 50; }},
        {{"--shot", "a.bmp"}, [](Args& a) { a.shot_file = "a.bmp"; }},
        {{"--shot-frame", "5"}, [](Args& a) { a.shot_frame = 5; }},
        {{"--shot-any"}, [](Args& a) { a.shot_any = true; }},
        {{"--shot-series", "3"}, [](Args& a) { a.shot_series = 3; }},
        {{"--fire", "40"}, [](Args& a) { a.fire = 40; }},
        {{"--fire-group", "2"}, [](Args& a) { a.fire_group = 2; }},
        {{"--fire-probe"}, [](Args& a) { a.fire_probe = true; }},
        {{"--objectives", "9"}, [](Args& a) { a.objectives = 9; }},
        {{"--hurt", "0.5@120"}, [](Args& a) { a.hurt = {0.5f, 120}; }},
        {{"--hurt", "0.75"}, [](Args& a) { a.hurt = {0.75f, 0}; }},
        {{"--hurt", "@5"}, [](Args&) {}},
        {{"--win", "200"}, [](Args& a) { a.win = 200; }},
        {{"--lose", "201"}, [](Args& a) { a.lose = 201; }},
        {{"--walk"}, [](Args& a) { a.walk = true; }},
        {{"--pick", "in.txt"}, [](Args& a) { a.pick = "in.txt"; }},
        {{"--save-pick", "out.txt"}, [](Args& a) { a.save_pick = "out.txt"; }},
        {{"--click", "10"},
         [](Args& a) {
             // With no end given the range ends three frames after its start: 10 gives 10 to 13.
             a.click_from = 10;
             a.click_to = 13;
         }},
        {{"--click", "10:12"},
         [](Args& a) {
             // An end after the ":" is taken as written, in place of the start plus three.
             a.click_from = 10;
             a.click_to = 12;
         }},
        {{"--click", "2147483647"},
         [](Args& a) {
             // Adding three to the largest int would overflow, so the end stays at that largest
             // value.
             a.click_from = 2147483647;
             a.click_to = 2147483647;
         }},
        {{"--click-at", "100,200@30"}, [](Args& a) { a.clicks = {click(30, 100, 200)}; }},
        {{"--click-at", "100,200"}, [](Args&) {}},
        {{"--click-at", "100,200@"}, [](Args&) {}},
        {{"--hover-at", "1,2@3"},
         [](Args& a) {
             // Hovers share the list with clicks and differ by this mark, so whatever plays the
             // list has to look at it.
             ScriptedClick c = click(3, 1, 2);
             c.hover = 1;
             a.clicks = {c};
         }},
        {{"--click-ingame", "4,5@6"},
         [](Args& a) {
             // The mark keeps this click apart from menu clicks; it also decides how the option
             // behaves after --then, as a case further down shows.
             ScriptedClick c = click(6, 4, 5);
             c.in_game = 1;
             a.clicks = {c};
         }},
        {{"--click-return", "7,8@9"},
         [](Args& a) {
             // The position and frame are written just as for --click-at; the option's name alone
             // sets the mark.
             ScriptedClick c = click(9, 7, 8);
             c.return_to_menus = 1;
             a.clicks = {c};
         }},
        {{"--click-players", "1,2@3/2"},
         [](Args& a) {
             // The number after the "/" is kept with the click. A count of 0, or none at all, as
             // in the next two cases, drops the click without a message, and the parse goes on.
             ScriptedClick c = click(3, 1, 2);
             c.players = 2;
             a.clicks = {c};
         }},
        {{"--click-players", "1,2@3/0"}, [](Args&) {}},
        {{"--click-players", "1,2@3"}, [](Args&) {}},
        {{"--click-sessions", "5,6@7/1"},
         [](Args& a) {
             // The same form as --click-players with a field of its own; the next case shows a
             // count of -1 dropped in silence too.
             ScriptedClick c = click(7, 5, 6);
             c.sessions = 1;
             a.clicks = {c};
         }},
        {{"--click-sessions", "5,6@7/-1"}, [](Args&) {}},
        {{"--click-can-ready", "490,340@20"},
         [](Args& a) {
             // The two lobby options share one field, and the constant stored there says which
             // condition was asked for.
             ScriptedClick c = click(20, 490, 340);
             c.lobby = sdlfe::kLobbyCanReady;
             a.clicks = {c};
         }},
        {{"--click-can-start", "540,445@10"},
         [](Args& a) {
             // Without the "@" part, as in the next case, no click is stored and nothing is
             // reported.
             ScriptedClick c = click(10, 540, 445);
             c.lobby = sdlfe::kLobbyCanStart;
             a.clicks = {c};
         }},
        {{"--click-can-start", "540,445"}, [](Args&) {}},
        {{"--frames-ingame", "120"}, [](Args& a) { a.frames_ingame = 120; }},
        {{"--shot-frame-ingame", "90"}, [](Args& a) { a.shot_frame_ingame = 90; }},
        {{"--mouse-at", "10,20@5"}, [](Args& a) { a.mouse_moves = {ScriptedMouse{5, 10, 20, 0}}; }},
        {{"--mouse-at", "10,20@5c"}, [](Args& a) { a.mouse_moves = {ScriptedMouse{5, 10, 20, 1}}; }},
        {{"--mouse-at", "10,20@5x"}, [](Args& a) { a.mouse_moves = {ScriptedMouse{5, 10, 20, 0}}; }},
        {{"--mouse-at", "10,20"}, [](Args&) {}},
        {{"--tap", "30@100"}, [](Args& a) { a.taps = {ScriptedTap{100, 101, 30, 0}}; }},
        {{"--tap", "0x1C@5:9"}, [](Args& a) { a.taps = {ScriptedTap{5, 9, 28, 0}}; }},
        {{"--tap", "010@1"}, [](Args& a) { a.taps = {ScriptedTap{1, 2, 8, 0}}; }},
        {{"--tap", "30"}, [](Args&) {}},
        {{"--tap", "57:3@10"}, [](Args& a) { a.taps = {ScriptedTap{10, 11, 57, 0}}; }},
        {{"--tap-ingame", "17@20:25"}, [](Args& a) { a.taps = {ScriptedTap{20, 25, 17, 1}}; }},
        {{"--hold-ingame", "50:80"}, [](Args& a) { a.taps = {ScriptedTap{50, 80, -1, 1}}; }},
        {{"--hold-ingame", "50"}, [](Args& a) { a.taps = {ScriptedTap{50, 51, -1, 1}}; }},
        {{"--blur-ingame", "300:1500"}, [](Args& a) { a.blur_ingame = {300, 1500}; }},
        {{"--campaign-chain", "c1"}, [](Args& a) { a.campaign_chain = "c1"; }},
        {{"--action-chain", "ia"}, [](Args& a) { a.action_chain = "ia"; }},
        {{"--step-state", "600"}, [](Args& a) { a.step_state = 600; }},
        {{"--fight-report", "12.5"}, [](Args& a) { a.fight_report = 12.5f; }},
        {{"--pin-start"}, [](Args& a) { a.pin_start = true; }},
        // A number read to its end; numbers too large saturate.
        {{"--frames", "12abc"}, [](Args& a) { a.frames = 12; }},
        {{"--frames", "99999999999"}, [](Args& a) { a.frames = 2147483647; }},
        {{"--frames", "-99999999999"}, [](Args& a) { a.frames = -2147483647 - 1; }},
        // The lab test's own click appears only without a mission or briefing.
        {{"--lab-mech", "3"},
         [](Args& a) {
             // --lab-mech by itself brings two things along: the briefing "c1m2" and a marked
             // click at frame 2500, so the scripted list is not empty although no click option was
             // given.
             a.lab_mech = 3;
             a.briefing = "c1m2";
             ScriptedClick c = click(2500, 300, 435);
             c.lab_default = 1;
             a.clicks = {c};
         }},
        {{"--lab-mech", "0", "--mission", "m"},
         [](Args& a) {
             // The mission stands after --lab-mech and still suppresses the added briefing and
             // click, so that choice has to wait until the whole line has been read. The number 0
             // counts as given, since "none" is -1.
             a.lab_mech = 0;
             a.mission = "m";
         }},
        {{"--lab-mech", "0", "--briefing", "c2m1"},
         [](Args& a) {
             // A briefing of the player's own is kept and no click is added, again although it
             // comes after --lab-mech.
             a.lab_mech = 0;
             a.briefing = "c2m1";
         }},
        {{"--lab-mech", "-1"}, [](Args&) {}},
        // Old game's switches and the bare install folder.
        {{"/g", "-nofmv", "-seasick"},
         [](Args& a) {
             // Words with a single dash are gathered in one string, each with a blank before it,
             // which is why the string starts with a blank.
             a.install = "/g";
             a.old_switches = " -nofmv -seasick";
         }},
        {{"-cd4", "/g"},
         [](Args& a) {
             // The bare folder is found after a switch as well as before one; the order of the two
             // does not matter.
             a.old_switches = " -cd4";
             a.install = "/g";
         }},
        {{"-x-y"}, [](Args& a) { a.old_switches = " -x-y"; }},
        // A value is never read as an option.
        {{"--mission", "--version"}, [](Args& a) { a.mission = "--version"; }},
        {{"--install", "-nofmv"}, [](Args& a) { a.install = "-nofmv"; }},
        {{"--net-name", "--then", "--tap", "30@1"},
         [](Args& a) {
             // Here "--then" is a player name, so the second part of the line does not begin and
             // the tap is stored. Had it been read as an option, the tap would be missing, as in
             // the --then cases below.
             a.net_name = "--then";
             a.taps = {ScriptedTap{1, 2, 30, 0}};
         }},
        // The last value of a repeated option wins; list options add up.
        {{"--mission", "a", "--mission", "b", "--frames", "1", "--frames", "2"},
         [](Args& a) {
             // Single values are overwritten without a complaint about the repeat.
             a.mission = "b";
             a.frames = 2;
         }},
        {{"--click-at", "1,1@1", "--hover-at", "2,2@2"},
         [](Args& a) {
             // Different click options feed one list in the order of the command line, and the
             // comparison of the records depends on that order.
             ScriptedClick h = click(2, 2, 2);
             h.hover = 1;
             a.clicks = {click(1, 1, 1), h};
         }},
        // After --then the taps, clicks and mouse moves wait for the restart.
        {{"--tap", "30@100", "--then", "--tap", "31@5"}, [](Args& a) { a.taps = {ScriptedTap{100, 101, 30, 0}}; }},
        {{"--then", "--click-at", "1,2@3", "--mouse-at", "1,2@3", "--click-ingame", "4,5@6", "--windowed"},
         [](Args& a) {
             // --then holds back --click-at and --mouse-at, but --click-ingame is still stored at
             // once and ordinary options such as --windowed still work.
             ScriptedClick c = click(6, 4, 5);
             c.in_game = 1;
             a.clicks = {c};
             a.windowed = true;
         }},
        // --setup and its request.
        {{"--setup"}, [](Args& a) { a.setup = true; }},
        {{"--setup", "--describe"},
         [](Args& a) {
             // The request goes into setup_args word for word, its option name included.
             a.setup = true;
             a.setup_args = {"--describe"};
         }},
        {{"--setup", "--search", "--folder", "F"},
         [](Args& a) {
             // The --folder that follows a search belongs to the request and is kept with its
             // value; without --setup it is an unknown argument.
             a.setup = true;
             a.setup_args = {"--search", "--folder", "F"};
         }},
        {{"--setup", "--look", "X", "--folder", "D"},
         [](Args& a) {
             // After --setup, --look is a request with one value; without it the same word takes
             // two numbers for the view.
             a.setup = true;
             a.setup_args = {"--look", "X", "--folder", "D"};
         }},
        {{"--setup", "--install", "/g", "--windowed"},
         [](Args& a) {
             // The folder goes into the request here and the install field stays empty, the
             // reverse of --install without --setup. Options after a complete request go to the
             // program again.
             a.setup = true;
             a.setup_args = {"--install", "/g"};
             a.windowed = true;
         }},
        {{"--setup", "--add", "x"},
         [](Args& a) {
             // A value of a request is kept beside the option's name, as a word of its own.
             a.setup = true;
             a.setup_args = {"--add", "x"};
         }},
        {{"--setup", "--first-run", "1"},
         [](Args& a) {
             // The value stays text here; "1" is not turned into a number.
             a.setup = true;
             a.setup_args = {"--first-run", "1"};
         }},
        {{"--setup", "--windowed"},
         [](Args& a) {
             // An ordinary option straight after --setup does not become a request: setup_args
             // stays empty.
             a.setup = true;
             a.windowed = true;
         }},
        {{"--setup", "--hidden"},
         [](Args& a) {
             // As with --windowed, the word keeps its usual meaning after --setup.
             a.setup = true;
             a.hidden = true;
         }},
        {{"--setup", "--write-dir", "W"},
         [](Args& a) {
             // The settings folder stays an option of the program and is not handed on with the
             // request.
             a.setup = true;
             a.write_dir = "W";
         }},
        {{"--setup", "--shared"},
         [](Args& a) {
             // This request has no value, and a --folder after it is not taken either, as a later
             // test shows.
             a.setup = true;
             a.setup_args = {"--shared"};
         }},
        {{"--setup", "/g"},
         [](Args& a) {
             // A bare folder is the install folder even after --setup; it does not turn into a
             // request.
             a.setup = true;
             a.install = "/g";
         }},
        {{"--setup", "-nofmv"},
         [](Args& a) {
             // The old game's switches are gathered after --setup just as without it.
             a.setup = true;
             a.old_switches = " -nofmv";
         }},
    };
    return cases;
}

TEST(Args, EveryKindOfOptionSetsItsFieldsAndNothingElse) {
    for (const Case& c : field_cases()) {
        const Parsed p = parse(c.words);
        // The expected record starts from the defaults and receives just the changes of the case,
        // so an option that also moves a field not listed fails the comparison below.
        Args want;
        c.expect(want);
        // A line that does not parse ends the whole test here, while the checks after it report
        // and go on to the next case.
        ASSERT_EQ(p.outcome.end, ParseEnd::go_on) << join(c.words) << p.err;
        EXPECT_TRUE(p.args == want) << join(c.words);
        EXPECT_EQ(p.out, "") << join(c.words);
        EXPECT_EQ(p.err, "") << join(c.words);
    }
}

TEST(Args, FolderWithoutItsValueAfterASetupRequestIsNotTaken) {
    // "--folder" then stands alone and is no option of the program.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--setup", "--copies", "--folder"},
          std::vector<std::string>{"--setup", "--shared", "--folder", "F"}}) {
        // The first line lacks the folder's value; in the second the value is there, but --shared
        // does not accept a folder. Both times the message names --folder, not the request.
        const Parsed p = parse(words);
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << join(words);
        EXPECT_EQ(p.err, "kv3: unknown argument --folder\n") << join(words);
    }
}

TEST(Args, FrameStepOptionsWriteTheRecordAtOnce) {
    Parsed p = parse({"--no-blend"});
    EXPECT_EQ(p.steps.interpolation_on, 0);
    EXPECT_EQ(p.steps.aim_preview_on, 1);
    // The option leaves no trace in Args: the frame-step record is the single place that shows it.
    EXPECT_TRUE(p.args == Args{});
    p = parse({"--no-aim-preview"});
    EXPECT_EQ(p.steps.aim_preview_on, 0);
    // Each parse starts with a fresh record, so the switch from the first line of this test is
    // back at its default.
    EXPECT_EQ(p.steps.interpolation_on, 1);
    p = parse({"--blend-at", "0.3"});
    // The comparison is exact, so 0.3 has to be narrowed to float first; the double 0.3 is a
    // slightly different number.
    EXPECT_EQ(p.steps.fraction_override, static_cast<float>(0.3));
    p = parse({"--blend-at", "junk"});
    // Text that is no number gives 0.0 here and the parse goes on, while the options in the next
    // test refuse such a value.
    EXPECT_EQ(p.steps.fraction_override, 0.0f);
    EXPECT_EQ(p.outcome.end, ParseEnd::go_on);
}

// A value from which no number reads is refused with 2 and one line naming
// the option and the value, whatever the kind of number: "--frames abc" was
// read as 0, no limit, and the unattended run it asked for never ended.
TEST(Args, AnOptionsNumberThatDoesNotReadIsRefused) {
    struct Refused {
        std::vector<std::string> words;
        const char* line;
    };
    // A number has to begin the value: "12abc" was accepted as 12 above, but "abc", an empty value
    // and a sign without digits are refused. For options with several values the message names the
    // one that did not read, so "--pos 1.5 -2 x" complains about "x".
    const Refused cases[] = {
        {{"--frames", "abc"}, "kv3: --frames abc: not a number\n"},
        {{"--hidden", "--frames", "x", "--nosound"}, "kv3: --frames x: not a number\n"},
        {{"--frames", ""}, "kv3: --frames : not a number\n"},
        {{"--step-state", "-"}, "kv3: --step-state -: not a number\n"},
        {{"--fight-report", "soon"}, "kv3: --fight-report soon: not a number\n"},
        {{"--net-drive", "far"}, "kv3: --net-drive far: not a number\n"},
        {{"--entry-edit", "w1", "x"}, "kv3: --entry-edit x: not a number\n"},
        {{"--pos", "1.5", "-2", "x"}, "kv3: --pos x: not a number\n"},
        {{"--look", "up", "0"}, "kv3: --look up: not a number\n"},
    };
    for (const Refused& c : cases) {
        const Parsed p = parse(c.words);
        // The outcome is the same as for an unknown word; just the text of the line tells the two
        // apart.
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << join(c.words);
        EXPECT_EQ(p.outcome.exit_code, 2) << join(c.words);
        EXPECT_EQ(p.err, c.line) << join(c.words);
        // A bad number does not print the usage text, whereas an unknown argument does.
        EXPECT_EQ(p.out, "") << join(c.words);
    }
}

// Every test screen of the launcher's shot is taken; a name that is none of
// them ends the run with 2 and the list, instead of a picture of the main
// screen under the wrong name.
TEST(Args, TheLauncherScreenMustNameATestScreen) {
    for (const char* good : {"main",   "pick",     "setup",   "files",     "disc",
                             "data",   "notes",    "vrnotes", "vrdisc",    "found",
                             "place",  "nomusic",  "update",  "updatebox", "glsfiles",
                             "copies", "vrcopies", "work",    "game:kv3",  "game:gls:uninstall"}) {
        // Besides the plain names, "game:" with a name is a screen, and so is the same followed by
        // ":uninstall".
        const Parsed p = parse({"--launcher-shot", "s.bmp", "--launcher-screen", good});
        EXPECT_EQ(p.outcome.end, ParseEnd::go_on) << good << p.err;
        EXPECT_EQ(p.args.launcher_screen, good);
    }
    // Names must match in full: "Main" fails on its capital, "work " on the blank and "copies2" on
    // the extra digit. "game:" lacks a name, and "game:a:b" has a last part that is not known.
    for (const char* bad : {"find", "Main", "game:", "game:a:b", "work ", "copies2"}) {
        const Parsed p = parse({"--launcher-shot", "s.bmp", "--launcher-screen", bad});
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << bad;
        EXPECT_EQ(p.outcome.exit_code, 2) << bad;
        // Searching backwards from position 0 can match just at the start, so this checks how the
        // line begins and leaves the rest of the list of screens open.
        EXPECT_EQ(p.err.rfind(
                      std::string("kv3: --launcher-screen ") + bad + ": no such launcher screen (main, ", 0),
                  0u)
            << p.err;
    }
}

// A window no larger than the largest picture the graphics device draws is
// taken; a larger one ends the run with 2 and one line, before any window or
// device is made.
TEST(Args, AWindowLargerThanTheDeviceDrawsIsRefused) {
    struct Size {
        const char* size;
        bool taken;
    };
    // The limit holds for each side and includes 16384 itself: "16384x1" passes, while "800x16385"
    // fails on its height alone. "big" sets no size, so the default is what gets checked.
    const Size cases[] = {
        {"16384x16384", true},   {"16384x1", true},    {"800x600", true},        {"big", true},
        {"16385x600", false},    {"800x16385", false}, {"100000x100000", false}, {"20000x20000", false},
        {"2147483647x1", false},
    };
    for (const Size& c : cases) {
        const Parsed p = parse({"--window", c.size});
        if (c.taken) {
            EXPECT_EQ(p.outcome.end, ParseEnd::go_on) << c.size << p.err;
            EXPECT_EQ(p.err, "") << c.size;
            continue;
        }
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << c.size;
        EXPECT_EQ(p.outcome.exit_code, 2) << c.size;
        // The numbers in the message are taken from the record, which means a refused size has
        // already been stored when the parse ends; a caller must go by the outcome and not by the
        // record.
        EXPECT_EQ(p.err, "kv3: --window " + std::to_string(p.args.window_size[0]) + "x" +
                             std::to_string(p.args.window_size[1]) +
                             ": larger than the graphics device can draw (at most 16384x16384)\n")
            << c.size;
    }
}

TEST(Args, UnknownArgumentsPrintTheLineAndTheUsageAndEndWithTwo) {
    // The second member is the word the message should name, which is often not the first on the
    // line.
    struct Bad {
        std::vector<std::string> words;
        std::string named;
    };
    // Among these are near misses: capitals matter, and "--frames=5" fails because a value has to
    // be a separate word. A second bare folder is refused, also when --install has already named
    // one. --tap and --look fail for want of a value, and --folder for want of a setup request.
    const std::vector<Bad> bad = {
        {{"-"}, "-"},
        {{"--bogus"}, "--bogus"},
        {{"--"}, "--"},
        {{"--Windowed"}, "--Windowed"},
        {{"--windowed=1"}, "--windowed=1"},
        {{"--frames=5"}, "--frames=5"},
        {{"/a", "/b"}, "/b"},
        {{"--install", "/a", "/b"}, "/b"},
        {{"--windowed", "--nope", "--hidden"}, "--nope"},
        {{"--then", "--tap"}, "--tap"},
        {{"--setup", "--look"}, "--look"},
        {{"--folder", "x"}, "--folder"},
    };
    for (const Bad& b : bad) {
        const Parsed p = parse(b.words);
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << join(b.words);
        EXPECT_EQ(p.outcome.exit_code, 2) << join(b.words);
        EXPECT_EQ(sdlfe::kExitBadCommandLine, 2);
        // The complaint goes to the error stream and the usage text to the output stream.
        EXPECT_EQ(p.err, "kv3: unknown argument " + b.named + "\n") << join(b.words);
        EXPECT_EQ(p.out, kUsage) << join(b.words);
    }
    // --setup --look as the last two: setup is set before --look fails.
    const Parsed p = parse({"--setup", "--look"});
    // What stood before the failing word remains in the record. The request was not complete, so
    // none of its words were stored.
    EXPECT_TRUE(p.args.setup);
    EXPECT_TRUE(p.args.setup_args.empty());
}

TEST(Args, AnOptionMissingItsValuesIsUnknownUnderItsOwnName) {
    // Options with several values appear here with some of them present, as in "--pos 1 2": the
    // complaint still names the option and not the value where the line ran out.
    const std::vector<std::vector<std::string>> lines = {
        {"--mission"},
        {"--install"},
        {"--assets"},
        {"--tap"},
        {"--frames"},
        {"--seed"},
        {"--blend-at"},
        {"--net-say"},
        {"--windowed", "--window"},
        {"--dialog", "f"},
        {"--entry-mission", "w"},
        {"--entry-edit", "w"},
        {"--pos", "1", "2"},
        {"--pos"},
        {"--look", "1"},
    };
    for (const std::vector<std::string>& words : lines) {
        const Parsed p = parse(words);
        // The option at fault is the first word, except in the line that starts with --windowed,
        // where it is the second. A new line with another word in front needs a change here.
        const std::string& name = words[words[0] == "--windowed" ? 1 : 0];
        EXPECT_EQ(p.outcome.end, ParseEnd::unknown_argument) << join(words);
        EXPECT_EQ(p.outcome.exit_code, 2) << join(words);
        EXPECT_EQ(p.err, "kv3: unknown argument " + name + "\n") << join(words);
        EXPECT_EQ(p.out, kUsage) << join(words);
    }
    // The frame-step record is untouched when --blend-at has no value.
    EXPECT_EQ(parse({"--blend-at"}).steps.fraction_override, -1.0f);
}

TEST(Args, HelpPrintsTheUsageTextAndEndsWithTwo) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"-h"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--windowed", "--help", "--bogus"}}) {
        const Parsed p = parse(words);
        EXPECT_EQ(p.outcome.end, ParseEnd::usage_shown) << join(words);
        // Asking for help ends with the same code as a bad command line; the outcome's kind is
        // what separates them. In the third line the parse stops at --help, so --bogus is not
        // reported.
        EXPECT_EQ(p.outcome.exit_code, 2);
        EXPECT_EQ(p.out, kUsage);
        EXPECT_EQ(p.err, "");
    }
    // The text itself has no line end; printing it adds the one that kUsage includes.
    EXPECT_EQ(std::string(sdlfe::usage_text()) + "\n", kUsage);
}

TEST(Args, VersionPrintsTheVersionWhereverItStands) {
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"--windowed", "--mission", "m", "--version"},
          std::vector<std::string>{"--version", "--bogus"},
          std::vector<std::string>{"/g", "--version", "-h"}}) {
        const Parsed p = parse(words);
        // The parse ends at --version, so the "--bogus" and "-h" after it have no effect, and the
        // options before it do not prevent it.
        EXPECT_EQ(p.outcome.end, ParseEnd::version_shown) << join(words);
        EXPECT_EQ(p.outcome.exit_code, 0);
        EXPECT_EQ(p.out, "kv3 (Korvash 3 rebuild) v1.11.0\n");
        EXPECT_EQ(p.err, "");
    }
    // The version is written out in this test and in the next, so a new version number has to be
    // entered in both.
    EXPECT_STREQ(sdlfe::program_version(), "v1.11.0");
    // An unknown argument before it ends the parse first.
    EXPECT_EQ(parse({"--bogus", "--version"}).outcome.end, ParseEnd::unknown_argument);
}

TEST(Args, TheProgramFileCarriesTheVersionMarker) {
    // Look for it in this program's own bytes, as the launcher's reader does;
    // the needle is put together here so this file's text is not what is found.
    std::ifstream f("/proc/self/exe", std::ios::binary);
    // /proc/self/exe is Linux's name for the running program's own file; on a system without it
    // the test stops here.
    ASSERT_TRUE(f.good());
    // The extra brackets around the first argument keep the line from being read as the
    // declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string needle = std::string("KV3-PROGRAM") + "-VERSION:";
    // Ties the marker to program_version(), so the two cannot drift apart unnoticed.
    ASSERT_EQ(std::string(sdlfe::program_version_marker), needle + sdlfe::program_version());
    const size_t at = bytes.find(needle);
    ASSERT_NE(at, std::string::npos);
    // The marker lies in the file as a C string, so the version runs from the end of the needle to
    // the next zero byte.
    const size_t end = bytes.find('\0', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(at + needle.size(), end - at - needle.size()), "v1.11.0");
}

TEST(Args, EveryOptionOfTheUsageTextIsKnown) {
    // Each "--word" of the usage text, given three plain values, is taken; at
    // worst a value it did not want is what the parse stumbles on.
    const std::string usage = sdlfe::usage_text();
    size_t n = 0;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        size_t end = at + 2;
        // Letters, digits and dashes make up a word, so "[--setup]" in the text yields "--setup".
        while (end < usage.size() &&
               (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            ++end;
        const std::string word = usage.substr(at, end - at);
        // The spare values are not options: an option without values leaves "1" as the install
        // folder, and the parse then stumbles on "2". That failure names "2", not the word being
        // tested.
        const Parsed p = parse({word, "1", "2", "3"});
        // The line end belongs to the search, so a complaint about --mods would not be taken for
        // one about --mod.
        EXPECT_EQ(p.err.find("unknown argument " + word + "\n"), std::string::npos) << word;
        ++n;
        // The loop adds two before it searches again, so this makes the search go on exactly at
        // the end of the word.
        at = end - 2;
    }
    // Guards against a scan that finds next to nothing and would then pass without testing
    // anything. A word that appears twice in the text counts twice.
    EXPECT_GT(n, 70u);
}

TEST(Args, ArbitraryCommandLinesAreSafe) {
    // Option names mixed with awkward values: nothing may read out of bounds or
    // overflow (the suite runs under the sanitizers).
    const std::vector<std::string> pieces = {"--tap",
                                             "--tap-ingame",
                                             "--hold-ingame",
                                             "--click",
                                             "--click-at",
                                             "--click-players",
                                             "--click-sessions",
                                             "--click-can-ready",
                                             "--click-can-start",
                                             "--mouse-at",
                                             "--net-say",
                                             "--hurt",
                                             "--window",
                                             "--blur-ingame",
                                             "--net-walk",
                                             "--pos",
                                             "--look",
                                             "--setup",
                                             "--look",
                                             "--folder",
                                             "--then",
                                             "--entry-mission",
                                             "--dialog",
                                             "--seed",
                                             "--net-drive",
                                             "--frames",
                                             "--blend-at",
                                             "--lab-mech",
                                             "-nofmv",
                                             "",
                                             "-",
                                             "@",
                                             ":",
                                             "@@",
                                             "0x",
                                             "0xFFFFFFFFFFFFFFFFFF",
                                             "99999999999999999999",
                                             "-99999999999999999999",
                                             "1,2@3/4",
                                             "1,2@3c",
                                             "1e999",
                                             "nan",
                                             "inf",
                                             "x@9:",
                                             "2147483647:",
                                             "@2147483647",
                                             "0x7fffffff@2147483647",
                                             "1,2@2147483647/2147483647",
                                             "%s%n",
                                             "c1m2"};
    // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a round
    // that fails will fail again. Taking remainders keeps the choice of words the same across
    // libraries too, which the standard distributions do not promise.
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> words;
        // Between 0 and 7 words, so the empty command line comes up as well.
        const int count = static_cast<int>(rng() % 8);
        for (int i = 0; i < count; ++i) words.push_back(pieces[rng() % pieces.size()]);
        const Parsed p = parse(words);
        if (p.outcome.end == ParseEnd::go_on) {
            // A parse that goes on must leave the output stream empty, whatever odd values it met.
            EXPECT_EQ(p.out, "");
        } else {
            // --version is not among the pieces, so this ending would mean that some other word
            // had been mistaken for it.
            EXPECT_NE(p.outcome.end, ParseEnd::version_shown);
        }
    }
}

TEST(Args, NullArgumentsReadAsEmpty) {
    // The null stands in the middle so that the word after it shows whether the parse went on.
    // parse() builds its list from strings and cannot produce a null, hence the direct call.
    const char* argv[] = {"kv3", nullptr, "--windowed"};
    Args a;
    korv3::FrameSteps steps;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const sdlfe::ParseOutcome o = sdlfe::parse_command_line(3, argv, a, steps, out, err);
    // Called here to close the temporary files; the text is not looked at.
    drain(out);
    drain(err);
    // An empty word is passed over and not refused, so --windowed after it still takes effect.
    EXPECT_EQ(o.end, ParseEnd::go_on);
    EXPECT_TRUE(a.windowed);
}

}  // namespace
