#include "sdlfe/window/window.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "sdlfe/render/shader_formats.h"

namespace sdlfe {

namespace {

constexpr const char* kGameTitle = "Korvash 3";
constexpr std::uint32_t kWindowHandle = 0x20000;
// The window is at least this wide when it follows the old game's frame.
constexpr std::int64_t kMinFrameWidth = 1280;

std::int32_t clamp_to_int32(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

bool property_given(const char* value) {
    return value != nullptr && *value != '\0' && std::strcmp(value, "?") != 0;
}

}  // namespace

WindowSize frame_multiple(std::int32_t frame_width, std::int32_t frame_height) {
    const std::int64_t fw = frame_width;
    const std::int64_t k = fw >= kMinFrameWidth ? 1 : (kMinFrameWidth + fw - 1) / fw;
    return {clamp_to_int32(k * fw), clamp_to_int32(k * std::int64_t{frame_height})};
}

WindowSize fit_to_usable(WindowSize size, std::int32_t usable_width, std::int32_t usable_height) {
    if (usable_width <= 0 || usable_height <= 0 || size.width <= 0 || size.height <= 0) return size;
    const double sx = usable_width * 0.9 / size.width;
    const double sy = usable_height * 0.9 / size.height;
    const double s = std::min({sx, sy, 1.0});
    return {static_cast<std::int32_t>(size.width * s), static_cast<std::int32_t>(size.height * s)};
}

bool gpu_validation_wanted(const char* value) {
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

std::string gpu_log_line(const char* name, const char* driver_name, const char* driver_version,
                         const char* driver_info, const char* sdl_driver, bool validation) {
    std::string driver;
    for (const char* value : {driver_name, driver_version, driver_info}) {
        if (property_given(value)) {
            driver += ' ';
            driver += value;
        }
    }
    if (driver.empty()) driver = " not given";
    std::string line = "kv3: GPU: ";
    line += name != nullptr && *name != '\0' ? name : "?";
    line += "; driver" + driver + "; SDL GPU ";
    line += sdl_driver != nullptr ? sdl_driver : "?";
    if (validation) line += ", validation asked for (where its layer is installed)";
    line += '\n';
    return line;
}

bool create_gpu_device(SdlWindow& record, bool hidden, SDL_Window* launcher_window, WindowSize size) {
    record.destroy_all(launcher_window);
    record.hidden = hidden;

    const bool validation = gpu_validation_wanted(std::getenv("KV3_GPU_DEBUG"));
    const SDL_GPUShaderFormat formats = shader_formats_wanted();
    record.device = SDL_CreateGPUDevice(formats, validation, nullptr);
    record.validation_ = record.device != nullptr && validation;
    if (record.device == nullptr && validation) {
        std::printf("kv3: GPU: no device with validation (%s); without it\n", SDL_GetError());
        record.device = SDL_CreateGPUDevice(formats, false, nullptr);
    }
    if (record.device == nullptr) {
        std::fprintf(stderr, "kv3: SDL_CreateGPUDevice: %s\n", SDL_GetError());
        return false;
    }
    // This SDL gives no properties of the device (its name, the driver's name,
    // version and details), so the line carries the texts for missing ones.
    const std::string line =
        gpu_log_line(nullptr, nullptr, nullptr, nullptr, SDL_GetGPUDeviceDriver(record.device), validation);
    std::fputs(line.c_str(), stdout);

    if (launcher_window != nullptr) {
        record.window = launcher_window;
        std::printf("kv3: the game took the launcher's window\n");
    } else {
        // Differs from the old game: it made its window 1280 x 960 whatever --window asked for.
        if (size.width < 1 || size.height < 1) size = kDefaultWindowSize;
        record.window =
            SDL_CreateWindow(kGameTitle, size.width, size.height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        record.width = size.width;
        record.height = size.height;
        if (record.window == nullptr) {
            std::fprintf(stderr, "kv3: SDL_CreateWindow: %s\n", SDL_GetError());
            return false;
        }
        // The claim below syncs the window, and SDL's X11 sync waits a round
        // of 10 ms for a hidden window it was never given a size and a place
        // for. Given the size it has and the centred place the game's own
        // window gets anyway, the sync ends at once.
        record.resize_fitted(size.width, size.height, false);
    }
    if (!SDL_ClaimWindowForGPUDevice(record.device, record.window)) {
        std::fprintf(stderr, "kv3: SDL_ClaimWindowForGPUDevice: %s\n", SDL_GetError());
        return false;
    }
    record.claimed_ = true;

    record.renderer.reset();
    record.renderer = std::make_unique<SdlRender3D>(record.device, record.window);
    record.renderer->set_window_frame(&record.frame);
    return record.renderer->ready();
}

bool& gpu_freed_at_exit() {
    static bool freed_at_exit = false;
    return freed_at_exit;
}

SdlWindow::~SdlWindow() {
    if (gpu_freed_at_exit() && !validation_ && device != nullptr) {
        leave_gpu_to_exit();
    } else {
        destroy_all(nullptr);
    }
}

void SdlWindow::leave_gpu_to_exit() {
    close_window(nullptr);
    // Held where the leak checkers look: not lost, only never freed. The
    // renderer reads the window's frame no more: nothing draws after the session.
    struct LeftGpu {
        std::unique_ptr<SdlRender3D> renderer;
        SDL_GPUDevice* device = nullptr;
    };
    static std::vector<LeftGpu>* const left = new std::vector<LeftGpu>;
    left->push_back(LeftGpu{std::move(renderer), device});
    device = nullptr;
}

void SdlWindow::destroy_all(SDL_Window* keep) {
    renderer.reset();
    close_window(keep);
    if (device != nullptr) SDL_DestroyGPUDevice(device);
    device = nullptr;
}

void SdlWindow::close_window(SDL_Window* keep) {
    // The release waits for the GPU to finish the frames given to it.
    if (claimed_ && device != nullptr && window != nullptr) SDL_ReleaseWindowFromGPUDevice(device, window);
    claimed_ = false;
    if (window != nullptr && window != keep) SDL_DestroyWindow(window);
    window = nullptr;
}

void SdlWindow::resize_fitted(std::int32_t w, std::int32_t h, bool fit) {
    WindowSize target{w, h};
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    if (fit && display != 0) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(display, &usable)) target = fit_to_usable(target, usable.w, usable.h);
    }
    SDL_SetWindowSize(window, target.width, target.height);
    const int centred = display != 0 ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display))
                                     : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_SetWindowPosition(window, centred, centred);
}

std::uint32_t SdlWindow::create(const std::string& title, std::int32_t w, std::int32_t h) {
    if (window == nullptr) return 0;
    width = w;
    height = h;
    if (fullscreen) {
        SDL_SetWindowTitle(window, title.empty() ? kGameTitle : title.c_str());
    } else {
        // Differs from the old game: a size larger than the display (a mode or a
        // --window size made for a bigger screen) opened a window that ran off
        // it; such a window is fitted to the display, keeping its shape.
        bool larger = false;
        const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
        SDL_Rect usable;
        if (!hidden && display != 0 && SDL_GetDisplayUsableBounds(display, &usable))
            larger = w > usable.w || h > usable.h;
        resize_fitted(w, h, larger);
        SDL_SyncWindow(window);
        if (!title.empty()) SDL_SetWindowTitle(window, title.c_str());
    }
    return kWindowHandle;
}

void SdlWindow::set_title(const std::string& title) {
    if (window != nullptr) SDL_SetWindowTitle(window, title.c_str());
}

void SdlWindow::show() {
    if (window == nullptr || hidden) return;
    if (fullscreen) {
        SDL_SetWindowFullscreen(window, true);
        SDL_SyncWindow(window);
    }
    SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    if (fullscreen) cover_display();
}

void SdlWindow::cover_display() {
    SDL_SyncWindow(window);
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    SDL_Rect bounds;
    if (display == 0 || !SDL_GetDisplayBounds(display, &bounds) || bounds.w <= 0 || bounds.h <= 0) return;
    int w = 0;
    int h = 0;
    if (!SDL_GetWindowSize(window, &w, &h) || (w == bounds.w && h == bounds.h)) return;
    // Without a window manager (a bare X server) the switch to the full screen
    // is asked for and never made: the window kept its first size, and the
    // desktop-sized mode was drawn letterboxed in it. Such a window is made to
    // cover the display itself, without a border, so the mode fills it.
    std::printf("kv3: the full screen was not given (the window %d x %d on a display of %d x %d): the window "
                "covers the display\n",
                w, h, bounds.w, bounds.h);
    std::fflush(stdout);
    SDL_SetWindowFullscreen(window, false);
    SDL_SyncWindow(window);
    SDL_SetWindowBordered(window, false);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SyncWindow(window);
    covering_ = true;
}

void SdlWindow::size(std::int32_t& w, std::int32_t& h) {
    int sw = 0;
    int sh = 0;
    if (window != nullptr && !SDL_GetWindowSize(window, &sw, &sh)) {
        sw = 0;
        sh = 0;
    }
    w = sw;
    h = sh;
}

void SdlWindow::set_frame(std::int32_t frame_width, std::int32_t frame_height, std::int32_t logical_width,
                          std::int32_t logical_height) {
    frame.frame_width = frame_width;
    frame.frame_height = frame_height;
    frame.logical_width = logical_width;
    frame.logical_height = logical_height;
    frame.keep_aspect = true;
    if (window == nullptr || !auto_size || fullscreen) return;
    // Differs from the old game: its search for the multiple never ended for a frame below 1 pixel.
    if (frame_width < 1 || frame_height < 1) return;
    const WindowSize target = frame_multiple(frame_width, frame_height);
    resize_fitted(target.width, target.height, !hidden);
    SDL_SyncWindow(window);
}

void SdlWindow::set_fullscreen(bool on) {
    if (window == nullptr || hidden || fullscreen == on) return;
    fullscreen = on;
    if (on) {
        SDL_SetWindowFullscreen(window, true);
        cover_display();
    } else {
        SDL_SetWindowFullscreen(window, false);
        if (covering_) SDL_SetWindowBordered(window, true);
        covering_ = false;
        WindowSize target{width, height};
        // A frame below 1 pixel has no multiple (see set_frame): the size from create stays.
        if (frame.keep_aspect && auto_size && frame.frame_width >= 1 && frame.frame_height >= 1) {
            target = frame_multiple(frame.frame_width, frame.frame_height);
        }
        resize_fitted(target.width, target.height, true);
    }
    SDL_SyncWindow(window);
}

bool SdlWindow::desktop_size(std::int32_t& w, std::int32_t& h) {
    if (window == nullptr || !desktop_sizing) return false;
    SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    if (display == 0) display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display);
    if (mode == nullptr || mode->w <= 0 || mode->h <= 0) return false;
    w = mode->w;
    h = mode->h;
    return true;
}

}  // namespace sdlfe
