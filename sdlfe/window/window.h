#pragma once
// The game's one SDL window, sharing SDL's GPU device with the 3D renderer:
// created together with the device, sized to the old game's frame, switched to
// and from fullscreen, and telling the desktop's size.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/window.h"
#include "sdlfe/render/render3d.h"
#include "sdlfe/render/window_frame.h"

struct SDL_GPUDevice;
struct SDL_Window;

namespace sdlfe {

class SdlWindow;

struct WindowSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of the window the game opens when the command line names none.
inline constexpr WindowSize kDefaultWindowSize{1280, 960};

// Creates the GPU device, the window of `size` (or takes the launcher's,
// which the record then owns) and the renderer; false, with a line on
// standard error, when any of them cannot be made.
bool create_gpu_device(SdlWindow& record, bool hidden, SDL_Window* launcher_window,
                       WindowSize size = kDefaultWindowSize);

class SdlWindow : public platform::Window {
public:
    SdlWindow() = default;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    // The renderer first, then the window is released from the device, then
    // the window, then the device; with gpu_freed_at_exit, only the window.
    ~SdlWindow() override;

    std::uint32_t create(const std::string& title, std::int32_t width, std::int32_t height) override;
    void set_title(const std::string& title) override;
    void show() override;
    void size(std::int32_t& width, std::int32_t& height) override;
    void set_frame(std::int32_t frame_width, std::int32_t frame_height, std::int32_t logical_width,
                   std::int32_t logical_height) override;
    bool desktop_size(std::int32_t& width, std::int32_t& height) override;

    // Not one of the window's operations: the Alt+Enter toggle.
    void set_fullscreen(bool on);

    SDL_Window* window = nullptr;
    SDL_GPUDevice* device = nullptr;
    std::unique_ptr<SdlRender3D> renderer;
    // Never shown, never fitted to the display, never fullscreen.
    bool hidden = false;
    // The window follows the old game's frame.
    bool auto_size = true;
    // The start-up sets the next two from the command line.
    bool fullscreen = false;
    // desktop_size answers.
    bool desktop_sizing = false;
    // The size last asked for by create.
    std::int32_t width = 1280;
    std::int32_t height = 960;
    // The renderer and the input read it through pointers; the window outlives both.
    WindowFrame frame;

private:
    friend bool create_gpu_device(SdlWindow& record, bool hidden, SDL_Window* launcher_window, WindowSize size);

    // The size fitted to the display holding the window, then set and centred.
    void resize_fitted(std::int32_t w, std::int32_t h, bool fit);
    // Destroys what the record holds, in the order of the destructor; keeps
    // the SDL window when it is `keep`.
    void destroy_all(SDL_Window* keep);
    // Closes the window and leaves the renderer and the device to the process's exit.
    void leave_gpu_to_exit();
    // Releases the window from the device and destroys it, unless it is `keep`.
    void close_window(SDL_Window* keep);
    // A full screen the system did not give: the window is made to cover the display.
    void cover_display();

    bool claimed_ = false;
    bool covering_ = false;  // the window covers the display in place of a full screen
    // The device was made with the GPU's validation.
    bool validation_ = false;
};

// Set by a program whose session is its last use of the GPU. The window
// record's destructor then closes the window (the player sees the game end
// at once) but leaves the renderer's objects and the device to the process's
// exit, which frees them all together: released one by one they took longer
// than the rest of the exit. Not with the GPU's validation, which is asked for
// to hear of objects left behind.
bool& gpu_freed_at_exit();

// k x the frame for the smallest whole k >= 1 that makes it at least 1280
// wide. Both frame sizes must be at least 1; sizes beyond the 32-bit range
// are held at its top.
WindowSize frame_multiple(std::int32_t frame_width, std::int32_t frame_height);

// The size scaled down (never up) to fit 0.9 of a display's usable area,
// cut to whole pixels; unchanged unless the area and the size are positive.
WindowSize fit_to_usable(WindowSize size, std::int32_t usable_width, std::int32_t usable_height);

// Validation is asked for by a value that is set, not empty and not exactly "0".
bool gpu_validation_wanted(const char* value);

// The GPU line of the log: the device's name and driver properties (null,
// empty or "?" when not given), SDL's name of its GPU driver, and whether
// validation was asked for.
std::string gpu_log_line(const char* name, const char* driver_name, const char* driver_version,
                         const char* driver_info, const char* sdl_driver, bool validation);

}  // namespace sdlfe
