// The application object: the queued changes of the state stack and the exact
// calls each one makes, the stack's limits and their reports, the loop's pass
// (one change or one frame), its ending, focus changes and the waits while the
// window is inactive. Everything is driven through a scripted message pump and
// states that record each call into one shared log.

#include "draxel/qgame/app.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draxel/qerror/qerr.h"

namespace {

using qgame::State;
using qgame::StateCommand;
using Log = std::vector<std::string>;

// ---- Error reports

struct ErrorReport {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;

    // Memberwise equality lets whole report lists be compared, so a report matches only if kind,
    // source text, line and message all agree. The source is held as a string, so its characters
    // are compared and not its address.
    bool operator==(const ErrorReport&) const = default;
};

// File-wide because capture_report is a free function with no fixture to write into. SetUp empties
// it, so reports do not carry over from one AppTest case to the next.
std::vector<ErrorReport> g_reports;

void capture_report(std::uint32_t kind, const char* source, std::int32_t line, const char* message) {
    // Null texts become empty strings, since building a std::string from a null pointer is
    // undefined. The copies also keep the entry valid whatever happens to the caller's buffers.
    g_reports.push_back({kind, source ? source : "", line, message ? message : ""});
}

// Path, kind and line number are compared exactly, so changing any of them in the application's
// reports fails the stack-limit tests.
const char* const kSource = "C:\\morvane\\DraxelKorv3\\qGame\\qGameApp.cpp";
const ErrorReport kOverflow{1024, kSource, 225, "Stack Depth Overflow"};
const ErrorReport kUnderflow{1024, kSource, 248, "Stack Depth Underflow"};

// ---- Fakes

class FakeState : public State {
public:
    // The log is held by reference and must outlive the state. The name is the owner prefix of
    // every entry this state writes.
    FakeState(std::string name, Log& log) : name_(std::move(name)), log_(log) {}

    // std::to_string turns the bool into an int, so the entry reads "set_active(1)" or
    // "set_active(0)", never "true" or "false".
    void set_active(bool active) override { note("set_active(" + std::to_string(active) + ")"); }
    void queued() override { note("queued"); }
    // The entry is written before the callback runs, so anything the callback queues is logged
    // after "enter". enter_result is read last, which lets the callback still change the answer.
    bool enter() override {
        note("enter");
        if (on_enter) on_enter();
        return enter_result;
    }
    // Without a callback the answer is false, which keeps the loop going; true asks the
    // application to end.
    bool frame() override {
        note("frame");
        return on_frame ? on_frame() : false;
    }
    void leaving() override { note("leaving"); }
    void leave() override { note("leave"); }
    void cover(std::int32_t value) override { note("cover(" + std::to_string(value) + ")"); }
    void resume(std::int32_t value) override { note("resume(" + std::to_string(value) + ")"); }
    std::int32_t message(std::uint32_t a, std::uint32_t b) override {
        note("message(" + std::to_string(a) + "," + std::to_string(b) + ")");
        return message_result;
    }

    bool enter_result = true;
    std::int32_t message_result = 1;
    // Both callbacks are optional and are tested before use, because calling an empty
    // std::function throws.
    std::function<void()> on_enter;
    std::function<bool()> on_frame;

private:
    void note(const std::string& what) { log_.push_back(name_ + "." + what); }

    std::string name_;
    Log& log_;
};

class FakeHooks : public qgame::AppHooks {
public:
    explicit FakeHooks(Log& log) : log_(log) {}

    // The count goes up before the callback, so the first pass is number 1. FakePump reads the
    // same counter for its budget, so a pass counts as spent as soon as its work begins.
    void time_step() override {
        ++passes;
        log_.push_back("hooks.time_step");
        if (on_time_step) on_time_step(passes);
    }
    void receive_network(std::int32_t count, std::int32_t flag) override {
        log_.push_back("hooks.receive_network(" + std::to_string(count) + "," + std::to_string(flag) + ")");
    }
    void music_event(std::uint32_t code, std::uint32_t a, std::uint32_t b) override {
        log_.push_back("hooks.music_event(" + std::to_string(code) + "," + std::to_string(a) + "," +
                       std::to_string(b) + ")");
    }
    void on_deactivate() override { log_.push_back("hooks.on_deactivate"); }
    void on_activate() override { log_.push_back("hooks.on_activate"); }
    void on_activate_late() override { log_.push_back("hooks.on_activate_late"); }
    // Besides answering, this leaves a mark that tells FakePump::peek that its next call comes
    // from inside the pass.
    bool keep_running() override {
        log_.push_back("hooks.keep_running");
        asked_keep_running = true;
        return keep;
    }

    // Never reset, so it adds up over several runs with the same hooks. Limits given to the pump
    // are therefore totals and not passes per run.
    int passes = 0;
    bool keep = false;
    bool asked_keep_running = false;
    // Called with the pass number at the start of each pass's work.
    std::function<void(int)> on_time_step;

private:
    Log& log_;
};

// A message pump with a scripted queue of messages; a message is a function
// run when dispatched, whose answer is the dispatch's. The run ends (the next
// dispatch answers false) once the hooks have seen `max_passes` passes, so a
// faulty loop cannot spin forever.
class FakePump : public platform::MessagePump {
public:
    // Must be given the hooks that the application under test calls, or the pass budget never
    // advances.
    FakePump(Log& log, FakeHooks& hooks) : log_(log), hooks_(hooks) {}

    bool peek() override {
        // The loop's second look within a pass (right after it asked whether
        // to keep running) sees only real messages; the budget ends a run
        // only between passes.
        const bool within_pass = hooks_.asked_keep_running;
        // The mark serves for one peek only. Clearing it here makes the following peek count as
        // one between passes, where the budget may end the run.
        hooks_.asked_keep_running = false;
        // A last resort for runs whose pass counter does not advance. Once the scripted messages
        // are used up, answering true sends the loop to poll, which finds nothing and answers
        // false.
        if (++peeks_ > 100000) return true;  // a loop that never ends
        // When the budget is spent this claims a message although the queue may be empty. The poll
        // that follows then answers false, which is why expected logs end with one more
        // "pump.poll" before "app.shutdown".
        return !messages.empty() || (!within_pass && budget_spent());
    }
    bool poll() override {
        log_.push_back("pump.poll");
        if (messages.empty()) return false;
        // Taken off the queue before it runs, so a message that posts others or leads to a peek
        // sees only those still waiting.
        std::function<bool()> message = std::move(messages.front());
        messages.pop_front();
        return message();
    }
    // Does not sleep; the timeout is just recorded, so tests run at full speed. on_wait stands for
    // whatever happens during the wait, and the answer is worked out after it so that a message
    // posted there counts.
    bool wait(std::int32_t timeout_ms) override {
        log_.push_back("pump.wait(" + std::to_string(timeout_ms) + ")");
        if (on_wait) on_wait();
        return !messages.empty();
    }
    // The ending message goes to the back, so messages already waiting are dispatched first.
    void quit() override {
        log_.push_back("pump.quit");
        messages.push_back([] { return false; });
    }
    bool raise_priority() override {
        log_.push_back("pump.raise_priority");
        return true;
    }

    // Wraps an action as a message that answers true, meaning carry on. A message that has to end
    // the loop is pushed onto `messages` directly with a false answer.
    void post(std::function<void()> action) {
        messages.push_back([action = std::move(action)] {
            action();
            return true;
        });
    }

    std::deque<std::function<bool()>> messages;
    std::function<void()> on_wait;
    int max_passes = 50;

private:
    bool budget_spent() const { return hooks_.passes >= max_passes; }

    Log& log_;
    FakeHooks& hooks_;
    int peeks_ = 0;
};

// The overrides of shutdown, start_modules, stop_modules and idle replace the base behaviour with
// a log entry. activate and deactivate log and then call the base, because the active flag must
// really change for the loop to behave.
class TestApp : public qgame::App {
public:
    TestApp(qgame::AppHooks* hooks, Log& log) : App(hooks), log_(log) {}

    int shutdown() override {
        log_.push_back("app.shutdown");
        return shutdown_result;
    }
    int activate() override {
        log_.push_back("app.activate");
        return App::activate();
    }
    int deactivate() override {
        log_.push_back("app.deactivate");
        return App::deactivate();
    }
    // The handle is logged in decimal: a window of 0x20000 appears as 131072.
    bool start_modules(qgame::WindowHandle window) override {
        log_.push_back("app.start_modules(" + std::to_string(window) + ")");
        return start_result;
    }
    void stop_modules() override { log_.push_back("app.stop_modules"); }
    void idle(bool first) override { log_.push_back("app.idle(" + std::to_string(first) + ")"); }

    int shutdown_result = 0;
    bool start_result = true;

private:
    Log& log_;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reports.clear();
        qerr::set_handler(capture_report);
        // Records the top after each applied command, so `tops` has one entry per command,
        // including those that change nothing.
        app.on_top_changed = [this](State* top) { tops.push_back(top); };
    }
    // Takes the handler off again so that the tests outside this fixture do not write into
    // g_reports.
    void TearDown() override { qerr::set_handler(nullptr); }

    // The log entries whose owner is one of `owners` ("a", "hooks", "pump"...).
    Log only(std::initializer_list<std::string_view> owners) const {
        Log out;
        for (const std::string& entry : log) {
            for (std::string_view owner : owners) {
                // The size test keeps the index on the next line in range. The dot test stops a
                // short owner from matching a longer one: for owner "a", "app.idle(1)" begins with
                // "a" but has 'p' at index 1 and is left out, while "a.frame" has '.' there and is
                // kept.
                if (entry.size() > owner.size() && entry.compare(0, owner.size(), owner) == 0 &&
                    entry[owner.size()] == '.') {
                    out.push_back(entry);
                    break;
                }
            }
        }
        return out;
    }

    // Starts the application with `first` as its first state and runs the
    // loop for `passes` passes.
    int start_and_run(State& first, int passes) {
        // Has to come before start, which is what queues the first state. The first pass then goes
        // to applying it, so the state's first frame comes in pass 2.
        app.set_first_state(&first);
        EXPECT_TRUE(app.start(0x20000));
        return run(passes);
    }
    int run(int passes) {
        // `passes` is a total over the fixture's life. After run(1), run(2) does one more pass,
        // not two.
        pump.max_passes = passes;
        return app.main_loop(pump);
    }
    // Applies one command the way the loop does, with the top of the moment.
    void apply(std::int32_t kind, State* state, std::int32_t value) {
        // Bypasses the queue, so neither "queued" nor "leaving" is logged; only the calls made on
        // applying a command appear.
        app.apply_state_command({kind, state, value}, app.current_state());
    }

    // Declaration order matters: members are built top to bottom and destroyed in reverse. The log
    // comes first because the others hold references to it, and the hooks come before the
    // application and the pump that use them.
    Log log;
    FakeHooks hooks{log};
    TestApp app{&hooks, log};
    FakePump pump{log, hooks};
    FakeState a{"a", log}, b{"b", log}, c{"c", log};
    std::vector<State*> tops;
};

// ---- The state stack

TEST_F(AppTest, PushCoversThenEntersAndPopLeavesThenResumesOnePassEach) {
    int a_frames = 0;
    a.on_frame = [&] {
        // Only the first frame queues the push. Without the guard, a's second frame in pass 6
        // would push b again and log another "b.queued".
        if (++a_frames == 1) {
            EXPECT_EQ(app.push_state(&b, 5), &a);
        }
        return false;
    };
    b.on_frame = [&] {
        EXPECT_EQ(app.pop_state(7), &b);
        return false;
    };
    log.clear();
    start_and_run(a, 6);

    // Pass 1 applies the first state, 2 is a's frame (push queued), 3 applies
    // the push, 4 is b's frame (pop queued), 5 applies the pop, 6 is a's frame.
    const Log expected = {"a.queued", "a.enter",   "a.frame", "b.queued",    "a.cover(5)", "b.enter",
                          "b.frame",  "b.leaving", "b.leave", "a.resume(7)", "a.frame"};
    EXPECT_EQ(only({"a", "b"}), expected);
    EXPECT_EQ(tops, (std::vector<State*>{&a, &b, &a}));
    EXPECT_EQ(app.top_index(), 0);
    EXPECT_EQ(app.state_at(1), nullptr);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(AppTest, ThreeCommandsQueuedInOneFrameAreAppliedInOrderOnePerPassWithoutFrames) {
    // The two "a.leaving" entries come from the top at the time of queuing. a is never actually
    // left: by the time the replacement and the pop are applied, b and then c are on top, and they
    // get the "leave" calls.
    int a_frames = 0;
    a.on_frame = [&] {
        if (++a_frames == 1) {
            app.push_state(&b, 1);
            // b is not on top yet: the replacement and the pop tell a.
            app.switch_state(&c, 2);
            app.pop_state(3);
            EXPECT_EQ(app.pending_commands(), 3u);
        }
        return false;
    };
    start_and_run(a, 6);

    const Log expected = {
        "a.queued",   "a.enter",     "a.frame",  // passes 1 and 2
        "b.queued",                              // push_state
        "a.leaving",  "c.queued",                // switch_state
        "a.leaving",                             // pop_state
        "a.cover(1)", "b.enter",                 // pass 3: the push
        "b.leave",    "c.enter",                 // pass 4: the replacement
        "c.leave",    "a.resume(3)",             // pass 5: the pop
        "a.frame",                               // pass 6
    };
    EXPECT_EQ(only({"a", "b", "c"}), expected);
    // No pass that applied a command ran a frame, and every pass did its work.
    EXPECT_EQ(a_frames, 2);
    EXPECT_EQ(hooks.passes, 6);
    EXPECT_EQ(tops, (std::vector<State*>{&a, &b, &c, &a}));
    EXPECT_EQ(app.pending_commands(), 0u);
}

TEST_F(AppTest, SwitchTellsTheTopLeavingAtOnceButLeaveOnlyWhenApplied) {
    apply(StateCommand::kReplace, &a, 0);
    // The loop applies commands only while the window is active or the hooks ask to keep running.
    // FakeHooks answers no by default, so without this the run would only idle.
    app.activate();
    log.clear();

    EXPECT_EQ(app.switch_state(&b, 9), &a);
    EXPECT_EQ(log, (Log{"a.leaving", "b.queued"}));
    EXPECT_EQ(app.current_state(), &a);

    log.clear();
    run(1);
    EXPECT_EQ(only({"a", "b"}), (Log{"a.leave", "b.enter"}));
    EXPECT_EQ(app.current_state(), &b);
    EXPECT_EQ(app.top_index(), 0);
}

TEST_F(AppTest, CommandsQueuedWhileOneIsAppliedWaitForLaterPasses) {
    apply(StateCommand::kReplace, &a, 0);
    app.activate();
    // Queues a command from inside the application of another. Had the loop emptied its queue in
    // one pass, c would be entered in the first run and the pending count would be 0.
    b.on_enter = [&] { app.push_state(&c, 4); };
    app.push_state(&b, 2);
    log.clear();

    run(1);
    EXPECT_EQ(only({"a", "b", "c"}), (Log{"a.cover(2)", "b.enter", "c.queued"}));
    EXPECT_EQ(app.pending_commands(), 1u);
    EXPECT_EQ(app.current_state(), &b);

    log.clear();
    run(2);  // the budget counts every pass so far: one more pass
    EXPECT_EQ(only({"a", "b", "c"}), (Log{"b.cover(4)", "c.enter"}));
    EXPECT_EQ(app.top_index(), 2);
}

TEST_F(AppTest, RefusedPushLeavesTheStackAndDoesNotResumeTheCoveredState) {
    apply(StateCommand::kReplace, &a, 0);
    b.enter_result = false;
    log.clear();
    tops.clear();

    apply(StateCommand::kPush, &b, 4);
    // The cover comes before the enter, so a refusal is known only after a was told it is covered.
    // a stays on top with no matching resume, and the change notice still fires with a as the top.
    EXPECT_EQ(log, (Log{"a.cover(4)", "b.enter"}));
    EXPECT_EQ(app.top_index(), 0);
    EXPECT_EQ(app.current_state(), &a);
    EXPECT_EQ(app.state_at(1), nullptr);
    EXPECT_EQ(tops, (std::vector<State*>{&a}));
}

TEST_F(AppTest, RefusedReplacementEntersThePreviousTopAgain) {
    apply(StateCommand::kReplace, &a, 0);
    b.enter_result = false;
    log.clear();

    apply(StateCommand::kReplace, &b, 0);
    // The old top is left before the new one is entered, so after a refusal it has to be entered
    // again to be usable.
    EXPECT_EQ(log, (Log{"a.leave", "b.enter", "a.enter"}));
    EXPECT_EQ(app.current_state(), &a);

    // Entered again even when it refuses this time; it stays all the same.
    a.enter_result = false;
    log.clear();
    apply(StateCommand::kReplace, &b, 0);
    EXPECT_EQ(log, (Log{"a.leave", "b.enter", "a.enter"}));
    EXPECT_EQ(app.current_state(), &a);
}

TEST_F(AppTest, ReplacementOnAnEmptyStackPutsTheStateAtIndexZero) {
    ASSERT_EQ(app.top_index(), -1);
    ASSERT_EQ(app.current_state(), nullptr);
    apply(StateCommand::kReplace, &a, 0);
    EXPECT_EQ(log, (Log{"a.enter"}));
    EXPECT_EQ(app.top_index(), 0);
    EXPECT_EQ(app.state_at(0), &a);

    // Refused on an empty stack: nothing is entered again, nothing sits there.
    TestApp empty{&hooks, log};
    log.clear();
    b.enter_result = false;
    empty.apply_state_command({StateCommand::kReplace, &b, 0}, nullptr);
    EXPECT_EQ(log, (Log{"b.enter"}));
    // The index moves to 0 even though the slot stays empty. An index of 0 therefore does not
    // prove there is a state; current_state has to be checked for null.
    EXPECT_EQ(empty.top_index(), 0);
    EXPECT_EQ(empty.current_state(), nullptr);
}

TEST_F(AppTest, PushingASeventeenthStateReportsOverflowAndTakesTheLastSlot) {
    std::vector<std::unique_ptr<FakeState>> states;
    // The names s0 to s16 match the push numbers, so a log entry shows directly which slot is
    // involved.
    for (int i = 0; i < 17; ++i) states.push_back(std::make_unique<FakeState>("s" + std::to_string(i), log));

    for (int i = 0; i < 16; ++i) apply(StateCommand::kPush, states[i].get(), i);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(app.top_index(), 15);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(app.state_at(i), states[i].get());

    log.clear();
    // The stack has 16 slots, 0 to 15. This push would need index 16, so the overflow is reported,
    // the index stays at 15 and s16 overwrites s15, which was covered but gets no "leave".
    apply(StateCommand::kPush, states[16].get(), 16);
    EXPECT_EQ(g_reports, (std::vector<ErrorReport>{kOverflow}));
    EXPECT_EQ(log, (Log{"s15.cover(16)", "s16.enter"}));
    EXPECT_EQ(app.top_index(), 15);
    EXPECT_EQ(app.state_at(15), states[16].get());
    EXPECT_EQ(app.state_at(14), states[14].get());
    EXPECT_EQ(app.state_at(16), nullptr);

    // The replaced state is simply gone: a pop uncovers the one below it.
    log.clear();
    apply(StateCommand::kPop, nullptr, 3);
    EXPECT_EQ(log, (Log{"s16.leave", "s14.resume(3)"}));
    EXPECT_EQ(g_reports.size(), 1u);

    // A refused seventeenth push reports nothing.
    g_reports.clear();
    // Fills slot 15 again, so the next push meets a full stack.
    apply(StateCommand::kPush, states[15].get(), 0);
    ASSERT_EQ(app.top_index(), 15);
    states[16]->enter_result = false;
    apply(StateCommand::kPush, states[16].get(), 0);
    // The limit matters only after the new state has accepted. s16 refuses, so nothing is stored,
    // s15 keeps its slot and no report is made.
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(app.state_at(15), states[15].get());
}

TEST_F(AppTest, PoppingTheOnlyStateReportsUnderflowAndLeavesAnEmptySlotAtZero) {
    apply(StateCommand::kReplace, &a, 0);
    log.clear();

    // The index would drop from 0 to -1, so the underflow is reported and it is held at 0 with the
    // slot cleared.
    apply(StateCommand::kPop, nullptr, 1);
    EXPECT_EQ(log, (Log{"a.leave"}));  // nobody to resume
    EXPECT_EQ(g_reports, (std::vector<ErrorReport>{kUnderflow}));
    EXPECT_EQ(app.top_index(), 0);
    EXPECT_EQ(app.state_at(0), nullptr);
    EXPECT_EQ(app.current_state(), nullptr);

    // Again: the underflow is reported again.
    log.clear();
    apply(StateCommand::kPop, nullptr, 1);
    // With the slot already empty there is no state to leave or resume, so the report is the only
    // sign of the second pop.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(g_reports, (std::vector<ErrorReport>{kUnderflow, kUnderflow}));
    EXPECT_EQ(app.top_index(), 0);

    // No frame runs with the stack empty; the passes go on.
    app.activate();
    log.clear();
    // The window is active here, so the missing frames are due to the empty stack and not to
    // idling.
    run(3);
    EXPECT_TRUE(only({"a"}).empty());
    EXPECT_EQ(hooks.passes, 3);
}

TEST_F(AppTest, PoppingAStackThatWasNeverFilledReportsUnderflow) {
    EXPECT_EQ(app.pop_state(2), nullptr);
    // Applied directly; the pop queued just above stays in the queue, which explains the single
    // report. The index goes from -1, its value on a stack never filled, to 0, where a popped-out
    // stack rests.
    apply(StateCommand::kPop, nullptr, 2);
    EXPECT_EQ(g_reports, (std::vector<ErrorReport>{kUnderflow}));
    EXPECT_EQ(app.top_index(), 0);
    EXPECT_EQ(app.current_state(), nullptr);
    EXPECT_EQ(tops, (std::vector<State*>{nullptr}));
}

TEST_F(AppTest, CommandsWithoutAStateOrOfAnotherKindChangeNothingButStillNotify) {
    apply(StateCommand::kReplace, &a, 0);
    log.clear();
    tops.clear();

    const StateCommand inert[] = {{StateCommand::kPush, nullptr, 1},
                                  {StateCommand::kReplace, nullptr, 1},
                                  {0, &b, 1},
                                  {4, &b, 1},
                                  {-1, &b, 1}};
    for (const StateCommand& command : inert) app.apply_state_command(command, &a);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(app.top_index(), 0);
    // Five inert commands give five notices, each with a as the unchanged top. The parentheses
    // matter: braces would ask for a list of elements instead of a count and a value.
    EXPECT_EQ(tops, std::vector<State*>(std::size(inert), &a));
    EXPECT_TRUE(g_reports.empty());

    // Queuing without a state tells nobody it was queued.
    EXPECT_EQ(app.push_state(nullptr, 0), &a);
    EXPECT_EQ(app.switch_state(nullptr, 0), &a);
    // The one entry comes from switch_state, which tells the top it is leaving even when there is
    // no state to replace it. push_state tells the top nothing.
    EXPECT_EQ(log, (Log{"a.leaving"}));
    // Commands without a state are not filtered on queuing and still take their places in the
    // queue.
    EXPECT_EQ(app.pending_commands(), 2u);
}

TEST_F(AppTest, CurrentStateIsNoneOutsideTheStack) {
    EXPECT_EQ(app.current_state(), nullptr);
    // Slot 15 is the last, so 16 is the first index past the end. The streamed index names the
    // failing value.
    for (std::int32_t index : {-1, 16, 17, -100}) EXPECT_EQ(app.state_at(index), nullptr) << index;
}

// ---- Starting and the loop

TEST_F(AppTest, StartQueuesTheFirstStateOrShutsDownOnFailure) {
    struct Case {
        bool modules_up;
        int shutdown_result;
        bool expected;
        Log expected_log;
    };
    // When the modules fail, start stops them, shuts down and answers whether the shutdown's
    // result is non-zero: 0 gives false and 3 gives true. When they come up, shutdown is not
    // called, so the 5 plays no part.
    const Case cases[] = {
        {true, 5, true, {"app.start_modules(131072)", "a.queued"}},
        {false, 0, false, {"app.start_modules(131072)", "app.stop_modules", "app.shutdown"}},
        {false, 3, true, {"app.start_modules(131072)", "app.stop_modules", "app.shutdown"}},
    };
    for (const Case& k : cases) {
        log.clear();
        TestApp fresh{&hooks, log};
        fresh.set_first_state(&a);
        fresh.start_result = k.modules_up;
        fresh.shutdown_result = k.shutdown_result;
        EXPECT_EQ(fresh.start(0x20000), k.expected);
        EXPECT_EQ(log, k.expected_log);
        // The flag is set although no "app.activate" is logged: start makes the application active
        // without going through activate or the focus hooks.
        EXPECT_EQ(fresh.active(), k.modules_up ? 1 : 0);
        EXPECT_EQ(fresh.pending_commands(), k.modules_up ? 1u : 0u);
        EXPECT_EQ(fresh.current_state(), nullptr);  // applied by the loop, not here
    }
}

TEST_F(AppTest, EachPassDispatchesWaitingMessagesThenDoesItsWorkThenOneCommandOrOneFrame) {
    apply(StateCommand::kReplace, &a, 0);
    app.activate();
    pump.post([] {});
    pump.post([] {});
    hooks.on_time_step = [&](int pass) {
        // Queued during the pass's work and applied in that same pass, since the loop looks for a
        // command after the work is done.
        if (pass == 1) app.push_state(&b, 0);
    };
    log.clear();
    run(3);

    const Log expected = {
        "pump.raise_priority",
        "pump.poll",
        "pump.poll",
        "hooks.time_step",
        "b.queued",
        "hooks.receive_network(-1,0)",
        "a.cover(0)",
        "b.enter",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "b.frame",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "b.frame",
        "pump.poll",  // the pump's end of the run
        "app.shutdown",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(app.pump(), nullptr);
}

TEST_F(AppTest, AFrameAnsweringTrueEndsTheLoopWithTheShutdownsResult) {
    int frames = 0;
    a.on_frame = [&] { return ++frames == 3; };
    app.shutdown_result = 42;
    log.clear();
    EXPECT_EQ(start_and_run(a, 50), 42);

    EXPECT_EQ(frames, 3);
    EXPECT_EQ(hooks.passes, 4);  // one pass for the first state, three frames
    // A true answer does not break out of the loop directly. It deactivates the application and
    // has the pump queue its ending message, which the next poll dispatches. "hooks.on_deactivate"
    // is missing because set_active, not deactivate, tells the hooks.
    const Log tail = {"a.frame", "app.deactivate", "pump.quit", "pump.poll", "app.shutdown"};
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(Log(log.end() - static_cast<std::ptrdiff_t>(tail.size()), log.end()), tail);
    EXPECT_EQ(app.active(), 0);
}

TEST_F(AppTest, AMessageAnsweringFalseEndsTheLoopBeforeAnyWork) {
    app.activate();
    apply(StateCommand::kReplace, &a, 0);
    pump.post([] {});
    pump.messages.push_back([] { return false; });
    // Still queued when the loop ends; running it would fail the test.
    pump.post([] { ADD_FAILURE() << "dispatched after the end"; });
    app.shutdown_result = 9;
    log.clear();
    EXPECT_EQ(run(50), 9);
    EXPECT_EQ(log, (Log{"pump.raise_priority", "pump.poll", "pump.poll", "app.shutdown"}));
    EXPECT_EQ(hooks.passes, 0);
}

// ---- Focus and the inactive window

TEST_F(AppTest, FocusChangesTellTheTopStateThenTheApplicationThenTheHooks) {
    apply(StateCommand::kReplace, &a, 0);
    log.clear();

    app.set_active(true);
    EXPECT_EQ(log, (Log{"a.set_active(1)", "app.activate", "hooks.on_activate", "hooks.on_activate_late"}));
    EXPECT_EQ(app.active(), 1);

    log.clear();
    app.set_active(false);
    EXPECT_EQ(log, (Log{"a.set_active(0)", "app.deactivate", "hooks.on_deactivate"}));
    EXPECT_EQ(app.active(), 0);

    // Without a state only the application and its hooks hear of it.
    TestApp empty{&hooks, log};
    log.clear();
    empty.set_active(true);
    EXPECT_EQ(log, (Log{"app.activate", "hooks.on_activate", "hooks.on_activate_late"}));

    // activate and deactivate answer the previous flag.
    qgame::App plain{&hooks};
    // The four answers 0, 1, 1, 0 are the flag before each call, so a repeated call can be told
    // from a real change.
    EXPECT_EQ(plain.activate(), 0);
    EXPECT_EQ(plain.activate(), 1);
    EXPECT_EQ(plain.deactivate(), 1);
    EXPECT_EQ(plain.deactivate(), 0);
}

TEST_F(AppTest, InactiveWithoutKeepRunningRunsNoFrameNorCommandAndWaitsAtMostTheIdleWait) {
    apply(StateCommand::kReplace, &a, 0);
    // Stays pending throughout: an idle pass applies no commands, so the queue is untouched after
    // three passes.
    app.push_state(&b, 0);
    ASSERT_EQ(app.active(), 0);
    log.clear();
    run(3);

    const Log pass_idle_first = {"hooks.time_step", "hooks.receive_network(-1,0)", "hooks.keep_running",
                                 "app.idle(1)", "pump.wait(100)"};
    Log expected = {"pump.raise_priority"};
    // Only the first idle pass in a row gets idle(1); the later ones get idle(0).
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string& entry : pass_idle_first)
            expected.push_back(pass > 0 && entry == "app.idle(1)" ? "app.idle(0)" : entry);
    }
    expected.push_back("pump.poll");
    expected.push_back("app.shutdown");
    EXPECT_EQ(log, expected);
    EXPECT_EQ(app.pending_commands(), 1u);

    // The wait follows the application's idle wait.
    app.idle_wait_ms = 40;
    log.clear();
    // Three passes are already counted, so this allows one more. The priority is raised again
    // because each call of main_loop does so once at its start.
    run(4);
    EXPECT_EQ(only({"pump"}), (Log{"pump.raise_priority", "pump.wait(40)", "pump.poll"}));
}

TEST_F(AppTest, InactiveWithAMessageWaitingGoesBackToTheMessagesWithoutIdling) {
    apply(StateCommand::kReplace, &a, 0);
    // The message arrives after pass 2 has dispatched its messages, so the look that follows
    // keep_running finds it and skips both idle and wait. Pass 3 still gets idle(0), because a
    // skipped pass ran no frame or command and does not restart the idle count.
    hooks.on_time_step = [&](int pass) {
        if (pass == 2) pump.post([] {});
    };
    log.clear();
    run(3);

    const Log expected = {
        "pump.raise_priority",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",
        "app.idle(1)",
        "pump.wait(100)",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",  // a message waits
        "pump.poll",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",
        "app.idle(0)",
        "pump.wait(100)",
        "pump.poll",
        "app.shutdown",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(AppTest, TheFirstIdleFlagIsSetAgainOnceAPassHasDoneWork) {
    apply(StateCommand::kReplace, &a, 0);
    int waits = 0;
    pump.on_wait = [&] {
        // During the second wait the window gets the focus back.
        if (++waits == 2) pump.post([&] { app.set_active(true); });
    };
    a.on_frame = [&] {
        // Posting delays the loss of focus until pass 4 dispatches it, so the frame in pass 3
        // finishes while the window is still active. That frame is the work that brings back
        // idle(1).
        pump.post([&] { app.set_active(false); });
        return false;
    };
    log.clear();
    run(4);

    const Log expected = {
        "pump.raise_priority",
        "app.idle(1)",
        "pump.wait(100)",  // pass 1
        "app.idle(0)",
        "pump.wait(100)",  // pass 2
        "pump.poll",
        "a.set_active(1)",
        "app.activate",
        "hooks.on_activate",
        "hooks.on_activate_late",
        "a.frame",  // pass 3
        "pump.poll",
        "a.set_active(0)",
        "app.deactivate",
        "hooks.on_deactivate",
        "app.idle(1)",
        "pump.wait(100)",  // pass 4
        "pump.poll",
        "app.shutdown",
    };
    // Leave out the work every pass does.
    Log seen;
    for (const std::string& entry : log) {
        if (entry != "hooks.time_step" && entry != "hooks.receive_network(-1,0)" &&
            entry != "hooks.keep_running")
            seen.push_back(entry);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(hooks.passes, 4);
}

TEST_F(AppTest, InactiveWithKeepRunningWaitsAtMost33MsThenRunsTheFrameOrCommand) {
    apply(StateCommand::kReplace, &a, 0);
    hooks.keep = true;
    app.push_state(&b, 6);
    // A message arrives during the third pass's work: no wait in that pass.
    hooks.on_time_step = [&](int pass) {
        if (pass == 3) pump.post([] {});
    };
    log.clear();
    run(3);

    // Here waiting comes before the work and idle is not called. A limit of 33 ms allows about 30
    // passes a second (1000 / 33) when nothing arrives. In pass 3 a waiting message cancels the
    // wait but not the frame, unlike the case without keep_running.
    const Log expected = {
        "pump.raise_priority",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",
        "pump.wait(33)",
        "a.cover(6)",
        "b.enter",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",
        "pump.wait(33)",
        "b.frame",
        "hooks.time_step",
        "hooks.receive_network(-1,0)",
        "hooks.keep_running",
        "b.frame",
        "pump.poll",  // the message that arrived
        "pump.poll",
        "app.shutdown",
    };
    EXPECT_EQ(log, expected);
}

// ---- Messages, hooks and the process-wide application

TEST_F(AppTest, PostMessageGoesToTheMusicNoticeThenToTheTopState) {
    // With no state on top the hook is still told and the answer is 0; with one, the state's own
    // result is passed back.
    EXPECT_EQ(app.post_message(1, 0), 0);
    EXPECT_EQ(log, (Log{"hooks.music_event(1,0,0)"}));

    apply(StateCommand::kReplace, &a, 0);
    a.message_result = 7;
    log.clear();
    EXPECT_EQ(app.post_message(1, 0), 7);
    EXPECT_EQ(log, (Log{"hooks.music_event(1,0,0)", "a.message(1,0)"}));
}

// Overrides only the reporting call, so the other hooks run their built-in bodies and whatever
// they report is collected here.
class RecordingHooks : public qgame::AppHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        seen.push_back(name);
        if (args.begin != nullptr || args.end != nullptr) lists_empty = false;
        // Non-zero on purpose: a keep_running that passed this answer on would return true and
        // fail the test.
        return 1;
    }
    Log seen;
    bool lists_empty = true;
};

TEST(AppHooks, TheBuiltInBodiesReportTheFocusRoutinesAndKeepNothingRunning) {
    RecordingHooks hooks;
    hooks.time_step();
    hooks.receive_network(-1, 0);
    hooks.music_event(1, 0, 0);
    hooks.on_deactivate();
    hooks.on_activate();
    hooks.on_activate_late();
    EXPECT_FALSE(hooks.keep_running());  // whatever the report answers
    // Seven hooks are called but only three names arrive, in this order, so the other built-in
    // bodies do not go through unported.
    EXPECT_EQ(hooks.seen, (Log{"0x0051b050", "0x0051b080", "0x00579f20"}));
    EXPECT_TRUE(hooks.lists_empty);
}

TEST(AppHooks, AnApplicationWithoutHooksRunsOnTheBuiltInOnes) {
    qgame::App first;
    qgame::App second{nullptr};
    // Compares addresses: an application built with no hooks and one built with null share a
    // single built-in object.
    EXPECT_EQ(&first.hooks(), &second.hooks());
    EXPECT_FALSE(first.hooks().keep_running());

    // Its loop runs: frames go on while active and the built-in hooks answer.
    Log log;
    FakeState a{"a", log};
    int frames = 0;
    a.on_frame = [&] { return ++frames == 2; };
    first.set_first_state(&a);
    ASSERT_TRUE(first.start(0));
    // The application runs on its own hooks, so this counter stays at 0 and the pass budget cannot
    // end the run. Only the limit on peeks guards against an endless loop.
    FakeHooks counter{log};  // only for the pump's safety budget
    FakePump pump{log, counter};
    EXPECT_EQ(first.main_loop(pump), 0);
    EXPECT_EQ(frames, 2);
    // Ending the loop does not unwind the stack; the state is still on top afterwards.
    EXPECT_EQ(first.current_state(), &a);
}

TEST(App, InstanceIsSetAndCleared) {
    qgame::App app;
    // Constructing an application does not register it; that takes an explicit set_instance.
    EXPECT_EQ(qgame::App::instance(), nullptr);
    qgame::App::set_instance(&app);
    EXPECT_EQ(qgame::App::instance(), &app);
    // Cleared before the local application goes out of scope, or the process-wide pointer would
    // dangle.
    qgame::App::set_instance(nullptr);
    EXPECT_EQ(qgame::App::instance(), nullptr);
}

TEST(App, ConstructedEmptyAndInactive) {
    qgame::App app;
    // -1 marks a stack that was never filled; once a command has put in or popped a state, the
    // index is 0 or higher.
    EXPECT_EQ(app.top_index(), -1);
    EXPECT_EQ(app.active(), 0);
    EXPECT_EQ(app.idle_wait_ms, 100);
    EXPECT_EQ(app.pending_commands(), 0u);
    EXPECT_EQ(app.pump(), nullptr);
    EXPECT_FALSE(app.on_top_changed);
    EXPECT_EQ(app.window(), 0u);
    EXPECT_EQ(app.shutdown(), 0);
}

}  // namespace
