// The 2D objects on the SDL host, headless: a scripted mouse over a window of
// three objects, and the host's built-in drawing against goldens worked out
// by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/qtwod/window.h"
#include "draxel/qvideo/surface16.h"
#include "sdlfe/twod/twod_host.h"

namespace {

// Each callback is written as "name event" to a log shared by several objects, so one vector shows
// which object was called and in what order. The calls go no further than the log.
class Logged : public qtwod::Object2D {
public:
    Logged(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    const qtwod::Rect* rect() const override { return &box_; }
    // An object with `accepting` false stays visible and in the window but turns the mouse down, a
    // different case from a hidden one.
    bool accepts_mouse(qtwod::Window&, bool) override { return accepting; }
    void click() override { note("click"); }
    void right_click() override { note("right_click"); }
    void over() override { note("over"); }
    void enter() override { note("enter"); }
    void leave() override { note("leave"); }
    void press() override { note("press"); }
    void release() override { note("release"); }
    void drag(std::int32_t x, std::int32_t y) override {
        note("drag " + std::to_string(x) + " " + std::to_string(y));
    }
    void press_released() override { note("press_released"); }

    bool accepting = true;

private:
    void note(const std::string& e) { log_.push_back(name_ + " " + e); }
    std::string name_;
    // Held by reference, so the vector must outlive the object; the test declares it before the
    // objects for that reason.
    std::vector<std::string>& log_;
    qtwod::Rect box_{100, 100, 200, 140};
};

class SdlObjects : public ::testing::Test {
protected:
    void SetUp() override { qtwod::set_current_host(&host); }
    void TearDown() override {
        // The current host is a bare pointer to the `host` member, so it is taken back before the
        // fixture is destroyed.
        qtwod::set_current_host(nullptr);
        qin::button_state() = qin::MouseRecord{};
        // A test's Canvas is gone by now and its pixels with it; without this the global surface
        // would still point at them.
        qvid::set_surface16(nullptr, 0, 0, 0);
    }
    sdlfe::SdlTwodHost host{nullptr};
};

// The three objects share one box, so the mouse is over all of them at once and only hiding or
// refusing can keep an object out of the log.
TEST_F(SdlObjects, AScriptedMouseOverAWindowOfThreeObjectsGivesTheDispatchSequences) {
    std::vector<std::string> log;
    qtwod::Window window(1, 1);
    Logged button("button", log), hidden("hidden", log), refusing("refusing", log);
    hidden.hide();
    refusing.accepting = false;
    window.add(&hidden);
    window.add(&button);
    window.add(&refusing);
    window.set_active(1);

    struct Frame {
        std::int32_t x, y, left;
        std::vector<std::string> events;
    };
    // Frame 2 starts a drag without a second "press", because the button's state is still pressed
    // after frame 1. In frame 3, x = 300 is past the box's right edge at 200: the drag is told
    // first, then the leave. Frame 4 shows the drag going on outside the box.
    const std::vector<Frame> frames = {
        {150, 120, 1, {"button enter", "button press", "button drag 150 120"}},
        {150, 120, 4, {"button over", "button click", "button press_released"}},
        {150, 120, 1, {"button over", "button drag 150 120"}},  // still pressed
        {300, 120, 2, {"button drag 300 120", "button leave"}},
        {320, 130, 2, {"button drag 320 130"}},
        {320, 130, 0, {}},
    };
    for (std::size_t i = 0; i < frames.size(); ++i) {
        qin::MouseRecord& record = qin::button_state();
        // Starting from an empty record keeps the fields the script does not set from carrying
        // over between frames.
        record = qin::MouseRecord{};
        record.x = frames[i].x;
        record.y = frames[i].y;
        record.left = frames[i].left;
        log.clear();
        window.update(1.0f / 30);
        EXPECT_EQ(log, frames[i].events) << "frame " << i;
    }
    // The last frame gives no event and does not clear the pressed state either.
    EXPECT_EQ(button.mouse_state, qtwod::kMousePressed);
    EXPECT_EQ(hidden.mouse_state, 0);
    EXPECT_EQ(refusing.mouse_state, 0);
}

// A surface of `width` x `height` pixels with a margin of untouched pixels to
// the right and below, so that writes past the surface show.
class Canvas {
public:
    // The last argument is the row pitch in bytes: a 10 x 4 canvas has rows of 13 pixels, so 26
    // bytes, and 6 rows in the buffer. The newest Canvas is the one drawn on.
    Canvas(int width, int height) : width_(width), height_(height), pixels_((width + 3) * (height + 2), 0) {
        qvid::set_surface16(pixels_.data(), width, height, (width + 3) * 2);
    }
    // The margin is part of the rows, and '?' marks a pixel that is neither zero nor `colour`. The
    // colour must not be 0, or untouched pixels would show as '#'.
    std::vector<std::string> rows(std::uint16_t colour) const {
        std::vector<std::string> out;
        for (int y = 0; y < height_ + 2; ++y) {
            std::string row;
            for (int x = 0; x < width_ + 3; ++x) {
                const std::uint16_t v = pixels_[static_cast<std::size_t>(y * (width_ + 3) + x)];
                row += v == colour ? '#' : v == 0 ? '.' : '?';
            }
            out.push_back(row);
        }
        return out;
    }

private:
    int width_, height_;
    std::vector<std::uint16_t> pixels_;
};

TEST_F(SdlObjects, TheBuiltInDrawingMatchesItsGoldens) {
    {
        Canvas c(10, 4);
        // One pixel a column at y = x / 3 rounded to the nearest: x = 1 gives 0.33 and row 0, x =
        // 2 gives 0.67 and row 1.
        host.line(0, 0, 9, 3, 0x1111);
        EXPECT_EQ(c.rows(0x1111),
                  (std::vector<std::string>{"##...........", "..###........", ".....###.....",
                                            "........##...", ".............", "............."}));
    }
    {
        Canvas c(22, 1);
        EXPECT_EQ(host.dashed_line(0, 0, 19, 0, 0x2222, 4),
                  2);  // 20 pixels, runs of 6: on, off, on, then 2 off
        EXPECT_EQ(c.rows(0x2222)[0], "######......######.......");
    }
    {
        Canvas c(11, 11);
        host.circle(5, 5, 3, 0x3333, nullptr);
        EXPECT_EQ(c.rows(0x3333), (std::vector<std::string>{
                                      "..............",
                                      "..............",
                                      "....###.......",
                                      "...#...#......",
                                      "..#.....#.....",
                                      "..#.....#.....",
                                      "..#.....#.....",
                                      "...#...#......",
                                      "....###.......",
                                      "..............",
                                      "..............",
                                      "..............",
                                      "..............",
                                  }));
    }
    {
        Canvas c(6, 4);
        const qtwod::Point3 triangle[] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
        // The golden agrees with sampling at pixel centres: in row 0 the slanted edge is at x =
        // 3.5, so the centres 0.5, 1.5 and 2.5 are in and 3.5, on the edge, is out.
        host.fill_polygon(triangle, 3, 0, 0x4444);
        EXPECT_EQ(c.rows(0x4444), (std::vector<std::string>{"###......", "##.......", "#........",
                                                            ".........", ".........", "........."}));
    }
}

TEST_F(SdlObjects, AHalfOutsidePolygonWritesNothingOutsideTheSurface) {
    Canvas c(6, 4);
    // The slanted side is already at x = 12.25 when y = 0, beyond the 9 pixels of a row with its
    // margin, so the shape covers the surface and the margin alike.
    const qtwod::Point3 over[] = {{-20, -10, 0}, {3, -10, 0}, {40, 30, 0}, {-20, 30, 0}};
    host.fill_polygon(over, 4, 0, 0x5555);
    const std::vector<std::string> rows = c.rows(0x5555);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const bool inside = x < 6 && y < 4;
            if (!inside) {
                EXPECT_EQ(rows[y][x], '.') << x << "," << y;
            }
        }
    }
    // A fill that drew nothing would pass the loop above, so a full row is asked for too.
    EXPECT_EQ(rows[3], "######...");
}

}  // namespace
