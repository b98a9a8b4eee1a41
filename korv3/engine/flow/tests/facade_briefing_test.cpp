// The facade's operations for the briefing screen: the voice (its markers,
// its playing copy), the mission's waynet and nav points on the mission map,
// the mission map made by name, the launch with its salvage chance, the
// mission result and the lab opened on a store.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "draxel/qtwod/object2d.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/mission_load.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/flow/tests/scratch_pilot_test.h"
#include "korv3/engine/mission/mission_objectives.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/mission/mission_hooks.h"
#include "korv3/missionmap/mission_map.h"
#include "korv3/mods/mod_info.h"
#include "korv3/mods/salvage_keys.h"
#include "korv3/objectives/objective.h"
#include "korv3/objectives/objectives.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"

namespace {

// Writes down every unported report with its arguments.
using RecordingEngine = fakeplat::ReportingEngine;

// ---- The voice: a sound with two markers on a recording output.

class FacadeVoice : public qsndtest::SoundTest {
protected:
    // The order counts: the archive must be written before the sound set names v.wav, and the set
    // must be configured before its bank is loaded. The asserts stop a test here rather than let
    // it fail later for want of the voice.
    void SetUp() override {
        SoundTest::SetUp();
        quality = 1;
        // Markers at 0.0 s and 0.5 s of a one-second voice.
        write_archive("soundsM.qbd", {{"v.wav", qsndtest::wave({qsndtest::fmt({}), qsndtest::cue({0, 11025}),
                                                                qsndtest::data(22050)})}});
        ASSERT_EQ(configure("SYNTAX 2\nSETS ( brief ( (voice \"v.wav\") ))"), 1);
        ASSERT_EQ(qsnd::load_bank("brief"), 1);
        // The list is static and outlives each test, so markers heard by an earlier one have to
        // go.
        heard().clear();
    }
    // Static because the engine takes a plain function pointer, which can carry no fixture object
    // along.
    static std::vector<std::int32_t>& heard() {
        static std::vector<std::int32_t> markers;
        return markers;
    }
    static void marker(std::int32_t m) { heard().push_back(m); }
    fakeplat::Record fake;
};

// The voice has two kinds of handle, one for the sound and one for each playing copy. This test
// holds them apart: markers are set on the sound, while playing is asked and stopped on the copy.
TEST_F(FacadeVoice, TheVoicePassesItsMarkersAndIsStoppedByItsPlayingHandle) {
    RecordingEngine engine(fake.platform());
    const std::uint32_t voice = engine.find_sound("voice");
    ASSERT_NE(voice, 0u);
    EXPECT_FALSE(engine.set_marker_callback(0, &marker)) << "no sound";
    EXPECT_FALSE(engine.set_marker_callback(voice + 1000, &marker)) << "a handle that names nothing";
    ASSERT_TRUE(engine.set_marker_callback(voice, &marker));

    real_time = 10.0f;
    qsnd::set_frame_time(0.0f, real_time);
    const std::uint32_t playing = engine.play_sound_instance(voice, 1.0f);
    ASSERT_NE(playing, 0u);
    EXPECT_NE(playing, voice) << "the playing copy has a handle of its own";
    EXPECT_TRUE(engine.sound_playing(playing));
    EXPECT_FALSE(engine.sound_playing(voice)) << "a sound is no playing copy";
    // Seven frames of 0.1 s come to 0.7 s, which is past the marker at 0.5 s but short of the
    // voice's end at 1.0 s, so both markers are heard while it still plays.
    for (int i = 0; i < 7; ++i) frame(0.1f);
    EXPECT_EQ(heard(), (std::vector<std::int32_t>{0, 1})) << "markers numbered from 0 as they pass";

    engine.stop_sound(playing);
    // The recording output finishes plays only when told to, so the end is brought about by hand
    // before the copy is asked about.
    out.end_all_plays();
    EXPECT_FALSE(engine.sound_playing(playing));
    EXPECT_EQ(engine.play_sound_instance(0, 1.0f), 0u) << "nothing plays";
    // The wrong handles above were answered with false or 0, and none of them was passed on as an
    // unported call.
    EXPECT_TRUE(engine.reports.empty());
}

TEST_F(FacadeVoice, AWatchedVoiceIsToldToHaveEndedAtTheStepAfterItsEnd) {
    RecordingEngine engine(fake.platform());
    // The word is shared by the whole program, so a value left by another test has to be cleared
    // before it is compared.
    korv3::last_ended_sound() = 0;
    const std::uint32_t voice = engine.find_sound("voice");
    const std::uint32_t playing = engine.play_sound_instance(voice, 1.0f);
    ASSERT_NE(playing, 0u);
    engine.watch_sound(voice);  // a sound, not a playing copy: nothing is watched
    engine.watch_sound(playing);
    // Watched a second time on purpose: the copy must still be told of only once, which the last
    // check would show.
    engine.watch_sound(playing);
    engine.sound_frame(0, true);
    EXPECT_EQ(korv3::last_ended_sound(), 0u) << "still playing";
    out.end_all_plays();
    // The end is noticed by the next sound_frame and not by the output itself, so the step has to
    // run between the end and the check.
    engine.sound_frame(0, true);
    EXPECT_EQ(korv3::last_ended_sound(), playing);
    // Clears the word so that a second telling would show: had the watch survived, the next step
    // would write the handle again.
    korv3::sound_ended(0);
    engine.sound_frame(0, true);
    EXPECT_EQ(korv3::last_ended_sound(), 0u) << "told once, then forgotten";
}

// ---- The waynet, its nav points and the mission map.

// Stand-ins for the vehicle unit's waynet: the engine only hands them back.
struct FakeNet {
    // Read by count_of, and set to 0 for a while by the nav point test to make a waynet without
    // points.
    std::int32_t points = 2;
} g_net;
struct FakePoint {
    float at[3];
} g_points[2] = {{{-100.0f, 0.0f, -200.0f}}, {{5000.0f, 0.0f, 0.0f}}};

// The address serves as an identity only. The fakes compare it and never read through it as a
// Waynet, which it is not.
korv3::Waynet* fake_waynet() {
    return reinterpret_cast<korv3::Waynet*>(&g_net);
}

korv3::WaynetPoint* by_label(korv3::Waynet* net, const char* label) {
    if (net != fake_waynet()) return nullptr;
    // Building a string from null is undefined, so this fake relies on the engine turning a null
    // label away first. The test's call with nullptr would bring a breach to light.
    const std::string l = label;
    if (l == "alpha") return reinterpret_cast<korv3::WaynetPoint*>(&g_points[0]);
    if (l == "far") return reinterpret_cast<korv3::WaynetPoint*>(&g_points[1]);
    return nullptr;
}

bool position_of(korv3::Waynet* net, const void* nav, float out[3]) {
    for (const FakePoint& p : g_points) {
        // A point is known by its address, and out is written only on a match, so a miss leaves
        // the caller's numbers as they were.
        if (net == fake_waynet() && nav == &p) {
            out[0] = p.at[0];
            out[1] = p.at[1];
            out[2] = p.at[2];
            return true;
        }
    }
    return false;
}

std::int32_t count_of(korv3::Waynet* net) {
    return net == fake_waynet() ? g_net.points : 0;
}

// Saves the vehicle unit's call table and the mission's waynet and map before each test and puts
// them back after it. These are shared by the whole program, and the fakes would otherwise be seen
// by later tests.
class FacadeMap : public ::testing::Test {
protected:
    void SetUp() override {
        saved_calls_ = korv3::vehicle_unit_calls();
        saved_state_waynet_ = korv3::mission_state().waynet;
        saved_map_ = korv3::mission_state().current_map;
    }
    void TearDown() override {
        korv3::vehicle_unit_calls() = saved_calls_;
        korv3::mission_state().waynet = saved_state_waynet_;
        korv3::mission_state().current_map = saved_map_;
    }
    // Not part of SetUp, because the nav point test first asks without these entries and fills
    // them in midway.
    void fill_calls() {
        korv3::VehicleUnitCalls& calls = korv3::vehicle_unit_calls();
        calls.nav_by_label = &by_label;
        calls.nav_position = &position_of;
        calls.nav_count = &count_of;
    }
    fakeplat::Record fake;

private:
    korv3::VehicleUnitCalls saved_calls_;
    std::int32_t saved_state_waynet_ = 0;
    std::int32_t saved_map_ = 0;
};

TEST_F(FacadeMap, NavPointsAreFoundByLabelAndPlacedOnTheMap) {
    RecordingEngine engine(fake.platform());
    korv3::mission_state().waynet = 0;
    EXPECT_EQ(engine.mission_waynet(), 0u) << "no waynet loaded";
    // The fake gets a handle like a real waynet, and the mission state stores that handle, not the
    // pointer.
    const std::uint32_t net = engine.handle_for(fake_waynet());
    korv3::mission_state().waynet = static_cast<std::int32_t>(net);
    EXPECT_EQ(engine.mission_waynet(), net);
    EXPECT_EQ(engine.nav_by_label(net, "alpha"), 0u) << "without the vehicle unit's entry";

    fill_calls();
    const std::uint32_t alpha = engine.nav_by_label(net, "alpha");
    const std::uint32_t far = engine.nav_by_label(net, "far");
    ASSERT_NE(alpha, 0u);
    EXPECT_EQ(engine.nav_by_label(net, "alpha"), alpha) << "the same point, the same handle";
    EXPECT_EQ(engine.nav_by_label(net, "nothing"), 0u);
    EXPECT_EQ(engine.nav_by_label(net, nullptr), 0u);
    // The handle is live but was given out for a point, so this checks that the kind of object is
    // compared and not just the number.
    EXPECT_EQ(engine.nav_by_label(alpha, "alpha"), 0u) << "a nav handle names no waynet";

    // One pixel is two metres; the map's corner lies at (0, 0, 0).
    korv3::MissionMap map;
    // The two scales are inverses of each other and have to be set together: 2 metres to a pixel
    // is 0.5 pixels to a metre.
    map.mpp = 2.0f;
    map.ppm = 0.5f;
    const std::uint32_t m = engine.handle_for(&map);
    struct Case {
        const char* what;
        std::uint32_t map, nav;
        bool answer;
        std::int32_t x, y;
    };
    // Pixels grow from the corner towards negative x and z. Point alpha at (-100, -200) gives 100
    // * 0.5 = 50 and 200 * 0.5 = 100. Point far at x 5000 gives -2500, which is written although
    // the answer is false. With a wrong map or nav handle the outputs are not written at all.
    const Case cases[] = {
        {"on the map", m, alpha, true, 50, 100},
        {"off the map", m, far, false, -2500, 0},
        {"no map", net, alpha, false, -1, -1},
        {"no nav point", m, net, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at -1, a value no case computes, so that an output left alone can be told from
        // one set to 0.
        std::int32_t x = -1;
        std::int32_t y = -1;
        EXPECT_EQ(engine.map_point(c.map, c.nav, &x, &y), c.answer);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    EXPECT_TRUE(engine.map_has_waypoints(m));
    EXPECT_FALSE(engine.map_has_waypoints(net)) << "no map";
    g_net.points = 0;
    EXPECT_FALSE(engine.map_has_waypoints(m)) << "a waynet without nav points";
    // Put back at once, since g_net is shared by the tests in this file and the fixture does not
    // restore it.
    g_net.points = 2;

    // A nav point of a waynet that is no longer the mission's is not read.
    korv3::mission_state().waynet = 0;
    std::int32_t x = -1;
    // The nav handle itself is unchanged; only the mission's waynet is gone, and that must be
    // enough to refuse. Null for y shows that one output may be left out.
    EXPECT_FALSE(engine.map_point(m, alpha, &x, nullptr));
    EXPECT_EQ(x, -1);
    EXPECT_EQ(engine.mission_waynet(), 0u);
}

TEST_F(FacadeMap, TheMissionMapIsMadeByNameAndKeptInTheMissionState) {
    RecordingEngine engine(fake.platform());
    // With both ids at 0 no map is chosen and none is kept, so the later call to
    // mission_map_handle has to make one.
    korv3::mission_state().current_map = 0;
    korv3::mission_state().default_map = 0;
    EXPECT_EQ(engine.make_mission_map(nullptr), 0u);
    EXPECT_EQ(engine.make_mission_map("no_such_map"), 0u);
    EXPECT_EQ(korv3::mission_state().current_map, 0) << "left as it was";
    // Without a chosen map the mission's own map is made once and kept.
    const std::uint32_t own = engine.mission_map_handle();
    ASSERT_NE(own, 0u);
    // Asking again must give the first handle, which shows that the map was kept and not made a
    // second time.
    EXPECT_EQ(engine.mission_map_handle(), own);
    EXPECT_NE(engine.object_for_handle<korv3::MissionMap>(own), nullptr);
}

// ---- Launching, the result and the lab.

class FacadeLaunch : public fakeplat::ScratchPilotTest {
protected:
    void SetUp() override {
        ScratchPilotTest::SetUp();
        korv3::salvage_reset();
        // -1 stands for no chance set, and is also what the Instant Action case expects after its
        // launch.
        korv3::current_salvage_chance() = -1;
    }
    void TearDown() override {
        ScratchPilotTest::TearDown();
        korv3::salvage_reset();
        korv3::current_salvage_chance() = -1;
        // On a Store empty() is an order and not a question: it throws the items out. The tests
        // ask for emptiness with count() == 0.
        korv3::salvage_store().empty();
    }
};

TEST_F(FacadeLaunch, ALaunchEmptiesTheSalvageStoreAndSetsTheMissionsChance) {
    // A mod that offers salvage 75 times in 100 in c2's third mission.
    korv3::ModInfo mod;
    mod.folder = "richer";
    // World, mission and chance. They match the campaign set up below, operation 2 and mission 3,
    // so the third case has to find 75.
    mod.mission_salvage = {"c2 3 75"};
    // Captured only to keep the lines written by apply_salvage_keys out of the test's output; they
    // are not checked here.
    testing::internal::CaptureStdout();
    korv3::apply_salvage_keys(mod);
    (void)testing::internal::GetCapturedStdout();

    korv3::PilotFile pilot("Launcher");
    pilot.changed = false;
    korv3::CampaignGame* campaign = pilot.campaign_game();
    ASSERT_NE(campaign, nullptr);
    campaign->operation = 2;  // world c2
    campaign->mission = 3;

    struct Case {
        const char* what;
        bool has_launch;
        bool launches;
        bool campaign;
        bool answer;
        std::int32_t chance;
        const char* line;
    };
    // The 5 in the first two rows is the value set before each launch, so finding it again means a
    // launch that did not happen left the chance alone. Instant Action does launch but takes no
    // mod's chance, so it ends at -1 and writes no line.
    const Case cases[] = {
        {"no launch yet", false, false, true, false, 5, ""},
        {"a failed launch", true, false, true, false, 5, ""},
        {"a campaign mission with a mod's chance", true, true, true, true, 75,
         "kv3: salvage: a kill's salvage is offered 75 times in 100 in this mission (richer)\n"},
        {"Instant Action", true, true, false, true, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingEngine engine(fake.platform());
        // The two games have different pointer types, and the conditional needs a common one,
        // hence the cast to Game on one side.
        pilot.current = c.campaign ? static_cast<korv3::Game*>(campaign) : pilot.action.get();
        korv3::current_pilot() = &pilot;
        korv3::current_salvage_chance() = 5;
        korv3::salvage_store().empty();
        // An item has to be in the store beforehand, or a launch that forgot to empty it would
        // pass unnoticed.
        korv3::salvage_store().add_base(3);
        // The wired engine has the player's launch; a facade without one reports.
        if (c.has_launch)
            engine.launch_player = [&c] { return c.launches; };
        else
            engine.launch_player = nullptr;
        testing::internal::CaptureStdout();
        EXPECT_EQ(engine.launch_mission(), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        EXPECT_EQ(korv3::current_salvage_chance(), c.chance);
        // Compares two truths: the store is empty exactly when the launch answered true, so a
        // failed launch must have kept the item.
        EXPECT_EQ(korv3::salvage_store().count() == 0, c.answer) << "emptied only when launched";
        EXPECT_EQ(engine.reports, c.has_launch ? std::vector<std::string>{}
                                               : std::vector<std::string>{"korv3::launch_player"});
        // The pilot lives on this test's stack, so the shared pointer is cleared before it can
        // outlast the pilot.
        korv3::current_pilot() = nullptr;
    }
}

TEST_F(FacadeLaunch, TheMultiplayerLaunchAndTheResultGoWhereTheyCan) {
    RecordingEngine engine(fake.platform());
    // The wiring gives the network game's start; without one the step is reported.
    EXPECT_TRUE(static_cast<bool>(engine.multiplayer_launch));
    // The engine comes with this step already wired, so it is taken out to see the report and then
    // replaced by a counter. Only the first of the two launches may show up in the reports.
    engine.multiplayer_launch = nullptr;
    engine.launch_multiplayer();
    int launched = 0;
    engine.multiplayer_launch = [&launched] { ++launched; };
    engine.launch_multiplayer();
    EXPECT_EQ(launched, 1);
    // 0x4242 is 16962 in decimal, the number expected in the report, and the 0 after it is the
    // false given to mission_result. It is the report keep_campaign_game writes when its hook
    // declines.
    engine.old_write32(korv3::kOldMissionStartWord, 0x4242);
    engine.mission_result(false);
    EXPECT_EQ(engine.reports,
              (std::vector<std::string>{"korv3::GameEngine::launch_multiplayer", "0x00478f10 16962 0"}))
        << "without a pilot the result is reported as the old routine";
}

TEST_F(FacadeLaunch, TheLabIsOpenedOnAStoreForTheOldPilot) {
    RecordingEngine engine(fake.platform());
    korv3::Store store(0);
    const std::uint32_t id = engine.item_id_of(&store);
    qgame::App app;
    // The Lab state goes through the app that set_instance names, so the test puts its own there
    // and counts the commands waiting in it.
    qgame::App::set_instance(&app);
    struct Given {
        std::uint32_t pilot = 0;
        korv3::Store* store = nullptr;
        bool stock_only = false;
    } given;
    qgame::State lab;

    // The refusals come in steps. No old pilot and no store are answered quietly; only when both
    // are there and the Lab state is still missing is a report written, with the store's id and 1
    // for stock only.
    EXPECT_FALSE(engine.open_lab(id, false)) << "no old pilot";
    engine.old_write32(korv3::kOldMissionStartWord, 0x4242);
    EXPECT_FALSE(engine.open_lab(0, false)) << "no store";
    EXPECT_TRUE(engine.reports.empty());
    EXPECT_FALSE(engine.open_lab(id, true)) << "no Lab state yet";
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"the Lab state " + std::to_string(id) + " 1"}));
    EXPECT_EQ(app.pending_commands(), 0u);

    engine.lab_state_for = [&](std::uint32_t pilot, korv3::Store* s, bool stock_only) -> qgame::State* {
        given = {pilot, s, stock_only};
        return &lab;
    };
    EXPECT_TRUE(engine.open_lab(id, true));
    EXPECT_EQ(given.pilot, 0x4242u);
    EXPECT_EQ(given.store, &store);
    EXPECT_TRUE(given.stock_only);
    // Nothing runs the app's loop here, so the push stays in the queue where it can be counted.
    EXPECT_EQ(app.pending_commands(), 1u) << "the Lab state pushed";
    // The app is a local object, so the shared pointer must let go of it before the test returns.
    qgame::App::set_instance(nullptr);
}

// ---- The shell's reallocation, redraw flags, game entries and selection.

TEST_F(FacadeLaunch, TheShellsReallocationGoesToTheBriefingScreen) {
    // Notes only the two reallocation calls, in the order they come; the other overrides are empty
    // and leave no trace in the list.
    struct Briefing : korv3::BriefingScreenCalls {
        void show_reallocation(bool show) override { asked.push_back(show ? "show" : "hide"); }
        void rerun_reallocation() override { asked.push_back("rerun"); }
        void briefing_line(const char*) override {}
        void set_progress(float) override {}
        void start_script() override {}
        std::vector<std::string> asked;
    } briefing;
    RecordingEngine engine(fake.platform());
    // These two calls come before a screen is set and must vanish without a report, so five calls
    // leave three entries.
    engine.briefing_fill_realloc(1, 2, 3);
    engine.briefing_realloc_mode(true);
    engine.briefing_screen = &briefing;
    engine.briefing_fill_realloc(1, 2, 3);
    engine.briefing_realloc_mode(true);
    engine.briefing_realloc_mode(false);
    EXPECT_EQ(briefing.asked, (std::vector<std::string>{"rerun", "show", "hide"}));
    engine.briefing_screen = nullptr;
    EXPECT_TRUE(engine.reports.empty());
}

TEST_F(FacadeLaunch, RedrawFlagsMarkOneOrBothScreenBuffers) {
    RecordingEngine engine(fake.platform());
    const std::uint32_t before = qtwod::dirty_mask();
    engine.set_redraw_flags(false);
    EXPECT_EQ(qtwod::dirty_mask(), qtwod::kDirtyCurrent);
    engine.set_redraw_flags(true);
    EXPECT_EQ(qtwod::dirty_mask(), qtwod::kDirtyCurrent | qtwod::kDirtyOther);
    // The buffering setting is worked out from the mask read at the start: the current bit alone
    // means single buffering, anything else double.
    qtwod::set_double_buffered(before != qtwod::kDirtyCurrent);
}

TEST_F(FacadeLaunch, TheGamesEntriesAreItsMechRecords) {
    RecordingEngine engine(fake.platform());
    EXPECT_EQ(engine.game_count(), 0) << "no game";
    EXPECT_EQ(korv3::current_game_count(), 0);
    EXPECT_EQ(engine.game_mech(0, 0), 0u);
    korv3::PilotFile pilot("Entries");
    pilot.changed = false;
    pilot.current = pilot.multiplayer.get();
    korv3::current_pilot() = &pilot;
    ASSERT_EQ(engine.game_count(), 1) << "a multiplayer game has the player's slot";
    EXPECT_EQ(korv3::current_game_count(), 1);
    // The first argument names nothing made in this test, yet the slot is found: the index alone
    // decides. With one entry, 0 is the only index that answers, and 1 and -1 give 0.
    const std::uint32_t player = engine.game_mech(0x1234, 0);
    EXPECT_EQ(engine.object_for_handle<korv3::MechSlot>(player), &pilot.multiplayer->player);
    EXPECT_EQ(engine.game_mech(0, 1), 0u);
    EXPECT_EQ(engine.game_mech(0, -1), 0u);
    korv3::current_pilot() = nullptr;
}

// Each ask also replaces the kept copy, so the order of the checks matters and one call more or
// less would turn the answers after it.
TEST_F(FacadeLaunch, TheSelectionIsComparedWithTheCopyKeptAtTheLastAsk) {
    RecordingEngine engine(fake.platform());
    EXPECT_FALSE(engine.selection_changed()) << "no game is no selection, as kept at the start";
    korv3::PilotFile pilot("Selector");
    pilot.changed = false;
    pilot.current = pilot.action.get();
    korv3::current_pilot() = &pilot;
    korv3::LoadSelection selection;
    // Captures the selection by reference and returns its present value, so the test can change it
    // between two asks without setting the hook again.
    engine.game_selection = [&selection](korv3::Game&) { return selection; };
    // A game with a default selection counts the same as no game, so bringing in the pilot alone
    // is no change.
    EXPECT_FALSE(engine.selection_changed());
    selection.kind = 2;
    selection.config = 0x100005;
    EXPECT_TRUE(engine.selection_changed());
    EXPECT_FALSE(engine.selection_changed()) << "the copy was updated";
    selection.value = 7;
    EXPECT_TRUE(engine.selection_changed());
    korv3::current_pilot() = nullptr;
    // Without a game the selection falls back to the default, which differs from the kept kind 2
    // and value 7.
    EXPECT_TRUE(engine.selection_changed()) << "the game went";
}

// ---- The debrief's objective rows.

TEST_F(FacadeLaunch, TheDebriefListsTheObjectivesOfTheFirstOrSecondList) {
    RecordingEngine engine(fake.platform());
    korv3::Objectives& record = korv3::mission_objectives();
    // The record belongs to the running mission and is shared, so whatever another test left in it
    // goes first.
    record.clear();
    EXPECT_TRUE(engine.objectives(0).empty()) << "no objectives loaded";
    auto make = [](const char* desc, bool met, bool visible) {
        auto o = std::make_unique<korv3::NodeChangeObjective>();
        // A null text leaves the description unset, not empty; object_name has to give null for
        // it.
        if (desc != nullptr) o->desc = desc;
        o->met = met;
        o->visible = visible;
        return o;
    };
    // The two groups are made with new and not deleted in this test, so the record is marked as
    // their owner.
    record.owns_lists = true;
    record.primary = new korv3::ObjectiveGroup;
    record.primary->children.push_back(make("Destroy the depot", true, true));
    record.primary->children.push_back(make(nullptr, false, false));
    record.secondary = new korv3::ObjectiveGroup;
    record.secondary->children.push_back(make("Spare the bridge", false, true));

    const auto first = engine.objectives(0);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].state, 1);
    EXPECT_EQ(first[0].shown, 1);
    EXPECT_EQ(first[1].state, 0);
    EXPECT_EQ(first[1].shown, 0);
    EXPECT_STREQ(engine.object_name(first[0].handle), "Destroy the depot");
    EXPECT_EQ(engine.object_name(first[1].handle), nullptr) << "no description";
    // Any number but 0 asks for the second list; 7 is used to show that the value itself does not
    // matter.
    const auto second = engine.objectives(7);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_STREQ(engine.object_name(second[0].handle), "Spare the bridge");
    EXPECT_EQ(engine.object_name(engine.handle_for(record.primary)), nullptr)
        << "a group's handle was given as a group, not as an objective";
    EXPECT_EQ(engine.object_name(0), nullptr);
    record.clear();
    // The row still holds the old handle, but the cleared record no longer lists the objective, so
    // the search finds nothing and its memory is left alone.
    EXPECT_EQ(engine.object_name(second[0].handle), nullptr) << "an objective that went is not read";
}

}  // namespace

// The mission's play handle names its playing sound until that ends, and
// nothing after: the copy the next play takes gets a handle of its own.
TEST_F(FacadeVoice, TheMissionsPlayHandleNamesNothingOnceItsSoundHasEnded) {
    RecordingEngine engine(fake.platform());
    // The calls go through the mission's hooks here, not through the engine as in the earlier
    // voice tests. The engine itself is asked only for its reports at the end.
    korv3::MissionHooks& h = *korv3::mission_hooks();
    const std::int32_t voice = h.find_sound("voice");
    ASSERT_NE(voice, 0);
    EXPECT_EQ(h.find_sound("no such sound"), 0);
    const std::int32_t first = h.play_sound(voice, 1.0f);
    ASSERT_NE(first, 0);
    // Answers 1 while playing and -1 otherwise. As -1 counts as true in a condition, the value has
    // to be compared and not merely tested.
    EXPECT_EQ(h.sound_playing(first), 1);
    out.end_all_plays();
    // This sound ends by itself and is not stopped, so a frame runs before the handle is asked
    // about.
    frame(0.1f);
    EXPECT_EQ(h.sound_playing(first), -1) << "ended: the handle names nothing";
    const std::int32_t second = h.play_sound(voice, 1.0f);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    // A handle that is out of date must not reach the new sound, even if both plays used the same
    // playing copy.
    h.stop_sound(first);
    EXPECT_EQ(h.sound_playing(second), 1) << "the ended sound's handle stops nothing";
    h.stop_sound(second);
    out.end_all_plays();
    EXPECT_EQ(h.sound_playing(second), -1);
    EXPECT_EQ(h.sound_playing(0), -1);
    EXPECT_EQ(h.play_sound(0, 1.0f), 0) << "nothing plays";
    EXPECT_TRUE(engine.reports.empty());
}
