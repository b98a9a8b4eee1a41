#pragma once
// Whatever takes the SDL events that the pump hands on (the game's input).

union SDL_Event;

namespace sdlfe {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void handle_event(const SDL_Event& event) = 0;

protected:
    EventSink() = default;
    EventSink(const EventSink&) = default;
    EventSink& operator=(const EventSink&) = default;
};

}  // namespace sdlfe
