// The debriefing on fixture squads and invented game texts, with a recording
// 2D host: the play time, the Instant Action bonus, the lance's cards, the
// campaign's score rows and pilots, the rank, and the summary line that the
// test drivers log.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/debrief_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/options/detail_options.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/qrd_entry_source.h"
#include "testing/testing.h"

namespace {

using korv3::DebriefFacts;
using korv3::DebriefMember;
using korv3::DebriefScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// An engine that writes down what the debriefing asks of it instead of doing it: the flags given
// to unload_mission, the modes given to stop_anims and the number of pilot saves. The command
// tests compare these lists with the expected calls.
class DebriefEngine : public korv3::GameEngine {
public:
    explicit DebriefEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    // Routines reached this way do nothing here and answer 0, whatever their name and arguments.
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    bool unload_mission(std::int32_t flag) override {
        unloads.push_back(flag);
        return true;
    }
    void save_pilot() override { ++saves; }
    std::int32_t stop_anims(std::int32_t mode) override {
        stops.push_back(mode);
        return 0;
    }
    std::vector<std::int32_t> unloads;
    std::vector<std::int32_t> stops;
    int saves = 0;
};

// Turns dialog text into the binary form that `entries` serves, by way of a node tree that is
// freed here after writing. A text that cannot be opened or parsed gives an empty string.
std::string qrd_of(const std::string& text) {
    std::string copy = text;
    std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    if (f == nullptr) return {};
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    qrdr::write_node(bytes, *tree);
    qrdr::free_node(tree);
    return std::string(bytes.begin(), bytes.end());
}

DebriefMember member(const char* name, std::uint8_t player, std::uint32_t side, std::int32_t lancemate,
                     std::int32_t first, std::int32_t second, std::int32_t bonus, std::int32_t a = 0,
                     std::int32_t b = 0) {
    DebriefMember m;
    // Derives a vehicle number from `first`, so Ann with 300 gets 0x1000 + 300 = 0x112C. It is not
    // 0 for the fixtures, which keeps it apart from the 0 of an empty card. Two members with the
    // same `first` would share a number.
    m.vehicle = 0x1000u + static_cast<std::uint32_t>(first);
    m.is_player = player;
    m.side = side;
    m.lancemate = lancemate;
    m.first = first;
    m.second = second;
    m.bonus = bonus;
    m.sum_a = a;
    m.sum_b = b;
    m.name = name;
    return m;
}

// The player and two lancemates on the player's side, one mech of another
// side, and one of ours that leads no lance.
std::vector<DebriefMember> fixture_squad() {
    // The members that must not count carry large bonuses, 999 for the enemy and 500 for the
    // loner, so counting either would show at once in the expected 150. Ann's 40 and Bob's 7 feed
    // the campaign's separate Kills and Saves rows.
    return {member("Ann", 1, 1, 0, 300, 20, 100, 40, 0), member("Enemy", 0, 2, 0, 999, 999, 999),
            member("Bob", 0, 1, 1, 200, 10, 50, 0, 7), member("Loner", 0, 1, -1, 50, 5, 500),
            member("Cy", 0, 1, 2, 100, 0, 0)};
}

// Installs the 2D host and an invented text table around each test. Both are installed by pointer
// to a member of the fixture, so TearDown clears the pointers while the members still exist.
class DebriefTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        // The ids are the ones the debriefing looks up. Texts with %1!d! or %2!s! have numbered
        // inserts, where the number picks the value and the letter between the marks gives its
        // type.
        table.texts = {{361, "Pilots"},         {365, "Objectives"},     {366, "Secondary"},
                       {368, "Mission score"},  {369, "Campaign total"}, {371, "Continue"},
                       {372, "Continue and save"}, {374, "Instant Action"}, {375, "Operation %1!d! mission %2!d!"},
                       {384, "Mission failed"}, {385, "Mission complete"}, {387, "none"},
                       {3519, "Leave"},         {3520, "Wave %1!d! of %2!s!"}, {3604, "Bob"},
                       {3605, "Cy"},            {3585, "Dee"},           {4011, "Bonus"},
                       {4012, "Kills"},         {4013, "Saves"},         {4024, "Watch"}};
        qloc::install_table(&table);
        // One test changes nothing here, but the play time and other rules depend on `fixes`, so
        // the value is kept and put back around each test.
        saved_fixes_ = korv3::switches().fixes;
    }
    void TearDown() override {
        korv3::switches().fixes = saved_fixes_;
        qloc::install_table(nullptr);
        qtwod::set_current_host(nullptr);
    }
    // A won Instant Action game that other tests use as their base, changing game_kind or the
    // squad as needed. Mode 1, wave 3 and count 4 make a bonus of 4600, and 3725.5 seconds are 1
    // hour, 2 minutes and 5 seconds with the fraction dropped.
    DebriefFacts action_facts() const {
        DebriefFacts f;
        f.game_kind = 2;
        f.ia_mode = 1;
        f.ia_wave = 3;
        f.ia_count = 4;
        f.mission_ended = true;
        f.mission_time = 3725.5f;
        f.ally_mask = 1;
        f.squad = fixture_squad();
        f.kind12_text = "Arena";
        return f;
    }

    FakeClock clock;
    qtwod_test::TextHost host;
    qloc::TextTable table;
    kv3test::QrdEntrySource entries;
    DebriefEngine engine{record_with(clock)};
    std::uint8_t saved_fixes_ = 1;
};

// 3725 seconds are 3600 + 2 x 60 + 5. Without the switch the last field takes off the minutes but
// not the hour, 3725 - 120 = 3605. Fractions are cut and not rounded, so 59.9 stays at 59 and does
// not become a full minute.
TEST(DebriefRules, PlayTimeCountsTheSecondsWithinTheMinuteOnlyWithTheFixes) {
    EXPECT_EQ(korv3::debrief_play_time(3725.5f, true), "01:02:05");
    EXPECT_EQ(korv3::debrief_play_time(3725.5f, false), "01:02:3605");
    EXPECT_EQ(korv3::debrief_play_time(59.9f, true), "00:00:59");
    EXPECT_EQ(korv3::debrief_play_time(0.0f, true), "00:00:00");
}

TEST(DebriefRules, TheInstantActionBonusFollowsModeWaveAndCount) {
    struct Case {
        std::int32_t mode, wave, count;
        bool won;
        std::int32_t bonus;
    };
    // A count of 0 gives 0 in mode 1 even at wave 5. Modes 0 and 3 give 1000 in these cases
    // whatever the wave and count are.
    const Case cases[] = {
        {1, 3, 4, true, 4600},  // 4000 + 300 + 200 x 3 - 3 x 100
        {1, 3, 4, false, 4200}, // the wave not yet won counts one less
        {2, 1, 1, true, 1100},  {1, 5, 0, true, 0}, {0, 3, 4, true, 1000},
        {3, 9, 9, false, 1000}, {2, 2, 2, true, 2300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(korv3::ia_bonus(c.mode, c.wave, c.count, c.won), c.bonus)
            << c.mode << " " << c.wave << " " << c.count << " " << c.won;
}

TEST(DebriefRules, TheRankOfAScore) {
    // The first step lies exactly at 100000: 99999 is still rank 0. Rank 4 is already reached at
    // 499999 and stays the highest even for 2000000000, and a negative score is held at 0 and does
    // not index below the first rank.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{500000, 4}, {499999, 4}, {99999, 0}, {-5, 0},
                                                           {100000, 1}, {350000, 3}, {2000000000, 4}};
    for (const auto& [score, rank] : cases) EXPECT_EQ(korv3::debrief_rank(score), rank) << score;
}

// The fixture of the debriefing's first use: an Instant Action game of mode 1,
// wave 3, count 4, ended and won, the player and two lancemates.
TEST_F(DebriefTest, AnInstantActionDebriefingSumsTheLanceAndTheBonus) {
    // The 7 is the number shown in the wave line, while the bonus is worked out from ia_wave,
    // which is 3 in the facts. The two are kept different so that a mix-up would show.
    DebriefScreen screen(&engine, 0, 0x608E70, 7, 0, nullptr, action_facts());
    // The bonus rows: 100 + 50 + 0 from the three placed members, the
    // loner and the enemy not counted; the top number adds the 4600 bonus.
    EXPECT_EQ(screen.summary_line(), "Objectives | Bonus | 150 | Mission score | 4750");
    EXPECT_EQ(screen.title, "Instant Action");
    EXPECT_EQ(screen.mission_line, "Wave 7 of Arena");
    EXPECT_EQ(screen.play_time, "01:02:05");
    // These are text ids and not texts: 3519 is "Leave" and 371 the plain "Continue" in the
    // fixture's table.
    EXPECT_EQ(screen.abort_help, 3519);
    EXPECT_EQ(screen.continue_help, 371);
    EXPECT_FALSE(screen.salvage_shown);
    EXPECT_FALSE(screen.replay_shown);
    EXPECT_EQ(screen.rank, 0);
    ASSERT_EQ(screen.cards.size(), 4u);
    EXPECT_TRUE(screen.cards[0]->shown);
    EXPECT_EQ(screen.cards[0]->name, "Ann");
    // A card's total is `first` plus `second`, 300 + 20 for Ann. The bonus of 100 is not part of
    // it.
    EXPECT_EQ(screen.cards[0]->total, "320");
    EXPECT_EQ(screen.cards[1]->name, "Bob");
    EXPECT_EQ(screen.cards[2]->name, "Cy");
    // Three members qualify, so the fourth card stays hidden and its vehicle remains 0.
    EXPECT_FALSE(screen.cards[3]->shown);
    EXPECT_EQ(screen.cards[3]->vehicle, 0u);
}

TEST_F(DebriefTest, TheWalkStopsAtTheThirdLancemate) {
    DebriefFacts f = action_facts();
    // The bonuses are powers of two, so the sum tells exactly who was counted: 7 = 1 + 2 + 4 means
    // L1 to L3. L4 would have added 8 and Ann 16. The top number is 7 + 4600.
    f.squad = {member("L1", 0, 1, 0, 1, 0, 1), member("L2", 0, 1, 1, 2, 0, 2), member("L3", 0, 1, 2, 3, 0, 4),
               member("L4", 0, 1, 3, 4, 0, 8), member("Ann", 1, 1, 0, 5, 0, 16)};
    DebriefScreen screen(&engine, 0, 0, 1, 0, nullptr, f);
    EXPECT_FALSE(screen.cards[0]->shown) << "the player listed after three lancemates gets no card";
    // Lancemates fill cards 1 to 3. Card 0 is kept for the player and stays empty when the walk
    // ends before reaching one.
    EXPECT_EQ(screen.cards[3]->name, "L3");
    EXPECT_EQ(screen.summary_line(), "Objectives | Bonus | 7 | Mission score | 4607");
}

TEST_F(DebriefTest, ACampaignDebriefingScoresObjectivesAndThePilots) {
    DebriefFacts f;
    f.game_kind = 1;
    f.mission_time = 61.0f;
    f.ally_mask = 1;
    f.squad = fixture_squad();
    f.campaign_total = 10000;
    f.lancemate_scores = {1000, 2000, 3000, 4000};
    // The first flag decides whether an objective is listed and the second whether it was met.
    // "Hidden" was met but is not listed and adds no 2500; "Hold" is listed but not met and shows
    // "none".
    f.objectives[0] = {{"Take the bridge", true, true}, {"Hidden", false, true}, {"Hold", true, false}};
    f.objectives[1] = {{"Spare the depot", true, true}};
    DebriefScreen screen(&engine, 0, 0x608E70, 2, 3, nullptr, f);
    EXPECT_EQ(screen.mission_line, "Operation 2 mission 3");
    EXPECT_EQ(screen.title, "Mission complete");
    EXPECT_EQ(screen.continue_help, 372);
    EXPECT_TRUE(screen.salvage_shown);
    EXPECT_TRUE(screen.replay_shown);
    // Mission: bonus 150 + kills 40 + saves 7 + 2500 + 2500 = 5197; total 15197.
    EXPECT_EQ(screen.summary_line(),
              "Objectives | Take the bridge | 2500 | Hold | none | Secondary | Spare the depot | 2500 | Bonus | 150 | "
              "Kills | 40 | Saves | 7 | Campaign total | 15197 | Mission score | 5197 | Pilots | Ann | 1300 | Bob | "
              "2200 | Cy | 3100 | Mission score | 5197");
    EXPECT_EQ(screen.total_score, 15197);
    // A pilot's new total is the earlier score plus this mission's `first`: 1000 + 300 for Ann,
    // 2000 + 200 for Bob and 3000 + 100 for Cy.
    EXPECT_EQ(screen.pilot_totals[0], 1300);
    // The fourth earlier score, 4000, has no pilot in this squad, so its row must stay off.
    EXPECT_EQ(screen.total_shown[3], 0);
}

TEST_F(DebriefTest, AFailedOrDisqualifiedCampaignMissionAddsNothingToTheTotal) {
    // The squad has points in both rounds, yet the total must stay at 600000. The two cases differ
    // in the title and the salvage button: a disqualified mission still counts as complete and
    // keeps its salvage, a failed one does not.
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "failed" : "disqualified");
        DebriefFacts f;
        f.game_kind = 1;
        f.failed = failed;
        f.score_disqualified = !failed;
        f.ally_mask = 1;
        f.squad = fixture_squad();
        f.campaign_total = 600000;
        DebriefScreen screen(&engine, 0, 0, 1, 1, nullptr, f);
        EXPECT_EQ(screen.total_score, 600000);
        EXPECT_EQ(screen.rank, 4);
        EXPECT_EQ(screen.continue_help, 371);
        EXPECT_FALSE(screen.replay_shown);
        EXPECT_EQ(screen.salvage_shown, !failed);
        EXPECT_EQ(screen.title, failed ? "Mission failed" : "Mission complete");
    }
}

TEST_F(DebriefTest, GameTextsWithTooFewValuesAreNeverUsedAsFormats) {
    // The table was installed by pointer, so changing an entry here is enough for screens built
    // afterwards.
    table.texts[375] = "Op %1!d! %2!s! %3!s! %s %n";
    table.texts[3520] = "%1!s! %2!d! %n";
    DebriefFacts f;
    f.game_kind = 1;
    DebriefScreen campaign(&engine, 0, 0, 4, 5, nullptr, f);
    // Only the first insert fits its value, the number 4. The second value is a number while the
    // insert asks for a string, and there is no third value. Inserts that do not fit and the plain
    // "%s" and "%n" stay in the text as they are.
    EXPECT_EQ(campaign.mission_line, "Op 4 %2!s! %3!s! %s %n");
    f.game_kind = 2;
    f.kind12_text = "Arena";
    DebriefScreen action(&engine, 0, 0, 4, 5, nullptr, f);
    // Here both inserts have the wrong type, a string insert for the number and a number insert
    // for "Arena", so the whole text comes out unchanged.
    EXPECT_EQ(action.mission_line, "%1!s! %2!d! %n");
}

TEST_F(DebriefTest, TheCommandsActByGameKind) {
    DebriefScreen action(&engine, 0, 0, 1, 0, nullptr, action_facts());
    action.on_command(DebriefScreen::kContinue, 0, 0);
    // CONTINUE unloads with flag 0 and ABORT, further down, with flag 1.
    EXPECT_EQ(engine.unloads, std::vector<std::int32_t>{0});
    engine.unloads.clear();
    DebriefFacts mods = action_facts();
    mods.game_kind = 4;
    mods.mods_mission = true;
    DebriefScreen from_mods(&engine, 0, 0, 1, 0, nullptr, mods);
    from_mods.on_command(DebriefScreen::kReplay, 0, 0);
    // REPLAY in a game of kind 4 must not unload anything. The list was cleared before, so even
    // one call would show.
    EXPECT_TRUE(engine.unloads.empty());
    from_mods.on_command(DebriefScreen::kAbort, 0, 0);
    EXPECT_EQ(engine.unloads, std::vector<std::int32_t>{1});
}

// A won campaign mission that counts clears the lance's pending marks and
// is unloaded as the last one only at the campaign's end; one that does not
// count, or ABORT after it, clears them too, but ABORT of a counting one
// leaves them for the next start.
// Cheats used when the mission was loaded disqualify its score: the facts the
// debriefing gathers say so, and a won campaign mission then offers no REPLAY,
// shows the plain CONTINUE help and does not advance the campaign.
TEST_F(DebriefTest, CheatsAtTheMissionsLoadDisqualifyAWin) {
    korv3::PilotFile pilot("Ann");
    // current_pilot refers to a local object, so it is set back to null at the end of the test.
    // The pilot in turn is given a plain pointer to the campaign, which the unique_ptr holds.
    korv3::current_pilot() = &pilot;
    auto campaign = korv3::make_campaign_game(&pilot, 1, 1);
    campaign->lance.push_back(std::make_unique<korv3::MechSlot>(2));
    pilot.current = campaign.get();
    // The options block is shared by the whole process, so the mark is kept here and written back
    // after the loop.
    const std::uint8_t saved = korv3::options_block().cheat_mark;
    for (const bool cheated : {false, true}) {
        SCOPED_TRACE(cheated ? "cheated" : "clean");
        korv3::options_block().cheat_mark = cheated ? 1 : 0;
        // Stands for the mission's load: the verdict is taken from the mark as it is at this
        // moment.
        engine.take_score_disqualified();
        // Marks set after the load do not change the mission's verdict.
        korv3::options_block().cheat_mark = cheated ? 0 : 1;
        DebriefFacts facts = action_facts();
        facts.game_kind = 1;
        facts.failed = false;
        // Just this one field comes from the gathered facts. The rest stays with the fixture, so
        // the two rounds differ in nothing but the verdict.
        facts.score_disqualified = korv3::gather_debrief_facts(&engine).score_disqualified;
        EXPECT_EQ(facts.score_disqualified, cheated);
        campaign->operation = 2;
        campaign->mission = 3;
        // 5 is a marker value: after CONTINUE, 0 means that the campaign moved on and 5 that the
        // flag was left alone. Operation 2, mission 3 is not the campaign's last.
        campaign->flag_byte = 5;
        engine.unloads.clear();
        DebriefScreen screen(&engine, 0, 0, 2, 3, nullptr, facts);
        EXPECT_EQ(screen.replay_shown, !cheated);
        EXPECT_EQ(screen.continue_help, cheated ? 371 : 372);
        screen.on_command(DebriefScreen::kContinue, 0, 0);
        // A disqualified win goes back to the same mission's load; a clean one moves on.
        EXPECT_EQ(campaign->flag_byte, cheated ? 5 : 0);
    }
    korv3::options_block().cheat_mark = saved;
    korv3::current_pilot() = nullptr;
}

TEST_F(DebriefTest, CampaignCommandsClearThePendingMarksAndUnloadTheLastMissionAsSuch) {
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    auto campaign = korv3::make_campaign_game(&pilot, 1, 1);
    // The lance gets one slot, whose lab_flag is the pending mark that the cases below follow.
    campaign->lance.push_back(std::make_unique<korv3::MechSlot>(2));
    pilot.current = campaign.get();
    DebriefFacts facts = action_facts();
    facts.game_kind = 1;
    struct Case {
        const char* what;
        std::int32_t operation, mission;
        bool failed;
        std::int32_t command;
        std::vector<std::int32_t> unloads;
        std::uint8_t mark_after;
        std::vector<std::int32_t> stops;
        // The win state's movie flag: the campaign's end goes to the win movie.
        std::uint8_t movie = 0;
    };
    // In these cases unload flag 1 goes with ABORT and with the campaign's last mission, operation
    // 4, mission 6, and flag 0 with the other CONTINUEs. stop_anims(1) is expected only where a
    // won mission is continued. The last case differs from the second by its movie flag, and there
    // the pending mark stays at 1.
    const Case cases[] = {
        {"won, not the last", 2, 3, false, DebriefScreen::kContinue, {0}, 0, {1}},
        {"won, the campaign's last", 4, 6, false, DebriefScreen::kContinue, {1}, 0, {1}},
        {"failed: CONTINUE keeps the marks", 2, 3, true, DebriefScreen::kContinue, {0}, 1, {}},
        {"failed: ABORT clears them", 2, 3, true, DebriefScreen::kAbort, {1}, 0, {}},
        {"won: ABORT keeps them", 2, 3, false, DebriefScreen::kAbort, {1}, 1, {}},
        // The last mission is shut down before the win movie: left loaded, its
        // world ran on through the credits into the next campaign's start.
        {"won, the campaign's last, to the win movie", 4, 6, false, DebriefScreen::kContinue, {1}, 1, {1}, 1},
    };
    for (const Case& c : cases) {
        campaign->operation = c.operation;
        campaign->mission = c.mission;
        // Both values are set anew for each case because the case before may have cleared them.
        campaign->flag_byte = 5;
        campaign->lance[0]->lab_flag = 1;
        facts.failed = c.failed;
        engine.unloads.clear();
        engine.stops.clear();
        // The screen takes a pointer to the flag, and `c` is const, so each case hands over a copy
        // of its own. It is declared before the screen and therefore outlives it.
        std::uint8_t movie = c.movie;
        DebriefScreen screen(&engine, 0, 0, c.operation, c.mission, &movie, facts);
        screen.on_command(c.command, 0, 0);
        EXPECT_EQ(engine.unloads, c.unloads) << c.what;
        EXPECT_EQ(campaign->lance[0]->lab_flag, c.mark_after) << c.what;
        EXPECT_EQ(engine.stops, c.stops) << c.what;
        // The flag is compared just for a won mission continued without the movie; the other cases
        // make no claim about it.
        if (c.command == DebriefScreen::kContinue && !c.failed && c.movie == 0) {
            EXPECT_EQ(campaign->flag_byte, 0) << c.what;
        }
    }
    korv3::current_pilot() = nullptr;
}

TEST_F(DebriefTest, TheWinDialogsWidgetsAreBoundAndTheFastMenuOptionIsPutBack) {
    // Four widgets are enough: one is a player's card and three are commands. Their x values
    // differ, so a button bound to the wrong entry would show in its position.
    const std::string win = "(WINMENU (BUTTONS (\"ICON_CONTINUE\" (POSITION (10 400)) \"ICON_ABORT\" "
                            "(POSITION (110 400)) \"ICON_REPLAY\" (POSITION (210 400)) \"ICON_PLAYER0\" "
                            "(POSITION (20 100)))))";
    kv3test::save_seed("fuzz_dialog", "winmenu", win);
    entries.put("dlgWin.qrd", qrd_of(win));
    (void)engine.set_fast_menu(true);
    {
        DebriefScreen screen(&engine, 0, 0, 1, 0, nullptr, action_facts());
        // Read after the constructor has run, so it shows that the option switched on above is
        // still on once the dialog is loaded.
        EXPECT_NE(engine.options_word() & 0x200, 0);
        EXPECT_EQ(screen.buttons[DebriefScreen::kContinue]->x_, 10);
        EXPECT_EQ(screen.cards[0]->button.x_, 20);
        // The constructor binds buttons and cards from a single read of the dialog.
        EXPECT_EQ(entries.served("dlgWin.qrd"), 1);
    }
    (void)engine.set_fast_menu(false);
}

}  // namespace

namespace {

using korv3::LanceCard;
using korv3::RankIcon;

// The name is put together from the chassis and a colour index, with 0 red, 1 green and 3 grey. A
// missing chassis name is written as "(null)" and does not stop the call; chassis_name(-1) gives
// such a null.
TEST(LanceWidgets, ChassisPicturesAreNamedByChassisAndColour) {
    EXPECT_EQ(korv3::chassis_picture_name("anvil", 1), "icon_anvil_green");
    EXPECT_EQ(korv3::chassis_picture_name("anvil", 3), "icon_anvil_grey");
    EXPECT_EQ(korv3::chassis_picture_name("anvil", 4), "icon_anvil_") << "an index above 3 names no colour";
    EXPECT_EQ(korv3::chassis_picture_name(nullptr, 0), "icon_(null)_red");
    EXPECT_EQ(korv3::chassis_name(-1), nullptr);
}

TEST_F(DebriefTest, TheRankIconTakesTheRanksPictureAndText) {
    // The rank's text id is 472 plus the rank, so rank 0 reads 472 and rank 4 reads 476. Just
    // these two are needed here.
    table.texts[472] = "Cadet";
    table.texts[476] = "Colonel";
    RankIcon icon(&engine, -1);
    // set_score writes the rank's text into the first label, so the test gives the icon one to
    // write to.
    icon.labels.push_back(new qtwod::Text());
    host.calls.clear();
    EXPECT_EQ(icon.set_score(499999), 4);
    EXPECT_STREQ(icon.labels.front()->text, "Colonel");
    EXPECT_EQ(icon.set_score(-3), 0);
    EXPECT_STREQ(icon.labels.front()->text, "Cadet");
    bool loaded = false;
    // Looks through the recorded calls for the picture of rank 0. The list was cleared after the
    // icon was built, so a match comes from set_score.
    for (const std::string& c : host.calls) loaded = loaded || c == "load icon_rank0_green";
    EXPECT_TRUE(loaded);
}

// A card whose layout has an "HTAL" entry builds its diagram there; set_vehicle
// fills it from the vehicle's status and shows the chassis in green.
TEST_F(DebriefTest, ACardWithAnHtalEntryFillsItsDiagramFromTheVehicle) {
    const std::string text =
        "(WINMENU (BUTTONS (\"ICON_PLAYER0\" (POSITION (20 100) HTAL (pos (10 40) height 30 width 8 space 4)) "
        "\"ICON_PLAYER1\" (POSITION (20 200)))))";
    entries.put("dlgWin.qrd", qrd_of(text));
    DebriefFacts f = action_facts();
    std::vector<std::uint32_t> asked;
    // Answers for any vehicle with chassis -1, full values of 10 and half of each remaining, and
    // notes who asked. `asked` is held by reference and is declared before the screen, so it is
    // still there whenever the screen calls.
    f.mech_status = [&asked](std::uint32_t vehicle, korv3::MechStatusRecord& out) {
        asked.push_back(vehicle);
        out.chassis = -1;
        out.full.fill(10);
        out.fraction.fill(0.5f);
        return true;
    };
    DebriefScreen screen(&engine, 0, 0, 1, 0, nullptr, f);
    LanceCard& player = screen.cards[0]->button;
    ASSERT_NE(player.diagram, nullptr);
    // The diagram's place is the button's plus the entry's own `pos`: 20 + 10 = 30 and 100 + 40 =
    // 140.
    EXPECT_EQ(player.diagram->layout[0], 30);
    EXPECT_EQ(player.diagram->layout[1], 140);
    EXPECT_EQ(player.diagram->bars[6].full_height, 30);
    // Half of the full height of 30, from the fraction 0.5 in the status.
    EXPECT_EQ(player.diagram->bars[6].remaining_height, 15);
    EXPECT_EQ(player.vehicle, screen.cards[0]->vehicle);
    EXPECT_EQ(player.chassis, -1);
    EXPECT_EQ(asked, std::vector<std::uint32_t>{player.vehicle}) << "only the card with a diagram asks";
    EXPECT_EQ(screen.cards[1]->button.diagram, nullptr);
    bool loaded = false;
    // Chassis -1 has no name, so the green picture asked for is the one with "(null)" in it.
    for (const std::string& c : host.calls) loaded = loaded || c == "load icon_(null)_green";
    EXPECT_TRUE(loaded);
}

TEST_F(DebriefTest, HelpPartsShowOnlyWhileThePointerIsOverAnUnlitButton) {
    const std::string text =
        "(WINMENU (BUTTONS (\"ICON_CONTINUE\" (POSITION (10 400) GLOW_OFFSET (3 4) HELP (\"help one\")))))";
    entries.put("dlgWin.qrd", qrd_of(text));
    DebriefScreen screen(&engine, 0, 0, 1, 0, nullptr, action_facts());
    korv3::HelpButton& b = *screen.buttons[DebriefScreen::kContinue];
    ASSERT_EQ(b.help_parts.size(), 1u);
    EXPECT_EQ(b.glow_offset[1], 4);
    // The layout's "help one" is replaced: the part shows the text of id 371, which the won
    // Instant Action game uses as its continue help.
    EXPECT_STREQ(b.help_parts[0]->text, "Continue") << "the debriefing's help for CONTINUE";
    EXPECT_NE(b.help_parts[0]->flags & qtwod::kHidden, 0u);
    b.enter();
    EXPECT_EQ(b.help_parts[0]->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(b.blinking, 1);
    b.leave();
    EXPECT_NE(b.help_parts[0]->flags & qtwod::kHidden, 0u);
    EXPECT_EQ(b.blinking, 0);
    // A lit button must ignore the pointer entirely, so enter() now leaves the part hidden and the
    // blinking at 0, the state that leave() produced just before.
    b.lit = 1;
    b.enter();
    EXPECT_NE(b.help_parts[0]->flags & qtwod::kHidden, 0u) << "a lit button takes no hover";
    EXPECT_EQ(b.blinking, 0);
}

}  // namespace
