#pragma once
// The game's window as the engine asks for it: created with the old game's
// title and size, shown, sized to the old game's frame, and the desktop's size.

#include <cstdint>
#include <string>

namespace platform {

class Window {
public:
    // Operation 0.
    virtual ~Window() = default;
    // 1: the window handle the old game kept.
    virtual std::uint32_t create(const std::string& title, std::int32_t width, std::int32_t height) = 0;
    // 2.
    virtual void set_title(const std::string& title) = 0;
    // 3.
    virtual void show() = 0;
    // 4: the size in the window system's coordinates; 0 x 0 without a window.
    virtual void size(std::int32_t& width, std::int32_t& height) = 0;
    // 5: the old game's picture size and its canvas (logical) size.
    virtual void set_frame(std::int32_t frame_width, std::int32_t frame_height, std::int32_t logical_width,
                           std::int32_t logical_height) = 0;
    // 6: false when the desktop's size cannot (or must not) be told.
    virtual bool desktop_size(std::int32_t& width, std::int32_t& height) = 0;

protected:
    Window() = default;
    Window(const Window&) = default;
    Window& operator=(const Window&) = default;
};

}  // namespace platform
