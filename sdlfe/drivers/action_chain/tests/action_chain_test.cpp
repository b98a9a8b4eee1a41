// The action chain over a scripted fake game: a state stack whose screens
// answer the chain's command numbers by changing the top state, pilots with
// Instant Action tallies and a training game, a mission with hostile units
// and objectives, and a key injector that records what it is given.

#include "sdlfe/drivers/action_chain/action_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qreader/node.h"
#include "korv3/objectives/objective.h"
#include "korv3/pilot/game.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace sdlfe {
namespace {

struct FakeGame {
    std::array<int, 16> identities{};
    ChainState top = ChainState::kMain;
    std::int32_t frames = 0;
    float seconds_per_frame = 1.0f / 30.0f;
    // The briefing's launch leads back to the main menu (a mission that cannot load).
    bool load_fails = false;
    std::vector<std::string> lines;
    // "FRAME what": every press, command and key the chain sends.
    std::vector<std::string> commands;
    std::vector<std::string> keys;

    // The Instant Action screen.
    std::int32_t world_row = -1;
    std::int32_t scenario_row = 0;
    bool wave_shown = false;
    ActionTallies tallies;
    bool has_action_game = true;
    // Make the game tally a won Attack or Defend as a lost one.
    bool tallies_wrong = false;
    std::optional<ActionRunning> running;
    std::int32_t scenario = 1;  // the case launched

    // The mission: hostile units each destroyed by its `hits`-th hit.
    struct Unit {
        std::uint32_t handle = 0;
        std::int32_t hits = 1;
    };
    std::vector<Unit> units;
    std::vector<Unit> mission_units = {{7, 2}, {8, 1}};
    bool mission_ended = false;
    bool failed = false;
    // Waves mode: a wave comes up each time the hostiles are gone.
    bool waves = false;

    // Training.
    std::optional<TrainingFacts> training;
    std::vector<std::unique_ptr<korv3::Objective>> lesson_objectives;
    // Met by the key press of this key word (0: never).
    std::int32_t lesson_key = 0;
    std::int32_t lessons_left = 0;
    // The AI regions, the valves by handle and the trigger of valve 1.
    std::vector<std::string> regions;
    std::vector<std::string> valves = {"", "gate_open", "tank_destroyed", "odd"};
    std::optional<ValveTrigger> trigger;

    std::unique_ptr<ActionChain> chain;

    void note(const std::string& what) { commands.push_back(std::to_string(frames) + " " + what); }
    void go(ChainState next) { top = next; }
    // The main menu shows its attract movie every this many frames alone
    // (0: never); without the movie the show gives the menu back at once.
    std::int32_t attract_every = 0;
    std::int32_t main_frames = 0;
    ChainTop describe() {
        if (top == ChainState::kMain && attract_every > 0 && ++main_frames % attract_every == 0)
            return {&identities[static_cast<std::size_t>(ChainState::kAttract)], ChainState::kAttract,
                    "Attract State"};
        return {&identities[static_cast<std::size_t>(top)], top, top == ChainState::kMain ? "Main State" : "state"};
    }
    bool noted(const std::string& what) const {
        return std::any_of(commands.begin(), commands.end(),
                           [&what](const std::string& c) { return c.substr(c.find(' ') + 1) == what; });
    }

    void win_round() {
        mission_ended = true;
        failed = false;
        if (scenario == 4) ++(tallies_wrong ? tallies.attack_lost : tallies.attack_won);
        if (scenario == 5) ++(tallies_wrong ? tallies.defend_lost : tallies.defend_won);
        // A battle tallied as an Attack.
        if (scenario <= 3 && tallies_wrong) ++tallies.attack_won;
    }

    ActionWorld world() {
        ActionWorld w;
        ChainWorld& c = w.chain;
        c.top = [this] { return describe(); };
        c.real_time = [this] { return static_cast<float>(frames) * seconds_per_frame; };
        c.line = [this](const std::string& text) { lines.push_back(text); };
        c.main_menu_present = [] { return true; };
        c.press_main_button = [this](std::int32_t index) {
            note("main " + std::to_string(index));
            go(ChainState::kPilot);
        };
        c.pilot_screen_present = [] { return true; };
        c.state_changes_queued = [] { return false; };
        c.new_pilot = [this](const std::string& name) { note("new pilot " + name); };
        c.pilot_command = [this](std::int32_t command) {
            note("pilot " + std::to_string(command));
            if (command == 24) go(training ? ChainState::kLoad : ChainState::kAction);
        };
        c.briefing_ready = [this] { return top == ChainState::kLoad; };
        c.briefing_command = [this](std::int32_t command) {
            note("briefing " + std::to_string(command));
            if (command != 1) return;
            if (load_fails) {
                go(ChainState::kMain);
                return;
            }
            mission_ended = failed = false;
            units = mission_units;
            go(ChainState::kCore);
        };
        c.mission_ended = [this] { return mission_ended; };
        c.mission_failed = [this] { return failed; };
        c.exit_mission = [this] {
            note("exit mission");
            go(training ? ChainState::kPilot : ChainState::kWin);
        };
        c.win_mission = [this] {
            note("end mission");
            mission_ended = true;
            go(ChainState::kWin);
        };
        c.replay_mission = [this] {
            note("replay");
            // The replay ends the round without a win; the debriefing follows.
            mission_ended = failed = true;
            if (scenario == 4) ++tallies.attack_lost;
            if (scenario == 5) ++tallies.defend_lost;
            go(ChainState::kWin);
        };
        c.enemies = [this] {
            std::vector<ChainWorld::Enemy> list;
            for (const Unit& u : units) list.push_back({u.handle, "mech", "u" + std::to_string(u.handle)});
            return list;
        };
        c.shoot_entity = [this](std::uint32_t handle) {
            if (training) note("shoot " + std::to_string(handle));
            for (auto u = units.begin(); u != units.end(); ++u) {
                if (u->handle != handle || --u->hits > 0) continue;
                units.erase(u);
                if (units.empty()) {
                    if (waves) {
                        ++running->wave;
                        units = mission_units;
                    } else {
                        win_round();
                    }
                }
                return true;
            }
            return false;
        };
        c.debrief_present = [this] { return top == ChainState::kWin; };
        c.debrief_rows = [] { return std::string("OBJECTIVES | MISSION SCORE"); };
        c.debrief_score = [] { return 250; };
        c.debrief_command = [this](std::int32_t command) {
            note("debriefing " + std::to_string(command));
            if (command == 0) go(ChainState::kLoad);
            if (command == 2) go(ChainState::kAction);
        };

        w.tallies = [this]() -> std::optional<ActionTallies> {
            if (!has_action_game) return std::nullopt;
            return tallies;
        };
        w.running = [this] { return running; };
        w.mission_world = [this] { return world_row; };
        w.action_screen_present = [this] { return top == ChainState::kAction; };
        w.select_world_row = [this](std::int32_t row) { world_row = row; };
        w.selected_world_number = [this] { return world_row >= 0 ? 10 + world_row : 0; };
        w.step_scenario_to = [this](std::int32_t row) { scenario_row = row; };
        w.scenario_row = [this] { return scenario_row; };
        w.scenario_shown = [this] { return "Scenario " + std::to_string(scenario_row + 1); };
        w.set_ally = [this](std::int32_t list, std::int32_t item) {
            note("ally " + std::to_string(list) + " " + std::to_string(item));
        };
        w.enemy_lists_shown = [this] { return !wave_shown; };
        w.set_enemy_config = [this](std::int32_t list, std::int32_t item) {
            note("enemy config " + std::to_string(list) + " " + std::to_string(item));
        };
        w.action_command = [this](std::int32_t command) {
            note("action " + std::to_string(command));
            if (command != 4) return;
            scenario = scenario_row + 1;
            go(ChainState::kLoad);
        };
        w.push_pause = [this] {
            note("pause");
            go(ChainState::kPause);
        };
        w.pause_command = [this](std::int32_t command) {
            note("pause " + std::to_string(command));
            if (command == 1) go(ChainState::kWin);
            return true;
        };
        w.training = [this] { return training; };
        w.selected_training = [this] { return training; };
        w.open_objectives = [this] {
            std::vector<const korv3::Objective*> open;
            for (const auto& o : lesson_objectives)
                if (!o->met) open.push_back(o.get());
            return open;
        };
        w.command_key = [](const std::string& name) {
            if (name == "CMD_TRIGGER1") return 0x39;
            if (name == "CMD_WEP_NEXT") return 0x21;
            if (name == "CMD_THROTTLE_UP") return 0x11;
            return 0;
        };
        w.entity_by_name = [](const std::string& name) -> std::optional<std::uint32_t> {
            if (name == "tank") return 7;
            return std::nullopt;
        };
        w.entity_position = [](std::uint32_t) -> std::optional<std::array<float, 3>> {
            return std::array<float, 3>{1, 2, 3};
        };
        w.node_position = [](std::uint32_t) -> std::optional<std::array<float, 3>> { return std::nullopt; };
        w.move_player_to = [this](const std::array<float, 3>& p) {
            note("move to " + std::to_string(static_cast<int>(p[0])));
        };
        w.face_player_toward = [this](const std::array<float, 3>&) { note("face"); };
        w.move_player_into_region = [this](const std::string& name) {
            if (std::find(regions.begin(), regions.end(), name) == regions.end()) return false;
            note("into " + name);
            return true;
        };
        w.valve_name = [this](std::uint32_t handle) {
            return handle < valves.size() ? valves[handle] : std::string();
        };
        w.valve_trigger = [this](const std::string& valve) -> std::optional<ValveTrigger> {
            if (!trigger || valve != valves[1]) return std::nullopt;
            return trigger;
        };
        return w;
    }

    void start(const std::string& text) {
        chain = std::make_unique<ActionChain>(world(), action_options(text));
        chain->key_injector = [this](std::int32_t code, bool down) {
            keys.push_back(std::to_string(frames) + (down ? " down " : " up ") + std::to_string(code));
            // The lesson's key is met by its press.
            if (down && code == (lesson_key & 0xff))
                for (auto& o : lesson_objectives) o->met = true;
        };
    }
    // Frames until the chain is done (or the limit).
    void run(std::int32_t limit) {
        for (std::int32_t i = 0; i < limit && !chain->done(); ++i) {
            ++frames;
            chain->modes_frame();
        }
    }
    std::vector<std::string> modes_lines() const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("kv3: modes ", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(ActionOptions, TheTextNarrowsTheWorldsAndScenarios) {
    struct Case {
        const char* text;
        bool training;
        std::int32_t first_world, last_world, first_scenario, last_scenario;
    };
    const Case cases[] = {
        {"", false, 0, 3, 1, 5},         {"all", false, 0, 3, 1, 5},      {"training", false, 0, 0, 0, 0},
        {"c2:4", false, 1, 1, 4, 4},     {"c3", false, 2, 2, 1, 5},       {":2", false, 0, 3, 2, 2},
        {"c", false, 0, 3, 1, 5},        {"c0:1", false, 0, 3, 1, 1},     {"c9", false, 8, 8, 1, 5},
        {"x:3:5", false, 0, 3, 3, 3},    {"Training", false, 0, 3, 1, 5},
    };
    for (const Case& c : cases) {
        const ActionOptions o = action_options(c.text);
        if (std::string(c.text) == "training") {
            EXPECT_TRUE(o.training);
            continue;
        }
        EXPECT_FALSE(o.training) << c.text;
        EXPECT_EQ(o.first_world, c.first_world) << c.text;
        EXPECT_EQ(o.last_world, c.last_world) << c.text;
        EXPECT_EQ(o.first_scenario, c.first_scenario) << c.text;
        EXPECT_EQ(o.last_scenario, c.last_scenario) << c.text;
    }
}

TEST(ActionOptions, WorldNames) {
    EXPECT_EQ(action_world_name(0), "c1");
    EXPECT_EQ(action_world_name(3), "c4");
    EXPECT_EQ(action_world_name(4), "mod row 5");
    EXPECT_EQ(action_world_name(11), "mod row 12");
}

// c2:4 walks exactly one case, c2 Attack: INSTANTACTION on the main menu's
// 30th frame, the pilot "Actions", the case set up and launched, round 1
// replayed at core frame 90, round 2 won by strikes from core frame 60, the
// debriefings' CONTINUE and ABORT, and the tallies judged at the screen.
TEST(ActionChain, OneAttackCaseIsPlayedInTwoRoundsAndItsTalliesJudged) {
    FakeGame game;
    game.start("c2:4");
    game.run(5000);
    ASSERT_TRUE(game.chain->done());
    const std::vector<std::string> expected = {
        "kv3: modes case c2 Attack: world 11, scenario 3 (Scenario 4), 0 lancemate(s), 1 enemy slot(s); ends won",
        "kv3: modes c2 Attack round 1: world index 1 loaded, the game's world -1 mission -1 mode 0 wave 0",
        "kv3: modes c2 Attack debriefing rows round 1: OBJECTIVES | MISSION SCORE",
        "kv3: modes c2 Attack debriefing round 1: score 250, CONTINUE (the next round)",
        "kv3: modes c2 Attack round 2: world index 1 loaded, the game's world -1 mission -1 mode 0 wave 0",
        "kv3: modes c2 Attack round 2 won by its objectives at core frame 62 (2 kills, 3 hits)",
        "kv3: modes c2 Attack debriefing rows round 2: OBJECTIVES | MISSION SCORE",
        "kv3: modes c2 Attack debriefing round 2: score 250, ABORT",
        "kv3: modes case c2 Attack ended: player kills 0 -> 0, attack 1/1, defend 0/0, best wave 0: tallied as the "
        "exe tallies",
        "kv3: modes done: 1 cases, 1 tallied as expected, 0 not",
    };
    EXPECT_EQ(game.modes_lines(), expected);
    // The presses at their frames: the main menu's 30th, the pilot screen's
    // 20th, the Instant Action screen's 20th, the briefing's 11th.
    EXPECT_EQ(game.commands[0], "30 main 0");
    EXPECT_EQ(game.commands[1], "50 new pilot Actions");
    EXPECT_EQ(game.commands[2], "50 pilot 24");
    EXPECT_EQ(game.commands[3], "70 ally 1 1");
    EXPECT_EQ(game.commands[4], "70 action 4");
    EXPECT_EQ(game.commands[5], "81 briefing 1");
    // Round 1 is replayed at its 90th core frame (the mission's first frame is 82).
    EXPECT_EQ(game.commands[6], "171 replay");
    EXPECT_TRUE(game.noted("exit mission"));
    EXPECT_TRUE(game.noted("debriefing 0"));
    EXPECT_TRUE(game.noted("debriefing 2"));
}

// The tallies by scenario: Battle must leave the Attack and Defend counts
// alone; Attack and Defend must raise the count of the case's end.
TEST(ActionChain, TalliesThatDifferFromTheExpectedAreCountedNot) {
    struct Case {
        const char* text;
        bool wrong;
        const char* verdict;
    };
    const Case cases[] = {
        {"c1:4", false, "tallied as the exe tallies"},
        {"c1:4", true, "NOT tallied as expected"},
        {"c1:5", false, "tallied as the exe tallies"},
        {"c1:5", true, "NOT tallied as expected"},
        {"c1:1", false, "tallied as the exe tallies"},
        // A Battle that raised an Attack count.
        {"c1:1", true, "NOT tallied as expected"},
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.tallies_wrong = c.wrong;
        game.start(c.text);
        game.run(5000);
        ASSERT_TRUE(game.chain->done()) << c.text;
        const std::vector<std::string> lines = game.modes_lines();
        ASSERT_GE(lines.size(), 2u) << c.text;
        const std::string& ended = lines[lines.size() - 2];
        EXPECT_TRUE(ended.ends_with(std::string(": ") + c.verdict)) << c.text << ": " << ended;
        EXPECT_EQ(lines.back(), std::string("kv3: modes done: 1 cases, ") + (c.wrong ? "0" : "1") +
                                    " tallied as expected, " + (c.wrong ? "1" : "0") + " not")
            << c.text;
    }
}

// "all" walks the four worlds' five scenarios; the lineup grows with the
// case number (lancemates n mod 3, enemy slots n mod 4 + 1) and the cases
// end won and lost in turn.
TEST(ActionChain, AllWalksTwentyCasesWithTheirLineups) {
    FakeGame game;
    game.start("all");
    game.run(200000);
    ASSERT_TRUE(game.chain->done());
    std::vector<std::string> cases;
    for (const std::string& l : game.modes_lines())
        if (l.rfind("kv3: modes case ", 0) == 0 && l.find(" ended: ") == std::string::npos) cases.push_back(l);
    ASSERT_EQ(cases.size(), 20u);
    EXPECT_EQ(cases[0],
              "kv3: modes case c1 Battle: world 10, scenario 0 (Scenario 1), 0 lancemate(s), 1 enemy slot(s); ends won");
    EXPECT_EQ(cases[1], "kv3: modes case c1 Battle Waves: world 10, scenario 1 (Scenario 2), 1 lancemate(s), 2 enemy "
                        "slot(s); ends lost");
    EXPECT_EQ(cases[5], "kv3: modes case c2 Battle: world 11, scenario 0 (Scenario 1), 2 lancemate(s), 2 enemy "
                        "slot(s); ends lost");
    EXPECT_EQ(cases[19].rfind("kv3: modes case c4 Defend: world 13, ", 0), 0u) << cases[19];
    EXPECT_EQ(game.modes_lines().back(), "kv3: modes done: 20 cases, 20 tallied as expected, 0 not");
    // The second case's lineup: one lancemate in the third ally list, one
    // more enemy slot's configuration.
    EXPECT_TRUE(game.noted("ally 2 6"));
    EXPECT_TRUE(game.noted("enemy config 0 4"));
}

TEST(ActionChain, TheWaveShownInsteadOfEnemyListsIsOneSlot) {
    FakeGame game;
    game.wave_shown = true;
    game.start("c1:2");
    game.run(100);
    ASSERT_FALSE(game.modes_lines().empty());
    EXPECT_EQ(game.modes_lines()[0], "kv3: modes case c1 Battle Waves: world 10, scenario 1 (Scenario 2), 0 "
                                     "lancemate(s), 1 enemy slot(s) (the wave's); ends won");
}

// A shooting round in a wave mode quits through the pause once two waves
// are cleared.
TEST(ActionChain, AWaveRoundQuitsThroughThePauseAfterTwoWaves) {
    FakeGame game;
    game.running = ActionRunning{1, 3, 0, 1};
    game.waves = true;
    game.start("c1:2");
    game.run(400);
    const std::vector<std::string> lines = game.modes_lines();
    const auto quit = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.find("; QUIT") != std::string::npos; });
    ASSERT_NE(quit, lines.end());
    // Round 1 of a won case is replayed; round 2 shoots from its 60th frame,
    // each unit hit once a frame, the first needing two hits: a wave cleared
    // each two frames, the second on frame 63, seen on 64.
    EXPECT_EQ(*quit, "kv3: modes c1 Battle Waves round 2: waves 3 and 4 cleared at core frame 64 (4 kills); QUIT");
    EXPECT_TRUE(game.noted("pause"));
    EXPECT_TRUE(game.noted("pause 1"));
}

// A round whose objectives are never met is ended at its 20000th frame.
TEST(ActionChain, ARoundNotWonIn20000FramesIsEnded) {
    FakeGame game;
    game.mission_units = {{7, 1000000}};
    game.start("c1:1");
    game.run(30000);
    const std::vector<std::string> lines = game.modes_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kv3: modes c1 Battle round 2 NOT won by its objectives after 20000 frames: Exit Mission"),
              lines.end());
    EXPECT_TRUE(game.noted("end mission"));
}

// Key words: Alt (0x100) and Shift (0x400) held down first, the key last;
// after the given frames the key comes up first, then Alt and Shift.
TEST(ActionChain, AKeyWordWithAltAndShiftIsPressedAndReleasedInOrder) {
    FakeGame game;
    game.go(ChainState::kOther);
    game.start("c1:1");
    game.frames = 1;
    game.chain->modes_frame();
    game.chain->modes_press_key(0x500 | 0x1e, 3);
    for (int i = 0; i < 4; ++i) {
        ++game.frames;
        game.chain->modes_frame();
    }
    const std::vector<std::string> expected = {"1 down 56", "1 down 42", "1 down 30",
                                               "4 up 30",   "4 up 56",   "4 up 42"};
    EXPECT_EQ(game.keys, expected);
    // Without a key bound the command presses nothing.
    game.keys.clear();
    game.chain->modes_press_command("CMD_NOT_BOUND");
    EXPECT_TRUE(game.keys.empty());
}

// The training run: TRAINING on the main menu, the pilot "Trainee", a
// lesson of one key press passed by its key, the mission won by its lessons,
// and the end at the pilot screen once the four missions are passed.
TEST(ActionChain, TheTrainingRunPassesALessonAndEndsAtThePilotScreen) {
    FakeGame game;
    game.training = TrainingFacts{1, 0, {true, true, true, false}};
    auto key = std::make_unique<korv3::InputObjective>(korv3::kObjKeyPress);
    key->input = 0x2f;
    game.lesson_key = 0x2f;
    game.lesson_objectives.push_back(std::move(key));
    game.start("training");
    // Into the mission and through its first lesson step (core frame 40).
    game.run(30 + 20 + 11 + 40);
    ASSERT_EQ(game.top, ChainState::kCore);
    EXPECT_EQ(game.commands[0], "30 main 3");
    EXPECT_EQ(game.commands[1], "50 new pilot Trainee");
    EXPECT_EQ(game.keys, (std::vector<std::string>{"101 down 47"}));
    // The lesson is met: the game shows the next, then the mission ends won.
    game.training->lesson = 1;
    game.run(5);
    game.mission_ended = true;
    game.training->passed[3] = true;
    game.run(1);
    game.run(40);
    ASSERT_TRUE(game.chain->done());
    const std::vector<std::string> expected = {
        "kv3: modes training lesson 1 wants key_press",
        "kv3: modes training mission 1 lesson 1 done at core frame 41 (40 frames)",
        "kv3: modes training mission 1 won by its lessons at core frame 46 (lesson 2)",
        "kv3: modes training done: 1 missions passed by their lessons",
    };
    EXPECT_EQ(game.modes_lines(), expected);
    EXPECT_EQ(game.keys.back(), "103 up 47");
    EXPECT_EQ(game.chain->missions_passed(), 1);
}

// A lesson not met in 6000 frames is given up; a lesson whose objectives are
// all met sends nothing.
TEST(ActionChain, ALessonNotMetIn6000FramesIsGivenUp) {
    FakeGame game;
    game.training = TrainingFacts{2, 0, {}};
    auto fire = std::make_unique<korv3::WeaponObjective>(korv3::kObjWeaponFire);
    game.lesson_objectives.push_back(std::move(fire));
    game.start("training");
    // The lesson began on the mission's first frame (frame 62).
    game.run(30 + 20 + 11 + 6001);
    const std::vector<std::string> lines = game.modes_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "kv3: modes training mission 2 lesson 1 NOT met after 6000 frames: Exit Mission"),
              lines.end());
    EXPECT_EQ(game.chain->lessons_not_met(), 1);
    // Weapon fire: TRIGGER1 on odd steps, WEP_NEXT on even ones.
    EXPECT_EQ(game.keys[0].substr(game.keys[0].find(' ')), " down 57");
    EXPECT_EQ(game.keys[2].substr(game.keys[2].find(' ')), " down 33");

    FakeGame quiet;
    quiet.training = TrainingFacts{1, 0, {}};
    auto done = std::make_unique<korv3::InputObjective>(korv3::kObjKeyPress);
    done->input = 0x2f;
    done->met = true;
    quiet.lesson_objectives.push_back(std::move(done));
    quiet.start("training");
    quiet.run(30 + 20 + 11 + 200);
    EXPECT_TRUE(quiet.keys.empty());
    EXPECT_TRUE(quiet.modes_lines().empty());
}

// Lesson objectives acted on by kind: a throttle held for 18 frames, a
// target faced, an area reached.
TEST(ActionChain, LessonObjectivesAreActedOnByKind) {
    FakeGame game;
    game.training = TrainingFacts{1, 0, {}};
    auto speed = std::make_unique<korv3::ReachVelocityObjective>();
    speed->comparison = 0;
    game.lesson_objectives.push_back(std::move(speed));
    auto face = std::make_unique<korv3::FacingObjective>(korv3::kObjFaceObject);
    face->entity_name = "tank";
    game.lesson_objectives.push_back(std::move(face));
    auto area = std::make_unique<korv3::ReachAreaObjective>();
    area->point[0] = 40;
    game.lesson_objectives.push_back(std::move(area));
    game.start("training");
    game.run(30 + 20 + 11 + 40 + 18);
    const std::vector<std::string> lines = game.modes_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "kv3: modes training lesson 1 wants reach_velocity, face_object, reach_area");
    EXPECT_EQ(game.keys, (std::vector<std::string>{"101 down 17", "119 up 17"}));
    EXPECT_TRUE(game.noted("face"));
    EXPECT_TRUE(game.noted("move to 40"));
}

// A training mission that cannot load drops back to the main menu, which
// the chain presses only once: 3000 frames and 30 seconds there end the run
// as stuck; a fast machine's 3000 frames alone do not.
TEST(ActionChain, AMenuLeftAloneEndsTheRunAsStuck) {
    struct Case {
        float seconds_per_frame;
        std::int32_t frames;
        bool stuck;
    };
    const Case cases[] = {{1.0f / 30.0f, 61 + 2999, false}, {1.0f / 30.0f, 61 + 3000, true}, {1.0f / 200.0f, 61 + 3000, false},
                          {1.0f / 200.0f, 61 + 6001, true}};
    for (const Case& c : cases) {
        FakeGame game;
        game.training = TrainingFacts{1, 0, {}};
        game.load_fails = true;
        game.seconds_per_frame = c.seconds_per_frame;
        game.start("training");
        game.run(c.frames);
        EXPECT_EQ(game.chain->done(), c.stuck) << c.frames;
        EXPECT_EQ(!game.modes_lines().empty() && game.modes_lines().back() == "kv3: modes stuck in Main State", c.stuck)
            << c.frames;
        // The main menu was pressed once, on its first visit.
        EXPECT_EQ(std::count_if(game.commands.begin(), game.commands.end(),
                                [](const std::string& l) { return l.ends_with(" main 3"); }),
                  1);
    }
}

// The main menu left alone shows its attract movie each minute and comes
// back: on a slow machine a minute is fewer than 3000 frames, and the run
// still ends as stuck in the menu, counting the show's frames with the menu's.
TEST(ActionChain, TheMenusAttractShowLeavesTheMenuAsAloneAsItWas) {
    FakeGame game;
    game.training = TrainingFacts{1, 0, {}};
    game.load_fails = true;
    game.seconds_per_frame = 1.0f / 20.0f;
    game.attract_every = 1200;
    game.start("training");
    game.run(20000);
    ASSERT_TRUE(game.chain->done());
    EXPECT_EQ(game.modes_lines(), std::vector<std::string>{"kv3: modes stuck in Main State"});
    // The menu came back from two shows and was pressed only on its first visit.
    EXPECT_LT(game.frames, 61 + 3000 + 2);
    EXPECT_EQ(std::count_if(game.commands.begin(), game.commands.end(),
                            [](const std::string& l) { return l.ends_with(" main 3"); }),
              1);
}

// The trigger that drives a valve, found in the valve file's tree: the
// owner is the text before the list the search went into on the first two
// levels; the conditions are elements 2, 5 and 9.
TEST(ValveTrigger, TheTriggerOfAValveIsFoundWithItsOwnerAndConditions) {
    using namespace kv3test::qrd;
    const auto trigger = [](const char* area, std::int32_t fired, std::int32_t hit, std::int32_t inside,
                            std::vector<Item> valves) {
        std::vector<Item> items = {whole(0), whole(fired), whole(0), whole(0), whole(hit), whole(0),
                                   whole(0), whole(0), whole(inside), text(area)};
        for (Item& v : valves) items.push_back(std::move(v));
        return list(std::move(items));
    };
    const Item tree = list({
        text("mech_alpha"),
        list({text("brain"), list({trigger("area_one", 1, 0, 0, {text("other"), text("gate_open")})})}),
        text("tank_02"),
        list({trigger("area_two", 0, 1, 1, {text("bridge_down")})}),
        // Element 10 is no text: no trigger, whatever it names.
        list({whole(0), whole(0), whole(0), whole(0), whole(0), whole(0), whole(0), whole(0), whole(0), whole(5),
              text("not_this")}),
    });
    qrdr::Node* root = kv3test::parse_qrd(encode(tree));
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* valve;
        bool found;
        const char* owner;
        const char* area;
        bool fired, hit, inside;
    };
    const Case cases[] = {
        // Found two lists down: the owner is the text before the list the
        // walk entered on the second level; without one there, the first
        // level's.
        {"gate_open", true, "brain", "area_one", true, false, false},
        {"bridge_down", true, "tank_02", "area_two", false, true, true},
        {"not_this", false, "", "", false, false, false},
        // The area's own name is no valve of the trigger.
        {"area_one", false, "", "", false, false, false},
        {"", false, "", "", false, false, false},
    };
    for (const Case& c : cases) {
        const std::optional<ValveTrigger> t = find_valve_trigger(root, c.valve);
        ASSERT_EQ(t.has_value(), c.found) << c.valve;
        if (!t) continue;
        EXPECT_EQ(t->owner, c.owner) << c.valve;
        EXPECT_EQ(t->area, c.area) << c.valve;
        EXPECT_EQ(t->weapon_fired, c.fired) << c.valve;
        EXPECT_EQ(t->mech_hit, c.hit) << c.valve;
        EXPECT_EQ(t->player_inside, c.inside) << c.valve;
    }
    qrdr::free_node(root);
    EXPECT_FALSE(find_valve_trigger(nullptr, "gate_open"));
}

// Valve-change lessons: the valve's region, else its trigger's conditions,
// else a "_destroyed" valve's unit struck, else nothing (said once).
TEST(ActionChain, ValveLessonsFollowTheRegionTheTriggerOrTheUnit) {
    struct Case {
        const char* name;
        std::uint32_t valve;
        std::vector<std::string> regions;
        std::optional<ValveTrigger> trigger;
        std::vector<std::string> lines;
        const char* noted;     // a command expected among the chain's
        const char* key_down;  // the first key pressed, or empty
    };
    const Case cases[] = {
        {"region", 1, {"reg_gate_open"}, std::nullopt, {"kv3: modes training lesson 1 wants valve_change"},
         "into reg_gate_open", ""},
        {"inside", 1, {"area_one"}, ValveTrigger{"brain", "area_one", false, false, true},
         {"kv3: modes training lesson 1 wants valve_change",
          "kv3: modes training lesson 1: valve gate_open from brain's trigger (area_one, the player inside)"},
         "into area_one", ""},
        {"fired", 1, {}, ValveTrigger{"brain", "area_one", true, false, false},
         {"kv3: modes training lesson 1 wants valve_change",
          "kv3: modes training lesson 1: valve gate_open from brain's trigger (area_one, a weapon fired)"},
         "", " down 57"},
        {"hit", 1, {}, ValveTrigger{"tank", "area_one", true, true, false},
         {"kv3: modes training lesson 1 wants valve_change",
          "kv3: modes training lesson 1: valve gate_open from tank's trigger (area_one, its mech hit, a weapon fired)"},
         "shoot 7", ""},
        {"unit", 2, {}, std::nullopt, {"kv3: modes training lesson 1 wants valve_change"}, "shoot 7", ""},
        {"nothing", 3, {}, std::nullopt,
         {"kv3: modes training lesson 1 wants valve_change",
          "kv3: modes training lesson 1: valve odd, nothing to do for it"},
         "", ""},
    };
    for (const Case& c : cases) {
        FakeGame game;
        game.training = TrainingFacts{1, 0, {}};
        game.regions = c.regions;
        game.trigger = c.trigger;
        game.mission_units = {{7, 1000}};
        auto change = std::make_unique<korv3::ValveChangeObjective>();
        change->valve = c.valve;
        game.lesson_objectives.push_back(std::move(change));
        game.start("training");
        // Two lesson steps (core frames 40 and 60): the lines come once.
        game.run(30 + 20 + 11 + 60);
        EXPECT_EQ(game.modes_lines(), c.lines) << c.name;
        if (*c.noted != 0) {
            EXPECT_TRUE(game.noted(c.noted)) << c.name;
        }
        if (*c.key_down != 0) {
            ASSERT_FALSE(game.keys.empty()) << c.name;
            EXPECT_EQ(game.keys[0].substr(game.keys[0].find(' ')), c.key_down) << c.name;
        } else {
            EXPECT_TRUE(game.keys.empty()) << c.name;
        }
    }
}

// Back at the pilot screen with a training mission still to pass, the
// chain continues with the same pilot (no second one made) into the next.
TEST(ActionChain, TheTrainingRunGoesOnWhileAMissionIsNotPassed) {
    FakeGame game;
    game.training = TrainingFacts{1, 0, {true, false, false, false}};
    game.start("training");
    game.run(30 + 20 + 11 + 5);
    ASSERT_EQ(game.top, ChainState::kCore);
    game.mission_ended = true;
    game.run(2);
    ASSERT_EQ(game.top, ChainState::kPilot);
    game.run(25);
    EXPECT_FALSE(game.chain->done());
    EXPECT_EQ(std::count_if(game.commands.begin(), game.commands.end(),
                            [](const std::string& c) { return c.ends_with(" pilot 24"); }),
              2);
    EXPECT_EQ(std::count_if(game.commands.begin(), game.commands.end(),
                            [](const std::string& c) { return c.ends_with(" new pilot Trainee"); }),
              1);
    EXPECT_EQ(game.top, ChainState::kLoad);
    EXPECT_EQ(game.modes_lines(),
              std::vector<std::string>{"kv3: modes training mission 1 won by its lessons at core frame 6 (lesson 1)"});
}

// The record's tallies are the words its pilot screen rows show: the first
// row's, the second block's four and the last row's.
TEST(ActionTalliesTest, TheRecordsTalliesAreTheWordsOfItsPilotScreenRows) {
    korv3::ActionGame game(nullptr);
    for (std::size_t i = 0; i < game.settings.size(); ++i)
        game.settings[i] = 10 + static_cast<std::int32_t>(i);
    ActionTallies expected;
    expected.player_kills = 10;
    expected.attack_won = 13;
    expected.attack_lost = 14;
    expected.defend_won = 15;
    expected.defend_lost = 16;
    expected.best_wave = 17;
    EXPECT_EQ(action_tallies(game), expected);
    EXPECT_EQ(game.record_value(3), 0) << "a blank row";
    EXPECT_EQ(game.record_value(99), 0);
}

}  // namespace
}  // namespace sdlfe
