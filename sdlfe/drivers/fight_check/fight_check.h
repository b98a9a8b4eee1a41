#pragma once
// The headless fight check: two measuring hooks that compare runs of the same
// mission. The fight check follows every mech step by step and writes one
// summary once the mission clock reaches a threshold or the player's mech
// dies; the state print writes every mech's numbers after N game steps,
// closed by a 64-bit hash of the dump, so that two runs compare by one line.
// With them, the scripted input holds seven commands down in fixed windows of
// steps. They observe whatever mission runs; nothing here starts one.
//
// What is read of the game comes through a FightWorld, so that the tests give
// their own mechs and clock. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sdlfe {

// What the check reads of one mech.
struct FightMech {
    const void* identity = nullptr;  // the record's address
    bool player = false;
    bool has_transform = false;
    float transform[12] = {};  // three rotation rows, then the position
    float velocity[3] = {};
    float heat = 0.0f;
    float jump_fuel = 0.0f;
    float coolant = 0.0f;
    bool has_controls = false;
    float throttle = 0.0f;  // effective, then commanded
    float commanded_throttle = 0.0f;
    bool has_torso = false;
    float twist = 0.0f;  // the free look's yaw and pitch, then the torso's own twist
    float pitch = 0.0f;
    float torso_yaw = 0.0f;
    bool has_aim = false;
    float aim[2] = {};
    // Each body part's armour and internal structure, in list order.
    std::vector<std::pair<float, float>> parts;
    // The reload timers of weapons 0 to 15 (stopping at the weapon count); an empty slot has none.
    std::vector<std::optional<float>> reload;
    // Whether each of those weapons holds a beam on: a beam that comes on is a shot.
    std::vector<bool> beams;
    float death_time = 0.0f;
    // Destroyed (its motion state the dead one), before its wreck is listed.
    bool destroyed = false;
    // Shut down or shutting down (the heat's or the player's own).
    bool shut_down = false;
};

// What the check reads of a vehicle or a turret that fires: a vehicle's
// reload timers, as a mech's; a turret's next fire time, which each shot moves
// on, and whether its beam is on.
struct FightShooter {
    const void* identity = nullptr;  // the record's address
    bool turret = false;
    std::vector<float> reload;
    float next_fire_time = 0.0f;
    bool beam_on = false;
};

// Where the check reads the game.
class FightWorld {
public:
    virtual ~FightWorld() = default;
    // The mechs of the sensors' list, in list order.
    virtual std::vector<FightMech> mechs() = 0;
    // The mission's vehicles and turrets (none by default).
    virtual std::vector<FightShooter> shooters() { return {}; }
    virtual float mission_clock() = 0;
    virtual std::uint64_t steps_run() = 0;
    virtual std::uint32_t first_seed() = 0;
    virtual std::uint64_t aim_previews() = 0;
    // What the player's HUD draws beside the game's own numbers at this
    // moment (the HUD line's text after "kv3: hud at T s: "); empty without a HUD.
    virtual std::string hud_line() { return {}; }
};

struct FightTotals {
    float first_ai_shot = -1.0f;
    float first_player_hit = -1.0f;
    std::int32_t ai_shots = 0;
    std::int32_t player_shots = 0;
    std::int32_t player_hits = 0;
    std::int32_t ai_hits = 0;
    double player_damage = 0.0;
    double ai_damage = 0.0;
    bool player_dead = false;
    std::int32_t ai_dead = 0;
    std::int32_t vehicle_shots = 0;
    std::int32_t turret_shots = 0;
    // The player's mech as last tracked: its throttle (effective and asked for) and its
    // speed over the ground (the velocity without its vertical part).
    float player_throttle = 0.0f;
    float player_throttle_target = 0.0f;
    float player_speed = 0.0f;
    // The times the player's mech shut down.
    std::int32_t player_shut_downs = 0;
};

struct FightTrack {
    bool seen = false;
    bool dead = false;
    bool destroyed = false;
    bool shut_down = false;
    bool player = false;
    float last_position[3] = {};
    float last_parts_total = 0.0f;
    float death_baseline = 0.0f;
    double path = 0.0;
    std::vector<float> last_reload;
    std::vector<bool> last_beams;
};

// The fight check's and the state print's process-wide state.
class FightCheck {
public:
    // Armed by --fight-report (seconds above 0) and --step-state (steps above 0).
    float threshold = 0.0f;
    std::int32_t steps = 0;

    // One step of tracking at the mission clock.
    void track(FightWorld& world, float clock);
    // The fight check's step: tracks, then writes the summary once the clock
    // reaches the threshold or the player died. Whether it wrote it now.
    bool step(FightWorld& world);
    // Before a step, while the summary is still to come: the HUD line every
    // 5 s of the mission's time (the HUD as the last frame drew it, and the
    // game as it stood then). Whether it wrote it now.
    bool hud_step(FightWorld& world);
    // The state print before the step numbered `step_number`: the dump once,
    // at the first number above N. Whether it printed it now.
    bool state_print(FightWorld& world, std::uint64_t step_number);
    // The summary and the dump with its hash line.
    std::string report(float clock) const;
    std::string state_line(FightWorld& world, float clock) const;

    bool report_written() const { return report_written_; }
    bool state_printed() const { return state_printed_; }
    // An armed state print that can no longer come (`what` ended first, e.g.
    // "the mission ended"): says once that step N was not reached, with the
    // number of the last step the print saw. Whether it said it now; false when not armed, printed
    // or already said.
    bool tell_state_missed(const char* what);
    // An armed summary that has not come by the run's end (its --frames came
    // first): written then, said to be early. Whether it wrote it now.
    bool report_at_run_end(FightWorld& world);
    // The same for an armed fight report whose mission never ran a step (a
    // run that never entered a mission); a report past a mission's end is
    // not missed, the run's frames ended it.
    bool tell_report_missed(const char* what);
    // Both checks asked for are done (a check not armed counts as done; false when neither is).
    bool finished() const;
    std::uint64_t last_step() const { return last_step_; }
    const FightTotals& totals() const { return totals_; }

private:
    // A vehicle's or a turret's shots since the last step.
    void track_shooters(FightWorld& world);

    FightTotals totals_;
    std::map<const void*, FightTrack> tracks_;
    std::map<const void*, FightShooter> shooters_;
    std::uint64_t last_step_ = 0;
    // The next mission time at which the HUD line is written (every 5 s).
    float next_hud_line_ = 0.0f;
    bool report_written_ = false;
    bool state_printed_ = false;
    bool state_missed_ = false;
    bool report_missed_ = false;
    bool stepped_ = false;
};

// The process's check and the world it reads (the game's, unless a test sets another).
FightCheck& fight_check();
FightWorld& fight_world();
void set_fight_world(FightWorld* world);

// 64-bit FNV-1a with the test drivers' starting value 0x14650FB0739D0383.
std::uint64_t state_hash(const std::string& text);

// The scripted input: the command's state with bit 2 (held) added for the
// seven commands in their windows of steps, judged on `step`.
std::uint32_t scripted_step_input(std::int32_t command, std::uint32_t state, std::uint64_t step);

// The step hook's scripted mouse motion while --step-state is on: on steps
// 340 to 399, x + 7 (to 359), - 25 (to 379), + 10 (to 399), and y + 2 on
// steps that are a multiple of 3, - 1 on the others; false on other steps.
bool scripted_step_motion(std::uint64_t step, float* x, float* y);

// --pin-start's clock reset: at each full reset of the fixed-step clock the
// scene's frame counter becomes 1,000,000 and both game times of the game
// clock 1000 s, so a mission's game time starts at 1000 seconds.
void pin_start_reset(bool full);

// Installs the checks that the command line arms: with the fixed clock, the
// frame-step hooks (the state print before each step; after it the step hook:
// with --step-state the camera's mode 0 at step 360 and the scripted mouse
// motion, then the fight check) and the scripted input in the controls'
// input slot while --step-state is on; --pin-start's clock reset. Nothing
// when none is armed.
void install_fight_check(float fight_report, std::int32_t step_state, bool pin_start = false);
void remove_fight_check();
// Once a frame, when the fixed-step frame is not in force, in the mission:
// the same work from the test drivers' per-frame hooks.
void fight_check_frame();

// Puts the checks' start into the session's drivers (sdlfe/session/drivers.h).
void use_fight_check();

}  // namespace sdlfe
