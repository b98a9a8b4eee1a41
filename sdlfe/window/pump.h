#pragma once
// The old game's message loop on SDL's event queue: quit, activation and
// deactivation of the application on focus changes, the close button, the
// Alt+Enter fullscreen toggle, the input's events, and the notice that a music
// track has played out.

#include <cstdint>
#include <functional>

#include "draxel/qgame/app.h"
#include "platform/message_pump.h"
#include "sdlfe/window/event_sink.h"

namespace sdlfe {

// The SDL user event type that the music output pushes when a track has
// played out; registered on first use, the same for every caller and thread.
std::uint32_t music_end_event();

class SdlPump : public platform::MessagePump {
public:
    // Neither is owned; either may be null.
    SdlPump(EventSink* input_sink, qgame::App* app) : input(input_sink), application(app) {}
    SdlPump(const SdlPump&) = delete;
    SdlPump& operator=(const SdlPump&) = delete;
    ~SdlPump() override = default;

    bool peek() override;
    bool poll() override;
    bool wait(std::int32_t timeout_ms) override;
    void quit() override;
    bool raise_priority() override;

    // Handles one event taken from SDL's queue.
    void dispatch(const SDL_Event& event);

    bool quitting() const { return quitting_; }
    bool alt_enter_held() const { return alt_enter_held_; }
    // The window's focus as the focus events last told it; true until one comes.
    bool focused() const { return focused_; }

    // Set by the start-up; empty unless it sets them.
    // Polled by peek; true asks to quit.
    std::function<bool()> quit_check;
    // Called by peek when no event is pending.
    std::function<void()> idle;
    // Told true when the window gains the focus, false when it loses it.
    std::function<void(bool)> focus_listener;
    // A focus loss does not deactivate the application.
    bool keep_running_unfocused = false;
    std::function<void(const SDL_Event&)> alt_enter_handler;
    // Sees every other event first; true means it took the event.
    std::function<bool(const SDL_Event&)> event_filter;
    // True keeps the application inactive when the focus comes back.
    std::function<bool()> activation_veto;
    // Gets the events the filter did not take.
    EventSink* input = nullptr;
    // Real time, in nanoseconds, that peek lets pass between two of SDL's
    // pumps (the window system's, the joysticks' and the devices' polls); 0
    // pumps on every peek. Events pushed onto SDL's queue are seen on every
    // peek all the same, since the queue holds them without a pump.
    std::uint64_t pump_interval_ns = 0;
    // Activated, deactivated and told of the music's end.
    qgame::App* application = nullptr;

private:
    bool quitting_ = false;
    // When peek last pumped SDL, with pump_interval_ns set; 0 before the first.
    std::uint64_t pumped_at_ns_ = 0;
    bool focused_ = true;
    // The Enter of an Alt+Enter went down and its release is still to be swallowed.
    bool alt_enter_held_ = false;
};

}  // namespace sdlfe
