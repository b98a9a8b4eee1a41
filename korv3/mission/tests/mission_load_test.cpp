// Loading and unloading a world and a mission: the exact calls on the mission
// hooks against golden traces, and the worlds table, block names, texture
// budget and option switch as tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "korv3/mission/mission.h"
#include "korv3/mission/tests/recording_mission_hooks.h"
#include "korv3/mission/tests/working_mission_engine.h"
#include "platform/shown_path.h"

namespace {

using korv3::MissionState;
using kv3test::RecordingMissionHooks;
using kv3test::script_engine;
using namespace kv3test::working_engine;

// The directory macro comes from the build and has to be a string literal.
std::string golden_path(const std::string& name) {
    return std::string(KV3_MISSION_GOLDEN_DIR) + "/" + name + ".trace";
}

// A file that cannot be opened gives an empty string and no error, which expect_golden() turns
// into a failure that names the path. Binary mode keeps the line endings as they are stored.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares a trace with its golden file; with KV3_UPDATE_GOLDEN set the file
// is written instead (to be read through before it is committed).
void expect_golden(const std::string& name, const std::string& trace) {
    const std::string path = golden_path(name);
    // The variable only has to exist; its value is not looked at, so even an empty one turns on
    // writing. Nothing is compared in that mode, so a passing run then says nothing about the
    // traces.
    if (std::getenv("KV3_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << trace;
        return;
    }
    const std::string golden = read_file(path);
    // The assertion leaves only this function. The calling test goes on with its remaining checks.
    ASSERT_FALSE(golden.empty()) << "no golden trace " << path;
    // Line by line, so that a difference names its line.
    std::istringstream a(trace), b(golden);
    std::string la, lb;
    int line = 0;
    while (true) {
        ++line;
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        ASSERT_EQ(ga ? la : "<end>", gb ? lb : "<end>") << name << " line " << line;
    }
}

// Adds the outcome of a load to its trace, so that the golden files cover the state as well as the
// calls. The int() around the flags matters for one-byte integers, which a stream would otherwise
// print as characters. Changing this format changes every golden file that contains the line.
std::string state_line(const MissionState& s) {
    std::ostringstream o;
    o << "# state: world=" << s.world << " loaded=" << int(s.loaded) << " complete=" << int(s.load_complete)
      << " failed_load=" << int(s.load_failed) << " ended=" << int(s.ended) << " failed=" << int(s.failed)
      << " option=" << int(s.option_switch) << " sounds=" << std::hex << s.success_sound << ","
      << s.failure_sound << "," << s.primary_sound << "," << s.secondary_sound << std::dec << " reason=\""
      << s.failure_reason << "\"";
    return o.str();
}

// The mission state, the list of mod worlds and the installed hooks are global, so each test
// starts from fresh ones and hands the default hooks back.
class MissionLoad : public testing::Test {
protected:
    void SetUp() override {
        korv3::mission_state() = MissionState{};
        // Worlds added by one test would otherwise shift the count and the indices seen by the
        // next.
        korv3::mod_worlds().clear();
        korv3::set_mission_hooks(&hooks);
    }
    void TearDown() override {
        // The hooks are a member of the fixture and are destroyed after TearDown, so they have to
        // be taken out here.
        korv3::set_mission_hooks(nullptr);
        korv3::mission_state() = MissionState{};
    }

    // Runs a load and gives its trace followed by the state.
    std::string load() {
        // Only the recorded lines are dropped. The scripted answers and the mission state stay,
        // which lets a test load twice and see how the second load depends on the first.
        hooks.lines.clear();
        korv3::run_mission_load(korv3::mission_state());
        return hooks.text() + state_line(korv3::mission_state()) + "\n";
    }

    RecordingMissionHooks hooks;
};

TEST_F(MissionLoad, EachGameKindLoadsInItsOrder) {
    struct Case {
        const char* golden;
        std::int32_t kind;
        std::int32_t mission;
    };
    const Case cases[] = {
        {"load_kind_none", -1, 2},    {"load_kind_lab", 0, 2},           {"load_kind_campaign", 1, 2},
        {"load_kind_instant", 2, 2},  {"load_kind_multiplayer_2", 3, 2}, {"load_kind_multiplayer_3", 3, 3},
        {"load_kind_training", 4, 2}, {"load_kind_other", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Without a fresh state the second case would find the world of the first still loaded,
        // and its trace would be that of another mission in the same world.
        korv3::mission_state() = MissionState{};
        // Set after the reset, which would clear it. The value only has to be recognisable in a
        // trace.
        korv3::mission_state().waynet = 0x100090;
        script_engine(hooks, c.kind, c.mission);
        expect_golden(c.golden, load());
        EXPECT_EQ(korv3::mission_state().world, 1);
        EXPECT_EQ(korv3::mission_state().load_failed, 0);
    }
}

TEST_F(MissionLoad, SecondMissionInTheSameWorldKeepsIt) {
    script_engine(hooks, 1, 1);
    load();
    // Only the mission changes. The world index still answers as before, so this load finds the
    // world it needs already in place.
    hooks.answers["mission_number"] = 2;
    const std::string trace = load();
    expect_golden("second_mission_same_world", trace);
    // The world load returned before its first step text.
    EXPECT_EQ(trace.find("unload_world()"), std::string::npos);
    EXPECT_EQ(trace.find("Loading [ c2 ]"), std::string::npos);
}

TEST_F(MissionLoad, AnotherWorldUnloadsTheOldOneFirst) {
    script_engine(hooks, 1, 1);
    load();
    // Changes the world that the engine asks for while the state still holds world 1, so the load
    // has to unload that one before it takes world 2.
    hooks.answers["world_index"] = 2;
    expect_golden("change_of_world", load());
    EXPECT_EQ(korv3::mission_state().world, 2);
}

TEST_F(MissionLoad, FailuresAbortTheLoadWithTheirReason) {
    struct Case {
        const char* golden;
        // The whole recorded line with its arguments serves as the key of the answer, so only this
        // one call fails; a key with just the operation's name would cover all its calls.
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"failure_a_script", "run_script(\"c2.gs\")", "its script, c2.gs, could not be read"},
        {"failure_b_world", "find_node(13, \"world1\")",
         "its world (qbd\\c2\\draxel.qbd) is missing or could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        korv3::mission_state() = MissionState{};
        // A world was loaded before: it goes, and the failed one does not take its place.
        script_engine(hooks, 1, 1, 0);
        load();
        // Without this a failure in the first load could pass for the failure under test.
        ASSERT_EQ(korv3::mission_state().world, 0);
        script_engine(hooks, 1, 2, 1);
        // Comes after script_engine(), which sets the answers up afresh; further down another call
        // of it is what makes the next load succeed.
        hooks.answers[c.line] = 0;
        expect_golden(c.golden, load());
        const MissionState& s = korv3::mission_state();
        // Neither the old world 0 nor the requested world 1 is left: the state says that no world
        // is loaded.
        EXPECT_EQ(s.world, -1);
        EXPECT_EQ(s.load_failed, 1);
        // A failed load still counts as finished. Code that waits for the end of a load has to
        // look at load_failed as well to know how it ended.
        EXPECT_EQ(s.load_complete, 1);
        EXPECT_EQ(s.failure_reason, c.reason);
        // The next load starts with an empty reason again.
        script_engine(hooks, 1, 2, 1);
        load();
        EXPECT_EQ(korv3::mission_state().failure_reason, "");
        EXPECT_EQ(korv3::mission_state().load_failed, 0);
    }
}

TEST_F(MissionLoad, UnloadsFullAndPartialAndOnlyOnce) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "partial");
        korv3::mission_state() = MissionState{};
        script_engine(hooks, 1, 2);
        load();
        MissionState& s = korv3::mission_state();
        // These members are filled by hand so that the unload has something to release and the
        // zeros checked below mean something.
        s.sound_set_mission = 2;
        s.waynet = 0x100090;
        s.waynet_to_release = 0x100090;
        s.current_map = 0x100095;
        s.clock = 12.0f;
        hooks.lines.clear();
        EXPECT_TRUE(korv3::unload_mission(s, full));
        // Taken before the lines are cleared again, since the second unload records into the same
        // list.
        std::string trace = hooks.text() + state_line(s) + "\n";

        // A second unload releases nothing again.
        hooks.lines.clear();
        // Returns false and makes no calls at all. That is how a repeated unload avoids releasing
        // the same objects twice, in the full and in the partial form.
        EXPECT_FALSE(korv3::unload_mission(s, full));
        EXPECT_TRUE(hooks.lines.empty());
        trace += "# second unload: " + hooks.text();
        expect_golden(full ? "unload_full" : "unload_partial", trace + "\n");

        // Only a full unload gives up the world. After a partial one world 1 stays loaded, ready
        // for another mission in it, while the mission's own members are cleared in both cases.
        EXPECT_EQ(s.world, full ? -1 : 1);
        EXPECT_EQ(s.waynet, 0);
        EXPECT_EQ(s.waynet_to_release, 0);
        EXPECT_EQ(s.current_map, 0);
        EXPECT_EQ(s.clock, 0.0f);
        EXPECT_EQ(s.load_complete, 0);
    }
}

TEST_F(MissionLoad, WorldParamsAreReleasedWithTheMission) {
    script_engine(hooks, 1, 2);
    load();
    // Static, so that the lambda can count without a capture. The assignment after it resets the
    // count when the test is repeated in one process.
    static int released = 0;
    released = 0;
    MissionState& s = korv3::mission_state();
    s.world_params.effect_on = 1;
    s.world_params.release = [](korv3::WorldParams& p) {
        ++released;
        // Clearing the member here shows that the release is given the params of the mission state
        // itself and not a copy.
        p.effect_on = 0;
    };
    korv3::unload_mission(s, true);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(s.world_params.effect_on, 0);
}

TEST_F(MissionLoad, StealthThatCannotBeReservedStillLoads) {
    script_engine(hooks, 1, 2);
    // Stands for a reservation that fails. The load is expected to pass the null on to
    // set_stealth() and carry on instead of reporting a failed load.
    hooks.answers["allocate(260)"] = 0;
    load();
    EXPECT_EQ(korv3::mission_state().load_failed, 0);
    const auto& l = hooks.lines;
    const auto at = std::find(l.begin(), l.end(), "allocate(260)");
    // The search has to have found the call before the line after it can be read.
    ASSERT_NE(at, l.end());
    EXPECT_EQ(*(at + 1), "set_stealth(0)");
}

TEST_F(MissionLoad, ModWorldsFollowTheGameWorlds) {
    // The game's worlds have the indices 0 to 8, so -1 and 9 are the nearest values outside and
    // both give "none" rather than null.
    EXPECT_STREQ(korv3::world_name(-1), "none");
    EXPECT_STREQ(korv3::world_name(9), "none");
    EXPECT_STREQ(korv3::world_name(4), "c4b");
    EXPECT_EQ(korv3::world_count(), 9);
    // The search ignores case. A name that is unknown or null gives -1.
    EXPECT_EQ(korv3::world_index("C4B"), 4);
    EXPECT_EQ(korv3::world_index("Dev2"), 8);
    EXPECT_EQ(korv3::world_index(nullptr), -1);
    EXPECT_EQ(korv3::world_index("c5"), -1);

    struct Case {
        const char* name;
        bool geometry;
        bool added;
    };
    // The order counts: "MOON" is refused only because "moon" was added just before it. The cases
    // ahead of that are refused for a name the game has, an empty name, or a separator, dot or
    // blank in it; "nogeo" is refused only for its missing geometry.
    const Case cases[] = {
        {"lab", true, false},  {"C1", true, false},   {"", true, false},    {"a/b", true, false},
        {"a\\b", true, false}, {"a.b", true, false},  {"a b", true, false}, {"nogeo", false, false},
        {"moon", true, true},  {"MOON", true, false}, {"mars", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korv3::add_mod_world(c.name, c.geometry), c.added);
    }
    // Nine worlds of the game plus the two that were accepted. Refused names leave no gap, so
    // "moon" gets 9 and "mars" 10.
    EXPECT_EQ(korv3::world_count(), 11);
    EXPECT_EQ(korv3::world_index("moon"), 9);
    EXPECT_EQ(korv3::world_index("Mars"), 10);
    EXPECT_STREQ(korv3::world_name(10), "mars");
    EXPECT_STREQ(korv3::world_name(11), "none");
}

TEST_F(MissionLoad, BlockNamesFitTheirBuffer) {
    struct Case {
        std::int32_t kind;
        std::int32_t mission;
        const char* name;
    };
    // The last case is the longest name a 32-bit mission number can give: 13 characters and the
    // terminating zero. It is written as a subtraction because 2147483648 by itself does not fit
    // in 32 signed bits.
    const Case cases[] = {{-1, 3, "m3"}, {0, 1, "m1"}, {1, 3, "m3"}, {2, 2, "ia2"},
                          {3, 5, "mp5"}, {4, 1, "m1"}, {5, 7, "m7"}, {3, -2147483647 - 1, "mp-2147483648"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korv3::mission_block_name(c.kind, c.mission), c.name);
        // The overload that fills a buffer takes no kind or mission and asks the hooks for them,
        // so the same case is fed in as answers here.
        hooks.answers = {{"game_kind", c.kind}, {"mission_number", c.mission}};
        char buffer[32];
        korv3::mission_block_name(buffer);
        EXPECT_STREQ(buffer, c.name);
    }
}

TEST_F(MissionLoad, TextureBudgetAndLevels) {
    struct Case {
        std::int64_t hardware;
        std::int64_t refused;
        std::int64_t memory_answer;
        std::int32_t total;
        std::int64_t detail;
        std::int64_t caps;
        std::int64_t holes_switch;
        std::uint32_t budget;
        // The two numbers are the world level and the mech level. In this table RGB goes with
        // hardware and PAL without it; the last word tells whether holes are on.
        const char* step;
    };
    const Case cases[] = {
        // Detail 6: budget 2, world level 2, mech level 17 whatever the capabilities.
        {1, 0, 1, 268435456, 6, 0x70707, 0, 2, "Loading Textures (2/17) RGB NOHOLES"},
        // Detail 1: budget 8; the capabilities give mech level 0 and holes with hardware.
        {1, 0, 1, 268435456, 1, 0x70707, 0, 8, "Loading Textures (0/0) RGB HOLES"},
        {0, 0, 1, 268435456, 1, 0x70707, 0, 8, "Loading Textures (0/0) PAL NOHOLES"},
        // Detail 4: budget 6, world level 3; holes only from the switch.
        {1, 0, 1, 268435456, 4, 0x70707, 0, 6, "Loading Textures (3/0) RGB NOHOLES"},
        {1, 0, 1, 268435456, 4, 0, 1, 6, "Loading Textures (3/17) RGB HOLES"},
        // Any other level: the memory in whole megabytes, or nothing without hardware.
        {1, 0, 1, 268435456, 7, 0x70707, 0, 256, "Loading Textures (0/0) RGB HOLES"},
        {0, 0, 1, 268435456, 0, 0, 0, 0, "Loading Textures (0/17) PAL NOHOLES"},
        // A refused query or an unanswered one.
        {1, 1, 1, 268435456, 9, 0, 0, 0, "Loading Textures (0/17) RGB NOHOLES"},
        {1, 0, 0, 268435456, 9, 0, 0, 1, "Loading Textures (2/17) RGB NOHOLES"},
        {1, 0, 1, 3 << 20, 9, 0, 0, 3, "Loading Textures (2/17) RGB NOHOLES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        korv3::mission_state() = MissionState{};
        script_engine(hooks, 1, 2);
        hooks.answers["hardware_switch"] = c.hardware;
        hooks.answers["texture_query_refused"] = c.refused;
        hooks.answers["texture_memory"] = c.memory_answer;
        hooks.answers["texture_detail"] = c.detail;
        hooks.answers["engine_caps"] = c.caps;
        hooks.answers["holes_switch"] = c.holes_switch;
        // The total that the scripted texture_memory writes to its out-int, in bytes: 268435456 is
        // 256 whole megabytes, which becomes the budget when the detail level does not fix one.
        hooks.texture_total = c.total;
        // Asked directly first; the load then works out its levels from the same answers, and the
        // step text shows them.
        EXPECT_EQ(korv3::texture_budget(), c.budget);
        load();
        const std::string want = std::string("load_step(\"") + c.step + "\")";
        // Looks for the complete recorded call, so the levels, the colour mode and the holes all
        // have to be right at once.
        EXPECT_NE(std::find(hooks.lines.begin(), hooks.lines.end(), want), hooks.lines.end()) << hooks.text();
    }
}

TEST_F(MissionLoad, OptionSwitch) {
    struct Case {
        std::int64_t off;
        std::int64_t a;
        std::int64_t b;
        std::int64_t c;
        std::uint8_t on;
    };
    // The off switch wins over everything, as the first case shows. Otherwise the option is off
    // only when c is set and neither a nor b is: 0, 0, 1 gives 0, while 0, 0, 0 and 1, 0, 1 give
    // 1.
    const Case cases[] = {{1, 1, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 1, 0, 1, 1},
                          {0, 0, 1, 1, 1}, {0, 0, 0, 0, 1}, {0, 1, 1, 0, 1}};
    for (const Case& c : cases) {
        hooks.answers = {{"option_off_switch", c.off},
                         {"option_bit_a", c.a},
                         {"option_bit_b", c.b},
                         {"option_bit_c", c.c}};
        // Starts from the opposite of the expected value, so a refresh that wrote nothing would
        // fail in every case.
        korv3::mission_state().option_switch = static_cast<std::uint8_t>(1 - c.on);
        korv3::refresh_mission_option(korv3::mission_state());
        EXPECT_EQ(korv3::mission_state().option_switch, c.on) << c.off << c.a << c.b << c.c;
    }
}

TEST_F(MissionLoad, DefaultHooksRunTheWorldUnload) {
    // Takes out the fixture's recorder, so the call below runs the built-in unload_world(). That
    // one really clears the world, from 3 to -1.
    korv3::set_mission_hooks(nullptr);
    korv3::mission_state().world = 3;
    EXPECT_EQ(korv3::mission_hooks()->unload_world(), 1);
    EXPECT_EQ(korv3::mission_state().world, -1);
}

TEST_F(MissionLoad, TheWatchedLoadTellsTheFailureAndItsReason) {
    struct Case {
        const char* line;
        // One case runs with each value. The line on stderr and the message handed back are
        // expected to be the same for both.
        bool quiet;
        std::string message;
    };
    const Case cases[] = {
        {"run_script(\"c2.gs\")", false,
         "This mission could not be loaded: its script, c2.gs, could not be read. Your game files may be "
         "damaged or "
         "incomplete: install them again from your disc (the launcher's GAME FILES)."},
        {"find_node(13, \"world1\")", true,
         "This mission could not be loaded: its world (" + platform::shown_path("qbd/c2/draxel.qbd") +
             ") is missing or could not be read. "
             "Your "
             "game files may be damaged or incomplete: install them again from your disc (the launcher's "
             "GAME "
             "FILES)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        korv3::mission_state() = MissionState{};
        script_engine(hooks, 1, 2);
        hooks.answers[c.line] = 0;
        std::string message;
        // Started for each case separately, so that exactly one line is expected from each failing
        // load.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(korv3::run_watched_mission_load(korv3::mission_state(), c.quiet, &message));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: the mission load failed\n");
        EXPECT_EQ(message, c.message);
    }
    // With no reason recorded, a general phrase takes its place and the sentence stays complete.
    EXPECT_EQ(korv3::failed_load_message(""),
              "This mission could not be loaded: its files are incomplete. Your game files may be damaged or "
              "incomplete: install them again from your disc (the launcher's GAME FILES).");

    korv3::mission_state() = MissionState{};
    script_engine(hooks, 1, 2);
    // A successful load must leave the caller's text alone, so it starts with something that would
    // be missed.
    std::string message = "untouched";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(korv3::run_watched_mission_load(korv3::mission_state(), false, &message));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(korv3::mission_state().load_complete, 1);
}

// Hooks whose world unload keeps the world (an implementation that
// overrides the slot and does nothing).
class KeepingHooks : public RecordingMissionHooks {
public:
    // Answers success but leaves the world in the state as it was. A load that repeated the unload
    // until the world was gone would never finish with these hooks.
    std::int32_t unload_world() override {
        lines.push_back("unload_world()");
        return 1;
    }
};

TEST(MissionLoadHang, AnUnloadThatKeepsTheWorldDoesNotHangTheLoad) {
    KeepingHooks hooks;
    korv3::set_mission_hooks(&hooks);
    korv3::mission_state() = MissionState{};
    script_engine(hooks, 1, 2, 1);
    // An old world that differs from the requested world 1, so the load has to ask for an unload.
    korv3::mission_state().world = 3;
    korv3::run_mission_load(korv3::mission_state());
    // Asked once and not again, after which the load goes on and puts world 1 in the place of the
    // old one.
    EXPECT_EQ(std::count(hooks.lines.begin(), hooks.lines.end(), "unload_world()"), 1);
    EXPECT_EQ(korv3::mission_state().world, 1);
    EXPECT_EQ(korv3::mission_state().load_failed, 0);
    // This test has no fixture, so it has to take its local hooks out itself before they are
    // destroyed.
    korv3::set_mission_hooks(nullptr);
    korv3::mission_state() = MissionState{};
}

}  // namespace

namespace {

// Answers one sentence about a loaded save's mods, then nothing, as the mods
// module's comparison does once per loaded save.
class ComparingHooks : public RecordingMissionHooks {
public:
    const char* compare_save_mods() override {
        lines.push_back("compare_save_mods()");
        // Hands out the sentence and leaves an empty text in its place, so each later call gets
        // "". The result is never null.
        return std::exchange(sentence, "");
    }
    const char* sentence = "Saved with mods: A; none now";
};

TEST(MissionLoadMods, TheSentenceAboutASavesModsIsALoadStepOnce) {
    ComparingHooks hooks;
    korv3::mission_state() = MissionState{};
    korv3::set_mission_hooks(&hooks);
    const std::string step = "load_step(\"Saved with mods: A; none now\")";
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        script_engine(hooks, 1, 2);
        // Only the first load is that of a saved game.
        hooks.answers["load_saved_game"] = load == 0 ? 1 : 0;
        hooks.lines.clear();
        korv3::run_mission_load(korv3::mission_state());
        // The question is put once in every load, saved game or not; it is the empty answer that
        // keeps the second load from showing the step.
        EXPECT_EQ(std::count(hooks.lines.begin(), hooks.lines.end(), "compare_save_mods()"), 1);
        EXPECT_EQ(std::count(hooks.lines.begin(), hooks.lines.end(), step), load == 0 ? 1 : 0)
            << hooks.text();
        // The second round then loads its world from the start, as the first one did.
        korv3::mission_state() = MissionState{};
    }
    korv3::set_mission_hooks(nullptr);
}

}  // namespace
