#pragma once
// The application object and its stack of game states. Every screen of the
// game (the intro movies, the menus, the mission, pause, exit) is one state;
// the application keeps at most 16 of them stacked. Code anywhere asks for a
// change (push, pop, replace the top); the request is queued and the loop
// carries out one queued change a pass, so that no state is torn down while
// its own code is still running. Between changes the loop runs the top state's
// frame, and in every pass the per-pass work the engine needs (time step,
// network receive) through the application's hooks.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "draxel/qgame/unported.h"
#include "platform/message_pump.h"

namespace qgame {

// The game window as the old engine named it: a 32-bit handle, 0 for none.
using WindowHandle = std::uint32_t;

// One game state. The application owns none of them (they live in the game's
// table of states); it only calls these operations. The bodies here are what a
// state that does not override an operation gets.
class State {
public:
    State() = default;
    virtual ~State() = default;

    // The window became active (true) or inactive (false); told to the top state.
    virtual void set_active(bool active);
    // A push of this state, or a replacement of the top by it, was just queued.
    virtual void queued();
    // The state is about to become the top; false refuses it.
    virtual bool enter();
    // One frame of the top state, in a pass with no queued change; true asks
    // the application to end.
    virtual bool frame();
    // This state is the top and a pop or a replacement of it was just queued.
    virtual void leaving();
    // The state is popped or replaced (the queued change is being carried out).
    virtual void leave();
    // Another state is pushed over this one; `value` is the push's value.
    virtual void cover(std::int32_t value);
    // The state above this one was popped; `value` is the pop's value.
    virtual void resume(std::int32_t value);
    // An application message (the music's end-of-track notice is (1, 0)).
    virtual std::int32_t message(std::uint32_t a, std::uint32_t b);

protected:
    State(const State&) = default;
    State& operator=(const State&) = default;
};

// One queued change of the state stack.
struct StateCommand {
    static constexpr std::int32_t kPop = 1;
    static constexpr std::int32_t kPush = 2;
    static constexpr std::int32_t kReplace = 3;

    std::int32_t kind = 0;
    // The state to push or to put on top; none for a pop.
    State* state = nullptr;
    // Handed to the state that is covered or resumed.
    std::int32_t value = 0;
};

// The engine side of the application: the per-pass work and the notices the
// application passes on. In the game the engine facade is this object; an
// application built without hooks uses a built-in one that does the minimum.
class AppHooks : public Unported {
public:
    constexpr AppHooks() = default;

    // Slot 2: the per-pass time step.
    virtual void time_step();
    // Slot 3: receives up to `count` pending network messages (-1: all) and
    // hands each to its handler.
    virtual void receive_network(std::int32_t count, std::int32_t flag);
    // Slot 4: a notice for the music player; code 1 is the end of a track.
    virtual void music_event(std::uint32_t code, std::uint32_t a, std::uint32_t b);
    // Slot 5: the window lost the focus.
    virtual void on_deactivate();
    // Slot 6: the window got the focus back.
    virtual void on_activate();
    // Slot 7: after on_activate.
    virtual void on_activate_late();
    // Slot 8: true while the frames must go on with the window inactive.
    virtual bool keep_running();

protected:
    AppHooks(const AppHooks&) = default;
    AppHooks& operator=(const AppHooks&) = default;
};

class App {
public:
    static constexpr std::int32_t kMaxStates = 16;

    // `hooks` is not owned; none selects the built-in hooks.
    explicit App(AppHooks* hooks = nullptr);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Slot 0. The states are not destroyed: the application owns none.
    virtual ~App();
    // Slot 1: has the pump dispatch one message; false ends the loop.
    virtual bool dispatch_message(platform::MessagePump& pump);
    // Slot 2: its result is the loop's exit code.
    virtual int shutdown();
    // Slot 3: marks the application active; returns the previous flag.
    virtual int activate();
    // Slot 4: marks the application inactive; returns the previous flag.
    virtual int deactivate();
    // Slot 5: brings the engine modules up for the window.
    virtual bool start_modules(WindowHandle window);
    // Slot 6: takes the engine modules down after a failed start.
    virtual void stop_modules();
    // Slot 7: called on each wait while the window is inactive; `first` is
    // true for the first such wait since work was last done.
    virtual void idle(bool first);
    // Slot 8: the game window.
    virtual WindowHandle window();

    // The process-wide application: set by the run loop after construction,
    // cleared at the end.
    static App* instance();
    static void set_instance(App* app);

    // The state on top, or none.
    State* current_state() const;
    // Queue a replacement of the top / a push / a pop. Each returns the top
    // state at the time of the request (the change itself comes later).
    State* switch_state(State* state, std::int32_t value);
    State* push_state(State* state, std::int32_t value);
    State* pop_state(std::int32_t value);
    // Carries out one command; `top_at_pass` is the state that was on top when
    // the loop pass began.
    void apply_state_command(const StateCommand& command, State* top_at_pass);

    // Brings the modules up and queues the first state in place of the top.
    bool start(WindowHandle window);
    // An application message: to the hooks' music notice, then to the top
    // state, whose answer it returns (0 without one).
    std::int32_t post_message(std::uint32_t a, std::uint32_t b);
    // The window's focus changed (from the message pump).
    void set_active(bool active);
    // Runs passes until a dispatched message ends the loop; returns the
    // shutdown's result.
    int main_loop(platform::MessagePump& pump);

    // The state that start() puts on top.
    void set_first_state(State* state) { first_state_ = state; }
    State* first_state() const { return first_state_; }

    AppHooks& hooks() const { return *hooks_; }
    std::int32_t active() const { return active_; }
    std::int32_t top_index() const { return top_; }
    // The state in slot `index` of the stack; none outside 0..15.
    State* state_at(std::int32_t index) const;
    std::size_t pending_commands() const { return commands_.size(); }
    // Whether every queued change is a pop (true with none queued).
    bool only_pops_pending() const;
    // The pump the loop runs on; none until the loop starts and after it ends.
    platform::MessagePump* pump() const { return pump_; }

    // Called with the new top state (or none) after every applied command.
    std::function<void(State*)> on_top_changed;
    // Time-out of each wait while the window is inactive and nothing needs
    // the frames to go on.
    std::int32_t idle_wait_ms = 100;

private:
    State* first_state_ = nullptr;
    AppHooks* hooks_;
    std::int32_t top_ = -1;
    std::int32_t active_ = 0;
    State* states_[kMaxStates] = {};
    std::deque<StateCommand> commands_;
    platform::MessagePump* pump_ = nullptr;
};

}  // namespace qgame
