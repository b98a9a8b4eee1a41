// The engine facade's menu routines over the shell's makers: every routine of
// the table makes its screen or state at an old address spaced by the old
// size rounded to 256, unknown routines are reported, the old virtual calls
// reach screens and states by address (the controls screen's popup states
// inside its range), and the release deletes only what the facade owns. The
// menu states make their screens once (options) or on every entry (credits).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/action_screen.h"
#include "korv3/app/briefing_screen.h"
#include "korv3/app/connect_screen.h"
#include "korv3/app/controls_screen.h"
#include "korv3/app/credits_screen.h"
#include "korv3/app/debrief_screen.h"
#include "korv3/app/game_states.h"
#include "korv3/app/ia_mods_screen.h"
#include "korv3/app/lab/screen.h"
#include "korv3/app/lobby_screen.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/mods_screen.h"
#include "korv3/app/options_screens.h"
#include "korv3/app/pause_screen.h"
#include "korv3/app/pilot_screen.h"
#include "korv3/app/salvage_screen.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/team_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/net/message_layer.h"
#include "korv3/pilot/game.h"
#include "platform/clock.h"
#include "testing/qrd_entry_source.h"
#include "testing/qrd_writer.h"

namespace {

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

constexpr std::uint32_t kBriefingRoutine = 0x405230;
constexpr std::uint32_t kModsRoutine = 0xf0000003;

// An engine whose hooks answer with fixed values and whose unported reports are collected by name.
// An operation without its object, or an old call that nothing answers, ends up in reports as
// text, so the tests compare that list in order. The arguments of a report are dropped, and 0 is
// the result of each one.
class RecordingEngine : public korv3::GameEngine {
public:
    explicit RecordingEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int32_t fast_menu() override { return 1; }
    const char* text_of_id(std::int32_t) override { return ""; }
    std::int32_t load_sound_bank(const char*) override { return 0; }
    void play_track(std::int32_t, std::int32_t) override {}
    std::int64_t unported(const char* name, qgame::UnportedArgs) override {
        reports.emplace_back(name);
        return 0;
    }
    std::vector<std::string> reports;
};

// A screen built outside the factory, which its maker owns.
class OwnedScreen : public korv3::MenuScreen {
public:
    // The flag is written from the destructor, so it must outlive the screen. It lets a test tell
    // "forgotten by the facade" from "deleted".
    OwnedScreen(korv3::GameEngine* e, bool* gone) : MenuScreen(e, 0), gone_(gone) {}
    ~OwnedScreen() override { *gone_ = true; }

private:
    bool* gone_;
};

// A popup state of the controls screen: it belongs to its screen, which
// holds it inside its own range of old addresses.
class PopupState : public korv3::MenuState {
public:
    explicit PopupState(const char* state_name) : MenuState(state_name, 0) {}
    void back() override { ++backs; }
    void release_screen() override { ++releases; }
    void queued() override { ++pushes; }
    int backs = 0;
    int releases = 0;
    int pushes = 0;
};

// The controls screen as the facade sees it: its two popup states answer 92000
// and 92028 bytes into its range.
class ControlsWithPopups : public korv3::MenuScreen {
public:
    // 0x777 is a marker and no registered screen; reading it back through state_screen proves that
    // the facade reached this very popup.
    explicit ControlsWithPopups(korv3::GameEngine* e) : MenuScreen(e, 0) { axis.screen = 0x777; }
    // The argument is the byte distance from the screen's own old address. Just the two exact
    // starts match: 92000 gives axis, while 92004, though it lies between the popups, gives null.
    korv3::MenuStateCalls* popup_state(std::uint32_t inner) override {
        if (inner == kAxisPopup) return &axis;
        if (inner == kLoadSavePopup) return &load_save;
        return nullptr;
    }
    static constexpr std::uint32_t kAxisPopup = 92000;
    // Both popup offsets must stay below this size, or the facade would no longer count their
    // addresses as part of the screen.
    static constexpr std::uint32_t kLoadSavePopup = 92028;
    // The controls screen's old size.
    static constexpr std::uint32_t kOldSize = 93332;
    // The popups are plain members and die with the screen, so a delete call that arrives at their
    // addresses must not free them.
    PopupState axis{"Assign Axis Popup State"};
    PopupState load_save{"Load Save Popup State"};
};

// Rounds up to the next multiple of 256, the spacing of old addresses: 1 gives 256, 256 stays 256,
// and 93332 gives 93440 (365 times 256). Zero stays zero.
std::uint32_t rounded(std::uint32_t size) {
    return (size + 255u) & ~255u;
}

// Every test gets a fresh engine with the text host current and the makers registered. Tests make
// objects with run(), speak to them with call(), and read the outcome from reports, widened and
// handled.
class MenuRoutineTest : public ::testing::Test {
protected:
    MenuRoutineTest() : engine(record_with(clock)) {
        // The host must be current before a routine runs, since the dialogs are made under it, and
        // it stays so until the destructor has released the menus.
        qtwod::set_current_host(&host);
        using namespace kv3test::qrd;
        // The smallest menu data the tests need: a MAINMENU entry whose BUTTONS list is empty. It
        // is stored before a routine can run.
        entries.put("dialog.qrd", encode(list({text("MAINMENU"), list({text("BUTTONS"), list({})})})));
        korv3::register_menu_routines(engine);
        // The hook notes the routine under which each dialog is widened, in order. It captures the
        // fixture, so the engine must not widen anything once the fixture's members are going
        // away.
        engine.widen_hook = [this](qtwod::Dialog*, std::uint32_t routine) { widened.push_back(routine); };
    }
    ~MenuRoutineTest() override {
        // The release comes first, while the host is still current and all members are alive.
        // Tests that already called release_menus themselves make this a second release, which has
        // to cope with nothing left.
        engine.release_menus();
        qtwod::set_current_host(nullptr);
    }
    // Runs a routine with its owner as the single argument and returns the new object's old
    // address, or 0 when nothing was made. The argument array lives on this stack frame, so it is
    // valid just for the length of the call.
    std::uint32_t run(std::uint32_t routine, std::uint32_t owner) {
        const qgame::UnportedArg args[] = {qgame::arg(owner)};
        return engine.run_menu_routine(routine, qgame::UnportedArgs{args, args + 1});
    }
    // Sends an old virtual call: address picks the object and offset the slot in its table. The
    // facade's answer on whether it took the call goes to handled, so check that before the next
    // call overwrites it.
    std::uint32_t call(std::uint32_t address, std::uint32_t offset, std::uint32_t value = 0) {
        const qgame::UnportedArg args[] = {qgame::arg(value)};
        // Starts as 0xdead so that a call which writes no result can't be mistaken for one that
        // answered 0.
        std::uint32_t out = 0xdead;
        handled = engine.call_menu_object(address, offset, qgame::UnportedArgs{args, args + 1}, out);
        return out;
    }

    // The routine's maker makes the stand-in screen, which records its calls.
    void use_stub(const char* factory) {
        // Replaces the maker registered under this name, on this test's engine alone. It has to be
        // done before the routine runs, and for an options state before the state is made, because
        // the state makes its screen at once.
        engine.screen_factories[factory] = [](korv3::GameEngine& e, const korv3::MenuRoutineRow& made,
                                              std::uint32_t owner, std::uint32_t address,
                                              qgame::UnportedArgs) -> qtwod::Dialog* {
            // The old address becomes the screen's id. The screen is handed over to the facade,
            // which deletes it on the delete call or at release.
            return new korv3::StubScreen(&e, static_cast<std::int32_t>(address), made.name, owner, made.variant,
                                         nullptr);
        };
    }

    // Declaration order matters here: the engine is built from a record over the clock, so the
    // clock has to be declared, and so constructed, before it.
    FakeClock clock;
    qtwod_test::TextHost host;
    kv3test::QrdEntrySource entries;
    RecordingEngine engine;
    std::vector<std::uint32_t> widened;
    bool handled = false;
};

TEST_F(MenuRoutineTest, EveryRoutineMakesItsObjectAtTheNextOldAddress) {
    // A new row in the table changes this count, and a row with a real screen class also needs its
    // own branch below, or it falls through to the stub checks.
    ASSERT_EQ(korv3::menu_routine_count(), 31u);
    // One throwaway allocation finds where the addresses stand: a size of 1 takes a full 256 slot,
    // so the next object lands 256 further on. From here next is advanced by hand for each object
    // that takes an address.
    std::uint32_t next = engine.old_address_alloc(1) + 256;
    for (std::size_t i = 0; i < korv3::menu_routine_count(); ++i) {
        const korv3::MenuRoutineRow& row = korv3::menu_routine_rows()[i];
        SCOPED_TRACE(row.name);
        widened.clear();
        // The owner passed is the old address of the main state, which
        // FixedShellStatesAnswerBackOnly also uses. Here it serves as a recognisable value to find
        // again in the objects.
        const std::uint32_t address = run(row.routine, 0x608f00);
        EXPECT_EQ(address, next);
        next += rounded(row.old_size);
        // The current routine is set just while a maker runs and must be back at 0 afterwards.
        EXPECT_EQ(engine.current_routine(), 0u);
        if (row.kind == korv3::MenuRoutineKind::kState) {
            // States live in their own lookup, apart from the screens, so menu_state finds them
            // and the entry checks further down are skipped for them.
            auto* state = dynamic_cast<korv3::MenuState*>(engine.menu_state(address));
            ASSERT_NE(state, nullptr);
            EXPECT_STREQ(state->name, row.name);
            EXPECT_EQ(state->own_address(), address);
            // The options states make their screens at once, right after themselves.
            if (auto* options = dynamic_cast<korv3::OptionsState*>(state)) {
                // Which screen goes with the state follows from its kind, so the expected size is
                // looked up through that mapping and not from the state's own row.
                const korv3::MenuRoutineRow* screen_row =
                    korv3::menu_routine_row(korv3::options_screen_routine(options->kind));
                ASSERT_NE(screen_row, nullptr);
                EXPECT_EQ(options->screen, next);
                next += rounded(screen_row->old_size);
                if (screen_row->routine == 0x42a590) {
                    // The controls screen's popups register their screens after it.
                    EXPECT_EQ(widened, (std::vector<std::uint32_t>{0x42e890, 0x42da80, screen_row->routine}));
                    // Address order and widening order differ. The controls screen gets its
                    // address before its maker runs, so the popups' screens lie behind it, yet it
                    // is widened last, after the maker has returned.
                    next += rounded(korv3::AxisPopupState::kOldSize) + rounded(korv3::LoadSavePopupState::kOldSize);
                } else {
                    EXPECT_EQ(widened, std::vector<std::uint32_t>{screen_row->routine});
                }
            } else if (auto* pilot = dynamic_cast<korv3::PilotState*>(state)) {
                // The pilot state builds its screen and registers it, widened as its routine.
                EXPECT_EQ(pilot->screen, next);
                // The state holds this screen directly as well as by address. Since the state
                // built it and then registered it, the entry is marked made_outside and the facade
                // must not delete it.
                EXPECT_NE(pilot->pilot_screen, nullptr);
                ASSERT_NE(engine.menu_entry(next), nullptr);
                EXPECT_EQ(engine.menu_entry(next)->made_outside, 1);
                EXPECT_EQ(widened, std::vector<std::uint32_t>{0x486f40});
                next += rounded(korv3::PilotScreen::kOldSize);
            } else if (auto* game = dynamic_cast<korv3::GameMenuState*>(state); game != nullptr && game->kind == 0) {
                // The Action state makes the Instant Action screen as its own.
                EXPECT_EQ(game->screen, next);
                // The size comes from the Instant Action screen's own row, as the state runs that
                // routine on top of taking its own slot.
                next += rounded(korv3::menu_routine_row(0x488bc0)->old_size);
            } else if (game != nullptr && game->kind == 3) {
                // The multiplayer state makes its connect, lobby and team screens.
                EXPECT_EQ(state->screen, 0u);
                // The order is that of pages.screens, and the addresses follow it. Page numbers
                // elsewhere count from 1, so page 2 is screens[1], the lobby.
                const std::uint32_t pages[] = {0x493260, 0x495f90, 0x49bd80};
                for (std::size_t p = 0; p < 3; ++p) {
                    EXPECT_EQ(game->pages.screens[p], next);
                    next += rounded(korv3::menu_routine_row(pages[p])->old_size);
                }
            } else {
                EXPECT_EQ(state->screen, 0u);
            }
            continue;
        }
        // What remains is a screen made by its factory. Its entry keeps the unrounded old size and
        // is not marked as made outside, so the facade owns it.
        const korv3::GameEngine::MenuObjectEntry* entry = engine.menu_entry(address);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->old_size, row.old_size);
        EXPECT_EQ(entry->made_outside, 0);
        // The last byte of the old size still resolves to the same entry. One byte further is
        // outside, even where rounding leaves a gap before the next object.
        EXPECT_EQ(engine.menu_entry(address + row.old_size - 1), entry);
        if (row.routine == korv3::kMainMenuRoutine) {
            EXPECT_NE(dynamic_cast<korv3::MainMenu*>(entry->screen), nullptr);
            // Old code found the main menu through a global pointer; reading that old address has
            // to give the new menu's address.
            EXPECT_EQ(engine.old_read32(korv3::kMainMenuPointer), address);
        } else if (row.routine == kBriefingRoutine) {
            auto* briefing = dynamic_cast<korv3::BriefingScreen*>(entry->screen);
            ASSERT_NE(briefing, nullptr);
            // The argument here carries a number and no text, so the name falls back to the
            // default.
            EXPECT_EQ(briefing->name, "default");
        } else if (row.routine == kModsRoutine) {
            EXPECT_NE(dynamic_cast<korv3::ModsScreen*>(entry->screen), nullptr);
        } else if (row.routine == korv3::LabState::kLabScreenRoutine) {
            auto* lab = dynamic_cast<korv3::LabScreen*>(entry->screen);
            ASSERT_NE(lab, nullptr) << "the lab's maker makes the lab screen";
            EXPECT_EQ(lab->mech_count, 0x608f00) << "the routine's argument is the mech count";
        } else if (row.routine == 0x493260) {
            // The Multiplayer state's connect screen, with the owner it shows the lobby for.
            auto* connect = dynamic_cast<korv3::ConnectScreen*>(entry->screen);
            ASSERT_NE(connect, nullptr);
            EXPECT_EQ(connect->owner, 0x608f00u);
        } else if (row.routine == 0x495f90) {
            // The lobby and the team screen, with the owner whose pages they are.
            auto* lobby = dynamic_cast<korv3::LobbyScreen*>(entry->screen);
            ASSERT_NE(lobby, nullptr);
            EXPECT_EQ(lobby->owner, 0x608f00u);
        } else if (row.routine == 0x49bd80) {
            auto* team = dynamic_cast<korv3::TeamScreen*>(entry->screen);
            ASSERT_NE(team, nullptr);
            EXPECT_EQ(team->owner, 0x608f00u);
        } else if (row.routine == korv3::kPauseScreenRoutine) {
            auto* pause = dynamic_cast<korv3::PauseScreen*>(entry->screen);
            ASSERT_NE(pause, nullptr);
            EXPECT_EQ(pause->owner, 0x608f00u);
        } else if (row.routine == 0x4379f0) {
            EXPECT_NE(dynamic_cast<korv3::GameOptionsScreen*>(entry->screen), nullptr);
        } else if (row.routine == 0x438f60) {
            EXPECT_NE(dynamic_cast<korv3::GfxAudioScreen*>(entry->screen), nullptr);
        } else if (row.routine == 0xf0000001) {
            EXPECT_NE(dynamic_cast<korv3::UpgradesScreen*>(entry->screen), nullptr);
        } else if (row.routine == 0x42a590) {
            auto* controls = dynamic_cast<korv3::ControlsScreen*>(entry->screen);
            ASSERT_NE(controls, nullptr);
            EXPECT_EQ(controls->owner, 0x608f00u);
            // Its two popups register their screens, widened as their routines are.
            EXPECT_EQ(controls->axis_state.own_address(), address + korv3::ControlsScreen::kAxisPopupOffset);
            EXPECT_EQ(engine.controls_popup_state(address + korv3::ControlsScreen::kLoadSavePopupOffset),
                      &controls->load_save_state);
            EXPECT_EQ(widened, (std::vector<std::uint32_t>{0x42e890, 0x42da80, row.routine}));
            // The two popup screens took addresses behind this one, so next must skip them. The
            // continue passes over the common widening check, which expects one entry where this
            // screen causes three.
            next += rounded(korv3::AxisPopupState::kOldSize) + rounded(korv3::LoadSavePopupState::kOldSize);
            continue;
        } else if (row.routine == 0x47b430) {
            // The debriefing goes back to the state that made it.
            auto* debrief = dynamic_cast<korv3::DebriefScreen*>(entry->screen);
            ASSERT_NE(debrief, nullptr);
            EXPECT_EQ(debrief->state, 0x608f00u);
        } else if (row.routine == korv3::kCreditsScreenRoutine) {
            // The credits screen's back button leaves its owner, the credits state.
            auto* credits = dynamic_cast<korv3::CreditsScreen*>(entry->screen);
            ASSERT_NE(credits, nullptr);
            EXPECT_EQ(credits->id, 0x608f00u);
        } else if (row.routine == 0x47d3b0) {
            auto* salvage = dynamic_cast<korv3::SalvageScreen*>(entry->screen);
            ASSERT_NE(salvage, nullptr);
            EXPECT_EQ(salvage->owner, 0x608f00u);
        } else if (row.routine == 0x488bc0) {
            EXPECT_NE(dynamic_cast<korv3::ActionScreen*>(entry->screen), nullptr);
        } else if (row.routine == 0xf0000005 || row.routine == 0xf0000009) {
            // One screen class serves both mods lists, told apart by the row's flag.
            auto* mods = dynamic_cast<korv3::IaModsScreen*>(entry->screen);
            ASSERT_NE(mods, nullptr);
            EXPECT_EQ(mods->multiplayer, row.variant != 0);
        } else {
            // Rows without a screen class of their own get the stub, which must carry the row's
            // name and variant and the owner it was given.
            auto* stub = dynamic_cast<korv3::StubScreen*>(entry->screen);
            ASSERT_NE(stub, nullptr);
            EXPECT_STREQ(stub->name, row.name);
            EXPECT_EQ(stub->owner, 0x608f00u);
            EXPECT_EQ(stub->variant, row.variant);
        }
        const std::vector<std::uint32_t> expected_widening = row.routine == korv3::kPauseScreenRoutine
                                                                 ? std::vector<std::uint32_t>{}
                                                                 : std::vector<std::uint32_t>{row.routine};
        EXPECT_EQ(widened, expected_widening) << "only the pause screen keeps its width";
    }
    // The controls screen reports the three old routines it calls while it is made.
    const std::string calls_of_controls[] = {"0x00576d90", "0x00576da0", "0x00558290"};
    // A routine that could not be run, or an old routine called along the way, is reported by its
    // address in hex. Reports starting with 0x therefore fail the test, apart from the three
    // listed; the rest, such as named reports, are let through.
    for (const std::string& report : engine.reports) {
        if (std::find(std::begin(calls_of_controls), std::end(calls_of_controls), report) !=
            std::end(calls_of_controls))
            continue;
        EXPECT_NE(report.rfind("0x", 0), 0u) << report;
    }
}

// The multiplayer state shows the page a screen asked for through the engine's page seam: the
// lobby's page entered with the enter flag sets the lobby up; going back to it without the flag
// does not set it up again; the team page opens on the lobby.
TEST_F(MenuRoutineTest, TheMultiplayerStateShowsTheAskedPageAndEntersItOnce) {
    const std::uint32_t address = run(0x49c900, 0);
    auto* state = dynamic_cast<korv3::GameMenuState*>(engine.menu_state(address));
    ASSERT_NE(state, nullptr);
    auto* lobby = dynamic_cast<korv3::LobbyScreen*>(engine.menu_screen(state->pages.screens[1]));
    auto* team = dynamic_cast<korv3::TeamScreen*>(engine.menu_screen(state->pages.screens[2]));
    ASSERT_NE(lobby, nullptr);
    ASSERT_NE(team, nullptr);
    korv3::MultiplayerGame game(nullptr);
    // The lobby gets a game before its page is asked for, so that entering it has something to
    // work on.
    lobby->attach(1, &game);
    // Asking for a page just records it; the switch is made by the state's next frame, so a frame
    // follows each request here before the checks. The arguments are the state, the page counted
    // from 1, and the enter flag.
    engine.show_menu_screen(address, 2, 1);
    (void)state->frame();
    EXPECT_EQ(state->screen, state->pages.screens[1]);
    EXPECT_TRUE(lobby->handlers_registered) << "the lobby was entered";
    EXPECT_EQ(engine.lobby_entries(), 1);
    // A trace in the chat shows whether the lobby is set up anew: it must still be the last line
    // once the lobby is back, with the entry count still at 1.
    lobby->chat.add_line("kept");
    // Set before the team page opens, which is then expected to show the team's name.
    lobby->new_team_mode = true;
    engine.show_menu_screen(address, 3, 1);
    (void)state->frame();
    EXPECT_EQ(state->screen, state->pages.screens[2]);
    EXPECT_EQ(team->lobby, lobby);
    EXPECT_TRUE(team->name_shown);
    engine.show_menu_screen(address, 2, 0);
    (void)state->frame();
    EXPECT_EQ(state->screen, state->pages.screens[1]);
    EXPECT_EQ(lobby->chat.lines().back(), "kept") << "back without the enter flag: not entered again";
    EXPECT_EQ(engine.lobby_entries(), 1);
    // Entering registered the lobby's handlers. They are taken off while the local game still
    // exists, because the lobby itself lives on until the fixture releases the menus.
    lobby->set_handlers(false);
}

// MULTIPLAYER opens on the connect screen; back from a game played in a
// session this machine is still in (the lobby was entered before), it opens on
// the lobby, entered again, which shows the last game's scores.
TEST_F(MenuRoutineTest, BackFromAGameInTheSessionTheMultiplayerStateOpensOnTheLobby) {
    const std::uint32_t address = run(0x49c900, 0);
    auto* state = dynamic_cast<korv3::GameMenuState*>(engine.menu_state(address));
    ASSERT_NE(state, nullptr);
    auto* lobby = dynamic_cast<korv3::LobbyScreen*>(engine.menu_screen(state->pages.screens[1]));
    ASSERT_NE(lobby, nullptr);
    // resume chooses the page at once, and the following frame shows it, which is why page is
    // checked before frame and the entry count after it.
    state->resume(2);
    EXPECT_EQ(state->pages.page, 1) << "first the connect screen";
    (void)state->frame();
    EXPECT_EQ(engine.lobby_entries(), 0);
    korv3::MultiplayerGame game(nullptr);
    lobby->attach(1, &game);
    engine.show_menu_screen(address, 2, 1);
    (void)state->frame();
    ASSERT_EQ(engine.lobby_entries(), 1);
    // The lobby has been entered once by now, but that alone is not enough: without a session the
    // state goes back to page 1.
    state->resume(2);
    EXPECT_EQ(state->pages.page, 1) << "no session up: the connect screen again";
    (void)state->frame();
    // The session state lies outside the fixture, so whatever is set here must be undone at the
    // end or it would reach later tests.
    qnet::SessionState& session = qnet::session_state();
    session.initialised = session.in_session = true;
    // The session is made to look live in full: both flags are set and a local player with an id
    // is present.
    session.local_player = std::make_unique<korv3::LocalPlayer>();
    session.local_player->id = 2;
    state->resume(2);
    EXPECT_EQ(state->pages.page, 2);
    // The enter flag has to be set along with the page, or the lobby would be shown without being
    // set up, and the entry count would stay at 1.
    EXPECT_TRUE(state->pages.enter);
    (void)state->frame();
    EXPECT_EQ(engine.lobby_entries(), 2) << "the lobby entered again";
    lobby->set_handlers(false);
    session.initialised = session.in_session = false;
    session.local_player.reset();
}

TEST_F(MenuRoutineTest, TheBriefingIsNamedByItsFirstArgumentsText) {
    // An empty argument range is allowed and gives the default name, just as an argument without
    // text does.
    const std::uint32_t unnamed = engine.run_menu_routine(kBriefingRoutine, qgame::UnportedArgs{});
    auto* briefing = dynamic_cast<korv3::BriefingScreen*>(engine.menu_screen(unnamed));
    ASSERT_NE(briefing, nullptr);
    EXPECT_EQ(briefing->name, "default");
    // An argument pairs a number with an optional text, and the name is taken from the text. The
    // number, 0x608f18, has no part in it.
    const qgame::UnportedArg named[] = {{0x608f18, "c1m2"}};
    briefing = dynamic_cast<korv3::BriefingScreen*>(
        engine.menu_screen(engine.run_menu_routine(kBriefingRoutine, qgame::UnportedArgs{named, named + 1})));
    ASSERT_NE(briefing, nullptr);
    EXPECT_EQ(briefing->name, "c1m2");
    EXPECT_FALSE(briefing->controller->playing) << "the script waits for the engine's start of the briefing";
}

TEST_F(MenuRoutineTest, UnknownRoutinesAreReportedAndMakeNothing) {
    // 0x486f40 is the value under which the pilot screen is widened, but it is no row of the
    // table, so running it makes nothing. Zero is treated like any other unknown routine.
    for (const std::uint32_t routine : {0x486f40u, 0xf0000007u, 0u}) {
        engine.reports.clear();
        EXPECT_EQ(run(routine, 1), 0u);
        char name[16];
        std::snprintf(name, sizeof name, "0x%08x", routine);
        EXPECT_EQ(engine.reports, std::vector<std::string>{name});
    }
    // A routine whose maker the shell did not register is reported the same way.
    engine.screen_factories.erase("make_lobby_screen");
    engine.reports.clear();
    EXPECT_EQ(run(0x495f90, 1), 0u);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x00495f90"});
}

TEST_F(MenuRoutineTest, OldCallsReachTheScreenAtItsAddress) {
    // The real controls screen would add its own reports and popups; the stub just counts the
    // calls that reach it.
    use_stub("make_controls_screen");
    const std::uint32_t a = run(0x42a590, 7);
    auto* stub = dynamic_cast<korv3::StubScreen*>(engine.menu_screen(a));
    ASSERT_NE(stub, nullptr);
    float seconds = 0.5f;
    std::uint32_t bits = 0;
    // Old calls pass 32-bit words, so the float travels as its bit pattern: 0.5f goes over as
    // 0x3f000000. A plain conversion to an integer would give 0.
    std::memcpy(&bits, &seconds, sizeof bits);
    EXPECT_EQ(call(a, korv3::kCallUpdate, bits), 0u);
    EXPECT_TRUE(handled);
    EXPECT_EQ(stub->updates, 1);
    // The value 1 asks the exchange to save. Entering an options state exchanges without saving,
    // as the last options test checks.
    call(a, korv3::kCallExchange, 1);
    EXPECT_EQ(stub->saves, 1);
    // Setting the flag returns its old value: it starts at 0, so setting 1 answers 0, setting 0
    // answers 1, and the query after that reads 0.
    EXPECT_EQ(call(a, korv3::kCallSetDone, 1), 0u);
    EXPECT_EQ(call(a, korv3::kCallSetDone, 0), 1u) << "the previous flag comes back";
    EXPECT_EQ(call(a, korv3::kCallDone), 0u);
    EXPECT_TRUE(engine.reports.empty());

    // A slot the screen does not know is still counted as handled, because the address belongs to
    // it, but it is reported with the distance into the screen and the slot, both in hex: 16 bytes
    // in becomes +0x10.
    const struct {
        std::uint32_t address, offset;
        const char* report;
    } reported[] = {
        {a, 0x44, "menu screen +0x0 vt+0x44"},
        {a + 16, 0x30, "menu screen +0x10 vt+0x30"},  // not a main menu: no buttons inside
    };
    for (const auto& r : reported) {
        engine.reports.clear();
        EXPECT_EQ(call(r.address, r.offset), 0u);
        EXPECT_TRUE(handled);
        EXPECT_EQ(engine.reports, std::vector<std::string>{r.report});
    }
    call(a + korv3::menu_routine_row(0x42a590)->old_size, 0);
    EXPECT_FALSE(handled) << "past the screen's range the general router goes on";

    // Deleting through the old call also removes the entry, so the next call to the same address
    // finds no screen and is left to others.
    call(a, korv3::kCallDelete);
    EXPECT_TRUE(handled);
    EXPECT_EQ(engine.menu_screen(a), nullptr);
    call(a, korv3::kCallUpdate);
    EXPECT_FALSE(handled);
}

TEST_F(MenuRoutineTest, TheMainMenuAnswersForItsButtonsAndClearsItsPointer) {
    const std::uint32_t menu = run(korv3::kMainMenuRoutine, 0x608f00);
    EXPECT_EQ(engine.old_read32(korv3::kMainMenuPointer), menu);
    // The seventh button asks the quit question; the player says no.
    engine.message_box_override = [](std::int32_t, std::int32_t, std::int32_t) { return 0u; };
    engine.reports.clear();
    // The buttons start 70124 bytes into the menu and are 680 bytes apart, so the seventh, index
    // 6, is at 70124 + 4080 = 74204, which is the 0x121dc in the report below.
    call(menu + 70124 + 680 * 6, korv3::kCallPress);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(engine.reports.empty());
    call(menu + 70124 + 680 * 6, 0x34);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"menu screen +0x121dc vt+0x34"});
    // Deleting the menu must clear both ways of finding it, the old pointer and the main_menu
    // global, or either would point at a freed object.
    call(menu, korv3::kCallDelete);
    EXPECT_EQ(engine.old_read32(korv3::kMainMenuPointer), 0u);
    EXPECT_EQ(korv3::main_menu, nullptr);
}

// The states of the main menu's buttons that have no screen of their own
// (none, or a stand-in that draws nothing) say so and how to go back; the main state's own menu and the credits draw themselves and say nothing.
TEST_F(MenuRoutineTest, StatesWithoutTheirScreenSayHowToGoBack) {
    struct Case {
        std::uint32_t routine;
        const char* line;
    };
    // An empty line means the state has nothing to say because it has a screen to draw. The Action
    // state and the controls options state make theirs along with themselves.
    const Case cases[] = {
        {0x48a6c0, ""},
        {0x48aef0, "Campaign State: it has no screen of its own; Escape or a click goes back"},
        {0x49c900, "Multiplayer State: it has no screen of its own; Escape or a click goes back"},
        {0x48b120, "Training State: it has no screen of its own; Escape or a click goes back"},
        {0x42d9d0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto* state = dynamic_cast<korv3::ShellState*>(engine.menu_state(run(c.routine, 0x608f00)));
        ASSERT_NE(state, nullptr);
        // The line is asked for between enter and leave, the time in which a player would see it.
        ASSERT_TRUE(state->enter());
        EXPECT_EQ(state->missing_screen_line(), c.line);
        state->leave();
    }
    korv3::MainState main;
    main.screen = run(korv3::kMainMenuRoutine, main.id);
    ASSERT_NE(korv3::screen_of_handle(main.screen), nullptr);
    EXPECT_EQ(main.missing_screen_line(), "");
    // The menu belongs to the facade, which releases it with the fixture; the local state just
    // borrowed its address and gives it up here.
    main.screen = 0;
    // A state with no way back of its own does not offer one.
    korv3::LoadState load;
    EXPECT_EQ(load.missing_screen_line(), "Load State: it has no screen of its own");
}

// IAMODS on the Instant Action screen makes the "IA Mods State" once a stay
// in the main menu and pushes it again on later presses; the main state's
// leave drops it, so the next press makes a new one.
TEST_F(MenuRoutineTest, TheInstantActionModsStateIsKeptUntilTheMainMenuIsLeft) {
    // The id is kept outside the fixture, so it is cleared at the start and again at the end. A
    // value left from another test would name a state this engine does not have.
    korv3::ia_mods_state_id() = 0;
    auto* screen = dynamic_cast<korv3::ActionScreen*>(engine.menu_screen(run(0x488bc0, 0x608f00)));
    ASSERT_NE(screen, nullptr);
    screen->on_command(korv3::ActionScreen::kMods, 0, 0);
    const std::uint32_t first = korv3::ia_mods_state_id();
    ASSERT_NE(first, 0u);
    auto* state = dynamic_cast<korv3::IaModsState*>(engine.menu_state(first));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->list_flag, 0);
    screen->on_command(korv3::ActionScreen::kMods, 0, 0);
    EXPECT_EQ(korv3::ia_mods_state_id(), first);
    {
        // A main state of its own is enough here, as its leave clears the shared id.
        korv3::MainState main;
        main.leave();
    }
    EXPECT_EQ(korv3::ia_mods_state_id(), 0u);
    screen->on_command(korv3::ActionScreen::kMods, 0, 0);
    EXPECT_NE(korv3::ia_mods_state_id(), 0u);
    // The new state gets a new address; the first one is not handed out again.
    EXPECT_NE(korv3::ia_mods_state_id(), first);
    korv3::ia_mods_state_id() = 0;
}

TEST_F(MenuRoutineTest, StatesAnswerBackAndDeleteAndReportTheRest) {
    const std::uint32_t s = run(0x48a6c0, 0);
    ASSERT_NE(engine.menu_state(s), nullptr);
    // The Instant Action screen it made reported the old drawing set-up it stands for.
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x00576d90", "0x00576da0", "0x00558290"}));
    engine.reports.clear();
    // 12 is 0xc in the report. The report of a state names just the slot, without a distance,
    // unlike the report of a screen.
    call(s, 12);
    EXPECT_TRUE(handled);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"menu state vt+0xc"});
    // Slot 0 deletes the state and drops its address, so the same call made again is no longer
    // handled.
    call(s, 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(engine.menu_state(s), nullptr);
    call(s, 0);
    EXPECT_FALSE(handled);
}

TEST_F(MenuRoutineTest, AnOptionsStateDeletesItsScreenWithItself) {
    const std::uint32_t s = run(0x438be0, 0);
    auto* state = dynamic_cast<korv3::OptionsState*>(engine.menu_state(s));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, 0);
    // The address is copied out because the state is gone after the delete call and can't be asked
    // for it.
    const std::uint32_t screen = state->screen;
    ASSERT_NE(engine.menu_screen(screen), nullptr);
    EXPECT_EQ(engine.state_screen(s), screen);
    call(s, 0);
    EXPECT_EQ(engine.menu_screen(screen), nullptr);
}

TEST_F(MenuRoutineTest, TheReleaseLeavesScreensTheirMakersOwn) {
    bool gone = false;
    auto* owned = new OwnedScreen(&engine, &gone);
    // Registration from outside names no routine, just the old size. With 78212, the pilot
    // screen's size, the dialog is widened under 0x486f40.
    const std::uint32_t outside = engine.register_screen(owned, 78212);
    EXPECT_EQ(widened, std::vector<std::uint32_t>{0x486f40}) << "the pilot screen is widened as its routine";
    EXPECT_EQ(engine.menu_entry(outside)->made_outside, 1);
    const std::uint32_t menu = run(korv3::kMainMenuRoutine, 0);
    const std::uint32_t options = run(0x43a640, 0);
    ASSERT_NE(engine.menu_state(options), nullptr);
    // The release forgets all addresses but deletes just what the facade made: the flag stays
    // false for the outside screen, which the test must then delete itself.
    engine.release_menus();
    EXPECT_FALSE(gone);
    EXPECT_EQ(engine.menu_screen(outside), nullptr);
    EXPECT_EQ(engine.menu_screen(menu), nullptr);
    EXPECT_EQ(engine.menu_state(options), nullptr);
    EXPECT_EQ(engine.old_read32(korv3::kMainMenuPointer), 0u);
    delete owned;
    EXPECT_TRUE(gone);
}

TEST_F(MenuRoutineTest, OperationsOnUnknownAddressesReportTheirOldRoutine) {
    // 0x1234 lies in no object's range. Each operation must then do nothing but report the old
    // routine it replaces; the push also adds the address, to tell failed pushes apart.
    engine.reports.clear();
    engine.close_screen_file(0x1234);
    engine.invalidate_screen(0x1234);
    engine.draw_screen_background(0x1234);
    engine.close_state_screen(0x1234);
    engine.push_menu_state(0x1234, 0);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x0059fa10", "0x0059fa60", "0x0059fa40",
                                                        "0x0048ee00", "0x00590400 (menu state 0x1234)"}));
    EXPECT_EQ(engine.reset_credits(0x1234), nullptr);
    // Reading an old address that belongs to nothing gives 0.
    EXPECT_EQ(engine.old_read32(0x1234 + 72412), 0u);
}

TEST_F(MenuRoutineTest, TheControlsScreensPopupStatesAreFoundInsideItsRange) {
    // This screen and the plain one live on the stack, so the facade must not delete them, and
    // their entries must be released before this test returns: the fixture's destructor runs after
    // these locals are gone.
    ControlsWithPopups controls(&engine);
    const std::uint32_t at = engine.register_screen(&controls, ControlsWithPopups::kOldSize);
    ASSERT_NE(at, 0u);
    // A plain screen next to it holds no popups anywhere in its range.
    bool plain_gone = false;
    OwnedScreen plain(&engine, &plain_gone);
    const std::uint32_t other = engine.register_screen(&plain, ControlsWithPopups::kOldSize);

    // The case past the range is at + 185332. The plain screen starts at + 93440, so that address
    // falls 91892 bytes into it, where there is no popup either.
    const struct {
        const char* case_name;
        std::uint32_t address;
        const char* state;  // the state's name; null for none
    } cases[] = {
        {"the assign-axis popup", at + 92000, "Assign Axis Popup State"},
        {"the load/save popup", at + 92028, "Load Save Popup State"},
        {"between the two", at + 92004, nullptr},
        {"the screen itself", at, nullptr},
        {"past the screen's range", at + ControlsWithPopups::kOldSize + 92000, nullptr},
        {"the same place in a plain screen", other + 92000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.case_name);
        // A dynamic_cast of a null pointer gives null, so one cast serves both the hits and the
        // misses.
        auto* state = dynamic_cast<korv3::State*>(engine.controls_popup_state(c.address));
        if (c.state == nullptr) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(state->name, c.state);
        EXPECT_EQ(engine.menu_state(c.address), nullptr) << "popup states are never registered";
    }

    // The facade's state operations reach the popups by the same addresses.
    EXPECT_EQ(engine.state_screen(at + 92000), 0x777u);
    engine.close_state_screen(at + 92028);
    EXPECT_EQ(controls.load_save.releases, 1);
    engine.reports.clear();
    call(at + 92000, korv3::kCallBack);
    EXPECT_TRUE(handled);
    EXPECT_EQ(controls.axis.backs, 1);
    // On a registered state this slot deletes it. A popup is a member of its screen, so the call
    // must be accepted without freeing anything.
    call(at + 92000, 0);
    EXPECT_TRUE(handled) << "an offset-0 call on a popup is handled";
    EXPECT_EQ(engine.controls_popup_state(at + 92000), &controls.axis) << "and deletes nothing";
    call(at + 92028, 0x0c);
    EXPECT_TRUE(handled);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"menu state vt+0xc"});

    // Pushed by its address while an application runs; an address between the
    // popups is reported under the push's old routine with that address.
    qgame::App app;
    // Pushing a state queues a command on the running application, so one has to be set. It is a
    // local, and the instance is cleared again below before it goes out of scope.
    qgame::App::set_instance(&app);
    engine.reports.clear();
    engine.push_menu_state(at + 92028, 3);
    EXPECT_EQ(controls.load_save.pushes, 1);
    EXPECT_EQ(app.pending_commands(), 1u);
    // The failed push must not queue anything: the number of pending commands stays at the 1 left
    // by the push before it.
    engine.push_menu_state(at + 92004, 3);
    char label[48];
    std::snprintf(label, sizeof label, "0x00590400 (menu state %#x)", at + 92004);
    EXPECT_EQ(engine.reports, std::vector<std::string>{label});
    EXPECT_EQ(app.pending_commands(), 1u);
    qgame::App::set_instance(nullptr);

    // The marker names no real screen, so it is cleared before the release.
    controls.axis.screen = 0;
    engine.release_menus();
    EXPECT_FALSE(plain_gone) << "screens registered from outside stay their makers'";
}

TEST_F(MenuRoutineTest, FixedShellStatesAnswerBackOnly) {
    korv3::GameStates::virirod();
    korv3::GameStates& g = korv3::GameStates::instance();
    // These states are shared by the whole program, not made per test, so the value set here is
    // put back to 0 at the end.
    g.main.screen = 0x5000;
    // 0x608f00 is the main state's fixed old address. It is found without having been registered
    // with this engine.
    EXPECT_EQ(engine.state_screen(0x608f00), 0x5000u);
    call(0x608f00, 0x08);
    EXPECT_FALSE(handled) << "a fixed state has no screen of its own to delete through the facade";
    // Another fixed state, reached by its own old address, takes the back call, while slot 0x08
    // above is left to others.
    call(0x6099a0, korv3::kCallBack);
    EXPECT_TRUE(handled);
    g.main.screen = 0;
}

TEST_F(MenuRoutineTest, CreditsMakeANewScreenOnEveryEntry) {
    const std::uint32_t s = run(0x4295e0, 0);
    auto* credits = dynamic_cast<korv3::CreditsState*>(engine.menu_state(s));
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->screen, 0u);
    std::vector<std::uint32_t> screens;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(credits->enter());
        // The address is saved before leave, which deletes the screen and sets the state's own
        // copy to 0.
        screens.push_back(credits->screen);
        ASSERT_NE(engine.menu_screen(credits->screen), nullptr);
        EXPECT_NE(dynamic_cast<korv3::CreditsScreen*>(engine.menu_screen(credits->screen)), nullptr);
        EXPECT_EQ(credits->missing_screen_line(), "");
        // Given a live credits screen, the reset returns that same screen; for an unknown address
        // it returns null.
        EXPECT_EQ(engine.reset_credits(credits->screen), engine.menu_screen(credits->screen));
        credits->leave();
        EXPECT_EQ(engine.menu_screen(screens.back()), nullptr);
        EXPECT_EQ(credits->screen, 0u);
    }
    // Each entry takes a fresh address, even though the first screen is already deleted.
    EXPECT_NE(screens[0], screens[1]);
}

TEST_F(MenuRoutineTest, OptionsKeepTheirScreenAndRefillItOnEveryEntry) {
    // This must come before the state is made, since the state makes its screen right then and
    // keeps it for good.
    use_stub("make_controls_screen");
    const std::uint32_t s = run(0x42d9d0, 0);
    auto* options = dynamic_cast<korv3::OptionsState*>(engine.menu_state(s));
    ASSERT_NE(options, nullptr);
    const std::uint32_t screen = options->screen;
    auto* stub = dynamic_cast<korv3::StubScreen*>(engine.menu_screen(screen));
    ASSERT_NE(stub, nullptr);
    EXPECT_STREQ(stub->name, "ControlsScreen");
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(options->enter());
        options->leave();
        EXPECT_EQ(options->screen, screen);
        // Each entry exchanges once, so the count follows the number of entries while the screen's
        // address stays the same.
        EXPECT_EQ(stub->exchanges, i);
        EXPECT_EQ(stub->saves, 0) << "entering fills the controls";
    }
}

}  // namespace

namespace {

TEST_F(MenuRoutineTest, ThePilotStateTakesItsScreensModeAndOtherStatesReport) {
    const std::uint32_t pilot = run(0x488910, 0);
    const std::uint32_t credits = run(0x4295e0, 0);
    ASSERT_NE(pilot, 0u);
    // Making the two states may leave reports of its own; clearing them makes the checks below
    // cover just the mode calls.
    engine.reports.clear();
    // The mode set by the pilot state's address ends up in its kind. A state of another type and
    // an address without a state are both refused with the same report, one for each call.
    engine.set_pilot_screen_mode(pilot, 2);
    auto* state = dynamic_cast<korv3::PilotState*>(engine.menu_state(pilot));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->kind, 2);
    EXPECT_TRUE(engine.reports.empty());
    engine.set_pilot_screen_mode(credits, 1);
    engine.set_pilot_screen_mode(0x1234, 1);
    EXPECT_EQ(engine.reports, (std::vector<std::string>{"0x00488ad0", "0x00488ad0"}));
}

}  // namespace
