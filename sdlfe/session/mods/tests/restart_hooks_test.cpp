// The game's restarts from its menus as the session fills them: each hook's
// line, the request it files and so the next process's command line, the
// exit it asks for, the leave callback only for a start into an entry, and
// the options that open the main menu on multiplayer or Instant Action.

#include "sdlfe/session/mods/restart_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "korv3/app/game_states.h"
#include "korv3/mods/mods_settings.h"
#include "sdlfe/startup/args.h"
#include "sdlfe/startup/restart.h"

namespace {

// The hooks, the start entry, the pilot to pick, the multiplayer flag and the filed request are
// all process-wide, so the fixture resets them around each test. Tests count how often the exit
// was asked for instead of ending anything.
class RestartHooks : public ::testing::Test {
protected:
    void SetUp() override {
        korv3::start_entry() = korv3::StartEntry{};
        korv3::entry_pilot_to_pick().clear();
        korv3::open_on_multiplayer() = false;
        (void)sdlfe::take_restart_request(nullptr);
    }
    void TearDown() override {
        // The hooks hold copies of to_exit, which points at this fixture, so they must be emptied
        // before the fixture is destroyed.
        sdlfe::fill_restart_hooks(nullptr);
        korv3::start_entry() = korv3::StartEntry{};
        korv3::entry_pilot_to_pick().clear();
        korv3::open_on_multiplayer() = false;
        (void)sdlfe::take_restart_request(nullptr);
    }
    int exits = 0;
    // Counts only; the test goes on after a restart and can look at the request that was filed.
    std::function<void()> to_exit = [this] { ++exits; };
};

// The arguments of the process that ends, with options of an earlier entry
// that every restart replaces.
const std::vector<std::string> kOld = {"--hidden",      "--entry", "m~old",      "--entry-mp",
                                       "--entry-pilot", "Bob",     "--open-mods"};

// Follows each restart from the hook to the command line of the next process: the call, its
// printed line, one exit, the filed request and the arguments built from it.
TEST_F(RestartHooks, EachRestartLogsFilesItsRequestAndEndsTheSession) {
    struct Case {
        const char* what;
        // Set before the hooks are filled. Any value but 0 also brings the leave callback, which
        // the rows without a call need.
        std::int32_t entry_mode;  // of the process that ends
        const char* mods_campaign;
        std::function<bool(std::string& problem)> call;  // empty: the leave callback
        // Without the line break, which the comparison adds.
        std::string line;
        // The closing "--restarted" is left out too, as the loop appends it to every row.
        std::vector<std::string> next;  // after "--hidden"
    };
    using korv3::ia_mods_restart;
    using korv3::mp_mods_restart;
    // The request's mode shows in the arguments: 1 gives --entry-play, 2 --entry-ia, 3
    // --entry-mission with world and number, 5 --entry-mp. In the leaving rows mods_campaign wins
    // over the entry's own key when it is set, so "m~copy" replaces "m~tour". The multiplayer row
    // sets it as well, to show that a return to the main menu ignores it.
    const Case cases[] = {
        {"PLAY of an entry",
         0,
         "",
         [](std::string& p) { return korv3::mods_restart_into_entry()("m~tour", p); },
         "kv3: MODS: starting again into entry m~tour",
         {"--entry", "m~tour", "--entry-play"}},
        {"PLAY of one mission",
         0,
         "",
         [](std::string& p) { return korv3::mods_restart_into_mission()("m~tour", "moon", 3, p); },
         "kv3: MODS: starting again into entry m~tour to play moon mission 3",
         {"--entry", "m~tour", "--entry-mission", "moon", "3"}},
        {"Instant Action into its entry",
         0,
         "",
         [](std::string& p) { return ia_mods_restart()(true, "", p); },
         "kv3: Instant Action's MODS: starting again into entry ia",
         {"--entry", "ia", "--entry-ia"}},
        {"Instant Action into its entry with a pilot",
         0,
         "",
         [](std::string& p) { return ia_mods_restart()(true, "Ann", p); },
         "kv3: Instant Action's MODS: starting again into entry ia, pilot Ann",
         {"--entry", "ia", "--entry-ia", "--entry-pilot", "Ann"}},
        {"Instant Action plain without a pilot",
         0,
         "",
         [](std::string& p) { return ia_mods_restart()(false, "", p); },
         "kv3: Instant Action's MODS: starting again plain, on Instant Action",
         {"--open-ia"}},
        {"Instant Action plain with a pilot",
         2,
         "",
         [](std::string& p) { return ia_mods_restart()(false, "Ann", p); },
         "kv3: Instant Action's MODS: starting again plain, on Instant Action, pilot Ann",
         {"--open-ia", "--entry-pilot", "Ann"}},
        {"multiplayer into its entry with a pilot",
         0,
         "",
         [](std::string& p) { return mp_mods_restart()(true, "P", p); },
         "kv3: multiplayer's MODS: starting again into entry mp, pilot P",
         {"--entry", "mp", "--entry-mp", "--entry-pilot", "P"}},
        {"multiplayer plain",
         5,
         "",
         [](std::string& p) { return mp_mods_restart()(false, "", p); },
         "kv3: multiplayer's MODS: starting again plain, on multiplayer",
         {"--open-mp"}},
        {"leaving a campaign entry",
         1,
         "",
         {},
         "kv3: entry m~tour left: starting again on MODS",
         {"--open-mods", "--mods-entry", "m~tour"}},
        {"leaving an entry whose changes the editor saved into a copy",
         4,
         "m~copy",
         {},
         "kv3: entry m~tour left: starting again on MODS",
         {"--open-mods", "--mods-entry", "m~copy"}},
        {"leaving a mission of an entry",
         3,
         "",
         {},
         "kv3: entry m~tour left: starting again on MODS",
         {"--open-mods", "--mods-entry", "m~tour"}},
        {"leaving Instant Action", 2, "", {}, "kv3: entry m~tour left: starting again on the main menu", {}},
        {"leaving multiplayer",
         5,
         "m~copy",
         {},
         "kv3: entry m~tour left: starting again on the main menu",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A reference to the shared entry, so the callback that filling stores is visible through
        // it further down.
        korv3::StartEntry& start = korv3::start_entry();
        // Also drops the leave callback of the previous row, which filling would not clear for a
        // row with mode 0.
        start = korv3::StartEntry{};
        start.mode = c.entry_mode;
        // The same key in every row, even for modes 2 and 5, which is why their leaving lines name
        // m~tour.
        start.entry = "m~tour";
        start.mods_campaign = c.mods_campaign;
        // Counted afresh for each row, so the check for 1 means one exit per restart.
        exits = 0;
        sdlfe::fill_restart_hooks(to_exit);
        std::string problem;
        // Starts after filling and ends before the request is read, so the text compared is what
        // the hook itself printed.
        testing::internal::CaptureStdout();
        if (c.call) {
            EXPECT_TRUE(c.call(problem));
        } else {
            // Stops the test here if the callback is missing, since calling an empty std::function
            // throws.
            ASSERT_TRUE(start.on_leave);
            start.on_leave();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line + "\n");
        // A restart that answers true leaves the problem text alone; the leave callback doesn't
        // take one, so its rows pass trivially.
        EXPECT_TRUE(problem.empty());
        EXPECT_EQ(exits, 1);
        sdlfe::RestartRequest request;
        ASSERT_TRUE(sdlfe::take_restart_request(&request));
        // Of the old arguments only --hidden is kept. The old entry, its mode, the pilot Bob and
        // --open-mods must all be gone, even in the rows that add nothing of their own.
        std::vector<std::string> next = {"--hidden"};
        next.insert(next.end(), c.next.begin(), c.next.end());
        next.push_back("--restarted");
        EXPECT_EQ(sdlfe::restart_arguments(kOld, request, {}), next);
    }
}

// Only a process started into an entry has a way out of it; the other four
// are there in every session, and the session's end empties all five.
TEST_F(RestartHooks, TheLeaveCallbackIsFilledOnlyForAStartIntoAnEntry) {
    // Runs through the modes 0 to 5, each from a fresh start entry, so a callback from the
    // previous round can't make the check pass.
    for (const std::int32_t mode : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(mode);
        korv3::start_entry() = korv3::StartEntry{};
        korv3::start_entry().mode = mode;
        sdlfe::fill_restart_hooks(to_exit);
        EXPECT_EQ(static_cast<bool>(korv3::start_entry().on_leave), mode != 0);
        EXPECT_TRUE(korv3::mods_restart_into_entry());
        EXPECT_TRUE(korv3::mods_restart_into_mission());
        EXPECT_TRUE(korv3::ia_mods_restart());
        EXPECT_TRUE(korv3::mp_mods_restart());
        // nullptr becomes an empty function, the signal to empty the hooks.
        sdlfe::fill_restart_hooks(nullptr);
        EXPECT_FALSE(korv3::start_entry().on_leave);
        EXPECT_FALSE(korv3::mods_restart_into_entry());
        EXPECT_FALSE(korv3::mods_restart_into_mission());
        EXPECT_FALSE(korv3::ia_mods_restart());
        EXPECT_FALSE(korv3::mp_mods_restart());
    }
    // Filling and emptying must not ask for the exit themselves; only calling a hook does.
    EXPECT_EQ(exits, 0);
}

// A second restart in one session replaces the first: the last one asked for
// is the one the next process gets.
TEST_F(RestartHooks, ASecondRestartReplacesTheFirst) {
    // The start entry has mode 0 here, so both restarts come from a process without an entry.
    sdlfe::fill_restart_hooks(to_exit);
    std::string problem;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(korv3::mods_restart_into_entry()("m~a", problem));
    EXPECT_TRUE(korv3::mp_mods_restart()(false, "Ann", problem));
    (void)testing::internal::GetCapturedStdout();
    // Each restart asks for the exit, though only one request is left to take.
    EXPECT_EQ(exits, 2);
    sdlfe::RestartRequest request;
    ASSERT_TRUE(sdlfe::take_restart_request(&request));
    // The second request replaces the first as a whole: neither m~a nor its play mode is mixed
    // into the multiplayer restart.
    EXPECT_EQ(sdlfe::restart_arguments({}, request, {}),
              (std::vector<std::string>{"--open-mp", "--entry-pilot", "Ann", "--restarted"}));
}

// Checks how the two options combine with the mode the process was started in: which flag is set,
// whether Instant Action is asked for, which pilot is picked and what is printed.
TEST_F(RestartHooks, TheOpenOptionsSetTheirFlagsByTheEntry) {
    struct Case {
        const char* what;
        std::int32_t entry_mode;
        bool open_ia;
        bool open_mp;
        // Expected results start here; the three fields above are the input.
        bool multiplayer_flag;
        bool instant_action_asked;
        const char* pilot;  // the pilot to pick afterwards
        // Everything printed, line breaks included; empty when the options have nothing to
        // announce.
        std::string lines;
    };
    const std::string mp_line = "kv3: the main menu opens on multiplayer (--open-mp)\n";
    const std::string ia_line = "kv3: the main menu opens on Instant Action (--open-ia)\n";
    // The pilot given is Ann in every row, so an empty name means the function didn't pass it on.
    // The options differ within a campaign entry: --open-mp then only brings the pilot, while
    // --open-ia still asks for Instant Action and prints its line.
    const Case cases[] = {
        {"nothing asked", 0, false, false, false, false, "", ""},
        {"a campaign entry keeps its pilot to itself", 1, false, false, false, false, "", ""},
        {"--open-mp", 0, false, true, true, false, "Ann", mp_line},
        {"--open-mp in an entry: only the pilot", 1, false, true, false, false, "Ann", ""},
        {"--open-ia", 0, true, false, false, true, "Ann", ia_line},
        {"--open-ia in a campaign entry", 1, true, false, false, true, "Ann", ia_line},
        {"--open-ia in the Instant Action entry, which opens it anyway", 2, true, false, false, false, "Ann",
         ""},
        {"the Instant Action entry", 2, false, false, false, false, "Ann", ""},
        {"the multiplayer entry", 5, false, false, false, false, "Ann", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korv3::start_entry() = korv3::StartEntry{};
        korv3::start_entry().mode = c.entry_mode;
        // The function only ever sets this flag, so a true from an earlier row would stay; the
        // pilot is cleared for the same reason.
        korv3::open_on_multiplayer() = false;
        korv3::entry_pilot_to_pick().clear();
        sdlfe::Args args;
        args.open_ia = c.open_ia;
        args.open_mp = c.open_mp;
        args.entry_pilot = "Ann";
        int asked = 0;
        testing::internal::CaptureStdout();
        // A counting function takes the place of the application's request, to show that it is
        // called at most once.
        sdlfe::apply_open_options(args, [&asked] { ++asked; });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
        EXPECT_EQ(korv3::open_on_multiplayer(), c.multiplayer_flag);
        EXPECT_EQ(asked, c.instant_action_asked ? 1 : 0);
        EXPECT_EQ(korv3::entry_pilot_to_pick(), c.pilot);
    }
}

}  // namespace
