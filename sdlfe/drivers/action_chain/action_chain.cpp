/*
 * Plays instant action or training through the game's own menus with nobody at the keyboard, and
 * logs whether each case or lesson ended as expected. modes_frame runs once a frame: it sends due
 * key releases, sees which state is on top and for how long, and takes the step that belongs to
 * it. Case, round and lesson counters carry the plan from one state to the next. The chain reaches
 * the game through the callbacks in ActionWorld, which game_action_world fills from the engine,
 * and ActionChainRun hooks it into the frame observer and the quit check.
 */
#include "sdlfe/drivers/action_chain/action_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL3/SDL.h>

#include "draxel/qin/command_map.h"
#include "draxel/qin/default_commands.h"
#include "draxel/qreader/entries.h"
#include "draxel/qreader/node.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/valve.h"
#include "korv3/app/action_screen.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/pause_screen.h"
#include "korv3/app/pilot_screen.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/mission/mission.h"
#include "korv3/objectives/objective.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "sdlfe/input/keycodes.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/window/pump.h"

namespace sdlfe {

namespace {

// Numbers that the screens take as buttons or commands. Each belongs to one screen, so equal
// values such as kBriefLaunch and kPauseQuit do not clash.
constexpr std::int32_t kInstantActionButton = 0;
constexpr std::int32_t kTrainingButton = 3;
constexpr std::int32_t kPilotContinue = 24;
constexpr std::int32_t kBriefLaunch = 1;
constexpr std::int32_t kActionLaunch = 4;
constexpr std::int32_t kPauseQuit = 1;
constexpr std::int32_t kDebriefContinue = 0;
constexpr std::int32_t kDebriefAbort = 2;
// These limits count core frames, which start again whenever the mission state comes back on top.
constexpr std::int32_t kRoundFrameLimit = 20000;
constexpr std::int32_t kLessonFrameLimit = 6000;
constexpr std::int32_t kReplayFrame = 90;
constexpr std::int32_t kFirstStrikeFrame = 60;
// The held keys use the same numbering as the low byte of a key word; push_old_key turns both into
// SDL scancodes.
constexpr std::int32_t kAltKey = 56;
constexpr std::int32_t kCtrlKey = 29;
constexpr std::int32_t kShiftKey = 42;

constexpr const char* kScenarioNames[] = {"Battle", "Battle Waves", "Battle Progression", "Attack", "Defend"};

// Scenarios count from 1, so 4 is "Attack"; a number outside 1 to 5 gives "?".
const char* scenario_name(std::int32_t scenario) {
    return scenario >= 1 && scenario <= 5 ? kScenarioNames[scenario - 1] : "?";
}

const char* objective_kind_name(std::int32_t kind) {
    // The position in this table is the objective's kind, so the order must follow the kind
    // numbers.
    static constexpr const char* kNames[] = {
        "group",          "destroy",        "node_change",   "reach_area",    "valve_change",  "reach_velocity",
        "aim_at_object",  "target_object",  "time_limit",    "view_object",   "face_object",   "heat_warning",
        "User_Command",   "joystick_press", "key_press",     "mouse_press",   "weapon_fire",   "weapon_select",
        "weapon_group_select"};
    return kind >= 0 && kind <= 18 ? kNames[kind] : "?";
}

}  // namespace

// Turns the argument into ranges of worlds and scenarios, both ends included. "c2:4" gives world
// row 1 and scenario 4 alone, "c2" keeps the default scenarios, and "all" keeps every default.
// "training" sets the training flag and leaves the ranges alone.
ActionOptions action_options(const std::string& text) {
    ActionOptions options;
    if (text == "training") {
        options.training = true;
        return options;
    }
    if (text.size() >= 2 && text != "all" && text[0] == 'c' && text[1] >= '1' && text[1] <= '9') {
        options.first_world = text[1] - '1';
        options.last_world = options.first_world;
    }
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        // The colon is looked for whatever stands before it, so "all:3" keeps the default worlds
        // and plays scenario 3 in each.
        options.first_scenario = static_cast<std::int32_t>(std::strtol(text.c_str() + colon + 1, nullptr, 10));
        options.last_scenario = options.first_scenario;
    }
    return options;
}

// Rows count from 0 and names from 1: row 0 is "c1", row 4 is "mod row 5".
std::string action_world_name(std::int32_t row) {
    if (row >= 0 && row <= 3) return "c" + std::to_string(row + 1);
    return "mod row " + std::to_string(row + 1);
}

namespace {

// Without a text to compare, any text node with a value passes. The null test comes first because
// strcmp must not get a null pointer.
bool is_text(const qrdr::Node& node, const char* text = nullptr) {
    return node.type == qrdr::kText && node.value.text != nullptr &&
           (text == nullptr || std::strcmp(node.value.text, text) == 0);
}

bool is_one(const qrdr::Node& node) {
    return node.type == qrdr::kWhole && node.value.i == 1;
}

// Searches depth first and returns the first list that names the valve. A trigger list has its
// area as text at element 10 and valve names from element 11 on; elements 2, 5 and 9 are its
// conditions.
std::optional<ValveTrigger> search_trigger(const qrdr::Node& node, const std::string& valve, int depth,
                                           const std::string& owner) {
    if (node.type != qrdr::kList || node.value.list == nullptr) return std::nullopt;
    const qrdr::Node* elements = node.value.list;
    // Element 0 holds the number of elements, itself included, so the contents are 1 to count - 1.
    // With a count of 13, elements 11 and 12 can name valves.
    const std::int32_t count = elements[0].value.i;
    if (count > 11 && is_text(elements[10])) {
        for (std::int32_t i = 11; i < count; ++i) {
            if (!is_text(elements[i], valve.c_str())) continue;
            ValveTrigger trigger;
            trigger.owner = owner;
            trigger.area = elements[10].value.text;
            trigger.weapon_fired = is_one(elements[2]);
            trigger.mech_hit = is_one(elements[5]);
            trigger.player_inside = is_one(elements[9]);
            return trigger;
        }
    }
    std::string before;
    for (std::int32_t i = 1; i < count; ++i) {
        const qrdr::Node& element = elements[i];
        // Each text replaces the one before, so the nearest text ahead of a list names its owner.
        if (is_text(element)) before = element.value.text;
        if (element.type != qrdr::kList) continue;
        // Deeper lists, and a list with no text before it, belong to the owner their parent found.
        const std::string& next_owner = depth < 2 && !before.empty() ? before : owner;
        if (auto found = search_trigger(element, valve, depth + 1, next_owner)) return found;
    }
    return std::nullopt;
}

}  // namespace

// The search starts with an empty owner, which stays empty if no text stands ahead of the lists on
// the way down. The result holds its own strings, so the tree may be freed afterwards.
std::optional<ValveTrigger> find_valve_trigger(const qrdr::Node* root, const std::string& valve) {
    if (root == nullptr) return std::nullopt;
    return search_trigger(*root, valve, 0, std::string());
}

// World and scenario start at the low end of their ranges; the firsts are kept too, because the
// scenario goes back to its first for each new world.
ActionChain::ActionChain(ActionWorld world, const ActionOptions& options)
    : world_(std::move(world)),
      training_(options.training),
      world_row_(options.first_world),
      scenario_(options.first_scenario),
      first_world_(options.first_world),
      last_world_(options.last_world),
      first_scenario_(options.first_scenario),
      last_scenario_(options.last_scenario) {}

void ActionChain::log(const std::string& text) const {
    world_.chain.line("kv3: modes " + text);
}

// The low byte of the word is the key; 0x100 adds Alt, 0x200 Ctrl and 0x400 Shift. 0x510 is thus
// key 16 with Alt and Shift. The press goes out now and the release is queued, since the game
// needs frames in between to see the key down.
void ActionChain::modes_press_key(std::int32_t word, std::int32_t frames) {
    const std::int32_t code = word & 0xff;
    // A code of 0 means no key, which is also what a command without a key yields.
    if (!key_injector || code == 0) return;
    const std::int32_t held[] = {(word & 0x100) != 0 ? kAltKey : 0, (word & 0x200) != 0 ? kCtrlKey : 0,
                                 (word & 0x400) != 0 ? kShiftKey : 0};
    // Held keys go down before the main key and come up after it, so the game sees the full
    // combination for the whole press.
    for (const std::int32_t key : held)
        if (key != 0) key_injector(key, true);
    key_injector(code, true);
    // With frames 2 at frame count 100, the release goes out in the modes_frame call that raises
    // the count to 102.
    const std::int32_t at = frame_count_ + frames;
    releases_.emplace_back(at, code);
    for (const std::int32_t key : held)
        if (key != 0) releases_.emplace_back(at, key);
}

void ActionChain::modes_press_command(const std::string& command, std::int32_t frames) {
    modes_press_key(world_.command_key ? world_.command_key(command) : 0, frames);
}

// The chain's single entry point, meant to be called once a frame, since every wait and limit is
// counted in calls. After done_ is set it does nothing, so releases still queued then are not
// sent.
void ActionChain::modes_frame() {
    if (done_) return;
    const ChainTop top = world_.chain.top();
    const float now = world_.chain.real_time ? world_.chain.real_time() : 0.0f;
    if (top.id != last_state_) {
        // The main menu left alone a minute shows its attract movie and comes
        // back (at once without the movie): the menu is still left alone.
        const bool attract = top.kind == ChainState::kAttract;
        // Both the state entered and the one just left must be something other than the attract
        // movie. Otherwise a menu and movie taking turns would restart the count each time and
        // never be found stuck.
        if (!attract && !last_was_attract_) {
            frames_alone_ = 0;
            alone_since_ = now;
        }
        last_state_ = top.id;
        last_was_attract_ = attract;
        // The first frame of a state counts as 1. Steps that wait for an exact frame with ==
        // therefore run at most once per visit.
        frames_in_state_ = 1;
    } else {
        ++frames_in_state_;
    }
    ++frames_alone_;
    ++frame_count_;
    // Releases queued in one state go out whatever the state is now.
    for (auto it = releases_.begin(); it != releases_.end();) {
        // Entries keep their queued order, so a main key is released before its held keys when all
        // fall due together.
        if (it->first <= frame_count_) {
            if (key_injector) key_injector(it->second, false);
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }
    switch (top.kind) {
        case ChainState::kMain:
            if (frames_in_state_ == 30 && !pilot_made_ && world_.chain.main_menu_present())
                world_.chain.press_main_button(training_ ? kTrainingButton : kInstantActionButton);
            break;
        case ChainState::kPilot:
            if (frames_in_state_ == 20 && world_.chain.pilot_screen_present() && !world_.chain.state_changes_queued())
                answer_pilot_screen();
            break;
        case ChainState::kAction:
            if (frames_in_state_ == 20) next_case();
            break;
        case ChainState::kLoad:
            // The briefing may become ready later than frame 11, so this asks again each frame;
            // briefing_launched_ limits it to one launch until the flag is cleared for the next
            // mission.
            if (frames_in_state_ >= 11 && !briefing_launched_ && world_.chain.briefing_ready()) {
                briefing_launched_ = true;
                world_.chain.briefing_command(kBriefLaunch);
            }
            break;
        case ChainState::kCore:
            // This also runs when the mission comes back from under another state, so all counts
            // are per visit.
            if (frames_in_state_ == 1) {
                core_frames_ = 0;
                kills_ = 0;
                hits_ = 0;
                end_logged_ = false;
                quit_sent_ = false;
                lessons_not_met_ = 0;
                // -2 differs from every lesson and from -1, which means no lesson, so the first
                // training_step sees a change and sets the lesson's start frame.
                lesson_ = -2;
            }
            if (training_) {
                training_step();
            } else {
                run_round();
            }
            break;
        case ChainState::kPause:
            if (frames_in_state_ == 5) (void)world_.pause_command(kPauseQuit);
            break;
        case ChainState::kWin:
            if (frames_in_state_ == 60) debriefing();
            break;
        default:
            break;
    }
    // Differs from the old game: a state outside the mission that never moves on ends the run as stuck, not never.
    // (A mission that cannot load drops back to the main menu, which is pressed once.)
    if (!done_ && top.kind != ChainState::kCore && chain_stuck(frames_alone_, now - alone_since_)) {
        // Missions are left out of this test because rounds and lessons have frame limits of their
        // own.
        log(chain_format("stuck in %s", top.kind == ChainState::kNone ? "?" : top.name.c_str()));
        done_ = true;
    }
}

// Instant action passes here once, with a new pilot. Training comes back after each mission and
// continues with the same pilot until all four missions are passed.
void ActionChain::answer_pilot_screen() {
    if (!training_) {
        if (pilot_made_) return;
        world_.chain.new_pilot("Actions");
    } else {
        const std::optional<TrainingFacts> selected =
            world_.selected_training ? world_.selected_training() : std::nullopt;
        // pilot_made_ is required because the screen may first show an older pilot who has passed
        // everything; the run must not end before its own pilot has played.
        if (selected && pilot_made_ &&
            std::all_of(selected->passed.begin(), selected->passed.end(), [](bool passed) { return passed; })) {
            log(chain_format("training done: %d missions passed by their lessons", missions_passed_));
            done_ = true;
            return;
        }
        if (!pilot_made_) world_.chain.new_pilot("Trainee");
    }
    world_.chain.pilot_command(kPilotContinue);
    pilot_made_ = true;
    // A new mission follows, so its briefing must be launched again.
    briefing_launched_ = false;
}

// First closes the case that has just been played, if there is one, by comparing its tallies, then
// sets up and launches the next. An empty case_name_ marks the first visit, when there is nothing
// to compare.
void ActionChain::next_case() {
    if (!world_.action_screen_present || !world_.action_screen_present()) return;
    if (!case_name_.empty()) {
        // Without an action game the tallies count as zeros.
        const ActionTallies now = world_.tallies().value_or(ActionTallies{});
        const ActionTallies& was = saved_tallies_;
        // Attack and Defend must raise exactly the counter for the planned ending: with attack_won
        // saved as 2 and a planned win, 3 is expected. The other scenarios must leave all four
        // counters as they were.
        bool expected = false;
        if (scenario_ == 5) {
            expected = ends_won_ ? now.defend_won == was.defend_won + 1 : now.defend_lost == was.defend_lost + 1;
        } else if (scenario_ == 4) {
            expected = ends_won_ ? now.attack_won == was.attack_won + 1 : now.attack_lost == was.attack_lost + 1;
        } else {
            expected = now.attack_won == was.attack_won && now.attack_lost == was.attack_lost &&
                       now.defend_won == was.defend_won && now.defend_lost == was.defend_lost;
        }
        log(chain_format("case %s ended: player kills %d -> %d, attack %d/%d, defend %d/%d, best wave %d: %s",
                         case_name_.c_str(), was.player_kills, now.player_kills, now.attack_won, now.attack_lost,
                         now.defend_won, now.defend_lost, now.best_wave,
                         expected ? "tallied as the exe tallies" : "NOT tallied as expected"));
        ++(expected ? tallied_expected_ : tallied_not_);
        ++cases_started_;
        // Scenarios run inside worlds: with scenarios 1 to 5, row 0 scenario 5 is followed by row
        // 1 scenario 1.
        if (++scenario_ > last_scenario_) {
            scenario_ = first_scenario_;
            ++world_row_;
        }
        if (world_row_ > last_world_) {
            log(chain_format("done: %d cases, %d tallied as expected, %d not", cases_started_, tallied_expected_,
                             tallied_not_));
            done_ = true;
            return;
        }
    }
    // Despite its name, the counter rises when a case is closed, so here it is the number of cases
    // before this one. It varies the line-up: for n = 5 there are 5 % 3 = 2 lancemates, and 5 % 4
    // = 1 extra enemy slot makes 2 slots.
    const std::int32_t n = cases_started_;
    world_.select_world_row(world_row_);
    // Scenarios count from 1, the list's rows from 0.
    world_.step_scenario_to(scenario_ - 1);
    const std::int32_t lancemates = n % 3;
    for (std::int32_t i = 0; i < lancemates; ++i) world_.set_ally(2 + i, i + 6);
    if (scenario_ > 3) world_.set_ally(1, 1);
    const bool enemy_lists = world_.enemy_lists_shown();
    std::int32_t enemy_slots = 1;
    if (enemy_lists) {
        const std::int32_t extra = n % 4;
        for (std::int32_t i = 0; i < extra; ++i) world_.set_enemy_config(i, i + 4);
        enemy_slots = extra + 1;
    }
    // Even cases end won and odd ones lost. As a world has five scenarios, a full run swaps the
    // ending of each scenario from one world to the next: Attack is case 3, lost, in the first and
    // case 8, won, in the second.
    ends_won_ = n % 2 == 0;
    round_ = 1;
    case_name_ = action_world_name(world_row_) + " " + scenario_name(scenario_);
    const std::string shown = world_.scenario_shown();
    log(chain_format("case %s: world %d, scenario %d (%s), %d lancemate(s), %d enemy slot(s)%s; ends %s",
                     case_name_.c_str(), world_.selected_world_number(), world_.scenario_row(),
                     shown.empty() ? "?" : shown.c_str(), lancemates, enemy_slots, enemy_lists ? "" : " (the wave's)",
                     ends_won_ ? "won" : "lost"));
    // The tallies must be saved before the launch, because the next visit measures the whole case
    // against them.
    saved_tallies_ = world_.tallies().value_or(ActionTallies{});
    briefing_launched_ = false;
    world_.action_command(kActionLaunch);
}

void ActionChain::end_mission() {
    world_.chain.win_mission();
}

// Every attempt counts as a hit; the return value tells whether the shot did its work, which
// run_round counts as a kill.
bool ActionChain::strike(std::uint32_t entity) {
    ++hits_;
    return world_.chain.shoot_entity && world_.chain.shoot_entity(entity);
}

// Plays one mission frame of a case. Each case has two rounds with opposite aims: one shoots the
// enemies to win, the other does not shoot.
void ActionChain::run_round() {
    ++core_frames_;
    // The second round has the planned ending. With ends_won_ true, round 1 gives false and does
    // not shoot, while round 2 gives true and does; with ends_won_ false it is the other way
    // round.
    const bool shooting = (round_ != 2) != ends_won_;
    const std::optional<ActionRunning> game = world_.running();
    // The wave is noted at frame 2, before the wave test below can first run at frame 3.
    if (core_frames_ == 2) {
        start_wave_ = game ? game->wave : 0;
        const ActionRunning shown = game.value_or(ActionRunning{0, 0, -1, -1});
        log(chain_format("%s round %d: world index %d loaded, the game's world %d mission %d mode %d wave %d",
                         case_name_.c_str(), round_, world_.mission_world(), shown.world, shown.mission, shown.mode,
                         shown.wave));
    }
    if (world_.chain.mission_ended()) {
        // The mission stays on top for some frames after its end, so the result is logged and the
        // exit asked for once.
        if (end_logged_) return;
        end_logged_ = true;
        const bool won = !world_.chain.mission_failed();
        log(chain_format("%s round %d %s at core frame %d (%d kills, %d hits)", case_name_.c_str(), round_,
                         won ? "won by its objectives" : "lost", core_frames_, kills_, hits_));
        if (won) world_.chain.exit_mission();
        return;
    }
    // After the pause has been asked for, nothing more is done here until the pause state comes up
    // and sends its quit command.
    if (quit_sent_) return;
    // In modes 1 and 2 a shooting round leaves once the wave counter is two above its start.
    // Starting at wave 0, it quits when the counter shows 2, with waves 0 and 1 behind it.
    if (shooting && game && (game->mode == 1 || game->mode == 2) && core_frames_ >= 3 &&
        game->wave >= start_wave_ + 2) {
        log(chain_format("%s round %d: waves %d and %d cleared at core frame %d (%d kills); QUIT", case_name_.c_str(),
                         round_, start_wave_, start_wave_ + 1, core_frames_, kills_));
        quit_sent_ = true;
        world_.push_pause();
        return;
    }
    if (core_frames_ == kRoundFrameLimit) {
        log(chain_format("%s round %d NOT won by its objectives after 20000 frames: Exit Mission", case_name_.c_str(),
                         round_));
        end_mission();
        return;
    }
    // The round that must not be won never shoots; at frame 90 it asks for a replay instead.
    if (!shooting && core_frames_ == kReplayFrame) {
        world_.chain.replay_mission();
        return;
    }
    if (shooting && core_frames_ >= kFirstStrikeFrame) {
        // The list is taken anew each frame, so enemies that appear later are struck as well.
        for (const ChainWorld::Enemy& enemy : world_.chain.enemies())
            if (strike(enemy.handle)) ++kills_;
    }
}

// Logs the result, then picks the way on: CONTINUE after round 1 leads to the second round, ABORT
// after round 2 ends the case, which next_case closes at its next visit.
void ActionChain::debriefing() {
    if (!world_.chain.debrief_present()) return;
    log(chain_format("%s debriefing rows round %d: %s", case_name_.c_str(), round_,
                     world_.chain.debrief_rows().c_str()));
    const std::int32_t score = world_.chain.debrief_score();
    if (round_ == 1) {
        log(chain_format("%s debriefing round 1: score %d, CONTINUE (the next round)", case_name_.c_str(), score));
        round_ = 2;
        briefing_launched_ = false;
        world_.chain.debrief_command(kDebriefContinue);
    } else {
        log(chain_format("%s debriefing round 2: score %d, ABORT", case_name_.c_str(), score));
        world_.chain.debrief_command(kDebriefAbort);
    }
}

// Follows the lesson number from frame to frame. A change means the old lesson is done and the new
// one begins; a number that stays too long ends the mission.
void ActionChain::training_step() {
    ++core_frames_;
    const std::optional<TrainingFacts> game = world_.training();
    const std::int32_t mission = game ? game->mission : 0;
    const std::int32_t lesson = game ? game->lesson : -1;
    if (!world_.chain.mission_ended()) {
        // Equality makes this fire once per lesson: one that began at core frame 100 is given up
        // at 6100.
        if (lesson == lesson_ && core_frames_ - lesson_start_ == kLessonFrameLimit) {
            log(chain_format("training mission %d lesson %d NOT met after 6000 frames: Exit Mission", mission,
                             lesson + 1));
            ++lessons_not_met_;
            end_mission();
            return;
        }
        if (lesson != lesson_) {
            // Negative values stand for no lesson, so leaving them logs nothing.
            if (lesson_ >= 0)
                log(chain_format("training mission %d lesson %d done at core frame %d (%d frames)", mission,
                                 lesson_ + 1, core_frames_, core_frames_ - lesson_start_));
            lesson_ = lesson;
            lesson_start_ = core_frames_;
            lesson_steps_ = 0;
        }
        // The first step comes at core frame 40, the first multiple of 20 above 30, and then every
        // 20 frames. The gap leaves time for pressed keys to be released and for the game to
        // react.
        if (core_frames_ > 30 && core_frames_ % 20 == 0) lesson_step();
        return;
    }
    if (end_logged_) return;
    end_logged_ = true;
    const bool won = !world_.chain.mission_failed();
    log(chain_format("training mission %d %s at core frame %d (lesson %d)", mission,
                     won ? "won by its lessons" : "LOST", core_frames_, lesson + 1));
    if (won) {
        ++missions_passed_;
        world_.chain.exit_mission();
    }
}

// Makes one attempt at everything the lesson still wants. Steps count from 1 within a lesson, and
// the alternating actions below choose by that number; a call with nothing open does not count.
void ActionChain::lesson_step() {
    const std::vector<const korv3::Objective*> open = world_.open_objectives();
    if (open.empty()) return;
    ++lesson_steps_;
    if (lesson_steps_ == 1) {
        std::string wants;
        for (const korv3::Objective* objective : open) {
            if (!wants.empty()) wants += ", ";
            wants += objective_kind_name(objective->kind);
        }
        log(chain_format("training lesson %d wants %s", lesson_ + 1, wants.c_str()));
    }
    bool weapon_fire = false;
    for (const korv3::Objective* objective : open) {
        // Weapon fire is noted and answered once after the loop, so several such objectives share
        // one key press instead of each sending its own.
        if (objective->kind == korv3::kObjWeaponFire) {
            weapon_fire = true;
            continue;
        }
        act_on(*objective);
    }
    if (weapon_fire) {
        // Odd steps fire and even ones change weapon, so a new weapon is tried between shots.
        // Steps 2 to 14 take the next weapon, and step 16 moves to the next group.
        if (lesson_steps_ % 2 == 1) {
            modes_press_command("CMD_TRIGGER1");
        } else if (lesson_steps_ % 16 != 0) {
            modes_press_command("CMD_WEP_NEXT");
        } else {
            modes_press_command("CMD_WEPGRP_NEXT");
        }
    }
}

// Does what a player would do for one objective, or moves, turns or strikes directly through the
// world's callbacks. A missing target or a failed cast leaves the step without effect, and the
// next step tries again.
void ActionChain::act_on(const korv3::Objective& objective) {
    // The target of a destroy-family objective: a living entity with a place.
    const auto target = [this, &objective]() -> std::optional<std::pair<std::uint32_t, std::array<float, 3>>> {
        const auto* named = dynamic_cast<const korv3::DestroyObjective*>(&objective);
        if (named == nullptr || !named->entity_name) return std::nullopt;
        const std::optional<std::uint32_t> entity = world_.entity_by_name(*named->entity_name);
        if (!entity) return std::nullopt;
        const std::optional<std::array<float, 3>> place = world_.entity_position(*entity);
        if (!place) return std::nullopt;
        return std::make_pair(*entity, *place);
    };
    switch (objective.kind) {
        case korv3::kObjDestroy:
            if (const auto found = target()) (void)strike(found->first);
            break;
        case korv3::kObjTarget:
        case korv3::kObjViewObject:
        case korv3::kObjFaceObject:
            if (const auto found = target()) {
                // Turning comes first, so that the targeting key sent next acts while the player
                // faces the object.
                world_.face_player_toward(found->second);
                if (objective.kind == korv3::kObjTarget)
                    modes_press_command(lesson_steps_ % 2 == 1 ? "CMD_TARGET_CURSOR" : "CMD_TARGET_NEXT_E");
            }
            break;
        case korv3::kObjReachArea:
            if (const auto* area = dynamic_cast<const korv3::ReachAreaObjective*>(&objective)) {
                std::optional<std::array<float, 3>> point;
                // The node may be an entity's handle or a plain scene node, so both are tried in
                // that order. The area's own point serves when there is no node or neither has a
                // place.
                if (area->node != 0) {
                    point = world_.entity_position(area->node);
                    if (!point) point = world_.node_position(area->node);
                }
                world_.move_player_to(point.value_or(std::array<float, 3>{area->point[0], area->point[1], area->point[2]}));
            }
            break;
        case korv3::kObjValveChange:
            valve_triggers(objective);
            break;
        case korv3::kObjReachVelocity:
            if (const auto* speed = dynamic_cast<const korv3::ReachVelocityObjective*>(&objective)) {
                if (speed->comparison == 0 || speed->comparison == 1) {
                    // The key is held for 18 frames, less than the 20 between steps, so it is up
                    // again before the next step presses it.
                    modes_press_command("CMD_THROTTLE_UP", 18);
                } else {
                    modes_press_command("CMD_THROTTLE0");
                }
            }
            break;
        case korv3::kObjAimAt:
            if (const auto* aim = dynamic_cast<const korv3::AimAtObjective*>(&objective))
                if (const std::optional<std::array<float, 3>> point = world_.node_position(aim->node))
                    world_.face_player_toward(*point);
            break;
        case korv3::kObjHeatWarning:
            modes_press_command("CMD_ALPHASTRIKE");
            break;
        case korv3::kObjUserCommand:
        case korv3::kObjKeyPress:
            // The objective's input is a key word with the same Alt, Ctrl and Shift bits as a
            // command's key.
            if (const auto* input = dynamic_cast<const korv3::InputObjective*>(&objective))
                modes_press_key(input->input, 2);
            break;
        case korv3::kObjWeaponSelect:
            // Steps 6, 12 and so on change the group, the others the weapon within it.
            modes_press_command(lesson_steps_ % 6 == 0 ? "CMD_WEPGRP_NEXT" : "CMD_WEP_NEXT");
            break;
        case korv3::kObjWeaponGroupSelect:
            if (const auto* group = dynamic_cast<const korv3::WeaponObjective*>(&objective))
                modes_press_command(chain_format("CMD_WEPGRP_%d", group->value + 1));
            break;
        default:
            break;
    }
}

// Tries ways to change a valve, from the most direct on: a region named after it, the trigger that
// names it, then a unit whose destruction it stands for. The first that applies ends the step.
void ActionChain::valve_triggers(const korv3::Objective& objective) {
    const auto* change = dynamic_cast<const korv3::ValveChangeObjective*>(&objective);
    // If the name cannot be found it is empty, and the attempts below go on with that.
    const std::string valve = change != nullptr && world_.valve_name ? world_.valve_name(change->valve) : std::string();
    if (world_.move_player_into_region("reg_" + valve)) return;
    const bool first_step = lesson_steps_ == 1;
    if (const std::optional<ValveTrigger> trigger = world_.valve_trigger ? world_.valve_trigger(valve) : std::nullopt) {
        if (first_step)
            log(chain_format("training lesson %d: valve %s from %s's trigger (%s%s%s%s)", lesson_ + 1, valve.c_str(),
                             trigger->owner.c_str(), trigger->area.c_str(),
                             trigger->player_inside ? ", the player inside" : "",
                             trigger->mech_hit ? ", its mech hit" : "", trigger->weapon_fired ? ", a weapon fired" : ""));
        // If the area cannot be entered, the trigger's other conditions still get their turn.
        if (trigger->player_inside && world_.move_player_into_region(trigger->area)) return;
        if (trigger->mech_hit) {
            // The owner is struck on steps 1, 6, 11 and so on, about 100 frames apart. The steps
            // between return without trying anything else.
            if (lesson_steps_ % 5 == 1)
                if (const std::optional<std::uint32_t> owner = world_.entity_by_name(trigger->owner))
                    (void)strike(*owner);
            return;
        }
        if (trigger->weapon_fired) {
            modes_press_command("CMD_TRIGGER1");
            return;
        }
    }
    char name[32] = {};
    char rest = 0;
    // The name of a unit that the valve stands for once it is destroyed.
    if (std::sscanf(valve.c_str(), "%31[a-z0-9]_destroyed%c", name, &rest) == 1 &&
        valve == std::string(name) + "_destroyed") {
        if (const std::optional<std::uint32_t> entity = world_.entity_by_name(name)) {
            (void)strike(*entity);
        } else {
            ++hits_;
        }
        return;
    }
    // Logged on the first step, as the same line would otherwise come back every 20 frames.
    if (first_step) log(chain_format("training lesson %d: valve %s, nothing to do for it", lesson_ + 1, valve.c_str()));
}

// Puts a key event into SDL's queue, so the input code handles it like one from the keyboard.
// Scancode 0 is SDL's unknown key, and such codes are dropped. SDL copies the event, so a local
// one is enough.
void push_old_key(std::int32_t code, bool down) {
    const int scancode = key_scancode(code);
    if (scancode == 0) return;
    SDL_Event event{};
    event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.down = down;
    SDL_PushEvent(&event);
}

}  // namespace sdlfe

namespace sdlfe {

// The values are given by position, so their order must stay that of the fields of ActionTallies.
ActionTallies action_tallies(const korv3::ActionGame& game) {
    constexpr korv3::TallyWords kRows;
    return {game.record_value(kRows.player_kills), game.record_value(kRows.attack_won),
            game.record_value(kRows.attack_lost),  game.record_value(kRows.defend_won),
            game.record_value(kRows.defend_lost),  game.record_value(kRows.best_wave)};
}

namespace {

// The game's own lesson field is the mission number here; the lesson within the mission comes from
// the caller. Missions count from 1 to 4, passed from 0 to 3.
TrainingFacts training_facts(const korv3::TrainingGame& game, std::int32_t lesson) {
    TrainingFacts facts;
    facts.mission = game.lesson;
    facts.lesson = lesson;
    for (std::int32_t i = 0; i < 4; ++i) facts.passed[static_cast<std::size_t>(i)] = game.completed(i + 1);
    return facts;
}

// Gathers the unmet objectives below this one, in order. A group is replaced by its children, and
// a met group hides all of them. The pointers still belong to the mission, so they must not be
// kept beyond it.
void collect_open(const korv3::Objective* objective, std::vector<const korv3::Objective*>& open) {
    if (objective == nullptr || objective->met) return;
    if (const auto* group = dynamic_cast<const korv3::ObjectiveGroup*>(objective)) {
        for (const auto& child : group->children) collect_open(child.get(), open);
        return;
    }
    open.push_back(objective);
}

std::optional<std::array<float, 3>> point_of(bool found, const float* point) {
    if (!found) return std::nullopt;
    return std::array<float, 3>{point[0], point[1], point[2]};
}

}  // namespace

// Builds callbacks that look up the game's objects at each call rather than keeping them, since
// screens, pilots and missions come and go during a run. The engine and the app are held by
// reference and must outlive the returned world.
ActionWorld game_action_world(korv3::GameEngine& engine, korv3::Korv3App& app) {
    ActionWorld world;
    world.chain = game_chain_world(engine, app, nullptr);
    korv3::GameStates& states = korv3::GameStates::instance();
    // Gives null unless the action menu is the current state, so the setters below do nothing
    // anywhere else. The callbacks take copies of this lambda, as it is a local of this function.
    const auto action_screen = [&engine, &app]() -> korv3::ActionScreen* {
        const auto* state = dynamic_cast<const korv3::GameMenuState*>(app.current_state());
        if (state == nullptr || state->kind != korv3::GameMenuState::kAction) return nullptr;
        return dynamic_cast<korv3::ActionScreen*>(engine.menu_screen(state->screen));
    };
    world.tallies = []() -> std::optional<ActionTallies> {
        const korv3::PilotFile* pilot = korv3::current_pilot();
        const korv3::ActionGame* game = pilot != nullptr ? pilot->action_game() : nullptr;
        if (game == nullptr) return std::nullopt;
        return action_tallies(*game);
    };
    // The running game: the facade's, else the current pilot's game when it is one.
    world.running = []() -> std::optional<ActionRunning> {
        const korv3::ActionGame* game = korv3::engine_action_game();
        if (game == nullptr) {
            const korv3::PilotFile* pilot = korv3::current_pilot();
            game = pilot != nullptr ? dynamic_cast<const korv3::ActionGame*>(pilot->current) : nullptr;
        }
        if (game == nullptr) return std::nullopt;
        return ActionRunning{game->mode, game->wave, game->world_index, game->scenario_mission};
    };
    world.mission_world = [] { return korv3::mission_state().world; };
    world.action_screen_present = [action_screen] { return action_screen() != nullptr; };
    world.select_world_row = [action_screen](std::int32_t row) {
        if (korv3::ActionScreen* screen = action_screen()) screen->world_list.select(row);
    };
    world.selected_world_number = [action_screen] {
        const korv3::ActionScreen* screen = action_screen();
        // 0 stands for no screen or no item at the selection.
        if (screen == nullptr || screen->world_list.item(screen->world_list.selection) == nullptr) return 0;
        return screen->world_list.value_at(screen->world_list.selection);
    };
    world.step_scenario_to = [action_screen](std::int32_t row) {
        korv3::ActionScreen* screen = action_screen();
        if (screen == nullptr) return;
        // One step at a time, as the arrow steps it, at most once round the list.
        for (std::int32_t i = 0; i < screen->scenario_list.count() && screen->scenario_list.selection != row; ++i)
            screen->scenario_list.step(1);
    };
    world.scenario_row = [action_screen] {
        const korv3::ActionScreen* screen = action_screen();
        return screen != nullptr ? screen->scenario_list.selection : -1;
    };
    world.scenario_shown = [action_screen] {
        const korv3::ActionScreen* screen = action_screen();
        const char* shown = screen != nullptr ? screen->scenario_list.shown() : nullptr;
        return std::string(shown != nullptr ? shown : "");
    };
    // A list or item that the screen does not have is ignored, which lets next_case ask for fixed
    // item numbers.
    world.set_ally = [action_screen](std::int32_t list, std::int32_t item) {
        korv3::ActionScreen* screen = action_screen();
        if (screen == nullptr || list < 0 || list >= static_cast<std::int32_t>(screen->ally_lists.size())) return;
        if (auto& ally = screen->ally_lists[static_cast<std::size_t>(list)]; ally && item < ally->count())
            ally->select(item);
    };
    world.enemy_lists_shown = [action_screen] {
        const korv3::ActionScreen* screen = action_screen();
        return screen != nullptr && screen->free_lineup;
    };
    world.set_enemy_config = [action_screen](std::int32_t list, std::int32_t item) {
        korv3::ActionScreen* screen = action_screen();
        if (screen == nullptr || list < 0 || list >= static_cast<std::int32_t>(screen->config_lists.size())) return;
        if (auto& config = screen->config_lists[static_cast<std::size_t>(list)]; config && item < config->count())
            config->select(item);
    };
    world.action_command = [action_screen](std::int32_t command) {
        if (korv3::ActionScreen* screen = action_screen()) screen->on_command(command, 0, 0);
    };
    world.push_pause = [&app] {
        constexpr std::int32_t kPauseStateId = 3;
        if (qgame::State* pause = app.state_by_id(kPauseStateId)) (void)app.push_state(pause, 0);
    };
    // False tells the caller that there was no pause screen to take the command.
    world.pause_command = [&engine, &states](std::int32_t command) {
        auto* screen = dynamic_cast<korv3::PauseScreen*>(engine.menu_screen(states.pause.screen));
        if (screen == nullptr) return false;
        screen->on_command(command, 0, 0);
        return true;
    };
    world.training = []() -> std::optional<TrainingFacts> {
        const korv3::PilotFile* pilot = korv3::current_pilot();
        const korv3::TrainingGame* game = pilot != nullptr ? pilot->training_game() : nullptr;
        if (game == nullptr) return std::nullopt;
        return training_facts(*game, korv3::training_objective_sets().current);
    };
    // Reads the pilot selected on the pilot screen, who need not be the current one yet. No lesson
    // is running there, hence -1.
    world.selected_training = [&app]() -> std::optional<TrainingFacts> {
        const auto* state = dynamic_cast<const korv3::PilotState*>(app.current_state());
        const korv3::PilotScreen* screen = state != nullptr ? state->pilot_screen : nullptr;
        const korv3::PilotFile* pilot = screen != nullptr ? screen->current : nullptr;
        const auto* game = pilot != nullptr ? dynamic_cast<const korv3::TrainingGame*>(pilot->current) : nullptr;
        if (game == nullptr) return std::nullopt;
        return training_facts(*game, -1);
    };
    world.open_objectives = [] {
        std::vector<const korv3::Objective*> open;
        const korv3::Objectives& record = korv3::mission_objectives();
        for (const korv3::Objective* list : {record.primary, record.secondary, record.final})
            collect_open(list, open);
        return open;
    };
    world.command_key = [](const std::string& name) {
        const std::int32_t command = qin::command_index(name.c_str());
        // Index 0 means the name is unknown; the key word 0 then makes modes_press_key do nothing.
        return command != 0 ? qin::command_key(command) : 0;
    };
    world.entity_by_name = [](const std::string& name) -> std::optional<std::uint32_t> {
        korv3::ObjectiveHooks& hooks = korv3::mission_objective_hooks();
        const std::uint32_t entity = hooks.entity_by_name(name.c_str());
        // A dead entity is treated like one that does not exist, so objectives find no target in
        // it.
        if (entity == 0 || !hooks.entity_alive(entity)) return std::nullopt;
        return entity;
    };
    world.entity_position = [](std::uint32_t entity) {
        float point[3] = {};
        // An entity without a scene node has no place, and its position is not asked for.
        const bool placed = korv3::entity_scene_node(entity, 0) != nullptr;
        if (placed) korv3::mission_objective_hooks().entity_position(entity, point);
        return point_of(placed, point);
    };
    world.node_position = [](std::uint32_t node) {
        float point[3] = {};
        korv3::mission_objective_hooks().node_position(node, point);
        // Node 0 means none, so whatever point was filled in for it is dropped.
        return point_of(node != 0, point);
    };
    world.move_player_to = [](const std::array<float, 3>& point) {
        (void)korv3::put_player_at(point.data());
    };
    world.face_player_toward = [](const std::array<float, 3>& point) {
        (void)korv3::turn_player_toward(point.data());
    };
    world.move_player_into_region = [](const std::string& name) {
        return korv3::put_player_in_region(name.c_str());
    };
    // The entry is loaded and freed at each call. The trigger keeps copies of its texts, so it
    // stays valid after free_node.
    world.valve_trigger = [](const std::string& valve) {
        qrdr::Node* root = qrdr::load_entry("aiv.qrd");
        std::optional<ValveTrigger> trigger = find_valve_trigger(root, valve);
        qrdr::free_node(root);
        return trigger;
    };
    world.valve_name = [&engine](std::uint32_t handle) {
        const korv3::ai::Valve* valve = engine.object_for_handle<korv3::ai::Valve>(handle);
        return valve != nullptr ? valve->name() : std::string();
    };
    return world;
}

namespace {

// The chain of one run, once a frame after the hooks before it; its keys go
// through SDL's queue as the keyboard's would, and its end ends the loop.
class ActionChainRun final : public RunDriver {
public:
    // Puts the chain behind hooks that are already there, keeping the earlier ones working. The
    // lambdas hold a plain pointer to the chain, so this object must live as long as the hooks may
    // be called.
    explicit ActionChainRun(DriverRun& run) {
        chain_ = std::make_unique<ActionChain>(game_action_world(run.engine, run.app),
                                               action_options(run.args.action_chain));
        chain_->key_injector = &push_old_key;
        run.engine.frame_observer = [inner = std::move(run.engine.frame_observer),
                                     chain = chain_.get()](std::int32_t frame) {
            // The earlier observer runs first, so the chain acts after the others have seen the
            // frame.
            if (inner) inner(frame);
            chain->modes_frame();
        };
        // This copies the combined observer, so it must come after the assignment above. A pass
        // without an observed frame then moves the chain on too, with 0 as the frame number.
        run.counters.unobserved_pass = [hook = run.engine.frame_observer] { hook(0); };
        run.pump.quit_check = [inner = std::move(run.pump.quit_check), chain = chain_.get()] {
            // A finished chain ends the loop by itself; until then the earlier check decides.
            return chain->done() || (inner && inner());
        };
    }

private:
    std::unique_ptr<ActionChain> chain_;
};

}  // namespace

// Registers the factory; nothing is built yet. A run without the menus or without the argument
// gets a null driver, and its hooks stay untouched.
void use_action_chain() {
    run_drivers().action_chain = [](DriverRun& run) -> std::unique_ptr<RunDriver> {
        if (!run.menus_start || run.args.action_chain.empty()) return nullptr;
        return std::make_unique<ActionChainRun>(run);
    };
}

}  // namespace sdlfe
