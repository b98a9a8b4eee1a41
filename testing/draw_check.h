#pragma once
// The screen check: reads a draw list (the JSON lines that kv3's test door
// KV3_TEST_DRAW_LIST writes at a --shot or --launcher-shot: every text and
// picture the 2D objects left on the screen, and the texts and buttons of
// the setup menu and the launcher's view) and finds what a player would see
// at once is wrong: a format marker left in a text, a text cut by its box or
// running past the frame it was drawn in, texts over each other, texts or
// controls outside the screen, a text over a control's picture that is not its
// own frame or face (another control's, or an arrow of its own), a line
// through a text, a
// text the message library lacks, a picture that was not found.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv3test {

struct DrawRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
};

struct DrawnText {
    std::string text;  // UTF-8
    std::string font;
    std::int32_t size = 0;
    DrawRect rect;  // the text's picture on the screen (its box when it has one)
    bool boxed = false;
    DrawRect box;
    // What it must stay inside: the clip it was drawn under (a view of its own
    // toolkit gives its node's box under its clip; the 2D layer's texts are
    // clipped to their own picture).
    bool clipped = false;
    DrawRect clip;
    std::int32_t need_width = 0;  // what the whole text needs
    std::int32_t need_height = 0;
    std::int32_t id = 0;  // the message library's id it was asked by, 0 for none
    bool id_missing = false;
    std::string control;  // the dialog entry it belongs to, empty for none
    std::string dialog;
    // The words before the view that drew it shortened them with "..." to
    // fit its box, empty when it drew them as given.
    std::string whole;
    // Where it may lie past the screen's edge: a view laid over a letterboxed
    // window reaches into the bars beside the screen.
    bool has_area = false;
    DrawRect area;
    // A note laid over the game's picture for its seconds (the setup menu's
    // corner hint): the game's texts and controls under it are not its fault.
    bool overlay = false;
    // The part of the screen the text's letters take: its rectangle, no
    // larger than what the text needs.
    DrawRect ink() const;
};

struct DrawnPicture {
    std::string name;
    DrawRect rect;
    // The part its shown pixels fill, when the list measured it (a round
    // button's clear corners are not over anything).
    bool inked = false;
    DrawRect ink;
    bool found = true;
    bool button = false;  // the picture of a control (not of a background or primitive)
    std::string control;
    std::string dialog;
    bool has_area = false;  // as a text's
    DrawRect area;
    const DrawRect& shown() const { return inked ? ink : rect; }
};

// A segment of a line or polyline the 2D layer drew, its two ends.
struct DrawnLine {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::string control;
    std::string dialog;
};

struct DrawList {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frame = 0;
    std::vector<DrawnText> texts;
    std::vector<DrawnPicture> pictures;
    std::vector<DrawnLine> lines;
};

// Reads a draw list; false with `error` set when a line is no draw-list line.
bool read_draw_list(std::string_view lines, DrawList& out, std::string& error);

struct DrawFinding {
    std::string
        kind;  // "format marker", "cut", "shortened" (cut in its middle to fit), "overlap", "outside" (also a
               // button far from the rest of its control), "over control", "over picture" (over a part of a
               // picture of its own control), "crossed" (a line through it), "missing text",
               // "missing picture"
    std::string control;  // the control's name ("" when the text or picture belongs to none)
    std::string dialog;
    std::string detail;  // what was found, with the text in quotes
};

// Every finding of the list, in the list's order.
std::vector<DrawFinding> check_draw_list(const DrawList& list);

// "CONTROL (DIALOG): KIND: DETAIL", "-" for no control.
std::string finding_line(const DrawFinding& finding);

}  // namespace kv3test
