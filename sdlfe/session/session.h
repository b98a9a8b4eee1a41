#pragma once
// The game session: once the start-up has chosen and prepared the old game's
// files, `run` opens the window and the GPU device, makes every platform
// object on its own stack, builds the engine facade and the application,
// hands the main thread to the application's loop and, when the loop ends,
// reports and tears everything down again. Its result is the process's.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korv3 {
class GameEngine;
class Korv3App;
}  // namespace korv3

namespace platform {
class VideoForWindows;
}

namespace sdlfe {

struct Args;
struct ScriptedClick;
class SdlClock;
class SdlInput;
class SdlPump;
class SdlWindow;

// The session: `video` is the Indeo helper's client or none; the session does
// not own it. Results: 1 when the window or the GPU device could not be
// opened or the application's start failed, 2 when a start target asked for
// on the command line was refused, else the application loop's result.
int run(const Args& args, platform::VideoForWindows* video);
// Begins loading the GPU driver for the session that follows, while the
// start-up's last steps run; the session's start takes it over.
void begin_session_ahead();

// The session's input object while a session runs, else none.
SdlInput* session_input();

namespace session {

// The milliseconds a movie's loop waits after a step on the real clock: none
// after a step that presented a frame; else until the movie's next picture
// (`next_s`, below 0 when the movie cannot say: a short wait), at least 1 and
// at most 100, so that the loop neither spins nor oversleeps a picture.
std::uint32_t movie_wait_ms(double next_s, double now_s, bool presented);

// Paces the step clock's readings to the wall clock while a movie is viewed
// without sound: a reading is a sixtieth of a second of the movie, so that a
// movie keeps its rate on the screen too instead of running as fast as the
// frames are drawn.
class MoviePace {
public:
    // The milliseconds to wait when the step clock reads `clock_ms` and the
    // wall clock `wall_ms` (at most 100); the first call sets the start.
    std::uint32_t wait_ms(double clock_ms, std::uint64_t wall_ms);

private:
    bool started_ = false;
    double wall_at_zero_ = 0.0;
};

// The three window flags the command line decides.
struct WindowMode {
    bool fit = true;          // fitted to the display
    bool fullscreen = false;  // full screen
    bool desktop = false;     // the desktop's display mode offered to the game
};
// `first_start`: KV3_FIRST_START is set.
WindowMode window_mode(const Args& args, bool first_start);

// An unattended run: --frames, --shot or a chain (the application keeps
// running without the focus).
bool test_run(const Args& args);
// Whether the engine facade may show message boxes to the player.
bool boxes_allowed(const Args& args);
// Nobody is there to answer a box: --hidden, --frames, --shot or a driver
// (the chains, the fight check, --step-state, --valve-map, --fire,
// --mech-ahead, --frame-times, --net-soak, --frames-ingame,
// --shot-frame-ingame); a box then ends the run as failed.
bool unattended_run(const Args& args);
// Scripted clicks, pointer moves or keys, which may answer a box or lead
// through the menus as a player would.
bool scripted_input(const Args& args);
// An unattended run that nothing would end or lead on once it is in the
// menus: no --frames or --shot, no scripted input, chain, briefing, entry
// start, joined network game, --win or --lose (nor, in test builds, a door that
// plays the menus). Such a run ends in the menus as failed.
bool nothing_leads_on(const Args& args);
// An unattended run without scripted clicks, moves or keys that could answer
// a box: a box ends it as failed.
bool boxes_go_unanswered(const Args& args);
// The longest an unattended run may take on the wall clock, in seconds: one
// that has not ended by then says so and ends with 1.
inline constexpr std::uint64_t kUnattendedRunLimitS = 1800;
// How long one menu screen stands in a run that nothing leads on before the
// run ends, in milliseconds of the wall clock.
inline constexpr std::uint64_t kMenusIdleMs = 2000;

// Whether a fixed frame length is also kept in real time (network runs).
bool clock_paced(const Args& args);
// The old game's command line: "korv3.exe" and its own switches.
std::string old_command_line(const Args& args);

// The frame-time line, or empty for an empty list.
std::string frame_time_report(std::vector<double> times_ms);

// What the pump's per-pass hooks count.
struct PassCounters {
    std::int32_t frames = 0;  // frames of the session, which end a --frames or --shot run
    // The menus' test hook counts the presented frames (and sets `observed`);
    // else the passes of the loop count. A pass that presented no frame (a
    // movie playing, the setup menu holding the game) runs `unobserved_pass`
    // in the hook's place, so that the frames go on and a --frames run ends.
    bool frames_by_observer = false;
    bool observed = false;
    std::int32_t passes = 0;
    std::function<void()> unobserved_pass;
    // The session's frame-time list: with --frame-times N, the time between
    // frames from the N-th frame on, in milliseconds; and the performance
    // counter's last reading (0 before the first).
    std::vector<double> frame_times;
    std::uint64_t last_reading = 0;
    // The frame a multiplayer mission entered through the menus first came
    // in (-1: not yet), which --frames-ingame and --shot-frame-ingame count from.
    std::int32_t game_in_frame = -1;
    // The menus' test hook asks the run to end (its lobby rounds reached).
    bool quit_asked = false;
};

// The lines of the drivers of a start into the menus whose awaited moment
// never came (no multiplayer mission entered for --frames-ingame or
// --shot-frame-ingame, the players a --click-players waits for never in),
// said after the run's loop; the run then ends with 1.
std::vector<std::string> drivers_not_reached(const Args& args, const PassCounters& counters,
                                             const std::array<std::int32_t, 8>& players_seen);

// The frame of the run's --shot: --shot-frame, or with --shot-frame-ingame
// that frame of the multiplayer mission (-1 while it has not come in).
std::int32_t shot_frame_of(const Args& args, const PassCounters& counters);
// Counts one frame of the session and, from the --frame-times frame on, adds
// the time since the previous frame (`reading` and `frequency` are the
// performance counter's value and its ticks per second).
void count_frame(PassCounters& counters, const Args& args, std::uint64_t reading, std::uint64_t frequency);
// The pump's per-pass hook and end test: the fixed clock's frame and the
// start-up's frame hook, the session's frame count and
// the end of a --frames or --shot run. `args`, `clock` and `counters` must
// outlive the pump's hooks.
void install_pass_hooks(SdlPump& pump, const Args& args, SdlClock& clock, PassCounters& counters);

// The input's hooks once the application exists: whether the game runs in a
// window (never with --hidden), whether it is in a mission, the focus watch
// (not with --hidden) and the pointer's placing. The objects given must
// outlive the input's hooks.
void fill_input_hooks(SdlInput& input, SdlWindow& window, const korv3::Korv3App& app, const Args& args);

// The key events of the run's scripted taps (--tap DIK@N[:M]) due at `frame`
// of the menus: a press at N, its release at M. Mission taps, and taps of the
// mouse button, wait for the missions.
struct ScriptedKey {
    int scancode = 0;  // SDL's scancode of the old key code
    bool down = false;
    bool operator==(const ScriptedKey&) const = default;
};
std::vector<ScriptedKey> scripted_keys_at(const Args& args, std::int32_t frame);

// The pointer's scripted moves and clicks in the menus due at `frame`: a
// click at X,Y@N (--click-at) puts the pointer at X,Y and presses the left
// button on frame N and lets it go two frames later; a rest (--hover-at) only
// puts the pointer there. X is on the 640-wide menu screen: a click whose
// fourth number is 2 is moved right by what the screen has beyond 640, one
// whose number is 1 by half of that. Clicks that wait for the mission, for
// players or sessions, or return from a mission, are left to those.
struct ScriptedPointer {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t button = -1;  // 1 pressed, 0 let go, -1 only moved
    bool operator==(const ScriptedPointer&) const = default;
};
inline constexpr std::int32_t kMenuScreenWidth = 640;
std::vector<ScriptedPointer> scripted_pointer_at(const std::vector<ScriptedClick>& clicks, std::int32_t frame,
                                                 std::int32_t screen_width);

}  // namespace session

}  // namespace sdlfe
