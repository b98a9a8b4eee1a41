/*
 * Plays the campaign unattended, one step per frame, by sending commands to the game's own screens
 * and printing what it sees. frame() reads the top game state, counts the frames since it changed
 * and passes control to that state's rule; a frame no rule handles goes to the stuck check. The
 * rules reach the game through the callbacks of ChainWorld, which game_chain_world binds to the
 * engine, app and screens. The briefing step, the launch position and the salvage tallies carry
 * facts from one state to the next. CampaignChainRun hooks the chain into the frame loop and ends
 * the loop when it is done.
 */
#include "sdlfe/drivers/campaign_chain/campaign_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qeffect/anim.h"
#include "draxel/qeffect/anim_save.h"
#include "draxel/qutil/game_rand.h"
#include "korv3/ai/entity_module.h"
#include "korv3/ai/valve.h"
#include "korv3/app/briefing_screen.h"
#include "korv3/app/credits_screen.h"
#include "korv3/app/debrief_screen.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/lab/screen.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/pilot_screen.h"
#include "korv3/app/salvage_screen.h"
#include "korv3/briefing/briefing_rules.h"
#include "korv3/engine/base/game_clock.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/entities/entity_helpers.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/engine/netplay/net_entries.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/objectives/objective.h"
#include "korv3/objectives/objective_hooks.h"
#include "korv3/objectives/objectives.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/vehicle_unit/field_base_queries.h"
#include "korv3/weapon/weapon_file.h"
#include "platform/os/utf8_path.h"
#include "platform/printf_check.h"
#include "sdlfe/session/drivers.h"
#include "sdlfe/session/session.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/window/pump.h"
#include "sdlfe/window/window.h"

namespace sdlfe {

namespace {

// Command numbers as the screens take them. They belong to different screens, so equal values such
// as the main menu's 1 and the launch's 1 don't clash. The briefing's numbers for the lab and the
// salvage must equal korv3's own constants, because briefing_enabled compares against those and
// reads the launch button for anything else.
constexpr std::int32_t kNewCampaignButton = 1;
constexpr std::int32_t kPilotContinue = 24;
constexpr std::int32_t kBriefLaunch = 1;
constexpr std::int32_t kBriefMechLab = 2;
constexpr std::int32_t kBriefSalvage = 4;
constexpr std::int32_t kLabCriticals = 3;
constexpr std::int32_t kLabSelectWeapon = 25;
constexpr std::int32_t kLabAccept = 6;
constexpr std::int32_t kSalvageAccept = 10;
constexpr std::int32_t kDebriefContinue = 0;
// Both limits must be reached before a state counts as stuck. At 1000 frames a second 3000 frames
// pass in 3 seconds, so the 30 seconds decide; at 10 frames a second 30 seconds are 300 frames, so
// the frame count decides.
constexpr std::int32_t kStuckFrames = 3000;
constexpr float kStuckSeconds = 30.0f;

std::string format(const char* pattern, ...) KV3_PRINTF_CHECK(1, 2);
std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = chain_vformat(pattern, args);
    va_end(args);
    return text;
}

// Compares the first `least` characters with the whole word, so `least` has to be the word's
// length; a smaller number never matches. What follows is ignored: "retry:3" starts with "retry"
// at 5.
bool starts_with(const std::string& text, const char* word, std::size_t least) {
    return text.size() >= least && text.compare(0, least, word) == 0;
}

// Each lancemate brings its own leading space, so an empty lance gives an empty text and the
// callers' "[%s ]" prints "[ ]". The "+cfg" mark shows on the load line, which asks for it, and
// not on the briefing line.
std::string lancemates_text(const ChainGame& game, bool with_config) {
    std::string text;
    for (const ChainLancemate& m : game.lancemates) {
        text += " " + std::to_string(m.number);
        if (with_config && m.has_config) text += "+cfg";
    }
    return text;
}

}  // namespace

// Anything past 2047 characters is cut off without notice, which bounds the long salvage and
// objective lines too. The caller starts and ends the argument list; vsnprintf uses it up, so it
// can't be passed on again afterwards.
std::string chain_vformat(const char* pattern, va_list args) {
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    return buffer;
}

std::string chain_format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = chain_vformat(pattern, args);
    va_end(args);
    return text;
}

// Free of the chain's state, so that the limits can be tried with plain numbers: 3000 frames and
// 30.0 seconds is stuck, 2999 frames or 29.9 seconds is not.
bool chain_stuck(std::int32_t frames_in_state, float seconds_in_state) {
    return frames_in_state >= kStuckFrames && seconds_in_state >= kStuckSeconds;
}

// Reads a mode word with an optional count after a colon: "kills:3" turns kills on and stops after
// 3 wins. "retry" also turns kills on, since the forced failures happen in shoot_hostiles, which
// rule_core calls in kills mode alone. The number of rounds isn't part of the text and keeps its
// default.
ChainOptions chain_options(const std::string& text, const std::string& write_dir) {
    ChainOptions options;
    options.shots_folder = write_dir;
    options.resume = starts_with(text, "resume", 6);
    if (starts_with(text, "retry", 5)) {
        options.retry = true;
        options.kills = true;
    } else if (starts_with(text, "kills", 5)) {
        options.kills = true;
    } else if (starts_with(text, "fight", 5)) {
        options.fight = true;
    }
    // Without a colon the default target stays. Text after the colon that isn't a number reads as
    // 0, and with a target of 0 the chain ends at its first briefing, because 0 wins already reach
    // it.
    if (const std::size_t colon = text.find(':'); colon != std::string::npos)
        options.wins_target = static_cast<std::int32_t>(std::atoi(text.c_str() + colon + 1));
    return options;
}

// Totals a store by "kind/type", so two entries of kind 1 and type 12 with counts 2 and 1 become
// "1/12" with 3. Other code here relies on this form: the prefix "1/" picks out weapons and the
// number after it is read back as the type. A null store gives an empty result and null entries
// are skipped.
ItemCounts item_counts(const korv3::Store* store) {
    ItemCounts counts;
    if (store == nullptr) return counts;
    for (const auto& item : store->items)
        if (item) counts[std::to_string(item->kind()) + "/" + std::to_string(item->type())] += item->count;
    return counts;
}

// Returns a minus b and leaves out keys whose counts agree. With a {1/5: 3, 1/7: 1} and b {1/5: 1,
// 0/2: 1} the result is {1/5: 2, 1/7: 1, 0/2: -1}.
ItemCounts counts_difference(const ItemCounts& a, const ItemCounts& b) {
    ItemCounts difference;
    for (const auto& [key, count] : a) {
        const auto other = b.find(key);
        const std::int32_t theirs = other != b.end() ? other->second : 0;
        if (count != theirs) difference[key] = count - theirs;
    }
    // Keys that are in b alone were not met by the first loop; they come out negative.
    for (const auto& [key, count] : b)
        if (a.find(key) == a.end()) difference[key] = -count;
    return difference;
}

// A key whose sum reaches zero is erased, so that an empty tally means no net change.
// check_debriefing_salvage depends on this when it asks whether the kills left anything.
void add_counts(ItemCounts& into, const ItemCounts& from) {
    for (const auto& [key, count] : from) {
        const std::int32_t sum = (into[key] += count);
        if (sum == 0) into.erase(key);
    }
}

// Prints "1/12x3 0/4x1"; a negative count from a difference shows as "1/5x-2". Empty counts give
// an empty text, which the log lines put between braces as {}.
std::string counts_text(const ItemCounts& counts) {
    std::string text;
    for (const auto& [key, count] : counts) {
        if (!text.empty()) text += " ";
        text += key + "x" + std::to_string(count);
    }
    return text;
}

// The mechs, kind 0, are counted among the units as well, and the last number is the store's
// entries with null ones included. Two mechs in one entry, three weapons in another and one null
// entry print "2 mechs 5 units in 3". A null store prints zeros.
std::string store_summary(const korv3::Store* store) {
    std::int32_t mechs = 0;
    std::int32_t units = 0;
    std::size_t entries = 0;
    if (store != nullptr) {
        entries = store->items.size();
        for (const auto& item : store->items) {
            if (!item) continue;
            units += item->count;
            if (item->kind() == 0) mechs += item->count;
        }
    }
    return format("%d mechs %d units in %zu", mechs, units, entries);
}

// The leading word comes from the objective's kind and the details from its actual class. Names
// are looked up through callbacks that may be unset or find nothing, and a "?" then takes the
// name's place.
std::string objective_text(const ObjectiveNames& names, const korv3::Objective& objective) {
    static constexpr const char* kWords[] = {"group", "destroy", "node_change", "reach_area", "valve_change"};
    // The test keeps the index inside the five words; kinds from 5 up all print as "training".
    std::string text = objective.kind < 5 ? kWords[objective.kind] : "training";
    text += " ";
    const auto entity = [&names](std::uint32_t handle) {
        std::optional<std::string> name = names.entity_name ? names.entity_name(handle) : std::nullopt;
        return name.value_or("?");
    };
    if (const auto* destroy = dynamic_cast<const korv3::DestroyObjective*>(&objective)) {
        text += destroy->entity_name.value_or("?");
    } else if (const auto* area = dynamic_cast<const korv3::ReachAreaObjective*>(&objective)) {
        text += format("(%.0f %.0f %.0f) r %.0f%s%s", static_cast<double>(area->point[0]),
                       static_cast<double>(area->point[1]), static_cast<double>(area->point[2]),
                       static_cast<double>(area->radius), area->node != 0 ? " node" : "",
                       area->nav != 0 ? " nav" : "");
    } else if (const auto* valve = dynamic_cast<const korv3::ValveChangeObjective*>(&objective)) {
        // A valve whose value can't be had prints "now 0", so that number alone doesn't prove that
        // the valve stands at 0.
        const std::optional<std::string> name = names.valve_name ? names.valve_name(valve->valve) : std::nullopt;
        const std::optional<std::int32_t> now = names.valve_value ? names.valve_value(valve->valve) : std::nullopt;
        text += format("%s to %d (now %d)", name && !name->empty() ? name->c_str() : "?", valve->value, now.value_or(0));
    } else if (const auto* node = dynamic_cast<const korv3::NodeChangeObjective*>(&objective)) {
        text += entity(node->node) + (node->wanted_active ? " on" : " off");
    } else if (const auto* group = dynamic_cast<const korv3::ObjectiveGroup*>(&objective)) {
        // A group with a goal count of 0 prints its word alone. Otherwise it reads like "(2 of 3,
        // together)", where the 3 is the number of child entries.
        if (group->goal_count != 0)
            text += format("(%d of %zu%s)", group->goal_count, group->children.size(),
                           group->simultaneous ? ", together" : "");
    }
    return text;
}

// Prints the objective and then its children one level deeper. `line` is the raw printing callback
// and not log(), so the "kv3: chain" prefix is written out here.
void print_objective_tree(const ObjectiveNames& names, const korv3::Objective& objective, int depth,
                          const std::function<void(const std::string&)>& line) {
    // The "%*s" with an empty string pads by twice the depth, so a child at depth 2 is set in by
    // four blanks.
    line(format("kv3: chain objective %*s%s%s%s", 2 * depth, "", objective_text(names, objective).c_str(),
                objective.met ? " done" : "", objective.salvage ? " +salvage" : ""));
    if (const auto* group = dynamic_cast<const korv3::ObjectiveGroup*>(&objective))
        for (const auto& child : group->children)
            if (child) print_objective_tree(names, *child, depth + 1, line);
}

// Rounds below 1 count as 1, which covers the 0 that atoi gives for text that isn't a number. The
// campaign is then played once.
CampaignChain::CampaignChain(ChainWorld world, const ChainOptions& options)
    : world_(std::move(world)),
      resume_(options.resume),
      wins_target_(options.wins_target),
      kills_(options.kills),
      retry_(options.retry),
      fight_(options.fight),
      rounds_(std::max(options.rounds, 1)),
      shots_folder_(options.shots_folder) {}

// The installed callback holds this object's address, so it has to be taken out before the object
// goes; otherwise the next state change would call into freed memory. The app must therefore still
// exist at this point.
CampaignChain::~CampaignChain() {
    if (observer_installed_ && world_.observe) world_.observe(nullptr);
}

void CampaignChain::log(const std::string& text) const {
    world_.line("kv3: chain " + text);
}

// Besides being printed, this text, such as "op 1 mission 2", identifies a mission in
// win_missions_, failed_tries_ and first_try_nodes_. Changing its form is harmless as long as it
// stays different for each mission. Without a campaign it is "?".
std::string CampaignChain::position() const {
    const std::optional<ChainGame> game = world_.campaign ? world_.campaign() : std::nullopt;
    if (!game) return "?";
    char text[32];
    std::snprintf(text, sizeof text, "op %d mission %d", game->operation, game->mission);
    return text;
}

// Runs from the app's callback as well as from the first frame(), so it can tell of a state that
// comes and goes between two frames. It keeps its own last seen state apart from last_state_,
// because the callback may already have noted a change that frame() has yet to act on. The credits
// are counted here for the same reason.
void CampaignChain::observe_state(const ChainTop& top) {
    if (top.id == observed_state_) return;
    observed_state_ = top.id;
    if (top.kind == ChainState::kCredits) ++credits_entered_;
    const char* name = top.kind == ChainState::kNone ? "none" : top.name.c_str();
    log(format("state %s (frame %d, credits flag %d)", name, static_cast<int>(frames_total_),
               world_.credits_flag ? world_.credits_flag() : 0));
}

void CampaignChain::frame() {
    if (done_) return;
    // The observer goes in on the first frame rather than in the constructor. The callback tells
    // of later changes, so the state already on top is reported by hand.
    if (!observer_installed_) {
        observer_installed_ = true;
        if (world_.observe) world_.observe([this](const ChainTop& top) { observe_state(top); });
        observe_state(world_.top());
    }
    ++frames_total_;
    const ChainTop top = world_.top();
    // States are told apart by address. Both clocks of the stuck check start anew here, and coming
    // back to a state after frame() has seen another one counts as a new entry.
    if (top.id != last_state_) {
        last_state_ = top.id;
        frames_in_state_ = 0;
        state_entry_time_ = world_.real_time();
    }
    // Counted up before the rules run, so the frame of entry is 1; rule_load and rule_core take 1
    // as the sign that the state was just entered.
    ++frames_in_state_;
    bool handled = false;
    switch (top.kind) {
        case ChainState::kMain:
            // The button is pressed on frame 30 exactly, which keeps a slow state change from
            // causing a second press. If no menu is there on that frame it isn't tried again in
            // this visit, and the stuck check ends the run.
            handled = frames_in_state_ == 30 && world_.main_menu_present() && rule_main();
            break;
        case ChainState::kPilot:
            handled = frames_in_state_ >= 20 && rule_pilot();
            break;
        case ChainState::kLoad:
            // rule_load has to come before step_state on the frame of entry, since it resets the
            // step or sets the delay that step_state then goes by.
            if (frames_in_state_ == 1) rule_load();
            // Differs from the old game: a briefing whose controls never come up ends the run as stuck, not never.
            handled = step_state();
            break;
        case ChainState::kLab:
            handled = rule_lab();
            break;
        case ChainState::kSalvage:
            handled = rule_salvage();
            break;
        case ChainState::kCore:
            // A mission counts as handled in each of its frames, so the stuck limits never end
            // one, however long it lasts. In kills mode shoot_hostiles has a frame limit of its
            // own instead.
            rule_core();
            handled = true;
            break;
        case ChainState::kWin:
            handled = rule_win();
            break;
        case ChainState::kCredits:
            // Credits reached without a win are left alone and end as stuck. After a win they are
            // closed once, on frame 120.
            handled = wins_ > 0 && frames_in_state_ == 120 && rule_credits();
            break;
        default:
            break;
    }
    // A handled frame skips the check but doesn't restart the clocks, which run from the entry
    // into the state. A rule that waits a long time therefore has to return true while it waits.
    if (!handled) rule_stuck(top);
}

// Presses NEW CAMPAIGN on the first visit, and again after the credits, which leads to the pilot
// screen where rule_pilot closes the run or starts a round. A main menu after wins but without the
// credits ends the chain, as the campaign broke off.
bool CampaignChain::rule_main() {
    if (wins_ > 0 || credits_seen_) {
        if (!credits_seen_) {
            log(format("main menu after %d wins without the credits", wins_));
            done_ = true;
            return true;
        }
        world_.line("kv3: chain main menu after the credits: NEW CAMPAIGN");
    }
    world_.press_main_button(kNewCampaignButton);
    return true;
}

bool CampaignChain::rule_pilot() {
    // With the credits seen, this visit ends the campaign just played instead of choosing a pilot.
    // It has to be tested before pilot_done_, which is still true from that campaign's start.
    if (credits_seen_) {
        // Kills mode checks what the pilot screen shows of the campaign just played.
        const std::vector<std::string> rows =
            kills_ && world_.game_rows ? world_.game_rows() : std::vector<std::string>{};
        for (std::size_t i = 0; i < rows.size(); ++i) log(format("game %zu: %s", i, rows[i].c_str()));
        // next_round clears credits_seen_ and pilot_done_, so the next frame on this same screen
        // goes on to the branch below and makes the new pilot.
        if (next_round()) return true;
        log(format("pilot screen again after the credits (credits entered %d)", credits_entered_));
        done_ = true;
        return true;
    }
    // Differs from the old game: a pilot screen that comes back once answered ends the run as stuck, not never.
    if (!world_.pilot_screen_present() || pilot_done_ || world_.state_changes_queued()) return false;
    // The pilot is selected first because the rows and the newest game are read from what the
    // screen then shows.
    if (resume_) {
        world_.select_first_pilot();
        const std::vector<std::string> rows = world_.game_rows();
        for (std::size_t i = 0; i < rows.size(); ++i) log(format("game %zu: %s", i, rows[i].c_str()));
        if (const std::optional<ChainGame> newest = world_.newest_game())
            log(format("newest game, loaded: store {%s}, salvage {%s}, lancemates %zu", newest->store.c_str(),
                       newest->salvage.c_str(), newest->lancemates.size()));
    } else {
        // Each campaign of a run of several starts from the run's fixed seed
        // (both sequences as a start has them), so that the campaigns of one
        // run can be held to each other.
        if (korv3::RandomState& random = korv3::random_state(); rounds_ > 1 && random.fixed_seed_set) {
            korv3::game_srand(random.fixed_seed);
            random.seeds[1] = korv3::RandomState{}.seeds[1];
        }
        // The first round's pilot is "Chain", the second's "Chain2", the third's "Chain3", so the
        // rounds of a run don't share a name.
        world_.new_pilot(round_ == 1 ? "Chain" : "Chain" + std::to_string(round_));
    }
    log(format("pilot %s", resume_ ? "resumed" : "new"));
    world_.pilot_command(kPilotContinue);
    // From here on the rule returns false for this campaign, so a pilot screen that stays or comes
    // back runs into the stuck limits instead of being answered again.
    pilot_done_ = true;
    return true;
}

// Returns false once the last round has been played and changes nothing then. Otherwise it clears
// what belongs to one campaign. credits_entered_ and shot_index_ run on over all rounds, so the
// logged number of credits grows with the rounds. A new member that holds facts about one campaign
// has to be cleared here too.
bool CampaignChain::next_round() {
    if (round_ >= rounds_) return false;
    ++round_;
    // Logged before the clearing below, as the line tells the wins of the round that ended.
    log(format("round %d of %d after %d wins (credits entered %d): a new pilot", round_, rounds_, wins_,
               credits_entered_));
    // The next campaign is played as the first was.
    wins_ = 0;
    credits_seen_ = false;
    pilot_done_ = false;
    win_missions_.clear();
    failed_tries_.clear();
    first_try_nodes_.clear();
    moved_weapon_types_.clear();
    fitted_weapon_ = -1;
    fitted_count_ = 0;
    return true;
}

// Called at the load, the briefing and the launch with the same three lists, so that the lines can
// be compared to see at which step something was gained or lost.
void CampaignChain::log_carried(const char* step) {
    // Kills mode checks what each mission leaves to the next.
    if (!kills_) return;
    const std::optional<ChainGame> game = world_.campaign();
    if (!game) return;
    log(format("carried at the %s of %s: store {%s}, salvage {%s}, the player's mech {%s}", step,
               position().c_str(), counts_text(game->store_counts).c_str(),
               counts_text(game->salvage_counts).c_str(), counts_text(game->mech_counts).c_str()));
}

// Tells a new mission from a return to the same briefing. Step 4 means the last briefing was
// launched or a debriefing was answered, so the steps begin again at 0. Steps 1 to 3 mean that the
// lab or the salvage screen was open in between, and the step is kept.
void CampaignChain::rule_load() {
    if (briefing_step_ >= 4) {
        briefing_step_ = 0;
        if (const std::optional<ChainGame> game = world_.campaign()) {
            log(format("load %s (before the briefing's lance): salvage {%s}, lancemates [%s ]", position().c_str(),
                       game->salvage.c_str(), lancemates_text(*game, true).c_str()));
            log_carried("load");
        }
    } else if (briefing_step_ >= 1) {
        // Ten frames pass before the next button after a return. They are counted in step_state,
        // and there only while the briefing is ready, so the time the screen needs to come up
        // isn't taken from them.
        briefing_delay_ = 10;
    }
}

// Returns whether the screen was opened. A button that isn't on gives false, and step_state then
// goes on to its next step in the same frame.
bool CampaignChain::briefing_screen_step(bool salvage) {
    const std::int32_t command = salvage ? kBriefSalvage : kBriefMechLab;
    if (!world_.briefing_enabled(command)) return false;
    log(salvage ? "SALVAGE" : "MECHLAB");
    world_.briefing_command(command);
    return true;
}

// Works through the briefing as a ladder that several visits climb. In kills mode step 0 logs,
// step 1 opens the salvage, step 2 after the return opens the lab, and step 3 launches. Outside
// kills mode the lab comes before the salvage. With both buttons off, steps 1 to 3 run down to the
// launch in one frame. False is returned while the briefing isn't ready, which leaves that frame
// to the stuck check.
bool CampaignChain::step_state() {
    if (!world_.briefing_ready()) return false;
    // A delay of 5 lets five frames go by and acts on the sixth; the waiting frames count as
    // handled.
    if (briefing_delay_ > 0) {
        --briefing_delay_;
        return true;
    }
    if (briefing_step_ == 0) {
        if (const std::optional<ChainGame> game = world_.campaign())
            log(format("briefing %s: store {%s}, salvage {%s}, slot mech %d, lancemates [%s ] (x9c %d), bases %d, "
                       "wins %d",
                       position().c_str(), game->store.c_str(), game->salvage.c_str(), game->slot_mech,
                       lancemates_text(*game, false).c_str(), game->x9c, game->field_bases, wins_));
        log_carried("briefing");
        shot("briefing");
        briefing_step_ = 1;
        briefing_delay_ = 5;
        return true;
    }
    // The target is tested once in a briefing, before any button is pressed. With a target of 2
    // the chain stops at the briefing that follows the second win, so that mission's load and
    // briefing lines are still printed.
    if (briefing_step_ == 1) {
        if (wins_ >= wins_target_) {
            log(format("done at %s after %d wins", position().c_str(), wins_));
            done_ = true;
            return true;
        }
        // The step moves on before the button is pressed, because pressing leaves this state. If
        // it moved on afterwards or not at all, the return would open the same screen again.
        briefing_step_ = 2;
        // Kills mode salvages first, so that the lab has the weapons to fit.
        if (briefing_screen_step(kills_)) return true;
    }
    if (briefing_step_ == 2) {
        briefing_step_ = 3;
        if (briefing_screen_step(!kills_)) return true;
    }
    briefing_step_ = 4;
    // The launched mission is remembered here, since the campaign may have moved on when the
    // debriefing is answered; rule_win prints both positions. The core rules and the lists of
    // failed and tried missions go by this value.
    launch_position_ = position();
    log_carried("launch");
    log(format("LAUNCH %s", launch_position_.c_str()));
    world_.briefing_command(kBriefLaunch);
    return true;
}

// Acts on set frames. In kills mode frame 60 brings up the weapons, 75 fits the salvaged ones and
// 90 accepts; otherwise 60 accepts at once. The gaps give the screen frames in which to follow
// each command. The frames between return false and so are open to the stuck check.
bool CampaignChain::rule_lab() {
    const std::int32_t accept_frame = kills_ ? 90 : 60;
    if (frames_in_state_ != 60 && frames_in_state_ != 75 && frames_in_state_ != accept_frame) return false;
    const std::optional<std::int32_t> slots = world_.lab_slots();
    if (!slots) return true;
    if (kills_ && frames_in_state_ == 60) {
        world_.lab_command(kLabCriticals);
        world_.lab_command(kLabSelectWeapon);
        return true;
    }
    // Outside kills mode the lab was already accepted on frame 60, so a frame 75 means that the
    // screen is still there, and it is left to the stuck check.
    if (frames_in_state_ == 75) {
        if (!kills_) return false;
        fit_salvage();
        return true;
    }
    log(format("lab: %d slots, ACCEPT", *slots));
    world_.lab_command(kLabAccept);
    return true;
}

bool CampaignChain::rule_salvage() {
    // The flag isn't cleared again, not even by next_round, so a run takes one picture of the
    // salvage screen however often it is opened.
    if (frames_in_state_ == 20 && !salvage_shot_taken_) {
        salvage_shot_taken_ = true;
        log(format("salvage screen, FastMenu %s", world_.fast_menu() ? "on" : "off"));
        shot("salvage");
        return true;
    }
    // The screen is dealt with on frame 30, one time in a visit. If the list can't be had then,
    // nothing is accepted and the later frames lead to the stuck check.
    if (frames_in_state_ != 30) return false;
    const std::optional<std::int32_t> rows = world_.salvage_rows();
    if (!rows) return true;
    if (kills_ && world_.salvage_mission_counts && world_.salvage_player_counts)
        log(format("salvage screen shows the mission's salvage {%s} and the store {%s}",
                   counts_text(world_.salvage_mission_counts()).c_str(),
                   counts_text(world_.salvage_player_counts()).c_str()));
    if (kills_) {
        move_salvaged_weapons();
    } else if (*rows > 1) {
        // Takes the last row. With 5 rows that is row 4; with a single row nothing is taken, as
        // row 0 is left alone here just as in move_salvaged_weapons.
        world_.salvage_row(*rows - 1);
    }
    log(format("salvage: %d mission rows, %s; ACCEPT", *rows, kills_ ? "the weapons moved" : "one moved"));
    world_.salvage_command(kSalvageAccept);
    return true;
}

// Pairs each list that exists with its word. The words are more than log text: shoot_hostiles and
// diagnose_quiet_mission compare them to leave lists out, so a changed word has to be changed
// there as well. The pointers belong to the mission's record.
std::vector<std::pair<const char*, const korv3::Objective*>> CampaignChain::objective_lists() const {
    std::vector<std::pair<const char*, const korv3::Objective*>> lists;
    const korv3::Objectives* record = world_.objectives ? world_.objectives() : nullptr;
    if (record == nullptr) return lists;
    const std::pair<const char*, const korv3::Objective*> all[] = {
        {"primary", record->primary}, {"secondary", record->secondary}, {"final", record->final}, {"fail", record->fail}};
    for (const auto& entry : all)
        if (entry.second != nullptr) lists.push_back(entry);
    return lists;
}

// Logs an objective the first time it is seen met. What was logged is remembered by address, which
// holds for one mission only; rule_core clears the memory at the start of each. Children are
// visited whether or not their group is met, so each gets its own line.
void CampaignChain::report_done_objectives(const char* list, const korv3::Objective& objective) {
    if (objective.met && std::find(done_objectives_.begin(), done_objectives_.end(), &objective) == done_objectives_.end()) {
        done_objectives_.push_back(&objective);
        log(format("objective done in %s %s (core frame %d): %s", launch_position_.c_str(), list, core_frames_,
                   objective_text(world_.objective_names, objective).c_str()));
    }
    if (const auto* group = dynamic_cast<const korv3::ObjectiveGroup*>(&objective))
        for (const auto& child : group->children)
            if (child) report_done_objectives(list, *child);
}

void CampaignChain::rule_core() {
    // Each entry into the mission state starts the count over, a retry of the same mission
    // included. The whole timetable below, from the census at 30 to the shooting at 60, then runs
    // again.
    if (frames_in_state_ == 1) {
        core_frames_ = 0;
        done_objectives_.clear();
    } else if (core_frames_ == 30 && world_.anim_census_wanted && world_.anim_census_wanted()) {
        const AnimCensus census = world_.anim_census();
        log(format(
            "anim census %s at core frame 30: log %d, defs and copies %d, running %d (copies %d), nodes %d",
            launch_position_.c_str(), census.log, census.defs_and_copies, census.running, census.copies,
            census.nodes));
    }
    // Comes at the same point of each try, and before the frame on which shoot_hostiles forces the
    // failure, so a first try that is failed on purpose has already left its flags for the
    // comparison.
    if (retry_ && core_frames_ == 30) retry_census();
    const auto lists = objective_lists();
    for (const auto& [word, objective] : lists) report_done_objectives(word, *objective);
    // The trees are printed at 30 in every mode. Kills mode prints them also at 0, 600, 1200 and
    // so on until the mission has ended, which shows what a long fight still waits for.
    if (core_frames_ == 30 || (kills_ && core_frames_ % 600 == 0 && !world_.mission_ended())) {
        for (const auto& [word, objective] : lists) {
            log(format("objectives %s %s:", launch_position_.c_str(), word));
            print_objective_tree(world_.objective_names, *objective, 1, world_.line);
        }
    }
    // Outside kills mode each mission is won outright. In kills mode that goes for a mission that
    // an earlier try lost by shooting; rule_win put it on the list.
    const bool win_at_once =
        !kills_ || std::find(win_missions_.begin(), win_missions_.end(), launch_position_) != win_missions_.end();
    // The count moves on in the middle of the rule, so the tests above see one less than those
    // below. On the first frame it is 0 above and 1 below: the trees come on the 31st frame of the
    // state, while the fit check below comes on the 30th.
    ++core_frames_;
    // The fight is the mission's own: won or lost by what happens in it.
    if (fight_) return;
    if (!win_at_once) {
        // Compares what the launched vehicle carries with the count fit_salvage recorded in the
        // lab. Setting the type back to -1 afterwards means that one fitting is checked once, and
        // later missions without a new fitting skip the check.
        if (core_frames_ == 30 && fitted_weapon_ >= 0) {
            const std::int32_t carried =
                world_.player_weapons_of_type ? world_.player_weapons_of_type(fitted_weapon_) : 0;
            log(format("the launched mech carries weapon %d x%d (the lab fitted %d): %s", fitted_weapon_,
                       carried, fitted_count_, carried == fitted_count_ ? "fitted" : "not fitted"));
            fitted_weapon_ = -1;
        }
        // From 60 on, shoot_hostiles runs on each frame and handles winning, failing and leaving
        // the mission itself.
        if (core_frames_ >= 60) shoot_hostiles();
        return;
    }
    if (core_frames_ == 60) {
        log(format("win %s", launch_position_.c_str()));
        world_.win_mission();
    }
}

// Records the flags of the named nodes on a mission's first try and holds each later try against
// that record. The record is never overwritten by a later try, so a third try is also compared
// with the first and not with the second.
void CampaignChain::retry_census() {
    // Bit 2 is the node's active flag; bits 25 and 31 change on their own
    // between two tries and are left out of the other flags.
    constexpr std::uint32_t kActive = 1u << 2;
    // With the active bit 0x4 and bits 25 and 31 taken out, the mask is 0x7DFFFFFB.
    constexpr std::uint32_t kOtherFlags = ~(kActive | (1u << 25) | (1u << 31));
    constexpr std::int32_t kMostNodeLines = 60;
    if (!world_.named_node_flags) return;
    std::map<std::int32_t, std::uint32_t> now = world_.named_node_flags();
    const auto first = first_try_nodes_.find(launch_position_);
    if (first == first_try_nodes_.end()) {
        first_try_nodes_.emplace(launch_position_, std::move(now));
        return;
    }
    std::int32_t active = 0;
    std::int32_t other = 0;
    std::int32_t gone = 0;
    for (const auto& [index, was] : first->second) {
        const auto found = now.find(index);
        if (found == now.end()) {
            ++gone;
            continue;
        }
        const std::uint32_t flags = found->second;
        if ((flags & kActive) != (was & kActive)) {
            // The count goes on past 60 while the printing stops, so the closing line has the full
            // number. A node whose active flag differs isn't counted among the other flags, even
            // if those differ too.
            if (++active <= kMostNodeLines)
                log(format("retry node %d %s: %s, first try %s", index, world_.node_name(index).c_str(),
                           (flags & kActive) != 0 ? "active" : "inactive",
                           (was & kActive) != 0 ? "active" : "inactive"));
        } else if ((flags & kOtherFlags) != (was & kOtherFlags)) {
            ++other;
        }
    }
    std::int32_t added = 0;
    // The first loop goes through the recorded nodes and so can't see nodes that are new in this
    // try; this second one finds them.
    for (const auto& entry : now)
        if (first->second.find(entry.first) == first->second.end()) ++added;
    log(format(
        "retry %s at core frame 30 against the first try: %d nodes' active flag differs, %d other flags, %d "
        "gone, %d new",
        launch_position_.c_str(), active, other, gone, added));
}

namespace {

// Every objective not yet met, depth first through the groups in list order
// (a met group is passed over with its children).
void each_open_objective(const korv3::Objective& objective,
                         const std::function<void(const korv3::Objective&)>& visit) {
    if (objective.met) return;
    visit(objective);
    if (const auto* group = dynamic_cast<const korv3::ObjectiveGroup*>(&objective))
        for (const auto& child : group->children)
            if (child) each_open_objective(*child, visit);
}

// The node change objectives not yet met that want their node off.
void collect_buildings(const korv3::Objective& objective, std::vector<std::uint32_t>& buildings) {
    each_open_objective(objective, [&buildings](const korv3::Objective& o) {
        if (const auto* node = dynamic_cast<const korv3::NodeChangeObjective*>(&o))
            if (!node->wanted_active) buildings.push_back(node->node);
    });
}

// The valve change objectives not yet met whose valve has a name: the names
// and, beside them, the values wanted.
void collect_valves(const ObjectiveNames& names, const korv3::Objective& objective, std::vector<std::string>& valves,
                    std::vector<std::int32_t>& wanted) {
    each_open_objective(objective, [&](const korv3::Objective& o) {
        const auto* change = dynamic_cast<const korv3::ValveChangeObjective*>(&o);
        if (change == nullptr) return;
        const std::optional<std::string> name = names.valve_name ? names.valve_name(change->valve) : std::nullopt;
        if (name && !name->empty()) {
            valves.push_back(*name);
            wanted.push_back(change->value);
        }
    });
}

// The first reach area objective not yet met; once found, kept.
void find_reach_area(const korv3::Objective& objective, const korv3::ReachAreaObjective*& found) {
    // The cast gives null for other objectives, so `found` stays null until one matches and isn't
    // touched after that. This holds over several calls, which lets diagnose_quiet_mission pass
    // the same pointer through the lists and keep the first list's match.
    each_open_objective(objective, [&found](const korv3::Objective& o) {
        if (found == nullptr) found = dynamic_cast<const korv3::ReachAreaObjective*>(&o);
    });
}

// The valves that tell how the mobile field base stands, in the order the
// line gives them, and the field base's own name.
constexpr const char* kFieldBaseValves[] = {"MFB 1", "MFB 2", "MFB 3", "MFB 4", "MFB Charlie", "mcbdeploy"};
constexpr const char* kFieldBaseName = "mobilehq_01";

}  // namespace

// One frame of the fight, called from core frame 60 on. The order matters: salvage that came since
// the last frame is booked first, then the endings are looked at, then structures are shot, and
// the enemies come last. It works with two snapshots of the salvage a frame, so that what a kill
// left can be told from what the mission gave.
void CampaignChain::shoot_hostiles() {
    constexpr std::int32_t kRetryFrame = 75;
    constexpr std::int32_t kFrameLimit = 40000;
    constexpr float kPlayerDistance = 100.0f;
    if (core_frames_ == 60) {
        last_salvage_.clear();
        kill_salvage_.clear();
        objective_salvage_.clear();
    }
    // Salvage that came without a kill of the chain's is the objectives'.
    ItemCounts now = world_.salvage_counts();
    // last_salvage_ was taken at the end of the previous frame, after its shots, so what is new
    // now came in between. If the last count was {1/5: 2} and now is {1/5: 3}, one piece goes to
    // the objectives. On frame 60 the snapshot is empty, so salvage already there is booked the
    // same way.
    add_counts(objective_salvage_, counts_difference(now, last_salvage_));
    last_salvage_ = std::move(now);
    // A failed mission is left to end by itself, and rule_win deals with it at the debriefing. A
    // won one is left through the exit command, which is sent again on later frames as long as the
    // mission state stays.
    if (world_.mission_ended()) {
        if (world_.mission_failed()) return;
        log(format("won %s by %d kills (%d hits, core frame %d): Exit Mission", launch_position_.c_str(), kill_count_,
                   hits_, core_frames_));
        world_.exit_mission();
        return;
    }
    if (retry_ && core_frames_ == kRetryFrame) {
        // The tries are counted by mission. With a retry count of 2, the first and second try are
        // failed on purpose, as 0 and 1 are below 2, and the third is fought to its end.
        const auto tries = std::count(failed_tries_.begin(), failed_tries_.end(), launch_position_);
        if (tries < world_.retry_count()) {
            failed_tries_.push_back(launch_position_);
            // rule_win reads and clears this flag. Without it the forced failure would count as a
            // mission lost by shooting, and the next try would be won outright instead of fought.
            forced_failure_ = true;
            log(format("fails %s on purpose (%d kills, core frame %d): the pause's REPLAY", launch_position_.c_str(),
                       kill_count_, core_frames_));
            world_.replay_mission();
            return;
        }
    }
    // A fight that the shooting can't finish would otherwise go on for good, because mission
    // frames never count as stuck.
    if (core_frames_ == kFrameLimit) {
        log(format("%s not won by its kills (%d) after 40000 frames: won as --win", launch_position_.c_str(),
                   kill_count_));
        world_.win_mission();
        return;
    }
    // The list is read before this frame's shots and is used to its end, so an enemy destroyed now
    // is still named and a later one isn't shot before the next frame.
    const std::vector<ChainWorld::Enemy> enemies = world_.enemies();
    if (core_frames_ == 60) {
        std::string line = format("%zu enemies in %s:", enemies.size(), launch_position_.c_str());
        for (const ChainWorld::Enemy& e : enemies) line += " " + e.kind + " " + e.name + ";";
        log(line);
        hits_ = 0;
        kill_count_ = 0;
        quiet_frames_ = 0;
        field_base_step_ = 0;
        hq_moves_ = 0;
    }
    // The buildings the objectives want down and the nodes their falls wait
    // for: the player is put beside the first fall node, or beside the first
    // building while no enemy is left; each takes a hit a frame.
    std::vector<std::uint32_t> buildings;
    // Buildings named in the fail list alone are left standing.
    for (const auto& [word, objective] : objective_lists())
        if (std::strcmp(word, "fail") != 0) collect_buildings(*objective, buildings);
    const std::vector<ChainWorld::FallNode> fall_nodes =
        world_.fall_nodes ? world_.fall_nodes() : std::vector<ChainWorld::FallNode>{};
    std::optional<std::uint32_t> target;
    if (!fall_nodes.empty()) {
        target = fall_nodes.front().handle;
    } else if (enemies.empty() && !buildings.empty()) {
        target = buildings.front();
    }
    if (target && world_.move_player_toward) (void)world_.move_player_toward(*target, kPlayerDistance);
    int structures = 0;
    // A hit counts only when shoot_node reports one. `structures` is the number of hits that
    // landed in this frame, and the quiet count below uses it to tell whether there was still
    // something to shoot.
    const auto shoot_structure = [this, &structures](std::uint32_t handle) {
        if (!world_.shoot_node || !world_.shoot_node(handle)) return;
        ++hits_;
        ++structures;
    };
    for (const ChainWorld::FallNode& node : fall_nodes) shoot_structure(node.handle);
    // The remainder 60 gives the frames 60, 360, 660 and so on. The first is the first frame of
    // shooting, so the list appears at once and then every 300 frames.
    if (!fall_nodes.empty() && core_frames_ % 300 == 60) {
        std::string line = format("%zu nodes a building's fall waits for:", fall_nodes.size());
        for (const ChainWorld::FallNode& node : fall_nodes) line += " " + node.name + ";";
        log(line);
    }
    for (const std::uint32_t building : buildings) shoot_structure(building);
    if (!buildings.empty() && core_frames_ % 300 == 60) {
        std::string line =
            format("%zu buildings the objectives want down, %d can be shot:", buildings.size(), structures);
        for (const std::uint32_t building : buildings) {
            const std::optional<std::string> name =
                world_.objective_names.entity_name ? world_.objective_names.entity_name(building) : std::nullopt;
            line += " " + name.value_or("?") + ";";
        }
        log(line);
    }
    // diagnose_quiet_mission makes the first press and sets step 1; this makes the second on the
    // following frame and sets step 2, from which the player can be moved beside the field base.
    // The steps start at 0 again on core frame 60.
    if (field_base_step_ == 1) {
        // The field base's command takes two presses: the first picks the point, the second calls.
        if (world_.field_base_command) world_.field_base_command();
        field_base_step_ = 2;
        std::string valves;
        for (const char* valve : kFieldBaseValves) {
            const std::optional<std::int32_t> value = world_.valve_value ? world_.valve_value(valve) : std::nullopt;
            if (value) valves += format(" %s=%d", valve, *value);
        }
        log(format("MFB command sent (core frame %d):%s", core_frames_, valves.c_str()));
    }
    // Quiet means that no enemy is listed and no structure took a hit. The player is moved after
    // 60, 150 and 240 quiet frames, which leaves 90 frames for each move to take effect. Anything
    // that can be shot sets the count back to 0.
    if (enemies.empty() && structures == 0) {
        ++quiet_frames_;
        if (quiet_frames_ % 90 == 60) diagnose_quiet_mission();
    } else {
        quiet_frames_ = 0;
    }
    // Taken again just before the shots, so that salvage from the structures shot above isn't
    // booked to the first enemy killed.
    last_salvage_ = world_.salvage_counts();
    if (world_.shoot_entity) {
        for (const ChainWorld::Enemy& enemy : enemies) {
            ++hits_;
            // Read before the shot, since account_kill compares what the wreck left with what the
            // unit carried while it still stood.
            const std::vector<std::int32_t> carried = world_.entity_weapon_types(enemy.handle);
            if (world_.shoot_entity(enemy.handle)) account_kill(enemy, carried);
        }
    }
    // Closes the frame, so that the next call finds only what came after these shots.
    last_salvage_ = world_.salvage_counts();
}

// Moves the player to one place that may bring a quiet mission on. It tries in order a region
// named after an awaited valve, the area to reach, the field base's command and a place beside the
// field base. The first that works is used, and later calls may get further down the list. The log
// line is printed in any case, with "nowhere" if none worked.
void CampaignChain::diagnose_quiet_mission() {
    constexpr float kBesideFieldBase = 40.0f;
    constexpr float kFieldBaseStill = 0.5f;
    std::vector<std::string> valves;
    std::vector<std::int32_t> wanted;
    const korv3::ReachAreaObjective* area = nullptr;
    for (const auto& [word, objective] : objective_lists()) {
        // What the secondary and fail lists wait for isn't needed to end the mission here, so the
        // player isn't moved for it.
        if (std::strcmp(word, "primary") != 0 && std::strcmp(word, "final") != 0) continue;
        collect_valves(world_.objective_names, *objective, valves, wanted);
        find_reach_area(*objective, area);
    }
    ChainWorld::Point area_at{};
    if (area != nullptr) {
        std::optional<ChainWorld::Point> at;
        // An area can hang on a nav entity or on a node, which can be elsewhere than the point
        // written in the objective, so these are asked first. The fixed point serves when neither
        // is set or the position can't be had.
        if (area->nav != 0) {
            if (world_.entity_position) at = world_.entity_position(area->nav);
        } else if (area->node != 0) {
            if (world_.node_position) at = world_.node_position(area->node);
        }
        area_at = at.value_or(ChainWorld::Point{area->point[0], area->point[1], area->point[2]});
    }
    // Stands as the first valve unless a later one turns out to have a region. It is the name that
    // the log gives as awaited.
    std::string waited = valves.empty() ? std::string() : valves.front();
    std::string place = "nowhere";
    bool region_used = false;
    for (const std::string& valve : valves) {
        // A valve called "gate" is looked for as the region "reg_gate". The first valve with such
        // a region decides, even if an earlier valve has none.
        const std::string region = "reg_" + valve;
        if (!world_.move_player_into_region || !world_.move_player_into_region(region)) continue;
        waited = valve;
        place = region;
        region_used = true;
        break;
    }
    const std::optional<ChainWorld::Point> hq =
        world_.entity_position_by_name ? world_.entity_position_by_name(kFieldBaseName) : std::nullopt;
    const ChainWorld::Point hq_now = hq.value_or(ChainWorld::Point{});
    // Adds up the shift along the axes 0 and 2 since the last call and leaves out the height. It
    // only chooses between two wordings below. A base that isn't found counts as standing at the
    // origin.
    const float hq_move = std::fabs(hq_now[0] - hq_position_[0]) + std::fabs(hq_now[2] - hq_position_[2]);
    hq_position_ = hq_now;
    bool placed = false;
    if (area != nullptr && !region_used && world_.move_player_to && world_.move_player_to(area_at)) {
        place = area->nav != 0 ? "at the reach_area's nav point" : "at the reach_area";
        placed = true;
    }
    if (!placed && !region_used) {
        // The base can be called once in a mission, while the step is 0. The first press picks the
        // point, so the player is put at the valve's link beforehand if there is one.
        if (field_base_step_ == 0 && world_.has_field_base && world_.has_field_base()) {
            bool linked = false;
            if (!waited.empty() && world_.valve_net_link) {
                // The first wanted value fits the awaited valve: this branch isn't reached when a
                // region was used, so `waited` is still the first name, and the two lists are
                // filled in pairs.
                const std::optional<ChainWorld::Point> link = world_.valve_net_link(waited, wanted.front());
                linked = link && world_.move_player_to && world_.move_player_to(*link);
            }
            if (world_.field_base_command) world_.field_base_command();
            field_base_step_ = 1;
            place = linked ? "at the valve's net link, the MFB command's pick" : "the MFB command's pick";
        } else if (field_base_step_ == 2 && hq_moves_ == 0 && world_.move_player_near &&
                   world_.move_player_near(kFieldBaseName, kBesideFieldBase)) {
            // Counted so that the player is set beside the base once in a mission; later quiet
            // calls then report whether the bases still move.
            ++hq_moves_;
            place = std::string("by ") + kFieldBaseName;
        } else {
            place = hq_move > kFieldBaseStill ? "nowhere: the bases drive" : "nowhere";
        }
    }
    log(format("no enemies left in %s (core frame %d), waiting for valve %s: the player set %s (%s %s %.0f %.0f %.0f)",
               launch_position_.c_str(), core_frames_, waited.empty() ? "none" : waited.c_str(), place.c_str(),
               kFieldBaseName, hq ? "at" : "none", static_cast<double>(hq_now[0]), static_cast<double>(hq_now[1]),
               static_cast<double>(hq_now[2])));
}

// Books the salvage a kill left and checks it against the weapons the unit carried. It must be
// called right after the shot that destroyed the unit, with last_salvage_ taken before that shot,
// or the difference would hold the salvage of others. The mismatches it counts decide the result
// at the debriefing.
void CampaignChain::account_kill(const ChainWorld::Enemy& enemy, const std::vector<std::int32_t>& carried) {
    constexpr std::int32_t kNeverCounted = 32;
    ++kill_count_;
    ItemCounts now = world_.salvage_counts();
    const ItemCounts salvage = counts_difference(now, last_salvage_);
    add_counts(kill_salvage_, salvage);
    // Moved on at once, so that a second kill in the same frame is compared with the store as this
    // one left it.
    last_salvage_ = std::move(now);
    std::vector<std::int32_t> salvaged;
    // Turns the counts back into a plain list of weapon types: "1/12" with 2 adds 12 twice. Keys
    // of other kinds, such as mechs, don't take part, and a negative count adds nothing.
    for (const auto& [key, count] : salvage)
        if (key.rfind("1/", 0) == 0)
            for (std::int32_t i = 0; i < count; ++i) salvaged.push_back(std::atoi(key.c_str() + 2));
    std::vector<std::int32_t> weapons;
    for (const std::int32_t type : carried)
        if (type != kNeverCounted) weapons.push_back(type);
    // The two lists come in different orders, and equality looks at the order too, so both are
    // sorted. Doubles remain and have to match in number.
    std::sort(salvaged.begin(), salvaged.end());
    std::sort(weapons.begin(), weapons.end());
    const bool vehicle = enemy.kind == "vehicle";
    const bool unit = vehicle || enemy.kind == "mech";
    // A vehicle leaves all its weapons or none.
    const bool matches = salvaged == weapons || (vehicle && salvaged.empty());
    // Kills that are neither vehicle nor mech are counted and logged, but their salvage isn't held
    // against any weapons.
    if (unit) {
        ++units_killed_;
        if (!matches) ++units_not_their_weapons_;
    }
    const char* remark = "";
    // For a vehicle that matches, the remark tells three cases apart: it had no weapons, it left
    // none of them, or it left them all.
    if (vehicle && matches) {
        remark = weapons.empty() ? ", unarmed" : salvaged.empty() ? ", none (the coin)" : ", its weapons";
    } else if (unit) {
        remark = matches ? ", its weapons" : ", NOT its weapons";
    }
    log(format("killed %s %s (core frame %d): salvage {%s}%s", enemy.kind.c_str(), enemy.name.c_str(), core_frames_,
               counts_text(salvage).c_str(), remark));
}

// Frame 60 takes the picture and checks the salvage while the screen is still up; frame 70 books
// the outcome and continues. If no debriefing screen is there on frame 70, nothing is booked, and
// the stuck check ends the run.
bool CampaignChain::rule_win() {
    if (frames_in_state_ == 60) {
        shot("debriefing");
        if (kills_) check_debriefing_salvage();
        return true;
    }
    if (frames_in_state_ != 70) return false;
    if (!world_.debrief_present()) return true;
    // Only a fight left to the mission itself can end the chain by being lost.
    const bool lost = fight_ && world_.mission_failed();
    // A mission failed by shooting goes on the list that makes rule_core win it outright the next
    // time. That keeps a fight the chain can't win from being tried over and over.
    if (kills_ && !forced_failure_ && world_.mission_failed()) {
        log(format("%s failed by shooting: next as --win", launch_position_.c_str()));
        win_missions_.push_back(launch_position_);
    } else if (!forced_failure_ && !lost) {
        ++wins_;
    }
    log(format("debriefing rows after %s: %s", launch_position_.c_str(), world_.debrief_rows().c_str()));
    if (lost) {
        log(format("debriefing after %s: the fight lost (wins %d): the chain ends", launch_position_.c_str(), wins_));
        done_ = true;
        return true;
    }
    log(format("debriefing after %s: score %d, CONTINUE (%swins %d; the game now at %s)", launch_position_.c_str(),
               world_.debrief_score(), forced_failure_ ? "failed on purpose; " : "", wins_, position().c_str()));
    // Cleared after the lines that print it and before the next launch, so that one forced failure
    // excuses one debriefing.
    forced_failure_ = false;
    world_.debrief_command(kDebriefContinue);
    // Tells rule_load that the next briefing is a new one, which makes it begin at step 0.
    briefing_step_ = 4;
    return true;
}

// Sets the flag that changes what the main menu and the pilot screen mean from now on: the
// campaign was played to its end.
bool CampaignChain::rule_credits() {
    log(format("credits after %d wins (entered %d): CANCEL", wins_, credits_entered_));
    (void)world_.credits_back();
    credits_seen_ = true;
    return true;
}

// Ends the chain with a line that names the state, so that a hanging run shows where it hung. The
// time is real time since the entry into the state.
void CampaignChain::rule_stuck(const ChainTop& top) {
    if (!chain_stuck(frames_in_state_, world_.real_time() - state_entry_time_)) return;
    log(format("stuck in %s", top.kind == ChainState::kNone ? "?" : top.name.c_str()));
    done_ = true;
}

// Splits the salvage shown at the debriefing into what the kills left, what came without a kill
// and a rest. Shown {1/5: 4} less kills {1/5: 2} and objectives {1/5: 1} leaves {1/5: 1}. The rest
// is printed but has no part in the result.
void CampaignChain::check_debriefing_salvage() {
    const std::optional<ChainWorld::DebriefSalvage> shown = world_.debrief_salvage();
    if (!shown) return;
    const ItemCounts rest = counts_difference(counts_difference(shown->shown, kill_salvage_), objective_salvage_);
    // To match, the list has to show the mission's own store, the kills must have left something,
    // and each vehicle or mech killed must have passed the check in account_kill.
    const bool matches = shown->salvage_store && !kill_salvage_.empty() && units_not_their_weapons_ == 0;
    log(format("debriefing salvage {%s} (%d rows, the mission's store %d): kills {%s} (%d units, %d not their "
               "weapons), objectives {%s}, the win's lance {%s}: %s",
               counts_text(shown->shown).c_str(), shown->rows, shown->salvage_store ? 1 : 0,
               counts_text(kill_salvage_).c_str(), units_killed_, units_not_their_weapons_,
               counts_text(objective_salvage_).c_str(), counts_text(rest).c_str(), matches ? "matches" : "differs"));
    // These two are cleared here, after they were reported; the other tallies of the fight are
    // cleared on core frame 60.
    units_killed_ = 0;
    units_not_their_weapons_ = 0;
}

// Takes weapon rows one at a time until none is left that can be moved, then compares the stores
// to see what was really moved. The types that arrived are kept in moved_weapon_types_ for the
// lab, which is why kills mode opens the salvage screen before the lab.
void CampaignChain::move_salvaged_weapons() {
    constexpr int kMostPasses = 64;
    const std::optional<std::int32_t> present = world_.salvage_rows();
    if (!present) return;
    const ItemCounts store_before = world_.salvage_player_counts();
    const ItemCounts salvage_before = world_.salvage_mission_counts();
    std::vector<const void*> tried;
    // Each pass searches from row 1 again, because taking a row may change the list and the row
    // numbers with it. At most 64 rows are taken.
    for (int pass = 0; pass < kMostPasses; ++pass) {
        const std::int32_t rows = world_.salvage_rows().value_or(0);
        // The first row is never taken.
        std::int32_t row = 1;
        const void* item = nullptr;
        for (; row < rows; ++row) {
            item = world_.salvage_row_weapon(row);
            if (item != nullptr && std::find(tried.begin(), tried.end(), item) == tried.end()) break;
            // Cleared so that after the loop a non-null item means a row to take was found.
            item = nullptr;
        }
        if (item == nullptr) break;
        const ItemCounts before = world_.salvage_mission_counts();
        world_.salvage_row(row);
        // Unchanged counts mean the row couldn't be taken. Its item is remembered by address and
        // passed over, as the search would otherwise stop at it in each pass and never reach the
        // rows behind it.
        if (world_.salvage_mission_counts() == before) tried.push_back(item);
    }
    // The second difference is taken the other way round, so both come out positive and are equal
    // when all that left the salvage arrived in the player's store.
    const ItemCounts gain = counts_difference(world_.salvage_player_counts(), store_before);
    const ItemCounts loss = counts_difference(salvage_before, world_.salvage_mission_counts());
    moved_weapon_types_.clear();
    for (const auto& [key, count] : gain)
        if (key.rfind("1/", 0) == 0 && count > 0) moved_weapon_types_.push_back(std::atoi(key.c_str() + 2));
    const bool moved = gain == loss && !moved_weapon_types_.empty();
    log(format("salvage weapons moved: the store +{%s}, the salvage -{%s}: %s", counts_text(gain).c_str(),
               counts_text(loss).c_str(), moved ? "moved" : "not moved"));
}

namespace {

// The lab's parts in the order the chain tries them; 4 and 5 are never used.
constexpr std::int32_t kFitOrder[] = {2, 3, 7, 8, 1, 6};

}  // namespace

// Puts one salvaged weapon on the mech. It tries with the mech as it is and then takes one weapon
// at a time off the parts, trying again after each. It needs the lab screen, a mech with a
// configuration and at least one moved type, and does nothing without them.
void CampaignChain::fit_salvage() {
    const ChainWorld::Lab& lab = world_.lab;
    if (!world_.lab_slots().has_value() || moved_weapon_types_.empty() || !lab.weapons_on_mech ||
        !lab.weapons_on_mech(moved_weapon_types_.front()).has_value())
        return;
    // Cleared first, so that rule_core doesn't check a weapon from an earlier fitting if none can
    // be put on now.
    fitted_weapon_ = -1;
    if (put_salvaged_weapon("")) return;
    const auto on_mech = [&lab](std::int32_t type) { return lab.weapons_on_mech(type).value_or(0); };
    for (const std::int32_t part : kFitOrder) {
        // Needed on each turn, since put_salvaged_weapon goes through the parts itself and leaves
        // another one selected.
        lab.select_part(part);
        // At most one weapon comes off each part: the first of the part's own
        // rows whose taking off lowers the mech's count of its type. The list
        // shows every part under its heading; only the chosen part's rows are
        // taken, so that the line names the part the weapon came off.
        for (std::int32_t row = 0; row < lab.assigned_rows(); ++row) {
            const ChainWorld::AssignedRow shown = lab.assigned_row(row);
            const std::optional<std::int32_t> type = shown.weapon;
            if (shown.part != part || !type) continue;
            const std::int32_t before = on_mech(*type);
            lab.take_off(row);
            // The count tells whether the weapon really came off. If it didn't fall, the next row
            // is tried; if it fell, that is this part's one weapon. What came off isn't put back,
            // so up to six weapons can be off the mech by the last line.
            if (on_mech(*type) >= before) continue;
            if (put_salvaged_weapon(format(", after weapon %d came off part %d", *type, part))) return;
            break;
        }
    }
    world_.line("kv3: chain lab: no salvaged weapon fits the mech");
}

// Tries each part with each moved weapon among the unassigned rows and stops at the first that
// goes on. The suffix is added to the log line to tell what was taken off before.
bool CampaignChain::put_salvaged_weapon(const std::string& suffix) {
    const ChainWorld::Lab& lab = world_.lab;
    const auto on_mech = [&lab](std::int32_t type) { return lab.weapons_on_mech(type).value_or(0); };
    for (const std::int32_t part : kFitOrder) {
        lab.select_part(part);
        for (std::int32_t row = 0; row < lab.unassigned_rows(); ++row) {
            const std::optional<std::int32_t> type = lab.unassigned_weapon(row);
            if (!type || std::find(moved_weapon_types_.begin(), moved_weapon_types_.end(), *type) ==
                             moved_weapon_types_.end())
                continue;
            const std::int32_t before = on_mech(*type);
            lab.assign(row);
            const std::int32_t now = on_mech(*type);
            // assign gives no answer, so the mech's count of the type is compared instead: from 1
            // to 2 means it went on, 1 again means the part refused it.
            if (now <= before) continue;
            log(format("lab: salvaged weapon %d put on part %d%s (%d carried now)", *type, part,
                       suffix.c_str(), now));
            // rule_core compares these two with the vehicle after the launch. The count is all
            // weapons of the type on the mech, not just the one added.
            fitted_weapon_ = *type;
            fitted_count_ = now;
            return true;
        }
    }
    return false;
}

// Asks for a picture of a coming frame under a name such as "chain_07_briefing.bmp". Without a
// picture callback or a folder it does nothing and logs nothing.
void CampaignChain::shot(const char* step) {
    if (!world_.next_picture || shots_folder_.empty()) return;
    const auto path_of = [this](std::int32_t n, const char* name) {
        char path[512];
        std::snprintf(path, sizeof path, "%s/chain_%02d_%s.bmp", shots_folder_.c_str(), n, name);
        return std::string(path);
    };
    // A number is free when none of the three step names has a file with it, so numbers aren't
    // shared between steps. A new step name has to be added to this search, or its earlier
    // pictures could be overwritten.
    std::int32_t n = shot_index_;
    // A new run never overwrites an earlier run's pictures.
    while (world_.file_exists(path_of(n, "briefing")) || world_.file_exists(path_of(n, "debriefing")) ||
           world_.file_exists(path_of(n, "salvage")))
        ++n;
    shot_index_ = n + 1;
    // Kept in a member because next_picture is handed a bare pointer; the text then stays valid
    // until the next picture is asked for.
    last_shot_path_ = path_of(n, step);
    world_.next_picture(last_shot_path_.c_str());
    log(format("shot %s (%s)", last_shot_path_.c_str(), position().c_str()));
}

namespace {

// Sorts the app's state into the kinds that frame() switches on. Most are recognised by being the
// very object in GameStates, the pilot and credits states by their class. Pause, attract, action
// and other states have no rule, so they end in the stuck check if they last. A null state keeps
// the defaults, with a null id.
ChainTop describe(qgame::State* state) {
    ChainTop top;
    top.id = state;
    if (state == nullptr) return top;
    const korv3::GameStates& states = korv3::GameStates::instance();
    const auto* named = dynamic_cast<const korv3::State*>(state);
    top.name = named != nullptr ? named->name : "?";
    if (state == &states.main) {
        top.kind = ChainState::kMain;
    } else if (state == &states.load) {
        top.kind = ChainState::kLoad;
    } else if (state == &states.lab) {
        top.kind = ChainState::kLab;
    } else if (state == &states.salvage2) {
        top.kind = ChainState::kSalvage;
    } else if (state == &states.core) {
        top.kind = ChainState::kCore;
    } else if (state == &states.win2) {
        top.kind = ChainState::kWin;
    } else if (dynamic_cast<const korv3::PilotState*>(state) != nullptr) {
        top.kind = ChainState::kPilot;
    } else if (dynamic_cast<const korv3::CreditsState*>(state) != nullptr) {
        top.kind = ChainState::kCredits;
    } else if (state == &states.pause) {
        top.kind = ChainState::kPause;
    } else if (state == &states.attract) {
        top.kind = ChainState::kAttract;
    } else if (const auto* menu = dynamic_cast<const korv3::GameMenuState*>(state);
               menu != nullptr && menu->kind == korv3::GameMenuState::kAction) {
        top.kind = ChainState::kAction;
    } else {
        top.kind = ChainState::kOther;
    }
    return top;
}

}  // namespace

// Each table slot heads a linked chain whose first entry is the definition and whose others are
// copies. States 2 and 6 count as running, and `copies` counts just the running copies: a chain
// with states 2, 6 and 0 gives 3 entries, 2 running, 1 copy. The log and node numbers are left for
// the caller to fill in.
AnimCensus anim_census_of(const qeff::AnimTable& table) {
    AnimCensus census;
    // Entry 0 is never used.
    for (std::size_t i = 1; i < table.defs.size(); ++i) {
        for (const qeff::AnimEntry* e = table.defs[i].get(); e != nullptr; e = e->next.get()) {
            ++census.defs_and_copies;
            if (e->state != 2 && e->state != 6) continue;
            ++census.running;
            if (e != table.defs[i].get()) ++census.copies;
        }
    }
    return census;
}

namespace {

ChainGame game_facts(const korv3::CampaignGame& game) {
    ChainGame facts;
    facts.operation = game.operation_number();
    facts.mission = game.mission_number();
    facts.store = store_summary(&game.store);
    facts.salvage = store_summary(&game.salvage);
    facts.slot_mech = game.player.mech;
    // The stated lance size is held between 0 and the slots that exist, so a negative or too large
    // number can't lead past the list.
    const std::size_t mates =
        std::min(static_cast<std::size_t>(std::max(game.lance_size, 0)), game.lance.size());
    for (std::size_t i = 0; i < mates; ++i) {
        const korv3::MechSlot* slot = game.lance[i].get();
        // An empty slot prints as mech -2, which keeps it apart from a slot whose own mech number
        // is -1.
        facts.lancemates.push_back({slot != nullptr ? slot->mech : -2, slot != nullptr && slot->config != nullptr});
    }
    facts.x9c = game.carried_value;
    facts.field_bases = game.field_bases;
    facts.store_counts = item_counts(&game.store);
    facts.salvage_counts = item_counts(&game.salvage);
    // The player's mech is written in the same "kind/type" form as the stores, itself as one item
    // of kind 0, so that the carried lines can be read against each other. A mech number of -1
    // means none and leaves the counts empty.
    if (game.player.mech != -1) {
        facts.mech_counts["0/" + std::to_string(game.player.mech)] = 1;
        if (game.player.config)
            for (const auto& item : game.player.config->items)
                if (item) facts.mech_counts[std::to_string(item->kind()) + "/" + std::to_string(item->type())] += item->count;
    }
    return facts;
}

// The cast also gives null for a null game, so no game and a game of another kind both come out as
// no campaign.
std::optional<ChainGame> campaign_of(const korv3::Game* game) {
    const auto* campaign = dynamic_cast<const korv3::CampaignGame*>(game);
    if (campaign == nullptr) return std::nullopt;
    return game_facts(*campaign);
}

}  // namespace

// Binds each callback to the running game. The engine and app are captured by reference and must
// outlive the returned world. Screens are looked up on each call and never kept, since they come
// and go with the states; a missing one gives an empty answer or makes the command do nothing.
ChainWorld game_chain_world(korv3::GameEngine& engine, korv3::Korv3App& app,
                            std::function<void(const char*)> next_picture) {
    ChainWorld world;
    // A reference to the one instance. The lambdas that capture it by reference refer to that
    // instance, not to something local to this call, and so stay valid after the return.
    korv3::GameStates& states = korv3::GameStates::instance();
    const auto pilot_screen = [&app]() -> korv3::PilotScreen* {
        auto* state = dynamic_cast<korv3::PilotState*>(app.current_state());
        return state != nullptr ? state->pilot_screen : nullptr;
    };
    const auto briefing = [&engine]() { return dynamic_cast<korv3::BriefingScreen*>(engine.briefing_screen); };
    const auto salvage = [&engine, &states]() {
        return dynamic_cast<korv3::SalvageScreen*>(engine.menu_screen(states.salvage2.screen));
    };
    const auto debrief = [&engine, &states]() {
        return dynamic_cast<korv3::DebriefScreen*>(engine.menu_screen(states.win2.screen));
    };
    world.top = [&app] { return describe(app.current_state()); };
    world.observe = [&app](std::function<void(const ChainTop&)> callback) {
        if (!callback) {
            app.on_top_changed = nullptr;
            return;
        }
        // The state is described at the moment of the change, while it is still at hand; the chain
        // gets the finished ChainTop.
        app.on_top_changed = [callback = std::move(callback)](qgame::State* state) { callback(describe(state)); };
    };
    world.real_time = [] { return korv3::game_clock.raw_time; };
    world.credits_flag = [&app] { return static_cast<std::int32_t>(app.credits); };
    world.line = [](const std::string& text) {
        std::printf("%s\n", text.c_str());
        // Flushed after each line, so that the lines up to a crash aren't lost in the buffer.
        std::fflush(stdout);
    };
    world.campaign = [] {
        const korv3::PilotFile* pilot = korv3::current_pilot();
        return pilot != nullptr ? campaign_of(pilot->current) : std::nullopt;
    };
    world.main_menu_present = [] { return korv3::main_menu != nullptr; };
    world.press_main_button = [](std::int32_t index) {
        if (korv3::main_menu != nullptr) korv3::main_menu->press_button(index);
    };
    world.pilot_screen_present = [pilot_screen] { return pilot_screen() != nullptr; };
    world.state_changes_queued = [&app] { return app.pending_commands() > 0; };
    world.select_first_pilot = [pilot_screen] {
        if (korv3::PilotScreen* screen = pilot_screen()) screen->pilot_list.select(0);
    };
    world.game_rows = [pilot_screen] {
        std::vector<std::string> rows;
        if (const korv3::PilotScreen* screen = pilot_screen())
            for (const korv3::FileList::Entry& entry : screen->game_list.entries) rows.push_back(entry.text);
        return rows;
    };
    // The newest game is taken to be the last in the pilot's list, which is tested for being empty
    // because back() on an empty list is undefined.
    world.newest_game = [pilot_screen]() -> std::optional<ChainGame> {
        const korv3::PilotScreen* screen = pilot_screen();
        if (screen == nullptr || screen->current == nullptr || screen->current->campaign_games.empty())
            return std::nullopt;
        return campaign_of(screen->current->campaign_games.back().get());
    };
    world.new_pilot = [pilot_screen](const std::string& name) {
        if (korv3::PilotScreen* screen = pilot_screen()) {
            // The name is typed into the bar before the entry is finished.
            screen->new_bar.set_text(name.c_str());
            screen->finish_new_pilot(true);
        }
    };
    world.pilot_command = [pilot_screen](std::int32_t command) {
        if (korv3::PilotScreen* screen = pilot_screen()) screen->on_command(command, 0, 0);
    };
    world.briefing_ready = [briefing] {
        const korv3::BriefingScreen* screen = briefing();
        return screen != nullptr && screen->controller && screen->controller->ready;
    };
    // Any command other than the salvage's and the lab's is answered from the launch button.
    // Without a screen or its controller the answer is false, which step_state takes as a button
    // that is off.
    world.briefing_enabled = [briefing](std::int32_t command) {
        const korv3::BriefingScreen* screen = briefing();
        if (screen == nullptr || !screen->controller) return false;
        const korv3::BriefingButtons& buttons = screen->controller->buttons;
        const korv3::ButtonState state = command == korv3::kBriefSalvage ? buttons.salvage
                                         : command == korv3::kBriefMechLab ? buttons.mechlab
                                                                           : buttons.launch;
        return state == korv3::ButtonState::On;
    };
    world.briefing_command = [briefing](std::int32_t command) {
        if (korv3::BriefingScreen* screen = briefing()) screen->on_command(command, 0, 0);
    };
    world.lab_slots = [&engine, &states]() -> std::optional<std::int32_t> {
        if (korv3::lab_screen_of(engine, states.lab.screen) == nullptr) return std::nullopt;
        return states.lab.mech_count;
    };
    world.lab_command = [&engine, &states](std::int32_t command) {
        if (korv3::LabScreen* screen = korv3::lab_screen_of(engine, states.lab.screen))
            screen->on_command(command, 0, 0);
    };
    world.fast_menu = [] { return korv3::fast_menu() != 0; };
    world.salvage_rows = [salvage]() -> std::optional<std::int32_t> {
        const korv3::SalvageScreen* screen = salvage();
        if (screen == nullptr) return std::nullopt;
        return screen->mission_list.count();
    };
    // A row is chosen by sending the list's own command with the row number as the last argument.
    world.salvage_row = [salvage](std::int32_t row) {
        if (korv3::SalvageScreen* screen = salvage())
            screen->on_command(screen->mission_list.command, 0, static_cast<std::uint32_t>(row));
    };
    world.salvage_command = [salvage](std::int32_t command) {
        if (korv3::SalvageScreen* screen = salvage()) screen->on_command(command, 0, 0);
    };
    // A list names its store by handle. With handle 0 the result is null, which item_counts turns
    // into empty counts.
    const auto shown_store = [&engine](const korv3::StoreList& list) -> const korv3::Store* {
        return list.store != 0 ? engine.object_for_handle<korv3::Store>(list.store) : nullptr;
    };
    world.salvage_player_counts = [salvage, shown_store] {
        const korv3::SalvageScreen* screen = salvage();
        return item_counts(screen != nullptr ? shown_store(screen->player_list) : nullptr);
    };
    world.salvage_mission_counts = [salvage, shown_store] {
        const korv3::SalvageScreen* screen = salvage();
        return item_counts(screen != nullptr ? shown_store(screen->mission_list) : nullptr);
    };
    // The pointer serves as an identity for the list of tried rows and isn't looked into. Rows out
    // of range, unknown items and items other than kind 1 give null.
    world.salvage_row_weapon = [salvage](std::int32_t row) -> const void* {
        const korv3::SalvageScreen* screen = salvage();
        if (screen == nullptr || row < 0 || row >= screen->mission_list.count()) return nullptr;
        const korv3::ConfigItem* item = korv3::store_item_by_id(
            static_cast<std::uint32_t>(screen->mission_list.entries[static_cast<std::size_t>(row)].value));
        return item != nullptr && item->kind() == 1 ? item : nullptr;
    };
    const auto lab = [&engine, &states] { return korv3::lab_screen_of(engine, states.lab.screen); };
    const auto weapon_type = [&engine](std::uint32_t id) -> std::optional<std::int32_t> {
        const korv3::ConfigItem* item = engine.item_by_id(id).item;
        if (item == nullptr || item->kind() != 1) return std::nullopt;
        return item->type();
    };
    world.lab.select_part = [lab](std::int32_t part) {
        korv3::LabScreen* screen = lab();
        if (screen == nullptr) return;
        // The part's heading row of the assigned list.
        for (std::int32_t row = 0; row < screen->assigned.item_count(); ++row)
            if (screen->assigned.items[static_cast<std::size_t>(row)].id ==
                static_cast<std::uint32_t>(part)) {
                screen->assigned.select(row);
                return;
            }
    };
    world.lab.unassigned_rows = [lab] {
        const korv3::LabScreen* screen = lab();
        return screen != nullptr ? screen->unassigned.item_count() : 0;
    };
    // `placeable` is read by the same index as the rows but may be shorter; a row without an entry
    // there counts as not placeable.
    world.lab.unassigned_weapon = [lab, weapon_type](std::int32_t row) -> std::optional<std::int32_t> {
        const korv3::LabScreen* screen = lab();
        if (screen == nullptr || row < 0 || row >= screen->unassigned.item_count()) return std::nullopt;
        const auto n = static_cast<std::size_t>(row);
        if (n >= screen->placeable.size() || !screen->placeable[n]) return std::nullopt;
        return weapon_type(screen->unassigned.items[n].id);
    };
    world.lab.assign = [&engine](std::int32_t row) { engine.lab_place_item(row); };
    world.lab.assigned_rows = [lab] {
        const korv3::LabScreen* screen = lab();
        return screen != nullptr ? screen->assigned.item_count() : 0;
    };
    world.lab.assigned_row = [lab, weapon_type](std::int32_t row) {
        ChainWorld::AssignedRow shown;
        const korv3::LabScreen* screen = lab();
        if (screen == nullptr || row < 0 || row >= screen->assigned.item_count()) return shown;
        // Ids 1 to 8 are the parts' heading rows, 0 a fixed row, others items.
        for (std::int32_t i = 0; i <= row; ++i) {
            const std::uint32_t id = screen->assigned.items[static_cast<std::size_t>(i)].id;
            if (id >= 1 && id <= 8) shown.part = static_cast<std::int32_t>(id);
        }
        const std::uint32_t id = screen->assigned.items[static_cast<std::size_t>(row)].id;
        if (id > 8) shown.weapon = weapon_type(id);
        return shown;
    };
    // Selecting an item's row asks for it to come off, while the same call on a heading picks the
    // part. Whether it came off shows in the mech's count.
    world.lab.take_off = [lab](std::int32_t row) {
        if (korv3::LabScreen* screen = lab()) screen->assigned.select(row);
    };
    // No screen or no configuration gives nothing, which is different from 0 weapons; fit_salvage
    // uses that to tell whether there is a mech to work on.
    world.lab.weapons_on_mech = [lab](std::int32_t type) -> std::optional<std::int32_t> {
        korv3::LabScreen* screen = lab();
        const korv3::MechConfig* config = screen != nullptr ? screen->current_config() : nullptr;
        if (config == nullptr) return std::nullopt;
        std::int32_t count = 0;
        for (const auto& item : config->items)
            if (item && item->kind() == 1 && item->type() == type) count += item->count;
        return count;
    };
    world.player_weapons_of_type = [](std::int32_t type) {
        const std::vector<std::int32_t> carried = korv3::entity_weapon_indices(korv3::player_vehicle());
        return static_cast<std::int32_t>(std::count(carried.begin(), carried.end(), type));
    };
    world.debrief_salvage = [debrief, shown_store]() -> std::optional<ChainWorld::DebriefSalvage> {
        const korv3::DebriefScreen* screen = debrief();
        if (screen == nullptr) return std::nullopt;
        const korv3::Store* store = shown_store(screen->salvage_list);
        // The flag is true only if the list shows the very store of the mission, compared by
        // address and not by contents.
        return ChainWorld::DebriefSalvage{item_counts(store), screen->salvage_list.count(),
                                          store != nullptr && store == &korv3::salvage_store()};
    };
    world.salvage_counts = [] { return item_counts(&korv3::salvage_store()); };
    world.mission_ended = [] { return korv3::mission_state().ended != 0; };
    world.exit_mission = [] { korv3::mission_on_command(korv3::kExitCommand); };
    world.replay_mission = [] { (void)korv3::mission_replay(); };
    // The environment is read once and the result kept for the run. Without the variable each
    // mission is failed once on purpose; text that isn't a number gives 0, which means no forced
    // failure.
    world.retry_count = [] {
        static const std::int32_t retries = [] {
            const char* text = std::getenv("CHAIN_RETRIES");
            return text != nullptr ? static_cast<std::int32_t>(std::strtol(text, nullptr, 10)) : 1;
        }();
        return retries;
    };
    world.enemies = [] {
        std::vector<ChainWorld::Enemy> enemies;
        for (const korv3::ListedEntity& e : korv3::list_entities()) enemies.push_back({e.handle, e.kind, e.name});
        return enemies;
    };
    // The strike weapon is looked up until one is found and kept while the
    // loaded definitions stay (a new load replaces them).
    struct Strike {
        korv3::WeaponDefinition* weapon = nullptr;
        std::uint64_t generation = 0;
    };
    // The cache is held by a shared pointer because the lambda is copied into both shooting
    // callbacks; the copies then use the same weapon and look it up once between them.
    const auto strike_weapon = [strike = std::make_shared<Strike>()] {
        if (strike->weapon == nullptr || strike->generation != korv3::weapons_generation()) {
            strike->weapon = korv3::first_usable_weapon();
            strike->generation = korv3::weapons_generation();
        }
        return strike->weapon;
    };
    world.shoot_entity = [strike_weapon](std::uint32_t handle) {
        return korv3::entity_seen_destroyed(handle, strike_weapon());
    };
    world.shoot_node = [&engine, strike_weapon](std::uint32_t handle) {
        qcls::Node* node = handle != 0 ? engine.object_for_handle<qcls::Node>(handle) : nullptr;
        return node != nullptr && korv3::test_shot_at(node, strike_weapon());
    };
    world.move_player_toward = [&engine](std::uint32_t handle, float distance) {
        qcls::Node* node = handle != 0 ? engine.object_for_handle<qcls::Node>(handle) : nullptr;
        return node != nullptr && korv3::move_player_near(node, distance, false);
    };
    world.fall_nodes = [&engine] {
        std::vector<ChainWorld::FallNode> nodes;
        for (qcls::Node* node : korv3::building_fall_nodes()) nodes.push_back({engine.handle_for(node), node->name});
        return nodes;
    };
    world.entity_weapon_types = [](std::uint32_t handle) { return korv3::entity_weapon_list(handle); };
    // Being set is enough, whatever the value, so "0" turns the census on as well.
    world.anim_census_wanted = [] {
        static const bool wanted = std::getenv("CHAIN_ANIM_CENSUS") != nullptr;
        return wanted;
    };
    world.anim_census = [] {
        AnimCensus census = anim_census_of(qeff::anim_table());
        census.log = qeff::anim_record_count();
        census.nodes = qcls::node_used();
        return census;
    };
    world.named_node_flags = [] {
        constexpr int kNamedNodes = 6;
        // Keyed by node index, so that the flags of one try can be matched with those of another.
        std::map<std::int32_t, std::uint32_t> flags;
        for (const qcls::ListEntry* e = qcls::list_head(kNamedNodes); e != nullptr; e = e->next)
            if (e->node != nullptr) flags[qcls::node_index_of(e->node)] = e->node->flags;
        return flags;
    };
    world.node_name = [](std::int32_t index) -> std::string {
        const qcls::Node* node = qcls::node_by_index(index);
        return node != nullptr ? node->name : "?";
    };
    // Turns a found flag and three floats into an optional point. Callers fill the array inside
    // the same call; as the array is passed by address and read in here, the order in which the
    // arguments are evaluated doesn't matter.
    const auto point_of = [](bool found, const float* at) -> std::optional<ChainWorld::Point> {
        if (!found) return std::nullopt;
        return ChainWorld::Point{at[0], at[1], at[2]};
    };
    world.valve_value = [](const std::string& name) -> std::optional<std::int32_t> {
        const korv3::ai::Valve* valve = korv3::ai::valve_find(name.c_str());
        if (valve == nullptr) return std::nullopt;
        return valve->value();
    };
    world.move_player_into_region = [](const std::string& name) {
        return korv3::put_player_in_region(name.c_str());
    };
    world.move_player_to = [](const ChainWorld::Point& point) { return korv3::put_player_at(point.data()); };
    world.move_player_near = [](const std::string& name, float distance) {
        return korv3::move_player_near_named(name.c_str(), distance);
    };
    world.entity_position_by_name = [point_of](const std::string& name) {
        float at[3] = {};
        return point_of(korv3::entity_position_by_name(name.c_str(), at), at);
    };
    world.entity_position = [point_of](std::uint32_t entity) {
        float at[3] = {};
        // An entity without a scene node has no position to give. The empty answer makes
        // diagnose_quiet_mission fall back on the objective's own point.
        const bool placed = korv3::entity_scene_node(entity, 0) != nullptr;
        if (placed) korv3::mission_objective_hooks().entity_position(entity, at);
        return point_of(placed, at);
    };
    world.node_position = [point_of](std::uint32_t node) {
        float at[3] = {};
        if (node != 0) korv3::mission_objective_hooks().node_position(node, at);
        return point_of(node != 0, at);
    };
    world.has_field_base = [] { return korv3::field_base_waynet_exists(); };
    world.field_base_command = [] {
        if (korv3::VehicleRecord* player = korv3::player_vehicle()) korv3::field_base_call(player);
    };
    world.valve_net_link = [point_of](const std::string& valve, std::int32_t value) {
        float at[3] = {};
        return point_of(korv3::valve_net_link(valve.c_str(), value, at), at);
    };
    world.objectives = []() -> const korv3::Objectives* { return &korv3::mission_objectives(); };
    world.objective_names.entity_name = [&engine](std::uint32_t handle) -> std::optional<std::string> {
        const char* name = handle != 0 ? engine.object_name(handle) : nullptr;
        if (name == nullptr) return std::nullopt;
        return std::string(name);
    };
    world.objective_names.valve_name = [&engine](std::uint32_t handle) -> std::optional<std::string> {
        const korv3::ai::Valve* valve = engine.object_for_handle<korv3::ai::Valve>(handle);
        if (valve == nullptr) return std::nullopt;
        return valve->name();
    };
    world.objective_names.valve_value = [&engine](std::uint32_t handle) -> std::optional<std::int32_t> {
        const korv3::ai::Valve* valve = engine.object_for_handle<korv3::ai::Valve>(handle);
        if (valve == nullptr) return std::nullopt;
        return valve->value();
    };
    world.win_mission = [] {
        // The mission is marked as ended before the exit command, so that the command finds it
        // over.
        korv3::mission_state().ended = 1;
        korv3::mission_on_command(korv3::kExitCommand);
    };
    world.mission_failed = [] { return korv3::mission_state().failed != 0; };
    world.debrief_present = [debrief] { return debrief() != nullptr; };
    world.debrief_rows = [debrief] {
        const korv3::DebriefScreen* screen = debrief();
        return screen != nullptr ? screen->summary_line() : std::string();
    };
    world.debrief_score = [debrief] {
        const korv3::DebriefScreen* screen = debrief();
        return screen != nullptr ? screen->total_score : 0;
    };
    world.debrief_command = [debrief](std::int32_t command) {
        if (korv3::DebriefScreen* screen = debrief()) screen->on_command(command, 0, 0);
    };
    world.credits_back = [&engine, &app] {
        auto* state = dynamic_cast<korv3::CreditsState*>(app.current_state());
        auto* screen = state != nullptr ? dynamic_cast<korv3::CreditsScreen*>(engine.menu_screen(state->screen))
                                        : nullptr;
        if (screen == nullptr) return false;
        screen->back_button.click();
        return true;
    };
    // Tested by opening the file for reading, so one that can't be opened counts as not there.
    world.file_exists = [](const std::string& path) {
        std::FILE* file = platform::u8fopen(path, "rb");
        if (file == nullptr) return false;
        std::fclose(file);
        return true;
    };
    world.next_picture = std::move(next_picture);
    return world;
}

namespace {

// The chain of one run, once a frame after the menus' hook; its end ends the loop.
class CampaignChainRun final : public RunDriver {
public:
    // Builds the chain and then hangs it into the loop. The hooks hold a bare pointer to it, so
    // they must not run once this object is gone.
    explicit CampaignChainRun(DriverRun& run) {
        ChainOptions chain_opts = chain_options(run.args.campaign_chain, run.args.write_dir);
#if defined(KV3_TEST_DOORS) && KV3_TEST_DOORS
        // A test door: KV3_TEST_CHAIN_ROUNDS=N plays the campaign N times in one run.
        if (const char* rounds = std::getenv("KV3_TEST_CHAIN_ROUNDS")) chain_opts.rounds = std::atoi(rounds);
#endif
        chain_ = std::make_unique<CampaignChain>(game_chain_world(run.engine, run.app,
                                                                  [&window = run.window](const char* path) {
                                                                      if (window.renderer)
                                                                          window.renderer->screenshot_path =
                                                                              path;
                                                                  }),
                                                 chain_opts);
        // The former observer is moved into the new one and still runs first; the chain then acts
        // on a frame the others have already seen.
        run.engine.frame_observer = [inner = std::move(run.engine.frame_observer),
                                     chain = chain_.get()](std::int32_t frame) {
            if (inner) inner(frame);
            chain->frame();
        };
        // Copies the observer just built, so this must come after it. Passes that go unobserved
        // then step the chain too, and are passed on as frame 0.
        run.counters.unobserved_pass = [hook = run.engine.frame_observer] { hook(0); };
        // The loop ends when the chain is done or when the earlier check says so; an unset earlier
        // check counts as no.
        run.pump.quit_check = [inner = std::move(run.pump.quit_check), chain = chain_.get()] {
            return chain->done() || (inner && inner());
        };
    }

private:
    std::unique_ptr<CampaignChain> chain_;
};

}  // namespace

// Registers a maker that gives null, and so no driver, unless the run starts in the menus and a
// chain text was given.
void use_campaign_chain() {
    run_drivers().campaign_chain = [](DriverRun& run) -> std::unique_ptr<RunDriver> {
        if (!run.menus_start || run.args.campaign_chain.empty()) return nullptr;
        return std::make_unique<CampaignChainRun>(run);
    };
}

}  // namespace sdlfe
