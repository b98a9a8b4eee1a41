// The facade's further menu operations and the pilot steps beside them: the
// pilot file steps and questions on the current pilot, the question without
// argument texts, the Load state's mission movie, the second Win state's
// music, the mission state's briefing value and flag, the pending scores and
// the debrief's ally mask.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/ai/ai_params.h"
#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/brain.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/command_target.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/entities/vehicle_life.h"
#include "korv3/engine/flow/tests/scratch_pilot_test.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/mech/mech_data.h"
#include "korv3/mech/vehicle_record.h"
#include "korv3/mission/mission.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/testing.h"

namespace {

// Writes down the reports, the movie and sound steps and the old calls, and
// answers the old mission object's campaign and mission numbers.
class RecordingEngine : public fakeplat::ReportingEngine {
public:
    using ReportingEngine::ReportingEngine;
    // The log line holds the handle, file and name, so a test can compare a whole movie step as
    // one string. The answer comes from load_answer, which lets a test make the load fail with -1.
    std::int32_t movie_load(std::int32_t handle, const char* file, const char* name) override {
        calls.push_back("load " + std::to_string(handle) + " " + file + " " + name);
        return load_answer;
    }
    bool movie_start(std::int32_t handle) override {
        calls.push_back("start " + std::to_string(handle));
        return true;
    }
    // The first number logged is 1 when the call went to the old mission object and 0 for any
    // other handle. Offset 0x48 (logged as 72) answers campaign 2 and offset 0x4c (logged as 76)
    // answers mission 3, from which the movie name c2m3 is built.
    std::uint32_t old_virtual_call(std::uint32_t handle, std::uint32_t offset, qgame::UnportedArgs) override {
        calls.push_back("old call " + std::to_string(handle == old_mission_address()) + " " +
                        std::to_string(offset));
        return offset == 0x48 ? 2u : offset == 0x4c ? 3u : 0u;
    }
    std::uint32_t find_sound(const char* name) override {
        calls.push_back(std::string("find ") + name);
        // An empty name finds no sound and answers 0, while any other name gets the one sound
        // 0x501, logged later as 1281.
        return *name != '\0' ? 0x501u : 0u;
    }
    std::uint32_t play_sound_instance(std::uint32_t sound, float volume) override {
        calls.push_back("play " + std::to_string(sound) + " " + std::to_string(volume));
        // The counter moves before it is returned, so the first sound plays as 0x701 and the
        // second as 0x702. Sound 0 plays nothing, answers 0 and leaves the counter alone.
        return sound != 0 ? ++next_playing : 0u;
    }
    void stop_sound(std::uint32_t playing) override { calls.push_back("stop " + std::to_string(playing)); }

    std::vector<std::string> calls;
    std::int32_t load_answer = 0;
    std::uint32_t next_playing = 0x700;
};

// A fixed shell state as the shell keeps it: the Load state's movie player or
// a Win state's sound.
class FixedState : public korv3::MenuStateCalls {
public:
    void back() override {}
    std::uint32_t& menu_screen_address() override { return screen; }
    // The movie handle and the win sound name exclude each other: with is_load set only the handle
    // is there, without it only the name. The facade has to cope with a null from either one.
    std::uint32_t* movie_handle() override { return is_load ? &movie : nullptr; }
    const char* win_sound_name() override { return is_load ? nullptr : bank.c_str(); }
    bool is_load = true;
    std::uint32_t screen = 0;
    // Appears in the expected call strings in decimal, as 1048585.
    std::uint32_t movie = 0x100009;
    std::string bank;
};

constexpr std::uint32_t kLoadState = 0x608F18;
constexpr std::uint32_t kFirstWinState = 0x608E70;
constexpr std::uint32_t kSecondWinState = 0x6099A0;

// Pilots save into a scratch folder; the current pilot is put back after each test.
class FacadeMenuOpsTest : public fakeplat::ScratchPilotTest {
protected:
    // Reads the pilot's file back from the write folder, byte for byte. A file that is missing or
    // cannot be opened gives an empty string, so callers check the size first.
    std::string pilot_bytes(const korv3::PilotFile& pilot) const {
        std::ifstream in(korv3::write_path(pilot.path()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(FacadeMenuOpsTest, WithoutAPilotEveryPilotStepAndQuestionAnswersNone) {
    RecordingEngine engine(fake.platform());
    // The list also holds values outside 0 to 3, since the missing pilot must decide the answer
    // before the step's number does.
    for (const std::int32_t op : {0, 1, 2, 3, -1, 9}) EXPECT_FALSE(korv3::pilot_file_op(op)) << op;
    EXPECT_FALSE(korv3::keep_campaign_game_hook(true));
    EXPECT_EQ(korv3::current_game_setting(), 3);
    EXPECT_EQ(korv3::current_pilot_name(), nullptr);
    EXPECT_EQ(engine.current_pilot_name(), nullptr);
    engine.keep_campaign_game(5, 1);
    // With no pilot the engine's step falls back to a report: the old routine's address, then both
    // arguments in decimal.
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00478f10 5 1"});
}

TEST_F(FacadeMenuOpsTest, PilotFileStepsOpenWriteAndCloseTheCurrentPilotsFile) {
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    const struct {
        std::int32_t op;
        bool result;
        const char* why;
    } steps[] = {
        {1, false, "the header needs the file open"},
        {2, false, "the body needs the file open"},
        {0, true, "opened (made with its header)"},
        {0, false, "already open"},
        {1, true, "header"},
        {2, true, "body"},
        {3, true, "closed, the written file in place"},
        {7, true, "any other value closes, also with nothing open"},
    };
    // The rows share one pilot and run in order, each relying on the file state the row before
    // left behind. The first two fail only because nothing is open yet, and the second open fails
    // only because the first one succeeded, so rows cannot be moved or dropped alone.
    for (const auto& s : steps) EXPECT_EQ(korv3::pilot_file_op(s.op), s.result) << s.op << ": " << s.why;
    const std::string bytes = pilot_bytes(pilot);
    ASSERT_GE(bytes.size(), 12u);
    // The length 12 is given because the expected bytes contain zeros; without it the string would
    // end after the first byte.
    EXPECT_EQ(bytes.substr(0, 12), std::string("\x01\0\0\0\x2f\0\0\0\0\0\0\0", 12));
    EXPECT_FALSE(pilot.changed) << "the body was written";
    EXPECT_STREQ(korv3::current_pilot_name(), "Ann");
}

TEST_F(FacadeMenuOpsTest, ACloseThatCannotPutTheWrittenFileInPlaceAnswersFalse) {
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    ASSERT_TRUE(korv3::pilot_file_op(0));
    ASSERT_TRUE(korv3::pilot_file_op(1));
    ASSERT_TRUE(korv3::pilot_file_op(2));
    // Something that is no file now stands where the written file must go.
    const std::filesystem::path target = korv3::write_path(pilot.path());
    std::filesystem::remove(target);
    // A folder with something in it cannot be replaced by moving a file onto its name, so this
    // makes the closing step fail. An empty folder would be a weaker obstacle.
    std::filesystem::create_directories(target / "in_the_way");
    // The capture starts just before the close, so that only the close's own message is searched.
    // GetCapturedStderr ends it again.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(korv3::pilot_file_op(3));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be written"), std::string::npos);
    // The failed close must leave alone what stood in its way.
    EXPECT_TRUE(std::filesystem::is_directory(target / "in_the_way"));
    // The folder is not empty, so the plain remove used above would not delete it.
    std::filesystem::remove_all(target);
    pilot.changed = false;  // nothing for its destructor to write
}

TEST_F(FacadeMenuOpsTest, TheGameSettingIsTheCampaignsFieldBasesAndThreeOtherwise) {
    RecordingEngine engine(fake.platform());
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    EXPECT_EQ(korv3::current_game_setting(), 3) << "a new campaign";
    // The cast is unchecked and relies on a new pilot starting with a campaign game as its current
    // one, which the expectation before it describes.
    auto* campaign = static_cast<korv3::CampaignGame*>(pilot.current);
    campaign->field_bases = 1;
    EXPECT_EQ(korv3::current_game_setting(), 1);
    // The training game stays owned by the pilot; current only points at it. It is no campaign
    // game, so the setting falls back from 1 to 3.
    pilot.current = pilot.training.get();
    EXPECT_EQ(korv3::current_game_setting(), 3) << "no campaign game";
    pilot.current = nullptr;
    EXPECT_EQ(korv3::current_game_setting(), 3) << "no game";
    EXPECT_STREQ(engine.current_pilot_name(), "Ann");
}

TEST_F(FacadeMenuOpsTest, KeepingTheCampaignGameNeedsOnlyAPilot) {
    RecordingEngine engine(fake.platform());
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    pilot.current = pilot.training.get();
    // True says that there was a pilot to work on, not that a game was replaced: the training game
    // is still the current one afterwards.
    EXPECT_TRUE(korv3::keep_campaign_game_hook(true)) << "a pilot without a campaign game";
    EXPECT_EQ(pilot.current, pilot.training.get());

    pilot.select_game(1);
    EXPECT_TRUE(korv3::keep_campaign_game_hook(true));
    // The checked cast proves that the hook left a campaign game as the current one, and the
    // assertion stops the test before a null is read.
    auto* next = dynamic_cast<korv3::CampaignGame*>(pilot.current);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->mission, 2) << "won: the next mission's game";
    engine.keep_campaign_game(0, 0);
    EXPECT_EQ(pilot.current, next) << "lost: the same game, set back";
    // With a pilot present the engine's step is carried out by the hook, so nothing falls back to
    // a report as it does without one.
    EXPECT_TRUE(engine.reports.empty());
}

TEST_F(FacadeMenuOpsTest, AskWithNoTextsFillsTheFirstTextAndEmptiesTheOthers) {
    qloc::TextTable table;
    // All three places are in the text so that the two without an argument show up: with "Ann" it
    // must become "[Ann||]", with no %2 or %3 left standing.
    table.texts = {{300, "[%1|%2|%3]"}};
    qloc::install_table(&table);
    RecordingEngine engine(fake.platform());
    std::vector<std::vector<std::int32_t>> seen;
    // Stands in for the message box and answers 1, which must come back as the question's own
    // answer.
    engine.message_box_override = [&](std::int32_t kind, std::int32_t title, std::int32_t text) {
        seen.push_back({kind, title, text});
        return 1u;
    };
    EXPECT_EQ(engine.ask_with_no_texts(1, 7, 300, "Ann"), 1);
    EXPECT_EQ(engine.last_override_text, "[Ann||]");
    // A null first text counts as an empty one, giving "[||]".
    EXPECT_EQ(engine.ask_with_no_texts(0, 8, 300, nullptr), 1);
    EXPECT_EQ(engine.last_override_text, "[||]");
    EXPECT_EQ(seen, (std::vector<std::vector<std::int32_t>>{{1, 7, 300}, {0, 8, 300}}));
    // The table is a local of this test, so it is taken out before it goes out of scope.
    qloc::install_table(nullptr);
}

TEST_F(FacadeMenuOpsTest, OnlyTheLoadStatePlaysTheMissionMovie) {
    RecordingEngine engine(fake.platform());
    FixedState load;
    FixedState win;
    win.is_load = false;
    // The facade looks a state up by its old address. A null answer means that no state lives
    // there, which must end in a report and not in a call on a null state.
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        if (address == kLoadState) return &load;
        if (address == kFirstWinState) return &win;
        return nullptr;
    };
    // The old mission object exists once a load was armed.
    engine.arm_load(korv3::LoadRequest{});
    const struct {
        const char* what;
        std::uint32_t address;
        std::int32_t load_answer;
        std::vector<std::string> calls;
        const char* report;  // null: none
    } cases[] = {
        {"the Load state",
         kLoadState,
         0,
         {"old call 1 72", "old call 1 76", "load 1048585 fmv.qrd c2m3", "start 1048585"},
         nullptr},
        {"a movie that does not load",
         kLoadState,
         -1,
         {"old call 1 72", "old call 1 76", "load 1048585 fmv.qrd c2m3"},
         nullptr},
        {"another fixed state", kFirstWinState, 0, {}, "0x00409320 6327920"},
        {"an unknown address", 0x1234, 0, {}, "0x00409320 4660"},
    };
    for (const auto& c : cases) {
        engine.calls.clear();
        engine.reports.clear();
        engine.load_answer = c.load_answer;
        // For the Load state the name is put together from the two old calls, campaign 2 and
        // mission 3 giving c2m3. Load answer 0 leads on to the start, while -1 ends the step
        // quietly, with neither a start nor a report. An address without a movie handle is
        // reported in decimal: 0x608E70 as 6327920.
        engine.play_mission_movie(c.address);
        EXPECT_EQ(engine.calls, c.calls) << c.what;
        EXPECT_EQ(engine.reports,
                  c.report != nullptr ? std::vector<std::string>{c.report} : std::vector<std::string>{})
            << c.what;
    }

    // With no lookup function set at all, even the Load state's address is only reported.
    engine.fixed_shell_state = nullptr;
    engine.reports.clear();
    engine.play_mission_movie(kLoadState);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00409320 6328088"}) << "no shell states";
}

TEST_F(FacadeMenuOpsTest, AModCampaignPlaysItsMissionsOwnMovieOrNone) {
    RecordingEngine engine(fake.platform());
    FixedState load;
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        return address == kLoadState ? &load : nullptr;
    };
    korv3::CampaignFile tour;
    tour.mod = "m";
    tour.key_name = "tour";
    // Both missions share world and number and differ only in the movie, so the position in the
    // campaign must pick the right one: 1 gives tour_m1, 2 the empty name.
    for (const char* movie : {"tour_m1", ""}) {
        korv3::CampaignMission m;
        m.world = "c1";
        m.number = 1;
        m.movie = movie;
        tour.missions.push_back(m);
    }
    std::string reason;
    ASSERT_TRUE(tour.start_playing(reason)) << reason;
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    const struct {
        std::int32_t position;
        std::vector<std::string> calls;
    } cases[] = {
        {1, {"load 1048585 fmv.qrd tour_m1", "start 1048585"}},
        {2, {}},  // the mission names no movie: nothing plays, and no built-in name is asked for
    };
    for (const auto& c : cases) {
        // The game belongs to this loop round and the pilot only borrows it. The last argument is
        // the position in the campaign, counted from 1.
        std::unique_ptr<korv3::CampaignGame> game = korv3::new_campaign_game(&pilot, 1, c.position);
        pilot.current = game.get();
        engine.calls.clear();
        engine.play_mission_movie(kLoadState);
        // No "old call" is expected in either row: in a mod campaign the name comes from the
        // mission itself and the old mission object is not asked.
        EXPECT_EQ(engine.calls, c.calls) << c.position;
        // Detached before the game is destroyed at the end of the round, so the pilot never points
        // at a dead game.
        pilot.current = nullptr;
    }
    EXPECT_TRUE(engine.reports.empty());
    korv3::current_pilot() = nullptr;
    // Ends the play state begun by start_playing, which would otherwise reach into later tests.
    korv3::leave_mod_campaign();
}

TEST_F(FacadeMenuOpsTest, TheSecondWinStatesMusicStartsAgainInItsOldWord) {
    RecordingEngine engine(fake.platform());
    FixedState win;
    win.is_load = false;
    win.bank = "c2m3win";
    FixedState first_win;
    first_win.is_load = false;
    first_win.bank = "c1m1win";
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        if (address == kSecondWinState) return &win;
        if (address == kFirstWinState) return &first_win;
        return nullptr;
    };
    // The playing sound is kept in the old memory 28 bytes into the state, here at 0x6099BC. The
    // test reads that word directly because it is what the next restart stops.
    const std::uint32_t word = kSecondWinState + 28;

    engine.restart_win_music(kSecondWinState);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"find c2m3win", "play 1281 1.000000"}))
        << "nothing to stop";
    EXPECT_EQ(engine.old_read32(word), 0x701u);

    engine.calls.clear();
    // The word still holds 0x701 from the first start, so 1793 is stopped before the new sound is
    // found and played. The new number 0x702 then replaces it.
    engine.restart_win_music(kSecondWinState);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop 1793", "find c2m3win", "play 1281 1.000000"}));
    EXPECT_EQ(engine.old_read32(word), 0x702u);

    // Before a bank was chosen: the old sound stops and none takes its place.
    win.bank.clear();
    engine.calls.clear();
    engine.restart_win_music(kSecondWinState);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop 1794", "find ", "play 0 1.000000"}));
    // Playing sound 0 answers 0, and that 0 is stored too. Were the stale 0x702 kept, a later
    // restart would stop it a second time.
    EXPECT_EQ(engine.old_read32(word), 0u);

    engine.calls.clear();
    // The first Win state has a bank of its own, so it is turned down for its address and not for
    // lack of a sound.
    for (const std::uint32_t address : {kFirstWinState, kLoadState, 0x1234u})
        engine.restart_win_music(address);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(engine.reports,
              (std::vector<std::string>{"0x0047abe0 6327920", "0x0047abe0 6328088", "0x0047abe0 4660"}));
    // A state that was turned down must not have its word written either.
    EXPECT_EQ(engine.old_read32(kFirstWinState + 28), 0u);
}

TEST_F(FacadeMenuOpsTest, TheBriefingReadsTheMissionsWaynetAndLoadCompleteFlag) {
    RecordingEngine engine(fake.platform());
    korv3::MissionState& state = korv3::mission_state();
    // The mission state is shared by the whole program, so both fields are saved here and put back
    // at the end.
    const std::int32_t saved_waynet = state.waynet;
    const std::uint8_t saved_complete = state.load_complete;
    const struct {
        std::int32_t waynet;
        std::uint8_t complete;
        std::uint32_t value;
        bool flag;
    } cases[] = {{0, 0, 0u, false}, {0x100020, 1, 0x100020u, true}, {-1, 2, 0xFFFFFFFFu, true}};
    // The value passes on the bits of waynet unchanged, so -1 reads as 0xFFFFFFFF. The flag is
    // true for any value but zero, which the row with 2 shows.
    for (const auto& c : cases) {
        state.waynet = c.waynet;
        state.load_complete = c.complete;
        EXPECT_EQ(engine.mission_state_value(), c.value) << c.waynet;
        // The cast makes a failure print the number; a uint8_t would be printed as a character.
        EXPECT_EQ(engine.mission_state_flag(), c.flag) << static_cast<int>(c.complete);
    }
    state.waynet = saved_waynet;
    state.load_complete = saved_complete;
}

// The Instant Action tally's calls, as entry 8 of the mech animation table hears them.
std::vector<std::pair<std::int32_t, std::int32_t>> g_tallied;
std::int32_t tally(std::int32_t code, std::int32_t amount) {
    g_tallied.emplace_back(code, amount);
    return 0;
}

TEST_F(FacadeMenuOpsTest, PendingScoresGoToTheTallyByTheirSideAndAreCleared) {
    RecordingEngine engine(fake.platform());
    korv3::MechData chassis;
    chassis.chassis = 4;
    korv3::MechData no_chassis;  // chassis -1
    struct Mech {
        const char* what;
        std::uint32_t side;
        korv3::MechData* data;
        std::uint32_t pending;
        bool registered;
        std::int32_t code;  // 0: not tallied
    };
    // All rows with data share chassis 4 or none, so the differing codes come from the side alone:
    // 76 for the player's own mech, 80 for a friend, 84 for any other. Code 0 marks a mech that
    // must be passed over.
    const Mech mechs[] = {
        {"the player's", 2, &chassis, 11, true, 76},
        {"on the player's side", 4, &chassis, 12, true, 80},
        {"an enemy", 8, &chassis, 13, true, 84},
        {"nothing pending", 4, &chassis, 0, true, 0},
        {"without a chassis", 8, &no_chassis, 14, true, 0},
        {"without data", 8, nullptr, 15, true, 0},
        {"not a registered mech", 8, &chassis, 16, false, 0},
    };
    std::vector<std::unique_ptr<korv3::VehicleRecord>> records;
    // Placed first in the list, so the walk must step over a dead handle and still reach the mechs
    // behind it.
    std::vector<std::uint32_t> sensors{0x7FFFFFF0u};  // a handle that names nothing
    for (const Mech& m : mechs) {
        auto v = std::make_unique<korv3::VehicleRecord>();
        v->block.side = m.side;
        // The mask 2 | 4 is 6. Side 4 shares a bit with it and is a friend, while side 8 shares
        // none and counts as an enemy.
        v->block.friends = 2 | 4;
        v->data = m.data;
        v->kill_notice = m.pending;
        if (m.registered) korv3::mech_set_add(v.get());
        sensors.push_back(engine.handle_for(v.get()));
        records.push_back(std::move(v));
    }
    korv3::MechAnimCallbacks& table = korv3::mech_anim_callbacks();
    // A copy of the whole table, because the reference above changes the one the program uses.
    const korv3::MechAnimCallbacks saved = table;
    table.ia_add_score = &tally;
    g_tallied.clear();

    engine.start_pending_motions();
    EXPECT_TRUE(g_tallied.empty()) << "without the sensors' list nothing is read";
    EXPECT_EQ(engine.player_score(), 0u) << "no simulated player mech";

    korv3::command_target_env().sensor_entities = &sensors;
    korv3::mech_player_refs().mech = records[0].get();
    // The score answered is the player's friends mask, 2 | 4 = 6, not a count of points.
    EXPECT_EQ(engine.player_score(), 6u);
    engine.start_pending_motions();
    // The calls come in the order of the sensors' list, each with the mech's code and its pending
    // amount.
    EXPECT_EQ(g_tallied, (std::vector<std::pair<std::int32_t, std::int32_t>>{{76, 11}, {80, 12}, {84, 13}}));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bool tallied = mechs[i].code != 0;
        // Only a tallied mech is cleared. The ones passed over keep what they had, for example 14
        // for the mech without a chassis.
        EXPECT_EQ(records[i]->kill_notice, tallied ? 0u : mechs[i].pending) << mechs[i].what;
    }

    // Without a simulated player mech every mech is counted as another's; a
    // cleared score is not counted twice.
    g_tallied.clear();
    korv3::mech_player_refs().mech = nullptr;
    records[0]->kill_notice = 21;
    records[1]->kill_notice = 22;
    table.ia_add_score = nullptr;
    // With no tally function set the step must not call through the null entry, yet it still
    // clears both scores.
    engine.start_pending_motions();
    EXPECT_TRUE(g_tallied.empty());
    EXPECT_EQ(records[0]->kill_notice, 0u) << "cleared even without a tally to hear it";
    table.ia_add_score = &tally;
    // The tally is back, but 21 and 22 were cleared in the round before, so nothing is left to
    // hand over.
    engine.start_pending_motions();
    EXPECT_TRUE(g_tallied.empty());
    records[1]->kill_notice = 0;
    records[0]->kill_notice = 23;
    engine.start_pending_motions();
    // The same mech that gave 76 before now gives 84: without a player mech to compare with,
    // neither its identity nor its side helps it.
    EXPECT_EQ(g_tallied, (std::vector<std::pair<std::int32_t, std::int32_t>>{{84, 23}}));

    table = saved;
    // The list is a local vector and the shared environment holds a pointer to it, so the pointer
    // is cleared before the vector goes. The registry is emptied for the same reason, as it still
    // names the records.
    korv3::command_target_env().sensor_entities = nullptr;
    korv3::reset_mech_registry();
}

}  // namespace

// The debriefing's rows: each registered mech of the sensors' list in its
// order, the player's with controller 0, the squad's mechs a brain drives
// numbered from 1, any other -1; the kill tallies as six words; the pilot's
// name.
TEST_F(FacadeMenuOpsTest, TheMissionsMechsAreTheSensorsMechsWithTheirControllersAndTallies) {
    RecordingEngine engine(fake.platform());
    korv3::MechData chassis;
    chassis.chassis = 4;
    korv3::ai::AiParams params;
    params.pilot = "Bob";
    // One brain serves every mech that needs one. Its pilot name, Bob, is what a driven mech's row
    // shows.
    korv3::ai::Brain brain(nullptr, params);
    struct Mech {
        std::uint32_t side;
        std::uint8_t flags;
        bool brain;
        bool registered;
    };
    const Mech mechs[] = {
        {1, 0, false, true},                     // the player's
        {2, korv3::ai::kSquadFlag, true, true},  // an enemy's squad is no lance of ours, but numbered alike
        {1, 0, true, true},                      // a friend outside the squad
        {1, korv3::ai::kSquadFlag, true, true},  // a lancemate
        {1, korv3::ai::kSquadFlag, true, false}, // not a registered mech
    };
    std::vector<std::unique_ptr<korv3::VehicleRecord>> records;
    std::vector<std::uint32_t> sensors;
    for (const Mech& m : mechs) {
        auto v = std::make_unique<korv3::VehicleRecord>();
        v->block.side = m.side;
        v->block.flags = m.flags;
        v->data = &chassis;
        if (m.brain) v->brain = &brain;
        if (m.registered) korv3::mech_set_add(v.get());
        sensors.push_back(engine.handle_for(v.get()));
        records.push_back(std::move(v));
    }
    // Six different numbers, so a swapped or dropped word shows in the row's score.
    records[0]->kill_tally = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(engine.mission_mechs().empty()) << "no sensors' list";
    korv3::command_target_env().sensor_entities = &sensors;
    // The rows find the player through the vehicle reference; the pending scores above use the
    // mech reference instead.
    korv3::mech_player_refs().vehicle = records[0].get();
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;

    const std::vector<korv3::GameEngine::DebriefMech> rows = engine.mission_mechs();
    // Five handles give four rows, since the last mech is not registered.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].handle, sensors[0]);
    EXPECT_EQ(rows[0].is_player, 1);
    EXPECT_EQ(rows[0].controller, 0);
    EXPECT_EQ(rows[0].name, "Ann");
    EXPECT_EQ(rows[0].score, (std::array<std::int32_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows[1].controller, 1);
    EXPECT_EQ(rows[1].team, 2u);
    EXPECT_EQ(rows[2].controller, -1);
    // Numbers run on over the squad mechs of either side: the enemy's took 1, the friend outside
    // the squad got -1 without using a number up, so the lancemate gets 2.
    EXPECT_EQ(rows[3].controller, 2);
    EXPECT_EQ(rows[3].name, "Bob");

    korv3::MechStatusRecord status;
    EXPECT_TRUE(engine.mech_status(sensors[3], &status));
    EXPECT_EQ(status.chassis, 4);
    EXPECT_FALSE(engine.mech_status(sensors[4], &status)) << "not a registered mech";
    // A handle that names nothing is answered with false, just like a mech that is not registered.
    EXPECT_FALSE(engine.mech_status(0x7FFFFFF0u, &status));

    korv3::current_pilot() = nullptr;
    korv3::mech_player_refs().vehicle = nullptr;
    korv3::command_target_env().sensor_entities = nullptr;
    // The brain belongs to the test and is shared by several records, so it is detached from each
    // before they are destroyed.
    for (auto& v : records) v->brain = nullptr;
    korv3::reset_mech_registry();
}
