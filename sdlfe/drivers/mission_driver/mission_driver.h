#pragma once
// The mission run driver: for a mission opened straight from the command line
// (--mission), the function the session puts into the engine facade's
// per-frame test hook. Called once a presented frame, it plays the scripted
// parts of a test run of that mission: the network soak of a game started
// with --host or --join (timed mission, staged kills, state lines, the end of
// the game), the valve map, the fight checks, the frame times, scripted
// firing, keys and clicks, screenshots and screenshot series, and the end of
// the run after a number of frames. It ends the run by setting the session's
// stop flag, which the loop's end test reads. Beside it, the two input
// providers of the controls' input slot: the fire provider (--fire) and the
// drive provider (--net-drive).
//
// What it reaches of the game goes through a MissionWorld, so that the tests
// give a fake facade. Main thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sdlfe {

struct Args;

// The top state as the driver tells them apart.
enum class DriverState { mission, fade, pause, other };

class MissionWorld {
public:
    virtual ~MissionWorld() = default;
    virtual DriverState state() = 0;
    // The facade has drawn the first frame of the running mission.
    virtual bool mission_frame_drawn() = 0;
    // The mission is over: neither it, its fade nor its pause (nor a screen
    // over it) is up any more.
    virtual bool mission_left() { return state() == DriverState::other; }
    // The mission's load ran and failed.
    virtual bool mission_load_failed() = 0;
    virtual float mission_clock() = 0;
    virtual bool clock_counts_down() = 0;
    // The mission clock becomes `seconds` and counts down.
    virtual void count_down_from(float seconds) = 0;
    virtual std::uint64_t now_ms() = 0;
    virtual std::size_t working_set_kib() = 0;
    virtual bool staged_kill() = 0;
    virtual void keep_ahead(float metres) = 0;
    virtual std::string status_line() = 0;
    virtual std::string scores_text() = 0;
    virtual std::int32_t shots_in_flight() = 0;
    // The renderer writes its next presented frame to `path` (which must stay valid).
    virtual void next_picture(const char* path) = 0;
    // The renderer draws the frame it presented last again (writing the
    // picture asked for, if any).
    virtual void redraw_frame() = 0;
    // Empty when the renderer's last picture is in place at `path`, else why not.
    virtual std::string picture_failure(const std::string& path) = 0;
    // Ends the run with `status`: what it was run for failed.
    virtual void end_run(int status) = 0;
    // Selects weapon group `group` (0 or more; -1 keeps the current one) and
    // answers its number from 1 and its description.
    virtual std::pair<std::int32_t, std::string> weapon_group(std::int32_t group) = 0;
    virtual void toggle_objectives() = 0;
    virtual void set_hud_damage(float value) = 0;
    // A key event of the old key code through the program's input (false
    // when no scan code has that key code).
    virtual bool push_key(std::int32_t key, bool down) = 0;
    virtual void push_mouse_button(bool down) = 0;
    // The game's pointer at (x, y) of the 640 x 480 screen the dialogs are
    // laid out on.
    virtual void place_pointer(std::int32_t x, std::int32_t y) = 0;
    // The old key code of a command's first key.
    virtual std::int32_t command_key(std::int32_t command) = 0;
    // The nearest live hostile mech with a pilot's name: its handle, name and
    // distance from the player; none without a player or such a mech.
    struct NearMech {
        std::uint32_t handle = 0;
        std::string name;
        float distance = 0.0f;
    };
    virtual std::optional<NearMech> nearest_mech() = 0;
    // Moves the player to `distance` from the mech and turns it to face it;
    // false once the handle is no longer a mech.
    virtual bool keep_near_mech(std::uint32_t handle, float distance) = 0;
    // --vehicle-ahead: the first of the mission's vehicles whose place can be
    // read, those with weapons first, put `metres` ahead of the player on
    // its heading; its handle, name, weapon count and where the player stood.
    // None without a player or such a vehicle.
    struct PlacedVehicle {
        std::uint32_t handle = 0;
        std::string name;
        std::int32_t weapons = 0;
        std::array<float, 3> player_at{};
    };
    virtual std::optional<PlacedVehicle> place_vehicle_ahead(float metres) = 0;
    // --vehicle-hold: the player put back at `player_at`, facing the vehicle;
    // false (nothing done) once the vehicle is no live entity or its place cannot be read.
    virtual bool hold_at_vehicle(std::uint32_t handle, const std::array<float, 3>& player_at) = 0;
    // --turret-ahead: the switched-on turret nearest the player in the ground
    // plane, its distance; moving the player to a distance from it (no height
    // limit) and turning the player to face it.
    struct NearTurret {
        std::uint32_t handle = 0;
        float distance = 0.0f;
    };
    virtual std::optional<NearTurret> nearest_turret() = 0;
    virtual void move_player_toward(std::uint32_t handle, float distance) = 0;
    virtual void face(std::uint32_t handle) = 0;
    // The current weapon group's state after a click: a beam weapon's firing
    // state when the group's current weapon is one, else the group's ammunition.
    struct GroupState {
        bool beam = false;
        std::int32_t trigger_pressed = 0;
        std::int32_t trigger_held = 0;
        std::int32_t trigger_state = 0;
        std::int32_t firing = 0;
        std::int32_t beam_segments = 0;
        float ready = 0.0f;
        float origin_off = 0.0f;
        std::int32_t group = 0;
        std::int32_t ammo = 0;
    };
    virtual std::optional<GroupState> group_state() = 0;
    // The facade's last frame step in seconds.
    virtual float last_step_s() = 0;
    // The performance counter and its ticks per second.
    virtual std::uint64_t counter() = 0;
    virtual std::uint64_t counter_frequency() = 0;
    // The player's mech's heat while it has one (0 to 2), and whether it is shut down.
    struct PlayerHeat {
        float heat = 0.0f;
        bool shut_down = false;
    };
    virtual std::optional<PlayerHeat> player_heat() { return std::nullopt; }
};

// Process-wide values that the input providers read.
struct DriverShared {
    double soak_start_s = -1.0;
    std::int32_t staged_kills = 0;
    float clock_start = 0.0f;
    bool fire_now = false;
    std::uint32_t drive_number = 0;
};
DriverShared& driver_shared();

// The fight the command line scripts over a mission's counted frames (from
// 1): --mech-ahead keeps the player at its distance from the nearest mech,
// facing it; --fire holds the player's trigger from its frame on, with its
// lines (the group fired, the shots in flight every 5 frames, the mech's
// shut-down and restart from the heat). The mission run driver calls its
// steps for each of its frames, a start into the menus (MenusFight) for each
// frame its missions are on top.
class ScriptedFight {
public:
    ScriptedFight(const Args& args, MissionWorld& world) : args_(args), world_(world) {}
    // --mech-ahead's step of the frame.
    void mech_ahead(std::int32_t frame);
    // --fire's start: at its frame the group is chosen and the trigger held.
    void fire(std::int32_t frame);
    // --fire's lines of the frame, from its frame on.
    void fire_lines(std::int32_t frame);
    // The mission left: the mech kept near is no longer followed (its
    // handle may name another entity in the next mission).
    void left_mission() { near_mech_ = 0; }

private:
    const Args& args_;
    MissionWorld& world_;
    std::uint32_t near_mech_ = 0;
    bool player_shut_down_ = false;
};

// --mech-ahead and --fire in the missions a start into the menus enters
// (a fight reached by clicks through the campaign's briefing and LAUNCH):
// their frames are those on which the mission is the top state and has drawn
// its 3D view, counted over the process as --win counts them.
class MenusFight {
public:
    MenusFight(const Args& args, MissionWorld& world) : fight_(args, world), world_(world) {}
    // Once a frame of the menus' test hook.
    void operator()();
    std::int32_t frame() const { return frame_; }

private:
    ScriptedFight fight_;
    MissionWorld& world_;
    std::int32_t frame_ = 0;
};

class MissionDriver {
public:
    // `stop` is the session's stop flag; `frame_times` the session's list;
    // `valve_map` the valve-map step (empty without --valve-map), which ends
    // the run itself.
    MissionDriver(const Args& args, MissionWorld& world, bool multiplayer, bool& stop,
                  std::vector<double>& frame_times, std::function<void(std::int32_t)> valve_map);
    void operator()(std::int32_t presented);
    std::int32_t frame() const { return frame_; }

private:
    void soak();
    void counted_frame();

    const Args& args_;
    MissionWorld& world_;
    bool multiplayer_;
    bool& stop_;
    std::vector<double>& frame_times_;
    std::function<void(std::int32_t)> valve_map_;
    std::int32_t frame_ = 0;
    bool counting_ = false;
    // The count began at a failed load: the run ends as failed when it stops.
    bool load_failed_ = false;
    // The run was ended through the world (once).
    bool ended_ = false;
    void end_run(int status);
    bool shot_asked_ = false;
    bool started_ = false;
    bool over_ = false;
    std::uint64_t next_report_ms_ = 0;
    std::uint64_t last_reading_ = 0;
    ScriptedFight fight_;
    std::optional<MissionWorld::PlacedVehicle> placed_;
    std::uint32_t near_turret_ = 0;
    // The names of a screenshot series stay valid while the renderer holds them.
    std::deque<std::string> series_;
    // The last series picture asked for and not yet told: the renderer keeps
    // the answer of its last picture only, so each is told before the next.
    bool series_pending_ = false;
    bool series_failed_ = false;
    void tell_series_picture();
};

// The fire provider: the command's state, with command 61 held once the
// --fire frame came. The drive provider: the command's state, joined after the
// soak's start with the scripted drive's at the soak's elapsed mission seconds.
std::uint32_t fire_provider(std::int32_t command);
std::uint32_t drive_provider(std::int32_t command);
// Seconds of the soak: the start's clock minus the clock when it counts down, else the other way round.
double soak_elapsed(float clock_start, float clock, bool counts_down);
// The name of a series picture: the shot's name without a final ".bmp", "_", the frame + 1, ".bmp".
std::string series_name(const std::string& shot, std::int32_t frame);
// The second at which the next staged kill is due.
double staged_kill_due(std::int32_t kills_made, std::int64_t drive);

// The game's world for the driver, over the session's objects.
class SdlWindow;
}  // namespace sdlfe

namespace korv3 {
class GameEngine;
class Korv3App;
}  // namespace korv3

namespace sdlfe {
std::unique_ptr<MissionWorld> make_game_mission_world(korv3::GameEngine& engine, korv3::Korv3App& app,
                                                      SdlWindow& window);
// Puts the fire or the drive provider into the controls' input slot as asked
// (the drive provider wins when both are); the second takes it out again.
void install_mission_providers(const Args& args);
// The fire provider alone, for a start into the menus with --fire.
void install_fire_provider();
void remove_mission_providers();

// The valve-map step of the run's per-frame hook (--valve-map DIR with
// --mission NAME): on the first frame for which `in_mission` holds, the map
// of the mission numbered `mission_number` is written (valve handles resolved
// by `valve_name`) and `end_run` is called with the run's exit status: 0, or
// 1 when the map was not written. Nothing for an empty folder; at most once.
std::function<void(std::int32_t)> valve_map_frame_hook(const Args& args, std::int32_t mission_number,
                                                       std::function<bool()> in_mission,
                                                       std::function<const char*(std::uint32_t)> valve_name,
                                                       std::function<void(int)> end_run);

// Puts the missions' drivers (a mission start's run driver, --fire and
// --mech-ahead in the menus' missions) into the session's drivers
// (sdlfe/session/drivers.h); they always hold the input providers' slot for
// the run and take the providers out at its end.
void use_mission_driver();
}  // namespace sdlfe
