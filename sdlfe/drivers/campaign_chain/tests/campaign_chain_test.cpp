// The campaign chain over a scripted fake game: a state stack whose screens
// answer the chain's command numbers by changing the top state, as the real
// screens do.

#include "sdlfe/drivers/campaign_chain/campaign_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"
#include "korv3/objectives/objective.h"
#include "korv3/objectives/objectives.h"

namespace sdlfe {
namespace {

// Drives a CampaignChain through a scripted game and compares the lines it writes and the commands
// it sends with expected texts. A FakeGame holds the game's state as plain fields; its world()
// hands the chain callbacks that read those fields, record the commands and change the top state,
// so the chain's next frame meets the answer. A test sets the fields, calls start() to build the
// chain, then run() to advance the frame count and the clock together until the chain is done or a
// limit is reached. Small builders make the objective trees for the mission tests, while the
// option, count and text helpers are tested on their own. The expected frame numbers build on one
// another, so a change to one wait shifts those after it.
const char* state_name(ChainState kind) {
    switch (kind) {
        case ChainState::kMain: return "Main State";
        case ChainState::kPilot: return "Pilot State";
        case ChainState::kLoad: return "Load State";
        case ChainState::kLab: return "Lab State";
        case ChainState::kSalvage: return "Salvage State";
        case ChainState::kCore: return "Core State";
        case ChainState::kWin: return "Win State";
        case ChainState::kCredits: return "Credits State";
        case ChainState::kOther: return "Options State";
        default: return "?";
    }
}

// The game as the chain sees it; each screen answers its command numbers.
struct FakeGame {
    // The values are not used, only the addresses: describe() hands out the address of the element
    // at the state's enum value, so each state has an identity that differs from the others and
    // stays the same on every visit. The enum's values must stay below 10 for this index to be in
    // range.
    std::array<int, 10> identities{};
    // A test may set this before start() to begin the walk on a given screen without going through
    // the ones before it. Once the chain runs, changes go through go(), since a plain assignment
    // would not call the observer.
    ChainState top = ChainState::kMain;
    // Counts the frames that run() has driven, and stamps every recorded command. A test that
    // calls the chain's frame() itself leaves this at its old value.
    std::uint32_t frames = 0;
    float clock = 0.0f;
    // The step is added to a float clock each frame, so a value such as 1/30 gathers rounding
    // errors. Tests that depend on an exact time use a power of two instead.
    float seconds_per_frame = 1.0f / 30.0f;
    std::vector<std::string> lines;
    // "FRAME what": every press and command the chain sends.
    std::vector<std::string> commands;
    // Empty until the chain registers a callback through the world's observe, and empty again when
    // the chain passes an empty function on its destruction. This is why go() tests it before the
    // call.
    std::function<void(const ChainTop&)> observer;
    // While false, the world's campaign query gives nothing. The new_pilot callback sets it, so a
    // test that starts directly on the briefing or in a later state sets it by hand if the chain
    // is to see an operation and a mission.
    bool campaign = false;
    std::int32_t operation = 1;
    // Raised by both ways of winning, win_mission and exit_mission, and left alone by
    // replay_mission. A failed try therefore comes back to the briefing of the same mission.
    std::int32_t mission = 1;
    bool main_menu = true;
    bool briefing_up = true;
    bool mechlab_on = true;
    bool salvage_on = true;
    // Reported only while mission_rows is empty. It lets the plain tests claim three rows without
    // describing any of them.
    std::int32_t salvage_rows = 3;
    bool failed = false;
    // The mission after this one ends the campaign: the win leads to the credits.
    bool last_mission = false;
    std::set<std::string> files;
    std::vector<std::string> pictures;
    // The salvage screen's mission rows (row 0 first) and the player's store.
    struct Row {
        // A key is the item's kind and type as "kind/type", the form ItemCounts uses: "1/12" is
        // kind 1, type 12. The tests fill a Row by position, so the order of these fields is part
        // of their meaning: {"1/7", 1, false, true} sets stays, not refused.
        std::string key;
        std::int32_t count = 1;
        bool refused = false;   // the screen does not move it
        bool stays = false;     // the screen adds it to the store but keeps the row
        bool fountain = false;  // a new row of the same key comes in its place
    };
    // Held by pointer because a row's address serves as the weapon's identity in
    // salvage_row_weapon. Erasing an earlier row moves the pointers within the vector but leaves
    // the rows themselves at their addresses, so a row that changes its number can still be
    // recognised.
    std::vector<std::unique_ptr<Row>> mission_rows;
    ItemCounts player_store;
    // Adds the rows up by key, so two rows of the same key become one entry with their counts
    // summed.
    ItemCounts mission_store() const {
        ItemCounts counts;
        for (const auto& row : mission_rows) add_counts(counts, {{row->key, row->count}});
        return counts;
    }
    // What fountain rows have given so far. The row itself is replaced at once, so the rows alone
    // would show no loss; salvage_mission_counts subtracts this total. With one row "1/9" drawn 64
    // times, the count goes from 1 to 1 - 64 = -63, and the difference between the two looks is
    // the expected 64.
    ItemCounts fountain_drawn;
    // The mission: the process-wide salvage store and the hostile units, each
    // destroyed by its `hits`-th hit, leaving `drops` in the salvage store.
    struct Unit {
        ChainWorld::Enemy enemy;
        // The weapon types that entity_weapon_types reports for this unit. They are set apart from
        // drops so that a test can make a unit leave something other than what it carried.
        std::vector<std::int32_t> weapons;
        ItemCounts drops;
        std::int32_t hits = 1;
    };
    std::vector<Unit> units;
    // Grows by a unit's drops at the moment of its destruction. The fake does not empty it between
    // missions, so a reader has to compare two looks to find what one kill added.
    ItemCounts salvage_store;
    // Set by whatever ends the mission in the script: the last unit destroyed, the awaited node's
    // fall, the move beside the field base, or a replay. The launch from the briefing clears it,
    // or the next mission would be over on its first frame.
    bool mission_ended = false;
    bool can_shoot = true;
    std::int32_t retries = 1;
    // Not owned. The tests declare the record before the game, so it is destroyed after the chain
    // that reads it through this pointer.
    korv3::Objectives* objectives = nullptr;
    // The structures: the node handles shot and the player's moves toward a
    // node; the node change objective `falls` is met (and the mission ends)
    // at its node's `falls_after`-th hit.
    std::vector<std::uint32_t> node_shots;
    std::vector<std::pair<std::uint32_t, float>> moves;
    // Points into the objective tree that the test's record owns. Null means that no building ends
    // the mission, however often it is hit.
    korv3::NodeChangeObjective* falls = nullptr;
    std::int32_t falls_after = 0;
    // The nodes the buildings' falls wait for; each goes at its `hits`-th hit.
    struct FallNode {
        ChainWorld::FallNode node;
        // The large default keeps a node standing for the whole of any run here, because the tests
        // run far fewer frames than this. A test that wants a fall gives a small number.
        std::int32_t hits = 1000000;
    };
    std::vector<FallNode> fall_nodes;
    // When nothing is left to shoot: the valves, the AI regions, the places of
    // nav points and nodes, the field base's waynet, its positions one a look
    // (the last kept), the nets' links of "valve=value", and what the chain
    // did with the player ("region R", "to X Y Z", "near NAME D") and the
    // field base command ("MFB command").
    std::map<std::string, std::int32_t> valves;
    std::set<std::string> regions;
    std::map<std::uint32_t, ChainWorld::Point> nav_points;
    std::map<std::uint32_t, ChainWorld::Point> nodes;
    bool field_base = false;
    std::vector<ChainWorld::Point> hq_track;
    // The number of position queries answered so far, which is the index into hq_track. The field
    // base's movement is thus told per look and not per frame.
    std::size_t hq_looks = 0;
    // The key joins the valve's name and the wanted value, as in "gate=1", so links for other
    // values of the same valve can be added as decoys.
    std::map<std::string, ChainWorld::Point> net_links;
    bool player_present = true;
    // The mission's objectives are met once the player stands by the field base.
    bool ends_beside_hq = false;
    std::optional<ChainWorld::DebriefSalvage> debrief_salvage;
    // Declared after the other data members so that it is destroyed first. The chain clears its
    // state callback when it is destroyed, which writes to observer through a callback on this
    // object; with the opposite order that member would already be gone.
    std::unique_ptr<CampaignChain> chain;

    void note(const std::string& what) { commands.push_back(std::to_string(frames) + " " + what); }
    // The new state is stored before the observer is called, so the description it receives is the
    // new one. Called from within a command callback, this reaches the chain while its own frame()
    // is still running.
    void go(ChainState next) {
        top = next;
        if (observer) observer(describe());
    }
    // The first value is an address inside this object, so a FakeGame has to stay where it is for
    // as long as a chain uses it.
    ChainTop describe() const {
        return {&identities[static_cast<std::size_t>(top)], top, state_name(top)};
    }
    // Everything but the operation and the mission is constant, which lets the tests spell out
    // whole report lines. The flag on the first lancemate shows up as "7+cfg" in the line written
    // on the return to the load state, while the briefing line prints plain "7".
    ChainGame facts() const {
        ChainGame g;
        g.operation = operation;
        g.mission = mission;
        g.store = "2 mechs 7 units in 4";
        g.salvage = "0 mechs 3 units in 2";
        g.slot_mech = 5;
        g.lancemates = {{7, true}, {-2, false}};
        g.x9c = 9;
        g.field_bases = 3;
        return g;
    }

    // The callbacks capture this object and read its fields when called, so a test may still
    // change most fields after start(), even between two runs. The exceptions are can_shoot, which
    // is read here to decide whether shoot_entity is set, and the objective names, which are
    // fetched once.
    ChainWorld world() {
        ChainWorld w;
        w.top = [this] { return describe(); };
        w.observe = [this](std::function<void(const ChainTop&)> f) { observer = std::move(f); };
        w.real_time = [this] { return clock; };
        w.credits_flag = [] { return 0; };
        w.line = [this](const std::string& text) { lines.push_back(text); };
        w.campaign = [this]() -> std::optional<ChainGame> {
            if (!campaign) return std::nullopt;
            return facts();
        };
        w.main_menu_present = [this] { return main_menu; };
        // The press is noted before the state changes, so the record shows a command even when it
        // leads nowhere. Only index 1 opens the pilot screen.
        w.press_main_button = [this](std::int32_t index) {
            note("main " + std::to_string(index));
            if (index == 1) go(ChainState::kPilot);
        };
        w.pilot_screen_present = [] { return true; };
        w.state_changes_queued = [] { return false; };
        w.select_first_pilot = [this] { note("first pilot"); };
        w.game_rows = [] { return std::vector<std::string>{"Op 1 Mission 1", "Op 1 Mission 2"}; };
        // Answers whether or not a campaign is loaded, so that the resume test has a newest game
        // to describe while the campaign query still gives nothing.
        w.newest_game = [this]() -> std::optional<ChainGame> { return facts(); };
        w.new_pilot = [this](const std::string& name) {
            note("new pilot " + name);
            campaign = true;
        };
        // Only command 24 leaves the pilot screen. It does not load a campaign by itself:
        // new_pilot has to come first if the briefing is to show one, and the expected commands
        // have both on the same frame, in that order.
        w.pilot_command = [this](std::int32_t command) {
            note("pilot " + std::to_string(command));
            if (command == 24) go(ChainState::kLoad);
        };
        w.briefing_ready = [this] { return top == ChainState::kLoad && briefing_up; };
        // Commands 2 and 4 follow the two switches; any other command, LAUNCH's 1 among them,
        // counts as enabled.
        w.briefing_enabled = [this](std::int32_t command) {
            return command == 2 ? mechlab_on : command == 4 ? salvage_on : true;
        };
        w.briefing_command = [this](std::int32_t command) {
            note("briefing " + std::to_string(command));
            if (command == 2) go(ChainState::kLab);
            if (command == 4) go(ChainState::kSalvage);
            if (command == 1) {
                // A launch starts with a clean result. Without this a second mission would inherit
                // the end of the first, and a try after a replay would still read as failed.
                mission_ended = failed = false;
                go(ChainState::kCore);
            }
        };
        w.lab_slots = []() -> std::optional<std::int32_t> { return 4; };
        w.lab_command = [this](std::int32_t command) {
            note("lab " + std::to_string(command));
            if (command == 6) go(ChainState::kLoad);
        };
        w.fast_menu = [] { return false; };
        w.salvage_rows = [this]() -> std::optional<std::int32_t> {
            // Row 0 cannot be moved out by salvage_row, so a list that was given rows never
            // becomes empty and never falls back to the fixed number.
            return mission_rows.empty() ? salvage_rows : static_cast<std::int32_t>(mission_rows.size());
        };
        w.salvage_row = [this](std::int32_t row) {
            // Noted before any check, so refused and out-of-range rows count as commands too. The
            // plain mission relies on this: it records "salvage row 2" though mission_rows is
            // empty and the next line returns.
            note("salvage row " + std::to_string(row));
            // Row 0 is never moved, whatever it holds. The upper bound also covers the tests that
            // only claim a number of rows.
            if (row < 1 || row >= static_cast<std::int32_t>(mission_rows.size())) return;
            Row& r = *mission_rows[static_cast<std::size_t>(row)];
            if (r.refused) return;
            add_counts(player_store, {{r.key, r.count}});
            // The store has grown but the row stays, so the mission's count does not fall. This is
            // the case the chain has to report as "not moved".
            if (r.stays) return;
            if (r.fountain) {
                add_counts(fountain_drawn, {{r.key, r.count}});
                // The copy is made before the assignment destroys the old row, so r is still valid
                // while it is read, and the new row has a different address from the one it
                // replaces. After this line r refers to a destroyed row, which is why the function
                // returns at once.
                mission_rows[static_cast<std::size_t>(row)] = std::make_unique<Row>(r);
                return;
            }
            // The rows below move up by one, so the next weapon may now answer to a smaller number
            // than before. In the rows 1/5, 1/12, 2/4, 1/7, moving row 1 turns the last weapon's
            // row 3 into row 2.
            mission_rows.erase(mission_rows.begin() + row);
        };
        w.salvage_player_counts = [this] { return player_store; };
        w.salvage_mission_counts = [this] {
            ItemCounts counts = mission_store();
            // What a fountain gave is gone from the mission's store.
            add_counts(counts, counts_difference({}, fountain_drawn));
            return counts;
        };
        // Returns the row's address as the weapon's identity, or null for a row outside the list
        // or one that is not a weapon. Kind 1 is recognised by the key's prefix with the slash
        // included, so a kind such as 11 would not match. Row 0 gets an answer like any other row;
        // leaving it alone is up to the chain.
        w.salvage_row_weapon = [this](std::int32_t row) -> const void* {
            if (row < 0 || row >= static_cast<std::int32_t>(mission_rows.size())) return nullptr;
            const Row* r = mission_rows[static_cast<std::size_t>(row)].get();
            return r->key.rfind("1/", 0) == 0 ? r : nullptr;
        };
        w.debrief_salvage = [this] { return debrief_salvage; };
        w.salvage_counts = [this] { return salvage_store; };
        w.objectives = [this]() -> const korv3::Objectives* { return objectives; };
        w.objective_names = names();
        w.mission_ended = [this] { return mission_ended; };
        // The way out of a mission whose objectives are met. Like win_mission it moves the
        // campaign on before the win state is shown, so by the debriefing the game already stands
        // at the next mission.
        w.exit_mission = [this] {
            note("exit mission");
            ++mission;
            go(ChainState::kWin);
        };
        w.replay_mission = [this] {
            note("replay");
            // The mission cannot restart in place: it ends failed, its debriefing follows.
            mission_ended = true;
            failed = true;
            go(ChainState::kWin);
        };
        w.retry_count = [this] { return retries; };
        // Gives copies, so the chain can go through its list while shoot_entity removes units from
        // the original.
        w.enemies = [this] {
            std::vector<ChainWorld::Enemy> list;
            for (const Unit& u : units) list.push_back(u.enemy);
            return list;
        };
        if (can_shoot) {
            w.shoot_entity = [this](std::uint32_t handle) {
                for (auto u = units.begin(); u != units.end(); ++u) {
                    // The handle is compared first, so only the unit aimed at loses a hit. With
                    // hits = 2 the first shot leaves 1 and the search goes on to return false; the
                    // second leaves 0 and falls through to the destruction.
                    if (u->enemy.handle != handle || --u->hits > 0) continue;
                    // The drops go to the store before the erase, because they are part of the
                    // unit that the erase destroys. The iterators are invalid afterwards, so the
                    // loop is left by the return and not continued.
                    add_counts(salvage_store, u->drops);
                    units.erase(u);
                    // The mission's objectives are met once nothing hostile is left.
                    if (units.empty()) mission_ended = true;
                    return true;
                }
                return false;
            };
        }
        w.shoot_node = [this](std::uint32_t handle) {
            // Node 41 is not in the world: its shots are not applied.
            if (handle == 41) return false;
            // Recorded before the count below, so the hit in progress is included and falls_after
            // = 400 means exactly the 400th applied shot.
            node_shots.push_back(handle);
            for (auto f = fall_nodes.begin(); f != fall_nodes.end(); ++f) {
                // Works like the units' hits, but the result differs: a node that is still
                // standing, or one that is not in the list at all, also gives true, because here
                // true means that the shot was applied.
                if (f->node.handle != handle || --f->hits > 0) continue;
                fall_nodes.erase(f);
                break;
            }
            // Compares for equality, so the objective is met by one particular hit and later shots
            // at the same node change nothing.
            if (falls != nullptr && falls->node == handle &&
                std::count(node_shots.begin(), node_shots.end(), handle) == falls_after) {
                falls->met = true;
                mission_ended = true;
            }
            return true;
        };
        w.move_player_toward = [this](std::uint32_t handle, float distance) {
            moves.emplace_back(handle, distance);
            return true;
        };
        w.fall_nodes = [this] {
            std::vector<ChainWorld::FallNode> list;
            for (const FallNode& f : fall_nodes) list.push_back(f.node);
            return list;
        };
        // Rounds to whole numbers, so a recorded move reads "to 70 0 71". The callback that uses
        // it captures it by value, since this local is gone once world() has returned the
        // callbacks.
        const auto point_text = [](const ChainWorld::Point& p) {
            return chain_format("%.0f %.0f %.0f", static_cast<double>(p[0]), static_cast<double>(p[1]),
                                static_cast<double>(p[2]));
        };
        w.valve_value = [this](const std::string& name) -> std::optional<std::int32_t> {
            const auto it = valves.find(name);
            if (it == valves.end()) return std::nullopt;
            return it->second;
        };
        w.move_player_into_region = [this](const std::string& name) {
            // A move that fails leaves no note. The recorded moves are therefore those that took
            // place, and the chain learns from the false result that it has to try another place.
            if (regions.count(name) == 0 || !player_present) return false;
            note("region " + name);
            return true;
        };
        w.move_player_to = [this, point_text](const ChainWorld::Point& at) {
            if (!player_present) return false;
            note("to " + point_text(at));
            return true;
        };
        w.move_player_near = [this](const std::string& name, float distance) {
            // Needs a position to move to, so an empty hq_track makes the move fail even when
            // field_base is set. One test uses this for a base that takes the command but is never
            // found.
            if (hq_track.empty() || name != "mobilehq_01" || !player_present) return false;
            note(chain_format("near %s %.0f", name.c_str(), static_cast<double>(distance)));
            if (ends_beside_hq) mission_ended = true;
            return true;
        };
        w.entity_position_by_name = [this](const std::string& name) -> std::optional<ChainWorld::Point> {
            // Checked before the counter below is raised, so a query for another name does not use
            // up a position.
            if (name != "mobilehq_01" || hq_track.empty()) return std::nullopt;
            // Each look takes the next position and stays on the last one: with three positions
            // the indices are 0, 1, 2, 2 and so on. The expected texts show one new position for
            // each diagnosis, so an additional query in the chain would shift them.
            const std::size_t look = std::min(hq_looks++, hq_track.size() - 1);
            return hq_track[look];
        };
        w.entity_position = [this](std::uint32_t handle) -> std::optional<ChainWorld::Point> {
            const auto it = nav_points.find(handle);
            if (it == nav_points.end()) return std::nullopt;
            return it->second;
        };
        w.node_position = [this](std::uint32_t handle) -> std::optional<ChainWorld::Point> {
            const auto it = nodes.find(handle);
            if (it == nodes.end()) return std::nullopt;
            return it->second;
        };
        w.has_field_base = [this] { return field_base; };
        w.field_base_command = [this] {
            // Noted before the count, so the press in progress is part of it. The comparison is
            // with exactly 2: the first press changes no valve, the second sets mcbdeploy to 1,
            // and the presses of a following mission leave it as it is.
            note("MFB command");
            // The second press calls the base: it starts to deploy.
            if (std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
                    return c.find("MFB command") != std::string::npos;
                }) == 2)
                valves["mcbdeploy"] = 1;
        };
        w.valve_net_link = [this](const std::string& valve, std::int32_t value) -> std::optional<ChainWorld::Point> {
            const auto it = net_links.find(valve + "=" + std::to_string(value));
            if (it == net_links.end()) return std::nullopt;
            return it->second;
        };
        w.entity_weapon_types = [this](std::uint32_t handle) {
            for (const Unit& u : units)
                if (u.enemy.handle == handle) return u.weapons;
            return std::vector<std::int32_t>{};
        };
        w.salvage_command = [this](std::int32_t command) {
            note("salvage " + std::to_string(command));
            if (command == 10) go(ChainState::kLoad);
        };
        w.win_mission = [this] {
            note("win");
            // The game moves to the next mission when the won one ends.
            ++mission;
            go(ChainState::kWin);
        };
        w.mission_failed = [this] { return failed; };
        w.debrief_present = [] { return true; };
        w.debrief_rows = [] { return std::string("OBJECTIVES | MISSION SCORE"); };
        w.debrief_score = [] { return 1234; };
        w.debrief_command = [this](std::int32_t command) {
            note("debriefing " + std::to_string(command));
            // The choice between credits and the next briefing is taken here and not at the win.
            // With last_mission set, every debriefing leads to the credits, which is what lets the
            // tests end a campaign after one win.
            if (command == 0) go(last_mission ? ChainState::kCredits : ChainState::kLoad);
        };
        w.credits_back = [this] {
            note("credits back");
            go(ChainState::kMain);
            return true;
        };
        w.file_exists = [this](const std::string& path) { return files.count(path) != 0; };
        w.next_picture = [this](const char* path) { pictures.emplace_back(path); };
        return w;
    }

    // The handles are small fixed numbers shared by the tests: 40 is a named node, 50 a valve with
    // a name and a value, 52 a valve with a name but no value. Unlisted ones such as 41 and 99
    // give nothing, and the texts then show "?" for the name and 0 for the value.
    static ObjectiveNames names() {
        ObjectiveNames n;
        n.entity_name = [](std::uint32_t handle) -> std::optional<std::string> {
            if (handle == 40) return "bunker_01";
            return std::nullopt;
        };
        n.valve_name = [](std::uint32_t handle) -> std::optional<std::string> {
            if (handle == 50) return "gate";
            if (handle == 51) return "";
            if (handle == 52) return "lift";
            return std::nullopt;
        };
        n.valve_value = [](std::uint32_t handle) -> std::optional<std::int32_t> {
            if (handle == 50) return 3;
            return std::nullopt;
        };
        return n;
    }

    // Call this after setting the fields that the walk begins with, above all top. A test that
    // needs an option the text cannot carry builds the chain itself from world() and changed
    // options.
    void start(const std::string& text, const std::string& shots = "/shots") {
        chain = std::make_unique<CampaignChain>(world(), chain_options(text, shots));
    }
    // Frames until the chain is done, at most `limit`.
    void run(std::uint32_t limit = 20000) {
        // The limit is compared with the total number of frames and not with those of this call. A
        // run(60) followed by run(10000) goes on from frame 60, so tests can stop at a chosen
        // frame, change the game and continue.
        while (!chain->done() && frames < limit) {
            ++frames;
            // The clock moves before the frame is run, so the chain's first frame already sees one
            // step and not zero. The stuck test's frame numbers include this offset.
            clock += seconds_per_frame;
            chain->frame();
        }
    }
};

TEST(ChainOptionsTest, TextsGiveTheirModesAndTargets) {
    struct Case {
        const char* text;
        bool resume, kills, retry;
        std::int32_t wins;
    };
    // The mode is the word before the first colon and must match in full: "kill" and "resum" set
    // nothing. The number after it is the target, so "x:7:9" gives 7, "kills:" gives 0, and a text
    // without a colon keeps the default of 4. Retry switches kills on as well, since it is a
    // variant of that mode.
    const Case cases[] = {
        {"go", false, false, false, 4},        {"kills:2", false, true, false, 2},
        {"resume", true, false, false, 4},     {"resume:1", true, false, false, 1},
        {"retry:3", false, true, true, 3},     {"retry", false, true, true, 4},
        {"kills", false, true, false, 4},      {"kill", false, false, false, 4},
        {"resum", false, false, false, 4},     {":0", false, false, false, 0},
        {"x:7:9", false, false, false, 7},     {"kills:", false, true, false, 0},
    };
    for (const Case& c : cases) {
        const ChainOptions o = chain_options(c.text, "/out");
        EXPECT_EQ(o.resume, c.resume) << c.text;
        EXPECT_EQ(o.kills, c.kills) << c.text;
        EXPECT_EQ(o.retry, c.retry) << c.text;
        EXPECT_EQ(o.wins_target, c.wins) << c.text;
        EXPECT_EQ(o.shots_folder, "/out");
    }
}

TEST(ItemCountsTest, DifferenceAddAndText) {
    const ItemCounts a{{"0/3", 1}, {"1/12", 2}, {"2/4", 5}};
    const ItemCounts b{{"1/12", 2}, {"2/4", 3}, {"3/1", 1}};
    EXPECT_EQ(counts_text(a), "0/3x1 1/12x2 2/4x5");
    EXPECT_EQ(counts_text({{"0/3", 1}, {"1/12", 2}}), "0/3x1 1/12x2");
    EXPECT_EQ(counts_text({}), "");
    // The difference is first minus second, over the keys of both. Equal counts vanish (1/12: 2 -
    // 2), and a key found only in the second becomes negative (3/1: 0 - 1 = -1). Callers rely on
    // the missing zeros when they test a difference for emptiness.
    EXPECT_EQ(counts_difference(a, b), (ItemCounts{{"0/3", 1}, {"2/4", 2}, {"3/1", -1}}));
    EXPECT_TRUE(counts_difference(a, a).empty());
    ItemCounts sum = a;
    // Adding works in place and also drops what reaches zero: 0/3 goes from 1 to 0 and disappears,
    // while the new key 3/1 is inserted with 4.
    add_counts(sum, ItemCounts{{"0/3", -1}, {"3/1", 4}});
    EXPECT_EQ(sum, (ItemCounts{{"1/12", 2}, {"2/4", 5}, {"3/1", 4}}));
}

TEST(ItemCountsTest, StoreCountsAndSummary) {
    EXPECT_TRUE(item_counts(nullptr).empty());
    EXPECT_EQ(store_summary(nullptr), "0 mechs 0 units in 0");
    korv3::Store store{0};
    // The fatal assertion needs a function that returns void, which this lambda does. It leaves
    // only the lambda when it fails, so it stops a null item from being used but does not end the
    // test.
    const auto add = [&store](std::int32_t kind, std::int32_t type, std::int32_t count) {
        auto item = korv3::make_item(kind);
        ASSERT_NE(item, nullptr);
        item->set_type(type);
        item->count = count;
        store.items.push_back(std::move(item));
    };
    add(0, 3, 1);
    add(1, 12, 2);
    add(1, 12, 1);
    // The two items of kind 1, type 12 are merged into one entry of 2 + 1 = 3. The summary keeps
    // them apart: units are the sum of the counts, 1 + 2 + 1 = 4, in 3 items, and kind 0 supplies
    // the number of mechs.
    EXPECT_EQ(counts_text(item_counts(&store)), "0/3x1 1/12x3");
    EXPECT_EQ(store_summary(&store), "1 mechs 4 units in 3");
}

// One plain mission from the main menu to the next briefing, every line and
// every command at its frame.
TEST(CampaignChainTest, PlainMissionWalksEveryShellScreen) {
    FakeGame game;
    game.start("go:1");
    game.run();
    ASSERT_TRUE(game.chain->done());
    // The state lines carry the frame on which the change was made, so the pilot screen shows 30,
    // the frame of the press that opened it. The debriefing's picture is labelled mission 2
    // because the win has already moved the game on, while the debriefing lines still name mission
    // 1, the one that was played.
    const std::vector<std::string> lines = {
        "kv3: chain state Main State (frame 0, credits flag 0)",
        "kv3: chain state Pilot State (frame 30, credits flag 0)",
        "kv3: chain pilot new",
        "kv3: chain state Load State (frame 50, credits flag 0)",
        "kv3: chain briefing op 1 mission 1: store {2 mechs 7 units in 4}, salvage {0 mechs 3 units in 2}, slot mech 5, "
        "lancemates [ 7 -2 ] (x9c 9), bases 3, wins 0",
        "kv3: chain shot /shots/chain_00_briefing.bmp (op 1 mission 1)",
        "kv3: chain MECHLAB",
        "kv3: chain state Lab State (frame 57, credits flag 0)",
        "kv3: chain lab: 4 slots, ACCEPT",
        "kv3: chain state Load State (frame 117, credits flag 0)",
        "kv3: chain SALVAGE",
        "kv3: chain state Salvage State (frame 128, credits flag 0)",
        "kv3: chain salvage screen, FastMenu off",
        "kv3: chain shot /shots/chain_01_salvage.bmp (op 1 mission 1)",
        "kv3: chain salvage: 3 mission rows, one moved; ACCEPT",
        "kv3: chain state Load State (frame 158, credits flag 0)",
        "kv3: chain LAUNCH op 1 mission 1",
        "kv3: chain state Core State (frame 169, credits flag 0)",
        "kv3: chain win op 1 mission 1",
        "kv3: chain state Win State (frame 229, credits flag 0)",
        "kv3: chain shot /shots/chain_02_debriefing.bmp (op 1 mission 2)",
        "kv3: chain debriefing rows after op 1 mission 1: OBJECTIVES | MISSION SCORE",
        "kv3: chain debriefing after op 1 mission 1: score 1234, CONTINUE (wins 1; the game now at op 1 mission 2)",
        "kv3: chain state Load State (frame 299, credits flag 0)",
        "kv3: chain load op 1 mission 2 (before the briefing's lance): salvage {0 mechs 3 units in 2}, lancemates [ "
        "7+cfg -2 ]",
        "kv3: chain briefing op 1 mission 2: store {2 mechs 7 units in 4}, salvage {0 mechs 3 units in 2}, slot mech 5, "
        "lancemates [ 7 -2 ] (x9c 9), bases 3, wins 1",
        "kv3: chain shot /shots/chain_03_briefing.bmp (op 1 mission 2)",
        "kv3: chain done at op 1 mission 2 after 1 wins",
    };
    EXPECT_EQ(game.lines, lines);
    // Frames counted from 1 in each state: the main menu's 30th, the pilot
    // screen's 20th, the briefing's steps 5 and 10 frames apart, the lab's
    // 60th, the salvage screen's 30th, the mission's 60th, the debriefing's 70th.
    const std::vector<std::string> commands = {
        "30 main 1",         "50 new pilot Chain", "50 pilot 24",  "57 briefing 2", "117 lab 6",
        "128 briefing 4",    "158 salvage row 2",  "158 salvage 10", "169 briefing 1", "229 win",
        "299 debriefing 0",
    };
    EXPECT_EQ(game.commands, commands);
    // The run ends on the next briefing's 7th frame, 299 + 7 = 306. That is the same frame of the
    // briefing on which the first screen would otherwise have been opened, so reaching the target
    // sends no further command.
    EXPECT_EQ(game.frames, 306u);
    EXPECT_EQ(game.chain->wins(), 1);
}

TEST(CampaignChainTest, ZeroWinsStopsAtTheFirstBriefing) {
    FakeGame game;
    // A target of zero is already reached at the first briefing. The commands end with the pilot
    // screen: neither a briefing screen nor a LAUNCH follows.
    game.start(":0");
    game.run();
    ASSERT_TRUE(game.chain->done());
    EXPECT_EQ(game.lines.back(), "kv3: chain done at op 1 mission 1 after 0 wins");
    EXPECT_EQ(game.commands, (std::vector<std::string>{"30 main 1", "50 new pilot Chain", "50 pilot 24"}));
}

// Which screen comes first, and a disabled one skipped in the same frame; a
// LAUNCH never shares a frame with a screen's command.
TEST(CampaignChainTest, BriefingWalkOrderAndDisabledScreens) {
    struct Case {
        const char* text;
        bool mechlab_on, salvage_on;
        std::vector<std::string> briefing;  // the briefing commands with their frames
    };
    // A skipped screen removes its whole stay. Without the lab the salvage screen opens at 57 and
    // is left at 87, so the LAUNCH falls on 87 + 11 = 98; without the salvage screen it falls on
    // 117 + 11 = 128. With both disabled the LAUNCH takes the first screen's place at 57.
    const Case cases[] = {
        {"go:1", true, true, {"57 briefing 2", "128 briefing 4", "169 briefing 1"}},
        {"go:1", false, true, {"57 briefing 4", "98 briefing 1"}},
        {"go:1", true, false, {"57 briefing 2", "128 briefing 1"}},
        {"go:1", false, false, {"57 briefing 1"}},
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.mechlab_on = c.mechlab_on;
        game.salvage_on = c.salvage_on;
        game.start(c.text);
        game.run();
        std::vector<std::string> briefing;
        // The leading blank in the search text matters: "299 debriefing 0" contains "briefing "
        // too, but with no blank before it, so the debriefing's command is left out.
        for (const std::string& command : game.commands)
            if (command.find(" briefing ") != std::string::npos) briefing.push_back(command);
        EXPECT_EQ(briefing, c.briefing) << c.mechlab_on << c.salvage_on;
        EXPECT_EQ(game.lines.back(), "kv3: chain done at op 1 mission 2 after 1 wins");
    }
}

TEST(CampaignChainTest, KillsModeSalvagesBeforeTheLab) {
    // Straight into a briefing: the walk alone.
    FakeGame walk;
    // The walk begins on the briefing, so no pilot screen creates the campaign. Without this line
    // the chain would find no operation or mission to report.
    walk.campaign = true;
    walk.top = ChainState::kLoad;
    walk.start("kills:9");
    walk.run(100);
    std::vector<std::string> screens;
    for (const std::string& line : walk.lines)
        if (line == "kv3: chain SALVAGE" || line == "kv3: chain MECHLAB") screens.push_back(line);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front(), "kv3: chain SALVAGE");
    // The walk starts in the load state, so its 7th frame is also frame 7 of the run. Command 4
    // opens the salvage screen, where the plain mode would send 2 for the lab.
    EXPECT_EQ(walk.commands.front(), "7 briefing 4");
}

TEST(CampaignChainTest, ResumeListsTheGamesAndTheNewestGame) {
    FakeGame game;
    game.start("resume:0");
    game.run();
    const std::vector<std::string> expected = {
        "kv3: chain game 0: Op 1 Mission 1",
        "kv3: chain game 1: Op 1 Mission 2",
        "kv3: chain newest game, loaded: store {2 mechs 7 units in 4}, salvage {0 mechs 3 units in 2}, lancemates 2",
        "kv3: chain pilot resumed",
    };
    ASSERT_GE(game.lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(game.lines.begin() + 2, game.lines.begin() + 6), expected);
    EXPECT_EQ(game.commands[1], "50 first pilot");
}

// The campaign's end: the credits cancelled at their 120th frame, NEW
// CAMPAIGN once more, and the pilot screen again ends the run; a main menu
// reached with wins but without the credits ends it there.
TEST(CampaignChainTest, CreditsThenMainMenuThenPilotScreen) {
    FakeGame game;
    // Makes the first debriefing lead to the credits, so the campaign ends after one win although
    // "go" asks for four. The frames are 299 + 120 = 419 for the cancel and 419 + 30 = 449 for the
    // main menu's press.
    game.last_mission = true;
    game.start("go");
    game.run();
    ASSERT_TRUE(game.chain->done());
    const std::vector<std::string> tail = {
        "kv3: chain state Credits State (frame 299, credits flag 0)",
        "kv3: chain credits after 1 wins (entered 1): CANCEL",
        "kv3: chain state Main State (frame 419, credits flag 0)",
        "kv3: chain main menu after the credits: NEW CAMPAIGN",
        "kv3: chain state Pilot State (frame 449, credits flag 0)",
        "kv3: chain pilot screen again after the credits (credits entered 1)",
    };
    ASSERT_GE(game.lines.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(game.lines.end() - 6, game.lines.end()), tail);

    FakeGame no_credits;
    no_credits.start("go");
    // Stops one frame after the debriefing's CONTINUE at 299, when the win is counted but the next
    // briefing has not opened a screen yet. The test then puts the main menu on top itself, as if
    // the game had gone back there, and the chain ends the run on that menu's 30th frame.
    no_credits.run(300);
    ASSERT_EQ(no_credits.chain->wins(), 1);
    no_credits.go(ChainState::kMain);
    no_credits.run();
    EXPECT_EQ(no_credits.lines.back(), "kv3: chain main menu after 1 wins without the credits");
    EXPECT_EQ(no_credits.frames, 300u + 30u);
}

// With rounds to play, the pilot screen after the credits starts the next
// campaign with a new pilot, counted from 1 again; after the last round it
// ends the run as with one.
TEST(CampaignChainTest, RoundsPlayTheCampaignAgainWithANewPilot) {
    FakeGame game;
    game.last_mission = true;
    ChainOptions options = chain_options("go", "/shots");
    // The rounds are not part of the option text, so this test sets them by hand and builds the
    // chain without start().
    options.rounds = 2;
    game.chain = std::make_unique<CampaignChain>(game.world(), options);
    game.run();
    ASSERT_TRUE(game.chain->done());
    // Gives the index of a line, or the number of lines if it does not occur. The round's index is
    // therefore checked against the size before it is compared with others.
    const auto at = [&game](const std::string& line) {
        return std::find(game.lines.begin(), game.lines.end(), line) - game.lines.begin();
    };
    const auto size = static_cast<std::ptrdiff_t>(game.lines.size());
    const auto round = at("kv3: chain round 2 of 2 after 1 wins (credits entered 1): a new pilot");
    ASSERT_LT(round, size);
    EXPECT_LT(at("kv3: chain credits after 1 wins (entered 1): CANCEL"), round);
    EXPECT_LT(round, at("kv3: chain credits after 1 wins (entered 2): CANCEL"));
    EXPECT_EQ(game.lines.back(), "kv3: chain pilot screen again after the credits (credits entered 2)");
    // Matching the end of the command keeps the two names apart: a command for Chain2 does not end
    // in "Chain". One pilot for each of the two rounds makes 2, and the check after it makes sure
    // that the second name is among them.
    const auto pilots = std::count_if(game.commands.begin(), game.commands.end(), [](const std::string& c) {
        return c.ends_with(" new pilot Chain") || c.ends_with(" new pilot Chain2");
    });
    EXPECT_EQ(pilots, 2);
    EXPECT_TRUE(std::any_of(game.commands.begin(), game.commands.end(),
                            [](const std::string& c) { return c.ends_with(" new pilot Chain2"); }));
}

// Stuck: both 3000 frames and 30 seconds in a state no rule takes.
TEST(CampaignChainTest, StuckNeedsBothFramesAndSeconds) {
    struct Case {
        ChainState state;
        float seconds_per_frame;
        std::uint32_t stuck_at;
    };
    // The steps are powers of two, so the float clock adds up without rounding. In the second row
    // the first frame is at 1/1024 s, and 30 s later is frame 30 x 1024 + 1 = 30721. In the third
    // row 30 s are over after 31 frames, and the frame count is what holds the chain back until
    // 3000.
    const Case cases[] = {
        {ChainState::kOther, 1.0f / 32.0f, 3000},     // 3000 frames are 93.75 s
        {ChainState::kOther, 1.0f / 1024.0f, 30721},  // fast frames still wait 30 s after the first
        {ChainState::kOther, 1.0f, 3000},             // slow frames still wait 3000 frames
        {ChainState::kCredits, 1.0f / 32.0f, 3000},   // credits without a win
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.top = c.state;
        game.seconds_per_frame = c.seconds_per_frame;
        game.start("go");
        // The limit is raised above run()'s default of 20000, because the row with the fast frames
        // needs 30721.
        game.run(40000);
        ASSERT_TRUE(game.chain->done());
        EXPECT_EQ(game.frames, c.stuck_at);
        EXPECT_EQ(game.lines.back(), std::string("kv3: chain stuck in ") + state_name(c.state));
    }
}

// A pilot screen that comes back after it was answered, and a briefing
// whose controls never come up, end the run as stuck.
TEST(CampaignChainTest, AnsweredPilotScreenAndDeadBriefingAreStuck) {
    {
        // The launch fails and the game goes back to the main menu: NEW
        // CAMPAIGN again, and the pilot screen, already answered, stays.
        FakeGame game;
        game.start("go");
        // Stops in the middle of the walk, ten frames after the briefing was first reached, so the
        // pilot screen has been answered and no mission has been won. That sets this return to the
        // main menu apart from the one after the credits.
        game.run(60);
        game.go(ChainState::kMain);
        game.run(10000);
        ASSERT_TRUE(game.chain->done());
        EXPECT_EQ(game.lines.back(), "kv3: chain stuck in Pilot State");
        // Frame 60 is where the state was changed, the main menu takes 30 frames, and the pilot
        // screen then waits its 3000. At 1/30 s a frame these are about 100 s, so the frame count
        // decides here and not the 30 seconds.
        EXPECT_EQ(game.frames, 60u + 30u + 3000u);
    }
    {
        FakeGame game;
        game.top = ChainState::kLoad;
        game.briefing_up = false;
        game.start("go");
        game.run(10000);
        ASSERT_TRUE(game.chain->done());
        EXPECT_EQ(game.lines.back(), "kv3: chain stuck in Load State");
        EXPECT_EQ(game.frames, 3000u);
    }
}

TEST(CampaignChainTest, ShotsContinueAfterThosePresent) {
    FakeGame game;
    // Numbers 0 to 4 are taken by debriefing pictures and 6 by a salvage picture, which leaves a
    // gap at 5.
    for (int n = 0; n < 5; ++n) game.files.insert("/shots/chain_0" + std::to_string(n) + "_debriefing.bmp");
    game.files.insert("/shots/chain_06_salvage.bmp");
    game.start("go");
    game.chain->shot("briefing");
    game.chain->shot("salvage");
    game.chain->shot("debriefing");
    // A number is taken whatever the kind of its picture, so the briefing goes to 5 although no
    // briefing picture exists yet. The next shot passes over 6 to 7, and the one after it gets 8:
    // the numbering fills the first gap and then continues upward.
    EXPECT_EQ(game.pictures, (std::vector<std::string>{"/shots/chain_05_briefing.bmp", "/shots/chain_07_salvage.bmp",
                                                        "/shots/chain_08_debriefing.bmp"}));
    // No campaign is loaded in this test, so the place in brackets is "?" instead of an operation
    // and a mission.
    EXPECT_EQ(game.lines.back(), "kv3: chain shot /shots/chain_08_debriefing.bmp (?)");
    FakeGame none;
    none.start("go", "");
    none.chain->shot("briefing");
    EXPECT_TRUE(none.pictures.empty());
    EXPECT_TRUE(none.lines.empty());
}

// Kills mode's salvage screen: every weapon row but the first moved into the
// store, each refused row tried once, at most 64 passes.
TEST(CampaignChainTest, KillsModeMovesTheSalvagedWeapons) {
    using Row = FakeGame::Row;
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::vector<std::int32_t> types;
        const char* line;
        std::size_t row_commands;
    };
    // In the first case rows 1 and 3 are weapons, row 0 is one too but stays, and the count of 2
    // moves with a single command. The refused weapon costs a command without any effect, which is
    // why that case expects 2 commands and one type. The last row comes back after each move, so
    // only the limit of 64 passes ends it; its type is still listed once.
    const Case cases[] = {
        {"weapons after the first row",
         {{"1/5"}, {"1/12", 2}, {"2/4"}, {"1/7"}},
         {12, 7},
         "kv3: chain salvage weapons moved: the store +{1/12x2 1/7x1}, the salvage -{1/12x2 1/7x1}: moved",
         2},
        {"a refused weapon stays",
         {{"1/5"}, {"1/7", 1, true}, {"1/12"}},
         {12},
         "kv3: chain salvage weapons moved: the store +{1/12x1}, the salvage -{1/12x1}: moved",
         2},
        {"no weapons",
         {{"1/5"}, {"2/4"}, {"3/1"}},
         {},
         "kv3: chain salvage weapons moved: the store +{}, the salvage -{}: not moved",
         0},
        {"a copy that does not leave the salvage",
         {{"0/0"}, {"1/7", 1, false, true}},
         {7},
         "kv3: chain salvage weapons moved: the store +{1/7x1}, the salvage -{}: not moved",
         1},
        {"a screen that keeps accepting",
         {{"0/0"}, {"1/9", 1, false, false, true}},
         {9},
         "kv3: chain salvage weapons moved: the store +{1/9x64}, the salvage -{1/9x64}: moved",
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGame game;
        for (const Row& row : c.rows) game.mission_rows.push_back(std::make_unique<Row>(row));
        game.top = ChainState::kSalvage;
        game.start("kills");
        // Thirty frames are exactly the salvage screen's stay. The moves and the ACCEPT happen on
        // the last of them, and the run stops before the briefing that follows can write anything.
        game.run(30);
        EXPECT_EQ(game.chain->moved_weapon_types(), c.types);
        // The number of rows in the ACCEPT line is the one from before the moves, so it equals the
        // size of the case's list even when weapons have left the screen.
        const std::vector<std::string> tail = {c.line, "kv3: chain salvage: " + std::to_string(c.rows.size()) +
                                                           " mission rows, the weapons moved; ACCEPT",
                                                "kv3: chain state Load State (frame 30, credits flag 0)"};
        ASSERT_GE(game.lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(game.lines.end() - 3, game.lines.end()), tail);
        std::size_t moves = 0;
        for (const std::string& command : game.commands) moves += command.find("salvage row") != std::string::npos;
        EXPECT_EQ(moves, c.row_commands);
        EXPECT_EQ(game.commands.back(), "30 salvage 10");
    }
}

TEST(CampaignChainTest, DebriefingSalvageAgainstKillsAndObjectives) {
    struct Case {
        bool salvage_store;
        ItemCounts kills;
        std::int32_t not_their_weapons;
        const char* line;
    };
    // The lance's part is what remains of the debriefing's salvage after kills and objectives are
    // taken away. In the first case only the mech 0/3 remains and the result matches; with no
    // kills recorded the weapons 1/12x2 remain as well, and it differs. The third case has the
    // first one's remainder but no salvage store, and the last has one weapon too many among the
    // kills, 2 - 3 = -1.
    const Case cases[] = {
        {true, {{"1/12", 2}}, 0,
         "kv3: chain debriefing salvage {0/3x1 1/12x2 2/4x1} (4 rows, the mission's store 1): kills {1/12x2} (3 units, "
         "0 not their weapons), objectives {2/4x1}, the win's lance {0/3x1}: matches"},
        {true, {}, 0,
         "kv3: chain debriefing salvage {0/3x1 1/12x2 2/4x1} (4 rows, the mission's store 1): kills {} (3 units, 0 not "
         "their weapons), objectives {2/4x1}, the win's lance {0/3x1 1/12x2}: differs"},
        {false, {{"1/12", 2}}, 0,
         "kv3: chain debriefing salvage {0/3x1 1/12x2 2/4x1} (4 rows, the mission's store 0): kills {1/12x2} (3 units, "
         "0 not their weapons), objectives {2/4x1}, the win's lance {0/3x1}: differs"},
        {true, {{"1/12", 3}}, 1,
         "kv3: chain debriefing salvage {0/3x1 1/12x2 2/4x1} (4 rows, the mission's store 1): kills {1/12x3} (3 units, "
         "1 not their weapons), objectives {2/4x1}, the win's lance {0/3x1 1/12x-1}: differs"},
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.debrief_salvage =
            ChainWorld::DebriefSalvage{{{"0/3", 1}, {"1/12", 2}, {"2/4", 1}}, 4, c.salvage_store};
        game.start("kills");
        // The accessors return references, so the test can put the mission's tallies in place
        // without playing it.
        game.chain->kill_salvage() = c.kills;
        game.chain->objective_salvage() = {{"2/4", 1}};
        game.chain->units_killed() = 3;
        game.chain->units_not_their_weapons() = c.not_their_weapons;
        game.chain->check_debriefing_salvage();
        EXPECT_EQ(game.lines.back(), c.line);
        // The check also closes the mission's tally: both unit counters go back to zero, so the
        // next mission does not include these kills.
        EXPECT_EQ(game.chain->units_killed(), 0);
        EXPECT_EQ(game.chain->units_not_their_weapons(), 0);
    }
}

// A kill's salvage against what the unit carried: a mech leaves exactly its
// weapons (type 32 aside), a vehicle all of them or none.
TEST(CampaignChainTest, KillAccountingAndRemarks) {
    struct Case {
        const char* kind;
        std::vector<std::int32_t> weapons;
        ItemCounts drops;
        const char* line;
        std::int32_t units, not_theirs;
    };
    // A mech must leave its weapons completely: {12, 7} leaving only 1/12 is reported as wrong,
    // and so is a second copy of a single weapon. An item of another kind, such as 0/3, does not
    // disturb the comparison. A vehicle may leave nothing, which counts as the coin's result if it
    // was armed and as unarmed if it carried only type 32. The turret gets no remark and is not
    // counted. The texts sort keys as strings, so 1/12 stands before 1/7.
    const Case cases[] = {
        {"mech", {12, 7}, {{"1/7", 1}, {"1/12", 1}}, "salvage {1/12x1 1/7x1}, its weapons", 1, 0},
        {"mech", {12, 32}, {{"1/12", 1}, {"0/3", 1}}, "salvage {0/3x1 1/12x1}, its weapons", 1, 0},
        {"mech", {12}, {{"1/12", 2}}, "salvage {1/12x2}, NOT its weapons", 1, 1},
        {"mech", {12, 7}, {{"1/12", 1}}, "salvage {1/12x1}, NOT its weapons", 1, 1},
        {"mech", {}, {}, "salvage {}, its weapons", 1, 0},
        {"vehicle", {5}, {}, "salvage {}, none (the coin)", 1, 0},
        {"vehicle", {32}, {}, "salvage {}, unarmed", 1, 0},
        {"vehicle", {5, 5}, {{"1/5", 2}}, "salvage {1/5x2}, its weapons", 1, 0},
        {"vehicle", {5}, {{"1/6", 1}}, "salvage {1/6x1}, NOT its weapons", 1, 1},
        {"turret", {5}, {{"1/6", 1}}, "salvage {1/6x1}", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.line);
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        // The hit count keeps its default of 1, so the first shot destroys the unit and the kill's
        // line carries the frame of the first shot.
        game.units = {{{7, c.kind, "U1"}, c.weapons, c.drops}};
        game.start("kills:9");
        // LAUNCH on the walk's 7th frame; the 60th mission frame is the 67th.
        game.run(67);
        ASSERT_EQ(game.lines.back(), std::string("kv3: chain killed ") + c.kind + " U1 (core frame 60): " + c.line);
        EXPECT_EQ(game.lines[game.lines.size() - 2], std::string("kv3: chain 1 enemies in op 1 mission 1: ") + c.kind +
                                                          " U1;");
        EXPECT_EQ(game.chain->units_killed(), c.units);
        EXPECT_EQ(game.chain->units_not_their_weapons(), c.not_theirs);
        // Checked for every kind: the turret's salvage is added to the tally too, although the
        // turret is not counted as a unit.
        EXPECT_EQ(game.chain->kill_salvage(), c.drops);
    }
}

// One mission in kills mode: the weapons moved, the lab's pages, two kills,
// the win by the objectives, the debriefing's salvage and the count.
TEST(CampaignChainTest, KillsModePlaysOneMission) {
    FakeGame game;
    game.mission_rows.push_back(std::make_unique<FakeGame::Row>(FakeGame::Row{"0/0"}));
    game.mission_rows.push_back(std::make_unique<FakeGame::Row>(FakeGame::Row{"1/12"}));
    // Vexa needs two hits and Truck one. Both are hit on core frame 60, where Truck goes; Vexa
    // goes on 61, and the end is seen on 62. This gives the expected 2 kills with 3 hits. Vexa
    // carries type 12 twice and leaves 1/12x2, so its salvage matches.
    game.units = {{{7, "mech", "Vexa"}, {12, 12}, {{"1/12", 2}}, 2},
                  {{8, "vehicle", "Truck"}, {4}, {}, 1}};
    game.start("kills:1");
    game.run(2000);
    ASSERT_TRUE(game.chain->done());
    const auto has = [&game](const std::string& line) {
        return std::find(game.lines.begin(), game.lines.end(), line) != game.lines.end();
    };
    for (const char* line : {
             "kv3: chain SALVAGE",
             "kv3: chain salvage weapons moved: the store +{1/12x1}, the salvage -{1/12x1}: moved",
             "kv3: chain salvage: 2 mission rows, the weapons moved; ACCEPT",
             "kv3: chain MECHLAB",
             "kv3: chain lab: 4 slots, ACCEPT",
             "kv3: chain LAUNCH op 1 mission 1",
             "kv3: chain 2 enemies in op 1 mission 1: mech Vexa; vehicle Truck;",
             "kv3: chain killed vehicle Truck (core frame 60): salvage {}, none (the coin)",
             "kv3: chain killed mech Vexa (core frame 61): salvage {1/12x2}, its weapons",
             "kv3: chain won op 1 mission 1 by 2 kills (3 hits, core frame 62): Exit Mission",
             "kv3: chain debriefing after op 1 mission 1: score 1234, CONTINUE (wins 1; the game now at op 1 mission 2)",
             "kv3: chain done at op 1 mission 2 after 1 wins",
         })
        EXPECT_TRUE(has(line)) << line;
    // A mission won by its objectives is left through exit_mission, so the line that goes with
    // win_mission must not appear.
    EXPECT_FALSE(has("kv3: chain win op 1 mission 1"));
    std::vector<std::string> lab;
    // Takes the frame off each command, since this test is about the order of the lab's commands
    // 3, 25 and 6 and not about their times.
    for (const std::string& command : game.commands)
        if (command.find(" lab ") != std::string::npos) lab.push_back(command.substr(command.find(' ') + 1));
    EXPECT_EQ(lab, (std::vector<std::string>{"lab 3", "lab 25", "lab 6"}));
}

// Kills mode: a mission that the shooting cannot end is won as --win at its
// 40000th frame; retry mode fails each mission CHAIN_RETRIES times first,
// through the pause's REPLAY, without counting those tries as wins.
TEST(CampaignChainTest, FrameLimitRetriesAndFailures) {
    {
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        // At a hit a frame a million hits are out of reach, so the mission cannot end by shooting
        // and the frame limit has to act.
        game.units = {{{7, "mech", "Vexa"}, {}, {}, 1000000}};
        game.start("kills:1");
        // The 40000th core frame is frame 40007, and the debriefing's CONTINUE comes 70 frames
        // later at 40077. The limit leaves just enough room for the win to be counted.
        game.run(40100);
        EXPECT_TRUE(std::find(game.lines.begin(), game.lines.end(),
                              "kv3: chain op 1 mission 1 not won by its kills (0) after 40000 frames: won as --win") !=
                    game.lines.end());
        EXPECT_EQ(game.chain->wins(), 1);
    }
    for (const std::int32_t retries : {1, 2}) {
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        game.retries = retries;
        game.units = {{{7, "mech", "Vexa"}, {}, {}, 1000000}};
        game.start("retry:1");
        // A failed try takes 7 frames of briefing, 75 of the mission and 70 of debriefing, 152 in
        // all, so two tries are over by frame 304. The rest of the run is the honest attempt
        // against a mech that does not fall, which keeps the wins at 0.
        game.run(3000);
        std::int32_t fails = 0;
        for (const std::string& line : game.lines)
            fails += line == "kv3: chain fails op 1 mission 1 on purpose (0 kills, core frame 75): the pause's REPLAY";
        EXPECT_EQ(fails, retries);
        EXPECT_TRUE(std::find(game.lines.begin(), game.lines.end(),
                              "kv3: chain debriefing after op 1 mission 1: score 1234, CONTINUE (failed on purpose; wins "
                              "0; the game now at op 1 mission 1)") != game.lines.end());
        EXPECT_EQ(game.chain->wins(), 0);
    }
}

// Zero for node or nav means that the area has none. If both are given, the nav point is the place
// used, as the quiet mission's cases show; the point itself serves only when neither is there.
std::unique_ptr<korv3::Objective> reach_area(float x, float y, float z, float r, std::uint32_t node,
                                             std::uint32_t nav) {
    auto area = std::make_unique<korv3::ReachAreaObjective>();
    area->point[0] = x;
    area->point[1] = y;
    area->point[2] = z;
    area->radius = r;
    area->node = node;
    area->nav = nav;
    return area;
}

std::unique_ptr<korv3::Objective> valve_change(std::uint32_t valve, std::int32_t value) {
    auto o = std::make_unique<korv3::ValveChangeObjective>();
    o->valve = valve;
    o->value = value;
    return o;
}

// With on = false this is an objective that wants the node gone, which kills mode treats as a
// building to shoot. With on = true it is no target.
std::unique_ptr<korv3::Objective> node_change(std::uint32_t node, bool on) {
    auto o = std::make_unique<korv3::NodeChangeObjective>();
    o->node = node;
    o->wanted_active = on;
    return o;
}

std::unique_ptr<korv3::Objective> destroy(const char* name) {
    auto o = std::make_unique<korv3::DestroyObjective>();
    if (name != nullptr) o->entity_name = name;
    return o;
}

// Takes over the children and returns the concrete type, so a caller can release the result into a
// record that owns its lists. A needed count of 0 is printed as a bare "group ".
std::unique_ptr<korv3::ObjectiveGroup> group(std::int32_t needed, bool together,
                                             std::vector<std::unique_ptr<korv3::Objective>> children) {
    auto g = std::make_unique<korv3::ObjectiveGroup>();
    g->goal_count = needed;
    g->simultaneous = together;
    g->children = std::move(children);
    return g;
}

TEST(ObjectiveTextTest, KindWordsAndDetails) {
    // The children are built in vectors beforehand because the elements of an initializer list
    // cannot be moved from, and unique pointers cannot be copied.
    std::vector<std::unique_ptr<korv3::Objective>> three;
    for (int i = 0; i < 3; ++i) three.push_back(destroy("x"));
    std::vector<std::unique_ptr<korv3::Objective>> two;
    for (int i = 0; i < 2; ++i) two.push_back(destroy("x"));
    struct Case {
        std::unique_ptr<korv3::Objective> objective;
        const char* text;
    };
    // Coordinates are rounded for the text: 10.4 becomes 10 and -5.6 becomes -6. The group's text
    // gives the needed count first and the number of children second, so 2 with three children
    // reads "2 of 3".
    Case cases[] = {
        {reach_area(10.4f, 0.0f, -5.6f, 25.0f, 0, 0), "reach_area (10 0 -6) r 25"},
        {reach_area(1, 2, 3, 40, 9, 0), "reach_area (1 2 3) r 40 node"},
        {reach_area(1, 2, 3, 40, 0, 7), "reach_area (1 2 3) r 40 nav"},
        {reach_area(1, 2, 3, 40, 9, 7), "reach_area (1 2 3) r 40 node nav"},
        {valve_change(50, 1), "valve_change gate to 1 (now 3)"},
        {valve_change(51, 2), "valve_change ? to 2 (now 0)"},
        {valve_change(99, 1), "valve_change ? to 1 (now 0)"},
        {node_change(40, false), "node_change bunker_01 off"},
        {node_change(41, true), "node_change ? on"},
        {destroy("truck_01"), "destroy truck_01"},
        {destroy(nullptr), "destroy ?"},
        {group(2, true, std::move(three)), "group (2 of 3, together)"},
        {group(1, false, std::move(two)), "group (1 of 2)"},
        {group(0, false, {}), "group "},
        {std::make_unique<korv3::TimeLimitObjective>(), "training "},
    };
    for (const Case& c : cases) EXPECT_EQ(objective_text(FakeGame::names(), *c.objective), c.text);
}

// The trees at the mission's frames, indented two blanks a level, and each
// objective reported done once.
TEST(CampaignChainTest, ObjectiveTreesAndDoneReports) {
    korv3::Objectives record;
    // The lists below are released into raw pointers, and with this flag the record takes them
    // over. The test must not delete them itself.
    record.owns_lists = true;
    std::vector<std::unique_ptr<korv3::Objective>> inner;
    inner.push_back(destroy("truck_01"));
    std::vector<std::unique_ptr<korv3::Objective>> members;
    members.push_back(reach_area(1, 2, 3, 40, 0, 7));
    members.push_back(group(0, false, std::move(inner)));
    // A store on an objective, even an empty one, adds "+salvage" to its line in the tree.
    members.front()->salvage = std::make_unique<korv3::Store>(0);
    record.primary = group(0, false, std::move(members)).release();
    record.final = group(0, false, {}).release();
    struct Case {
        const char* text;
        std::vector<std::int32_t> tree_frames;  // core frames of the "objectives" blocks
    };
    const Case cases[] = {
        {"go:1", {30}},
        {"kills:1", {0, 30, 600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        game.objectives = &record;
        game.units = {{{7, "mech", "Vexa"}, {}, {}, 1000000}};
        // Both cases share one record, and the first leaves the area met. Without this reset the
        // second would start with a finished objective, and its trees and its done report would be
        // wrong.
        record.primary->met = false;
        korv3::Objective* area = static_cast<korv3::ObjectiveGroup*>(record.primary)->children[0].get();
        area->met = false;
        game.start(c.text);
        // LAUNCH at the walk's 7th frame; core frame N is run at frame 8 + N.
        game.run(8 + 39);
        // Met between two runs, so the change falls after the tree of core frame 30 and before
        // that of 600. The early trees must show the area open and the late ones "done", and the
        // report itself is expected once, at core frame 40.
        area->met = true;
        game.run(8 + 1300);
        std::vector<std::int32_t> frames;
        for (std::size_t i = 0; i < game.lines.size(); ++i) {
            // Only the first line of a tree is searched for; the five lines after it are checked
            // by their distance from it. The two fatal checks keep these accesses and the case's
            // frame list in range.
            if (game.lines[i] != "kv3: chain objectives op 1 mission 1 primary:") continue;
            ASSERT_LT(i + 5, game.lines.size());
            ASSERT_LT(frames.size(), c.tree_frames.size());
            const bool met = c.tree_frames[frames.size()] > 40;
            EXPECT_EQ(game.lines[i + 1], "kv3: chain objective   group ");
            EXPECT_EQ(game.lines[i + 2], std::string("kv3: chain objective     reach_area (1 2 3) r 40 nav") +
                                             (met ? " done" : "") + " +salvage");
            EXPECT_EQ(game.lines[i + 3], "kv3: chain objective     group ");
            EXPECT_EQ(game.lines[i + 4], "kv3: chain objective       destroy truck_01");
            EXPECT_EQ(game.lines[i + 5], "kv3: chain objectives op 1 mission 1 final:");
            frames.push_back(static_cast<std::int32_t>(frames.size()));
        }
        EXPECT_EQ(frames.size(), c.tree_frames.size());
        const auto done = std::count(game.lines.begin(), game.lines.end(),
                                     "kv3: chain objective done in op 1 mission 1 primary (core frame 40): reach_area "
                                     "(1 2 3) r 40 nav");
        EXPECT_EQ(done, 1);
    }
}

TEST(CampaignChainTest, DestructionClearsTheStateCallback) {
    FakeGame game;
    game.start("go");
    // One frame is run so that the chain has its callback in place before the test asks for it.
    game.chain->frame();
    ASSERT_TRUE(game.observer);
    game.chain.reset();
    // The game outlives the chain here. If the callback stayed, the next change of state would
    // call into an object that no longer exists.
    EXPECT_FALSE(game.observer);
}

// Kills mode: the node change objectives that want a node off are the
// buildings; each takes a hit a frame (a shot not applied is not counted),
// the player is put 100 units from the first while no enemy is left, and the
// line that lists them comes at core frame 60 and every 300 frames after.
TEST(CampaignChainTest, KillsModeShootsTheBuildingsTheObjectivesWantDown) {
    struct Case {
        const char* what;
        bool enemy;  // a mech that survives 200 hits stands on the field
    };
    for (const Case& c : {Case{"no enemy", false}, Case{"an enemy left", true}}) {
        SCOPED_TRACE(c.what);
        korv3::Objectives record;
        record.owns_lists = true;
        std::vector<std::unique_ptr<korv3::Objective>> members;
        members.push_back(node_change(40, false));
        // Taken while the objective is still in the vector. Moving the vector into the group moves
        // only the pointers, so this address stays good for as long as the record lives.
        auto* bunker = static_cast<korv3::NodeChangeObjective*>(members.back().get());
        members.push_back(node_change(42, true));  // wants a node on: no building
        members.push_back(node_change(43, false));
        members.back()->met = true;  // already down
        record.primary = group(0, false, std::move(members)).release();
        std::vector<std::unique_ptr<korv3::Objective>> secondary;
        secondary.push_back(node_change(41, false));
        record.secondary = group(0, false, std::move(secondary)).release();
        std::vector<std::unique_ptr<korv3::Objective>> fail;
        fail.push_back(node_change(44, false));  // the fail list names no building
        record.fail = group(0, false, std::move(fail)).release();

        FakeGame game;
        game.objectives = &record;
        game.falls = bunker;
        // Shots begin on core frame 60, so the 400th falls on 459 and the end is seen on 460. The
        // list of buildings is due at 60 and 360 and again only at 660, which is why it is
        // expected twice.
        game.falls_after = 400;
        // With 1000 hits the mech outlasts the 400 frames of shooting. It takes one hit a frame
        // beside the building's, which makes 800 hits and no kill in the final line.
        if (c.enemy) game.units = {{{7, "mech", "Vexa"}, {12}, {}, 1000}};
        game.start("kills:1");
        game.run(2000);
        ASSERT_TRUE(game.chain->done());
        std::vector<std::string> listed;
        for (const std::string& line : game.lines)
            if (line.find("buildings the objectives want down") != std::string::npos) listed.push_back(line);
        EXPECT_EQ(listed, (std::vector<std::string>{
                              "kv3: chain 2 buildings the objectives want down, 1 can be shot: bunker_01; ?;",
                              "kv3: chain 2 buildings the objectives want down, 1 can be shot: bunker_01; ?;",
                          }));
        EXPECT_EQ(std::count(game.node_shots.begin(), game.node_shots.end(), 40u), 400);
        // Together with the count above, this shows that node 40 took every applied shot: 42, 43
        // and 44 were never targets, and the attempts at 41 were not applied.
        EXPECT_EQ(game.node_shots.size(), 400u);
        const std::string won = c.enemy ? "kv3: chain won op 1 mission 1 by 0 kills (800 hits, core frame 460): Exit Mission"
                                        : "kv3: chain won op 1 mission 1 by 0 kills (400 hits, core frame 460): Exit Mission";
        EXPECT_NE(std::find(game.lines.begin(), game.lines.end(), won), game.lines.end()) << won;
        if (c.enemy) {
            EXPECT_TRUE(game.moves.empty()) << "never moved toward a building while an enemy stands";
        } else {
            ASSERT_EQ(game.moves.size(), 400u);
            EXPECT_EQ(game.moves.front(), (std::pair<std::uint32_t, float>{40, 100.0f}));
        }
    }
}

// Kills mode: the nodes the buildings' falls wait for are shot before the
// buildings, the player is put beside the first of them even while an enemy
// stands (beside the first building only while none does), their line comes
// at core frame 60 and every 300 frames after, and an applied shot keeps the
// mission from counting as quiet.
TEST(CampaignChainTest, KillsModeShootsTheNodesTheBuildingsFallsWaitFor) {
    struct Case {
        const char* what;
        bool enemy;
        std::vector<FakeGame::FallNode> falls;
        bool building;
        std::optional<std::uint32_t> toward;
        std::vector<std::string> node_lines;      // at core frames 60 and 360
        std::vector<std::string> building_lines;  // likewise
        std::vector<std::string> quiet_frames;    // the diagnoses' core frames
    };
    const std::string nodes2 = "kv3: chain 2 nodes a building's fall waits for: pillar_a; door_c;";
    const std::string nodes1 = "kv3: chain 1 nodes a building's fall waits for: pillar_a;";
    // An initializer such as {2, "text"} does not list two strings: it picks the vector's count
    // constructor and gives the text twice, for core frames 60 and 360. In the second case the
    // line says that 2 can be shot with 1 building wanted, because the fall node counts among the
    // targets. The node with 30 hits is shot on core frames 60 to 89, so the quiet time starts at
    // 90, its 60th frame is 149, and the next diagnoses follow at 239 and 329.
    const Case cases[] = {
        {"fall nodes while an enemy stands", true, {{{60, "pillar_a"}}, {{61, "door_c"}}}, false, 60u,
         {nodes2, nodes2}, {}, {}},
        {"a fall node before the building", false, {{{60, "pillar_a"}}}, true, 60u, {nodes1, nodes1},
         {2, "kv3: chain 1 buildings the objectives want down, 2 can be shot: bunker_01;"}, {}},
        {"the building alone", false, {}, true, 40u, {},
         {2, "kv3: chain 1 buildings the objectives want down, 1 can be shot: bunker_01;"}, {}},
        {"a fall node that falls at its 30th hit", false, {{{60, "pillar_a"}, 30}}, false, 60u, {nodes1}, {},
         {"149", "239", "329"}},
        {"an enemy and nothing to fall", true, {}, false, std::nullopt, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korv3::Objectives record;
        record.owns_lists = true;
        std::vector<std::unique_ptr<korv3::Objective>> members;
        if (c.building) members.push_back(node_change(40, false));
        record.primary = group(0, false, std::move(members)).release();
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        game.objectives = &record;
        game.fall_nodes = c.falls;
        if (c.enemy) game.units = {{{7, "mech", "Vexa"}, {12}, {}, 1000000}};
        game.start("kills:1");
        // LAUNCH on the walk's 7th frame: core frame N is frame 7 + N.
        game.run(7 + 400);
        std::vector<std::string> node_lines;
        std::vector<std::string> building_lines;
        std::vector<std::string> quiet;
        for (const std::string& line : game.lines) {
            if (line.find("a building's fall waits for") != std::string::npos) node_lines.push_back(line);
            if (line.find("buildings the objectives want down") != std::string::npos) building_lines.push_back(line);
            const std::string prefix = "kv3: chain no enemies left in op 1 mission 1 (core frame ";
            // Cuts out the three digits after the prefix. That is enough because the diagnoses
            // here lie between core frames 100 and 400.
            if (line.rfind(prefix, 0) == 0) quiet.push_back(line.substr(prefix.size(), 3));
        }
        EXPECT_EQ(node_lines, c.node_lines);
        EXPECT_EQ(building_lines, c.building_lines);
        EXPECT_EQ(quiet, c.quiet_frames);
        if (c.toward) {
            ASSERT_FALSE(game.moves.empty());
            EXPECT_EQ(game.moves.front(), (std::pair<std::uint32_t, float>{*c.toward, 100.0f}));
        } else {
            EXPECT_TRUE(game.moves.empty());
        }
    }
}

// Kills mode with nothing left to shoot: at the 60th quiet frame and every
// 90 after, the chain tells what the mission waits for and puts the player
// where it may move on: a valve's AI region, the reach area, the valve's net
// link for the mobile field base's command (given twice, on two frames), or
// beside the field base once after it.
TEST(CampaignChainTest, QuietMissionDiagnosisAndTheFieldBase) {
    using Point = ChainWorld::Point;
    using Lists = std::function<void(korv3::Objectives&)>;
    const auto primary = [](std::vector<std::unique_ptr<korv3::Objective>> members) {
        // A std::function must be copyable and a vector of unique pointers is not, so the vector
        // is kept behind a shared pointer. The call moves the objectives out, so each of these
        // functions can fill one record only.
        auto owned = std::make_shared<std::vector<std::unique_ptr<korv3::Objective>>>(std::move(members));
        return [owned](korv3::Objectives& r) { r.primary = group(0, false, std::move(*owned)).release(); };
    };
    const auto one = [](std::unique_ptr<korv3::Objective> o) {
        std::vector<std::unique_ptr<korv3::Objective>> v;
        v.push_back(std::move(o));
        return v;
    };
    const auto met = [](std::unique_ptr<korv3::Objective> o) {
        o->met = true;
        return o;
    };
    struct Case {
        const char* what;
        Lists lists;
        std::set<std::string> regions;
        bool field_base = false;
        std::vector<Point> hq;
        std::map<std::string, Point> links;
        bool player = true;
        // The valve and the place of the lines at core frames 119, 209 and 299.
        std::vector<std::string> said;
        std::vector<std::string> done;  // what was done with the player and the field base
        std::vector<std::string> mfb_lines;
    };
    // The ending of a line whose look for the field base found nothing: the word "none" and zeros
    // for the position.
    const char* const none = " (mobilehq_01 none 0 0 0)";
    std::vector<Case> cases;
    cases.push_back({"nothing waited for", [](korv3::Objectives&) {}, {}, false, {}, {}, true,
                     {std::string("none: the player set nowhere") + none, std::string("none: the player set nowhere") + none,
                      std::string("none: the player set nowhere") + none},
                     {}, {}});
    cases.push_back({"a valve's region", primary(one(valve_change(50, 1))), {"reg_gate"}, false, {}, {}, true,
                     {std::string("gate: the player set reg_gate") + none, std::string("gate: the player set reg_gate") + none,
                      std::string("gate: the player set reg_gate") + none},
                     {"region reg_gate", "region reg_gate", "region reg_gate"}, {}});
    {
        std::vector<std::unique_ptr<korv3::Objective>> v;
        v.push_back(valve_change(51, 1));  // a valve without a name is not waited for
        v.push_back(valve_change(50, 1));
        v.push_back(valve_change(52, 2));
        // The gate comes first but has no region in this case, so the search goes on to the lift
        // and its region is used. The line names the valve whose region was found and not the
        // first one waited for.
        cases.push_back({"the first valve with a region", primary(std::move(v)), {"reg_lift"}, false, {}, {}, true,
                         {std::string("lift: the player set reg_lift") + none,
                          std::string("lift: the player set reg_lift") + none,
                          std::string("lift: the player set reg_lift") + none},
                         {"region reg_lift", "region reg_lift", "region reg_lift"}, {}});
    }
    cases.push_back({"the secondary and the met objectives are not looked at",
                     [](korv3::Objectives& r) {
                         std::vector<std::unique_ptr<korv3::Objective>> s;
                         s.push_back(valve_change(50, 1));
                         r.secondary = group(0, false, std::move(s)).release();
                         std::vector<std::unique_ptr<korv3::Objective>> p;
                         auto v = valve_change(52, 1);
                         v->met = true;
                         p.push_back(std::move(v));
                         auto a = reach_area(1, 2, 3, 40, 0, 0);
                         a->met = true;
                         p.push_back(std::move(a));
                         r.primary = group(0, false, std::move(p)).release();
                     },
                     {"reg_gate", "reg_lift"}, false, {}, {}, true,
                     {std::string("none: the player set nowhere") + none, std::string("none: the player set nowhere") + none,
                      std::string("none: the player set nowhere") + none},
                     {}, {}});
    // The valve has no region, so the reach area supplies the place while the line still names the
    // valve. The area has both a node and a nav point; the move goes to the nav point's 70 0 71
    // and not to the node's 90 5 91.
    cases.push_back({"the reach area's nav point in the final list",
                     [](korv3::Objectives& r) {
                         std::vector<std::unique_ptr<korv3::Objective>> p;
                         p.push_back(valve_change(50, 1));
                         r.primary = group(0, false, std::move(p)).release();
                         std::vector<std::unique_ptr<korv3::Objective>> f;
                         f.push_back(reach_area(1, 2, 3, 40, 9, 7));
                         f.push_back(reach_area(8, 8, 8, 40, 0, 0));  // only the first counts
                         r.final = group(0, false, std::move(f)).release();
                     },
                     {}, false, {}, {}, true,
                     {std::string("gate: the player set at the reach_area's nav point") + none,
                      std::string("gate: the player set at the reach_area's nav point") + none,
                      std::string("gate: the player set at the reach_area's nav point") + none},
                     {"to 70 0 71", "to 70 0 71", "to 70 0 71"}, {}});
    cases.push_back({"the reach area's node", primary(one(reach_area(1, 2, 3, 40, 9, 0))), {}, false, {}, {}, true,
                     {std::string("none: the player set at the reach_area") + none,
                      std::string("none: the player set at the reach_area") + none,
                      std::string("none: the player set at the reach_area") + none},
                     {"to 90 5 91", "to 90 5 91", "to 90 5 91"}, {}});
    cases.push_back({"the reach area's own point", primary(one(met(reach_area(9, 9, 9, 1, 0, 0)))), {}, false, {}, {},
                     true,
                     {std::string("none: the player set nowhere") + none, std::string("none: the player set nowhere") + none,
                      std::string("none: the player set nowhere") + none},
                     {}, {}});
    cases.push_back({"the reach area's point, no player", primary(one(reach_area(1, 2, 3, 40, 0, 0))), {}, false, {},
                     {}, false,
                     {std::string("none: the player set nowhere") + none, std::string("none: the player set nowhere") + none,
                      std::string("none: the player set nowhere") + none},
                     {}, {}});
    // A field base is present here, yet no command is expected: a reach area that can be used
    // comes before the base.
    cases.push_back({"the reach area's point", primary(one(reach_area(1, 2, 3, 40, 0, 0))), {}, true, {}, {}, true,
                     {std::string("none: the player set at the reach_area") + none,
                      std::string("none: the player set at the reach_area") + none,
                      std::string("none: the player set at the reach_area") + none},
                     {"to 1 2 3", "to 1 2 3", "to 1 2 3"}, {}});
    // The link is looked up by the value the objective wants, so "gate=1" is taken and the decoy
    // "gate=2" is not. The first diagnosis moves the player there and gives the command, the
    // second press follows on core frame 120, the next diagnosis moves the player beside the base,
    // and the third has nothing left to do.
    cases.push_back({"the field base from the valve's net link", primary(one(valve_change(50, 1))), {}, true,
                     {{100, 0, 200}}, {{"gate=1", {5, 0, 6}}, {"gate=2", {7, 0, 8}}}, true,
                     {"gate: the player set at the valve's net link, the MFB command's pick (mobilehq_01 at 100 0 200)",
                      "gate: the player set by mobilehq_01 (mobilehq_01 at 100 0 200)",
                      "gate: the player set nowhere (mobilehq_01 at 100 0 200)"},
                     {"to 5 0 6", "MFB command", "MFB command", "near mobilehq_01 40"},
                     {"kv3: chain MFB command sent (core frame 120): MFB 1=0 mcbdeploy=1"}});
    // The only link belongs to another valve, so the player stays put and the command is given all
    // the same. The third look finds the base at 130 instead of 100; a base that has moved since
    // the last look is reported as driving.
    cases.push_back({"the field base without a net link, then it drives", primary(one(valve_change(52, 3))), {}, true,
                     {{100, 0, 200}, {100, 0, 200}, {130, 0, 200}}, {{"gate=1", {5, 0, 6}}}, true,
                     {"lift: the player set the MFB command's pick (mobilehq_01 at 100 0 200)",
                      "lift: the player set by mobilehq_01 (mobilehq_01 at 100 0 200)",
                      "lift: the player set nowhere: the bases drive (mobilehq_01 at 130 0 200)"},
                     {"MFB command", "MFB command", "near mobilehq_01 40"},
                     {"kv3: chain MFB command sent (core frame 120): MFB 1=0 mcbdeploy=1"}});
    // The command depends on the waynet and not on the entity, so it is sent although no position
    // is known. The move beside the base then fails in the fake, and the later lines read
    // "nowhere".
    cases.push_back({"a field base that is not found", [](korv3::Objectives&) {}, {}, true, {}, {}, true,
                     {std::string("none: the player set the MFB command's pick") + none,
                      std::string("none: the player set nowhere") + none, std::string("none: the player set nowhere") + none},
                     {"MFB command", "MFB command"},
                     {"kv3: chain MFB command sent (core frame 120): MFB 1=0 mcbdeploy=1"}});
    cases.push_back({"the field base's entity without its waynet", [](korv3::Objectives&) {}, {}, false,
                     {{3, 4, 5}}, {}, true,
                     // The first look compares with where nothing was seen yet.
                     {"none: the player set nowhere: the bases drive (mobilehq_01 at 3 4 5)",
                      "none: the player set nowhere (mobilehq_01 at 3 4 5)",
                      "none: the player set nowhere (mobilehq_01 at 3 4 5)"},
                     {}, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korv3::Objectives record;
        record.owns_lists = true;
        c.lists(record);
        FakeGame game;
        game.campaign = true;
        game.top = ChainState::kLoad;
        game.mechlab_on = game.salvage_on = false;
        game.objectives = &record;
        game.regions = c.regions;
        game.nav_points = {{7, {70, 0, 71}}};
        game.nodes = {{9, {90, 5, 91}}};
        game.field_base = c.field_base;
        game.hq_track = c.hq;
        game.net_links = c.links;
        game.player_present = c.player;
        // Both valves start at 0. The expected line "MFB 1=0 mcbdeploy=1" thus shows that the
        // values are read after the second press has changed one of them.
        game.valves = {{"MFB 1", 0}, {"mcbdeploy", 0}};
        game.start("kills:1");
        // LAUNCH on the walk's 7th frame: core frame N is frame 7 + N.
        game.run(7 + 300);
        std::vector<std::string> said;
        std::vector<std::string> mfb;
        for (const std::string& line : game.lines) {
            if (line.rfind("kv3: chain MFB", 0) == 0) mfb.push_back(line);
            if (line.rfind("kv3: chain no enemies left", 0) != 0) continue;
            said.push_back(line);
        }
        ASSERT_EQ(said.size(), c.said.size());
        const char* const frames[] = {"119", "209", "299"};
        for (std::size_t i = 0; i < said.size(); ++i)
            EXPECT_EQ(said[i], std::string("kv3: chain no enemies left in op 1 mission 1 (core frame ") + frames[i] +
                                   "), waiting for valve " + c.said[i]);
        std::vector<std::string> done;
        for (const std::string& command : game.commands) {
            const std::string what = command.substr(command.find(' ') + 1);
            // Keeps the moves and the field base's commands and leaves out the shell's. The words
            // are compared with the beginning of the text, after the frame has been removed.
            for (const char* word : {"region ", "to ", "near ", "MFB "})
                if (what.rfind(word, 0) == 0) done.push_back(what);
        }
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(mfb, c.mfb_lines);
    }
}

// The field base's command and the move beside it are the mission's own: the
// next mission gives the command again, twice, and moves beside it once.
TEST(CampaignChainTest, TheFieldBaseCommandIsGivenAgainInTheNextMission) {
    korv3::Objectives record;
    record.owns_lists = true;
    std::vector<std::unique_ptr<korv3::Objective>> members;
    members.push_back(valve_change(50, 1));
    record.primary = group(0, false, std::move(members)).release();
    FakeGame game;
    game.campaign = true;
    game.top = ChainState::kLoad;
    game.mechlab_on = game.salvage_on = false;
    game.objectives = &record;
    game.field_base = true;
    game.hq_track = {{100, 0, 200}};
    // Ends each mission as soon as the player is put beside the base, so both missions pass
    // through the same sequence of two commands and one move. The objective is never met by the
    // fake and the record serves both missions, which leaves the chain in the same situation each
    // time.
    game.ends_beside_hq = true;
    game.start("kills:2");
    game.run(3000);
    ASSERT_TRUE(game.chain->done());
    EXPECT_EQ(game.chain->wins(), 2);
    std::vector<std::string> done;
    for (const std::string& command : game.commands) {
        const std::string what = command.substr(command.find(' ') + 1);
        if (what.rfind("MFB ", 0) == 0 || what.rfind("near ", 0) == 0) done.push_back(what);
    }
    // Had the chain kept its memory of the command across missions, the second group of three
    // would be missing. The count of the report lines below checks the same from the other side,
    // one line for each mission.
    EXPECT_EQ(done, (std::vector<std::string>{"MFB command", "MFB command", "near mobilehq_01 40", "MFB command",
                                              "MFB command", "near mobilehq_01 40"}));
    EXPECT_EQ(std::count_if(game.lines.begin(), game.lines.end(),
                            [](const std::string& line) { return line.rfind("kv3: chain MFB command sent", 0) == 0; }),
              2);
}

}  // namespace
}  // namespace sdlfe
