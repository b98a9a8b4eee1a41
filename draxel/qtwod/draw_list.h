#pragma once
// The draw list: what the 2D objects left on the screen, kept as the screen
// changes, so that a test can read the words, fonts, boxes and pictures of one
// frame instead of guessing them from its pixels.
//
// A test aid only: the program starts it from a test door; until then every
// call below is one test of a null pointer and records nothing.
//
// The list follows the screen, not the calls of one frame: the objects are
// retained and draw only when they change, so a text drawn ten frames ago is
// still on the screen now. A picture drawn over an entry's whole rectangle
// covers it; a captured screen remembers the entries under it and brings back
// those inside the part drawn again (a backdrop that erases an object restores
// what lay under it); a text or picture drawn again by the same object
// replaces its earlier entry.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "draxel/qtwod/host.h"

namespace qimg {
struct Image;
}

namespace qtwod {

class Object2D;
class Layer;
class FontText;

namespace draw_list {

// The face and pixel size of a host font handle; false when the host knows no
// such font.
using FontDescriber = std::function<bool(std::uint32_t handle, std::string& face, std::int32_t& size)>;

// Starts (or restarts, forgetting everything) the recording.
void start(FontDescriber describe_font);
void stop();
bool recording();

// Where the screen shows in a window whose aspect differs from the screen's:
// the window's size and the letterbox `area` inside it that the screen's
// pixels fill, in the window's units.
struct WindowArea {
    std::int32_t window_width = 0;
    std::int32_t window_height = 0;
    Rect area;
};

// The screen's entries as JSON lines: one "screen" line (width, height and
// `frame`), then one line a text, picture and missing picture in drawing order,
// and one a segment of each line figure ("line": its two ends).
// With `letterbox`, a view of the window's size (one laid over the whole window)
// is placed through the letterbox: its entries land on the screen's pixels
// where the window shows them, and each carries the window's extent in those
// pixels as the "area" it may lie in (the bars beside the screen are the
// window's too).
std::string json_lines(std::int32_t width, std::int32_t height, std::int32_t frame,
                       const WindowArea* letterbox = nullptr);

// What the screen shows now, as an eye takes it in: each text and named
// picture of the 2D layer, and each line figure it drew in this frame (a
// circle, a line, a polyline or a filled polygon; the json lines hold the
// lines' and polylines' segments alone). A test aid that plays from the
// screen reads it.
struct Seen {
    enum Kind { text, picture, figure } kind = text;
    std::string words;  // the text, or the picture's name; empty for a figure
    // A figure's bounds; a circle's is its centre plus and minus its radius.
    Rect rect;
    std::uint16_t colour = 0;  // a figure's colour (5-6-5)
    bool button = false;
    std::string control;
    std::string dialog;
};
std::vector<Seen> seen();

// ---- What the 2D layer tells the list.

// The name of a dialog (its file and section) and of an object bound to a
// dialog entry; texts made while an object is being bound take its name.
void name_dialog(const Layer* dialog, const char* file, const char* section);
void dialog_gone(const Layer* dialog);
void name_object(const Object2D* object, const char* name);
void begin_binding(const Object2D* object, const char* name);
void end_binding();
void object_made(const Object2D* object);
void object_gone(const Object2D* object);

// The object whose tick runs (its pictures and texts are its own), null for
// none; the one before.
const Object2D* set_drawing(const Object2D* object);

// A picture the host loaded by name, one it could not find, and one it freed.
void picture_loaded(const qimg::Image* picture, const char* name);
void picture_missing(const char* name);
void picture_gone(const qimg::Image* picture);
// A picture of the screen whose (0, 0) shows the screen's (x, y): it
// remembers the entries now on the screen. A copy of the drawing surface
// holds only what the open (or last) lock drew, the surface being cleared at
// each lock; a copy of the presented frame (`presented`) holds all.
void screen_captured(const qimg::Image* picture, std::int32_t x, std::int32_t y, bool presented = false);
// The screen cleared: nothing drawn before shows. A frame's lock over a 3D
// scene (`over_3d`) clears it to the colour key, the scene showing through;
// when `kept`, what it showed comes back at the unlock if the frame drew
// nothing (`restored`). A lock over no scene leaves the screen as it was
// shown: its keyed pixels show the frame before.
void screen_cleared();
void screen_locked(bool kept, bool over_3d);
void screen_unlocked(bool restored);
// A picture drawn into the screen at (x, y) with the colour key `key`; `part`
// is the part of it drawn (null: all of it). The list keeps its rectangle and
// the part of it that its shown pixels fill (a round button's corners are
// clear).
void picture_drawn(const qimg::Image* picture, std::int32_t x, std::int32_t y, const Rect* part,
                   std::int32_t key = 0);

// A line figure drawn by `figure` (a primitive object) with these bounds and
// colour: it replaces what the same object drew before.
void figure_drawn(const Object2D* figure, const Rect& bounds, std::uint16_t colour);
// A line or a polyline through `count` points drawn by `figure`: a figure
// whose segments the list keeps as drawn.
void lines_drawn(const Object2D* figure, const Point* points, std::int32_t count, std::uint16_t colour);

// A font text drawn with its picture's left edge at `left`; the list measures
// what the whole text needs with the text's own font.
void text_drawn(FontText& text, std::int32_t left);
// The message library's answer to a text asked by id: `found` false when it
// lacks the text.
void text_id_asked(const FontText* text, std::int32_t id, bool found);

// ---- What a view with a toolkit of its own tells the list (the launcher,
// the setup menu): it draws its whole screen each time, so each of its
// drawings starts by forgetting what the same drawer placed before. What it
// placed stays over the 2D layer's screen until it draws again or is gone,
// whatever the 2D layer draws or clears meanwhile.

// A text placed by such a view: its words as drawn (after any fitting or
// shortening, UTF-8), its face and pixel size, the rectangle its letters'
// picture takes, and the frame it must stay inside (its node's box under the
// clip it was drawn with).
struct PlacedText {
    std::string words;
    std::string font;
    std::int32_t size = 0;
    Rect rect;
    Rect frame;
    std::string control;
    std::string dialog;
    // The words before the view shortened them to fit its box (with "..."),
    // empty when it drew them as given.
    std::string whole;
    // A note laid over the game's picture for a few seconds wherever the game
    // has its controls (the setup menu's corner hint): what it lies over is
    // the note's place, not a fault of either.
    bool overlay = false;
};

void placing_begins(const void* drawer);
// The view closed: nothing it placed is on the screen.
void view_gone(const void* drawer);
// The view's places are in a picture of `width` x `height` laid over the whole
// screen (0: the screen's own pixels).
void view_size(const void* drawer, std::int32_t width, std::int32_t height);
void text_placed(const void* drawer, const PlacedText& text);
// A button of such a view: what lies over it is over a control.
void button_placed(const void* drawer, const Rect& rect, const std::string& control,
                   const std::string& dialog);
// An opaque panel of such a view: the 2D layer's entries wholly under it are
// hidden, and a picture it covers across one side shows only the rest. A
// `window` (one the user moves over the game as over a desktop) hides every
// 2D entry it meets: what it covers of them is the window's, not their fault.
void panel_placed(const void* drawer, const Rect& rect, bool window = false);

// While a text draws its own picture, that drawing is the text's, not a
// picture's.
class TextDrawing {
public:
    TextDrawing();
    ~TextDrawing();
    TextDrawing(const TextDrawing&) = delete;
    TextDrawing& operator=(const TextDrawing&) = delete;
};

}  // namespace draw_list
}  // namespace qtwod
