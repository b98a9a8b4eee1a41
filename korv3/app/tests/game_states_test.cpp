// The game's fixed states driven through the application's own queue and
// loop over a facade whose keys, frame time and answers each test sets: the
// state numbers, the intro with and without movies, the main menu's keys and
// its quit question, the attract timer, the start entries, the states the
// Main state makes and deletes, and the fades.

#include <gtest/gtest.h>

#include <span>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "draxel/qpaths/mounts.h"
#include "korv3/app/core_state.h"
#include "korv3/app/game_states.h"
#include "korv3/app/korv3_app.h"
#include "korv3/app/main_menu.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/menu_states.h"
#include "korv3/app/tests/engine_record.h"
#include "korv3/engine/base/game_engine.h"
#include "korv3/engine/mission/program_pilot_hooks.h"
#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/mission/mission.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mod_campaign.h"
#include "korv3/mods/mods_settings.h"
#include "korv3/pilot/game.h"
#include "korv3/pilot/mod_campaign_game.h"
#include "korv3/pilot/pilot_file.h"
#include "platform/clock.h"
#include "platform/message_pump.h"
#include "platform/screen2d.h"
#include "testing/testing.h"

namespace {

using korv3::GameStates;

using korv3::app_test::FakeClock;
using korv3::app_test::record_with;

// Keys, the frame time and the reports as each test sets and reads them. Each
// loop pass first runs the test's script for that pass.
class FakeEngine : public korv3::GameEngine {
public:
    explicit FakeEngine(const korv3::Platform& record) : GameEngine(record, "kv3") {}

    void time_step() override {
        ++pass;
        keys.clear();
        if (script) script(pass);
    }
    std::int32_t key_down(std::int32_t key) override { return keys.count(key) != 0 ? 1 : 0; }
    float frame_step() override { return dt; }
    bool open_message_table(const char*) override { return true; }
    const char* text_of_id(std::int32_t) override { return "Korvash 3"; }
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = name;
        for (const qgame::UnportedArg* a = args.begin; a != args.end; ++a) {
            line += a->text != nullptr ? std::string(" ") + a->text : " " + std::to_string(a->value);
        }
        reports.push_back(line);
        return 0;
    }
    void input_update(std::int32_t, std::int32_t, std::int32_t) override {}
    void sound_frame(std::int32_t, bool) override {}
    std::int32_t load_sound_bank(const char*) override { return 0; }
    std::int32_t save_picture(std::int32_t) override { return picture; }
    // The mission's two loading slots, recorded with the address they name.
    void waynet_names(std::uint32_t address) override { mission_calls.push_back("waynet " + std::to_string(address)); }
    void load_mission(std::uint32_t address) override { mission_calls.push_back("load " + std::to_string(address)); }
    std::vector<std::string> mission_calls;
    void drop_picture(std::int32_t) override {}
    void restore_picture(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        if (restored) restored();
    }
    std::function<void()> restored;  // what the still puts on the screen, when a test gives one

    std::int32_t pass = 0;
    std::set<std::int32_t> keys;
    float dt = 1.0f / 30.0f;
    std::int32_t picture = 0;
    std::function<void(std::int32_t)> script;
    std::vector<std::string> reports;
};

// The application without the engine modules' start.
class TestApp : public korv3::Korv3App {
public:
    using Korv3App::Korv3App;
    bool start_modules(qgame::WindowHandle) override { return true; }
    void stop_modules() override {}
    int shutdown() override {
        ++shutdowns;
        return 0;
    }
    int shutdowns = 0;
};

// No messages until the pass limit; then the quit.
class Pump : public platform::MessagePump {
public:
    explicit Pump(FakeEngine& e, std::int32_t passes) : engine(e), limit(passes) {}
    bool peek() override { return quit_posted || engine.pass >= limit; }
    bool poll() override { return false; }
    bool wait(std::int32_t) override { return false; }
    void quit() override { quit_posted = true; }
    bool quit_posted = false;
    bool raise_priority() override { return true; }
    FakeEngine& engine;
    std::int32_t limit;
};

class States : public ::testing::Test {
protected:
    States() : engine(record_with(clock)), app(engine) {
        qgame::App::set_instance(&app);
        app.on_top_changed = [this](qgame::State* s) {
            auto* ks = dynamic_cast<korv3::State*>(s);
            tops.push_back(s == nullptr ? "none" : ks != nullptr ? ks->name : "?");
        };
        korv3::start_entry() = korv3::StartEntry{};
        korv3::movie_player() = korv3::MoviePlayer{};
    }
    ~States() override {
        qgame::App::set_instance(nullptr);
        korv3::movie_player() = korv3::MoviePlayer{};
        korv3::start_entry() = korv3::StartEntry{};
    }
    // Runs the loop for `passes` passes; the loop's exit code.
    int run(std::int32_t passes) {
        if (!started) {
            started = true;
            EXPECT_TRUE(app.start(0));
        }
        Pump pump(engine, engine.pass + passes);
        return app.main_loop(pump);
    }
    // Registers makers for the nine states the Main state makes: each answers
    // the id of a fixed state, so that a push of it can be seen.
    void make_states_as(std::uint32_t id) {
        for (std::uint32_t key : {0x48A6C0u, 0x488910u, 0x48AEF0u, 0x48B120u, 0x438BE0u, 0x43A640u, 0x42D9D0u,
                                  0x49C900u, 0x4295E0u}) {
            engine.menu_routines[key] = [id](qgame::UnportedArgs) { return id; };
        }
    }
    std::size_t count_reports(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& r : engine.reports) n += r.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    FakeClock clock;
    FakeEngine engine;
    TestApp app;
    bool started = false;
    std::vector<std::string> tops;
};

TEST_F(States, TheStateNumbersAndIds) {
    GameStates& s = GameStates::instance();
    const struct {
        std::int32_t number;
        const korv3::State* state;
    } table[] = {{0, &s.attract},   {1, &s.intro}, {2, &s.main},    {3, &s.pause},   {4, &s.exit},
                 {5, &s.core},      {6, &s.load},  {7, &s.pre_lab}, {8, &s.salvage}, {9, &s.win},
                 {10, &s.key_list}, {11, nullptr}, {13, nullptr},   {-1, nullptr},   {12, &s.main}};
    for (const auto& row : table) EXPECT_EQ(app.state_by_id(row.number), row.state) << row.number;
    EXPECT_EQ(app.first_state(), &s.intro);
    EXPECT_STREQ(s.key_list.name, "");
    EXPECT_STREQ(s.multi_exit.name, "Multi-Exit State");
    // The second Salvage and Win states are objects of their own, reached by their own ids.
    EXPECT_NE(&s.salvage, &s.salvage2);
    EXPECT_EQ(s.by_id(0x608BD8), &s.salvage2);
    EXPECT_EQ(s.by_id(0x6099A0), &s.win2);
    EXPECT_EQ(s.by_id(0x608E70), &s.win);
    EXPECT_EQ(s.by_id(0x12345), nullptr);
    // A new record gives new states.
    GameStates::virirod();
    EXPECT_EQ(app.state_by_id(0), &GameStates::instance().attract);
}

TEST_F(States, TheIntroLeadsToTheMainStateWithOrWithoutMovies) {
    struct Case {
        const char* name;
        bool skip;
        bool player;
        std::int32_t intro_frames;
        std::int32_t splash_frames;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        {"no movie player", false, false, 0, 0, {}},
        {"skipped", true, true, 5, 5, {}},
        {"intro and splash", false, true, 3, 2, {"INTRO", "SPLASH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> started_movies;
        std::map<std::uint32_t, std::int32_t> left;
        if (c.player) {
            korv3::movie_player().start = [&](const char* section) -> std::uint32_t {
                started_movies.push_back(section);
                const std::uint32_t handle = static_cast<std::uint32_t>(started_movies.size());
                left[handle] = std::string(section) == "INTRO" ? c.intro_frames : c.splash_frames;
                return handle;
            };
            korv3::movie_player().step = [&](std::uint32_t h) { return left[h]-- > 0; };
            korv3::movie_player().stop = [](std::uint32_t) {};
        }
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        qgame::App::set_instance(&app2);
        app2.skip_intro = c.skip;
        std::vector<std::string> seen;
        app2.on_top_changed = [&](qgame::State* s) {
            seen.push_back(s != nullptr ? static_cast<korv3::State*>(s)->name : "none");
        };
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 20);
        app2.main_loop(pump);
        EXPECT_EQ(seen, (std::vector<std::string>{"Intro State", "Main State"}));
        EXPECT_EQ(started_movies, c.started);
        korv3::movie_player() = korv3::MoviePlayer{};
        qgame::App::set_instance(&app);
    }
}

TEST_F(States, TheMainMenuKeysClickOneButtonAndOWins) {
    struct Case {
        std::set<std::int32_t> keys;
        std::uint32_t slot;  // the old global whose state gets pushed
    };
    // O, C, M, I, T, R: each pushes its button's state.
    const Case cases[] = {{{24, 16}, 0x609868}, {{46}, 0x609864}, {{50}, 0x609860},
                          {{23}, 0x60985C},     {{20}, 0x609874}, {{19}, 0x609878}};
    for (const Case& c : cases) {
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        // Every made state is the key list, except the one of this key's slot: the lab preparation.
        for (std::uint32_t key : {0x48A6C0u, 0x488910u, 0x48AEF0u, 0x48B120u, 0x438BE0u, 0x43A640u, 0x42D9D0u,
                                  0x49C900u, 0x4295E0u}) {
            engine2.menu_routines[key] = [](qgame::UnportedArgs) { return 0x608EA0u; };
        }
        const std::map<std::uint32_t, std::uint32_t> key_of_slot = {
            {0x60985C, 0x48A6C0}, {0x609864, 0x48AEF0}, {0x609874, 0x48B120},
            {0x609868, 0x438BE0}, {0x609860, 0x49C900}, {0x609878, 0x4295E0}};
        engine2.menu_routines[key_of_slot.at(c.slot)] = [](qgame::UnportedArgs) { return 0x608F38u; };
        engine2.message_box_override = [](std::int32_t, std::int32_t, std::int32_t) { return 1u; };
        engine2.script = [&](std::int32_t pass) {
            if (pass == 6) engine2.keys = c.keys;
        };
        std::vector<qgame::State*> seen;
        app2.on_top_changed = [&](qgame::State* st) { seen.push_back(st); };
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 9);
        app2.main_loop(pump);
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen[1], &s.main);
        EXPECT_EQ(seen[2], &s.pre_lab) << "slot " << std::hex << c.slot;
        qgame::App::set_instance(&app);
    }
}

TEST_F(States, EscapeAndQAskTheQuitQuestionAndOnlyAYesExits) {
    for (const std::int32_t key : {1, 16}) {
        for (const std::uint32_t answer : {1u, 2u}) {
            FakeEngine engine2(record_with(clock));
            TestApp app2(engine2);
            qgame::App::set_instance(&app2);
            app2.skip_intro = true;
            std::vector<std::string> asked;
            engine2.message_box_override = [&](std::int32_t kind, std::int32_t title, std::int32_t text) {
                asked.push_back(std::to_string(kind) + " " + std::to_string(title) + " " +
                                std::to_string(text));
                return answer;
            };
            engine2.script = [&](std::int32_t pass) {
                if (pass == 5) engine2.keys = {key};
            };
            std::vector<std::string> seen;
            app2.on_top_changed = [&](qgame::State* st) {
                seen.push_back(static_cast<korv3::State*>(st)->name);
            };
            ASSERT_TRUE(app2.start(0));
            Pump pump(engine2, 12);
            app2.main_loop(pump);
            EXPECT_EQ(asked, std::vector<std::string>{"1 3528 3553"}) << key;
            if (answer == 1) {
                EXPECT_EQ(seen, (std::vector<std::string>{"Intro State", "Main State", "Exit State"})) << key;
                EXPECT_LT(engine2.pass, 12) << "the Exit state's frame ends the loop";
            } else {
                EXPECT_EQ(seen, (std::vector<std::string>{"Intro State", "Main State"})) << key;
            }
            qgame::App::set_instance(&app);
        }
    }
}

TEST_F(States, TheAttractMovieAfterSixtySecondsAndCoveringResetsTheTimer) {
    app.skip_intro = true;
    GameStates& s = GameStates::instance();
    // Intro on pass 1, its frame on 2, Main on 3: the menu's frames start at pass 4.
    run(3 + 1799);
    EXPECT_EQ(app.current_state(), &s.main) << "1799 frames of 1/30 s are not yet a minute";
    run(3);
    EXPECT_EQ(app.current_state(), &s.attract);
    // Without a movie the attract state pops itself with 1 on its first frame.
    run(3);
    EXPECT_EQ(app.current_state(), &s.main);
    EXPECT_GT(s.main.attract_timer, 59.0f);

    // A state pushed over the menu resets the timer, and so does its return.
    s.main.attract_timer = 1.0f;
    app.push_state(&s.key_list, 0);
    run(1);
    EXPECT_EQ(app.current_state(), &s.key_list);
    EXPECT_FLOAT_EQ(s.main.attract_timer, 60.0f);
    s.main.attract_timer = 1.0f;
    app.pop_state(1);
    run(1);
    EXPECT_FLOAT_EQ(s.main.attract_timer, 60.0f);
}

TEST_F(States, LeavingMainDeletesEveryStateItMadeAndASecondEntryMakesThemAnew) {
    app.skip_intro = true;
    std::int32_t made = 0;
    for (std::uint32_t key : {0x48A6C0u, 0x488910u, 0x48AEF0u, 0x48B120u, 0x438BE0u, 0x43A640u, 0x42D9D0u,
                              0x49C900u, 0x4295E0u, 0xF0000002u, 0xF0000004u}) {
        engine.menu_routines[key] = [&made, key](qgame::UnportedArgs) {
            ++made;
            return key + 1;
        };
    }
    run(4);
    EXPECT_EQ(made, 11);
    EXPECT_EQ(engine.old_read32(0x609868), 0x438BE1u);
    EXPECT_EQ(korv3::mods_state_handle, 0xF0000005u);
    EXPECT_NE(korv3::main_menu, nullptr);
    EXPECT_EQ(engine.old_read32(0x609854), static_cast<std::uint32_t>(korv3::main_menu->handle));

    app.switch_state(&GameStates::instance().key_list, 0);
    run(1);
    EXPECT_EQ(count_reports("delete of the state by handle"), 11u);
    for (std::uint32_t slot :
         {0x60985Cu, 0x609858u, 0x609864u, 0x609874u, 0x609868u, 0x60986Cu, 0x609870u, 0x609860u, 0x609878u})
        EXPECT_EQ(engine.old_read32(slot), 0u) << std::hex << slot;
    EXPECT_EQ(korv3::mods_state_handle, 0u);
    EXPECT_EQ(korv3::upgrades_state_handle, 0u);
    EXPECT_EQ(korv3::main_menu, nullptr) << "the main menu goes with the Main state";

    app.switch_state(&GameStates::instance().main, 0);
    run(1);
    EXPECT_EQ(made, 22);
    EXPECT_NE(korv3::main_menu, nullptr);
}

// The start-up's note is shown by the first entry into the main menu only.
TEST_F(States, TheFirstStartNoteIsShownOnceAndEmptied) {
    app.skip_intro = true;
    make_states_as(0);
    std::vector<std::string> shown;
    engine.message_box_override = [&](std::int32_t, std::int32_t, std::int32_t) {
        shown.push_back(engine.last_override_text);
        return 1u;
    };
    korv3::first_start_note() = "No music: one.\n\nSome files look modded.";
    // The box waits for the menu's first frames, so that it stands over the menu.
    run(8);
    EXPECT_EQ(shown, std::vector<std::string>{"No music: one.\n\nSome files look modded."});
    EXPECT_EQ(korv3::first_start_note(), "");
    app.switch_state(&GameStates::instance().key_list, 0);
    run(1);
    app.switch_state(&GameStates::instance().main, 0);
    run(1);
    EXPECT_EQ(shown.size(), 1u);
    engine.message_box_override = nullptr;
}

// A note longer than a box's message holds (511 bytes) is shown in boxes one
// after the other, each whole: nothing of any note is cut away.
TEST_F(States, ALongFirstStartNoteIsShownInBoxesOneAfterTheOther) {
    app.skip_intro = true;
    make_states_as(0);
    std::vector<std::string> shown;
    engine.message_box_override = [&](std::int32_t, std::int32_t, std::int32_t) {
        shown.push_back(engine.last_override_text);
        return 1u;
    };
    const std::string data = "Some files look modded. " + std::string(300, 'd');
    const std::string music = "No music: " + std::string(300, 'm');
    korv3::first_start_note() = data + "\n\n" + music;
    run(12);
    EXPECT_EQ(shown, (std::vector<std::string>{data, music}));
    engine.message_box_override = nullptr;
}

// The boxes of a first start's note: the note itself when it fits, else its
// notes gathered into as few boxes as hold them, a note too long for one box
// broken after a sentence, a line or a word, never inside a character.
TEST(FirstStartBoxes, EachBoxHoldsWholeNotesOrTheLongOnesInParts) {
    const std::string e = "\xC3\xA9";  // one character in two bytes
    struct Case {
        std::string name, note;
        std::size_t limit;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases{
        {"none", "", 20, {}},
        {"fits whole, blank line kept", "One.\n\nTwo.", 20, {"One.\n\nTwo."}},
        {"exactly the limit", std::string(20, 'a'), 20, {std::string(20, 'a')}},
        {"two notes, one a box", "First note.\n\nSecond note.", 20, {"First note.", "Second note."}},
        {"short ones gathered",
         "Aa.\n\nBb.\n\n" + std::string(18, 'c'),
         12,
         {"Aa.\n\nBb.", std::string(18, 'c').substr(0, 12), std::string(6, 'c')}},
        {"after a sentence", "One two. Three four five.", 16, {"One two.", "Three four five."}},
        {"after a line", "one two\n    three", 12, {"one two", "three"}},
        {"after a word", "alpha beta gamma", 12, {"alpha beta", "gamma"}},
        {"no break: cut before a character", "abcdefghij" + e + e, 11, {"abcdefghij", e + e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> boxes = korv3::first_start_boxes_of(c.note, c.limit);
        EXPECT_EQ(boxes, c.boxes);
        for (const std::string& box : boxes) EXPECT_LE(box.size(), c.limit);
    }
    // The box's own limit: the text a message holds.
    const std::string whole(511, 'x');
    EXPECT_EQ(korv3::first_start_boxes_of(whole), std::vector<std::string>{whole});
    EXPECT_EQ(korv3::first_start_boxes_of(whole + "x").size(), 2u);
}

TEST_F(States, UnknownFactoryKeysAreReportedWithHandleZero) {
    app.skip_intro = true;
    // Without the shell's makers of these states their routines are unknown.
    engine.state_factories.erase("make_game_menu_state");
    engine.state_factories.erase("make_credits_state");
    run(4);
    EXPECT_EQ(count_reports("0x0048a6c0"), 1u);
    EXPECT_EQ(count_reports("0x004295e0"), 1u);
    EXPECT_EQ(count_reports("0x00486260"), 0u) << "the main menu is made";
    EXPECT_EQ(engine.old_read32(0x60985C), 0u);
    // A button whose state was not made reports the push and changes nothing.
    korv3::screen_call(static_cast<std::uint32_t>(korv3::main_menu->handle) + 70124, 48, 0);
    run(1);
    EXPECT_EQ(app.current_state(), &GameStates::instance().main);
    EXPECT_EQ(count_reports("push of the state by handle 0"), 1u);
}

// The shell's menu routines answer with a made screen; the MODS state is made
// only when asked for (else its factory is taken away).
void stub_menu_routines(FakeEngine& engine, bool with_mods_state) {
    for (std::uint32_t key :
         {0x48A6C0u, 0x488910u, 0x48AEF0u, 0x48B120u, 0x438BE0u, 0x43A640u, 0x42D9D0u, 0x49C900u, 0x4295E0u})
        engine.menu_routines[key] = [](qgame::UnportedArgs) { return 0x608E90u; };
    if (with_mods_state) {
        engine.menu_routines[0xF0000004u] = [](qgame::UnportedArgs) { return 0x608E90u; };
    } else {
        engine.state_factories.erase("make_mods_state");
    }
}

TEST_F(States, StartEntriesAreActedOnOnceAndEndOnce) {
    // Every state the Main state makes (and the MODS state, where a case has
    // one) is the attract state, which pops itself on its first frame without
    // a movie, so the Main state runs its second pass.
    struct Case {
        std::int32_t mode;
        std::string campaign_key;
        bool runner_starts;
        bool with_mods_state;
        std::string line;  // printed, or empty
        bool pushed;
        bool acted;
    };
    const std::string not_here =
        "kv3: entry e: w mission 2 cannot be played: the mission cannot be started here\n";
    const Case cases[] = {
        {0, "", false, false, "", false, false},
        {1, "c1", false, false,
         "kv3: entry e cannot be played: its campaign is not among the mounted mods'\n", false, false},
        {1, "", false, false, "", true, true},
        {2, "", false, false, "", true, true},
        {5, "", false, false, "", true, true},
        {3, "", false, false, not_here, false, true},
        {3, "", false, true, not_here, true, true},
        {4, "", true, false, "", false, true},
        {4, "", false, true, not_here, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        stub_menu_routines(engine2, c.with_mods_state);
        // Without the facade's mission starts either: the text for none.
        korv3::mods_play_mission_start() = nullptr;
        korv3::mods_edit_mission_start() = nullptr;
        korv3::StartEntry& entry = korv3::start_entry();
        entry = korv3::StartEntry{};
        entry.mode = c.mode;
        entry.entry = "e";
        entry.world = "w";
        entry.mission = 2;
        entry.campaign = c.campaign_key;
        int ends = 0;
        entry.on_leave = [&ends] { ++ends; };
        if (c.runner_starts) entry.run_mission = [](std::int32_t) { return std::string(); };
        std::vector<qgame::State*> seen;
        app2.on_top_changed = [&](qgame::State* st) { seen.push_back(st); };
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 14);
        app2.main_loop(pump);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::size_t at = out.find("kv3: entry");
        EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at), c.line);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), &s.attract) != seen.end(), c.pushed);
        EXPECT_EQ(c.mode == 3 || c.mode == 4 ? entry.mission_tried : entry.entered, c.acted);
        EXPECT_FALSE(c.mode == 3 || c.mode == 4 ? entry.entered : entry.mission_tried);
        EXPECT_EQ(entry.left, c.mode != 0);
        EXPECT_EQ(ends, c.mode != 0 ? 1 : 0) << "the end callback runs exactly once";
        EXPECT_EQ(app2.current_state(), &s.main);
        qgame::App::set_instance(&app);
        entry = korv3::StartEntry{};
    }
}

// A MODS mission of the entry without a runner of its own is started through
// the facade's mission starts, edited in mode 4; the facade refuses a world
// that neither the game nor a mod has.
TEST_F(States, AnEntrysMissionIsStartedThroughTheModsMissionStarts) {
    struct Case {
        std::int32_t mode;
        const char* world;
        bool starter_answers;
        std::string line;  // after "kv3: entry e", or empty
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {3, "c1", true, "", {"play k c1 2"}},
        {4, "c1", true, "", {"edit k c1 2"}},
        {3, "c1", false, ": c1 mission 2 cannot be played: refused", {"play k c1 2"}},
        {3, "moon", false, ": moon mission 2 cannot be played: no world moon", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        stub_menu_routines(engine2, false);
        std::vector<std::string> calls;
        const auto starter = [&calls, &c](const char* how) {
            return [&calls, &c, how](const std::string& key, const std::string& world, std::int32_t mission,
                                     std::string& problem) {
                calls.push_back(std::string(how) + " " + key + " " + world + " " + std::to_string(mission));
                problem = "refused";
                return c.starter_answers;
            };
        };
        // The facade's own starts refuse an unknown world before anything else.
        if (std::string(c.world) != "moon") {
            korv3::mods_play_mission_start() = starter("play");
            korv3::mods_edit_mission_start() = starter("edit");
        }
        korv3::StartEntry& entry = korv3::start_entry();
        entry = korv3::StartEntry{};
        entry.mode = c.mode;
        entry.entry = "k";
        entry.world = c.world;
        entry.mission = 2;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 14);
        app2.main_loop(pump);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::size_t at = out.find("kv3: entry k");
        EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at),
                  c.line.empty() ? std::string() : "kv3: entry k" + c.line + "\n");
        EXPECT_EQ(calls, c.calls);
        qgame::App::set_instance(&app);
        entry = korv3::StartEntry{};
    }
    korv3::mods_play_mission_start() = nullptr;
    korv3::mods_edit_mission_start() = nullptr;
}

// The mission of an entry is tried once per process: when it ends and the
// main menu comes up again (entered anew, as after every mission), the menu
// leaves the entry instead of starting the mission a second time.
TEST_F(States, AnEntrysMissionIsTriedOnceWhateverTheMainMenusLaterVisits) {
    for (const std::int32_t mode : {3, 4}) {
        SCOPED_TRACE(mode);
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        stub_menu_routines(engine2, false);
        korv3::StartEntry& entry = korv3::start_entry();
        entry = korv3::StartEntry{};
        entry.mode = mode;
        entry.entry = "e";
        entry.world = "w";
        entry.mission = 2;
        int runs = 0;
        int leaves = 0;
        // The mission "plays" and its end brings the main menu back.
        entry.run_mission = [&](std::int32_t) {
            ++runs;
            app2.switch_state(&s.main, 0);
            return std::string();
        };
        entry.on_leave = [&leaves] { ++leaves; };
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 20);
        app2.main_loop(pump);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(leaves, 1);
        EXPECT_TRUE(entry.mission_tried);
        EXPECT_TRUE(entry.left);
        EXPECT_FALSE(entry.entered);
        qgame::App::set_instance(&app);
        entry = korv3::StartEntry{};
    }
}

// --open-mp's request is the main menu's once: its first entry takes it.
TEST_F(States, TheOpenOnMultiplayerRequestIsTakenByTheMainMenusFirstEntry) {
    korv3::open_on_multiplayer() = true;
    app.skip_intro = true;
    make_states_as(0);
    testing::internal::CaptureStdout();
    run(6);
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(app.current_state(), &GameStates::instance().main);
    EXPECT_FALSE(korv3::open_on_multiplayer());
    EXPECT_FALSE(korv3::start_entry().entered) << "no entry was entered";
}

// A mod's campaign entry, joined to the mounted campaign files: the main menu
// plays the campaign (its pilots folder) or logs why not; reached without a
// campaign to play, it leaves the one being played, pilots closed first.
TEST_F(States, AModCampaignEntryFromTheMainMenuPlaysItsCampaign) {
    kv3test::TempDir dir;
    const korv3::Mounts saved_mounts = korv3::mount_list();
    korv3::set_mount_list({});
    korv3::set_write_folder(dir.path().string());
    korv3::install_game_paths();
    korv3::CampaignFile tour;
    tour.mod = "m";
    tour.key_name = "c";
    korv3::CampaignMission first;
    first.world = "c1";
    first.number = 1;
    tour.missions = {first};
    korv3::mod_campaigns() = {tour};
    kv3test::write_file(dir.path() / "campaigns" / "m~x" / "stray.txt", "not ours");
    korv3::CampaignFile stray = tour;
    stray.key_name = "x";
    korv3::mod_campaigns().push_back(stray);
    std::string stray_reason;
    {
        korv3::CampaignEntry e;
        e.kind = korv3::CampaignKind::mod_campaign;
        e.key = "m~x";
        e.mod = "m";
        e.campaign = "x";
        ASSERT_FALSE(korv3::make_campaign_folder(dir.path().string(), e, &stray_reason));
    }

    struct Case {
        const char* what;
        std::int32_t mode;
        const char* mod;
        const char* campaign;
        bool playing_before;
        std::string line;           // after "kv3: entry e cannot be played: ", or empty
        const char* playing_after;  // the key played afterwards, or null
        // Each time the pilot screens were told to forget: whether a campaign
        // was still played and whether a pilot was still current.
        std::vector<std::pair<bool, bool>> forgets;
    };
    const Case cases[] = {
        {"plays", 1, "m", "c", false, "", "m~c", {{false, false}}},
        {"exact names", 1, "m", "C", false, "its campaign is not among the mounted mods'", nullptr, {}},
        {"no mod", 1, "", "c", false, "its campaign is not among the mounted mods'", nullptr, {}},
        {"folder refused", 1, "m", "x", false, stray_reason, nullptr, {}},
        {"leaves, pilots first", 0, "", "", true, "", nullptr, {{true, false}}},
        {"nothing played, nothing left", 0, "", "", false, "", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korv3::set_pilots_folder("campaigns\\other\\pilots");
        if (c.playing_before) {
            std::string reason;
            ASSERT_TRUE(tour.start_playing(reason)) << reason;
        }
        std::vector<std::pair<bool, bool>> forgets;
        korv3::forget_pilot_screens() = [&forgets] {
            forgets.emplace_back(korv3::playing_mod_campaign() != nullptr, korv3::current_pilot() != nullptr);
        };
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        stub_menu_routines(engine2, false);
        korv3::StartEntry& entry = korv3::start_entry();
        entry = korv3::StartEntry{};
        entry.mode = c.mode;
        entry.entry = "e";
        entry.mod = c.mod;
        entry.campaign = c.campaign;
        korv3::join_mod_campaigns(entry);
        std::vector<qgame::State*> seen;
        app2.on_top_changed = [&](qgame::State* st) { seen.push_back(st); };
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 14);
        app2.main_loop(pump);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::size_t at = out.find("kv3: entry");
        EXPECT_EQ(at == std::string::npos ? std::string() : out.substr(at),
                  c.line.empty() ? std::string() : "kv3: entry e cannot be played: " + c.line + "\n");
        if (c.playing_after == nullptr) {
            EXPECT_EQ(korv3::playing_mod_campaign(), nullptr);
        } else {
            ASSERT_NE(korv3::playing_mod_campaign(), nullptr);
            EXPECT_EQ(korv3::playing_mod_campaign()->key(), c.playing_after);
            EXPECT_EQ(korv3::pilots_folder(), "campaigns\\m~c\\pilots");
        }
        if (c.playing_before) {
            EXPECT_EQ(korv3::pilots_folder(), "pilots");
        } else if (c.playing_after == nullptr) {
            EXPECT_EQ(korv3::pilots_folder(), "campaigns\\other\\pilots") << "no campaign, no switch";
        }
        EXPECT_EQ(forgets, c.forgets);
        const bool pushed = std::find(seen.begin(), seen.end(), &s.attract) != seen.end();
        EXPECT_EQ(pushed, c.playing_after != nullptr)
            << "the campaign's state follows only a campaign played";
        qgame::App::set_instance(&app);
        entry = korv3::StartEntry{};
        korv3::forget_pilot_screens() = nullptr;
        korv3::leave_mod_campaign();
    }
    korv3::mod_campaigns().clear();
    korv3::set_pilots_folder("");
    korv3::set_mount_list(saved_mounts);
}

TEST_F(States, OpenModsAtStartOpensTheModsStateOnceUnlessAMissionIsEdited) {
    struct Case {
        std::int32_t mode;
        bool with_mods_state;
        bool pushed;
    };
    const Case cases[] = {{0, true, true}, {4, true, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        app2.skip_intro = true;
        stub_menu_routines(engine2, c.with_mods_state);
        korv3::StartEntry& entry = korv3::start_entry();
        entry = korv3::StartEntry{};
        entry.mode = c.mode;
        entry.entry = "e";
        entry.run_mission = [](std::int32_t) { return std::string(); };
        korv3::open_mods_at_start() = true;
        std::vector<qgame::State*> seen;
        app2.on_top_changed = [&](qgame::State* st) { seen.push_back(st); };
        testing::internal::CaptureStdout();
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 14);
        app2.main_loop(pump);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_FALSE(korv3::open_mods_at_start());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), &s.attract), c.pushed ? 1 : 0);
        EXPECT_EQ(&korv3::mods_screen_id(), &korv3::mods_state_handle);
        qgame::App::set_instance(&app);
        entry = korv3::StartEntry{};
    }
}

TEST_F(States, FadesEndByKindAndWithoutAStillAtOnce) {
    struct Case {
        const char* name;
        bool push;
        bool with_next;
        std::vector<std::string> tops;
    };
    const Case cases[] = {
        {"start with next", false, true, {"Main State", "Fade State", "Core State"}},
        {"start without next", false, false, {"Main State", "Fade State", ""}},
        {"push with next", true, true, {"Main State", "Fade State", "Main State", "Core State"}},
    };
    // The Core state as a plain next state: a player is ready and its own
    // steps (the fade-in among them) do nothing here.
    struct ReadyOps : korv3::CoreOps {
        bool player_ready() override { return true; }
    } ready;
    korv3::set_core_ops(&ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine2(record_with(clock));
        TestApp app2(engine2);
        GameStates& s = GameStates::instance();
        qgame::App::set_instance(&app2);
        // The key list under the Main state: the stack holds two states.
        app2.set_first_state(&s.key_list);
        std::vector<std::string> seen;
        ASSERT_TRUE(app2.start(0));
        Pump pump(engine2, 3);
        app2.main_loop(pump);
        app2.push_state(&s.main, 0);
        Pump pump2(engine2, engine2.pass + 1);
        app2.main_loop(pump2);
        app2.on_top_changed = [&](qgame::State* st) { seen.push_back(static_cast<korv3::State*>(st)->name); };
        seen.push_back(static_cast<korv3::State*>(app2.current_state())->name);
        if (c.push) {
            korv3::push_fade(c.with_next ? &s.core : nullptr, 3, -1, 0, 2.0f, 0, 0, 0);
        } else {
            korv3::start_fade(c.with_next ? &s.core : nullptr, 3, -1, 0, 2.0f, 0, 0, 0);
        }
        Pump pump3(engine2, engine2.pass + 6);
        app2.main_loop(pump3);
        EXPECT_EQ(seen, c.tops);
        qgame::App::set_instance(&app);
    }
    korv3::set_core_ops(nullptr);
}

TEST_F(States, ATwoSecondFadeLastsAboutSixtyFramesAndALongerFrameEndsItSooner) {
    korv3::FadeState& f = GameStates::instance().fade;
    for (const float dt : {1.0f / 30.0f, 0.25f, 3.0f}) {
        f.picture = 7;
        f.direction = -1;
        f.duration = 2.0f;
        f.rate = 0.5f;
        f.progress = 0.0f;
        int frames = 1;
        while (f.step(dt) && frames < 1000) ++frames;
        const int expected = static_cast<int>(std::ceil(2.0f / dt - 1e-3f));
        EXPECT_NEAR(frames, expected, 1) << dt;
        EXPECT_EQ(f.level, 0.0f);
    }
    f.picture = 7;
    f.direction = 1;
    f.progress = 0.0f;
    int frames = 1;
    while (f.step(1.0f / 30.0f) && frames < 1000) ++frames;
    EXPECT_NEAR(frames, 61, 1);
    EXPECT_EQ(f.level, 1.0f);
    f.picture = 0;
    f.progress = 0.0f;
    EXPECT_FALSE(f.step(1.0f / 30.0f)) << "a fade without a still ends at once";
    EXPECT_EQ(f.progress, 0.0f);
}

// Each fade step lays the colour over the still at the step's level, channel
// by channel as a float mix cut to whole units: every one of the 65,536
// colours, towards two colours at two levels.
TEST_F(States, AFadeStepMixesEveryColourTowardsTheFadeColour) {
    korv3::FadeState& f = GameStates::instance().fade;
    const std::span<std::uint16_t> canvas = engine.canvas_pixels();
    ASSERT_GE(canvas.size(), 65536u);
    // The still: every colour once.
    engine.restored = [&] {
        for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint16_t>(i);
    };
    const auto mixed = [](std::uint32_t p, std::uint32_t colour, float level) {
        const auto channel = [level](std::uint32_t from, std::uint32_t to) {
            return static_cast<std::uint32_t>(static_cast<float>(from) +
                                              (static_cast<float>(to) - static_cast<float>(from)) * level);
        };
        const std::uint32_t r = channel(p >> 11, colour >> 11u) & 31u;
        const std::uint32_t g = channel((p >> 5) & 63u, (colour >> 5u) & 63u) & 63u;
        const std::uint32_t b = channel(p & 31u, colour & 31u) & 31u;
        return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
    };
    struct Case {
        std::uint16_t colour;
        float progress;
    };
    for (const Case c : {Case{0x0000, 0.3f}, Case{0xF81F, 0.77f}, Case{0x07E0, 0.0f}}) {
        f.picture = 7;
        f.direction = 1;
        f.rate = 1.0f;
        f.colour = c.colour;
        f.progress = c.progress;
        f.step(0.0f);
        for (std::uint32_t p = 0; p < 65536; ++p) {
            ASSERT_EQ(canvas[p], mixed(p, c.colour, f.level)) << std::hex << p << " towards " << c.colour;
        }
    }
    f.picture = 0;
    f.progress = 0.0f;
    engine.restored = nullptr;
}

// A fade frame whose picture nobody wants (the engine's picture rule says so)
// is mixed as a seen one, the same level and canvas, but hands no layer to the
// screen; without a rule, or with one that wants the picture, each step hands
// its canvas over.
TEST_F(States, AFadeFrameNobodySeesIsMixedAsOneSeenButHandsTheScreenNoLayer) {
    struct CountedScreen : platform::Screen2D {
        void present(const std::uint16_t*, std::int32_t, std::int32_t, std::int32_t, bool) override {}
        void overlay(const std::uint16_t*, std::int32_t, std::int32_t, std::int32_t, bool, std::uint16_t,
                     const std::uint8_t*, const std::uint16_t*) override {
            ++layers;
        }
        int layers = 0;
    };
    const struct {
        const char* rule;
        std::function<bool()> wanted;
        int layers;
    } cases[] = {
        {"none", nullptr, 3}, {"wanted", [] { return true; }, 3}, {"unwanted", [] { return false; }, 0}};
    std::vector<std::uint16_t> seen_canvas;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        CountedScreen screen;
        korv3::Platform record = record_with(clock);
        record.screen2d = &screen;
        FakeEngine mine(record);
        korv3::GameEngine* const saved_engine = korv3::current_engine;
        korv3::current_engine = &mine;
        mine.picture_wanted = c.wanted;
        const std::span<std::uint16_t> canvas = mine.canvas_pixels();
        mine.restored = [&] {
            for (std::size_t i = 0; i < canvas.size(); ++i) canvas[i] = static_cast<std::uint16_t>(i * 7);
        };
        korv3::FadeState& f = GameStates::instance().fade;
        f.picture = 7;
        f.direction = -1;
        f.rate = 0.5f;
        f.colour = 0x0000;
        f.progress = 0.0f;
        for (int step = 0; step < 3; ++step) EXPECT_TRUE(f.step(1.0f / 30.0f));
        EXPECT_EQ(screen.layers, c.layers);
        EXPECT_FALSE(mine.frame_unseen());
        EXPECT_NEAR(f.level, 0.95f, 1e-5f);
        if (seen_canvas.empty()) seen_canvas.assign(canvas.begin(), canvas.end());
        EXPECT_TRUE(std::equal(canvas.begin(), canvas.end(), seen_canvas.begin(), seen_canvas.end()));
        f.picture = 0;
        f.progress = 0.0f;
        korv3::current_engine = saved_engine;
    }
}

// The load state after a direct start (a --mission start) loads that
// mission in its first frame, once: the waynet names, then the load. Without
// a direct start it is the shell's state and loads nothing.
TEST_F(States, TheLoadStateLoadsADirectStartOnceInItsFirstFrame) {
    GameStates& s = GameStates::instance();
    app.set_after_intro(&s.load);
    app.skip_intro = true;
    run(6);
    EXPECT_TRUE(engine.mission_calls.empty());
    EXPECT_NE(std::find(tops.begin(), tops.end(), "Load State"), tops.end());

    korv3::GameEngine::DirectStart start;
    start.world = 0;
    start.mission = 1;
    engine.prepare_direct_start(start);
    app.switch_state(&s.main, 0);
    run(4);
    app.switch_state(&s.load, 0);
    run(6);
    const std::string mission = std::to_string(engine.old_mission_address());
    EXPECT_EQ(engine.mission_calls, (std::vector<std::string>{"waynet " + mission, "load " + mission}));
}

// The engine reaches the Load state's movie player and the second Win
// state's sound through the shell's fixed states; the first Win state has no
// music to start again.
TEST_F(States, TheMissionMovieAndTheWinMusicFindTheirFixedStates) {
    korv3::register_menu_states(engine);
    GameStates& s = GameStates::instance();
    std::snprintf(s.win2.win_bank, sizeof s.win2.win_bank, "%s", "c2m3win");
    engine.old_write32(s.win2.id + 28, 0x1234);
    engine.old_write32(s.win.id + 28, 0x1234);
    engine.reports.clear();
    engine.play_mission_movie(s.load.id);
    engine.restart_win_music(s.win2.id);
    // (The old mission object's numbers are asked for and reported: no load is armed.)
    for (const std::string& r : engine.reports) {
        EXPECT_NE(r.rfind("0x00409320", 0), 0u) << r;
        EXPECT_NE(r.rfind("0x0047abe0", 0), 0u) << r;
    }
    EXPECT_EQ(engine.old_read32(s.win2.id + 28), 0u) << "stopped; no bank is loaded, so nothing plays";
    engine.reports.clear();
    engine.restart_win_music(s.win.id);
    EXPECT_EQ(engine.reports, std::vector<std::string>{"0x0047abe0 " + std::to_string(s.win.id)});
    EXPECT_EQ(engine.old_read32(s.win.id + 28), 0x1234u);
    engine.fixed_shell_state = nullptr;
}

}  // namespace

namespace {

// A won campaign mission's debriefing state moves the pilot on to the next
// mission's game, which takes the mission's salvage; a failed one keeps the
// pilot at the mission it failed.
TEST_F(States, TheWinStateMovesAWonCampaignOnWithItsSalvage) {
    struct Case {
        bool failed;
        std::int32_t mission_after;
        std::int64_t salvage_after;
    };
    for (const Case c : {Case{false, 2, 7}, Case{true, 1, 0}}) {
        SCOPED_TRACE(c.failed ? "failed" : "won");
        kv3test::TempDir dir;
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        korv3::PilotFile* pilot = korv3::pilot_create("Ann");
        korv3::current_pilot() = pilot;
        pilot->select_game(1);
        ASSERT_NE(pilot->campaign_game(), nullptr);
        korv3::GameEngine* const saved_engine = korv3::current_engine;
        korv3::current_engine = &engine;
        korv3::install_program_pilot_hooks(&engine);
        korv3::salvage_store().empty();
        const korv3::ConfigItem* salvaged = korv3::salvage_store().add_equipment(3, 0, 7);
        korv3::mission_state().failed = c.failed ? 1 : 0;

        korv3::GameStates::instance().win2.enter();
        korv3::GameStates::instance().win2.leave();

        const korv3::CampaignGame* now = pilot->campaign_game();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->mission_number(), c.mission_after);
        EXPECT_EQ(now->salvage.count_of(salvaged), c.salvage_after);
        korv3::mission_state().failed = 0;
        korv3::salvage_store().empty();
        korv3::install_program_pilot_hooks(nullptr);
        korv3::current_engine = saved_engine;
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
    }
}

}  // namespace

namespace {

// After an Instant Action mission played to its end, an Attack or Defend
// scenario raises its won or lost tally in the pilot's record, which is saved;
// the other scenarios and a mission left before its end tally nothing.
TEST_F(States, TheIaDummyStateTalliesAttackAndDefendMissions) {
    struct Case {
        std::int32_t mode;
        bool ended;
        bool failed;
        std::array<std::int32_t, 4> tallies;  // attack won, lost, defend won, lost
    };
    const Case cases[] = {{3, true, false, {1, 0, 0, 0}},  {3, true, true, {0, 1, 0, 0}},
                          {4, true, false, {0, 0, 1, 0}},  {4, true, true, {0, 0, 0, 1}},
                          {4, false, false, {0, 0, 0, 0}}, {0, true, false, {0, 0, 0, 0}},
                          {2, true, true, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << (c.ended ? " ended" : "") << (c.failed ? " failed" : ""));
        kv3test::TempDir dir;
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        korv3::PilotFile* pilot = korv3::pilot_create("Ann");
        korv3::current_pilot() = pilot;
        pilot->select_game(2);
        korv3::ActionGame* game = pilot->action_game();
        ASSERT_NE(game, nullptr);
        game->mode = c.mode;
        korv3::mission_state().ended = c.ended ? 1 : 0;
        korv3::mission_state().failed = c.failed ? 1 : 0;

        korv3::GameStates::instance().ia_dummy.enter();

        constexpr korv3::TallyWords kRows;
        EXPECT_EQ(game->record_value(kRows.attack_won), c.tallies[0]);
        EXPECT_EQ(game->record_value(kRows.attack_lost), c.tallies[1]);
        EXPECT_EQ(game->record_value(kRows.defend_won), c.tallies[2]);
        EXPECT_EQ(game->record_value(kRows.defend_lost), c.tallies[3]);
        EXPECT_EQ(game->record_value(kRows.player_kills), 0);
        korv3::mission_state().ended = 0;
        korv3::mission_state().failed = 0;
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
    }
}

// After a training mission played to its end and not failed, the lesson the
// training game is on is marked done; a failed one marks nothing.
TEST_F(States, TheTrDummyStateMarksAPassedTrainingMission) {
    struct Case {
        std::int32_t lesson;
        bool failed;
        std::int32_t value;
    };
    for (const Case c : {Case{1, false, 1}, Case{3, false, 4}, Case{2, true, 0}, Case{5, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "lesson " << c.lesson << (c.failed ? " failed" : ""));
        kv3test::TempDir dir;
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        korv3::PilotFile* pilot = korv3::pilot_create("Ann");
        korv3::current_pilot() = pilot;
        pilot->select_game(4);
        korv3::TrainingGame* game = pilot->training_game();
        ASSERT_NE(game, nullptr);
        game->lesson = c.lesson;
        korv3::mission_state().ended = 1;
        korv3::mission_state().failed = c.failed ? 1 : 0;

        korv3::GameStates::instance().tr_dummy.enter();

        EXPECT_EQ(game->value, c.value);
        korv3::mission_state().ended = 0;
        korv3::mission_state().failed = 0;
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
    }
}

}  // namespace

namespace {

// A won campaign mission's mechs are collected, with the lance's, before the
// campaign moves on: the player's mech that came back is in the next
// mission's store, so its briefing can fit the player's slot again, and the
// game of the mission just played keeps its own store and mission stock only,
// so that playing it again starts from the same equipment, no more. Before,
// the mech went into that game's store too, which its commit then also gave
// the mission stock back to: one mech more there. A failed mission collects
// nothing and stays where it was.
TEST_F(States, TheWinStateCollectsTheMissionsMechsBeforeTheNextGame) {
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed ? "failed" : "won");
        kv3test::TempDir dir;
        korv3::set_mount_list({});
        korv3::set_write_folder(dir.path().string());
        korv3::install_game_paths();
        korv3::set_pilots_folder("");
        korv3::PilotFile* pilot = korv3::pilot_create("Ann");
        korv3::current_pilot() = pilot;
        pilot->select_game(1);
        korv3::CampaignGame* first = pilot->campaign_game();
        ASSERT_NE(first, nullptr);
        // The briefing has fitted the player's mech 3 with two of weapon 6
        // and left one more of it, and no chassis, in the store.
        first->store.empty();
        korv3::Store weapons(0);
        korv3::ConfigItem* weapon = weapons.add_weapon(6, 1);
        first->store.add_copy(weapon, 1);
        first->player.mech = 3;
        first->player.config = std::make_unique<korv3::MechConfig>(3, "a");
        first->player.config->add_copy(weapon, 2);
        (void)first->next_game(false, false);
        korv3::GameEngine* const saved_engine = korv3::current_engine;
        korv3::current_engine = &engine;
        korv3::install_program_pilot_hooks(&engine);
        int collected = 0;
        engine.mission_salvage = [&](korv3::Store& into, std::int32_t flag) {
            ++collected;
            EXPECT_EQ(flag, 1) << "the lance's mechs go to the salvage store too";
            EXPECT_EQ(&into, &first->returned_items());
            into.add_base(3);
            into.add_copy(weapon, 2);
        };
        korv3::mission_state().failed = failed ? 1 : 0;

        korv3::GameStates::instance().win2.enter();
        korv3::GameStates::instance().win2.leave();

        const korv3::CampaignGame* now = pilot->campaign_game();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(collected, failed ? 0 : 1);
        EXPECT_EQ(now->mission_number(), failed ? 1 : 2);
        if (!failed) {
            ASSERT_NE(now->store.find_base(3), nullptr);
            EXPECT_EQ(now->store.find_base(3)->count, 1);
            EXPECT_EQ(now->store.count_of(weapon), 3);
            ASSERT_NE(now->player.config, nullptr);
            EXPECT_EQ(now->player.mech, 3);
            // The game just played: its store as before the briefing took the
            // mech, its mission stock given back, nothing collected twice.
            ASSERT_NE(first->store.find_base(3), nullptr);
            EXPECT_EQ(first->store.find_base(3)->count, 1);
            EXPECT_EQ(first->store.count_of(weapon), 3);
            EXPECT_TRUE(first->returned_items().items.empty());
            EXPECT_TRUE(first->mission_stock.items.empty());
        }
        engine.mission_salvage = nullptr;
        korv3::mission_state().failed = 0;
        korv3::install_program_pilot_hooks(nullptr);
        korv3::current_engine = saved_engine;
        korv3::current_pilot() = nullptr;
        korv3::pilot_list().clear();
    }
}

}  // namespace
