#include "draxel/qgame/app.h"

#include "draxel/qerror/qerr.h"
#include "draxel/qgame/hook_form.h"

namespace qgame {

namespace {

// The old engine's source of the stack checks, as its error reports name it.
constexpr const char* kAppSource = "C:\\morvane\\DraxelKorv3\\qGame\\qGameApp.cpp";
constexpr std::uint32_t kStackErrorKind = 1024;

// How long the loop waits for a message while the window is inactive but the
// hooks need the frames to go on.
constexpr std::int32_t kKeepRunningWaitMs = 33;

// The hooks of an application built without any: constant-initialised so that
// an application made before any other code runs still has them.
constinit AppHooks g_builtin_hooks;

constinit App* g_instance = nullptr;

}  // namespace

// ---- State: what a state that keeps an operation gets.

void State::set_active(bool) {}
void State::queued() {}
bool State::enter() {
    return true;
}
bool State::frame() {
    return false;
}
void State::leaving() {}
void State::leave() {}
void State::cover(std::int32_t) {}
void State::resume(std::int32_t) {}
std::int32_t State::message(std::uint32_t, std::uint32_t) {
    return 1;
}

// ---- AppHooks: the built-in bodies. The game clock, the network and the
// music player live above the engine; the game's own hooks (the engine facade)
// carry those three out, so the built-in object leaves them alone.

void AppHooks::time_step() {}
void AppHooks::receive_network(std::int32_t, std::int32_t) {}
void AppHooks::music_event(std::uint32_t, std::uint32_t, std::uint32_t) {}
void AppHooks::on_deactivate() {
    Report<void>{this, "0x0051b050"}();
}
void AppHooks::on_activate() {
    Report<void>{this, "0x0051b080"}();
}
void AppHooks::on_activate_late() {
    Report<void>{this, "0x00579f20"}();
}
bool AppHooks::keep_running() {
    return false;
}

// ---- App

App::App(AppHooks* hooks) : hooks_(hooks ? hooks : &g_builtin_hooks) {}

App::~App() = default;

bool App::dispatch_message(platform::MessagePump& pump) {
    return pump.poll();
}

int App::shutdown() {
    return 0;
}

int App::activate() {
    const std::int32_t previous = active_;
    active_ = 1;
    return previous;
}

int App::deactivate() {
    const std::int32_t previous = active_;
    active_ = 0;
    return previous;
}

bool App::start_modules(WindowHandle) {
    return true;
}

void App::stop_modules() {}

void App::idle(bool) {}

WindowHandle App::window() {
    return 0;
}

App* App::instance() {
    return g_instance;
}

void App::set_instance(App* app) {
    g_instance = app;
}

State* App::state_at(std::int32_t index) const {
    if (index < 0 || index >= kMaxStates) return nullptr;
    return states_[index];
}

State* App::current_state() const {
    return state_at(top_);
}

State* App::switch_state(State* state, std::int32_t value) {
    State* top = current_state();
    commands_.push_back({StateCommand::kReplace, state, value});
    if (top) top->leaving();
    if (state) state->queued();
    return top;
}

State* App::push_state(State* state, std::int32_t value) {
    State* top = current_state();
    commands_.push_back({StateCommand::kPush, state, value});
    if (state) state->queued();
    return top;
}

State* App::pop_state(std::int32_t value) {
    State* top = current_state();
    commands_.push_back({StateCommand::kPop, nullptr, value});
    if (top) top->leaving();
    return top;
}

bool App::only_pops_pending() const {
    for (const StateCommand& c : commands_) {
        if (c.kind != StateCommand::kPop) return false;
    }
    return true;
}

void App::apply_state_command(const StateCommand& command, State* top_at_pass) {
    switch (command.kind) {
        case StateCommand::kPush:
            if (!command.state) break;
            if (State* covered = current_state()) covered->cover(command.value);
            // A refused push leaves the stack as it was; the covered state
            // stays on top without being told to resume.
            if (!command.state->enter()) break;
            ++top_;
            if (top_ > kMaxStates - 1) {
                qerr::report(kStackErrorKind, kAppSource, 225, "Stack Depth Overflow");
                // The new state takes the place of the one in the last slot.
                top_ = kMaxStates - 1;
            }
            states_[top_] = command.state;
            break;
        case StateCommand::kPop:
            if (top_at_pass) top_at_pass->leave();
            if (top_ >= 0) states_[top_] = nullptr;
            --top_;
            if (top_ < 0) {
                qerr::report(kStackErrorKind, kAppSource, 248, "Stack Depth Underflow");
                top_ = 0;
            }
            if (State* resumed = current_state()) resumed->resume(command.value);
            break;
        case StateCommand::kReplace:
            if (!command.state) break;
            if (top_at_pass) top_at_pass->leave();
            if (top_ < 0) top_ = 0;
            if (top_ > kMaxStates - 1) top_ = kMaxStates - 1;
            if (command.state->enter()) {
                states_[top_] = command.state;
            } else if (top_at_pass) {
                // The refused state's predecessor stays; it is entered again
                // and whatever it answers, it stays.
                top_at_pass->enter();
            }
            break;
        default:
            break;
    }
    if (on_top_changed) on_top_changed(current_state());
}

bool App::start(WindowHandle window) {
    if (start_modules(window)) {
        active_ = 1;
        switch_state(first_state_, 0);
        return true;
    }
    stop_modules();
    return shutdown() != 0;
}

std::int32_t App::post_message(std::uint32_t a, std::uint32_t b) {
    hooks_->music_event(a, b, 0);
    State* top = current_state();
    return top ? top->message(a, b) : 0;
}

void App::set_active(bool active) {
    if (State* top = current_state()) top->set_active(active);
    if (active) {
        activate();
        hooks_->on_activate();
        hooks_->on_activate_late();
    } else {
        deactivate();
        hooks_->on_deactivate();
    }
}

int App::main_loop(platform::MessagePump& pump) {
    pump_ = &pump;
    pump.raise_priority();
    bool first_idle = true;
    for (;;) {
        // Every waiting message first; a dispatch answering false ends the run.
        while (pump.peek()) {
            if (!dispatch_message(pump)) {
                const int code = shutdown();
                pump_ = nullptr;
                return code;
            }
        }

        // The per-pass work goes on whether or not any state runs.
        hooks_->time_step();
        hooks_->receive_network(-1, 0);
        State* top = current_state();

        if (!active_) {
            const bool keep_running = hooks_->keep_running();
            const bool pending = pump.peek();
            if (keep_running) {
                if (!pending) pump.wait(kKeepRunningWaitMs);
            } else {
                // Nothing runs while the window is inactive: sleep until a
                // message arrives or the time-out, whichever is first.
                if (pending) continue;
                idle(first_idle);
                pump.wait(idle_wait_ms);
                first_idle = false;
                continue;
            }
        }

        first_idle = true;
        if (!commands_.empty()) {
            // At most one change a pass, and no frame in that pass. Commands
            // queued while this one is applied wait behind it.
            const StateCommand command = commands_.front();
            commands_.pop_front();
            apply_state_command(command, top);
            continue;
        }
        if (top && top->frame()) {
            deactivate();
            pump.quit();
        }
    }
}

}  // namespace qgame
