// The running mission's progress and end as one table: each case scripts the
// engine's answers, runs steps or commands, and names the calls that must come
// in order, the calls that must not come, and the outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "korv3/mission/mission.h"
#include "korv3/mission/tests/recording_mission_hooks.h"

namespace {

using korv3::MissionState;
using kv3test::RecordingMissionHooks;

// These ids recur as literals in the expected call lines, kPrimary for instance in
// "update_group(0x100201, 1)", so a changed value must be changed in those strings as well.
constexpr std::int32_t kPrimary = 0x100201;
constexpr std::int32_t kSecondary = 0x100202;
constexpr std::int32_t kFinal = 0x100203;
constexpr std::int32_t kFail = 0x100204;
// A cue id differs from the handle of the sound it starts: the base answers give 0x300051 for
// play_sound(0x100051, 1), and the state's playing_cue holds that handle, not the id.
constexpr std::int32_t kSuccessCue = 0x100051;
constexpr std::int32_t kFailureCue = 0x100052;
constexpr std::int32_t kPrimaryCue = 0x100053;
constexpr std::int32_t kSecondaryCue = 0x100054;

// The engine answers of a mission whose camera follows the player: the HUD
// 0x200000, so its objectives list is 0x217964.
std::map<std::string, std::int64_t> base_answers(std::int32_t kind) {
    // A key is either a full call line, answering just those arguments, or a bare name such as
    // "sound_playing", whatever the handle. Some answers feed the next question: camera_record
    // gives 0x700301, its field 100 the player 0x100060, that entity's field 1668 gives 0x100061,
    // and hud_of turns this into the HUD. In the same way the 5 from training_active becomes the
    // argument of training_next_set, so changing one link means changing the keys after it.
    return {
        {"game_kind", kind},
        {"mission_number", 2},
        {"player_entity", 0x100060},
        {"camera_record", 0x700301},
        {"peek(0x700301, 100)", 0x100060},
        {"peek(0x100060, 1668)", 0x100061},
        {"hud_of(0x100061)", 0x200000},
        {"met_groups_visible", 1},
        {"play_sound(0x100051, 1)", 0x300051},
        {"play_sound(0x100052, 1)", 0x300052},
        {"play_sound(0x100053, 1)", 0x300053},
        {"play_sound(0x100054, 1)", 0x300054},
        {"sound_playing", 1},
        {"ia_game", 0x100100},
        {"training_active", 5},
        {"training_next_set(5)", 1},
        {"mech_part(0x100060, 1)", 0x100065},
    };
}

// A group id of 0 means the mission has no such group. With final_group 0, meeting the primary is
// enough to win; with kFinal, the step also asks test_group(0x100203) and the win waits for it.
void groups(MissionState& s, bool final_group, bool fail_group) {
    s.primary_group = kPrimary;
    s.secondary_group = kSecondary;
    s.final_group = final_group ? kFinal : 0;
    s.fail_group = fail_group ? kFail : 0;
    s.success_sound = kSuccessCue;
    s.failure_sound = kFailureCue;
    s.primary_sound = kPrimaryCue;
    s.secondary_sound = kSecondaryCue;
}

// The table fills this aggregate by position, so the field order is part of every entry. A new
// field belongs at the end with a default, as during has, or the existing entries shift.
struct Case {
    const char* name;
    // Becomes the "game_kind" answer. Whether the game is multiplayer is a separate question, so
    // cases that depend on it also answer is_multiplayer.
    std::int32_t kind;
    // Answers on top of the base ones.
    std::map<std::string, std::int64_t> answers;
    // Runs on a freshly reset state, after the answers are in place and before run, so it can put
    // the mission midway, for example already won or with a cue playing.
    std::function<void(MissionState&)> setup;
    std::function<void()> run;
    // Calls that must come, in this order (others may come between).
    std::vector<std::string> calls;
    // Calls that must not come.
    std::vector<std::string> never;
    // The expected flags are separate: a win leaves ended 1 and failed 0, a failure sets both, and
    // a case whose setup raises just one of them expects the other to stay 0.
    std::uint8_t ended;
    std::uint8_t failed;
    // Seconds left before the end transition, set to 8 by an ordinary failure. It is not clamped
    // at 0, so a late or held transition leaves it negative.
    float end_countdown;
    // Done from inside a call (by its line), as the objectives do.
    std::map<std::string, std::function<void()>> during = {};
};

void step(float t) {
    korv3::mission_update(t);
}

const std::vector<Case>& cases() {
    // Built once, on the first call, and kept for the whole run, so references to its entries stay
    // valid while the hooks hold them.
    static const std::vector<Case> table = {
        {"primary met without a final group wins in the same step",
         1,
         {{"update_group(0x100201, 1)", 1}},
         [](MissionState& s) { groups(s, false, false); },
         [] { step(1.0f / 30); },
         {"update_group(0x100202, 1)", "group_met(0x100201)", "update_group(0x100201, 1)",
          "met_groups_visible(0x60994c, 0x609950, 0x609954, 0x609958)", "show_objectives(0x217964, -1)",
          "play_sound(0x100051, 1)"},
         {"end_transition(0x6099a0, 0, 1, 2, 0x40000000, 0, 0, 0)"},
         1,
         0,
         0.0f},
        {"with a final group the primary alone does not win",
         1,
         {{"update_group(0x100201, 1)", 1}},
         [](MissionState& s) { groups(s, true, false); },
         [] { step(1.0f / 30); },
         {"group_met(0x100201)", "update_group(0x100201, 1)", "peek(0x700301, 100)",
          "met_groups_visible(0x60994c, 0x609950, 0x609954, 0x609958)", "show_objectives(0x217964, -1)",
          "test_group(0x100203)"},
         {"play_sound(0x100051, 1)"},
         0,
         0,
         0.0f},
        {"a final group met with the primary wins",
         1,
         {{"update_group(0x100201, 1)", 1}, {"group_met(0x100201)", 1}, {"test_group(0x100203)", 1}},
         [](MissionState& s) { groups(s, true, false); },
         [] { step(1.0f / 30); },
         {"update_group(0x100201, 1)", "test_group(0x100203)", "play_sound(0x100051, 1)"},
         {},
         1,
         0,
         0.0f},
        {"a fail group met in the winning step turns the win into a failure",
         1,
         {{"update_group(0x100201, 1)", 1}, {"test_group(0x100204)", 1}},
         [](MissionState& s) { groups(s, false, true); },
         [] { step(1.0f / 30); },
         {"update_group(0x100201, 1)", "test_group(0x100204)", "play_sound(0x100052, 1)",
          "show_objectives(0x217964, -1)", "play_sound(0x100051, 1)"},
         {},
         1,
         1,
         8.0f},
        {"the end transition comes 8 s after a failure",
         1,
         {{"test_group(0x100204)", 1}},
         [](MissionState& s) { groups(s, false, true); },
         [] {
             // The failing step does not take its own second off the countdown. The later steps
             // give 8 - 4 - 3.5 - 0.5 = 0, and reaching exactly 0 is enough for the transition.
             step(1.0f);  // fails: 8 s to go
             step(4.0f);
             step(3.5f);
             step(0.5f);
         },
         {"play_sound(0x100052, 1)", "transition_busy()", "hold_messages(0)",
          "end_transition(0x6099a0, 0, 1, 2, 0x40000000, 0, 0, 0)", "hold_messages(0)"},
         {},
         1,
         1,
         0.0f},
        {"a step of 8 s ends a failed mission at once",
         2,
         {},
         [](MissionState& s) { groups(s, false, false); },
         [] {
             // Here the failure comes from outside a step, so the countdown already stands at 8
             // when the step begins, and 8 - 8 = 0 ends the mission in that one step.
             korv3::mission_failure();
             step(8.0f);
         },
         {"end_transition(0x6099a0, 0, 1, 2, 0x40000000, 0, 0, 0)", "hold_messages(0)"},
         {},
         1,
         1,
         0.0f},
        {"a held transition is asked again at the next step",
         4,
         {{"transition_busy", 1}},
         [](MissionState& s) { groups(s, false, false); },
         [] {
             // The countdown goes 8 - 9 = -1, but the transition is busy and is held. The next
             // step takes it to -2 and asks again, which is why transition_busy() is expected
             // twice.
             korv3::mission_failure();
             step(9.0f);
             step(1.0f);
         },
         {"transition_busy()", "transition_busy()"},
         {"end_transition(0x6098c8, 0, 1, 2, 0x40000000, 0, 0, 0)"},
         1,
         1,
         -2.0f},
        {"training moves to its next set",
         4,
         {{"update_group(0x100201, 1)", 1}},
         [](MissionState& s) { groups(s, false, false); },
         [] { step(1.0f / 30); },
         {"training_active(0x609948, 0x60994c, 0x609950, 0x609954, 0x609958)", "training_next_set(5)",
          "refresh_objectives(0x217964)", "show_objectives(0x217964, -1)"},
         {"play_sound(0x100051, 1)"},
         0,
         0,
         0.0f},
        {"training without a next set wins with the cue",
         4,
         {{"update_group(0x100201, 1)", 1}, {"training_next_set(5)", 0}},
         [](MissionState& s) { groups(s, false, false); },
         [] { step(1.0f / 30); },
         {"training_next_set(5)", "play_sound(0x100051, 1)"},
         {"refresh_objectives(0x217964)"},
         1,
         0,
         0.0f},
        {"instant action mode 1 starts the next wave",
         2,
         {{"peek(0x100100, 68)", 1}, {"peek(0x100100, 108)", 3}, {"peek(0x100100, 112)", 7}},
         [](MissionState&) {},
         [] { korv3::mission_success(); },
         {"ia_game()", "peek(0x100100, 68)", "peek(0x100100, 108)", "poke(0x100100, 108, 4)",
          "peek(0x100100, 112)", "poke(0x100100, 112, 8)", "reset_material_cycles()", "instant_action(0)",
          "clear_objectives(0x609948, 0x60994c, 0x609950, 0x609954, 0x609958)", "mission_number()",
          "load_objectives(\"objectives.qrd\", \"ia2\", 0x609948, 0x60994c, 0x609950, 0x609954, 0x609958)",
          "add_destroy_all(0x60994c, 0x609950, 0x609954, 0x609958)", "refresh_objectives(0x217964)",
          "show_objectives(0x217964, -1)"},
         {"peek(0x100100, 104)", "play_sound(0x100051, 1)"},
         0,
         0,
         0.0f},
        {"instant action mode 2 keeps the best wave and goes on to wave 20",
         2,
         {{"peek(0x100100, 68)", 2}, {"peek(0x100100, 108)", 19}, {"peek(0x100100, 104)", 12}},
         [](MissionState&) {},
         [] { korv3::mission_success(); },
         {"peek(0x100100, 104)", "poke(0x100100, 104, 19)", "poke(0x100100, 108, 20)", "instant_action(0)"},
         {},
         0,
         0,
         0.0f},
        {"instant action mode 2 past wave 20 stays won without a cue",
         2,
         {{"peek(0x100100, 68)", 2}, {"peek(0x100100, 108)", 20}, {"peek(0x100100, 104)", 20}},
         [](MissionState&) {},
         [] {
             step(0.0f);
             // The wave is 20 and so is the best one: 20 does not beat 20, so field 104 is not
             // written. The wave becomes 21, past the limit, so no instant_action follows and the
             // mission stays ended.
             korv3::mission_success();
             step(1.0f / 30);
         },
         {"poke(0x100100, 108, 21)", "show_objectives(0x217964, -1)"},
         {"poke(0x100100, 104, 20)", "instant_action(0)", "play_sound(0x100051, 1)"},
         1,
         0,
         0.0f},
        {"instant action in another mode wins with the cue",
         2,
         {{"peek(0x100100, 68)", 3}},
         [](MissionState& s) { groups(s, false, false); },
         [] {
             // Field 68 holds the mode. With 3 the wave counter in field 108 is left alone and the
             // win stands, where modes 1 and 2 can go on to another wave.
             korv3::mission_success();
             step(1.0f / 30);
         },
         {"peek(0x100100, 68)"},
         {"poke(0x100100, 108, 1)"},
         1,
         0,
         0.0f},
        {"a multiplayer failure destroys the player's torso instead",
         3,
         {{"is_multiplayer", 1}},
         [](MissionState& s) { groups(s, false, false); },
         [] { korv3::mission_failure(); },
         {"is_multiplayer()", "player_entity()", "peek(0x100060, 1400)", "mech_part(0x100060, 1)",
          "zero_structure(0x100065, 0, 0)"},
         {"play_sound(0x100052, 1)"},
         0,
         0,
         0.0f},
        {"a multiplayer failure leaves a dead mech alone",
         3,
         {{"is_multiplayer", 1}, {"peek(0x100060, 1400)", 10}},
         [](MissionState&) {},
         [] { korv3::mission_failure(); },
         {"peek(0x100060, 1400)"},
         {"zero_structure(0x100065, 0, 0)"},
         0,
         0,
         0.0f},
        {"the exit command before the outcome does nothing",
         1,
         {},
         [](MissionState&) {},
         [] { korv3::mission_on_command(113); },
         {},
         {"hold_messages(0)"},
         0,
         0,
         0.0f},
        {"the exit command after a win ends the mission",
         0,
         {},
         [](MissionState& s) { s.ended = 1; },
         [] {
             // The setup marks the mission as won without running a win, so the listed calls stem
             // from the commands alone. 114 goes first to show that it does not use up the exit
             // that 113 then performs.
             korv3::mission_on_command(114);
             korv3::mission_on_command(113);
         },
         {"game_kind()", "hold_messages(0)", "end_transition(0x6099a0, 0, 1, 2, 0x40000000, 0, 0, 0)",
          "hold_messages(0)"},
         {},
         1,
         0,
         0.0f},
        {"command 114 never acts",
         1,
         {},
         [](MissionState& s) { s.failed = 1; },
         [] { korv3::mission_on_command(114); },
         {},
         {"game_kind()"},
         0,
         1,
         0.0f},
        {"a multiplayer game has no end transition",
         3,
         {},
         [](MissionState& s) { s.failed = 1; },
         [] { korv3::mission_on_command(113); },
         {"game_kind()", "hold_messages(0)"},
         {"end_transition"},
         0,
         1,
         0.0f},
        {"replay fails the mission with no countdown left",
         1,
         {},
         [](MissionState&) {},
         [] {
             // Unlike an ordinary failure, replay leaves the countdown at 0 rather than 8. The
             // next step takes it to -1/30, and the transition comes at once. The false result is
             // the single-player answer; in multiplayer it is true.
             EXPECT_FALSE(korv3::mission_replay());
             step(1.0f / 30);
         },
         {"is_multiplayer()", "end_transition(0x6099a0, 0, 1, 2, 0x40000000, 0, 0, 0)"},
         {},
         1,
         1,
         -1.0f / 30},
        {"replay in a multiplayer game changes nothing",
         3,
         {{"is_multiplayer", 1}},
         [](MissionState&) {},
         [] { EXPECT_TRUE(korv3::mission_replay()); },
         {"is_multiplayer()"},
         {},
         0,
         0,
         0.0f},
        {"two cue requests of equal priority in one step: the later plays",
         1,
         {},
         [](MissionState& s) { groups(s, false, false); },
         [] { step(1.0f / 30); },
         {"update_group(0x100202, 1)", "play_sound(0x100072, 1)"},
         {"play_sound(0x100071, 1)"},
         0,
         0,
         0.0f,
         {{"update_group(0x100202, 1)",
           [] {
               // The requests arrive while the secondary group is being updated, before the step
               // plays its queued cue. An equal priority replaces the waiting cue, so 0x100072
               // displaces 0x100071, while 0x100073 at 0.5 is too low to displace it.
               korv3::queue_cue(0x100071, 1.0f);
               korv3::queue_cue(0x100072, 1.0f);
               korv3::queue_cue(0x100073, 0.5f);
           }}}},
        {"an objective cue does not interrupt a success cue",
         1,
         {},
         [](MissionState& s) {
             // groups supplies the secondary cue that queue_cue(0, 1.0f) picks up during the
             // secondary group's update. Without it there would be no sound to hold back.
             groups(s, false, false);
             // The base answer 1 to sound_playing makes this handle count as still playing, so its
             // priority matters.
             s.playing_cue = 0x300051;
             // The objective cue is queued at priority 0, not at the 1.0 passed with it, and 0
             // does not beat 2. The new cue is therefore dropped without a stop_sound.
             s.playing_priority = 2.0f;
         },
         [] { step(1.0f / 30); },
         {"update_group(0x100202, 1)", "sound_playing(0x300051)"},
         {"stop_sound(0x300051)", "play_sound(0x100054, 1)"},
         0,
         0,
         0.0f,
         {{"update_group(0x100202, 1)", [] { korv3::queue_cue(0, 1.0f); }}}},
        {"an objective cue plays when nothing plays",
         1,
         {},
         [](MissionState& s) { groups(s, false, false); },
         [] { step(1.0f / 30); },
         {"update_group(0x100202, 1)", "play_sound(0x100054, 1)"},
         {},
         0,
         0,
         0.0f,
         {{"update_group(0x100202, 1)", [] { korv3::queue_cue(0, 1.0f); }}}},
        {"a success cue interrupts an objective cue",
         1,
         {{"update_group(0x100201, 1)", 1}},
         [](MissionState& s) {
             groups(s, false, false);
             s.playing_cue = 0x300053;
             // Priority 0 is that of an objective cue. The success cue ranks higher, so the step
             // stops the playing handle first and then starts the new sound.
             s.playing_priority = 0.0f;
         },
         [] { step(1.0f / 30); },
         {"sound_playing(0x300053)", "stop_sound(0x300053)", "play_sound(0x100051, 1)"},
         {},
         1,
         0,
         0.0f},
        {"a finished cue makes room for the next",
         1,
         {{"sound_playing", 0}, {"update_group(0x100201, 1)", 1}},
         [](MissionState& s) {
             groups(s, false, false);
             s.playing_cue = 0x300051;
             // The sound_playing answer is 0 here, so this high priority belongs to a cue that is
             // over and no longer counts. There is nothing to stop either, hence the forbidden
             // stop_sound.
             s.playing_priority = 5.0f;
         },
         [] { step(1.0f / 30); },
         {"sound_playing(0x300051)", "play_sound(0x100051, 1)"},
         {"stop_sound(0x300051)"},
         1,
         0,
         0.0f},
        {"multiplayer objectives reload from the mission list",
         3,
         {{"mission_number", 3}},
         [](MissionState& s) {
             // Both flags start raised so that the expected zeros prove the reload clears them;
             // from a fresh state they would be 0 anyway.
             s.ended = 1;
             s.failed = 1;
         },
         [] { korv3::reload_multiplayer_objectives(); },
         {"mission_number()", "clear_objectives(0x609948, 0x60994c, 0x609950, 0x609954, 0x609958)",
          "load_objectives(\"mpinfo.qrd\", \"objectives\", 0x609948, 0x60994c, 0x609950, 0x609954, "
          "0x609958)"},
         {},
         0,
         0,
         0.0f},
        {"multiplayer objectives of missions 1 and 2 come from their block",
         3,
         {{"mission_number", 2}},
         [](MissionState&) {},
         [] { korv3::reload_multiplayer_objectives(); },
         {"load_objectives(\"objectives.qrd\", \"mp2\", 0x609948, 0x60994c, 0x609950, 0x609954, 0x609958)"},
         {},
         0,
         0,
         0.0f},
    };
    return table;
}

// The mission state and the installed hooks are global, so the fixture resets both around each
// test; otherwise one test's outcome would leak into the next.
class MissionProgress : public testing::Test {
protected:
    void SetUp() override {
        korv3::mission_state() = MissionState{};
        korv3::set_mission_hooks(&hooks);
    }
    void TearDown() override {
        // The global pointer must be cleared before the fixture goes, since the recorder it points
        // to is a member and dies with it.
        korv3::set_mission_hooks(nullptr);
        korv3::mission_state() = MissionState{};
    }
    // Logs the engine calls as text in lines, replies from answers, and passes a call's line to
    // on_call, through which a test can act in the middle of a step.
    RecordingMissionHooks hooks;
};

TEST_F(MissionProgress, OutcomesCuesAndEndsByGameKind) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        MissionState& s = korv3::mission_state();
        // s is a reference, so this assignment resets the global state itself. SetUp runs once for
        // the whole table, which leaves the reset between cases to this loop.
        s = MissionState{};
        hooks.lines.clear();
        hooks.answers = base_answers(c.kind);
        // Assignment through the index replaces a base answer with the case's own; insert would
        // keep the base value and ignore the override.
        for (const auto& [k, v] : c.answers) hooks.answers[k] = v;
        // Matches the whole line, arguments included, and fires at each occurrence, so a case with
        // several steps would repeat its action.
        hooks.on_call = [&c](const std::string& line) {
            if (auto it = c.during.find(line); it != c.during.end()) it->second();
        };
        c.setup(s);
        c.run();
        hooks.on_call = nullptr;
        // The search resumes after the last match, so other calls may lie between, but a call
        // listed twice needs two separate records.
        auto at = hooks.lines.begin();
        for (const std::string& call : c.calls) {
            at = std::find(at, hooks.lines.end(), call);
            if (at == hooks.lines.end()) {
                // The failure does not end the test: the remaining calls of this case are skipped,
                // since the search is already at the end, but its other checks and the later cases
                // still run.
                ADD_FAILURE() << "missing in order: " << call << "\n" << hooks.text();
                break;
            }
            ++at;
        }
        for (const std::string& call : c.never) {
            for (const std::string& line : hooks.lines) {
                // rfind with position 0 yields 0 just when the line begins with the given text. A
                // bare "end_transition" therefore forbids the call with any arguments, while the
                // ordered calls above must match in full.
                EXPECT_NE(line.rfind(call, 0), 0u) << "unexpected: " << line;
            }
        }
        EXPECT_EQ(s.ended, c.ended);
        EXPECT_EQ(s.failed, c.failed);
        // Compared with a small tolerance because values such as -1/30 have no exact binary form.
        EXPECT_FLOAT_EQ(s.end_countdown, c.end_countdown);
    }
}

TEST_F(MissionProgress, TwoEqualRequestsPlayTheLaterOne) {
    MissionState& s = korv3::mission_state();
    hooks.answers = base_answers(1);
    // No step runs in this test, so the queue is not played and the chosen cue can be read
    // straight from the state.
    korv3::queue_cue(0x100071, 1.0f);
    korv3::queue_cue(0x100072, 1.0f);
    korv3::queue_cue(0x100073, 0.5f);
    EXPECT_EQ(s.queued_cue, 0x100072);
    // Without a sound, the pending one at priority 0; without either, nothing.
    s.queued_cue = 0;
    s.pending_sound = kSecondaryCue;
    // The 3.0 is ignored: a request without a sound takes the pending one at priority 0. It is
    // accepted although the cue queued before had 1.0, because an empty queue does not weigh
    // priorities.
    korv3::queue_cue(0, 3.0f);
    EXPECT_EQ(s.queued_cue, kSecondaryCue);
    EXPECT_EQ(s.queued_priority, 0.0f);
    s.queued_cue = 0;
    // With the pending sound cleared as well, the request has nothing to fall back on and the
    // queue stays empty.
    s.pending_sound = 0;
    korv3::queue_cue(0, 3.0f);
    EXPECT_EQ(s.queued_cue, 0);
}

TEST_F(MissionProgress, ClockTimerWaynetAndWorldStep) {
    MissionState& s = korv3::mission_state();
    hooks.answers = base_answers(1);
    // Static so that the lambda below can add to it without a capture.
    static float stepped = 0.0f;
    // The initializer above runs once per process, so a repeated run of the test needs this reset.
    stepped = 0.0f;
    s.world_params.step = [](korv3::WorldParams&, float t) { stepped += t; };
    // A nonzero waynet, so that step_waynet appears among the calls checked at the end.
    s.waynet = 0x100090;
    korv3::mission_update(0.5f);
    EXPECT_EQ(s.clock, 0.5f);
    EXPECT_EQ(s.timer, 0.5f);
    EXPECT_EQ(stepped, 0.0f);  // the environment's effect is off
    // The countdown flag reverses the timer but not the clock: the timer goes 0.5 - 0.25 = 0.25
    // while the clock goes 0.5 + 0.25 = 0.75. These values are exact in binary, so plain equality
    // holds.
    s.countdown = 1;
    s.world_params.effect_on = 1;
    korv3::mission_update(0.25f);
    EXPECT_EQ(s.clock, 0.75f);
    EXPECT_EQ(s.timer, 0.25f);
    EXPECT_EQ(stepped, 0.25f);
    // The first six lines belong to the 0.5 s step, as their arguments show. Unlike the table's
    // ordered search, this comparison allows no other call between them, so a new engine call
    // early in the step must be added here.
    const std::vector<std::string> first(hooks.lines.begin(), hooks.lines.begin() + 6);
    const std::vector<std::string> want = {"fill_default_calls()", "set_clock(0.5)",
                                           "step_valves(0.5)",     "step_field_bases(0x605ae0, 0.5)",
                                           "player_entity()",      "step_waynet(0x100090, 0.5, 0x100060)"};
    EXPECT_EQ(first, want);
}

}  // namespace
