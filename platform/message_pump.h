#pragma once
// The window system's message pump, as the application loop drives it: the
// loop asks whether a message is waiting, has one dispatched at a time, waits
// for one while there is nothing to do, and posts the quit message when a
// state asks the game to end. The front end implements it; the pump in turn
// tells the application of focus changes and of the music's end-of-track event.

#include <cstdint>

namespace platform {

class MessagePump {
public:
    virtual ~MessagePump() = default;

    // Operation 1: true when a message is waiting (a posted quit counts).
    virtual bool peek() = 0;
    // Operation 2: dispatches one message; false once the application must end.
    virtual bool poll() = 0;
    // Operation 3: waits at most `timeout_ms` milliseconds for a message; true
    // when one arrived.
    virtual bool wait(std::int32_t timeout_ms) = 0;
    // Operation 4: posts the quit message, which a later dispatch answers with
    // false.
    virtual void quit() = 0;
    // Operation 5: raises the priority of the calling thread; true when it did.
    virtual bool raise_priority() = 0;

protected:
    MessagePump() = default;
    MessagePump(const MessagePump&) = default;
    MessagePump& operator=(const MessagePump&) = default;
};

}  // namespace platform
