// The pilot screen, the pilot state and the game menu states headless: pilots
// in a scratch write folder, a small invented message table, a recording 2D
// host, no dialog (the controls unbound), the question boxes answered by the
// test, and the application's stack run until its queue is empty.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qtwod/tests/text_host.h"
#include "draxel/switches/switches.h"
#include "korv3/app/action_screen.h"
#include "korv3/app/bring_pilot.h"
#include "korv3/app/game_states.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/pilot_screen.h"
#include "korv3/app/screen_table.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mechtables/mech_tables.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/mods/mount/mounted_mods.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "korv3/pilot/pilot_hooks.h"
#include "platform/message_pump.h"
#include "testing/testing.h"

namespace {

namespace fs = std::filesystem;
using korv3::PilotScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// The game engine as these tests need it: a call that has no port answers 0, the menus run fast,
// and a network session is up only when a test says so. The local player is then number 7, under
// the name "Netter".
class PilotEngine : public korv3::GameEngine {
public:
    explicit PilotEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    std::int32_t fast_menu() override { return 1; }
    bool net_session_up() override { return session_up; }
    std::int32_t net_local_player() override { return 7; }
    const char* net_player_name(std::int32_t) override { return "Netter"; }
    // Off by default, so the pilot state goes through its screen. The network test turns it on
    // before it pushes that state.
    bool session_up = false;
};

// A state that records how it was resumed.
class Probe : public qgame::State {
public:
    // The value is what the state above handed down when it was popped, so the list tells the
    // tests how a screen was left, in order.
    void resume(std::int32_t value) override { resumed.push_back(value); }
    bool frame() override { return false; }
    std::vector<std::int32_t> resumed;
    // Counts enter() calls, so that a test can tell "not yet loaded" (0) from "loaded exactly
    // once" (1).
    std::int32_t entered = 0;
    bool enter() override {
        ++entered;
        return true;
    }
};

// Answers "a message is waiting" once the stack's queue is empty (or after
// `frames` passes with none), and the dispatch then ends the loop.
class DrainPump : public platform::MessagePump {
public:
    DrainPump(qgame::App& a, int frames) : app(a), left(frames) {}
    // The order of the two tests matters: `left` is only counted down while the queue is empty, so
    // passes that carry out queued commands cost nothing. With 0 frames the first empty pass
    // answers true; with 3, three passes answer false and the fourth answers true.
    bool peek() override { return app.pending_commands() == 0 && left-- <= 0; }
    bool poll() override { return false; }
    bool wait(std::int32_t) override { return false; }
    void quit() override {}
    bool raise_priority() override { return true; }
    qgame::App& app;
    int left;
};

// Shared ground of all the tests here. Pilots, mounts, text table, 2D host and application
// instance are process-wide, so SetUp points each at this fixture or empties it, and TearDown
// undoes that before the members they point to are destroyed.
class PilotScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtwod::set_current_host(&host);
        // Kept for TearDown, because the empty mount list set next would otherwise stay in force
        // for the tests that run afterwards.
        saved_mounts_ = korv3::mount_list();
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        // The current pilot is a plain pointer, so it is cleared before the list: at no moment
        // does it name a pilot the list has dropped.
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
        korv3::switches().fixes = 1;
        // Just the ids whose texts the tests compare or the screens need here. %1 takes an
        // inserted text and %1!d! an inserted number, so 388 with the value 1 reads "Waves 1".
        for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
                 {480, "Pilots"}, {3878, "Delete %1?"}, {633, "Record"}, {636, "Games"}, {388, "Waves %1!d!"},
                 {389, "Kills %1!d!"}, {390, "Losses %1!d!"}, {391, "A %1!d!"}, {392, "B %1!d!"},
                 {393, "C %1!d!"}, {394, "D %1!d!"}, {3511, "Best wave %1!d!"}, {542, "L1"}, {546, "L2"}, {548, "L3"}, {550, "L4"},
                 {543, "D1"}, {547, "D2"}, {549, "D3"}, {551, "D4"}, {640, "open"}, {641, "done"}}) {
            table_.texts[id] = text;
        }
        qloc::install_table(&table_);
        // Stands in for the question box: it notes flags, title id and finished text, as in
        // "1/480: Delete Bob?", and returns `answer` at once. The tests use 1 to go ahead and 2 to
        // decline.
        engine.message_box_override = [this](std::int32_t flags, std::int32_t title, std::int32_t) {
            boxes.push_back(std::to_string(flags) + "/" + std::to_string(title) + ": " + engine.last_override_text);
            return static_cast<std::uint32_t>(answer);
        };
        qgame::App::set_instance(&app);
        app.set_active(true);
        // The screens under test are built directly and are not on the stack. When one closes, the
        // state popped is the probe on top, and the base below it is resumed with the screen's
        // result.
        app.apply_state_command({qgame::StateCommand::kPush, &base, 0}, nullptr);
        push_probe();
    }
    // The probe goes on top again, over the base that records the pops.
    void push_probe() { app.apply_state_command({qgame::StateCommand::kPush, &probe, 0}, app.current_state()); }
    // Runs after the test's own screens have gone out of scope, so dropping the forget hook here
    // cannot cut off a live screen.
    void TearDown() override {
        korv3::forget_pilot_screens() = nullptr;
        qgame::App::set_instance(nullptr);
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
        qloc::install_table(nullptr);
        korv3::set_mount_list(saved_mounts_);
        qtwod::set_current_host(nullptr);
    }
    // Carries out every queued change of the stack, then `frames` frames of the top.
    void drain(int frames = 0) {
        // The pump lives only for this one run of the main loop. With the default of 0 frames only
        // the queued commands are certain to be carried out; a test that needs the top state to
        // work asks for frames.
        DrainPump pump(app, frames);
        app.main_loop(pump);
    }
    static void type(korv3::PilotEditBar& bar, const std::string& text) {
        // Goes through the editor key by key, so the bar's refused characters and its length limit
        // apply, which set_text would not show. The cast keeps characters above 0x7F from becoming
        // negative key codes.
        for (const char c : text) bar.editor.key(static_cast<unsigned char>(c));
    }
    // The row texts in list order, so a comparison checks the order as well as the contents.
    static std::vector<std::string> rows(const korv3::FileList& list) {
        std::vector<std::string> out;
        for (const auto& e : list.entries) out.push_back(e.text);
        return out;
    }
    // Where a pilot lies while the pilots folder is set to "": "Ann" is pilots/Ann.kv3 in the
    // scratch folder. Campaign pilots lie elsewhere and are checked by their full path.
    fs::path pilot_file(const std::string& name) const { return dir_.path() / "pilots" / (name + ".kv3"); }

    kv3test::TempDir dir_;
    // Declared before the engine, whose initializer already uses it; members are built in the
    // order of declaration.
    FakeClock clock;
    qtwod_test::TextHost host;
    PilotEngine engine{record_with(clock)};
    qloc::TextTable table_;
    qgame::App app;
    // The stack's bottom, which records how it is resumed, and the state over it.
    Probe base;
    Probe probe;
    std::vector<std::string> boxes;
    std::int32_t answer = 1;
    korv3::Mounts saved_mounts_;
};

TEST_F(PilotScreenTest, TheNewPilotBarCutsToFifteenAndRefusesNineCharactersAndTab) {
    PilotScreen screen(&engine, 0);
    screen.new_bar.start_editing();
    for (const char c : std::string(":|\\<>/?\"*\t")) {
        // A refused key returns 0, which is how the bar tells its caller that nothing was
        // inserted.
        EXPECT_EQ(screen.new_bar.editor.key(static_cast<unsigned char>(c)), 0) << c;
    }
    // The colon and the bar are dropped first and do not count toward the limit: 19 letters
    // remain, and the first 15, a to o, are kept.
    type(screen.new_bar, "Ab:c|defghijklmnopqrs");
    EXPECT_EQ(screen.new_bar.text(), "Abcdefghijklmno");
    screen.new_bar.on_enter();
    EXPECT_EQ(screen.new_bar.editing, 0);
    EXPECT_EQ(rows(screen.pilot_list), std::vector<std::string>{"Abcdefghijklmno"});
    ASSERT_NE(screen.current, nullptr);
    EXPECT_EQ(screen.current->name(), "Abcdefghijklmno");
    EXPECT_TRUE(fs::exists(pilot_file("Abcdefghijklmno")));
}

TEST_F(PilotScreenTest, EnteredNamesMakePilotsOnlyWhenAllowed) {
    struct Case {
        const char* typed;
        bool made;
    };
    // The refused names are empty, a Windows device name in either case, a device name with an
    // extension, or end in a dot or a space. "Console" only begins like a device and is allowed.
    // "Ann." and "Ann " come before "Ann", so they are not refused merely as doubles of an
    // existing pilot.
    const Case cases[] = {{"", false}, {"NUL", false}, {"com1", false}, {"Ann.", false}, {"Ann ", false},
                          {"Ann", true},  {"con.x", false}, {"Console", true}};
    PilotScreen screen(&engine, 0);
    // Keeps whatever the cases write to stderr out of the test output; the text itself is not
    // checked.
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        const std::size_t before = korv3::pilot_list().size();
        screen.new_bar.start_editing();
        // Each case starts from an empty bar, so text left by a refused name cannot run into the
        // next one.
        screen.new_bar.set_text("");
        type(screen.new_bar, c.typed);
        screen.new_bar.on_enter();
        EXPECT_EQ(korv3::pilot_list().size(), before + (c.made ? 1 : 0)) << c.typed;
        // The list and the folder must agree: a refused name leaves neither a row nor a file.
        EXPECT_EQ(fs::exists(pilot_file(c.typed)), c.made) << c.typed;
    }
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows(screen.pilot_list), (std::vector<std::string>{"Ann", "Console"}));
}

TEST_F(PilotScreenTest, RenamingToItselfDoesNothingAndToAnotherIsRefused) {
    korv3::pilot_create("Ann");
    korv3::pilot_create("Bob");
    // With the list empty the screen has to find both pilots from their files, as it would in a
    // freshly started game.
    korv3::pilot_list().clear();
    PilotScreen screen(&engine, 0);
    ASSERT_EQ(rows(screen.pilot_list), (std::vector<std::string>{"Ann", "Bob"}));
    screen.pilot_list.select(0);
    ASSERT_NE(screen.current, nullptr);
    // Taken after the selection, so that only a write made by the rename itself could change it.
    const auto written = fs::last_write_time(pilot_file("Ann"));
    struct Step {
        const char* name;
        std::vector<std::string> after;
    };
    // The same name, a name already taken, and a free one. The renamed pilot keeps its row: Cid
    // stands before Bob because Ann did, and would do so under any name.
    const Step steps[] = {
        {"Ann", {"Ann", "Bob"}},
        {"Bob", {"Ann", "Bob"}},
        {"Cid", {"Cid", "Bob"}},
    };
    for (const Step& s : steps) {
        screen.on_command(PilotScreen::kRename, 0, 0);
        ASSERT_EQ(screen.rename_bar.editing, 1) << s.name;
        // The command fills the bar with the present name, so pressing Return straight away is the
        // rename to itself.
        EXPECT_EQ(screen.rename_bar.text(), screen.current->name());
        screen.rename_bar.set_text(s.name);
        screen.rename_bar.on_enter();
        // Editing ends in all three steps, the refused one included; only an empty name keeps the
        // bar open, as tested below.
        EXPECT_EQ(screen.rename_bar.editing, 0);
        EXPECT_EQ(rows(screen.pilot_list), s.after) << s.name;
        if (std::string(s.name) == "Ann") {
            EXPECT_EQ(fs::last_write_time(pilot_file("Ann")), written) << "renaming to itself writes nothing";
        }
    }
    EXPECT_FALSE(fs::exists(pilot_file("Ann")));
    EXPECT_TRUE(fs::exists(pilot_file("Cid")));
    // An empty rename bar does nothing on Return; Escape cancels without renaming.
    screen.on_command(PilotScreen::kRename, 0, 0);
    screen.rename_bar.set_text("");
    screen.rename_bar.on_enter();
    EXPECT_EQ(screen.rename_bar.editing, 1);
    screen.rename_bar.set_text("Dan");
    screen.rename_bar.on_escape();
    EXPECT_EQ(screen.rename_bar.editing, 0);
    EXPECT_EQ(rows(screen.pilot_list), (std::vector<std::string>{"Cid", "Bob"}));
}

TEST_F(PilotScreenTest, DeletingAsksWithTheNameAsTextNeverAsAFormat) {
    // Percent signs are legal in a pilot's name, so the name must go into the question as an
    // inserted text. Used as a format, %s and %n would read or write through arguments that do not
    // exist.
    korv3::pilot_create("a%sb%n");
    korv3::pilot_create("Bob");
    korv3::pilot_list().clear();
    PilotScreen screen(&engine, 0);
    screen.pilot_list.select(0);
    // The first round declines, so the file must still be there for the second round to delete.
    answer = 2;
    screen.on_command(PilotScreen::kDelete, 0, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"1/480: Delete a%sb%n?"});
    EXPECT_TRUE(fs::exists(pilot_file("a%sb%n")));
    answer = 1;
    screen.on_command(PilotScreen::kDelete, 0, 0);
    EXPECT_FALSE(fs::exists(pilot_file("a%sb%n")));
    EXPECT_EQ(rows(screen.pilot_list), std::vector<std::string>{"Bob"});
}

TEST_F(PilotScreenTest, EscapeInTheEmptyBarWithNoPilotsLeavesWithThree) {
    PilotScreen screen(&engine, 0);
    // With an empty pilots folder this opens the new-pilot bar by itself. Leaving that bar by
    // Escape then leaves the whole screen, since there is no pilot to go back to.
    screen.fill_pilots(true, nullptr);
    ASSERT_EQ(screen.new_bar.editing, 1) << "no pilot at all: the bar asks for one";
    screen.new_bar.on_escape();
    EXPECT_EQ(screen.new_bar.editing, 0);
    drain();
    // 3 is the same result that Cancel gives, so the state below need not tell the two apart.
    EXPECT_EQ(base.resumed, std::vector<std::int32_t>{3});
    EXPECT_EQ(korv3::current_pilot(), nullptr);
}

TEST_F(PilotScreenTest, EscapeWithPilotsOnlyEmptiesTheBar) {
    korv3::pilot_create("Ann");
    PilotScreen screen(&engine, 0);
    screen.new_bar.start_editing();
    type(screen.new_bar, "Zed");
    screen.new_bar.on_escape();
    EXPECT_EQ(screen.new_bar.editing, 0);
    EXPECT_EQ(screen.new_bar.text(), "");
    // Nothing queued means the screen stays open: with one pilot in the list Escape only drops the
    // typed name.
    EXPECT_EQ(app.pending_commands(), 0u);
    EXPECT_EQ(rows(screen.pilot_list), std::vector<std::string>{"Ann"});
}

TEST_F(PilotScreenTest, TrainingSelectsTheFirstOpenScenarioAndKeepsTheChoice) {
    struct Case {
        std::int32_t completed;  // bit n-1: scenario n
        std::int32_t selected;
        std::vector<std::string> results;
    };
    // The selection counts from 0 and the lesson from 1. 0b0011 has scenarios 1 and 2 done, so row
    // 2 is selected and lesson 3 is stored. With all four done none is open and the selection
    // falls back to row 0. 0b1011 shows that a later finished scenario does not move the choice
    // past the gap.
    const Case cases[] = {
        {0b0011, 2, {"done", "done", "open", "open"}},
        {0b1111, 0, {"done", "done", "done", "done"}},
        {0b0000, 0, {"open", "open", "open", "open"}},
        {0b1011, 2, {"done", "done", "open", "done"}},
    };
    korv3::PilotFile* ann = korv3::pilot_create("Ann");
    PilotScreen screen(&engine, 0);
    screen.pilot_list.select(0);
    for (const Case& c : cases) {
        // Written straight into the pilot; set_kind then has to work out the selection and the
        // results afresh, even though the kind does not change after the first case.
        ann->training->value = c.completed;
        screen.set_kind(PilotScreen::kTraining);
        EXPECT_EQ(screen.scenario_cycle.selection, c.selected) << c.completed;
        EXPECT_EQ(screen.description_cycle.selection, c.selected);
        EXPECT_EQ(ann->training->lesson, c.selected + 1);
        ASSERT_EQ(screen.result_cycle.count(), 4);
        for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(screen.result_cycle.item(i)->text.get(), c.results[i]);
        EXPECT_EQ(screen.scenario_cycle.item(c.selected)->text.get(), "L" + std::to_string(c.selected + 1));
        EXPECT_EQ(screen.description_cycle.item(c.selected)->text.get(), "D" + std::to_string(c.selected + 1));
    }
    // A choice by hand goes the same way as the automatic one: row 3 is stored as lesson 4, and
    // the result list moves along with it.
    screen.scenario_cycle.select(3);
    EXPECT_EQ(ann->training->lesson, 4);
    EXPECT_EQ(screen.result_cycle.selection, 3);
}

TEST_F(PilotScreenTest, TheInstantActionRecordIsShownAndItsRowsAreNotChoices) {
    korv3::PilotFile* ann = korv3::pilot_create("Ann");
    // Eight different values, so a row that took the wrong field would show it. They fill the rows
    // in order, with blank rows after the third and the seventh value.
    ann->action->settings = {1, 2, 3, 4, 5, 6, 7, 8};
    PilotScreen screen(&engine, 0);
    screen.set_kind(PilotScreen::kInstantAction);
    screen.pilot_list.select(0);
    EXPECT_EQ(rows(screen.game_list), (std::vector<std::string>{"Waves 1", "Kills 2", "Losses 3", " ", "A 4", "B 5",
                                                                "C 6", "D 7", " ", "Best wave 8"}));
    const std::int32_t before = screen.game_list.selection;
    // Row 4 is "A 4", a real line of the record and not a blank one; even so, neither selecting
    // nor clicking it may move the selection.
    screen.game_list.select(4);
    screen.game_list.click();
    EXPECT_EQ(screen.game_list.selection, before);
}

TEST_F(PilotScreenTest, AcceptMakesTheChosenPilotTheGamesAndCancelNone) {
    korv3::pilot_create("Ann");
    PilotScreen screen(&engine, 0);
    screen.pilot_list.select(0);
    screen.on_command(PilotScreen::kAccept, 0, 0);
    drain();
    ASSERT_NE(korv3::current_pilot(), nullptr);
    EXPECT_EQ(korv3::current_pilot()->name(), "Ann");
    // The chosen pilot is held twice, as a pointer and as a handle in the old memory at this
    // address. Accept must set both and Cancel must clear both, or code reading one would disagree
    // with code reading the other.
    EXPECT_EQ(engine.old_read32(0x60861c), engine.handle_for(korv3::current_pilot()));
    // Accept popped the probe, so another has to go on top for Cancel to pop; the base then
    // records 2 for Accept and 3 for Cancel.
    push_probe();
    screen.on_command(PilotScreen::kCancel, 0, 0);
    drain();
    EXPECT_EQ(korv3::current_pilot(), nullptr);
    EXPECT_EQ(engine.old_read32(0x60861c), 0u);
    EXPECT_EQ(base.resumed, (std::vector<std::int32_t>{2, 3}));
}

TEST_F(PilotScreenTest, ChangingThePilotsFolderMakesEveryLiveScreenForgetItsPilot) {
    korv3::pilot_create("Ann");
    // On the heap, so that it can be destroyed while the second screen is still alive.
    auto first = std::make_unique<PilotScreen>(&engine, 0);
    PilotScreen second(&engine, 0);
    first->pilot_list.select(0);
    second.pilot_list.select(0);
    ASSERT_NE(first->current, nullptr);
    ASSERT_TRUE(korv3::forget_pilot_screens());
    // One call reaches both screens. Without it each would keep a `current` that belongs to the
    // folder just left.
    korv3::forget_pilot_screens()();
    EXPECT_EQ(first->current, nullptr);
    EXPECT_EQ(second.current, nullptr);
    // A screen that has gone is no longer told.
    second.pilot_list.select(0);
    // The hook stays installed for the second screen, so a destroyed screen must have taken itself
    // out of it; otherwise the next call would write into freed memory.
    first.reset();
    korv3::forget_pilot_screens()();
    EXPECT_EQ(second.current, nullptr);
}

// ---- The pilot state and the game menu states.

class GameMenuTest : public PilotScreenTest {
protected:
    // Adds the menu states to the base fixture: the engine builds the pilot state through its
    // registered routine, state 6 becomes the `load` probe, and the movie player is replaced by
    // three small functions the tests can steer.
    void SetUp() override {
        PilotScreenTest::SetUp();
        korv3::register_menu_routines(engine);
        const qgame::UnportedArg owner[] = {qgame::arg(0x608f00u)};
        // The routine hands back an address in the old memory, not a pointer. menu_state finds the
        // object behind it, and the cast proves that it is a pilot state before the tests use it.
        const std::uint32_t address = engine.run_menu_routine(0x488910, qgame::UnportedArgs{owner, owner + 1});
        pilot_state = dynamic_cast<korv3::PilotState*>(engine.menu_state(address));
        ASSERT_NE(pilot_state, nullptr);
        engine.old_write32(0x609858, address);
        // A loaded mission shows up as `load` being entered; any other fixed state is reported as
        // absent.
        engine.fixed_state_by_id = [this](std::int32_t id) -> qgame::State* { return id == 6 ? &load : nullptr; };
        korv3::movie_player() = korv3::MoviePlayer{};
        korv3::movie_player().start = [this](const char* name) -> std::uint32_t {
            movies.emplace_back(name);
            return 5;
        };
        // Says whether the movie is still running. With 3 frames it answers true three times and
        // false on the fourth step, and stays false after that because the count goes on below
        // zero.
        korv3::movie_player().step = [this](std::uint32_t) { return movie_frames-- > 0; };
        korv3::movie_player().stop = [this](std::uint32_t) { ++stops; };
    }
    void TearDown() override {
        // The three functions hold a pointer to this fixture, so they must go before it does.
        korv3::movie_player() = korv3::MoviePlayer{};
        engine.release_menus();
        PilotScreenTest::TearDown();
    }
    korv3::PilotState* pilot_state = nullptr;
    Probe load;
    std::vector<std::string> movies;
    int movie_frames = 0;
    int stops = 0;
};

TEST_F(GameMenuTest, ThePilotStateNeverShowsItsScreenInANetworkGame) {
    engine.session_up = true;
    app.push_state(pilot_state, 0);
    drain();
    // The state closes by itself with 2, the result of an accepted pilot, so the state below
    // proceeds as if the player had chosen. The pilot takes the local player's network name.
    EXPECT_EQ(probe.resumed, std::vector<std::int32_t>{2});
    ASSERT_NE(korv3::current_pilot(), nullptr);
    EXPECT_EQ(korv3::current_pilot()->name(), "Netter");
}

TEST_F(GameMenuTest, CancellingTheCampaignsPilotReturnsToTheMainMenuAndEscapeDoesNothing) {
    korv3::pilot_create("Ann");
    korv3::GameMenuState campaign("Campaign State", 1, 0x7100);
    app.push_state(&campaign, 0);
    // One drain carries out a chain of changes: the campaign state is entered and puts the pilot
    // state over itself, set to the campaign kind.
    drain();
    EXPECT_EQ(app.current_state(), pilot_state);
    EXPECT_EQ(pilot_state->kind, PilotScreen::kCampaign);
    pilot_state->back();
    drain();
    // The cancel passes through two states. The pilot state goes back to the campaign state, which
    // leaves in its turn and resumes the probe once, with 1.
    EXPECT_EQ(probe.resumed, std::vector<std::int32_t>{1});
    EXPECT_EQ(app.current_state(), &probe);
    campaign.back();
    EXPECT_EQ(app.pending_commands(), 0u);
}

TEST_F(GameMenuTest, ACampaignAtItsStartPlaysItsMovieElseLoadsNextFrame) {
    struct Case {
        std::int32_t mission;
        int movie_frames;
        std::vector<std::string> movies;
    };
    // Mission 1 is the start of the campaign and plays the movie "campaign" for 3 frames. Mission
    // 2 is past the start, so no movie is started and there are no frames to wait for.
    const Case cases[] = {{1, 3, {"campaign"}}, {2, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        // The fixture lives through both cases, so what the first one recorded has to be cleared
        // for the second.
        movies.clear();
        load.entered = 0;
        movie_frames = c.movie_frames;
        korv3::PilotFile* ann = korv3::pilot_create("Ann");
        ann->campaign_games.front()->mission = c.mission;
        korv3::GameMenuState campaign("Campaign State", 1, 0x7100);
        app.push_state(&campaign, 0);
        drain();
        pilot_state->pilot_screen->pilot_list.select(0);
        pilot_state->pilot_screen->on_command(PilotScreen::kAccept, 0, 0);
        // Runs exactly as many frames as the movie has, which must not be enough to load. The one
        // frame after that finds the movie over, or in the second case is simply the next frame,
        // and enters the load state.
        drain(c.movie_frames);
        EXPECT_EQ(movies, c.movies);
        EXPECT_EQ(load.entered, 0) << "the movie plays to its end first";
        drain(1);
        EXPECT_EQ(load.entered, 1);
        EXPECT_EQ(app.current_state(), &load);
        // Back to the probe for the next case.
        app.apply_state_command({qgame::StateCommand::kReplace, &probe, 0}, &load);
        // Makes the next case depend on its own choice of pilot and not on the one accepted here.
        korv3::current_pilot() = nullptr;
    }
}

TEST_F(GameMenuTest, TrainingLoadsTheChosenScenarioOnAccept) {
    korv3::pilot_create("Ann");
    korv3::GameMenuState training("Training State", 2, 0x7200);
    app.push_state(&training, 0);
    drain();
    EXPECT_EQ(pilot_state->kind, PilotScreen::kTraining);
    pilot_state->pilot_screen->pilot_list.select(0);
    // Overrides the automatic selection: a new pilot has no scenario done and would start at row
    // 0. Row 2 is stored as lesson 3.
    pilot_state->pilot_screen->scenario_cycle.select(2);
    pilot_state->pilot_screen->on_command(PilotScreen::kAccept, 0, 0);
    drain();
    ASSERT_NE(korv3::current_pilot(), nullptr);
    // The current game is the pilot's own training object and not a copy, so the lesson chosen on
    // the screen is the one the load sees.
    EXPECT_EQ(korv3::current_pilot()->current, korv3::current_pilot()->training.get());
    EXPECT_EQ(korv3::current_pilot()->training->lesson, 3);
    // The load state is entered with 0 frames run, unlike a campaign, which waits for the next
    // frame.
    EXPECT_EQ(load.entered, 1);
    EXPECT_EQ(app.current_state(), &load);
}

// ---- The main game's pilots brought into a campaign started from MODS.

struct BringPilotTest : PilotScreenTest {
    void SetUp() override {
        PilotScreenTest::SetUp();
        korv3::mods_write_folder() = dir_.path().string();
        korv3::start_entry() = korv3::StartEntry{};
        // The main game's pilots, in its own pilots folder.
        for (const char* name : {"dave", "Carl", "Ann", "bob"}) ASSERT_NE(korv3::pilot_create(name), nullptr);
        // From here on the main game's pilots exist only as files, as they do for a game started
        // into a campaign.
        korv3::pilot_list().clear();
    }
    void TearDown() override {
        korv3::start_entry() = korv3::StartEntry{};
        korv3::mods_write_folder().clear();
        korv3::set_pilots_folder("");
        PilotScreenTest::TearDown();
    }
    // The game as started into the entry: its campaign's own pilots folder.
    void started_into(const std::string& key, std::int32_t mode) {
        // Call this only after the main game's pilots have been written: once the folder is
        // switched, new pilots go to the campaign's folder and the main game's files stay where
        // they are.
        korv3::start_entry().entry = key;
        korv3::start_entry().mode = mode;
        korv3::set_pilots_folder(korv3::campaign_pilots_folder(key));
    }
};

TEST_F(BringPilotTest, WithoutAnEntryNothingIsOfferedOrBrought) {
    EXPECT_TRUE(korv3::pilots_to_bring().empty());
    EXPECT_FALSE(korv3::can_bring_pilot("Ann"));
    std::string reason;
    EXPECT_EQ(korv3::bring_pilot("Ann", &reason), nullptr);
    EXPECT_EQ(reason, "this is not a campaign from MODS");
    // An entry without a write folder is none either.
    started_into("ia", 2);
    korv3::mods_write_folder().clear();
    EXPECT_TRUE(korv3::pilots_to_bring().empty());
    // Emptied first, so that the sentence left by the earlier call cannot pass for this one's.
    reason.clear();
    EXPECT_EQ(korv3::bring_pilot("Ann", &reason), nullptr);
    EXPECT_EQ(reason, "this is not a campaign from MODS");
}

TEST_F(BringPilotTest, TheOfferIsSortedWithoutCaseAndLacksThePilotsKnownHere) {
    started_into("ia", 2);
    // Comparing plain bytes would put Carl before bob, because capitals sort first; the offer
    // ignores case.
    EXPECT_EQ(korv3::pilots_to_bring(), (std::vector<std::string>{"Ann", "bob", "Carl", "dave"}));
    // Asked for as ANN, the pilot arrives as the main game writes it.
    EXPECT_TRUE(korv3::can_bring_pilot("ANN"));
    testing::internal::CaptureStdout();
    std::string reason;
    korv3::PilotFile* ann = korv3::bring_pilot("ANN", &reason);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(ann, nullptr) << reason;
    EXPECT_EQ(ann->name(), "Ann");
    EXPECT_EQ(said,
              "kv3: pilot Ann brought into ia from the main game (without saved games: another campaign, 1 "
              "files)\n");
    EXPECT_TRUE(fs::exists(dir_.path() / "campaigns" / "ia" / "pilots" / "Ann.kv3"));
    EXPECT_EQ(korv3::pilots_to_bring(), (std::vector<std::string>{"bob", "Carl", "dave"}));
    // The pilot counts as known here whatever the case of the name asked for.
    EXPECT_FALSE(korv3::can_bring_pilot("ann"));
    // Asked for anyway, the copy refuses with its own sentence.
    korv3::pilot_list().clear();
    reason.clear();
    EXPECT_EQ(korv3::bring_pilot("Ann", &reason), nullptr);
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason, "its copy could not be read");
}

TEST_F(BringPilotTest, OnlyTheMainGameAndItsCopiesTakeTheSavedGames) {
    // Gives bob a saved game to take along. It is not a real save; only the words the game prints
    // about it are checked below.
    kv3test::write_file(dir_.path() / "pilots" / "games" / "bob0101.kv3", "a save");
    const struct {
        const char* key;
        std::int32_t mode;
        const char* words;
    } rows[] = {{"kv3", 1, "with its saved games"},
                {"ia", 2, "without saved games: another campaign"},
                {"mp", 5, "without saved games: another campaign"}};
    for (const auto& r : rows) {
        started_into(r.key, r.mode);
        testing::internal::CaptureStdout();
        std::string reason;
        korv3::PilotFile* p = korv3::bring_pilot("bob", &reason);
        const std::string said = testing::internal::GetCapturedStdout();
        // The match ends before the rest of the bracket, so the number of files copied does not
        // matter here.
        EXPECT_NE(said.find(std::string("kv3: pilot bob brought into ") + r.key + " from the main game (" +
                            r.words),
                  std::string::npos)
            << said << reason;
        // Bob must not still be in the list when the next campaign's folder is tried.
        if (p != nullptr) korv3::pilot_list().clear();
    }
}

TEST_F(BringPilotTest, EachRefusalHasItsSentence) {
    // The entry is not in the campaigns list.
    started_into("m~gone", 1);
    std::string reason;
    EXPECT_EQ(korv3::bring_pilot("bob", &reason), nullptr);
    EXPECT_EQ(reason, "its campaign is not there");
    // The campaign's folder cannot be made and says why.
    started_into("ia", 2);
    // A file of the player's own, there before the game first uses the folder. The game will not
    // take such a folder over, and its reason is passed on to the caller.
    kv3test::write_file(dir_.path() / "campaigns" / "ia" / "someone's.txt", "not the game's");
    reason.clear();
    EXPECT_EQ(korv3::bring_pilot("bob", &reason), nullptr);
    EXPECT_NE(reason.find("holds files the game did not put there"), std::string::npos) << reason;
    // The copied file is no pilot.
    started_into("mp", 5);
    // This file copies without trouble and fails only when the copy is read as a pilot, so the
    // refusal comes from the last step.
    kv3test::write_file(dir_.path() / "pilots" / "Zed.kv3", "no pilot");
    reason.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(korv3::bring_pilot("Zed", &reason), nullptr);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(reason, "its copy could not be read");
    // The reason is optional.
    EXPECT_EQ(korv3::bring_pilot("nobody"), nullptr);
}

// After a restart from the mods screens the main state's pick brings the pilot.
TEST_F(BringPilotTest, ThePickAfterARestartBringsOrFindsThePilot) {
    started_into("ia", 2);
    testing::internal::CaptureStdout();
    // Asked for as "carl", the pilot is brought over under the main game's spelling, "Carl".
    korv3::PilotFile* carl = korv3::pick_entry_pilot("carl");
    EXPECT_EQ(korv3::pick_entry_pilot("Nobody"), nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_NE(carl, nullptr);
    EXPECT_EQ(carl->name(), "Carl");
    EXPECT_NE(said.find("kv3: pilot Carl picked for the restarted game\n"), std::string::npos) << said;
    EXPECT_NE(said.find("kv3: pilot Nobody not picked: there is no pilot of that name\n"), std::string::npos)
        << said;
    // The second pick finds the pilot already here and returns the same object, with no second
    // copy.
    EXPECT_EQ(korv3::pick_entry_pilot("Carl"), carl);
}

// ---- The Instant Action screen's lists and ACCEPT.

struct ActionScreenTest : PilotScreenTest {
    // ACCEPT writes into the current pilot's Instant Action game, so a pilot has to be current and
    // have that game selected before a screen is used. The choices kept between screens are
    // emptied as well.
    void SetUp() override {
        PilotScreenTest::SetUp();
        korv3::action_screen_choices() = {};
        std::string error;
        korv3::ModMechRow ox;
        ox.key = "ox";
        ox.model = "ox";
        ox.title = "Ox";
        ox.mass = 50;
        // The added mech gets index 20, one past the index 19 that no list offers; the tests below
        // count on that number.
        ASSERT_TRUE(korv3::add_mod_mech(ox, error)) << error;
        pilot = korv3::pilot_create("Ann");
        ASSERT_NE(pilot, nullptr);
        pilot->select_game(PilotScreen::kInstantAction);
        korv3::current_pilot() = pilot;
        ASSERT_NE(pilot->action_game(), nullptr);
    }
    void TearDown() override {
        // The added mech is in a table shared by the whole process and would otherwise appear in
        // later tests.
        korv3::clear_mod_mechs();
        korv3::action_screen_choices() = {};
        PilotScreenTest::TearDown();
    }
    // The item values by row. A row and its value differ once a list begins with -1 or leaves out
    // an index: select() takes the row, select_value() the value.
    static std::vector<std::int32_t> values(const korv3::CycleButton& c) {
        std::vector<std::int32_t> out;
        for (const auto& item : c.items) out.push_back(item.value);
        return out;
    }
    korv3::PilotFile* pilot = nullptr;
};

TEST_F(ActionScreenTest, NoListOffersIndex19AndMech7OnlyTheEnemies) {
    korv3::ActionScreen screen(&engine, 0);
    screen.fill();
    std::vector<std::int32_t> mechs;
    for (std::int32_t m = 0; m <= 20; ++m)
        if (m != 7 && m != 19) mechs.push_back(m);
    // The first list is the player's own mech, so it has no -1 for "nobody". The same holds for
    // the first enemy list further down: there is always at least one enemy.
    EXPECT_EQ(values(*screen.ally_lists[0]), mechs);
    std::vector<std::int32_t> allies = {-1};
    allies.insert(allies.end(), mechs.begin(), mechs.end());
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(values(*screen.ally_lists[i]), allies) << i;
    // The second list is a yes or no choice of mech 10 alone; ACCEPT stores it as a flag and not
    // as a unit.
    EXPECT_EQ(values(*screen.ally_lists[1]), (std::vector<std::int32_t>{-1, 10}));
    std::vector<std::int32_t> enemies;
    for (std::int32_t m = 0; m <= 20; ++m)
        if (m != 19) enemies.push_back(m);
    EXPECT_EQ(values(*screen.enemy_lists[0]), enemies);
    enemies.insert(enemies.begin(), -1);
    for (std::size_t i = 1; i < 6; ++i) EXPECT_EQ(values(*screen.enemy_lists[i]), enemies) << i;
    // Scenario rows 1 to 5; row 0 is never offered.
    EXPECT_EQ(values(screen.scenario_list), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(ActionScreenTest, TheFreeLineUpIsSavedBeforeTheWavesAndWavesFrom20AreEmpty) {
    korv3::ActionScreen screen(&engine, 0);
    screen.fill();
    // One word for each list, holding its selected row: ally list i in words[i], enemy list i in
    // words[5 + i]. Enemy list 2 is therefore words[7].
    auto& words = korv3::action_screen_choices().words;
    ASSERT_EQ(screen.scenario_value(), 1);
    screen.enemy_lists[2]->select(4);
    screen.ally_lists[3]->select(2);
    // Rows 1 and 2 are free line-ups; row 3 the waves.
    screen.scenario_list.step(2);
    EXPECT_EQ(screen.scenario_value(), 3);
    EXPECT_EQ(words[7], 4);
    EXPECT_EQ(words[3], 2);
    EXPECT_FALSE(screen.free_lineup);
    // Stepping away from the waves saves nothing.
    words[7] = 1;
    screen.enemy_lists[2]->selection = 0;
    screen.scenario_list.step(1);
    EXPECT_EQ(words[7], 1);
    EXPECT_TRUE(screen.free_lineup);
    // 20 is the first wave without a line-up and 25 lies well past it. Both must give lists with
    // only -1, and not a read beyond the end of the waves.
    for (const std::int32_t wave : {20, 25}) {
        screen.show_wave_lineup(wave);
        for (const auto& e : screen.enemy_lists) EXPECT_EQ(values(*e), std::vector<std::int32_t>{-1}) << wave;
    }
}

TEST_F(ActionScreenTest, AcceptWritesTheUnitsAndTheChoicesAndSavesThePilot) {
    korv3::ActionScreen screen(&engine, 0);
    screen.fill();
    screen.ally_lists[0]->select_value(3);
    screen.ally_lists[1]->select_value(10);
    screen.ally_lists[2]->select_value(5);
    screen.enemy_lists[0]->select_value(20);
    screen.enemy_lists[1]->select_value(7);
    // Removed so that the file found after ACCEPT can only have been written by it.
    fs::remove(pilot_file("Ann"));
    screen.accept();
    const korv3::ActionGame* game = pilot->action_game();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->player.mech, 3);
    EXPECT_EQ(game->flag_byte, 1);
    // One ally and two enemies: the player and mech 10 are stored apart and lists left at -1 add
    // nothing. Allies come first, with unit flag 1, then the enemies with flag 0.
    ASSERT_EQ(game->unit_count, 3);
    EXPECT_EQ(game->units[0].mech, 5);
    EXPECT_EQ(game->unit_flags[0], 1);
    EXPECT_EQ(game->units[1].mech, 20);
    EXPECT_EQ(game->unit_flags[1], 0);
    EXPECT_EQ(game->units[2].mech, 7);
    EXPECT_EQ(game->mode, 0);
    EXPECT_EQ(game->scenario_mission, 1);
    const auto& words = korv3::action_screen_choices().words;
    // The choices are kept as rows, not as mech numbers. Mech 5 in ally list 2 is row 6, because
    // -1 comes first; mech 20 in enemy list 0 is row 19, because 19 is left out.
    EXPECT_EQ(words[0], screen.ally_lists[0]->selection);
    EXPECT_EQ(words[2], screen.ally_lists[2]->selection);
    EXPECT_EQ(words[5], screen.enemy_lists[0]->selection);
    EXPECT_EQ(words[6], screen.enemy_lists[1]->selection);
    EXPECT_EQ(words[17], 0);
    EXPECT_EQ(words[18], 0);
    EXPECT_TRUE(fs::exists(pilot_file("Ann")));
    // A second ACCEPT starts from an empty unit list.
    screen.accept();
    // Still 3 and not 6: the units are replaced, not added to.
    EXPECT_EQ(pilot->action_game()->unit_count, 3);
}

TEST_F(ActionScreenTest, TheModsWorldsFollowTheFourBuiltInOnesInTheGamesCodePage) {
    // The titles come in UTF-8. The first begins with an O umlaut, C3 96, which is the single byte
    // D6 in Windows-1252; the second is one character that this code page lacks.
    korv3::ia_mod_worlds() = {{"c2", "\xC3\x96lfeld"}, {"c3", "\xF0\x9F\x8C\x8B"}};
    korv3::ActionScreen screen(&engine, 0);
    // The screen took its rows when it was built, so the shared list can be emptied now and does
    // not reach later tests.
    korv3::ia_mod_worlds().clear();
    ASSERT_EQ(screen.world_list.count(), 6);
    EXPECT_EQ(values(screen.world_list)[0], 0);
    EXPECT_EQ(values(screen.world_list)[3], 3);
    EXPECT_STREQ(screen.world_list.item(4)->text.get(), "\xD6lfeld");
    EXPECT_EQ(screen.world_list.item(4)->value, korv3::world_index("c2"));
    // A title without a Windows-1252 form shows the world's name.
    EXPECT_STREQ(screen.world_list.item(5)->text.get(), "c3");
}

}  // namespace
