// The device bookkeeping of the game's input, its slots, the event entry point
// and the keyboard's event queue. The mouse's half is in mouse.cpp, the
// joystick's in joystick.cpp.

#include "sdlfe/input/input.h"

#include <SDL3/SDL.h>

#include <algorithm>

namespace sdlfe {

namespace {
constexpr std::uint32_t kPressed = 0x80;
}  // namespace

SdlInput::SdlInput() = default;

SdlInput::~SdlInput() {
    // close() nulls the handles, so joystick_'s own destructor, which runs after this body, finds
    // nothing left to close.
    joystick_.close();
    clear_key_queue();
}

std::uint64_t SdlInput::now_ns() const {
    return clock_ns ? clock_ns() : SDL_GetTicksNS();
}

bool SdlInput::create_device(std::int32_t kind) {
    if (!valid_kind(kind)) return false;
    if (kind == platform::kJoystick) {
        // The settings are copied before open(), which reads them while choosing a stick and
        // deciding its axes. Changing them later has no effect on a stick that is already open.
        joystick_.joystick_setting = joystick;
        joystick_.joystick_axes_setting = joystick_axes;
        joystick_.hid_axis_usages = hid_axis_usages;
        // An open stick is kept. An unplugged one counts as not open, so creating the device again
        // searches afresh; a failed open leaves created unchanged.
        if (!joystick_.is_open() && !joystick_.open()) return false;
    }
    devices_[static_cast<std::size_t>(kind)].created = true;
    return true;
}

void SdlInput::release_device(std::int32_t kind) {
    if (!valid_kind(kind)) return;
    Device& d = devices_[static_cast<std::size_t>(kind)];
    // coop is kept, so a device created again still has its cooperative level.
    d.created = false;
    d.acquired = false;
    if (kind == platform::kKeyboard) clear_key_queue();
    if (kind == platform::kJoystick) joystick_.close();
}

std::int32_t SdlInput::acquire(std::int32_t kind) {
    if (!valid_kind(kind) || !devices_[static_cast<std::size_t>(kind)].created) {
        return platform::kInputNotAcquired;
    }
    // has_focus_ is tested below, so it is brought up to date first.
    refresh_focus();
    Device& d = devices_[static_cast<std::size_t>(kind)];
    const std::uint32_t exclusive_foreground = platform::kCoopExclusive | platform::kCoopForeground;
    // Both bits are needed for a refusal: a device that is exclusive without foreground, or the
    // reverse, is acquired even without focus. A refusal sets lost, which makes joystick_state()
    // answer kInputLost rather than kInputNotAcquired.
    if ((d.coop & exclusive_foreground) == exclusive_foreground && !has_focus_) {
        d.acquired = false;
        d.lost = true;
        return platform::kInputNotAcquired;
    }
    d.acquired = true;
    d.lost = false;
    // The flags are set before this call, so the capture is worked out from the new state.
    if (kind == platform::kMouse) update_capture();
    return platform::kInputOk;
}

std::int32_t SdlInput::unacquire(std::int32_t kind) {
    if (!valid_kind(kind)) return platform::kInputOk;
    devices_[static_cast<std::size_t>(kind)].acquired = false;
    if (kind == platform::kKeyboard) clear_key_queue();
    if (kind == platform::kMouse) {
        update_capture();
        // Motion gathered up to here is dropped, fractions included, so the next acquire does not
        // start with a jump.
        acc_x_ = acc_y_ = acc_wheel_ = 0.0f;
        frac_x_ = frac_y_ = 0.0f;
    }
    return platform::kInputOk;
}

void SdlInput::set_cooperative_level(std::int32_t kind, std::uint32_t flags) {
    if (valid_kind(kind)) devices_[static_cast<std::size_t>(kind)].coop = flags;
}

std::int32_t SdlInput::read_key_events(platform::InputEvent* records, std::uint32_t& count) {
    const Device& d = devices_[platform::kKeyboard];
    if (!d.created || !d.acquired) {
        count = 0;
        return platform::kInputNotAcquired;
    }
    // count comes in as the room in records and leaves as the number copied. A null records moves
    // nothing and leaves the queue as it is.
    const std::uint32_t moved = records == nullptr ? 0 : std::min(count, queue_count_);
    for (std::uint32_t i = 0; i < moved; ++i) {
        records[i] = queue_[queue_head_];
        queue_head_ = (queue_head_ + 1) % kQueueSize;
    }
    queue_count_ -= moved;
    count = moved;
    // An overflow is reported by one read and then cleared; the events that did fit are still
    // delivered with it.
    const std::int32_t result = overflow_ ? platform::kInputBufferOverflow : platform::kInputOk;
    overflow_ = false;
    return result;
}

void SdlInput::clear_key_queue() {
    queue_head_ = 0;
    queue_count_ = 0;
}

void SdlInput::on_key(const SDL_Event& event) {
    const SDL_KeyboardEvent& k = event.key;
    const bool down = event.type == SDL_EVENT_KEY_DOWN;
    // The release chord sees the key before the filters below, so repeats and keys with no game
    // code reach it too.
    chord_key(static_cast<int>(k.scancode), down, k.repeat);
    const std::uint8_t code = scancode_to_key(static_cast<int>(k.scancode));
    if (code == 0) return;
    if (down && k.repeat) return;
    const Device& d = devices_[platform::kKeyboard];
    if (!d.created || !d.acquired) return;
    // When the ring is full the newest event is dropped, and it uses up no sequence number.
    if (queue_count_ >= kQueueSize) {
        overflow_ = true;
        return;
    }
    // The free slot follows the newest event: head 120 with 10 waiting gives 130 % 128 = 2.
    platform::InputEvent& e = queue_[(queue_head_ + queue_count_) % kQueueSize];
    e.key = code;
    e.data = down ? kPressed : 0;
    // SDL stamps events in nanoseconds; the milliseconds keep their low 32 bits and so wrap after
    // about 49 days.
    e.time_ms = static_cast<std::uint32_t>(k.timestamp / 1000000u);
    e.sequence = sequence_++;
    ++queue_count_;
}

void SdlInput::handle_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_EVENT_KEY_DOWN:
        case SDL_EVENT_KEY_UP:
            on_key(event);
            break;
        case SDL_EVENT_WINDOW_FOCUS_GAINED:
            on_focus_gained(event.window.timestamp);
            break;
        case SDL_EVENT_WINDOW_FOCUS_LOST:
            focus_loss_reset();
            update_capture();
            break;
        case SDL_EVENT_MOUSE_MOTION:
            on_mouse_motion(event);
            break;
        case SDL_EVENT_MOUSE_BUTTON_DOWN:
        case SDL_EVENT_MOUSE_BUTTON_UP:
            on_mouse_button(event);
            break;
        case SDL_EVENT_MOUSE_WHEEL:
            on_mouse_wheel(event);
            break;
        case SDL_EVENT_JOYSTICK_ADDED:
        case SDL_EVENT_JOYSTICK_REMOVED:
        case SDL_EVENT_GAMEPAD_ADDED:
        case SDL_EVENT_GAMEPAD_REMOVED:
            joystick_.handle_device_event(event);
            break;
        default:
            break;
    }
}

std::int32_t SdlInput::joystick_state(platform::JoystickState& state) {
    const Device& d = devices_[platform::kJoystick];
    if (!d.created) return platform::kInputNotAcquired;
    // An unplugged stick still goes on, so that the game reads centred axes instead of nothing.
    if (!joystick_.is_open() && !joystick_.unplugged()) return platform::kInputNotAcquired;
    // The state is filled even when the device is not acquired; the result alone tells the caller.
    joystick_.fill_state(state);
    if (d.acquired) return platform::kInputOk;
    return d.lost ? platform::kInputLost : platform::kInputNotAcquired;
}

std::int32_t SdlInput::joystick_caps(std::uint32_t& flags, std::uint32_t& axis_count) {
    return joystick_.caps(flags, axis_count);
}

bool SdlInput::is_gamepad() {
    return joystick_.is_gamepad();
}

void SdlInput::set_gamepad_flags(std::uint32_t flags) {
    joystick_.set_gamepad_flags(flags);
}

bool SdlInput::joystick_plugged_in() {
    return joystick_.take_plugged_in();
}

std::int32_t SdlInput::axis_name(std::uint32_t offset, char* buffer, std::uint32_t size) {
    return joystick_.axis_name(offset, buffer, size);
}

std::int32_t SdlInput::set_axis_range(std::uint32_t offset, std::int32_t min, std::int32_t max) {
    return joystick_.set_axis_range(offset, min, max);
}

std::int32_t SdlInput::get_axis_range(std::uint32_t offset, std::int32_t& min, std::int32_t& max) {
    return joystick_.get_axis_range(offset, min, max);
}

std::int32_t SdlInput::set_dead_zone(std::uint32_t offset, std::uint32_t dead_zone) {
    return joystick_.set_dead_zone(offset, dead_zone);
}

}  // namespace sdlfe
