#pragma once
// The action chain: a test driver that plays the Instant Action cases and the
// training missions without a person at the controls, inside an ordinary
// session started with --action-chain. Like the campaign chain it watches the
// application's top state and, a fixed number of frames into each, sends what
// a player would send through the screens' own commands; inside a mission it
// presses keys through real key events. Every step is told in one
// "kv3: modes " line; its `done` flag ends the session's loop.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdlfe/drivers/campaign_chain/campaign_chain.h"

namespace korv3 {
class ActionGame;
class GameEngine;
class Korv3App;
class Objective;
}  // namespace korv3

namespace qrdr {
struct Node;
}

namespace sdlfe {

// What --action-chain's text asks for: "training" exactly, or the modes run
// over world rows and scenarios ("c2:4" is world row 1, scenario 4 alone).
struct ActionOptions {
    bool training = false;
    std::int32_t first_world = 0;
    std::int32_t last_world = 3;
    std::int32_t first_scenario = 1;
    std::int32_t last_scenario = 5;
};
ActionOptions action_options(const std::string& text);

// "c1" .. "c4" for the stock world rows, "mod row N" (N = row + 1) after them.
std::string action_world_name(std::int32_t row);

// The current pilot's Instant Action tallies.
struct ActionTallies {
    std::int32_t player_kills = 0;
    // The count a won mission raises, then the one a lost mission raises.
    std::int32_t attack_won = 0;
    std::int32_t attack_lost = 0;
    std::int32_t defend_won = 0;
    std::int32_t defend_lost = 0;
    std::int32_t best_wave = 0;
    bool operator==(const ActionTallies&) const = default;
};

// The tallies of the pilot's Instant Action record, read from the words its
// rows show on the pilot screen.
ActionTallies action_tallies(const korv3::ActionGame& game);

// The running Instant Action game.
struct ActionRunning {
    std::int32_t mode = 0;  // 1 and 2 are the wave modes
    std::int32_t wave = 0;
    std::int32_t world = -1;
    std::int32_t mission = -1;
};

// A training game: its current mission number (the lesson set it plays), its
// current lesson (the objective set shown, -1 none) and its four missions'
// passed flags.
struct TrainingFacts {
    std::int32_t mission = 0;
    std::int32_t lesson = -1;
    std::array<bool, 4> passed{};
};

// What a valve's trigger in the AI's valve file asks of the player.
struct ValveTrigger {
    std::string owner;
    std::string area;
    bool weapon_fired = false;
    bool mech_hit = false;
    bool player_inside = false;
};

// The trigger in the AI's valve file (its node tree) that drives the valve:
// a list whose element 10 is a text (the area) and which names the valve in
// a text at element 11 or later; its owner is the text before the list the
// search went into on the tree's first two levels (a list with no text before
// it keeps the owner found above). Elements count as the
// file's list arrays count them, the count first. Nullopt when none does.
std::optional<ValveTrigger> find_valve_trigger(const qrdr::Node* root, const std::string& valve);

// What the action chain reaches beyond the campaign chain's world: the
// Instant Action screen, the games' tallies, the pause, the command map and
// the player moves of the training lessons. A question answers
// nullopt/false when its screen or game is not there.
struct ActionWorld {
    ChainWorld chain;

    std::function<std::optional<ActionTallies>()> tallies;
    std::function<std::optional<ActionRunning>()> running;
    // The loaded world's index (-1 none).
    std::function<std::int32_t()> mission_world;

    // The Instant Action screen: its world list (row chosen, the chosen
    // item's world number, 0 none), its scenario list (stepped to a row; its
    // row and shown text, empty for none), the ally lists 0..4 and the enemy
    // configuration lists 0..5 set to an item, whether the enemy lists are
    // shown (not the wave), and its commands.
    std::function<bool()> action_screen_present;
    std::function<void(std::int32_t)> select_world_row;
    std::function<std::int32_t()> selected_world_number;
    std::function<void(std::int32_t)> step_scenario_to;
    std::function<std::int32_t()> scenario_row;
    std::function<std::string()> scenario_shown;
    std::function<void(std::int32_t, std::int32_t)> set_ally;
    std::function<bool()> enemy_lists_shown;
    std::function<void(std::int32_t, std::int32_t)> set_enemy_config;
    std::function<void(std::int32_t)> action_command;

    // The pause state pushed; the pause screen's command (false without it).
    std::function<void()> push_pause;
    std::function<bool(std::int32_t)> pause_command;

    // The current pilot's training game, and the pilot screen's selected
    // pilot's when its game is one.
    std::function<std::optional<TrainingFacts>()> training;
    std::function<std::optional<TrainingFacts>()> selected_training;
    // The open objectives of the running mission, in tree order.
    std::function<std::vector<const korv3::Objective*>()> open_objectives;

    // The first key word bound to the named command; 0 for none.
    std::function<std::int32_t(const std::string&)> command_key;

    // A living, placed entity of that name.
    std::function<std::optional<std::uint32_t>(const std::string&)> entity_by_name;
    std::function<std::optional<std::array<float, 3>>(std::uint32_t)> entity_position;
    std::function<std::optional<std::array<float, 3>>(std::uint32_t)> node_position;
    std::function<void(const std::array<float, 3>&)> move_player_to;
    std::function<void(const std::array<float, 3>&)> face_player_toward;
    // Puts the player in the AI region's centre; false when there is no region of that name.
    std::function<bool(const std::string&)> move_player_into_region;
    std::function<bool(const std::string&)> region_exists;
    // The valve's name (empty when the handle names none).
    std::function<std::string(std::uint32_t)> valve_name;
    std::function<std::optional<ValveTrigger>(const std::string&)> valve_trigger;
};

class ActionChain {
public:
    ActionChain(ActionWorld world, const ActionOptions& options);
    ActionChain(const ActionChain&) = delete;
    ActionChain& operator=(const ActionChain&) = delete;

    // A key code of the old game and down (true) or up; set by the session.
    std::function<void(std::int32_t, bool)> key_injector;

    // The whole work of one frame; nothing once done.
    void modes_frame();
    bool done() const { return done_; }

    // A key word of the command map (low byte the key; 0x100 Alt, 0x200 Ctrl,
    // 0x400 Shift held with it), released `frames` frames later.
    void modes_press_key(std::int32_t word, std::int32_t frames);
    void modes_press_command(const std::string& command, std::int32_t frames = 2);

    const std::string& case_name() const { return case_name_; }
    std::int32_t cases_started() const { return cases_started_; }
    std::int32_t missions_passed() const { return missions_passed_; }
    std::int32_t lessons_not_met() const { return lessons_not_met_; }

private:
    void log(const std::string& text) const;
    void answer_pilot_screen();
    void next_case();
    void run_round();
    void debriefing();
    void training_step();
    void lesson_step();
    void act_on(const korv3::Objective& objective);
    void valve_triggers(const korv3::Objective& objective);
    bool strike(std::uint32_t entity);
    // The mission is marked ended and sent the exit command.
    void end_mission();

    ActionWorld world_;
    bool training_ = false;
    std::int32_t lesson_ = -2;
    std::int32_t lesson_start_ = 0;
    std::int32_t lesson_steps_ = 0;
    std::int32_t missions_passed_ = 0;
    std::int32_t lessons_not_met_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> releases_;
    std::int32_t frame_count_ = 0;
    bool done_ = false;
    const void* last_state_ = nullptr;
    bool last_was_attract_ = false;
    std::int32_t frames_in_state_ = 0;
    // The stuck rule's clock: as the state's, but the main menu's attract
    // show does not restart it.
    std::int32_t frames_alone_ = 0;
    float alone_since_ = 0.0f;
    std::int32_t core_frames_ = 0;
    std::int32_t world_row_ = 0;
    std::int32_t scenario_ = 1;
    std::int32_t round_ = 1;
    std::int32_t cases_started_ = 0;
    std::int32_t first_world_ = 0;
    std::int32_t last_world_ = 3;
    std::int32_t first_scenario_ = 1;
    std::int32_t last_scenario_ = 5;
    bool ends_won_ = true;
    bool pilot_made_ = false;
    bool briefing_launched_ = false;
    bool end_logged_ = false;
    bool quit_sent_ = false;
    std::int32_t kills_ = 0;
    std::int32_t hits_ = 0;
    std::int32_t start_wave_ = 0;
    std::int32_t tallied_expected_ = 0;
    std::int32_t tallied_not_ = 0;
    std::string case_name_;
    ActionTallies saved_tallies_;
};

// The session's world over its objects: the campaign chain's, and the rest.
ActionWorld game_action_world(korv3::GameEngine& engine, korv3::Korv3App& app);

// The session's key injector: a key event of the first SDL scancode that
// stands for the old key code, into SDL's queue; a code no scancode stands
// for is dropped.
void push_old_key(std::int32_t code, bool down);

// Puts the chain's start (--action-chain) into the session's drivers
// (sdlfe/session/drivers.h).
void use_action_chain();

}  // namespace sdlfe
