/*
 * Checks how a video mode number becomes the render, window and display rectangles in the options
 * block, and how positions and camera views are converted between them. Tables give the expected
 * sizes per mode and per desktop size, and the tests run them through the size queries and
 * set_video_mode. The hooks log calls in order, since the order in which handles receive size and
 * origin is part of what is checked. Scaling depends on both the rectangles and the display_modes
 * switch, so a test sets the mode first and may then alter either. Switches and options block are
 * global and are put back after each test.
 */
#include "korv3/options/video_modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "draxel/switches/switches.h"
#include "korv3/options/detail_options.h"

namespace korv3 {
namespace {

// Records every call the video modes make into the game, in order.
class RecordingHooks : public OptionsHooks {
public:
    std::vector<std::string> calls;
    float view_first = 1.0f;
    float view_second = 1.0f;
    // When false, camera_fov answers 1.0 for both angles whatever view_first and view_second hold,
    // as the default hook does.
    bool has_camera = true;
    float given_h = 0.0f;
    float given_v = 0.0f;

    void camera_fov(ObjectHandle camera, float* first, float* second) override {
        calls.push_back("view_values " + std::to_string(camera));
        if (has_camera) {
            *first = view_first;
            *second = view_second;
        } else {
            *first = 1.0f;
            *second = 1.0f;
        }
    }
    void set_camera_fov(ObjectHandle camera, float horizontal, float vertical) override {
        calls.push_back("set_view " + std::to_string(camera));
        given_h = horizontal;
        given_v = vertical;
    }
    void set_window_size(ObjectHandle r, std::int32_t w, std::int32_t h) override {
        calls.push_back("render_size " + std::to_string(r) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
    }
    void set_window_origin(ObjectHandle r, std::int32_t x, std::int32_t y) override {
        calls.push_back("render_origin " + std::to_string(r) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    void set_display_size(ObjectHandle d, std::int32_t w, std::int32_t h) override {
        calls.push_back("display_size " + std::to_string(d) + " " + std::to_string(w) + "x" +
                        std::to_string(h));
    }
    void set_display_origin(ObjectHandle d, std::int32_t x, std::int32_t y) override {
        calls.push_back("display_origin " + std::to_string(d) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    void set_input_screen(std::int32_t w, std::int32_t h) override {
        calls.push_back("notice " + std::to_string(w) + "x" + std::to_string(h));
    }
    // A width of 0 or less means the size is unknown: the answer is false and the outputs are left
    // alone, so mode 16 has to use the size kept in the options block.
    bool desktop_size(std::int32_t* w, std::int32_t* h) override {
        if (desktop_w <= 0) return false;
        *w = desktop_w;
        *h = desktop_h;
        return true;
    }
    // The display's size as the window reports it; 0: not known.
    std::int32_t desktop_w = 0;
    std::int32_t desktop_h = 0;
};

// Starts from empty rectangles without handles, so calls in the log come from what the test itself
// does. Block and switches are copied before the first change and written back at the end.
class VideoModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_switches_ = switches();
        saved_block_ = options_block();
        options_block().render = ScreenRect{};
        options_block().display = ScreenRect{};
        options_block().window = ScreenRect{};
        options_block().half_size = 0;
        options_block().video_mode = 0;
        options_block().screen_width = 1920;
        options_block().screen_height = 1080;
        options_block().camera[2] = 0;
        switches().display_modes = 1;
        options_hooks_install(&hooks_);
    }
    void TearDown() override {
        // The hooks are a member of the fixture, so the global pointer to them is withdrawn before
        // they are destroyed.
        options_hooks_install(nullptr);
        options_block() = saved_block_;
        switches() = saved_switches_;
    }

    // Also checks the derived edges: x1 and y1 lie one past the rectangle, last_x and last_y are
    // its final pixel. A width of 1920 at origin 0 gives x1 1920 and last_x 1919.
    static void expect_rect(const ScreenRect& r, std::int32_t w, std::int32_t h, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(r.x0, 0);
        EXPECT_EQ(r.y0, 0);
        EXPECT_EQ(r.width, w);
        EXPECT_EQ(r.height, h);
        EXPECT_EQ(r.x1, w);
        EXPECT_EQ(r.y1, h);
        EXPECT_EQ(r.last_x, w - 1);
        EXPECT_EQ(r.last_y, h - 1);
    }

    RecordingHooks hooks_;
    Switches saved_switches_{};
    Options saved_block_{};
};

struct ModeCase {
    std::int32_t mode;
    bool display_modes;
    bool has_size;
    std::int32_t render_w, render_h;  // rendered size (320 by 240 in mode 3)
    std::int32_t window_w, window_h;  // also what video_mode_size answers
    std::int32_t display_w, display_h;
};

// In the wide modes the display is 480 high and as wide as the shape asks, rounded to nearest:
// 2560 * 480 / 1080 is 1137.8, so 1138, and 3440 * 480 / 1440 is 1146.7, so 1147. Modes 3 and 5 to
// 10 keep their own size, even the 5:4 mode 9. With the switch off, modes 11 and up have no size,
// while 3 and 10 are unaffected.
const ModeCase kModeCases[] = {
    {0, true, false, 0, 0, 0, 0, 0, 0},
    {1, true, false, 0, 0, 0, 0, 0, 0},
    {2, true, false, 0, 0, 0, 0, 0, 0},
    {3, true, true, 320, 240, 640, 480, 640, 480},
    {3, false, true, 320, 240, 640, 480, 640, 480},
    {4, true, false, 0, 0, 0, 0, 0, 0},
    {5, true, true, 640, 480, 640, 480, 640, 480},
    {6, true, true, 800, 600, 800, 600, 800, 600},
    {7, true, true, 1024, 768, 1024, 768, 1024, 768},
    {8, true, true, 1152, 864, 1152, 864, 1152, 864},
    {9, true, true, 1280, 1024, 1280, 1024, 1280, 1024},
    {10, true, true, 1600, 1200, 1600, 1200, 1600, 1200},
    {10, false, true, 1600, 1200, 1600, 1200, 1600, 1200},
    {11, true, true, 1280, 720, 1280, 720, 853, 480},
    {12, true, true, 1600, 900, 1600, 900, 853, 480},
    {13, true, true, 1920, 1080, 1920, 1080, 853, 480},
    {14, true, true, 2560, 1440, 2560, 1440, 853, 480},
    {15, true, true, 3840, 2160, 3840, 2160, 853, 480},
    {16, true, true, 1920, 1080, 1920, 1080, 853, 480},  // desktop 1920 by 1080
    {17, true, true, 2560, 1080, 2560, 1080, 1138, 480},
    {18, true, true, 3440, 1440, 3440, 1440, 1147, 480},
    {19, true, true, 3840, 1080, 3840, 1080, 1707, 480},
    {20, true, true, 5120, 1440, 5120, 1440, 1707, 480},
    {21, true, false, 0, 0, 0, 0, 0, 0},
    {-1, true, false, 0, 0, 0, 0, 0, 0},
    {11, false, false, 0, 0, 0, 0, 0, 0},
    {13, false, false, 0, 0, 0, 0, 0, 0},
    {16, false, false, 0, 0, 0, 0, 0, 0},
    {20, false, false, 0, 0, 0, 0, 0, 0},
};

TEST_F(VideoModesTest, ModeSizesFollowTheTable) {
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.display_modes ? " on" : " off"));
        switches().display_modes = c.display_modes ? 1 : 0;
        // No mode has a size of -7, so finding it afterwards proves that a refused query left the
        // outputs alone.
        std::int32_t w = -7, h = -7;
        EXPECT_EQ(video_mode_size(c.mode, w, h), c.has_size);
        if (c.has_size) {
            EXPECT_EQ(w, c.window_w);
            EXPECT_EQ(h, c.window_h);
            EXPECT_LE(w, kMaxModeWidth);
            EXPECT_LE(h, kMaxModeHeight);
        } else {
            EXPECT_EQ(w, -7);
            EXPECT_EQ(h, -7);
        }
        w = h = -7;
        EXPECT_EQ(video_mode_display_size(c.mode, w, h), c.has_size);
        if (c.has_size) {
            EXPECT_EQ(w, c.display_w);
            EXPECT_EQ(h, c.display_h);
        }
    }
}

TEST_F(VideoModesTest, SettingAModeSizesTheRectangles) {
    for (const ModeCase& c : kModeCases) {
        // A mode without a size keeps the rectangles of the mode before it, so its zeros in the
        // table are not sizes to expect; ModeWithoutSizeOnlyReoriginsTheRectangles covers that
        // case.
        if (!c.has_size) continue;
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.display_modes ? " on" : " off"));
        switches().display_modes = c.display_modes ? 1 : 0;
        hooks_.calls.clear();
        set_video_mode(c.mode);
        EXPECT_EQ(video_mode(), c.mode);
        expect_rect(render_rect(), c.render_w, c.render_h, "render");
        expect_rect(window_rect(), c.window_w, c.window_h, "window");
        expect_rect(display_rect(), c.display_w, c.display_h, "display");
        EXPECT_EQ(display_width(), c.display_w);
        EXPECT_EQ(display_height(), c.display_h);
        EXPECT_EQ(window_height(), c.window_h);
        EXPECT_EQ(display_depth(), 16);
        EXPECT_EQ(half_size_render(), c.mode == 3 ? 1 : 0);
        // Without handles the only call is the screen-size notice.
        ASSERT_EQ(hooks_.calls.size(), 1u);
        EXPECT_EQ(hooks_.calls[0],
                  "notice " + std::to_string(c.display_w) + "x" + std::to_string(c.display_h));
        // Scaling is on when the switch is set and display and render differ in either direction
        // of size. This includes mode 3, where 640 by 480 is rendered at 320 by 240.
        const bool wide = c.display_w != c.render_w || c.display_h != c.render_h;
        EXPECT_EQ(screen_scaling_active(), c.display_modes && wide);
    }
}

struct DesktopCase {
    std::int32_t screen_w, screen_h;
    std::int32_t w, h;
    std::int32_t display_w, display_h;
};

// Sizes are kept within 640 to 7680 by 480 to 2160. Too large a desktop is shrunk with rounding
// and its shape kept, and only then are the lower limits applied: 100 by 9000 shrinks to 24 by
// 2160 and is widened to 640. The display is 480 high unless that makes it narrower than 640; 1280
// by 1024 would give 600, so it becomes 640 by 512. The largest ints need products wider than 32
// bits.
const DesktopCase kDesktopCases[] = {
    {1920, 1080, 1920, 1080, 853, 480},
    {600, 400, 640, 480, 640, 480},
    {0, 0, 640, 480, 640, 480},
    {-5, -5, 640, 480, 640, 480},
    {1000, 400, 1000, 480, 1000, 480},
    {7680, 2160, 7680, 2160, 1707, 480},
    {10000, 2000, 7680, 1536, 2400, 480},  // (2000 * 7680 + 5000) / 10000 = 1536
    {3000, 5000, 1296, 2160, 640, 1067},   // (3000 * 2160 + 2500) / 5000 = 1296; 640 wide, shape kept
    {100, 9000, 640, 2160, 640, 2160},     // too narrow: kept at 640
    {20000, 100, 7680, 480, 7680, 480},    // too flat: kept at 480
    {2147483647, 2147483647, 2160, 2160, 640, 640},  // square: 2160 high
    // Narrower than 4:3: the display is 640 wide, not 600 (the HUD and the reticle whole).
    {1280, 1024, 1280, 1024, 640, 512},
    {1600, 1280, 1600, 1280, 640, 512},
    {1440, 1080, 1440, 1080, 640, 480},
    {1000, 1000, 1000, 1000, 640, 640},
    {7681, 480, 7680, 480, 7680, 480},
};

TEST_F(VideoModesTest, DesktopModeFitsTheDesktop) {
    for (const DesktopCase& c : kDesktopCases) {
        SCOPED_TRACE(std::to_string(c.screen_w) + "x" + std::to_string(c.screen_h));
        // The hooks know no desktop size in this test, so mode 16 works from these two fields and
        // set_video_mode leads to the same sizes as the queries.
        options_block().screen_width = c.screen_w;
        options_block().screen_height = c.screen_h;
        std::int32_t w = 0, h = 0;
        ASSERT_TRUE(video_mode_size(16, w, h));
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        ASSERT_TRUE(video_mode_display_size(16, w, h));
        EXPECT_EQ(w, c.display_w);
        EXPECT_EQ(h, c.display_h);
        set_video_mode(16);
        expect_rect(render_rect(), c.w, c.h, "render");
        expect_rect(window_rect(), c.w, c.h, "window");
        expect_rect(display_rect(), c.display_w, c.display_h, "display");
    }
}

// Mode 16 takes the display's size whenever the window can tell it: a size
// kept from another display (1920 by 1080) gives way to the 1280 by 1024 one
// the window is on now, and is kept; without the display's word the kept size
// stays.
TEST_F(VideoModesTest, DesktopModeTakesTheDisplaysSizeWhenKnown) {
    options_block().screen_width = 1920;
    options_block().screen_height = 1080;
    hooks_.desktop_w = 1280;
    hooks_.desktop_h = 1024;
    set_video_mode(16);
    expect_rect(render_rect(), 1280, 1024, "render");
    expect_rect(window_rect(), 1280, 1024, "window");
    expect_rect(display_rect(), 640, 512, "display");
    EXPECT_EQ(options_block().screen_width, 1280);
    EXPECT_EQ(options_block().screen_height, 1024);
    // From here desktop_size answers false, as if the window could not tell its display's size.
    hooks_.desktop_w = 0;
    options_block().screen_width = 1600;
    options_block().screen_height = 900;
    set_video_mode(16);
    expect_rect(window_rect(), 1600, 900, "window without the display's word");
}

TEST_F(VideoModesTest, ModeWithoutSizeOnlyReoriginsTheRectangles) {
    set_video_mode(13);
    Options& o = options_block();
    // Moves the origins and changes the depth by hand. Setting a mode without a size must bring
    // the origins back to 0 and the depth to 16, but leave width and height as mode 13 set them.
    o.render.x0 = 5;
    o.render.y0 = 7;
    o.display.x0 = 11;
    o.display.y0 = 13;
    o.display.depth = 32;
    o.window.x0 = 3;
    o.window.y0 = 4;
    hooks_.calls.clear();
    std::int32_t w = -1, h = -1;
    EXPECT_FALSE(video_mode_size(4, w, h));
    set_video_mode(4);
    EXPECT_EQ(video_mode(), 4);
    expect_rect(render_rect(), 1920, 1080, "render");
    expect_rect(window_rect(), 1920, 1080, "window");
    expect_rect(display_rect(), 853, 480, "display");
    EXPECT_EQ(display_depth(), 16);
    // The input side is told the display size even though the mode brought no new one.
    EXPECT_EQ(hooks_.calls, std::vector<std::string>{"notice 853x480"});

    // Leaving mode 3 through a mode without a size keeps the half-size render.
    set_video_mode(3);
    set_video_mode(0);
    EXPECT_EQ(half_size_render(), 1);
    expect_rect(render_rect(), 320, 240, "render after mode 0");
}

TEST_F(VideoModesTest, HandlesAreGivenSizeThenOrigin) {
    // Handle 0 means there is nothing to size, so storing it may not call the game.
    set_render_handle(0);
    set_display_handle(0);
    EXPECT_TRUE(hooks_.calls.empty());

    set_video_mode(7);
    hooks_.calls.clear();
    set_render_handle(21);
    set_display_handle(22);
    EXPECT_EQ(render_rect().handle, 21);
    EXPECT_EQ(display_rect().handle, 22);
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"render_size 21 1024x768", "render_origin 21 0,0",
                                                      "display_size 22 1024x768", "display_origin 22 0,0"}));

    hooks_.calls.clear();
    // A mode change first gives the handles the size and origin still in force, then the new
    // sizes, and ends with the notice. The origin is not sent again after the new size.
    set_video_mode(3);
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"render_size 21 1024x768", "render_origin 21 0,0",
                                                      "display_size 22 1024x768", "display_origin 22 0,0",
                                                      "render_size 21 320x240", "display_size 22 640x480",
                                                      "notice 640x480"}));

    hooks_.calls.clear();
    set_video_mode(13);
    EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"render_size 21 320x240", "render_origin 21 0,0",
                                                      "display_size 22 640x480", "display_origin 22 0,0",
                                                      "render_size 21 1920x1080", "display_size 22 853x480",
                                                      "notice 853x480"}));
    // The handles live in the same rectangles as the sizes, so a mode change has to write the
    // sizes without clearing them.
    EXPECT_EQ(render_rect().handle, 21);
    EXPECT_EQ(display_rect().handle, 22);
}

TEST_F(VideoModesTest, WideModeScalesRectanglesAndPoints) {
    set_video_mode(13);
    ASSERT_TRUE(screen_scaling_active());

    struct RectCase {
        std::int32_t x, y, w, h;
        std::int32_t rx, ry, rw, rh;
    };
    // Both edges are scaled and cut to whole pixels, and the size is their difference, so
    // neighbouring rectangles meet without a gap. In the second row the bottom edge is 70 * 1080 /
    // 480 = 157.5, cut to 157, and 157 - 45 = 112. In the third a single pixel spans 1917 to 1920
    // and becomes 3 wide.
    const RectCase cases[] = {
        {0, 0, 853, 480, 0, 0, 1920, 1080},
        {10, 20, 100, 50, 22, 45, 225, 112},  // 19200 / 853 = 22; 211200 / 853 - 22 = 225
        {852, 479, 1, 1, 1917, 1077, 3, 3},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const RectCase& c : cases) {
        std::int32_t x = c.x, y = c.y, w = c.w, h = c.h;
        scale_rect_between_screens(x, y, w, h);
        EXPECT_EQ(x, c.rx) << c.x;
        EXPECT_EQ(y, c.ry) << c.y;
        EXPECT_EQ(w, c.rw) << c.w;
        EXPECT_EQ(h, c.rh) << c.h;
    }

    float x = 853.0f, y = 480.0f;
    display_to_render_xy(x, y);
    EXPECT_FLOAT_EQ(x, 1920.0f);
    EXPECT_FLOAT_EQ(y, 1080.0f);
    render_to_display_xy(x, y);
    EXPECT_FLOAT_EQ(x, 853.0f);
    EXPECT_FLOAT_EQ(y, 480.0f);
    x = -853.0f;  // no clamping in the size mapping
    y = 0.0f;
    display_to_render_xy(x, y);
    EXPECT_FLOAT_EQ(x, -1920.0f);

    struct PointCase {
        float x, y;
        float rx, ry;
    };
    // Unlike the xy mapping, points are held inside the target rectangle: 853 maps to 1920 and is
    // brought back to the last pixel, 1919, and negative positions go to 0.
    const PointCase to_render[] = {
        {426.5f, 240.0f, 960.0f, 540.0f},
        {-5.0f, -5.0f, 0.0f, 0.0f},
        {853.0f, 480.0f, 1919.0f, 1079.0f},
    };
    for (const PointCase& c : to_render) {
        float p[2] = {c.x, c.y};
        display_to_render_point(p);
        EXPECT_FLOAT_EQ(p[0], c.rx) << c.x;
        EXPECT_FLOAT_EQ(p[1], c.ry) << c.y;
    }
    const PointCase to_display[] = {
        {960.0f, 540.0f, 426.5f, 240.0f},
        {5000.0f, 5000.0f, 852.0f, 479.0f},
        {-1.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const PointCase& c : to_display) {
        float p[2] = {c.x, c.y};
        render_to_display_point(p);
        EXPECT_FLOAT_EQ(p[0], c.rx) << c.x;
        EXPECT_FLOAT_EQ(p[1], c.ry) << c.y;
    }
}

TEST_F(VideoModesTest, PointMappingUsesOrigins) {
    set_video_mode(13);
    Options& o = options_block();
    o.display.x0 = 100;
    o.display.y0 = 50;
    o.render.x0 = 10;
    o.render.y0 = 20;
    // The limits of the point mapping are last_x and last_y, which do not move by themselves when
    // an origin is written directly, so the test shifts them to match.
    o.render.last_x = 10 + 1920 - 1;
    o.render.last_y = 20 + 1080 - 1;
    o.display.last_x = 100 + 853 - 1;
    o.display.last_y = 50 + 480 - 1;
    float p[2] = {100.0f, 50.0f};
    display_to_render_point(p);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 20.0f);
    // The source origin is subtracted before scaling and the target origin added after it: 970 -
    // 10 = 960, 960 * 853 / 1920 = 426.5, plus 100 gives 526.5.
    p[0] = 10.0f + 960.0f;
    p[1] = 20.0f + 540.0f;
    render_to_display_point(p);
    EXPECT_FLOAT_EQ(p[0], 100.0f + 426.5f);
    EXPECT_FLOAT_EQ(p[1], 50.0f + 240.0f);
    // This point lies left of and above the render area. It would map to about 95.6 and 41.1,
    // outside the display, and is held at the display's origin.
    p[0] = 0.0f;
    p[1] = 0.0f;
    render_to_display_point(p);
    EXPECT_FLOAT_EQ(p[0], 100.0f);
    EXPECT_FLOAT_EQ(p[1], 50.0f);
}

TEST_F(VideoModesTest, FourByThreeModeChangesNothing) {
    set_video_mode(13);
    // Coming from a wide mode shows that no scaling is left over once a 4:3 mode is set.
    set_video_mode(7);
    EXPECT_FALSE(screen_scaling_active());
    std::int32_t x = 10, y = 20, w = 30, h = 40;
    scale_rect_between_screens(x, y, w, h);
    EXPECT_EQ((std::vector<std::int32_t>{x, y, w, h}), (std::vector<std::int32_t>{10, 20, 30, 40}));
    float fx = 2000.0f, fy = -3.5f;
    display_to_render_xy(fx, fy);
    render_to_display_xy(fx, fy);
    float p[2] = {2000.0f, -3.5f};
    display_to_render_point(p);
    render_to_display_point(p);
    EXPECT_EQ(fx, 2000.0f);
    EXPECT_EQ(fy, -3.5f);
    EXPECT_EQ(p[0], 2000.0f);  // no clamping either
    EXPECT_EQ(p[1], -3.5f);
}

TEST_F(VideoModesTest, WideModeWithSwitchOffDoesNotScale) {
    set_video_mode(13);
    // The switch goes off after the mode was set, so the rectangles still differ in size; the
    // scaling functions must look at the switch at the time of the call.
    switches().display_modes = 0;
    EXPECT_FALSE(screen_scaling_active());
    std::int32_t x = 0, y = 0, w = 853, h = 480;
    scale_rect_between_screens(x, y, w, h);
    EXPECT_EQ(w, 853);
    EXPECT_EQ(h, 480);
}

TEST_F(VideoModesTest, DisplayWithoutSizeDoesNotScale) {
    Options& o = options_block();
    o.render.width = 640;
    o.render.height = 480;
    // Zero width differs from the render's 640, yet scaling must stay off, because mapping would
    // divide by the display's width.
    o.display.width = 0;
    o.display.height = 480;
    EXPECT_FALSE(screen_scaling_active());
    o.display.width = 640;
    EXPECT_FALSE(screen_scaling_active());
    // One row of difference in height is enough to turn scaling on; there is no tolerance.
    o.display.height = 479;
    EXPECT_TRUE(screen_scaling_active());
}

TEST_F(VideoModesTest, RenderWithoutSizeLeavesDisplayPositionsAlone) {
    Options& o = options_block();
    o.display.width = 640;
    o.display.height = 480;
    o.display.last_x = 639;
    o.display.last_y = 479;
    // Scaling counts as active because the sizes differ, but the way back to the display would
    // divide by a render size of 0, so positions have to come through unchanged.
    ASSERT_TRUE(screen_scaling_active());
    float x = 12.0f, y = 34.0f;
    render_to_display_xy(x, y);
    EXPECT_EQ(x, 12.0f);
    EXPECT_EQ(y, 34.0f);
    float p[2] = {12.0f, 34.0f};
    render_to_display_point(p);
    EXPECT_EQ(p[0], 12.0f);
    EXPECT_EQ(p[1], 34.0f);
}

TEST_F(VideoModesTest, HalfSizeModeHalvesAndDoublesPoints) {
    set_video_mode(3);
    struct Case {
        float x, y, rx, ry;
    };
    // The display has twice the pixels of the render in each direction, so positions are halved
    // and then held within 0 to 319 and 0 to 239.
    const Case to_render[] = {
        {639.0f, 479.0f, 319.0f, 239.0f},  // 319.5, 239.5 clamped to the last pixel
        {100.0f, 50.0f, 50.0f, 25.0f},
        {-4.0f, -4.0f, 0.0f, 0.0f},
    };
    for (const Case& c : to_render) {
        float p[2] = {c.x, c.y};
        display_to_render_point(p);
        EXPECT_FLOAT_EQ(p[0], c.rx) << c.x;
        EXPECT_FLOAT_EQ(p[1], c.ry) << c.y;
    }
    // Doubling 319.9 gives 639.8, past the last display pixel, so the result is held at 639.
    const Case to_display[] = {
        {50.0f, 25.0f, 100.0f, 50.0f},
        {319.9f, 239.9f, 639.0f, 479.0f},  // clamped to the window
        {-1.0f, -1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : to_display) {
        float p[2] = {c.x, c.y};
        render_to_display_point(p);
        EXPECT_FLOAT_EQ(p[0], c.rx) << c.x;
        EXPECT_FLOAT_EQ(p[1], c.ry) << c.y;
    }

    // The half-size mapping holds even with the switch off.
    switches().display_modes = 0;
    float p[2] = {639.0f, 479.0f};
    display_to_render_point(p);
    EXPECT_FLOAT_EQ(p[0], 319.0f);
    EXPECT_FLOAT_EQ(p[1], 239.0f);
}

struct CameraCase {
    std::int32_t mode;
    bool display_modes;
    float v;
    double expected_h;
};

// Expected horizontal view for a render that is not 4:3. The 4:3 angle would be 4v/3, so the
// tangent of its half, 2v/3, is scaled by the render's shape over 4/3; t cancels out. For 1920 by
// 1080 and v = 0.75, tan(0.5) = 0.5463, times 1.3333 is 0.7284, and twice its arctangent is about
// 1.259. At exactly 4:3 it gives 4v/3, the same as the proportional rule.
double wide_view(double w, double hgt, double v) {
    const double t = std::tan(v / 2.0);
    return 2.0 * std::atan(std::tan(v * 2.0 / 3.0) / ((4.0 / 3.0) * t) * (w * t / hgt));
}

TEST_F(VideoModesTest, CameraViewSuitsTheRenderShape) {
    // Renders of exactly 4:3 use width times v over height, so 1024 by 768 with 0.75 gives 1.0;
    // other shapes use wide_view. The 0.9 is widened from float, because the hook hands out a
    // float and a double 0.9 would be a slightly different angle.
    const CameraCase cases[] = {
        {7, true, 0.75f, 1024.0 * 0.75 / 768.0},
        {5, true, 0.75f, 640.0 * 0.75 / 480.0},
        {13, true, 0.75f, wide_view(1920.0, 1080.0, 0.75)},
        {19, true, 0.9f, wide_view(3840.0, 1080.0, double{0.9f})},
        {9, true, 0.75f, wide_view(1280.0, 1024.0, 0.75)},  // 5:4 is not 4:3 either
        {3, true, 0.75f, 320.0 * 0.75 / 240.0},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        switches().display_modes = c.display_modes ? 1 : 0;
        set_video_mode(c.mode);
        hooks_.calls.clear();
        // The camera's own horizontal angle is set to a value that fits none of the cases: the new
        // one must come from the vertical angle and the render's shape alone.
        hooks_.view_first = 0.3f;
        hooks_.view_second = c.v;
        set_camera_handle(77);
        EXPECT_EQ(options_block().camera[2], 77u);
        // The view is read before it is set, since the vertical angle is kept and the horizontal
        // one is worked out from it.
        EXPECT_EQ(hooks_.calls, (std::vector<std::string>{"view_values 77", "set_view 77"}));
        EXPECT_FLOAT_EQ(hooks_.given_h, static_cast<float>(c.expected_h));
        EXPECT_FLOAT_EQ(hooks_.given_v, c.v);
    }

    // A wide render widens the view beyond what a 4:3 one has.
    set_video_mode(13);
    hooks_.view_second = 0.75f;
    set_camera_handle(77);
    EXPECT_GT(hooks_.given_h, 1.0f);
    EXPECT_NEAR(hooks_.given_h, 1.2591, 1e-3);

    // With the switch off the old proportional rule holds.
    switches().display_modes = 0;
    // 1920 * 0.75 / 1080 is 1.333, wider than the 1.259 the tangent rule gives for the same
    // render.
    set_camera_handle(77);
    EXPECT_FLOAT_EQ(hooks_.given_h, static_cast<float>(1920.0 * 0.75 / 1080.0));
}

TEST_F(VideoModesTest, CameraWithoutHandleOrViewValues) {
    set_video_mode(5);
    options_block().camera[2] = 9;
    hooks_.calls.clear();
    // Clearing the handle must overwrite the 9 stored above, but with no camera there is no view
    // to read or set.
    set_camera_handle(0);
    EXPECT_EQ(options_block().camera[2], 0u);
    EXPECT_TRUE(hooks_.calls.empty());

    hooks_.calls.clear();
    // With both angles answered as 1.0, the shape of 640 by 480 alone gives a horizontal view of
    // 1.333.
    hooks_.has_camera = false;
    set_camera_handle(5);
    EXPECT_FLOAT_EQ(hooks_.given_v, 1.0f);
    EXPECT_FLOAT_EQ(hooks_.given_h, 640.0f / 480.0f);

    // A render without a height keeps the camera's own horizontal view.
    options_block().render = ScreenRect{};
    hooks_.has_camera = true;
    hooks_.view_first = 0.6f;
    hooks_.view_second = 0.5f;
    set_camera_handle(5);
    // The proportional rule would divide by the render's height, which is 0 here, so the angle
    // read from the camera is handed back unchanged.
    EXPECT_FLOAT_EQ(hooks_.given_h, 0.6f);
    EXPECT_FLOAT_EQ(hooks_.given_v, 0.5f);
}

}  // namespace
}  // namespace korv3
