// The facade's answers about the game's own state: they carry the work out
// (nothing reported), read the current pilot's campaign and Instant Action
// games only when that game is current, and answer 0 without one.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/flow/tests/scratch_pilot_test.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/net/net_game.h"
#include "korv3/net/remote_entities.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "upgrades/editor/editor.h"

namespace {

using RecordingEngine = fakeplat::ReportingEngine;
using FacadePlayTest = fakeplat::ScratchPilotTest;

// Every one of these slots is carried out: none reports, with or without a
// pilot, a session or an application.
TEST_F(FacadePlayTest, TheGameStateSlotsReportNothing) {
    RecordingEngine engine(fake.platform());
    // These three serve as targets for action_game_values here; what gets written into them is
    // checked by the test of the Instant Action values further down.
    std::int32_t a = -1, b = -1, c = -1;
    // Each call is paired with its slot's name so that a failure names the slot. The lambdas hold
    // references to the engine and the three numbers, so the table must not outlive them.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"net_pump", [&] { engine.net_pump(); }},
        {"switch_to_state_4", [&] { engine.switch_to_state_4(); }},
        {"editor_frame", [&] { (void)engine.editor_frame(); }},
        {"campaign_value", [&] { (void)engine.campaign_value(); }},
        {"campaign_slot", [&] { (void)engine.campaign_slot(0); }},
        {"set_campaign_value", [&] { engine.set_campaign_value(3); }},
        {"campaign_clear_marks", [&] { engine.campaign_clear_marks(); }},
        {"action_game_values", [&] { (void)engine.action_game_values(&a, &b, &c); }},
        {"mission_flag_a", [&] { (void)engine.mission_flag_a(); }},
        {"mission_flag_b", [&] { (void)engine.mission_flag_b(); }},
        {"restart_action_game", [&] { engine.restart_action_game(); }},
    };
    // The calls share one engine and run in the table's order, so a slot sees whatever the slots
    // before it left behind. The empty list is compared after each call, not once at the end,
    // which ties a report to its slot.
    for (const auto& [name, call] : calls) {
        call();
        EXPECT_EQ(engine.reports, std::vector<std::string>{}) << name;
        // Without this, one slot's report would also fail the check of every slot after it.
        engine.reports.clear();
    }
}

// The same engine answers false and then true as the field goes from 0 to 1, so keep_running has
// to read the registry at each call and may not keep a copy from its construction.
TEST_F(FacadePlayTest, KeepRunningFollowsTheRemoteRegistrysFirstField) {
    RecordingEngine engine(fake.platform());
    korv3::RemoteEntityRegistry& r = korv3::remote_entity_registry();
    // The registry is reached by reference and outlives this test, so the old value is put back at
    // the end. The checks are EXPECTs, which go on after a failure, so the restoring line is still
    // reached.
    const std::uint8_t saved = r.handlers_installed;
    r.handlers_installed = 0;
    EXPECT_FALSE(engine.keep_running());
    r.handlers_installed = 1;
    EXPECT_TRUE(engine.keep_running());
    r.handlers_installed = saved;
}

TEST_F(FacadePlayTest, SwitchToState4AsksForTheFixedState4) {
    RecordingEngine engine(fake.platform());
    std::vector<std::int32_t> asked;
    // The hook records the id and finds no state, so the test sees the request alone: exactly one
    // lookup, with id 4, and no state to move to.
    engine.fixed_state_by_id = [&](std::int32_t id) -> qgame::State* {
        asked.push_back(id);
        return nullptr;
    };
    engine.switch_to_state_4();
    EXPECT_EQ(asked, std::vector<std::int32_t>{4});
}

// The counter lives at namespace scope so that the hook below can raise it without capturing
// anything. The test sets it to 0 before use, so repeated runs do not add up.
int g_mods_frames = 0;

TEST_F(FacadePlayTest, EditorFrameRunsTheModsStepThenTheEditorsFrame) {
    RecordingEngine engine(fake.platform());
    korv3::EditorNetCommands& commands = korv3::editor_net_commands();
    // The whole command table is copied, not just mods_frame, so that putting it back undoes the
    // change whatever the hook held before, including nothing.
    const korv3::EditorNetCommands saved = commands;
    g_mods_frames = 0;
    commands.mods_frame = [] { ++g_mods_frames; };
    const int saved_on = korv3::editor_state().on;
    // With the editor off, editor_frame answers 0, yet the counter still reaches 1. The mods step
    // therefore may not be placed behind the check for an open editor.
    korv3::editor_state().on = 0;
    EXPECT_EQ(engine.editor_frame(), 0);  // the editor is closed
    EXPECT_EQ(g_mods_frames, 1);
    korv3::editor_state().on = saved_on;
    commands = saved;
}

// One index to ask for and the word expected back. The text in what appears in the failure message
// of the final check.
struct CampaignCase {
    const char* what;
    std::int32_t index;
    std::int32_t expected;
};

// The carried bytes are 0x01..0x10, so word i is 0x(4i+4)(4i+3)(4i+2)(4i+1).
class CampaignSlots : public fakeplat::ScratchPilotTest,
                      public ::testing::WithParamInterface<CampaignCase> {};

// An answer other than 0 needs three things at once: a current pilot, a campaign game as that
// pilot's current game, and an index from 0 to 3. The test asks for the same index while each of
// the first two is missing, then with both in place.
TEST_P(CampaignSlots, TheCampaignsFourCarriedWordsAndNothingElse) {
    const CampaignCase& c = GetParam();
    RecordingEngine engine(fake.platform());
    EXPECT_EQ(engine.campaign_slot(c.index), 0) << "no pilot";
    korv3::PilotFile pilot("Vasquez");
    // current_pilot() gives a reference to the shared pointer, so it can be assigned. The pilot
    // lives on this test's stack, which is why the pointer goes back to null at the end; otherwise
    // it would name a destroyed object.
    korv3::current_pilot() = &pilot;
    auto campaign = korv3::make_campaign_game(&pilot, 1, 1);
    // No two bytes are alike, so a wrong offset or byte order shows. Index 3 covers bytes 12 to
    // 15, which hold 0x0D to 0x10, and reading the lowest byte first gives 0x100F0E0D.
    for (int i = 0; i < 16; ++i) campaign->carried_bytes[i] = static_cast<std::uint8_t>(i + 1);
    // The campaign already exists and is filled at this point. The 0 shows that pilot.current
    // decides, not whether there is a campaign somewhere.
    pilot.current = pilot.lab.get();
    EXPECT_EQ(engine.campaign_slot(c.index), 0) << "the lab is current";
    pilot.current = campaign.get();
    EXPECT_EQ(engine.campaign_slot(c.index), c.expected) << c.what;
    korv3::current_pilot() = nullptr;
}

// The cases are both ends of the range and their outer neighbours. Index 4 would begin at byte 16,
// just past the sixteen filled, and -1 before the first; both have to answer 0 instead of reading
// there.
INSTANTIATE_TEST_SUITE_P(Facade, CampaignSlots,
                         ::testing::Values(CampaignCase{"first", 0, 0x04030201},
                                           CampaignCase{"last", 3, 0x100F0E0D},
                                           CampaignCase{"past the end", 4, 0},
                                           CampaignCase{"negative", -1, 0}));

TEST_F(FacadePlayTest, TheCampaignValueAndMarksBelongToTheCurrentCampaign) {
    RecordingEngine engine(fake.platform());
    engine.set_campaign_value(9);  // no pilot: nothing
    // The 9 was dropped, not kept for later: reading back without a pilot gives 0.
    EXPECT_EQ(engine.campaign_value(), 0);
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    auto campaign = korv3::make_campaign_game(&pilot, 1, 1);
    campaign->lance.push_back(std::make_unique<korv3::MechSlot>(2));
    // A lance may hold empty places. The null in the middle makes campaign_clear_marks step over
    // it and still reach the third slot; stopping at the first null would leave lance[2] marked.
    campaign->lance.push_back(nullptr);
    campaign->lance.push_back(std::make_unique<korv3::MechSlot>(4));
    for (auto& slot : campaign->lance)
        if (slot) slot->lab_flag = 1;
    pilot.current = campaign.get();
    // A negative number shows that the sign survives. It is read back through the facade and also
    // from carried_value itself, so a setter and getter that agreed on some other storage would
    // still fail.
    engine.set_campaign_value(-7);
    EXPECT_EQ(engine.campaign_value(), -7);
    EXPECT_EQ(campaign->carried_value, -7);
    engine.campaign_clear_marks();
    EXPECT_EQ(campaign->lance[0]->lab_flag, 0);
    EXPECT_EQ(campaign->lance[2]->lab_flag, 0);
    korv3::current_pilot() = nullptr;
}

TEST_F(FacadePlayTest, ActionGameValuesAreZeroWithoutAnInstantActionGame) {
    RecordingEngine engine(fake.platform());
    // Starting from -1 tells a written 0 from an untouched variable: the call has to clear all
    // three even when there is no game to read.
    std::int32_t kind = -1, wave = -1, count = -1;
    EXPECT_EQ(engine.action_game_values(&kind, &wave, &count), 0);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(wave, 0);
    EXPECT_EQ(count, 0);

    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    // Mode, wave and count get three different values, so swapped outputs would show. The count
    // appears twice, as the third output and as the answer, which is why 3 is expected in both
    // places.
    pilot.action->mode = 2;
    pilot.action->wave = 5;
    pilot.action->waves_played = 3;
    // The Instant Action game holds its values already, but the lab is current, so the answer is 0
    // and wave is cleared from its earlier value or left at 0. Only the change of pilot.current
    // below makes the values visible.
    pilot.current = pilot.lab.get();
    EXPECT_EQ(engine.action_game_values(&kind, &wave, &count), 0);
    EXPECT_EQ(wave, 0);
    pilot.current = pilot.action.get();
    EXPECT_EQ(engine.action_game_values(&kind, &wave, &count), 3);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(wave, 5);
    EXPECT_EQ(count, 3);
    korv3::current_pilot() = nullptr;
}

TEST_F(FacadePlayTest, TheMissionFlagsAreItsOutcome) {
    RecordingEngine engine(fake.platform());
    korv3::MissionState& m = korv3::mission_state();
    // The mission state is shared, so a full copy is taken and written back after the two rounds.
    const korv3::MissionState saved = m;
    // The two fields are opposite in both rounds. Flag a has to go with ended and flag b with
    // failed; if they were swapped, every one of the four checks would fail.
    m.ended = 1;
    m.failed = 0;
    EXPECT_TRUE(engine.mission_flag_a());
    EXPECT_FALSE(engine.mission_flag_b());
    m.ended = 0;
    m.failed = 1;
    EXPECT_FALSE(engine.mission_flag_a());
    EXPECT_TRUE(engine.mission_flag_b());
    m = saved;
}

// best_wave is stored as the last entry of the Instant Action settings, and expected_wave is the
// wave after a restart while that game is current.
struct RestartCase {
    const char* what;
    std::int32_t mode, best_wave, expected_wave;
};

class RestartActionGame : public FacadePlayTest, public ::testing::WithParamInterface<RestartCase> {};

// The current Instant Action game starts again at wave 1, or past its best
// wave in mode 2, with no wave played; another current game is left alone.
TEST_P(RestartActionGame, TheWaveStartsAgainAndTheCountIsCleared) {
    const RestartCase& c = GetParam();
    RecordingEngine engine(fake.platform());
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.action->mode = c.mode;
    // The best wave sits at the end of settings, so that list must not be empty here. Mode 2 turns
    // a best wave of 7 into wave 8; mode 1 with the same 7, and mode 0 with 3, go back to wave 1.
    pilot.action->settings.back() = c.best_wave;
    // Wave 6 and count 4 match none of the restarted values (waves 1 and 8, count 0), so a game
    // left alone and a restarted one cannot be confused.
    pilot.action->wave = 6;
    pilot.action->waves_played = 4;
    pilot.current = pilot.lab.get();
    engine.restart_action_game();
    EXPECT_EQ(pilot.action->wave, 6) << c.what << ": not the current game";
    EXPECT_EQ(pilot.action->waves_played, 4) << c.what;
    pilot.current = pilot.action.get();
    engine.restart_action_game();
    EXPECT_EQ(pilot.action->wave, c.expected_wave) << c.what;
    EXPECT_EQ(pilot.action->waves_played, 0) << c.what;
    EXPECT_TRUE(engine.reports.empty());
    korv3::current_pilot() = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Play, RestartActionGame,
                         ::testing::Values(RestartCase{"mode 1", 1, 7, 1}, RestartCase{"mode 2", 2, 7, 8},
                                           RestartCase{"mode 0", 0, 3, 1}));

// shell_knows is what the test's hook answers, faded what should come of it. They differ in the
// last case: the hook would accept 0x00608F00, but start_fade must report it all the same, as it
// is not one of the fade targets.
struct FadeCase {
    const char* what;
    std::uint32_t target;
    bool shell_knows;  // the fixed states hold a state under the target
    bool faded;
};

class StartFade : public FacadePlayTest, public ::testing::WithParamInterface<FadeCase> {};

// The old fade targets fade into their fixed state with the call's values;
// a target the fixed states lack, and any other target, reports the old
// routine with the eight values.
TEST_P(StartFade, TheOldTargetsFadeIntoTheirFixedStateElseTheRoutineIsReported) {
    const FadeCase& c = GetParam();
    RecordingEngine engine(fake.platform());
    std::vector<std::uint32_t> asked;
    korv3::GameEngine::FadeValues seen;
    // The hook copies the values out, since they reach it by reference for the length of the call.
    // Its answer matters: true completes the fade, false sends start_fade to the report.
    engine.fade_to_fixed_state = [&](std::uint32_t address, const korv3::GameEngine::FadeValues& fade) {
        asked.push_back(address);
        seen = fade;
        return c.shell_knows;
    };
    // The seven values after the target all differ, so two of them exchanged on their way to the
    // hook or into the report would be noticed.
    engine.start_fade(c.target, 3, -1, 1, 0.5f, 0x10, 0x20, 0x30);
    if (c.faded) {
        EXPECT_EQ(asked, std::vector<std::uint32_t>{c.target}) << c.what;
        EXPECT_EQ(seen.pop_value, 3) << c.what;
        EXPECT_EQ(seen.direction, -1) << c.what;
        EXPECT_EQ(seen.picture_kind, 1) << c.what;
        EXPECT_FLOAT_EQ(seen.seconds, 0.5f) << c.what;
        EXPECT_EQ(seen.red, 0x10) << c.what;
        EXPECT_EQ(seen.green, 0x20) << c.what;
        EXPECT_EQ(seen.blue, 0x30) << c.what;
        EXPECT_TRUE(engine.reports.empty()) << c.what;
    } else {
        // 0.5 is 0x3f000000.
        const std::string expected = "0x0048ef00 " + std::to_string(static_cast<std::int32_t>(c.target)) +
                                     " 3 -1 1 1056964608 16 32 48";
        // The report prints every value as a signed decimal, the seconds as the bits of the float.
        // Target 0x00609848 therefore appears as 6330440, and the colours 0x10, 0x20 and 0x30 as
        // 16, 32 and 48.
        EXPECT_EQ(engine.reports, std::vector<std::string>{expected}) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Play, StartFade,
    ::testing::Values(FadeCase{"the second win state", 0x006099A0u, true, true},
                      FadeCase{"the fade state's own", 0x00609888u, true, true},
                      FadeCase{"a target the fixed states lack", 0x00609848u, false, false},
                      FadeCase{"any other target", 0x00608F00u, true, false}));

TEST_F(FacadePlayTest, StartFadeWithoutTheShellReports) {
    RecordingEngine engine(fake.platform());
    // No fade hook is set, so even a target that fades in the cases above ends as a report.
    engine.start_fade(0x006099A0u, 0, 1, 2, 2.0f, 0, 0, 0);
    // This one is an ASSERT because the next line reads the first report, which must exist.
    // Searching backwards from position 0 can match only at the very start of the text.
    ASSERT_EQ(engine.reports.size(), 1u);
    EXPECT_EQ(engine.reports[0].rfind("0x0048ef00 ", 0), 0u);
}

// The launch's install of the network game's message handling runs once in a
// facade's life; the network game's start installs it whenever it is asked.
TEST_F(FacadePlayTest, TheNetworkGamesHandlersInstallOnceAFacadeAndAtEveryGameStart) {
    // The second round builds a new engine. It installs again, which shows that the once-only mark
    // belongs to the engine object and not to the whole program.
    for (int facade = 0; facade < 2; ++facade) {
        RecordingEngine engine(fake.platform());
        engine.net_handlers_install();
        EXPECT_TRUE(korv3::net_game_installed()) << facade;
        // The handlers are taken out directly, without telling the engine. Only then can the next
        // call be seen to do nothing: had it installed again, net_game_installed would be true.
        korv3::net_game_remove();
        engine.net_handlers_install();
        EXPECT_FALSE(korv3::net_game_installed()) << facade << ": once only";
        engine.net_game_start();
        EXPECT_TRUE(korv3::net_game_installed()) << facade;
        korv3::net_game_remove();
        EXPECT_TRUE(engine.reports.empty());
    }
}

// Leaving the game is asked in the question box; only a yes moves to the
// exit state, and the answer says whether it did.
TEST_F(FacadePlayTest, ConfirmExitAsksAndMovesToTheExitStateOnYes) {
    // Answer 1 is the yes; 2 and 0 must both leave the exit state unasked. Each answer gets its
    // own engine, so reports and hooks do not carry over.
    for (const std::uint32_t answer : {1u, 2u, 0u}) {
        RecordingEngine engine(fake.platform());
        std::vector<std::int32_t> boxes;
        engine.message_box_override = [&](std::int32_t flags, std::int32_t title, std::int32_t text) {
            // All three arguments go into one list, so a single comparison checks their values,
            // their order and that the box came up just once.
            boxes.insert(boxes.end(), {flags, title, text});
            return answer;
        };
        std::vector<std::int32_t> asked;
        engine.fixed_state_by_id = [&](std::int32_t id) -> qgame::State* {
            asked.push_back(id);
            return nullptr;
        };
        // The lookup hook returns null in every round, yet a yes still answers 1. The result tells
        // what was chosen, not whether a state was found.
        EXPECT_EQ(engine.confirm_exit(), answer == 1 ? 1 : 0) << answer;
        EXPECT_EQ(boxes, (std::vector<std::int32_t>{1, 3528, 3553})) << answer;
        EXPECT_EQ(asked, answer == 1 ? std::vector<std::int32_t>{4} : std::vector<std::int32_t>{}) << answer;
        EXPECT_TRUE(engine.reports.empty());
    }
}

// The application's values through the facade: 0 (and nothing done) while
// the application lends nothing, its values once it does; none reports.
TEST_F(FacadePlayTest, TheApplicationSlotsAnswerWhatTheApplicationLends) {
    RecordingEngine engine(fake.platform());
    std::vector<bool> training;
    // Every slot is wrapped to give a 32-bit number so that getters and the setter fit one table.
    // The setter's row answers how many calls have reached the lent function.
    struct Case {
        const char* what;
        std::function<std::int32_t()> call;
        std::int32_t lent;
    };
    const std::vector<Case> cases = {
        {"game_states_value", [&] { return engine.game_states_value(); }, 0xA5},
        {"app_value", [&] { return engine.app_value(); }, -123456},
        {"app_flag", [&] { return engine.app_flag(); }, 7},
        {"set_pending_training",
         [&] {
             engine.set_pending_training(5);
             engine.set_pending_training(0);
             return static_cast<std::int32_t>(training.size());
         },
         2},
    };
    // The setter's row makes its two calls in this round as well. They must be dropped, because
    // any recorded now would make the count in the second round 4 instead of 2.
    for (const Case& c : cases) EXPECT_EQ(c.call(), 0) << c.what << " lent nothing";
    // The lent byte has to widen without a sign: 0xA5 is expected as 165, not -91.
    engine.app_links.game_states_byte = [] { return std::uint8_t{0xA5}; };
    engine.app_links.app_value = [] { return -123456; };
    engine.app_links.app_flag = [] { return std::uint8_t{7}; };
    engine.app_links.set_pending_training = [&](bool on) { training.push_back(on); };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.lent) << c.what;
    EXPECT_EQ(training, (std::vector<bool>{true, false}));
    EXPECT_TRUE(engine.reports.empty());
}

// Only the game states' current menu state number switches to the menu
// state; any other value, or no application, is reported with the value.
TEST_F(FacadePlayTest, SwitchToMenuStateNeedsTheCurrentMenuStateNumber) {
    RecordingEngine engine(fake.platform());
    qgame::State menu;
    // The hook plays the part of the game states: number 12 has a menu state, every other number
    // gives null.
    engine.app_links.menu_state_numbered = [&](std::int32_t n) { return n == 12 ? &menu : nullptr; };
    struct Case {
        const char* what;
        bool with_app;
        std::int32_t value;
        std::size_t queued;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"the current number", true, 12, 1, {}},
        {"another number", true, 11, 0, {"0x00590250 11"}},
        {"no application", false, 12, 0, {"0x00590250 12"}},
    };
    for (const Case& c : cases) {
        // Each round has its own application with an empty queue. It is the shared instance just
        // for the call, because it is destroyed when the round ends. In the row without one, its
        // queue is still read directly and must be empty.
        qgame::App app;
        if (c.with_app) qgame::App::set_instance(&app);
        engine.switch_to_menu_state(c.value);
        qgame::App::set_instance(nullptr);
        EXPECT_EQ(app.pending_commands(), c.queued) << c.what;
        EXPECT_EQ(engine.reports, c.reports) << c.what;
        engine.reports.clear();
    }
    // With the link itself empty, the call must not go through it; 12 is then reported like the
    // other refusals.
    engine.app_links.menu_state_numbered = nullptr;
    engine.switch_to_menu_state(12);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00590250 12"}) << "nothing lent";
}

// One base item of a chassis in and out of the store an id names, step by
// step: the added item's id, a removal's 1, and 0 for a refused chassis, a
// missing item or an id that names no store.
TEST_F(FacadePlayTest, ConfigBaseItemsGoInAndOutOfTheStoreOfTheId) {
    RecordingEngine engine(fake.platform());
    korv3::Store store;
    // The slots name a store by a 32-bit id, which handle_for gives out for this object. The steps
    // also use 0 and 0x100000, which name no store.
    const std::uint32_t s = engine.handle_for(&store);
    // The id from the first add. A second add of the same chassis raises that item's count, so it
    // must answer the same id, and the last removal must end it.
    std::uint32_t first_id = 0;
    struct Step {
        const char* what;
        bool add;
        std::uint32_t store;
        std::int32_t type;
        bool answers_item;   // an add answers the item's id, a removal 1
        std::int64_t count;  // the base items of type 3 afterwards
    };
    // The steps build on each other: the count runs 1, 2, 2, 2, 2, 1, 1, 1, 0, 0. A step added or
    // moved changes the numbers expected below it.
    const Step steps[] = {
        {"add to an empty store", true, s, 3, true, 1},
        {"add raises the count", true, s, 3, true, 2},
        {"chassis -1 is refused", true, s, -1, false, 2},
        {"chassis 19 is refused", true, s, 19, false, 2},
        {"no store", true, 0, 3, false, 2},
        {"remove one", false, s, 3, true, 1},
        {"remove another chassis", false, s, 4, false, 1},
        {"remove from no store", false, 0x100000, 3, false, 1},
        {"remove the last", false, s, 3, true, 0},
        {"remove from none left", false, s, 3, false, 0},
    };
    for (const Step& st : steps) {
        const std::int32_t got =
            st.add ? engine.config_add_base(st.store, st.type) : engine.config_remove_base(st.store, st.type);
        if (!st.answers_item) {
            EXPECT_EQ(got, 0) << st.what;
        } else if (st.add) {
            EXPECT_NE(got, 0) << st.what;
            if (first_id == 0) first_id = static_cast<std::uint32_t>(got);
            EXPECT_EQ(static_cast<std::uint32_t>(got), first_id) << st.what << ": the same item";
            EXPECT_EQ(engine.item_by_id(first_id).item, store.find_base(3)) << st.what;
        } else {
            EXPECT_EQ(got, 1) << st.what;
        }
        // The item is looked up afresh after every step because it disappears with its last count;
        // a null then stands for a count of 0.
        korv3::ConfigItem* base = store.find_base(3);
        EXPECT_EQ(base != nullptr ? base->count : 0, st.count) << st.what;
    }
    EXPECT_EQ(engine.item_by_id(first_id).item, nullptr) << "the last one took its id with it";
    EXPECT_TRUE(engine.reports.empty());
}

}  // namespace
