// The window with its own GPU device and renderer; needs a display (run under
// a virtual one). Without a display these tests skip, or fail when
// KV3_REQUIRE_DISPLAY is set.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "sdlfe/render/tests/gpu_session.h"
#include "sdlfe/window/driver_preload.h"
#include "sdlfe/window/focus.h"
#include "sdlfe/window/window.h"

namespace {

const char* const kValidationTail = ", validation asked for (where its layer is installed)";

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sdlfe::test::display_present()) {
            if (sdlfe::test::display_required()) FAIL() << "no display, and KV3_REQUIRE_DISPLAY is set";
            GTEST_SKIP() << "no display; run under xvfb-run";
        }
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        inited_ = true;
    }
    void TearDown() override {
        record.reset();
        if (inited_) SDL_Quit();
    }

    // A fresh record with its device, window and renderer; what it printed
    // on standard output goes to `printed`.
    bool make(bool hidden, SDL_Window* launcher = nullptr, sdlfe::WindowSize size = sdlfe::kDefaultWindowSize) {
        record = std::make_unique<sdlfe::SdlWindow>();
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const bool ok = sdlfe::create_gpu_device(*record, hidden, launcher, size);
        std::fflush(stdout);
        printed = testing::internal::GetCapturedStdout();
        return ok;
    }

    std::pair<int, int> window_size() const {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(record->window, &w, &h);
        return {w, h};
    }

    std::unique_ptr<sdlfe::SdlWindow> record;
    std::string printed;

private:
    bool inited_ = false;
};

struct DebugCase {
    const char* name;
    const char* value;
    bool validation;
};

// Test names carry the printed parameter: its name, not its bytes.
void PrintTo(const DebugCase& c, std::ostream* os) {
    *os << c.name;
}

class GameWindowDebug : public GameWindow, public ::testing::WithParamInterface<DebugCase> {};

// Each value of KV3_GPU_DEBUG gets its own device, window and renderer.
TEST_P(GameWindowDebug, CreatesDeviceWindowAndRendererWithTheLogLine) {
    const DebugCase c = GetParam();
    ScopedEnv env("KV3_GPU_DEBUG", c.value);
    ASSERT_TRUE(make(true)) << SDL_GetError();
    ASSERT_NE(record->device, nullptr);
    ASSERT_NE(record->window, nullptr);
    ASSERT_NE(record->renderer, nullptr);
    EXPECT_TRUE(record->renderer->ready());
    EXPECT_TRUE(record->hidden);

    const std::string line = std::string("kv3: GPU: ?; driver not given; SDL GPU ") +
                             SDL_GetGPUDeviceDriver(record->device) + (c.validation ? kValidationTail : "") +
                             "\n";
    // Validation that could not be had is dropped with a line of its own first.
    const std::string dropped = "kv3: GPU: no device with validation (";
    if (printed != line) {
        EXPECT_TRUE(c.validation) << printed;
        EXPECT_EQ(printed.rfind(dropped, 0), 0u) << printed;
        ASSERT_GE(printed.size(), line.size());
        EXPECT_EQ(printed.substr(printed.size() - line.size()), line);
    }

    const SDL_WindowFlags flags = SDL_GetWindowFlags(record->window);
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(record->window)), "Korvash 3");
    EXPECT_EQ(window_size(), std::make_pair(1280, 960));
}

// The GPU driver loaded on a thread of its own beforehand, done before the
// device is made and let go once it is, as a session does: the device and its
// renderer are made, and one made after the preload is gone as well. A loader that is not there
// or another driver asked of SDL loads nothing, and changes nothing.
TEST_F(GameWindow, TheDriversPreloadLeavesTheDeviceAsItIs) {
    const struct {
        const char* hint;
        const char* value;
    } cases[] = {{nullptr, nullptr},
                 {"SDL_VULKAN_LIBRARY", "/nonexistent/libvulkan.so.1"},
                 {"SDL_GPU_DRIVER", "direct3d12"}};
    for (const auto& c : cases) {
        const std::string what =
            c.hint != nullptr ? std::string(c.hint) + "=" + c.value : "as the session starts";
        std::optional<sdlfe::DriverPreload> preload;
        if (c.hint != nullptr) SDL_SetHint(c.hint, c.value);
        preload.emplace();
        if (c.hint != nullptr) SDL_ResetHint(c.hint);
        // The load is done before the device is made, as in a session.
        preload->finish();
        ASSERT_TRUE(make(true)) << what << ": " << SDL_GetError();
        preload.reset();
        EXPECT_TRUE(record->renderer->ready()) << what;
        ASSERT_TRUE(make(true)) << what << ": " << SDL_GetError();
        EXPECT_TRUE(record->renderer->ready()) << what;
    }
}

// A program whose session is its last use of the GPU: the record's end
// closes the window at once and leaves the device, still working, to the
// process's exit.
TEST_F(GameWindow, TheLastSessionsEndClosesTheWindowAndLeavesTheDeviceToTheExit) {
    struct SwitchReset {
        ~SwitchReset() { sdlfe::gpu_freed_at_exit() = false; }
    } const switch_reset;
    sdlfe::gpu_freed_at_exit() = true;
    ASSERT_TRUE(make(true)) << SDL_GetError();
    SDL_GPUDevice* const device = record->device;
    record.reset();
    int windows = -1;
    SDL_free(SDL_GetWindows(&windows));
    EXPECT_EQ(windows, 0);
    SDL_GPUTextureCreateInfo info{};
    info.type = SDL_GPU_TEXTURETYPE_2D;
    info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    info.width = 4;
    info.height = 4;
    info.layer_count_or_depth = 1;
    info.num_levels = 1;
    SDL_GPUTexture* const texture = SDL_CreateGPUTexture(device, &info);
    EXPECT_NE(texture, nullptr) << SDL_GetError();
    if (texture != nullptr) SDL_ReleaseGPUTexture(device, texture);
}

// --window WxH: the window is that size from the start, before the game sizes
// it; a size below one pixel falls back to 1280 x 960.
TEST_F(GameWindow, TheAskedSizeIsTheWindowsFromTheStart) {
    const std::pair<sdlfe::WindowSize, std::pair<int, int>> cases[] = {
        {{800, 600}, {800, 600}}, {{1280, 960}, {1280, 960}}, {{0, 600}, {1280, 960}}};
    for (const auto& [asked, want] : cases) {
        SCOPED_TRACE(asked.width);
        ASSERT_TRUE(make(true, nullptr, asked)) << SDL_GetError();
        EXPECT_EQ(window_size(), want);
        EXPECT_EQ(std::make_pair(record->width, record->height), want);
    }
}

INSTANTIATE_TEST_SUITE_P(KV3_GPU_DEBUG, GameWindowDebug,
                         ::testing::Values(DebugCase{"unset", nullptr, false}, DebugCase{"empty", "", false},
                                           DebugCase{"zero", "0", false}, DebugCase{"one", "1", true},
                                           DebugCase{"zero_zero", "00", true},
                                           DebugCase{"zero_x", "0x", true}),
                         [](const ::testing::TestParamInfo<DebugCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(GameWindow, TakesTheLaunchersWindow) {
    SDL_Window* launcher = SDL_CreateWindow("launcher", 800, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(launcher, nullptr) << SDL_GetError();
    // The record owns the launcher's window from here on.
    ASSERT_TRUE(make(false, launcher)) << SDL_GetError();
    EXPECT_NE(printed.find("kv3: the game took the launcher's window\n"), std::string::npos) << printed;
    EXPECT_EQ(record->window, launcher);
    EXPECT_FALSE(record->hidden);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(launcher)), "launcher");
    EXPECT_EQ(window_size(), std::make_pair(800, 600));
    EXPECT_TRUE(record->renderer->ready());
}

TEST_F(GameWindow, HiddenWindowTakesTheFrameMultipleUnfitted) {
    ASSERT_TRUE(make(true));
    struct Case {
        std::int32_t fw, fh, w, h;
    };
    // 1600 x 1200 is taller than the display: a hidden window is not fitted.
    const Case cases[] = {
        {640, 480, 1280, 960}, {800, 600, 1600, 1200}, {1280, 960, 1280, 960}, {320, 200, 1280, 800}};
    for (const Case& c : cases) {
        record->set_frame(c.fw, c.fh, 640, 480);
        EXPECT_EQ(window_size(), std::make_pair(c.w, c.h)) << c.fw << "x" << c.fh;
        std::int32_t w = 0;
        std::int32_t h = 0;
        record->size(w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(record->frame.frame_width, c.fw);
        EXPECT_EQ(record->frame.frame_height, c.fh);
        EXPECT_TRUE(record->frame.keep_aspect);
    }
}

TEST_F(GameWindow, ShownWindowIsFittedToTheDisplay) {
    ASSERT_TRUE(make(false));
    SDL_Rect usable;
    ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(record->window), &usable))
        << SDL_GetError();
    for (const auto& [fw, fh] : {std::pair{640, 480}, std::pair{800, 600}}) {
        record->set_frame(fw, fh, fw, fh);
        const sdlfe::WindowSize want =
            sdlfe::fit_to_usable(sdlfe::frame_multiple(fw, fh), usable.w, usable.h);
        EXPECT_EQ(window_size(), std::make_pair(want.width, want.height))
            << fw << "x" << fh << " on " << usable.w << "x" << usable.h;
    }
}

TEST_F(GameWindow, FrameWithoutResizing) {
    ASSERT_TRUE(make(true));
    // Auto size off (--window WxH): the frame is stored, the window stays.
    record->auto_size = false;
    record->set_frame(800, 600, 640, 480);
    EXPECT_EQ(window_size(), std::make_pair(1280, 960));
    EXPECT_EQ(record->frame.frame_width, 800);
    EXPECT_EQ(record->frame.logical_width, 640);
    EXPECT_TRUE(record->frame.keep_aspect);

    // A fullscreen window is never resized by the frame.
    record->auto_size = true;
    record->fullscreen = true;
    record->set_frame(800, 600, 800, 600);
    EXPECT_EQ(window_size(), std::make_pair(1280, 960));

    // A frame below 1 pixel is stored and the window stays as it is.
    record->fullscreen = false;
    struct Frame {
        std::int32_t w, h;
    };
    for (const Frame f : {Frame{0, 480}, Frame{640, 0}, Frame{-640, 480}, Frame{0, 0}}) {
        record->set_frame(f.w, f.h, 7, 9);
        EXPECT_EQ(window_size(), std::make_pair(1280, 960));
        EXPECT_EQ(record->frame.frame_width, f.w);
        EXPECT_EQ(record->frame.frame_height, f.h);
        EXPECT_EQ(record->frame.logical_width, 7);
        EXPECT_EQ(record->frame.logical_height, 9);
    }
}

TEST_F(GameWindow, CreateOnFullscreenOnlyTitles) {
    ASSERT_TRUE(make(true));
    record->fullscreen = true;
    record->set_title("something else");
    EXPECT_EQ(record->create("", 1024, 768), 0x20000u);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(record->window)), "Korvash 3");
    EXPECT_EQ(window_size(), std::make_pair(1280, 960));
    EXPECT_EQ(record->width, 1024);
    EXPECT_EQ(record->height, 768);
    EXPECT_EQ(record->create("Game", 800, 600), 0x20000u);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(record->window)), "Game");

    // Windowed: resized to the asked size; an empty title leaves the title.
    record->fullscreen = false;
    EXPECT_EQ(record->create("", 1024, 768), 0x20000u);
    EXPECT_EQ(window_size(), std::make_pair(1024, 768));
    EXPECT_EQ(std::string(SDL_GetWindowTitle(record->window)), "Game");
    EXPECT_EQ(record->create("Windowed", 1000, 700), 0x20000u);
    EXPECT_EQ(window_size(), std::make_pair(1000, 700));
    EXPECT_EQ(std::string(SDL_GetWindowTitle(record->window)), "Windowed");
}

TEST_F(GameWindow, HiddenIgnoresFullscreenAndShow) {
    ASSERT_TRUE(make(true));
    record->set_fullscreen(true);
    EXPECT_FALSE(record->fullscreen);
    record->fullscreen = true;
    record->show();
    record->set_fullscreen(false);
    EXPECT_TRUE(record->fullscreen);
    const SDL_WindowFlags flags = SDL_GetWindowFlags(record->window);
    EXPECT_NE(flags & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(GameWindow, LeavingFullscreenTakesTheWindowedSize) {
    ASSERT_TRUE(make(false));
    SDL_Rect usable;
    ASSERT_TRUE(SDL_GetDisplayUsableBounds(SDL_GetDisplayForWindow(record->window), &usable));
    record->fullscreen = true;
    record->create("", 1000, 700);
    // Before any frame: the size from create.
    record->set_fullscreen(false);
    EXPECT_FALSE(record->fullscreen);
    sdlfe::WindowSize want = sdlfe::fit_to_usable({1000, 700}, usable.w, usable.h);
    EXPECT_EQ(window_size(), std::make_pair(want.width, want.height));
    // Already windowed: nothing changes.
    ASSERT_TRUE(sdlfe::test::resize_window(record->window, 640, 480));
    record->set_fullscreen(false);
    EXPECT_EQ(window_size(), std::make_pair(640, 480));

    // With a frame (stored while fullscreen): the frame's multiple.
    record->fullscreen = true;
    record->set_frame(800, 600, 800, 600);
    record->set_fullscreen(false);
    want = sdlfe::fit_to_usable({1600, 1200}, usable.w, usable.h);
    EXPECT_EQ(window_size(), std::make_pair(want.width, want.height));

    // Auto size off: the size from create again.
    record->fullscreen = true;
    record->auto_size = false;
    record->set_fullscreen(false);
    want = sdlfe::fit_to_usable({1000, 700}, usable.w, usable.h);
    EXPECT_EQ(window_size(), std::make_pair(want.width, want.height));
}

TEST_F(GameWindow, DesktopSize) {
    ASSERT_TRUE(make(true));
    std::int32_t w = -1;
    std::int32_t h = -1;
    EXPECT_FALSE(record->desktop_size(w, h));
    EXPECT_EQ(w, -1);
    record->desktop_sizing = true;
    ASSERT_TRUE(record->desktop_size(w, h));
    const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(SDL_GetPrimaryDisplay());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(w, mode->w);
    EXPECT_EQ(h, mode->h);
    EXPECT_GT(w, 0);
}

TEST_F(GameWindow, FocusReportAndRepairsOnThisSystem) {
    SDL_Window* window = SDL_CreateWindow("focus", 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_EQ(
        sdlfe::describe_focus(window),
        "SDL's keyboard focus none, mouse focus none, input-focus flag 0, mouse-focus flag 0, relative 0, "
        "the foreground window none, the cursor's clip (unread) 0,0-0,0");
    // No native handle here: the watch follows SDL's keyboard focus (none on
    // a hidden window) and the repairs do nothing.
    sdlfe::FocusWatch watch{window};
    EXPECT_FALSE(watch());
    EXPECT_FALSE(sdlfe::release_stuck_clip(window));
    EXPECT_FALSE(sdlfe::nudge_activation(window));
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sdlfe::nudge_focus(window));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    SDL_DestroyWindow(window);
}

}  // namespace
