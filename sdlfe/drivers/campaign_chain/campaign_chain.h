#pragma once
// The campaign chain: a test driver that plays a campaign without a person at
// the controls, inside an ordinary session started with --campaign-chain. It
// watches the top state of the application's stack and, a fixed number of
// frames into each state, presses what a player would press through the
// screens' own commands: the main menu, the pilot screen, the briefing with
// its lab and salvage screens, the mission, the debriefing and the credits.
// Every step is told in one "kv3: chain " line. It never draws, reads input or
// ends the process: its `done` flag ends the session's loop.
//
// Main thread only.

#include <array>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/printf_check.h"

namespace korv3 {
class GameEngine;
class Korv3App;
class Objective;
class Store;
struct Objectives;
}  // namespace korv3

namespace qeff {
struct AnimTable;
}  // namespace qeff

namespace sdlfe {

// A line's text as printf makes it (at most 2047 bytes), for the chains' logs.
std::string chain_format(const char* pattern, ...) KV3_PRINTF_CHECK(1, 2);
std::string chain_vformat(const char* pattern, va_list args);

// What --campaign-chain's text asks for.
struct ChainOptions {
    bool resume = false;
    std::int32_t wins_target = 4;
    bool kills = false;
    bool retry = false;
    // The missions are left to play out (neither won at once nor shot by the
    // chain): a lost one ends the chain after its debriefing.
    bool fight = false;
    // Where the screenshots go; empty: none.
    std::string shots_folder;
    // Campaigns played one after another, each by a new pilot (test builds
    // set it from KV3_TEST_CHAIN_ROUNDS); the first pilot is "Chain", the
    // next "Chain2" and so on.
    std::int32_t rounds = 1;
};

// "resume…", "retry…" (with kills), "kills…", "fight…", and ":N" anywhere for the wins
// target; `write_dir` is the shots folder.
ChainOptions chain_options(const std::string& text, const std::string& write_dir);

// Counts of store items by "kind/type".
using ItemCounts = std::map<std::string, std::int32_t>;

// The store's counts by key; empty for null.
ItemCounts item_counts(const korv3::Store* store);
// a - b key by key; equal keys are left out.
ItemCounts counts_difference(const ItemCounts& a, const ItemCounts& b);
// Adds `from` into `into`; keys whose sum is 0 go.
void add_counts(ItemCounts& into, const ItemCounts& from);
// "0/3x1 1/12x2": key, "x", count, in key order, one blank between.
std::string counts_text(const ItemCounts& counts);
// "%d mechs %d units in %zu": the kind-0 counts, all counts, the entries.
std::string store_summary(const korv3::Store* store);

// What an objective's line names through the engine: an entity's name and a
// valve's name and value (nullopt when the engine does not know the handle).
struct ObjectiveNames {
    std::function<std::optional<std::string>(std::uint32_t)> entity_name;
    std::function<std::optional<std::string>(std::uint32_t)> valve_name;
    std::function<std::optional<std::int32_t>(std::uint32_t)> valve_value;
};

// The kind word, a blank and the detail: "reach_area (10 0 -5) r 25 nav",
// "group (2 of 3, together)", "valve_change gate to 1 (now 0)" ...
std::string objective_text(const ObjectiveNames& names, const korv3::Objective& objective);
// "kv3: chain objective", two blanks a level, the text, " done", " +salvage";
// a group's members a level deeper.
void print_objective_tree(const ObjectiveNames& names, const korv3::Objective& objective, int depth,
                          const std::function<void(const std::string&)>& line);

// The states the chain tells apart.
enum class ChainState : std::uint8_t {
    kNone,
    kOther,
    kMain,
    kPilot,
    kLoad,
    kLab,
    kSalvage,  // the one the briefing's SALVAGE pushes
    kCore,
    kWin,  // the mission exit's debriefing
    kCredits,
    kAction,  // the Instant Action game menu state
    kPause,
    kAttract,  // the main menu's attract show, which it starts itself when left alone
};

// A state the chains have left alone this long is one they are stuck in:
// 3000 frames and 30 seconds of running time both, so that neither a fast
// nor a slow machine ends a run early.
bool chain_stuck(std::int32_t frames_in_state, float seconds_in_state);

struct ChainTop {
    // The state's identity (the same object gives the same value).
    const void* id = nullptr;
    ChainState kind = ChainState::kNone;
    // "?" for a state without a name.
    std::string name;
};

// A lancemate: its number (-2 for an empty slot) and whether it has a mech configuration.
struct ChainLancemate {
    std::int32_t number = -2;
    bool has_config = false;
};

// The current pilot's campaign game as the lines show it.
struct ChainGame {
    std::int32_t operation = 0;
    std::int32_t mission = 0;
    std::string store;    // store_summary of the item store
    std::string salvage;  // store_summary of the salvage store
    std::int32_t slot_mech = 0;
    std::vector<ChainLancemate> lancemates;
    std::int32_t x9c = 0;
    std::int32_t field_bases = 0;
    // The item store's and the salvage store's counts, and the player's mech
    // as its slot holds it: its chassis and its configuration's items.
    ItemCounts store_counts;
    ItemCounts salvage_counts;
    ItemCounts mech_counts;
};

// The effect animations at a moment: the entries of their play log, the
// table's entries and their chained copies, those of them running (state 2
// or 6), the running ones that are copies, and the scene nodes in the pool.
struct AnimCensus {
    std::int32_t log = 0;
    std::int32_t defs_and_copies = 0;
    std::int32_t running = 0;
    std::int32_t copies = 0;
    std::int32_t nodes = 0;
};

// What the chain reaches of the game; the session fills it over its objects,
// the tests over a fake. A screen question answers nullopt/false when the
// screen is not there.
struct ChainWorld {
    std::function<ChainTop()> top;
    // Puts the callback into the application's state-change slot; null clears it.
    std::function<void(std::function<void(const ChainTop&)>)> observe;
    // The game clock's running real time in seconds, and the credits flag.
    std::function<float()> real_time;
    std::function<std::int32_t()> credits_flag;
    // One whole line (without its newline).
    std::function<void(const std::string&)> line;
    // The current pilot's game when it is a campaign game.
    std::function<std::optional<ChainGame>()> campaign;

    std::function<bool()> main_menu_present;
    std::function<void(std::int32_t)> press_main_button;

    std::function<bool()> pilot_screen_present;
    std::function<bool()> state_changes_queued;
    std::function<void()> select_first_pilot;
    std::function<std::vector<std::string>()> game_rows;
    // The selected pilot's newest game when it is a campaign game.
    std::function<std::optional<ChainGame>()> newest_game;
    // The new-pilot bar given the name, creating and selecting that pilot.
    std::function<void(const std::string&)> new_pilot;
    std::function<void(std::int32_t)> pilot_command;

    // The briefing screen is there with its controls enabled.
    std::function<bool()> briefing_ready;
    std::function<bool(std::int32_t)> briefing_enabled;
    std::function<void(std::int32_t)> briefing_command;

    // The lab screen's LabState mech slots; nullopt without the lab screen.
    std::function<std::optional<std::int32_t>()> lab_slots;
    std::function<void(std::int32_t)> lab_command;

    std::function<bool()> fast_menu;
    // The mission salvage list's rows; nullopt when the screen is no salvage screen.
    std::function<std::optional<std::int32_t>()> salvage_rows;
    std::function<void(std::int32_t)> salvage_row;
    std::function<void(std::int32_t)> salvage_command;

    // Kills mode's salvage screen: the counts of the stores its PLAYER_SALVAGE
    // and MISSION_SALVAGE lists show (empty for a store not given), and the
    // item behind a mission row when it is a weapon (null otherwise).
    std::function<ItemCounts()> salvage_player_counts;
    std::function<ItemCounts()> salvage_mission_counts;
    std::function<const void*(std::int32_t)> salvage_row_weapon;
    // Kills mode's lab on its criticals page, by row of its two item lists:
    // a part (1 to 8) chosen in the assigned list, which refills both lists;
    // the weapon type an unassigned row holds (nullopt for a row without a
    // weapon or one the list says cannot go on the chosen part); what an
    // assigned row is (the part whose heading it stands under, 0 above all
    // headings, and its weapon type); a row put on the chosen part through the
    // engine, or taken off through the assigned list; the weapons of a type on
    // the mech the lab edits (summed counts; nullopt without its configuration).
    struct AssignedRow {
        std::int32_t part = 0;
        std::optional<std::int32_t> weapon;
    };
    struct Lab {
        std::function<void(std::int32_t)> select_part;
        std::function<std::int32_t()> unassigned_rows;
        std::function<std::optional<std::int32_t>(std::int32_t)> unassigned_weapon;
        std::function<void(std::int32_t)> assign;
        std::function<std::int32_t()> assigned_rows;
        std::function<AssignedRow(std::int32_t)> assigned_row;
        std::function<void(std::int32_t)> take_off;
        std::function<std::optional<std::int32_t>(std::int32_t)> weapons_on_mech;
    };
    Lab lab;
    // The weapons of a type the player's mech carries in the running mission.
    std::function<std::int32_t(std::int32_t)> player_weapons_of_type;
    // The debriefing's salvage list: its store's counts, its rows and whether
    // that store is the process-wide salvage store; nullopt without the screen.
    struct DebriefSalvage {
        ItemCounts shown;
        std::int32_t rows = 0;
        bool salvage_store = false;
    };
    std::function<std::optional<DebriefSalvage>()> debrief_salvage;

    // Kills mode's mission: the process-wide salvage store's counts, whether
    // the mission ended, the exit command alone, the pause's REPLAY, the retry
    // count (CHAIN_RETRIES, read once a process), the hostile entities, one
    // hit on an entity (true: destroyed after it; null while the game cannot
    // shoot) and the weapon types an entity carries.
    std::function<ItemCounts()> salvage_counts;
    std::function<bool()> mission_ended;
    std::function<void()> exit_mission;
    std::function<void()> replay_mission;
    std::function<std::int32_t()> retry_count;
    struct Enemy {
        std::uint32_t handle = 0;
        std::string kind;  // "mech", "vehicle", "turret", "entity" or "target"
        std::string name;
    };
    std::function<std::vector<Enemy>()> enemies;
    std::function<bool(std::uint32_t)> shoot_entity;
    std::function<std::vector<std::int32_t>(std::uint32_t)> entity_weapon_types;
    // Kills mode's structures, by the handle of a scene node: one hit on the
    // node through the game's damage path (true when it was applied), and the
    // player put `distance` from it when farther than 1.5 × distance.
    std::function<bool(std::uint32_t)> shoot_node;
    std::function<bool(std::uint32_t, float)> move_player_toward;
    // The nodes the mission's standing buildings wait for before they fall.
    struct FallNode {
        std::uint32_t handle = 0;
        std::string name;
    };
    std::function<std::vector<FallNode>()> fall_nodes;

    // Kills mode when nothing is left to shoot: the named valve's value
    // (nullopt without the valve); the player put into the named AI region, at
    // a point (on the ground there), or within a distance of the first entity
    // of that name (each false when it could not be done); that entity's
    // position; a nav point entity's and a scene node's position; the mobile
    // field base's waynet, its command for the player, and the place of the AI
    // nets' first node that sets the valve to the value.
    using Point = std::array<float, 3>;
    std::function<std::optional<std::int32_t>(const std::string&)> valve_value;
    std::function<bool(const std::string&)> move_player_into_region;
    std::function<bool(const Point&)> move_player_to;
    std::function<bool(const std::string&, float)> move_player_near;
    std::function<std::optional<Point>(const std::string&)> entity_position_by_name;
    std::function<std::optional<Point>(std::uint32_t)> entity_position;
    std::function<std::optional<Point>(std::uint32_t)> node_position;
    std::function<bool()> has_field_base;
    std::function<void()> field_base_command;
    std::function<std::optional<Point>(const std::string&, std::int32_t)> valve_net_link;

    // The censuses at the mission's core frame 30: whether CHAIN_ANIM_CENSUS
    // asks for the effect animations' one (read once a process) and its
    // counts; the scene's named nodes, pool index to flags (a later entry of
    // an index replaces the earlier), and the name of the pool's node at an
    // index ("?" for none).
    std::function<bool()> anim_census_wanted;
    std::function<AnimCensus()> anim_census;
    std::function<std::map<std::int32_t, std::uint32_t>()> named_node_flags;
    std::function<std::string(std::int32_t)> node_name;

    // The running mission's objectives (null without a mission) and the names
    // their lines show.
    std::function<const korv3::Objectives*()> objectives;
    ObjectiveNames objective_names;

    // Marks the running mission ended and sends it the exit command, as --win does.
    std::function<void()> win_mission;
    std::function<bool()> mission_failed;

    std::function<bool()> debrief_present;
    std::function<std::string()> debrief_rows;
    std::function<std::int32_t()> debrief_score;
    std::function<void(std::int32_t)> debrief_command;

    // Presses the credits screen's back button; false without the screen.
    std::function<bool()> credits_back;

    std::function<bool(const std::string&)> file_exists;
    // The renderer writes its next presented frame to the path (which must
    // stay valid); null without a renderer.
    std::function<void(const char*)> next_picture;
};

class CampaignChain {
public:
    CampaignChain(ChainWorld world, const ChainOptions& options);
    ~CampaignChain();
    CampaignChain(const CampaignChain&) = delete;
    CampaignChain& operator=(const CampaignChain&) = delete;

    // The whole work of one frame; nothing once done.
    void frame();
    bool done() const { return done_; }
    // "op %d mission %d", or "?" without a campaign game.
    std::string position() const;
    void shot(const char* step);
    // The briefing walk; false on a frame it does nothing (no briefing yet).
    bool step_state();

    // Kills mode: the debriefing's salvage against the kills' and the
    // objectives'; the salvaged weapons moved into the player's store.
    void check_debriefing_salvage();
    void move_salvaged_weapons();
    // Kills mode's lab: one moved weapon put on the mech, a weapon taken off a
    // part first when none fits; the try with a line's suffix.
    void fit_salvage();
    bool put_salvaged_weapon(const std::string& suffix);
    // Kills mode, once a frame from the mission's 60th frame.
    void shoot_hostiles();

    std::int32_t wins() const { return wins_; }
    const std::vector<std::int32_t>& moved_weapon_types() const { return moved_weapon_types_; }
    // What the mission's kills and objectives brought (filled by the shooting).
    ItemCounts& kill_salvage() { return kill_salvage_; }
    ItemCounts& objective_salvage() { return objective_salvage_; }
    std::int32_t& units_killed() { return units_killed_; }
    std::int32_t& units_not_their_weapons() { return units_not_their_weapons_; }
    const std::string& last_shot_path() const { return last_shot_path_; }
    std::int32_t fitted_weapon() const { return fitted_weapon_; }
    std::int32_t fitted_count() const { return fitted_count_; }

private:
    void log(const std::string& text) const;
    void observe_state(const ChainTop& top);
    bool rule_main();
    bool rule_pilot();
    void rule_load();
    bool rule_lab();
    bool rule_salvage();
    void rule_core();
    bool rule_win();
    bool rule_credits();
    void rule_stuck(const ChainTop& top);
    // "carried at the STEP of POSITION: store {...}, salvage {...}, the
    // player's mech {...}": what the game holds at a load, a briefing and a
    // launch, for the checks of what each mission leaves to the next.
    void log_carried(const char* step);
    // After the credits, with rounds left: the next campaign starts with a new pilot.
    bool next_round();
    // The mission's four lists with their words, those that exist.
    std::vector<std::pair<const char*, const korv3::Objective*>> objective_lists() const;
    void report_done_objectives(const char* list, const korv3::Objective& objective);
    void account_kill(const ChainWorld::Enemy& enemy, const std::vector<std::int32_t>& carried);
    // Retry mode: the named nodes' flags against the mission's first try.
    void retry_census();
    // What the mission still waits for when nothing is left to shoot, and the
    // player put where it may move on.
    void diagnose_quiet_mission();
    // Logs "kv3: chain NAME" and sends the briefing command when its button is enabled.
    bool briefing_screen_step(bool salvage);

    ChainWorld world_;
    bool resume_ = false;
    std::int32_t wins_target_ = 4;
    bool kills_ = false;
    bool retry_ = false;
    bool fight_ = false;
    std::int32_t rounds_ = 1;
    std::int32_t round_ = 1;
    std::string shots_folder_;
    bool done_ = false;
    std::int32_t wins_ = 0;
    std::int32_t shot_index_ = 0;
    std::int32_t frames_in_state_ = 0;
    std::int32_t core_frames_ = 0;
    float state_entry_time_ = 0.0f;
    bool salvage_shot_taken_ = false;
    std::vector<std::string> win_missions_;
    bool forced_failure_ = false;
    const void* last_state_ = nullptr;
    std::int32_t briefing_step_ = 0;
    std::int32_t briefing_delay_ = 0;
    bool pilot_done_ = false;
    bool observer_installed_ = false;
    bool credits_seen_ = false;
    std::uint32_t frames_total_ = 0;
    std::int32_t credits_entered_ = 0;
    const void* observed_state_ = nullptr;
    ItemCounts kill_salvage_;
    ItemCounts objective_salvage_;
    std::vector<std::int32_t> moved_weapon_types_;
    std::int32_t fitted_weapon_ = -1;
    std::int32_t fitted_count_ = 0;
    ItemCounts last_salvage_;
    std::int32_t hits_ = 0;
    std::int32_t kill_count_ = 0;
    std::int32_t quiet_frames_ = 0;
    // 0 the field base command not given, 1 given once, 2 given twice.
    std::int32_t field_base_step_ = 0;
    std::int32_t hq_moves_ = 0;
    ChainWorld::Point hq_position_{};
    std::vector<std::string> failed_tries_;
    std::int32_t units_killed_ = 0;
    std::int32_t units_not_their_weapons_ = 0;
    std::vector<const korv3::Objective*> done_objectives_;
    // Retry mode: each mission's named nodes' flags at core frame 30 of its first try.
    std::map<std::string, std::map<std::int32_t, std::uint32_t>> first_try_nodes_;
    std::string launch_position_;
    std::string last_shot_path_;
};

// The table's entries from 1 on and the copies chained to each, with those
// running; the log and node counts are left 0.
AnimCensus anim_census_of(const qeff::AnimTable& table);

// The session's world over its objects; `next_picture` is the renderer's
// screenshot request (null without a renderer).
ChainWorld game_chain_world(korv3::GameEngine& engine, korv3::Korv3App& app,
                            std::function<void(const char*)> next_picture);

// Puts the chain's start (--campaign-chain) into the session's drivers
// (sdlfe/session/drivers.h).
void use_campaign_chain();

}  // namespace sdlfe
