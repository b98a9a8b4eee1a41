#pragma once
// The run's drivers, as the session sees them. The campaign chain, the action
// chain, the mission driver (with --fire and --mech-ahead in the menus), the
// fight check and the menus' soak play an unattended run from the per-frame
// hooks; each stands in a library of its own above the session
// (sdlfe/drivers/<role>/), and the session links none of them. A driver that
// the program links puts its start into its slot here (the program's main
// calls the driver's use_ function); the session calls the slots at fixed
// places of its run, in the order the hooks wrap each other. An empty slot:
// that driver is not in the program, and what would ask for it does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korv3 {
class GameEngine;
class Korv3App;
}  // namespace korv3

namespace sdlfe {

struct Args;
struct ScriptedClick;
class SdlPump;
class SdlWindow;

namespace session {
struct PassCounters;
}

// What the session lends the drivers of one run: all of it outlives the run's
// loop and the drivers' holds.
struct DriverRun {
    const Args& args;
    korv3::GameEngine& engine;
    korv3::Korv3App& app;
    SdlWindow& window;
    SdlPump& pump;
    session::PassCounters& counters;
    // The menus' scripted clicks: the command line's, then a briefing start's.
    const std::vector<ScriptedClick>& menu_clicks;
    // A start into the menus; a mission opened from the command line and its number.
    bool menus_start = false;
    bool mission_start = false;
    std::int32_t mission_number = 0;
    // The session's stop flag, which a mission start's loop end test reads,
    // and the frame-time list such a start reports.
    bool& stop_run;
    std::vector<double>& mission_frame_times;
    // Ends the run with `status` (the first status given stands).
    std::function<void(int)> end_run;
    // The menus' next series picture: the last one asked for is told first.
    std::function<void(const char*)> next_series_picture;
};

// What a driver keeps for the run; its end takes the driver's hooks out again.
class RunDriver {
public:
    virtual ~RunDriver() = default;
    // All the driver was asked to do is done (the fight check's end of a
    // --frames or --shot run into the menus).
    virtual bool finished() { return false; }
    // After the run's loop: says what the driver waited for and never saw;
    // whether the run failed by it.
    virtual bool failed_after_loop() { return false; }
};

using DriverStart = std::function<std::unique_ptr<RunDriver>(DriverRun&)>;

struct RunDrivers {
    // Before the application starts: the fight check and the state print
    // (--fight-report, --step-state, --pin-start), from the fixed steps'
    // hooks, or once a frame from the drivers below.
    std::function<std::unique_ptr<RunDriver>(const Args&)> fight_check;
    // Then, in this order, once the pump's hooks stand: the menus' test hook
    // (the soak of a multiplayer game, the scripted clicks and taps, --win,
    // --lose), the campaign chain, the action chain, and the missions' driver
    // (a mission start's run driver, --fire and --mech-ahead in the menus'
    // missions). Each wraps the per-frame hooks that stand before it.
    DriverStart menus_soak;
    DriverStart campaign_chain;
    DriverStart action_chain;
    DriverStart missions;
};

// The program's drivers.
RunDrivers& run_drivers();

}  // namespace sdlfe
