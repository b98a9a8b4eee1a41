// The pause screen over a started sound module on a recording output (the
// mission's sounds held and given back, QUIT by game kind, REPLAY by game
// kind) and the salvage screen's moves within the campaign's limits, on
// invented stores, with no dialogs (the controls unbound).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draxel/qgame/app.h"
#include "draxel/qloc/text_table.h"
#include "draxel/qpaths/mounts.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_writer.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qsnd/tests/sound_fixtures.h"
#include "draxel/qtwod/tests/text_host.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/pause_screen.h"
#include "korv3/app/salvage_screen.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/mechconfig/config_item.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/message_pump.h"
#include "testing/qrd_entry_source.h"

namespace {

using korv3::PauseScreen;
using korv3::SalvageScreen;
using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// An engine that answers the shell's calls without a mission or message files behind it. The count
// of unloads lets the tests see whether quitting dropped the mission.
class ShellEngine : public korv3::GameEngine {
public:
    explicit ShellEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}
    std::int64_t unported(const char*, qgame::UnportedArgs) override { return 0; }
    bool open_message_table(const char*) override { return true; }
    bool unload_mission(std::int32_t) override {
        ++unloads;
        return true;
    }
    int unloads = 0;
};

// The modules count as started without anything being started, so the state stack and the main
// loop can run with no window behind them.
class TestApp : public korv3::Korv3App {
public:
    using Korv3App::Korv3App;
    bool start_modules(qgame::WindowHandle) override { return true; }
    void stop_modules() override {}
};

// Stands for a real state on the stack and notes how it was entered and with which values it was
// resumed.
class Probe : public qgame::State {
public:
    bool enter() override {
        ++entered;
        return true;
    }
    bool frame() override { return false; }
    void resume(std::int32_t value) override { resumed.push_back(value); }
    std::int32_t entered = 0;
    std::vector<std::int32_t> resumed;
};

// The binary form of a tree written in the reader's text form.
std::string qrd_of(const std::string& text) {
    // The stream reads straight from this buffer, so the copy has to stay alive until the stream
    // is closed.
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

// Ends the loop once the stack's queue is empty.
class DrainPump : public platform::MessagePump {
public:
    explicit DrainPump(qgame::App& a) : app(a) {}
    // A message is reported once no command is waiting, and poll then answers false, which ends
    // the loop. While commands wait, the loop sees no message and goes on with the app's own work.
    bool peek() override { return app.pending_commands() == 0; }
    bool poll() override { return false; }
    bool wait(std::int32_t) override { return false; }
    void quit() override {}
    bool raise_priority() override { return true; }
    qgame::App& app;
};

// A pilot in a scratch folder whose current game is of the kind.
class PilotOfKind {
public:
    explicit PilotOfKind(const std::filesystem::path& folder) {
        // The folders are set before the pilot is created, so that its files go under the scratch
        // folder and not into a real player's.
        korv3::set_mount_list({});
        korv3::set_write_folder(folder.string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        pilot = korv3::pilot_create("Ann");
        korv3::current_pilot() = pilot;
    }
    ~PilotOfKind() {
        // The current pilot is cleared before the list, so that it does not point at a pilot the
        // list has just dropped.
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
    }
    void choose(std::int32_t kind) { pilot->select_game(kind); }
    korv3::PilotFile* pilot = nullptr;
};

// Puts the app in the position the pause screen expects: a mission state at the bottom of the
// stack and the pause state on top of it, with three sounds loaded. The sounds are told apart by
// what the test does with them, not by their waves.
class PauseTest : public qsndtest::SoundTest {
protected:
    void SetUp() override {
        qsndtest::SoundTest::SetUp();
        quality = 1;
        // The archive has to exist before the bank is loaded, and the bank is declared by the text
        // given to configure.
        write_archive("soundsM.qbd", {{"a.wav", qsndtest::good_wave()}, {"b.wav", qsndtest::good_wave()}});
        // The hum is looped, so it plays on until something stops it, and a silent hum is the work
        // of the pause and not of the wave's end.
        ASSERT_EQ(configure(R"(
SYNTAX 2
SETS ( m (
  (hum "a.wav" LOOPED)
  (shot "b.wav")
  (beep "b.wav")
))
)"),
                  1);
        ASSERT_EQ(qsnd::load_bank("m"), 1);
        qtwod::set_current_host(&host);
        qgame::App::set_instance(&app);
        app.set_active(true);
        // Quitting asks the engine for state 2 as the main shell; the probe answers for it and
        // counts the entry.
        engine.fixed_state_by_id = [this](std::int32_t id) -> qgame::State* { return id == 2 ? &main : nullptr; };
        app.apply_state_command({qgame::StateCommand::kPush, &core, 0}, nullptr);
        app.apply_state_command({qgame::StateCommand::kPush, &pause, 0}, &core);
    }
    void TearDown() override {
        // The app and the host are members, so both globals are cleared before the fixture goes.
        qgame::App::set_instance(nullptr);
        qtwod::set_current_host(nullptr);
        qsndtest::SoundTest::TearDown();
    }
    // Carries out the state changes the screen has queued. on_command only asks for them, so the
    // probes see nothing until this has run.
    void drain() {
        DrainPump pump(app);
        app.main_loop(pump);
    }
    qsnd::Playable* sound(const char* name) { return qsnd::find_sound(name); }

    kv3test::TempDir pilots;
    FakeClock clock;
    qtwod_test::TextHost host;
    // The engine comes before the app, which is built on it.
    ShellEngine engine{record_with(clock)};
    TestApp app{engine};
    Probe core;
    Probe pause;
    Probe main;
};

// The hum is playing at the pause and the shot has already been stopped. Resuming must bring back
// the first and leave the second silent, so the screen has to remember what was playing and not
// simply restart everything.
TEST_F(PauseTest, ResumeRestartsExactlyTheSoundsPlayingAtThePause) {
    qsnd::InstanceHead* hum = qsnd::play(sound("hum"), 1.0f);
    qsnd::InstanceHead* shot = qsnd::play(sound("shot"), 1.0f);
    ASSERT_NE(hum, nullptr);
    ASSERT_NE(shot, nullptr);
    (void)qsnd::stop(shot);
    PauseScreen screen(&engine, 0, 0x608F48);
    // No command has been sent yet: building the screen is enough to hold the sounds.
    EXPECT_EQ(qsnd::is_playing(hum), 0) << "the pause holds the mission's sounds";
    // A sound the pause screen itself plays is not the mission's.
    qsnd::InstanceHead* beep = qsnd::play(sound("beep"), 1.0f);
    (void)qsnd::stop(beep);
    screen.on_command(PauseScreen::kResume, 0, 0);
    EXPECT_EQ(qsnd::is_playing(hum), 1);
    EXPECT_EQ(qsnd::is_playing(shot), 0);
    // The snapshot is given up on release, which is what makes the second release below harmless.
    EXPECT_EQ(screen.snapshot, nullptr);
    // Given back once: a second release does nothing.
    screen.release_sounds();
    EXPECT_EQ(qsnd::is_playing(hum), 1);
    (void)qsnd::stop(hum);
}

TEST_F(PauseTest, QuitDiscardsTheHeldSoundsAndGoesWhereTheGameKindSays) {
    struct Case {
        const char* what;
        std::int32_t kind;
        bool to_main;
        bool faded;
        bool return_flag;
    };
    // Only training sets the return flag. Instant Action goes through the fade state and neither
    // unloads the mission nor enters the main shell at this point; the other three do both.
    const Case cases[] = {
        {"training to the main shell", 4, true, false, true},
        {"campaign to the main shell", 1, true, false, false},
        {"Instant Action fades toward the second win state", 2, false, true, false},
        {"multiplayer to the main shell", 3, true, false, false},
    };
    PilotOfKind pilot(pilots.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pilot.choose(c.kind);
        // The counters and the flag are put back for each case, as the engine, the probe and the
        // app are shared by all four.
        engine.unloads = 0;
        main.entered = 0;
        app.set_return_flag(false);
        qsnd::InstanceHead* hum = qsnd::play(sound("hum"), 1.0f);
        {
            PauseScreen screen(&engine, 0, 0x608F48);
            screen.on_command(PauseScreen::kQuit, 0, 0);
            // The snapshot is gone as soon as QUIT is given, before the queue is drained, so
            // nothing is left that could restart the hum.
            EXPECT_EQ(screen.snapshot, nullptr);
            drain();
        }
        EXPECT_EQ(qsnd::is_playing(hum), 0) << "quitting never resumes the mission's sounds";
        EXPECT_EQ(main.entered, c.to_main ? 1 : 0);
        EXPECT_EQ(engine.unloads, c.to_main ? 1 : 0);
        EXPECT_EQ(app.return_flag(), c.return_flag);
        korv3::GameStates& states = korv3::GameStates::instance();
        EXPECT_EQ(app.current_state() == &states.fade, c.faded);
        if (c.faded) {
            // The fade state is a shared one, so where it leads next has to be checked too, not
            // just that it is on top.
            EXPECT_EQ(states.fade.next, &states.win2);
        }
        // The stack back to the mission under its pause for the next case.
        while (app.top_index() > 0) app.apply_state_command({qgame::StateCommand::kPop, nullptr, 0}, nullptr);
        // The loop above leaves one state on the stack. It is replaced by the mission's probe and
        // the pause is pushed again, the same position SetUp made.
        app.apply_state_command({qgame::StateCommand::kReplace, &core, 0}, app.current_state());
        app.apply_state_command({qgame::StateCommand::kPush, &pause, 0}, &core);
    }
}

// Quitting a campaign mission undoes it: the mission's stock goes back to the store, the field
// bases return to their number at the start, here from 1 to 3, and the lance's slot loses its
// second value.
TEST_F(PauseTest, ACampaignQuitPutsTheMissionsItemsBackAndClearsTheLancesValues) {
    PilotOfKind pilot(pilots.path());
    pilot.choose(1);
    auto* game = dynamic_cast<korv3::CampaignGame*>(pilot.pilot->current);
    // Kind 1 has to give a campaign game; the test stops here if it does not, since all that
    // follows uses it.
    ASSERT_NE(game, nullptr);
    game->mission_stock.add_equipment(3, 0, 4);
    game->field_bases_at_start = 3;
    game->field_bases = 1;
    game->lance.push_back(std::make_unique<korv3::MechSlot>(2));
    game->lance.back()->second = 9;
    // Counted before the quit, because the store may already hold such items; the check is on the
    // difference of 4.
    const std::int64_t before = game->store.count_of(game->mission_stock.items.front().get());
    PauseScreen screen(&engine, 0, 0x608F48);
    screen.on_command(PauseScreen::kQuit, 0, 0);
    EXPECT_EQ(game->field_bases, 3);
    EXPECT_TRUE(game->mission_stock.items.empty());
    EXPECT_EQ(game->lance.back()->second, 0);
    // The quit empties the mission's stock, so the item used for the first count can't be used
    // again. An equal one is made in a store of its own to ask with.
    korv3::Store probe;
    const korv3::ConfigItem* four = probe.add_equipment(3, 0, 4);
    EXPECT_EQ(game->store.count_of(four), before + 4);
}

// The dialog has the REPLAY button for all four kinds, so an unbound button is the game kind's
// doing and not a missing control.
TEST_F(PauseTest, ReplayIsOfferedOnlyForCampaignAndInstantAction) {
    // The dialog: the four buttons in the screen's reader file.
    PilotOfKind pilot(pilots.path());
    const std::pair<std::int32_t, bool> cases[] = {{1, true}, {2, true}, {3, false}, {4, false}};
    kv3test::QrdEntrySource entries;
    std::string buttons;
    for (const char* name : {"RESUME", "QUIT", "OPTIONS", "REPLAY"})
        buttons += std::string("\"") + name + "\" (POSITION (10 10)) ";
    entries.put("dlgPause.qrd", qrd_of("(PAUSEDIALOG (BUTTONS (" + buttons + ")))"));
    for (const auto& [kind, offered] : cases) {
        pilot.choose(kind);
        // The kind is read when the screen is built, so a new screen is made after each choice.
        PauseScreen screen(&engine, 0, 0x608F48);
        EXPECT_EQ(screen.replay_bound, offered) << kind;
    }
}

// ---- Salvage.

class SalvageTest : public ::testing::Test {
protected:
    // Adds an item of its own to the list without merging it with an equal one. The store owns the
    // item; the pointer returned is good until the store drops it.
    static korv3::ConfigItem* put(korv3::Store& store, std::int32_t kind, std::int32_t type, std::int32_t count) {
        auto made = korv3::make_item(kind);
        made->set_type(type);
        made->count = count;
        store.items.push_back(std::move(made));
        return store.items.back().get();
    }
    // Sums over all matching items, so the result is the same whether a move merged into an
    // existing item or added a new one.
    static std::int64_t held(const korv3::Store& store, std::int32_t kind, std::int32_t type) {
        std::int64_t n = 0;
        for (const auto& item : store.items)
            if (item->kind() == kind && item->type() == type) n += item->count;
        return n;
    }
    korv3::Store player{0};
    korv3::Store mission{0};
};

// A campaign with n field bases has 2n mech places and a tonnage limit. At n = 1 that is two mechs
// and 300 tons, or 600 armour units of half a ton; at n = 0 nothing can be taken.
TEST_F(SalvageTest, TakesWithinTheTonnageAndTheMechPlaces) {
    struct Case {
        const char* what;
        std::int32_t n;
        std::int32_t player_mechs;      // mech items (kind 0, type 5) the player holds
        std::int32_t player_half_tons;  // armour units the player holds
        std::int32_t kind;
        std::int32_t type;
        std::int32_t offered;
        bool taken;
        std::int32_t moved;
    };
    // With 596 units held there is room for 4 more, so 4 of the 40 offered move. With 599 held
    // half a ton is free, and that is not enough for armour or for equipment. Other equipment
    // moves one at a time, however many are offered.
    const Case cases[] = {
        {"n = 0: no equipment", 0, 0, 0, 3, 3, 5, false, 0},
        {"n = 0: no mech", 0, 0, 0, 0, 7, 1, false, 0},
        {"n = 0: no armour", 0, 0, 0, 3, 1, 10, false, 0},
        {"n = 1: a first mech", 1, 0, 0, 0, 7, 1, true, 1},
        {"n = 1: a second mech", 1, 1, 0, 0, 7, 1, true, 1},
        {"n = 1: the third mech is refused", 1, 2, 0, 0, 7, 1, false, 0},
        {"mechs weigh nothing", 1, 2, 0, 3, 3, 5, true, 1},
        {"equipment one at a time", 1, 0, 0, 3, 3, 5, true, 1},
        {"armour up to the free tonnage", 1, 0, 596, 3, 1, 40, true, 4},
        {"armour: all of a small offer", 1, 0, 0, 3, 2, 7, true, 7},
        {"armour with no free ton", 1, 0, 599, 3, 1, 40, false, 0},
        {"equipment past the tonnage", 1, 0, 599, 3, 3, 5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.empty();
        mission.empty();
        if (c.player_mechs > 0) put(player, 0, 5, c.player_mechs);
        // The player's load is armour of type 2, while most offers are of another type, so the
        // load fills the tonnage without being mixed up with what is moved.
        if (c.player_half_tons > 0) put(player, 3, 2, c.player_half_tons);
        korv3::ConfigItem* item = put(mission, c.kind, c.type, c.offered);
        const std::int64_t before = held(player, c.kind, c.type);
        EXPECT_EQ(korv3::salvage_take(&player, &mission, item, c.n), c.taken);
        EXPECT_EQ(held(player, c.kind, c.type) - before, c.moved);
        // What the player gains the mission loses, so a move can neither create nor destroy items.
        EXPECT_EQ(held(mission, c.kind, c.type), c.offered - c.moved);
    }
    // A missing store or a missing item is refused with false.
    EXPECT_FALSE(korv3::salvage_take(&player, nullptr, put(mission, 3, 3, 1), 3));
    EXPECT_FALSE(korv3::salvage_take(&player, &mission, nullptr, 3));
}

// The more armour is held, the more goes back with one command. The cases sit on both sides of the
// borders: 19 units give 1 back, 20 give 2, 40 give 10, 100 give 20, 400 give 40 and 1000 give
// 100.
TEST_F(SalvageTest, ArmourGoesBackInStepsByItsTonnage) {
    struct Case {
        std::int32_t half_tons;
        std::int32_t step;
    };
    const Case cases[] = {{1, 1},    {19, 1},   {20, 2},    {39, 2},    {40, 10},    {99, 10},
                          {100, 20}, {150, 20}, {399, 20},  {400, 40},  {999, 40},   {1000, 100}};
    for (const Case& c : cases) {
        player.empty();
        mission.empty();
        korv3::ConfigItem* armour = put(player, 3, 1, c.half_tons);
        EXPECT_TRUE(korv3::salvage_return(&mission, &player, armour)) << c.half_tons;
        EXPECT_EQ(held(mission, 3, 1), c.step) << c.half_tons;
        EXPECT_EQ(held(player, 3, 1), c.half_tons - c.step) << c.half_tons;
    }
    // Anything but armour goes back singly: one of the three weapons moves.
    korv3::ConfigItem* weapon = put(player, 1, 0, 3);
    EXPECT_TRUE(korv3::salvage_return(&mission, &player, weapon));
    EXPECT_EQ(held(mission, 1, 0), 1);
    EXPECT_FALSE(korv3::salvage_return(nullptr, &player, weapon));
}

TEST_F(SalvageTest, TheScreenShowsTheLimitsAndKeepsEveryMove) {
    kv3test::TempDir folder;
    FakeClock clock;
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    qloc::TextTable table;
    // The texts use the message form in which %1!d! is the first number. There are two of them
    // because 1 takes the singular while 0 takes the plural.
    table.texts = {{580, "tons"}, {355, "%1!d! field bases"}, {356, "%1!d! field base"}};
    qloc::install_table(&table);
    ShellEngine engine{record_with(clock)};
    {
        PilotOfKind pilot(folder.path());
        // Instant Action has no campaign behind it and so shows no limits; a campaign with one
        // field base shows 300 tons.
        const std::pair<std::int32_t, const char*> kinds[] = {{2, "0.0 tons|0 field bases"},
                                                             {1, "300.0 tons|1 field base"}};
        for (const auto& [kind, shown] : kinds) {
            pilot.choose(kind);
            if (auto* game = dynamic_cast<korv3::CampaignGame*>(pilot.pilot->current)) {
                game->field_bases = 1;
                // Two units are put up for salvage, so that after one is taken both sides hold
                // one.
                put(game->salvage, 3, 3, 2)->variant = 2;
            }
            SalvageScreen screen(&engine, 0, 0x608EE8);
            EXPECT_EQ(screen.capacity_text + "|" + screen.count_text, shown) << kind;
            // Outside a campaign there is nothing to take, so the rest is for the campaign alone.
            if (kind != 1) continue;
            // The item's row, under the category headings.
            std::uint32_t row = 0;
            while (row < screen.mission_list.entries.size() && screen.mission_list.entries[row].value == 0) ++row;
            ASSERT_LT(row, screen.mission_list.entries.size());
            screen.on_command(SalvageScreen::kTake, 0, row);
            // One unit has moved and the load text has followed, with no new screen needed.
            EXPECT_EQ(screen.load_text, "1.0 tons");
            auto* game = dynamic_cast<korv3::CampaignGame*>(pilot.pilot->current);
            EXPECT_EQ(held(game->store, 3, 3), 1);
            EXPECT_EQ(held(game->salvage, 3, 3), 1);
            // Row 0 never names an item: nothing moves.
            screen.on_command(SalvageScreen::kTake, 0, 0);
            EXPECT_EQ(held(game->salvage, 3, 3), 1);
        }
    }
    qloc::install_table(nullptr);
    qtwod::set_current_host(nullptr);
}

// The cards: one a unit of each mech item the player holds, then the free
// places of 2n with the empty picture, the rest hidden; the lance's four
// cards show the game's units.
TEST_F(SalvageTest, TheCardsShowTheMechsHeldAndTheFreePlaces) {
    kv3test::TempDir folder;
    FakeClock clock;
    qtwod_test::TextHost host;
    qtwod::set_current_host(&host);
    ShellEngine engine{record_with(clock)};
    {
        PilotOfKind pilot(folder.path());
        pilot.choose(1);
        auto* game = dynamic_cast<korv3::CampaignGame*>(pilot.pilot->current);
        ASSERT_NE(game, nullptr);
        const struct {
            std::int32_t n;
            std::vector<std::pair<std::int32_t, std::int32_t>> mechs;  // chassis, count
            std::vector<std::int32_t> chassis;                          // cards 0 to 5; -2 hidden
        } cases[] = {
            {2, {{3, 2}, {5, 1}}, {3, 3, 5, -1, -2, -2}},
            {0, {{4, 1}}, {4, -2, -2, -2, -2, -2}},
            {3, {{2, 9}}, {2, 2, 2, 2, 2, 2}},
            {1, {}, {-1, -1, -2, -2, -2, -2}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.n);
            game->field_bases = c.n;
            // A new campaign's store may hold mechs of its own, which would take cards and spoil
            // the expected row.
            game->store.empty();
            for (const auto& [chassis, count] : c.mechs) put(game->store, 0, chassis, count);
            SalvageScreen screen(&engine, 0, 0x608EE8);
            // The loops below index the cards, so a wrong number of them ends the test here.
            ASSERT_EQ(screen.cards.size(), SalvageScreen::kCards);
            for (std::size_t k = 0; k < 6; ++k) {
                const korv3::LanceCard& card = *screen.cards[k];
                const bool hidden = (card.flags & qtwod::kHidden) != 0;
                EXPECT_EQ(hidden ? -2 : card.chassis, c.chassis[k]) << "card " << k;
            }
            // The remaining cards are the lance's and stay visible whatever the store or the field
            // bases hold.
            for (std::size_t k = 6; k < SalvageScreen::kCards; ++k)
                EXPECT_EQ(screen.cards[k]->flags & qtwod::kHidden, 0u) << "card " << k;
        }
    }
    qtwod::set_current_host(nullptr);
}

}  // namespace
