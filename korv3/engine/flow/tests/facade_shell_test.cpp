// The facade's shell operations: the Load state's request by game kind, the
// arming, the campaign questions and the multiplayer pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/dialog.h"
#include "korv3/calls/call_tables.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/engine/entities/entity_registry.h"
#include "korv3/engine/flow/tests/scratch_pilot_test.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net/message_layer.h"
#include "korv3/net/tests/fake_transport.h"
#include "korv3/net_editor/mods_edit.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/testing.h"
#include "upgrades/editor/editor_message.h"

namespace {

// Writes down every unported report with its arguments.
using RecordingEngine = fakeplat::ReportingEngine;

// Puts the current pilot and the mods' worlds back after each test.
class FacadeShellTest : public fakeplat::ScratchPilotTest {
protected:
    // The list of mod worlds is shared, so it is saved and emptied after the base fixture is set
    // up. A test that needs mod worlds puts in its own and need not clean up.
    void SetUp() override {
        ScratchPilotTest::SetUp();
        saved_worlds_ = korv3::mod_worlds();
        korv3::mod_worlds().clear();
    }
    void TearDown() override {
        // Preparing a load leaves the engine mode at the game's kind, so it goes back to 0 here.
        // The base fixture is torn down last, the reverse of the order in SetUp.
        korv3::set_engine_mode(0);
        korv3::mod_worlds() = saved_worlds_;
        ScratchPilotTest::TearDown();
    }

private:
    std::vector<std::string> saved_worlds_;
};

// kind picks the game that receives a and b; training uses just a. mod_worlds is how many mod
// worlds are listed for the case, and gone_line whether the fallback to world 0 is to be printed.
struct LoadCase {
    const char* what;
    std::int32_t kind;
    std::int32_t a, b;  // campaign operation and mission, IA world and mission, training lesson
    std::int32_t mod_worlds;
    std::int32_t world, mission, variant;
    bool gone_line;
};

TEST_F(FacadeShellTest, TheLoadRequestIsFilledByTheGamesKind) {
    // Campaign operation 1 loads world 0 while operation 4 loads world 4, and training lesson 3
    // becomes mission 3 of world 5. With one mod world listed, world 9 is kept but 12 falls back
    // to world 0; with none, 9 falls back too. The fallback also takes world 0's variant, 1.
    const LoadCase cases[] = {
        {"campaign", 1, 4, 5, 0, 4, 5, 0, false},
        {"campaign, first operation", 1, 1, 3, 0, 0, 3, 0, false},
        {"training", 4, 3, 0, 0, 5, 3, 1, false},
        {"Instant Action, world 2", 2, 2, 4, 0, 2, 4, 3, false},
        {"Instant Action, world 0", 2, 0, 1, 0, 0, 1, 1, false},
        {"Instant Action, world 6", 2, 6, 2, 0, 6, 2, 0, false},
        {"Instant Action, a gone mod's world", 2, 9, 2, 0, 0, 2, 1, true},
        {"Instant Action, a gone mod's far world", 2, 12, 2, 1, 0, 2, 1, true},
        {"Instant Action, an enabled mod's world", 2, 9, 2, 1, 9, 2, 0, false},
        {"multiplayer", 3, 7, 2, 0, 7, 2, 0, false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The list gets its length anew for each case, so a world listed for one case is not there
        // for the next.
        korv3::mod_worlds().assign(static_cast<std::size_t>(c.mod_worlds), "modworld");
        korv3::PilotFile pilot("Vasquez");
        korv3::current_pilot() = &pilot;
        // This game is built for every kind but becomes current for kind 1 alone; elsewhere a and
        // b are just numbers passed to its constructor.
        auto campaign = std::make_unique<korv3::CampaignGame>(&pilot, c.a, c.b);
        switch (c.kind) {
            case 1:
                pilot.current = campaign.get();
                break;
            case 2:
                pilot.action->world_index = c.a;
                pilot.action->scenario_mission = c.b;
                pilot.current = pilot.action.get();
                break;
            case 3:
                pilot.multiplayer->world = c.a;
                pilot.multiplayer->mission = c.b;
                pilot.current = pilot.multiplayer.get();
                break;
            case 4:
                pilot.training->lesson = c.a;
                pilot.current = pilot.training.get();
                break;
        }
        RecordingEngine engine(fake.platform());
        // The engine writes its lines to standard output, so the capture has to surround the call.
        // It ends before the ASSERT below, whose early return would otherwise leave the capture
        // running.
        testing::internal::CaptureStdout();
        engine.prepare_mission_load(0, 0, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(engine.load_armed());
        const korv3::LoadRequest& r = engine.armed_request();
        EXPECT_EQ(r.world, c.world);
        EXPECT_EQ(r.mission_number, c.mission);
        EXPECT_EQ(r.variant, c.variant);
        // For a network game the request points at the pilot's own multiplayer game, not at a
        // copy, so the request is good only as long as that pilot lives. Every other kind leaves
        // it null.
        EXPECT_EQ(r.multiplayer, c.kind == 3 ? pilot.multiplayer.get() : nullptr);
        EXPECT_EQ(r.one, 1);
        EXPECT_EQ(r.selection_kind, 9) << "no selection of the game's";
        EXPECT_EQ(r.mission_id, -1);
        // Every kind loads in its own engine mode.
        EXPECT_EQ(korv3::engine_mode(), c.kind);
        // The line names the world that was asked for, not the one loaded: the far case says that
        // world 12 is gone, although the request holds world 0.
        const std::string line = "kv3: Instant Action's world " + std::to_string(c.a) +
                                 " is gone (a mod no longer enabled?): c1 instead\n";
        std::string expected = c.gone_line ? line : std::string();
        // Instant Action says its mode and its mission's archive, which no
        // game folder here holds.
        if (c.kind == 2) {
            // The archive is built from the world really loaded. The gone world 9 with mission 2
            // therefore gives qbd\c1\readeria2.qbd, and these lines come after the one about the
            // gone world.
            const std::string archive = std::string("qbd\\") + korv3::world_name(c.world) + "\\readeria" +
                                        std::to_string(c.mission) + ".qbd";
            expected += "kv3: Instant Action loads in engine mode 2: " + archive + "\n";
            expected +=
                "kv3: Instant Action: " + archive +
                " is not in the game files: the mission has no start places, so its launch goes back to the "
                "main menu\n";
        }
        EXPECT_EQ(out, expected) << "a gone world said once, and Instant Action's archive";
        EXPECT_TRUE(engine.reports.empty());
        korv3::current_pilot() = nullptr;
    }
}

TEST_F(FacadeShellTest, EachGameKindLoadsInItsOwnEngineMode) {
    struct ModeCase {
        std::int32_t kind;
        std::int32_t mode;
    };
    // -1 no game, 0 the lab, 1 campaign, 2 Instant Action, 3 network game, 4 training.
    const ModeCase cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 0}, {9, 0}};
    // Kinds without a mission mode of their own, here -1, 5 and 9, share mode 0 with the lab.
    for (const ModeCase& c : cases)
        EXPECT_EQ(korv3::engine_mode_of_kind(c.kind), c.mode) << "kind " << c.kind;
    // The mission block name and waynet of the mode are the Instant Action ones.
    EXPECT_EQ(korv3::mission_block_name(korv3::engine_mode_of_kind(2), 3), "ia3");
    // The block name is the mode's prefix followed by the mission number: kind 3 gives mp and 1
    // gives mp1, kind 1 gives m and 2 gives m2. A wrong mode would therefore look for the wrong
    // mission blocks.
    EXPECT_EQ(korv3::mission_block_name(korv3::engine_mode_of_kind(3), 1), "mp1");
    EXPECT_EQ(korv3::mission_block_name(korv3::engine_mode_of_kind(1), 2), "m2");
    EXPECT_EQ(korv3::action_mission_archive("c2", 3), "qbd\\c2\\readeria3.qbd");
}

// An Instant Action mission whose archive the game folder holds is only
// named; without it the load goes on (the Load state comes up, the launch
// then finds no start) after a line that says what is missing.
TEST_F(FacadeShellTest, InstantActionNamesItsArchiveAndSaysWhenTheGameFilesLackIt) {
    kv3test::TempDir game;
    // The mount list is shared and the folder belongs to this test alone, so the old list is kept
    // and set again at the end.
    const korv3::Mounts saved = korv3::mount_list();
    korv3::add_mount(game.path().string().c_str());
    // One letter is enough content, because this check asks just whether the archive is there. The
    // engine's name for it has backslashes, and the lookup has to lead from that name to this path
    // in the mounted folder.
    kv3test::write_file(game.path() / "qbd" / "c1" / "readeria1.qbd", "x");
    struct ArchiveCase {
        std::int32_t world, mission;
        const char* archive;
        bool there;
    };
    // Both missing archives differ from the present one in a single part, once the mission number
    // and once the world. A lookup that ignored either part would wrongly find a file.
    const ArchiveCase cases[] = {{0, 1, "qbd\\c1\\readeria1.qbd", true},
                                 {0, 3, "qbd\\c1\\readeria3.qbd", false},
                                 {1, 1, "qbd\\c2\\readeria1.qbd", false}};
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.archive);
        korv3::PilotFile pilot("Vasquez");
        korv3::current_pilot() = &pilot;
        pilot.action->world_index = c.world;
        pilot.action->scenario_mission = c.mission;
        pilot.current = pilot.action.get();
        RecordingEngine engine(fake.platform());
        testing::internal::CaptureStdout();
        engine.prepare_mission_load(0, 0, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(engine.load_armed()) << "the load goes on";
        EXPECT_EQ(korv3::engine_mode(), 2);
        std::string expected = std::string("kv3: Instant Action loads in engine mode 2: ") + c.archive + "\n";
        if (!c.there)
            expected +=
                std::string("kv3: Instant Action: ") + c.archive +
                " is not in the game files: the mission has no start places, so its launch goes back to "
                "the main menu\n";
        EXPECT_EQ(out, expected);
        korv3::current_pilot() = nullptr;
    }
    korv3::set_mount_list(saved);
}

TEST_F(FacadeShellTest, AGoneWorldIsNotSaidWhileTheEngineIsQuiet) {
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.action->world_index = 10;
    pilot.current = pilot.action.get();
    RecordingEngine engine(fake.platform());
    // quiet holds back the printed line and nothing else: world 10, with no mod worlds listed,
    // still becomes world 0 in the armed request.
    engine.quiet = true;
    testing::internal::CaptureStdout();
    engine.prepare_mission_load(0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine.armed_request().world, 0);
}

TEST_F(FacadeShellTest, WithoutAGameKindTheLoadIsReportedDisarmedAndTheMainStateAskedFor) {
    RecordingEngine engine(fake.platform());
    std::vector<std::int32_t> asked;
    engine.fixed_state_by_id = [&](std::int32_t id) -> qgame::State* {
        asked.push_back(id);
        return nullptr;
    };
    // A load is armed by hand first. Otherwise the later check for no armed load would pass even
    // if prepare_mission_load did not disarm anything.
    engine.arm_load(korv3::LoadRequest{});
    ASSERT_TRUE(engine.load_armed());
    // Without a pilot there is no game to give a mission id, so the report ends in -1 whatever the
    // three arguments are, and fixed state 2 is asked for.
    engine.prepare_mission_load(1, 2, 3);  // no pilot
    EXPECT_FALSE(engine.load_armed());
    EXPECT_EQ(engine.reports, std::vector<std::string>{"the Load state of this game -1"});
    EXPECT_EQ(asked, std::vector<std::int32_t>{2});

    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.current = pilot.lab.get();  // the lab is no kind a mission loads
    // The hook packs its three arguments into one number so that their order can be seen: 1, 2 and
    // 3 give 100 + 20 + 3 = 123, which then ends the report.
    engine.game_mission_id = [](korv3::Game&, std::int32_t a, std::int32_t b, std::int32_t c) {
        return a * 100 + b * 10 + c;
    };
    engine.prepare_mission_load(1, 2, 3);
    EXPECT_EQ(engine.reports.back(), "the Load state of this game 123");
    EXPECT_FALSE(engine.load_armed());
}

TEST_F(FacadeShellTest, ArmingGivesTheOldObjectsTheirAddressesOnceAndTakesTheSelection) {
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.training->lesson = 2;
    pilot.current = pilot.training.get();
    RecordingEngine engine(fake.platform());
    // The three selection values must arrive in the request unchanged and in this order. Without
    // this hook the request carries selection kind 9, as the test of the game kinds shows.
    engine.game_selection = [](korv3::Game&) { return korv3::LoadSelection{4, 0x100123, 7}; };
    engine.prepare_mission_load(0, 0, 0);
    const std::uint32_t game = engine.old_game_address();
    const std::uint32_t mission = engine.old_mission_address();
    EXPECT_NE(game, 0u);
    // The mission object lies 256 bytes after the game object, so the two addresses depend on each
    // other.
    EXPECT_EQ(mission, game + 256);
    // This word is how old code finds the game: arming must write the game's address there.
    EXPECT_EQ(engine.old_read32(korv3::kOldMissionStartWord), game);
    EXPECT_EQ(engine.armed_request().selection_kind, 4);
    EXPECT_EQ(engine.armed_request().selection_config, 0x100123u);
    EXPECT_EQ(engine.armed_request().selection_value, 7);

    // The word is wiped to show that the second call writes it again, even though the addresses
    // themselves stay those of the first.
    engine.old_write32(korv3::kOldMissionStartWord, 0);
    engine.prepare_mission_load(0, 0, 0);
    EXPECT_EQ(engine.old_game_address(), game) << "the addresses are given once";
    EXPECT_EQ(engine.old_mission_address(), mission);
    EXPECT_EQ(engine.old_read32(korv3::kOldMissionStartWord), game);

    // A load marked as done once is not armed again.
    engine.load_once = true;
    // The lesson changes from 2 to 4, but the request still says mission 2, so the call left the
    // earlier request untouched.
    pilot.training->lesson = 4;
    engine.prepare_mission_load(0, 0, 0);
    EXPECT_EQ(engine.armed_request().mission_number, 2);
}

TEST_F(FacadeShellTest, CampaignQuestionsAndTheWinMovie) {
    RecordingEngine engine(fake.platform());
    // Only operation 4, mission 6 is the last mission; 3,6 shows that the mission number alone
    // does not decide. The flag is true for the first missions listed, 1,1 and 3,1, and also for
    // 4,4, so a test for mission 1 would not be enough.
    const struct {
        std::int32_t operation, mission;
        bool last, flag;
    } cases[] = {{1, 1, false, true},  {1, 2, false, false}, {3, 1, false, true}, {4, 4, false, true},
                 {4, 5, false, false}, {4, 6, true, false},  {3, 6, false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine.campaign_last_mission(c.operation, c.mission), c.last)
            << c.operation << "," << c.mission;
        EXPECT_EQ(engine.campaign_mission_flag(c.operation, c.mission), c.flag)
            << c.operation << "," << c.mission;
    }
    EXPECT_STREQ(engine.win_movie_name(), "c4win");
    // Without a pilot the kind is -1, which keeps it apart from the lab's 0.
    EXPECT_EQ(engine.current_game_kind(), -1);

    // There is no pilot whose campaign could be kept, so the call ends as a report that carries
    // the operation and mission.
    engine.keep_campaign_game(5, 1);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00478f10 5 1"}) << "no pilot";
}

// A multiplayer game-menu state as the shell keeps it.
class PagesState : public korv3::MenuStateCalls {
public:
    void back() override {}
    // The reference lets the engine write the address straight into this object, where the test
    // reads it back from screen.
    std::uint32_t& menu_screen_address() override { return screen; }
    korv3::MultiplayerPages* multiplayer_pages() override { return &pages; }
    std::uint32_t screen = 0;
    // Pages count from 1 but the screens from 0: page 1 is 0x2000000 and page 2 is 0x2100000. The
    // engine gets a pointer to this record, so the page and flag of one call are still there at
    // the next.
    korv3::MultiplayerPages pages{0, false, {0x2000000, 0x2100000, 0x2200000}};
};

TEST_F(FacadeShellTest, MultiplayerPagesTakeTheirScreenAndSayTheLobbyAndThePage) {
    RecordingEngine engine(fake.platform());
    PagesState state;
    constexpr std::uint32_t kState = 0x1800000;
    // A single address leads to the state. Any other gives null, and the facade must then report.
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        return address == kState ? &state : nullptr;
    };
    std::vector<std::pair<std::int32_t, std::uint32_t>> entered;
    engine.page_entered = [&](std::int32_t page, std::uint32_t screen) {
        entered.emplace_back(page, screen);
    };

    // 0x1234 names no state, so showing and entering both fall back to their reports, where the
    // address appears as 4660.
    engine.show_menu_screen(0x1234, 2, 1);
    engine.menu_screen_entered(0x1234);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x0049cb00 4660 2 1", "0x0049cb20 4660"}));

    testing::internal::CaptureStdout();
    // Showing a page sets the page and the enter flag, and entering acts on them, so the order
    // matters. Page 2 is entered twice with the flag set: the lobby count goes to 1 and 2, and the
    // hook hears both. Page 1 is entered with the flag 0, so the count stays at 2 and the hook
    // hears nothing.
    engine.show_menu_screen(kState, 2, 1);
    engine.menu_screen_entered(kState);
    engine.menu_screen_entered(kState);
    engine.show_menu_screen(kState, 1, 0);
    engine.menu_screen_entered(kState);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "kv3: lobby entered 1, scores: none\n"
              "kv3: multiplayer page 2\n"
              "kv3: lobby entered 2, scores: none\n"
              "kv3: multiplayer page 1\n")
        << "the page is said when it changes; the lobby on every entry";
    EXPECT_EQ(state.screen, 0x2000000u) << "page 1's screen";
    EXPECT_EQ(engine.lobby_entries(), 2);
    const std::vector<std::pair<std::int32_t, std::uint32_t>> want = {{2, 0x2100000}, {2, 0x2100000}};
    EXPECT_EQ(entered, want) << "only entries with the enter flag reach the page's screen";

    // The lobby's scores as its scores list shows them, joined: the list it
    // filled at its entry (the last game's lines), not the game record's
    // board, which the roster's rebuild has emptied of them by then.
    class ScoresScreen : public qtwod::Dialog, public korv3::MenuScreenCalls {
    public:
        void update_screen(double) override {}
        void exchange(bool) override {}
        std::uint8_t set_done(std::uint8_t) override { return 0; }
        std::uint8_t done() const override { return 0; }
        const std::vector<std::string>* score_rows() const override { return &rows; }
        // Two rows are needed to see how they are joined: the printed line puts a bar between
        // them.
        std::vector<std::string> rows = {"Red ( 3 )", "Vasquez 3"};
    } lobby;
    // Index 1 is page 2's screen, the lobby. Registering the dialog gives it a 32-bit address that
    // the engine can follow back to the object, which the plain numbers used until now did not
    // allow.
    state.pages.screens[1] = engine.register_screen(&lobby, 86108);
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    auto stale = std::make_unique<korv3::ScoreLine>();
    // The board says 0 where the screen's list says 3, so the printed score shows which of the two
    // was read.
    stale->text = "Vasquez 0";
    pilot.multiplayer->board.lines.push_back(std::move(stale));
    // The page changes from 1 back to 2, so the page line is printed again, and the lobby count
    // goes on to 3 because it belongs to the engine and not to a page.
    engine.show_menu_screen(kState, 2, 1);
    testing::internal::CaptureStdout();
    engine.menu_screen_entered(kState);
    korv3::current_pilot() = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "kv3: lobby entered 3, scores: Red ( 3 ) | Vasquez 3\nkv3: multiplayer page 2\n");
}

}  // namespace

namespace {

TEST_F(FacadeShellTest, DebriefValuesGoToTheOldMissionObjectAtMostFour) {
    RecordingEngine engine(fake.platform());
    constexpr std::uint32_t kScreen = 0x3000000;
    // Six values, 10 to 15, follow the total, which sits four bytes before them. That is more than
    // the mission object has slots for: a fifth would land at 180 + 4 * 4 = 196, where the total
    // belongs.
    for (std::uint32_t i = 0; i < 6; ++i) engine.old_write32(kScreen + 80868 + 4 * i, 10 + i);
    engine.old_write32(kScreen + 80864, 99);

    // The old mission object has no address until a load is armed, so the first call has nowhere
    // to put the values and reports instead.
    EXPECT_EQ(engine.debrief_results(kScreen, 2), nullptr);
    EXPECT_EQ(engine.reports.size(), 1u) << "no game armed: the mission object is reported";
    EXPECT_EQ(engine.reports[0].rfind("0x0040a0f0", 0), 0u);

    // An empty request is enough here: arming is what gives the old game and mission objects their
    // addresses.
    engine.arm_load(korv3::LoadRequest{});
    const std::uint32_t mission = engine.old_mission_address();
    EXPECT_EQ(engine.game_mission_address(engine.old_game_address()), mission);
    // A count of 2 copies 10 and 11, a count of 6 is cut to four values, and -5 copies none. The
    // total is written in all three cases.
    const struct {
        std::int32_t count;
        std::uint32_t slots[4];
    } cases[] = {{2, {10, 11, 0, 0}}, {6, {10, 11, 12, 13}}, {-5, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // The four slots and the total are wiped before each count, so values copied for the count
        // before cannot pass as this one's.
        for (std::uint32_t i = 0; i < 4; ++i) engine.old_write32(mission + 180 + 4 * i, 0);
        engine.old_write32(mission + 196, 0);
        (void)engine.debrief_results(kScreen, c.count);
        for (std::uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(engine.old_read32(mission + 180 + 4 * i), c.slots[i]) << c.count << " slot " << i;
        }
        EXPECT_EQ(engine.old_read32(mission + 196), 99u) << "the total, never a fifth slot";
    }
}

TEST_F(FacadeShellTest, UndoingAMissionGivesTheCampaignItsItemsBack) {
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    // A newly made pilot's current game is its first campaign game, and the cast relies on that.
    // With another kind of game as the current one, using the result would be undefined.
    auto* campaign = static_cast<korv3::CampaignGame*>(pilot.current);
    // The value at the start and the value now differ, so restoring it is visible: 1 has to become
    // 3 again.
    campaign->field_bases_at_start = 3;
    campaign->field_bases = 1;
    RecordingEngine engine(fake.platform());
    std::vector<std::int32_t> collected;
    // The store arrives by reference and its address is compared, so a copy of the campaign's
    // store, or another store, would fail the check.
    engine.mission_salvage = [&](korv3::Store& into, std::int32_t flag) {
        EXPECT_EQ(&into, &campaign->returned_items()) << "a campaign's mechs come back into store B";
        collected.push_back(flag);
    };
    // With false as the first argument the hook runs and receives the second as its flag. With
    // true the mission is undone instead: field_bases gets its saved value and the hook is not
    // called, so the list stays at one entry.
    engine.collect_salvage(false, 1);
    EXPECT_EQ(collected, std::vector<std::int32_t>{1});
    engine.collect_salvage(true, 0);
    EXPECT_EQ(campaign->field_bases, 3) << "the saved value restored";
    EXPECT_EQ(collected.size(), 1u);
    korv3::current_pilot() = nullptr;
    engine.collect_salvage(false, 1);  // no pilot: nothing
    EXPECT_EQ(collected.size(), 1u);
}

}  // namespace

namespace {

TEST_F(FacadeShellTest, NetworkPlayIsSwitchedOnceEachWayWithTheDroppedMessageTypesHandler) {
    RecordingEngine engine(fake.platform());
    std::vector<std::string> calls;
    // Both hooks write into one list, which makes their order visible: the network game's handling
    // has to go before the session service stops.
    engine.net_game_remove = [&] { calls.push_back("remove"); };
    engine.stop_session_service = [&] { calls.push_back("stop"); };
    // The choices are set by hand so that their clearing can be seen when network play is switched
    // off.
    engine.net_marks.choices[0] = engine.net_marks.choices[1] = true;
    // An entry counts only while it still holds a handler, so the count comes out the same whether
    // removing one erases the entry or just empties it.
    const auto handlers_of_12 = [] {
        int n = 0;
        for (const korv3::HandlerEntry& e : qnet::session_state().handlers)
            n += e.type == 12 && e.handler ? 1 : 0;
        return n;
    };
    // The number of handlers is compared with this one and not with 0, because the session's table
    // is shared and may already hold some of type 12.
    const int before = handlers_of_12();

    EXPECT_FALSE(engine.set_multiplayer(false)) << "already off: nothing";
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(engine.set_multiplayer(true));
    EXPECT_TRUE(engine.set_multiplayer(true));
    EXPECT_FALSE(engine.net_marks.single_player);
    EXPECT_EQ(handlers_of_12(), before + 1) << "one handler, however often it is asked";

    // One switch off undoes both calls that switched it on: network play is a state, not a count
    // of requests. Each hook therefore runs once.
    EXPECT_FALSE(engine.set_multiplayer(false));
    EXPECT_EQ(calls, (std::vector<std::string>{"remove", "stop"}));
    EXPECT_TRUE(engine.net_marks.single_player);
    EXPECT_FALSE(engine.net_marks.choices[0]);
    EXPECT_FALSE(engine.net_marks.choices[1]);
    EXPECT_EQ(handlers_of_12(), before);
    EXPECT_FALSE(engine.multiplayer());
}

// MULTIPLAYER from the menus: with no session set up by the program's start the switch asks the
// platform for a transport and sets the message layer up on it (HOST then has one to host on); off
// again, the transport is stopped after the message layer has let go of it. A session the start set
// up (kv3 --host) is kept: no second transport is made, and none is stopped.
TEST_F(FacadeShellTest, NetworkPlayFromTheMenusMakesItsTransportAndStopsItAfterwards) {
    kv3test::FakeTransport made;
    std::vector<std::string> calls;
    // The hooks are set on a copy of the platform record, so the fixture's own platform keeps what
    // it had.
    korv3::Platform record = fake.platform();
    record.make_transport = [&]() -> qnet::Transport* {
        calls.push_back("make");
        return &made;
    };
    record.stop_network = [&] {
        // The hook looks at the session at the moment it is called. If the message layer still
        // held the transport then, it would be left pointing at one that is being stopped.
        calls.push_back(qnet::session_state().transport == nullptr ? "stop after the layer let go" : "stop too early");
    };
    {
        RecordingEngine engine(record);
        ASSERT_TRUE(engine.set_multiplayer(true));
        EXPECT_EQ(calls, std::vector<std::string>{"make"});
        EXPECT_TRUE(qnet::session_state().initialised);
        EXPECT_EQ(qnet::session_state().transport, &made);
        // The layer passes the call on to the transport it was given, so the fake's counter shows
        // that the session really uses it.
        korv3::net_keep_alive();
        EXPECT_EQ(made.keep_alives, 1) << "a box's frames serve the transport";
        EXPECT_FALSE(engine.set_multiplayer(false));
        EXPECT_EQ(calls, (std::vector<std::string>{"make", "stop after the layer let go"}));
        EXPECT_FALSE(qnet::session_state().initialised);
        // On again: a fresh transport, as a second visit to MULTIPLAYER needs.
        ASSERT_TRUE(engine.set_multiplayer(true));
        // Make, stop and make again are three calls. The fake hands out the same object both
        // times, so the count is what shows that the platform was asked anew.
        EXPECT_EQ(calls.size(), 3u);
        EXPECT_FALSE(engine.set_multiplayer(false));
    }
    // The second visit above ended with a stop of its own. The list is emptied so that the checks
    // below see just what the next engine does.
    calls.clear();
    kv3test::FakeTransport started;
    // The session is set up before the engine exists, on a different fake. The pointer check below
    // then tells whether switching on kept this transport or replaced it.
    korv3::net_session_init(&started);
    {
        RecordingEngine engine(record);
        ASSERT_TRUE(engine.set_multiplayer(true));
        EXPECT_TRUE(calls.empty()) << "the program's start set the session up";
        EXPECT_EQ(qnet::session_state().transport, &started);
        EXPECT_FALSE(engine.set_multiplayer(false));
        EXPECT_TRUE(calls.empty()) << "a transport the platform did not make is not its to stop";
    }
    // The engine left this session running because it did not set it up, so the test that did has
    // to end it, while the fake it points to still exists.
    korv3::net_shutdown();
}

}  // namespace

namespace {

// A fixed shell state as the facade finds it.
class FixedState : public qgame::State, public korv3::MenuStateCalls {
public:
    void back() override {}
    std::uint32_t& menu_screen_address() override { return screen; }
    // The address is held by the object itself, because the accessor above has to return a
    // reference that stays good after the call.
    std::uint32_t screen = 0;
};

TEST_F(FacadeShellTest, FixedStatesAreSwitchedToAndTheSecondSalvageStatePushed) {
    RecordingEngine engine(fake.platform());
    // One object serves both lookups: as a state it is found under id 2, and as a shell state
    // under address 0x608bd8.
    FixedState salvage;
    std::vector<std::int32_t> asked;
    engine.fixed_state_by_id = [&](std::int32_t id) -> qgame::State* {
        asked.push_back(id);
        return id == 2 ? &salvage : nullptr;
    };
    engine.fixed_shell_state = [&](std::uint32_t address) -> korv3::MenuStateCalls* {
        return address == 0x608bd8 ? &salvage : nullptr;
    };
    // Without an application nothing is queued (and nothing breaks).
    engine.switch_to_state(2);
    engine.push_salvage_state();

    qgame::App app;
    qgame::App::set_instance(&app);
    // The lookup gives null for 9, so nothing is queued; a null state must not reach the
    // application's queue.
    engine.switch_to_state(9);  // no such state here
    EXPECT_EQ(app.pending_commands(), 0u);
    engine.switch_to_state(2);
    EXPECT_EQ(app.pending_commands(), 1u);
    engine.push_salvage_state();
    EXPECT_EQ(app.pending_commands(), 2u);
    // The push finds its state through this hook. Once it is gone, the call does nothing and the
    // queue stays at two commands.
    engine.fixed_shell_state = nullptr;
    engine.push_salvage_state();
    EXPECT_EQ(app.pending_commands(), 2u);
    qgame::App::set_instance(nullptr);
    // The id is looked up even while there is no application, which accounts for the first 2. The
    // three pushes leave no trace here, because they go by address and not by id.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{2, 9, 2}));
}

}  // namespace

namespace {

TEST_F(FacadeShellTest, TheLoadedCampaignMissionAndTheOldPilot) {
    RecordingEngine engine(fake.platform());
    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;  // its current game is its first campaign game
    // The answer is the mission's address when two things hold: the address given is the armed
    // game's, and a campaign game is current. This call comes before any load, so neither the game
    // nor the mission has an address yet.
    EXPECT_EQ(engine.game_mission(0x1234), 0u);
    engine.prepare_mission_load(0, 0, 0);
    const std::uint32_t game = engine.old_game_address();
    EXPECT_EQ(engine.game_mission(game), engine.old_mission_address());
    EXPECT_EQ(engine.game_mission(game + 4), 0u) << "another address";
    pilot.current = pilot.training.get();
    EXPECT_EQ(engine.game_mission(game), 0u) << "no campaign game";
    // The three are the call before the load, the one four bytes past the game and the one with
    // training as the current game. The successful call adds none.
    EXPECT_EQ(engine.reports.size(), 3u);
    for (const std::string& r : engine.reports) EXPECT_EQ(r.rfind("0x00479440 ", 0), 0u) << r;

    engine.set_old_pilot(&pilot);
    // This is the same word that arming a load fills with the game's address, so whichever was
    // written last is what old code finds there.
    EXPECT_EQ(engine.old_read32(korv3::kOldMissionStartWord), engine.handle_for(&pilot));
    // The number read from the old memory leads back to the very same pilot object, so the handle
    // works both ways.
    EXPECT_EQ(engine.object_for_handle<korv3::PilotFile>(engine.old_read32(korv3::kOldMissionStartWord)),
              &pilot);
    engine.set_old_pilot(nullptr);
    EXPECT_EQ(engine.old_read32(korv3::kOldMissionStartWord), 0u);
    EXPECT_EQ(engine.mod_campaign_briefing(), nullptr);
}

TEST_F(FacadeShellTest, AModCampaignsGameAnswersTheCampaignQuestions) {
    RecordingEngine engine(fake.platform());
    korv3::CampaignFile tour;
    tour.mod = "m";
    tour.key_name = "tour";
    tour.movie_end = "outro";
    // Two missions share a world and the third changes it and has no briefing, so the rows below
    // can tell a change of world and a missing text apart.
    for (const char* world : {"c1", "c1", "moon"}) {
        korv3::CampaignMission m;
        m.world = world;
        m.number = 1;
        m.briefing = std::string(world) == "moon" ? "" : "brief";
        tour.missions.push_back(m);
    }
    std::string reason;
    // If the campaign did not start, everything below would be asking the built-in one, so the
    // test stops here with the reason.
    ASSERT_TRUE(tour.start_playing(reason)) << reason;
    EXPECT_STREQ(engine.win_movie_name(), "outro");
    korv3::PilotFile pilot("Ann");
    korv3::current_pilot() = &pilot;
    // Positions count from 1. The flag is true at 1 and 3, where the world differs from the
    // mission before, and false at the second c1. The empty briefing of the third mission has to
    // come out as null, not as an empty text.
    const struct {
        std::int32_t position;
        bool last, flag;
        const char* briefing;
    } cases[] = {{1, false, true, "brief"}, {2, false, false, "brief"}, {3, true, true, nullptr}};
    for (const auto& c : cases) {
        // While a mod campaign is being played, this call gives that campaign's game behind the
        // common CampaignGame type. The operation stays 1 and the position picks the mission.
        std::unique_ptr<korv3::CampaignGame> game = korv3::new_campaign_game(&pilot, 1, c.position);
        pilot.current = game.get();
        // The operation and mission given are the built-in campaign's; the mod campaign's game decides.
        EXPECT_EQ(engine.campaign_last_mission(4, 6), c.last) << c.position;
        EXPECT_EQ(engine.campaign_mission_flag(1, 1), c.flag) << c.position;
        if (c.briefing == nullptr)
            EXPECT_EQ(engine.mod_campaign_briefing(), nullptr);
        else
            EXPECT_STREQ(engine.mod_campaign_briefing(), c.briefing);
        // The game is destroyed at the end of the round, so the pilot has to let go of it first.
        pilot.current = nullptr;
    }
    korv3::current_pilot() = nullptr;
    // Leaving puts the built-in campaign back in charge, which the name of the win movie shows.
    korv3::leave_mod_campaign();
    EXPECT_STREQ(engine.win_movie_name(), "c4win");
}

// The facade's MODS mission starts: a world that neither the game nor a
// mounted mod has is refused by name; a known one is started, its MODS record
// begins (the edit start opens the editor at its start, the play start never)
// and the editor's switch is allowed until the record ends. Both go with the
// facade.
TEST_F(FacadeShellTest, TheModsMissionStartsLookTheWorldUp) {
    // One mod world is listed, so moon can be found only through it. C1 is the game's own world,
    // and the capital letter shows that the name is matched without regard to case.
    korv3::mod_worlds() = {"moon"};
    // The net editor's module puts in its edit step when it is installed.
    korv3::mods_edit_begin_call() = &korv3::mods_edit_begin;
    {
        // The engine lives in its own block, so that the two checks after it can see the mission
        // starts gone together with the engine.
        RecordingEngine engine(fake.platform());
        struct Case {
            bool edit;
            const char* world;
            const char* problem;  // empty: started
        };
        const Case cases[] = {
            {false, "mars", "no world mars"},
            {true, "", "no world "},
            {false, "C1", ""},
            {true, "moon", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.world);
            engine.reports.clear();
            // The switch starts at 0 in each case, so a 1 afterwards can come from this start
            // alone.
            korv3::game_command_callbacks().editor_allowed = 0;
            const korv3::ModsMissionStart& start =
                c.edit ? korv3::mods_edit_mission_start() : korv3::mods_play_mission_start();
            // The start has to be there before it is called; calling an empty one would end the
            // test with an error instead of a failed check.
            ASSERT_TRUE(start);
            std::string problem;
            const bool started = start("m~c", c.world, 3, problem);
            // The answer and the text must agree: a start gives true and leaves the text empty, a
            // refusal gives false and names the world. An empty name is refused as well, and its
            // message simply ends after the word world.
            EXPECT_EQ(started, std::string(c.problem).empty());
            EXPECT_EQ(problem, c.problem);
            EXPECT_TRUE(engine.reports.empty());
            const korv3::ModsEditState& m = korv3::mods_edit_state();
            EXPECT_EQ(m.active, started);
            if (started) {
                EXPECT_EQ(m.open_at_start, c.edit);
                EXPECT_EQ(korv3::game_command_callbacks().editor_allowed, 1);
                // Ending the record takes back both the record and the editor's switch. It runs in
                // every started case, so the next one begins without a record.
                korv3::mods_edit_end();
                EXPECT_FALSE(korv3::mods_edit_state().active);
                EXPECT_EQ(korv3::game_command_callbacks().editor_allowed, 0);
                // This request is shared and outlives the engine, so it is cleared by hand to keep
                // it out of the next case and the next test.
                korv3::open_mods_at_start() = false;
            }
        }
        // Without the editor's step the mission still starts and the switch is put back at once.
        korv3::mods_edit_begin_call() = nullptr;
        std::string problem;
        EXPECT_TRUE(korv3::mods_edit_mission_start()("m~c", "C1", 3, problem));
        EXPECT_FALSE(korv3::mods_edit_state().active);
        EXPECT_EQ(korv3::game_command_callbacks().editor_allowed, 0);
        korv3::open_mods_at_start() = false;
    }
    EXPECT_FALSE(korv3::mods_edit_mission_start());
    EXPECT_FALSE(korv3::mods_play_mission_start());
}

TEST_F(FacadeShellTest, MessagesWithOneValueOrTypedValues) {
    qloc::TextTable table;
    // Text 900 has a bare place for a value, while 901 and 902 give each place a type, s for text
    // and d for a number. Both forms have to be filled.
    table.texts = {{900, "Wave %1 of 3"}, {901, "Sent to %1!s!"}, {902, "%1!s! has %2!d! kills"}};
    // The table is installed by address and lives on this test's stack, so it is taken out again
    // at the end.
    qloc::install_table(&table);
    RecordingEngine engine(fake.platform());
    std::string out;
    // The last argument chooses between the two values given: true fills the place with the number
    // 4, false with the text. The other one is left unused.
    engine.format_message(out, 900, "ignored", 4, true);
    EXPECT_EQ(out, "Wave 4 of 3");
    engine.format_message(out, 901, "Red", 4, false);
    EXPECT_EQ(out, "Sent to Red");
    const qloc::TextArg values[] = {"Vasquez", 7};
    engine.format_message_v(out, 902, 2, values);
    EXPECT_EQ(out, "Vasquez has 7 kills");
    engine.format_message_v(out, 902, 1, values);
    EXPECT_EQ(out, "Vasquez has %2!d! kills") << "a value not given stays as it stands";
    // The text names just two values, so a count of 9 must give the same result as a count of 2.
    engine.format_message_v(out, 902, 9, values);
    EXPECT_EQ(out, "Vasquez has 7 kills") << "never past the values there are";
    qloc::install_table(nullptr);
}

}  // namespace

namespace {

// A briefing or Instant Action screen as the shell makes it.
class ShellScreen : public qtwod::Dialog, public korv3::MenuScreenCalls {
public:
    void update_screen(double) override {}
    void exchange(bool) override {}
    std::uint8_t set_done(std::uint8_t) override { return 0; }
    std::uint8_t done() const override { return 0; }
    // Each operation records that it was called and answers whether this kind of screen carries it
    // out. A false makes the facade fall back to the old routine's report.
    bool restart_briefing() override {
        calls.push_back("restart");
        return briefing;
    }
    bool briefing_cursor(bool on) override {
        calls.push_back(on ? "cursor on" : "cursor off");
        return briefing;
    }
    // The reverse of the two above: the lists belong to the Instant Action screen, so a briefing
    // refuses them.
    bool fill_action_lists() override {
        calls.push_back("fill");
        return !briefing;
    }
    bool briefing = true;
    std::vector<std::string> calls;
};

TEST_F(FacadeShellTest, BriefingAndInstantActionScreensByAddressOrTheOldRoutines) {
    RecordingEngine engine(fake.platform());
    ShellScreen briefing;
    ShellScreen action;
    action.briefing = false;
    const std::uint32_t b = engine.register_screen(&briefing, 77420);
    const std::uint32_t a = engine.register_screen(&action, 96048);

    // Each call reaches its screen through the address alone. The two lists of calls also show
    // that no screen was asked for something meant for the other.
    engine.restart_briefing(b);
    engine.briefing_cursor_off(b);
    engine.briefing_cursor_on(b);
    engine.fill_action_screen(a);
    EXPECT_EQ(briefing.calls, (std::vector<std::string>{"restart", "cursor off", "cursor on"}));
    EXPECT_EQ(action.calls, std::vector<std::string>{"fill"});
    EXPECT_TRUE(engine.reports.empty());

    // The wrong screens and plain addresses report their old routines.
    engine.briefing_cursor_off(a);
    // No screen is registered at 0x5000, so there is no object to ask and the address itself is
    // reported, as 20480. The calls before and after it do find a screen, but one that refuses.
    engine.briefing_cursor_on(0x5000);
    engine.fill_action_screen(b);
    // The reports print addresses as signed 32-bit numbers. The same conversion is made here so
    // that an address with its top bit set would also match.
    const auto as_text = [](std::uint32_t v) { return std::to_string(static_cast<std::int32_t>(v)); };
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x00409ec0 " + as_text(a), "0x00409eb0 20480",
                                                        "0x0048aac0 " + as_text(b)}));

    // An old briefing object: its running flag set and its script step the report's answer.
    engine.reports.clear();
    // The word starts at 55 so that its change to the report's answer, 0 here, can be seen. The
    // report names the part of the object that begins at 70176, which is 24576 + 70176 = 94752.
    engine.old_write32(0x6000 + 70188, 55);
    engine.restart_briefing(0x6000);
    EXPECT_EQ(engine.old_read8(0x6000 + 70192), 1u);
    EXPECT_EQ(engine.old_read32(0x6000 + 70188), 0u);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x0049ccb0 " + as_text(0x6000 + 70176)});
    engine.release_menus();  // the registered screens stay their owners'
}

}  // namespace

namespace {

// The connect screen, the lobby and the pause screen as the shell makes them.
class NetScreen : public qtwod::Dialog, public korv3::MenuScreenCalls {
public:
    // One class plays both screens: with connect set it refuses what belongs to the lobby or pause
    // screen, and the facade has to handle that refusal.
    explicit NetScreen(bool connect_screen) : connect(connect_screen) {}
    void update_screen(double) override {}
    void exchange(bool) override {}
    std::uint8_t set_done(std::uint8_t) override { return 0; }
    std::uint8_t done() const override { return 0; }
    bool take_pilot(std::uint32_t handle, const char* name, korv3::MultiplayerGame* game) override {
        pilot = handle;
        // The name may be null when there is no pilot, and a string cannot be made from null, so a
        // marker text is kept instead.
        pilot_name = name != nullptr ? name : "(none)";
        multiplayer = game;
        return true;
    }
    bool lab_returned() override { return !connect; }
    // The call is counted even when it is refused, so being asked and agreeing stay two separate
    // facts.
    bool stop_sounds() override {
        ++stops;
        return !connect;
    }
    bool connect;
    // The handle starts at 99 because 0 is what the screens are given without a pilot; starting at
    // 0 would hide a missing call.
    std::uint32_t pilot = 99;
    std::string pilot_name;
    korv3::MultiplayerGame* multiplayer = nullptr;
    int stops = 0;
};

TEST_F(FacadeShellTest, TheConnectScreenAndLobbyTakeThePilotAndTheLobbyHearsOfTheLab) {
    RecordingEngine engine(fake.platform());
    NetScreen connect(true);
    NetScreen lobby(false);
    const std::uint32_t c = engine.register_screen(&connect, 80644);
    const std::uint32_t l = engine.register_screen(&lobby, 86108);

    // Without a pilot the screens are still told, with handle 0, no name and no game, so that they
    // do not go on showing an earlier pilot.
    engine.attach_pilot_screens(c, l);
    EXPECT_EQ(connect.pilot, 0u) << "no pilot";
    EXPECT_EQ(connect.pilot_name, "(none)");
    EXPECT_EQ(lobby.multiplayer, nullptr);

    korv3::PilotFile pilot("Vasquez");
    korv3::current_pilot() = &pilot;
    pilot.multiplayer->player.mech = 6;
    engine.attach_pilot_screens(c, l);
    EXPECT_EQ(connect.pilot, engine.handle_for(&pilot));
    EXPECT_EQ(connect.pilot_name, "Vasquez");
    EXPECT_EQ(lobby.pilot, engine.handle_for(&pilot));
    EXPECT_EQ(lobby.multiplayer, pilot.multiplayer.get());
    EXPECT_TRUE(engine.reports.empty());
    // The first address lies four bytes past a registered screen and names none, so the call ends
    // as a single report.
    engine.attach_pilot_screens(l + 4, c);
    EXPECT_EQ(engine.reports.size(), 1u);
    EXPECT_EQ(engine.reports.back().rfind("0x00494920 ", 0), 0u) << "no connect screen first";

    testing::internal::CaptureStdout();
    // Three calls give one printed line. The lobby prints the pilot's mech, the connect screen
    // refuses and is reported, and the last call is held back because the engine is quiet by then.
    engine.lobby_back_from_lab(l);
    engine.lobby_back_from_lab(c);
    engine.quiet = true;
    engine.lobby_back_from_lab(l);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kv3: lobby back from the lab, mech 6\n");
    EXPECT_EQ(engine.reports.back(), "0x0049b660 " + std::to_string(static_cast<std::int32_t>(c)));

    // The answer is the dialog itself when the screen agrees to stop its sounds, and null both for
    // a screen that refuses and for an address without one.
    EXPECT_EQ(engine.pause_screen_stop(l), &lobby);
    EXPECT_EQ(engine.pause_screen_stop(c), nullptr);
    EXPECT_EQ(engine.pause_screen_stop(0x1234), nullptr);
    engine.release_menus();
}

}  // namespace

namespace {

TEST_F(FacadeShellTest, ReleasingPilotsForgetsTheCurrentOneAndEveryOther) {
    RecordingEngine engine(fake.platform());
    // Two pilots are registered but just one is made current, so the test can tell dropping the
    // current pilot from dropping them all.
    korv3::PilotFile* ace = korv3::pilot_register("ShellTestAce");
    korv3::PilotFile* rookie = korv3::pilot_register("ShellTestRookie");
    ASSERT_NE(ace, nullptr);
    ASSERT_NE(rookie, nullptr);
    korv3::current_pilot() = ace;
    // The pointers from the registration must not be used after this call. The checks go through
    // the names instead, which need no living pilot.
    engine.release_pilots();
    EXPECT_EQ(korv3::current_pilot(), nullptr);
    EXPECT_EQ(korv3::pilot_find("ShellTestAce"), nullptr);
    EXPECT_EQ(korv3::pilot_find("ShellTestRookie"), nullptr);
}

}  // namespace

namespace {

// A main menu as the shell makes it, with its reader record.
class MainMenuScreen : public qtwod::Dialog, public korv3::MenuScreenCalls {
public:
    void update_screen(double) override {}
    void exchange(bool) override {}
    std::uint8_t set_done(std::uint8_t) override { return 0; }
    std::uint8_t done() const override { return 0; }
    bool is_main_menu() const override { return main; }
    qrdr::Node* menu_record() override { return record; }
    bool selection_values(std::int32_t* a, std::int32_t* b) override {
        // A screen that is not the main menu returns before it writes, so the caller's two values
        // stay as they were.
        if (!main) return false;
        *a = selection[0];
        *b = selection[1];
        return true;
    }
    bool main = true;
    qrdr::Node* record = nullptr;
    std::int32_t selection[2] = {0, 0};
};

// The main menu's record while the old main menu pointer names an open main
// menu; null without one, for another screen and for a stale pointer.
TEST_F(FacadeShellTest, TheMainMenuRecordIsTheOpenMainMenusReaderRecord) {
    RecordingEngine engine(fake.platform());
    EXPECT_EQ(engine.main_menu_record(), nullptr);
    int tree = 0;
    MainMenuScreen menu;
    // The record is compared and not read through, so the address of a plain number will do as a
    // recognisable pointer that is not null.
    menu.record = reinterpret_cast<qrdr::Node*>(&tree);
    MainMenuScreen other;
    other.main = false;
    // The other screen carries the same record. Its null answer therefore comes from not being the
    // main menu, not from having nothing to give.
    other.record = menu.record;
    const std::uint32_t m = engine.register_screen(&menu, 76000);
    const std::uint32_t o = engine.register_screen(&other, 76000);
    // The facade finds the menu by reading this word of the old memory at each call, so the test
    // changes the word to change the answer. An address where no screen is registered must give
    // null too.
    engine.old_write32(korv3::kMainMenuPointer, m);
    EXPECT_EQ(engine.main_menu_record(), menu.record);
    engine.old_write32(korv3::kMainMenuPointer, o);
    EXPECT_EQ(engine.main_menu_record(), nullptr) << "not the main menu";
    engine.old_write32(korv3::kMainMenuPointer, 0x5000);
    EXPECT_EQ(engine.main_menu_record(), nullptr) << "no screen there";
    EXPECT_TRUE(engine.reports.empty());
    engine.release_menus();
}

// The open main menu's two selection values, copied out with a true answer;
// without an open main menu nothing is written and the answer is false.
TEST_F(FacadeShellTest, TheMainMenuSelectionIsCopiedOutOnlyFromTheOpenMainMenu) {
    RecordingEngine engine(fake.platform());
    MainMenuScreen menu;
    // Two different values, one of them negative, show a swap or a lost sign.
    menu.selection[0] = 3;
    menu.selection[1] = -2;
    MainMenuScreen other;
    other.main = false;
    const std::uint32_t m = engine.register_screen(&menu, 76000);
    const std::uint32_t o = engine.register_screen(&other, 76000);
    struct Case {
        const char* what;
        std::uint32_t pointer;
        bool answer;
        std::int32_t a, b;
    };
    // In the three refused rows -7 has to come back unchanged, which rules out clearing the
    // outputs. That differs from action_game_values, which writes zeros when it has no game.
    const Case cases[] = {
        {"no main menu", 0, false, -7, -7},
        {"the open main menu", m, true, 3, -2},
        {"another screen", o, false, -7, -7},
        {"a stale pointer", 0x5000, false, -7, -7},
    };
    for (const Case& c : cases) {
        engine.old_write32(korv3::kMainMenuPointer, c.pointer);
        // Both start at -7, a value the menu does not hold, and are made anew for each row so that
        // no result carries over.
        std::int32_t a = -7, b = -7;
        EXPECT_EQ(engine.main_menu_selection(&a, &b), c.answer) << c.what;
        EXPECT_EQ(a, c.a) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
    }
    EXPECT_TRUE(engine.reports.empty());
    engine.release_menus();
}

}  // namespace
