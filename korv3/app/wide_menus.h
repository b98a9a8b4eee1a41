#pragma once
// Menus on a canvas wider than 640: right after a screen is built, each of
// its objects stays, moves by half the extra width or by all of it, as the
// regions of the routine that built the screen say; panels are stretched by
// repeating one column of their picture, and full-width backgrounds get
// mirrored, darkened margins. A screen widened again leaves the objects it
// widened before alone.
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qimg {
struct Image;
}
namespace qtwod {
class Dialog;
class Image;
}  // namespace qtwod

namespace korv3 {

class GameEngine;

struct WideRegion {
    std::int32_t x0, y0, x1, y1;
    // 0 stays at the left, 1 moves by half the extra width, 2 by all of it.
    std::int32_t kind;
};

struct WideStretch {
    std::int32_t x, y, picture_width, column, from_row, shift, second_column;
};

struct WideLayout {
    std::uint32_t routine = 0;
    std::vector<WideRegion> regions;
    std::vector<WideStretch> stretches;
    std::int32_t margin_start = 0;
    std::int32_t seam = 150;
    std::int32_t edge = 60;
};

// The rule of the routine that built a screen; null for a routine without one.
const WideLayout* wide_layout(std::uint32_t routine);

// Whether screens are widened on a canvas of this width: wider than 640, the
// wide modes on and the "widemenus" setting on.
bool wide_menus_gate(std::int32_t canvas_width);

// The layout the menus are built for: the canvas's width while they are
// widened, else 640.
std::int32_t menu_layout(const GameEngine& engine);

// After an option screen's ACCEPT: when the layout is no longer the one the
// main menu was built for and the main state is at the bottom of the stack
// with only pops queued, every state above it is popped and the main state
// is entered anew, which builds the menus for the new layout; true when it
// did. The built layout is noted each time the main menu is made.
bool refresh_menu_layout(GameEngine& engine);

// A new picture left + right columns wider, both margins mirroring the edges
// from `start` inward and darkened from `seam` (next to the picture) to `edge`
// (at the far side), in 256ths; null for a picture without pixels or with a
// non-zero attribute word. The caller owns the result.
qimg::Image* stretch_background(const qimg::Image* picture, std::int32_t left, std::int32_t right,
                                std::int32_t start, std::int32_t seam, std::int32_t edge);

// The control's picture made `added` columns wider by repeating `column`
// from row `first_row` down (rows above padded with the first pixel); false,
// with nothing changed, when it cannot be.
bool widen_control_picture(qtwod::Image* control, std::int32_t column, std::int32_t first_row, std::int32_t added);

// Widens the screen by the rule of `routine` on a canvas `canvas_width` wide.
void widen_for_routine(qtwod::Dialog* screen, std::uint32_t routine, std::int32_t canvas_width);

// Fills the engine's widening seam: the pilot screen by its routine, any
// other screen by the routine that built it (never the pause screen's).
void install_wide_menus(GameEngine& engine);

}  // namespace korv3
